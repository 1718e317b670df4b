// Layout constants that differ between Jet 3 (Access 97) and Jet 4 (2000-2003).
#pragma once

#include <cstdint>

namespace porutomu::data::jet {

enum class JetVersion : std::uint8_t { Jet3 = 0, Jet4 = 1 };

struct JetFormat {
    JetVersion version;
    std::uint32_t pageSize;
    // Header page
    std::uint32_t headerMaskLength;  // bytes of the RC4-obfuscated block at 0x18
    std::uint32_t sortOrderOffset;
    std::uint32_t passwordLength;
    // Data pages
    std::uint32_t rowCountOffset;  // u16 row count; the offset table follows it
    // Table definitions
    std::uint32_t tdefRowCount;
    std::uint32_t tdefTableType;
    std::uint32_t tdefNumVarCols;
    std::uint32_t tdefNumCols;
    std::uint32_t tdefNumIndexes;
    std::uint32_t tdefNumRealIndexes;
    std::uint32_t tdefOwnedMap;
    std::uint32_t tdefColumnsStart;  // before the real-index slots
    std::uint32_t realIndexSlot;
    std::uint32_t columnDescriptorSize;
    std::uint32_t colType, colNumber, colVarIndex, colFlags, colExtFlags, colFixedOffset, colLength;
    std::uint32_t colPrecision, colScale;
    std::uint32_t columnNameLengthSize;  // 1 byte (Jet 3) or 2 (Jet 4)
    // Rows
    std::uint32_t rowColumnCountSize;  // 1 or 2 bytes
    std::uint32_t lvalRowMax;
};

inline constexpr JetFormat kJet3{
    JetVersion::Jet3, 2048, 126, 0x3A, 20, 8, 12, 20,   23, 25, 27, 31, 35, 43, 8, 18, 0, 1, 3, 13,
    0xFFFFFFFFu,      14,   16,  9,    10, 1, 1,  2032,
};

inline constexpr JetFormat kJet4{
    JetVersion::Jet4,
    4096,
    128,
    0x6E,
    40,
    12,
    16,
    40,
    43,
    45,
    47,
    51,
    55,
    63,
    12,
    25,
    0,
    5,
    7,
    15,
    16,
    21,
    23,
    11,
    12,
    2,
    2,
    4076,
};

// Page types (first byte of a page).
enum PageType : std::uint8_t {
    kPageHeader = 0x00,
    kPageData = 0x01,
    kPageTableDef = 0x02,
    kPageIndexNode = 0x03,
    kPageIndexLeaf = 0x04,
    kPageUsageMap = 0x05,
};

// Column type codes.
enum ColumnTypeCode : std::uint8_t {
    kTypeBoolean = 0x01,
    kTypeByte = 0x02,
    kTypeInteger = 0x03,
    kTypeLong = 0x04,
    kTypeCurrency = 0x05,
    kTypeSingle = 0x06,
    kTypeDouble = 0x07,
    kTypeDateTime = 0x08,
    kTypeBinary = 0x09,
    kTypeText = 0x0A,
    kTypeOle = 0x0B,
    kTypeMemo = 0x0C,
    kTypeGuid = 0x0F,
    kTypeNumeric = 0x10,
};

}  // namespace porutomu::data::jet
