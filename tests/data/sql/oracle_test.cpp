// Our reader and engine against mdbtools on files written by other programs.
// mdb-export gives each table's rows; a plain predicate written here picks
// the rows a WHERE clause must keep, and a plain nested loop the rows of a
// join. Our query must give those rows, field for field, in that order.
#include <gtest/gtest.h>

#include <functional>

#include "data/jet/database.h"
#include "data/sql/query.h"
#include "tests/data/fixtures/mdb_export.h"
#include "tools/export/csv.h"

namespace porutomu::data::sql {
namespace {

using namespace porutomu::data::testing;

// Runs sql through our reader and engine, writes each row with the export tool's CSV writer and
// parses that CSV back, so our rows reach the same text form as mdb-export's. Failures to open or
// prepare are recorded with EXPECT and yield no rows, which lets the remaining cases of a loop
// still run.
std::vector<Record> ourRows(const std::string& file, const std::string& password, const std::string& sql)
{
    auto db = jet::JetDatabase::open(testFile(file), password);
    EXPECT_TRUE(db) << file << ": " << db.error().reason;
    if (!db)
        return {};
    auto q = Query::prepare(sql, **db);
    EXPECT_TRUE(q) << sql << ": " << q.error().reason;
    if (!q)
        return {};
    std::string csv;
    // Returning true asks for every row.
    auto st = q->run([&](const std::vector<Value>& row) {
        tools::appendCsvRow(row, csv);
        return true;
    });
    EXPECT_TRUE(st) << sql << ": " << st.error().reason;
    return test::parseCsv(csv);
}

// Lowers only A to Z and leaves every other byte alone, so the predicates can imitate comparison
// without case only on ASCII text.
std::string asciiLower(std::string s)
{
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

struct WhereCase {
    const char* file;
    // charset is what mdb-export is asked to decode with; password is used only when our reader
    // opens the file.
    const char* charset;
    const char* password;
    const char* table;
    const char* where;
    std::function<bool(const Record&)> keep;
    std::size_t expectedRows;  // guards against an empty export agreeing with an empty result
};

// Each case filters mdb-export's whole table with a hand-written predicate and expects our SELECT
// * with the same WHERE to give exactly those rows, in the same order.
TEST(AgreesWithMdbTools, OnWhereForms)
{
    if (!haveMdbTools())
        GTEST_SKIP() << "mdbtools is not installed";
    const char* kIndex = "real/jackcess-indexTestV1997.mdb";
    const char* kOverflow = "real/jackcess-overflowTestV1997.mdb";
    const char* kUnicode = "real/jackcess-testUnicodeCompV2003.mdb";
    const char* kTypes = "real/jackcess-testV1997.mdb";
    const char* kCp932 = "independent/jet3-cp932-types.mdb";
    // Password of the CP932 file; mdbExport is called without it.
    const char* kPw = "ぱすワード";
    const char* kJet4 = "real/mdbreader-V2000-test.mdb";
    // The cases show BETWEEN taking its bounds in either order: 6 AND 2 keeps 2 through 6, and
    // 'BAZ13' AND 'Baz12' keeps baz12 through baz13. They also show text comparing without case,
    // which the predicates imitate with lowercase literals or asciiLower.
    const std::vector<WhereCase> cases = {
        {kIndex, "CP1252", "", "Table1", "id BETWEEN 1 AND 2",
         [](const Record& r) { return r[0].num() >= 1 && r[0].num() <= 2; }, 2},
        {kIndex, "CP1252", "", "Table1", "otherfk1 = 1 OR data LIKE '*13'",
         [](const Record& r) { return r[1].num() == 1 || r[3].text.ends_with("13"); }, 3},
        {kIndex, "CP1252", "", "Table3", "NOT (id <> 11) OR id >= 13",
         [](const Record& r) { return r[0].num() == 11 || r[0].num() >= 13; }, 2},
        {kOverflow, "CP1252", "", "Table1", "data1 IS NULL", [](const Record& r) { return r[0].isNull(); }, 3},
        {kOverflow, "CP1252", "", "Table1", "data3 IS NOT NULL AND data1 IS NOT NULL",
         [](const Record& r) { return !r[1].isNull() && !r[0].isNull(); }, 2},
        {kTypes, "CP1252", "", "Table1", "F > 1.5 AND G < #1980-01-01#",
         [](const Record& r) { return std::stod(r[5].text) > 1.5 && r[6].text < "1980-01-01"; }, 1},
        {kUnicode, "CP1252", "", "Table", "ID BETWEEN 6 AND 2",
         [](const Record& r) { return r[0].num() >= 2 && r[0].num() <= 6; }, 5},
        {kUnicode, "CP1252", "", "Table", "Unicode LIKE '*[äü]*' OR Unicode LIKE '漢字*'",
         [](const Record& r) {
             return r[1].text.find("ä") != std::string::npos || r[1].text.find("ü") != std::string::npos ||
                 r[1].text.starts_with("漢字");
         },
         4},
        {kCp932, "CP932", kPw, "Orders", "OrderID BETWEEN 100 AND 140 AND Note IS NOT NULL",
         [](const Record& r) { return r[0].num() >= 100 && r[0].num() <= 140 && !r[4].isNull(); }, 0},
        {kCp932, "CP932", kPw, "Orders", "Amount >= 100.5 AND OrderDate < #2001-04-01 11:30#",
         [](const Record& r) { return std::stod(r[2].text) >= 100.5 && r[3].text < "2001-04-01 11:30:00"; }, 0},
        {kCp932, "CP932", kPw, "Orders", "Note LIKE '注文1#'",
         [](const Record& r) {
             // Eight bytes: 注 and 文 take three each in UTF-8 and 1 takes one, and # adds exactly
             // one ASCII digit.
             const std::string& t = r[4].text;  // "注文1" and one ASCII digit
             return t.size() == 8 && t.starts_with("注文1") && t.back() >= '0' && t.back() <= '9';
         },
         9},
        {kCp932, "CP932", kPw, "顧客", "名前 LIKE '山田 太郎1*' AND 備考 IS NULL",
         [](const Record& r) { return r[1].text.starts_with("山田 太郎1") && r[7].isNull(); }, 0},
        // Text compares without regard to case, as Jet's sort orders do.
        {kUnicode, "CP1252", "", "Table", "Unicode = 'ONLY ASCII CHARS'",
         [](const Record& r) { return r[1].text == "only ascii chars"; }, 1},
        {kUnicode, "CP1252", "", "Table", "Unicode LIKE 'ÄÄ*' OR Unicode LIKE '*МИР*'",
         [](const Record& r) { return r[1].text.starts_with("ää") || r[1].text.find("Мир") != std::string::npos; }, 2},
        {kUnicode, "CP1252", "", "Table", "Unicode > 'M' AND Unicode < 'P'",
         [](const Record& r) { return asciiLower(r[1].text) > "m" && asciiLower(r[1].text) < "p"; }, 1},
        {kIndex, "CP1252", "", "Table1", "data = 'BAZ11' OR data BETWEEN 'BAZ13' AND 'Baz12'",
         [](const Record& r) { return r[3].text == "baz11" || (r[3].text >= "baz12" && r[3].text <= "baz13"); }, 0},
        {kTypes, "CP1252", "", "Table1", "A BETWEEN 'A' AND 'B'",
         [](const Record& r) { return asciiLower(r[0].text) >= "a" && asciiLower(r[0].text) <= "b"; }, 2},
        {kJet4, "CP1252", "", "Table1", "A <> 'ABCDEFG' AND B LIKE 'B'",
         [](const Record& r) { return r[0].text != "abcdefg" && asciiLower(r[1].text) == "b"; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.table + " WHERE " + c.where);
        // mdb-export's rows come in storage order, and filtering keeps that order, which the query
        // must reproduce.
        auto all = mdbExport(c.file, c.charset, c.table);
        ASSERT_TRUE(all) << "mdb-export failed";
        std::vector<Record> expected;
        for (const auto& r : *all)
            if (c.keep(r))
                expected.push_back(r);
        // When no count is given, a non-empty filter result is the least that is required, so two
        // empty outputs never agree by accident.
        if (c.expectedRows)
            EXPECT_EQ(expected.size(), c.expectedRows);
        else
            EXPECT_FALSE(expected.empty());
        // The brackets let any table name, 顧客 included, through the parser as one name.
        const auto ours = ourRows(c.file, c.password, std::string("SELECT * FROM [") + c.table + "] WHERE " + c.where);
        // Both sides go through shownRecords, so they compare in one rendering.
        EXPECT_EQ(shownRecords(ours), shownRecords(expected));
    }
}

TEST(AgreesWithMdbTools, OnAJoin)
{
    if (!haveMdbTools())
        GTEST_SKIP() << "mdbtools is not installed";
    const char* file = "real/jackcess-indexTestV1997.mdb";
    // Table2 holds the parents and Table1 the children, joined on otherfk1, Table1's second field.
    auto parents = mdbExport(file, "CP1252", "Table2");
    auto children = mdbExport(file, "CP1252", "Table1");
    ASSERT_TRUE(parents && children);
    std::vector<Record> expected;
    // Parents outer and children inner: the query must deliver each Table2 row followed by its
    // Table1 matches in storage order, with Table2's fields first, as SELECT * lists them.
    for (const auto& p : *parents)
        for (const auto& c : *children)
            if (p[0].num() == c[1].num()) {
                Record r = p;
                r.insert(r.end(), c.begin(), c.end());
                expected.push_back(r);
            }
    // Four pairs, so an empty export cannot pass.
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(shownRecords(ourRows(file, "", "SELECT * FROM Table2, Table1 WHERE Table2.id = Table1.otherfk1")),
              shownRecords(expected));
}

}  // namespace
}  // namespace porutomu::data::sql
