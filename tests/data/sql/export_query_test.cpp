// porutomu-export query: the engine behind the command line, its CSV and its
// exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// exitCode stays -1 when popen fails or when the tool did not exit normally, so a crash never
// passes as any tested exit code.
struct ToolRun {
    int exitCode = -1;
    std::string out;
};

// Runs the tool with `args` (already quoted for the shell); stderr is dropped
// or, with `errToOut`, appended to the output.
ToolRun runExport(const std::string& args, bool errToOut = false)
{
    // PORUTOMU_BINARY_DIR is spliced in unquoted, so the path must not need shell quoting; stdin
    // comes from /dev/null so the tool can never block waiting on the test's input.
    const std::string cmd = std::string(PORUTOMU_BINARY_DIR) + "/tools/export/porutomu-export " + args +
        (errToOut ? " 2>&1" : " 2>/dev/null") + " </dev/null";
    ToolRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    std::size_t n;
    // fread returns 0 at the end of the output or on an error; either way whatever was read so far
    // is kept.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    // pclose waits for the tool and returns its wait status; a death by signal maps to -1.
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The path is single-quoted so the shell passes it as one argument.
const std::string kDb = std::string("--db '") + PORUTOMU_TESTDATA + "/real/jackcess-indexTestV1997.mdb'";

TEST(ExportQuery, WritesTheDumpFormat)
{
    // A bare SELECT * must produce exactly the bytes of the dump command, header included.
    const ToolRun dump = runExport("dump Table1 " + kDb);
    const ToolRun all = runExport("query 'SELECT * FROM Table1' " + kDb);
    ASSERT_EQ(dump.exitCode, 0);
    ASSERT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.out, dump.out);

    const ToolRun some =
        runExport("query \"SELECT data, id FROM Table1 WHERE otherfk1 = 1 OR data LIKE '*13'\" " + kDb);
    ASSERT_EQ(some.exitCode, 0);
    // Rows end in CRLF, text is quoted and numbers are not, and the columns follow the select
    // list, data before id.
    EXPECT_EQ(some.out, "data,id\r\n\"baz11\",1\r\n\"baz11-2\",2\r\n\"baz13\",3\r\n");

    const ToolRun join =
        runExport("query 'SELECT * FROM Table2, Table1 WHERE Table2.id = Table1.otherfk1 AND Table1.id > 1' " + kDb);
    ASSERT_EQ(join.exitCode, 0);
    // The names both tables share, id and data, come out qualified; the rest stay bare.
    EXPECT_EQ(join.out,
              "Table2.id,Table2.data,Table1.id,otherfk1,otherfk2,Table1.data,otherfk3\r\n"
              "1,\"foo1\",2,1,11,\"baz11-2\",0\r\n"
              "2,\"foo2\",3,2,13,\"baz13\",0\r\n");
}

TEST(ExportQuery, ExitCodesTellWhatFailed)
{
    // The ',' of '1,000' is character 40, because 'SELECT * FROM Table1 WHERE id BETWEEN 1' takes
    // 39. Exit 3 covers syntax errors and unknown tables or fields, 1 a database that cannot be
    // opened, and 2 a missing or extra statement argument.
    const ToolRun rejected = runExport("query 'SELECT * FROM Table1 WHERE id BETWEEN 1,000 AND 5' " + kDb, true);
    EXPECT_EQ(rejected.exitCode, 3);
    EXPECT_NE(rejected.out.find("character 40:"), std::string::npos) << rejected.out;
    EXPECT_EQ(runExport("query 'SELECT * FROM Nope' " + kDb).exitCode, 3);
    EXPECT_EQ(runExport("query 'SELECT nope FROM Table1' " + kDb).exitCode, 3);
    EXPECT_EQ(runExport("query 'SELECT * FROM Table1' --db /nonexistent/ZUMRA.mdb").exitCode, 1);
    EXPECT_EQ(runExport("query " + kDb).exitCode, 2);
    EXPECT_EQ(runExport("query 'SELECT * FROM Table1' 'SELECT 1' " + kDb).exitCode, 2);
}

}  // namespace
