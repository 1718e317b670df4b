// Encrypted files (the desktop program's Encrypt Database): a real one from
// another program reads as its authors expect, and an encrypted copy of
// every test-data file reads exactly as the plain file does: its rows, its
// password check, its damage.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "data/jet/database.h"
#include "data/jet/header.h"
#include "tests/data/jet/damaged_fixtures.h"
#include "tests/data/jet/test_files.h"
#include "tests/support/oracles.h"
#include "tests/support/process.h"
#include "tools/jetwriter/encrypt.h"

using namespace porutomu;
using namespace porutomu::data;
using namespace porutomu::test;
namespace fs = std::filesystem;

namespace {

// Keys of the copies: one whose XOR with page 1 is 0, all bits set, and an
// ordinary one.
constexpr std::uint32_t kKeys[] = {0x00000001u, 0xFFFFFFFFu, 0x6B39DAC7u};

// Everything a reader gets out of a file: each table's name, columns and
// rows up to the first error, and that error.
struct Reading {
    struct Table {
        std::string name;
        std::vector<std::string> columns;
        std::vector<std::vector<Value>> rows;
        bool operator==(const Table&) const = default;
    };
    std::vector<Table> tables;
    std::optional<ErrorCode> errorCode;
    std::string errorReason;
    bool operator==(const Reading&) const = default;
};

void PrintTo(const Reading& r, std::ostream* os)
{
    *os << r.tables.size() << " tables";
    for (const auto& t : r.tables)
        *os << ", " << t.name << " (" << t.rows.size() << " rows)";
    if (r.errorCode)
        *os << ", then error: " << r.errorReason;
}

Reading readEverything(const fs::path& file, const std::string& password)
{
    Reading r;
    auto fail = [&](const Error& e) {
        r.errorCode = e.code;
        r.errorReason = e.reason;
        return r;
    };
    auto db = jet::JetDatabase::open(file.string(), password);
    if (!db)
        return fail(db.error());
    for (const auto& name : (*db)->tableNames()) {
        Reading::Table& t = r.tables.emplace_back();
        t.name = name;
        auto columns = (*db)->columns(name);
        if (!columns)
            return fail(columns.error());
        for (const auto& c : *columns)
            t.columns.push_back(c.name);
        auto rows = (*db)->openRows(name);
        if (!rows)
            return fail(rows.error());
        for (std::vector<Value> row;;) {
            auto more = (*rows)->next(row);
            if (!more)
                return fail(more.error());
            if (!*more)
                break;
            t.rows.push_back(row);
        }
    }
    return r;
}

std::vector<unsigned char> encrypted(std::vector<unsigned char> bytes, std::uint32_t key)
{
    const Status st = tools::jetwriter::encryptFileImage(bytes, key);
    EXPECT_TRUE(st) << st.error().reason;
    return bytes;
}

bool isEncrypted(const std::vector<unsigned char>& bytes)
{
    auto header = jet::parseHeader(bytes);
    return header && header->pageKey != 0;
}

// mdb-export's fields, quoted ones marked.
std::vector<std::vector<std::string>> asText(const std::vector<CsvRecord>& records)
{
    std::vector<std::vector<std::string>> out;
    for (const auto& record : records) {
        auto& row = out.emplace_back();
        for (const auto& field : record)
            row.push_back(field.quoted ? '"' + field.text + '"' : field.text);
    }
    return out;
}

std::uint32_t pageSizeOf(const std::vector<unsigned char>& bytes) { return bytes.at(0x14) == 0 ? 2048 : 4096; }

}  // namespace

TEST(EncryptedFile, RealFileReadsAsItsAuthorsExpect)
{
    const fs::path file = testData("real/jackcessencrypt-db97-enc.mdb");
    ASSERT_TRUE(isEncrypted(readAll(file)));
    const Reading r = readEverything(file, "");
    ASSERT_FALSE(r.errorCode) << r.errorReason;
    ASSERT_EQ(r.tables.size(), 1u);
    EXPECT_EQ(r.tables[0].name, "Table1");
    EXPECT_EQ(r.tables[0].columns, (std::vector<std::string>{"ID", "col1", "col2"}));
    EXPECT_EQ(r.tables[0].rows,
              (std::vector<std::vector<Value>>{
                  {Value::longInt(1), Value::text("hello"), Value::longInt(0)},
                  {Value::longInt(2), Value::text("world"), Value::longInt(42)},
              }));
}

// Jet 3 and Jet 4, with and without a password: every plain test-data file.
TEST(EncryptedFile, EveryFileReadsExactlyAsItsPlainForm)
{
    TempDir dir;
    int copies = 0;
    for (const auto& file : databaseFiles()) {
        if (file.extension() != ".mdb")
            continue;
        const auto plain = readAll(file);
        if (isEncrypted(plain))
            continue;
        SCOPED_TRACE(file.filename().string());
        const Reading expected = readEverything(file, passwordFor(file));
        ASSERT_FALSE(expected.errorCode) << expected.errorReason;
        ASSERT_FALSE(expected.tables.empty());

        const std::uint32_t key = kKeys[copies % std::size(kKeys)];
        const auto copy = encrypted(plain, key);
        // Every page after the header changed, the header only in its key.
        const std::uint32_t pageSize = pageSizeOf(plain);
        ASSERT_EQ(copy.size(), plain.size());
        for (std::size_t page = 1; (page + 1) * pageSize <= plain.size(); ++page) {
            const auto at = static_cast<std::ptrdiff_t>(page * pageSize);
            EXPECT_FALSE(std::equal(plain.begin() + at, plain.begin() + at + pageSize, copy.begin() + at))
                << "page " << page << " left plain";
        }
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 0x3E, copy.begin()));
        EXPECT_TRUE(std::equal(plain.begin() + 0x42, plain.begin() + pageSize, copy.begin() + 0x42));

        const fs::path p = dir.path() / "encrypted.mdb";
        writeAll(p, copy);
        EXPECT_EQ(readEverything(p, passwordFor(file)), expected);
        EXPECT_EQ(readAll(p), copy) << "the reader changed the file";
        ++copies;
    }
    EXPECT_GE(copies, 10);
}

TEST(EncryptedFile, APasswordIsCheckedAsOnThePlainFile)
{
    TempDir dir;
    struct Case {
        const char* file;
        std::string password;
        bool opens;
    } cases[] = {
        {"independent/jet3-cp932-types.mdb", "ぱすワード", true},
        {"independent/jet3-cp932-types.mdb", "ぱすわーど", false},
        {"independent/jet3-cp932-types.mdb", "", false},
        {"real/mdbreader-V2000-with-password.mdb", "password", true},
        {"real/mdbreader-V2000-with-password.mdb", "Password", false},
        {"real/mdbreader-V2000-with-password.mdb", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.password);
        const fs::path p = dir.path() / "encrypted.mdb";
        writeAll(p, encrypted(readAll(testData(c.file)), 0x2E8D5B17u));
        auto db = jet::JetDatabase::open(p.string(), c.password);
        if (c.opens) {
            EXPECT_TRUE(db) << db.error().reason;
            continue;
        }
        ASSERT_FALSE(db);
        EXPECT_EQ(db.error().code, ErrorCode::WrongPassword);
        EXPECT_EQ(db.error().reason, "wrong database password");
    }
}

// Damage reads the same through the decryption: damaged memo chains, files
// cut short anywhere, and a header whose key is not the one the pages were
// encrypted with.
TEST(EncryptedFile, DamageGivesTheSameOutcomeAsOnThePlainFile)
{
    TempDir dir;
    const fs::path plainPath = dir.path() / "plain.mdb";
    const fs::path copyPath = dir.path() / "encrypted.mdb";
    auto compare = [&](const std::vector<unsigned char>& plain, const std::vector<unsigned char>& copy,
                       const std::string& password) {
        writeAll(plainPath, plain);
        writeAll(copyPath, copy);
        const Reading expected = readEverything(plainPath, password);
        EXPECT_EQ(readEverything(copyPath, password), expected);
        return expected;
    };

    int failed = 0;
    for (MemoDamage damage :
         {MemoDamage::None, MemoDamage::ChainLoops, MemoDamage::ChainEndsEarly, MemoDamage::ChainRunsOn,
          MemoDamage::ChainHoldsMore, MemoDamage::LengthBeyondFile, MemoDamage::DataPageDisowned}) {
        SCOPED_TRACE(static_cast<int>(damage));
        writeDamagedNotes(plainPath, damage);
        const auto plain = readAll(plainPath);
        failed += compare(plain, encrypted(plain, 0x6B39DAC7u), "").errorCode.has_value();
    }
    // A page disowned by its table leaves the scan short of rows, which fails it too.
    EXPECT_EQ(failed, 6) << "every damage but none fails";

    // Cut short: at and inside pages, in the catalog and in the data.
    for (const char* rel : {"independent/jet3-cp932-types.mdb", "real/mdbreader-V2000-with-password.mdb"}) {
        const auto plain = readAll(testData(rel));
        const auto copy = encrypted(plain, 0x2E8D5B17u);
        const std::size_t pageSize = pageSizeOf(plain);
        for (std::size_t cut : {3 * pageSize - 1, 3 * pageSize, 4 * pageSize + 100, plain.size() / 2,
                                plain.size() - pageSize, plain.size() - 1}) {
            SCOPED_TRACE(std::string(rel) + " cut to " + std::to_string(cut));
            auto plainCut = plain, copyCut = copy;
            plainCut.resize(cut);
            copyCut.resize(cut);
            compare(plainCut, copyCut, passwordFor(testData(rel)));
        }
    }

    // The right pages under a wrong key decrypt to noise: refused as damaged.
    for (const unsigned flip : {0x01u, 0x80u}) {
        auto copy = encrypted(readAll(testData("independent/jet3-cp932-types.mdb")), 0x2E8D5B17u);
        copy[0x3E] = static_cast<unsigned char>(
            copy[0x3E] ^ flip);  // the key lies in the obfuscated block: a stored bit flips the plain bit
        writeAll(copyPath, copy);
        const Reading r = readEverything(copyPath, "ぱすワード");
        ASSERT_TRUE(r.errorCode);
        EXPECT_EQ(*r.errorCode, ErrorCode::Damaged) << r.errorReason;
        EXPECT_NE(r.errorReason.find("catalog"), std::string::npos) << r.errorReason;
    }
}

// mdbtools decrypts Jet 4 files too: our encrypted copy of a Jet 4 file is
// one it reads exactly as the plain file.
TEST(EncryptedFile, MdbExportReadsAnEncryptedJet4CopyAsThePlainFile)
{
    if (!haveProgram("mdb-export")) {
        if (underCi())
            FAIL() << "mdb-export is missing; scripts/setup installs mdbtools";
        GTEST_SKIP() << "mdb-export not installed";
    }
    TempDir dir;
    for (const char* rel : {"real/mdbreader-V2000-test.mdb", "real/jackcess-testUnicodeCompV2003.mdb"}) {
        const fs::path plain = testData(rel);
        const fs::path copy = dir.path() / "encrypted.mdb";
        writeAll(copy, encrypted(readAll(plain), 0x6B39DAC7u));
        const Reading ours = readEverything(plain, "");
        ASSERT_FALSE(ours.errorCode) << ours.errorReason;
        for (const auto& t : ours.tables) {
            SCOPED_TRACE(std::string(rel) + " / " + t.name);
            int plainExit = -1, copyExit = -1;
            const auto theirsPlain = mdbExport(plain.string(), t.name, {.withHeader = true}, &plainExit);
            const auto theirsCopy = mdbExport(copy.string(), t.name, {.withHeader = true}, &copyExit);
            ASSERT_TRUE(theirsPlain) << "exit " << plainExit;
            ASSERT_TRUE(theirsCopy) << "exit " << copyExit;
            ASSERT_EQ(theirsCopy->size(), t.rows.size() + 1);
            EXPECT_EQ(asText(*theirsCopy), asText(*theirsPlain));
        }
    }
}
