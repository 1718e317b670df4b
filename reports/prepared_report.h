// A definition made ready for layout and drawing: each control's font
// resolved and measured once, each caption converted once.
#pragma once

#include <QFont>
#include <QString>
#include <vector>

#include "reports/model.h"
#include "reports/text_measure.h"

namespace porutomu::reports {

// A4 portrait.
inline constexpr int kA4Width = 11906;
inline constexpr int kA4Height = 16838;

struct ControlStyle {
    int font = 0;  // TextMeasurer font id
    QFont qfont;
    double ascent = 0;
    int lineHeight = 0;
    QString caption;  // Label
};

class PreparedReport {
public:
    // `def` and `measurer` must outlive this object.
    PreparedReport(const ReportDefinition& def, TextMeasurer& measurer);

    const ReportDefinition& definition() const { return m_def; }
    TextMeasurer& measurer() const { return m_measurer; }
    const ControlStyle& style(std::size_t section, std::size_t control) const { return m_styles[section][control]; }
    const Section& section(std::size_t i) const { return m_def.sections[i]; }
    const Control& control(std::size_t section, std::size_t control) const
    {
        return m_def.sections[section].controls[control];
    }
    int pageWidth() const { return kA4Width; }
    int pageHeight() const { return kA4Height; }

private:
    const ReportDefinition& m_def;
    TextMeasurer& m_measurer;
    std::vector<std::vector<ControlStyle>> m_styles;
};

}  // namespace porutomu::reports
