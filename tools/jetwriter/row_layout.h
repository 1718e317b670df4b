// Lays out one Jet 3 row from its parts:
//
//   [ncols][fixed area][var data][EOD][var offsets, last first]
//   [filler jump]?[jump table, last first][var count][null mask]
//
// Offsets are single bytes; the jump table records, for each 256-byte
// boundary the data crosses, the first offset entry at or past it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "data/error.h"

namespace porutomu::tools::jetwriter {

struct RowParts {
    std::uint8_t columnCount = 0;
    std::span<const std::uint8_t> fixedArea;
    // One entry per variable column in var-index order; NULL columns are empty.
    std::span<const std::string_view> varFields;
    bool hasVarColumns = false;              // the table has variable columns at all
    std::span<const std::uint8_t> nullMask;  // (columnCount + 7) / 8 bytes, 1 = not NULL
};

// Size of a row with `varBytes` bytes of variable data in `varCount`
// columns; SIZE_MAX for a layout no reader could decode (about 250
// variable columns in one long row).
std::size_t rowSize(std::size_t fixedAreaSize, std::size_t varBytes, std::size_t varCount, bool hasVarColumns,
                    std::size_t maskBytes);

// Writes the row to `out` (cleared first). Fails where rowSize is SIZE_MAX.
data::Status layoutRow(const RowParts& parts, std::vector<std::uint8_t>& out);

}  // namespace porutomu::tools::jetwriter
