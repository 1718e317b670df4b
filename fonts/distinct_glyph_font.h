// A copy of a TrueType font in which no two characters share a glyph.
//
// A PDF viewer tells which character a drawn glyph stands for from the
// font's ToUnicode map, and Qt writes that map from the font's cmap alone:
// each glyph gets the lowest code point that maps to it. The IPA fonts draw
// U+301C and U+FF5E (and U+2014/U+2015, U+00A2/U+FFE0, ...) with one glyph,
// so a "～" in a report came out of the PDF as "〜". In the copy every
// further code point of a shared glyph maps to a glyph of its own with the
// same outline and advances, so the page looks the same and the map is
// right. No Qt here.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "fonts/sfnt.h"

namespace porutomu::fonts {

struct GlyphCopy {
    char32_t codePoint = 0;
    std::uint16_t original = 0;  // the glyph it shared
    std::uint16_t copy = 0;      // its own glyph now
};

struct DistinctGlyphFont {
    sfnt::Bytes file;
    std::vector<GlyphCopy> copies;  // by code point
};

// The copy of `file` named `family` (and `postscriptName`, both ASCII). The
// lowest code point of a shared glyph keeps it. Refused (an Unsupported or
// Damaged error) for anything but a well-formed single TrueType font whose
// every table is one this knows to keep consistent: a copied glyph must not
// be left out of kerning or of a substitution that applies to horizontal
// text, so a font with such tables (GPOS, kern, a GSUB lookup over a shared
// glyph) is refused rather than changed in looks.
data::Result<DistinctGlyphFont> makeDistinctGlyphFont(std::span<const std::uint8_t> file, std::string_view family,
                                                      std::string_view postscriptName);

// The Unicode cmap of a font (its format 12 or format 4 subtable): code
// point to glyph, in code point order.
struct CmapEntry {
    char32_t codePoint = 0;
    std::uint16_t glyph = 0;
};
data::Result<std::vector<CmapEntry>> unicodeCmap(const sfnt::Font& font);

}  // namespace porutomu::fonts
