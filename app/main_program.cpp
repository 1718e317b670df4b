/*
 * Builds the main window and wires its two handlers to start-up and to the report request. The
 * constructor makes the report windows with the icon, then gives RForm1 a load handler, which runs
 * startUp filling the combo box through ComboSink and guards the database path from exports, and a
 * print handler, which makes the request target on first use and passes the range fields and the
 * combo text to runReportRequest. loadAndShow runs the load handler before the window appears.
 */
#include "app/main_program.h"

#include <QComboBox>
#include <QLineEdit>

#include "app/app_icon.h"
#include "app/environment_connection.h"
#include "app/rform1.h"
#include "app/window_request.h"
#include "platform/program_directory.h"
#include "reports/export/export_file.h"
#include "reports/window/report_windows.h"
#include "request/request.h"

namespace porutomu::app {
namespace {

// Start-up fills the combo box through this.
class ComboSink final : public ReportListSink {
public:
    explicit ComboSink(QComboBox& combo) : m_combo(combo) {}
    void addEntry(std::string_view text) override
    {
        m_combo.addItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    void setText(std::string_view text) override
    {
        m_combo.setEditText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }

private:
    QComboBox& m_combo;
};

}  // namespace

MainProgram::MainProgram(const std::string& password, const std::string& executablePath)
    : m_reportWindows(std::make_unique<reports::ReportWindows>(appIcon()))
{
    RForm1::Handlers handlers;
    // The reference captures hold only because loadAndShow below runs this handler inside the
    // constructor, while both arguments are still alive.
    handlers.load = [this, &password, &executablePath](RForm1& form) {
        ComboSink sink(*form.combo1());
        // Failures end start-up silently; the window shows an empty list.
        m_startup = startUp(password, executablePath, programConnectionProvider(), sink);
        // No export from a report window may overwrite the database.
        if (!platform::module1().programDirectory.empty())
            reports::protectFromExports(platform::module1().programDirectory + "/ZUMRA.mdb");
    };
    handlers.printReport = [this](RForm1& form) {
        // Made on the first click and kept for the rest of the run.
        if (!m_requestTarget)
            m_requestTarget = std::make_unique<WindowRequestTarget>(data::environment::DataEnvironment::instance(),
                                                                    *m_reportWindows, &form);
        // toStdString gives UTF-8: the two range ends and the report name exactly as typed.
        request::runReportRequest(form.text1()->text().toStdString(), form.text2()->text().toStdString(),
                                  form.combo1()->currentText().toStdString(), m_requestTarget->target());
    };
    m_form = std::make_unique<RForm1>(std::move(handlers));
    m_form->loadAndShow();
}

// Defined here, where the forward-declared types are complete; members go in reverse order, so the
// form ends before the report windows.
MainProgram::~MainProgram() = default;

}  // namespace porutomu::app
