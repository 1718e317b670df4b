/*
 * Tests parseStatement and parseDateLiteral. render turns a parsed Statement back into canonical
 * text, so each accepted case compares one string against the expected tree. In that text,
 * literals carry their value type, comparisons sit in parentheses and AND/OR lists in braces.
 * Rejected statements must fail with ErrorCode::Syntax and a reason that starts with 'character
 * N:', where N counts characters from 1. Separate tests bound the nesting depth, keep long OR
 * chains flat, and list the date forms that are accepted or refused.
 */
#include <gtest/gtest.h>

#include "data/datetime.h"
#include "data/sql/parser.h"

namespace porutomu::data::sql {
namespace {

// Dates print as the ISO text of their day number and the rest as type name plus describe, so a
// literal shows both its value and how it was typed, e.g. Long:1 beside Currency:1.5000.
std::string renderValue(const Value& v)
{
    if (v.type() == ValueType::DateTime)
        return "Date:" + isoDateTime(v.dateDays());
    return std::string(valueTypeName(v.type())) + ":" + describe(v);
}

std::string render(const Expr& e)
{
    // Indexed by static_cast<int>(e.op), so this order must follow the order of the comparison
    // operators in their enum.
    static const char* kOps[] = {"=", "<>", "<", "<=", ">", ">="};
    // Renders argument i of this node recursively.
    auto arg = [&](std::size_t i) { return render(*e.args[i]); };
    switch (e.kind) {
    case Expr::Kind::Literal: return renderValue(e.literal);
    // Unqualified columns print bare, qualified ones as table.column.
    case Expr::Kind::Column: return e.table.empty() ? e.column : e.table + "." + e.column;
    case Expr::Kind::Compare: return "(" + arg(0) + " " + kOps[static_cast<int>(e.op)] + " " + arg(1) + ")";
    case Expr::Kind::Between:
        return "(" + arg(0) + (e.negated ? " NOT" : "") + " BETWEEN " + arg(1) + " AND " + arg(2) + ")";
    case Expr::Kind::IsNull: return "(" + arg(0) + (e.negated ? " IS NOT NULL)" : " IS NULL)");
    case Expr::Kind::Like: return "(" + arg(0) + (e.negated ? " NOT" : "") + " LIKE " + arg(1) + ")";
    case Expr::Kind::Not: return "NOT " + arg(0);
    case Expr::Kind::And:
    // And and Or hold any number of arguments and print them in braces, so the grouping shows: 'a
    // = 1 OR b = 2 AND NOT c = 3' prints as {(a = Long:1) OR {(b = Long:2) AND NOT (c = Long:3)}}.
    case Expr::Kind::Or: {
        std::string s = "{";
        for (std::size_t i = 0; i < e.args.size(); ++i)
            s += (i ? (e.kind == Expr::Kind::And ? " AND " : " OR ") : "") + arg(i);
        return s + "}";
    }
    }
    // Reached only for a kind the switch does not list.
    return "?";
}

// Tables print by name without brackets, so '[個人 住所録]' renders as 個人 住所録, and the WHERE part is
// added only when the statement has one.
std::string render(const Statement& st)
{
    std::string s = "SELECT ";
    for (std::size_t i = 0; i < st.items.size(); ++i) {
        const auto& it = st.items[i];
        s += i ? ", " : "";
        if (it.kind == SelectItem::Kind::AllColumns)
            s += "*";
        else if (it.kind == SelectItem::Kind::TableColumns)
            s += it.table + ".*";
        else
            s += it.table.empty() ? it.column : it.table + "." + it.column;
    }
    s += " FROM ";
    for (std::size_t i = 0; i < st.tables.size(); ++i)
        s += (i ? ", " : "") + st.tables[i].name;
    if (st.where)
        s += " WHERE " + render(*st.where);
    return s;
}

struct Case {
    const char* sql;
    const char* parsed;
};

// Each Case pairs a statement with its expected rendering.
class ParsesStatement : public ::testing::TestWithParam<Case> {};

TEST_P(ParsesStatement, IntoTheExpectedTree)
{
    auto st = parseStatement(GetParam().sql);
    // ASSERT stops the test before *st is rendered when parsing failed.
    ASSERT_TRUE(st) << GetParam().sql << ": " << st.error().reason;
    EXPECT_EQ(render(*st), GetParam().parsed);
}

// The number cases give the typing rule. Whole numbers within a Long become Long, 1. included. A
// decimal point with up to four places gives Currency, so 0.25 becomes 0.2500, and so does a whole
// number past a Long, such as 3000000000. An exponent or more than four places gives Double. A
// date with only a time falls on 1899-12-30, day zero.
INSTANTIATE_TEST_SUITE_P(
    Statements, ParsesStatement,
    ::testing::Values(
        // The statements the program issues.
        Case{"SELECT * FROM メモ帳 WHERE ID BETWEEN 1 AND 1",
             "SELECT * FROM メモ帳 WHERE (ID BETWEEN Long:1 AND Long:1)"},
        Case{"SELECT * From 音楽コレクション, 収録曲 WHERE 収録曲.アルバムID BETWEEN 1 AND 10 AND "
             "音楽コレクション.アルバムID = 収録曲.アルバムID",
             "SELECT * FROM 音楽コレクション, 収録曲 WHERE {(収録曲.アルバムID BETWEEN Long:1 AND Long:10) AND "
             "(音楽コレクション.アルバムID = 収録曲.アルバムID)}"},
        Case{"SELECT * FROM 個人住所録 WHERE 個人住所録ID BETWEEN  1.5  AND  2.5 ",
             "SELECT * FROM 個人住所録 WHERE (個人住所録ID BETWEEN Currency:1.5000 AND Currency:2.5000)"},
        Case{"SELECT * FROM スケジュール帳 WHERE ID BETWEEN 5 AND 1",
             "SELECT * FROM スケジュール帳 WHERE (ID BETWEEN Long:5 AND Long:1)"},
        // Keywords in any case; names of every script, bracketed and qualified.
        Case{"select ｱｰﾃｨｽﾄﾒｲ, [E-Mail], t.検索キー１ from [個人 住所録], t",
             "SELECT ｱｰﾃｨｽﾄﾒｲ, E-Mail, t.検索キー１ FROM 個人 住所録, t"},
        Case{"SeLeCt t.*, u.x FROM t, u;", "SELECT t.*, u.x FROM t, u"},
        Case{"SELECT [Select] FROM [From]", "SELECT Select FROM From"},
        // Numbers: sign, decimals, exponent; whole numbers past a Long.
        Case{"SELECT * FROM t WHERE a = -7 OR a = +0.25 OR a = 1e3 OR a = .5 OR a = 1. OR a = 3000000000 OR "
             "a = 1.23456",
             "SELECT * FROM t WHERE {(a = Long:-7) OR (a = Currency:0.2500) OR (a = Double:1000) OR "
             "(a = Currency:0.5000) OR (a = Long:1) OR (a = Currency:3000000000.0000) OR (a = Double:1.23456)}"},
        Case{"SELECT * FROM t WHERE a = 'it''s' AND b = \"say \"\"hi\"\"\" AND c = ''",
             "SELECT * FROM t WHERE {(a = Text:'it's') AND (b = Text:'say \"hi\"') AND (c = Text:'')}"},
        Case{"SELECT * FROM t WHERE d = #2001-04-01# OR d = #4/1/2001 9:30 PM# OR d >= #1999/12/31 23:59:59# OR "
             "d < #12:30#",
             "SELECT * FROM t WHERE {(d = Date:2001-04-01 00:00:00) OR (d = Date:2001-04-01 21:30:00) OR "
             "(d >= Date:1999-12-31 23:59:59) OR (d < Date:1899-12-30 12:30:00)}"},
        Case{"SELECT * FROM t WHERE f = TRUE AND g <> false AND h IS NULL AND i IS NOT NULL AND NOT j = NULL",
             "SELECT * FROM t WHERE {(f = Boolean:True) AND (g <> Boolean:False) AND (h IS NULL) AND "
             "(i IS NOT NULL) AND NOT (j = Null:NULL)}"},
        // Precedence: NOT over AND over OR; parentheses; NOT BETWEEN / NOT LIKE.
        Case{"SELECT * FROM t WHERE a = 1 OR b = 2 AND NOT c = 3",
             "SELECT * FROM t WHERE {(a = Long:1) OR {(b = Long:2) AND NOT (c = Long:3)}}"},
        Case{"SELECT * FROM t WHERE (a = 1 OR b = 2) AND c NOT BETWEEN 1 AND 2 AND d NOT LIKE 'x*'",
             "SELECT * FROM t WHERE {{(a = Long:1) OR (b = Long:2)} AND (c NOT BETWEEN Long:1 AND Long:2) AND "
             "(d NOT LIKE Text:'x*')}"},
        Case{"SELECT * FROM t WHERE a<=1 AND b>=2 AND c<>3 AND d<4 AND e>5",
             "SELECT * FROM t WHERE {(a <= Long:1) AND (b >= Long:2) AND (c <> Long:3) AND (d < Long:4) AND "
             "(e > Long:5)}"},
        Case{"SELECT * FROM t WHERE flag", "SELECT * FROM t WHERE flag"}));

// A rejected statement, with the character its error message must name first.
struct ErrorCase {
    const char* sql;
    std::size_t position;  // 1-based character
};

class RejectsStatement : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RejectsStatement, WithTheCharacterWhereItWentWrong)
{
    auto st = parseStatement(GetParam().sql);
    // The message, render(*st) included, is built only when the assertion fails, that is, only
    // when st does hold a statement.
    ASSERT_FALSE(st) << GetParam().sql << " parsed as " << render(*st);
    EXPECT_EQ(st.error().code, ErrorCode::Syntax);
    const std::string prefix = "character " + std::to_string(GetParam().position) + ":";
    // rfind starting at 0 tests whether the reason starts with the prefix.
    EXPECT_EQ(st.error().reason.rfind(prefix, 0), 0u) << GetParam().sql << " -> " << st.error().reason;
}

// Positions count characters, not bytes. In 'SELECT * FROM メモ帳 WHERE ID BETWEEN abc AND' the
// three-character name puts the end of input at character 43, where it sits at byte 49. For a
// grouped number the ',' is named: 'SELECT * FROM t WHERE ID BETWEEN 1' is 34 characters, so ','
// is 35.
INSTANTIATE_TEST_SUITE_P(
    Errors, RejectsStatement,
    ::testing::Values(
        ErrorCase{"SELECT * FROM t WHERE ID BETWEEN 1,000 AND 5", 35},  // the "," of a grouped number
        ErrorCase{"SELECT * FROM メモ帳 WHERE ID BETWEEN 1 AND 1,000", 43},
        ErrorCase{"SELECT * FROM メモ帳 WHERE ID BETWEEN abc AND", 43},  // positions count characters
        ErrorCase{"SELECT * FROM t WHERE ID BETWEEN 1 AND", 39},
        ErrorCase{"SELECT * FROM t WHERE ID BETWEEN 1e AND 2", 34}, ErrorCase{"SELECT * FROM t WHERE ID = 12abc", 28},
        ErrorCase{"SELECT * FROM t WHERE ID = 1.2.3", 28}, ErrorCase{"SELECT * FROM t WHERE ID = 'open", 28},
        ErrorCase{"SELECT * FROM [t WHERE", 15}, ErrorCase{"SELECT * FROM []", 15},
        ErrorCase{"SELECT * FROM t WHERE d = #2001-02-30#", 27}, ErrorCase{"SELECT * FROM t WHERE d = #13/1/2001#", 27},
        ErrorCase{"SELECT * FROM t WHERE d = #2001-01-01", 27}, ErrorCase{"SELECT * FROM t WHERE d = #25:00#", 27},
        ErrorCase{"SELECT * FROM t WHERE a = 1 ORDER BY a", 29}, ErrorCase{"SELECT * FROM t WHERE (a = 1", 29},
        ErrorCase{"SELECT * FROM t WHERE a = 1)", 28}, ErrorCase{"SELECT * FROM t WHERE a IS 1", 28},
        ErrorCase{"SELECT * FROM t WHERE a IS NOT", 31}, ErrorCase{"SELECT * FROM t WHERE a = - b", 29},
        ErrorCase{"SELECT * FROM t WHERE a == 1", 26}, ErrorCase{"SELECT * FROM t WHERE", 22},
        ErrorCase{"SELECT * FROM t WHERE a = 1 AND", 32}, ErrorCase{"SELECT * FROM t WHERE a = 1 ; x", 31},
        ErrorCase{"SELECT FROM t", 8}, ErrorCase{"SELECT *, a FROM t", 9}, ErrorCase{"SELECT a, FROM t", 11},
        ErrorCase{"SELECT t. FROM t", 11}, ErrorCase{"SELECT * FROM", 14}, ErrorCase{"SELECT * FROM t,", 17},
        ErrorCase{"SELECT * FROM WHERE", 15}, ErrorCase{"DELETE FROM t", 1}, ErrorCase{"", 1},
        ErrorCase{"SELECT * FROM t WHERE a = 1 @", 29},
        ErrorCase{"SELECT * FROM メモ帳\xE3\x80\x80WHERE ID = 1", 18},  // full-width space
        ErrorCase{"SELECT * FROM t\xFF", 16}));                         // not UTF-8

// Parsing 100000 open parentheses or 100000 NOTs must return an error instead of recursing that
// deep, and for the parentheses the reason names the nesting. Fifty levels of a parenthesis
// holding a NOT must still parse.
TEST(Parser, BoundsTheNestingDepth)
{
    std::string deep = "SELECT * FROM t WHERE ";
    for (int i = 0; i < 100000; ++i)
        deep += "(";
    deep += "a = 1";
    for (int i = 0; i < 100000; ++i)
        deep += ")";
    auto st = parseStatement(deep);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().reason.find("nested too deeply"), std::string::npos) << st.error().reason;

    std::string nots = "SELECT * FROM t WHERE ";
    for (int i = 0; i < 100000; ++i)
        nots += "NOT ";
    nots += "a = 1";
    EXPECT_FALSE(parseStatement(nots));

    std::string fine = "SELECT * FROM t WHERE ";
    for (int i = 0; i < 50; ++i)
        fine += "(NOT ";
    fine += "a = 1";
    for (int i = 0; i < 50; ++i)
        fine += ")";
    EXPECT_TRUE(parseStatement(fine));
}

// 20000 conditions joined by OR must give one Or node with 20000 arguments, where a binary tree
// would be 20000 levels deep.
TEST(Parser, KeepsLongConditionChainsFlat)
{
    std::string sql = "SELECT * FROM t WHERE a = 0";
    for (int i = 1; i < 20000; ++i)
        sql += " OR a = " + std::to_string(i);
    auto st = parseStatement(sql);
    ASSERT_TRUE(st) << st.error().reason;
    EXPECT_EQ(st->where->kind, Expr::Kind::Or);
    EXPECT_EQ(st->where->args.size(), 20000u);
}

// Accepted: year first with - or /, month/day/year, two-digit years that read 01 as 2001 and 99 as
// 1999, surrounding spaces, AM/PM on a 12-hour clock where 12 AM is midnight, and days before
// 1899-12-30. Rejected: 1900-02-29, a lone hour, 13 with PM, minute 60, trailing text and a
// five-digit year.
TEST(DateLiteral, ReadsJetForms)
{
    struct DateCase {
        const char* text;
        const char* iso;  // nullptr: invalid
    };
    const DateCase cases[] = {
        {"2001-04-01", "2001-04-01 00:00:00"},
        {"2001/4/1", "2001-04-01 00:00:00"},
        {"4/1/2001", "2001-04-01 00:00:00"},
        {"4/1/01", "2001-04-01 00:00:00"},
        {"4/1/99", "1999-04-01 00:00:00"},
        {" 2000-02-29 ", "2000-02-29 00:00:00"},
        {"2001-04-01 12:00 AM", "2001-04-01 00:00:00"},
        {"2001-04-01 12:30:15 pm", "2001-04-01 12:30:15"},
        {"1899-12-30", "1899-12-30 00:00:00"},
        {"1800-01-01", "1800-01-01 00:00:00"},
        {"1900-02-29", nullptr},
        {"2001-4", nullptr},
        {"", nullptr},
        {"2001-04-01 13:00 PM", nullptr},
        {"2001-04-01 10", nullptr},
        {"2001-04-01x", nullptr},
        {"99999-01-01", nullptr},
        {"2001-04-01 10:60", nullptr},
    };
    for (const auto& c : cases) {
        auto d = parseDateLiteral(c.text);
        if (!c.iso) {
            // *d is shown only when the expectation fails, that is, only when d does hold a date.
            EXPECT_FALSE(d) << c.text << " -> " << isoDateTime(*d);
        } else {
            ASSERT_TRUE(d) << c.text;
            EXPECT_EQ(isoDateTime(*d), c.iso) << c.text;
        }
    }
}

}  // namespace
}  // namespace porutomu::data::sql
