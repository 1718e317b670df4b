// The writer's files read back through our own reader, value by value.
#include <gtest/gtest.h>

#include "data/jet/database.h"
#include "data/jet/header.h"
#include "tests/data/jet/test_files.h"
#include "tests/tools/oracles.h"
#include "tests/tools/writer_fixtures.h"
#include "tools/jetwriter/encrypt.h"
#include "tools/jetwriter/jet_writer.h"
#include "tools/jetwriter/table_layout.h"
#include "tools/jetwriter/text_encoder.h"

namespace porutomu::testsupport {
namespace {

using data::ErrorCode;
using data::Value;
using tools::jetwriter::ColumnSpec;
using tools::jetwriter::ColumnType;
using tools::jetwriter::JetWriter;
using tools::jetwriter::Overwrite;

struct NamedBuilder {
    const char* name;
    FixtureBuilder build;
};
void PrintTo(const NamedBuilder& b, std::ostream* os) { *os << b.name; }

// Runs each fixture builder into a fresh temporary directory and compares what our reader returns
// with the tables, columns and rows the builder reports having written.
class WriterRoundTrip : public ::testing::TestWithParam<NamedBuilder> {};

TEST_P(WriterRoundTrip, OurReaderReadsBackEveryValue)
{
    TempDir dir;
    const WrittenDb db = GetParam().build(dir);
    std::vector<std::string> names;
    for (const auto& t : db.tables)
        names.push_back(t.name);
    // Table names must come back in the order the builder added them, not just as the same set.
    EXPECT_EQ(readTableNames(db.path, db.password), names);

    auto opened = data::jet::JetDatabase::open(db.path, db.password);
    ASSERT_TRUE(opened.ok()) << opened.error().reason;
    // Every fixture is expected to declare code page 932 and sort order 1041, whatever its
    // contents.
    EXPECT_EQ((*opened)->codePage(), 932);
    EXPECT_EQ((*opened)->sortOrder(), 1041);
    for (const auto& t : db.tables) {
        SCOPED_TRACE(t.name);
        auto cols = (*opened)->columns(t.name);
        ASSERT_TRUE(cols.ok());
        std::vector<std::string> colNames;
        for (const auto& c : *cols)
            colNames.push_back(c.name);
        EXPECT_EQ(colNames, t.columns);
        auto def = (*opened)->tableDefinition(t.name);
        ASSERT_TRUE(def.ok());
        // The row count stored in the table definition must equal the number of rows written.
        EXPECT_EQ((*def)->rowCount, t.rows.size());

        // ASSERT inside the loop stops at the first differing cell and prints both values through
        // data::describe.
        const auto rows = readTable(db.path, db.password, t.name);
        ASSERT_EQ(rows.size(), t.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (std::size_t c = 0; c < rows[i].size(); ++c)
                ASSERT_EQ(rows[i][c], t.rows[i][c])
                    << "row " << i << " column " << t.columns[c] << ": read " << data::describe(rows[i][c])
                    << ", wrote " << data::describe(t.rows[i][c]);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WriterRoundTrip,
                         ::testing::Values(NamedBuilder{"AllTypes", writeAllTypes},
                                           NamedBuilder{"JumpSweep", writeJumpSweep},
                                           NamedBuilder{"LongValues", writeLongValues},
                                           NamedBuilder{"SpreadTables", writeSpreadTables},
                                           NamedBuilder{"WideDefinitions", writeWideDefinitions},
                                           NamedBuilder{"EncryptedJumpSweep", writeEncryptedJumpSweep},
                                           NamedBuilder{"EncryptedLongValues", writeEncryptedLongValues},
                                           NamedBuilder{"EncryptedSpreadTables", writeEncryptedSpreadTables}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- encryption ---

// The writer's encrypted file is its plain file encrypted page by page
// afterwards, byte for byte: encryption changes nothing else.
TEST(WriterEncryption, IsThePlainFileEncryptedPageByPage)
{
    TempDir dir;
    const WrittenDb plain = writeLongValues(dir);
    const WrittenDb encrypted = writeEncryptedLongValues(dir);
    const auto plainBytes = test::readAll(plain.path);
    const auto encryptedBytes = test::readAll(encrypted.path);
    // Encryption keeps the file size and must change some bytes.
    ASSERT_EQ(encryptedBytes.size(), plainBytes.size());
    EXPECT_NE(encryptedBytes, plainBytes);
    auto header = data::jet::parseHeader(encryptedBytes);
    ASSERT_TRUE(header.ok());
    // The key is read back from the encrypted file's header; the test expects the writer to have
    // used this value.
    EXPECT_EQ(header->pageKey, 0xFFFFFFFFu);

    auto expected = plainBytes;
    // Re-encrypting the plain image with that same key must reproduce the writer's encrypted file
    // byte for byte, so the writer's output depends only on the plain image and the key.
    ASSERT_TRUE(tools::jetwriter::encryptFileImage(expected, header->pageKey).ok());
    EXPECT_TRUE(expected == encryptedBytes);
}

// Each refused case must fail with its own error code: a zero key, an image already encrypted,
// 4096 bytes that are not a database, and a 100-byte prefix of a real file.
TEST(WriterEncryption, EncryptingAFileImageRefusesWhatItCannotDo)
{
    TempDir dir;
    auto plain = test::readAll(writeJumpSweep(dir).path);
    auto encrypted = test::readAll(writeEncryptedJumpSweep(dir).path);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t key;
        ErrorCode code;
    } cases[] = {
        {"key 0", plain, 0, ErrorCode::Semantic},
        {"encrypted already", encrypted, 5, ErrorCode::State},
        {"not a database", std::vector<std::uint8_t>(4096, 'x'), 5, ErrorCode::NotJet},
        {"too short", std::vector<std::uint8_t>(plain.begin(), plain.begin() + 100), 5, ErrorCode::NotJet},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy taken before the call shows that a refused image comes back unchanged.
        const auto before = c.bytes;
        auto st = tools::jetwriter::encryptFileImage(c.bytes, c.key);
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().code, c.code) << st.error().reason;
        EXPECT_TRUE(c.bytes == before) << "a refused image was changed";
    }
}

// --- the database password ---

struct PasswordCase {
    // The password the file is written with, the one given when opening, and whether the open is
    // expected to succeed.
    const char* written;
    const char* given;
    bool opens;
};

class WriterPassword : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(WriterPassword, IsCheckedExactly)
{
    TempDir dir;
    auto w = JetWriter::create();
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE((*w)->addTable("T", {{"n", ColumnType::Long}}).ok());
    ASSERT_TRUE((*w)->write(dir.file("p.mdb"), GetParam().written).ok());
    auto db = data::jet::JetDatabase::open(dir.file("p.mdb"), GetParam().given);
    EXPECT_EQ(db.ok(), GetParam().opens);
    // The error code is checked only when a failure was expected and happened; an unexpected
    // failure is already reported by the check above.
    if (!GetParam().opens && !db.ok()) {
        EXPECT_EQ(db.error().code, ErrorCode::WrongPassword);
    }
}

// Passwords must match exactly, including case and length, and kana of the same sound do not
// match. A 20-character password round-trips, and a file written with an empty password opens with
// any password given.
INSTANTIATE_TEST_SUITE_P(Cases, WriterPassword,
                         ::testing::Values(PasswordCase{"zumra", "zumra", true}, PasswordCase{"zumra", "ZUMRA", false},
                                           PasswordCase{"zumra", "zumr", false}, PasswordCase{"zumra", "zumraa", false},
                                           PasswordCase{"zumra", "", false},
                                           PasswordCase{"ぱすワード", "ぱすワード", true},
                                           PasswordCase{"ぱすワード", "ぱすわーど", false},
                                           PasswordCase{"12345678901234567890", "12345678901234567890", true},
                                           PasswordCase{"", "anything", true}));

TEST(WriterPassword, LongerThanTheHeaderFieldIsRefused)
{
    TempDir dir;
    auto w = JetWriter::create();
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE((*w)->addTable("T", {{"n", ColumnType::Long}}).ok());
    // Together with the 20-digit case above, this puts the limit at 20 bytes: 21 ASCII bytes are
    // refused.
    EXPECT_FALSE((*w)->write(dir.file("p.mdb"), "123456789012345678901").ok());  // 21 bytes
    EXPECT_FALSE((*w)->write(dir.file("q.mdb"), "ぱすワードぱすワード1").ok());  // 10 two-byte characters + 1
    // A refused write leaves no file behind at the path.
    EXPECT_FALSE(std::filesystem::exists(dir.file("p.mdb")));
}

// --- what the writer refuses ---

TEST(WriterErrors, BadTablesAreRefusedWithAReason)
{
    auto w = JetWriter::create();
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE((*w)->addTable("Albums", {{"ID", ColumnType::Long}}).ok());
    // The first entry shows that a table name clashing with an existing one only by case is
    // refused, and TwoIds shows the same for column names. Text(256) and a 65-character table name
    // are refused too.
    const std::pair<std::string, std::vector<ColumnSpec>> bad[] = {
        {"ALBUMS", {{"ID", ColumnType::Long}}},  // same name, other case
        {"", {{"ID", ColumnType::Long}}},        // no name
        {"NoColumns", {}},
        {"TwoIds", {{"ID", ColumnType::Long}, {"id", ColumnType::Text}}},  // duplicate column
        {"LongText", {{"t", ColumnType::Text, 256}}},
        {"Emoji", {{"😀", ColumnType::Long}}},  // not in code page 932
        {std::string(65, 'x'), {{"ID", ColumnType::Long}}},
    };
    for (const auto& [name, cols] : bad) {
        auto t = (*w)->addTable(name, cols);
        EXPECT_FALSE(t.ok()) << name;
        if (!t.ok()) {
            EXPECT_FALSE(t.error().reason.empty());
        }
    }
}

TEST(WriterErrors, BadRowsAreRefusedAndLeaveTheTableUnchanged)
{
    auto w = JetWriter::create();
    ASSERT_TRUE(w.ok());
    // addTable returns a handle that addRow and rowCount accept in place of the table name.
    auto t = (*w)->addTable("T",
                            {{"flag", ColumnType::Boolean},
                             {"b", ColumnType::Byte},
                             {"i", ColumnType::Integer},
                             {"name", ColumnType::Text, 4},
                             {"when", ColumnType::DateTime}});
    ASSERT_TRUE(t.ok());
    // Value() is NULL: it is accepted for DateTime here, while the bad rows show that a NULL
    // Boolean is refused.
    const Value ok[] = {Value::boolean(true), Value::byte(1), Value::integer(1), Value::text("abcd"), Value()};
    ASSERT_TRUE((*w)->addRow(*t, {ok[0], ok[1], ok[2], ok[3], ok[4]}).ok());
    const std::vector<std::vector<Value>> bad = {
        {ok[0], ok[1], ok[2], ok[3]},                       // too few values
        {Value(), ok[1], ok[2], ok[3], ok[4]},              // NULL Boolean
        {ok[0], Value::integer(256), ok[2], ok[3], ok[4]},  // out of range for Byte
        {ok[0], Value::integer(-1), ok[2], ok[3], ok[4]},
        {ok[0], ok[1], Value::longInt(40000), ok[3], ok[4]},  // out of range for Integer
        {ok[0], ok[1], Value::text("1"), ok[3], ok[4]},       // text into a number
        {ok[0], ok[1], ok[2], Value::text("abcde"), ok[4]},   // 5 bytes into Text(4)
        {ok[0], ok[1], ok[2], Value::text("あいう"), ok[4]},  // 6 bytes into Text(4)
        {ok[0], ok[1], ok[2], Value::text("😀"), ok[4]},       // not in code page 932
        {ok[0], ok[1], ok[2], ok[3], Value::dbl(1.0)},        // a Double is not a date
    };
    for (const auto& row : bad) {
        auto st = (*w)->addRow(*t, row);
        EXPECT_FALSE(st.ok());
        if (!st.ok()) {
            EXPECT_FALSE(st.error().reason.empty());
        }
    }
    // Ten refused rows leave the count at the single good row, so a refusal adds nothing to the
    // table.
    EXPECT_EQ((*w)->rowCount(*t), 1u);
    EXPECT_FALSE((*w)->addRow("NoSuchTable", {}).ok());
    // Once a row has been added, adding a table is refused.
    EXPECT_FALSE((*w)->addTable("Late", {{"n", ColumnType::Long}}).ok()) << "tables come before rows";

    TempDir dir;
    ASSERT_TRUE((*w)->write(dir.file("t.mdb"), "").ok());
    const auto rows = readTable(dir.file("t.mdb"), "", "T");
    ASSERT_EQ(rows.size(), 1u);
    // The text "abcd" fills Text(4) exactly and reads back unchanged.
    EXPECT_EQ(rows[0][3], Value::text("abcd"));
}

TEST(WriterErrors, RowsLongerThanAPageHoldsAreRefused)
{
    auto w = JetWriter::create();
    ASSERT_TRUE(w.ok());
    std::vector<ColumnSpec> cols;
    cols.reserve(8);
    for (int i = 0; i < 8; ++i)
        cols.push_back({"t" + std::to_string(i), ColumnType::Text, 255});
    auto t = (*w)->addTable("T", cols);
    ASSERT_TRUE(t.ok());
    std::vector<Value> row(8, Value::text(std::string(255, 'x')));
    // Eight Text(255) columns of 255 bytes each hold 2040 bytes of text, more than a row may hold,
    // and the reason must mention the row.
    auto st = (*w)->addRow(*t, row);
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().reason.find("row"), std::string::npos) << st.error().reason;
    // Seven columns of 255 bytes plus one of 200 add up to 1985 bytes, which the writer accepts.
    row[7] = Value::text(std::string(200, 'x'));  // 1985 bytes of text: fits
    EXPECT_TRUE((*w)->addRow(*t, row).ok());
}

TEST(WriterFile, ExistingFilesAreKeptUnlessReplacing)
{
    TempDir dir;
    const std::string path = dir.file("keep.mdb");
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("mine", f);
        std::fclose(f);
    }
    // The lambda uses EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a
    // function that returns a value.
    auto make = [] {
        auto w = JetWriter::create();
        EXPECT_TRUE(w.ok());
        EXPECT_TRUE((*w)->addTable("T", {{"n", ColumnType::Long}}).ok());
        EXPECT_TRUE((*w)->addRow("T", {Value::longInt(7)}).ok());
        return std::move(w.value());
    };
    auto w = make();
    // Without Overwrite::Replace, writing over an existing file fails, and the file's four bytes
    // ("mine") stay as they were.
    auto st = w->write(path, "");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(std::filesystem::file_size(path), 4u);

    auto w2 = make();
    ASSERT_TRUE(w2->write(path, "", Overwrite::Replace).ok());
    EXPECT_EQ(readTable(path, "", "T").size(), 1u);
    // The second write fails even to a new path, because the writer has already written its file.
    EXPECT_FALSE(w2->write(dir.file("again.mdb"), "").ok()) << "a writer writes its file once";
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")), {}), 1);
}

// 200 columns with long Japanese names, Long at even positions and Text(20) at odd ones, make a
// definition too big for one page; reading back the last column's name and the whole row shows
// that the pages were joined correctly.
TEST(WriterLayout, ManyColumnsSpreadTheDefinitionOverPages)
{
    TempDir dir;
    auto w = JetWriter::create();
    ASSERT_TRUE(w.ok());
    std::vector<ColumnSpec> cols;
    std::vector<Value> row;
    for (int i = 0; i < 200; ++i) {
        cols.push_back(
            {"列名がとても長いカラム番号" + std::to_string(i), i % 2 ? ColumnType::Text : ColumnType::Long, 20});
        row.push_back(i % 2 ? Value::text("値" + std::to_string(i)) : Value::longInt(i));
    }
    ASSERT_TRUE((*w)->addTable("多列", cols).ok());
    ASSERT_TRUE((*w)->addRow("多列", row).ok());
    ASSERT_TRUE((*w)->write(dir.file("wide.mdb"), "").ok());
    auto db = data::jet::JetDatabase::open(dir.file("wide.mdb"), "");
    ASSERT_TRUE(db.ok());
    auto read = (*db)->columns("多列");
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read->size(), 200u);
    EXPECT_EQ((*read)[199].name, cols[199].name);
    const auto rows = readTable(dir.file("wide.mdb"), "", "多列");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], row);
}

TEST(WriterText, EncodesWithCodePage932AsIconvDefinesIt)
{
    auto enc = tools::jetwriter::TextEncoder::forCodePage(932);
    ASSERT_TRUE(enc.ok());
    const std::pair<const char*, const char*> cases[] = {
        {"A\\~", "A\\~"},    // ASCII stays ASCII (no yen sign, no overline)
        {"①", "\x87\x40"},   // NEC special
        {"髙", "\xFB\xFC"},  // IBM extension
        {"㈱", "\x87\x8A"},
        {"～", "\x81\x60"},  // U+FF5E, as Windows maps 0x8160
        {"－", "\x81\x7C"},  // U+FF0D
        {"ｱｰﾃｨｽﾄﾒｲ", "\xB1\xB0\xC3\xA8\xBD\xC4\xD2\xB2"},
        {"検索キー１", "\x8C\x9F\x8D\xF5\x83\x4C\x81\x5B\x82\x50"},
    };
    for (const auto& [utf8, bytes] : cases) {
        auto got = (*enc)->encode(utf8);
        ASSERT_TRUE(got.ok()) << utf8;
        EXPECT_EQ(*got, bytes) << utf8;
    }
    // Each of these must be refused: an emoji outside the code page, "\xE3\x81" as a UTF-8
    // sequence cut short, and é, which code page 932 does not hold.
    for (const char* bad : {"😀", "\xE3\x81", "é"}) {  // outside the code page, broken UTF-8
        auto got = (*enc)->encode(bad);
        EXPECT_FALSE(got.ok()) << bad;
    }
}

TEST(WriterLayout, DefinitionPagesNeverEndExactlyFull)
{
    using tools::jetwriter::definitionPageCount;
    // First page 2048 bytes, continuations 2040; a stream filling a page exactly takes one more.
    EXPECT_EQ(definitionPageCount(600), 1u);
    EXPECT_EQ(definitionPageCount(2047), 1u);
    // 2048 bytes fill the first page exactly, so a second page is added.
    EXPECT_EQ(definitionPageCount(2048), 2u);
    EXPECT_EQ(definitionPageCount(4087), 2u);
    // 2048 + 2040 = 4088 bytes fill two pages exactly, so a third page is needed; 4087 bytes still
    // fit on two.
    EXPECT_EQ(definitionPageCount(4088), 3u);
}

}  // namespace
}  // namespace porutomu::testsupport
