/*
 * Turns a table's column list into its Jet 3 table-definition pages. assignColumnLayout must run
 * first. It fills in each column's type code, number, var index, fixed offset and length, plus the
 * table's var-column count and fixed-area size. definitionStream then writes these as one byte
 * stream: a header, one descriptor per column, then the length-prefixed names. definitionPageCount
 * gives how many pages that stream needs, and placeDefinition spreads it over the chosen pages and
 * links them in order.
 */
#include "tools/jetwriter/table_layout.h"

#include <algorithm>
#include <cstring>

#include "tools/jetwriter/le_bytes.h"
#include "tools/jetwriter/pages.h"

namespace porutomu::tools::jetwriter {
namespace {

using namespace data::jet;

// No indexes: the columns follow the fixed block directly.
constexpr std::size_t kTableBlockSize = kFormat.tdefColumnsStart;
constexpr std::size_t kColumnDescriptorSize = kFormat.columnDescriptorSize;
// Column flags as Access 97 sets them.
constexpr std::uint8_t kFlagsVariable = kColumnAccess97Flag | kColumnCanBeNull;
constexpr std::uint8_t kFlagsFixed = kFlagsVariable | kColumnFixedLength;

// Boolean counts as fixed yet takes no room in the fixed area, so its fixedSize is 0 and only its
// column length is set to 1.
struct TypeInfo {
    std::uint8_t code;
    std::uint16_t fixedSize;  // 0 for variable columns and Boolean
    bool fixed;
};

TypeInfo typeInfo(ColumnType t)
{
    switch (t) {
    case ColumnType::Boolean: return {kTypeBoolean, 0, true};
    case ColumnType::Byte: return {kTypeByte, 1, true};
    case ColumnType::Integer: return {kTypeInteger, 2, true};
    case ColumnType::Long: return {kTypeLong, 4, true};
    case ColumnType::Currency: return {kTypeCurrency, 8, true};
    case ColumnType::Single: return {kTypeSingle, 4, true};
    case ColumnType::Double: return {kTypeDouble, 8, true};
    case ColumnType::DateTime: return {kTypeDateTime, 8, true};
    case ColumnType::Binary: return {kTypeBinary, 0, false};
    case ColumnType::Text: return {kTypeText, 0, false};
    case ColumnType::Ole: return {kTypeOle, 0, false};
    case ColumnType::Memo: return {kTypeMemo, 0, false};
    }
    // Reached only for a value outside the enumerators, giving type code 0 as a variable column.
    return {0, 0, false};
}

// The bytes every definition page starts with.
void markDefinitionPage(std::uint8_t* page)
{
    page[0] = kPageTableDef;
    page[1] = kPageSecondByte;
    std::memcpy(page + kJet3TableDefTagOffset, kJet3TableDefTag.data(), kJet3TableDefTag.size());
}

}  // namespace

// Columns are visited in list order, so numbers run 0, 1, 2 and so on. Fixed columns are packed
// back to back: Long, Boolean, Double gives offsets 0, 4, 4 and a fixed area of 12 bytes, because
// the Boolean adds nothing.
void assignColumnLayout(TableLayout& table)
{
    std::uint16_t fixedOffset = 0;
    std::uint16_t varIndex = 0;
    std::uint16_t number = 0;
    for (auto& c : table.columns) {
        const TypeInfo info = typeInfo(c.type);
        c.typeCode = info.code;
        c.number = number++;
        c.fixed = info.fixed;
        if (info.fixed) {
            c.length = c.type == ColumnType::Boolean ? 1 : info.fixedSize;
            c.fixedOffset = fixedOffset;
            c.varIndex = varIndex;  // as Access writes it: var columns before this one
            fixedOffset = static_cast<std::uint16_t>(fixedOffset + info.fixedSize);
        } else {
            // Memo and Ole get a column length of 0, while Text and Binary keep the length the
            // caller set.
            if (c.type == ColumnType::Memo || c.type == ColumnType::Ole)
                c.length = 0;
            c.varIndex = varIndex++;
            c.fixedOffset = 0;
        }
    }
    // The count of var columns, one past the last var index handed out.
    table.numVarColumns = varIndex;
    table.fixedAreaSize = fixedOffset;
}

std::vector<std::uint8_t> definitionStream(const TableLayout& table, const DefinitionPointers& ptrs, int sortOrder,
                                           int codePage)
{
    const auto numCols = static_cast<std::uint16_t>(table.columns.size());
    // The size is the fixed block, plus one descriptor per column, plus each name as one length
    // byte and its encoded bytes, plus the two-byte terminator.
    std::size_t size = kTableBlockSize + numCols * kColumnDescriptorSize;
    for (const auto& c : table.columns)
        size += 1 + c.encodedName.size();
    size += 2;  // long-value map list, empty: just its terminator

    std::vector<std::uint8_t> s(size, 0);
    std::uint8_t* p = &s.at(0);
    markDefinitionPage(p);
    put32(p + kTableDefNextPageOffset, 0);  // set when placed
    put32(p + kTableDefLengthOffset, static_cast<std::uint32_t>(size));
    put32(p + kFormat.tdefRowCount, ptrs.rowCount);
    put32(p + kTableDefAutonumberOffset, 0);  // none
    put8(p + kFormat.tdefTableType, table.system ? kTableTypeSystem : kTableTypeUser);
    // The next column number equals the column count because numbers were given as 0 to count - 1.
    put16(p + kFormat.tdefNextColumnNumber, numCols);
    put16(p + kFormat.tdefNumVarCols, table.numVarColumns);
    put16(p + kFormat.tdefNumCols, numCols);
    put32(p + kFormat.tdefNumIndexes, 0);
    put32(p + kFormat.tdefNumRealIndexes, 0);
    put32(p + kFormat.tdefOwnedMap, ptrs.ownedMap);
    put32(p + kFormat.tdefFreeMap, ptrs.freeMap);

    std::size_t pos = kTableBlockSize;
    for (const auto& c : table.columns) {
        std::uint8_t* d = p + pos;
        put8(d + kFormat.colType, c.typeCode);
        put16(d + kFormat.colNumber, c.number);
        put16(d + kFormat.colVarIndex, c.varIndex);
        // System tables write 0 as the column index, while user tables repeat the column number.
        put16(d + kFormat.colIndex, table.system ? 0 : c.number);
        put16(d + kJet3ColumnMiscOffset, kJet3ColumnMiscValue);
        put16(d + kFormat.colSortOrder, static_cast<unsigned>(sortOrder));
        put16(d + kFormat.colCodePage, static_cast<unsigned>(codePage));
        put8(d + kFormat.colFlags, c.fixed ? kFlagsFixed : kFlagsVariable);
        put16(d + kFormat.colFixedOffset, c.fixedOffset);
        put16(d + kFormat.colLength, c.length);
        pos += kColumnDescriptorSize;
    }
    for (const auto& c : table.columns) {
        // Names follow all descriptors in the same column order, each prefixed by its byte length
        // in one byte.
        p[pos++] = static_cast<std::uint8_t>(c.encodedName.size());
        std::memcpy(p + pos, c.encodedName.data(), c.encodedName.size());
        pos += c.encodedName.size();
    }
    put16(p + pos, kTableDefListEnd);
    return s;
}

// The first page holds kPageSize stream bytes, and each further page holds kPageSize minus the
// continuation header. Pages are added while capacity <= size, so a stream that would exactly fill
// its pages gets one more: a size of exactly kPageSize takes 2 pages.
std::uint32_t definitionPageCount(std::size_t size)
{
    std::uint32_t pages = 1;
    std::size_t capacity = kPageSize;
    while (capacity <= size) {
        capacity += kPageSize - kTableDefContinuationHeader;
        ++pages;
    }
    return pages;
}

void placeDefinition(const std::vector<std::uint8_t>& stream, const std::vector<std::uint32_t>& pages, PageStore& store)
{
    std::size_t done = 0;
    // The first page takes the stream from offset 0, since the stream starts with its own
    // definition header. Each continuation page first gets kTableDefContinuationHeader zero bytes.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::uint8_t* page = store.page(pages[i]);
        std::memset(page, 0, kPageSize);
        const std::size_t headerSize = i == 0 ? 0 : kTableDefContinuationHeader;
        // The remainder is 0 on the trailing page that definitionPageCount adds for an exact fit,
        // which leaves that page holding only its header.
        const std::size_t n = std::min<std::size_t>(kPageSize - headerSize, stream.size() - done);
        std::memcpy(page + headerSize, stream.data() + done, n);
        done += n;
        // Marks and the next-page link are written after the copy. On the first page they
        // overwrite the stream's own header bytes, where the next-page field was left 0.
        markDefinitionPage(page);
        put32(page + kTableDefNextPageOffset, i + 1 < pages.size() ? pages[i + 1] : 0);
    }
}

}  // namespace porutomu::tools::jetwriter
