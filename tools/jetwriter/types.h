// The types the writer's callers and its parts share: column kinds and
// specifications, options, table handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace porutomu::tools::jetwriter {

enum class ColumnType : std::uint8_t {
    Boolean,  // never NULL; stored in the null mask
    Byte,
    Integer,  // 16-bit
    Long,     // 32-bit
    Currency,
    Single,
    Double,
    DateTime,
    Text,    // up to `length` bytes in the code page, at most 255
    Memo,    // text of any length
    Binary,  // up to `length` bytes, at most 255
    Ole,     // bytes of any length
};

struct ColumnSpec {
    std::string name;  // UTF-8, at most 64 characters
    ColumnType type = ColumnType::Long;
    std::uint16_t length = 0;  // Text and Binary: maximum bytes (0 = 255)
};

struct WriterOptions {
    int codePage = 932;
    int sortOrder = 1041;
    // Date of the catalog rows (DateCreate, DateUpdate), as a Jet date; 0 = now.
    double created = 0;
    // Non-zero: the file is encrypted with this key, every page but the
    // header, as the desktop program's "Encrypt Database" leaves it.
    std::uint32_t pageKey = 0;
};

// A table added to a writer.
struct TableId {
    std::size_t index = 0;
};

enum class Overwrite : std::uint8_t { Refuse, Replace };

// Shorthands for column lists.
inline ColumnSpec textColumn(std::string name, std::uint16_t maxBytes = 255)
{
    return {std::move(name), ColumnType::Text, maxBytes};
}

}  // namespace porutomu::tools::jetwriter
