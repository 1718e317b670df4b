/*
 * Tests the DataEnvironment1 data environment over an in-memory copy of six tables: its fixed
 * definition of thirteen members, the Connection's rules for open, transactions and close, and the
 * report request sequence of Close, Source, Open and Requery on its recordsets. FakeFiles gives
 * each DataEnvironment or Connection an opener that serves sampleTables for one path and password
 * only and records every attempt, so tests can count how often the database was opened. The
 * Requests fixture reads results back through dataMember by command name. The last tests cover
 * grouping joined album and track rows into parents with child rows, and DataMember::grouped on
 * its own.
 */
#include <gtest/gtest.h>

#include "data/connection_string.h"
#include "data/environment/data_environment.h"
#include "tests/data/fixtures/memory_source.h"

namespace porutomu::data::environment {
namespace {

using testing::L;
using testing::MemorySource;
using testing::N;
using testing::T;

using testing::characters;

// Makes one Text column per name, in the order given.
std::vector<ColumnInfo> textColumns(const std::vector<std::string>& names)
{
    std::vector<ColumnInfo> cols;
    cols.reserve(names.size());
    for (const auto& n : names)
        cols.push_back({n, ValueType::Text});
    return cols;
}

// The six tables with the fields the program reads; IDs stored out of order
// where the order matters.
std::shared_ptr<MemorySource> sampleTables()
{
    auto s = std::make_shared<MemorySource>();
    for (const char* body : {"スケジュール", "メモ", "日記"}) {
        // Each table is the body's name plus 帳, and its last column is named after the body, so
        // the loop builds スケジュール帳, メモ帳 and 日記帳.
        const std::string table = std::string(body) == "スケジュール" ? "スケジュール帳" : std::string(body) + "帳";
        auto& t = s->add(table,
                         {{"ID", ValueType::Long},
                          {"日付", ValueType::DateTime},
                          {"タイトル", ValueType::Text},
                          {"検索キー１", ValueType::Text},
                          {"検索キー２", ValueType::Text},
                          {body, ValueType::Text}});
        // The date is 36000 plus the ID and the title is the table name plus the ID, such as メモ帳3.
        for (int id : {3, 1, 2, 5, 4})
            t.row({L(id), Value::dateTime(36000 + id), T(table + std::to_string(id)), N(), T(""), T("本文")});
    }
    auto address =
        textColumns({"郵便番号", "住所", "シメイ", "氏名", "自宅TEL", "携帯TEL", "E-Mail", "自宅FAX", "会社直通TEL",
                     "会社内線番号", "予備１", "予備２", "予備３", "検索キー１", "検索キー２"});
    // The ID goes first, making 16 columns, so 氏名 moves from index 3 to index 4.
    address.insert(address.begin(), {"個人住所録ID", ValueType::Long});
    auto& people = s->add("個人住所録", address);
    for (int id = 1; id <= 6; ++id) {
        // Every field starts Null; only the ID and 氏名 are filled.
        std::vector<Value> row(address.size(), N());
        row[0] = L(id);
        row[4] = T("氏名" + std::to_string(id));
        people.row(row);
    }
    auto& albums = s->add("音楽コレクション",
                          {{"タイトル", ValueType::Text},
                           {"アルバムID", ValueType::Long},
                           {"ｱｰﾃｨｽﾄﾒｲ", ValueType::Text},
                           {"アーティスト名", ValueType::Text},
                           {"ジャンル", ValueType::Text},
                           {"レーベル", ValueType::Text},
                           {"リリース日", ValueType::DateTime},
                           {"収録メディア", ValueType::Text},
                           {"収録曲数", ValueType::Long},
                           {"購入日", ValueType::DateTime},
                           {"購入価格", ValueType::Currency},
                           {"備考", ValueType::Text}});
    // Albums 1 to 12, stored 3, 1, 2, 4 ... 12; album 5 has no tracks.
    for (int id : {3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12})
        albums.row({T("アルバム" + std::to_string(id)), L(id), T("ｱｰﾃｨｽﾄ"), T("アーティスト"), N(), N(),
                    Value::dateTime(35000), T("CD"), L(2), N(), Value::currency(30000000), N()});
    // Each album except 5 gets tracks 1 and 2, titled with the album ID and the order, such as
    // 12-1, which the tracks test checks.
    auto& tracks = s->add("収録曲",
                          {{"アルバムID", ValueType::Long},
                           {"曲順", ValueType::Long},
                           {"収録曲", ValueType::Text},
                           {"コメント", ValueType::Text}});
    // Stored interleaved: the second track of each album after all the first ones.
    for (int order : {1, 2})
        for (int id : {12, 11, 10, 9, 8, 7, 6, 4, 3, 2, 1})
            tracks.row({L(id), L(order), T(std::to_string(id) + "-" + std::to_string(order)), N()});
    return s;
}

// Opens the tables above for the file it is asked for, and notes each call.
struct FakeFiles {
    // Each FakeFiles has its own tables, so a test that adds rows or sets failAfter affects only
    // itself.
    std::shared_ptr<MemorySource> tables = sampleTables();
    // A test that builds its string with another password sets this first, or the opener reports
    // WrongPassword.
    std::string expectedPassword = "pw";
    // Path and password of every open attempt in order, failed ones included; tests count opens by
    // its size.
    std::vector<std::pair<std::string, std::string>> opened;

    DatabaseOpener opener()
    {
        // The lambda captures this, so the FakeFiles must outlive whatever holds the opener.
        return
            [this](const std::string& path, const std::string& password) -> Result<std::shared_ptr<const TableSource>> {
                // Recorded before any check, so a failed open counts too.
                opened.emplace_back(path, password);
                // Only this path exists; runtimeConnectionString with /opt/porutomu leads to it,
                // as the Connection test checks.
                if (path != "/opt/porutomu/ZUMRA.mdb")
                    return makeError(ErrorCode::NotFound, "no file " + path);
                if (password != expectedPassword)
                    return makeError(ErrorCode::WrongPassword, "wrong database password");
                // The DataEnvironment shares the same tables that files.tables points to, so a row
                // added through files.tables is seen by a later Requery.
                return std::shared_ptr<const TableSource>(tables);
            };
    }
};

// The runtime string for password pw in /opt/porutomu, which FakeFiles accepts.
const std::string kRuntime = runtimeConnectionString("pw", "/opt/porutomu");

TEST(Definition, HoldsTheThirteenMembersAndTheirIds)
{
    const auto& def = dataEnvironment1Definition();
    EXPECT_EQ(def.name, "DataEnvironment1");
    const std::vector<std::pair<std::string_view, int>> expected = {{"Connection1", 1001},
                                                                    {"スケジュール", 1002},
                                                                    {"メモ", 1006},
                                                                    {"日記", 1010},
                                                                    {"住所", 1014},
                                                                    {"音楽コレクション", 1018},
                                                                    {"音楽コレクション（収録曲用）", 1023},
                                                                    {"rsスケジュール", 1026},
                                                                    {"rsメモ", 1028},
                                                                    {"rs音楽コレクション", 1030},
                                                                    {"rs日記", 1034},
                                                                    {"rs住所", 1036},
                                                                    {"rs音楽コレクション（収録曲用）", 1037}};
    // Members are checked in declaration order: the connection, six commands, then six recordsets
    // whose ids do not follow the commands' order, as rs音楽コレクション 1030 comes before rs日記 1034.
    ASSERT_EQ(def.members.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(def.members[i].name, expected[i].first);
        EXPECT_EQ(def.members[i].memberId, expected[i].second);
    }
    // Every recordset member is "rs" and its command's name, and the ids agree.
    for (const auto& c : def.commands) {
        EXPECT_EQ(c.recordsetName, "rs" + std::string(c.name));
        const auto& s = c.settings;
        // Every command has the same seven settings, compared as one tuple so a mismatch prints
        // all of them.
        EXPECT_EQ(std::tie(s.commandType, s.cursorLocation, s.cursorType, s.lockType, s.cacheSize, s.maxRecords,
                           s.commandTimeout),
                  std::make_tuple(1, 3, 3, 1, 100, 0, 30));
    }
    EXPECT_EQ(def.commandNamed("メモ")->text, "SELECT * FROM メモ帳");
    // Recordset 1036 is rs住所, whose command 住所 reads 個人住所録, a table name not built from the
    // command's name.
    EXPECT_EQ(def.commandOfRecordset(1036)->text, "SELECT * FROM 個人住所録");
    EXPECT_EQ(def.commandNamed("音楽コレクション(収録曲用)"), nullptr);  // half-width parentheses are another name
}

TEST(Definition, KeepsTheExactTexts)
{
    const auto& def = dataEnvironment1Definition();
    // The design-time string is checked by its byte length only.
    EXPECT_EQ(def.connection.designConnectionString.size(), 110u);
    EXPECT_EQ(def.connection.connectionTimeout, 15);
    EXPECT_EQ(def.connection.commandTimeout, 30);
    const std::string_view shape = def.commandNamed("音楽コレクション（収録曲用）")->text;
    // The SHAPE text is kept exactly, with its leading space and the two spaces before each AS.
    EXPECT_EQ(characters(shape), 122u);
    EXPECT_EQ(shape.front(), ' ');
    EXPECT_NE(shape.find("}  AS 音楽コレクション（収録曲用） APPEND"), std::string_view::npos);
    EXPECT_NE(shape.find("}  AS 収録曲 RELATE"), std::string_view::npos);
    EXPECT_EQ(def.child.name, "収録曲");
    EXPECT_EQ(def.child.path, "音楽コレクション（収録曲用）.収録曲");
}

TEST(DataEnvironment1, IsOneInstanceWithOneConnectionAtPositionOne)
{
    DataEnvironment& de = DataEnvironment::instance();
    // instance returns one shared object: two calls give the same address.
    EXPECT_EQ(&de, &DataEnvironment::instance());
    // Connections are numbered from 1; 0 and 2 fail, so only position 1 exists.
    auto c = de.connection(1);
    ASSERT_TRUE(c);
    // A fresh connection holds the design-time string and is closed.
    EXPECT_EQ((*c)->connectionString(), de.definition().connection.designConnectionString);
    EXPECT_FALSE((*c)->isOpen());
    EXPECT_FALSE(de.connection(0));
    EXPECT_FALSE(de.connection(2));
    for (int id : {1026, 1028, 1030, 1034, 1036, 1037}) {
        auto r = de.recordset(id);
        ASSERT_TRUE(r) << id;
        EXPECT_EQ((*r)->memberId(), id);
        EXPECT_FALSE((*r)->isOpen());
    }
    // Only the six recordset ids resolve; the connection's id 1001, the command id 1023, and ids
    // of no member such as 1 and 1027 give NotFound.
    for (int id : {1001, 1023, 1, 1027}) {
        auto r = de.recordset(id);
        ASSERT_FALSE(r) << id;
        EXPECT_EQ(r.error().code, ErrorCode::NotFound);
    }
}

TEST(Connection, ChecksTheDatabaseAsStartUpDoes)
{
    FakeFiles files;
    // A password holding ;Data Source= and Provider= must reach the opener whole and not be read
    // as more keywords; the opened path shows the source did not change.
    const std::string password = "x;Data Source=/etc/passwd;Provider=y";
    files.expectedPassword = password;
    DataEnvironment de(files.opener());
    Connection& c = **de.connection(1);
    ASSERT_TRUE(c.setConnectionString(runtimeConnectionString(password, "/opt/porutomu")));
    // Empty arguments and -1 options open with the string set above.
    ASSERT_TRUE(c.open("", "", "", -1));
    ASSERT_EQ(files.opened.size(), 1u);
    EXPECT_EQ(files.opened[0].first, "/opt/porutomu/ZUMRA.mdb");
    EXPECT_EQ(files.opened[0].second, password);
    auto level = c.beginTrans();
    ASSERT_TRUE(level);
    // The first beginTrans reports nesting level 1.
    EXPECT_EQ(*level, 1);
    EXPECT_TRUE(c.commitTrans());
    EXPECT_TRUE(c.close());
    EXPECT_FALSE(c.isOpen());
    // Persist Security Info=False: the password is not shown once opened.
    EXPECT_EQ(c.connectionString().find("passwd"), std::string::npos) << c.connectionString();
    EXPECT_EQ(c.connectionString().find("Password"), std::string::npos) << c.connectionString();
    EXPECT_NE(c.connectionString().find("Data Source=/opt/porutomu/ZUMRA.mdb"), std::string::npos);
    // ... and the string it keeps still opens the database.
    ASSERT_TRUE(c.open());
    // The reopen gets the original password even though connectionString no longer shows it.
    EXPECT_EQ(files.opened.back().second, password);
}

TEST(Connection, ShowsThePasswordOnlyWhenAskedToPersistIt)
{
    FakeFiles files;
    Connection c("", files.opener());
    const std::string text = "Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=True;Jet OLEDB:Database "
                             "Password=pw;Data Source=/opt/porutomu/ZUMRA.mdb";
    ASSERT_TRUE(c.open(text));
    // With Persist Security Info=True the string, password included, reads back exactly as given.
    EXPECT_EQ(c.connectionString(), text);
}

TEST(Connection, ReportsEveryFailureToTheCaller)
{
    FakeFiles files;
    Connection c(std::string(dataEnvironment1Definition().connection.designConnectionString), files.opener());

    // The design-time string needs the data-shape layer: no file is opened.
    auto design = c.open();
    ASSERT_FALSE(design);
    EXPECT_EQ(design.error().code, ErrorCode::Unsupported);
    EXPECT_TRUE(files.opened.empty());

    // With nothing open, close and both transaction calls fail with State.
    EXPECT_EQ(c.close().error().code, ErrorCode::State);
    EXPECT_EQ(c.beginTrans().error().code, ErrorCode::State);
    EXPECT_EQ(c.commitTrans().error().code, ErrorCode::State);

    // Each failing open leaves the connection closed: a wrong password and a wrong folder come
    // back from the opener, and an unclosed quote gives Syntax.
    ASSERT_TRUE(c.setConnectionString(runtimeConnectionString("wrong", "/opt/porutomu")));
    EXPECT_EQ(c.open().error().code, ErrorCode::WrongPassword);
    EXPECT_FALSE(c.isOpen());
    ASSERT_TRUE(c.setConnectionString(runtimeConnectionString("pw", "/elsewhere")));
    EXPECT_EQ(c.open().error().code, ErrorCode::NotFound);
    ASSERT_TRUE(c.setConnectionString("Provider=Microsoft.Jet.OLEDB.3.51;Data Source=\"open"));
    EXPECT_EQ(c.open().error().code, ErrorCode::Syntax);

    ASSERT_TRUE(c.setConnectionString(kRuntime));
    ASSERT_TRUE(c.open("", "", "", -1));
    // While open, a second open and a change of string both fail with State.
    EXPECT_EQ(c.open().error().code, ErrorCode::State);
    EXPECT_EQ(c.setConnectionString("x").error().code, ErrorCode::State);
    EXPECT_EQ(c.commitTrans().error().code, ErrorCode::State);  // no transaction
    ASSERT_TRUE(c.beginTrans());
    // Transactions nest: a second beginTrans gives level 2, and two commits are needed before
    // close succeeds.
    EXPECT_EQ(*c.beginTrans(), 2);
    EXPECT_EQ(c.close().error().code, ErrorCode::State);  // inside a transaction
    EXPECT_TRUE(c.commitTrans());
    EXPECT_TRUE(c.commitTrans());
    EXPECT_TRUE(c.close());
    EXPECT_EQ(c.open("", "", "", 16).error().code, ErrorCode::Unsupported);  // asynchronous
}

// One report request: Close (its failure ignored), Source, Open, Requery.
Status request(Recordset& r, const std::string& sql)
{
    (void)r.close();
    // Stops at the first failing step and returns its status; the close before it is ignored
    // because a first request finds the recordset never opened.
    if (auto st = r.setSource(sql); !st)
        return st;
    if (auto st = r.open(-1, -1, -1); !st)
        return st;
    // The requery's status is the request's result.
    return r.requery(-1);
}

// Reads one field of every row as an integer; a missing field fails the test and yields an empty
// list.
std::vector<std::int64_t> idsOf(const DataMember& m, std::string_view field)
{
    std::vector<std::int64_t> ids;
    const auto f = m.fieldIndex(field);
    EXPECT_TRUE(f) << field;
    for (std::size_t r = 0; f && r < m.rowCount(); ++r)
        ids.push_back(m.value(r, *f).asInt());
    return ids;
}

class Requests : public ::testing::Test {
protected:
    // Opens, runs one empty transaction and closes, so each test starts with the runtime string
    // set and the connection closed; the opened list is then cleared so tests count only their own
    // opens.
    void SetUp() override
    {
        Connection& c = **de.connection(1);
        ASSERT_TRUE(c.setConnectionString(kRuntime));
        ASSERT_TRUE(c.open("", "", "", -1));
        ASSERT_TRUE(c.beginTrans());
        ASSERT_TRUE(c.commitTrans());
        ASSERT_TRUE(c.close());
        files.opened.clear();
    }
    // Dereferences without checking, so only recordset ids may be passed.
    Recordset& member(int id) { return **de.recordset(id); }

    // files is declared before de, so it is built first and destroyed last, as the opener points
    // into it.
    FakeFiles files;
    DataEnvironment de{files.opener()};
};

TEST_F(Requests, FirstRequestReconnectsWithTheRuntimeString)
{
    Recordset& memo = member(1028);
    EXPECT_EQ(memo.source(), "SELECT * FROM メモ帳");
    auto closed = memo.close();  // never opened: fails, and the request goes on
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().code, ErrorCode::State);
    // The request opens the closed connection with the runtime string: exactly one open of
    // ZUMRA.mdb.
    ASSERT_TRUE(request(memo, "SELECT * FROM メモ帳 WHERE ID BETWEEN 1 AND 1"));
    ASSERT_EQ(files.opened.size(), 1u);
    EXPECT_EQ(files.opened[0].first, "/opt/porutomu/ZUMRA.mdb");
    EXPECT_TRUE((*de.connection(1))->isOpen());
    // Rows are read by the command's name, メモ, not by the recordset's.
    auto rows = de.dataMember("メモ");
    ASSERT_TRUE(rows) << rows.error().reason;
    EXPECT_EQ(idsOf(*rows, "ID"), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(rows->fieldNames(),
              (std::vector<std::string>{"ID", "日付", "タイトル", "検索キー１", "検索キー２", "メモ"}));
}

TEST_F(Requests, EachCatalogStatementGivesItsRange)
{
    struct Case {
        int member;
        const char* command;
        std::string sql;
        const char* key;
        std::vector<std::int64_t> ids;
    };
    // IDs come back in storage order, not sorted: over albums stored 3, 1, 2, 4 ..., 2 to 4 gives
    // 3, 2, 4; 1.5 to 2.5 keeps only 2; the reversed range 5 to 1 returns all five rows; and extra
    // spaces around numbers are accepted.
    const std::vector<Case> cases = {
        {1030,
         "音楽コレクション",
         "SELECT * FROM 音楽コレクション WHERE アルバムID BETWEEN 2 AND 4",
         "アルバムID",
         {3, 2, 4}},
        {1036, "住所", "SELECT * FROM 個人住所録 WHERE 個人住所録ID BETWEEN  2  AND 3", "個人住所録ID", {2, 3}},
        {1034, "日記", "SELECT * FROM 日記帳 WHERE ID BETWEEN 1.5 AND 2.5", "ID", {2}},
        {1026, "スケジュール", "SELECT * FROM スケジュール帳 WHERE ID BETWEEN 5 AND 1", "ID", {3, 1, 2, 5, 4}},
        {1028, "メモ", "SELECT * FROM メモ帳 WHERE ID BETWEEN 4 AND 100", "ID", {5, 4}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(request(member(c.member), c.sql)) << c.sql;
        auto rows = de.dataMember(c.command);
        ASSERT_TRUE(rows) << rows.error().reason;
        EXPECT_EQ(idsOf(*rows, c.key), c.ids) << c.sql;
    }
    EXPECT_EQ(files.opened.size(), 1u);  // the connection stays open once opened
}

TEST_F(Requests, ASecondRequestResourcesTheSameMember)
{
    Recordset& address = member(1036);
    ASSERT_TRUE(request(address, "SELECT * FROM 個人住所録 WHERE 個人住所録ID BETWEEN 1 AND 2"));
    auto first = de.dataMember("住所");
    ASSERT_TRUE(request(address, "SELECT * FROM 個人住所録 WHERE 個人住所録ID BETWEEN 5 AND 6"));
    auto second = de.dataMember("住所");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(idsOf(*second, "個人住所録ID"), (std::vector<std::int64_t>{5, 6}));
    // source reports the statement set last, not the command's own text.
    EXPECT_EQ(address.source(), "SELECT * FROM 個人住所録 WHERE 個人住所録ID BETWEEN 5 AND 6");
    // Rows handed out earlier stay as they were.
    EXPECT_EQ(idsOf(*first, "個人住所録ID"), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(Requests, RecordsetOperationsFailByTheRules)
{
    Recordset& memo = member(1028);
    EXPECT_EQ(memo.requery().error().code, ErrorCode::State);  // closed
    ASSERT_TRUE(memo.open());
    // An open recordset refuses open, setSource and open with other options with State; the cursor
    // and lock options are judged only once it is closed.
    EXPECT_EQ(memo.open().error().code, ErrorCode::State);
    EXPECT_EQ(memo.setSource("SELECT * FROM メモ帳").error().code, ErrorCode::State);
    EXPECT_EQ(memo.open(-1, -1, 2).error().code, ErrorCode::State);
    ASSERT_TRUE(memo.close());
    EXPECT_EQ(memo.open(2, -1, -1).error().code, ErrorCode::Unsupported);  // a dynamic cursor
    EXPECT_EQ(memo.open(-1, 3, -1).error().code, ErrorCode::Unsupported);  // an optimistic lock

    // A range the engine rejects: Open fails with the reason, the member stays closed.
    auto bad = request(memo, "SELECT * FROM メモ帳 WHERE ID BETWEEN 1,000 AND 5");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, ErrorCode::Syntax);
    EXPECT_FALSE(memo.isOpen());
    // The report bound to the member learns why it has no rows.
    EXPECT_EQ(de.dataMember("メモ").error().code, ErrorCode::Syntax);
    // abc reads as a field name, which メモ帳 does not have.
    EXPECT_EQ(request(memo, "SELECT * FROM メモ帳 WHERE ID BETWEEN abc AND 1").error().code, ErrorCode::Semantic);
    // The table name without 帳 does not exist.
    EXPECT_EQ(request(memo, "SELECT * FROM メモ WHERE ID BETWEEN 1 AND 1").error().code, ErrorCode::NotFound);

    // The hierarchical member's own SHAPE text cannot run over this connection.
    Recordset& hierarchical = member(1037);
    auto shape = hierarchical.open();
    ASSERT_FALSE(shape);
    EXPECT_EQ(shape.error().code, ErrorCode::Unsupported);
}

TEST_F(Requests, RequeryRunsTheSourceAgain)
{
    Recordset& memo = member(1028);
    ASSERT_TRUE(request(memo, "SELECT * FROM メモ帳 WHERE ID BETWEEN 1 AND 2"));
    // Rows with IDs 1 and 2.
    EXPECT_EQ(memo.rows()->rows.size(), 2u);
    // The stored rows change behind the recordset; Open's rows stay, Requery sees the change.
    auto& table = const_cast<testing::MemoryTable&>(*files.tables->table("メモ帳"));
    table.row({L(2), N(), T("new"), N(), N(), N()});
    EXPECT_EQ(memo.rows()->rows.size(), 2u);
    ASSERT_TRUE(memo.requery());
    EXPECT_EQ(memo.rows()->rows.size(), 3u);
    // A failing requery leaves the rows of the last good run.
    files.tables->failAfter(1);
    // The failed requery reports Damaged but leaves the recordset open with its three rows.
    EXPECT_EQ(memo.requery().error().code, ErrorCode::Damaged);
    EXPECT_TRUE(memo.isOpen());
    EXPECT_EQ(memo.rows()->rows.size(), 3u);
}

TEST_F(Requests, ClosingTheConnectionClosesItsRecordsets)
{
    Recordset& memo = member(1028);
    ASSERT_TRUE(request(memo, "SELECT * FROM メモ帳"));
    Connection& c = **de.connection(1);
    ASSERT_TRUE(c.close());
    EXPECT_FALSE(memo.isOpen());
    // Opening the member reopens the connection with its current string.
    ASSERT_TRUE(memo.open());
    EXPECT_TRUE(c.isOpen());
    // SetUp's open was cleared, so these are the request's and the reopen's.
    EXPECT_EQ(files.opened.size(), 2u);
}

TEST_F(Requests, TheTracksReportGetsAlbumsWithTheirTracks)
{
    // A join of albums and tracks filtered to album IDs 1 to 10; the member groups it by the
    // relation in its SHAPE text.
    ASSERT_TRUE(request(member(1037),
                        "SELECT * From 音楽コレクション, 収録曲 WHERE 収録曲.アルバムID BETWEEN 1 AND 10 "
                        "AND 音楽コレクション.アルバムID = 収録曲.アルバムID"));
    auto albums = de.dataMember("音楽コレクション（収録曲用）");
    ASSERT_TRUE(albums) << albums.error().reason;
    // One parent per album in order of first appearance; album 5 has no tracks,
    // so it is not in the join; 11 and 12 are outside the range.
    EXPECT_EQ(idsOf(*albums, "アルバムID"), (std::vector<std::int64_t>{3, 1, 2, 4, 6, 7, 8, 9, 10}));
    // Parents keep all 12 album fields in the table's own order.
    ASSERT_EQ(albums->fieldNames().size(), 12u);
    EXPECT_EQ(albums->fieldNames()[0], "タイトル");
    EXPECT_EQ(albums->fieldNames()[2], "ｱｰﾃｨｽﾄﾒｲ");
    EXPECT_EQ(albums->value(0, 0), T("アルバム3"));
    EXPECT_EQ(albums->childName(), "収録曲");
    for (std::size_t a = 0; a < albums->rowCount(); ++a) {
        // Each album in range has tracks 1 and 2 in stored order, titled with the album ID and the
        // order.
        const DataMember tracks = albums->child(a);
        EXPECT_EQ(tracks.fieldNames(), (std::vector<std::string>{"アルバムID", "曲順", "収録曲", "コメント"}));
        const auto id = albums->value(a, 1).asInt();
        ASSERT_EQ(tracks.rowCount(), 2u) << id;
        EXPECT_EQ(tracks.value(0, 2), T(std::to_string(id) + "-1"));
        EXPECT_EQ(tracks.value(1, 2), T(std::to_string(id) + "-2"));
        EXPECT_EQ(tracks.value(1, 0), L(static_cast<std::int32_t>(id)));
    }
    // A parent index past the end gives an empty child rather than failing.
    EXPECT_EQ(albums->child(99).rowCount(), 0u);
    // children finds a child only by its exact name and an existing parent; index 9 is past the
    // nine parents.
    ASSERT_NE(albums->children(0, "収録曲"), nullptr);
    EXPECT_EQ(albums->children(0, "収録曲")->rowCount(), 2u);
    EXPECT_EQ(albums->children(0, "曲"), nullptr);
    EXPECT_EQ(albums->children(9, "収録曲"), nullptr);

    // Rows without the child table's fields cannot be grouped: the caller hears why.
    ASSERT_TRUE(request(member(1037), "SELECT * FROM 音楽コレクション WHERE アルバムID BETWEEN 1 AND 10"));
    auto flat = de.dataMember("音楽コレクション（収録曲用）");
    ASSERT_FALSE(flat);
    EXPECT_EQ(flat.error().code, ErrorCode::Semantic);
    EXPECT_NE(flat.error().reason.find("収録曲"), std::string::npos) << flat.error().reason;
}

TEST_F(Requests, OnlyCommandsAreDataMembers)
{
    ASSERT_TRUE(request(member(1028), "SELECT * FROM メモ帳"));
    // Recordset names, table names, the connection, the environment, the empty name and a name
    // with a trailing space are all NotFound.
    for (const char* name : {"rsメモ", "メモ帳", "収録曲", "Connection1", "DataEnvironment1", "", "メモ "}) {
        auto m = de.dataMember(name);
        ASSERT_FALSE(m) << name;
        EXPECT_EQ(m.error().code, ErrorCode::NotFound) << name;
    }
    EXPECT_EQ(de.dataMember("日記").error().code, ErrorCode::State);  // a command, but not open
}

// grouped() follows whatever relation the SHAPE text gives.
TEST(DataMember, GroupsByTheRelationOfTheShapeText)
{
    MemorySource s;
    s.add("P", {{"Key", ValueType::Text}, {"Name", ValueType::Text}})
        .row({T("a"), T("first")})
        .row({T("b"), T("second")});
    s.add("C", {{"Ref", ValueType::Text}, {"V", ValueType::Long}})
        .row({T("b"), L(1)})
        .row({T("a"), L(2)})
        .row({T("b"), L(3)});
    auto rows = std::make_shared<RecordsetRows>();
    auto q = sql::Query::prepare("SELECT * FROM P, C", s);  // every pair: the relation must do the pairing
    ASSERT_TRUE(q);
    // RecordsetRows is built by hand from the join of P and C: two parents by three children, six
    // rows.
    rows->columns = q->columns();
    auto collected = q->collect();
    ASSERT_TRUE(collected);
    rows->rows = std::move(*collected);
    // Relating Key to Ref keeps only matching pairs: a gets V 2, and b gets 1 and 3 in stored
    // order.
    auto shape = sql::parseShape("SHAPE {SELECT * FROM P} APPEND ({SELECT * FROM C} RELATE Key TO Ref) AS kids");
    ASSERT_TRUE(shape);
    auto m = DataMember::grouped(rows, *shape);
    ASSERT_TRUE(m) << m.error().reason;
    EXPECT_EQ(m->childName(), "kids");
    ASSERT_EQ(m->rowCount(), 2u);
    EXPECT_EQ(m->value(0, 1), T("first"));
    EXPECT_EQ(idsOf(m->child(0), "V"), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(idsOf(m->child(1), "V"), (std::vector<std::int64_t>{1, 3}));

    auto wrongField = sql::parseShape("SHAPE {SELECT * FROM P} APPEND ({SELECT * FROM C} RELATE Nope TO Ref) AS k");
    ASSERT_TRUE(wrongField);
    // A RELATE field that is not among the columns, or a parent table other than P, gives
    // Semantic.
    EXPECT_EQ(DataMember::grouped(rows, *wrongField).error().code, ErrorCode::Semantic);
    auto otherTable = sql::parseShape("SHAPE {SELECT * FROM Q} APPEND ({SELECT * FROM C} RELATE Key TO Ref) AS k");
    ASSERT_TRUE(otherTable);
    EXPECT_EQ(DataMember::grouped(rows, *otherTable).error().code, ErrorCode::Semantic);
}

}  // namespace
}  // namespace porutomu::data::environment
