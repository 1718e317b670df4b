// porutomu-report: the main window over ZUMRA.mdb beside the program.
// The whole argument text is the database password.
#include <QApplication>

#include "app/command_line.h"
#include "app/font_aliases.h"
#include "app/rform1.h"
#include "app/translations.h"

int main(int argc, char** argv)
{
    using namespace porutomu::app;
    // Taken before Qt sees argv: QApplication would strip "-style x" and the like.
    const std::string password = argumentText(argc, argv);
    installFontAliases();
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    installJapaneseTranslations(app);

    RForm1 form({});
    form.loadAndShow();
    return QApplication::exec();
}
