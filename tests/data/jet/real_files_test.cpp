// Every real database file in the test data (tests/data/files) either reads completely
// and agrees value for value with mdb-export, or is refused with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "data/datetime.h"
#include "data/jet/database.h"
#include "tests/data/jet/test_files.h"
#include "tests/support/oracles.h"
#include "tests/support/process.h"

using namespace porutomu;
using namespace porutomu::data;
using porutomu::test::databaseFiles;
using porutomu::test::passwordFor;
namespace fs = std::filesystem;

namespace {

// mdb-export ignores overflow pointers and lists moved rows where their data
// now lies; we follow the pointer and keep each row in its original slot, as
// Jet does. In these files the two orders differ, so rows are matched as a set.
const std::vector<std::string> kMovedRowFiles = {"jackcess-overflowTestV2000.mdb"};

// Upper-cases byte by byte, going through unsigned char so that bytes above 0x7F never reach
// toupper as negative values.
std::string upper(std::string s)
{
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "12.3400" or "-0.5" to a count of 1/10000, exactly.
bool parseCurrency(const std::string& s, std::int64_t& out)
{
    // Reads an optional sign, then integer digits, then fraction digits. Only the first four
    // fraction digits are kept: extra ones are skipped, which truncates rather than rounds. The
    // fraction is then padded to four digits. For "12.3400" that gives whole 12 and frac 3400, so
    // 123400. For "-0.5", frac 5 pads to 5000, giving -5000. The result is false when no digit was
    // seen or when other characters are left over.
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        neg = s[i++] == '-';
    std::int64_t whole = 0, frac = 0;
    int fracDigits = 0;
    bool any = false;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, any = true)
        whole = whole * 10 + (s[i] - '0');
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, any = true)
            if (fracDigits < 4)
                frac = frac * 10 + (s[i] - '0'), ++fracDigits;
    while (fracDigits++ < 4)
        frac *= 10;
    out = (whole * 10000 + frac) * (neg ? -1 : 1);
    return any && i == s.size();
}

// Compares one of our values with mdb-export's text for it, allowing for
// what mdb-export is known to lose: "" printed like NULL, doubles printed
// with %.16lg, Singles widened before printing.
::testing::AssertionResult agrees(const Value& ours, const test::CsvField& theirs)
{
    // Builds the failure message, naming our value, its type and the exported text.
    auto fail = [&] {
        return ::testing::AssertionFailure() << "ours " << describe(ours) << " (" << valueTypeName(ours.type())
                                             << "), mdb-export '" << theirs.text << "'";
    };
    switch (ours.type()) {
    // A NULL of ours agrees only with an empty field. An empty Text value also agrees with an
    // empty field, through the Text case.
    case ValueType::Null: return theirs.text.empty() ? ::testing::AssertionSuccess() : fail();
    case ValueType::Text: return ours.bytes() == theirs.text ? ::testing::AssertionSuccess() : fail();
    // Booleans are expected to be exported as 1 or 0.
    case ValueType::Boolean: return theirs.text == (ours.asBool() ? "1" : "0") ? ::testing::AssertionSuccess() : fail();
    case ValueType::Byte:
    case ValueType::Integer:
    // All three integer widths are compared as plain decimal text.
    case ValueType::Long: return theirs.text == std::to_string(ours.asInt()) ? ::testing::AssertionSuccess() : fail();
    case ValueType::BigInt:
        // mdb-export 1.0 cannot read Large Number and prints nothing; such
        // values are checked on their own (RealFileValues).
        if (theirs.text.empty() && !theirs.quoted)
            return ::testing::AssertionSuccess();
        return theirs.text == std::to_string(ours.asInt()) ? ::testing::AssertionSuccess() : fail();
    case ValueType::Currency: {
        std::int64_t scaled = 0;
        // Both sides are compared as counts of 1/10000, so "35000" and "35000.0000" match the same
        // value.
        return parseCurrency(theirs.text, scaled) && scaled == ours.currencyScaled() ? ::testing::AssertionSuccess()
                                                                                     : fail();
    }
    case ValueType::Single:
    case ValueType::Double: {
        char* end = nullptr;
        double d = std::strtod(theirs.text.c_str(), &end);
        // The field fails when it does not even start with a number.
        if (end == theirs.text.c_str())
            return fail();
        double a = ours.asDouble();
        // The tolerance is relative above magnitude 1 and absolute below it. For a Double of
        // 444.555 it is about 4.4e-13, and for a Single of 0.25 it is 1e-6.
        double tol = (ours.type() == ValueType::Single ? 1e-6 : 1e-15) * std::max(1.0, std::fabs(a));
        return std::fabs(d - a) <= tol ? ::testing::AssertionSuccess() : fail();
    }
    case ValueType::DateTime:
        // Dates are compared through the same ISO formatting of the day count.
        return isoDateTime(ours.dateDays()) == theirs.text ? ::testing::AssertionSuccess() : fail();
    case ValueType::Binary: {
        // Each byte becomes two upper-case hex digits, high nibble first; 0x3C becomes "3C". The
        // export is upper-cased as well, so its letter case does not matter.
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string hex;
        for (char c : ours.bytes()) {
            hex.push_back(kHex[static_cast<unsigned char>(c) >> 4]);
            hex.push_back(kHex[static_cast<unsigned char>(c) & 15]);
        }
        return hex == upper(theirs.text) ? ::testing::AssertionSuccess() : fail();
    }
    case ValueType::Guid:
        // mdb-export writes {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, first three groups little-endian.
        if (ours.bytes().size() == 16) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            std::string g = "{";
            // -1 marks a dash. The indices reverse the bytes within the first three groups and
            // keep the last two groups in order. Bytes 00 01 … 0F give
            // {03020100-0504-0706-0809-0A0B0C0D0E0F}.
            for (int i : {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1, 10, 11, 12, 13, 14, 15}) {
                if (i < 0) {
                    g.push_back('-');
                    continue;
                }
                auto b = static_cast<unsigned char>(ours.bytes()[static_cast<std::size_t>(i)]);
                g.push_back(kHex[b >> 4]);
                g.push_back(kHex[b & 15]);
            }
            g.push_back('}');
            if (g == upper(theirs.text))
                return ::testing::AssertionSuccess();
        }
        // A GUID value that is not 16 bytes long never agrees.
        return fail();
    case ValueType::Numeric: {
        char* end = nullptr;
        double d = std::strtod(theirs.text.c_str(), &end);
        // Our Numeric value holds decimal text. Both sides are parsed as doubles and must agree
        // within 1e-12 relative.
        double a = std::strtod(ours.bytes().c_str(), nullptr);
        return end != theirs.text.c_str() && std::fabs(d - a) <= 1e-12 * std::max(1.0, std::fabs(a))
            ? ::testing::AssertionSuccess()
            : fail();
    }
    }
    // Reached only for a type that no case of the switch returns for.
    return fail();
}

}  // namespace

// Without the test files every parameterised test below would vanish
// quietly; this one makes their absence a failure.
TEST(TestData, IsPresent) { EXPECT_GE(databaseFiles().size(), 10u) << "no database files under " << PORUTOMU_TESTDATA; }

// Each instance runs on one database file path.
class RealFile : public ::testing::TestWithParam<fs::path> {};

TEST_P(RealFile, ReadsCompletelyOrIsRefusedWithReason)
{
    const fs::path file = GetParam();
    // passwordFor gives an empty password for files that have none.
    auto db = jet::JetDatabase::open(file.string(), passwordFor(file));
    ASSERT_TRUE(db) << db.error().reason;
    ASSERT_FALSE((*db)->tableNames().empty());
    for (const auto& name : (*db)->tableNames()) {
        auto def = (*db)->tableDefinition(name);
        ASSERT_TRUE(def) << def.error().reason;
        auto rows = (*db)->openRows(name);
        ASSERT_TRUE(rows) << rows.error().reason;
        std::vector<Value> row;
        std::uint32_t count = 0;
        while (true) {
            auto more = (*rows)->next(row);
            ASSERT_TRUE(more) << name << ": " << more.error().reason;
            if (!*more)
                break;
            ++count;
        }
        // The rows actually read must match the row count stored in the table's definition.
        EXPECT_EQ(count, (*def)->rowCount) << name;
    }
}

TEST_P(RealFile, AgreesWithMdbExport)
{
    const fs::path file = GetParam();
    // A missing mdb-export fails the test under CI and only skips it elsewhere.
    if (!test::haveProgram("mdb-export")) {
        if (test::underCi())
            FAIL() << "mdb-export is missing; scripts/setup installs mdbtools";
        GTEST_SKIP() << "mdb-export not installed";
    }
    // mdb-export reads no Office-encrypted file; its rows are checked by value elsewhere.
    if (file.filename().string().find("office-agile") != std::string::npos)
        GTEST_SKIP() << "mdb-export does not decrypt Office encryption";
    auto db = jet::JetDatabase::open(file.string(), passwordFor(file));
    ASSERT_TRUE(db) << db.error().reason;
    // A code page of 0 falls back to 1252, so 932 becomes "CP932" and 0 becomes "CP1252".
    const std::string charset = "CP" + std::to_string((*db)->codePage() ? (*db)->codePage() : 1252);
    for (const auto& name : (*db)->tableNames()) {
        SCOPED_TRACE(file.filename().string() + " / " + name);
        int exitCode = -1;
        // The header row and hex output for binary fields are what the column-name check and the
        // Binary case of agrees expect.
        auto exported = test::mdbExport(file.string(), name,
                                        {.charset = charset, .withHeader = true, .hexBinary = true}, &exitCode);
        ASSERT_TRUE(exported) << "mdb-export exit code " << exitCode;
        const auto& theirs = *exported;
        ASSERT_FALSE(theirs.empty());

        auto columns = (*db)->columns(name);
        ASSERT_TRUE(columns);
        // The exported header must name our columns in the same order, since fields are matched by
        // position.
        ASSERT_EQ(theirs[0].size(), columns->size());
        for (std::size_t c = 0; c < columns->size(); ++c)
            EXPECT_EQ(theirs[0][c].text, (*columns)[c].name);

        auto rows = (*db)->openRows(name);
        ASSERT_TRUE(rows);
        std::vector<std::vector<Value>> ours;
        for (std::vector<Value> row;;) {
            auto more = (*rows)->next(row);
            ASSERT_TRUE(more) << more.error().reason;
            if (!*more)
                break;
            ours.push_back(row);
        }
        // The extra exported row is the header.
        ASSERT_EQ(ours.size() + 1, theirs.size()) << "row counts differ";
        // Two rows agree only when they have the same width and every field agrees.
        auto rowAgrees = [&](const std::vector<Value>& a, const std::vector<test::CsvField>& b) {
            if (a.size() != b.size())
                return false;
            for (std::size_t c = 0; c < a.size(); ++c)
                if (!agrees(a[c], b[c]))
                    return false;
            return true;
        };
        const bool anyOrder =
            std::find(kMovedRowFiles.begin(), kMovedRowFiles.end(), file.filename().string()) != kMovedRowFiles.end();
        // Marks exported rows that have already been matched, so duplicate rows each need a
        // counterpart of their own. Index 0 is the header and is never searched.
        std::vector<bool> used(theirs.size(), false);
        for (std::size_t r = 0; r < ours.size(); ++r) {
            // In the ordered case, our row r must match exported row r+1.
            if (!anyOrder) {
                ASSERT_EQ(theirs[r + 1].size(), ours[r].size()) << "row " << r;
                for (std::size_t c = 0; c < ours[r].size(); ++c)
                    EXPECT_TRUE(agrees(ours[r][c], theirs[r + 1][c]))
                        << "row " << r << " column " << (*columns)[c].name;
                continue;
            }
            bool found = false;
            // The first unused exported row that agrees is taken. Matching is greedy, with no
            // backtracking.
            for (std::size_t t = 1; t < theirs.size() && !found; ++t)
                if (!used[t] && rowAgrees(ours[r], theirs[t]))
                    used[t] = found = true;
            EXPECT_TRUE(found) << "row " << r << " has no counterpart in mdb-export's output";
        }
    }
}

// Test names are built from the file stem with every non-alphanumeric character replaced by '_',
// so "jackcess-test2V2000" becomes "jackcess_test2V2000".
INSTANTIATE_TEST_SUITE_P(TestData, RealFile, ::testing::ValuesIn(databaseFiles()),
                         [](const ::testing::TestParamInfo<fs::path>& param) {
                             std::string n = param.param.stem().string();
                             for (auto& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });
// Allows the suite to run with no files. TestData.IsPresent turns that absence into a failure
// instead.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealFile);

// Reading a row in two steps (the tested fields first, the rest on demand)
// gives exactly the row a plain read gives.
TEST_P(RealFile, PartialThenCompleteEqualsAFullRead)
{
    const fs::path file = GetParam();
    auto db = jet::JetDatabase::open(file.string(), passwordFor(file));
    ASSERT_TRUE(db) << db.error().reason;
    for (const auto& name : (*db)->tableNames()) {
        SCOPED_TRACE(name);
        auto columns = (*db)->columns(name);
        ASSERT_TRUE(columns);
        // Columns 1, 3, 5 and so on are the ones decoded in the first step. The even-indexed
        // columns must stay NULL until the row is completed.
        std::vector<bool> odd(columns->size());
        for (std::size_t i = 0; i < odd.size(); ++i)
            odd[i] = i % 2 == 1;
        auto full = (*db)->openRows(name);
        // Two independent readers on the same table advance in step, one row each per loop.
        auto partial = (*db)->openRows(name);
        ASSERT_TRUE(full && partial);
        std::vector<Value> a, b;
        for (std::size_t r = 0;; ++r) {
            auto moreA = (*full)->next(a);
            auto moreB = (*partial)->nextPartial(b, odd);
            ASSERT_TRUE(moreA && moreB);
            // Both readers must run out of rows at the same point.
            ASSERT_EQ(*moreA, *moreB);
            if (!*moreA)
                break;
            for (std::size_t c = 0; c < b.size(); ++c)
                if (!odd[c]) {
                    EXPECT_TRUE(b[c].isNull()) << "row " << r << " column " << c << " decoded early";
                }
            // Only every other row is completed, as a filter would.
            if (r % 2 == 0) {
                // completeRow fills in the columns left undecoded, after which the row must equal
                // the full read. Odd rows are left partial, so the reader must cope with skipped
                // completions.
                ASSERT_TRUE((*partial)->completeRow(b));
                EXPECT_EQ(a, b) << "row " << r;
            }
        }
    }
}

// Values that the other readers' own test suites expect for their files:
// checked on their own, since mdb-export and we could agree on a wrong value.
TEST(RealFileValues, MatchWhatTheirAuthorsExpect)
{
    // `row` is zero-based and `column` is matched by name against the table's columns.
    struct Expected {
        const char* file;
        const char* table;
        std::size_t row;
        const char* column;
        Value value;
    } cases[] = {
        // memos stored compressed in columns whose compression flag is clear
        {"jackcess-test2V2000.mdb", "MSP_PROJECTS", 0, "PROJ_INFO_CAL_NAME", Value::text("Standard")},
        {"jackcess-test2V2000.mdb", "MSP_PROJECTS", 0, "PROJ_PROP_TITLE", Value::text("Project1")},
        {"jackcess-fixedNumericTestV2003.mdb", "test", 0, "col1", Value::text("some data")},
        // Access 2007 and 2010: every fixed type, and text, in the Jet 4 layout
        {"mdbreader-V2007-test.accdb", "Table1", 1, "A", Value::text("abcdefg")},
        {"mdbreader-V2007-test.accdb", "Table1", 1, "B", Value::text("hijklmnop")},
        {"mdbreader-V2007-test.accdb", "Table1", 1, "C", Value::byte(2)},
        {"mdbreader-V2007-test.accdb", "Table1", 1, "D", Value::integer(222)},
        {"mdbreader-V2007-test.accdb", "Table1", 1, "E", Value::longInt(333333333)},
        {"mdbreader-V2007-test.accdb", "Table1", 1, "F", Value::dbl(444.555)},
        {"mdbreader-V2007-test.accdb", "Table1", 1, "G", Value::dateTime(jetDateFromCivil(1974, 9, 21))},
        {"mdbreader-V2007-test.accdb", "Table1", 1, "H", Value::currency(35000)},
        {"mdbreader-V2007-test.accdb", "Table1", 1, "I", Value::boolean(true)},
        {"mdbreader-V2010-test.accdb", "Table1", 0, "A", Value::text("a")},
        {"mdbreader-V2010-test.accdb", "Table1", 1, "E", Value::longInt(333333333)},
        {"mdbreader-V2010-test.accdb", "Table1", 1, "I", Value::boolean(true)},
        // Access 2016: a Large Number, which mdb-export cannot read
        {"mdbreader-V2016-bigint.accdb", "Table", 0, "Numeric", Value::bigInt(42)},
        {"mdbreader-V2016-bigint.accdb", "Table", 0, "ID", Value::longInt(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.table + " / " + c.column);
        // Only files under the "real" subdirectory are looked up here.
        const fs::path file = fs::path(PORUTOMU_TESTDATA) / "real" / c.file;
        auto db = jet::JetDatabase::open(file.string(), passwordFor(file));
        ASSERT_TRUE(db) << db.error().reason;
        auto columns = (*db)->columns(c.table);
        ASSERT_TRUE(columns);
        auto at = std::find_if(columns->begin(), columns->end(), [&](const auto& col) { return col.name == c.column; });
        ASSERT_NE(at, columns->end());
        auto rows = (*db)->openRows(c.table);
        ASSERT_TRUE(rows);
        std::vector<Value> row;
        // Reads rows 0 through c.row, so `row` ends up holding the wanted one. A shorter table
        // fails the assertion.
        for (std::size_t r = 0; r <= c.row; ++r) {
            auto more = (*rows)->next(row);
            ASSERT_TRUE(more && *more) << "row " << r;
        }
        // The column's position in the list of columns is its index into the row.
        const Value& v = row[static_cast<std::size_t>(at - columns->begin())];
        EXPECT_EQ(v, c.value) << describe(v) << " (" << valueTypeName(v.type()) << ")";
    }
}
