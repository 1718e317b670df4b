/*
 * Finds rows on a data or long-value page through the page's u16 row count and the u16 offset
 * table after it. pageRowCount checks that the table fits, and locateRow uses it to read one
 * slot's offset and flags and to bound the row.
 */
#include "data/jet/data_page.h"

#include <string>

namespace porutomu::data::jet {

Result<std::uint32_t> pageRowCount(Bytes page, const JetFormat& format)
{
    if (page.size() < format.rowCountOffset + 2)
        return makeError(ErrorCode::Damaged, "data page is too short");
    const std::uint32_t count = u16le(page.data() + format.rowCountOffset);
    // The 2ull keeps the sum from overflowing on a large count: with a Jet 4 offset of 12, 100
    // rows need 12 + 2 + 200 = 214 bytes.
    if (format.rowCountOffset + 2 + 2ull * count > page.size())
        return makeError(ErrorCode::Damaged, "data page claims " + std::to_string(count) + " rows, more than fit");
    return count;
}

Result<RowLocation> locateRow(Bytes page, const JetFormat& format, std::uint32_t index)
{
    auto count = pageRowCount(page, format);
    if (!count)
        return count.error();
    if (index >= *count)
        return makeError(ErrorCode::Damaged, "row " + std::to_string(index) + " does not exist on its page");
    const std::uint32_t table = format.rowCountOffset + 2;
    const std::uint32_t raw = u16le(page.data() + table + 2 * index);
    RowLocation loc;
    loc.start = raw & kRowOffsetMask;
    loc.deleted = (raw & kRowDeletedFlag) != 0;
    loc.overflow = (raw & kRowOverflowFlag) != 0;
    // Rows sit from the page end downward, so a row ends where the slot before it starts: on a
    // 4096-byte page with slot 0 at 4000 and slot 1 at 3950, row 1 is [3950, 4000).
    loc.end = index == 0 ? static_cast<std::uint32_t>(page.size())
                         : (u16le(page.data() + table + 2 * (index - 1)) & kRowOffsetMask);
    const std::uint32_t tableEnd = table + 2 * *count;
    // A deleted slot whose bounds are out of range comes back as an empty location rather than an
    // error.
    if (loc.deleted && (loc.start < tableEnd || loc.start > loc.end || loc.end > page.size())) {
        // A deleted slot may hold anything; it is skipped, so do not fail on it.
        loc.start = loc.end = 0;
        return loc;
    }
    if (loc.start < tableEnd || loc.start > loc.end || loc.end > page.size())
        return makeError(ErrorCode::Damaged, "row " + std::to_string(index) + " has an offset outside its page");
    return loc;
}

}  // namespace porutomu::data::jet
