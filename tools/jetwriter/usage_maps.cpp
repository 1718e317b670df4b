/*
 * Builds the 133-byte usage-map rows that record which pages a table owns or which are free.
 * buildInlineMap, and the inline branch of buildOwnedMap, write a type byte, a 4-byte start page
 * and a bitmap. When the owned pages span too far for one bitmap, buildOwnedMap allocates bitmap
 * pages in the store and writes their page numbers into the row instead.
 */
#include "tools/jetwriter/usage_maps.h"

#include <cstring>
#include <map>

#include "tools/jetwriter/le_bytes.h"

namespace porutomu::tools::jetwriter {
namespace {

using namespace data::jet;

constexpr std::uint32_t kInlineBits = (kMapRowSize - 5) * 8;                      // 1024 pages
constexpr std::uint32_t kBitmapPageBits = (kPageSize - kUsageMapPageHeader) * 8;  // 16352 pages
constexpr std::uint32_t kReferencePointers = (kMapRowSize - 1) / 4;               // 33

void setBit(std::uint8_t* bitmap, std::uint32_t bit) { bitmap[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8)); }

}  // namespace

void buildInlineMap(std::uint32_t freeFrom, std::uint8_t* row)
{
    std::memset(row, 0, kMapRowSize);
    row[0] = kUsageMapInline;
    put32(row + 1, 0);
    for (std::uint32_t p = freeFrom; p < kInlineBits; ++p)
        setBit(row + 5, p);
}

void buildOwnedMap(const std::vector<std::uint32_t>& pages, PageStore& store, std::uint8_t* row)
{
    std::memset(row, 0, kMapRowSize);
    if (pages.empty()) {
        // With no pages, this gives an inline map with no bit set, since a freeFrom equal to
        // kInlineBits skips the marking loop.
        buildInlineMap(kInlineBits, row);
        return;
    }
    // Start on a multiple of 8, as Access and Jackcess keep it.
    const std::uint32_t start = pages.front() & ~7u;
    if (pages.back() - start < kInlineBits) {
        row[0] = kUsageMapInline;
        put32(row + 1, start);
        for (std::uint32_t p : pages)
            setBit(row + 5, p - start);
        return;
    }
    row[0] = kUsageMapReference;
    std::map<std::uint32_t, std::uint32_t> bitmapPage;  // window -> page number
    for (std::uint32_t p : pages) {
        // Windows count from page 0, not from start: pages 0 to kBitmapPageBits - 1 share one
        // bitmap page, and the window number is the pointer slot in the row.
        const std::uint32_t window = p / kBitmapPageBits;
        auto it = bitmapPage.find(window);
        if (it == bitmapPage.end()) {
            const std::uint32_t mp = store.allocate();
            std::uint8_t* page = store.page(mp);
            page[0] = kPageUsageMap;
            page[1] = kPageSecondByte;
            it = bitmapPage.emplace(window, mp).first;
        }
        setBit(store.page(it->second) + kUsageMapPageHeader, p % kBitmapPageBits);
    }
    for (const auto& [window, mp] : bitmapPage)
        if (window < kReferencePointers)
            put32(row + 1 + 4 * window, mp);
}

}  // namespace porutomu::tools::jetwriter
