// porutomu-report: the main window over ZUMRA.mdb beside the program.
// The whole argument text is the database password.
#include <QApplication>

#include "app/app_icon.h"
#include "app/command_line.h"
#include "app/main_program.h"
#include "app/translations.h"
#include "fonts/font_aliases.h"
#include "platform/non_dumpable.h"
#include "platform/program_directory.h"

int main(int argc, char** argv)
{
    using namespace porutomu::app;
    // No core file may hold the password; a refusal changes nothing else.
    (void)porutomu::platform::makeNonDumpable();
    // Taken before Qt sees argv (QApplication would strip "-style x" and the
    // like), then wiped from the argument area that ps shows.
    const std::string password = takeArgumentText(argc, argv);
    porutomu::fonts::installFontAliases();
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    installJapaneseTranslations(app);
    belongToDesktopEntry();

    MainProgram program(password, porutomu::platform::runningExecutablePath());
    return QApplication::exec();
}
