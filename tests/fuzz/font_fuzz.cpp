// libFuzzer target for the copy of a font in which no two characters share a
// glyph (the PDF text faces). Every input is a font file: it is read, copied
// and the copy read back. A refused font must say why; an accepted one must
// keep what the copy promises: its own reader reads the copy, every mapped
// character has a glyph of its own, the characters are the original's, each
// glyph that was there keeps its outline and advances, each copy has its
// original's, every per-glyph table counts the copies, the file's checksums
// hold, and a copy of the copy has nothing left to copy.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "fonts/distinct_glyph_font.h"
#include "fonts/sfnt.h"

using namespace porutomu::fonts;
using namespace porutomu::fonts::sfnt;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::size_t glyphCountOf(const Font& font) { return Reader(*font.find(tag("maxp"))).u16(kMaxp.numGlyphs); }

// Glyph g's outline bytes through loca; empty when loca does not say.
std::span<const std::uint8_t> outline(const Font& font, std::size_t g)
{
    const Reader head(*font.find(tag("head")));
    const Reader loca(*font.find(tag("loca")));
    const Reader glyf(*font.find(tag("glyf")));
    const bool shortLoca = head.s16(kHead.indexToLocFormat) == 0;
    const std::size_t from = shortLoca ? 2u * loca.u16(2 * g) : loca.u32(4 * g);
    const std::size_t to = shortLoca ? 2u * loca.u16(2 * g + 2) : loca.u32(4 * g + 4);
    check(!loca.failed() && from <= to);
    return glyf.bytes(from, to - from);
}

// Advance and side bearing of glyph g in hmtx or vmtx.
std::pair<std::uint16_t, std::uint16_t> metrics(const Font& font, const char* header, const char* table, std::size_t g)
{
    const std::size_t longCount = Reader(*font.find(tag(header))).u16(kMetricsHeader.numberOfLongMetrics);
    const Reader r(*font.find(tag(table)));
    check(longCount > 0);
    if (g < longCount)
        return {r.u16(4 * g), r.u16(4 * g + 2)};
    return {r.u16(4 * (longCount - 1)), r.u16(4 * longCount + 2 * (g - longCount))};
}

bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Glyph g of the copy draws and moves as glyph `from` of the original.
void checkSameGlyph(const Font& before, std::size_t from, const Font& after, std::size_t g, bool vertical)
{
    check(sameBytes(outline(before, from), outline(after, g)));
    check(metrics(before, "hhea", "hmtx", from) == metrics(after, "hhea", "hmtx", g));
    if (vertical)
        check(metrics(before, "vhea", "vmtx", from) == metrics(after, "vhea", "vmtx", g));
}

// The same characters as the original, each on a glyph of its own: the
// lowest user of a glyph keeps it, the others have the copies, in order.
void checkCmap(const std::vector<CmapEntry>& before, const std::vector<CmapEntry>& after,
               const std::vector<GlyphCopy>& copies, std::size_t oldCount, std::size_t newCount)
{
    check(after.size() == before.size());
    std::vector<bool> used(newCount, false);
    std::size_t nextCopy = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const CmapEntry& e = after[i];
        check(e.codePoint == before[i].codePoint);
        check(e.glyph < newCount && !used[e.glyph]);
        used[e.glyph] = true;
        if (e.glyph < oldCount) {
            check(e.glyph == before[i].glyph);
            continue;
        }
        check(nextCopy < copies.size());
        const GlyphCopy& c = copies[nextCopy++];
        check(c.codePoint == e.codePoint && c.copy == e.glyph && c.copy == oldCount + nextCopy - 1);
        check(c.original == before[i].glyph && used[c.original]);
    }
    check(nextCopy == copies.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    const auto copy = makeDistinctGlyphFont(file, "Fuzz PdfText", "Fuzz-PdfText");
    if (!copy) {
        check(!copy.error().reason.empty());
        check(copy.error().code == porutomu::data::ErrorCode::Damaged ||
              copy.error().code == porutomu::data::ErrorCode::Unsupported);
        return 0;
    }
    const auto before = readFont(file);
    const auto after = readFont(copy->file);
    check(before.ok() && after.ok());
    const auto oldCmap = unicodeCmap(*before);
    const auto newCmap = unicodeCmap(*after);
    check(oldCmap.ok() && newCmap.ok());

    const std::size_t oldCount = glyphCountOf(*before);
    const std::size_t newCount = glyphCountOf(*after);
    check(newCount == oldCount + copy->copies.size());
    checkCmap(*oldCmap, *newCmap, copy->copies, oldCount, newCount);

    // Every per-glyph table counts the copies.
    const bool vertical = after->find(tag("vhea")) != nullptr;
    check(Reader(*after->find(tag("head"))).s16(kHead.indexToLocFormat) == 1);
    check(after->find(tag("loca"))->size() == 4 * (newCount + 1));
    check(Reader(*after->find(tag("hhea"))).u16(kMetricsHeader.numberOfLongMetrics) == newCount);
    check(after->find(tag("hmtx"))->size() == 4 * newCount);
    if (vertical) {
        check(Reader(*after->find(tag("vhea"))).u16(kMetricsHeader.numberOfLongMetrics) == newCount);
        check(after->find(tag("vmtx"))->size() == 4 * newCount);
    }
    const Reader post(*after->find(tag("post")));
    check(post.u32(kPost.version) != 0x00020000 || post.u16(kPost.numGlyphs) == newCount);

    for (std::size_t g = 0; g < oldCount; ++g)
        checkSameGlyph(*before, g, *after, g, vertical);
    for (const GlyphCopy& c : copy->copies)
        checkSameGlyph(*before, c.original, *after, c.copy, vertical);

    // Checksums hold, and the copy written again is the same file.
    check(tableChecksum(copy->file) == kChecksumTarget);
    check(writeFont(*after) == copy->file);

    // Copied again, nothing is left to share.
    const auto again = makeDistinctGlyphFont(copy->file, "Fuzz PdfText", "Fuzz-PdfText");
    check(!again || again->copies.empty());
    return 0;
}
