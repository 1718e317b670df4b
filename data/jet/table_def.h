// Table definitions (TDEF pages): columns with their types, sizes and order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/error.h"
#include "data/jet/format.h"
#include "data/value.h"

namespace porutomu::data::jet {

class CodePageCodec;
class PageFile;

struct JetColumn {
    std::string name;  // UTF-8
    std::uint8_t typeCode = 0;
    std::uint16_t number = 0;    // null-mask bit and display order
    std::uint16_t varIndex = 0;  // slot in the row's variable-offset table
    std::uint16_t fixedOffset = 0;
    std::uint16_t length = 0;  // bytes: fixed size, or the maximum of a Text/Binary
    std::uint8_t flags = 0;
    std::uint8_t extFlags = 0;
    std::uint8_t precision = 0;  // Numeric only
    std::uint8_t scale = 0;      // Numeric only
    bool calculated = false;     // an ACE calculated column, see kColumnCalculated

    bool isFixed() const { return (flags & kColumnFixedLength) != 0; }
    bool isLongValue() const { return typeCode == kTypeMemo || typeCode == kTypeOle; }
    ValueType valueType() const;
    // Human-readable Jet type name ("Long", "Text", "Memo", ...).
    const char* typeName() const;
};

struct TableDefinition {
    std::uint32_t page = 0;
    std::uint32_t rowCount = 0;  // as recorded in the definition
    std::uint8_t tableType = 0;
    std::uint16_t numVarCols = 0;
    std::uint32_t ownedMap = 0;      // row pointer of the owned-pages usage map
    std::vector<JetColumn> columns;  // in column-number order
};

// Reads the definition that starts at `page`, following continuation pages.
// `codec` decodes Jet 3 names; Jet 4 names are UTF-16. Only in an ACE file
// (`ace`) does a column's extra flags byte mark it calculated.
Result<TableDefinition> readTableDefinition(const PageFile& file, const JetFormat& format, const CodePageCodec& codec,
                                            std::uint32_t page, bool ace);

}  // namespace porutomu::data::jet
