// The data environment over a real file: the sample database written by our
// Jet writer, opened through the Jet reader with its password. The rows each
// statement must give come from mdb-export, an independent reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "data/connection_string.h"
#include "data/datetime.h"
#include "data/environment/data_environment.h"
#include "tests/data/fixtures/mdb_export.h"
#include "tests/support/temp_dir.h"
#include "tools/sampledb/sample_db.h"

namespace porutomu::data::environment {
namespace {

using testing::Record;

// Writes the sample database once per suite into a temporary folder; each test then opens it
// through a fresh DataEnvironment and compares what its recordsets and data members give with rows
// that mdb-export reads from the same file. SetUpTestSuite must run first, since every helper
// builds its path from s_dir. SetUp skips a test when mdbtools is absent, and otherwise runs
// connection 1 through open, begin, commit and close, as start-up does. The shown helper and
// testing::shownRecords both render rows as text lines, so each comparison is a plain equality of
// strings.
class SampleDatabase : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // s_temp owns the folder and TearDownTestSuite resets it, so the written file lasts for
        // the whole suite.
        s_temp = std::make_unique<test::TempDir>();
        s_dir = s_temp->path().string();
        // The file name is fixed, and exported builds the same s_dir + "/ZUMRA.mdb" path.
        auto st = tools::sampledb::writeSampleDatabase(s_dir + "/ZUMRA.mdb", tools::sampledb::kSamplePassword);
        ASSERT_TRUE(st) << st.error().reason;
    }
    static void TearDownTestSuite() { s_temp.reset(); }

    void SetUp() override
    {
        if (!testing::haveMdbTools())
            GTEST_SKIP() << "mdbtools is not installed";
        // Start-up's connection check.
        Connection& c = **de.connection(1);
        ASSERT_TRUE(c.setConnectionString(runtimeConnectionString(tools::sampledb::kSamplePassword, s_dir)));
        // When the open fails, the message calls open() once more, with no arguments, only to read
        // an error reason.
        ASSERT_TRUE(c.open("", "", "", -1)) << c.open().error().reason;
        ASSERT_TRUE(c.beginTrans());
        ASSERT_TRUE(c.commitTrans());
        ASSERT_TRUE(c.close());
    }

    // Reads a table as CP932 text; with withHeader set, row 0 holds the column names. A failed
    // export records a failure and returns no rows, so callers that assert a non-empty result stop
    // there.
    static std::vector<Record> exported(const std::string& table, bool withHeader = false)
    {
        auto rows = testing::mdbExport(s_dir + "/ZUMRA.mdb", "CP932", table, withHeader);
        EXPECT_TRUE(rows) << "mdb-export " << table;
        return rows ? *rows : std::vector<Record>{};
    }

    // A member's rows as mdb-export would print them.
    static std::vector<std::string> shown(const DataMember& m)
    {
        std::vector<std::string> out;
        for (std::size_t r = 0; r < m.rowCount(); ++r) {
            std::string line;
            for (std::size_t f = 0; f < m.fieldNames().size(); ++f) {
                const Value v = m.value(r, f);
                // A text field gets a leading quote from the outer expression, and the lambda adds
                // nothing for it; a null prints as <NULL>. For example, a text "abc" followed by a
                // null renders as "'abc|<NULL>|".
                line += v.isNull() ? "<NULL>" : (v.type() == ValueType::Text ? "'" + v.bytes() : "") + [&] {
                    switch (v.type()) {
                    case ValueType::Text: return std::string();
                    case ValueType::DateTime: return isoDateTime(v.dateDays());
                    case ValueType::Currency: return currencyToFixed4(v.currencyScaled());
                    case ValueType::Boolean: return std::string(v.asBool() ? "1" : "0");
                    default: return describe(v);
                    }
                }();
                line += "|";
            }
            out.push_back(line);
        }
        return out;
    }

    // A name that is not found adds a failure and returns 0, so the test goes on comparing against
    // the first column.
    static std::size_t columnOf(const Record& header, std::string_view name)
    {
        for (std::size_t i = 0; i < header.size(); ++i)
            if (header[i].text == name)
                return i;
        ADD_FAILURE() << "no column " << name;
        return 0;
    }

    static inline std::unique_ptr<test::TempDir> s_temp;
    static inline std::string s_dir;
    DataEnvironment de;  // opens files with the Jet reader
};

TEST_F(SampleDatabase, ReportRequestsGiveTheRowsOfTheirRange)
{
    struct Case {
        int member;
        const char* command;
        const char* table;
        const char* prefix;
        const char* key;  // the field of the range
        double low, high;
        const char* lowText;
        const char* highText;
    };
    // The text bounds vary on purpose: spaces around 10, the fractions 1.5 and 4.5, and a reversed
    // "5" AND "1". The expected rows are filtered by low and high instead, so the reversed case
    // expects IDs 1 to 5.
    const Case cases[] = {
        {1030, "音楽コレクション", "音楽コレクション", "SELECT * FROM 音楽コレクション WHERE アルバムID BETWEEN ",
         "アルバムID", 3, 12, "3", "12"},
        {1036, "住所", "個人住所録", "SELECT * FROM 個人住所録 WHERE 個人住所録ID BETWEEN ", "個人住所録ID", 10, 14,
         " 10 ", "14"},
        {1034, "日記", "日記帳", "SELECT * FROM 日記帳 WHERE ID BETWEEN ", "ID", 1.5, 4.5, "1.5", "4.5"},
        {1026, "スケジュール", "スケジュール帳", "SELECT * FROM スケジュール帳 WHERE ID BETWEEN ", "ID", 1, 5, "5",
         "1"},
        {1028, "メモ", "メモ帳", "SELECT * FROM メモ帳 WHERE ID BETWEEN ", "ID", 1, 1, "1", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Recordset& r = **de.recordset(c.member);
        (void)r.close();
        ASSERT_TRUE(r.setSource(std::string(c.prefix) + c.lowText + " AND " + c.highText));
        ASSERT_TRUE(r.open(-1, -1, -1)) << r.open().error().reason;
        ASSERT_TRUE(r.requery(-1));
        auto header = exported(c.table, true);
        ASSERT_FALSE(header.empty());
        const std::size_t key = columnOf(header[0], c.key);
        std::vector<Record> expected;
        for (const auto& row : exported(c.table)) {
            // Keys are parsed as doubles so that the 1.5 to 4.5 range keeps exactly the IDs 2, 3
            // and 4.
            const double k = std::stod(row[key].text);
            if (k >= c.low && k <= c.high)
                expected.push_back(row);
        }
        ASSERT_FALSE(expected.empty());
        auto m = de.dataMember(c.command);
        ASSERT_TRUE(m) << m.error().reason;
        std::vector<std::string> names;
        for (const auto& f : header[0])
            names.push_back(f.text);
        EXPECT_EQ(m->fieldNames(), names);
        EXPECT_EQ(shown(*m), testing::shownRecords(expected));
    }
}

TEST_F(SampleDatabase, CommandTextsGiveWholeTables)
{
    const std::map<int, std::string> tables = {
        {1026, "スケジュール帳"}, {1028, "メモ帳"}, {1034, "日記帳"}, {1036, "個人住所録"}, {1030, "音楽コレクション"}};
    for (const auto& [id, table] : tables) {
        Recordset& r = **de.recordset(id);
        ASSERT_TRUE(r.open()) << table;
        EXPECT_EQ(r.rows()->rows.size(), exported(table).size()) << table;
    }
    // The other tests replace the source of member 1037 before opening it.
    EXPECT_EQ((*de.recordset(1037))->open().error().code, ErrorCode::Unsupported);  // the SHAPE text
}

TEST_F(SampleDatabase, TheTracksReportListsAlbumsOneToTenWithTheirTracks)
{
    Recordset& r = **de.recordset(1037);
    (void)r.close();
    ASSERT_TRUE(r.setSource("SELECT * From 音楽コレクション, 収録曲 WHERE 収録曲.アルバムID BETWEEN 1 AND 10 AND "
                            "音楽コレクション.アルバムID = 収録曲.アルバムID"));
    ASSERT_TRUE(r.open(-1, -1, -1)) << r.open().error().reason;
    ASSERT_TRUE(r.requery(-1));
    auto albums = de.dataMember("音楽コレクション（収録曲用）");
    ASSERT_TRUE(albums) << albums.error().reason;

    // Expected: albums in storage order that have tracks and an ID in 1..10,
    // each with its tracks in storage order.
    const auto albumRows = exported("音楽コレクション");
    const auto trackRows = exported("収録曲");
    // The header export runs separately, to find the join column by name in each table.
    const std::size_t albumKey = columnOf(exported("音楽コレクション", true).at(0), "アルバムID");
    const std::size_t trackKey = columnOf(exported("収録曲", true).at(0), "アルバムID");
    std::vector<Record> expectedAlbums;
    std::vector<std::vector<Record>> expectedTracks;
    for (const auto& a : albumRows) {
        std::vector<Record> tracks;
        // A track is kept only when its album ID matches this album and lies in 1..10. Albums left
        // with no tracks are skipped, just as the join in the source yields no row for them.
        for (const auto& t : trackRows)
            if (t[trackKey].text == a[albumKey].text && std::stol(t[trackKey].text) >= 1 &&
                std::stol(t[trackKey].text) <= 10)
                tracks.push_back(t);
        if (tracks.empty())
            continue;
        expectedAlbums.push_back(a);
        expectedTracks.push_back(tracks);
    }
    ASSERT_EQ(expectedAlbums.size(), 9u);  // 1 to 10 but album 5, which has no tracks
    EXPECT_EQ(shown(*albums), testing::shownRecords(expectedAlbums));
    EXPECT_EQ(albums->childName(), "収録曲");
    // There is one child per album row, so child(i) is compared with expectedTracks[i].
    ASSERT_EQ(albums->rowCount(), expectedTracks.size());
    for (std::size_t i = 0; i < albums->rowCount(); ++i)
        EXPECT_EQ(shown(albums->child(i)), testing::shownRecords(expectedTracks[i])) << i;
}

TEST_F(SampleDatabase, AWrongPasswordOrAMissingFileFailsTheCheck)
{
    Connection& c = **de.connection(1);
    ASSERT_TRUE(c.setConnectionString(runtimeConnectionString("wrong", s_dir)));
    EXPECT_EQ(c.open().error().code, ErrorCode::WrongPassword);
    // The connection string takes a folder, so a folder without the file gives NotFound rather
    // than a password error.
    ASSERT_TRUE(c.setConnectionString(runtimeConnectionString(tools::sampledb::kSamplePassword, s_dir + "/none")));
    EXPECT_EQ(c.open().error().code, ErrorCode::NotFound);
}

}  // namespace
}  // namespace porutomu::data::environment
