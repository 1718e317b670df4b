// porutomu-report: the main window over ZUMRA.mdb beside the program.
// The whole argument text is the database password.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <memory>

#include "app/app_icon.h"
#include "app/command_line.h"
#include "app/environment_connection.h"
#include "app/program_directory.h"
#include "app/rform1.h"
#include "app/startup.h"
#include "app/translations.h"
#include "app/window_request.h"
#include "reports/export_file.h"
#include "reports/font_aliases.h"
#include "reports/window/report_windows.h"

namespace {

using namespace porutomu::app;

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

int main(int argc, char** argv)
{
    // Taken before Qt sees argv: QApplication would strip "-style x" and the like.
    const std::string password = argumentText(argc, argv);
    porutomu::reports::installFontAliases();
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    installJapaneseTranslations(app);

    RForm1::Handlers handlers;
    handlers.load = [&password](RForm1& form) {
        ComboSink sink(*form.combo1());
        // Failures end start-up silently; the window shows an empty list.
        startUp(password, runningExecutablePath(), programConnectionProvider(), sink);
        // No export from a report window may overwrite the database.
        porutomu::reports::protectFromExports(module1().programDirectory + "/ZUMRA.mdb");
    };
    // One window object per report for the whole run, made at its first request.
    porutomu::reports::ReportWindows reportWindows(appIcon());
    std::unique_ptr<WindowRequestTarget> requestTarget;
    handlers.printReport = [&](RForm1& form) {
        if (!requestTarget)
            requestTarget = std::make_unique<WindowRequestTarget>(
                porutomu::data::environment::DataEnvironment::instance(), reportWindows, &form);
        runReportRequest(form.text1()->text().toStdString(), form.text2()->text().toStdString(),
                         form.combo1()->currentText().toStdString(), *requestTarget);
    };
    RForm1 form(std::move(handlers));
    form.loadAndShow();
    return QApplication::exec();
}
