// porutomu-export as a user runs it: exit codes, reasons on stderr, and a
// password that never shows in anything the tool prints.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>

#include "tests/data/jet/accdb_fixtures.h"
#include "tests/data/jet/damaged_fixtures.h"
#include "tests/data/jet/test_files.h"
#include "tests/support/csv.h"
#include "tests/support/process.h"
#include "tools/jetwriter/encrypt.h"
#include "tools/jetwriter/jet_writer.h"
#include "tools/sampledb/sample_db.h"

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
        {{"tables", "--db", kJapanese, "--password-stdin"}, "secret-guess\n", 1, "the password does not open"},
        {{"dump", "NoSuchTable", "--db", kJapanese, "--password-stdin"},
         "ぱすワード\n",
         1,
         "no table named NoSuchTable"},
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

// Names and dates as a hostile file may hold them: a table name with a line
// feed, a tab or a backslash stays on its own line, escaped; a date that is
// no number prints its raw bits.
TEST(ExportCli, OddNamesAndImpossibleDates)
{
    TempDir dir;
    const std::string db = dir.file("odd.mdb");
    namespace jw = porutomu::tools::jetwriter;
    auto writer = jw::JetWriter::create();
    ASSERT_TRUE(writer) << writer.error().reason;
    const std::vector<jw::ColumnSpec> columns{{"ID", jw::ColumnType::Long}, {"日付", jw::ColumnType::DateTime}};
    for (const char* name : {"改\n行", "タブ\tと\\", "日付"})
        ASSERT_TRUE((*writer)->addTable(name, columns)) << name;
    const double days[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE((*writer)->addRow(
            "日付", {porutomu::data::Value::longInt(i + 1), porutomu::data::Value::dateTime(days[i])}));
    ASSERT_TRUE((*writer)->write(db, ""));

    auto tables = runProcess({kTool, "tables", "--db", db});
    ASSERT_EQ(tables.exitCode, 0) << tables.err;
    EXPECT_EQ(tables.out, "改\\n行\t0\nタブ\\tと\\\\\t0\n日付\t4\n");

    auto dump = runProcess({kTool, "dump", "日付", "--db", db});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(dump.out,
              "ID,日付\r\n1,0x7FF8000000000000\r\n2,0x7FF0000000000000\r\n3,0xFFF0000000000000\r\n4,1e+300\r\n");
}

// The report command takes the main window's request path: the same range
// check, catalogue and steps, with the report written instead of shown.
TEST(ExportCli, ReportThroughTheRequest)
{
    TempDir dir;
    const std::string db = (dir.path() / "ZUMRA.mdb").string();
    const std::string writer = std::string(PORUTOMU_BINARY_DIR) + "/tools/sampledb/porutomu-sampledb";
    ASSERT_EQ(runProcess({writer, db}).exitCode, 0);

    struct Case {
        std::vector<std::string> args;
        std::string password;
        int exitCode;
        const char* stderrHas;
    } cases[] = {
        {{"report", "メモ", "1", "3", "--layout"}, "zumra", 0, ""},
        {{"report", "メモ", "abc", "3", "--layout"}, "zumra", 2, "数値以外は入力できません"},
        {{"report", "メモ", "1", "", "--layout"}, "zumra", 2, "数値以外は入力できません"},
        {{"report", "メモ ", "1", "3", "--layout"}, "zumra", 2, "no report named"},
        {{"report", "メモ", "1"}, "zumra", 2, "usage"},
        // A range the range check accepts but the SQL does not: the steps run
        // on, each failure is named, and with no rows to read nothing is written.
        {{"report", "メモ", "1,000", "3", "--layout"},
         "zumra",
         3,
         "running the report's query failed, as the statement is rejected"},
        {{"report", "メモ", "1", "3", "--layout"}, "not-the-password", 1, "the password does not open"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{kTool};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.insert(argv.end(), {"--db", db, "--password-stdin"});
        auto r = runProcess(argv, {{"QT_QPA_PLATFORM", "offscreen"}}, c.password + "\n");
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.stderrHas), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find(c.password), std::string::npos);
        EXPECT_EQ(r.err.find(c.password), std::string::npos);
        // Plain sentences: no step or member names of the program's inside.
        EXPECT_EQ(r.err.find("step '"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("rsメモ"), std::string::npos) << r.err;
        if (c.exitCode == 0 && c.stderrHas[0] == '\0') {
            // Three memos laid out: JSON lines, the first a page.
            EXPECT_EQ(r.out.rfind("{\"kind\":\"page\",\"page\":1,", 0), 0u) << r.out.substr(0, 80);
            std::size_t ids = 0;
            for (std::size_t p = r.out.find("\"name\":\"txtID\""); p != std::string::npos;
                 p = r.out.find("\"name\":\"txtID\"", p + 1))
                ++ids;
            EXPECT_EQ(ids, 3u);
        }
    }

    const std::string pdf = (dir.path() / "diary.pdf").string();
    auto r = runProcess({kTool, "report", "日記", "1", "30", "--pdf", pdf, "--db", db, "--password-stdin"},
                        {{"QT_QPA_PLATFORM", "offscreen"}}, "zumra\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto bytes = readAll(pdf);
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "%PDF-");
    // Standard output through its link (/dev/fd/1 is what /dev/stdout
    // points at; the system's own link is not risked here).
    auto csv = runProcess({kTool, "report", "メモ", "1", "3", "--csv", "/dev/fd/1", "--db", db, "--password-stdin"},
                          {{"QT_QPA_PLATFORM", "offscreen"}}, "zumra\n");
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(parseCsv(csv.out).size(), 4u) << csv.out;
    // The rows need no fonts and start no GUI application: a platform that
    // does not exist is never loaded. A laid-out format does load it, and
    // fails for it.
    const std::vector<std::pair<std::string, std::string>> noPlatform{{"QT_QPA_PLATFORM", "no-such-platform"}};
    auto bare = runProcess({kTool, "report", "メモ", "1", "3", "--csv", "-", "--db", db, "--password-stdin"},
                           noPlatform, "zumra\n");
    ASSERT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_EQ(bare.out, csv.out);
    EXPECT_NE(runProcess({kTool, "report", "メモ", "1", "3", "--text", "-", "--db", db, "--password-stdin"}, noPlatform,
                         "zumra\n")
                  .exitCode,
              0);
    // Nothing was written beside the database.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ZUMRA.mdb", "diary.pdf"}));
}

// The conventions of a command-line tool: help and version on stdout with
// exit 0, a usage error on stderr with exit 2, a failed write to standard
// output is exit 1 with its reason, and Qt says nothing of its own.
TEST(ExportCli, BehavesLikeACommandLineTool)
{
    for (const char* flag : {"--help", "-h"}) {
        auto help = runProcess({kTool, flag});
        EXPECT_EQ(help.exitCode, 0) << flag;
        EXPECT_EQ(help.out.rfind("usage: porutomu-export", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("Exit codes:"), std::string::npos);
        EXPECT_EQ(help.err, "");
    }
    auto version = runProcess({kTool, "--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("porutomu-export ", 0), 0u) << version.out;
    EXPECT_EQ(version.err, "");

    TempDir dir;
    const std::string db = (dir.path() / "ZUMRA.mdb").string();
    const std::string writer = std::string(PORUTOMU_BINARY_DIR) + "/tools/sampledb/porutomu-sampledb";
    ASSERT_EQ(runProcess({writer, db}).exitCode, 0);
    // Each command with its output going to a full disk.
    const std::vector<std::vector<std::string>> commands = {
        {"tables"}, {"dump", "メモ帳"}, {"query", "SELECT * FROM メモ帳"}, {"report", "メモ", "1", "30", "--layout"}};
    for (const auto& command : commands) {
        std::vector<std::string> argv{"sh", "-c", "exec \"$0\" \"$@\" --db \"$DB\" --password-stdin > /dev/full",
                                      kTool};
        argv.insert(argv.end(), command.begin(), command.end());
        auto r = runProcess(argv, {{"DB", db}, {"QT_QPA_PLATFORM", "offscreen"}}, "zumra\n");
        SCOPED_TRACE(command[0]);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    }
    // No XDG_RUNTIME_DIR: Qt would warn about it on stderr.
    auto quiet = runProcess({"env", "-u", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM=offscreen", kTool, "report", "メモ", "1",
                             "3", "--layout", "--db", db, "--password-stdin"},
                            {}, "zumra\n");
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

// The tool reads without Qt and hands `report` to its report program
// beside it: alone, it still dumps, and a report says what is missing.
TEST(ExportCli, ReportsNeedTheReportProgramBesideTheTool)
{
    TempDir dir;
    const std::string alone = (dir.path() / "porutomu-export").string();
    std::filesystem::copy_file(kTool, alone);
    auto dump = runProcess({alone, "dump", "Orders", "--db", kJapanese, "--password-stdin"}, {}, "ぱすワード\n");
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_NE(dump.out.find("\r\n"), std::string::npos);
    auto report = runProcess({alone, "report", "メモ", "1", "3", "--layout", "--db", kJapanese});
    EXPECT_EQ(report.exitCode, 1);
    EXPECT_NE(report.err.find("cannot run " + (dir.path() / "porutomu-export-report").string()), std::string::npos)
        << report.err;
}

// The sample encrypted by porutomu-sampledb --encrypt reads exactly as the
// plain one through the tool: every table dumped, every one of the seven
// reports laid out, the same bytes; its password is checked as before.
TEST(ExportCli, AnEncryptedSampleReadsAsThePlainOne)
{
    TempDir dir;
    const std::string writer = std::string(PORUTOMU_BINARY_DIR) + "/tools/sampledb/porutomu-sampledb";
    const std::string plain = (dir.path() / "plain.mdb").string();
    const std::string encrypted = (dir.path() / "encrypted.mdb").string();
    ASSERT_EQ(runProcess({writer, plain}).exitCode, 0);
    ASSERT_EQ(runProcess({writer, encrypted, "--encrypt"}).exitCode, 0);
    ASSERT_NE(readAll(plain), readAll(encrypted));
    const auto before = readAll(encrypted);

    auto run = [&](const std::string& db, std::vector<std::string> args, const std::string& password = "zumra") {
        std::vector<std::string> argv{kTool};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"--db", db, "--password-stdin"});
        return runProcess(argv, {{"QT_QPA_PLATFORM", "offscreen"}}, password + "\n");
    };
    const auto tables = run(plain, {"tables"});
    ASSERT_EQ(tables.exitCode, 0) << tables.err;
    EXPECT_EQ(run(encrypted, {"tables"}).out, tables.out);
    std::vector<std::vector<std::string>> commands;
    for (const auto& line : parseCsvTexts(tables.out))
        commands.push_back({"dump", line[0].substr(0, line[0].find('\t'))});
    ASSERT_EQ(commands.size(), 6u);
    for (const char* report : {"音楽コレクション", "収録曲", "住所", "宛名ラベル", "日記", "スケジュール", "メモ"})
        commands.push_back({"report", report, "1", "200", "--layout"});
    for (const auto& command : commands) {
        SCOPED_TRACE(testing::PrintToString(command));
        const auto expected = run(plain, command);
        ASSERT_EQ(expected.exitCode, 0) << expected.err;
        ASSERT_GT(expected.out.size(), 1000u);
        const auto got = run(encrypted, command);
        EXPECT_EQ(got.exitCode, 0) << got.err;
        EXPECT_TRUE(got.out == expected.out) << "the encrypted file reads otherwise";
    }

    const auto wrong = run(encrypted, {"tables"}, "ZUMRA");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("the password does not open"), std::string::npos) << wrong.err;
    EXPECT_EQ(readAll(encrypted), before);
}

// Damaged files through the tool: the table and row of a damaged memo are
// named, a table that yields fewer rows than its definition holds is not
// passed in silence, a memo chain that a second row shares stops the dump
// at that row, a named pipe is refused at once, and each file is left as it
// was.
TEST(ExportCli, DamagedFilesNameWhatIsWrong)
{
    TempDir dir;
    struct Case {
        MemoDamage damage;
        const char* stderrHas;
        std::string rowsBefore;  // the rows written whole before the one that fails
        const char* reasonHas = "";
    } cases[] = {
        {MemoDamage::ChainLoops, "cannot read row 1 of table Notes: ", ""},
        {MemoDamage::LengthBeyondFile, "cannot read row 1 of table Notes: ", ""},
        {MemoDamage::DataPageDisowned, "table Notes holds 5 rows by its definition, but only 0 could be read", ""},
        {MemoDamage::ChainShared, "cannot read row 2 of table Notes: ", "1,\"" + chainedMemo() + "\"\r\n",
         "belongs to the chain of another value read before"},
    };
    for (const auto& c : cases) {
        const auto path = dir.path() / "notes.mdb";
        writeDamagedNotes(path, c.damage);
        const auto before = readAll(path);
        auto r = runProcess({kTool, "dump", "Notes", "--db", path.string()});
        SCOPED_TRACE(c.stderrHas);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.stderrHas), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reasonHas), std::string::npos) << r.err;
        // Nothing of the row that failed: its ID comes before the broken memo.
        EXPECT_EQ(r.out, "ID,Body\r\n" + c.rowsBefore);
        EXPECT_EQ(readAll(path), before);
    }
    const auto fifo = dir.path() / "ZUMRA.mdb";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto r = runProcess({kTool, "tables", "--db", fifo.string()});
    EXPECT_EQ(r.exitCode, 1);
    // A reason that names the file is said as it is; any other is said after the file's name.
    EXPECT_EQ(r.err, "porutomu-export: " + fifo.string() + " is a named pipe, not a regular file\n");
    const auto shortFile = dir.path() / "short.mdb";
    std::ofstream(shortFile, std::ios::binary) << "Standard Jet DB";
    r = runProcess({kTool, "tables", "--db", shortFile.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "porutomu-export: cannot read " + shortFile.string() + ": file is too short to be a Jet database\n");
}

// Where the report goes: "-" is standard output, the database is never an
// output, a failed write is exit 1 naming the file, PNG pages are named by
// report and page and replaced only with --force.
TEST(ExportCli, ReportOutputs)
{
    TempDir dir;
    const std::string db = (dir.path() / "ZUMRA.mdb").string();
    const std::string writer = std::string(PORUTOMU_BINARY_DIR) + "/tools/sampledb/porutomu-sampledb";
    ASSERT_EQ(runProcess({writer, db}).exitCode, 0);
    const auto dbBytes = readAll(db);
    std::filesystem::create_symlink(db, dir.path() / "link.csv");
    const auto run = [&](std::vector<std::string> args) {
        std::vector<std::string> argv{kTool, "report"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"--db", db, "--password-stdin"});
        return runProcess(argv, {{"QT_QPA_PLATFORM", "offscreen"}}, "zumra\n");
    };

    auto csv = run({"メモ", "1", "3", "--csv", "-"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(parseCsv(csv.out).size(), 4u);  // the header and three memos
    EXPECT_FALSE(std::filesystem::exists("-"));
    auto pdf = run({"メモ", "1", "3", "--pdf", "-"});
    ASSERT_EQ(pdf.exitCode, 0) << pdf.err;
    EXPECT_EQ(pdf.out.substr(0, 5), "%PDF-");

    for (const std::string& out : {db, (dir.path() / "link.csv").string()}) {
        auto r = run({"メモ", "1", "3", "--csv", out});
        EXPECT_EQ(r.exitCode, 1) << out;
        EXPECT_NE(r.err.find(out + " is the database itself"), std::string::npos) << r.err;
    }
    EXPECT_EQ(readAll(db), dbBytes);

    const std::string missing = (dir.path() / "no" / "x.txt").string();
    auto noFolder = run({"メモ", "1", "3", "--text", missing});
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_NE(noFolder.err.find("cannot write " + missing), std::string::npos) << noFolder.err;

    const std::string pages = (dir.path() / "pages").string();
    std::filesystem::create_directory(pages);
    ASSERT_EQ(run({"メモ", "1", "3", "--png", pages}).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(pages + "/メモ-0001.png"));
    auto again = run({"メモ", "1", "3", "--png", pages});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
    EXPECT_EQ(run({"メモ", "1", "3", "--png", pages, "--force"}).exitCode, 0);
    EXPECT_EQ(run({"メモ", "1", "3", "--png", (dir.path() / "new" / "deeper").string()}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "new"));
}

// A full disk on standard output: exit 1, the reason named.
TEST(ExportCli, AFailedWriteToStandardOutputIsExitOne)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    const std::string db = (dir.path() / "ZUMRA.mdb").string();
    const std::string writer = std::string(PORUTOMU_BINARY_DIR) + "/tools/sampledb/porutomu-sampledb";
    ASSERT_EQ(runProcess({writer, db}).exitCode, 0);
    auto r =
        runProcess({"sh", "-c", "echo zumra | \"$0\" report メモ 1 3 --text - --db \"$1\" --password-stdin > /dev/full",
                    kTool, db},
                   {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot write standard output: No space left on device"), std::string::npos) << r.err;
}

// Access 2007-2016 files dump as mdb-export reads them (and Large Number,
// which it cannot read, as 42); a complex or calculated column is left out
// with a note.
TEST(ExportCli, AccdbFiles)
{
    auto tables = runProcess({kTool, "tables", "--db", testData("real/mdbreader-V2007-test.accdb").string()});
    EXPECT_EQ(tables.exitCode, 0) << tables.err;
    EXPECT_EQ(tables.out, "Table1\t2\nTable2\t0\nTable3\t0\nTable4\t0\n");

    auto table1 = runProcess({kTool, "dump", "Table1", "--db", testData("real/mdbreader-V2010-test.accdb").string()});
    EXPECT_EQ(table1.exitCode, 0) << table1.err;
    EXPECT_EQ(table1.out,
              "A,B,C,D,E,F,G,H,I\r\n"
              "\"a\",\"b\",0,0,0,0,1981-12-12 00:00:00,0.0000,0\r\n"
              "\"abcdefg\",\"hijklmnop\",2,222,333333333,444.555,1974-09-21 00:00:00,3.5000,1\r\n");

    auto bigint = runProcess({kTool, "dump", "Table", "--db", testData("real/mdbreader-V2016-bigint.accdb").string()});
    EXPECT_EQ(bigint.exitCode, 0) << bigint.err;
    EXPECT_EQ(bigint.out, "ID,Numeric\r\n1,42\r\n");

    TempDir dir;
    const std::string complex = dir.file("complex.accdb");
    ASSERT_NO_FATAL_FAILURE(writeRetyped(complex, porutomu::data::jet::kTypeComplex));
    auto dumped = runProcess({kTool, "dump", "Table", "--db", complex});
    EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
    EXPECT_EQ(dumped.out, "ID\r\n1\r\n");
    EXPECT_NE(dumped.err.find("column Numeric"), std::string::npos) << dumped.err;
    EXPECT_NE(dumped.err.find("left out"), std::string::npos) << dumped.err;

    // So is a calculated column, with its own note.
    const std::string calculated = dir.file("calculated.accdb");
    ASSERT_NO_FATAL_FAILURE(writeWithExtraFlags(calculated, testData("real/mdbreader-V2010-test.accdb").string(),
                                                "Table1", "B", porutomu::data::jet::kColumnCalculated));
    auto withoutB = runProcess({kTool, "dump", "Table1", "--db", calculated});
    EXPECT_EQ(withoutB.exitCode, 0) << withoutB.err;
    EXPECT_EQ(withoutB.out,
              "A,C,D,E,F,G,H,I\r\n"
              "\"a\",0,0,0,0,1981-12-12 00:00:00,0.0000,0\r\n"
              "\"abcdefg\",2,222,333333333,444.555,1974-09-21 00:00:00,3.5000,1\r\n");
    EXPECT_NE(withoutB.err.find("column B of table Table1 is calculated"), std::string::npos) << withoutB.err;
    EXPECT_NE(withoutB.err.find("left out"), std::string::npos) << withoutB.err;
}

// An Access 2007+ file under Office RC4 CryptoAPI encryption dumps, given
// its password on standard input, as the plain file does; a wrong password
// is refused and the file is left as it was.
TEST(ExportCli, AnRc4CryptoApiEncryptedAccdbDumpsAsThePlainOne)
{
    const std::string plain = testData("real/mdbreader-V2010-test.accdb").string();
    const auto expected = runProcess({kTool, "dump", "Table1", "--db", plain});
    ASSERT_EQ(expected.exitCode, 0) << expected.err;
    ASSERT_NE(expected.out.find("abcdefg"), std::string::npos);
    TempDir dir;
    for (std::uint32_t keyBits : {40u, 128u}) {
        SCOPED_TRACE(keyBits);
        auto bytes = readAll(plain);
        ASSERT_TRUE(porutomu::tools::jetwriter::encryptFileImageOfficeRc4(
            bytes, {.password = "ぱすワード", .keyBits = keyBits}));
        const std::string db = dir.file("rc4.accdb");
        writeAll(db, bytes);
        auto dump = [&](const std::string& password) {
            return runProcess({kTool, "dump", "Table1", "--db", db, "--password-stdin"}, {}, password + "\n");
        };
        const auto got = dump("ぱすワード");
        EXPECT_EQ(got.exitCode, 0) << got.err;
        EXPECT_EQ(got.out, expected.out);
        const auto wrong = dump("ぱすわーど");
        EXPECT_EQ(wrong.exitCode, 1);
        EXPECT_EQ(wrong.out, "");
        EXPECT_NE(wrong.err.find("the password does not open"), std::string::npos) << wrong.err;
        EXPECT_EQ(readAll(db), bytes);
    }
}

// Thirty memos that all name one 30 MB chain (a 32 MB file): read as the
// file says, they would be 900 MB of text. The report ends with the reason
// under a 1.5 GB address-space limit, writes nothing, and is not killed.
TEST(ExportCli, ThirtyRowsSharingOneLongMemoChainEndWithAReason)
{
    if (!haveProgram("prlimit")) {
        if (underCi())
            FAIL() << "prlimit is missing";
        GTEST_SKIP() << "no prlimit";
    }
    namespace jw = porutomu::tools::jetwriter;
    namespace d = fixture_detail;
    using porutomu::data::Value;
    TempDir dir;
    const std::string db = dir.file("memo.mdb");
    constexpr int kRows = 30;
    // The writer keeps a value under 16 MiB: rows 1 and 2 hold the two
    // halves, and the first half's chain is then made to run on into the second.
    constexpr std::uint32_t kFirstHalf = 15'000'001;
    constexpr std::uint32_t kSecondHalf = 15'000'002;
    // The other rows' own memos, chained too, each with a length found once in the file.
    const auto lengthOf = [](int id) {
        return id == 1 ? kFirstHalf : id == 2 ? kSecondHalf : 0x00012300u + static_cast<std::uint32_t>(id);
    };
    {
        auto w = jw::JetWriter::create();
        ASSERT_TRUE(w);
        ASSERT_TRUE(porutomu::tools::sampledb::addSampleTables(**w));
        for (int id = 1; id <= kRows; ++id) {
            const auto added =
                (*w)->addRow(porutomu::tools::sampledb::kMemoTable,
                             {Value::longInt(id), Value::null(), Value::text("題"), Value::null(), Value::null(),
                              Value::text(std::string(lengthOf(id), id == 1 ? 'a' : 'b'))});
            ASSERT_TRUE(added) << added.error().reason;
        }
        ASSERT_TRUE((*w)->write(db, "", jw::Overwrite::Replace));
    }
    auto bytes = readAll(db);
    ASSERT_GT(bytes.size(), 30'000'000u);
    // A memo reference is 12 bytes: the length, the first chain row, unused.
    const std::size_t first = d::find(bytes, d::le32(kFirstHalf));
    const std::size_t second = d::find(bytes, d::le32(kSecondHalf));
    // The last row of the first half's chain: no next row, then its 'a's.
    const std::size_t lastOfFirst = d::find(bytes, std::string(4, '\0') + "aaaa");
    d::put32(bytes, lastOfFirst, d::get32(bytes, second + 4));
    d::put32(bytes, first, kFirstHalf + kSecondHalf);
    for (int id = 2; id <= kRows; ++id) {
        const std::size_t own = id == 2 ? second : d::find(bytes, d::le32(lengthOf(id)));
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(first), 12,
                    bytes.begin() + static_cast<std::ptrdiff_t>(own));
    }
    writeAll(db, bytes);

    const std::string out = dir.file("memo.pdf");
    std::vector<std::string> argv{kTool, "report", "メモ", "1", "30", "--db", db, "--pdf", out};
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for its shadow
    // memory, which no such limit lets it have: there the outcome alone is checked.
    argv.insert(argv.begin(), {"prlimit", "--as=1500000000", "--"});
#endif
    auto r = runProcess(argv, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("belongs to the chain of another value read before"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}
