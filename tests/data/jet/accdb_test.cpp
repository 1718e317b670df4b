// What Access 2007 and later add to the Jet 4 layout: the extended
// date/time type, and complex (attachment, multi-valued) and calculated
// columns, which are refused by name while the rest of their table reads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "data/jet/database.h"
#include "data/jet/page_file.h"
#include "data/jet/row_decoder.h"
#include "data/jet/row_reader.h"
#include "tests/data/jet/accdb_fixtures.h"
#include "tests/data/jet/test_files.h"

using namespace porutomu;
using namespace porutomu::data;
using porutomu::test::readAll;
using porutomu::test::testData;
using porutomu::test::writeAll;

namespace {

// One row of a table whose only column is a fixed extended date/time:
// the column count, the 42 stored bytes, the null mask.
Result<Value> decodeExtendedDate(const std::string& stored)
{
    auto file = jet::PageFile::open(testData("real/mdbreader-V2016-bigint.accdb").string());
    if (!file)
        return file.error();
    auto codec = jet::CodePageCodec::forCodePage(1252);
    if (!codec)
        return codec.error();
    jet::TableDefinition table;
    jet::JetColumn column;
    column.name = "When";
    column.typeCode = jet::kTypeExtendedDate;
    column.flags = jet::kColumnFixedLength;
    column.length = static_cast<std::uint16_t>(stored.size());
    table.columns.push_back(column);
    std::vector<std::uint8_t> row{1, 0};
    row.insert(row.end(), stored.begin(), stored.end());
    row.push_back(0x01);
    jet::RowDecoder decoder(*file, jet::kJet4, **codec, table);
    std::vector<Value> out;
    if (Status st = decoder.decode(jet::Bytes(row.data(), row.size()), out); !st)
        return st.error();
    return out[0];
}

}  // namespace

TEST(ExtendedDate, DecodesToItsExactText)
{
    const struct {
        const char* stored;
        const char* text;  // empty: refused as damaged
    } cases[] = {
        {"0000000000000000000:0000000000000000000:7 ", "0001-01-01 00:00:00.0000000"},
        {"0000000000000365240:0000000452967891234:7 ", "1000-12-30 12:34:56.7891234"},
        {"0000000000000738153:0000000452967891234:7 ", "2021-12-30 12:34:56.7891234"},
        {"0000000000003287180:0000000452967891234:7 ", "9000-12-30 12:34:56.7891234"},
        {"0000000000000693593:0000000000000000000:7 ", "1899-12-30 00:00:00.0000000"},  // Jet's day 0
        {"0000000000000730178:0000000000000000000:7 ", "2000-02-29 00:00:00.0000000"},
        {"0000000000003652058:0000000863999999999:7 ", "9999-12-31 23:59:59.9999999"},
        {"0000000000003652059:0000000000000000000:7 ", ""},  // past 9999
        {"0000000000000000000:0000000864000000000:7 ", ""},  // a whole day of ticks
        {"000000000000000000x:0000000000000000000:7 ", ""},
        {"0000000000000000000-0000000000000000000:7 ", ""},
        {"0000000000000000000:0000000000000000000 7 ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_EQ(std::strlen(c.stored), jet::kExtendedDateSize);
        auto v = decodeExtendedDate(c.stored);
        if (*c.text == '\0') {
            ASSERT_FALSE(v);
            EXPECT_EQ(v.error().code, ErrorCode::Damaged);
            EXPECT_NE(v.error().reason.find("'When'"), std::string::npos) << v.error().reason;
            continue;
        }
        ASSERT_TRUE(v) << v.error().reason;
        EXPECT_EQ(*v, Value::text(c.text));
    }
    // Shorter than its type: damaged, never read past the field.
    auto shortField = decodeExtendedDate("0000000000000000000:00");
    ASSERT_FALSE(shortField);
    EXPECT_EQ(shortField.error().code, ErrorCode::Damaged);
}

TEST(ComplexColumn, RefusedByNameWhileTheOtherColumnsRead)
{
    test::TempDir dir;
    const std::string path = dir.file("complex.accdb");
    ASSERT_NO_FATAL_FAILURE(test::writeRetyped(path, jet::kTypeComplex));
    auto db = jet::JetDatabase::open(path, "");
    ASSERT_TRUE(db) << db.error().reason;

    // Asking for the complex column's value: a clear refusal naming it.
    auto rows = (*db)->openRows("Table");
    ASSERT_TRUE(rows);
    std::vector<Value> row;
    auto full = (*rows)->next(row);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().code, ErrorCode::Unsupported);
    EXPECT_NE(full.error().reason.find("'Numeric'"), std::string::npos) << full.error().reason;
    EXPECT_NE(full.error().reason.find("attachments"), std::string::npos) << full.error().reason;

    // Every other column still reads.
    auto partial = (*db)->openRows("Table");
    ASSERT_TRUE(partial);
    auto more = (*partial)->nextPartial(row, {true, false});
    ASSERT_TRUE(more && *more) << (more ? "" : more.error().reason);
    EXPECT_EQ(row[0], Value::longInt(1));
}

namespace {

// Every row of `table`, each read without the columns `skipped` marks; the
// first error ends the read.
Result<std::vector<std::vector<Value>>> readRows(const std::string& path, const std::string& table,
                                                 const std::vector<bool>& skipped)
{
    auto db = jet::JetDatabase::open(path, "");
    if (!db)
        return db.error();
    auto rows = (*db)->openRows(table);
    if (!rows)
        return rows.error();
    std::vector<bool> wanted;
    for (bool skip : skipped)
        wanted.push_back(!skip);
    std::vector<std::vector<Value>> out;
    std::vector<Value> row;
    while (true) {
        auto more = (*rows)->nextPartial(row, wanted);
        if (!more)
            return more.error();
        if (!*more)
            return out;
        for (std::size_t i = 0; i < row.size(); ++i)
            if (skipped[i])
                row[i] = Value();
        out.push_back(row);
    }
}

}  // namespace

// A calculated column (Access 2010 and later) stores its last result in a
// wrapper, in a type its descriptor need not give: an ACE file's column so
// marked is refused by name, as a complex one is, and the rest of its table
// reads as before. A Jet 4 file has no calculated columns, so the same bits
// there change nothing.
TEST(CalculatedColumn, RefusedByNameInAceFilesOnly)
{
    const struct {
        const char* file;
        const char* table;
        const char* column;  // the column marked, and its index
        std::size_t index;
        std::uint8_t bits;
        bool refused;
    } cases[] = {
        // Text in the variable area, Currency in the fixed one, Yes/No in the null mask.
        {"real/mdbreader-V2010-test.accdb", "Table1", "B", 1, jet::kColumnCalculated, true},
        {"real/mdbreader-V2010-test.accdb", "Table1", "H", 7, jet::kColumnCalculated, true},
        {"real/mdbreader-V2010-test.accdb", "Table1", "I", 8, jet::kColumnCalculated, true},
        {"real/mdbreader-V2016-bigint.accdb", "Table", "Numeric", 1, jet::kColumnCalculated, true},
        // Either bit alone marks it.
        {"real/mdbreader-V2010-test.accdb", "Table1", "E", 4, 0x80, true},
        {"real/mdbreader-V2010-test.accdb", "Table1", "E", 4, 0x40, true},
        // Jet 4: the bits mean nothing.
        {"real/mdbreader-V2000-test.mdb", "Table1", "B", 1, jet::kColumnCalculated, false},
        {"real/mdbreader-V2000-test.mdb", "Table1", "I", 8, jet::kColumnCalculated, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.column);
        const std::string original = testData(c.file).string();
        test::TempDir dir;
        const std::string marked = dir.file("marked" + std::filesystem::path(c.file).extension().string());
        ASSERT_NO_FATAL_FAILURE(test::writeWithExtraFlags(marked, original, c.table, c.column, c.bits));

        auto db = jet::JetDatabase::open(marked, "");
        ASSERT_TRUE(db) << db.error().reason;
        auto def = (*db)->tableDefinition(c.table);
        ASSERT_TRUE(def) << def.error().reason;
        ASSERT_GT((*def)->columns.size(), c.index);
        ASSERT_EQ((*def)->columns[c.index].name, c.column);
        EXPECT_EQ((*def)->columns[c.index].calculated, c.refused);

        const std::vector<bool> none((*def)->columns.size(), false);
        auto expected = readRows(original, c.table, none);
        ASSERT_TRUE(expected) << expected.error().reason;
        ASSERT_FALSE(expected->empty());
        auto whole = readRows(marked, c.table, none);
        if (!c.refused) {
            ASSERT_TRUE(whole) << whole.error().reason;
            EXPECT_EQ(*whole, *expected);
            continue;
        }
        ASSERT_FALSE(whole);
        EXPECT_EQ(whole.error().code, ErrorCode::Unsupported);
        EXPECT_NE(whole.error().reason.find("'" + std::string(c.column) + "'"), std::string::npos)
            << whole.error().reason;
        EXPECT_NE(whole.error().reason.find("calculated"), std::string::npos) << whole.error().reason;

        // Without the marked column every row reads, the other values unchanged.
        std::vector<bool> skipped = none;
        skipped[c.index] = true;
        auto rest = readRows(marked, c.table, skipped);
        ASSERT_TRUE(rest) << rest.error().reason;
        for (auto& row : *expected)
            row[c.index] = Value();
        EXPECT_EQ(*rest, *expected);
    }
}

TEST(ExtendedDate, ColumnShorterThanItsTypeIsDamaged)
{
    // An 8-byte field where 42 bytes are due: refused, never read past the row.
    test::TempDir dir;
    const std::string path = dir.file("short-date.accdb");
    ASSERT_NO_FATAL_FAILURE(test::writeRetyped(path, jet::kTypeExtendedDate));
    auto db = jet::JetDatabase::open(path, "");
    ASSERT_TRUE(db) << db.error().reason;
    auto rows = (*db)->openRows("Table");
    ASSERT_TRUE(rows);
    std::vector<Value> row;
    auto more = (*rows)->next(row);
    ASSERT_FALSE(more);
    EXPECT_EQ(more.error().code, ErrorCode::Damaged);
}

// Access 2007 and later encrypt a file under a password with Office
// encryption, whose descriptor the header page holds: a page key without
// one is damage, refused with its reason rather than read as noise.
TEST(Accdb, APageKeyWithoutItsEncryptionIsRefusedWithItsReason)
{
    auto bytes = readAll(testData("real/mdbreader-V2010-test.accdb"));
    bytes[jet::kHeaderPageKeyOffset] ^= 0x01;  // inside the obfuscated block: a stored bit flips the plain bit
    test::TempDir dir;
    const std::string path = dir.file("protected.accdb");
    writeAll(path, bytes);
    auto db = jet::JetDatabase::open(path, "password");
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().code, ErrorCode::Damaged);
    EXPECT_NE(db.error().reason.find("encryption"), std::string::npos) << db.error().reason;
}
