// A definition made ready for layout and drawing: each control's font
// resolved and measured once, each caption converted once.
#pragma once

#include <QFont>
#include <QString>
#include <vector>

#include "reports/layout/text_measure.h"
#include "reports/model/model.h"

namespace porutomu::reports {

// A4 portrait.
inline constexpr int kA4Width = 11906;
inline constexpr int kA4Height = 16838;

// What a style draws besides its glyphs. The painter draws decorations
// itself, the same way on every device, and emboldens a face that has no
// bold where the device would not: Qt's raster engine places the
// decorations of a drawn glyph run wrongly and draws no synthetic bold,
// while its PDF engine does both.
struct TextDecoration {
    bool underline = false;
    bool strikeOut = false;
    double underlineOffset = 0;  // of the line's centre, below the baseline
    double strikeOutOffset = 0;  // of the line's centre, above the baseline
    double lineWidth = 0;
    bool syntheticBold = false;  // bold asked for, and the face found has none

    bool hasLines() const { return underline || strikeOut; }
};

struct ControlStyle {
    int font = 0;  // TextMeasurer font id
    QFont qfont;
    QFont glyphFont;  // qfont without its decorations: what the glyphs are drawn with
    TextDecoration decoration;
    double ascent = 0;
    int lineHeight = 0;
    QString caption;  // Label
};

// The decorations of `font` as drawn at its own size, and whether the face
// the font database gives it makes its boldness up.
TextDecoration textDecorationOf(const QFont& font);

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
