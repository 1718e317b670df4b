#include "data/jet/long_value.h"

#include <algorithm>

#include "data/jet/data_page.h"
#include "data/jet/page_file.h"

namespace porutomu::data::jet {
namespace {

constexpr std::uint32_t kHeaderSize = 12;
constexpr std::uint32_t kKindMask = 0xC0000000u;
constexpr std::uint32_t kInline = 0x80000000u;
constexpr std::uint32_t kSingleRow = 0x40000000u;

Error damaged(const std::string& what) { return makeError(ErrorCode::Damaged, "long value: " + what); }

// Reads the long-value row `pgRow` into `page` and returns its location.
Result<RowLocation> loadLongValueRow(const PageFile& file, const JetFormat& format, std::uint32_t pgRow,
                                     std::vector<std::uint8_t>& page)
{
    const RowPointer ptr = splitRowPointer(pgRow);
    if (Status st = file.readPage(ptr.page, page); !st)
        return damaged(st.error().reason);
    if (page[0] != kPageData)
        return damaged("page " + std::to_string(ptr.page) + " is not a long-value page");
    auto loc = locateRow(page, format, ptr.row);
    if (!loc)
        return damaged(loc.error().reason);
    return loc;
}

}  // namespace

Status readLongValue(const PageFile& file, const JetFormat& format, Bytes field, std::string& out,
                     std::vector<std::uint8_t>& scratch)
{
    if (field.size() < kHeaderSize)
        return damaged("header is too short");
    const std::uint32_t word = u32le(field.data());
    const std::uint32_t length = word & ~kKindMask;
    const std::uint32_t kind = word & kKindMask;
    const std::uint32_t pgRow = u32le(field.data() + 4);

    if (kind == kInline) {
        if (length > field.size() - kHeaderSize)
            return damaged("inline length exceeds the field");
        out.append(reinterpret_cast<const char*>(field.data() + kHeaderSize), length);
        return {};
    }
    // A value can never be longer than the file that holds it.
    if (length > file.fileSize())
        return damaged("length larger than the file");
    if (kind == kSingleRow) {
        auto loc = loadLongValueRow(file, format, pgRow, scratch);
        if (!loc)
            return loc.error();
        const Bytes row = loc->bytes(scratch);
        if (row.size() < length)
            return damaged("row shorter than the value");
        out.append(reinterpret_cast<const char*>(row.data()), length);
        return {};
    }
    if (kind != 0)
        return damaged("unknown storage kind");

    // Chain: each row starts with the pointer to the next one.
    const std::size_t start = out.size();
    out.reserve(start + length);
    std::uint32_t next = pgRow;
    std::uint32_t hops = 0;
    while (out.size() - start < length) {
        if (next == 0)
            return damaged("chain ends before the value is complete");
        if (++hops > file.pageCount() * 256u + 1)
            return damaged("chain loops");
        auto loc = loadLongValueRow(file, format, next, scratch);
        if (!loc)
            return loc.error();
        const Bytes row = loc->bytes(scratch);
        if (row.size() < 4)
            return damaged("chain row is too short");
        next = u32le(row.data());
        const std::size_t want = std::min<std::size_t>(row.size() - 4, length - (out.size() - start));
        if (want == 0)
            return damaged("empty chain row");
        out.append(reinterpret_cast<const char*>(row.data() + 4), want);
    }
    return {};
}

}  // namespace porutomu::data::jet
