/*
 * Holds every page of the file in memory and lays rows out on data pages. The row offset table
 * grows upward from the end of the header, and row bodies grow downward from the end of the page.
 * The free-space field records the gap between the two.
 */
#include "tools/jetwriter/pages.h"

#include <cstring>

#include "tools/jetwriter/le_bytes.h"

namespace porutomu::tools::jetwriter {
namespace {

using namespace data::jet;

std::uint32_t rowCountOf(const std::uint8_t* page)
{
    // The row count is a 16-bit little-endian field.
    return static_cast<std::uint32_t>(page[kDataRowCountOffset] | (page[kDataRowCountOffset + 1] << 8));
}

// Start of the lowest row, i.e. the end of the free gap.
std::uint32_t lowestRow(const std::uint8_t* page)
{
    // Each new row is placed below the previous one, so the last slot in the offset table always
    // holds the lowest start; on an empty page the gap ends at the page end.
    const std::uint32_t n = rowCountOf(page);
    if (n == 0)
        return kPageSize;
    const std::uint8_t* slot = page + kDataHeaderSize + 2 * (n - 1);
    return static_cast<std::uint32_t>(slot[0] | (slot[1] << 8));
}

}  // namespace

std::uint32_t PageStore::allocate()
{
    // Each page is its own heap array, so pointers returned by page() stay valid when later
    // allocations reallocate the vector.
    m_pages.push_back(std::make_unique<std::array<std::uint8_t, kPageSize>>());
    m_pages.back()->fill(0);
    return static_cast<std::uint32_t>(m_pages.size() - 1);
}

void initDataPage(std::uint8_t* page, std::uint32_t owner)
{
    std::memset(page, 0, kPageSize);
    page[0] = kPageData;
    page[1] = kPageSecondByte;
    put16(page + kDataFreeSpaceOffset, kPageSize - kDataHeaderSize);
    put32(page + kDataOwnerOffset, owner);
    put16(page + kDataRowCountOffset, 0);
}

bool dataPageFits(const std::uint8_t* page, std::size_t size)
{
    const std::uint32_t n = rowCountOf(page);
    if (n >= kMaxRowsPerPage)
        return false;
    // `used` already includes the 2-byte slot the new row needs; the first comparison keeps
    // `lowest - used` from wrapping below zero.
    const std::size_t used = kDataHeaderSize + 2 * (n + 1);
    const std::uint32_t lowest = lowestRow(page);
    return used <= lowest && size <= lowest - used;
}

std::uint32_t dataPageAddRow(std::uint8_t* page, std::span<const std::uint8_t> row)
{
    const std::uint32_t n = rowCountOf(page);
    // If dataPageFits was not checked first, this subtraction can wrap and the copy lands outside
    // the gap.
    const auto start = static_cast<std::uint32_t>(lowestRow(page) - row.size());
    std::memcpy(page + start, row.data(), row.size());
    put16(page + kDataHeaderSize + 2 * n, start);
    put16(page + kDataRowCountOffset, n + 1);
    // Free space: the gap between the offset table and the lowest row.
    put16(page + kDataFreeSpaceOffset, start - (kDataHeaderSize + 2 * (n + 1)));
    // Row numbers are slot indexes starting at 0, so the first row on a page returns 0.
    return n;
}

}  // namespace porutomu::tools::jetwriter
