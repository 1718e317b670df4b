// Test entry point for suites that need a QApplication: offscreen, with the
// program's font aliases, as the program itself starts.
#include <gtest/gtest.h>

#include <QApplication>

#include "fonts/font_aliases.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    porutomu::fonts::installFontAliases();
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    return RUN_ALL_TESTS();
}
