#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "data/sql/compare.h"
#include "data/sql/like.h"

namespace porutomu::data::sql {
namespace {

TEST(TextCompare, FoldsLetterCaseAsJetSortOrdersDo)
{
    struct Case {
        const char* a;
        const char* b;
        int order;  // of a against b
    };
    const Case cases[] = {
        {"berlin", "Berlin", 0},
        {"BERLIN", "berlin", 0},
        {"a", "B", -1},  // not by code point, where "B" < "a"
        {"Z", "a", 1},
        {"[", "a", -1},  // punctuation between the ASCII capitals and small letters stays below both
        {"[", "A", -1},
        {"ÀÉÎÕÜÝÞ", "àéîõüýþ", 0},    // Latin-1
        {"×", "÷", -1},               // not letters: not folded
        {"ŒŠŽŸ", "œšžÿ", 0},          // the Windows-1252 letters past Latin-1
        {"ĹĽŁŃŇ", "ĺľłńň", 0},        // Latin Extended-A pairs starting on an odd code point
        {"ΑΒΓΣΩ", "αβγσω", 0},        // Greek
        {"МИРЁЂ", "мирёђ", 0},        // Cyrillic, both blocks
        {"ＡＢＣＺ", "ａｂｃｚ", 0},  // full-width Latin
        {"ＡＢＣ", "ABC", 1},         // width is not folded
        {"ア", "ｱ", -1},              // nor kana width
        {"あ", "ア", -1},             // nor kana kind
        {"", "", 0},
        {"", "a", -1},
        {"ab", "A", 1},
        {"\xFF", "\xFE", 1},  // invalid bytes compare as themselves
        {"\xFF", "\xFF", 0},
        {"\xC3\x41", "\xC3\x84", 1},  // a broken sequence against "Ä": the lead byte decides
        {"\xC3", "\xC3\x84", 1},
        {"xÄ", "xä", 0},
        {"日本Ａ", "日本ａ", 0},
        {"日本Ａ", "日本Ｂ", -1},
        {"ゃ", "や", -1},  // kana share lead bytes with nothing that folds
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareText(c.a, c.b), c.order) << "'" << c.a << "' vs '" << c.b << "'";
        EXPECT_EQ(compareText(c.b, c.a), -c.order) << "'" << c.b << "' vs '" << c.a << "'";
        // The folded text, a hash key, is equal exactly when the texts compare equal.
        EXPECT_EQ(foldText(c.a) == foldText(c.b), c.order == 0) << "'" << c.a << "' vs '" << c.b << "'";
    }
}

// The shortcuts (shared bytes skipped, scripts without case copied) give
// what decoding every character and folding it gives, on texts mixing
// letters, kana, broken sequences and stray bytes.
TEST(TextCompare, ShortcutsAgreeWithDecodingEveryCharacter)
{
    const std::vector<std::string> pieces = {"a",  "A",  "[",    "Ä",    "ä",  "\xC3", "\x84", "\xA4",
                                             "Ａ", "ａ", "\xEF", "\xBC", "ア", "\xE3", "Σ",    "σ",
                                             "Я",  "я",  "Ł",    "ł",    "Ÿ",  "ÿ",    ""};
    auto reference = [](std::string_view t) {
        std::vector<char32_t> folded;
        for (std::size_t i = 0; i < t.size();)
            folded.push_back(foldCase(nextCodePoint(t, i)));
        return folded;
    };
    std::mt19937 rng(14);
    auto randomText = [&] {
        std::string t;
        const int n = static_cast<int>(rng() % 6);
        for (int k = 0; k < n; ++k)
            t += pieces[rng() % pieces.size()];
        return t;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string a = randomText();
        const std::string b = round % 3 == 0 ? a + randomText() : randomText();
        const auto ra = reference(a), rb = reference(b);
        const int expected = ra < rb ? -1 : (rb < ra ? 1 : 0);
        ASSERT_EQ(compareText(a, b), expected) << ::testing::PrintToString(a) << " vs " << ::testing::PrintToString(b);
        ASSERT_EQ(foldText(a) == foldText(b), expected == 0)
            << ::testing::PrintToString(a) << " vs " << ::testing::PrintToString(b);
    }
}

TEST(TextCompare, CapitalOfUndoesFoldCaseOnEveryFoldedLetter)
{
    int folded = 0;
    for (char32_t c = 0; c < 0x10000; ++c) {
        const char32_t small = foldCase(c);
        if (small == c)
            continue;
        ++folded;
        EXPECT_EQ(capitalOf(small), c) << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(foldCase(small), small) << std::hex << static_cast<unsigned>(c);
    }
    // 26 ASCII, 30 Latin-1, 63 Extended-A, 24 Greek + 2 more, 48 Cyrillic, 26 full-width.
    EXPECT_GT(folded, 200);
}

TEST(TextCompare, ValuesOfTextCompareFolded)
{
    EXPECT_EQ(compareValues(Value::text("Tokyo"), Value::text("TOKYO")), 0);
    EXPECT_EQ(compareValues(Value::text("b"), Value::text("A")), 1);
    EXPECT_EQ(compareValues(Value::text("b"), Value()), std::nullopt);
    // Binary data keeps byte order: no folding.
    EXPECT_EQ(compareValues(Value::binary("a"), Value::binary("A")), 1);
}

// A Large Number compares exactly with the other whole numbers and with
// Currency while its count of 1/10000 fits, and by size beyond that.
TEST(NumberCompare, LargeNumbers)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const struct {
        Value a, b;
        int order;
    } cases[] = {
        {Value::bigInt(42), Value::longInt(42), 0},
        {Value::bigInt(42), Value::currency(420001), -1},
        {Value::bigInt(-3), Value::integer(-3), 0},
        {Value::bigInt(kMax), Value::bigInt(kMax - 1), 1},  // beyond a Double's precision
        {Value::bigInt(kMax), Value::longInt(1), 1},
        {Value::bigInt(kMin), Value::currency(kMin), -1},
        {Value::bigInt(kMax), Value::currency(kMax), 1},
        {Value::bigInt(kMax), Value::dbl(1e300), -1},
        {Value::bigInt(1), Value::boolean(true), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.a) + " vs " + describe(c.b));
        EXPECT_EQ(compareValues(c.a, c.b), c.order);
        EXPECT_EQ(compareValues(c.b, c.a), -c.order);
    }
    EXPECT_EQ(compareValues(Value::bigInt(1), Value::text("1")), std::nullopt);
}

}  // namespace
}  // namespace porutomu::data::sql
