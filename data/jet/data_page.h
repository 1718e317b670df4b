// Locating rows on data and long-value pages.
#pragma once

#include <cstdint>

#include "data/error.h"
#include "data/jet/bytes.h"
#include "data/jet/format.h"

namespace porutomu::data::jet {

struct RowLocation {
    std::uint32_t start = 0;  // offset in the page
    std::uint32_t end = 0;    // one past the last byte
    bool deleted = false;     // 0x8000: deleted, or the moved copy of an overflow row
    bool overflow = false;    // 0x4000: the row holds a pointer to where its data went
    Bytes bytes(Bytes page) const { return page.subspan(start, end - start); }
};

// Number of row slots on a data or long-value page, checked against the page size.
Result<std::uint32_t> pageRowCount(Bytes page, const JetFormat& format);

// Row `index` of `page`, bounds-checked.
Result<RowLocation> locateRow(Bytes page, const JetFormat& format, std::uint32_t index);

// A row pointer: page number in the high 24 bits, row index in the low 8.
struct RowPointer {
    std::uint32_t page;
    std::uint32_t row;
};
inline RowPointer splitRowPointer(std::uint32_t pgRow) { return {pgRow >> 8, pgRow & 0xFF}; }

}  // namespace porutomu::data::jet
