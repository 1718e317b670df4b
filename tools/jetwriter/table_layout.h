// How a table's columns sit in its definition and its rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/jetwriter/types.h"

namespace porutomu::tools::jetwriter {

struct ColumnLayout {
    std::string name;         // UTF-8
    std::string encodedName;  // code-page bytes
    ColumnType type = ColumnType::Long;
    std::uint8_t typeCode = 0;
    std::uint16_t number = 0;       // null-mask bit, display order
    std::uint16_t varIndex = 0;     // variable columns: slot in the offset table
    std::uint16_t fixedOffset = 0;  // fixed columns: offset in the fixed area
    std::uint16_t length = 0;       // fixed size, or maximum bytes of Text/Binary
    bool fixed = false;
    bool isBoolean() const { return type == ColumnType::Boolean; }
    bool isLongValue() const { return type == ColumnType::Memo || type == ColumnType::Ole; }
};

struct TableLayout {
    std::string name;
    std::string encodedName;
    bool system = false;
    std::vector<ColumnLayout> columns;
    std::uint16_t numVarColumns = 0;
    std::uint16_t fixedAreaSize = 0;
};

// Assigns type codes, column numbers, var indexes and fixed offsets.
// Names must already be encoded.
void assignColumnLayout(TableLayout& table);

struct DefinitionPointers {
    std::uint32_t rowCount = 0;
    std::uint32_t ownedMap = 0;  // pg_row of the owned-pages usage map
    std::uint32_t freeMap = 0;   // pg_row of the free-space usage map
};

// The definition as one byte stream, before it is split into pages.
std::vector<std::uint8_t> definitionStream(const TableLayout& table, const DefinitionPointers& ptrs, int sortOrder,
                                           int codePage);

// Pages a definition stream of `size` bytes takes. The last page is never
// exactly full: mdbtools would read on into a page that does not exist.
std::uint32_t definitionPageCount(std::size_t size);

// Writes the stream onto `pages` (first page whole, continuations after an
// 8-byte header), linking each page to the next.
class PageStore;
void placeDefinition(const std::vector<std::uint8_t>& stream, const std::vector<std::uint32_t>& pages,
                     PageStore& store);

}  // namespace porutomu::tools::jetwriter
