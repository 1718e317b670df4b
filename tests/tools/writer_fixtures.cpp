/*
 * Builds small database files through JetWriter for the writer's tests and records, beside each
 * write, the table names, column names and rows a reader must return. Recorder keeps the writer
 * and the WrittenDb expectations in step: table() and row() feed both, and write() saves the file
 * at the WrittenDb path with its password. Each public builder adds every table before any row,
 * fills the rows, writes once and returns the WrittenDb. The sample builders call the sampledb
 * helpers on a bare writer instead, so their WrittenDb lists no tables. Builders taking a page key
 * name their file "-encrypted" when the key is nonzero.
 */
#include "tests/tools/writer_fixtures.h"

#include <cmath>
#include <limits>

#include "data/datetime.h"
#include "tools/jetwriter/jet_writer.h"
#include "tools/sampledb/sample_db.h"

namespace porutomu::testsupport {

using data::Value;
using tools::jetwriter::ColumnSpec;
using tools::jetwriter::ColumnType;
using tools::jetwriter::JetWriter;
using tools::jetwriter::TableId;

namespace {

// Adds tables and rows to a writer and to the expectations alike.
class Recorder {
public:
    // The writer starts from one fixed set of creation settings plus the given page key, so every
    // Recorder-made file differs only in what is added to it.
    explicit Recorder(WrittenDb& db, std::uint32_t pageKey = 0) : m_db(db)
    {
        auto w = JetWriter::create({932, 1041, data::jetDateFromCivil(2000, 1, 9, 12, 0, 0), pageKey});
        EXPECT_TRUE(w.ok());
        m_writer = std::move(w.value());
    }
    // The expected table is recorded even when addTable fails; the TableId{} returned then is a
    // default id.
    TableId table(const std::string& name, const std::vector<ColumnSpec>& columns)
    {
        auto t = m_writer->addTable(name, columns);
        EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.error().reason);
        ExpectedTable e{name, {}, {}};
        for (const auto& c : columns)
            e.columns.push_back(c.name);
        m_db.tables.push_back(std::move(e));
        return t.ok() ? *t : TableId{};
    }
    // Takes the values by value so the same vector can be sent to the writer and then moved into
    // the expectations without a copy.
    void row(TableId t, std::vector<Value> values)
    {
        auto st = m_writer->addRow(t, values);
        EXPECT_TRUE(st.ok()) << (st.ok() ? "" : st.error().reason);
        // The expectation is found by t.index, so this relies on the writer numbering tables in
        // the order table() pushed them onto m_db.tables.
        m_db.tables[t.index].rows.push_back(std::move(values));
    }
    // Called once, after all tables and rows, as each builder does.
    void write()
    {
        auto st = m_writer->write(m_db.path, m_db.password);
        EXPECT_TRUE(st.ok()) << (st.ok() ? "" : st.error().reason);
    }
    JetWriter& writer() { return *m_writer; }

private:
    WrittenDb& m_db;
    std::unique_ptr<JetWriter> m_writer;
};

// Time parts default to midnight, so date(1999, 9, 5) is 1999-09-05 00:00:00.
Value date(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return Value::dateTime(data::jetDateFromCivil(y, m, d, hh, mm, ss));
}

std::string repeat(std::string_view piece, std::size_t times)
{
    std::string s;
    for (std::size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

// Distinct, position-dependent ASCII so a shifted offset shows.
std::string pattern(std::size_t length, std::size_t seed)
{
    std::string s(length, ' ');
    for (std::size_t i = 0; i < length; ++i)
        s[i] = static_cast<char>('A' + (i * 7 + seed * 3) % 26);
    return s;
}

}  // namespace

// One table covering every column type, one table left without rows, and FixedOnly, which has no
// variable-length column and gets 300 rows.
WrittenDb writeAllTypes(const TempDir& dir)
{
    WrittenDb db{dir.file("alltypes.mdb"), "zumra", {}};
    Recorder r(db);
    const TableId t = r.table("全型ｶﾀ表１",
                              {
                                  {"真偽", ColumnType::Boolean},
                                  {"バイト", ColumnType::Byte},
                                  {"整数", ColumnType::Integer},
                                  {"長整数", ColumnType::Long},
                                  {"通貨", ColumnType::Currency},
                                  {"単精度", ColumnType::Single},
                                  {"倍精度", ColumnType::Double},
                                  {"日付時刻", ColumnType::DateTime},
                                  {"テキスト", ColumnType::Text, 255},
                                  {"メモ", ColumnType::Memo},
                                  {"バイナリ", ColumnType::Binary, 16},
                                  {"OLE", ColumnType::Ole},
                                  {"検索キー１", ColumnType::Text, 10},
                              });
    // Tables come before rows. A table without rows, and one without variable columns:
    r.table("空テーブル", {{"ID", ColumnType::Long}, {"名前", ColumnType::Text, 50}});
    // FixedOnly's id is kept for the 300-row loop below; the empty table's id is not needed.
    const TableId fixed =
        r.table("FixedOnly", {{"a", ColumnType::Long}, {"b", ColumnType::Boolean}, {"c", ColumnType::Double}});
    // Byte b is b * 17, so the 16 bytes run 0x00, 0x11, ... 0xFF, one per high nibble, exactly
    // filling the Binary column of width 16.
    const std::string allBytes = [] {
        std::string s;
        for (int b = 0; b < 16; ++b)
            s.push_back(static_cast<char>(b * 17));
        return s;
    }();
    // Row one takes each numeric type's minimum (the Long one written as -2147483647 - 1 so it
    // stays an int) and the largest float; row two takes the maxima with a negative float and a
    // tiny double.
    r.row(t,
          {Value::boolean(true), Value::byte(255), Value::integer(-32768), Value::longInt(-2147483647 - 1),
           Value::currency(std::numeric_limits<std::int64_t>::min()), Value::single(3.4028235e38f), Value::dbl(1e308),
           date(1999, 9, 5), Value::text("①②髙﨑㈱～－＼ｱｰﾃｨｽﾄ"), Value::text("メモ：①髙㈱"), Value::binary(allBytes),
           Value::binary(std::string("\0\1\2", 3)), Value::text("全角１２３")});
    r.row(t,
          {Value::boolean(false), Value::byte(0), Value::integer(32767), Value::longInt(2147483647),
           Value::currency(std::numeric_limits<std::int64_t>::max()), Value::single(-1.5f), Value::dbl(-2.5e-300),
           date(2000, 1, 9, 23, 59, 59), Value::text(""), Value::text(""), Value::binary(""), Value::binary(""),
           Value::text("")});
    // NULL everywhere a NULL can be.
    r.row(t,
          {Value::boolean(false), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(),
           Value(), Value(), Value()});
    // 255 'x' characters exactly fill the Text 255 column, and the memo carries a tab, quotes, a
    // comma and CRLF together.
    r.row(t,
          {Value::boolean(true), Value::byte(1), Value::integer(-1), Value::longInt(0), Value::currency(-125000),
           Value::single(0.1f), Value::dbl(3.141592653589793), date(1899, 12, 30, 12, 0, 0),
           Value::text(repeat("x", 255)), Value::text("tab\there, \"quoted\", comma\r\nnew line"),
           Value::binary("\xFF"), Value::binary(repeat("\x7F", 300)), Value::text("ｱｲｳｴｵｶｷｸｹｺ")});
    // 127 two-byte characters stay one byte under the 255 limit; 1e-40f is a subnormal float and
    // -0.0 a signed zero.
    r.row(t,
          {Value::boolean(true), Value::byte(128), Value::integer(0), Value::longInt(1), Value::currency(1),
           Value::single(1e-40f), Value::dbl(-0.0), date(2099, 12, 31, 23, 59, 59), Value::text(repeat("漢", 127)),
           Value::text("NULL beside"), Value(), Value(), Value::text("")});
    r.row(t,
          {Value::boolean(false), Value::byte(7), Value::integer(12), Value::longInt(-5), Value::currency(30590000),
           Value::single(2.5f), Value::dbl(0.1), date(1753, 1, 1), Value(), Value::text(""), Value(),
           Value::binary("x"), Value()});
    // For row i, the boolean is true when i is a multiple of 3 and the double is NULL when i is a
    // multiple of 7; i = 3 gives true and 0.375.
    for (int i = 0; i < 300; ++i)
        r.row(fixed, {Value::longInt(i), Value::boolean(i % 3 == 0), i % 7 == 0 ? Value() : Value::dbl(i / 8.0)});
    r.write();
    return db;
}

// Jumps sweeps var-data totals with eight Text 255 columns between a Long and a Double;
// FixedThenVar puts 40 doubles (320 bytes) ahead of three text columns.
static WrittenDb writeJumpSweepWithKey(const TempDir& dir, std::uint32_t pageKey)
{
    WrittenDb db{dir.file(pageKey ? "jumps-encrypted.mdb" : "jumps.mdb"), "", {}};
    Recorder r(db, pageKey);
    std::vector<ColumnSpec> cols = {{"n", ColumnType::Long}};
    for (int i = 0; i < 8; ++i)
        cols.push_back({"t" + std::to_string(i), ColumnType::Text, 255});
    cols.push_back({"d", ColumnType::Double});
    const TableId t = r.table("Jumps", cols);
    // A fixed area past 256 bytes: every variable column starts beyond a boundary.
    std::vector<ColumnSpec> wideFixed;
    wideFixed.reserve(43);
    for (int i = 0; i < 40; ++i)
        wideFixed.push_back({"f" + std::to_string(i), ColumnType::Double});
    for (int i = 0; i < 3; ++i)
        wideFixed.push_back({"v" + std::to_string(i), ColumnType::Text, 255});
    const TableId wide = r.table("FixedThenVar", wideFixed);
    // Fixed area: 1 + 4 + 8 bytes; var data of `total` bytes, laid out two ways.
    for (std::size_t total = 0; total <= 1900; ++total) {
        for (int shape = 0; shape < 2; ++shape) {
            std::vector<Value> row = {Value::longInt(static_cast<std::int32_t>(total * 2 + shape))};
            std::size_t left = total;
            for (std::size_t c = 0; c < 8; ++c) {
                // Shape 0 fills the columns in turn (one column may span a
                // boundary); shape 1 spreads the bytes evenly.
                std::size_t len = shape == 0 ? std::min<std::size_t>(left, 255) : (total / 8 + (c < total % 8 ? 1 : 0));
                left -= len;
                // An empty slot alternates by (total + c) parity: total 0 gives "" for column 0
                // and NULL for column 1, so both empty forms appear at each position.
                if (len == 0)
                    row.push_back((total + c) % 2 ? Value() : Value::text(""));
                else
                    row.push_back(Value::text(pattern(len, total + c)));
            }
            row.push_back(Value::dbl(static_cast<double>(total) + 0.5));
            r.row(t, std::move(row));
        }
    }
    // total steps by 3 up to 699; the doubles at 0, 9, 18, 27 and 36 are NULL, and the text bytes
    // split evenly over the three columns, NULL when a share is 0.
    for (std::size_t total = 0; total <= 700; total += 3) {
        std::vector<Value> row;
        row.reserve(43);
        for (int i = 0; i < 40; ++i)
            row.push_back(i % 9 == 0 ? Value() : Value::dbl(static_cast<double>(total) * i));
        for (std::size_t c = 0; c < 3; ++c) {
            const std::size_t len = total / 3 + (c < total % 3 ? 1 : 0);
            row.push_back(len ? Value::text(pattern(len, total + c)) : Value());
        }
        r.row(wide, std::move(row));
    }
    r.write();
    return db;
}

// LongValues crosses memo and OLE sizes against storage thresholds; FullRow fills seven text
// columns so that two short memos do not fit inline.
static WrittenDb writeLongValuesWithKey(const TempDir& dir, std::uint32_t pageKey)
{
    WrittenDb db{dir.file(pageKey ? "longvalues-encrypted.mdb" : "longvalues.mdb"), "zumra", {}};
    Recorder r(db, pageKey);
    const TableId t = r.table(
        "LongValues",
        {{"n", ColumnType::Long}, {"memo", ColumnType::Memo}, {"ole", ColumnType::Ole}, {"jp", ColumnType::Memo}});
    // Full text columns (FullRow) leave no room inline: the small memos must move out.
    const TableId full = r.table("FullRow",
                                 {{"a", ColumnType::Text, 255},
                                  {"b", ColumnType::Text, 255},
                                  {"c", ColumnType::Text, 255},
                                  {"d", ColumnType::Text, 255},
                                  {"e", ColumnType::Text, 255},
                                  {"f", ColumnType::Text, 255},
                                  {"g", ColumnType::Text, 255},
                                  {"m1", ColumnType::Memo},
                                  {"m2", ColumnType::Memo}});
    // Each size is taken once; n numbers the rows 0 to 13 in this order.
    const std::size_t sizes[] = {0, 1, 63, 64, 65, 2028, 2031, 2032, 2033, 4056, 4057, 4064, 10000, 70000};
    std::int32_t n = 0;
    for (std::size_t size : sizes) {
        std::string bytes;
        // Byte i is (i * 31 + size) & 0xFF, so the same position holds different bytes in
        // different rows.
        for (std::size_t i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((i * 31 + size) & 0xFF));
        // Two-byte characters: `size` bytes of code page 932.
        r.row(t,
              {Value::longInt(n++), Value::text(pattern(size, size)), Value::binary(bytes),
               Value::text(repeat("髙", size / 2))});
    }
    // The last text column grows by 20 per row (200, 220, 240), so the room left for the 64- and
    // 60-byte memos shrinks from row to row.
    for (int i = 0; i < 3; ++i)
        r.row(full,
              {Value::text(pattern(255, 1)), Value::text(pattern(255, 2)), Value::text(pattern(255, 3)),
               Value::text(pattern(255, 4)), Value::text(pattern(255, 5)), Value::text(pattern(255, 6)),
               Value::text(pattern(200 + static_cast<std::size_t>(i) * 20, 7)), Value::text(pattern(64, 8)),
               Value::text(pattern(60, 9))});
    r.write();
    return db;
}

// Two 4-column tables get 2600 rows each, written alternately so their pages interleave through
// the file.
static WrittenDb writeSpreadTablesWithKey(const TempDir& dir, std::uint32_t pageKey)
{
    WrittenDb db{dir.file(pageKey ? "spread-encrypted.mdb" : "spread.mdb"), "zumra", {}};
    Recorder r(db, pageKey);
    const TableId a = r.table("Wide1",
                              {{"n", ColumnType::Long},
                               {"t", ColumnType::Text, 255},
                               {"u", ColumnType::Text, 255},
                               {"v", ColumnType::Text, 255}});
    const TableId b = r.table("Wide2",
                              {{"n", ColumnType::Long},
                               {"t", ColumnType::Text, 255},
                               {"u", ColumnType::Text, 255},
                               {"v", ColumnType::Text, 255}});
    // About 770 bytes a row: two rows a page, 1300 pages per table, interleaved.
    for (std::int32_t i = 0; i < 2600; ++i) {
        // Column u differs between the tables through t.index, and t changes with i, so a row read
        // from the wrong table or page shows.
        for (TableId t : {a, b})
            r.row(t,
                  {Value::longInt(i), Value::text(pattern(255, static_cast<std::size_t>(i))),
                   Value::text(pattern(250, t.index)), Value::text(pattern(250, 5))});
    }
    r.write();
    return db;
}

// Three tables whose column count and name lengths set the definition size: 60, 120 and 250
// columns.
WrittenDb writeWideDefinitions(const TempDir& dir)
{
    WrittenDb db{dir.file("wide.mdb"), "zumra", {}};
    Recorder r(db);
    // A definition is 43 + 18 per column + (1 + name) per column + 2 bytes.
    // `longNames` names of 15 bytes, the rest of 14.
    auto columns = [](std::size_t count, std::size_t longNames) {
        std::vector<ColumnSpec> cols;
        for (std::size_t i = 0; i < count; ++i) {
            std::string name = "c" + std::to_string(i);
            // Names are padded with '_', so column 7 is "c7" followed by twelve underscores when
            // 14 bytes long.
            name.resize(i < longNames ? 15 : 14, '_');
            // Every third column, from column 0, is Long and the rest Text 16.
            cols.push_back({name, i % 3 ? ColumnType::Text : ColumnType::Long, 16});
        }
        return cols;
    };
    const std::vector<ColumnSpec> shapes[] = {
        columns(60, 23),    // 2048 bytes: the first page exactly full
        columns(120, 83),   // 4088 bytes: two pages exactly full
        columns(250, 250),  // 8545 bytes over five pages
    };
    const char* names[] = {"OnePage", "TwoPages", "FivePages"};
    std::vector<TableId> ids;
    for (std::size_t k = 0; k < 3; ++k)
        ids.push_back(r.table(names[k], shapes[k]));
    for (std::size_t k = 0; k < 3; ++k) {
        // Row 0 puts i in each Long and 1 to 5 letters in each Text; row 1 doubles the Longs and
        // leaves every Text NULL.
        for (int n = 0; n < 2; ++n) {
            std::vector<Value> row;
            for (std::size_t i = 0; i < shapes[k].size(); ++i) {
                if (shapes[k][i].type == ColumnType::Long)
                    row.push_back(Value::longInt(static_cast<std::int32_t>(i) * (n + 1)));
                else
                    row.push_back(n ? Value() : Value::text(pattern(1 + i % 5, i)));
            }
            r.row(ids[k], std::move(row));
        }
    }
    r.write();
    return db;
}

// No Recorder is used, so db.tables stays empty and the content comes only from the sampledb
// helpers.
static WrittenDb writeSampleWithKey(const TempDir& dir, std::uint32_t pageKey)
{
    WrittenDb db{
        dir.file(pageKey ? "sample-encrypted.mdb" : "sample.mdb"), std::string(tools::sampledb::kSamplePassword), {}};
    // Only the page key is given; the other creation settings keep their defaults.
    auto w = JetWriter::create({.pageKey = pageKey});
    EXPECT_TRUE(w.ok());
    EXPECT_TRUE(tools::sampledb::addSampleTables(**w).ok());
    auto st = tools::sampledb::addSampleRows(**w);
    EXPECT_TRUE(st.ok()) << (st.ok() ? "" : st.error().reason);
    EXPECT_TRUE((*w)->write(db.path, db.password).ok());
    return db;
}

// Same tables as the sample, with 2000 rows generated per table by addScaledRows and a half-width
// katakana password.
WrittenDb writeScaledSample(const TempDir& dir)
{
    WrittenDb db{dir.file("scaled.mdb"), "ｽｹｰﾙ", {}};
    auto w = JetWriter::create();
    EXPECT_TRUE(w.ok());
    EXPECT_TRUE(tools::sampledb::addSampleTables(**w).ok());
    auto st = tools::sampledb::addScaledRows(**w, 2000);
    EXPECT_TRUE(st.ok()) << (st.ok() ? "" : st.error().reason);
    EXPECT_TRUE((*w)->write(db.path, db.password).ok());
    return db;
}

// A page key of 0 gives the unencrypted files' names.
WrittenDb writeJumpSweep(const TempDir& dir) { return writeJumpSweepWithKey(dir, 0); }
WrittenDb writeLongValues(const TempDir& dir) { return writeLongValuesWithKey(dir, 0); }
WrittenDb writeSpreadTables(const TempDir& dir) { return writeSpreadTablesWithKey(dir, 0); }
WrittenDb writeSample(const TempDir& dir) { return writeSampleWithKey(dir, 0); }

// Each encrypted builder uses its own nonzero key; the sample uses the one sampledb exports.
WrittenDb writeEncryptedJumpSweep(const TempDir& dir) { return writeJumpSweepWithKey(dir, 0x00000001u); }
WrittenDb writeEncryptedLongValues(const TempDir& dir) { return writeLongValuesWithKey(dir, 0xFFFFFFFFu); }
WrittenDb writeEncryptedSpreadTables(const TempDir& dir) { return writeSpreadTablesWithKey(dir, 0x6B39DAC7u); }
WrittenDb writeEncryptedSample(const TempDir& dir) { return writeSampleWithKey(dir, tools::sampledb::kSamplePageKey); }

}  // namespace porutomu::testsupport
