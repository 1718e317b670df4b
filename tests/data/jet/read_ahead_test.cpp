// Pages are read ahead in runs. A file that shrinks or changes while it is
// read must still give an error (never a crash, never a short table reported
// as whole), and a new scan must see the file as it is now. An encrypted
// file's pages are decrypted in the runs, each exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "data/jet/database.h"
#include "tests/data/jet/test_files.h"
#include "tools/jetwriter/encrypt.h"
#include "tools/sampledb/sample_db.h"

using namespace porutomu;
using namespace porutomu::data;
using namespace porutomu::test;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kRows = 3000;
const std::string kPassword(tools::sampledb::kSamplePassword);
constexpr std::uint32_t kPageKey = 0x6B39DAC7u;

class ReadAhead : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        s_original = (s_dir->path() / "scaled.mdb").string();
        auto st = tools::sampledb::writeSampleDatabase(s_original, kPassword, kRows);
        ASSERT_TRUE(st) << st.error().reason;
        s_encrypted = (s_dir->path() / "encrypted.mdb").string();
        auto bytes = readAll(s_original);
        st = tools::jetwriter::encryptFileImage(bytes, kPageKey);
        ASSERT_TRUE(st) << st.error().reason;
        writeAll(s_encrypted, bytes);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        m_file = (s_dir->path() / "copy.mdb").string();
        fs::copy_file(s_original, m_file, fs::copy_options::overwrite_existing);
    }

    // Reads rows until the end or an error; counts the rows read.
    static Result<std::size_t> readRest(RowReader& reader, std::size_t& count)
    {
        std::vector<Value> row;
        while (true) {
            auto more = reader.next(row);
            if (!more)
                return more.error();
            if (!*more)
                return count;
            ++count;
        }
    }

    static inline TempDir* s_dir = nullptr;
    static inline std::string s_original;
    static inline std::string s_encrypted;  // the same file encrypted
    std::string m_file;
};

TEST_F(ReadAhead, EveryTableReadsWholeThroughTheRuns)
{
    auto db = jet::JetDatabase::open(m_file, kPassword);
    ASSERT_TRUE(db) << db.error().reason;
    // The notebooks hold memos on long-value pages between their data pages,
    // so data, long-value and overflow reads interleave.
    for (const auto& name : (*db)->tableNames()) {
        auto rows = (*db)->openRows(name);
        ASSERT_TRUE(rows) << name;
        std::size_t count = 0;
        auto end = readRest(**rows, count);
        ASSERT_TRUE(end) << name << ": " << end.error().reason;
        EXPECT_EQ(count, kRows) << name;
    }
}

TEST_F(ReadAhead, AFileTruncatedDuringAScanFailsTheScan)
{
    // Cut at several points after the first row: what was read ahead before
    // the cut may still be given, but a scan either gets every row or fails.
    int failed = 0;
    for (const std::string& original : {s_original, s_encrypted})
        for (const char* table : {"メモ帳", "個人住所録", "収録曲"}) {
            for (const double keep : {0.0, 0.3, 0.6, 0.9}) {
                SCOPED_TRACE(original + ": " + table + " cut to " + std::to_string(keep));
                fs::copy_file(original, m_file, fs::copy_options::overwrite_existing);
                auto db = jet::JetDatabase::open(m_file, kPassword);
                ASSERT_TRUE(db) << db.error().reason;
                auto rows = (*db)->openRows(table);
                ASSERT_TRUE(rows);
                std::vector<Value> row;
                auto firstRow = (*rows)->next(row);
                ASSERT_TRUE(firstRow && *firstRow);
                fs::resize_file(m_file,
                                static_cast<std::uintmax_t>(static_cast<double>(fs::file_size(original)) * keep));
                std::size_t count = 1;
                auto end = readRest(**rows, count);
                if (end) {
                    EXPECT_EQ(count, kRows) << "a truncated file read short as if whole";
                    continue;
                }
                ++failed;
                EXPECT_TRUE(end.error().code == ErrorCode::Io || end.error().code == ErrorCode::Damaged ||
                            end.error().code == ErrorCode::Changed)
                    << end.error().reason;
            }
        }
    EXPECT_GE(failed, 8);  // at least the cuts to nothing
}

// However the pages are asked for (in order, backwards, strided, at random,
// again and again, between scans), each reads as the plain file's page:
// decrypted once, never twice, never left encrypted.
TEST_F(ReadAhead, EncryptedPagesReadAsThePlainOnesInAnyOrder)
{
    const auto plain = readAll(s_original);
    auto file = jet::PageFile::open(s_encrypted);
    ASSERT_TRUE(file) << file.error().reason;
    constexpr std::uint32_t kPage = 2048;
    file->setPageSize(kPage);
    file->setCodec(jet::makeJetRc4Codec(kPageKey));
    const std::uint32_t count = file->pageCount();
    ASSERT_GT(count, 200u) << "more pages than the runs hold";

    std::vector<std::uint32_t> order;
    for (std::uint32_t p = 1; p < count; ++p)
        order.push_back(p);
    for (std::uint32_t p = count; p-- > 1;)
        order.push_back(p);
    for (std::uint32_t start = 1; start < 40; start += 7)
        for (std::uint32_t p = start; p < count; p += 37)
            order.push_back(p);
    std::mt19937 rng(20261213u);
    for (int i = 0; i < 2000; ++i)
        order.push_back(1 + static_cast<std::uint32_t>(rng() % (count - 1)));

    std::vector<std::uint8_t> page;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i % 500 == 0)
            file->forgetReadAhead();  // as each new scan does
        const std::uint32_t p = order[i];
        ASSERT_TRUE(file->readPage(p, page)) << "page " << p;
        if (!std::equal(page.begin(), page.end(), plain.begin() + static_cast<std::ptrdiff_t>(p) * kPage))
            ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << "of " << order.size() << " reads";
}

TEST_F(ReadAhead, ANewScanSeesTheFileAsItIsNow)
{
    auto db = jet::JetDatabase::open(m_file, kPassword);
    ASSERT_TRUE(db) << db.error().reason;
    // The last table is small: its pages fit in the runs the first scan reads.
    std::size_t count = 0;
    {
        auto rows = (*db)->openRows("収録曲");
        ASSERT_TRUE(rows);
        ASSERT_TRUE(readRest(**rows, count));
        ASSERT_EQ(count, kRows);
    }
    // Overwrite the second half of the file with zeros, in place: the same
    // file, the same size. The pages read ahead by the first scan must not
    // stand in for what the file holds now.
    {
        std::fstream f(m_file, std::ios::in | std::ios::out | std::ios::binary);
        const auto size = static_cast<std::streamoff>(fs::file_size(m_file));
        f.seekp(size / 2);
        const std::string zeros(static_cast<std::size_t>(size - size / 2), '\0');
        f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        ASSERT_TRUE(f.good());
    }
    auto rows = (*db)->openRows("収録曲");
    std::size_t again = 0;
    if (rows) {
        auto end = readRest(**rows, again);
        EXPECT_TRUE(!end || again < kRows) << "the old pages were read again";
    }
}

}  // namespace
