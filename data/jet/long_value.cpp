#include "data/jet/long_value.h"

#include <algorithm>
#include <unordered_set>

#include "data/jet/data_page.h"
#include "data/jet/page_file.h"

namespace porutomu::data::jet {
namespace {

constexpr std::uint32_t kHeaderSize = 12;
constexpr std::uint32_t kKindMask = 0xC0000000u;
constexpr std::uint32_t kInline = 0x80000000u;
constexpr std::uint32_t kSingleRow = 0x40000000u;
constexpr std::uint32_t kReserveLimit = 1u << 20;

thread_local LongValueScan* t_scan = nullptr;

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

// A chain: each row starts with the pointer to the next one, and the rows
// together hold exactly `length` bytes. A chain that comes back to a row it
// has read, shares a row with another value of the scan, ends early, or
// holds more than the declared length is damage; memory grows only with what
// the file really delivers.
Status readChain(const PageFile& file, const JetFormat& format, std::uint32_t first, std::uint32_t length,
                 std::string& out, std::vector<std::uint8_t>& scratch)
{
    const std::size_t start = out.size();
    // Reserve little up front: the declared length is the file's word, not yet checked.
    out.reserve(start + std::min<std::uint32_t>(length, kReserveLimit));
    std::unordered_set<std::uint32_t> visited;
    std::uint32_t next = first;
    while (out.size() - start < length) {
        if (next == 0)
            return damaged("chain ends after " + std::to_string(out.size() - start) + " of its " +
                           std::to_string(length) + " bytes");
        if (!visited.insert(next).second) {
            const RowPointer ptr = splitRowPointer(next);
            return damaged("chain comes back to row " + std::to_string(ptr.row) + " of page " +
                           std::to_string(ptr.page));
        }
        if (LongValueScan* scan = LongValueScan::current(); scan && !scan->claim(next)) {
            const RowPointer ptr = splitRowPointer(next);
            return damaged("row " + std::to_string(ptr.row) + " of page " + std::to_string(ptr.page) +
                           " belongs to the chain of another value read before");
        }
        auto loc = loadLongValueRow(file, format, next, scratch);
        if (!loc)
            return loc.error();
        const Bytes row = loc->bytes(scratch);
        if (row.size() < 4)
            return damaged("chain row is too short");
        next = u32le(row.data());
        const std::size_t data = row.size() - 4;
        const std::size_t missing = length - (out.size() - start);
        if (data == 0)
            return damaged("empty chain row");
        if (data > missing)
            return damaged("chain holds more than the declared length of " + std::to_string(length) + " bytes");
        out.append(reinterpret_cast<const char*>(row.data() + 4), data);
    }
    if (next != 0)
        return damaged("chain goes on past the declared length of " + std::to_string(length) + " bytes");
    return {};
}

}  // namespace

LongValueScan::Scope::Scope(LongValueScan& scan) : m_outer(t_scan) { t_scan = &scan; }

LongValueScan::Scope::~Scope() { t_scan = m_outer; }

LongValueScan* LongValueScan::current() { return t_scan; }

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
        return damaged("declared length " + std::to_string(length) + " is larger than the file");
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
    return readChain(file, format, pgRow, length, out, scratch);
}

}  // namespace porutomu::data::jet
