#include "data/jet/row_reader.h"

#include "data/jet/data_page.h"
#include "data/jet/page_file.h"

namespace porutomu::data::jet {
namespace {

// An overflow row points at its data; data that points on again is followed
// this many times at most.
constexpr int kMaxOverflowHops = 4;
// A scan with a start stamp compares the file with it once in so many pages.
constexpr std::uint32_t kPagesPerCheck = 16;

}  // namespace

bool contentsMoved(const DataStamp& before, const DataStamp& after)
{
    return before.size != after.size || before.modifiedSeconds != after.modifiedSeconds ||
        before.modifiedNanoseconds != after.modifiedNanoseconds;
}

Error changedWhileRead() { return makeError(ErrorCode::Changed, "the database changed while it was read"); }

JetRowReader::JetRowReader(const PageFile& file, const JetFormat& format, const CodePageCodec& codec,
                           const TableDefinition& table, std::vector<std::uint32_t> pages, std::string tableName,
                           std::optional<DataStamp> start)
    : m_file(file), m_format(format), m_table(table), m_pages(std::move(pages)), m_tableName(std::move(tableName)),
      m_decoder(file, format, codec, table), m_start(std::move(start))
{}

Result<bool> JetRowReader::next(std::vector<Value>& row)
{
    const LongValueScan::Scope scope(m_longValues);
    auto more = advance();
    if (!more || !*more)
        return more;
    if (Status st = m_decoder.decode(m_current, row); !st)
        return failedAt(m_currentPage, st.error());
    return true;
}

Result<bool> JetRowReader::nextPartial(std::vector<Value>& row, const std::vector<bool>& columns)
{
    const LongValueScan::Scope scope(m_longValues);
    auto more = advance();
    if (!more || !*more)
        return more;
    if (Status st = m_decoder.decode(m_current, row, &columns, true); !st)
        return failedAt(m_currentPage, st.error());
    m_partialColumns = &columns;
    // Columns not decoded yet read as NULL until completeRow().
    for (std::size_t i = 0; i < row.size(); ++i)
        if (!(i < columns.size() && columns[i]))
            row[i].setNull();
    return true;
}

Status JetRowReader::completeRow(std::vector<Value>& row)
{
    if (!m_partialColumns)
        return {};
    const std::vector<bool>* decoded = m_partialColumns;
    m_partialColumns = nullptr;
    const LongValueScan::Scope scope(m_longValues);
    if (Status st = m_decoder.decode(m_current, row, decoded, false); !st)
        return failedAt(m_currentPage, st.error());
    return {};
}

Result<bool> JetRowReader::nextStored() { return advance(); }

Result<bool> JetRowReader::advance()
{
    m_partialColumns = nullptr;
    while (true) {
        if (!m_pageLoaded) {
            if (m_pageIndex >= m_pages.size()) {
                auto end = endOfScan();
                return moved() ? changedWhileRead() : end;
            }
            // A stamp costs a system call: too much for each row, and even
            // for each page of a fast dump.
            if (++m_pagesSinceCheck == kPagesPerCheck) {
                m_pagesSinceCheck = 0;
                if (moved())
                    return changedWhileRead();
            }
            const std::uint32_t pageNo = m_pages[m_pageIndex];
            if (Status st = m_file.readPage(pageNo, m_page); !st)
                return failed(st.error());
            m_rowIndex = 0;
            m_rowCount = 0;
            // The map may list pages that are no longer this table's data pages.
            if (m_page[0] == kPageData && u32le(m_page.data() + 4) == m_table.page) {
                auto count = pageRowCount(m_page, m_format);
                if (!count)
                    return failedAt(pageNo, count.error());
                m_rowCount = *count;
            }
            m_pageLoaded = true;
        }
        if (m_rowIndex >= m_rowCount) {
            m_pageLoaded = false;
            ++m_pageIndex;
            continue;
        }
        const std::uint32_t index = m_rowIndex++;
        auto loc = locateRow(m_page, m_format, index);
        if (!loc)
            return failedAt(m_pages[m_pageIndex], loc.error());
        if (loc->deleted)
            continue;
        m_currentPage = m_pages[m_pageIndex];
        if (loc->overflow) {
            auto target = followOverflow(loc->bytes(m_page));
            if (!target)
                return failedAt(m_currentPage, target.error());
            m_current = *target;
        } else {
            m_current = loc->bytes(m_page);
        }
        ++m_rowsRead;
        return true;
    }
}

// The definition keeps the table's row count; fewer rows found means pages
// of the table are lost (a file cut short, a page map that lost them), which
// must not pass as a short table.
Result<bool> JetRowReader::endOfScan() const
{
    if (m_rowsRead >= m_table.rowCount)
        return false;
    const std::string table = m_tableName.empty() ? std::string("the table") : "table " + m_tableName;
    return makeError(ErrorCode::Damaged,
                     table + " holds " + std::to_string(m_table.rowCount) + " rows by its definition, but only " +
                         std::to_string(m_rowsRead) + " could be read");
}

// The bytes of the row an overflow row points at (in m_overflowPage).
Result<Bytes> JetRowReader::followOverflow(Bytes pointerRow)
{
    Bytes current = pointerRow;
    for (int hop = 0; hop < kMaxOverflowHops; ++hop) {
        if (current.size() < 4)
            return makeError(ErrorCode::Damaged, "overflow row is too short");
        const RowPointer ptr = splitRowPointer(u32le(current.data()));
        if (Status st = m_file.readPage(ptr.page, m_overflowPage); !st)
            return st.error();
        if (m_overflowPage[0] != kPageData)
            return makeError(ErrorCode::Damaged, "overflow row points at a page that is not a data page");
        auto loc = locateRow(m_overflowPage, m_format, ptr.row);
        if (!loc)
            return loc.error();
        current = loc->bytes(m_overflowPage);
        if (!loc->overflow)
            return current;
    }
    return makeError(ErrorCode::Damaged, "overflow rows point at each other");
}

Error JetRowReader::failedAt(std::uint32_t page, const Error& e) const
{
    if (moved())
        return changedWhileRead();
    return makeError(e.code, "table page " + std::to_string(page) + ": " + e.reason);
}

Error JetRowReader::failed(const Error& e) const { return moved() ? changedWhileRead() : e; }

bool JetRowReader::moved() const
{
    if (!m_start)
        return false;
    const std::optional<DataStamp> now = m_file.stamp();
    return !now || contentsMoved(*m_start, *now);
}

}  // namespace porutomu::data::jet
