// Pages of the file being written, and rows on data pages.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "data/jet/format.h"

namespace porutomu::tools::jetwriter {

// The writer writes Jet 3 only.
inline constexpr const data::jet::JetFormat& kFormat = data::jet::kJet3;
inline constexpr std::uint32_t kPageSize = kFormat.pageSize;
inline constexpr std::uint32_t kDataRowCountOffset = kFormat.rowCountOffset;
inline constexpr std::uint32_t kDataHeaderSize = kDataRowCountOffset + 2;  // the row offset table follows
inline constexpr std::uint32_t kMaxRowsPerPage = 255;                      // row numbers in pointers are one byte

// Every page of the file, in page-number order, zero-filled when made.
class PageStore {
public:
    std::uint32_t allocate();
    std::uint8_t* page(std::uint32_t number) { return m_pages[number]->data(); }
    const std::uint8_t* page(std::uint32_t number) const { return m_pages[number]->data(); }
    std::uint32_t count() const { return static_cast<std::uint32_t>(m_pages.size()); }

private:
    std::vector<std::unique_ptr<std::array<std::uint8_t, kPageSize>>> m_pages;
};

// Makes `page` an empty data page of `owner` (a definition page, 0 for
// usage-map pages, data::jet::kLongValueOwner for long values).
void initDataPage(std::uint8_t* page, std::uint32_t owner);

// Whether a row of `size` bytes fits on the data page.
bool dataPageFits(const std::uint8_t* page, std::size_t size);

// Adds the row below the lowest one and returns its row number. The caller
// has checked dataPageFits.
std::uint32_t dataPageAddRow(std::uint8_t* page, std::span<const std::uint8_t> row);

}  // namespace porutomu::tools::jetwriter
