/*
 * Builds the sample database through a JetWriter: six tables are defined first, then filled with
 * either fixed hand-made rows or generated ones, and the file is written last. Each column list
 * and the value lists later given to addRow must agree position by position. The hand-made rows
 * use fixed IDs for special cases: a long body, an empty or NULL body, an empty address, a long
 * address, and an album without tracks. The generated rows all come from one xorshift32 sequence
 * seeded once, so the same seed and row count give the same rows.
 */
#include "tools/sampledb/sample_db.h"

#include <array>
#include <string>

#include "data/datetime.h"

namespace porutomu::tools::sampledb {

using data::Status;
using data::Value;
using jetwriter::ColumnSpec;
using jetwriter::ColumnType;
using jetwriter::JetWriter;
using jetwriter::textColumn;

namespace {

// Copies the view into an owned string for Value::text.
Value text(std::string_view s) { return Value::text(std::string(s)); }
// A null pointer becomes a NULL value, as for albums with no note.
Value textOrNull(const char* s) { return s ? Value::text(s) : Value::null(); }
Value date(int y, int m, int d, int hh = 0, int mm = 0)
{
    return Value::dateTime(data::jetDateFromCivil(y, m, d, hh, mm, 0));
}
// Currency is passed in ten-thousandths: 3059 yen becomes 30590000.
Value yen(std::int64_t amount) { return Value::currency(amount * 10000); }

// Words the content is made of. Every string is plain code page 932 text.
constexpr std::array kSurnames = {
    std::pair{"髙橋", "ﾀｶﾊｼ"},  std::pair{"佐藤", "ｻﾄｳ"},  std::pair{"鈴木", "ｽｽﾞｷ"}, std::pair{"田中", "ﾀﾅｶ"},
    std::pair{"渡辺", "ﾜﾀﾅﾍﾞ"}, std::pair{"伊藤", "ｲﾄｳ"},  std::pair{"山本", "ﾔﾏﾓﾄ"}, std::pair{"中村", "ﾅｶﾑﾗ"},
    std::pair{"小林", "ｺﾊﾞﾔｼ"}, std::pair{"加藤", "ｶﾄｳ"},  std::pair{"吉田", "ﾖｼﾀﾞ"}, std::pair{"山田", "ﾔﾏﾀﾞ"},
    std::pair{"斎藤", "ｻｲﾄｳ"},  std::pair{"松本", "ﾏﾂﾓﾄ"}, std::pair{"井上", "ｲﾉｳｴ"}, std::pair{"木村", "ｷﾑﾗ"},
};
constexpr std::array kGivenNames = {
    std::pair{"一郎", "ｲﾁﾛｳ"}, std::pair{"花子", "ﾊﾅｺ"},   std::pair{"健太", "ｹﾝﾀ"},   std::pair{"美咲", "ﾐｻｷ"},
    std::pair{"翔", "ｼｮｳ"},    std::pair{"さくら", "ｻｸﾗ"}, std::pair{"大輔", "ﾀﾞｲｽｹ"}, std::pair{"由美", "ﾕﾐ"},
    std::pair{"誠", "ﾏｺﾄ"},    std::pair{"恵子", "ｹｲｺ"},   std::pair{"拓也", "ﾀｸﾔ"},   std::pair{"真由美", "ﾏﾕﾐ"},
    std::pair{"隆", "ﾀｶｼ"},
};
// Full-width katakana forms of some readings, for シメイ.
constexpr std::array kKanaSurnames = {"タカハシ", "サトウ",   "スズキ",   "タナカ", "ワタナベ", "イトウ",
                                      "ヤマモト", "ナカムラ", "コバヤシ", "カトウ", "ヨシダ",   "ヤマダ",
                                      "サイトウ", "マツモト", "イノウエ", "キムラ"};
// These must match kSurnames and kGivenNames index by index, since an address takes its kana and
// kanji names from the same index.
constexpr std::array kKanaGiven = {"イチロウ", "ハナコ", "ケンタ", "ミサキ", "ショウ", "サクラ", "ダイスケ",
                                   "ユミ",     "マコト", "ケイコ", "タクヤ", "マユミ", "タカシ"};
constexpr std::array kTowns = {
    "東京都世田谷区桜新町２－１４－３",
    "神奈川県横浜市港北区日吉本町１－５－２２",
    "大阪府大阪市北区梅田３－１－１",
    "愛知県名古屋市中区栄４－２－８　栄ハイツ３０２",
    "北海道札幌市中央区南一条西５－１６",
    "福岡県福岡市博多区博多駅前２－９－１",
    "京都府京都市左京区北白川瓜生山町１２",
    "埼玉県さいたま市浦和区高砂３－７－５",
    "千葉県千葉市美浜区打瀬２－１　パティオス１１番街",
    "兵庫県神戸市中央区北野町３－１０－２",
    "宮城県仙台市青葉区一番町１－３－１",
    "広島県広島市中区紙屋町２－２－２",
};
constexpr std::array kLabels = {"㈱ぽるとむレコード", "ソニックミュージック", "夕焼けレーベル", "㈱青空音楽出版",
                                "インディーズ堂"};
constexpr std::array kGenres = {"J-POP", "ロック", "ジャズ", "クラシック", "演歌", "アニメ", "サウンドトラック"};
// CD appears three times, so a random pick gives CD half of the time.
constexpr std::array kMedia = {"CD", "CD", "CD", "MD", "LP", "カセット"};
constexpr std::array kSongWords = {"夜明け", "雨上がり", "風の街",       "約束",     "青い鳥", "ひまわり",
                                   "星空",   "帰り道",   "はじまりの歌", "ララバイ", "ワルツ", "海辺",
                                   "桜並木", "ふるさと", "遠い日",       "月の舟"};
// The empty tail leaves some titles bare; the space in the last tail is ASCII.
constexpr std::array kSongTails = {"", "の歌", "へ", "（アコースティック版）", "～リプライズ～", "のワルツ", " Part2"};
constexpr std::array kTitles = {"買い物",   "打ち合わせ", "通院", "同窓会",     "映画",   "引っ越し準備",
                                "歯医者",   "誕生日",     "出張", "年末大掃除", "初詣",   "会議資料作成",
                                "読書メモ", "旅行計画",   "料理", "散歩",       "ピアノ", "庭の手入れ"};
constexpr std::array kKeys = {"仕事", "家族", "趣味", "買物", "健康", "友人", "旅行", "音楽", "料理", "重要"};
constexpr std::array kSentences = {
    "今日は朝から雨が降っていた。",
    "駅前の本屋で新しい雑誌を買った。",
    "午後から髙橋さんと打ち合わせ。資料は①から③まで用意すること。",
    "夕飯はカレーライス。少し辛すぎたかもしれない。",
    "㈱ぽるとむの担当者に電話で確認した。",
    "ＣＤを三枚まとめて買ってしまった。",
    "明日の天気は晴れのち曇り、最高気温は２８度の予報。",
    "久しぶりに友人と会って、昔の話で盛り上がった。",
    "パソコンの調子が悪いので、週末に見てもらう予定。",
    "散歩の途中で猫を見かけた～。",
};

// Wraps around the sentence list: first 8 with count 3 takes sentences 8, 9 and 0.
std::string sentenceRun(std::size_t first, std::size_t count)
{
    std::string s;
    for (std::size_t i = 0; i < count; ++i)
        s += kSentences[(first + i) % kSentences.size()];
    return s;
}

// Deterministic generator for the bulk rows (xorshift32).
class Rng {
public:
    // xorshift never leaves state 0, so a zero seed is replaced by 1.
    explicit Rng(std::uint32_t seed) : m_state(seed ? seed : 1) {}
    std::uint32_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // n must not be 0.
    std::size_t below(std::size_t n) { return next() % n; }
    template <typename A>
    auto pick(const A& a)
    {
        // Returns the element by value, which is a const char* for the string arrays here.
        return a[below(a.size())];
    }

private:
    std::uint32_t m_state;
};

// Builds a phone-shaped number: a = 11, b = 101 gives 014-1077-1101.
std::string phone(std::uint32_t a, std::uint32_t b)
{
    return "0" + std::to_string(3 + a % 90) + "-" + std::to_string(1000 + (a * 7) % 9000) + "-" +
        std::to_string(1000 + b % 9000);
}

// a = 37 gives 137-1481.
std::string zip(std::uint32_t a)
{
    return std::to_string(100 + a % 900) + "-" + std::to_string(1000 + (a * 13) % 9000);
}

}  // namespace

// Six columns shared by the three notebook tables, where only the Memo column's name differs.
// addNotebook and addScaledRows pass their values in this order.
std::vector<ColumnSpec> notebookColumns(std::string_view bodyName)
{
    return {
        {"ID", ColumnType::Long},     {"日付", ColumnType::DateTime}, textColumn("タイトル", 100),
        textColumn("検索キー１", 50), textColumn("検索キー２", 50),   {std::string(bodyName), ColumnType::Memo},
    };
}

// Sixteen columns, matching the size of the value rows addAddresses builds.
std::vector<ColumnSpec> addressColumns()
{
    return {
        {"個人住所録ID", ColumnType::Long}, textColumn("郵便番号", 8),      textColumn("住所", 255),
        textColumn("シメイ", 100),          textColumn("氏名", 50),         textColumn("自宅TEL", 20),
        textColumn("携帯TEL", 20),          textColumn("E-Mail", 100),      textColumn("自宅FAX", 20),
        textColumn("会社直通TEL", 20),      textColumn("会社内線番号", 10), textColumn("予備１", 100),
        textColumn("予備２", 100),          textColumn("予備３", 100),      textColumn("検索キー１", 50),
        textColumn("検索キー２", 50),
    };
}

// Twelve columns, in the order of the values that addAlbums and addScaledRows pass.
std::vector<ColumnSpec> albumColumns()
{
    return {
        {"アルバムID", ColumnType::Long},     textColumn("タイトル", 255),        textColumn("ｱｰﾃｨｽﾄﾒｲ", 100),
        textColumn("アーティスト名", 100),    textColumn("ジャンル", 50),         textColumn("レーベル", 100),
        {"リリース日", ColumnType::DateTime}, textColumn("収録メディア", 20),     {"収録曲数", ColumnType::Integer},
        {"購入日", ColumnType::DateTime},     {"購入価格", ColumnType::Currency}, {"備考", ColumnType::Memo},
    };
}

// The first column repeats the album's ID, and the second is the track's position on it.
std::vector<ColumnSpec> trackColumns()
{
    return {
        {"アルバムID", ColumnType::Long},
        {"曲順", ColumnType::Integer},
        textColumn("収録曲", 255),
        textColumn("コメント", 255),
    };
}

Status addSampleTables(JetWriter& w)
{
    // Table names and their column lists, added in this order.
    const std::pair<std::string_view, std::vector<ColumnSpec>> tables[] = {
        {kScheduleTable, notebookColumns("スケジュール")},
        {kMemoTable, notebookColumns("メモ")},
        {kDiaryTable, notebookColumns("日記")},
        {kAddressTable, addressColumns()},
        {kAlbumTable, albumColumns()},
        {kTrackTable, trackColumns()},
    };
    // Stops at the first table the writer rejects and returns its error.
    for (const auto& [name, columns] : tables)
        if (auto t = w.addTable(name, columns); !t)
            return t.error();
    return {};
}

namespace {

// One hand-made album. tracks also sets how many track rows addAlbums writes for it, and a null
// note becomes NULL.
struct Album {
    const char* title;
    const char* artistKana;  // half-width katakana
    const char* artist;
    const char* genre;
    const char* label;
    int year, month, day;
    const char* media;
    std::int16_t tracks;
    std::int64_t price;
    const char* note;
};

// Album 5 has no tracks; album 7's title wraps in the report.
const Album kAlbums[] = {
    {"夏の終わりのハーモニー", "ｻｸﾗｲ ﾐｽﾞｷ", "桜井瑞季", "J-POP", "㈱ぽるとむレコード", 1999, 9, 5, "CD", 10, 3059,
     "初回限定盤。①ブックレット付き"},
    {"風のとおり道", "ｱｵｿﾞﾗ ｶﾙﾃｯﾄ", "青空カルテット", "クラシック", "㈱青空音楽出版", 1998, 4, 22, "CD", 8, 2800,
     nullptr},
    {"ＮＩＧＨＴ　ＤＲＩＶＥ", "ﾐｯﾄﾞﾅｲﾄ ﾗﾝﾅｰｽﾞ", "ミッドナイト・ランナーズ", "ロック", "ソニックミュージック", 1997, 11,
     1, "CD", 12, 2548, "ライブ音源を含む"},
    {"港町ブルース物語", "ﾐﾅﾄ ﾀﾛｳ", "港太郎", "演歌", "夕焼けレーベル", 1996, 2, 14, "カセット", 6, 1500, nullptr},
    {"未開封の新譜", "ｼﾝｼﾞﾝ ﾊﾞﾝﾄﾞ", "新人バンド", "ロック", "インディーズ堂", 2000, 1, 9, "CD", 0, 1200,
     "まだ聴いていない（曲目未登録）"},
    {"ジャズ・スタンダード集", "ﾋﾞｯｸﾞ ｽｳｨﾝｸﾞ", "ビッグ・スウィング", "ジャズ", "ソニックミュージック", 1995, 6, 30,
     "CD", 9, 2000, nullptr},
    {"ぽるとむ・オーケストラ・プレゼンツ　真夏の夜の夢と冬の朝の光をめぐる二十四の前奏曲とフーガ　完全収録盤（デジタル・リマスター）",
     "ﾎﾟﾙﾄﾑ ｵｰｹｽﾄﾗ", "ぽるとむ・オーケストラ", "クラシック", "㈱ぽるとむレコード", 1999, 12, 1, "CD", 7, 4800,
     "二枚組"},
    {"アニメ主題歌ベスト", "ｳﾞｧﾘｱｽ", "ヴァリアス・アーティスト", "アニメ", "夕焼けレーベル", 1998, 8, 8, "CD", 5, 2300,
     nullptr},
    {"海辺のカフェ", "ﾅﾐﾉ ｵﾄ", "波の音", "J-POP", "インディーズ堂", 1999, 7, 20, "MD", 4, 1000,
     "友人から譲ってもらった"},
    {"映画「遠い日」オリジナル・サウンドトラック", "ｻｳﾝﾄﾞﾄﾗｯｸ", "サウンドトラック", "サウンドトラック",
     "ソニックミュージック", 1997, 3, 15, "CD", 6, 2548, nullptr},
    {"ふるさと便り", "ｷﾀｸﾞﾆ ﾕｷｺ", "北国雪子", "演歌", "夕焼けレーベル", 1994, 10, 10, "カセット", 5, 1300, nullptr},
    {"ＢＥＳＴ　ＯＦ　１９９９", "ｻｸﾗｲ ﾐｽﾞｷ", "桜井瑞季", "J-POP", "㈱ぽるとむレコード", 1999, 12, 24, "CD", 6, 3000,
     "ベスト盤"},
    {"雨音ソナタ", "ｱｵｿﾞﾗ ｶﾙﾃｯﾄ", "青空カルテット", "クラシック", "㈱青空音楽出版", 2000, 3, 3, "CD", 4, 2800, nullptr},
    {"ロックンロール・ハイウェイ", "ﾐｯﾄﾞﾅｲﾄ ﾗﾝﾅｰｽﾞ", "ミッドナイト・ランナーズ", "ロック", "ソニックミュージック", 1998,
     6, 6, "LP", 5, 3500, "アナログ盤"},
    {"月夜のセレナーデ", "ﾋﾞｯｸﾞ ｽｳｨﾝｸﾞ", "ビッグ・スウィング", "ジャズ", "ソニックミュージック", 1996, 9, 9, "CD", 5,
     2000, nullptr},
    {"子どものうた大全集", "ｳﾞｧﾘｱｽ", "ヴァリアス・アーティスト", "J-POP", "インディーズ堂", 1993, 5, 5, "カセット", 6,
     980, nullptr},
    {"髙原の朝", "ﾀｶﾊﾗ ｼﾞｭﾝ", "髙原潤", "J-POP", "夕焼けレーベル", 1999, 4, 1, "CD", 5, 2500, "サイン入り"},
    {"ライブ・アット・武道館", "ﾐｯﾄﾞﾅｲﾄ ﾗﾝﾅｰｽﾞ", "ミッドナイト・ランナーズ", "ロック", "ソニックミュージック", 1999, 11,
     11, "CD", 6, 3800, nullptr},
    {"星降る夜に", "ﾅﾐﾉ ｵﾄ", "波の音", "J-POP", "インディーズ堂", 2000, 1, 9, "CD", 4, 1500, nullptr},
    {"ピアノ小品集", "ｱｵｿﾞﾗ ｶﾙﾃｯﾄ", "青空カルテット", "クラシック", "㈱青空音楽出版", 1995, 12, 20, "CD", 5, 2200,
     nullptr},
};

// The word comes from n % 16 and the tail from (n / 16 + n) % 7, so the pairing shifts every 16
// songs: n = 17 takes word 1 and tail 4.
std::string songTitle(std::size_t n)
{
    return std::string(kSongWords[n % kSongWords.size()]) + kSongTails[(n / kSongWords.size() + n) % kSongTails.size()];
}

Status addAlbums(JetWriter& w)
{
    // The counter runs across all albums, so track titles and the every-fifth comment carry on
    // from one album to the next.
    std::size_t song = 0;
    for (std::size_t i = 0; i < std::size(kAlbums); ++i) {
        const Album& a = kAlbums[i];
        // IDs are 1-based array positions, and the album's track rows reuse them.
        const auto id = static_cast<std::int32_t>(i + 1);
        // Bought on the 15th of the month after release. December rolls into January of the next
        // year, so 1999-12 gives 2000-01-15.
        const Value bought = date(a.year + (a.month == 12 ? 1 : 0), a.month % 12 + 1, 15);
        if (Status st = w.addRow(kAlbumTable,
                                 {Value::longInt(id), text(a.title), text(a.artistKana), text(a.artist), text(a.genre),
                                  text(a.label), date(a.year, a.month, a.day), text(a.media), Value::integer(a.tracks),
                                  bought, yen(a.price), textOrNull(a.note)});
            !st)
            return st;
        // An album with tracks = 0 gets no track rows.
        for (std::int16_t n = 1; n <= a.tracks; ++n, ++song) {
            Value comment;
            // The first track always gets the lead-song comment, ahead of the every-fifth rule.
            // Other tracks keep the default Value.
            if (n == 1)
                comment = text("①リード曲");
            else if (song % 5 == 0)
                comment = text("お気に入り");
            if (Status st =
                    w.addRow(kTrackTable, {Value::longInt(id), Value::integer(n), text(songTitle(song)), comment});
                !st)
                return st;
        }
    }
    return {};
}

Status addAddresses(JetWriter& w)
{
    // IDs run 1 to 30, and every value is derived from the ID, so each run gives the same rows.
    for (std::uint32_t id = 1; id <= 30; ++id) {
        // Sixteen default-constructed values; for ID 13 only the first is replaced.
        std::vector<Value> row(16);
        row[0] = Value::longInt(static_cast<std::int32_t>(id));
        if (id != 13) {  // 13: every field empty but the ID
            // ID 2 gives surname 14 and given name 10.
            const std::size_t s = (id * 7) % kSurnames.size(), g = (id * 5) % kGivenNames.size();
            std::string address = kTowns[id % kTowns.size()];
            // ID 21 replaces the town with an address much longer than the others.
            if (id == 21)
                address =
                    "北海道虻田郡洞爺湖町洞爺湖温泉字ぽるとむ台一丁目二番地三号　ぽるとむレイクサイドガーデンマンション東棟"
                    "１２０３号室　㈱ぽるとむ北海道支社気付　髙橋様方";
            row[1] = text(zip(id * 37));
            row[2] = text(address);
            // The kana name uses an ASCII space and the kanji name a full-width one.
            row[3] = text(std::string(kKanaSurnames[s]) + " " + kKanaGiven[g]);
            row[4] = text(std::string(kSurnames[s].first) + "　" + kGivenNames[g].first);
            row[5] = text(phone(id * 11, id * 101));
            // Optional fields follow the ID: the mobile number is missing for multiples of 3 and
            // the e-mail for multiples of 4. The fax number appears only for multiples of 5, and
            // the work number and extension only for even IDs.
            row[6] = id % 3 == 0 ? Value::null()
                                 : text("090-" + std::to_string(1000 + id * 37) + "-" + std::to_string(2000 + id * 53));
            row[7] = id % 4 == 0 ? Value::null() : text("user" + std::to_string(id) + "@example.jp");
            row[8] = id % 5 == 0 ? text(phone(id * 11, id * 101 + 1)) : Value::null();
            row[9] = id % 2 == 0 ? text(phone(id * 17, id * 19)) : Value::null();
            row[10] = id % 2 == 0 ? text(std::to_string(100 + id)) : Value::null();
            row[11] = id % 6 == 0 ? text("年賀状：毎年送る") : Value::null();
            row[12] = id % 9 == 0 ? text("㈱ぽるとむ 営業部") : Value::null();
            // Only ID 21 fills the third spare field.
            row[13] = id == 21 ? text("転居予定あり。①新住所は追って連絡") : Value::null();
            row[14] = text(kKeys[id % kKeys.size()]);
            row[15] = id % 2 == 0 ? text(kKeys[(id / 2) % kKeys.size()]) : Value::null();
        }
        if (Status st = w.addRow(kAddressTable, row); !st)
            return st;
    }
    return {};
}

// Dates of the 30 entries: from 1999-08-20 on, 1999-09-05 and 2000-01-09 among them.
int entryDayOffset(std::uint32_t id) { return static_cast<int>(id) * 5 + (id >= 4 ? 1 : 0); }

Status addNotebook(JetWriter& w, std::string_view table, std::uint32_t longId, std::uint32_t emptyId,
                   const Value& emptyBody, bool withTime)
{
    // Each ID adds five days to this start, with one more from ID 4 on. So ID 1 falls on
    // 1999-08-25, ID 4 on 1999-09-10, and ID 28 would be 2000-01-08 without its pin.
    const double start = data::jetDateFromCivil(1999, 8, 20);
    for (std::uint32_t id = 1; id <= 30; ++id) {
        double day = start + entryDayOffset(id);
        if (id == 3)
            day = data::jetDateFromCivil(1999, 9, 5);
        if (id == 28)
            day = data::jetDateFromCivil(2000, 1, 9);
        if (withTime)
            day += (9.0 + static_cast<double>(id % 9)) / 24.0 + (id % 2 ? 0.5 / 24.0 : 0.0);
        Value body;
        // longId gets 160 sentences and emptyId the caller's empty value. The rest take 1 to 4
        // sentences, starting at an offset that includes the table name's byte length, so the
        // three tables differ.
        if (id == longId)
            body = Value::text("【長文】" + sentenceRun(id, 160));
        else if (id == emptyId)
            body = emptyBody;
        else
            body = Value::text(sentenceRun(id + table.size(), 1 + id % 4));
        // The second key is NULL for every third ID.
        const Value key2 = id % 3 == 0 ? Value::null() : text(kKeys[(id + 3) % kKeys.size()]);
        if (Status st = w.addRow(table,
                                 {Value::longInt(static_cast<std::int32_t>(id)), Value::dateTime(day),
                                  text(kTitles[(id + table.size()) % kTitles.size()]), text(kKeys[id % kKeys.size()]),
                                  key2, body});
            !st)
            return st;
    }
    return {};
}

}  // namespace

Status addSampleRows(JetWriter& w)
{
    // Schedule and memo get an empty text body, while the diary gets a NULL one.
    if (Status st = addNotebook(w, kScheduleTable, 10, 20, text(""), true); !st)
        return st;
    if (Status st = addNotebook(w, kMemoTable, 12, 8, text(""), false); !st)
        return st;
    if (Status st = addNotebook(w, kDiaryTable, 5, 15, Value::null(), false); !st)
        return st;
    if (Status st = addAddresses(w); !st)
        return st;
    return addAlbums(w);
}

Status addScaledRows(JetWriter& w, std::uint32_t rows, std::uint32_t seed)
{
    // One generator serves all tables, and its draws run in call order, so reordering the loops or
    // the values changes every later row.
    Rng rng(seed);
    const double start = data::jetDateFromCivil(1990, 1, 1);
    for (std::string_view table : {kScheduleTable, kMemoTable, kDiaryTable}) {
        for (std::uint32_t id = 1; id <= rows; ++id) {
            Value body = Value::text(sentenceRun(rng.below(kSentences.size()), 1 + rng.below(6)));
            // Multiples of 997 are checked first, so such an ID gets the long body even when it is
            // also a multiple of 101.
            if (id % 997 == 0)
                body = Value::text(sentenceRun(id, 120));  // now and then a body on a chain of pages
            else if (id % 101 == 0)
                body = rng.below(2) ? text("") : Value::null();
            const Value key2 = rng.below(3) == 0 ? Value::null() : text(rng.pick(kKeys));
            if (Status st = w.addRow(table,
                                     {Value::longInt(static_cast<std::int32_t>(id)),
                                      Value::dateTime(start + static_cast<double>(rng.below(20 * 365))),
                                      text(rng.pick(kTitles)), text(rng.pick(kKeys)), key2, body});
                !st)
                return st;
        }
    }
    for (std::uint32_t id = 1; id <= rows; ++id) {
        const std::size_t s = rng.below(kSurnames.size()), g = rng.below(kGivenNames.size());
        const std::uint32_t r = rng.next();
        // Keeps v with the given percent chance. v and the draws inside it are made before this
        // draw.
        auto maybe = [&](int percent, Value v) {
            return rng.below(100) < static_cast<std::size_t>(percent) ? std::move(v) : Value::null();
        };
        // Elements of a braced list are evaluated left to right, so the generator's draws for a
        // row keep a fixed order.
        std::vector<Value> row = {
            Value::longInt(static_cast<std::int32_t>(id)),
            text(zip(r)),
            text(std::string(rng.pick(kTowns)) + "　" + kSurnames[rng.below(kSurnames.size())].first + "ビル" +
                 std::to_string(1 + r % 12) + "階"),
            text(std::string(kKanaSurnames[s]) + " " + kKanaGiven[g]),
            text(std::string(kSurnames[s].first) + "　" + kGivenNames[g].first),
            text(phone(r, id)),
            maybe(90, text("090-" + std::to_string(1000 + r % 9000) + "-" + std::to_string(1000 + id % 9000))),
            maybe(80, text("user" + std::to_string(id) + "@example.jp")),
            maybe(50, text(phone(r + 1, id))),
            maybe(70, text(phone(r + 2, id + 7))),
            maybe(70, text(std::to_string(100 + r % 900))),
            maybe(60, text("年賀状：毎年送る。" + std::string(rng.pick(kSentences)))),
            maybe(40,
                  text(std::string(rng.pick(kLabels)) + " 営業部 " + kSurnames[rng.below(kSurnames.size())].first +
                       "様")),
            maybe(30, text(sentenceRun(rng.below(kSentences.size()), 1))),
            text(rng.pick(kKeys)),
            maybe(50, text(rng.pick(kKeys))),
        };
        if (Status st = w.addRow(kAddressTable, row); !st)
            return st;
    }
    for (std::uint32_t id = 1; id <= rows; ++id) {
        // Release falls within 20 * 365 days of 1990-01-01, purchase up to 399 days later, and the
        // price is 500 to 4499 yen.
        const double release = start + static_cast<double>(rng.below(20 * 365));
        if (Status st =
                w.addRow(kAlbumTable,
                         {Value::longInt(static_cast<std::int32_t>(id)), text(songTitle(rng.below(200)) + "・アルバム"),
                          text("ｱｰﾃｨｽﾄ " + std::to_string(rng.below(500))),
                          text("アーティスト" + std::to_string(rng.below(500))), text(rng.pick(kGenres)),
                          text(rng.pick(kLabels)), Value::dateTime(release), text(rng.pick(kMedia)), Value::integer(10),
                          Value::dateTime(release + static_cast<double>(rng.below(400))),
                          Value::currency(static_cast<std::int64_t>(500 + rng.below(4000)) * 10000),
                          rng.below(4) == 0 ? text("限定盤") : Value::null()});
            !st)
            return st;
    }
    // Ten tracks per album.
    for (std::uint32_t n = 0; n < rows; ++n) {
        // Track n goes to album n / 10 + 1 as track n % 10 + 1; for example, n = 23 is track 4 of
        // album 3. With only rows tracks in all, only the first albums receive any.
        if (Status st =
                w.addRow(kTrackTable,
                         {Value::longInt(static_cast<std::int32_t>(n / 10 + 1)),
                          Value::integer(static_cast<std::int16_t>(n % 10 + 1)), text(songTitle(rng.below(400))),
                          rng.below(5) == 0 ? text("お気に入り") : Value::null()});
            !st)
            return st;
    }
    return {};
}

Status writeSampleDatabase(const std::string& path, std::string_view password, std::uint32_t rowsPerTable,
                           jetwriter::Overwrite overwrite, std::uint32_t pageKey)
{
    // Only the page key is set, and the other options keep their defaults.
    auto writer = JetWriter::create({.pageKey = pageKey});
    if (!writer)
        return writer.error();
    if (Status st = addSampleTables(**writer); !st)
        return st;
    // A row count of 0 selects the hand-made rows.
    if (Status st = rowsPerTable ? addScaledRows(**writer, rowsPerTable) : addSampleRows(**writer); !st)
        return st;
    // Every table and row is in place before the file is written.
    return (*writer)->write(path, password, overwrite);
}

}  // namespace porutomu::tools::sampledb
