/*
 * Tests two start-up helpers: argumentText, which joins the arguments that follow the program
 * name, and directoryBeforeLastSeparator, which cuts a path at its last separator.
 * runningExecutablePath is also checked against this test binary.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "platform/program_directory.h"

using namespace porutomu::app;
using namespace porutomu::platform;

TEST(ArgumentText, JoinedWithSingleBlanksAsGiven)
{
    // Each argument is kept as given, blanks and empty ones included, joined by one blank, and
    // argv[0] is left out; " padded " and "" give " padded " plus a joining blank.
    struct Case {
        std::vector<const char*> argv;
        const char* text;
    } cases[] = {
        {{"prog"}, ""},
        {{"prog", "secret"}, "secret"},
        {{"prog", "two", "words"}, "two words"},
        {{"prog", "-style", "x"}, "-style x"},
        {{"prog", "--", "-platform", "offscreen"}, "-- -platform offscreen"},
        {{"prog", " padded ", ""}, " padded  "},
        {{"prog", "x;Data Source=/etc/passwd"}, "x;Data Source=/etc/passwd"},
        {{"prog", "ぱすワード"}, "ぱすワード"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(argumentText(static_cast<int>(c.argv.size()), c.argv.data()), c.text);
}

TEST(ProgramDirectory, EverythingBeforeTheLastSeparator)
{
    // Only the given separator counts, so the other slash stays part of a name; a path without the
    // separator, or with it only first, yields an empty directory.
    struct Case {
        const char* path;
        char separator;
        const char* directory;
    } cases[] = {
        {R"(C:\Tools\Reports\app.exe)", '\\', R"(C:\Tools\Reports)"},
        {R"(C:\app.exe)", '\\', "C:"},
        {"/opt/zumra/porutomu-report", '/', "/opt/zumra"},
        {"/porutomu-report", '/', ""},
        {"porutomu-report", '/', ""},
        {"/a b/c\\d/prog", '/', "/a b/c\\d"},
        {R"(C:\a/b\prog)", '\\', R"(C:\a/b)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(directoryBeforeLastSeparator(c.path, c.separator), c.directory) << c.path;
}

TEST(ProgramDirectory, LongPathsAreUsedWhole)
{
    const std::string longDir = "/" + std::string(300, 'd') + "/" + std::string(300, 'e');
    EXPECT_EQ(directoryBeforeLastSeparator(longDir + "/prog", '/'), longDir);
    // The running binary's own path must be absolute and name app_tests.
    const std::string self = runningExecutablePath();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(self.front(), '/');
    EXPECT_NE(self.find("app_tests"), std::string::npos) << self;
}
