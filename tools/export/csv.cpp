#include "tools/export/csv.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "data/datetime.h"
#include "data/jet/bytes.h"
#include "reports/export_csv.h"

namespace porutomu::tools {
namespace {

constexpr std::size_t kIsoDateTimeSize = 19;

// "YYYY-MM-DD HH:MM:SS" written digit by digit to `b` (kIsoDateTimeSize
// bytes); false when the value has no such form (no date, or a year outside
// 0..9999).
bool writeIsoDateTime(double days, char* b)
{
    const auto c = data::civilFromJetDate(days);
    if (!c || c->year < 0 || c->year > 9999)
        return false;
    auto two = [b](int at, int v) {
        b[at] = static_cast<char>('0' + v / 10);
        b[at + 1] = static_cast<char>('0' + v % 10);
    };
    const int year = static_cast<int>(c->year);
    two(0, year / 100);
    two(2, year % 100);
    b[4] = '-';
    two(5, c->month);
    b[7] = '-';
    two(8, c->day);
    b[10] = ' ';
    two(11, c->hour);
    b[13] = ':';
    two(14, c->minute);
    b[16] = ':';
    two(17, c->second);
    return true;
}

bool appendIsoDateTime(double days, std::string& out)
{
    char b[kIsoDateTimeSize];
    if (!writeIsoDateTime(days, b))
        return false;
    out.append(b, sizeof b);
    return true;
}

void appendInteger(std::int64_t v, std::string& out)
{
    char b[24];
    const auto end = std::to_chars(b, b + sizeof b, v).ptr;
    out.append(b, static_cast<std::size_t>(end - b));
}

void appendHex(std::string_view bytes, std::string& out)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
}

// "0x" and the 64 bits of `v`, most significant first.
void appendRawDouble(double v, std::string& out)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto bits = std::bit_cast<std::uint64_t>(v);
    out += "0x";
    for (int shift = 60; shift >= 0; shift -= 4)
        out.push_back(kDigits[(bits >> shift) & 0x0F]);
}

// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}; the first three groups are little-endian.
void appendGuid(std::string_view b, std::string& out)
{
    if (b.size() != 16) {
        appendHex(b, out);
        return;
    }
    auto hex = [&](std::initializer_list<int> idx) {
        for (int i : idx)
            appendHex(b.substr(static_cast<std::size_t>(i), 1), out);
    };
    out.push_back('{');
    hex({3, 2, 1, 0});
    out.push_back('-');
    hex({5, 4});
    out.push_back('-');
    hex({7, 6});
    out.push_back('-');
    hex({8, 9});
    out.push_back('-');
    hex({10, 11, 12, 13, 14, 15});
    out.push_back('}');
}

// Text is always quoted. Without a quote inside (nearly always) the field
// is one copy between its quotes; otherwise the shared cell writer doubles them.
void appendQuotedText(std::string_view text, std::string& out)
{
    if (!text.empty() && std::memchr(text.data(), '"', text.size()) != nullptr) {
        reports::appendCsvCell(text, out, reports::CsvQuoting::Always);
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + text.size() + 2);
    char* d = out.data() + at;
    d[0] = '"';
    if (!text.empty())
        std::memcpy(d + 1, text.data(), text.size());
    d[text.size() + 1] = '"';
}

}  // namespace

void appendCsvField(const data::Value& v, std::string& out)
{
    using data::ValueType;
    switch (v.type()) {
    case ValueType::Null: break;
    case ValueType::Boolean: out.push_back(v.asBool() ? '1' : '0'); break;
    case ValueType::Byte:
    case ValueType::Integer:
    case ValueType::Long: appendInteger(v.asInt(), out); break;
    case ValueType::Currency: out += data::currencyToFixed4(v.currencyScaled()); break;
    case ValueType::Single: out += data::shortestSingle(v.asSingle()); break;
    case ValueType::Double: out += data::shortestDouble(v.asDouble()); break;
    case ValueType::DateTime: {
        const double days = v.dateDays();
        if (appendIsoDateTime(days, out))
            break;
        // A date too far out for the calendar still shows its raw day count;
        // a NaN or an infinity has no count to show as a number, so its raw
        // 64 bits are shown (0x7FF8000000000000), never "nan" or "inf".
        if (!std::isfinite(days)) {
            appendRawDouble(days, out);
            break;
        }
        std::string iso = data::isoDateTime(days);
        out += iso.empty() ? data::shortestDouble(days) : iso;
        break;
    }
    case ValueType::Text: appendQuotedText(v.text(), out); break;
    case ValueType::Numeric: out += v.bytes(); break;
    case ValueType::Guid: appendGuid(v.bytes(), out); break;
    case ValueType::Binary: appendHex(v.bytes(), out); break;
    }
}

void appendEscapedName(std::string_view name, std::string& out)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8.
        const bool c1 = c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        if (c1) {
            const auto code = static_cast<unsigned char>(name[++i]);
            out += "\\u00";
            out.push_back(kDigits[code >> 4]);
            out.push_back(kDigits[code & 0x0F]);
            continue;
        }
        switch (c) {
        case '\\': out += "\\\\"; continue;
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out.push_back(kDigits[c >> 4]);
            out.push_back(kDigits[c & 0x0F]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

void appendCsvName(std::string_view name, std::string& out)
{
    // An empty name quoted, so that the header keeps its column.
    reports::appendCsvCell(name, out, name.empty() ? reports::CsvQuoting::Always : reports::CsvQuoting::WhenNeeded);
}

void appendCsvRow(const std::vector<data::Value>& row, std::string& out)
{
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i)
            out.push_back(',');
        appendCsvField(row[i], out);
    }
    out += "\r\n";
}

void CsvBuffer::append(std::string_view text)
{
    char* o = room(text.size());
    if (!text.empty())
        std::memcpy(o, text.data(), text.size());
    commit(o + text.size());
}

void CsvBuffer::grow(std::size_t n)
{
    const std::size_t capacity = std::max(m_size + n, 2 * m_capacity + (1u << 16));
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (m_size != 0)
        std::memcpy(data.get(), m_data.get(), m_size);
    m_data = std::move(data);
    m_capacity = capacity;
}

StoredCsvWriter::StoredCsvWriter(data::jet::JetRowReader& rows)
    : m_rows(rows), m_quoteStoredAsItself(rows.decoder().asciiStoredAsItself())
{
    using namespace data::jet;
    for (const JetColumn& c : rows.table().columns) {
        switch (c.typeCode) {
        case kTypeBoolean: m_kinds.push_back(Kind::Boolean); break;
        case kTypeByte: m_kinds.push_back(Kind::Byte); break;
        case kTypeInteger: m_kinds.push_back(Kind::Integer); break;
        case kTypeLong: m_kinds.push_back(Kind::Long); break;
        case kTypeDateTime: m_kinds.push_back(Kind::DateTime); break;
        case kTypeCurrency: m_kinds.push_back(Kind::Currency); break;
        case kTypeText: m_kinds.push_back(Kind::Text); break;
        case kTypeMemo: m_kinds.push_back(Kind::Memo); break;
        default: m_kinds.push_back(Kind::Other); break;
        }
    }
}

data::Status StoredCsvWriter::appendRow(CsvBuffer& out)
{
    using namespace data::jet;
    // Per field: a comma, then two quotes and four bytes of decoding slack,
    // or the longest whole number, amount or date.
    constexpr std::size_t kFieldRoom = 1 + 24;
    static_assert(data::kCurrencyFixed4Room <= 24 && kIsoDateTimeSize <= 24);
    const Bytes row = m_rows.currentRow();
    const std::size_t rowStart = out.size();
    // Room for the whole row but its memo data, taken once: no stored byte
    // decodes to more than textRoom() allows. Fields written through the
    // buffer (memos, rare types, quotes inside text) take it again after.
    const std::size_t rowRoom = RowDecoder::textRoom(row.size()) + m_kinds.size() * kFieldRoom + 2;
    // Quotes inside text are rare: a row whose bytes hold no quote byte has
    // none in its text (memo data lies elsewhere and is searched on its own).
    const bool rowMayQuote = mayHoldQuote(row);
    RowDecoder& decoder = m_rows.decoder();
    char* o = out.room(rowRoom);
    bool failed = false;
    const data::Status shape = decoder.forEachField(row, [&](std::size_t i, const JetColumn& c, const StoredField& f) {
        if (i)
            *o++ = ',';
        const Kind kind = m_kinds[i];
        if (kind == Kind::Boolean) {
            *o++ = f.present ? '1' : '0';
            return true;
        }
        if (!f.present)
            return true;
        const std::uint8_t* p = f.bytes.data();
        const std::size_t size = f.bytes.size();
        // A field shorter than its type takes the general path, which says so.
        switch (kind) {
        case Kind::Text:
            if (char* end = writeText(f.bytes, rowMayQuote, o, out))
                o = end;
            else
                o = out.room(rowRoom);
            return true;
        case Kind::Long:
            if (size < 4)
                break;
            o = std::to_chars(o, o + 24, static_cast<std::int32_t>(u32le(p))).ptr;
            return true;
        case Kind::Integer:
            if (size < 2)
                break;
            o = std::to_chars(o, o + 24, static_cast<std::int16_t>(u16le(p))).ptr;
            return true;
        case Kind::Byte:
            if (size < 1)
                break;
            o = std::to_chars(o, o + 24, static_cast<unsigned>(p[0])).ptr;
            return true;
        case Kind::Currency:
            if (size < 8)
                break;
            o = data::writeCurrencyFixed4(static_cast<std::int64_t>(u64le(p)), o);
            return true;
        case Kind::DateTime:
            if (size < 8 || !writeIsoDateTime(f64le(p), o))
                break;
            o += kIsoDateTimeSize;
            return true;
        default: break;
        }
        // Memo data and other types go through the buffer.
        out.commit(o);
        if (!(kind == Kind::Memo ? appendMemo(c, f.bytes, out) : appendOther(c, f.bytes, out))) {
            failed = true;
            return false;
        }
        o = out.room(rowRoom);
        return true;
    });
    if (!shape || failed) {
        out.resize(rowStart);
        return shape ? m_error : m_rows.atCurrentRow(shape.error());
    }
    o[0] = '\r';
    o[1] = '\n';
    out.commit(o + 2);
    return {};
}

bool StoredCsvWriter::mayHoldQuote(data::jet::Bytes stored) const
{
    return !m_quoteStoredAsItself || std::memchr(stored.data(), '"', stored.size()) != nullptr;
}

char* StoredCsvWriter::writeText(data::jet::Bytes stored, bool mayQuote, char* o, CsvBuffer& out)
{
    *o++ = '"';
    char* const text = o;
    o = m_rows.decoder().textInto(stored, o);
    const auto length = static_cast<std::size_t>(o - text);
    if (!mayQuote || length == 0 || std::memchr(text, '"', length) == nullptr) {
        *o++ = '"';
        return o;
    }
    // Written again through the buffer, with its quotes doubled.
    m_scratchText.assign(text, length);
    out.commit(text - 1);  // back to before the opening quote
    m_scratchCell.clear();
    reports::appendCsvCell(m_scratchText, m_scratchCell, reports::CsvQuoting::Always);
    out.append(m_scratchCell);
    return nullptr;
}

bool StoredCsvWriter::appendMemo(const data::jet::JetColumn& c, data::jet::Bytes field, CsvBuffer& out)
{
    auto stored = m_rows.decoder().storedText(c, field);
    if (!stored) {
        m_error = m_rows.atCurrentRow(stored.error());
        return false;
    }
    char* o = out.room(data::jet::RowDecoder::textRoom(stored->size()) + 2);
    if (char* end = writeText(*stored, mayHoldQuote(*stored), o, out))
        out.commit(end);
    return true;
}

bool StoredCsvWriter::appendOther(const data::jet::JetColumn& c, data::jet::Bytes field, CsvBuffer& out)
{
    if (data::Status st = m_rows.decoder().decodeField(c, field, m_scratch); !st) {
        m_error = m_rows.atCurrentRow(st.error());
        return false;
    }
    m_scratchText.clear();
    appendCsvField(m_scratch, m_scratchText);
    out.append(m_scratchText);
    return true;
}

}  // namespace porutomu::tools
