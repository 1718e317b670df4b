// porutomu-launcher: what the desktop menu starts. It asks for the database
// password in a dialog and then runs the main window in this same process,
// exactly as `porutomu-report PASSWORD` would, so the password never
// appears in any process's arguments. It takes no arguments of its own: a
// separate program rather than an option of porutomu-report, whose whole
// argument text is the password and so can hold no option.
//
// Unlike porutomu-report, it says what is wrong before the main window: a
// missing database file, with where to put it, and a wrong password, asked
// again in the dialog.
#include <QApplication>

#include "app/app_icon.h"
#include "app/command_line.h"
#include "app/main_program.h"
#include "app/password_prompt.h"
#include "app/translations.h"
#include "fonts/font_aliases.h"
#include "platform/non_dumpable.h"
#include "platform/program_directory.h"

int main(int argc, char** argv)
{
    using namespace porutomu::app;
    (void)porutomu::platform::makeNonDumpable();
    // Arguments are ignored; Qt does not see them either.
    (void)argc;
    porutomu::fonts::installFontAliases();
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    installJapaneseTranslations(app);
    belongToDesktopEntry();

    const std::string executable = porutomu::platform::runningExecutablePath();
    LauncherAnswer answer;
    {
        PasswordPrompt prompt;
        answer =
            askForDatabase(prompt, executable, porutomu::data::environment::jetDatabaseOpener(), showDatabaseMessage);
    }
    if (!answer.password)
        return answer.failed ? 1 : 0;  // キャンセル: no window, and nothing wrong
    MainProgram program(*answer.password, executable);
    return QApplication::exec();
}
