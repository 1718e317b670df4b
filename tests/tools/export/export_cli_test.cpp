// porutomu-export as a user runs it: exit codes, reasons on stderr, and a
// password that never shows in anything the tool prints.
#include <gtest/gtest.h>

#include "tests/data/jet/test_files.h"
#include "tests/support/process.h"

using namespace porutomu::test;

namespace {

const std::string kTool = std::string(PORUTOMU_BINARY_DIR) + "/tools/export/porutomu-export";
const std::string kJapanese = testData("independent/jet3-cp932-types.mdb").string();

}  // namespace

TEST(ExportCli, ExitCodesAndReasons)
{
    struct Case {
        std::vector<std::string> args;
        std::string stdinText;
        int exitCode;
        const char* stderrHas;
    } cases[] = {
        {{}, "", 2, "usage"},
        {{"frobnicate"}, "", 2, "usage"},
        {{"dump"}, "", 2, "usage"},
        {{"tables", "--bogus"}, "", 2, "unknown option"},
        {{"tables", "--db", "/nonexistent/ZUMRA.mdb"}, "", 1, "not found"},
        {{"tables", "--db", testData("real/mdbreader-V2007-test.accdb").string()}, "", 1, "2007"},
        {{"tables", "--db", kJapanese, "--password-stdin"}, "secret-guess\n", 1, "wrong password"},
        {{"dump", "NoSuchTable", "--db", kJapanese, "--password-stdin"}, "ぱすワード\n", 1, "NoSuchTable"},
        {{"tables", "--db", kJapanese, "--password-stdin"}, "ぱすワード\r\n", 0, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{kTool};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = runProcess(argv, {}, c.stdinText);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.stderrHas), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("secret-guess"), std::string::npos);
        EXPECT_EQ(r.err.find("secret-guess"), std::string::npos);
    }
}

TEST(ExportCli, TablesAndDump)
{
    auto tables = runProcess({kTool, "tables", "--db", kJapanese, "--password-stdin"}, {}, "ぱすワード\n");
    ASSERT_EQ(tables.exitCode, 0) << tables.err;
    EXPECT_EQ(tables.out, "顧客\t50\nAllTypes\t4\nOrders\t300\nWide\t40\nFixedOnly\t10\n空テーブル\t0\n");

    auto empty = runProcess({kTool, "dump", "空テーブル", "--db", kJapanese, "--password-stdin"}, {}, "ぱすワード\n");
    ASSERT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_EQ(parseCsv(empty.out).size(), 1u) << "header row only";

    auto orders = runProcess({kTool, "dump", "Orders", "--db", kJapanese, "--password-stdin"}, {}, "ぱすワード\n");
    ASSERT_EQ(orders.exitCode, 0) << orders.err;
    EXPECT_EQ(orders.err, "");
    EXPECT_EQ(parseCsv(orders.out).size(), 301u);
}
