#include "data/jet/database.h"

#include <algorithm>

#include "data/ascii.h"
#include "data/jet/data_page.h"
#include "data/jet/row_decoder.h"
#include "data/jet/usage_map.h"

namespace porutomu::data::jet {
namespace {

constexpr std::int64_t kSystemFlags = 0x80000002;
// An overflow row points at its data; data that points on again is followed
// this many times at most.
constexpr int kMaxOverflowHops = 4;

// Walks the data pages of one table in storage order.
class JetRowReader final : public RowReader {
public:
    JetRowReader(const PageFile& file, const JetFormat& format, const CodePageCodec& codec,
                 const TableDefinition& table, std::vector<std::uint32_t> pages)
        : m_file(file), m_format(format), m_table(table), m_pages(std::move(pages)),
          m_decoder(file, format, codec, table)
    {}

    Result<bool> next(std::vector<Value>& row) override { return advance(row, nullptr); }

    Result<bool> nextPartial(std::vector<Value>& row, const std::vector<bool>& columns) override
    {
        auto more = advance(row, &columns);
        if (more && *more) {
            // Columns not decoded yet read as NULL until completeRow().
            for (std::size_t i = 0; i < row.size(); ++i)
                if (!(i < columns.size() && columns[i]))
                    row[i].setNull();
        }
        return more;
    }

    Status completeRow(std::vector<Value>& row) override
    {
        if (!m_partialColumns)
            return {};
        const std::vector<bool>* decoded = m_partialColumns;
        m_partialColumns = nullptr;
        Status st = m_decoder.decode(m_current, row, decoded, false);
        if (!st)
            return makeError(st.error().code, "table page " + std::to_string(m_currentPage) + ": " + st.error().reason);
        return st;
    }

private:
    // Moves to the next live row and decodes it (all of it, or `only` the
    // flagged columns). The row's bytes stay in m_current for completeRow().
    Result<bool> advance(std::vector<Value>& row, const std::vector<bool>* only)
    {
        m_partialColumns = nullptr;
        while (true) {
            if (!m_pageLoaded) {
                if (m_pageIndex >= m_pages.size())
                    return false;
                const std::uint32_t pageNo = m_pages[m_pageIndex];
                if (Status st = m_file.readPage(pageNo, m_page); !st)
                    return st.error();
                m_rowIndex = 0;
                m_rowCount = 0;
                // The map may list pages that are no longer this table's data pages.
                if (m_page[0] == kPageData && u32le(m_page.data() + 4) == m_table.page) {
                    auto count = pageRowCount(m_page, m_format);
                    if (!count)
                        return damagedAt(pageNo, count.error());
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
                return damagedAt(m_pages[m_pageIndex], loc.error());
            if (loc->deleted)
                continue;
            m_currentPage = m_pages[m_pageIndex];
            if (loc->overflow) {
                auto target = followOverflow(loc->bytes(m_page));
                if (!target)
                    return damagedAt(m_currentPage, target.error());
                m_current = *target;
            } else {
                m_current = loc->bytes(m_page);
            }
            if (Status st = m_decoder.decode(m_current, row, only, true); !st)
                return damagedAt(m_currentPage, st.error());
            m_partialColumns = only;
            return true;
        }
    }

    // The bytes of the row an overflow row points at (in m_overflowPage).
    Result<Bytes> followOverflow(Bytes pointerRow)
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

    Error damagedAt(std::uint32_t page, const Error& e) const
    {
        return makeError(e.code, "table page " + std::to_string(page) + ": " + e.reason);
    }

    const PageFile& m_file;
    const JetFormat& m_format;
    const TableDefinition& m_table;
    std::vector<std::uint32_t> m_pages;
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
    Status pw = checkPassword(*header, password);
    header->forgetPassword();
    if (!pw)
        return pw.error();
    if (file->fileSize() < static_cast<std::uint64_t>(header->pageSize) * 3)
        return makeError(ErrorCode::Damaged, "file is too short for its catalog");
    file->setPageSize(header->pageSize);

    // Jet 4 stores text as UTF-16; its names never need the code page, but
    // Jet 3 decodes names and text with it. An unset code page means Western.
    const int cp = header->codePage != 0 ? header->codePage : 1252;
    auto codec = CodePageCodec::forCodePage(cp);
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
    JetRowReader reader(m_file, *m_header.format, *m_codec, cat, std::move(pages.value()));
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
        if ((type.asInt() & 0x7F) != kObjectTypeTable)
            continue;
        if (flags.isIntegral() && (static_cast<std::uint32_t>(flags.asInt()) & kSystemFlags) != 0)
            continue;
        m_tables.push_back({name.bytes(), static_cast<std::uint32_t>(id.asInt()) & 0x00FFFFFFu});
    }
    return {};
}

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

Result<const TableDefinition*> JetDatabase::definitionAt(std::uint32_t page) const
{
    if (auto it = m_definitions.find(page); it != m_definitions.end())
        return static_cast<const TableDefinition*>(it->second.get());
    auto def = readTableDefinition(m_file, *m_header.format, *m_codec, page);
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
    auto def = tableDefinition(table);
    if (!def)
        return def.error();
    // Each scan reads the file as it is when the scan starts.
    m_file.forgetReadAhead();
    auto pages = readUsageMap(m_file, *m_header.format, (*def)->ownedMap);
    if (!pages)
        return makeError(ErrorCode::Damaged, "table '" + std::string(table) + "': " + pages.error().reason);
    return std::unique_ptr<RowReader>(
        std::make_unique<JetRowReader>(m_file, *m_header.format, *m_codec, **def, std::move(pages.value())));
}

}  // namespace porutomu::data::jet
