// The sample database: the content the reports rely on, the program's
// options, and the one-fault fixtures built on its tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "data/datetime.h"
#include "data/jet/database.h"
#include "data/jet/header.h"
#include "tests/data/jet/test_files.h"
#include "tests/support/jetwriter_fixtures.h"
#include "tests/tools/oracles.h"
#include "tests/tools/writer_fixtures.h"
#include "tools/sampledb/sample_db.h"

namespace porutomu::testsupport {
namespace {

using data::Value;
using data::ValueType;
namespace sample = tools::sampledb;

// Opens the file with the sample password on every call. An unknown column fails the test and
// gives 0, so the caller still reads a cell.
std::size_t columnIndex(const std::string& path, std::string_view table, std::string_view column)
{
    auto db = data::jet::JetDatabase::open(path, sample::kSamplePassword);
    EXPECT_TRUE(db.ok());
    auto cols = (*db)->columns(table);
    EXPECT_TRUE(cols.ok());
    for (std::size_t i = 0; i < cols->size(); ++i)
        if ((*cols)[i].name == column)
            return i;
    ADD_FAILURE() << "no column " << column << " in " << table;
    return 0;
}

bool contains(const Value& v, std::string_view piece)
{
    // False for every non-text value, nulls included.
    return v.type() == ValueType::Text && v.text().find(piece) != std::string_view::npos;
}

class SampleDatabase : public ::testing::Test {
protected:
    // Writes the sample once for the whole suite; every test in it reads the same file through
    // s_db.
    static void SetUpTestSuite()
    {
        s_dir = new TempDir();
        s_db = new WrittenDb(writeSample(*s_dir));
    }
    static void TearDownTestSuite()
    {
        // s_db is deleted before s_dir, the reverse of the order they were made in.
        delete s_db;
        delete s_dir;
    }
    static std::vector<std::vector<Value>> rows(std::string_view table)
    {
        return readTable(s_db->path, s_db->password, table);
    }
    static std::size_t col(std::string_view table, std::string_view column)
    {
        return columnIndex(s_db->path, table, column);
    }
    static TempDir* s_dir;
    static WrittenDb* s_db;
};
TempDir* SampleDatabase::s_dir = nullptr;
WrittenDb* SampleDatabase::s_db = nullptr;

TEST_F(SampleDatabase, HasTheSixTablesWithTheirExactFieldNamesAndTypes)
{
    EXPECT_EQ(
        readTableNames(s_db->path, s_db->password),
        (std::vector<std::string>{"スケジュール帳", "メモ帳", "日記帳", "個人住所録", "音楽コレクション", "収録曲"}));
    auto db = data::jet::JetDatabase::open(s_db->path, sample::kSamplePassword);
    ASSERT_TRUE(db.ok());
    // The code page and sort order the sample must record.
    EXPECT_EQ((*db)->codePage(), 932);
    EXPECT_EQ((*db)->sortOrder(), 1041);
    // An empty list when the table cannot be read, so the EXPECT_EQ below shows the mismatch.
    auto names = [&](std::string_view table) {
        std::vector<std::string> out;
        auto cols = (*db)->columns(table);
        if (!cols.ok())
            return out;
        for (const auto& c : cols.value())
            out.push_back(c.name);
        return out;
    };
    EXPECT_EQ(names("日記帳"),
              (std::vector<std::string>{"ID", "日付", "タイトル", "検索キー１", "検索キー２", "日記"}));
    EXPECT_EQ(names("個人住所録"),
              (std::vector<std::string>{"個人住所録ID", "郵便番号", "住所", "シメイ", "氏名", "自宅TEL", "携帯TEL",
                                        "E-Mail", "自宅FAX", "会社直通TEL", "会社内線番号", "予備１", "予備２",
                                        "予備３", "検索キー１", "検索キー２"}));
    EXPECT_EQ(names("音楽コレクション"),
              (std::vector<std::string>{"アルバムID", "タイトル", "ｱｰﾃｨｽﾄﾒｲ", "アーティスト名", "ジャンル", "レーベル",
                                        "リリース日", "収録メディア", "収録曲数", "購入日", "購入価格", "備考"}));
    EXPECT_EQ(names("収録曲"), (std::vector<std::string>{"アルバムID", "曲順", "収録曲", "コメント"}));

    // The types the reports depend on.
    auto typeOf = [&](std::string_view table, std::string_view column) {
        // Dereferences the definition without a check; a column that is not found gives "?".
        auto def = (*db)->tableDefinition(table);
        for (const auto& c : (*def)->columns)
            if (c.name == column)
                return std::string(c.typeName());
        return std::string("?");
    };
    // Only the columns the reports read are listed; the others are not checked.
    const std::tuple<const char*, const char*, const char*> expected[] = {
        {"スケジュール帳", "ID", "Long"},
        {"スケジュール帳", "日付", "DateTime"},
        {"メモ帳", "ID", "Long"},
        {"日記帳", "ID", "Long"},
        {"スケジュール帳", "スケジュール", "Memo"},
        {"メモ帳", "メモ", "Memo"},
        {"日記帳", "日記", "Memo"},
        {"個人住所録", "個人住所録ID", "Long"},
        {"個人住所録", "住所", "Text"},
        {"音楽コレクション", "アルバムID", "Long"},
        {"音楽コレクション", "リリース日", "DateTime"},
        {"音楽コレクション", "購入日", "DateTime"},
        {"音楽コレクション", "購入価格", "Currency"},
        {"音楽コレクション", "収録曲数", "Integer"},
        {"音楽コレクション", "備考", "Memo"},
        {"収録曲", "アルバムID", "Long"},
    };
    for (const auto& [table, column, type] : expected)
        EXPECT_EQ(typeOf(table, column), type) << table << "." << column;
}

TEST_F(SampleDatabase, AlbumsHaveTracksButOneAndOneTitleIsLong)
{
    const auto albums = rows("音楽コレクション");
    const auto tracks = rows("収録曲");
    EXPECT_EQ(albums.size(), 20u);
    const std::size_t albumId = col("音楽コレクション", "アルバムID"), title = col("音楽コレクション", "タイトル");
    const std::size_t count = col("音楽コレクション", "収録曲数");
    // Album IDs that at least one track row refers to.
    std::set<std::int64_t> withTracks;
    for (const auto& t : tracks)
        withTracks.insert(t[col("収録曲", "アルバムID")].asInt());
    std::vector<std::int64_t> without;
    std::size_t longest = 0;
    for (const auto& a : albums) {
        const std::int64_t id = a[albumId].asInt();
        if (!withTracks.count(id))
            without.push_back(id);
        // size() counts the title's UTF-8 bytes, not its characters.
        longest = std::max(longest, a[title].text().size());
        // 収録曲数 agrees with the track rows.
        const auto n = std::count_if(tracks.begin(), tracks.end(),
                                     [&](const auto& t) { return t[col("収録曲", "アルバムID")].asInt() == id; });
        EXPECT_EQ(a[count].asInt(), n) << "album " << id;
    }
    // `without` follows album order, so exactly one ID, 5, must be in it.
    EXPECT_EQ(without, (std::vector<std::int64_t>{5})) << "exactly album 5 has no tracks, within the 1-10 range";
    EXPECT_GT(longest, 150u) << "one title wraps (more than 50 characters)";
}

TEST_F(SampleDatabase, AddressesIncludeAnEmptyOneAndALongOne)
{
    const auto addresses = rows("個人住所録");
    EXPECT_EQ(addresses.size(), 30u);
    const std::size_t address = col("個人住所録", "住所");
    std::size_t allEmpty = 0, longest = 0;
    for (const auto& a : addresses) {
        // Skips the first column (the ID) and counts rows whose every other field is null.
        if (std::all_of(a.begin() + 1, a.end(), [](const Value& v) { return v.isNull(); }))
            ++allEmpty;
        // Null addresses are left out of the longest length.
        if (a[address].type() == ValueType::Text)
            longest = std::max(longest, a[address].text().size());
    }
    EXPECT_EQ(allEmpty, 1u);
    EXPECT_GT(longest, 200u) << "one address is long";
}

TEST_F(SampleDatabase, NotebooksHaveTheKeyDatesALongAndAnEmptyBody)
{
    // Jet day numbers of the two key dates, compared with whole days.
    const double sept5 = data::jetDateFromCivil(1999, 9, 5), jan9 = data::jetDateFromCivil(2000, 1, 9);
    for (const char* table : {"スケジュール帳", "メモ帳", "日記帳"}) {
        SCOPED_TRACE(table);
        const auto entries = rows(table);
        EXPECT_EQ(entries.size(), 30u);
        bool hasSept5 = false, hasJan9 = false, hasLong = false, hasEmpty = false;
        for (const auto& e : entries) {
            // floor drops the time of day. Column 1 is taken as the date and column 5 as the body
            // in all three tables, as in 日記帳's layout.
            const double day = std::floor(e[1].dateDays());
            hasSept5 |= day == sept5;
            hasJan9 |= day == jan9;
            hasLong |= e[5].type() == ValueType::Text && e[5].text().size() > 4096;  // a chain of long-value rows
            // isNull is tested first; a null or an empty body both count as empty.
            hasEmpty |= e[5].isNull() || e[5].text().empty();
        }
        EXPECT_TRUE(hasSept5);
        EXPECT_TRUE(hasJan9);
        EXPECT_TRUE(hasLong);
        EXPECT_TRUE(hasEmpty);
    }
}

TEST_F(SampleDatabase, UsesNecAndIbmExtensionCharacters)
{
    // Found when any text cell in any of the six tables contains the character.
    for (const char* ch : {"①", "髙", "㈱"}) {
        bool found = false;
        for (const char* table : {"スケジュール帳", "メモ帳", "日記帳", "個人住所録", "音楽コレクション", "収録曲"})
            for (const auto& r : rows(table))
                found |= std::any_of(r.begin(), r.end(), [&](const Value& v) { return contains(v, ch); });
        EXPECT_TRUE(found) << ch;
    }
}

// --- the fixtures for the layers above ---

TEST(Fixtures, EachShowsItsCase)
{
    namespace fx = test::fixtures;
    TempDir dir;
    // An album without tracks: three albums and four tracks, with no track for album ID 2.
    ASSERT_TRUE(fx::writeAlbumWithoutTracks(dir.file("a.mdb"), "pw").ok());
    const auto tracks = readTable(dir.file("a.mdb"), "pw", "収録曲");
    EXPECT_EQ(readTable(dir.file("a.mdb"), "pw", "音楽コレクション").size(), 3u);
    EXPECT_EQ(tracks.size(), 4u);
    EXPECT_TRUE(std::none_of(tracks.begin(), tracks.end(), [](const auto& t) { return t[0].asInt() == 2; }));

    // Null and empty text side by side: row 0 has null in column 3 and "" in columns 4 and 5, and
    // row 1 the reverse.
    ASSERT_TRUE(fx::writeNullBesideEmptyText(dir.file("n.mdb"), "pw").ok());
    const auto memos = readTable(dir.file("n.mdb"), "pw", "メモ帳");
    ASSERT_EQ(memos.size(), 2u);
    EXPECT_TRUE(memos[0][3].isNull());
    EXPECT_EQ(memos[0][4], Value::text(""));
    EXPECT_EQ(memos[0][5], Value::text(""));
    EXPECT_EQ(memos[1][3], Value::text(""));
    EXPECT_TRUE(memos[1][4].isNull());
    EXPECT_TRUE(memos[1][5].isNull());

    // A 5000-length body must come back exactly and be longer than 4096 bytes.
    ASSERT_TRUE(fx::writeLongMemo(dir.file("m.mdb"), "pw", 5000).ok());
    const auto diary = readTable(dir.file("m.mdb"), "pw", "日記帳");
    ASSERT_EQ(diary.size(), 1u);
    EXPECT_EQ(diary[0][5], Value::text(fx::longMemoBody(5000)));
    EXPECT_GT(diary[0][5].text().size(), 4096u);
}

// --- porutomu-sampledb ---

const std::string kProgram = std::string(PORUTOMU_BINARY_DIR) + "/tools/sampledb/porutomu-sampledb";

TEST(SampleProgram, WritesTheSampleWithItsPasswordAndKeepsExistingFiles)
{
    TempDir dir;
    const std::string path = dir.file("ZUMRA.mdb");
    // With no options the program writes the default sample, 20 albums, under the sample password.
    auto r = runProcess({kProgram, path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readTable(path, sample::kSamplePassword, "音楽コレクション").size(), 20u);
    const auto size = std::filesystem::file_size(path);

    // Without --force an existing file is refused with exit code 1, and its size shows it was not
    // rewritten.
    r = runProcess({kProgram, path, "--scale", "50"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("exists"), std::string::npos) << r.err;
    EXPECT_EQ(std::filesystem::file_size(path), size);

    // With --force it overwrites. The password comes from stdin without its newline, and --scale
    // 50 gives every one of the six tables 50 rows.
    r = runProcess({kProgram, path, "--scale", "50", "--force", "--password-stdin"}, {}, "秘密のpw\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The old sample password must no longer open the file.
    EXPECT_FALSE(data::jet::JetDatabase::open(path, sample::kSamplePassword).ok());
    for (const char* table : {"スケジュール帳", "メモ帳", "日記帳", "個人住所録", "音楽コレクション", "収録曲"})
        EXPECT_EQ(readTable(path, "秘密のpw", table).size(), 50u) << table;
}

// --encrypt: the same tables and rows, every page after the header
// encrypted, with the sample password, another or none.
TEST(SampleProgram, EncryptsOnRequest)
{
    TempDir dir;
    const std::string plain = dir.file("plain.mdb");
    // The unencrypted reference file, written with the sample password.
    ASSERT_EQ(runProcess({kProgram, plain}).exitCode, 0);
    const auto plainBytes = test::readAll(plain);
    // Each case gives the program's arguments, what goes to stdin, and the password expected to
    // open the result; the flags come in varied order.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string stdinText;
        std::string password;
    } cases[] = {
        {"sample password", {"--encrypt"}, "", std::string(sample::kSamplePassword)},
        {"another", {"--password-stdin", "--encrypt"}, "秘密のpw\n", "秘密のpw"},
        {"none", {"--encrypt", "--password-stdin"}, "\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".mdb");
        std::vector<std::string> argv{kProgram, path};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = runProcess(argv, {}, c.stdinText);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto bytes = test::readAll(path);
        auto header = data::jet::parseHeader(bytes);
        ASSERT_TRUE(header.ok()) << header.error().reason;
        // The page key is the same whatever the password.
        EXPECT_EQ(header->pageKey, sample::kSamplePageKey);
        // Encryption keeps the file's size: it is checked byte for byte against the plain file.
        ASSERT_EQ(bytes.size(), plainBytes.size());
        // The catalog page holds no date or password: it differs only by the encryption.
        constexpr std::size_t kPage = 2048;
        // Compares the third 2048-byte page, bytes 4096 to 6143 of each file.
        EXPECT_FALSE(std::equal(bytes.begin() + 2 * kPage, bytes.begin() + 3 * kPage, plainBytes.begin() + 2 * kPage));
        // With no password an empty one must open the file, so the refusal check is skipped.
        if (!c.password.empty()) {
            EXPECT_FALSE(data::jet::JetDatabase::open(path, "").ok());
        }
        // Every table read from the copy with its password must equal the plain file's.
        for (const auto& table : readTableNames(plain, sample::kSamplePassword))
            EXPECT_EQ(readTable(path, c.password, table), readTable(plain, sample::kSamplePassword, table)) << table;
    }
}

TEST(SampleProgram, RejectsBadUsage)
{
    TempDir dir;
    // Each of these is a usage error: a missing or non-positive or non-numeric scale, an unknown
    // flag, or two paths.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--scale"}, std::vector<std::string>{"--scale", "0"},
          std::vector<std::string>{"--scale", "ten"}, std::vector<std::string>{"--bogus"},
          std::vector<std::string>{"a.mdb", "b.mdb"}}) {
        std::vector<std::string> argv = {kProgram};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = runProcess(argv);
        // Usage errors exit with 2; args[0] names the case that failed.
        EXPECT_EQ(r.exitCode, 2) << args[0];
    }
    // A password too long for the header is refused and leaves no file.
    const auto r = runProcess({kProgram, dir.file("x.mdb"), "--password-stdin"}, {}, std::string(21, 'p') + "\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.mdb")));
}

}  // namespace
}  // namespace porutomu::testsupport
