/*
 * Builds a Jet 3 database in memory page by page and saves it through saveFile. Tables are
 * declared first, and the first declaration also creates MSysObjects as internal table 0, so
 * public TableId n is internal index n + 1. The first addRow, or write, freezes the layout:
 * header, global map, catalog definition, usage-map pages and each table's definition pages get
 * fixed page numbers, and the catalog rows are added. Rows then fill data pages appended as
 * needed. write fills in the header, usage maps, definitions and global map, encrypts the pages
 * after the header when the page key asks for it, then saves.
 */
#include "tools/jetwriter/jet_writer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <limits>

#include "data/ascii.h"
#include "data/datetime.h"
#include "data/jet/crypto/page_cipher.h"
#include "data/jet/crypto/rc4.h"
#include "tools/jetwriter/file_output.h"
#include "tools/jetwriter/le_bytes.h"
#include "tools/jetwriter/long_values.h"
#include "tools/jetwriter/pages.h"
#include "tools/jetwriter/row_builder.h"
#include "tools/jetwriter/table_layout.h"
#include "tools/jetwriter/text_encoder.h"
#include "tools/jetwriter/usage_maps.h"

namespace porutomu::tools::jetwriter {

using data::ErrorCode;
using data::makeError;
using data::Result;
using data::Status;
using data::Value;
using data::ValueType;

namespace {

constexpr std::uint32_t kHeaderPage = 0;
constexpr std::uint32_t kGlobalMapPage = 1;
using data::jet::kCatalogPage;
constexpr std::uint32_t kFirstMapPage = 3;
// Jet 3 files stop at 1 GB.
constexpr std::uint32_t kMaxPages = (1u << 30) / kPageSize;
// Counted in characters, not bytes; see utf8Length.
constexpr std::size_t kMaxNameChars = 64;
// Passwords are measured in bytes after encoding to the file's code page, against the header's
// password field length.
constexpr std::size_t kMaxPasswordBytes = kFormat.passwordLength;

// Catalog object ids, types and flags, as Access 97 writes them.
constexpr std::int32_t kTablesContainerId = 0x0F000001;
constexpr std::int32_t kDatabasesContainerId = 0x0F000002;
constexpr std::int32_t kRelationshipsContainerId = 0x0F000003;
constexpr std::int32_t kTopParentId = 0x0F000000;
constexpr std::int32_t kMSysDbId = 0x10000000;
constexpr std::int16_t kObjectTable = data::jet::kObjectTypeTable;
constexpr std::int16_t kObjectDatabase = data::jet::kObjectTypeDatabase;
constexpr std::int16_t kObjectContainer = data::jet::kObjectTypeContainer;
constexpr std::int32_t kSystemObject = std::numeric_limits<std::int32_t>::min();  // 0x80000000

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): "Zürich" is 7 bytes but 6
// characters. Malformed UTF-8 is not refused here; the encoder meets it right after.
std::size_t utf8Length(std::string_view s)
{
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

bool sameName(std::string_view a, std::string_view b) { return data::equalsIgnoreAsciiCase(a, b); }

// The local wall-clock time now as a Jet date, used when WriterOptions.created is 0. Seconds are
// kept, and the time zone is dropped.
double nowAsJetDate()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return data::jetDateFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace

// All writer state behind JetWriter. The initializer list builds m_longValues from m_pages and
// m_rows from m_encoder and m_longValues. Members are built in declaration order, so each of these
// must stay declared after what it uses.
class JetWriter::Impl {
public:
    Impl(WriterOptions options, std::unique_ptr<TextEncoder> encoder)
        : m_options(options), m_encoder(std::move(encoder)), m_longValues(m_pages), m_rows(*m_encoder, m_longValues)
    {}

    Result<TableId> addTable(std::string_view name, const std::vector<ColumnSpec>& specs);
    Result<TableId> findTable(std::string_view name) const;
    Status addRow(std::size_t table, const std::vector<Value>& row);
    // Takes the public index and skips MSysObjects itself, unlike addRow, whose caller has already
    // added 1.
    std::uint32_t rowCount(std::size_t table) const { return m_tables[table + 1].rowCount; }
    Status write(const std::string& path, std::string_view password, Overwrite overwrite);

private:
    // freeze sets definitionPages and mapRowIndex. dataPages grows as rows arrive, and its last
    // entry is the page offered to the next row.
    struct Table {
        TableLayout layout;
        std::vector<std::uint32_t> definitionPages;
        std::vector<std::uint32_t> dataPages;
        std::uint32_t rowCount = 0;
        std::uint32_t mapRowIndex = 0;  // owned map; the free-space map follows it
    };

    Result<TableLayout> makeLayout(std::string_view name, const std::vector<ColumnSpec>& specs, bool system);
    void freeze();
    Status addCatalogRows();
    std::uint32_t mapPointer(std::uint32_t mapRow) const
    {
        return pgRow(kFirstMapPage + mapRow / kMapRowsPerPage, mapRow % kMapRowsPerPage);
    }
    std::uint8_t* mapRowBytes(std::uint32_t mapRow);
    Status finish(std::string_view password);
    Status writeHeader(std::string_view password);

    WriterOptions m_options;
    std::unique_ptr<TextEncoder> m_encoder;
    PageStore m_pages;
    LongValueStore m_longValues;
    std::vector<Table> m_tables;  // [0] is MSysObjects
    bool m_frozen = false;
    bool m_written = false;

    RowBuilder m_rows;
    std::vector<std::uint8_t> m_row;  // reused row after row
};

Result<TableLayout> JetWriter::Impl::makeLayout(std::string_view name, const std::vector<ColumnSpec>& specs,
                                                bool system)
{
    // Every layout error is Semantic and names the table.
    auto bad = [&](const std::string& why) {
        return makeError(ErrorCode::Semantic, "table '" + std::string(name) + "': " + why);
    };
    auto encodeName = [&](std::string_view n, std::string& out) -> Status {
        if (n.empty())
            return bad("empty name");
        // The limit is in characters, so 64 two-byte characters pass although they take 128 bytes.
        if (utf8Length(n) > kMaxNameChars)
            return bad("name '" + std::string(n) + "' is longer than 64 characters");
        auto enc = m_encoder->encode(n);
        if (!enc)
            return bad("name '" + std::string(n) + "': " + enc.error().reason);
        out = std::move(enc.value());
        return {};
    };
    TableLayout t;
    t.name = std::string(name);
    t.system = system;
    if (Status st = encodeName(name, t.encodedName); !st)
        return st.error();
    // From 1 to 255 columns; an empty spec list is refused as well.
    if (specs.empty() || specs.size() > 255)
        return bad("a table has 1 to 255 columns, not " + std::to_string(specs.size()));
    for (const auto& s : specs) {
        ColumnLayout c;
        c.name = s.name;
        c.type = s.type;
        if (Status st = encodeName(s.name, c.encodedName); !st)
            return st.error();
        // Each column is checked against the ones before it, which finds every clashing pair.
        for (const auto& other : t.columns)
            if (sameName(other.name, s.name))
                return bad("two columns named '" + s.name + "'");
        if (s.type == ColumnType::Text || s.type == ColumnType::Binary) {
            if (s.length > 255)
                return bad("column '" + s.name + "': at most 255 bytes, not " + std::to_string(s.length));
            // Only Text and Binary columns take a length, and 0 means the maximum: Text declared
            // with 0 gets 255, Text with 300 is refused.
            c.length = s.length == 0 ? 255 : s.length;
        }
        t.columns.push_back(std::move(c));
    }
    assignColumnLayout(t);
    return t;
}

Result<TableId> JetWriter::Impl::addTable(std::string_view name, const std::vector<ColumnSpec>& specs)
{
    // The table list must be complete before freeze() fixes page numbers, and the first row
    // triggers freeze().
    if (m_frozen)
        return makeError(ErrorCode::State, "tables must all be added before the first row");
    for (const auto& t : m_tables)
        if (sameName(t.layout.name, name))
            return makeError(ErrorCode::Semantic, "a table named '" + std::string(name) + "' exists already");
    // The first table added brings the catalog with it, so MSysObjects is always index 0 and user
    // tables start at 1.
    if (m_tables.empty()) {
        // MSysObjects, in the column order of Access 97.
        const std::vector<ColumnSpec> catalog = {
            {"Id", ColumnType::Long},
            {"ParentId", ColumnType::Long},
            {"Name", ColumnType::Text, 255},
            {"Type", ColumnType::Integer},
            {"DateCreate", ColumnType::DateTime},
            {"DateUpdate", ColumnType::DateTime},
            {"Owner", ColumnType::Binary, 255},
            {"Flags", ColumnType::Long},
            {"Database", ColumnType::Memo},
            {"Connect", ColumnType::Memo},
            {"ForeignName", ColumnType::Text, 255},
            {"RmtInfoShort", ColumnType::Binary, 255},
            {"RmtInfoLong", ColumnType::Ole},
            {"Lv", ColumnType::Ole},
            {"LvProp", ColumnType::Ole},
            {"LvModule", ColumnType::Ole},
            {"LvExtra", ColumnType::Ole},
        };
        auto layout = makeLayout("MSysObjects", catalog, true);
        if (!layout)
            return layout.error();
        m_tables.push_back(Table{std::move(layout.value()), {}, {}, 0, 0});
    }
    auto layout = makeLayout(name, specs, false);
    if (!layout)
        return layout.error();
    m_tables.push_back(Table{std::move(layout.value()), {}, {}, 0, 0});
    // The public id leaves MSysObjects out: the first user table, at index 1, is TableId 0.
    return TableId{m_tables.size() - 2};
}

Result<TableId> JetWriter::Impl::findTable(std::string_view name) const
{
    // Starts at 1, so MSysObjects cannot be found by name. Unlike the duplicate check in addTable,
    // names here must match exactly, case included.
    for (std::size_t i = 1; i < m_tables.size(); ++i)
        if (m_tables[i].layout.name == name)
            return TableId{i - 1};
    return makeError(ErrorCode::NotFound, "no table named '" + std::string(name) + "'");
}

// Fixes the page numbers of everything that comes before the data:
// header, global map, catalog definition, usage-map pages, table definitions.
void JetWriter::Impl::freeze()
{
    // Set first, so addTable refuses from here on. The loop below allocates pages 0, 1 and 2
    // (header, global map, catalog definition) empty, and finish fills them.
    m_frozen = true;
    while (m_pages.count() < kFirstMapPage)
        m_pages.allocate();
    // Usage-map pages: an owned and a free-space map per table.
    const auto mapRows = static_cast<std::uint32_t>(2 * m_tables.size());
    // Each usage-map page starts as an empty data page with owner 0 and takes up to
    // kMapRowsPerPage zeroed rows. With the catalog and two user tables there are 6 rows, 2i for
    // table i's owned map and 2i + 1 for its free-space map.
    for (std::uint32_t r = 0; r < mapRows; ++r) {
        if (r % kMapRowsPerPage == 0)
            initDataPage(m_pages.page(m_pages.allocate()), 0);
        const std::array<std::uint8_t, kMapRowSize> empty{};
        dataPageAddRow(m_pages.page(kFirstMapPage + r / kMapRowsPerPage), empty);
    }
    for (std::size_t i = 0; i < m_tables.size(); ++i) {
        Table& t = m_tables[i];
        t.mapRowIndex = static_cast<std::uint32_t>(2 * i);
        // The definition is built with empty pointers only to learn its size and so its page
        // count; finish builds it again with the real row count and map pointers into these same
        // pages.
        const std::size_t size = definitionStream(t.layout, {}, m_options.sortOrder, m_options.codePage).size();
        const std::uint32_t count = definitionPageCount(size);
        for (std::uint32_t k = 0; k < count; ++k) {
            // The catalog's definition takes the fixed page 2 (one page: 17 short names).
            t.definitionPages.push_back(i == 0 && k == 0 ? kCatalogPage : m_pages.allocate());
        }
    }
}

Status JetWriter::Impl::addCatalogRows()
{
    // A created time of 0 means now.
    const double created = m_options.created != 0 ? m_options.created : nowAsJetDate();
    auto row = [&](std::int32_t id, std::int32_t parent, const std::string& name, std::int16_t type,
                   std::int32_t flags) {
        // Columns not set here keep a default-constructed Value.
        std::vector<Value> r(m_tables[0].layout.columns.size());
        r[0] = Value::longInt(id);
        r[1] = Value::longInt(parent);
        r[2] = Value::text(name);
        r[3] = Value::integer(type);
        r[4] = Value::dateTime(created);
        r[5] = Value::dateTime(created);
        r[7] = Value::longInt(flags);
        return r;
    };
    // The three containers under the top parent, MSysDb under Databases, then MSysObjects, whose
    // Id is its definition page, 2.
    std::vector<std::vector<Value>> rows = {
        row(kTablesContainerId, kTopParentId, "Tables", kObjectContainer, kSystemObject),
        row(kDatabasesContainerId, kTopParentId, "Databases", kObjectContainer, kSystemObject),
        row(kRelationshipsContainerId, kTopParentId, "Relationships", kObjectContainer, kSystemObject),
        row(kMSysDbId, kDatabasesContainerId, "MSysDb", kObjectDatabase, kSystemObject),
        row(static_cast<std::int32_t>(kCatalogPage), kTablesContainerId, "MSysObjects", kObjectTable, kSystemObject),
    };
    // A table's Id in the catalog is the page number of its first definition page, which is why
    // freeze has to run before these rows are made.
    for (std::size_t i = 1; i < m_tables.size(); ++i)
        rows.push_back(row(static_cast<std::int32_t>(m_tables[i].definitionPages.front()), kTablesContainerId,
                           m_tables[i].layout.name, kObjectTable, 0));
    // These rows go through addRow on index 0; m_frozen is already true, so addRow does not call
    // freeze again.
    for (const auto& r : rows)
        if (Status st = addRow(0, r); !st)
            return st;
    return {};
}

Status JetWriter::Impl::addRow(std::size_t index, const std::vector<Value>& values)
{
    // Once written, the pages are final and may be encrypted, so no row can be added.
    if (m_written)
        return makeError(ErrorCode::State, "the file has been written already");
    // The first row freezes the layout and adds the catalog rows, which land on MSysObjects' data
    // pages before any user row is stored.
    if (!m_frozen) {
        freeze();
        if (Status st = addCatalogRows(); !st)
            return st;
    }
    Table& t = m_tables[index];
    if (values.size() != t.layout.columns.size())
        return makeError(ErrorCode::Semantic,
                         "table '" + t.layout.name + "' has " + std::to_string(t.layout.columns.size()) +
                             " columns, the row " + std::to_string(values.size()) + " values");
    // A few pages stay in reserve for the bitmap pages of the usage maps.
    const std::uint32_t pagesLeft = kMaxPages - std::min(kMaxPages, m_pages.count() + 64);
    if (Status st = m_rows.build(t.layout, values, pagesLeft, m_row); !st)
        return st;
    std::uint8_t* page = t.dataPages.empty() ? nullptr : m_pages.page(t.dataPages.back());
    // Only the table's last data page is tried, so a row that does not fit starts a new page even
    // if an earlier page has room.
    if (!page || !dataPageFits(page, m_row.size())) {
        if (pagesLeft == 0)
            return makeError(ErrorCode::State, "the file would grow past Jet 3's 1 GB");
        const std::uint32_t number = m_pages.allocate();
        page = m_pages.page(number);
        // The new page names the table's first definition page as its owner.
        initDataPage(page, t.definitionPages.front());
        t.dataPages.push_back(number);
    }
    dataPageAddRow(page, m_row);
    ++t.rowCount;
    return {};
}

std::uint8_t* JetWriter::Impl::mapRowBytes(std::uint32_t mapRow)
{
    // After its data-page header, each map page holds 2-byte little-endian row offsets. Slot
    // mapRow % kMapRowsPerPage gives where that row's bytes begin in the page.
    std::uint8_t* page = m_pages.page(kFirstMapPage + mapRow / kMapRowsPerPage);
    const std::uint8_t* slot = page + kDataHeaderSize + 2 * (mapRow % kMapRowsPerPage);
    return page + (slot[0] | (slot[1] << 8));
}

Status JetWriter::Impl::writeHeader(std::string_view password)
{
    // The password is encoded with the file's code page, so the limit counts encoded bytes.
    auto encoded = m_encoder->encode(password);
    if (!encoded)
        return makeError(ErrorCode::Encoding, "password: " + encoded.error().reason);
    if (encoded->size() > kMaxPasswordBytes)
        return makeError(ErrorCode::Semantic, "a Jet 3 password holds at most 20 bytes");
    using namespace data::jet;
    std::uint8_t* p = m_pages.page(kHeaderPage);
    std::memset(p, 0, kPageSize);
    std::memcpy(p, kHeaderLeadBytes.data(), kHeaderLeadBytes.size());
    std::memcpy(p + kHeaderSignatureOffset, kJetSignature, kHeaderSignatureLength);
    p[kHeaderVersionOffset] = static_cast<std::uint8_t>(kFormat.version);
    // The obfuscated block: fields nobody reads, as Access 97 leaves them,
    // then sort order, code page, page encryption key, the password.
    static constexpr std::uint8_t kObserved[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                                                 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
                                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00};
    // The constant bytes must end exactly where the sort order begins; if either side changes, the
    // build stops here.
    static_assert(kHeaderMaskStart + sizeof kObserved == kFormat.sortOrderOffset);
    std::memcpy(p + kHeaderMaskStart, kObserved, sizeof kObserved);
    put16(p + kFormat.sortOrderOffset, static_cast<unsigned>(m_options.sortOrder));
    put16(p + kHeaderCodePageOffset, static_cast<unsigned>(m_options.codePage));
    put32(p + kHeaderPageKeyOffset, m_options.pageKey);
    std::memcpy(p + kHeaderPasswordOffset, encoded->data(), encoded->size());
    // The encoded copy of the password is wiped once it is on the page.
    std::fill(encoded->begin(), encoded->end(), '\0');
    // Masking the whole block last covers sort order, code page, page key and password alike.
    rc4Apply(kHeaderKey, std::span<std::uint8_t>(p + kHeaderMaskStart, kFormat.headerMaskLength));
    return {};
}

Status JetWriter::Impl::finish(std::string_view password)
{
    if (!m_frozen) {
        freeze();
        if (Status st = addCatalogRows(); !st)
            return st;
    }
    if (Status st = writeHeader(password); !st)
        return st;
    // Maps may add bitmap pages at the end; the global map is built after them.
    for (Table& t : m_tables) {
        // Each table's owned map is built from its data pages and written into its map row; its
        // free-space map goes into the row after.
        buildOwnedMap(t.dataPages, m_pages, mapRowBytes(t.mapRowIndex));
        buildInlineMap(1024, mapRowBytes(t.mapRowIndex + 1));
    }
    // Definitions are placed only now, when row counts and map pointers are known, into the pages
    // freeze reserved.
    for (Table& t : m_tables) {
        const DefinitionPointers ptrs{t.rowCount, mapPointer(t.mapRowIndex), mapPointer(t.mapRowIndex + 1)};
        placeDefinition(definitionStream(t.layout, ptrs, m_options.sortOrder, m_options.codePage), t.definitionPages,
                        m_pages);
    }
    // Global map: pages past the end of the file are free. Access marks its page with owner 1.
    std::uint8_t* global = m_pages.page(kGlobalMapPage);
    initDataPage(global, 1);
    std::array<std::uint8_t, kMapRowSize> row{};
    // The first global-map row is built from the current page count, so it must come after every
    // allocation, usage-map bitmap pages included.
    buildInlineMap(m_pages.count(), row.data());
    dataPageAddRow(global, row);
    buildInlineMap(1024, row.data());
    dataPageAddRow(global, row);
    // Last, once every page is final.
    const data::jet::PageCipher cipher(m_options.pageKey);
    // Page 0 is never run through the cipher; its page key sits in the masked header block.
    if (cipher.encrypts())
        for (std::uint32_t n = kHeaderPage + 1; n < m_pages.count(); ++n)
            cipher.apply(n, std::span<std::uint8_t>(m_pages.page(n), kPageSize));
    m_written = true;
    return {};
}

Status JetWriter::Impl::write(const std::string& path, std::string_view password, Overwrite overwrite)
{
    // A writer saves only once.
    if (m_written)
        return makeError(ErrorCode::State, "the file has been written already");
    if (m_tables.empty())
        return makeError(ErrorCode::State, "no tables to write");
    // Checked before finish because finish encrypts the pages and marks the writer written;
    // saveFile checks again when the name is created.
    if (overwrite == Overwrite::Refuse && ::access(path.c_str(), F_OK) == 0)
        return makeError(ErrorCode::State, path + " exists already");
    if (Status st = finish(password); !st)
        return st;
    return saveFile(m_pages, path, overwrite);
}

// --- JetWriter ---

Result<std::unique_ptr<JetWriter>> JetWriter::create(WriterOptions options)
{
    // A code page without an encoder yields no writer.
    auto encoder = TextEncoder::forCodePage(options.codePage);
    if (!encoder)
        return encoder.error();
    return std::unique_ptr<JetWriter>(new JetWriter(std::make_unique<Impl>(options, std::move(encoder.value()))));
}

JetWriter::JetWriter(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
JetWriter::~JetWriter() = default;

Result<TableId> JetWriter::addTable(std::string_view name, const std::vector<ColumnSpec>& columns)
{
    return m_impl->addTable(name, columns);
}

Result<TableId> JetWriter::findTable(std::string_view name) const { return m_impl->findTable(name); }

// Public ids skip MSysObjects, hence index + 1.
Status JetWriter::addRow(TableId table, const std::vector<Value>& row) { return m_impl->addRow(table.index + 1, row); }

Status JetWriter::addRow(std::string_view table, const std::vector<Value>& row)
{
    // The lookup is exact, case included, unlike the duplicate check when a table is added.
    auto id = findTable(table);
    if (!id)
        return id.error();
    return addRow(*id, row);
}

std::uint32_t JetWriter::rowCount(TableId table) const { return m_impl->rowCount(table.index); }

Status JetWriter::write(const std::string& path, std::string_view password, Overwrite overwrite)
{
    return m_impl->write(path, password, overwrite);
}

}  // namespace porutomu::tools::jetwriter
