#include "tools/export/csv.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "data/csv_cell.h"
#include "data/datetime.h"

namespace porutomu::tools {
namespace {

// The longest whole number: a sign and 19 digits.
constexpr std::size_t kWholeNumberRoom = 24;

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

// A date in the calendar's form; a date too far out for the calendar
// still shows its raw day count, and a NaN or an infinity, which has no
// count to show as a number, its raw 64 bits (0x7FF8000000000000), never
// "nan" or "inf".
void appendDateTime(double days, std::string& out)
{
    char b[data::kIsoDateTimeSize];
    if (const char* end = data::writeIsoDateTime(days, b))
        out.append(b, static_cast<std::size_t>(end - b));
    else if (!std::isfinite(days))
        appendRawDouble(days, out);
    else
        out += data::shortestDouble(days);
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
        data::appendCsvCell(text, out, data::CsvQuoting::Always);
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
    case ValueType::Long:
    case ValueType::BigInt: appendInteger(v.asInt(), out); break;
    case ValueType::Currency: out += data::currencyToFixed4(v.currencyScaled()); break;
    case ValueType::Single: out += data::shortestSingle(v.asSingle()); break;
    case ValueType::Double: out += data::shortestDouble(v.asDouble()); break;
    case ValueType::DateTime: appendDateTime(v.dateDays(), out); break;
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
    data::appendCsvCell(name, out, name.empty() ? data::CsvQuoting::Always : data::CsvQuoting::WhenNeeded);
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

// The dump's visitor of one row: each field written at a cursor in the
// output as it comes, with the same forms as appendCsvField().
class StoredCsvWriter::FieldWriter {
public:
    FieldWriter(CsvBuffer& out, const std::vector<std::uint8_t>& layout, bool rowMayQuote, std::string& scratchText,
                std::string& scratchCell)
        : m_out(out), m_layout(layout), m_scratchText(scratchText), m_scratchCell(scratchCell),
          m_rowMayQuote(rowMayQuote)
    {
        m_o = out.room(kWholeNumberRoom);
        m_end = m_o + out.spare();
    }

    bool wants(std::size_t i) const { return m_layout[i] != kLeftOut; }

    // Each writes at a cursor of its own and stores it back once: a store
    // through a char pointer may alias the members, so a member cursor
    // would be reloaded after every byte.
    void operator()(std::size_t i, data::jet::JetNull) { m_o = begin(i, 0); }
    void operator()(std::size_t i, bool v)
    {
        char* o = begin(i, 1);
        *o++ = v ? '1' : '0';
        m_o = o;
    }
    void operator()(std::size_t i, std::uint8_t v) { whole(i, v); }
    void operator()(std::size_t i, std::int16_t v) { whole(i, v); }
    void operator()(std::size_t i, std::int32_t v) { whole(i, v); }
    void operator()(std::size_t i, std::int64_t v) { whole(i, v); }
    void operator()(std::size_t i, data::jet::JetCurrency v)
    {
        char* o = begin(i, data::kCurrencyFixed4Room);
        m_o = data::writeCurrencyFixed4(v.scaled, o);
    }
    void operator()(std::size_t i, data::jet::JetDate v)
    {
        char* o = begin(i, data::kIsoDateTimeSize);
        if (char* end = data::writeIsoDateTime(v.days, o)) {
            m_o = end;
            return;
        }
        m_o = o;
        m_scratchText.clear();
        appendDateTime(v.days, m_scratchText);
        put(m_scratchText);
    }
    void operator()(std::size_t i, float v)
    {
        m_o = begin(i, 0);
        put(data::shortestSingle(v));
    }
    void operator()(std::size_t i, double v)
    {
        m_o = begin(i, 0);
        put(data::shortestDouble(v));
    }
    void operator()(std::size_t i, data::jet::JetGuid v)
    {
        m_o = begin(i, 0);
        m_scratchText.clear();
        appendGuid(chars(v.bytes), m_scratchText);
        put(m_scratchText);
    }
    void operator()(std::size_t i, data::jet::JetNumeric v)
    {
        m_o = begin(i, 0);
        put(v.text);
    }
    // Written as the value path writes the text it becomes; it holds no quote.
    void operator()(std::size_t i, data::jet::JetExtendedDate v)
    {
        char* o = begin(i, v.text.size() + 2);
        *o++ = '"';
        std::memcpy(o, v.text.data(), v.text.size());
        o += v.text.size();
        *o++ = '"';
        m_o = o;
    }
    void operator()(std::size_t i, data::jet::JetBinary v)
    {
        m_o = begin(i, 0);
        m_scratchText.clear();
        appendHex(chars(v.bytes), m_scratchText);
        put(m_scratchText);
    }
    // Text is decoded at the cursor between its quotes. A quote inside
    // (rare) sends it through the cell writer, which doubles it; the text of
    // a row without a quote byte is not searched.
    void operator()(std::size_t i, const data::jet::StoredText& v)
    {
        char* o = begin(i, data::jet::StoredText::room(v.stored().size()) + 2);
        *o++ = '"';
        char* const text = o;
        o = v.decodeInto(text);
        const auto length = static_cast<std::size_t>(o - text);
        if ((m_rowMayQuote || !v.inRow()) && length != 0 && std::memchr(text, '"', length) != nullptr) {
            quoteDoubled(text, length);
            return;
        }
        *o++ = '"';
        m_o = o;
    }

    // Ends the row and keeps it in the output.
    void finish()
    {
        ensure(2);
        char* o = m_o;
        *o++ = '\r';
        *o++ = '\n';
        m_out.commit(o);
    }

    static constexpr std::uint8_t kLeftOut = 0, kFirst = 1, kAfterComma = 2;

private:
    static std::string_view chars(data::jet::Bytes b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

    // Room for a field of at most `room` bytes and its separator; returns
    // the cursor after the separator.
    char* begin(std::size_t i, std::size_t room)
    {
        ensure(room + 1);
        char* o = m_o;
        if (m_layout[i] == kAfterComma)
            *o++ = ',';
        return o;
    }
    void ensure(std::size_t room)
    {
        if (static_cast<std::size_t>(m_end - m_o) < room)
            grow(room);
    }
    void grow(std::size_t room)
    {
        // What is written so far is kept across the buffer's growth.
        m_out.commit(m_o);
        m_o = m_out.room(room);
        m_end = m_o + m_out.spare();
    }
    template <typename Whole>
    void whole(std::size_t i, Whole v)
    {
        char* o = begin(i, kWholeNumberRoom);
        m_o = std::to_chars(o, o + kWholeNumberRoom, v).ptr;
    }
    // Text written at `text` (after its opening quote) written again with its quotes doubled.
    void quoteDoubled(char* text, std::size_t length)
    {
        m_scratchText.assign(text, length);
        m_o = text - 1;
        m_scratchCell.clear();
        data::appendCsvCell(m_scratchText, m_scratchCell, data::CsvQuoting::Always);
        put(m_scratchCell);
    }
    void put(std::string_view text)
    {
        ensure(text.size());
        if (!text.empty())
            std::memcpy(m_o, text.data(), text.size());
        m_o += text.size();
    }

    CsvBuffer& m_out;
    const std::vector<std::uint8_t>& m_layout;
    std::string& m_scratchText;
    std::string& m_scratchCell;
    bool m_rowMayQuote;     // whether the row's Text fields may hold a quote
    char* m_o = nullptr;    // the cursor: written, not yet committed
    char* m_end = nullptr;  // the end of the room the buffer promised
};

bool isDumped(const data::jet::JetColumn& column)
{
    return column.typeCode != data::jet::kTypeComplex && !column.calculated;
}

StoredCsvWriter::StoredCsvWriter(data::jet::JetRowReader& rows) : m_rows(rows)
{
    bool any = false;
    for (const auto& column : rows.table().columns) {
        if (!isDumped(column)) {
            m_layout.push_back(FieldWriter::kLeftOut);
            continue;
        }
        m_layout.push_back(any ? FieldWriter::kAfterComma : FieldWriter::kFirst);
        any = true;
    }
}

data::Status StoredCsvWriter::appendRow(CsvBuffer& out)
{
    const std::size_t rowStart = out.size();
    FieldWriter writer(out, m_layout, m_rows.currentTextMayHold('"'), m_scratchText, m_scratchCell);
    if (data::Status st = m_rows.visitCurrent(writer); !st) {
        out.resize(rowStart);
        return st;
    }
    writer.finish();
    return {};
}

}  // namespace porutomu::tools
