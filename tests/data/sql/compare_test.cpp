#include <gtest/gtest.h>

#include "data/sql/compare.h"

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
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareText(c.a, c.b), c.order) << "'" << c.a << "' vs '" << c.b << "'";
        EXPECT_EQ(compareText(c.b, c.a), -c.order) << "'" << c.b << "' vs '" << c.a << "'";
        // The folded text, a hash key, is equal exactly when the texts compare equal.
        EXPECT_EQ(foldText(c.a) == foldText(c.b), c.order == 0) << "'" << c.a << "' vs '" << c.b << "'";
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

}  // namespace
}  // namespace porutomu::data::sql
