/*
 * Tests Query::prepare, run and collect over MemorySource tables held in memory, and the RowSet
 * that collect fills. prepare resolves names and checks types against the source. Its errors carry
 * an ErrorCode and a reason starting 'character N:'. run then reads the source and hands each kept
 * row to a sink, which returns whether to continue. The Where cases list the IDs kept from one
 * table of mixed types, in storage order. The Join cases check the order of pairs, column naming
 * under SELECT *, text keys without case and how often each table is opened.
 */
#include <gtest/gtest.h>

#include "data/datetime.h"
#include "data/sql/query.h"
#include "tests/data/fixtures/memory_source.h"

namespace porutomu::data::sql {
namespace {

using testing::L;
using testing::MemorySource;
using testing::N;
using testing::T;

// Currency counts units of 1/10000, so C(1.5) stores 15000; the product is truncated toward zero.
Value C(double units) { return Value::currency(static_cast<std::int64_t>(units * 10000)); }
// A date at a whole hour of the given day, built by jetDateFromCivil.
Value D(int y, int m, int d, int hh = 0) { return Value::dateTime(jetDateFromCivil(y, m, d, hh)); }
Value B(bool b) { return Value::boolean(b); }

// One table with every kind of value the conditions compare, NULLs included.
MemorySource itemsSource()
{
    // Row 3 holds empty text rather than NULL, with NULLs elsewhere. Row 4 has a NULL name and the
    // earliest date. Row 5 has the largest Currency, 255, -32768 and 1e300. Row 7 has a NULL Flag
    // and a name full of LIKE wildcards.
    MemorySource s;
    s.add("Items",
          {{"ID", ValueType::Long},
           {"Name", ValueType::Text},
           {"Price", ValueType::Currency},
           {"Added", ValueType::DateTime},
           {"Flag", ValueType::Boolean},
           {"Ratio", ValueType::Double},
           {"Small", ValueType::Byte},
           {"Code", ValueType::Integer}})
        .row({L(1), T("apple"), C(1.5), D(2001, 4, 1), B(true), Value::dbl(0.1), Value::byte(200), Value::integer(-3)})
        .row({L(2), T("Banana"), C(100), D(2001, 4, 2, 12), B(false), Value::dbl(1.0), Value::byte(0),
              Value::integer(2)})
        .row({L(3), T(""), N(), N(), B(false), N(), N(), N()})
        .row({L(4), N(), C(-0.0001), D(1899, 12, 30), B(true), Value::dbl(-2.5), Value::byte(1), Value::integer(32767)})
        .row({L(5), T("ｱｰﾃｨｽﾄ"), Value::currency(INT64_MAX), D(2100, 1, 1), B(false), Value::dbl(1e300),
              Value::byte(255), Value::integer(-32768)})
        .row({L(6), T("日本語テキスト"), C(2), D(2001, 4, 1, 23), B(true), Value::dbl(1.5), Value::byte(2),
              Value::integer(2)})
        .row({L(7), T("a*b?c#1"), C(0), D(2001, 3, 31), N(), Value::dbl(0.5), Value::byte(3), Value::integer(0)});
    return s;
}

// Returns the given column of each row as an integer, in delivery order; a failed prepare is
// recorded and gives no ids.
std::vector<std::int64_t> idsOf(std::string_view sql, const TableSource& source, std::size_t column = 0)
{
    auto q = Query::prepare(sql, source);
    EXPECT_TRUE(q) << sql << ": " << q.error().reason;
    if (!q)
        return {};
    std::vector<std::int64_t> ids;
    auto st = q->run([&](const std::vector<Value>& row) {
        // The callers pick columns that hold whole numbers.
        ids.push_back(row[column].asInt());
        return true;
    });
    EXPECT_TRUE(st) << sql << ": " << st.error().reason;
    return ids;
}

struct WhereCase {
    const char* where;
    std::vector<std::int64_t> ids;
};

class Where : public ::testing::TestWithParam<WhereCase> {};

// The ids must match in value and in order, so rows must come in storage order.
TEST_P(Where, KeepsExactlyTheRowsWhoseConditionIsTrue)
{
    const auto source = itemsSource();
    EXPECT_EQ(idsOf(std::string("SELECT * FROM Items WHERE ") + GetParam().where, source), GetParam().ids)
        << GetParam().where;
}

// Some traced cases. BETWEEN 4 AND 2 keeps 2 to 4. Price > 922337203685477 keeps only row 5, whose
// INT64_MAX units are 922337203685477.5807. Flag = -1 works because TRUE compares as -1. Added >
// 40000 compares the day number, and only row 5's 2100 lies beyond it. Name < 'a' keeps row 3's
// empty text but never row 4's NULL. Name > 'z' keeps the katakana and kanji names. NOT (Price =
// NULL) stays unknown and keeps nothing. ID LIKE '#' keeps every single-digit ID.
INSTANTIATE_TEST_SUITE_P(
    Conditions, Where,
    ::testing::Values(
        // BETWEEN, inclusive, bounds in either order, decimal bounds against a Long.
        WhereCase{"ID BETWEEN 2 AND 4", {2, 3, 4}}, WhereCase{"ID BETWEEN 4 AND 2", {2, 3, 4}},
        WhereCase{"ID BETWEEN 1.5 AND 2.5", {2}}, WhereCase{"ID BETWEEN  1  AND  1 ", {1}},
        WhereCase{"ID NOT BETWEEN 2 AND 6", {1, 7}}, WhereCase{"ID BETWEEN -1e1 AND 1.0E0", {1}},
        WhereCase{"ID = 1.5", {}}, WhereCase{"ID > 1.5 AND ID < 3", {2}}, WhereCase{"ID <> 1", {2, 3, 4, 5, 6, 7}},
        WhereCase{"ID >= 7", {7}}, WhereCase{"ID <= 1", {1}},
        // Numbers across types: Currency exact, Byte, Integer, Double, Boolean as -1/0.
        WhereCase{"Price = 1.5", {1}}, WhereCase{"Price < 0", {4}}, WhereCase{"Price = -0.0001", {4}},
        WhereCase{"Price > 922337203685477", {5}}, WhereCase{"Price = ID", {}}, WhereCase{"Price = Code", {6, 7}},
        WhereCase{"Small > 199", {1, 5}}, WhereCase{"Code < -3", {5}}, WhereCase{"Ratio = 0.1", {1}},
        WhereCase{"Ratio = Price", {}}, WhereCase{"Ratio BETWEEN 0.5 AND 1.5", {2, 6, 7}},
        WhereCase{"Ratio > 1e299", {5}}, WhereCase{"Flag = TRUE", {1, 4, 6}}, WhereCase{"Flag = -1", {1, 4, 6}},
        WhereCase{"Flag = FALSE", {2, 3, 5}}, WhereCase{"Flag", {1, 4, 6}}, WhereCase{"NOT Flag", {2, 3, 5}},
        // Dates, with literals in both written orders and a time of day.
        WhereCase{"Added = #2001-04-01#", {1}}, WhereCase{"Added BETWEEN #4/1/2001# AND #2001-04-01 23:00#", {1, 6}},
        WhereCase{"Added < #2001-04-01#", {4, 7}}, WhereCase{"Added > 40000", {5}},
        // Text as Jet's sort orders compare it: case does not matter, width
        // does, "" is not NULL.
        WhereCase{"Name = 'apple'", {1}}, WhereCase{"Name = \"APPLE\"", {1}}, WhereCase{"Name < 'a'", {3}},
        WhereCase{"Name <> 'APPLE'", {2, 3, 5, 6, 7}}, WhereCase{"Name = 'bANANA'", {2}},
        WhereCase{"Name > 'APPLE' AND Name < 'C'", {2}}, WhereCase{"Name BETWEEN 'b' AND 'A'", {1, 7}},
        WhereCase{"Name >= 'BANANA'", {2, 5, 6}}, WhereCase{"Name = 'ｱｰﾃｨｽﾄ'", {5}}, WhereCase{"Name = ''", {3}},
        WhereCase{"Name > 'z'", {5, 6}}, WhereCase{"Name = 'アーティスト'", {}},
        // NULL: three-valued logic.
        WhereCase{"Name IS NULL", {4}}, WhereCase{"Name IS NOT NULL", {1, 2, 3, 5, 6, 7}},
        WhereCase{"Price IS NULL OR Ratio IS NULL", {3}}, WhereCase{"Price = NULL", {}},
        WhereCase{"NOT (Price = NULL)", {}}, WhereCase{"NOT Price > 1", {4, 7}},
        WhereCase{"Price > 1 OR Price IS NULL", {1, 2, 3, 5, 6}},
        WhereCase{"NOT (Price > 1 AND Ratio > 1)", {1, 2, 4, 7}}, WhereCase{"NOT (Price > 1 OR Ratio > 0)", {4}},
        WhereCase{"Flag = NULL OR ID = 7", {7}}, WhereCase{"ID BETWEEN NULL AND 3", {}},
        WhereCase{"NOT Flag = TRUE", {2, 3, 5}},
        // LIKE with Jet's wildcards, per character.
        WhereCase{"Name LIKE 'a*'", {1, 7}},
        WhereCase{"Name LIKE '?"
                  "?"
                  "?"
                  "?"
                  "?'",
                  {1}},
        WhereCase{"Name LIKE '日本?テキスト'", {6}}, WhereCase{"Name LIKE '*#'", {7}},
        WhereCase{"Name LIKE 'a[*]b[?]c[#]#'", {7}}, WhereCase{"Name NOT LIKE '*a*'", {3, 5, 6}},
        WhereCase{"Name LIKE '[!a-z]*'", {5, 6}}, WhereCase{"Name LIKE 'BAN*'", {2}},
        WhereCase{"Name LIKE '[A-B]*'", {1, 2, 7}}, WhereCase{"Name LIKE '*'", {1, 2, 3, 5, 6, 7}},
        WhereCase{"ID LIKE '#'", {1, 2, 3, 4, 5, 6, 7}}, WhereCase{"Name LIKE 'ｱ*ﾄ'", {5}},
        // Constants and precedence.
        WhereCase{"TRUE", {1, 2, 3, 4, 5, 6, 7}}, WhereCase{"FALSE", {}}, WhereCase{"1 = 1 AND ID < 3", {1, 2}},
        WhereCase{"ID = 1 OR ID = 2 AND Flag", {1}}, WhereCase{"(ID = 1 OR ID = 2) AND NOT Flag", {2}},
        WhereCase{"(ID = 1) = TRUE", {1}}));

TEST(Query, SelectsFieldsInTheOrderAsked)
{
    const auto source = itemsSource();
    // Names resolve without case: name finds Name and items finds Items, and [Price] is an
    // ordinary bracketed name.
    auto q = Query::prepare("SELECT name, Items.ID, [Price] FROM items WHERE ID = 1", source);
    ASSERT_TRUE(q) << q.error().reason;
    ASSERT_EQ(q->columns().size(), 3u);
    EXPECT_EQ(q->columns()[0].name, "Name");  // spelled as the table spells it
    EXPECT_EQ(q->columns()[0].table, "Items");
    EXPECT_EQ(q->columns()[2].type, ValueType::Currency);
    // collect gathers all rows into a RowSet that is read by row and column.
    auto rows = q->collect();
    ASSERT_TRUE(rows) << rows.error().reason;
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->value(0, 0), T("apple"));
    EXPECT_EQ(rows->value(0, 1), L(1));
    EXPECT_EQ(rows->value(0, 2), C(1.5));
}

// Positions name the offending part: the table for Nothing, the qualified name for Other, the
// second table of Items, items, the left operand of Name = 1, and the first bound of BETWEEN 'a'.
// A syntax error inside a LIKE pattern points at its opening quote: 'SELECT * FROM Items WHERE
// Name LIKE ' takes 36 characters, so the quote is character 37.
TEST(Query, RejectsWhatDoesNotExistOrDoesNotCompare)
{
    const auto source = itemsSource();
    struct Case {
        const char* sql;
        ErrorCode code;
        const char* reasonStart;
    };
    const Case cases[] = {
        {"SELECT * FROM Nothing", ErrorCode::NotFound, "character 15:"},
        {"SELECT Nope FROM Items", ErrorCode::Semantic, "character 8:"},
        {"SELECT Other.* FROM Items", ErrorCode::Semantic, "character 8:"},
        {"SELECT * FROM Items WHERE Other.ID = 1", ErrorCode::Semantic, "character 27:"},
        {"SELECT * FROM Items, items", ErrorCode::Semantic, "character 22:"},
        {"SELECT * FROM Items WHERE Name = 1", ErrorCode::Semantic, "character 27:"},
        {"SELECT * FROM Items WHERE ID BETWEEN 'a' AND 'z'", ErrorCode::Semantic, "character 38:"},
        {"SELECT * FROM Items WHERE Added = 'yesterday'", ErrorCode::Semantic, "character 27:"},
        {"SELECT * FROM Items WHERE Name", ErrorCode::Semantic, "character 27:"},
        {"SELECT * FROM Items WHERE Name LIKE 1", ErrorCode::Semantic, "character 37:"},
        {"SELECT * FROM Items WHERE Name LIKE '[a'", ErrorCode::Syntax, "character 37:"},
        {"SELECT * FROM Items WHERE ID BETWEEN 1,000 AND 5", ErrorCode::Syntax, "character 39:"},
    };
    for (const auto& c : cases) {
        auto q = Query::prepare(c.sql, source);
        ASSERT_FALSE(q) << c.sql;
        EXPECT_EQ(q.error().code, c.code) << c.sql << ": " << q.error().reason;
        EXPECT_EQ(q.error().reason.rfind(c.reasonStart, 0), 0u) << c.sql << ": " << q.error().reason;
    }
}

TEST(Query, ReportsAMismatchFoundOnlyWhileRunning)
{
    // A source that declares no types: the mismatch shows with the values.
    MemorySource s;
    // Column A is declared Null, so prepare has no type to check 1 against. The first row's 1
    // passes, and the second row's text fails while running, reported at A, character 27.
    s.add("Loose", {{"A", ValueType::Null}}).row({L(1)}).row({T("x")});
    auto q = Query::prepare("SELECT * FROM Loose WHERE A = 1", s);
    ASSERT_TRUE(q) << q.error().reason;
    auto rows = q->collect();
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().code, ErrorCode::Semantic);
    EXPECT_EQ(rows.error().reason.rfind("character 27:", 0), 0u) << rows.error().reason;
}

TEST(Query, PassesOnTheSourcesReadErrors)
{
    auto s = itemsSource();
    // failAfter(3) makes the source fail, and run passes its Damaged error on even though ID > 100
    // would keep no row.
    s.failAfter(3);
    auto q = Query::prepare("SELECT * FROM Items WHERE ID > 100", s);
    ASSERT_TRUE(q);
    auto st = q->run([](const std::vector<Value>&) { return true; });
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().code, ErrorCode::Damaged);
}

TEST(Query, StopsWhenTheSinkSaysSo)
{
    const auto source = itemsSource();
    auto q = Query::prepare("SELECT * FROM Items", source);
    ASSERT_TRUE(q);
    int seen = 0;
    // The sink returns true for the first row and false for the second, so exactly two rows are
    // seen and run still succeeds: stopping is not an error.
    ASSERT_TRUE(q->run([&](const std::vector<Value>&) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);
}

// Albums in storage order 3, 1, 2, 4 (4 has no tracks); tracks stored out of
// album order, with one track of an album that does not exist.
MemorySource musicSource()
{
    // Album 4 has no track, one track names album 9 and one has a NULL album, so none of these
    // appears in an equality join.
    MemorySource s;
    s.add("音楽コレクション", {{"タイトル", ValueType::Text}, {"アルバムID", ValueType::Long}})
        .row({T("C"), L(3)})
        .row({T("A"), L(1)})
        .row({T("B"), L(2)})
        .row({T("D"), L(4)});
    s.add("収録曲", {{"アルバムID", ValueType::Long}, {"曲順", ValueType::Long}, {"収録曲", ValueType::Text}})
        .row({L(2), L(1), T("b1")})
        .row({L(1), L(2), T("a2")})
        .row({L(3), L(1), T("c1")})
        .row({L(1), L(1), T("a1")})
        .row({L(9), L(1), T("orphan")})
        .row({L(2), L(2), T("b2")})
        .row({N(), L(1), T("no album")})
        .row({L(1), L(3), T("a3")});
    return s;
}

std::vector<std::string> tracksOf(std::string_view sql, const TableSource& source)
{
    auto q = Query::prepare(sql, source);
    EXPECT_TRUE(q) << sql << ": " << q.error().reason;
    if (!q)
        return {};
    // Under SELECT * the last column is the track title.
    std::size_t col = q->columns().size() - 1;
    std::vector<std::string> out;
    auto st = q->run([&](const std::vector<Value>& row) {
        out.push_back(row[col].bytes());
        return true;
    });
    EXPECT_TRUE(st) << st.error().reason;
    return out;
}

TEST(Join, DeliversEachFirstTableRowWithItsMatchesInStorageOrder)
{
    const auto s = musicSource();
    // Albums in storage order 3, 1, 2, each followed by its tracks in their storage order; album
    // 1's tracks are stored a2, a1, a3. Album 4, the orphan and the NULL album add nothing.
    const std::vector<std::string> expected = {"c1", "a2", "a1", "a3", "b1", "b2"};
    // The program's join (hash join on the equality) ...
    EXPECT_EQ(tracksOf("SELECT * From 音楽コレクション, 収録曲 WHERE 収録曲.アルバムID BETWEEN 1 AND 10 AND "
                       "音楽コレクション.アルバムID = 収録曲.アルバムID",
                       s),
              expected);
    // ... the equality written the other way round ...
    EXPECT_EQ(
        tracksOf("SELECT * FROM 音楽コレクション, 収録曲 WHERE 収録曲.アルバムID = 音楽コレクション.アルバムID", s),
        expected);
    // ... and the same pairs found without a hash, by a nested loop.
    EXPECT_EQ(
        tracksOf("SELECT * FROM 音楽コレクション, 収録曲 WHERE 音楽コレクション.アルバムID >= 収録曲.アルバムID AND "
                 "音楽コレクション.アルバムID <= 収録曲.アルバムID",
                 s),
        expected);
    // The range narrows the tracks; the albums still lead.
    EXPECT_EQ(tracksOf("SELECT * FROM 音楽コレクション, 収録曲 WHERE 収録曲.アルバムID BETWEEN 2 AND 3 AND "
                       "音楽コレクション.アルバムID = 収録曲.アルバムID",
                       s),
              (std::vector<std::string>{"c1", "b1", "b2"}));
    // Tables the other way round: tracks lead, in their storage order.
    EXPECT_EQ(
        tracksOf("SELECT 収録曲.収録曲, タイトル FROM 収録曲, 音楽コレクション WHERE 音楽コレクション.アルバムID = "
                 "収録曲.アルバムID",
                 s)
            .size(),
        6u);
}

// Four albums times eight tracks gives 32 pairs, with the albums outer. Rows 0 to 7 pair album 3
// with each track, row 8 starts album 1, and the last row belongs to album 4.
TEST(Join, WithoutAConditionGivesEveryPairInOrder)
{
    const auto s = musicSource();
    auto ids = idsOf("SELECT 音楽コレクション.アルバムID, 曲順 FROM 音楽コレクション, 収録曲", s);
    ASSERT_EQ(ids.size(), 32u);
    EXPECT_EQ(ids[0], 3);
    EXPECT_EQ(ids[7], 3);
    EXPECT_EQ(ids[8], 1);
    EXPECT_EQ(ids[31], 4);
}

TEST(Join, SelectStarYieldsBothTablesFieldsReachableByQualifiedName)
{
    const auto s = musicSource();
    auto q = Query::prepare(
        "SELECT * FROM 音楽コレクション, 収録曲 WHERE 音楽コレクション.アルバムID = 収録曲.アルバムID", s);
    ASSERT_TRUE(q) << q.error().reason;
    std::vector<std::string> names;
    for (const auto& c : q->columns())
        names.push_back(c.name);
    // A field both tables have is shown as table.field, and the others keep the bare name, while
    // field and table keep the two parts apart.
    EXPECT_EQ(
        names,
        (std::vector<std::string>{"タイトル", "音楽コレクション.アルバムID", "収録曲.アルバムID", "曲順", "収録曲"}));
    EXPECT_EQ(q->columns()[1].field, "アルバムID");
    EXPECT_EQ(q->columns()[2].table, "収録曲");

    // An unqualified name both tables have is ambiguous.
    auto ambiguous = Query::prepare("SELECT * FROM 音楽コレクション, 収録曲 WHERE アルバムID = 1", s);
    ASSERT_FALSE(ambiguous);
    EXPECT_NE(ambiguous.error().reason.find("name the table"), std::string::npos) << ambiguous.error().reason;

    auto oneSide = Query::prepare("SELECT 収録曲.*, タイトル FROM 音楽コレクション, 収録曲", s);
    ASSERT_TRUE(oneSide);
    EXPECT_EQ(oneSide->columns().size(), 4u);
    EXPECT_EQ(oneSide->columns()[0].name, "アルバムID");  // no longer shared by two tables
}

// Key 1, an Integer, equals Currency 1 and Double 1.0, and key 2 equals Currency 2 and Double 2.0;
// Currency 1.5 matches nothing. A's rows lead, so A.K = B.K gives 1 then 2 although B stores 2
// first. Text x appears twice in B, so A's row 1 comes out twice.
TEST(Join, MatchesNumbersOfDifferentWidthsAndText)
{
    MemorySource s;
    s.add("A", {{"K", ValueType::Integer}, {"S", ValueType::Text}})
        .row({Value::integer(1), T("x")})
        .row({Value::integer(2), T("y")});
    s.add("B", {{"K", ValueType::Currency}, {"S", ValueType::Text}, {"R", ValueType::Double}})
        .row({C(2), T("z"), Value::dbl(2.0)})
        .row({C(1.5), T("x"), Value::dbl(1.0)})
        .row({C(1), T("x"), Value::dbl(1.5)});
    EXPECT_EQ(idsOf("SELECT A.K FROM A, B WHERE A.K = B.K", s), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(idsOf("SELECT A.K FROM A, B WHERE A.S = B.S", s), (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(idsOf("SELECT A.K FROM A, B WHERE A.K = B.R", s), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(idsOf("SELECT A.K FROM A, B WHERE A.K = B.K AND A.S = B.S", s), (std::vector<std::int64_t>{1}));
}

TEST(Join, MatchesTextKeysWithoutRegardToCase)
{
    MemorySource s;
    s.add("A", {{"K", ValueType::Long}, {"S", ValueType::Text}})
        .row({L(1), T("berlin")})
        .row({L(2), T("ＴＯＫＹＯ")})
        .row({L(3), T("Åre")});
    s.add("B", {{"K", ValueType::Long}, {"S", ValueType::Text}})
        .row({L(10), T("BERLIN")})
        .row({L(11), T("ｔｏｋｙｏ")})
        .row({L(12), T("Tokyo")})  // half-width: another text
        .row({L(13), T("Berlin")})
        .row({L(14), T("åRE")});
    // The equality is answered from a hash of B's rows: its keys are folded alike.
    EXPECT_EQ(idsOf("SELECT A.K, B.K FROM A, B WHERE A.S = B.S", s, 1), (std::vector<std::int64_t>{10, 13, 11, 14}));
    // The same equality as a plain condition, the hash taken by another key.
    EXPECT_EQ(idsOf("SELECT A.K, B.K FROM A, B WHERE A.S = B.S OR B.K = 0", s, 1),
              (std::vector<std::int64_t>{10, 13, 11, 14}));
    // A.K = 1 fixes 'berlin'. Once folded, ｔｏｋｙｏ, Tokyo and åRE sort above it, while BERLIN and
    // Berlin are equal to it, so 11, 12 and 14 remain.
    EXPECT_EQ(idsOf("SELECT B.K FROM A, B WHERE A.S < B.S AND A.K = 1", s), (std::vector<std::int64_t>{11, 12, 14}));
}

// After the join each table shows one open, so the tracks are not read again for every album. With
// no album passing > 100 the tracks table is not opened again, so its count, kept across both
// queries on the same source, stays 1.
TEST(Join, ReadsEachTableOnceAndNotAtAllWhenNoRowLeads)
{
    const auto s = musicSource();
    auto q = Query::prepare(
        "SELECT * FROM 音楽コレクション, 収録曲 WHERE 音楽コレクション.アルバムID = 収録曲.アルバムID", s);
    ASSERT_TRUE(q);
    ASSERT_TRUE(q->collect());
    EXPECT_EQ(s.table("音楽コレクション")->opens, 1);
    EXPECT_EQ(s.table("収録曲")->opens, 1);

    auto none = Query::prepare("SELECT * FROM 音楽コレクション, 収録曲 WHERE 音楽コレクション.アルバムID > 100", s);
    ASSERT_TRUE(none);
    ASSERT_TRUE(none->collect());
    EXPECT_EQ(s.table("収録曲")->opens, 1);
}

// Round-trips one row of every value type through RowSet, forwards and reversed, so values of
// different types trade columns between the two rows. The row includes a binary holding a NUL
// byte, a 300-character text, and the minimum Long and Currency.
TEST(RowSet, KeepsEveryValueTypeExactly)
{
    const std::vector<Value> row = {N(),
                                    B(true),
                                    Value::byte(255),
                                    Value::integer(-32768),
                                    L(-2147483647 - 1),
                                    Value::currency(INT64_MIN),
                                    Value::single(1.25f),
                                    Value::dbl(-0.1),
                                    Value::dateTime(36982.5),
                                    T(""),
                                    T(std::string(300, 'x')),
                                    Value::binary(std::string("\0\1\xff", 3)),
                                    Value::guid(std::string(16, '\x7f')),
                                    Value::numeric("-12.345")};
    // RowSet is built with the row width, and row(i, back) refills back with row i.
    RowSet set(row.size());
    set.append(row);
    set.append(std::vector<Value>(row.rbegin(), row.rend()));
    std::vector<Value> back;
    set.row(0, back);
    EXPECT_EQ(back, row);
    set.row(1, back);
    EXPECT_EQ(back, std::vector<Value>(row.rbegin(), row.rend()));
    for (std::size_t c = 0; c < row.size(); ++c)
        EXPECT_EQ(set.value(0, c), row[c]) << c;
    // The 300-character text keeps the Text type.
    EXPECT_EQ(set.value(0, 10).type(), ValueType::Text);
}

}  // namespace
}  // namespace porutomu::data::sql
