/*
 * Reads one TrueType font's tables out of a file as owned copies, and writes a Font back out as a
 * file. Every read of an offset taken from the file goes through Reader, whose reads return zero
 * past the end and leave a failure flag set, so a caller can check failed() once after several
 * reads. writeFont sorts the tables by tag, pads each to four bytes, fills each directory record
 * with its checksum, and then sets head's checksum adjustment from the whole file's sum.
 */
#include "fonts/sfnt.h"

#include <algorithm>

namespace porutomu::fonts::sfnt {

std::uint16_t Reader::u16(std::size_t offset) const
{
    // has() compares the length with size minus offset, so a huge offset or length cannot wrap
    // around. Once set, the failure flag stays set for every later call on this reader.
    if (!has(offset, 2)) {
        m_failed = true;
        return 0;
    }
    return static_cast<std::uint16_t>(m_bytes[offset] << 8 | m_bytes[offset + 1]);
}

std::uint32_t Reader::u32(std::size_t offset) const
{
    if (!has(offset, 4)) {
        m_failed = true;
        return 0;
    }
    // Each byte is widened to 32 bits before shifting: a uint8_t promotes to int, and shifting a
    // byte of 0x80 or more left by 24 would overflow it.
    return static_cast<std::uint32_t>(m_bytes[offset]) << 24 | static_cast<std::uint32_t>(m_bytes[offset + 1]) << 16 |
        static_cast<std::uint32_t>(m_bytes[offset + 2]) << 8 | static_cast<std::uint32_t>(m_bytes[offset + 3]);
}

std::span<const std::uint8_t> Reader::bytes(std::size_t offset, std::size_t length) const
{
    if (!has(offset, length)) {
        m_failed = true;
        return {};
    }
    // A view into the reader's bytes, not a copy.
    return m_bytes.subspan(offset, length);
}

void putU16(Bytes& out, std::size_t offset, std::uint16_t v)
{
    // out must already hold offset + 2 bytes, because operator[] does not grow it.
    out[offset] = static_cast<std::uint8_t>(v >> 8);
    out[offset + 1] = static_cast<std::uint8_t>(v);
}

void putU32(Bytes& out, std::size_t offset, std::uint32_t v)
{
    putU16(out, offset, static_cast<std::uint16_t>(v >> 16));
    putU16(out, offset + 2, static_cast<std::uint16_t>(v));
}

void appendU16(Bytes& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void appendU32(Bytes& out, std::uint32_t v)
{
    appendU16(out, static_cast<std::uint16_t>(v >> 16));
    appendU16(out, static_cast<std::uint16_t>(v));
}

// A linear search. The pointer is into tables, so a push_back or remove() can leave it dangling.
const Bytes* Font::find(std::uint32_t t) const
{
    for (const Table& table : tables)
        if (table.tag == t)
            return &table.data;
    return nullptr;
}

Bytes* Font::find(std::uint32_t t)
{
    for (Table& table : tables)
        if (table.tag == t)
            return &table.data;
    return nullptr;
}

void Font::remove(std::uint32_t t)
{
    // Drops every table with tag t.
    std::erase_if(tables, [t](const Table& table) { return table.tag == t; });
}

data::Result<Font> readFont(std::span<const std::uint8_t> file)
{
    const Reader r(file);
    const std::uint32_t version = r.u32(kOffsetTable.version);
    if (r.failed())
        return data::makeError(data::ErrorCode::Damaged, "too short for a font");
    if (version == tag("ttcf"))
        return data::makeError(data::ErrorCode::Unsupported, "a font collection");
    if (version == tag("OTTO"))
        return data::makeError(data::ErrorCode::Unsupported, "PostScript (CFF) outlines");
    if (version != kTrueTypeVersion && version != tag("true"))
        return data::makeError(data::ErrorCode::Damaged, "not a TrueType font");
    const std::uint16_t count = r.u16(kOffsetTable.numTables);
    Font font;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = kOffsetTable.size + i * kTableRecord.size;
        const std::uint32_t t = r.u32(record + kTableRecord.tag);
        const std::uint32_t offset = r.u32(record + kTableRecord.offset);
        const std::uint32_t length = r.u32(record + kTableRecord.length);
        // offset and length come from the file. In a 1000-byte file, offset 990 with length 20
        // fails has(), and the font is refused as Damaged.
        const auto data = r.bytes(offset, length);
        if (r.failed())
            return data::makeError(data::ErrorCode::Damaged, "a table lies outside the file");
        // Checked before the push, so a second record with the same tag is refused.
        if (font.find(t))
            return data::makeError(data::ErrorCode::Damaged, "a table is listed twice");
        font.tables.push_back({t, Bytes(data.begin(), data.end())});
    }
    return font;
}

std::span<const std::uint8_t> tableOf(std::span<const std::uint8_t> file, std::uint32_t t)
{
    const Reader r(file);
    const std::uint16_t count = r.u16(kOffsetTable.numTables);
    for (std::size_t i = 0; i < count && !r.failed(); ++i) {
        const std::size_t record = kOffsetTable.size + i * kTableRecord.size;
        // The first record with the tag wins. The file's version is not checked here.
        if (r.u32(record + kTableRecord.tag) == t) {
            const auto data = r.bytes(r.u32(record + kTableRecord.offset), r.u32(record + kTableRecord.length));
            return r.failed() ? std::span<const std::uint8_t>() : data;
        }
    }
    return {};
}

std::uint32_t tableChecksum(std::span<const std::uint8_t> data)
{
    std::uint32_t sum = 0;
    // whole is the size rounded down to four. For 7 bytes, whole is 4, and bytes 4, 5 and 6 go
    // into last at shifts 24, 16 and 8. Sums wrap modulo 2^32.
    const std::size_t whole = data.size() & ~std::size_t{3};
    for (std::size_t i = 0; i < whole; i += 4)
        sum += static_cast<std::uint32_t>(data[i]) << 24 | static_cast<std::uint32_t>(data[i + 1]) << 16 |
            static_cast<std::uint32_t>(data[i + 2]) << 8 | static_cast<std::uint32_t>(data[i + 3]);
    std::uint32_t last = 0;
    for (std::size_t i = whole; i < data.size(); ++i)
        last |= static_cast<std::uint32_t>(data[i]) << (24 - 8 * (i - whole));
    return sum + last;
}

Bytes writeFont(const Font& font)
{
    std::vector<const Table*> tables;
    for (const Table& t : font.tables)
        tables.push_back(&t);
    // Tags compare as big-endian numbers, so the order is the tags' byte order: "OS/2" comes
    // before "cmap".
    std::sort(tables.begin(), tables.end(), [](const Table* a, const Table* b) { return a->tag < b->tag; });

    const auto count = static_cast<std::uint16_t>(tables.size());
    std::uint16_t entrySelector = 0;
    // entrySelector becomes floor(log2(count)). With 11 tables it stops at 3, giving a searchRange
    // of 8 × 16 = 128 and a rangeShift of 176 − 128 = 48. With none, both are 0.
    while ((2u << entrySelector) <= count)
        ++entrySelector;
    const auto searchRange = static_cast<std::uint16_t>((count ? 1u << entrySelector : 0u) * kTableRecord.size);

    Bytes out(kOffsetTable.size + tables.size() * kTableRecord.size, 0);
    std::size_t total = out.size();
    for (const Table* t : tables)
        total += (t->data.size() + 3) & ~std::size_t{3};
    out.reserve(total);
    putU32(out, kOffsetTable.version, kTrueTypeVersion);
    putU16(out, kOffsetTable.numTables, count);
    putU16(out, kOffsetTable.searchRange, searchRange);
    putU16(out, kOffsetTable.entrySelector, entrySelector);
    putU16(out, kOffsetTable.rangeShift, static_cast<std::uint16_t>(count * kTableRecord.size - searchRange));
    std::size_t headAt = SIZE_MAX;
    // The whole file's sum: the directory's and each (padded) table's.
    std::uint32_t fileSum = 0;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const Table& t = *tables[i];
        const std::size_t record = kOffsetTable.size + i * kTableRecord.size;
        const std::size_t offset = out.size();
        out.insert(out.end(), t.data.begin(), t.data.end());
        // Pads with zeros so that the next table starts on a four-byte boundary. This is also why
        // the table sums plus the directory's sum equal the whole file's sum.
        out.resize((out.size() + 3) & ~std::size_t{3}, 0);
        // The adjustment is summed as zero, so it is cleared before head's checksum is taken. A
        // head shorter than kHead.size is written as it is, with no adjustment.
        if (t.tag == tag("head") && t.data.size() >= kHead.size) {
            headAt = offset;
            putU32(out, offset + kHead.checksumAdjustment, 0);
        }
        const std::uint32_t checksum = tableChecksum(std::span<const std::uint8_t>(out).subspan(offset, t.data.size()));
        fileSum += checksum;
        putU32(out, record + kTableRecord.tag, t.tag);
        putU32(out, record + kTableRecord.checksum, checksum);
        putU32(out, record + kTableRecord.offset, static_cast<std::uint32_t>(offset));
        putU32(out, record + kTableRecord.length, static_cast<std::uint32_t>(t.data.size()));
    }
    // Summed only after every record has been filled.
    fileSum +=
        tableChecksum(std::span<const std::uint8_t>(out).first(kOffsetTable.size + tables.size() * kTableRecord.size));
    if (headAt != SIZE_MAX)
        putU32(out, headAt + kHead.checksumAdjustment, kChecksumTarget - fileSum);
    return out;
}

}  // namespace porutomu::fonts::sfnt
