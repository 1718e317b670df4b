// Whatever text reaches the engine (part of it is typed by the user) gives a
// result or an error with a position, never a crash or a hang. Deterministic
// random inputs drive the one parser entry point and the evaluator.
#include <gtest/gtest.h>

#include <random>

#include "data/sql/parser.h"
#include "data/sql/query.h"
#include "tests/data/fixtures/memory_source.h"

namespace porutomu::data::sql {
namespace {

using testing::L;
using testing::MemorySource;
using testing::N;
using testing::T;

using testing::characters;

// The error names a character inside the text (or just past its end).
void expectPositioned(const Error& e, std::string_view sql)
{
    // The reason must start with "character "; rfind at index 0 tests only a prefix, so a reason
    // that mentions the word later on still fails.
    ASSERT_EQ(e.reason.rfind("character ", 0), 0u) << e.reason;
    // substr(10) skips the ten characters of "character ", and stoul reads the digits after it; if
    // there are no digits it throws, which gtest reports as a failure.
    const std::size_t pos = std::stoul(e.reason.substr(10));
    // Positions are 1-based and measured with characters(), and one past the end is allowed. For a
    // 5-character text, 1 through 6 pass.
    EXPECT_GE(pos, 1u);
    EXPECT_LE(pos, characters(sql) + 1) << e.reason;
}

// Table t has one row of all nulls and a row with a non-ASCII text; u has a null currency.
// Comparisons, joins and LIKE therefore meet nulls and wide characters. Both tables have a column
// named a.
MemorySource source()
{
    MemorySource s;
    s.add("t", {{"a", ValueType::Long}, {"b", ValueType::Text}, {"c", ValueType::DateTime}})
        .row({L(1), T("x"), Value::dateTime(1.5)})
        .row({N(), N(), N()})
        .row({L(3), T("ｱ"), Value::dateTime(-3)});
    s.add("u", {{"a", ValueType::Currency}, {"d", ValueType::Boolean}})
        .row({Value::currency(10000), Value::boolean(true)})
        .row({N(), Value::boolean(false)});
    return s;
}

// Accepts any outcome but checks its shape. A parse failure must carry the Syntax code, and a
// failure at parse, prepare or run must name a position inside the text.
void runAny(std::string_view sql, const TableSource& src)
{
    auto st = parseStatement(sql);
    if (!st) {
        EXPECT_EQ(st.error().code, ErrorCode::Syntax);
        expectPositioned(st.error(), sql);
        return;
    }
    // Errors from prepare may carry any code, so only their position is checked.
    auto q = Query::prepare(*st, src);
    if (!q) {
        expectPositioned(q.error(), sql);
        return;
    }
    std::size_t rows = 0;
    // Each row must have exactly one value per reported column. The callback returns false at the
    // 1000th row, which bounds large cross joins of t and u.
    auto done = q->run([&](const std::vector<Value>& row) {
        EXPECT_EQ(row.size(), q->columns().size());
        return ++rows < 1000;
    });
    // Only an error result is checked here; its position must still fall inside the text.
    if (!done)
        expectPositioned(done.error(), sql);
}

// Joins up to 13 random pieces from a fixed list, including unclosed quotes, brackets and dates,
// malformed numbers and half-width kana. The fixed seed makes every run see the same 20000 texts.
TEST(Robustness, RandomTokenSoup)
{
    const std::vector<std::string> pieces = {"SELECT",
                                             "*",
                                             "FROM",
                                             "WHERE",
                                             "t",
                                             "u",
                                             "a",
                                             "b",
                                             "c",
                                             "d",
                                             "t.a",
                                             "u.a",
                                             "t.*",
                                             ",",
                                             "(",
                                             ")",
                                             "AND",
                                             "OR",
                                             "NOT",
                                             "BETWEEN",
                                             "IS",
                                             "NULL",
                                             "LIKE",
                                             "=",
                                             "<>",
                                             "<",
                                             ">=",
                                             "1",
                                             "-2.5",
                                             "1e3",
                                             "'x*'",
                                             "\"?\"",
                                             "#2001-01-01#",
                                             "#1/2/03 4:05 PM#",
                                             "TRUE",
                                             "FALSE",
                                             "[t]",
                                             "[a]",
                                             ";",
                                             ".",
                                             "1,000",
                                             "ｱｰﾃｨｽﾄ",
                                             "'",
                                             "[",
                                             "#",
                                             "e",
                                             "#bad#",
                                             "'[a'",
                                             "1.",
                                             ".5"};
    const auto src = source();
    std::mt19937 rng(12345);
    for (int iter = 0; iter < 20000; ++iter) {
        // Odd iterations put the pieces after a valid head so they are parsed as a WHERE
        // condition. Even iterations start from nothing.
        std::string sql = iter % 2 ? "SELECT * FROM t, u WHERE " : "";
        // rng() % 14 gives 0 to 13 pieces. Zero pieces on an even iteration yields the empty text.
        const int n = static_cast<int>(rng() % 14);
        for (int k = 0; k < n; ++k)
            sql += pieces[rng() % pieces.size()] + (rng() % 4 ? " " : "");
        runAny(sql, src);
        // Stops at the first failing input and prints it, so one fault reports one reproducible
        // text instead of thousands of failures.
        if (HasFatalFailure() || HasNonfatalFailure()) {
            ADD_FAILURE() << "input: " << sql;
            return;
        }
    }
}

// Feeds arbitrary bytes, and single-byte edits of a valid join query, through the same checks.
TEST(Robustness, RandomBytesAndMutations)
{
    const std::string valid = "SELECT * FROM t, u WHERE t.a BETWEEN 1 AND 10 AND t.a = u.a OR b LIKE 'ｱ*'";
    const auto src = source();
    std::mt19937 rng(777);
    for (int iter = 0; iter < 20000; ++iter) {
        std::string sql;
        // Odd iterations use 0 to 39 bytes of any value, including NUL and byte sequences that are
        // not valid UTF-8.
        if (iter % 2) {
            const std::size_t len = rng() % 40;
            for (std::size_t i = 0; i < len; ++i)
                sql.push_back(static_cast<char>(rng() % 256));
        } else {
            sql = valid;
            // Makes 1 to 4 edits. Each edit erases 1 to 3 bytes, inserts a byte below 128, or
            // overwrites a byte with any value. An edit may split a multi-byte character.
            const int edits = 1 + static_cast<int>(rng() % 4);
            // The emptiness check keeps rng() % sql.size() from dividing by zero once erasures
            // have removed all the text.
            for (int e = 0; e < edits && !sql.empty(); ++e) {
                const std::size_t at = rng() % sql.size();
                switch (rng() % 3) {
                case 0: sql.erase(at, 1 + rng() % 3); break;
                case 1: sql.insert(at, 1, static_cast<char>(rng() % 128)); break;
                default: sql[at] = static_cast<char>(rng() % 256); break;
                }
            }
        }
        runAny(sql, src);
        if (HasFatalFailure() || HasNonfatalFailure()) {
            // Only the length is printed, because the raw bytes may not be printable.
            ADD_FAILURE() << "input bytes: " << sql.size();
            return;
        }
    }
}

}  // namespace
}  // namespace porutomu::data::sql
