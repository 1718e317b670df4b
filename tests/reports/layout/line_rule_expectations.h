// What the Japanese line rules promise, written out here rather than taken
// from the rules' own table, for the tests that check laid-out lines.
#pragma once

#include <QString>

namespace porutomu::reports::testing {

// Characters no line may start with, and characters no line may end with.
inline const QString kNoLineStart =
    QStringLiteral("、。，．・：；！？）」』】〕〉》］｝’”ーぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ々ゝゞヽヾ〜～"
                   "｡､･｣ｰｧｨｩｪｫｬｭｮｯﾞﾟ");
inline const QString kNoLineEnd = QStringLiteral("（「『【〔〈《［｛‘“｢");

// A letter or digit, half- or full-width: runs of them are kept on one line
// where they fit.
inline bool isLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
        (u >= u'０' && u <= u'９') || (u >= u'Ａ' && u <= u'Ｚ') || (u >= u'ａ' && u <= u'ｚ');
}

// The run of letters and digits across the break between `before` and
// `after`, or nothing where the break is not inside one.
inline QString runAcross(const QString& before, const QString& after)
{
    if (before.isEmpty() || after.isEmpty() || !isLetter(before.back()) || !isLetter(after.front()))
        return {};
    qsizetype from = before.size();
    while (from > 0 && isLetter(before[from - 1]))
        --from;
    qsizetype to = 0;
    while (to < after.size() && isLetter(after[to]))
        ++to;
    return before.mid(from) + after.left(to);
}

}  // namespace porutomu::reports::testing
