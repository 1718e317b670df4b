// The report window objects of a run: one per definition, made at its
// report's first request and kept until the registry ends (the program's end).
#pragma once

#include <QIcon>
#include <memory>
#include <vector>

#include "reports/window/report_window.h"

namespace porutomu::reports {

class ReportWindows {
public:
    // `icon` is the program's icon, given to every window.
    explicit ReportWindows(QIcon icon) : m_icon(std::move(icon)) {}

    // The window object of `def` (constant data), made on first use.
    ReportWindow& windowFor(const ReportDefinition& def);
    // The window object of `def` if it has been made, else nullptr.
    ReportWindow* find(const ReportDefinition& def) const;

private:
    QIcon m_icon;
    std::vector<std::pair<const ReportDefinition*, std::unique_ptr<ReportWindow>>> m_windows;
};

}  // namespace porutomu::reports
