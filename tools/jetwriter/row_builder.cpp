/*
 * Builds the bytes of one row. encodeValues first fills scratch members with the fixed area, the
 * null mask and one string per variable column. build then decides which long values stay inline,
 * checks the row size and the page budget, and only after that writes long values to the
 * LongValueStore and passes the parts to layoutRow. Because every check comes before any store, a
 * rejected row adds no long-value rows. The scratch buffers are reused, so a builder holds one row
 * at a time.
 */
#include "tools/jetwriter/row_builder.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "tools/jetwriter/le_bytes.h"
#include "tools/jetwriter/row_layout.h"

namespace porutomu::tools::jetwriter {

using data::ErrorCode;
using data::makeError;
using data::Status;
using data::Value;
using data::ValueType;

namespace {

// Used only in error messages; "?" covers values outside the enum.
const char* typeName(ColumnType t)
{
    switch (t) {
    case ColumnType::Boolean: return "Boolean";
    case ColumnType::Byte: return "Byte";
    case ColumnType::Integer: return "Integer";
    case ColumnType::Long: return "Long";
    case ColumnType::Currency: return "Currency";
    case ColumnType::Single: return "Single";
    case ColumnType::Double: return "Double";
    case ColumnType::DateTime: return "DateTime";
    case ColumnType::Text: return "Text";
    case ColumnType::Memo: return "Memo";
    case ColumnType::Binary: return "Binary";
    case ColumnType::Ole: return "OLE";
    }
    return "?";
}

}  // namespace

// Fixed columns are written into m_fixed at fixedOffset, so encodeValues must size m_fixed first;
// variable columns go to varOut, which the caller passes in empty.
Status RowBuilder::encodeField(const TableLayout& t, const ColumnLayout& c, const Value& v, std::string& varOut)
{
    auto mismatch = [&]() {
        return makeError(ErrorCode::Semantic,
                         "table '" + t.name + "', column '" + c.name + "': a " + typeName(c.type) +
                             " column cannot hold a " + data::valueTypeName(v.type()) + " value");
    };
    auto outOfRange = [&]() {
        return makeError(ErrorCode::Semantic,
                         "table '" + t.name + "', column '" + c.name + "': " + std::to_string(v.asInt()) +
                             " is out of range for " + typeName(c.type));
    };
    const bool integral = v.type() == ValueType::Byte || v.type() == ValueType::Integer || v.type() == ValueType::Long;
    std::uint8_t* f = m_fixed.data() + c.fixedOffset;
    switch (c.type) {
    // Nothing is stored here: encodeValues sets the mask bit only for TRUE.
    case ColumnType::Boolean: return {};  // the null mask holds it
    case ColumnType::Byte:
        if (!integral)
            return mismatch();
        // For example, 300 is rejected for a Byte column, while 255 is accepted.
        if (v.asInt() < 0 || v.asInt() > 255)
            return outOfRange();
        put8(f, static_cast<unsigned>(v.asInt()));
        return {};
    case ColumnType::Integer:
        if (!integral)
            return mismatch();
        if (v.asInt() < std::numeric_limits<std::int16_t>::min() ||
            v.asInt() > std::numeric_limits<std::int16_t>::max())
            return outOfRange();
        // Negative values are written as two's complement through the unsigned cast, so -1 is
        // stored as 0xFFFF.
        put16(f, static_cast<unsigned>(v.asInt()));
        return {};
    case ColumnType::Long:
        if (!integral)
            return mismatch();
        put32(f, static_cast<std::uint32_t>(v.asInt()));
        return {};
    case ColumnType::Currency:
        if (v.type() != ValueType::Currency)
            return mismatch();
        // The scaled currency integer is stored as 64-bit two's complement.
        put64(f, static_cast<std::uint64_t>(v.currencyScaled()));
        return {};
    case ColumnType::Single:
        if (v.type() != ValueType::Single && v.type() != ValueType::Double)
            return mismatch();
        // A Double narrowed to float can lose precision; no error is raised for that.
        putF32(f, static_cast<float>(v.asDouble()));
        return {};
    case ColumnType::Double:
        if (v.type() != ValueType::Single && v.type() != ValueType::Double)
            return mismatch();
        putF64(f, v.asDouble());
        return {};
    case ColumnType::DateTime:
        if (v.type() != ValueType::DateTime)
            return mismatch();
        putF64(f, v.dateDays());
        return {};
    case ColumnType::Text:
    case ColumnType::Memo: {
        if (v.type() != ValueType::Text)
            return mismatch();
        // Text is converted to the code page by the encoder, and any error is given a table and
        // column prefix.
        if (Status st = m_encoder.encodeAppend(v.text(), varOut); !st)
            return makeError(st.error().code, "table '" + t.name + "', column '" + c.name + "': " + st.error().reason);
        break;
    }
    case ColumnType::Binary:
    case ColumnType::Ole:
        if (v.type() != ValueType::Binary)
            return mismatch();
        varOut = v.bytes();
        break;
    }
    // The declared length limits Text and Binary by their encoded byte count, not by character
    // count; Memo and OLE are limited only by the 24-bit length field.
    if (!c.isLongValue() && varOut.size() > c.length)
        return makeError(ErrorCode::Semantic,
                         "table '" + t.name + "', column '" + c.name + "': " + std::to_string(varOut.size()) +
                             " bytes do not fit in " + std::to_string(c.length));
    if (c.isLongValue() && varOut.size() > kMaxLongValue)
        return makeError(ErrorCode::Semantic,
                         "table '" + t.name + "', column '" + c.name + "': a long value holds less than 16 MiB");
    return {};
}

Status RowBuilder::encodeValues(const TableLayout& t, const std::vector<Value>& values)
{
    const auto& cols = t.columns;
    // The fixed area is zeroed for every row, so fixed columns that are NULL stay all zero.
    m_fixed.assign(t.fixedAreaSize, 0);
    // The mask has one bit per column, rounded up: 9 columns need 2 bytes.
    m_mask.assign((cols.size() + 7) / 8, 0);
    m_var.resize(t.numVarColumns);
    for (auto& v : m_var)
        v.clear();
    std::string unused;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const ColumnLayout& c = cols[i];
        const Value& v = values[i];
        // This comes before the null test, so a NULL Boolean is rejected instead of skipped.
        if (c.isBoolean() && v.type() != ValueType::Boolean)
            return makeError(ErrorCode::Semantic,
                             "table '" + t.name + "', column '" + c.name +
                                 "': a Boolean column needs TRUE or FALSE, never NULL");
        if (v.isNull())
            continue;
        // Fixed columns get a throwaway string, since encodeField writes them into m_fixed.
        if (Status st = encodeField(t, c, v, c.fixed ? unused : m_var[c.varIndex]); !st)
            return st;
        // A set bit means non-null; for Boolean columns the bit is the value itself, so FALSE
        // leaves it clear.
        if (!c.isBoolean() || v.asBool())
            m_mask[c.number / 8] = static_cast<std::uint8_t>(m_mask[c.number / 8] | (1u << (c.number % 8)));
    }
    return {};
}

std::size_t RowBuilder::measure(const TableLayout& t, const std::vector<Value>& values,
                                const std::vector<std::size_t>& inlineCols) const
{
    std::size_t varBytes = 0;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const ColumnLayout& c = t.columns[i];
        // NULL variable columns add no data bytes, but rowSize still counts an offset entry for
        // each of the numVarColumns.
        if (c.fixed || values[i].isNull())
            continue;
        const std::size_t raw = m_var[c.varIndex].size();
        if (!c.isLongValue())
            varBytes += raw;
        else if (std::find(inlineCols.begin(), inlineCols.end(), i) != inlineCols.end())
            varBytes += kLongValueHeaderSize + raw;
        else
            varBytes += kLongValueHeaderSize;
    }
    // rowSize returns SIZE_MAX when no jump-table count fits, and build checks for that.
    return rowSize(m_fixed.size(), varBytes, t.numVarColumns, t.numVarColumns > 0, m_mask.size());
}

Status RowBuilder::build(const TableLayout& t, const std::vector<Value>& values, std::uint32_t pagesLeft,
                         std::vector<std::uint8_t>& row)
{
    if (Status st = encodeValues(t, values); !st)
        return st;

    // Long values: inline while small and while the row fits, else on long-value pages.
    const auto& cols = t.columns;
    std::vector<std::size_t> inlineCols, outsideCols;
    std::size_t longValueBytes = 0;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (!cols[i].isLongValue() || values[i].isNull())
            continue;
        const std::size_t size = m_var[cols[i].varIndex].size();
        // The sum covers all long values, inline ones included, so the page estimate below stays a
        // worst case.
        longValueBytes += size;
        (size <= kMaxInlineLongValue ? inlineCols : outsideCols).push_back(i);
    }
    std::size_t rowBytes = measure(t, values, inlineCols);
    // Each pass moves the largest inline value out, replacing its raw bytes with a bare reference,
    // until the row fits or nothing is left inline.
    while (rowBytes > kMaxRowSize && !inlineCols.empty()) {
        // Move the largest inline value out first.
        auto largest = std::max_element(inlineCols.begin(), inlineCols.end(), [&](std::size_t a, std::size_t b) {
            return m_var[cols[a].varIndex].size() < m_var[cols[b].varIndex].size();
        });
        outsideCols.push_back(*largest);
        inlineCols.erase(largest);
        rowBytes = measure(t, values, inlineCols);
    }
    if (rowBytes == SIZE_MAX)
        return makeError(ErrorCode::Semantic, "table '" + t.name + "': too many variable columns for one row");
    if (rowBytes > kMaxRowSize)
        return makeError(ErrorCode::Semantic,
                         "table '" + t.name + "': the row takes " + std::to_string(rowBytes) +
                             " bytes; a row holds at most " + std::to_string(kMaxRowSize));
    // Worst case: one page for the row, pagesNeeded for the bytes, and one more for each outside
    // value, because each may open a new long-value page. Example: pagesNeeded(5000) is 5000 /
    // 2028 + 2 = 4.
    const std::uint32_t worstPages =
        1 + LongValueStore::pagesNeeded(longValueBytes) + static_cast<std::uint32_t>(outsideCols.size());
    if (worstPages > pagesLeft)
        return makeError(ErrorCode::State, "the file would grow past Jet 3's 1 GB");

    // Checks are done: from here on nothing fails.
    std::string reference;
    // Each inline value is replaced in place by its header followed by its bytes.
    for (std::size_t i : inlineCols) {
        std::string& var = m_var[cols[i].varIndex];
        reference.clear();
        appendInlineLongValue(var, reference);
        var.swap(reference);
    }
    for (std::size_t i : outsideCols) {
        std::string& var = m_var[cols[i].varIndex];
        reference.clear();
        m_longValues.store(var, reference);
        var.swap(reference);
    }
    // The views point into m_var and stay valid only until the next build.
    m_varViews.assign(m_var.begin(), m_var.end());
    const RowParts parts{static_cast<std::uint8_t>(cols.size()), m_fixed, m_varViews, t.numVarColumns > 0, m_mask};
    // measure already used these final field sizes, so the jump-table check inside layoutRow
    // repeats one that has passed.
    return layoutRow(parts, row);
}

}  // namespace porutomu::tools::jetwriter
