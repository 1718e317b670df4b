// Files that are missing, not Jet, of a format we refuse, or damaged: each
// gives an error with a reason. Nothing crashes, and nothing is written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "data/jet/database.h"
#include "data/jet/row_reader.h"
#include "tests/data/jet/damaged_fixtures.h"
#include "tests/data/jet/test_files.h"

using namespace porutomu;
using namespace porutomu::data;
using namespace porutomu::test;
namespace fs = std::filesystem;

namespace {

// Opens and reads every row of every table; fails with the first error, if any.
Status readEverything(const fs::path& file, const std::string& password)
{
    auto db = jet::JetDatabase::open(file.string(), password);
    if (!db)
        return db.error();
    for (const auto& name : (*db)->tableNames()) {
        auto rows = (*db)->openRows(name);
        if (!rows)
            return rows.error();
        std::vector<Value> row;
        while (true) {
            auto more = (*rows)->next(row);
            if (!more)
                return more.error();
            if (!*more)
                break;
        }
    }
    return {};
}

std::set<std::string> listing(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

}  // namespace

TEST(BadFile, RefusedWithItsReason)
{
    TempDir dir;
    const auto jet3 = readAll(testData("real/jackcess-testV1997.mdb"));
    ASSERT_FALSE(jet3.empty());

    auto withByte = [&](std::size_t offset, unsigned char value) {
        auto copy = jet3;
        copy[offset] = value;
        return copy;
    };
    auto xorByte = [&](std::size_t offset, unsigned char mask) {
        auto copy = jet3;
        copy[offset] ^= mask;
        return copy;
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        ErrorCode code;
        const char* reasonHas;
    } cases[] = {
        {"empty", {}, ErrorCode::NotJet, "too short"},
        {"text", std::vector<unsigned char>(5000, 'x'), ErrorCode::NotJet, "not a Jet"},
        {"version7", withByte(0x14, 7), ErrorCode::Unsupported, "version 7"},
        // A plain file whose header claims a page key: its pages decrypt to noise. The key
        // field lies in the obfuscated block; flipping a stored bit flips the plain bit.
        {"claims-a-key", xorByte(0x3E, 0x01), ErrorCode::Damaged, "catalog"},
        {"truncated", std::vector<unsigned char>(jet3.begin(), jet3.begin() + 4096), ErrorCode::Damaged, "catalog"},
        {"no-catalog", withByte(2 * 2048, 0x01), ErrorCode::Damaged, "catalog"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir.path() / (std::string(c.name) + ".mdb");
        writeAll(p, c.bytes);
        auto db = jet::JetDatabase::open(p.string(), "");
        ASSERT_FALSE(db);
        EXPECT_EQ(db.error().code, c.code) << db.error().reason;
        EXPECT_NE(db.error().reason.find(c.reasonHas), std::string::npos) << db.error().reason;
    }

    auto missing = jet::JetDatabase::open((dir.path() / "nothing.mdb").string(), "");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ErrorCode::NotFound);
    auto folder = jet::JetDatabase::open(dir.path().string(), "");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().code, ErrorCode::NotJet);
}

// A named pipe, a folder or a device where the database should be: refused
// at once with what it is, never waited on (a pipe with no writer would
// block a plain open forever).
TEST(BadFile, SpecialFilesAreRefusedWithoutWaiting)
{
    TempDir dir;
    const fs::path fifo = dir.path() / "ZUMRA.mdb";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        fs::path path;
        const char* reasonHas;
    } cases[] = {{fifo, "named pipe"}, {dir.path(), "folder"}, {"/dev/null", "device"}};
    for (const auto& c : cases) {
        auto db = jet::JetDatabase::open(c.path.string(), "");
        ASSERT_FALSE(db) << c.path;
        EXPECT_EQ(db.error().code, ErrorCode::NotJet) << c.path;
        EXPECT_NE(db.error().reason.find(c.reasonHas), std::string::npos) << db.error().reason;
    }
}

// Long-value chains that loop, stop early, run on, claim more than the file
// holds or serve two rows: the memo's row fails with the reason, the rows
// before it read, and the file stays as it was.
TEST(BadFile, DamagedMemoChainsFailWithTheirReason)
{
    TempDir dir;
    struct Case {
        MemoDamage damage;
        const char* reasonHas;  // empty: the table reads
        std::size_t rowsBefore = 0;
    } cases[] = {
        {MemoDamage::None, ""},
        {MemoDamage::ChainLoops, "comes back to row"},
        {MemoDamage::ChainEndsEarly, "chain ends after 4056 of its 5057 bytes"},
        {MemoDamage::ChainRunsOn, "goes on past the declared length"},
        {MemoDamage::ChainHoldsMore, "more than the declared length"},
        {MemoDamage::LengthBeyondFile, "larger than the file"},
        // Thirty such rows would hold the text thirty times from one copy in the file.
        {MemoDamage::ChainShared, "belongs to the chain of another value read before", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reasonHas);
        const fs::path p = dir.path() / "notes.mdb";
        writeDamagedNotes(p, c.damage);
        const auto before = readAll(p);
        auto db = jet::JetDatabase::open(p.string(), "");
        ASSERT_TRUE(db) << db.error().reason;
        auto rows = (*db)->openRows("Notes");
        ASSERT_TRUE(rows) << rows.error().reason;
        std::vector<Value> row;
        std::vector<std::string> bodies;
        std::optional<Error> failure;
        while (true) {
            auto more = (*rows)->next(row);
            if (!more) {
                failure = more.error();
                break;
            }
            if (!*more)
                break;
            bodies.emplace_back(row[1].text());
        }
        if (c.reasonHas[0] == '\0') {
            ASSERT_FALSE(failure) << failure->reason;
            ASSERT_EQ(bodies.size(), static_cast<std::size_t>(kFixtureRows));
            EXPECT_EQ(bodies[0], chainedMemo());
        } else {
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->code, ErrorCode::Damaged);
            EXPECT_NE(failure->reason.find(c.reasonHas), std::string::npos) << failure->reason;
            EXPECT_NE(failure->reason.find("'Body'"), std::string::npos) << failure->reason;
            ASSERT_EQ(bodies.size(), c.rowsBefore);
            if (c.rowsBefore > 0) {
                EXPECT_EQ(bodies[0], chainedMemo());
            }
        }
        EXPECT_EQ(readAll(p), before);
    }
}

// A file rewritten in place while a table is read (the scan's descriptor
// sees the new bytes) fails the scan rather than mix rows of two versions.
TEST(BadFile, AScanOfAFileThatMovesUnderItFails)
{
    TempDir dir;
    const fs::path p = dir.path() / "notes.mdb";
    const fs::path other = dir.path() / "other.mdb";
    writeDamagedNotes(other, MemoDamage::ChainShared);
    // Made after the first row.
    auto changes = changesUnderAReader(p, readAll(other));
    changes.push_back({"grown", [&] {
                           fs::resize_file(p, fs::file_size(p) + 4096);
                           return true;
                       }});
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        writeDamagedNotes(p, MemoDamage::None);
        auto db = jet::JetDatabase::open(p.string(), "");
        ASSERT_TRUE(db) << db.error().reason;
        auto rows = (*db)->openRows("Notes");
        ASSERT_TRUE(rows) << rows.error().reason;
        std::vector<Value> row;
        ASSERT_TRUE((*rows)->next(row).value());
        ASSERT_TRUE(c.apply());
        Result<bool> more = true;
        int read = 1;
        while (more && *more) {
            more = (*rows)->next(row);
            read += more && *more;
        }
        if (std::string_view(c.name) == "none") {
            ASSERT_TRUE(more) << more.error().reason;
            EXPECT_EQ(read, kFixtureRows);
        } else {
            ASSERT_FALSE(more);
            EXPECT_EQ(more.error().code, ErrorCode::Changed);
            EXPECT_EQ(more.error().reason, "the database changed while it was read");
        }
    }
}

// Reads every row of `table`: the count, or the error that stopped the scan.
Result<std::size_t> countRows(const jet::JetDatabase& db, const std::string& table)
{
    auto rows = db.openRows(table);
    if (!rows)
        return rows.error();
    std::vector<Value> row;
    std::size_t count = 0;
    while (true) {
        auto more = (*rows)->next(row);
        if (!more)
            return more.error();
        if (!*more)
            return count;
        ++count;
    }
}

// A file cut short (an interrupted copy) is damage, never a short table: cut
// at every page boundary and in the middle of every page, each table reads
// whole or fails, and a scan that loses pages names what it lost.
TEST(BadFile, ACutFileNeverReadsAsShortTables)
{
    using namespace tools::jetwriter;
    TempDir dir;
    const fs::path whole = dir.path() / "whole.mdb";
    {
        auto w = JetWriter::create();
        ASSERT_TRUE(w.ok());
        // Every table before any row: the writer's rule.
        for (const char* name : {"Albums", "Tracks"})
            ASSERT_TRUE((*w)->addTable(name, {{"ID", ColumnType::Long}, {"Title", ColumnType::Text, 60}}).ok());
        for (const char* name : {"Albums", "Tracks"})
            for (int id = 1; id <= 600; ++id)
                ASSERT_TRUE(
                    (*w)->addRow(name, {Value::longInt(id), Value::text(std::string(name) + " " + std::to_string(id))})
                        .ok());
        ASSERT_TRUE((*w)->write(whole.string(), "", Overwrite::Replace).ok());
    }
    auto full = jet::JetDatabase::open(whole.string(), "");
    ASSERT_TRUE(full) << full.error().reason;
    const std::size_t pageSize = (*full)->pageSize();
    const auto bytes = readAll(whole);
    const std::size_t pages = bytes.size() / pageSize;
    ASSERT_GT(pages, 20u);

    int scansThatFailed = 0;
    std::set<std::string> reasons;
    for (std::size_t cut = pageSize; cut < bytes.size(); cut += pageSize / 2) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        const fs::path p = dir.path() / "cut.mdb";
        {
            std::ofstream out(p, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(cut));
        }
        auto db = jet::JetDatabase::open(p.string(), "");
        if (!db)
            continue;  // the catalog itself is cut: refused at once
        for (const char* table : {"Albums", "Tracks"}) {
            const auto count = countRows(**db, table);
            if (count) {
                EXPECT_EQ(*count, 600u) << table << ": a short table read as if whole";
                continue;
            }
            ++scansThatFailed;
            EXPECT_EQ(count.error().code, ErrorCode::Damaged) << count.error().reason;
            EXPECT_NE(count.error().reason.find(table), std::string::npos) << count.error().reason;
            reasons.insert(count.error().reason.substr(0, count.error().reason.find(" lists page")));
        }
    }
    EXPECT_GT(scansThatFailed, 10);
    // The page map is read first: pages it lists beyond the end fail the scan.
    EXPECT_TRUE(reasons.count("table 'Tracks': the usage map")) << ::testing::PrintToString(reasons);
}

// Rows lost to the page map (a data page that names another table as its
// owner) fail the scan at its end, with the table and both counts.
TEST(BadFile, AScanThatFindsFewerRowsThanTheDefinitionFails)
{
    TempDir dir;
    const fs::path p = dir.path() / "notes.mdb";
    writeDamagedNotes(p, MemoDamage::DataPageDisowned);
    auto db = jet::JetDatabase::open(p.string(), "");
    ASSERT_TRUE(db) << db.error().reason;
    const auto count = countRows(**db, "Notes");
    ASSERT_FALSE(count);
    EXPECT_EQ(count.error().code, ErrorCode::Damaged);
    EXPECT_EQ(count.error().reason, "table Notes holds 5 rows by its definition, but only 0 could be read");
    // The same through the stored-bytes path the dump takes.
    auto stored = (*db)->openStoredRows("Notes");
    ASSERT_TRUE(stored);
    const auto more = (*stored)->nextStored();
    ASSERT_FALSE(more);
    EXPECT_EQ(more.error().reason, count.error().reason);
}

// Mutated and truncated copies of every real file: each one either reads or
// fails with a reason. (Crashes and hangs fail the test run itself.)
TEST(BadFile, MutatedCopiesNeverCrash)
{
    TempDir dir;
    const std::pair<const char*, const char*> sources[] = {
        {"real/jackcess-testV1997.mdb", ""},
        {"real/jackcess-overflowTestV1997.mdb", ""},
        {"real/jackcess-testUnicodeCompV2003.mdb", ""},
        {"real/mdbreader-V2000-with-password.mdb", "password"},
        {"independent/jet3-cp932-types.mdb", "ぱすワード"},
        {"real/jackcessencrypt-db97-enc.mdb", ""},
    };
    // PORUTOMU_MUTANTS raises the count for a longer local campaign.
    const char* env = std::getenv("PORUTOMU_MUTANTS");
    const int perFile = env ? std::max(1, std::atoi(env)) : 60;
    std::mt19937 rng(env ? static_cast<unsigned>(std::time(nullptr)) : 20261213u);
    int opened = 0, refused = 0;
    for (const auto& [rel, password] : sources) {
        const auto original = readAll(testData(rel));
        ASSERT_FALSE(original.empty()) << rel;
        for (int i = 0; i < perFile; ++i) {
            auto copy = original;
            if (i % 4 == 0) {
                copy.resize(std::uniform_int_distribution<std::size_t>(0, copy.size())(rng));
            } else {
                const int flips = 1 + i % 16;
                // Most structure lives in the first pages; aim half the hits there.
                const std::size_t span = (i % 2) ? std::min<std::size_t>(copy.size(), 8 * 4096) : copy.size();
                for (int k = 0; k < flips; ++k)
                    copy[std::uniform_int_distribution<std::size_t>(0, span - 1)(rng)] =
                        static_cast<unsigned char>(rng());
            }
            const fs::path p = dir.path() / "mutant.mdb";
            writeAll(p, copy);
            const auto read = readEverything(p, password);
            if (!read) {
                ++refused;
                EXPECT_FALSE(read.error().reason.empty()) << rel << " mutant " << i;
            } else {
                ++opened;
            }
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(opened, 0);
    RecordProperty("opened", opened);
    RecordProperty("refused", refused);
}

TEST(ReadOnly, WorksOnAWriteProtectedFileAndLeavesNoTrace)
{
    if (geteuid() == 0)
        GTEST_LOG_(INFO)
            << "running as root: permission bits do not stop root, but the check of what is written still holds";
    TempDir dir;
    const fs::path db = dir.path() / "ZUMRA.mdb";
    fs::copy_file(testData("independent/jet3-cp932-types.mdb"), db);
    fs::permissions(db, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const auto before = readAll(db);
    struct stat st0 {};
    ASSERT_EQ(stat(db.c_str(), &st0), 0);
    const auto names0 = listing(dir.path());

    const auto read = readEverything(db, "ぱすワード");
    EXPECT_TRUE(read) << read.error().reason;

    struct stat st1 {};
    ASSERT_EQ(stat(db.c_str(), &st1), 0);
    EXPECT_EQ(readAll(db), before);
    EXPECT_EQ(st0.st_mtim.tv_sec, st1.st_mtim.tv_sec);
    EXPECT_EQ(st0.st_mtim.tv_nsec, st1.st_mtim.tv_nsec);
    EXPECT_EQ(listing(dir.path()), names0);
}
