/*
 * Resolves every control's font through the measurer once, which reuses one id per distinct font.
 * It also stores line metrics and, for labels, the caption with normalised breaks. Styles are
 * indexed like the definition's sections and controls, so style(s, c) describes control(s, c).
 */
#include "reports/prepared_report.h"

namespace porutomu::reports {

PreparedReport::PreparedReport(const ReportDefinition& def, TextMeasurer& measurer) : m_def(def), m_measurer(measurer)
{
    m_styles.resize(def.sections.size());
    for (std::size_t s = 0; s < def.sections.size(); ++s) {
        for (const Control& c : def.sections[s].controls) {
            ControlStyle st;
            st.font = measurer.fontId(controlFont(def, c));
            st.qfont = measurer.qfont(st.font);
            st.ascent = measurer.ascent(st.font);
            st.lineHeight = measurer.lineHeight(st.font);
            if (c.kind == ControlKind::Label)
                st.caption = normalizeLineBreaks(QString::fromStdString(c.caption));
            m_styles[s].push_back(std::move(st));
        }
    }
}

}  // namespace porutomu::reports
