/*
 * Opens a Jet or ACE file, checks the password, installs the page codec, then reads the
 * MSysObjects catalog into a list of user tables. open reads the header before anything else and
 * sets the page size and codec before readCatalog reads page 2. Table definitions are read lazily
 * through definitionAt and cached for the database's life. Each row scan gets a fresh usage-map
 * read and a JetRowReader sharing the file, format and code-page codec.
 */
#include "data/jet/database.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "data/ascii.h"
#include "data/jet/crypto/page_codec.h"
#include "data/jet/data_page.h"
#include "data/jet/row_decoder.h"
#include "data/jet/row_reader.h"
#include "data/jet/usage_map.h"

namespace porutomu::data::jet {
namespace {

// Catalog rows whose Flags share any bit with this mask are left out of m_tables.
constexpr std::int64_t kSystemFlags = 0x80000002;

}  // namespace

JetDatabase::JetDatabase(PageFile file, JetHeader header, std::shared_ptr<const CodePageCodec> codec)
    : m_file(std::move(file)), m_header(std::move(header)), m_codec(std::move(codec))
{}

Result<std::unique_ptr<JetDatabase>> JetDatabase::open(const std::string& path, std::string_view password)
{
    auto file = PageFile::open(path);
    if (!file)
        return file.error();
    std::vector<std::uint8_t> first(static_cast<std::size_t>(std::min<std::uint64_t>(file->fileSize(), 4096)));
    if (Status st = file->readAt(0, first.size(), first.data()); !st)
        return makeError(ErrorCode::NotJet, "cannot read the header: " + st.error().reason);
    auto header = parseHeader(first);
    if (!header)
        return header.error();
    // The page codec: an Access 2007+ file with a page key is under Office
    // encryption, whose own check of the password unlocks it; its header's
    // password field is not a password then, and not checked.
    auto pageCodec =
        makePageCodec({.headerPage = first, .officeFormat = header->isAce(), .pageKey = header->pageKey}, password);
    if (!pageCodec)
        return pageCodec.error();
    // When the codec has already verified the password, the header's password field is skipped.
    Status pw = (*pageCodec)->checkedPassword() ? Status() : checkPassword(*header, password);
    // Wiped before the error return too, so the stored password is not kept on any path.
    header->forgetPassword();
    if (!pw)
        return pw.error();
    // The catalog definition is on page 2, so at least three whole pages must exist.
    if (file->fileSize() < static_cast<std::uint64_t>(header->pageSize) * 3)
        return makeError(ErrorCode::Damaged, "file is too short for its catalog");
    file->setPageSize(header->pageSize);
    file->setCodec(std::move(pageCodec.value()));

    // Jet 4 stores text as UTF-16; its names never need the code page, but
    // Jet 3 decodes names and text with it. An unset code page means Western.
    const int cp = header->codePage != 0 ? header->codePage : 1252;
    auto codec = CodePageCodec::forCodePage(cp);
    // An unknown code page is fatal only for Jet 3, whose names and text need it; later versions
    // fall back to 1252.
    if (!codec) {
        if (header->version() == JetVersion::Jet3)
            return codec.error();
        codec = CodePageCodec::forCodePage(1252);
        if (!codec)
            return codec.error();
    }
    std::unique_ptr<JetDatabase> db(new JetDatabase(std::move(file.value()), std::move(header.value()), *codec));
    if (Status st = db->readCatalog(); !st)
        return st.error();
    return db;
}

// Columns are found by name, so their order in the catalog definition does not matter. Rows with a
// non-integral Type or Id or a non-text Name are skipped, not treated as damage.
Status JetDatabase::readCatalog()
{
    auto def = definitionAt(kCatalogPage);
    if (!def)
        return makeError(def.error().code, "system catalog: " + def.error().reason);
    const TableDefinition& cat = **def;
    auto indexOf = [&](std::string_view name) -> int {
        for (std::size_t i = 0; i < cat.columns.size(); ++i)
            if (cat.columns[i].name == name)
                return static_cast<int>(i);
        return -1;
    };
    const int idCol = indexOf("Id"), nameCol = indexOf("Name"), typeCol = indexOf("Type"), flagsCol = indexOf("Flags");
    if (idCol < 0 || nameCol < 0 || typeCol < 0 || flagsCol < 0)
        return makeError(ErrorCode::Damaged, "system catalog lacks its Id, Name, Type or Flags column");

    auto pages = readUsageMap(m_file, *m_header.format, cat.ownedMap);
    if (!pages)
        return makeError(ErrorCode::Damaged, "system catalog: " + pages.error().reason);
    JetRowReader reader(m_file, *m_header.format, *m_codec, cat, std::move(pages.value()), "MSysObjects");
    std::vector<Value> row;
    while (true) {
        auto more = reader.next(row);
        if (!more)
            return makeError(ErrorCode::Damaged, "system catalog: " + more.error().reason);
        if (!*more)
            break;
        const Value& type = row[static_cast<std::size_t>(typeCol)];
        const Value& flags = row[static_cast<std::size_t>(flagsCol)];
        const Value& id = row[static_cast<std::size_t>(idCol)];
        const Value& name = row[static_cast<std::size_t>(nameCol)];
        if (!type.isIntegral() || !id.isIntegral() || name.type() != ValueType::Text)
            continue;
        // Only the low seven bits give the object type: a Type of 0x8001 counts as a table.
        if ((type.asInt() & 0x7F) != kObjectTypeTable)
            continue;
        if (flags.isIntegral() && (static_cast<std::uint32_t>(flags.asInt()) & kSystemFlags) != 0)
            continue;
        // The low 24 bits of Id are the definition page: an Id of 0x0F000012 gives page 0x12.
        m_tables.push_back({name.bytes(), static_cast<std::uint32_t>(id.asInt()) & 0x00FFFFFFu});
    }
    return {};
}

// An exact match wins over an ASCII case-insensitive one; among duplicates the first catalog entry
// wins.
const CatalogEntry* JetDatabase::findTable(std::string_view name) const
{
    for (const auto& t : m_tables)
        if (t.name == name)
            return &t;
    for (const auto& t : m_tables)
        if (equalsIgnoreAsciiCase(t.name, name))
            return &t;
    return nullptr;
}

// Results are cached per page in the mutable map; the pointer stays valid because the unique_ptr
// owns the definition. Failed reads are not cached, so a later call reads the page again.
Result<const TableDefinition*> JetDatabase::definitionAt(std::uint32_t page) const
{
    if (auto it = m_definitions.find(page); it != m_definitions.end())
        return static_cast<const TableDefinition*>(it->second.get());
    auto def = readTableDefinition(m_file, *m_header.format, *m_codec, page, m_header.isAce());
    if (!def)
        return def.error();
    auto owned = std::make_unique<TableDefinition>(std::move(def.value()));
    const TableDefinition* raw = owned.get();
    m_definitions.emplace(page, std::move(owned));
    return raw;
}

Result<const TableDefinition*> JetDatabase::tableDefinition(std::string_view name) const
{
    const CatalogEntry* entry = findTable(name);
    if (!entry)
        return makeError(ErrorCode::NotFound, "no table named '" + std::string(name) + "'");
    auto def = definitionAt(entry->tdefPage);
    if (!def)
        return makeError(def.error().code, "table '" + entry->name + "': " + def.error().reason);
    return def;
}

std::vector<std::string> JetDatabase::tableNames() const
{
    std::vector<std::string> names;
    names.reserve(m_tables.size());
    for (const auto& t : m_tables)
        names.push_back(t.name);
    return names;
}

Result<std::vector<ColumnInfo>> JetDatabase::columns(std::string_view table) const
{
    auto def = tableDefinition(table);
    if (!def)
        return def.error();
    std::vector<ColumnInfo> out;
    for (const auto& c : (*def)->columns)
        out.push_back({c.name, c.valueType()});
    return out;
}

Result<std::unique_ptr<RowReader>> JetDatabase::openRows(std::string_view table) const
{
    auto rows = openStoredRows(table);
    if (!rows)
        return rows.error();
    return std::unique_ptr<RowReader>(std::move(rows.value()));
}

Result<std::unique_ptr<JetRowReader>> JetDatabase::openStoredRows(std::string_view table) const
{
    // Taken before the scan reads anything of the file, its definition included.
    std::optional<DataStamp> start = m_file.stamp();
    auto def = tableDefinition(table);
    if (!def)
        return def.error();
    // Each scan reads the file as it is when the scan starts.
    m_file.forgetReadAhead();
    auto pages = readUsageMap(m_file, *m_header.format, (*def)->ownedMap);
    if (!pages)
        return makeError(ErrorCode::Damaged, "table '" + std::string(table) + "': " + pages.error().reason);
    return std::make_unique<JetRowReader>(m_file, *m_header.format, *m_codec, **def, std::move(pages.value()),
                                          std::string(table), std::move(start));
}

}  // namespace porutomu::data::jet
