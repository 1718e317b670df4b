// Long texts shaped a run of paragraphs at a time against the whole text in
// one layout: the same lines in every case, with pieces as small as one
// paragraph so that every place a piece may start is tried.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <random>
#include <string>
#include <vector>

#include "reports/layout/text_measure.h"
#include "reports/model/definitions.h"

namespace porutomu::reports {
namespace {

std::string describe(const std::vector<LineSpan>& lines, const QString& text)
{
    std::string s;
    for (const LineSpan& l : lines)
        s += std::to_string(l.start) + "+" + std::to_string(l.length) + " " +
            text.mid(l.start, l.length).toStdString() + "\n";
    return s;
}

// `text`'s lines at `width` from one layout (with `measurer`) and from
// pieces as small as the rules allow, described for comparison.
struct Wrapped {
    std::string inOneLayout;
    std::string inPieces;
    std::size_t layouts = 0;  // the pieces' layouts
};
Wrapped wrapBothWays(TextMeasurer& measurer, int font, const QString& text, int width)
{
    std::vector<LineSpan> whole;
    measurer.wrapInOneLayout(font, text, width, whole);
    TextMeasurer pieces;
    pieces.setPieceLength(1);
    std::vector<LineSpan> got;
    pieces.wrap(pieces.fontId(diaryDefinition().font), text, width, got);
    return {describe(whole, text), describe(got, text), pieces.layoutCount()};
}

TEST(TextPieces, SameLinesAsTheWholeText)
{
    const QString sentences = QStringLiteral("今日はＣＤを三枚買った。２８度の予報、「ちょっと暑いね」と言った。");
    const struct {
        const char* name;
        QString text;
        bool cut;  // whether some piece starts inside it
    } cases[] = {
        {"many paragraphs", (sentences + u'\n').repeated(12) + sentences, true},
        {"empty lines between", sentences + QStringLiteral("\n\n\n") + sentences + QStringLiteral("\n\n") + sentences,
         true},
        {"trailing line feed", (sentences + u'\n').repeated(4), true},
        {"trailing empty lines", (sentences + u'\n').repeated(3) + QStringLiteral("\n\n"), true},
        {"a paragraph longer than a piece", sentences.repeated(9) + u'\n' + sentences.repeated(7), true},
        // Line rules where a piece starts: the next paragraph opens with
        // characters no line may start with, or with an opening bracket.
        {"closing punctuation after the cut",
         QStringLiteral("会議。\n、から始める。\n。」と言った。\n」\n～です。\nっと。\nー。\n「あ」\n（注）"), true},
        {"closing punctuation before the cut",
         QStringLiteral("会議、\n明日」\n旅行』\n料理）\n本日。\n映画「\n電話〜\nＣＤ\nver2\n"), true},
        // Paragraphs that start with an indent or a bracket: Qt gives those
        // the script of the letters before them in the whole text.
        {"indented paragraphs", QStringLiteral("あいう\n　かきく\n漢字\n　かな\n「漢字」\nカナ\n　漢字\n１２３\n"),
         true},
        {"Latin and kana runs", QStringLiteral("Windows\nの画面\nPC-9801\nver2の\nabc def\nＡＢＣ\nabc\nＷindows"),
         true},
        // A paragraph ending in a number and one starting with digits: the
        // line breaker's number state runs on over the separator.
        {"numbers at the edges", QStringLiteral("1999年\n9月5日\n2000\nあ23 b\n12\n(3)\nあ\n$5\n"), true},
        // Qt's whole text keeps "あ1234…" together after a paragraph ending
        // in digits, as one number run on; a piece starting there would not.
        {"digits on both sides of a line feed", QStringLiteral("12\nあ123456789012 b\n34\nか5678901234567 c"), false},
        {"surrogate pairs", QStringLiteral("𠮷野家\n𠮷野家の牛丼\n😀絵文字\n字😀\n𩸽を焼く\nかな𠮷"), true},
        {"combining marks", QStringLiteral("か\u3099な\n\u3099は\nが\u0301\n"), true},
        {"right to left anywhere keeps one layout", QStringLiteral("日本語\nשלום עולם\n日本語"), false},
        {"lines of one character", QStringLiteral("あ\nい\nう\nえ\nお\n"), false},  // the filler lets one start
        {"only line feeds", QStringLiteral("\n\n\n\n"), false},
    };

    TextMeasurer measurer;
    const int font = measurer.fontId(diaryDefinition().font);
    for (const auto& c : cases) {
        for (const int columns : {3, 7, 12, 48}) {
            const int width = columns * 180;
            // Shifted by a filler so that piece starts meet lines at every offset.
            for (int shift = 0; shift<columns; shift += columns> 12 ? 5 : 1) {
                const QString text = QStringLiteral("字").repeated(shift) + c.text;
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(columns) + " columns, shift " +
                             std::to_string(shift));
                const Wrapped wrapped = wrapBothWays(measurer, font, text, width);
                ASSERT_EQ(wrapped.inPieces, wrapped.inOneLayout);
                if (shift == 0) {
                    EXPECT_EQ(wrapped.layouts > 1, c.cut) << wrapped.layouts << " layouts";
                }
            }
        }
    }
}

// Texts strung together at random from pieces of many scripts and classes
// of line breaking (Thai, which Qt breaks by dictionary, Hangul, Greek,
// Cyrillic, half-width kana, numbers, URLs, emoji, marks), line feeds among
// them: in about a third some piece starts, and the lines are those of the
// whole text in every one. A fixed seed: the same texts on every run.
TEST(TextPieces, SameLinesOnMixedTexts)
{
    const QStringList atoms = {"漢",    "字", "あ", "か",   "っ", "ー", "カ",   "ナ", "a",  "Z",      "ver",
                               "PC-98", "1",  "23", "１２", "、", "。", "」",   "「", "（", "）",     "！",
                               "～",    "・", " ",  "　",   "\n", "\n", "\n\n", "𠮷", "😀",  "\u3099", ".",
                               ",",     "-",  "'",  "$",    "%",  "(",  ")",    "α",  "Ж",  "ไทย",    "ภาษา",
                               "한국",  "é",  "\t", "‐",    "…",  "々", "〜",   "ｶﾅ", "+",  "/",      "http://x.y"};
    std::mt19937 random(20261213);
    TextMeasurer measurer;
    const int font = measurer.fontId(diaryDefinition().font);
    int cut = 0;
    constexpr int kTexts = 2000;
    for (int run = 0; run < kTexts; ++run) {
        QString text;
        const int count = 5 + static_cast<int>(random() % 120);
        for (int i = 0; i < count; ++i)
            text += atoms[static_cast<qsizetype>(random() % atoms.size())];
        const int width = (2 + static_cast<int>(random() % 30)) * 180;
        const Wrapped wrapped = wrapBothWays(measurer, font, text, width);
        cut += wrapped.layouts > 1;
        ASSERT_EQ(wrapped.inPieces, wrapped.inOneLayout) << width / 180 << " columns: " << text.toStdString();
    }
    EXPECT_GT(cut, kTexts / 5);
}

// A memo of thousands of paragraphs in pieces of the default length, as
// reports wrap it.
TEST(TextPieces, ALongMemoInDefaultPieces)
{
    QString text;
    const QString paragraphs[] = {
        QStringLiteral("今日はＣＤを三枚買った。２８度の予報、「ちょっと暑いね」と言った。"),
        QStringLiteral("　ver2のPC-9801で1999年9月5日に書いた。"),
        QStringLiteral("𠮷野家で牛丼（並）を食べた！"),
        QStringLiteral(""),
    };
    for (int i = 0; text.size() < 100000; ++i)
        text += paragraphs[i % 4].repeated(i % 7 + 1) + u'\n';
    TextMeasurer measurer;
    const int font = measurer.fontId(diaryDefinition().font);
    std::vector<LineSpan> whole;
    measurer.wrapInOneLayout(font, text, 48 * 180, whole);
    std::vector<LineSpan> got;
    measurer.wrap(font, text, 48 * 180, got);
    EXPECT_GT(measurer.layoutCount(), 4u);
    ASSERT_EQ(got.size(), whole.size());
    EXPECT_EQ(describe(got, text), describe(whole, text));
}

}  // namespace
}  // namespace porutomu::reports
