// The request as the main window runs it: reports in their own windows, one
// window object per report for the whole run, and the range message as a
// modal message box.
#pragma once

#include <functional>
#include <memory>

#include "reports/window/report_windows.h"
#include "request/environment_records.h"
#include "request/environment_target.h"

class QMessageBox;
class QWidget;

namespace porutomu::app {

// The window's report steps, with the environment's recordset steps beside
// them: target() gives the request both.
class WindowRequestTarget final : public request::ReportSteps {
public:
    // `parent` is the main window the message box belongs to; `windows` holds
    // the report windows. Both, and `environment`, outlive this target.
    WindowRequestTarget(data::environment::DataEnvironment& environment, reports::ReportWindows& windows,
                        QWidget* parent);

    request::RequestTarget target() { return {m_recordsets, *this}; }

    void showRangeMessage() override;
    data::Status bindReport(std::string_view report) override;
    data::Status refreshReport(std::string_view report) override;
    data::Status showReport(std::string_view report) override;

    // Replaces the modal message box (tests cannot answer one).
    void setRangeMessageHandler(std::function<void()> handler) { m_rangeMessage = std::move(handler); }

private:
    data::Result<reports::ReportWindow*> window(std::string_view report);

    request::EnvironmentRecordsets m_recordsets;
    reports::ReportWindows& m_windows;
    QWidget* m_parent;
    request::EnvironmentRecordSource m_source;
    std::function<void()> m_rangeMessage;
};

// The message box of the range check, ready to exec(); owned by the caller.
std::unique_ptr<QMessageBox> makeRangeMessageBox(QWidget* parent);

}  // namespace porutomu::app
