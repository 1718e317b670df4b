/*
 * Reads one table's definition from its chain of definition pages and builds its column list. The
 * pages are joined into one buffer, with loops and overlong chains failing as Damaged. The fixed
 * header fields are then read at offsets from the JetFormat. Next come the column descriptors,
 * which sit past the real-index slots, then the column names in descriptor order, and finally the
 * columns are sorted by number. valueType() and typeName() map a column's type code to its value
 * type and display name, with fallbacks for unknown codes.
 */
#include "data/jet/table_def.h"

#include <algorithm>
#include <unordered_set>

#include "data/jet/bytes.h"
#include "data/jet/codepage.h"
#include "data/jet/page_file.h"

namespace porutomu::data::jet {
namespace {

// A definition longer than this many pages is taken as a page loop or garbage.
constexpr std::uint32_t kMaxDefinitionPages = 512;

}  // namespace

// Memo reads as Text like Text. Extended dates come as exact text. OLE, Binary, Complex and
// unknown codes all fall to Binary.
ValueType JetColumn::valueType() const
{
    switch (typeCode) {
    case kTypeBoolean: return ValueType::Boolean;
    case kTypeByte: return ValueType::Byte;
    case kTypeInteger: return ValueType::Integer;
    case kTypeLong: return ValueType::Long;
    case kTypeCurrency: return ValueType::Currency;
    case kTypeSingle: return ValueType::Single;
    case kTypeDouble: return ValueType::Double;
    case kTypeDateTime: return ValueType::DateTime;
    case kTypeText:
    case kTypeMemo: return ValueType::Text;
    case kTypeGuid: return ValueType::Guid;
    case kTypeNumeric: return ValueType::Numeric;
    case kTypeLargeNumber: return ValueType::BigInt;
    case kTypeExtendedDate: return ValueType::Text;  // see JetExtendedDate
    default: return ValueType::Binary;
    }
}

const char* JetColumn::typeName() const
{
    switch (typeCode) {
    case kTypeBoolean: return "Boolean";
    case kTypeByte: return "Byte";
    case kTypeInteger: return "Integer";
    case kTypeLong: return "Long";
    case kTypeCurrency: return "Currency";
    case kTypeSingle: return "Single";
    case kTypeDouble: return "Double";
    case kTypeDateTime: return "DateTime";
    case kTypeBinary: return "Binary";
    case kTypeText: return "Text";
    case kTypeOle: return "OLE";
    case kTypeMemo: return "Memo";
    case kTypeGuid: return "GUID";
    case kTypeNumeric: return "Numeric";
    case kTypeComplex: return "Complex";
    case kTypeLargeNumber: return "Large Number";
    case kTypeExtendedDate: return "Extended DateTime";
    default: return "Unknown";
    }
}

Result<TableDefinition> readTableDefinition(const PageFile& file, const JetFormat& format, const CodePageCodec& codec,
                                            std::uint32_t page, bool ace)
{
    // Concatenate the definition: the first page whole, continuations from byte 8.
    std::vector<std::uint8_t> buf;
    std::vector<std::uint8_t> pg;
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t current = page;
    while (true) {
        // The set catches a page reached twice. The cap catches a long run of distinct pages:
        // since insertion comes first, the 513th distinct page fails.
        if (!seen.insert(current).second || seen.size() > kMaxDefinitionPages)
            return makeError(ErrorCode::Damaged, "table definition at page " + std::to_string(page) + " loops");
        if (Status st = file.readPage(current, pg); !st)
            return makeError(ErrorCode::Damaged,
                             "table definition at page " + std::to_string(page) + ": " + st.error().reason);
        if (pg[0] != kPageTableDef)
            return makeError(ErrorCode::Damaged, "page " + std::to_string(current) + " is not a table definition");
        // The first page is kept whole so the format's header offsets count from its start.
        // Continuations drop their header so the descriptors and names read as one stream across
        // page breaks.
        buf.insert(buf.end(), pg.begin() + (buf.empty() ? 0 : kTableDefContinuationHeader), pg.end());
        // A next-page link of 0 ends the chain.
        current = u32le(pg.data() + kTableDefNextPageOffset);
        if (current == 0)
            break;
    }
    const Bytes b(buf);
    const JetFormat& f = format;
    auto damaged = [&](const std::string& what) {
        return makeError(ErrorCode::Damaged, "table definition at page " + std::to_string(page) + ": " + what);
    };
    // The buffer must reach the start of the column area before the header fields are read from
    // it.
    if (!fits(b, 0, f.tdefColumnsStart))
        return damaged("too short");

    TableDefinition def;
    def.page = page;
    def.rowCount = u32le(b.data() + f.tdefRowCount);
    def.tableType = b[f.tdefTableType];
    def.numVarCols = u16le(b.data() + f.tdefNumVarCols);
    const std::uint32_t numCols = u16le(b.data() + f.tdefNumCols);
    const std::uint32_t numRealIdx = u32le(b.data() + f.tdefNumRealIndexes);
    def.ownedMap = u32le(b.data() + f.tdefOwnedMap);
    // A count of 0 or above 4096 is taken as damage rather than a real table.
    if (numCols == 0 || numCols > 4096)
        return damaged("implausible column count " + std::to_string(numCols));
    if (numRealIdx > 4096)
        return damaged("implausible index count " + std::to_string(numRealIdx));

    // Descriptors follow one slot per real index. For example, with 2 real indexes and 12-byte
    // slots, they start 24 bytes after tdefColumnsStart.
    std::size_t pos = f.tdefColumnsStart + static_cast<std::size_t>(numRealIdx) * f.realIndexSlot;
    if (!fits(b, pos, static_cast<std::size_t>(numCols) * f.columnDescriptorSize))
        return damaged("column descriptors run past its end");
    def.columns.resize(numCols);
    for (auto& c : def.columns) {
        const std::uint8_t* d = b.data() + pos;
        c.typeCode = d[f.colType];
        c.number = u16le(d + f.colNumber);
        c.varIndex = u16le(d + f.colVarIndex);
        c.flags = d[f.colFlags];
        // A format whose descriptor is too short to hold this byte gets 0, so none of its columns
        // are calculated.
        c.extFlags = f.colExtFlags < f.columnDescriptorSize ? d[f.colExtFlags] : 0;
        // The flag counts only when `ace` is set.
        c.calculated = ace && (c.extFlags & kColumnCalculated) != 0;
        c.fixedOffset = u16le(d + f.colFixedOffset);
        c.length = u16le(d + f.colLength);
        c.precision = d[f.colPrecision];
        c.scale = d[f.colScale];
        pos += f.columnDescriptorSize;
    }
    for (auto& c : def.columns) {
        std::size_t len = 0;
        // The width of the length prefix depends on the format: one byte or two.
        if (f.columnNameLengthSize == 1) {
            if (!fits(b, pos, 1))
                return damaged("column names run past its end");
            len = b[pos];
            pos += 1;
        } else {
            if (!fits(b, pos, 2))
                return damaged("column names run past its end");
            len = u16le(b.data() + pos);
            pos += 2;
        }
        if (!fits(b, pos, len))
            return damaged("column names run past its end");
        // Jet 3 names are in the file's code page; later versions store them as UTF-16LE.
        if (f.version == JetVersion::Jet3)
            codec.decodeAppend(b.subspan(pos, len), c.name);
        else
            utf16leAppend(b.subspan(pos, len), c.name);
        pos += len;
    }
    // Names were attached in descriptor order before this, so each stays with its column. The
    // stable sort puts the columns in number order and keeps any equal numbers in descriptor
    // order.
    std::stable_sort(def.columns.begin(), def.columns.end(),
                     [](const JetColumn& a, const JetColumn& c) { return a.number < c.number; });
    return def;
}

}  // namespace porutomu::data::jet
