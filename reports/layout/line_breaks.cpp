#include "reports/layout/line_breaks.h"

#include <array>

namespace porutomu::reports {
namespace {

using C = LineBreakClass;

struct ClassRange {
    char16_t first;
    char16_t last;
    LineBreakClass cls;
};

// The one table of the classes. Ranges do not overlap.
constexpr ClassRange kClasses[] = {
    // Half-width (ASCII).
    {u'0', u'9', C::Letter},
    {u'A', u'Z', C::Letter},
    {u'a', u'z', C::Letter},
    {u'!', u'!', C::NoLineStart},
    {u')', u')', C::NoLineStart},
    {u',', u',', C::NoLineStart},
    {u'.', u'.', C::NoLineStart},
    {u':', u';', C::NoLineStart},
    {u'?', u'?', C::NoLineStart},
    {u']', u']', C::NoLineStart},
    {u'}', u'}', C::NoLineStart},
    {u'(', u'(', C::NoLineEnd},
    {u'[', u'[', C::NoLineEnd},
    {u'{', u'{', C::NoLineEnd},
    // Quotation marks and doubled punctuation.
    {u'\u2018', u'\u2018', C::NoLineEnd},    // ‘
    {u'\u2019', u'\u2019', C::NoLineStart},  // ’
    {u'\u201C', u'\u201C', C::NoLineEnd},    // “
    {u'\u201D', u'\u201D', C::NoLineStart},  // ”
    {u'\u203C', u'\u203C', C::NoLineStart},  // ‼
    {u'\u2047', u'\u2049', C::NoLineStart},  // ⁇ ⁈ ⁉
    // CJK punctuation.
    {u'\u3001', u'\u3002', C::NoLineStart},  // 、。
    {u'\u3005', u'\u3005', C::NoLineStart},  // 々
    {u'\u3008', u'\u3008', C::NoLineEnd},    // 〈
    {u'\u3009', u'\u3009', C::NoLineStart},  // 〉
    {u'\u300A', u'\u300A', C::NoLineEnd},    // 《
    {u'\u300B', u'\u300B', C::NoLineStart},  // 》
    {u'\u300C', u'\u300C', C::NoLineEnd},    // 「
    {u'\u300D', u'\u300D', C::NoLineStart},  // 」
    {u'\u300E', u'\u300E', C::NoLineEnd},    // 『
    {u'\u300F', u'\u300F', C::NoLineStart},  // 』
    {u'\u3010', u'\u3010', C::NoLineEnd},    // 【
    {u'\u3011', u'\u3011', C::NoLineStart},  // 】
    {u'\u3014', u'\u3014', C::NoLineEnd},    // 〔
    {u'\u3015', u'\u3015', C::NoLineStart},  // 〕
    {u'\u3016', u'\u3016', C::NoLineEnd},    // 〖
    {u'\u3017', u'\u3017', C::NoLineStart},  // 〗
    {u'\u3018', u'\u3018', C::NoLineEnd},    // 〘
    {u'\u3019', u'\u3019', C::NoLineStart},  // 〙
    {u'\u301A', u'\u301A', C::NoLineEnd},    // 〚
    {u'\u301B', u'\u301C', C::NoLineStart},  // 〛 〜 (wave dash)
    {u'\u301D', u'\u301D', C::NoLineEnd},    // 〝
    {u'\u301E', u'\u301F', C::NoLineStart},  // 〞 〟
    {u'\u303B', u'\u303B', C::NoLineStart},  // 〻
    // Small hiragana, voicing and iteration marks.
    {u'\u3041', u'\u3041', C::NoLineStart},  // ぁ
    {u'\u3043', u'\u3043', C::NoLineStart},  // ぃ
    {u'\u3045', u'\u3045', C::NoLineStart},  // ぅ
    {u'\u3047', u'\u3047', C::NoLineStart},  // ぇ
    {u'\u3049', u'\u3049', C::NoLineStart},  // ぉ
    {u'\u3063', u'\u3063', C::NoLineStart},  // っ
    {u'\u3083', u'\u3083', C::NoLineStart},  // ゃ
    {u'\u3085', u'\u3085', C::NoLineStart},  // ゅ
    {u'\u3087', u'\u3087', C::NoLineStart},  // ょ
    {u'\u308E', u'\u308E', C::NoLineStart},  // ゎ
    {u'\u3095', u'\u3096', C::NoLineStart},  // ゕ ゖ
    {u'\u309B', u'\u309E', C::NoLineStart},  // ゛ ゜ ゝ ゞ
    // Small katakana, middle dot, prolonged sound and iteration marks.
    {u'\u30A1', u'\u30A1', C::NoLineStart},  // ァ
    {u'\u30A3', u'\u30A3', C::NoLineStart},  // ィ
    {u'\u30A5', u'\u30A5', C::NoLineStart},  // ゥ
    {u'\u30A7', u'\u30A7', C::NoLineStart},  // ェ
    {u'\u30A9', u'\u30A9', C::NoLineStart},  // ォ
    {u'\u30C3', u'\u30C3', C::NoLineStart},  // ッ
    {u'\u30E3', u'\u30E3', C::NoLineStart},  // ャ
    {u'\u30E5', u'\u30E5', C::NoLineStart},  // ュ
    {u'\u30E7', u'\u30E7', C::NoLineStart},  // ョ
    {u'\u30EE', u'\u30EE', C::NoLineStart},  // ヮ
    {u'\u30F5', u'\u30F6', C::NoLineStart},  // ヵ ヶ
    {u'\u30FB', u'\u30FE', C::NoLineStart},  // ・ ー ヽ ヾ
    {u'\u31F0', u'\u31FF', C::NoLineStart},  // ㇰ to ㇿ
    // Full-width forms.
    {u'\uFF01', u'\uFF01', C::NoLineStart},  // ！
    {u'\uFF08', u'\uFF08', C::NoLineEnd},    // （
    {u'\uFF09', u'\uFF09', C::NoLineStart},  // ）
    {u'\uFF0C', u'\uFF0C', C::NoLineStart},  // ，
    {u'\uFF0E', u'\uFF0E', C::NoLineStart},  // ．
    {u'\uFF10', u'\uFF19', C::Letter},       // ０ to ９
    {u'\uFF1A', u'\uFF1B', C::NoLineStart},  // ： ；
    {u'\uFF1F', u'\uFF1F', C::NoLineStart},  // ？
    {u'\uFF21', u'\uFF3A', C::Letter},       // Ａ to Ｚ
    {u'\uFF3B', u'\uFF3B', C::NoLineEnd},    // ［
    {u'\uFF3D', u'\uFF3D', C::NoLineStart},  // ］
    {u'\uFF41', u'\uFF5A', C::Letter},       // ａ to ｚ
    {u'\uFF5B', u'\uFF5B', C::NoLineEnd},    // ｛
    {u'\uFF5D', u'\uFF5E', C::NoLineStart},  // ｝ ～ (the wave dash as code page 932 decodes it)
    {u'\uFF5F', u'\uFF5F', C::NoLineEnd},    // ｟
    {u'\uFF60', u'\uFF61', C::NoLineStart},  // ｠ ｡
    {u'\uFF62', u'\uFF62', C::NoLineEnd},    // ｢
    {u'\uFF63', u'\uFF65', C::NoLineStart},  // ｣ ､ ･
    {u'\uFF67', u'\uFF70', C::NoLineStart},  // ｧ to ｯ, ｰ
    {u'\uFF9E', u'\uFF9F', C::NoLineStart},  // ﾞ ﾟ
};

// Every BMP code unit's class, filled from the table once.
const std::array<LineBreakClass, 0x10000>& classes()
{
    static const auto table = [] {
        std::array<LineBreakClass, 0x10000> t{};
        for (const ClassRange& r : kClasses)
            for (char32_t c = r.first; c <= r.last; ++c)
                t[c] = r.cls;
        return t;
    }();
    return table;
}

}  // namespace

LineBreakClass lineBreakClass(char16_t c) { return classes()[c]; }

bool lineMayBreakBefore(std::u16string_view text, std::size_t pos)
{
    if (pos == 0 || pos >= text.size())
        return true;
    const LineBreakClass before = lineBreakClass(text[pos - 1]);
    const LineBreakClass after = lineBreakClass(text[pos]);
    if (after == C::NoLineStart || before == C::NoLineEnd)
        return false;
    return !(before == C::Letter && after == C::Letter);
}

}  // namespace porutomu::reports
