// TrueType font files ("sfnt"): one font's tables read out of a file and
// written back, and where the fields this program reads or changes stand in
// each table. The reader and the writer both go by the layouts below. No Qt:
// a font is plain bytes here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "data/error.h"

namespace porutomu::fonts::sfnt {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t tag(std::string_view s)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

// Byte offsets of the fields, all big-endian.
struct OffsetTableLayout {
    std::size_t version = 0;  // 0x00010000 or 'true': TrueType outlines
    std::size_t numTables = 4;
    std::size_t searchRange = 6;
    std::size_t entrySelector = 8;
    std::size_t rangeShift = 10;
    std::size_t size = 12;  // the table records follow
};
struct TableRecordLayout {
    std::size_t tag = 0;
    std::size_t checksum = 4;
    std::size_t offset = 8;
    std::size_t length = 12;
    std::size_t size = 16;
};
struct HeadLayout {
    std::size_t checksumAdjustment = 8;
    std::size_t magicNumber = 12;
    std::size_t indexToLocFormat = 50;  // 0: loca holds offsets / 2 in 16 bits, 1: offsets in 32
    std::size_t size = 54;
};
// hhea and vhea alike.
struct MetricsHeaderLayout {
    std::size_t numberOfLongMetrics = 34;
    std::size_t size = 36;
};
struct MaxpLayout {
    std::size_t numGlyphs = 4;
    std::size_t size = 6;  // version 0.5; version 1.0 has more, none of it per glyph
};
struct PostLayout {
    std::size_t version = 0;  // 0x00020000: glyph names follow
    std::size_t size = 32;
    std::size_t numGlyphs = 32;  // version 2.0
    std::size_t glyphNameIndex = 34;
};
struct CmapLayout {
    std::size_t numTables = 2;
    std::size_t records = 4;
    std::size_t recordSize = 8;  // platformID, encodingID, offset (32 bits)
};
struct NameLayout {
    std::size_t format = 0;
    std::size_t count = 2;
    std::size_t stringOffset = 4;
    std::size_t records = 6;
    std::size_t recordSize = 12;  // platformID, encodingID, languageID, nameID, length, offset
};
struct GdefLayout {
    std::size_t majorVersion = 0;
    std::size_t minorVersion = 2;
    std::size_t glyphClassDef = 4;
    std::size_t attachList = 6;
    std::size_t ligCaretList = 8;
    std::size_t markAttachClassDef = 10;
    std::size_t markGlyphSetsDef = 12;  // version 1.2 and later
};
struct GsubLayout {
    std::size_t majorVersion = 0;
    std::size_t minorVersion = 2;
    std::size_t scriptList = 4;
    std::size_t featureList = 6;
    std::size_t lookupList = 8;
    std::size_t featureVariations = 10;  // 32 bits, version 1.1
};

inline constexpr OffsetTableLayout kOffsetTable{};
inline constexpr TableRecordLayout kTableRecord{};
inline constexpr HeadLayout kHead{};
inline constexpr MetricsHeaderLayout kMetricsHeader{};
inline constexpr MaxpLayout kMaxp{};
inline constexpr PostLayout kPost{};
inline constexpr CmapLayout kCmap{};
inline constexpr NameLayout kName{};
inline constexpr GdefLayout kGdef{};
inline constexpr GsubLayout kGsub{};

inline constexpr std::uint32_t kTrueTypeVersion = 0x00010000;
inline constexpr std::uint32_t kHeadMagic = 0x5F0F3CF5;
inline constexpr std::uint32_t kChecksumTarget = 0xB1B0AFBA;

// Big-endian reads that say when they would leave the bytes: every read of
// an offset found in a file goes through here.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::size_t size() const { return m_bytes.size(); }
    bool has(std::size_t offset, std::size_t length) const
    {
        return offset <= m_bytes.size() && length <= m_bytes.size() - offset;
    }
    // 0 past the end, and the reader remembers that it failed.
    std::uint16_t u16(std::size_t offset) const;
    std::uint32_t u32(std::size_t offset) const;
    std::int16_t s16(std::size_t offset) const { return static_cast<std::int16_t>(u16(offset)); }
    std::span<const std::uint8_t> bytes(std::size_t offset, std::size_t length) const;
    bool failed() const { return m_failed; }

private:
    std::span<const std::uint8_t> m_bytes;
    mutable bool m_failed = false;
};

void putU16(Bytes& out, std::size_t offset, std::uint16_t v);
void putU32(Bytes& out, std::size_t offset, std::uint32_t v);
void appendU16(Bytes& out, std::uint16_t v);
void appendU32(Bytes& out, std::uint32_t v);

struct Table {
    std::uint32_t tag = 0;
    Bytes data;
};

struct Font {
    std::vector<Table> tables;  // in the file's order
    const Bytes* find(std::uint32_t tag) const;
    Bytes* find(std::uint32_t tag);
    void remove(std::uint32_t tag);
};

// The tables of a single TrueType-outline font. A collection (.ttc), a font
// with PostScript (CFF) outlines, or a directory that points outside the
// file is refused.
data::Result<Font> readFont(std::span<const std::uint8_t> file);

// One table of a single-font file, read in place; empty where the file has
// no such table or is no font.
std::span<const std::uint8_t> tableOf(std::span<const std::uint8_t> file, std::uint32_t tag);

// The font as a file: tables sorted by tag, each on a four-byte boundary
// with its checksum, and head's checksum adjustment set.
Bytes writeFont(const Font& font);

// The sum of the table's big-endian 32-bit words, the last padded with zeros.
std::uint32_t tableChecksum(std::span<const std::uint8_t> data);

}  // namespace porutomu::fonts::sfnt
