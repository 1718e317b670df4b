/*
 * Small lookups over a definition: its effective width, its sections by kind, whether it is
 * grouped, and a label's alignment.
 */
#include "reports/model/model.h"

#include <algorithm>

namespace porutomu::reports {

int effectiveReportWidth(const ReportDefinition& def)
{
    if (def.reportWidth)
        return *def.reportWidth;
    // Only the controls' right edges count, and a definition without controls gives 0. Example: a
    // box at left 5669 with width 2268 reaches 7937.
    int widest = 0;
    for (const auto& s : def.sections)
        for (const auto& c : s.controls)
            widest = std::max(widest, c.left + c.width);
    return widest;
}

const Section* findSection(const ReportDefinition& def, SectionKind kind)
{
    // The first section of the kind in definition order wins.
    for (const auto& s : def.sections)
        if (s.kind == kind)
            return &s;
    return nullptr;
}

Alignment labelAlignment(const Control& c)
{
    if (c.kind != ControlKind::Label || !c.furtherSetting)
        return Alignment::Left;
    switch (*c.furtherSetting) {
    case 1: return Alignment::Right;
    case 2: return Alignment::Centre;
    default: return Alignment::Left;
    }
}

bool isGrouped(const ReportDefinition& def) { return findSection(def, SectionKind::GroupHeader) != nullptr; }

}  // namespace porutomu::reports
