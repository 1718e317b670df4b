/*
 * Writes small test databases through JetWriter, using the sample database's table names and
 * column lists. build creates a writer, lets a callback add tables and rows, and writes the file,
 * replacing any at the path, only if the callback succeeded. At every stage the first error Status
 * is returned and nothing after it runs. The text generators cycle fixed pieces from an offset, so
 * lengths and starting characters change from record to record in a repeatable way.
 * writeEveryLength adds the sample tables, then fills the three notebook tables, the address table
 * and the music tables.
 */
#include "tests/support/jetwriter_fixtures.h"

#include <vector>

#include "data/datetime.h"
#include "tools/jetwriter/jet_writer.h"
#include "tools/sampledb/sample_db.h"

namespace porutomu::test::fixtures {

using data::Status;
using data::Value;
using tools::jetwriter::JetWriter;
using tools::jetwriter::Overwrite;
namespace sample = tools::sampledb;

namespace {

// A date/time value for a civil date, converted by jetDateFromCivil.
Value day(int y, int m, int d) { return Value::dateTime(data::jetDateFromCivil(y, m, d)); }

template <typename Fill>
Status build(const std::string& path, std::string_view password, Fill fill)
{
    auto w = JetWriter::create();
    // Creation failure is passed back before fill runs.
    if (!w)
        return w.error();
    // A failed fill returns its error, and write is never called.
    if (Status st = fill(**w); !st)
        return st;
    return (*w)->write(path, password, Overwrite::Replace);
}

}  // namespace

Status writeAlbumWithoutTracks(const std::string& path, std::string_view password)
{
    return build(path, password, [](JetWriter& w) -> Status {
        if (auto t = w.addTable(sample::kAlbumTable, sample::albumColumns()); !t)
            return t.error();
        if (auto t = w.addTable(sample::kTrackTable, sample::trackColumns()); !t)
            return t.error();
        const char* titles[] = {"一枚目", "曲のないアルバム", "三枚目"};
        for (std::int32_t id = 1; id <= 3; ++id) {
            // Album 2 gets zero tracks, so its track loop below adds nothing. The same count goes
            // into the album row's integer value.
            const std::int16_t tracks = id == 2 ? 0 : 2;
            if (Status st = w.addRow(sample::kAlbumTable,
                                     {Value::longInt(id), Value::text(titles[id - 1]), Value::text("ﾃｽﾄ"),
                                      Value::text("テスト"), Value::text("J-POP"), Value::text("㈱テスト"),
                                      day(1999, 9, 5), Value::text("CD"), Value::integer(tracks), day(2000, 1, 9),
                                      Value::currency(30000000), Value::null()});
                !st)
                return st;
            for (std::int16_t n = 1; n <= tracks; ++n)
                if (Status st = w.addRow(
                        sample::kTrackTable,
                        {Value::longInt(id), Value::integer(n), Value::text("曲" + std::to_string(n)), Value::null()});
                    !st)
                    return st;
        }
        return {};
    });
}

// Record 1 puts NULL in the fourth value and "" in the fifth and sixth. Record 2 does the reverse,
// with "" in the fourth and NULL in the fifth and sixth.
Status writeNullBesideEmptyText(const std::string& path, std::string_view password)
{
    return build(path, password, [](JetWriter& w) -> Status {
        if (auto t = w.addTable(sample::kMemoTable, sample::notebookColumns("メモ")); !t)
            return t.error();
        if (Status st = w.addRow(sample::kMemoTable,
                                 {Value::longInt(1), day(1999, 9, 5), Value::text("空と NULL"), Value::null(),
                                  Value::text(""), Value::text("")});
            !st)
            return st;
        return w.addRow(sample::kMemoTable,
                        {Value::longInt(2), day(2000, 1, 9), Value::text("NULL と空"), Value::text(""), Value::null(),
                         Value::null()});
    });
}

std::string longMemoBody(std::size_t chars)
{
    // Twelve pieces, with "\r\n" counting as one piece though it is two bytes. With chars = 13 the
    // body is あいうえお①髙㈱漢字A, then CRLF, then あ.
    static const char* const kPieces[] = {"あ", "い", "う", "え", "お", "①", "髙", "㈱", "漢", "字", "A", "\r\n"};
    std::string s;
    for (std::size_t i = 0; i < chars; ++i)
        s += kPieces[i % std::size(kPieces)];
    return s;
}

Status writeLongMemo(const std::string& path, std::string_view password, std::size_t chars)
{
    return writeDiaryEntry(path, password, longMemoBody(chars));
}

Status writeDiaryEntry(const std::string& path, std::string_view password, const std::string& body)
{
    // The body is captured by reference, which holds because build runs fill before it returns.
    return build(path, password, [&body](JetWriter& w) -> Status {
        if (auto t = w.addTable(sample::kDiaryTable, sample::notebookColumns("日記")); !t)
            return t.error();
        return w.addRow(sample::kDiaryTable,
                        {Value::longInt(1), day(1999, 9, 5), Value::text("長い日記"), Value::text("長文"),
                         Value::null(), Value::text(body)});
    });
}

namespace {

// `chars` characters taken in turn from `pieces` (each one character).
template <std::size_t N>
std::string cycle(const char* const (&pieces)[N], std::size_t chars, std::size_t offset = 0)
{
    std::string s;
    for (std::size_t i = 0; i < chars; ++i)
        s += pieces[(i + offset) % N];
    return s;
}

// The pieces are 28 kanji and punctuation marks, 14 katakana, 16 ASCII letters and digits, and 10
// full-width digits, each one character.
const char* const kKanji[] = {"東", "京", "都", "千", "代", "田", "区", "丸", "の", "内", "一", "丁", "目", "番",
                              "地", "髙", "橋", "ビ", "ル", "ヂ", "ン", "グ", "、", "。", "「", "」", "①",  "㈱"};
const char* const kKana[] = {"ヤ", "マ", "ダ", "タ", "ロ", "ウ", "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク"};
const char* const kAscii[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "0", "1", "2"};

const char* const kFullWidthDigits[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};

}  // namespace

std::string waveDashAtEveryOffset()
{
    static const char* const kTails[] = {"～", "～～", "～。", "～」"};
    std::string s;
    // Builds 81 paragraphs, joined by CRLF with none before the first. Paragraph n has n kana,
    // then the tail picked by n % 4, then 12 kana. For offset 5 that is 5 kana, "～～" and 12 kana,
    // so the wave dash sits at character 5 of its line.
    for (std::size_t offset = 0; offset <= 80; ++offset) {
        if (offset)
            s += "\r\n";
        s += cycle(kKana, offset, offset) + kTails[offset % std::size(kTails)] + cycle(kKana, 12, offset + 1);
    }
    return s;
}

std::string fullWidthRunsAtEveryOffset()
{
    static const char* const kRuns[] = {"２８度", "ＣＤを", "０３－１２３４－５６７８", "１２３４５６７",
                                        "ＡＢＣＤＥＦ"};
    std::string s;
    for (std::size_t offset = 0; offset <= 80; ++offset) {
        if (offset)
            s += "\r\n";
        // Same layout with a kanji prefix, the run picked by offset % 5, and 10 kana after it.
        s += cycle(kKanji, offset, offset) + kRuns[offset % std::size(kRuns)] + cycle(kKana, 10, offset);
    }
    return s;
}

namespace {

// A body of `paragraphs` paragraphs of `length` characters, and `words`
// English words at the end.
std::string body(std::size_t paragraphs, std::size_t length, std::size_t words)
{
    std::string s;
    for (std::size_t p = 0; p < paragraphs; ++p) {
        if (p)
            s += "\r\n";
        // Each paragraph starts "第N段落 " with its own offset into the kanji. The words go straight
        // after the last paragraph with no separator, and every ninth word is the long one.
        // body(1, 4000, 40) gives 4 long words among 40.
        s += "第" + std::to_string(p + 1) + "段落 " + cycle(kKanji, length, p);
    }
    for (std::size_t w = 0; w < words; ++w)
        s += (w % 9 == 8 ? "extraordinarily " : "word ");
    return s;
}

Status addNotebook(JetWriter& w, std::string_view table)
{
    // Fixes the ID first and the other five values in column order for any of the three notebook
    // tables.
    const auto row = [&](std::int32_t id, Value date, Value title, Value key1, Value key2, Value text) {
        return w.addRow(
            table,
            {Value::longInt(id), std::move(date), std::move(title), std::move(key1), std::move(key2), std::move(text)});
    };
    // Empty: NULL everywhere, then empty texts.
    if (Status st = row(1, Value::null(), Value::null(), Value::null(), Value::null(), Value::null()); !st)
        return st;
    if (Status st = row(2, day(2000, 1, 9), Value::text(""), Value::text(""), Value::text(""), Value::text("")); !st)
        return st;
    // Every text column at its longest (100 and 50 bytes), a short body.
    if (Status st = row(3, day(1999, 9, 5), Value::text(cycle(kKanji, 50)), Value::text(cycle(kKana, 25)),
                        Value::text(cycle(kAscii, 50)), Value::text("短い本文"));
        !st)
        return st;
    // A body of several pages in many paragraphs; one in one paragraph; one
    // long unbroken token; blank lines.
    if (Status st = row(4, day(1999, 9, 5), Value::text("何ページもある本文"), Value::text("長文"), Value::null(),
                        Value::text(body(160, 30, 0)));
        !st)
        return st;
    if (Status st = row(5, day(2000, 2, 29), Value::text(cycle(kKanji, 49)), Value::text(cycle(kKana, 25)),
                        Value::text(cycle(kKana, 25, 3)), Value::text(body(1, 4000, 40)));
        !st)
        return st;
    if (Status st = row(6, day(2000, 3, 1), Value::text("切れ目のない語"), Value::null(), Value::null(),
                        Value::text("https://example.jp/" + cycle(kAscii, 600) + " 終わり"));
        !st)
        return st;
    if (Status st = row(7, day(2000, 3, 2), Value::text("空行"), Value::null(), Value::null(),
                        Value::text("一行目\r\n\r\n\r\n\r\n四行あと\r\n"));
        !st)
        return st;
    // Lengths growing record by record, with a body of several pages every
    // fourth record, so that page breaks fall anywhere in a band.
    for (std::int32_t id = 8; id <= 40; ++id) {
        const auto n = static_cast<std::size_t>(id);
        // Month 1 + id % 12 and day 1 + id % 28 stay within 1 to 28, so every date is valid. For
        // ID 9 the title has 63 % 51 = 12 kanji, the first key 45 % 26 = 19 kana and the second 27
        // % 26 = 1 kanji. Its body is 5 paragraphs of 207 characters and 2 words. IDs divisible by
        // 4 get 70 + n paragraphs of 30.
        if (Status st = row(id, day(1999, 1 + id % 12, 1 + id % 28), Value::text(cycle(kKanji, (n * 7) % 51, n)),
                            Value::text(cycle(kKana, (n * 5) % 26, n)), Value::text(cycle(kKanji, (n * 3) % 26)),
                            Value::text(id % 4 == 0 ? body(70 + n, 30, 0) : body(n % 5 + 1, n * 23 % 400, n % 7)));
            !st)
            return st;
    }
    // The wave dash at every offset of a line and in a title; full-width
    // numbers and letters at every offset; a run of full-width digits longer
    // than a line.
    if (Status st = row(41, day(2000, 4, 1), Value::text("第1回～第3回の打ち合わせ～予定～"), Value::text("～"),
                        Value::text("午前～午後"), Value::text(waveDashAtEveryOffset()));
        !st)
        return st;
    if (Status st = row(42, day(2000, 4, 2), Value::text("ＣＤを２枚、気温２８度"), Value::text("２０００年"),
                        Value::text("ＡＢＣ１２３"), Value::text(fullWidthRunsAtEveryOffset()));
        !st)
        return st;
    // 100 digits, a line break, then 37 digits, a wave dash and 40 more digits.
    return row(43, day(2000, 4, 3), Value::text("長い数字"), Value::null(), Value::null(),
               Value::text(cycle(kFullWidthDigits, 100) + "\r\n" + cycle(kFullWidthDigits, 37, 3) + "～" +
                           cycle(kFullWidthDigits, 40, 5)));
}

Status addAddresses(JetWriter& w)
{
    // Record 1 has its ID and NULL in all 15 other columns.
    std::vector<Value> empty(16, Value::null());
    empty[0] = Value::longInt(1);
    if (Status st = w.addRow(sample::kAddressTable, empty); !st)
        return st;
    for (std::int32_t id = 2; id <= 40; ++id) {
        const auto n = static_cast<std::size_t>(id);
        // Every other record at the columns' longest, the rest of lengths
        // that grow with the ID.
        const bool longest = id % 2 == 0;
        // Even IDs fill each value to `most`. Odd IDs take (n * 7) % (most + 1), which stays
        // between 0 and most: ID 3 with most 127 gives 21.
        const auto len = [&](std::size_t most) { return longest ? most : (n * 7) % (most + 1); };
        std::vector<Value> v{
            Value::longInt(id),
            Value::text(longest ? "123-4567" : "100-0005"),
            Value::text(cycle(kKanji, len(127), n)),
            Value::text(cycle(kKana, len(50), n)),
            Value::text(cycle(kKanji, len(25), n + 3)),
            Value::text(cycle(kAscii, len(20), n)),
            Value::text("090-" + cycle(kAscii, len(16), n)),
            Value::text("someone." + cycle(kAscii, len(80), n) + "@example.jp"),
            Value::text(cycle(kAscii, len(20))),
            Value::text(cycle(kAscii, len(20), 5)),
            Value::text(cycle(kAscii, len(10))),
            Value::text(cycle(kKanji, len(50))),
            Value::text(cycle(kKana, len(50))),
            Value::text(cycle(kKanji, len(50), 7)),
            Value::text(cycle(kKana, len(25), 2)),
            Value::text(cycle(kKanji, len(25), 9)),
        };
        if (Status st = w.addRow(sample::kAddressTable, v); !st)
            return st;
    }
    // Telephone numbers with an extension, half- and full-width, in every
    // number column, and spare texts with wave dashes: values that run on
    // to the caption beside their box.
    const char* const kPhones[] = {"03-1234-5678 内線 9", "０３１２３４５６７８", "090-1234-5678～9",
                                   "03(1234)5678内線12"};
    for (std::int32_t id = 41; id <= 44; ++id) {
        const auto n = static_cast<std::size_t>(id);
        // ID 41 takes phone 1 and other 2, and ID 44 takes phone 0 and other 1, so each column
        // gets several forms.
        const Value phone = Value::text(kPhones[n % std::size(kPhones)]);
        const Value other = Value::text(kPhones[(n + 1) % std::size(kPhones)]);
        std::vector<Value> v{
            Value::longInt(id),
            Value::text("123-4567"),
            Value::text("東京都千代田区丸の内１－２－３ 丸の内ビル１２３４号室～別館"),
            Value::text("ヤマダ タロウ"),
            Value::text("山田 太郎"),
            phone,
            other,
            Value::text("someone@example.jp"),
            other,
            phone,
            Value::text(id % 2 == 0 ? "内線123" : "1234567890"),
            Value::text(cycle(kKana, n - 30, n) + "～" + cycle(kKanji, 20, n)),
            Value::text("～" + cycle(kKana, 30, n)),
            Value::text("９時～１７時、" + cycle(kKanji, 30, n)),
            Value::text("２０００年～２００１年"),
            Value::text("ＡＢＣ～ＸＹＺ"),
        };
        if (Status st = w.addRow(sample::kAddressTable, v); !st)
            return st;
    }
    return {};
}

Status addMusic(JetWriter& w)
{
    for (std::int32_t id = 1; id <= 24; ++id) {
        const auto n = static_cast<std::size_t>(id);
        const bool empty = id == 1;
        const bool longest = id % 3 == 2;
        const auto len = [&](std::size_t most) { return longest ? most : (n * 11) % (most + 1); };
        // Tracks: none for some albums, a few pages' worth for others.
        const auto tracks = static_cast<std::int16_t>(empty || id % 4 == 0 ? 0 : id % 5 == 0 ? 90 : id % 9 + 1);
        std::vector<Value> album{Value::longInt(id)};
        if (empty) {
            // Album 1 keeps its ID and pads the other 11 values with NULL.
            album.resize(12, Value::null());
        } else {
            album.insert(album.end(),
                         {Value::text(cycle(kKanji, len(127), n)), Value::text(cycle(kKana, len(50), n)),
                          Value::text(cycle(kKanji, len(50), n)), Value::text(cycle(kKana, len(25))),
                          Value::text(cycle(kKanji, len(50), 4)), day(1999, 9, 5), Value::text(cycle(kAscii, len(20))),
                          Value::integer(tracks), day(2000, 1 + id % 12, 2 + id % 26),
                          Value::currency(static_cast<std::int64_t>(n) * 1234567),
                          id % 6 == 5 ? Value::text(body(60, 40, 20)) : Value::text(cycle(kKanji, n * 13, n))});
        }
        if (Status st = w.addRow(sample::kAlbumTable, album); !st)
            return st;
        for (std::int16_t t = 1; t <= tracks; ++t) {
            const auto k = static_cast<std::size_t>(t);
            if (Status st = w.addRow(sample::kTrackTable,
                                     {Value::longInt(id), Value::integer(t),
                                      Value::text(cycle(kKanji, longest ? 127 : (k * 17) % 128, k)),
                                      k % 3 == 0 ? Value::null() : Value::text(cycle(kKana, (k * 29) % 128, k))});
                !st)
                return st;
        }
    }
    return {};
}

}  // namespace

Status writeEveryLength(const std::string& path, std::string_view password)
{
    return build(path, password, [](JetWriter& w) -> Status {
        // The sample tables are added first, and the rows that follow go into them.
        if (Status st = sample::addSampleTables(w); !st)
            return st;
        // All three notebook tables receive the same 43 records.
        for (const std::string_view table : {sample::kScheduleTable, sample::kMemoTable, sample::kDiaryTable})
            if (Status st = addNotebook(w, table); !st)
                return st;
        if (Status st = addAddresses(w); !st)
            return st;
        return addMusic(w);
    });
}

}  // namespace porutomu::test::fixtures
