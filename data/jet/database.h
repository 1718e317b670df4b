// A Jet 3 or Jet 4 database file, opened read-only with its password.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "data/jet/codepage.h"
#include "data/jet/header.h"
#include "data/jet/page_file.h"
#include "data/jet/row_reader.h"
#include "data/jet/table_def.h"
#include "data/table_source.h"

namespace porutomu::data::jet {

struct CatalogEntry {
    std::string name;
    std::uint32_t tdefPage = 0;
};

class JetDatabase final : public TableSource {
public:
    // Opens `path` read-only and checks `password` (UTF-8). The password is
    // not kept. Errors: NotFound, Io, NotJet, Unsupported, WrongPassword, Damaged.
    static Result<std::unique_ptr<JetDatabase>> open(const std::string& path, std::string_view password);

    JetVersion version() const { return m_header.version(); }
    int codePage() const { return m_header.codePage; }
    int sortOrder() const { return m_header.sortOrder; }
    std::uint32_t pageSize() const { return m_header.pageSize; }
    const std::vector<CatalogEntry>& catalog() const { return m_tables; }

    // The definition of a user table, read on first use and kept.
    Result<const TableDefinition*> tableDefinition(std::string_view name) const;

    // TableSource
    std::vector<std::string> tableNames() const override;
    Result<std::vector<ColumnInfo>> columns(std::string_view table) const override;
    // A scan fails when the file moves under it (changedWhileRead), and when
    // a long-value chain serves more than one of its values.
    Result<std::unique_ptr<RowReader>> openRows(std::string_view table) const override;
    // The same scan, its rows also readable as stored bytes
    // (JetRowReader::nextStored), with the same checks.
    Result<std::unique_ptr<JetRowReader>> openStoredRows(std::string_view table) const;
    // The database file's stamp: every read goes through the one descriptor
    // opened here, so an unchanged stamp means a scan reads the same bytes.
    std::optional<DataStamp> stamp() const override { return m_file.stamp(); }

private:
    JetDatabase(PageFile file, JetHeader header, std::shared_ptr<const CodePageCodec> codec);
    Status readCatalog();
    const CatalogEntry* findTable(std::string_view name) const;
    Result<const TableDefinition*> definitionAt(std::uint32_t page) const;

    PageFile m_file;
    JetHeader m_header;
    std::shared_ptr<const CodePageCodec> m_codec;
    std::vector<CatalogEntry> m_tables;
    mutable std::map<std::uint32_t, std::unique_ptr<TableDefinition>> m_definitions;
};

}  // namespace porutomu::data::jet
