/*
 * Runs the request's report steps against report windows. Each step looks up the report definition
 * by name. It takes that report's window from the shared windows collection, then binds it to the
 * environment's record source, refreshes it, or shows it. The range message goes to the installed
 * handler if there is one; otherwise it is shown in a modal warning box.
 */
#include "app/window_request.h"

#include <QMessageBox>

#include "reports/model/definitions.h"

namespace porutomu::app {

WindowRequestTarget::WindowRequestTarget(data::environment::DataEnvironment& environment,
                                         reports::ReportWindows& windows, QWidget* parent)
    : m_recordsets(environment), m_windows(windows), m_parent(parent), m_source(environment)
{}

std::unique_ptr<QMessageBox> makeRangeMessageBox(QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(
        QMessageBox::Warning,
        QString::fromUtf8(request::kRangeMessageTitle.data(),
                          static_cast<qsizetype>(request::kRangeMessageTitle.size())),
        QString::fromUtf8(request::kRangeMessage.data(), static_cast<qsizetype>(request::kRangeMessage.size())),
        QMessageBox::Ok, parent);
    // Blocks input to every window of the application, not only the parent, until the box is
    // answered.
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

void WindowRequestTarget::showRangeMessage()
{
    // When a handler is set, no box is created at all.
    if (m_rangeMessage) {
        m_rangeMessage();
        return;
    }
    makeRangeMessageBox(m_parent)->exec();
}

data::Result<reports::ReportWindow*> WindowRequestTarget::window(std::string_view report)
{
    const reports::ReportDefinition* def = reports::findDefinition(report);
    // Each step repeats this lookup, so an unknown name fails every step with NotFound and never
    // reaches the windows collection.
    if (!def)
        return data::makeError(data::ErrorCode::NotFound, "no report definition named '" + std::string(report) + "'");
    return &m_windows.windowFor(*def);
}

data::Status WindowRequestTarget::bindReport(std::string_view report)
{
    auto w = window(report);
    if (!w)
        return w.error();
    // Errors from binding are passed back unchanged.
    return (*w)->bind(&m_source);
}

data::Status WindowRequestTarget::refreshReport(std::string_view report)
{
    auto w = window(report);
    if (!w)
        return w.error();
    return (*w)->refresh();
}

data::Status WindowRequestTarget::showReport(std::string_view report)
{
    auto w = window(report);
    if (!w)
        return w.error();
    return (*w)->show();
}

}  // namespace porutomu::app
