// The layout of Jet 3 (Access 97) and Jet 4 (2000-2003) files: every offset,
// key, flag and type code the reader and the test-file writer
// (tools/jetwriter) use, named once here so that neither repeats a number.
#pragma once

#include <array>
#include <cstdint>

namespace porutomu::data::jet {

enum class JetVersion : std::uint8_t { Jet3 = 0, Jet4 = 1 };

// ---------------------------------------------------------------- header page

// Page 0 starts with the page type and these bytes.
inline constexpr std::array<std::uint8_t, 4> kHeaderLeadBytes{0x00, 0x01, 0x00, 0x00};
inline constexpr std::uint32_t kHeaderSignatureOffset = 0x04;
inline constexpr std::uint32_t kHeaderSignatureLength = 16;  // the text and its NUL
inline constexpr char kJetSignature[] = "Standard Jet DB";
inline constexpr char kAceSignature[] = "Standard ACE DB";   // Access 2007 and later
inline constexpr std::uint32_t kHeaderVersionOffset = 0x14;  // a JetVersion, or an ACE version below

// The version byte of Access 2007 and later files (signature kAceSignature).
// All of them keep the Jet 4 page layout; each adds types the ones before
// it do not have (Large Number with ACE 16, extended date/time with ACE 17).
enum AceVersion : std::uint8_t {
    kAce12 = 0x02,  // Access 2007
    kAce14 = 0x03,  // Access 2010
    kAce15 = 0x04,  // Access 2013
    kAce16 = 0x05,  // Access 2016
    kAce17 = 0x06,  // Access 2019
};

// From kHeaderMaskStart on, JetFormat::headerMaskLength bytes are
// obfuscated with the RC4 keystream of this key.
inline constexpr std::uint32_t kHeaderMaskStart = 0x18;
inline constexpr std::array<std::uint8_t, 4> kHeaderKey{0xC7, 0xDA, 0x39, 0x6B};
// Inside the obfuscated block, at their plain page offsets.
inline constexpr std::uint32_t kHeaderCodePageOffset = 0x3C;
inline constexpr std::uint32_t kHeaderPageKeyOffset = 0x3E;  // u32; non-zero: pages 1 on are encrypted (PageCipher)
inline constexpr std::uint32_t kHeaderPasswordOffset = 0x42;
inline constexpr std::uint32_t kJet4CreationDateOffset = 0x72;  // a Jet date; masks the Jet 4 password

// ---------------------------------------------------------------- pages

// Page types (first byte of a page).
enum PageType : std::uint8_t {
    kPageHeader = 0x00,
    kPageData = 0x01,
    kPageTableDef = 0x02,
    kPageIndexNode = 0x03,
    kPageIndexLeaf = 0x04,
    kPageUsageMap = 0x05,
};

// Data and definition pages: the type byte, then this one.
inline constexpr std::uint8_t kPageSecondByte = 0x01;
inline constexpr std::uint32_t kDataFreeSpaceOffset = 2;  // u16
inline constexpr std::uint32_t kDataOwnerOffset = 4;      // u32: the definition page of the table
// Owner of long-value pages: ASCII "LVAL".
inline constexpr std::uint32_t kLongValueOwner = 0x4C41564C;
// An entry of a data page's row offset table.
inline constexpr std::uint16_t kRowOffsetMask = 0x1FFF;
inline constexpr std::uint16_t kRowDeletedFlag = 0x8000;
inline constexpr std::uint16_t kRowOverflowFlag = 0x4000;  // the row holds a pointer to where it lives now

// Definition pages chain on at this offset; continuation pages repeat the
// first kTableDefContinuationHeader bytes.
inline constexpr std::uint32_t kTableDefNextPageOffset = 4;
inline constexpr std::uint32_t kTableDefLengthOffset = 8;
inline constexpr std::uint32_t kTableDefAutonumberOffset = 16;
inline constexpr std::uint32_t kTableDefContinuationHeader = 8;
// Jet 3 definition pages carry "VC" after the type bytes; no reader checks it.
inline constexpr std::uint32_t kJet3TableDefTagOffset = 2;
inline constexpr std::array<std::uint8_t, 2> kJet3TableDefTag{'V', 'C'};
// A u16 of Jet 3 column descriptors nobody reads; Access 97 writes 1.
inline constexpr std::uint32_t kJet3ColumnMiscOffset = 7;
inline constexpr std::uint16_t kJet3ColumnMiscValue = 1;
inline constexpr std::uint8_t kTableTypeUser = 0x4E;
inline constexpr std::uint8_t kTableTypeSystem = 0x53;
// Ends the list of long-value columns' usage maps in a definition.
inline constexpr std::uint16_t kTableDefListEnd = 0xFFFF;

// Column descriptor flags.
inline constexpr std::uint8_t kColumnFixedLength = 0x01;
inline constexpr std::uint8_t kColumnCanBeNull = 0x02;
inline constexpr std::uint8_t kColumnAccess97Flag = 0x10;       // set by Access 97 on every column; no reader needs it
inline constexpr std::uint8_t kColumnCompressedUnicode = 0x01;  // Jet 4 extra flags
// Access 2010 and later (ACE 14 on) mark a calculated column with both top
// bits of the extra flags. Its row holds the last computed result, wrapped
// (16 bytes, a u32 length, the value bytes, 3 more bytes), and the result's
// type is a property of the column in MSysObjects: the descriptor's type
// code need not be it. Jet 3 and Jet 4 files have no calculated columns.
inline constexpr std::uint8_t kColumnCalculated = 0xC0;

// Usage-map rows: the first byte says which kind.
inline constexpr std::uint8_t kUsageMapInline = 0x00;     // start page, then a bitmap
inline constexpr std::uint8_t kUsageMapReference = 0x01;  // pointers to bitmap pages
inline constexpr std::uint32_t kUsageMapPageHeader = 4;   // bitmap pages: type, 1, 2 unused bytes

// Long values (Memo, OLE): a 12-byte reference whose first u32 holds the
// length and, in its top two bits, where the bytes are.
inline constexpr std::uint32_t kLongValueKindMask = 0xC0000000u;
inline constexpr std::uint32_t kLongValueInline = 0x80000000u;
inline constexpr std::uint32_t kLongValueSingleRow = 0x40000000u;
inline constexpr std::uint32_t kLongValueChain = 0x00000000u;
inline constexpr std::uint32_t kLongValueReferenceSize = 12;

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
    // Access 2007 and later
    kTypeComplex = 0x12,       // attachments and multi-valued fields: a key into hidden tables
    kTypeLargeNumber = 0x13,   // i64 LE
    kTypeExtendedDate = 0x14,  // ASCII text, see kExtendedDate* below
};

// An extended date/time field: 42 ASCII bytes, "DDDDDDDDDDDDDDDDDDD:TTTTTTTTTTTTTTTTTTT:7 ",
// days since 0001-01-01 (proleptic Gregorian), then the time of day in
// 100-nanosecond ticks, then the digits of precision the ticks carry.
inline constexpr std::uint32_t kExtendedDateSize = 42;
inline constexpr std::uint32_t kExtendedDateDigits = 19;
inline constexpr std::uint64_t kTicksPerDay = 864'000'000'000ULL;

// ---------------------------------------------------------------- system catalog

// The definition of MSysObjects, which lists every table, is on this page
// in every file; the readers of the format all look for it there.
inline constexpr std::uint32_t kCatalogPage = 2;
// MSysObjects.Type (low seven bits) of the objects a file holds.
inline constexpr std::int16_t kObjectTypeTable = 1;
inline constexpr std::int16_t kObjectTypeDatabase = 2;
inline constexpr std::int16_t kObjectTypeContainer = 3;

// ---------------------------------------------------------------- per version

// A field the version does not have.
inline constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;

struct JetFormat {
    JetVersion version;
    std::uint32_t pageSize;
    // Header page
    std::uint32_t headerMaskLength;  // bytes of the RC4-obfuscated block at kHeaderMaskStart
    std::uint32_t sortOrderOffset;
    std::uint32_t passwordLength;
    // Data pages
    std::uint32_t rowCountOffset;  // u16 row count; the offset table follows it
    // Table definitions
    std::uint32_t tdefRowCount;
    std::uint32_t tdefTableType;
    std::uint32_t tdefNextColumnNumber;  // u16: columns ever made, deleted ones included
    std::uint32_t tdefNumVarCols;
    std::uint32_t tdefNumCols;
    std::uint32_t tdefNumIndexes;
    std::uint32_t tdefNumRealIndexes;
    std::uint32_t tdefOwnedMap;
    std::uint32_t tdefFreeMap;
    std::uint32_t tdefColumnsStart;  // before the real-index slots
    std::uint32_t realIndexSlot;
    // Column descriptors
    std::uint32_t columnDescriptorSize;
    std::uint32_t colType, colNumber, colVarIndex, colIndex, colFlags, colExtFlags, colFixedOffset, colLength;
    std::uint32_t colSortOrder;  // text columns; numeric ones keep precision and scale there
    std::uint32_t colCodePage;
    std::uint32_t colPrecision, colScale;
    std::uint32_t columnNameLengthSize;  // 1 byte (Jet 3) or 2 (Jet 4)
    // Rows
    std::uint32_t rowColumnCountSize;  // 1 or 2 bytes
    std::uint32_t lvalRowMax;
};

inline constexpr JetFormat kJet3{
    .version = JetVersion::Jet3,
    .pageSize = 2048,
    .headerMaskLength = 126,
    .sortOrderOffset = 0x3A,
    .passwordLength = 20,
    .rowCountOffset = 8,
    .tdefRowCount = 12,
    .tdefTableType = 20,
    .tdefNextColumnNumber = 21,
    .tdefNumVarCols = 23,
    .tdefNumCols = 25,
    .tdefNumIndexes = 27,
    .tdefNumRealIndexes = 31,
    .tdefOwnedMap = 35,
    .tdefFreeMap = 39,
    .tdefColumnsStart = 43,
    .realIndexSlot = 8,
    .columnDescriptorSize = 18,
    .colType = 0,
    .colNumber = 1,
    .colVarIndex = 3,
    .colIndex = 5,
    .colFlags = 13,
    .colExtFlags = kAbsent,
    .colFixedOffset = 14,
    .colLength = 16,
    .colSortOrder = 9,
    .colCodePage = 11,
    .colPrecision = 9,
    .colScale = 10,
    .columnNameLengthSize = 1,
    .rowColumnCountSize = 1,
    .lvalRowMax = 2032,
};

inline constexpr JetFormat kJet4{
    .version = JetVersion::Jet4,
    .pageSize = 4096,
    .headerMaskLength = 128,
    .sortOrderOffset = 0x6E,
    .passwordLength = 40,
    .rowCountOffset = 12,
    .tdefRowCount = 16,
    .tdefTableType = 40,
    .tdefNextColumnNumber = 41,
    .tdefNumVarCols = 43,
    .tdefNumCols = 45,
    .tdefNumIndexes = 47,
    .tdefNumRealIndexes = 51,
    .tdefOwnedMap = 55,
    .tdefFreeMap = 59,
    .tdefColumnsStart = 63,
    .realIndexSlot = 12,
    .columnDescriptorSize = 25,
    .colType = 0,
    .colNumber = 5,
    .colVarIndex = 7,
    .colIndex = 9,
    .colFlags = 15,
    .colExtFlags = 16,
    .colFixedOffset = 21,
    .colLength = 23,
    .colSortOrder = 11,
    .colCodePage = kAbsent,
    .colPrecision = 11,
    .colScale = 12,
    .columnNameLengthSize = 2,
    .rowColumnCountSize = 2,
    .lvalRowMax = 4076,
};

// Jet 3 data pages start with type, 1, free space u16, owner u32, row count u16.
static_assert(kJet3.rowCountOffset == kDataOwnerOffset + 4);

}  // namespace porutomu::data::jet
