/*
 * Looks up report window objects by the definition's address with a linear search, and creates and
 * stores one on the first request for a definition.
 */
#include "reports/window/report_windows.h"

namespace porutomu::reports {

ReportWindow* ReportWindows::find(const ReportDefinition& def) const
{
    for (const auto& [d, w] : m_windows)
        if (d == &def)
            return w.get();
    return nullptr;
}

ReportWindow& ReportWindows::windowFor(const ReportDefinition& def)
{
    if (ReportWindow* w = find(def))
        return *w;
    m_windows.emplace_back(&def, std::make_unique<ReportWindow>(def, m_icon));
    return *m_windows.back().second;
}

}  // namespace porutomu::reports
