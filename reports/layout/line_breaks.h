// Japanese line composition on top of the line breaker's own break
// opportunities (blanks, Unicode line breaking): the characters a line may
// not start or end with, and runs of letters and digits kept whole. Plain
// code units: no fonts, no Qt.
#pragma once

#include <cstdint>
#include <string_view>

namespace porutomu::reports {

enum class LineBreakClass : std::uint8_t {
    Other,
    // Closing brackets and quotes, 。、，．, ・：；, ！？, prolonged sound
    // marks, small kana, iteration marks, voicing marks, the wave dash in
    // both encodings (〜 U+301C, ～ U+FF5E), and their half-width forms.
    NoLineStart,
    NoLineEnd,  // opening brackets and quotes, full- and half-width
    Letter,     // Latin letters and digits, full- and half-width: a run is one word
};

LineBreakClass lineBreakClass(char16_t c);

// Whether these rules let a line end before text[pos] (0 < pos < size):
// not before a NoLineStart character, not after a NoLineEnd one, not
// between two Letters. The breaker may still break elsewhere where a text
// leaves no such place within a line (a run of letters longer than it).
bool lineMayBreakBefore(std::u16string_view text, std::size_t pos);

}  // namespace porutomu::reports
