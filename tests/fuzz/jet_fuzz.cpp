// libFuzzer target for the Jet reader: every input is a database file. It is
// opened, its catalog and table definitions read, and every row of every
// table read to the end three ways: as values, as values in two steps (some
// columns, then the rest), and as the dump writes it field by field from the
// reader's visitor. They must agree and fail at the same place; the dump,
// and the values compared with it, leave out the columns the reader refuses
// (isDumped()). The bytes live in an anonymous memory file (memfd), so
// nothing is ever written to a disk folder.
//
// Random byte flips seldom hit the few bytes that steer a memo: the pointer
// at the start of each long-value row and the length word of a value's
// header. In the libFuzzer build a structured mutator rewrites those, half
// the time, to point a chain at itself, at another row or at nothing, and to
// declare lengths short of, past, or far beyond what the rows hold.
// Access 2007+ files get rewrites of their own: a column's type made a
// Large Number, an extended date/time or a complex column, its calculated
// flags set or cleared, or the header's version byte moved among the Jet 4
// and ACE ones, so that the columns refused by name and the versions that
// read them are reached from files that have none.
// An encrypted input (Jet page encryption, Office RC4 CryptoAPI) is
// decrypted for that rewrite and encrypted again, so the rewrite hits the
// plain bytes it aims at; an Office agile (AES) input cannot be put back
// and gets the byte-level mutations only. PORUTOMU_FUZZ_STATS=1 prints
// at exit how many inputs ended in each kind of long-value damage, to show
// the target reaches them.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/jet/crypto/office_crypto.h"
#include "data/jet/crypto/page_cipher.h"
#include "data/jet/database.h"
#include "data/jet/header.h"
#include "data/jet/row_reader.h"
#include "tools/export/csv.h"

namespace {

using namespace porutomu::data;

// The password of the Office-encrypted seeds.
constexpr std::string_view kOfficePassword = "password";

// One memory file for the whole run, rewritten for each input.
int memoryFile()
{
    static const int fd = [] {
        const int f = ::memfd_create("jet_fuzz", MFD_CLOEXEC);
        if (f < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        return f;
    }();
    return fd;
}

bool load(const std::uint8_t* data, std::size_t size)
{
    const int fd = memoryFile();
    if (::ftruncate(fd, 0) != 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Counts of the long-value damage the inputs reached, printed at exit.
class ReachedStats {
public:
    ReachedStats() : m_enabled(std::getenv("PORUTOMU_FUZZ_STATS") != nullptr) {}
    ~ReachedStats()
    {
        if (!m_enabled)
            return;
        for (const auto& [kind, count] : m_counts)
            std::fprintf(stderr, "jet_fuzz reached: %-28s %llu\n", kind.c_str(),
                         static_cast<unsigned long long>(count));
    }
    void note(const std::string& reason)
    {
        if (!m_enabled || reason.find("long value:") == std::string::npos)
            return;
        static const std::pair<const char*, const char*> kinds[] = {
            {"comes back to row", "chain loops"},
            {"goes on past the declared length", "chain runs past its length"},
            {"more than the declared length", "chain holds more than length"},
            {"larger than the file", "length beyond the file"},
            {"chain ends after", "chain ends early"},
        };
        for (const auto& [text, kind] : kinds)
            if (reason.find(text) != std::string::npos) {
                ++m_counts[kind];
                return;
            }
        ++m_counts["other long-value damage"];
    }

private:
    bool m_enabled;
    std::map<std::string, std::uint64_t> m_counts;
};

ReachedStats& stats()
{
    static ReachedStats s;
    return s;
}

// A damaged file must fail with a reason, never with an empty error.
void checkReason(const Error& e)
{
    if (e.reason.empty())
        std::abort();
    stats().note(e.reason);
}

// The value path also reads a row in two steps (the columns a filter
// tests, then the rest), skipping columns as it goes: both steps together
// must read the row a plain read gives, and fail at the same row when it fails.
void checkTwoStepReads(const jet::JetDatabase& db, const std::string& name)
{
    auto whole = db.openRows(name);
    auto split = db.openRows(name);
    if (!whole || !split)
        std::abort();  // the same table opened a moment ago
    std::vector<Value> a, b;
    std::vector<bool> odd;
    while (true) {
        auto moreA = (*whole)->next(a);
        if (odd.empty() && moreA && *moreA)
            for (std::size_t i = 0; i < a.size(); ++i)
                odd.push_back(i % 2 == 1);
        auto moreB = (*split)->nextPartial(b, odd);
        const bool readB = moreB && (!*moreB || (*split)->completeRow(b));
        if (moreA.ok() != readB)
            std::abort();
        if (!moreA)
            break;
        if (*moreA != *moreB)
            std::abort();
        if (!*moreA)
            break;
        if (a != b)
            std::abort();
    }
}

void readEverything(const jet::JetDatabase& db)
{
    for (const auto& entry : db.catalog())
        if (auto def = db.tableDefinition(entry.name); !def)
            checkReason(def.error());
    std::vector<Value> row;
    for (const auto& name : db.tableNames()) {
        if (auto cols = db.columns(name); !cols)
            checkReason(cols.error());
        auto rows = db.openRows(name);
        if (!rows) {
            checkReason(rows.error());
            continue;
        }
        // The dump leaves out the columns the reader refuses (complex and
        // calculated ones), so the values compared with it leave them out too;
        // checkTwoStepReads() reads them.
        auto def = db.tableDefinition(name);
        if (!def)
            std::abort();  // openRows() read it a moment ago
        std::vector<bool> dumpedColumns;
        for (const auto& column : (*def)->columns)
            dumpedColumns.push_back(porutomu::tools::isDumped(column));
        const bool all = std::all_of(dumpedColumns.begin(), dumpedColumns.end(), [](bool d) { return d; });
        std::string values;
        std::string valuesError;
        std::vector<Value> kept;
        while (true) {
            auto more = all ? (*rows)->next(row) : (*rows)->nextPartial(row, dumpedColumns);
            if (!more) {
                checkReason(more.error());
                valuesError = more.error().reason;
            }
            if (!more || !*more)
                break;
            kept.clear();
            for (std::size_t i = 0; i < row.size(); ++i)
                if (dumpedColumns[i])
                    kept.push_back(row[i]);
            porutomu::tools::appendCsvRow(kept, values);
        }
        // The dump's own path over the same rows.
        auto stored = db.openStoredRows(name);
        if (!stored)
            std::abort();  // the value path opened the same table
        porutomu::tools::CsvBuffer dumped;
        porutomu::tools::StoredCsvWriter writer(**stored);
        std::string storedError;
        while (true) {
            auto more = (*stored)->nextStored();
            Status written = more && *more ? writer.appendRow(dumped) : Status{};
            if (!more || !written) {
                storedError = more ? written.error().reason : more.error().reason;
                break;
            }
            if (!*more)
                break;
        }
        if (storedError != valuesError || dumped.view() != values)
            std::abort();
        checkTwoStepReads(db, name);
    }
}

// The structured mutation: one long-value pointer or length rewritten.
class LongValueMutator {
public:
    LongValueMutator(std::uint8_t* data, std::size_t size, unsigned seed) : m_data(data), m_size(size), m_rng(seed) {}

    bool mutate()
    {
        if (m_size < 0x200)
            return false;
        const bool jet3 = m_data[0x14] == 0;
        if (m_data[0x14] > jet::kAce17)  // Jet 3, Jet 4 and every ACE version
            return false;
        m_pageSize = jet3 ? 2048 : 4096;
        m_rowCountOffset = jet3 ? 8 : 12;
        for (std::size_t p = 1; p < m_size / m_pageSize; ++p)
            if (m_data[p * m_pageSize] == 0x01 && rowCount(static_cast<std::uint32_t>(p)) > 0)
                m_dataPages.push_back(static_cast<std::uint32_t>(p));
        if (m_dataPages.empty())
            return false;
        const std::uint32_t page = pick(m_dataPages);
        const std::uint32_t row = below(rowCount(page));
        std::size_t start = 0, end = 0;
        if (!rowExtent(page, row, start, end) || end - start < 4)
            return false;
        switch (below(4)) {
        case 0: put32(start, randomRowPointer()); return true;  // the next row: anywhere
        case 1: put32(start, (page << 8) | row); return true;   // the next row: itself
        case 2: put32(start, 0); return true;                   // the chain ends here
        default: return rewriteHeader(start, end, page, row);
        }
    }

private:
    std::uint32_t below(std::uint32_t n) { return n ? static_cast<std::uint32_t>(m_rng() % n) : 0; }
    std::uint32_t pick(const std::vector<std::uint32_t>& v) { return v[below(static_cast<std::uint32_t>(v.size()))]; }
    std::uint32_t get16(std::size_t at) const { return m_data[at] | static_cast<std::uint32_t>(m_data[at + 1]) << 8; }
    std::uint32_t get32(std::size_t at) const { return get16(at) | get16(at + 2) << 16; }
    void put32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_data[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::uint32_t rowCount(std::uint32_t page) const
    {
        const std::uint32_t n = get16(page * m_pageSize + m_rowCountOffset);
        return std::min<std::uint32_t>(n, static_cast<std::uint32_t>((m_pageSize - m_rowCountOffset - 2) / 2));
    }
    bool rowExtent(std::uint32_t page, std::uint32_t row, std::size_t& start, std::size_t& end) const
    {
        const std::size_t base = static_cast<std::size_t>(page) * m_pageSize;
        const std::size_t table = base + m_rowCountOffset + 2;
        start = get16(table + 2 * row) & 0x1FFF;
        end = row == 0 ? m_pageSize : (get16(table + 2 * (row - 1)) & 0x1FFF);
        if (start >= end || end > m_pageSize)
            return false;
        start += base;
        end += base;
        return true;
    }
    std::uint32_t randomRowPointer()
    {
        const std::uint32_t page = pick(m_dataPages);
        return (page << 8) | below(rowCount(page) + 1);
    }
    // A value header is a length word and then a row pointer that names a
    // row of a data page; rewrite the length (and sometimes the kind or the
    // pointer) of one found in the row.
    bool rewriteHeader(std::size_t start, std::size_t end, std::uint32_t page, std::uint32_t row)
    {
        std::vector<std::size_t> headers;
        for (std::size_t k = start; k + 12 <= end; ++k) {
            const std::uint32_t target = get32(k + 4);
            const std::uint32_t targetPage = target >> 8;
            if (targetPage == 0 || static_cast<std::size_t>(targetPage) >= m_size / m_pageSize)
                continue;
            if (m_data[static_cast<std::size_t>(targetPage) * m_pageSize] == 0x01 &&
                (target & 0xFF) < rowCount(targetPage))
                headers.push_back(k);
        }
        if (headers.empty())
            return false;
        const std::size_t at = headers[below(static_cast<std::uint32_t>(headers.size()))];
        const std::uint32_t word = get32(at);
        std::uint32_t kind = word & 0xC0000000u;
        std::uint32_t length = word & 0x3FFFFFFFu;
        const std::uint32_t fileSize = static_cast<std::uint32_t>(std::min<std::size_t>(m_size, 0x3FFFFFFF));
        switch (below(7)) {
        case 0: length = length ? length - 1 : 0; break;
        case 1: length += 1; break;
        case 2: length = length * 2 + 1; break;
        case 3: length = fileSize; break;
        case 4: length = fileSize + 1; break;
        case 5: length = 0x3FFFFFFFu; break;
        default: kind = below(3) << 30; break;
        }
        put32(at, kind | (length & 0x3FFFFFFFu));
        if (below(4) == 0)
            put32(at + 4, below(2) ? randomRowPointer() : (page << 8) | row);
        return true;
    }

    std::uint8_t* m_data;
    std::size_t m_size;
    std::minstd_rand m_rng;
    std::size_t m_pageSize = 0;
    std::size_t m_rowCountOffset = 0;
    std::vector<std::uint32_t> m_dataPages;
};

}  // namespace

#ifdef PORUTOMU_LIBFUZZER
namespace {

// The rewrite for Access 2007+ files (and Jet 4 ones, which share the
// layout): one column descriptor of a table definition page, or the
// header's version byte.
class AceColumnMutator {
public:
    AceColumnMutator(std::uint8_t* data, std::size_t size, unsigned seed) : m_data(data), m_size(size), m_rng(seed) {}

    bool mutate()
    {
        const jet::JetFormat& f = jet::kJet4;
        if (m_size < 2 * f.pageSize || m_data[0x14] == 0 || m_data[0x14] > jet::kAce17)
            return false;
        if (below(8) == 0) {  // any Jet 4 or ACE version
            m_data[0x14] = static_cast<std::uint8_t>(1 + below(jet::kAce17));
            return true;
        }
        std::vector<std::size_t> tdefs;
        for (std::size_t p = 1; p < m_size / f.pageSize; ++p)
            if (m_data[p * f.pageSize] == jet::kPageTableDef)
                tdefs.push_back(p * f.pageSize);
        if (tdefs.empty())
            return false;
        const std::size_t base = tdefs[below(tdefs.size())];
        const std::size_t columns = get16(base + f.tdefNumCols);
        const std::size_t realIndexes = get16(base + f.tdefNumRealIndexes);
        const std::size_t first = base + f.tdefColumnsStart + realIndexes * f.realIndexSlot;
        if (columns == 0 || first + columns * f.columnDescriptorSize > base + f.pageSize)
            return false;
        std::uint8_t* column = m_data + first + below(columns) * f.columnDescriptorSize;
        switch (below(3)) {
        case 0: {  // the types only Access 2007+ has, and some it shares
            static const std::uint8_t types[] = {jet::kTypeComplex,
                                                 jet::kTypeLargeNumber,
                                                 jet::kTypeExtendedDate,
                                                 jet::kTypeComplex,
                                                 jet::kTypeLargeNumber,
                                                 jet::kTypeExtendedDate,
                                                 0x04,
                                                 0x08,
                                                 0x0A,
                                                 0x0C,
                                                 0x10};
            column[f.colType] = types[below(std::size(types))];
            return true;
        }
        case 1: column[f.colExtFlags] ^= jet::kColumnCalculated; return true;
        default: column[f.colFlags] ^= jet::kColumnFixedLength; return true;
        }
    }

private:
    std::size_t below(std::size_t n) { return n ? m_rng() % n : 0; }
    std::size_t get16(std::size_t at) const { return m_data[at] | static_cast<std::size_t>(m_data[at + 1]) << 8; }

    std::uint8_t* m_data;
    std::size_t m_size;
    std::minstd_rand m_rng;
};

// Takes the pages of an encrypted input to plain and back: Jet's page
// cipher, or Office RC4 CryptoAPI, which is its own inverse as RC4 is. An
// Office cipher is unlocked once per EncryptionInfo and encoding key. Agile
// (AES) pages cannot be put back here.
class InputCipher {
public:
    // False for an encrypted input whose pages cannot go to plain and back.
    bool open(const std::uint8_t* data, std::size_t size)
    {
        auto header = jet::parseHeader(jet::Bytes(data, size));
        if (!header || header->pageKey == 0)
            return true;  // plain, or not a file the reader opens: bytes as they are
        m_pageSize = header->pageSize;
        if (!header->isAce()) {
            m_jet.emplace(header->pageKey);
            return true;
        }
        const std::size_t headerBytes = std::min<std::size_t>(size, m_pageSize);
        std::vector<std::uint8_t> key(data, data + headerBytes);
        key.resize(headerBytes + 4);
        for (int i = 0; i < 4; ++i)
            key[headerBytes + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(header->pageKey >> (8 * i));
        auto& cache = officeCiphers();
        auto found = cache.find(key);
        if (found == cache.end()) {
            if (cache.size() >= 64)
                cache.clear();
            auto cipher = jet::unlockOfficeCodec(jet::Bytes(data, headerBytes), header->pageKey, kOfficePassword);
            std::shared_ptr<const jet::PageCodec> kept;
            if (cipher && isOwnInverse(**cipher))
                kept = std::move(cipher.value());
            found = cache.emplace(std::move(key), std::move(kept)).first;
        }
        m_office = found->second;
        return m_office != nullptr;
    }

    // Both ways: decrypts encrypted pages, encrypts plain ones.
    void apply(std::uint8_t* data, std::size_t size) const
    {
        if (m_jet)
            m_jet->applyPages(0, std::span<std::uint8_t>(data, size), m_pageSize);
        if (!m_office)
            return;
        if (!m_office->decodePages(0, std::span<std::uint8_t>(data, size), m_pageSize))
            std::abort();  // RC4 over whole pages does not fail
    }

private:
    using Cache = std::map<std::vector<std::uint8_t>, std::shared_ptr<const jet::PageCodec>>;
    static Cache& officeCiphers()
    {
        static Cache cache;
        return cache;
    }
    bool isOwnInverse(const jet::PageCodec& cipher) const
    {
        std::vector<std::uint8_t> page(m_pageSize);
        for (std::size_t i = 0; i < page.size(); ++i)
            page[i] = static_cast<std::uint8_t>(i * 7);
        auto twice = page;
        return cipher.decodePage(1, twice) && cipher.decodePage(1, twice) && twice == page;
    }

    std::uint32_t m_pageSize = 0;
    std::optional<jet::PageCipher> m_jet;
    std::shared_ptr<const jet::PageCodec> m_office;
};

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed)
{
    InputCipher cipher;
    if (seed % 2 == 0 && cipher.open(data, size)) {
        cipher.apply(data, size);  // to the plain pages
        const bool mutated = (seed >> 1) % 4 == 0 ? AceColumnMutator(data, size, seed).mutate()
                                                  : LongValueMutator(data, size, seed).mutate();
        cipher.apply(data, size);  // and back
        if (mutated)
            return size;
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!load(data, size))
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(memoryFile());
    // The seeds' passwords, so that mutants of protected files get past the
    // check. Office-encrypted seeds all take kOfficePassword: the key derivation
    // of such a file may cost seconds, so it is tried with that one only.
    const auto header = jet::parseHeader(jet::Bytes(data, size));
    const bool office = header && header->isAce() && header->pageKey != 0;
    for (const char* password : {"", "zumra", "password", "ぱすワード"}) {
        if (office && password != kOfficePassword)
            continue;
        auto db = jet::JetDatabase::open(path, password);
        if (db) {
            readEverything(**db);
            break;
        }
        checkReason(db.error());
        if (db.error().code != ErrorCode::WrongPassword)
            break;
    }
    return 0;
}
