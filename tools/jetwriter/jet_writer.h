// A small writer of Jet 3 (Access 97) database files, for sample data,
// test fixtures and benchmarks. The program itself never links it.
//
// What it writes: 2048-byte pages, a code page (932 by default) and sort
// order (1041), a database password in the header, the system catalog
// MSysObjects, one definition per table, rows with null masks and jump
// tables, memos and OLE values inline or on long-value pages, and usage maps,
// encrypted when WriterOptions::pageKey asks. No indexes, no relationships,
// no queries.
//
//     JetWriter w;
//     auto t = w.addTable("音楽コレクション", {{"アルバムID", ColumnType::Long}, ...});
//     w.addRow(*t, {Value::longInt(1), ...});
//     w.write("ZUMRA.mdb", "zumra");
//
// Tables are defined first; the first row fixes the file layout. Pages are
// built as rows arrive and written out in one pass by write().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "data/value.h"
#include "tools/jetwriter/types.h"

namespace porutomu::tools::jetwriter {

class JetWriter {
public:
    // Fails when the code page is unknown to iconv.
    static data::Result<std::unique_ptr<JetWriter>> create(WriterOptions options = {});
    ~JetWriter();
    JetWriter(const JetWriter&) = delete;
    JetWriter& operator=(const JetWriter&) = delete;

    // Errors: a duplicate or empty name, a name or column the code page
    // cannot encode, a bad length, more than 255 columns, or rows already added.
    data::Result<TableId> addTable(std::string_view name, const std::vector<ColumnSpec>& columns);
    data::Result<TableId> findTable(std::string_view name) const;

    // One value per column. Integral values fit any integral column they
    // fit in range; Single and Double take either; NULL is allowed anywhere
    // but in a Boolean column. Errors leave the table unchanged.
    data::Status addRow(TableId table, const std::vector<data::Value>& row);
    data::Status addRow(std::string_view table, const std::vector<data::Value>& row);

    std::uint32_t rowCount(TableId table) const;

    // Writes the file. `password` (UTF-8, at most 20 bytes in the code page;
    // empty = none) goes into the header. The file appears complete or not
    // at all: it is written beside `path` and then moved into place.
    data::Status write(const std::string& path, std::string_view password, Overwrite overwrite = Overwrite::Refuse);

private:
    class Impl;
    explicit JetWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace porutomu::tools::jetwriter
