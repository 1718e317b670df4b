/*
 * Resolves every control's font and metrics once, walking sections and their controls in
 * definition order so that style(section, control) lines up with the definition's indices.
 * textDecorationOf reads a font's underline and strike-out metrics and checks whether the face
 * found for a bold request is itself bold.
 */
#include "reports/layout/prepared_report.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include "reports/format/format.h"

namespace porutomu::reports {

TextDecoration textDecorationOf(const QFont& font)
{
    TextDecoration d;
    const QFontMetricsF metrics(font);
    d.underline = font.underline();
    d.strikeOut = font.strikeOut();
    d.lineWidth = metrics.lineWidth();
    d.underlineOffset = metrics.underlinePos();
    d.strikeOutOffset = metrics.strikeOutPos();
    // A face without a bold style (the IPA fonts have none) is emboldened by
    // the font engine; the face found is then lighter than asked for.
    if (font.weight() >= QFont::DemiBold) {
        const QFontInfo info(font);
        // QFontDatabase::weight gives -1 when the style is unknown; that case is not taken as
        // synthetic bold.
        const int found = QFontDatabase::weight(info.family(), info.styleName());
        d.syntheticBold = found >= 0 && found < QFont::DemiBold;
    }
    return d;
}

PreparedReport::PreparedReport(const ReportDefinition& def, TextMeasurer& measurer) : m_def(def), m_measurer(measurer)
{
    m_styles.resize(def.sections.size());
    for (std::size_t s = 0; s < def.sections.size(); ++s) {
        for (const Control& c : def.sections[s].controls) {
            ControlStyle st;
            st.font = measurer.fontId(controlFont(def, c));
            st.qfont = measurer.qfont(st.font);
            // The glyphs are drawn without decorations because the painter draws those itself from
            // `decoration`.
            st.glyphFont = st.qfont;
            st.glyphFont.setUnderline(false);
            st.glyphFont.setStrikeOut(false);
            st.decoration = textDecorationOf(st.qfont);
            st.ascent = measurer.ascent(st.font);
            st.lineHeight = measurer.lineHeight(st.font);
            if (c.kind == ControlKind::Label)
                st.caption = QString::fromStdString(normalizeLineBreaks(c.caption));
            m_styles[s].push_back(std::move(st));
        }
    }
}

}  // namespace porutomu::reports
