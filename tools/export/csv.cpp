#include "tools/export/csv.h"

#include <charconv>
#include <cstring>

#include "data/datetime.h"
#include "reports/export_csv.h"

namespace porutomu::tools {
namespace {

// "YYYY-MM-DD HH:MM:SS" written digit by digit; false when the value has no
// such form (no date, or a year outside 0..9999).
bool appendIsoDateTime(double days, std::string& out)
{
    const auto c = data::civilFromJetDate(days);
    if (!c || c->year < 0 || c->year > 9999)
        return false;
    char b[19];
    auto two = [&b](int at, int v) {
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
        if (appendIsoDateTime(v.dateDays(), out))
            break;
        std::string iso = data::isoDateTime(v.dateDays());
        // A date too far out for the calendar still shows its raw day count.
        out += iso.empty() ? data::shortestDouble(v.dateDays()) : iso;
        break;
    }
    case ValueType::Text: appendQuotedText(v.text(), out); break;
    case ValueType::Numeric: out += v.bytes(); break;
    case ValueType::Guid: appendGuid(v.bytes(), out); break;
    case ValueType::Binary: appendHex(v.bytes(), out); break;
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

}  // namespace porutomu::tools
