// Turns the bytes of one stored row into typed values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/error.h"
#include "data/jet/bytes.h"
#include "data/jet/codepage.h"
#include "data/jet/format.h"
#include "data/jet/table_def.h"
#include "data/value.h"

namespace porutomu::data::jet {

class PageFile;

// One column of a stored row before any conversion. For a Yes/No column
// `present` is its value (Jet keeps it in the null mask); for the others it
// is false when the field is NULL. `bytes` lies in the row (a long value's
// reference, not its data) and lives as long as the row's bytes.
struct StoredField {
    bool present = false;
    Bytes bytes;
};

class RowDecoder {
public:
    // All references must outlive the decoder.
    RowDecoder(const PageFile& file, const JetFormat& format, const CodePageCodec& codec, const TableDefinition& table);

    // Decodes `row` into one value per column of the table, in column order.
    // With `only`, just the columns i where only[i] == `wanted` are decoded
    // and the others are left as they are.
    Status decode(Bytes row, std::vector<Value>& out, const std::vector<bool>* only = nullptr, bool wanted = true);

    // Calls visit(index, column, field) for every column of `row` in order,
    // with the column's bytes as stored and nothing converted: for writers
    // that format fields themselves. Checks what decode() checks; stops
    // early, without an error, when visit returns false.
    template <typename Visit>
    Status forEachField(Bytes row, Visit&& visit);

    // One present field of `column` as a value.
    Status decodeField(const JetColumn& column, Bytes field, Value& out);
    // The stored text of a present Text or Memo field: the field itself, or
    // a memo's data, read first and valid until the next call.
    Result<Bytes> storedText(const JetColumn& column, Bytes field);
    // True when an ASCII character of decoded text is always stored as its
    // own byte (Jet 4's UTF-16 and compressed text, and most code pages),
    // so a row without that byte has no such character in its text.
    bool asciiStoredAsItself() const { return m_format.version != JetVersion::Jet3 || m_codec.asciiOnlyFromItsByte(); }
    // The most bytes textInto() writes for `n` stored bytes.
    static constexpr std::size_t textRoom(std::size_t n) { return CodePageCodec::decodedRoom(n); }
    // Writes stored text as UTF-8 to `dest`, which has textRoom() bytes, and
    // returns the end of what it wrote.
    char* textInto(Bytes stored, char* dest)
    {
        return m_format.version == JetVersion::Jet3 ? m_codec.decodeInto(stored, dest) : jet4TextInto(stored, dest);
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
    char* jet4TextInto(Bytes stored, char* dest);
    bool locate(const RowShape& shape, const JetColumn& column, Bytes& field) const;
    static Error outsideRow(const JetColumn& column);
    Status decodeVariableOffsets(Bytes row, std::size_t maskBytes);
    void decodeText(Bytes raw, Value& out) const;
    Result<Bytes> longValueBytes(const JetColumn& column, Bytes field);

    const PageFile& m_file;
    const JetFormat& m_format;
    const CodePageCodec& m_codec;
    const TableDefinition& m_table;
    std::vector<std::uint32_t> m_varOffsets;  // relative to the row start; last entry ends the data
    std::vector<std::uint8_t> m_scratchPage;
    std::string m_scratchBytes;
    std::string m_scratchText;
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

template <typename Visit>
Status RowDecoder::forEachField(Bytes row, Visit&& visit)
{
    RowShape shape;
    if (Status st = shapeOf(row, shape); !st)
        return st;
    StoredField f;
    for (std::size_t i = 0; i < m_table.columns.size(); ++i) {
        const JetColumn& c = m_table.columns[i];
        f.bytes = {};
        f.present = shape.hasValue(c.number);
        if (f.present && c.typeCode != kTypeBoolean) {
            if (!locate(shape, c, f.bytes))
                return outsideRow(c);
            if (!c.isFixed() && c.varIndex >= shape.varCount)
                f.present = false;  // added after this row was written
        }
        if (!visit(i, c, f))
            break;
    }
    return {};
}

}  // namespace porutomu::data::jet
