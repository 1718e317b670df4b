// What Access 2007 and later add to the Jet 4 layout: the extended
// date/time type, and complex (attachment, multi-valued) columns, which are
// refused by name while the rest of their table reads.
#include <gtest/gtest.h>

#include <cstring>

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
