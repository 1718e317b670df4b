// Walks the data pages of one table in storage order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/error.h"
#include "data/jet/bytes.h"
#include "data/jet/format.h"
#include "data/jet/long_value.h"
#include "data/jet/row_decoder.h"
#include "data/jet/table_def.h"
#include "data/table_source.h"

namespace porutomu::data::jet {

class CodePageCodec;
class PageFile;

// Whether a file may hold other bytes at `after` than at `before`, two
// stamps of one open file: its size or its modification time moved.
bool contentsMoved(const DataStamp& before, const DataStamp& after);
// The failure of a read that saw the file move under it: its rows could mix
// two versions of the file.
Error changedWhileRead();

// Rows come either as values (the RowReader interface) or one typed field
// at a time (nextStored, then visitCurrent), for a writer that formats
// fields itself without building a value per field. Both are the same
// RowDecoder's reading.
class JetRowReader final : public RowReader {
public:
    // All references must outlive the reader; `pages` are the table's pages
    // in order. A scan that reaches the end with fewer rows than the
    // definition holds fails there (pages lost to the file's end or to the
    // page map), naming `tableName` and both counts. With `start`, the
    // file's stamp before the scan read anything of it, the scan fails with
    // changedWhileRead() once the file has moved from it: checked every few
    // pages, at the end and on any failure. Each long-value chain
    // serves one value of the scan only (LongValueScan).
    JetRowReader(const PageFile& file, const JetFormat& format, const CodePageCodec& codec,
                 const TableDefinition& table, std::vector<std::uint32_t> pages, std::string tableName = {},
                 std::optional<DataStamp> start = std::nullopt);

    Result<bool> next(std::vector<Value>& row) override;
    Result<bool> nextPartial(std::vector<Value>& row, const std::vector<bool>& columns) override;
    Status completeRow(std::vector<Value>& row) override;

    // Moves to the next live row without converting it.
    Result<bool> nextStored();
    // Hands the fields of the row nextStored() moved to to `visitor` (see
    // RowDecoder::visitRow); an error names the row's page.
    template <typename Visitor>
    Status visitCurrent(Visitor& visitor)
    {
        const LongValueScan::Scope scope(m_longValues);
        if (Status st = m_decoder.visitRow(m_current, visitor); !st)
            return failedAt(m_currentPage, st.error());
        return {};
    }
    // RowDecoder::textMayHold() for the row nextStored() moved to.
    bool currentTextMayHold(char c) const { return m_decoder.textMayHold(m_current, c); }
    const TableDefinition& table() const { return m_table; }

private:
    // Moves to the next live row; its bytes are then in m_current. Errors
    // name the page.
    Result<bool> advance();
    // The end of the pages: false, or an error when rows are missing.
    Result<bool> endOfScan() const;
    Result<Bytes> followOverflow(Bytes pointerRow);
    // `e` named with its page, or changedWhileRead() when the file moved
    // (a file rewritten under the scan looks damaged).
    Error failedAt(std::uint32_t page, const Error& e) const;
    Error failed(const Error& e) const;
    bool moved() const;

    const PageFile& m_file;
    const JetFormat& m_format;
    const TableDefinition& m_table;
    std::vector<std::uint32_t> m_pages;
    std::string m_tableName;
    std::uint64_t m_rowsRead = 0;  // live rows returned so far
    RowDecoder m_decoder;
    std::vector<std::uint8_t> m_page;
    std::vector<std::uint8_t> m_overflowPage;
    std::size_t m_pageIndex = 0;
    bool m_pageLoaded = false;
    std::uint32_t m_rowIndex = 0;
    std::uint32_t m_rowCount = 0;
    // The current row's bytes, in m_page or m_overflowPage, until the next advance.
    Bytes m_current;
    std::uint32_t m_currentPage = 0;
    const std::vector<bool>* m_partialColumns = nullptr;  // set while a row awaits completeRow()
    const std::optional<DataStamp> m_start;
    std::uint32_t m_pagesSinceCheck = 0;
    LongValueScan m_longValues;
};

}  // namespace porutomu::data::jet
