// Usage maps: which pages belong to a table. A map is a 133-byte row on a
// usage-map page: inline (a start page and a 1024-page bitmap) when the
// table's pages fit one window, else a reference map naming bitmap pages.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/jetwriter/pages.h"

namespace porutomu::tools::jetwriter {

inline constexpr std::size_t kMapRowSize = 133;
inline constexpr std::uint32_t kMapRowsPerPage = 15;

// Fills `row` (kMapRowSize bytes) with a map of `pages` (ascending). Bitmap
// pages a reference map needs are allocated at the end of `store`.
void buildOwnedMap(const std::vector<std::uint32_t>& pages, PageStore& store, std::uint8_t* row);

// An inline map starting at page 0; `freeFrom` and later pages marked
// (up to the end of the bitmap). Used for free-space maps and the global map.
void buildInlineMap(std::uint32_t freeFrom, std::uint8_t* row);

}  // namespace porutomu::tools::jetwriter
