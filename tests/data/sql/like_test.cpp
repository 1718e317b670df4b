/*
 * Checks LikePattern::compile and matches against Jet's wildcards: * for any run, ? for one
 * character, # for one ASCII digit, and bracket sets with ranges and ! negation, all counted per
 * UTF-8 character, with case folded and width kept. compile returns a result that holds either the
 * pattern or an error with a code and a reason, and matches is called only after compile has
 * succeeded. Broken brackets and reversed ranges must fail as Syntax, stray bytes each count as
 * one character, and a pattern that defeats naive backtracking must still finish.
 */
#include <gtest/gtest.h>

#include "data/sql/like.h"

namespace porutomu::data::sql {
namespace {

TEST(Like, MatchesJetWildcardsPerCharacter)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // Brackets quote *, ? and [ and a lone !, a trailing - is taken literally, and an empty []
    // consumes no character, so 'a[]b' matches 'ab'.
    const Case cases[] = {
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"a*c", "abbbc", true},
        {"a*c", "abbbd", false},
        {"*c*c", "cxcxc", true},
        {"?", "あ", true},  // one character, three bytes
        {"??", "あ", false},
        {"?", "ｱ", true},    // half-width katakana
        {"#", "１", false},  // only ASCII digits
        {"##-####", "03-1234", true},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[!a-c]x", "dx", true},
        {"[!a-c]x", "ax", false},
        {"[あ-お]", "う", true},
        {"[*]", "*", true},
        {"[*]", "x", false},
        {"[?]?", "?a", true},
        {"[[]", "[", true},
        {"[a-]", "-", true},
        {"[!]", "!", true},
        {"a[]b", "ab", true},
        {"*a", "AAa", true},
        {"a", "A", true},  // case does not matter, as in comparisons
        {"BER*", "berlin", true},
        {"[A-C]*", "berlin", true},
        {"[a-c]*", "Berlin", true},
        {"[!A-C]*", "berlin", false},
        {"ÄÄ*", "ääkkösiä", true},
        {"*МИР", "Мир", true},
        {"ＡＢＣ", "ａｂｃ", true},
        {"ＡＢＣ", "ABC", false},  // width matters
        {"[Ａ-Ｃ]", "ｂ", true},
        {"**x**", "yyx", true},
    };
    for (const auto& c : cases) {
        auto p = LikePattern::compile(c.pattern);
        // ASSERT ends the test on a compile failure, so p is never dereferenced without a pattern.
        ASSERT_TRUE(p) << c.pattern << ": " << p.error().reason;
        EXPECT_EQ(p->matches(c.text), c.match) << "'" << c.text << "' LIKE '" << c.pattern << "'";
    }
}

TEST(Like, RejectsBrokenPatterns)
{
    // A reversed range such as z-a is an error here, unlike BETWEEN bounds, which may come in
    // either order.
    for (const char* bad : {"[abc", "x[", "[z-a]"}) {
        auto p = LikePattern::compile(bad);
        ASSERT_FALSE(p) << bad;
        EXPECT_EQ(p.error().code, ErrorCode::Syntax);
    }
}

TEST(Like, TakesInvalidBytesAsSingleCharacters)
{
    auto p = LikePattern::compile("a?b");
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->matches("a\xff"
                           "b"));
    // A lead byte of a three-byte sequence plus one continuation byte is not a whole character;
    // each byte counts alone, so one ? cannot cover both.
    EXPECT_FALSE(p->matches("a\xe3\x81"
                            "b"));  // two stray bytes, two characters
}

TEST(Like, StaysLinearOnPatternsThatDefeatNaiveBacktracking)
{
    // *a*a*a...*b against a long run of "a": exponential for naive recursion.
    std::string pattern;
    // There are 31 stars over 20000 'a' and no 'b'. Trying every split of the text among the stars
    // blows up, so the matcher must fail in about linear time for the test to finish at all.
    for (int i = 0; i < 30; ++i)
        pattern += "*a";
    pattern += "*b";
    auto p = LikePattern::compile(pattern);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->matches(std::string(20000, 'a')));
}

}  // namespace
}  // namespace porutomu::data::sql
