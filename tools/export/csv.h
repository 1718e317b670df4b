// The dump format: CSV in UTF-8 after RFC 4180 (CRLF line ends, quotes doubled).
// NULL is an empty unquoted field; text is always quoted, so "" stays "".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "data/jet/row_reader.h"
#include "data/value.h"

namespace porutomu::tools {

// One field as the dump writes it.
void appendCsvField(const data::Value& value, std::string& out);
// A header cell: quoted only when it has to be.
void appendCsvName(std::string_view name, std::string& out);
void appendCsvRow(const std::vector<data::Value>& row, std::string& out);

// A name as `tables` lists it, one per line: a backslash and the control
// characters are escaped (\\, \t, \n, \r, \xHH; \u0080 to \u009F), so no
// name can break its line or pass for another.
void appendEscapedName(std::string_view name, std::string& out);

// A growing output buffer written through raw pointers: room() promises
// space without filling it, commit() keeps what was written up to a point.
class CsvBuffer {
public:
    char* room(std::size_t n)
    {
        if (m_capacity - m_size < n)
            grow(n);
        return m_data.get() + m_size;
    }
    void commit(const char* end) { m_size = static_cast<std::size_t>(end - m_data.get()); }
    void append(std::string_view text);
    // Bytes that room() has already promised beyond the end.
    std::size_t spare() const { return m_capacity - m_size; }
    std::string_view view() const { return {m_data.get(), m_size}; }
    std::size_t size() const { return m_size; }
    void resize(std::size_t size) { m_size = size; }  // only ever smaller
    void clear() { m_size = 0; }

private:
    void grow(std::size_t n);
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// Whether the dump writes a column: attachment and multi-valued (complex)
// columns and calculated ones, which the reader refuses, are left out, so
// that the rest of their table still dumps.
bool isDumped(const data::jet::JetColumn& column);

// Writes the rows of one table as appendCsvRow() writes their values,
// without building the values: it visits the reader's fields and writes
// each as it comes, text decoded straight into the output. Only the columns
// isDumped() keeps are written.
class StoredCsvWriter {
public:
    explicit StoredCsvWriter(data::jet::JetRowReader& rows);
    // The row just read with rows.nextStored(); on failure nothing of it is kept.
    data::Status appendRow(CsvBuffer& out);

private:
    class FieldWriter;
    data::jet::JetRowReader& m_rows;
    // Per column: 0 left out, 1 the first one written, 2 written after a comma.
    std::vector<std::uint8_t> m_layout;
    std::string m_scratchText;
    std::string m_scratchCell;
};

}  // namespace porutomu::tools
