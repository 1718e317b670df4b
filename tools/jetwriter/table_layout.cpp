#include "tools/jetwriter/table_layout.h"

#include <algorithm>
#include <cstring>

#include "tools/jetwriter/le_bytes.h"
#include "tools/jetwriter/pages.h"

namespace porutomu::tools::jetwriter {
namespace {

constexpr std::size_t kTableBlockSize = 43;
constexpr std::size_t kColumnDescriptorSize = 18;
constexpr std::size_t kContinuationHeader = 8;
constexpr std::uint8_t kUserTable = 0x4E;
constexpr std::uint8_t kSystemTable = 0x53;
// Column flags seen on Access 97 columns: 0x10 always, 0x02 may be NULL, 0x01 fixed length.
constexpr std::uint8_t kFlagsFixed = 0x13;
constexpr std::uint8_t kFlagsVariable = 0x12;

struct TypeInfo {
    std::uint8_t code;
    std::uint16_t fixedSize;  // 0 for variable columns and Boolean
    bool fixed;
};

TypeInfo typeInfo(ColumnType t)
{
    switch (t) {
    case ColumnType::Boolean: return {0x01, 0, true};
    case ColumnType::Byte: return {0x02, 1, true};
    case ColumnType::Integer: return {0x03, 2, true};
    case ColumnType::Long: return {0x04, 4, true};
    case ColumnType::Currency: return {0x05, 8, true};
    case ColumnType::Single: return {0x06, 4, true};
    case ColumnType::Double: return {0x07, 8, true};
    case ColumnType::DateTime: return {0x08, 8, true};
    case ColumnType::Binary: return {0x09, 0, false};
    case ColumnType::Text: return {0x0A, 0, false};
    case ColumnType::Ole: return {0x0B, 0, false};
    case ColumnType::Memo: return {0x0C, 0, false};
    }
    return {0, 0, false};
}

}  // namespace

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
            if (c.type == ColumnType::Memo || c.type == ColumnType::Ole)
                c.length = 0;
            c.varIndex = varIndex++;
            c.fixedOffset = 0;
        }
    }
    table.numVarColumns = varIndex;
    table.fixedAreaSize = fixedOffset;
}

std::vector<std::uint8_t> definitionStream(const TableLayout& table, const DefinitionPointers& ptrs, int sortOrder,
                                           int codePage)
{
    const auto numCols = static_cast<std::uint16_t>(table.columns.size());
    std::size_t size = kTableBlockSize + numCols * kColumnDescriptorSize;
    for (const auto& c : table.columns)
        size += 1 + c.encodedName.size();
    size += 2;  // long-value map list, empty: just its 0xFFFF terminator

    std::vector<std::uint8_t> s(size, 0);
    std::uint8_t* p = &s.at(0);
    p[0] = 0x02;
    p[1] = 0x01;
    p[2] = 'V';
    p[3] = 'C';
    put32(p + 4, 0);  // next page: set when placed
    put32(p + 8, static_cast<std::uint32_t>(size));
    put32(p + 12, ptrs.rowCount);
    put32(p + 16, 0);  // autonumber: none
    put8(p + 20, table.system ? kSystemTable : kUserTable);
    put16(p + 21, numCols);
    put16(p + 23, table.numVarColumns);
    put16(p + 25, numCols);
    put32(p + 27, 0);  // logical indexes
    put32(p + 31, 0);  // real indexes
    put32(p + 35, ptrs.ownedMap);
    put32(p + 39, ptrs.freeMap);

    std::size_t pos = kTableBlockSize;
    for (const auto& c : table.columns) {
        std::uint8_t* d = p + pos;
        put8(d + 0, c.typeCode);
        put16(d + 1, c.number);
        put16(d + 3, c.varIndex);
        put16(d + 5, table.system ? 0 : c.number);
        put16(d + 7, 1);
        put16(d + 9, static_cast<unsigned>(sortOrder));
        put16(d + 11, static_cast<unsigned>(codePage));
        put8(d + 13, c.fixed ? kFlagsFixed : kFlagsVariable);
        put16(d + 14, c.fixedOffset);
        put16(d + 16, c.length);
        pos += kColumnDescriptorSize;
    }
    for (const auto& c : table.columns) {
        p[pos++] = static_cast<std::uint8_t>(c.encodedName.size());
        std::memcpy(p + pos, c.encodedName.data(), c.encodedName.size());
        pos += c.encodedName.size();
    }
    put16(p + pos, 0xFFFF);
    return s;
}

std::uint32_t definitionPageCount(std::size_t size)
{
    std::uint32_t pages = 1;
    std::size_t capacity = kPageSize;
    while (capacity <= size) {
        capacity += kPageSize - kContinuationHeader;
        ++pages;
    }
    return pages;
}

void placeDefinition(const std::vector<std::uint8_t>& stream, const std::vector<std::uint32_t>& pages, PageStore& store)
{
    std::size_t done = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::uint8_t* page = store.page(pages[i]);
        std::memset(page, 0, kPageSize);
        const std::size_t headerSize = i == 0 ? 0 : kContinuationHeader;
        const std::size_t n = std::min<std::size_t>(kPageSize - headerSize, stream.size() - done);
        std::memcpy(page + headerSize, stream.data() + done, n);
        done += n;
        page[0] = 0x02;
        page[1] = 0x01;
        page[2] = 'V';
        page[3] = 'C';
        put32(page + 4, i + 1 < pages.size() ? pages[i + 1] : 0);
    }
}

}  // namespace porutomu::tools::jetwriter
