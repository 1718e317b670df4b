/*
 * Turns a usage map, stored as a row on a data page, into the list of page numbers it marks.
 * readUsageMap finds the row and reads its first byte to pick the layout: an inline map keeps a
 * start page and a bitmap in the row itself, while a reference map keeps the page numbers of
 * separate bitmap pages. addBits walks either kind of bitmap and appends pages, stopping at one
 * past the file's page count, which pageBeyondTheEnd turns into a Damaged error.
 */
#include "data/jet/usage_map.h"

#include <string>

#include "data/jet/bytes.h"
#include "data/jet/data_page.h"
#include "data/jet/page_file.h"

namespace porutomu::data::jet {
namespace {

// False (with the first such page in `beyond`) when a bit lists a page at
// or past `pageCount`.
bool addBits(Bytes bitmap, std::uint64_t firstPage, std::uint32_t pageCount, std::vector<std::uint32_t>& out,
             std::uint64_t& beyond)
{
    // Bit k of byte n stands for page firstPage + 8n + k. With firstPage 100, a byte 1 holding
    // 0x05 lists pages 108 and 110, appended in ascending order.
    for (std::size_t byte = 0; byte < bitmap.size(); ++byte) {
        const std::uint8_t bits = bitmap[byte];
        if (bits == 0)
            continue;
        for (int bit = 0; bit < 8; ++bit) {
            if (bits & (1u << bit)) {
                // Computed in 64 bits so that a large start page plus the offset cannot wrap; the
                // check below then keeps the narrowing cast in range.
                const std::uint64_t page = firstPage + byte * 8 + static_cast<std::uint64_t>(bit);
                if (page >= pageCount) {
                    beyond = page;
                    return false;
                }
                out.push_back(static_cast<std::uint32_t>(page));
            }
        }
    }
    return true;
}

Error pageBeyondTheEnd(std::uint64_t page, std::uint32_t pageCount)
{
    return makeError(ErrorCode::Damaged,
                     "the usage map lists page " + std::to_string(page) + ", beyond the end of the file (" +
                         std::to_string(pageCount) + " pages)");
}

}  // namespace

Result<std::vector<std::uint32_t>> readUsageMap(const PageFile& file, const JetFormat& format, std::uint32_t pgRow)
{
    const RowPointer ptr = splitRowPointer(pgRow);
    std::vector<std::uint8_t> page;
    if (Status st = file.readPage(ptr.page, page); !st)
        return makeError(ErrorCode::Damaged, "usage map: " + st.error().reason);
    if (page[0] != kPageData)
        return makeError(ErrorCode::Damaged,
                         "usage map points at page " + std::to_string(ptr.page) + ", not a data page");
    auto loc = locateRow(page, format, ptr.row);
    if (!loc)
        return makeError(ErrorCode::Damaged, "usage map: " + loc.error().reason);
    const Bytes row = loc->bytes(page);
    if (row.size() < 5)
        return makeError(ErrorCode::Damaged, "usage map row is too short");

    std::vector<std::uint32_t> pages;
    const std::uint32_t total = file.pageCount();
    switch (row[0]) {
    case kUsageMapInline:  // start page, then the bitmap
        // Bytes 1 to 4 hold the page that bit 0 stands for, and the bitmap runs from byte 5 to the
        // end of the row.
        if (std::uint64_t beyond = 0; !addBits(row.subspan(5), u32le(row.data() + 1), total, pages, beyond))
            return pageBeyondTheEnd(beyond, total);
        break;
    case kUsageMapReference: {  // pointers to bitmap pages
        // The bitmap after each map page's header covers this many pages, so pointer j covers the
        // pages that start at j × pagesPerMapPage.
        const std::uint64_t pagesPerMapPage = (static_cast<std::uint64_t>(file.pageSize()) - kUsageMapPageHeader) * 8;
        std::vector<std::uint8_t> mapPage;
        // Trailing bytes too few for a whole pointer are ignored.
        const std::size_t pointers = (row.size() - 1) / 4;
        for (std::size_t j = 0; j < pointers; ++j) {
            const std::uint32_t mp = u32le(row.data() + 1 + 4 * j);
            // A zero pointer leaves its range of pages unlisted.
            if (mp == 0)
                continue;
            if (mp >= total)
                return pageBeyondTheEnd(mp, total);
            if (Status st = file.readPage(mp, mapPage); !st)
                return makeError(ErrorCode::Damaged, "usage map page: " + st.error().reason);
            if (mapPage[0] != kPageUsageMap)
                return makeError(ErrorCode::Damaged, "usage map page " + std::to_string(mp) + " has the wrong type");
            if (std::uint64_t beyond = 0;
                !addBits(Bytes(mapPage).subspan(kUsageMapPageHeader), j * pagesPerMapPage, total, pages, beyond))
                return pageBeyondTheEnd(beyond, total);
        }
        break;
    }
    default: return makeError(ErrorCode::Damaged, "unknown usage map type " + std::to_string(row[0]));
    }
    return pages;
}

}  // namespace porutomu::data::jet
