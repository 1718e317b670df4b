// The copies of the IPA faces in which no two characters share a glyph:
// every table agrees with the others, each copied glyph is its original's
// outline and advances, and damaged or unexpected files are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "fonts/distinct_glyph_font.h"
#include "fonts/sfnt.h"
#include "tests/fonts/ipa_faces.h"

namespace porutomu::fonts {
namespace {

using namespace sfnt;

// Glyph g's outline bytes, through loca (32-bit offsets in a copy).
std::span<const std::uint8_t> outline(const Font& font, std::size_t g)
{
    // A head indexToLocFormat of 0 means short loca: 16-bit entries that hold the offset halved,
    // so they are doubled here. Otherwise entries are 32-bit offsets. Entry g+1 ends glyph g, and
    // an empty outline has from equal to to.
    const Reader head(*font.find(tag("head")));
    const Reader loca(*font.find(tag("loca")));
    const Bytes& glyf = *font.find(tag("glyf"));
    const bool shortLoca = head.s16(kHead.indexToLocFormat) == 0;
    const std::size_t from = shortLoca ? 2u * loca.u16(2 * g) : loca.u32(4 * g);
    const std::size_t to = shortLoca ? 2u * loca.u16(2 * g + 2) : loca.u32(4 * g + 4);
    return std::span<const std::uint8_t>(glyf).subspan(from, to - from);
}

// Advance and side bearing of glyph g in hmtx or vmtx.
std::pair<std::uint16_t, std::uint16_t> metrics(const Font& font, const char* header, const char* table, std::size_t g)
{
    // Glyphs at or past numberOfLongMetrics reuse the last long advance and keep only a 16-bit
    // bearing after the long records. With longCount 3 and g 5, the advance is read at 8 and the
    // bearing at 12 + 2*2 = 16.
    const std::size_t longCount = Reader(*font.find(tag(header))).u16(kMetricsHeader.numberOfLongMetrics);
    const Reader r(*font.find(tag(table)));
    if (g < longCount)
        return {r.u16(4 * g), r.u16(4 * g + 2)};
    return {r.u16(4 * (longCount - 1)), r.u16(4 * longCount + 2 * (g - longCount))};
}

std::uint16_t numGlyphs(const Font& font) { return Reader(*font.find(tag("maxp"))).u16(kMaxp.numGlyphs); }

std::map<char32_t, std::uint16_t> cmapOf(const Font& font)
{
    // A failed read is recorded as a test failure and yields an empty map. If two entries share a
    // code point, the later glyph wins.
    auto entries = unicodeCmap(font);
    EXPECT_TRUE(entries.ok()) << (entries.ok() ? "" : entries.error().reason);
    std::map<char32_t, std::uint16_t> out;
    if (entries.ok())
        for (const CmapEntry& e : *entries)
            out[e.codePoint] = e.glyph;
    return out;
}

// The family (name 1) of the Windows English record.
std::string familyName(const Font& font)
{
    // Matches platform 3, language 0x409 and name ID 1. At+8 holds the length, and at+10 holds the
    // offset from stringOffset. The UTF-16BE text keeps only every second byte, which is enough
    // for ASCII names. No match returns an empty string.
    const Reader r(*font.find(tag("name")));
    const std::size_t strings = r.u16(kName.stringOffset);
    for (std::size_t i = 0; i < r.u16(kName.count); ++i) {
        const std::size_t at = kName.records + i * kName.recordSize;
        if (r.u16(at) == 3 && r.u16(at + 4) == 0x409 && r.u16(at + 6) == 1) {
            std::string name;
            const auto text = r.bytes(strings + r.u16(at + 10), r.u16(at + 8));
            for (std::size_t k = 1; k < text.size(); k += 2)
                name += static_cast<char>(text[k]);
            return name;
        }
    }
    return {};
}

TEST(DistinctGlyphFont, EveryCharacterOfAnIpaFaceGetsAGlyphOfItsOwn)
{
    for (const char* path : kIpaFiles) {
        SCOPED_TRACE(path);
        const Bytes file = ipaOrSkip(path);
        // GTEST_SKIP ends the whole test at the first missing file, not just this iteration.
        if (file.empty())
            GTEST_SKIP() << "no IPA fonts";
        auto before = readFont(file);
        ASSERT_TRUE(before.ok());
        const auto derived = makeDistinctGlyphFont(file, "IPA Test PdfText", "IPATest-PdfText");
        ASSERT_TRUE(derived.ok()) << derived.error().reason;
        auto after = readFont(derived->file);
        ASSERT_TRUE(after.ok()) << after.error().reason;

        // The characters of CP932 text the faces drew with a shared glyph.
        const std::map<char32_t, char32_t> expectedCopies = {
            {0xFF5E, 0x301C}, {0x2015, 0x2014}, {0xFFE0, 0x00A2}, {0xFFE1, 0x00A3},
            {0xFFE2, 0x00AC}, {0xFFE5, 0x00A5}, {0xFFE3, 0x203E}, {0x00A0, 0x0020},
        };
        const auto oldCmap = cmapOf(*before);
        const auto newCmap = cmapOf(*after);
        std::map<char32_t, const GlyphCopy*> copyOf;
        for (const GlyphCopy& c : derived->copies)
            copyOf[c.codePoint] = &c;
        // The copy must start from the glyph the kept character drew with before, and the kept
        // character must still map to that glyph.
        for (const auto& [copied, kept] : expectedCopies) {
            ASSERT_TRUE(copyOf.count(copied)) << std::hex << static_cast<unsigned>(copied);
            EXPECT_EQ(copyOf[copied]->original, oldCmap.at(kept));
            EXPECT_EQ(newCmap.at(kept), oldCmap.at(kept));  // the lowest keeps the glyph
        }

        // Same characters; each glyph now has one; only the copies moved.
        ASSERT_EQ(newCmap.size(), oldCmap.size());
        // users counts characters per glyph in the new cmap; a count above 1 means two characters
        // still share a glyph.
        std::map<std::uint16_t, int> users;
        for (const auto& [c, g] : newCmap) {
            ++users[g];
            if (copyOf.count(c))
                EXPECT_EQ(g, copyOf[c]->copy);
            else
                EXPECT_EQ(g, oldCmap.at(c)) << std::hex << static_cast<unsigned>(c);
        }
        for (const auto& [g, n] : users)
            EXPECT_EQ(n, 1) << "glyph " << g;

        // Every per-glyph table counts the copies; each copy is its original.
        const std::size_t oldCount = numGlyphs(*before);
        const std::size_t newCount = numGlyphs(*after);
        // Copies only add glyphs, so the count grows by exactly the number of copies.
        EXPECT_EQ(newCount, oldCount + derived->copies.size());
        // Every glyph must have a long metric record, so hmtx and vmtx hold 4 bytes per glyph, and
        // loca holds 32-bit entries with one extra entry that ends the last glyph.
        EXPECT_EQ(Reader(*after->find(tag("hhea"))).u16(kMetricsHeader.numberOfLongMetrics), newCount);
        EXPECT_EQ(Reader(*after->find(tag("vhea"))).u16(kMetricsHeader.numberOfLongMetrics), newCount);
        EXPECT_EQ(after->find(tag("hmtx"))->size(), 4 * newCount);
        EXPECT_EQ(after->find(tag("vmtx"))->size(), 4 * newCount);
        EXPECT_EQ(after->find(tag("loca"))->size(), 4 * (newCount + 1));
        EXPECT_EQ(Reader(*after->find(tag("post"))).u16(kPost.numGlyphs), newCount);
        // Old glyph ids keep their outlines and metrics byte for byte, so tables that refer to
        // them by id stay valid.
        for (std::size_t g = 0; g < oldCount; ++g) {
            const auto a = outline(*before, g);
            const auto b = outline(*after, g);
            ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "glyph " << g;
            ASSERT_EQ(metrics(*before, "hhea", "hmtx", g), metrics(*after, "hhea", "hmtx", g));
            ASSERT_EQ(metrics(*before, "vhea", "vmtx", g), metrics(*after, "vhea", "vmtx", g));
        }
        for (const GlyphCopy& c : derived->copies) {
            SCOPED_TRACE(static_cast<unsigned>(c.codePoint));
            const auto a = outline(*before, c.original);
            const auto b = outline(*after, c.copy);
            // A copy's source outline must be non-empty, except for U+00A0, whose kept partner is
            // the space.
            EXPECT_FALSE(a.empty() && c.codePoint != 0xA0);
            EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
            EXPECT_EQ(metrics(*before, "hhea", "hmtx", c.original), metrics(*after, "hhea", "hmtx", c.copy));
            EXPECT_EQ(metrics(*before, "vhea", "vmtx", c.original), metrics(*after, "vhea", "vmtx", c.copy));
        }
        EXPECT_EQ(familyName(*after), "IPA Test PdfText");

        // Checksums: each table's, and the whole file's through head.
        const Reader r(derived->file);
        // Each directory checksum must match its table's data; in head, checksumAdjustment counts
        // as zero. Every table offset must be 4-aligned.
        for (std::size_t i = 0; i < r.u16(kOffsetTable.numTables); ++i) {
            const std::size_t record = kOffsetTable.size + i * kTableRecord.size;
            const std::uint32_t t = r.u32(record + kTableRecord.tag);
            Bytes data(*after->find(t));
            if (t == tag("head"))
                putU32(data, kHead.checksumAdjustment, 0);
            EXPECT_EQ(r.u32(record + kTableRecord.checksum), tableChecksum(data)) << t;
            EXPECT_EQ(r.u32(record + kTableRecord.offset) % 4, 0u);
        }
        // With the adjustment in head, the whole file must sum to kChecksumTarget.
        EXPECT_EQ(tableChecksum(derived->file), kChecksumTarget);
    }
}

// Writes `font` back with one table changed by `change`.
Bytes withTable(const Bytes& file, const char* t, const std::function<void(Bytes&)>& change)
{
    // Reads the file and writes it back after change edits the named table. If the font has no
    // such table, change is not called and a table of 64 zero bytes is added.
    auto font = readFont(file);
    EXPECT_TRUE(font.ok());
    if (Bytes* table = font->find(tag(t)))
        change(*table);
    else
        font->tables.push_back({tag(t), Bytes(64, 0)});
    return writeFont(*font);
}

TEST(DistinctGlyphFont, DamagedOrUnexpectedFilesAreRefused)
{
    const Bytes ipa = ipaOrSkip(kIpaFiles[2]);
    if (ipa.empty())
        GTEST_SKIP() << "no IPA fonts";
    // Overwrites the 4-byte version tag at offset 0 and leaves the rest of the file alone.
    const auto withVersion = [&](const char* v) {
        Bytes b = ipa;
        putU32(b, 0, tag(v));
        return b;
    };
    struct Case {
        const char* what;
        Bytes file;
        data::ErrorCode expected;
    };
    // Eleven bytes is shorter than the 12-byte offset table. The 4096-byte cut keeps the start of
    // the file but drops table data past that point.
    const Case cases[] = {
        {"empty", {}, data::ErrorCode::Damaged},
        {"header cut short", Bytes(ipa.begin(), ipa.begin() + 11), data::ErrorCode::Damaged},
        {"file cut before its tables end", Bytes(ipa.begin(), ipa.begin() + 4096), data::ErrorCode::Damaged},
        {"a font collection", withVersion("ttcf"), data::ErrorCode::Unsupported},
        {"PostScript outlines", withVersion("OTTO"), data::ErrorCode::Unsupported},
        {"not a font", withVersion("%PDF"), data::ErrorCode::Damaged},
        {"kerning the copies would miss", withTable(ipa, "GPOS", [](Bytes&) {}), data::ErrorCode::Unsupported},
        {"loca out of order", withTable(ipa, "loca", [](Bytes& t) { putU32(t, 40, 0xFFFFFF); }),
         data::ErrorCode::Damaged},
        {"cmap record past its table",
         withTable(ipa, "cmap", [](Bytes& t) { putU32(t, kCmap.records + 4, 0x7FFFFFF0); }), data::ErrorCode::Damaged},
        {"GSUB lookup index past the list",
         withTable(ipa, "GSUB", [](Bytes& t) { putU16(t, Reader(t).u16(kGsub.lookupList), 0); }),
         data::ErrorCode::Damaged},
        {"metrics shorter than the glyphs", withTable(ipa, "hmtx", [](Bytes& t) { t.resize(100); }),
         data::ErrorCode::Damaged},
        {"no glyf", withTable(ipa, "glyf", [](Bytes& t) { t.clear(); }), data::ErrorCode::Damaged},
    };
    // Each case must fail with its expected code, not merely fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = makeDistinctGlyphFont(c.file, "X", "X");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, c.expected) << r.error().reason;
    }

    // Bytes changed anywhere in the tables the copy reads: refused or
    // copied, never a crash or a hang.
    auto font = readFont(ipa);
    ASSERT_TRUE(font.ok());
    std::mt19937 random(20240611);
    // Makes eight rounds of four random byte changes in each listed table from a fixed seed. The
    // result is ignored, so only a crash, a hang or an exception fails the test.
    for (const char* t : {"cmap", "loca", "hmtx", "hhea", "GDEF", "GSUB", "name", "post", "maxp", "head"}) {
        for (int round = 0; round < 8; ++round) {
            const Bytes changed = withTable(ipa, t, [&](Bytes& table) {
                // Most of what the copy reads is near a table's start.
                const std::size_t span = std::min<std::size_t>(table.size(), 512);
                // The span check skips empty tables, where random() % span would divide by zero.
                for (int k = 0; k < 4 && span; ++k)
                    table[random() % span] = static_cast<std::uint8_t>(random());
            });
            (void)makeDistinctGlyphFont(changed, "X", "X");
        }
    }
}

}  // namespace
}  // namespace porutomu::fonts
