// Walks the data pages of one table in storage order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/error.h"
#include "data/jet/bytes.h"
#include "data/jet/format.h"
#include "data/jet/row_decoder.h"
#include "data/jet/table_def.h"
#include "data/table_source.h"

namespace porutomu::data::jet {

class CodePageCodec;
class PageFile;

// Rows come either as values (the RowReader interface) or as stored bytes
// (nextStored), which a writer that formats fields itself converts with
// decoder() without building a value per field.
class JetRowReader final : public RowReader {
public:
    // All references must outlive the reader; `pages` are the table's pages
    // in order. A scan that reaches the end with fewer rows than the
    // definition holds fails there (pages lost to the file's end or to the
    // page map), naming `tableName` and both counts.
    JetRowReader(const PageFile& file, const JetFormat& format, const CodePageCodec& codec,
                 const TableDefinition& table, std::vector<std::uint32_t> pages, std::string tableName = {});

    Result<bool> next(std::vector<Value>& row) override;
    Result<bool> nextPartial(std::vector<Value>& row, const std::vector<bool>& columns) override;
    Status completeRow(std::vector<Value>& row) override;

    // Moves to the next live row without converting it: its bytes are then
    // currentRow(), walked with decoder().forEachField().
    Result<bool> nextStored();
    const TableDefinition& table() const { return m_table; }
    // The bytes of the row last read, as stored.
    Bytes currentRow() const { return m_current; }
    RowDecoder& decoder() { return m_decoder; }
    // `e`, a failure to convert a field of the current row, with the row's place.
    Error atCurrentRow(const Error& e) const { return damagedAt(m_currentPage, e); }

private:
    // Moves to the next live row; its bytes are then in m_current. Errors
    // name the page.
    Result<bool> advance();
    // The end of the pages: false, or an error when rows are missing.
    Result<bool> endOfScan() const;
    Result<Bytes> followOverflow(Bytes pointerRow);
    Error damagedAt(std::uint32_t page, const Error& e) const;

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
};

}  // namespace porutomu::data::jet
