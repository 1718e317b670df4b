/*
 * Rebuilds a TrueType font so that each code point in its Unicode cmap has a glyph of its own.
 * Where several code points share a glyph, each one after the first gets a new glyph id past the
 * original glyphs. That glyph repeats the outline, metrics, GDEF class and post name of the
 * original. cmap is then rewritten to point at the copies, and name gets the given family and
 * PostScript names. makeDistinctGlyphFont sets the order: refuse unknown tables, drop DSIG, locate
 * tables, read cmap, assign copies, refuse GSUB use of shared glyphs, and only then rewrite
 * tables. Damaged reports malformed data; Unsupported reports fonts the copy cannot keep
 * consistent.
 */
#include "fonts/distinct_glyph_font.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <tuple>

namespace porutomu::fonts {
namespace {

using namespace sfnt;
using data::ErrorCode;
using data::makeError;

// Errors for malformed or out-of-range font data.
data::Error damaged(const std::string& what) { return makeError(ErrorCode::Damaged, "font: " + what); }
// Errors for valid fonts whose features the copy cannot carry over.
data::Error unsupported(const std::string& what) { return makeError(ErrorCode::Unsupported, "font: " + what); }

// What becomes of each table of the original.
enum class TableRule {
    Rewritten,  // changed below to take the copied glyphs
    Kept,       // holds no glyph ids, or none a copy needs (checked where it could)
    Dropped,    // a digital signature of the original bytes
};
// One row of the table whitelist checked by checkTablesAreKnown; the tag is compared through
// tag().
struct KnownTable {
    std::string_view tag;
    TableRule rule;
};
// Anything else (GPOS, kern, hdmx, LTSH, JSTF, ...) may list glyphs per glyph
// id, and a copy left out of it would draw or move differently: refused.
constexpr KnownTable kKnownTables[] = {
    {"head", TableRule::Rewritten}, {"hhea", TableRule::Rewritten}, {"hmtx", TableRule::Rewritten},
    {"vhea", TableRule::Rewritten}, {"vmtx", TableRule::Rewritten}, {"maxp", TableRule::Rewritten},
    {"cmap", TableRule::Rewritten}, {"loca", TableRule::Rewritten}, {"glyf", TableRule::Rewritten},
    {"post", TableRule::Rewritten}, {"name", TableRule::Rewritten}, {"GDEF", TableRule::Rewritten},
    {"GSUB", TableRule::Kept},      {"OS/2", TableRule::Kept},      {"cvt ", TableRule::Kept},
    {"fpgm", TableRule::Kept},      {"prep", TableRule::Kept},      {"gasp", TableRule::Kept},
    {"VDMX", TableRule::Kept},      {"BASE", TableRule::Kept},      {"meta", TableRule::Kept},
    {"PCLT", TableRule::Kept},      {"DSIG", TableRule::Dropped},
};

// Substitutions of vertical text only: the program lays text out
// horizontally, so a copy need not take part in them.
constexpr std::string_view kVerticalFeatures[] = {"vert", "vrt2", "vrtr", "vkna"};

// Platform 0 with any encoding but 5 (the variation-sequence encoding), or Windows platform 3 with
// encoding 1 (BMP) or 10 (full repertoire).
bool isUnicodeSubtable(std::uint16_t platform, std::uint16_t encoding)
{
    return (platform == 0 && encoding != 5) || (platform == 3 && (encoding == 1 || encoding == 10));
}

// Format 4 layout: segCountX2 at +6, endCode array at +14, a 2-byte pad, then the startCode,
// idDelta and idRangeOffset arrays. A glyph is c + delta mod 65536, or, with a range offset, a
// value read relative to that offset entry's own position. Example: c = 0x41 with delta 0xFFE3
// gives glyph 36.
data::Result<std::vector<CmapEntry>> readFormat4(const Reader& r, std::size_t at)
{
    const std::size_t segCount = r.u16(at + 6) / 2u;
    const std::size_t ends = at + 14;
    const std::size_t starts = ends + 2 * segCount + 2;
    const std::size_t deltas = starts + 2 * segCount;
    const std::size_t rangeOffsets = deltas + 2 * segCount;
    std::vector<CmapEntry> out;
    std::uint32_t previousEnd = 0;
    for (std::size_t i = 0; i < segCount; ++i) {
        const std::uint16_t start = r.u16(starts + 2 * i);
        const std::uint16_t end = r.u16(ends + 2 * i);
        const std::uint16_t delta = r.u16(deltas + 2 * i);
        const std::uint16_t rangeOffset = r.u16(rangeOffsets + 2 * i);
        // Segments in order and apart: the walk below visits each code
        // point once, whatever the file says.
        if (r.failed() || end < start || (i > 0 && start <= previousEnd))
            return damaged("cmap format 4 segments out of order");
        previousEnd = end;
        for (std::uint32_t c = start; c <= end; ++c) {
            // 0xFFFF is the code point of the closing segment and is never a character here.
            if (c == 0xFFFF)
                break;
            std::uint16_t glyph = 0;
            if (rangeOffset == 0) {
                glyph = static_cast<std::uint16_t>(c + delta);
            } else {
                glyph = r.u16(rangeOffsets + 2 * i + rangeOffset + 2 * (c - start));
                if (glyph != 0)
                    glyph = static_cast<std::uint16_t>(glyph + delta);
            }
            if (r.failed())
                return damaged("cmap format 4 glyph array");
            // Glyph 0 means unmapped, so it is not recorded; the result is ascending by code
            // point.
            if (glyph != 0)
                out.push_back({static_cast<char32_t>(c), glyph});
        }
    }
    return out;
}

data::Result<std::vector<CmapEntry>> readFormat12(const Reader& r, std::size_t at)
{
    const std::uint32_t groups = r.u32(at + 12);
    if (r.failed() || !r.has(at + 16, std::size_t{groups} * 12))
        return damaged("cmap format 12 groups");
    std::vector<CmapEntry> out;
    std::uint32_t next = 0;
    for (std::uint32_t i = 0; i < groups; ++i) {
        const std::size_t g = at + 16 + std::size_t{i} * 12;
        const std::uint32_t start = r.u32(g);
        const std::uint32_t end = r.u32(g + 4);
        const std::uint32_t glyph = r.u32(g + 8);
        if (end < start || start < next || end > 0x10FFFF || glyph > 0xFFFFu - (end - start))
            return damaged("cmap format 12 groups out of order");
        // The next group must start past this one's end, so every code point is emitted once and
        // in order.
        next = end + 1;
        for (std::uint32_t c = start; c <= end; ++c)
            if (glyph + (c - start) != 0)
                out.push_back({static_cast<char32_t>(c), static_cast<std::uint16_t>(glyph + (c - start))});
    }
    return out;
}

// The bytes a cmap subtable of any format takes.
std::size_t subtableLength(const Reader& r, std::size_t at)
{
    // Formats 0, 2, 4 and 6 keep a 16-bit length at +2, and format 14 a 32-bit length at +2. The
    // rest keep a 16-bit reserved field and then a 32-bit length at +4.
    switch (r.u16(at)) {
    case 0:
    case 2:
    case 4:
    case 6: return r.u16(at + 2);
    case 14: return r.u32(at + 2);
    default: return r.u32(at + 4);
    }
}

// Builds a format 4 subtable from entries ascending by code point. Runs of consecutive code points
// at one glyph distance longer than four become delta segments. Shorter runs are collected into a
// pending segment that lists its glyphs, and it grows while the next code point follows its end.
// Output is empty when the table would pass 65535 bytes.
Bytes writeFormat4(const std::vector<CmapEntry>& entries)
{
    struct Segment {
        std::uint16_t start = 0;
        std::uint16_t end = 0;
        std::uint16_t delta = 0;
        std::vector<std::uint16_t> glyphs;  // empty: start..end map by delta
    };
    std::vector<Segment> segments;
    Segment pending;  // glyphs listed one by one
    bool havePending = false;
    const auto flush = [&] {
        if (havePending)
            segments.push_back(std::move(pending));
        pending = {};
        havePending = false;
    };
    std::size_t i = 0;
    while (i < entries.size() && entries[i].codePoint < 0xFFFF) {
        // A run of code points whose glyphs follow them at one distance.
        std::size_t j = i + 1;
        const auto distance = [&](std::size_t k) {
            return static_cast<std::uint16_t>(entries[k].glyph - entries[k].codePoint);
        };
        while (j < entries.size() && entries[j].codePoint < 0xFFFF &&
               entries[j].codePoint == entries[j - 1].codePoint + 1 && distance(j) == distance(i))
            ++j;
        // A listed segment may only cover consecutive code points, so a gap closes it.
        const bool joinsPending = havePending && pending.end + 1u == entries[i].codePoint;
        if (!joinsPending)
            flush();
        // A segment costs eight bytes, a listed glyph two.
        if (j - i > 4) {
            // The pending segment is pushed first so segments stay in ascending order.
            flush();
            segments.push_back({static_cast<std::uint16_t>(entries[i].codePoint),
                                static_cast<std::uint16_t>(entries[j - 1].codePoint),
                                distance(i),
                                {}});
        } else {
            if (!havePending) {
                pending.start = static_cast<std::uint16_t>(entries[i].codePoint);
                havePending = true;
            }
            for (std::size_t k = i; k < j; ++k)
                pending.glyphs.push_back(entries[k].glyph);
            pending.end = static_cast<std::uint16_t>(entries[j - 1].codePoint);
        }
        i = j;
    }
    flush();
    // The mandatory closing segment: delta 1 maps 0xFFFF to glyph 0.
    segments.push_back({0xFFFF, 0xFFFF, 1, {}});

    const auto segCount = static_cast<std::uint16_t>(segments.size());
    std::uint16_t entrySelector = 0;
    // entrySelector becomes floor(log2(segCount)) and searchRange twice that power of two. For 5
    // segments the loop stops at 2, giving searchRange 8 and rangeShift 10 - 8 = 2.
    while ((2u << entrySelector) <= segCount)
        ++entrySelector;
    const auto searchRange = static_cast<std::uint16_t>(2u << entrySelector);
    Bytes out;
    appendU16(out, 4);
    appendU16(out, 0);  // length, below
    appendU16(out, 0);  // language
    appendU16(out, static_cast<std::uint16_t>(2 * segCount));
    appendU16(out, searchRange);
    appendU16(out, entrySelector);
    appendU16(out, static_cast<std::uint16_t>(2 * segCount - searchRange));
    for (const Segment& s : segments)
        appendU16(out, s.end);
    appendU16(out, 0);  // reservedPad
    for (const Segment& s : segments)
        appendU16(out, s.start);
    for (const Segment& s : segments)
        appendU16(out, s.glyphs.empty() ? s.delta : 0);
    std::size_t listed = 0;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        // From this offset's own place to its first glyph in the array.
        const std::size_t offset = segments[k].glyphs.empty() ? 0 : 2 * (segments.size() - k) + 2 * listed;
        appendU16(out, static_cast<std::uint16_t>(offset));
        listed += segments[k].glyphs.size();
    }
    for (const Segment& s : segments)
        for (const std::uint16_t g : s.glyphs)
            appendU16(out, g);
    // An empty result tells rewriteCmap the table is too large for its 16-bit length.
    if (out.size() > 0xFFFF)
        return {};
    putU16(out, 2, static_cast<std::uint16_t>(out.size()));
    return out;
}

Bytes writeFormat12(const std::vector<CmapEntry>& entries)
{
    Bytes groups;
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < entries.size();) {
        std::size_t j = i + 1;
        while (j < entries.size() && entries[j].codePoint == entries[j - 1].codePoint + 1 &&
               entries[j].glyph == entries[j - 1].glyph + 1)
            ++j;
        appendU32(groups, entries[i].codePoint);
        appendU32(groups, entries[j - 1].codePoint);
        appendU32(groups, entries[i].glyph);
        ++count;
        i = j;
    }
    Bytes out;
    appendU16(out, 12);
    appendU16(out, 0);
    // The 16-byte header plus 12 bytes per group.
    appendU32(out, static_cast<std::uint32_t>(16 + groups.size()));
    appendU32(out, 0);  // language
    appendU32(out, count);
    out.insert(out.end(), groups.begin(), groups.end());
    return out;
}

// Every Unicode subtable of format 4 or 12 written anew from `entries`;
// the others (Macintosh, variation sequences) as they were.
data::Result<Bytes> rewriteCmap(const Bytes& cmap, const std::vector<CmapEntry>& entries)
{
    // Format 4 gets only entries below 0xFFFF; format 12 gets all of them.
    const Reader r(cmap);
    const std::uint16_t count = r.u16(kCmap.numTables);
    std::vector<CmapEntry> bmp;
    for (const CmapEntry& e : entries)
        if (e.codePoint < 0xFFFF)
            bmp.push_back(e);
    const Bytes format4 = writeFormat4(bmp);
    if (format4.empty())
        return unsupported("the new cmap does not fit format 4");
    const Bytes format12 = writeFormat12(entries);

    Bytes out;
    appendU16(out, 0);
    appendU16(out, count);
    out.resize(kCmap.records + std::size_t{count} * kCmap.recordSize, 0);
    // Records that pointed at the same old subtable point at one shared copy of it afterwards.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> placed;  // old offset -> new, for shared subtables
    std::uint32_t format4At = 0;
    std::uint32_t format12At = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = kCmap.records + i * kCmap.recordSize;
        const std::uint16_t platform = r.u16(record);
        const std::uint16_t encoding = r.u16(record + 2);
        const std::uint32_t offset = r.u32(record + 4);
        const std::uint16_t format = r.u16(offset);
        if (r.failed())
            return damaged("cmap records");
        std::uint32_t newOffset = 0;
        // Each new subtable is written at most once and then reused; 0 can mean "not yet" because
        // offset 0 is the header.
        const auto place = [&](const Bytes& bytes, std::uint32_t& at) {
            if (at == 0) {
                at = static_cast<std::uint32_t>(out.size());
                out.insert(out.end(), bytes.begin(), bytes.end());
            }
            return at;
        };
        // A Unicode record of another format falls through to the branch that copies it unchanged.
        if (isUnicodeSubtable(platform, encoding) && format == 4) {
            newOffset = place(format4, format4At);
        } else if (isUnicodeSubtable(platform, encoding) && format == 12) {
            newOffset = place(format12, format12At);
        } else {
            const auto known = std::find_if(placed.begin(), placed.end(), [&](auto& p) { return p.first == offset; });
            if (known != placed.end()) {
                newOffset = known->second;
            } else {
                const auto bytes = r.bytes(offset, subtableLength(r, offset));
                if (r.failed())
                    return damaged("cmap subtable outside its table");
                newOffset = static_cast<std::uint32_t>(out.size());
                out.insert(out.end(), bytes.begin(), bytes.end());
                placed.emplace_back(offset, newOffset);
            }
        }
        putU16(out, record, platform);
        putU16(out, record + 2, encoding);
        putU32(out, record + 4, newOffset);
        // Padding after each record's subtable keeps the next subtable at an even offset.
        out.resize((out.size() + 1) & ~std::size_t{1}, 0);
    }
    return out;
}

// The glyph class of each glyph in a ClassDef (formats 1 and 2).
data::Result<std::vector<std::uint16_t>> readClassDef(const Reader& r, std::size_t at, std::size_t glyphCount)
{
    std::vector<std::uint16_t> classes(glyphCount, 0);
    const std::uint16_t format = r.u16(at);
    if (format == 1) {
        const std::uint16_t first = r.u16(at + 2);
        const std::uint16_t n = r.u16(at + 4);
        for (std::size_t i = 0; i < n; ++i)
            if (first + i < glyphCount)
                classes[first + i] = r.u16(at + 6 + 2 * i);
    } else if (format == 2) {
        const std::uint16_t n = r.u16(at + 2);
        std::size_t next = 0;
        for (std::size_t i = 0; i < n && !r.failed(); ++i) {
            const std::size_t range = at + 4 + 6 * i;
            const std::size_t first = r.u16(range);
            const std::size_t last = r.u16(range + 2);
            // Ranges in order and apart: each glyph is visited once.
            if (first < next || last < first)
                return damaged("GDEF class ranges out of order");
            next = last + 1;
            for (std::size_t g = first; g <= last && g < glyphCount; ++g)
                classes[g] = r.u16(range + 4);
        }
    } else {
        return damaged("GDEF class definition format");
    }
    if (r.failed())
        return damaged("GDEF class definition");
    return classes;
}

// GDEF with a glyph class definition that gives each copy its original's
// class. The new definition goes at the end; the old one stays unused.
data::Result<Bytes> rewriteGdef(const Bytes& gdef, std::size_t glyphCount, const std::vector<GlyphCopy>& copies)
{
    const Reader r(gdef);
    const std::uint16_t major = r.u16(kGdef.majorVersion);
    const std::uint16_t minor = r.u16(kGdef.minorVersion);
    const std::uint16_t classDefAt = r.u16(kGdef.glyphClassDef);
    if (r.failed() || major != 1)
        return damaged("GDEF header");
    // Mark classes and mark sets steer lookups by glyph; none is kept for copies.
    if (r.u16(kGdef.markAttachClassDef) != 0 || (minor >= 2 && r.u16(kGdef.markGlyphSetsDef) != 0))
        return unsupported("GDEF mark classes");
    // Without a glyph class definition there is nothing to extend.
    if (classDefAt == 0)
        return gdef;
    auto classes = readClassDef(r, classDefAt, glyphCount);
    if (!classes)
        return classes.error();
    for (const GlyphCopy& c : copies)
        classes->push_back((*classes)[c.original]);
    Bytes ranges;
    std::uint16_t rangeCount = 0;
    for (std::size_t g = 0; g < classes->size();) {
        std::size_t end = g;
        while (end + 1 < classes->size() && (*classes)[end + 1] == (*classes)[g])
            ++end;
        if ((*classes)[g] != 0) {
            appendU16(ranges, static_cast<std::uint16_t>(g));
            appendU16(ranges, static_cast<std::uint16_t>(end));
            appendU16(ranges, (*classes)[g]);
            ++rangeCount;
        }
        g = end + 1;
    }
    Bytes out = gdef;
    // The new definition starts at an even offset that must fit the 16-bit glyphClassDef field.
    out.resize((out.size() + 1) & ~std::size_t{1}, 0);
    if (out.size() > 0xFFFF)
        return unsupported("GDEF too large to extend");
    putU16(out, kGdef.glyphClassDef, static_cast<std::uint16_t>(out.size()));
    appendU16(out, 2);
    appendU16(out, rangeCount);
    out.insert(out.end(), ranges.begin(), ranges.end());
    return out;
}

// Whether a Coverage table lists one of `glyphs`.
bool coverageHas(const Reader& r, std::size_t at, const std::vector<std::uint16_t>& glyphs)
{
    const std::uint16_t format = r.u16(at);
    const std::uint16_t n = r.u16(at + 2);
    for (std::size_t i = 0; i < n && !r.failed(); ++i) {
        if (format == 1) {
            if (std::binary_search(glyphs.begin(), glyphs.end(), r.u16(at + 4 + 2 * i)))
                return true;
        } else {
            const std::uint16_t first = r.u16(at + 4 + 6 * i);
            const std::uint16_t last = r.u16(at + 6 + 6 * i);
            for (const std::uint16_t g : glyphs)
                if (g >= first && g <= last)
                    return true;
        }
    }
    return false;
}

// Refuses a GSUB in which a substitution of horizontal text takes one of
// `shared` as input: its copy would not be substituted.
data::Status checkGsub(const Bytes& gsub, const std::vector<std::uint16_t>& shared)
{
    const Reader r(gsub);
    if (r.u16(kGsub.majorVersion) != 1)
        return damaged("GSUB version");
    if (r.u16(kGsub.minorVersion) >= 1 && r.u32(kGsub.featureVariations) != 0)
        return unsupported("GSUB feature variations");
    const std::size_t features = r.u16(kGsub.featureList);
    const std::size_t lookupList = r.u16(kGsub.lookupList);
    std::vector<std::uint16_t> lookups;
    const std::uint16_t featureCount = r.u16(features);
    for (std::size_t i = 0; i < featureCount && !r.failed(); ++i) {
        const std::size_t record = features + 2 + 6 * i;
        const std::uint32_t t = r.u32(record);
        // Feature records are 6 bytes: a 4-byte tag and a 16-bit offset.
        if (std::any_of(std::begin(kVerticalFeatures), std::end(kVerticalFeatures),
                        [t](std::string_view v) { return tag(v) == t; }))
            continue;
        const std::size_t feature = features + r.u16(record + 4);
        const std::uint16_t n = r.u16(feature + 2);
        for (std::size_t k = 0; k < n; ++k)
            lookups.push_back(r.u16(feature + 4 + 2 * k));
    }
    std::sort(lookups.begin(), lookups.end());
    lookups.erase(std::unique(lookups.begin(), lookups.end()), lookups.end());
    const std::uint16_t lookupCount = r.u16(lookupList);
    for (const std::uint16_t index : lookups) {
        if (index >= lookupCount)
            return damaged("GSUB lookup index");
        const std::size_t lookup = lookupList + r.u16(lookupList + 2 + 2 * std::size_t{index});
        const std::uint16_t type = r.u16(lookup);
        const std::uint16_t subtables = r.u16(lookup + 4);
        for (std::size_t s = 0; s < subtables && !r.failed(); ++s) {
            std::size_t sub = lookup + r.u16(lookup + 6 + 2 * s);
            std::uint16_t subType = type;
            if (subType == 7) {  // extension: the real subtable further on
                subType = r.u16(sub + 2);
                sub += r.u32(sub + 4);
            }
            bool takesShared = false;
            switch (subType) {
            case 1:
            case 2:
            case 3: takesShared = coverageHas(r, sub + r.u16(sub + 2), shared); break;
            case 4: {
                takesShared = coverageHas(r, sub + r.u16(sub + 2), shared);
                const std::uint16_t sets = r.u16(sub + 4);
                for (std::size_t k = 0; k < sets && !takesShared && !r.failed(); ++k) {
                    const std::size_t set = sub + r.u16(sub + 6 + 2 * k);
                    const std::uint16_t ligatures = r.u16(set);
                    for (std::size_t q = 0; q < ligatures && !takesShared && !r.failed(); ++q) {
                        const std::size_t ligature = set + r.u16(set + 2 + 2 * q);
                        const std::uint16_t components = r.u16(ligature + 2);
                        // Component 0 is the glyph already tested through coverage; the array
                        // lists only the components after it.
                        for (std::size_t c = 1; c < components && !takesShared; ++c)
                            takesShared =
                                std::binary_search(shared.begin(), shared.end(), r.u16(ligature + 4 + 2 * (c - 1)));
                    }
                }
                break;
            }
            default: return unsupported("GSUB contextual substitution in horizontal text");
            }
            if (takesShared)
                return unsupported("a GSUB substitution takes a shared glyph");
        }
    }
    if (r.failed())
        return damaged("GSUB outside its table");
    return {};
}

// Per-glyph advance and side bearing of hmtx or vmtx, one long record each.
data::Result<Bytes> rewriteMetrics(const Bytes& metrics, Bytes& header, std::size_t glyphCount,
                                   const std::vector<GlyphCopy>& copies)
{
    const Reader h(header);
    const std::size_t longCount = h.u16(kMetricsHeader.numberOfLongMetrics);
    const Reader r(metrics);
    if (h.failed() || longCount == 0 || longCount > glyphCount ||
        !r.has(0, 4 * longCount + 2 * (glyphCount - longCount)))
        return damaged("metrics shorter than the glyphs");
    const auto record = [&](std::size_t g) -> std::pair<std::uint16_t, std::uint16_t> {
        if (g < longCount)
            return {r.u16(4 * g), r.u16(4 * g + 2)};
        return {r.u16(4 * (longCount - 1)), r.u16(4 * longCount + 2 * (g - longCount))};
    };
    Bytes out;
    out.reserve(4 * (glyphCount + copies.size()));
    for (std::size_t g = 0; g < glyphCount; ++g) {
        const auto [advance, bearing] = record(g);
        appendU16(out, advance);
        appendU16(out, bearing);
    }
    for (const GlyphCopy& c : copies) {
        const auto [advance, bearing] = record(c.original);
        appendU16(out, advance);
        appendU16(out, bearing);
    }
    putU16(header, kMetricsHeader.numberOfLongMetrics, static_cast<std::uint16_t>(glyphCount + copies.size()));
    return out;
}

// "uni" plus 4 hex digits inside the BMP, "u" plus at least 5 beyond it: 0x41 becomes "uni0041",
// 0x1F600 becomes "u1F600".
std::string glyphNameOf(char32_t c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, c <= 0xFFFF ? "uni%04X" : "u%05X", static_cast<unsigned>(c));
    return buf;
}

// post: names for the copies where the font names its glyphs (version 2),
// else no names (version 3).
Bytes rewritePost(const Bytes& post, std::size_t glyphCount, const std::vector<GlyphCopy>& copies)
{
    const Reader r(post);
    const auto withoutNames = [&] {
        // Keeps the fixed header, zero-filled if the table is shorter.
        Bytes out(post.begin(), post.begin() + static_cast<std::ptrdiff_t>(std::min(post.size(), kPost.size)));
        out.resize(kPost.size, 0);
        putU32(out, kPost.version, 0x00030000);
        return out;
    };
    if (r.u32(kPost.version) != 0x00020000 || r.u16(kPost.numGlyphs) != glyphCount)
        return withoutNames();
    const std::size_t stringsAt = kPost.glyphNameIndex + 2 * glyphCount;
    if (!r.has(stringsAt, 0))
        return withoutNames();
    std::size_t strings = 0;
    // Each string is a length byte followed by that many bytes.
    for (std::size_t at = stringsAt; at < post.size(); at += 1 + post[at])
        ++strings;
    Bytes out(post.begin(), post.begin() + static_cast<std::ptrdiff_t>(stringsAt));
    for (std::size_t k = 0; k < copies.size(); ++k)
        appendU16(out, static_cast<std::uint16_t>(258 + strings + k));
    out.insert(out.end(), post.begin() + static_cast<std::ptrdiff_t>(stringsAt), post.end());
    for (const GlyphCopy& c : copies) {
        const std::string name = glyphNameOf(c.codePoint);
        out.push_back(static_cast<std::uint8_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
    }
    putU16(out, kPost.numGlyphs, static_cast<std::uint16_t>(glyphCount + copies.size()));
    // Name indices are 16-bit; beyond that the names are dropped rather than wrapped.
    if (258 + strings + copies.size() > 0xFFFF)
        return withoutNames();
    return out;
}

// The name table with the family, full and PostScript names replaced (in
// every language) by the new ones, the rest (copyright, licence) kept.
data::Result<Bytes> rewriteName(const Bytes& name, std::string_view family, std::string_view postscriptName)
{
    constexpr std::array<std::uint16_t, 10> kReplaced = {1, 3, 4, 6, 16, 17, 18, 21, 22, 25};
    struct Record {
        std::uint16_t platform, encoding, language, id;
        Bytes text;
    };
    const Reader r(name);
    const std::uint16_t count = r.u16(kName.count);
    const std::size_t stringsAt = r.u16(kName.stringOffset);
    std::vector<Record> records;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kName.records + i * kName.recordSize;
        Record rec{r.u16(at), r.u16(at + 2), r.u16(at + 4), r.u16(at + 6), {}};
        const auto text = r.bytes(stringsAt + r.u16(at + 10), r.u16(at + 8));
        if (r.failed())
            return damaged("name records");
        if (rec.language >= 0x8000 || std::find(kReplaced.begin(), kReplaced.end(), rec.id) != kReplaced.end())
            continue;
        rec.text.assign(text.begin(), text.end());
        records.push_back(std::move(rec));
    }
    const auto add = [&](std::uint16_t id, std::string_view ascii) {
        Bytes utf16;
        for (const char ch : ascii)
            appendU16(utf16, static_cast<std::uint8_t>(ch));
        records.push_back({3, 1, 0x409, id, std::move(utf16)});
        records.push_back({1, 0, 0, id, Bytes(ascii.begin(), ascii.end())});
    };
    add(1, family);
    add(3, postscriptName);
    add(4, family);
    add(6, postscriptName);
    // Records are sorted by platform, encoding, language and name ID, the order the name table
    // requires.
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return std::tie(a.platform, a.encoding, a.language, a.id) < std::tie(b.platform, b.encoding, b.language, b.id);
    });
    Bytes out;
    appendU16(out, 0);
    appendU16(out, static_cast<std::uint16_t>(records.size()));
    // The strings start after the 6-byte header and the 12-byte records.
    appendU16(out, static_cast<std::uint16_t>(kName.records + records.size() * kName.recordSize));
    Bytes strings;
    for (const Record& rec : records) {
        appendU16(out, rec.platform);
        appendU16(out, rec.encoding);
        appendU16(out, rec.language);
        appendU16(out, rec.id);
        appendU16(out, static_cast<std::uint16_t>(rec.text.size()));
        // Each string gets its own copy; nothing is shared between records.
        appendU16(out, static_cast<std::uint16_t>(strings.size()));
        strings.insert(strings.end(), rec.text.begin(), rec.text.end());
    }
    if (strings.size() > 0xFFFF)
        return unsupported("name table too large");
    out.insert(out.end(), strings.begin(), strings.end());
    return out;
}

}  // namespace

// Chooses among Unicode subtables: format 12 ranks above format 4, and the first of the best rank
// wins. Other formats are ignored, and the read result is ascending by code point.
data::Result<std::vector<CmapEntry>> unicodeCmap(const Font& font)
{
    const Bytes* cmap = font.find(tag("cmap"));
    if (!cmap)
        return damaged("no cmap");
    const Reader r(*cmap);
    const std::uint16_t count = r.u16(kCmap.numTables);
    std::size_t best = SIZE_MAX;
    int bestRank = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = kCmap.records + i * kCmap.recordSize;
        const std::uint32_t offset = r.u32(record + 4);
        const std::uint16_t format = r.u16(offset);
        if (r.failed())
            return damaged("cmap records");
        if (!isUnicodeSubtable(r.u16(record), r.u16(record + 2)))
            continue;
        const int rank = format == 12 ? 2 : format == 4 ? 1 : 0;
        if (rank > bestRank) {
            bestRank = rank;
            best = offset;
        }
    }
    if (bestRank == 0)
        return unsupported("no Unicode cmap of format 4 or 12");
    return bestRank == 2 ? readFormat12(r, best) : readFormat4(r, best);
}

namespace {

// Refuses a font with a table the copy does not know to keep consistent.
data::Status checkTablesAreKnown(const Font& font)
{
    // Every table must be in kKnownTables; the error spells the tag from its four big-endian
    // bytes.
    for (const Table& t : font.tables) {
        const auto known = std::find_if(std::begin(kKnownTables), std::end(kKnownTables),
                                        [&](const KnownTable& k) { return tag(k.tag) == t.tag; });
        if (known == std::end(kKnownTables)) {
            const char name[] = {static_cast<char>(t.tag >> 24), static_cast<char>(t.tag >> 16),
                                 static_cast<char>(t.tag >> 8), static_cast<char>(t.tag), 0};
            return unsupported(std::string("table ") + name + " is not one the copy can keep consistent");
        }
    }
    return {};
}

// The tables the copy rewrites, in place in the font.
struct RewrittenTables {
    // Pointers into the font's own table bytes, so rewrites through them change the font directly.
    Bytes* head = nullptr;
    Bytes* hhea = nullptr;
    Bytes* hmtx = nullptr;
    Bytes* maxp = nullptr;
    Bytes* loca = nullptr;
    Bytes* glyf = nullptr;
    Bytes* post = nullptr;
    Bytes* name = nullptr;
    Bytes* vhea = nullptr;  // with vmtx, or neither
    Bytes* vmtx = nullptr;
};

// The tables found, and each header long enough for the fields read from it.
data::Result<RewrittenTables> findRewrittenTables(Font& font)
{
    RewrittenTables t{font.find(tag("head")), font.find(tag("hhea")), font.find(tag("hmtx")), font.find(tag("maxp")),
                      font.find(tag("loca")), font.find(tag("glyf")), font.find(tag("post")), font.find(tag("name")),
                      font.find(tag("vhea")), font.find(tag("vmtx"))};
    // These eight tables are required; vertical metrics are optional.
    if (!t.head || !t.hhea || !t.hmtx || !t.maxp || !t.loca || !t.glyf || !t.post || !t.name)
        return damaged("a required table is missing");
    if (!t.vhea != !t.vmtx)
        return damaged("vertical metrics without their header");
    // Each header must be long enough for the fields read from it, and head must carry the
    // TrueType magic number.
    if (t.head->size() < kHead.size || t.hhea->size() < kMetricsHeader.size || t.maxp->size() < kMaxp.size ||
        (t.vhea && t.vhea->size() < kMetricsHeader.size) || Reader(*t.head).u32(kHead.magicNumber) != kHeadMagic)
        return damaged("a header table is too short");
    return t;
}

// A new glyph for each code point of a shared glyph past the lowest, after
// the font's `glyphCount`; `entries` are changed to map to them.
data::Result<std::vector<GlyphCopy>> assignCopies(std::vector<CmapEntry>& entries, std::size_t glyphCount)
{
    // Entries arrive ascending by code point, so the lowest code point of each glyph keeps the
    // original. Later ones get new ids glyphCount, glyphCount + 1, and so on. Example with 100
    // glyphs and A, B, C all on glyph 5: B maps to 100 and C to 101.
    std::vector<bool> mapped(glyphCount, false);
    std::vector<GlyphCopy> copies;
    for (CmapEntry& e : entries) {
        // Also keeps the `mapped` index in range.
        if (e.glyph >= glyphCount)
            return damaged("cmap names a glyph past the last");
        if (!mapped[e.glyph]) {
            mapped[e.glyph] = true;
            continue;
        }
        // Stops before id 0xFFFF, so the glyph total still fits maxp's 16-bit count.
        if (glyphCount + copies.size() >= 0xFFFF)
            return unsupported("too many glyphs for the copies");
        const auto copy = static_cast<std::uint16_t>(glyphCount + copies.size());
        copies.push_back({e.codePoint, e.glyph, copy});
        e.glyph = copy;
    }
    return copies;
}

// The glyphs that have copies, sorted, each once.
std::vector<std::uint16_t> sharedGlyphs(const std::vector<GlyphCopy>& copies)
{
    std::vector<std::uint16_t> shared;
    shared.reserve(copies.size());
    for (const GlyphCopy& c : copies)
        shared.push_back(c.original);
    std::sort(shared.begin(), shared.end());
    shared.erase(std::unique(shared.begin(), shared.end()), shared.end());
    return shared;
}

// Where each glyph's outline starts in glyf, and where the last one ends.
data::Result<std::vector<std::uint32_t>> readLoca(const Bytes& head, const Bytes& loca, std::size_t glyfSize,
                                                  std::size_t glyphCount)
{
    // Format 0 stores offsets halved in 16 bits, hence the doubling.
    const bool shortLoca = Reader(head).s16(kHead.indexToLocFormat) == 0;
    const Reader r(loca);
    std::vector<std::uint32_t> offsets(glyphCount + 1);
    // glyphCount + 1 offsets: the last one marks the end of the last outline.
    for (std::size_t g = 0; g <= glyphCount; ++g) {
        offsets[g] = shortLoca ? 2u * r.u16(2 * g) : r.u32(4 * g);
        if (r.failed() || offsets[g] > glyfSize || (g > 0 && offsets[g] < offsets[g - 1]))
            return damaged("loca out of order or past glyf");
    }
    return offsets;
}

// Outlines: each copy's bytes after the original glyphs, loca in 32 bits.
data::Status appendCopiedOutlines(const RewrittenTables& t, std::size_t glyphCount,
                                  const std::vector<GlyphCopy>& copies)
{
    const auto read = readLoca(*t.head, *t.loca, t.glyf->size(), glyphCount);
    if (!read)
        return read.error();
    const std::vector<std::uint32_t>& offsets = *read;
    const Bytes& glyf = *t.glyf;
    std::size_t copiedBytes = 0;
    for (const GlyphCopy& c : copies)
        copiedBytes += offsets[c.original + 1] - offsets[c.original];
    Bytes newGlyf;
    newGlyf.reserve(offsets[glyphCount] + copiedBytes);
    // Only bytes up to the last glyph's end are kept.
    newGlyf.assign(glyf.begin(), glyf.begin() + offsets[glyphCount]);
    Bytes newLoca;
    for (std::size_t g = 0; g < glyphCount; ++g)
        appendU32(newLoca, offsets[g]);
    for (const GlyphCopy& c : copies) {
        appendU32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));
        // Unpadded: a copy's bytes are exactly its original's.
        newGlyf.insert(newGlyf.end(), glyf.begin() + offsets[c.original], glyf.begin() + offsets[c.original + 1]);
    }
    appendU32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));
    *t.glyf = std::move(newGlyf);
    *t.loca = std::move(newLoca);
    // Copies are unpadded, so offsets may be odd, which the halved short format cannot hold; the
    // long format is always used.
    putU16(*t.head, kHead.indexToLocFormat, 1);
    return {};
}

// `table` replaced by its rewritten bytes, unless the rewrite failed.
data::Status replaceTable(Bytes& table, data::Result<Bytes> rewritten)
{
    if (!rewritten)
        return rewritten.error();
    table = std::move(rewritten.value());
    return {};
}

// Every other table that counts or lists glyphs, extended by the copies.
data::Status addCopiesToGlyphTables(Font& font, const RewrittenTables& t, std::size_t glyphCount,
                                    const std::vector<GlyphCopy>& copies)
{
    if (auto st = replaceTable(*t.hmtx, rewriteMetrics(*t.hmtx, *t.hhea, glyphCount, copies)); !st)
        return st;
    if (t.vmtx)
        if (auto st = replaceTable(*t.vmtx, rewriteMetrics(*t.vmtx, *t.vhea, glyphCount, copies)); !st)
            return st;
    // Each copy adds one glyph to maxp's count.
    putU16(*t.maxp, kMaxp.numGlyphs, static_cast<std::uint16_t>(glyphCount + copies.size()));
    *t.post = rewritePost(*t.post, glyphCount, copies);
    if (Bytes* gdef = font.find(tag("GDEF")))
        if (auto st = replaceTable(*gdef, rewriteGdef(*gdef, glyphCount, copies)); !st)
            return st;
    return {};
}

}  // namespace

// The steps run in a fixed order. The GSUB check needs the copies, so it follows assignCopies, and
// all table writes come after it. The metrics rewrites read the long-metric count before changing
// it, and cmap is rewritten from the entries that assignCopies remapped.
data::Result<DistinctGlyphFont> makeDistinctGlyphFont(std::span<const std::uint8_t> file, std::string_view family,
                                                      std::string_view postscriptName)
{
    auto read = readFont(file);
    if (!read)
        return read.error();
    Font font = std::move(read.value());
    if (auto st = checkTablesAreKnown(font); !st)
        return st.error();
    // A signature over the original bytes would not match the rebuilt font.
    font.remove(tag("DSIG"));
    // The table pointers are taken after DSIG is removed; no table is added or removed while they
    // are held.
    const auto tables = findRewrittenTables(font);
    if (!tables)
        return tables.error();
    // The original glyph count; every rewrite takes it as the boundary where copies begin.
    const std::size_t glyphCount = Reader(*tables->maxp).u16(kMaxp.numGlyphs);

    auto entries = unicodeCmap(font);
    if (!entries)
        return entries.error();
    auto copies = assignCopies(*entries, glyphCount);
    if (!copies)
        return copies.error();
    if (const Bytes* gsub = font.find(tag("GSUB")))
        if (auto st = checkGsub(*gsub, sharedGlyphs(*copies)); !st)
            return st.error();

    if (auto st = appendCopiedOutlines(*tables, glyphCount, *copies); !st)
        return st.error();
    if (auto st = addCopiesToGlyphTables(font, *tables, glyphCount, *copies); !st)
        return st.error();
    // unicodeCmap has already confirmed that cmap exists.
    Bytes& cmap = *font.find(tag("cmap"));
    if (auto st = replaceTable(cmap, rewriteCmap(cmap, *entries)); !st)
        return st.error();
    if (auto st = replaceTable(*tables->name, rewriteName(*tables->name, family, postscriptName)); !st)
        return st.error();

    // The copy list goes back with the bytes, so callers know which code points now have their own
    // glyph.
    return DistinctGlyphFont{writeFont(font), std::move(*copies)};
}

}  // namespace porutomu::fonts
