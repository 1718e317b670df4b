// The writer's files read by independent readers, value by value against
// our reader: mdbtools (mdb-export) and npm mdb-reader, which reads Jet 3
// text as code page 1252, so its text is compared in that reading. Both
// decrypt encrypted files, so they check the writer's encryption too.
#include <gtest/gtest.h>

#include <cstdlib>

#include "data/jet/database.h"
#include "tests/tools/oracles.h"
#include "tests/tools/writer_fixtures.h"

namespace porutomu::testsupport {
namespace {

using data::Value;
using data::ValueType;

// Pairs a fixture builder with the name used for it; PrintTo below lets gtest print that name for
// a failing parameter, and the INSTANTIATE lambda turns it into the test name suffix, so each name
// must be unique and made of letters, digits or underscores.
struct NamedBuilder {
    const char* name;
    FixtureBuilder build;
};
void PrintTo(const NamedBuilder& b, std::ostream* os) { *os << b.name; }

// What our reader makes of the whole file: names, columns, rows.
struct OurView {
    // The vectors are indexed by column: columns comes from columns(), binaryColumn from
    // tableDefinition(), and each row from readTable(), so all three must list the columns in the
    // same order for the comparisons below to line up.
    struct Table {
        std::string name;
        std::vector<std::string> columns;
        std::vector<bool> binaryColumn;  // Binary (not OLE): mdbtools reads these as C strings
        std::uint32_t rowCount = 0;
        std::vector<std::vector<Value>> rows;
    };
    std::vector<Table> tables;
};

// Opens the file with its password, then reads each table's names, stored row count and rows. A
// failure records a non-fatal gtest failure and skips that table or the whole file, so the view
// can come back short or empty; the mdb-export test asserts it is not empty.
OurView readAll(const WrittenDb& db)
{
    OurView view;
    auto opened = data::jet::JetDatabase::open(db.path, db.password);
    if (!opened) {
        ADD_FAILURE() << opened.error().reason;
        return view;
    }
    for (const auto& name : (*opened)->tableNames()) {
        OurView::Table t;
        t.name = name;
        auto columns = (*opened)->columns(name);
        if (!columns.ok()) {
            ADD_FAILURE() << columns.error().reason;
            continue;
        }
        for (const auto& c : columns.value())
            t.columns.push_back(c.name);
        auto def = (*opened)->tableDefinition(name);
        if (!def.ok()) {
            ADD_FAILURE() << def.error().reason;
            continue;
        }
        // The row count kept in the table definition, separate from the rows actually read, so the
        // test can check that the two agree.
        t.rowCount = (*def)->rowCount;
        for (const auto& c : (*def)->columns)
            t.binaryColumn.push_back(c.typeCode == data::jet::kTypeBinary);
        // Rows come from readTable, which opens the file again by path rather than reusing the
        // database opened above.
        t.rows = readTable(db.path, db.password, name);
        view.tables.push_back(std::move(t));
    }
    return view;
}

// mdb-export stops a Binary column's value at its first zero byte.
Value cutAtNul(const Value& v)
{
    if (v.type() != ValueType::Binary)
        return v;
    // find returns npos when there is no zero byte, and substr(0, npos) keeps the whole value; for
    // the bytes a, b, 0, c the result is a, b.
    return Value::binary(v.bytes().substr(0, v.bytes().find('\0')));
}

class WriterOracles : public ::testing::TestWithParam<NamedBuilder> {};

TEST_P(WriterOracles, MdbExportReadsWhatOurReaderReads)
{
    REQUIRE_ORACLE(haveProgram("mdb-export"), "mdbtools is not installed (scripts/setup installs it)");
    TempDir dir;
    const WrittenDb db = GetParam().build(dir);
    const OurView ours = readAll(db);
    ASSERT_FALSE(ours.tables.empty());

    // The fixtures are expected to be Jet 3 files, whatever their contents.
    EXPECT_EQ(runProcess({"mdb-ver", db.path}).out, "JET3\n");
    // MDB_JET3_CHARSET=CP932 makes mdbtools decode names from code page 932, so its
    // one-name-per-line list can equal our names, in our reader's order.
    const auto tables = runProcess({"mdb-tables", "-1", db.path}, {{"MDB_JET3_CHARSET", "CP932"}});
    std::string expectedList;
    for (const auto& t : ours.tables)
        expectedList += t.name + "\n";
    EXPECT_EQ(tables.out, expectedList);

    for (const auto& t : ours.tables) {
        SCOPED_TRACE(t.name);
        int exitCode = 0;
        const auto csv = mdbExport(db.path, t.name, &exitCode);
        ASSERT_EQ(exitCode, 0);
        ASSERT_FALSE(csv.empty());
        EXPECT_EQ(csv[0], t.columns);
        ASSERT_EQ(csv.size() - 1, t.rows.size());
        EXPECT_EQ(t.rowCount, t.rows.size());
        for (std::size_t i = 0; i < t.rows.size(); ++i) {
            ASSERT_EQ(csv[i + 1].size(), t.columns.size()) << "row " << i;
            for (std::size_t c = 0; c < t.columns.size(); ++c) {
                const Value& v = t.rows[i][c];
                if (v.type() == ValueType::DateTime && v.dateDays() < 0)
                    continue;  // mdbtools shows no date before 1899-12-30
                // Only columns marked Binary are cut at their first zero byte; asMdbExport then
                // formats our value the way mdb-export prints it.
                ASSERT_EQ(csv[i + 1][c], asMdbExport(t.binaryColumn[c] ? cutAtNul(v) : v))
                    << "row " << i << " column " << t.columns[c] << " (" << data::describe(v) << ")";
            }
        }
    }
}

// mdb-reader's value for one cell against ours: numbers as numbers, text
// as the code page 1252 reading of its code page 932 bytes.
::testing::AssertionResult sameForMdbReader(const std::string& got, const Value& ours)
{
    // Text is first passed through asCp1252Misread and only then formatted, so a mismatch means
    // different bytes rather than a different decoding.
    if (ours.type() == ValueType::Text) {
        const std::string want = asMdbReader(Value::text(asCp1252Misread(ours.text())));
        if (got == want)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << got << " is not " << want << " (" << data::describe(ours) << ")";
    }
    const bool floating = ours.type() == ValueType::Single || ours.type() == ValueType::Double;
    // A Single or Double whose cell starts with "n:" is parsed with strtod and compared as a
    // number, so a different count of printed digits still matches; every other cell falls through
    // to an exact string comparison.
    if (floating && got.rfind("n:", 0) == 0) {
        const double v = std::strtod(got.c_str() + 2, nullptr);
        if (v == ours.asDouble())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << got << " is not " << data::describe(ours);
    }
    const std::string want = asMdbReader(ours);
    if (got == want)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " is not " << want << " (" << data::describe(ours) << ")";
}

TEST_P(WriterOracles, MdbReaderReadsEveryValueWithTextAsCp1252)
{
    std::string why;
    REQUIRE_ORACLE(ensureMdbReader(why), why);
    TempDir dir;
    const WrittenDb db = GetParam().build(dir);
    const OurView ours = readAll(db);
    const auto theirs = mdbReaderDump(db.path);
    // Tables, columns and rows are matched by position, so mdb-reader has to list them in the
    // order our reader does.
    ASSERT_EQ(theirs.size(), ours.tables.size());
    for (std::size_t k = 0; k < theirs.size(); ++k) {
        const auto& t = ours.tables[k];
        SCOPED_TRACE(t.name);
        EXPECT_EQ(theirs[k].name, asCp1252Misread(t.name));
        ASSERT_EQ(theirs[k].columnNames.size(), t.columns.size());
        for (std::size_t c = 0; c < t.columns.size(); ++c)
            EXPECT_EQ(theirs[k].columnNames[c], asCp1252Misread(t.columns[c]));
        EXPECT_EQ(theirs[k].rowCount, static_cast<long>(t.rows.size()));
        ASSERT_EQ(theirs[k].rows.size(), t.rows.size());
        for (std::size_t i = 0; i < t.rows.size(); ++i) {
            ASSERT_EQ(theirs[k].rows[i].size(), t.columns.size());
            for (std::size_t c = 0; c < t.columns.size(); ++c)
                ASSERT_TRUE(sameForMdbReader(theirs[k].rows[i][c], t.rows[i][c]))
                    << "row " << i << " column " << t.columns[c];
        }
    }
}

// Each fixture runs through both oracle tests, the encrypted ones included.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, WriterOracles,
    ::testing::Values(NamedBuilder{"AllTypes", writeAllTypes}, NamedBuilder{"JumpSweep", writeJumpSweep},
                      NamedBuilder{"LongValues", writeLongValues}, NamedBuilder{"SpreadTables", writeSpreadTables},
                      NamedBuilder{"WideDefinitions", writeWideDefinitions}, NamedBuilder{"Sample", writeSample},
                      NamedBuilder{"ScaledSample", writeScaledSample},
                      NamedBuilder{"EncryptedJumpSweep", writeEncryptedJumpSweep},
                      NamedBuilder{"EncryptedLongValues", writeEncryptedLongValues},
                      NamedBuilder{"EncryptedSpreadTables", writeEncryptedSpreadTables},
                      NamedBuilder{"EncryptedSample", writeEncryptedSample}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace porutomu::testsupport
