/*
 * Helps the writer's tests compare files against independent readers. Our own reader is reached
 * through readTable and readTableNames, mdb-export through mdbExport, and mdb-reader through a
 * node script that mdbReaderDump runs once ensureMdbReader has installed the package into the
 * build folder. asMdbExport and asMdbReader turn our Values into the text each tool prints, so a
 * test compares plain strings. Failures are reported with ADD_FAILURE and the call returns
 * whatever it has so far, so the calling test goes on and can report more.
 */
#include "tests/tools/oracles.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "data/datetime.h"
#include "data/jet/database.h"
#include "tests/support/oracles.h"
#include "tools/jetwriter/text_encoder.h"

namespace porutomu::testsupport {

// Opens the database afresh on each call. A failed open or openRows gives no rows; a failed read
// keeps the rows already read.
std::vector<std::vector<data::Value>> readTable(const std::string& path, std::string_view password,
                                                std::string_view table)
{
    std::vector<std::vector<data::Value>> rows;
    auto db = data::jet::JetDatabase::open(path, password);
    if (!db) {
        ADD_FAILURE() << "open " << path << ": " << db.error().reason;
        return rows;
    }
    auto reader = (*db)->openRows(table);
    if (!reader) {
        ADD_FAILURE() << "open rows of " << table << ": " << reader.error().reason;
        return rows;
    }
    std::vector<data::Value> row;
    while (true) {
        // next fills `row` and yields an error, false at the end, or true with a row; the one
        // vector is reused and copied into `rows` each time.
        auto more = (*reader)->next(row);
        if (!more) {
            ADD_FAILURE() << "read " << table << ": " << more.error().reason;
            break;
        }
        if (!*more)
            break;
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> readTableNames(const std::string& path, std::string_view password)
{
    auto db = data::jet::JetDatabase::open(path, password);
    if (!db) {
        ADD_FAILURE() << "open " << path << ": " << db.error().reason;
        return {};
    }
    return (*db)->tableNames();
}

// The field texts only, in export order, so the header row comes first; exitCode is handed on as
// given.
std::vector<std::vector<std::string>> mdbExport(const std::string& path, std::string_view table, int* exitCode)
{
    const auto exported = test::mdbExport(path, std::string(table),
                                          {.charset = "CP932", .withHeader = true, .hexBinary = true}, exitCode);
    if (!exported)
        return {};
    std::vector<std::vector<std::string>> records;
    for (const auto& rec : *exported) {
        records.emplace_back();
        for (const auto& f : rec)
            records.back().push_back(f.text);
    }
    return records;
}

namespace {

// A 64-byte buffer holds every %.8g or %.16g result; snprintf would cut longer output.
std::string printfString(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Two uppercase digits per byte, high nibble first: a byte 0x3A gives "3A", and empty input gives
// "". The cast to unsigned char keeps bytes of 0x80 and up from shifting as negative values.
std::string hexUpper(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

}  // namespace

// Single is widened to double and printed with 8 significant digits, Double with 16; any other
// type gives "?" so that it shows up as a mismatch.
std::string asMdbExport(const data::Value& v)
{
    using data::ValueType;
    switch (v.type()) {
    case ValueType::Null: return "";
    case ValueType::Boolean: return v.asBool() ? "1" : "0";
    case ValueType::Byte:
    case ValueType::Integer:
    case ValueType::Long: return std::to_string(v.asInt());
    case ValueType::Currency: return data::currencyToFixed4(v.currencyScaled());
    case ValueType::Single: return printfString("%.8g", static_cast<double>(v.asSingle()));
    case ValueType::Double: return printfString("%.16g", v.asDouble());
    case ValueType::DateTime: return data::isoDateTime(v.dateDays());
    case ValueType::Text: return std::string(v.text());
    case ValueType::Binary: return hexUpper(v.bytes());
    default: return "?";
    }
}

bool ensureMdbReader(std::string& why)
{
    // Both programs are needed: npm installs the package and node runs the dump script.
    if (!haveProgram("node") || !haveProgram("npm")) {
        why = "node and npm are not installed (scripts/setup installs them)";
        return false;
    }
    const std::string prefix = std::string(PORUTOMU_BINARY_DIR) + "/oracle";
    const std::string marker = prefix + "/node_modules/mdb-reader/package.json";
    // The package's package.json serves as the sign of a finished install, so later calls return
    // at once.
    if (std::filesystem::exists(marker))
        return true;
    // One install at a time across test processes running in parallel.
    std::filesystem::create_directories(prefix);
    // flock holds the lock file while the shell runs; the shell checks the marker again under the
    // lock, so a process that waited behind another install does not install a second time. The
    // prefix goes in as $1, with "sh" as $0.
    const auto r = runProcess({"flock", prefix + "/.lock", "sh", "-c",
                               "test -f \"$1/node_modules/mdb-reader/package.json\" || "
                               "npm install --no-audit --no-fund --prefix \"$1\" mdb-reader@3.2.0",
                               "sh", prefix});
    // Both are checked: npm may exit with 0 and still leave no package.
    if (r.exitCode != 0 || !std::filesystem::exists(marker)) {
        why = "npm could not install mdb-reader@3.2.0: " + r.err;
        return false;
    }
    return true;
}

std::vector<MdbReaderTable> mdbReaderDump(const std::string& path, const std::string& password)
{
    std::vector<MdbReaderTable> tables;
    const std::string script = std::string(PORUTOMU_BINARY_DIR) + "/oracle/mdbreader_dump.mjs";
    std::vector<std::string> argv{"node", script, path};
    // An empty password adds no argument, so the script opens the file without one.
    if (!password.empty())
        argv.push_back(password);
    const auto r = runProcess(argv);
    if (r.exitCode != 0) {
        ADD_FAILURE() << "mdb-reader failed on " << path << " (exit " << r.exitCode << "): " << r.err;
        return tables;
    }
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        // Splits on tabs: "T\tname\t3" gives {"T", "name", "3"}. At the last field find returns
        // npos and substr takes the rest, and an empty line gives one empty part, so parts[0]
        // always exists.
        while (true) {
            const std::size_t tab = line.find('\t', start);
            parts.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        // A "T" line with three fields starts a table; "C" and "R" lines before the first table
        // are dropped, and lines with other tags are ignored.
        if (parts[0] == "T" && parts.size() == 3) {
            tables.push_back({parts[1], std::stol(parts[2]), {}, {}});
        } else if (parts[0] == "C" && !tables.empty()) {
            for (std::size_t i = 1; i < parts.size(); ++i)
                tables.back().columnNames.push_back(parts[i].substr(0, parts[i].rfind(':')));
        } else if (parts[0] == "R" && !tables.empty()) {
            // Every field after the tag, still in the script's encoding, becomes one row.
            tables.back().rows.emplace_back(parts.begin() + 1, parts.end());
        }
    }
    return tables;
}

std::string asMdbReader(const data::Value& v)
{
    using data::ValueType;
    char buf[64];
    switch (v.type()) {
    case ValueType::Null: return "-";
    case ValueType::Boolean: return v.asBool() ? "b:1" : "b:0";
    case ValueType::Byte:
    case ValueType::Integer:
    case ValueType::Long: return "n:" + std::to_string(v.asInt());
    case ValueType::Currency: return "c:" + data::currencyToFixed4(v.currencyScaled());
    case ValueType::Single:
    case ValueType::Double:
        // Exact; JavaScript prints numbers in another style, so callers compare these as numbers.
        std::snprintf(buf, sizeof buf, "n:%.17g", v.asDouble());
        return buf;
    case ValueType::DateTime: {
        // mdb-reader: round((days - 25569) * 86400000) milliseconds since 1970.
        const double ms = std::round((v.dateDays() - 25569.0) * 86400.0 * 1000.0);
        std::snprintf(buf, sizeof buf, "d:%.0f", ms);
        return buf;
    }
    // Hex of the UTF-8 bytes, so "A" gives "t:41"; the two sides need not agree on escaping.
    case ValueType::Text: return "t:" + hexUpper(v.text());
    case ValueType::Binary: return "x:" + hexUpper(v.bytes());
    default: return "?";
    }
}

std::string asCp1252Misread(std::string_view utf8)
{
    // Built once, on the first call, and shared by every later call.
    static auto encoder = tools::jetwriter::TextEncoder::forCodePage(932);
    auto bytes = (*encoder)->encode(utf8);
    if (!bytes)
        return "<unencodable>";
    // Windows-1252 with its five undefined bytes as U+FFFD, as mdb-reader decodes.
    static const char* const kHigh[32] = {"€",
                                          "\xEF\xBF\xBD",
                                          "‚",
                                          "ƒ",
                                          "„",
                                          "…",
                                          "†",
                                          "‡",
                                          "ˆ",
                                          "‰",
                                          "Š",
                                          "‹",
                                          "Œ",
                                          "\xEF\xBF\xBD",
                                          "Ž",
                                          "\xEF\xBF\xBD",
                                          "\xEF\xBF\xBD",
                                          "‘",
                                          "’",
                                          "“",
                                          "”",
                                          "•",
                                          "–",
                                          "—",
                                          "˜",
                                          "™",
                                          "š",
                                          "›",
                                          "œ",
                                          "\xEF\xBF\xBD",
                                          "ž",
                                          "Ÿ"};
    std::string out;
    for (char c : *bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes below 0x80 are kept as they are, and 0x80 to 0x9F come from the table. From 0xA0
        // up the byte value is its own code point, written as two-byte UTF-8: 0xB1 gives 0xC2
        // 0xB1.
        if (b < 0x80) {
            out.push_back(c);
        } else if (b < 0xA0) {
            out += kHigh[b - 0x80];
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

}  // namespace porutomu::testsupport
