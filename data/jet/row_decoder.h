// Turns the bytes of one stored row into typed fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "data/jet/bytes.h"
#include "data/jet/codepage.h"
#include "data/jet/format.h"
#include "data/jet/table_def.h"
#include "data/value.h"

namespace porutomu::data::jet {

class PageFile;

// The Jet types as a field visitor receives them, each read from its bytes
// once, here. Byte, Integer, Long, Large Number, Single, Double and Yes/No
// come as std::uint8_t, std::int16_t, std::int32_t, std::int64_t, float,
// double and bool.
struct JetNull {};
struct JetCurrency {
    std::int64_t scaled;  // ten-thousandths
};
struct JetDate {
    double days;  // see data/datetime.h
};
struct JetGuid {
    Bytes bytes;  // the 16 bytes as stored
};
struct JetNumeric {
    std::string_view text;  // exact decimal text, valid during the call
};
// Extended date/time (Access 2019): its 100-nanosecond precision and its
// years 1 to 99 fit no Jet date double, so it comes as its exact text,
// "YYYY-MM-DD hh:mm:ss.fffffff", valid during the call.
struct JetExtendedDate {
    std::string_view text;
};
// Binary, OLE and any type this reader does not know: the bytes as stored.
struct JetBinary {
    Bytes bytes;
};

// Text or memo text as stored, decoded by whoever takes it: into a value,
// or straight into an output buffer. The bytes lie in the row for a Text
// field, or are a memo's data read aside (any length); either way they
// are valid during the call only.
class StoredText {
public:
    StoredText(Bytes stored, bool inRow, const CodePageCodec* codePage)
        : m_stored(stored), m_codePage(codePage), m_inRow(inRow)
    {}
    Bytes stored() const { return m_stored; }
    bool inRow() const { return m_inRow; }
    // The most bytes decodeInto() writes for `n` stored bytes.
    static constexpr std::size_t room(std::size_t n) { return CodePageCodec::decodedRoom(n); }
    // Writes the text as UTF-8 to `dest`, which has room(stored().size())
    // bytes, and returns the end of what it wrote.
    char* decodeInto(char* dest) const
    {
        return m_codePage ? m_codePage->decodeInto(m_stored, dest) : jet4TextInto(m_stored, dest);
    }
    void appendTo(std::string& out) const
    {
        if (m_codePage)
            m_codePage->decodeAppend(m_stored, out);
        else
            jet4TextAppend(m_stored, out);
    }

private:
    static_assert(CodePageCodec::decodedRoom(1) >= utf16Room(1) && CodePageCodec::decodedRoom(0) >= utf16Room(0));
    Bytes m_stored;
    const CodePageCodec* m_codePage;  // a Jet 3 file's code page; null for Jet 4's UCS-2
    bool m_inRow;
};

// The one reading of a stored row: every field is decoded here and handed
// to a visitor by type. Values (decode()) and the dump's writer are both
// visitors, so they cannot read a field two ways.
//
// A visitor has
//     bool wants(std::size_t column);   // false skips the column unread
//     void operator()(std::size_t column, T field);
// for every T above (JetNull for a NULL field).
//
// Attachment and multi-valued (complex) columns keep their values in hidden
// tables and are not read: a row whose visitor wants one fails with
// complexColumn(), an Unsupported error that names the column. So does a
// calculated column (calculatedColumn()): its stored result is in a type the
// column's descriptor does not give (see kColumnCalculated).
class RowDecoder {
public:
    // All references must outlive the decoder.
    RowDecoder(const PageFile& file, const JetFormat& format, const CodePageCodec& codec, const TableDefinition& table);

    // Decodes `row` into one value per column of the table, in column order.
    // With `only`, just the columns i where only[i] == `wanted` are decoded
    // and the others are left as they are.
    Status decode(Bytes row, std::vector<Value>& out, const std::vector<bool>* only = nullptr, bool wanted = true);

    // Hands every wanted field of `row` to `visitor`, in column order. On a
    // damaged row it stops with the error; the fields before it were visited.
    template <typename Visitor>
    Status visitRow(Bytes row, Visitor& visitor);

    // False only when no Text field of `row` can hold the ASCII character
    // `c`: the row has no byte `c`, and its text keeps such a character as
    // its own byte (Jet 4's UCS-2 and compressed text, and most code pages).
    // One search of the row spares a writer one search per field; a memo's
    // data lies elsewhere and is not covered.
    bool textMayHold(Bytes row, char c) const
    {
        const bool asItself = m_format.version != JetVersion::Jet3 || m_codec.asciiOnlyFromItsByte();
        return !asItself || std::memchr(row.data(), c, row.size()) != nullptr;
    }

private:
    // What every field of one row is found by.
    struct RowShape {
        Bytes row;
        std::size_t columnCount = 0;  // columns the row was written with
        Bytes mask;                   // null mask: bit n set when column n has a value
        std::size_t fixedEnd = 0;     // end of the fixed-length part
        std::size_t varCount = 0;     // variable columns the row has offsets for
        std::size_t dataEnd = 0;      // where the null mask starts

        // Whether column `n` has a value; a column the row was written
        // without has none (the mask covers columnCount bits).
        bool hasValue(std::size_t n) const { return n < columnCount && ((mask[n / 8] >> (n % 8)) & 1u) != 0; }
    };
    Status shapeOf(Bytes row, RowShape& shape);
    bool locate(const RowShape& shape, const JetColumn& column, Bytes& field) const;
    StoredText text(Bytes stored, bool inRow) const
    {
        return {stored, inRow, m_format.version == JetVersion::Jet3 ? &m_codec : nullptr};
    }
    static Error outsideRow(const JetColumn& column);
    static Error complexColumn(const JetColumn& column);
    static Error calculatedColumn(const JetColumn& column);
    static Error shorterThanItsType(const JetColumn& column);
    Status decodeVariableOffsets(Bytes row, std::size_t maskBytes);
    Result<Bytes> longValueBytes(const JetColumn& column, Bytes field);
    std::string_view numericText(const std::uint8_t* p, unsigned scale);
    Result<std::string_view> extendedDateText(const JetColumn& column, const std::uint8_t* p);

    const PageFile& m_file;
    const JetFormat& m_format;
    const CodePageCodec& m_codec;
    const TableDefinition& m_table;
    std::vector<std::uint8_t> m_storedSize;   // per column: the bytes its type needs, 0 when any length will do
    std::vector<std::uint32_t> m_varOffsets;  // relative to the row start; last entry ends the data
    std::vector<std::uint8_t> m_scratchPage;
    std::string m_scratchBytes;
    std::string m_scratchNumeric;  // also an extended date's text
};

// The bytes of a column the null mask says is present; empty bytes for a
// variable column added after the row was written (read as NULL). False
// when they lie outside the row.
inline bool RowDecoder::locate(const RowShape& shape, const JetColumn& c, Bytes& field) const
{
    if (c.isFixed()) {
        const std::size_t start = m_format.rowColumnCountSize + c.fixedOffset;
        if (start > shape.fixedEnd || c.length > shape.fixedEnd - start)
            return false;
        field = shape.row.subspan(start, c.length);
        return true;
    }
    if (c.varIndex >= shape.varCount) {
        field = {};
        return true;
    }
    const std::uint32_t start = m_varOffsets[c.varIndex];
    const std::uint32_t end = m_varOffsets[c.varIndex + 1u];
    if (start > end || end > shape.dataEnd)
        return false;
    field = shape.row.subspan(start, end - start);
    return true;
}

template <typename Visitor>
Status RowDecoder::visitRow(Bytes row, Visitor& visitor)
{
    RowShape shape;
    if (Status st = shapeOf(row, shape); !st)
        return st;
    for (std::size_t i = 0; i < m_table.columns.size(); ++i) {
        if (!visitor.wants(i))
            continue;
        const JetColumn& c = m_table.columns[i];
        if (c.typeCode == kTypeComplex)
            return complexColumn(c);
        // Before the Yes/No case: a calculated Yes/No keeps its value in the row.
        if (c.calculated)
            return calculatedColumn(c);
        // Jet keeps a Yes/No value in the null mask.
        if (c.typeCode == kTypeBoolean) {
            visitor(i, shape.hasValue(c.number));
            continue;
        }
        if (!shape.hasValue(c.number)) {
            visitor(i, JetNull{});
            continue;
        }
        Bytes field;
        if (!locate(shape, c, field))
            return outsideRow(c);
        if (!c.isFixed() && c.varIndex >= shape.varCount) {
            visitor(i, JetNull{});  // added after this row was written
            continue;
        }
        // One function with the loop: this runs for every field of every row.
        if (field.size() < m_storedSize[i])
            return shorterThanItsType(c);
        const std::uint8_t* p = field.data();
        switch (c.typeCode) {
        case kTypeByte: visitor(i, std::uint8_t{p[0]}); break;
        case kTypeInteger: visitor(i, static_cast<std::int16_t>(u16le(p))); break;
        case kTypeLong: visitor(i, static_cast<std::int32_t>(u32le(p))); break;
        case kTypeCurrency: visitor(i, JetCurrency{static_cast<std::int64_t>(u64le(p))}); break;
        case kTypeSingle: visitor(i, f32le(p)); break;
        case kTypeDouble: visitor(i, f64le(p)); break;
        case kTypeDateTime: visitor(i, JetDate{f64le(p)}); break;
        case kTypeGuid: visitor(i, JetGuid{field.first(16)}); break;
        case kTypeNumeric: visitor(i, JetNumeric{numericText(p, c.scale)}); break;
        case kTypeLargeNumber: visitor(i, static_cast<std::int64_t>(u64le(p))); break;
        case kTypeExtendedDate: {
            auto text = extendedDateText(c, p);
            if (!text)
                return text.error();
            visitor(i, JetExtendedDate{*text});
            break;
        }
        case kTypeText: visitor(i, text(field, true)); break;
        case kTypeMemo:
        case kTypeOle: {
            auto data = longValueBytes(c, field);
            if (!data)
                return data.error();
            if (c.typeCode == kTypeMemo)
                visitor(i, text(*data, false));
            else
                visitor(i, JetBinary{*data});
            break;
        }
        default: visitor(i, JetBinary{field}); break;
        }
    }
    return {};
}

}  // namespace porutomu::data::jet
