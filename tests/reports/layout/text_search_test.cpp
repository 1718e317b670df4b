// Matching text in laid-out pages: case and width folded, hits mapped back
// to the original characters.
#include <gtest/gtest.h>

#include "reports/layout/text_search.h"

namespace porutomu::reports {
namespace {

struct Case {
    const char* text;
    const char* pattern;
    std::vector<TextHit> hits;  // in UTF-16 units of the original text
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.text << " / " << c.pattern; }

class FindIn : public ::testing::TestWithParam<Case> {};

TEST_P(FindIn, FindsEveryHitInTheOriginal)
{
    const Case& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    const auto hits = SearchPattern(QString::fromUtf8(c.pattern)).findIn(text);
    ASSERT_EQ(hits, c.hits) << c.text << " / " << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(Table, FindIn,
                         ::testing::Values(
                             // Half-width katakana against full-width, both ways; ｨ is a small ィ.
                             Case{"アーティスト名", "ｱｰﾃｨｽﾄ", {{0, 6}}}, Case{"ｱｰﾃｨｽﾄﾒｲ", "アーティスト", {{0, 6}}},
                             // Voiced marks: ﾊﾞﾝﾄﾞ is five units that fold to three characters.
                             Case{"ﾊﾞﾝﾄﾞの曲", "バンド", {{0, 5}}}, Case{"xﾊﾟy", "パ", {{1, 2}}},
                             // Full-width Latin and digits, and case.
                             Case{"abc ABC ａｂｃ", "ＡＢＣ", {{0, 3}, {4, 3}, {8, 3}}},
                             Case{"Hiking trip", "TRIP", {{7, 4}}}, Case{"２０００/01/09", "2000", {{0, 4}}},
                             // A pattern inside a character that folds to several: the hit is the
                             // whole original character.
                             Case{"㈱ぽるとむ", "株", {{0, 1}}},
                             // Non-overlapping, left to right.
                             Case{"aaaa", "aa", {{0, 2}, {2, 2}}},
                             // Outside the BMP: a surrogate pair stays one character.
                             Case{"𠮷野家の𠮷", "𠮷", {{0, 2}, {5, 2}}},
                             // No hit, and an empty pattern finds nothing.
                             Case{"アーティスト", "ｱｰﾃｨｽﾄﾒｲ", {}}, Case{"ひらがな", "ヒラガナ", {}},
                             Case{"abc", "", {}}));

TEST(FindInPage, MatchesLineByLineAndSkipsFrames)
{
    DisplayPage page;
    page.texts = {QStringLiteral("タイトル:"), QStringLiteral("雨の日曜日、ﾀｲﾄﾙ"), QStringLiteral("ignored")};
    // A label, a two-line text (split after 、), a frame pointing at text 2.
    page.lines = {{0, 5}, {0, 6}, {6, 4}};
    DisplayItem label;
    label.kind = ItemKind::Label;
    label.text = 0;
    label.firstLine = 0;
    label.lineCount = 1;
    DisplayItem text;
    text.kind = ItemKind::Text;
    text.text = 1;
    text.firstLine = 1;
    text.lineCount = 2;
    DisplayItem frame;
    frame.kind = ItemKind::Rect;
    frame.text = 2;
    page.items = {label, text, frame};

    const std::vector<PageHit> expected{{0, 0, 0, 4}, {1, 1, 0, 4}};
    EXPECT_EQ(findInPage(page, SearchPattern(QStringLiteral("タイトル"))), expected);
    // A hit would need both lines of the wrapped text: none.
    EXPECT_TRUE(findInPage(page, SearchPattern(QStringLiteral("、ﾀ"))).empty());
    EXPECT_TRUE(findInPage(page, SearchPattern(QStringLiteral("ignored"))).empty());
}

}  // namespace
}  // namespace porutomu::reports
