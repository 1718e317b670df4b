// The copies of the IPA faces read by FreeType, a reader that shares nothing
// with ours: the same characters in every Unicode cmap, each on a glyph of
// its own, the glyph count the copies add up to, and every glyph (the
// original ones and each copy) with its original's outline and advances.
// The check is also run over copies broken the ways a writer slips (loca,
// numGlyphs, cmap, hmtx), and must find each.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fonts/distinct_glyph_font.h"
#include "fonts/sfnt.h"
#include "tests/fonts/ipa_faces.h"

namespace porutomu::fonts {
namespace {

using namespace sfnt;

// What FreeType draws for a glyph, in font units, unhinted.
struct GlyphShape {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contourEnds;
    FT_Pos horizontalAdvance = 0;
    FT_Pos verticalAdvance = 0;

    // Every field must match. The four-iterator std::equal also requires the two point lists to
    // have the same length. Two empty optionals compare equal through this too, so a glyph that
    // fails to load in both fonts counts as the same.
    bool operator==(const GlyphShape& o) const
    {
        // FT_Vector has no operator==, so points are compared field by field.
        const auto samePoint = [](const FT_Vector& a, const FT_Vector& b) { return a.x == b.x && a.y == b.y; };
        return std::equal(points.begin(), points.end(), o.points.begin(), o.points.end(), samePoint) &&
            tags == o.tags && contourEnds == o.contourEnds && horizontalAdvance == o.horizontalAdvance &&
            verticalAdvance == o.verticalAdvance;
    }
};

struct LibraryDone {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDone {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// One face read from bytes that outlive it.
class FreeTypeFace {
public:
    // If either FreeType call fails, m_face stays null and loaded() reports false. The face reads
    // straight from `file`, which must stay alive and unchanged for the face's whole life.
    explicit FreeTypeFace(const Bytes& file)
    {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0)
            return;
        m_library.reset(library);
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, file.data(), static_cast<FT_Long>(file.size()), 0, &face) == 0)
            m_face.reset(face);
    }
    bool loaded() const { return m_face != nullptr; }
    // Valid only when loaded(); it dereferences m_face without a check.
    long glyphCount() const { return m_face->num_glyphs; }

    // Each Unicode cmap FreeType finds, by platform and encoding: character
    // to glyph.
    std::map<std::pair<int, int>, std::map<FT_ULong, FT_UInt>> unicodeCmaps() const
    {
        std::map<std::pair<int, int>, std::map<FT_ULong, FT_UInt>> out;
        for (int i = 0; i < m_face->num_charmaps; ++i) {
            FT_CharMap charmap = m_face->charmaps[i];
            // FT_Set_Charmap makes this charmap the active one, which the FT_Get_First_Char /
            // FT_Get_Next_Char walk below reads from. Two Unicode charmaps with the same platform
            // and encoding fall into one map.
            if (charmap->encoding != FT_ENCODING_UNICODE || FT_Set_Charmap(m_face.get(), charmap) != 0)
                continue;
            auto& characters = out[{charmap->platform_id, charmap->encoding_id}];
            FT_UInt glyph = 0;
            // The walk ends when FreeType returns glyph 0, so a character mapped to glyph 0 is
            // never recorded.
            for (FT_ULong c = FT_Get_First_Char(m_face.get(), &glyph); glyph != 0;
                 c = FT_Get_Next_Char(m_face.get(), c, &glyph))
                characters[c] = glyph;
        }
        return out;
    }

    std::optional<GlyphShape> shape(FT_UInt glyph) const
    {
        // The load is unscaled and unhinted, so points and advances stay in font units as stored.
        // Without NO_BITMAP, an embedded bitmap could replace the outline.
        constexpr auto kUnscaled = static_cast<FT_Int32>(FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        if (FT_Load_Glyph(m_face.get(), glyph, kUnscaled) != 0)
            return std::nullopt;
        const FT_GlyphSlot slot = m_face->glyph;
        const FT_Outline& outline = slot->outline;
        GlyphShape s;
        // The slot is overwritten by the next FT_Load_Glyph, so its outline is copied out here.
        s.points.assign(outline.points, outline.points + outline.n_points);
        s.tags.assign(outline.tags, outline.tags + outline.n_points);
        s.contourEnds.assign(outline.contours, outline.contours + outline.n_contours);
        s.horizontalAdvance = slot->metrics.horiAdvance;
        s.verticalAdvance = slot->metrics.vertAdvance;
        return s;
    }

private:
    // Members are destroyed in reverse order, so m_face is released before the library it came
    // from; declaring them the other way round would free the library under a live face.
    std::unique_ptr<FT_LibraryRec_, LibraryDone> m_library;
    std::unique_ptr<FT_FaceRec_, FaceDone> m_face;
};

// Formats at least four hex digits: 0x41 gives "U+0041" and 0xFF5E gives "U+FF5E".
std::string codePoint(FT_ULong c)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04lX", c);
    return text;
}

struct CheckResult {
    std::vector<std::string> problems;
    std::size_t charactersCompared = 0;
    // This is the largest count over all Unicode cmaps, not their sum.
    std::size_t charactersMoved = 0;  // those whose glyph another character had first
};

// What FreeType finds wrong in `copy` as the copy of `original`.
CheckResult checkCopy(const Bytes& original, const Bytes& copy)
{
    CheckResult result;
    // Only the first 20 problems are kept, so a badly broken copy cannot flood the test output;
    // later ones are dropped silently.
    const auto problem = [&](const std::string& text) {
        if (result.problems.size() < 20)
            result.problems.push_back(text);
    };
    const FreeTypeFace before(original);
    const FreeTypeFace after(copy);
    if (!before.loaded() || !after.loaded()) {
        problem("FreeType does not load the face");
        return result;
    }
    // Indexed by glyph id. A glyph that fails to load is stored as nullopt.
    std::vector<std::optional<GlyphShape>> originalShapes;
    for (long g = 0; g < before.glyphCount(); ++g)
        originalShapes.push_back(before.shape(static_cast<FT_UInt>(g)));

    // The original glyphs keep their ids and looks.
    for (long g = 0; g < before.glyphCount(); ++g)
        if (after.shape(static_cast<FT_UInt>(g)) != originalShapes[static_cast<std::size_t>(g)])
            problem("glyph " + std::to_string(g) + " differs from the original's outline or advances");

    const auto oldCmaps = before.unicodeCmaps();
    const auto newCmaps = after.unicodeCmaps();
    // With no cmap to compare, expectedGlyphs stays equal to the original glyph count.
    if (oldCmaps.empty())
        problem("the original has no Unicode cmap");
    std::size_t expectedGlyphs = static_cast<std::size_t>(before.glyphCount());
    for (const auto& [which, oldMap] : oldCmaps) {
        const std::string cmapName = "cmap " + std::to_string(which.first) + "/" + std::to_string(which.second);
        const auto found = newCmaps.find(which);
        if (found == newCmaps.end()) {
            problem(cmapName + " is missing");
            continue;
        }
        const auto& newMap = found->second;
        if (newMap.size() != oldMap.size())
            problem(cmapName + " has " + std::to_string(newMap.size()) + " characters, the original " +
                    std::to_string(oldMap.size()));
        // Both sets are per cmap, so a glyph shared between two cmaps is not a duplicate.
        std::set<FT_UInt> oldSeen;
        std::set<FT_UInt> newSeen;
        std::size_t moved = 0;
        // std::map iterates in ascending code point order. The lowest character on a glyph
        // therefore keeps it, and each later character on the same glyph counts as moved. Example:
        // if U+301C and U+FF5E share glyph 700, U+301C must stay on 700 and U+FF5E must get a
        // glyph of its own drawn like 700, which gives moved = 1.
        for (const auto& [c, oldGlyph] : oldMap) {
            const std::string character = cmapName + " " + codePoint(c);
            // Counted from the original alone, so that a lost character
            // cannot hide a lost glyph.
            const bool first = oldSeen.insert(oldGlyph).second;
            moved += first ? 0 : 1;
            const auto at = newMap.find(c);
            if (at == newMap.end()) {
                problem(character + " is missing");
                continue;
            }
            const FT_UInt newGlyph = at->second;
            // A second character landing on a glyph already seen in this cmap means the copy still
            // shares glyphs.
            if (!newSeen.insert(newGlyph).second)
                problem(character + " shares glyph " + std::to_string(newGlyph));
            if (first && newGlyph != oldGlyph)
                problem(character + " left its glyph, which no lower character had");
            // A newGlyph past the copy's glyph count fails to load and gives nullopt, which
            // differs from any original shape that loaded.
            if (oldGlyph < originalShapes.size() && after.shape(newGlyph) != originalShapes[oldGlyph])
                problem(character + " is drawn with another outline or advances");
            ++result.charactersCompared;
        }
        result.charactersMoved = std::max(result.charactersMoved, moved);
        // The copy needs one added glyph per moved character, judged by the cmap that moves the
        // most. Example: 12000 original glyphs with 9 moved in cmap 3/1 gives 12009 expected.
        expectedGlyphs = std::max(expectedGlyphs, static_cast<std::size_t>(before.glyphCount()) + moved);
    }
    if (static_cast<std::size_t>(after.glyphCount()) != expectedGlyphs)
        problem("the copy has " + std::to_string(after.glyphCount()) + " glyphs, not " +
                std::to_string(expectedGlyphs));
    return result;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// Runs over each IPA file. It skips at the first missing file, which ipaOrSkip allows only outside
// CI.
TEST(DistinctGlyphFontFreeType, CopiesOfTheIpaFacesReadAsTheirOriginals)
{
    for (const char* path : kIpaFiles) {
        SCOPED_TRACE(path);
        const Bytes file = ipaOrSkip(path);
        if (file.empty())
            GTEST_SKIP() << "no IPA fonts";
        const auto copy = makeDistinctGlyphFont(file, "IPA Test PdfText", "IPATest-PdfText");
        ASSERT_TRUE(copy.ok()) << copy.error().reason;
        const CheckResult checked = checkCopy(file, copy->file);
        EXPECT_TRUE(checked.problems.empty()) << joined(checked.problems);
        // FreeType saw the faces' characters and the copies the fix is for.
        EXPECT_GT(checked.charactersCompared, 10000u);
        // The moves seen through FreeType must match, one for one, the copies the writer reports.
        EXPECT_EQ(checked.charactersMoved, copy->copies.size());
        EXPECT_GE(copy->copies.size(), 8u);
    }
}

// `file` written again with one table changed.
Bytes withTable(const Bytes& file, const char* t, const std::function<void(Bytes&)>& change)
{
    // The table is changed in place through the pointer find() returns, then the whole font is
    // written again.
    auto font = readFont(file);
    EXPECT_TRUE(font.ok());
    change(*font->find(tag(t)));
    return writeFont(*font);
}

TEST(DistinctGlyphFontFreeType, FindsACopyBrokenInEachTable)
{
    // This uses only the third listed face for the broken-copy cases.
    const Bytes file = ipaOrSkip(kIpaFiles[2]);
    if (file.empty())
        GTEST_SKIP() << "no IPA fonts";
    const auto copy = makeDistinctGlyphFont(file, "IPA Test PdfText", "IPATest-PdfText");
    ASSERT_TRUE(copy.ok()) << copy.error().reason;
    // The glyph made for U+FF5E is the one the loca and hmtx cases damage.
    const auto wave = std::find_if(copy->copies.begin(), copy->copies.end(),
                                   [](const GlyphCopy& c) { return c.codePoint == U'\uFF5E'; });
    ASSERT_NE(wave, copy->copies.end());
    const std::size_t waveGlyph = wave->copy;
    const Bytes originalCmap = *readFont(file)->find(tag("cmap"));

    struct Case {
        const char* what;
        Bytes broken;
        const char* expected;  // in one of the problems
    };
    const Case cases[] = {
        {"a copy's outline starts two bytes late (loca)",
         withTable(copy->file, "loca",
                   [&](Bytes& loca) { putU32(loca, 4 * waveGlyph, Reader(loca).u32(4 * waveGlyph) + 2); }),
         "another outline"},
        {"one glyph too few (maxp numGlyphs)",
         withTable(copy->file, "maxp",
                   [](Bytes& maxp) {
                       // With numGlyphs lowered by one, the last glyph falls outside the face and
                       // the glyph count check fails.
                       putU16(maxp, kMaxp.numGlyphs, static_cast<std::uint16_t>(Reader(maxp).u16(kMaxp.numGlyphs) - 1));
                   }),
         "glyphs, not"},
        {"characters back on shared glyphs (the original cmap)",
         withTable(copy->file, "cmap", [&](Bytes& cmap) { cmap = originalCmap; }), "shares glyph"},
        {"a copy's advance one unit wider (hmtx)",
         withTable(copy->file, "hmtx",
                   [&](Bytes& hmtx) {
                       // This reads 4 * waveGlyph as the start of that glyph's long metric, a u16
                       // advance followed by a lsb, and widens the advance by one unit.
                       putU16(hmtx, 4 * waveGlyph, static_cast<std::uint16_t>(Reader(hmtx).u16(4 * waveGlyph) + 1));
                   }),
         "another outline or advances"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CheckResult checked = checkCopy(file, c.broken);
        // The expected text only needs to appear in one problem; other problems the damage causes
        // are allowed.
        const bool found = std::any_of(checked.problems.begin(), checked.problems.end(),
                                       [&](const std::string& p) { return p.find(c.expected) != std::string::npos; });
        EXPECT_TRUE(found) << joined(checked.problems);
    }
}

}  // namespace
}  // namespace porutomu::fonts
