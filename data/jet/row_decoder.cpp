/*
 * Turns the stored bytes of one table row into values. shapeOf finds the row's column count, its
 * trailing null mask, where the fixed data ends, and the variable-column offsets that
 * decodeVariableOffsets reads for Jet 4 or Jet 3. decode sizes the output to the table's columns
 * and passes a ValueSetter to visitRow. Long values, Numeric text and extended dates are built in
 * member scratch buffers and returned as views into them. A view stays good only until the next
 * call that rewrites the same buffer.
 */
#include "data/jet/row_decoder.h"

#include <algorithm>
#include <cstdio>

#include "data/datetime.h"
#include "data/jet/codepage.h"
#include "data/jet/long_value.h"
#include "data/jet/page_file.h"

namespace porutomu::data::jet {
namespace {

Error damaged(const std::string& what) { return makeError(ErrorCode::Damaged, "row: " + what); }

// The stored size of a fixed-length type, or 0 for variable-length and unknown type codes.
std::size_t fixedSizeOf(std::uint8_t typeCode)
{
    switch (typeCode) {
    case kTypeByte: return 1;
    case kTypeInteger: return 2;
    case kTypeLong:
    case kTypeSingle: return 4;
    case kTypeCurrency:
    case kTypeDouble:
    case kTypeDateTime:
    case kTypeLargeNumber: return 8;
    case kTypeExtendedDate: return kExtendedDateSize;
    case kTypeGuid: return 16;
    case kTypeNumeric: return 17;
    default: return 0;
    }
}

}  // namespace

RowDecoder::RowDecoder(const PageFile& file, const JetFormat& format, const CodePageCodec& codec,
                       const TableDefinition& table)
    : m_file(file), m_format(format), m_codec(codec), m_table(table)
{
    // One entry per table column, in the same order as table.columns.
    m_storedSize.reserve(table.columns.size());
    for (const JetColumn& c : table.columns)
        m_storedSize.push_back(static_cast<std::uint8_t>(fixedSizeOf(c.typeCode)));
}

// Fills m_varOffsets with varLen + 1 offsets; the last one marks the end of the last variable
// column.
Status RowDecoder::decodeVariableOffsets(Bytes row, std::size_t maskBytes)
{
    m_varOffsets.clear();
    const std::size_t size = row.size();
    if (m_format.version == JetVersion::Jet4) {
        if (size < maskBytes + 2)
            return damaged("too short for its variable columns");
        // Jet 4 stores, from the end backwards: the null mask, a two-byte count, then two-byte
        // offsets. With maskBytes 1 and varLen 3, the row needs at least 1 + 2 + 8 = 11 bytes.
        const std::size_t varLen = u16le(row.data() + size - maskBytes - 2);
        if (size < maskBytes + 2 + 2 * (varLen + 1))
            return damaged("variable-offset table does not fit");
        // Sized once and filled in place: this runs for every row.
        m_varOffsets.resize(varLen + 1);
        // Entry 0 lies just below the count, and each further entry lies two bytes lower.
        const std::uint8_t* entry = row.data() + size - maskBytes - 4;
        for (std::size_t i = 0; i <= varLen; ++i)
            m_varOffsets[i] = u16le(entry - 2 * i);
        return {};
    }
    // Jet 3: one-byte offsets, with a jump table counting 256-byte boundaries.
    if (size < maskBytes + 1)
        return damaged("too short for its variable columns");
    const std::size_t varLen = row[size - maskBytes - 1];
    // One jump byte for each 256-byte boundary the row could cross. For example, a 300-byte row
    // has one.
    std::size_t numJumps = (size - 1) / 256;
    // Index of offset entry 0, counted from the row start.
    if (size < maskBytes + numJumps + 2 + varLen)
        return damaged("variable-offset table does not fit");
    // The check above guarantees entry0 >= varLen, so entry0 - i stays inside the row for every i.
    const std::size_t entry0 = size - maskBytes - numJumps - 2;
    // The last jump is a filler when the data itself ends below it.
    if ((entry0 - varLen) / 256 < numJumps)
        --numJumps;
    std::size_t jumpsUsed = 0;
    m_varOffsets.resize(varLen + 1);
    for (std::size_t i = 0; i <= varLen; ++i) {
        // Jump byte k holds the index of the first offset that lies past the k-th boundary. Each
        // jump reached adds 256 to that offset and to every offset after it.
        while (jumpsUsed < numJumps && i == row[size - maskBytes - 2 - jumpsUsed])
            ++jumpsUsed;
        m_varOffsets[i] = static_cast<std::uint32_t>(row[entry0 - i] + 256 * jumpsUsed);
    }
    return {};
}

Status RowDecoder::shapeOf(Bytes row, RowShape& shape)
{
    const std::size_t countSize = m_format.rowColumnCountSize;
    if (row.size() < countSize + 1)
        return damaged("too short");
    shape.row = row;
    // The column count takes one or two bytes, as the format says.
    shape.columnCount = countSize == 1 ? row[0] : u16le(row.data());
    // One null-mask bit per column, rounded up to whole bytes; for example, 9 columns take 2
    // bytes.
    const std::size_t maskBytes = (shape.columnCount + 7) / 8;
    if (row.size() < countSize + maskBytes)
        return damaged("too short for its null mask");
    shape.mask = row.subspan(row.size() - maskBytes);
    shape.dataEnd = row.size() - maskBytes;
    // With no variable columns, fixed data runs up to the null mask.
    shape.fixedEnd = shape.dataEnd;
    if (m_table.numVarCols > 0) {
        if (Status st = decodeVariableOffsets(row, maskBytes); !st)
            return st;
        if (!m_varOffsets.empty())
            shape.fixedEnd = std::min<std::size_t>(shape.fixedEnd, m_varOffsets.front());
    } else {
        // Cleared so that offsets left from the previous row are not read for this one.
        m_varOffsets.clear();
    }
    shape.varCount = m_varOffsets.empty() ? 0 : m_varOffsets.size() - 1;
    return {};
}

Error RowDecoder::outsideRow(const JetColumn& c)
{
    return damaged(std::string(c.isFixed() ? "fixed" : "variable") + " column '" + c.name + "' lies outside the row");
}

// Complex and calculated columns are reported as Unsupported, not as Damaged, since the row itself
// may be sound.
Error RowDecoder::complexColumn(const JetColumn& c)
{
    return makeError(ErrorCode::Unsupported,
                     "column '" + c.name +
                         "' holds attachments or multiple values per row (a complex column), "
                         "which this reader does not read");
}

Error RowDecoder::calculatedColumn(const JetColumn& c)
{
    return makeError(ErrorCode::Unsupported,
                     "column '" + c.name +
                         "' is a calculated column, whose stored result this reader "
                         "does not read");
}

Error RowDecoder::shorterThanItsType(const JetColumn& c)
{
    return damaged("column '" + c.name + "' is shorter than its type");
}

namespace {

// The value path: each visited field becomes its value in the row.
class ValueSetter {
public:
    ValueSetter(std::vector<Value>& out, const std::vector<bool>* only, bool wanted)
        : m_out(out), m_only(only), m_wanted(wanted)
    {}
    // With no filter, every column is wanted. Otherwise a column is wanted when its flag equals
    // `wanted`, and columns past the filter's end count as unflagged. For example, with wanted
    // false, column 5 of a two-entry filter is wanted.
    bool wants(std::size_t i) const { return !m_only || (i < m_only->size() ? (*m_only)[i] : false) == m_wanted; }
    void operator()(std::size_t i, JetNull) { m_out[i].setNull(); }
    void operator()(std::size_t i, bool v) { m_out[i] = Value::boolean(v); }
    void operator()(std::size_t i, std::uint8_t v) { m_out[i] = Value::byte(v); }
    void operator()(std::size_t i, std::int16_t v) { m_out[i] = Value::integer(v); }
    void operator()(std::size_t i, std::int32_t v) { m_out[i] = Value::longInt(v); }
    void operator()(std::size_t i, std::int64_t v) { m_out[i] = Value::bigInt(v); }
    void operator()(std::size_t i, JetCurrency v) { m_out[i] = Value::currency(v.scaled); }
    void operator()(std::size_t i, float v) { m_out[i] = Value::single(v); }
    void operator()(std::size_t i, double v) { m_out[i] = Value::dbl(v); }
    void operator()(std::size_t i, JetDate v) { m_out[i] = Value::dateTime(v.days); }
    void operator()(std::size_t i, JetGuid v)
    {
        // The GUID is kept as its 16 stored bytes.
        m_out[i] = Value::guid(std::string(reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size()));
    }
    void operator()(std::size_t i, JetNumeric v) { m_out[i] = Value::numeric(std::string(v.text)); }
    void operator()(std::size_t i, JetExtendedDate v) { m_out[i].resetAsText().assign(v.text); }
    void operator()(std::size_t i, const StoredText& v) { v.appendTo(m_out[i].resetAsText()); }
    void operator()(std::size_t i, JetBinary v)
    {
        m_out[i].resetAsBinary().assign(reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size());
    }

private:
    std::vector<Value>& m_out;
    const std::vector<bool>* m_only;
    bool m_wanted;
};

}  // namespace

Status RowDecoder::decode(Bytes row, std::vector<Value>& out, const std::vector<bool>* only, bool wanted)
{
    // Sized to one value per table column before the visit, so the setter can write any column's
    // index.
    out.resize(m_table.columns.size());
    ValueSetter setter(out, only, wanted);
    return visitRow(row, setter);
}

Result<Bytes> RowDecoder::longValueBytes(const JetColumn& c, Bytes field)
{
    m_scratchBytes.clear();
    // Any failure is reported as Damaged and names the column.
    if (Status st = readLongValue(m_file, m_format, field, m_scratchBytes, m_scratchPage); !st)
        return makeError(ErrorCode::Damaged, "column '" + c.name + "': " + st.error().reason);
    // A view into m_scratchBytes: good only until the next longValueBytes call.
    return Bytes(reinterpret_cast<const std::uint8_t*>(m_scratchBytes.data()), m_scratchBytes.size());
}

// Exact decimal text of a Jet 4 Numeric: sign byte, then a 128-bit magnitude
// stored as four little-endian 32-bit words, most significant word first.
std::string_view RowDecoder::numericText(const std::uint8_t* p, unsigned scale)
{
    // A 128-bit integer, so that all four words fit.
    __extension__ typedef unsigned __int128 u128;
    u128 magnitude = 0;
    // Each shift moves the words read so far up, so the first word ends up most significant.
    for (int w = 0; w < 4; ++w)
        magnitude = (magnitude << 32) | u32le(p + 1 + 4 * w);
    // Digits least significant first, then reversed once.
    std::string digits;
    // The do-while makes a zero magnitude print "0".
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    // Pads so there is a digit before the point. For example, magnitude 5 with scale 2 becomes
    // "500" here, and "0.05" below.
    while (scale > 0 && digits.size() <= scale)
        digits.push_back('0');
    std::string text;
    for (std::size_t i = digits.size(); i-- > 0;) {
        text.push_back(digits[i]);
        // Puts the point just before the last `scale` digits.
        if (scale > 0 && i == scale)
            text.push_back('.');
    }
    // A zero value never gets a minus sign, even when the sign byte is set.
    const bool zero = text.find_first_not_of("0.") == std::string::npos;
    m_scratchNumeric.assign(p[0] != 0 && !zero ? "-" : "");
    m_scratchNumeric += text;
    // Shares m_scratchNumeric with extendedDateText.
    return m_scratchNumeric;
}

namespace {

// Reads `n` ASCII digits; false on anything else.
bool readDigits(const std::uint8_t* p, std::size_t n, std::uint64_t& out)
{
    out = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (p[k] < '0' || p[k] > '9')
            return false;
        out = out * 10 + (p[k] - '0');
    }
    return true;
}

// Days from 0001-01-01 to 9999-12-31, the last day the type holds.
constexpr std::uint64_t kLastExtendedDay = 3652058;

}  // namespace

Result<std::string_view> RowDecoder::extendedDateText(const JetColumn& c, const std::uint8_t* p)
{
    // The stored form is kExtendedDateDigits digits of days, a colon, the same number of digits of
    // ticks, and a colon.
    constexpr std::size_t kTicksAt = kExtendedDateDigits + 1;
    std::uint64_t days = 0, ticks = 0;
    if (!readDigits(p, kExtendedDateDigits, days) || p[kExtendedDateDigits] != ':' ||
        !readDigits(p + kTicksAt, kExtendedDateDigits, ticks) || p[kTicksAt + kExtendedDateDigits] != ':')
        return damaged("column '" + c.name + "' is not an extended date/time");
    // The range check also keeps the year within four digits and the text within the 32-byte
    // buffer.
    if (days > kLastExtendedDay || ticks >= kTicksPerDay)
        return damaged("column '" + c.name + "' holds an extended date/time outside years 1 to 9999");
    std::int64_t year = 0;
    int month = 0, day = 0;
    // Days are counted from 0001-01-01, so day 0 is that date.
    civilFromDays(daysFromCivil(1, 1, 1) + static_cast<std::int64_t>(days), year, month, day);
    // Ticks are 10,000,000 per second. For example, 36,000,000,000 ticks are 3600 seconds, which
    // prints as 01:00:00.0000000.
    const std::uint64_t seconds = ticks / 10'000'000;
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%07u", static_cast<unsigned>(year),
                                static_cast<unsigned>(month), static_cast<unsigned>(day),
                                static_cast<unsigned>(seconds / 3600), static_cast<unsigned>(seconds / 60 % 60),
                                static_cast<unsigned>(seconds % 60), static_cast<unsigned>(ticks % 10'000'000));
    m_scratchNumeric.assign(text, static_cast<std::size_t>(n));
    return std::string_view(m_scratchNumeric);
}

}  // namespace porutomu::data::jet
