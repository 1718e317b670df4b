// Japanese line rules: the places between two characters a line may end,
// then the wrapped lines of a punctuation-heavy text shifted through every
// position of a line.
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "reports/layout/line_breaks.h"
#include "reports/layout/text_measure.h"
#include "reports/model/definitions.h"
#include "tests/reports/layout/line_rule_expectations.h"

namespace porutomu::reports {
namespace {

using testing::kNoLineEnd;
using testing::kNoLineStart;
using testing::runAcross;

TEST(LineRules, PlacesBetweenTwoCharacters)
{
    // The text, the place asked about, and whether a line may end there.
    const struct {
        const char16_t* text;
        std::size_t pos;
        bool mayBreak;
    } cases[] = {
        {u"三枚", 1, true},   {u"ＣＤを", 1, false},   {u"ＣＤを", 2, true}, {u"２８度", 1, false},
        {u"は２８", 1, true}, {u"Ｗindows", 1, false},  // full- and half-width letters make one run
        {u"ab", 1, false},    {u"た～", 1, false},      // the wave dash as code page 932 decodes it
        {u"た〜", 1, false},  {u"た。", 1, false},     {u"た｡", 1, false},   {u"ちょ", 1, false},
        {u"ｶｯ", 1, false},    {u"データ", 1, false},   {u"ﾃﾞ", 1, false},    {u"人々", 1, false},
        {u"た」", 1, false},  {u"「た", 1, false},     {u"た「", 1, true},   {u"（注）", 2, false},
        {u"。た", 1, true},   {u"ｰ", 0, true},  // the ends of a text are always places
        {u"ｰ", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.text).toStdString() + " at " + std::to_string(c.pos));
        EXPECT_EQ(lineMayBreakBefore(c.text, c.pos), c.mayBreak);
    }
}

TEST(LineRules, PunctuationShiftedThroughEveryPositionOfALine)
{
    TextMeasurer measurer;
    const int font = measurer.fontId(diaryDefinition().font);
    const int width = 12 * 180;  // twelve full-width characters of 9 points

    QString body = QStringLiteral("ＣＤを三枚、２８度の予報。ＰＣ９８とver2。");
    for (const QChar c : kNoLineStart)
        body += QStringLiteral("字") + c;
    for (const QChar c : kNoLineEnd)
        body += c + QStringLiteral("字");
    body += QStringLiteral("「ちょっと〜ね～。」と言った。ﾃﾞｰﾀ｣｡ヴァッハ！？（注）");
    // A run longer than the line breaks inside, as nothing else fits it;
    // an address wider than the line breaks between its words.
    body += QStringLiteral("ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴ。");
    body += QStringLiteral("someone.abcdefghijklmnopqrstuvwxyz@example.jp、");

    std::size_t linesSeen = 0;
    for (const QString& filler : {QStringLiteral("あ"), QStringLiteral("ｱ")}) {
        for (int shift = 0; shift <= 24; ++shift) {
            const QString text = filler.repeated(shift) + body;
            SCOPED_TRACE(filler.toStdString() + " x " + std::to_string(shift));
            std::vector<LineSpan> lines;
            measurer.wrap(font, text, width, lines);
            ASSERT_GT(lines.size(), 10u);
            linesSeen += lines.size();

            QString joined;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const QString line = text.mid(lines[i].start, lines[i].length);
                SCOPED_TRACE(line.toStdString());
                ASSERT_FALSE(line.isEmpty());
                joined += line;
                EXPECT_LE(measurer.advance(font, line), width + 0.5);
                if (i > 0) {
                    EXPECT_FALSE(kNoLineStart.contains(line.front()));
                }
                if (i + 1 < lines.size()) {
                    EXPECT_FALSE(kNoLineEnd.contains(line.back()));
                }

                // A run of letters or digits is broken only where it is
                // wider than the line.
                const qsizetype at = lines[i].start;
                const QString run = i == 0 ? QString() : runAcross(text.left(at), text.mid(at));
                if (run.isEmpty())
                    continue;
                EXPECT_GT(measurer.advance(font, run), width) << run.toStdString() << " is broken";
            }
            EXPECT_EQ(joined, text);
        }
    }
    EXPECT_GT(linesSeen, 500u);
}

}  // namespace
}  // namespace porutomu::reports
