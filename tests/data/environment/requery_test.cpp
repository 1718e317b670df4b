// A report request opens a recordset and requeries it at once. Over a file
// that has not changed, the requery keeps the rows of the open instead of
// reading the table a second time; a file changed or replaced since it was
// opened is opened again, and one that changes while it is read fails the run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "data/connection_string.h"
#include "data/environment/data_environment.h"
#include "data/jet/database.h"
#include "tests/support/jetwriter_fixtures.h"

namespace porutomu::data::environment {
namespace {

constexpr std::string_view kPassword = "pw";

// The Jet database of a file, counting the table scans made through it.
class CountingSource final : public TableSource {
public:
    explicit CountingSource(std::shared_ptr<const TableSource> inner) : m_inner(std::move(inner)) {}

    std::vector<std::string> tableNames() const override { return m_inner->tableNames(); }
    Result<std::vector<ColumnInfo>> columns(std::string_view table) const override { return m_inner->columns(table); }
    Result<std::unique_ptr<RowReader>> openRows(std::string_view table) const override
    {
        ++scans;
        if (duringScan)
            duringScan();
        return m_inner->openRows(table);
    }
    std::optional<DataStamp> stamp() const override { return m_inner->stamp(); }

    mutable int scans = 0;
    std::function<void()> duringScan;  // runs as each scan starts

private:
    std::shared_ptr<const TableSource> m_inner;
};

class RequeryOfUnchangedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/porutomu-requery-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_file = m_dir + "/ZUMRA.mdb";
        auto st = test::fixtures::writeNullBesideEmptyText(m_file, kPassword);
        ASSERT_TRUE(st) << st.error().reason;
        // An mtime well in the past, so that a change below is always a different one.
        setModified(1'000'000'000);
        ASSERT_TRUE((*env.connection(1))->setConnectionString(runtimeConnectionString(std::string(kPassword), m_dir)));
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    void setModified(time_t seconds)
    {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, m_file.c_str(), times, 0), 0);
    }

    Recordset& memo() { return **env.recordset(1028); }

    // One report request: Close (its failure ignored), Source, Open, Requery.
    Status request(const std::string& sql)
    {
        (void)memo().close();
        if (auto st = memo().setSource(sql); !st)
            return st;
        if (auto st = memo().open(-1, -1, -1); !st)
            return st;
        return memo().requery(-1);
    }

    // The memo IDs and titles of the current rows.
    std::vector<std::string> shown()
    {
        auto member = env.dataMember("メモ");
        EXPECT_TRUE(member) << member.error().reason;
        std::vector<std::string> out;
        for (std::size_t r = 0; member && r < member->rowCount(); ++r) {
            std::string line;
            for (std::size_t f = 0; f < member->fieldNames().size(); ++f)
                line += describe(member->value(r, f)) + "|";
            out.push_back(line);
        }
        return out;
    }

    std::string m_dir;
    std::string m_file;
    std::shared_ptr<CountingSource> source;  // the one opened last
    int opens = 0;
    DataEnvironment env{
        [this](const std::string& path, const std::string& password) -> Result<std::shared_ptr<const TableSource>> {
            ++opens;
            auto db = jet::JetDatabase::open(path, password);
            if (!db)
                return db.error();
            source = std::make_shared<CountingSource>(std::shared_ptr<const TableSource>(std::move(*db)));
            return std::shared_ptr<const TableSource>(source);
        }};
};

TEST_F(RequeryOfUnchangedFile, ARequestScansOnceAndGetsTheRowsOfAFreshScan)
{
    ASSERT_TRUE(request("SELECT * FROM メモ帳 WHERE ID BETWEEN 1 AND 2"));
    EXPECT_EQ(source->scans, 1);
    const auto kept = shown();
    ASSERT_EQ(kept.size(), 2u);
    ASSERT_TRUE(memo().requery());
    EXPECT_EQ(source->scans, 1);

    // The same statement read anew gives the same rows.
    ASSERT_TRUE(memo().close());
    ASSERT_TRUE(memo().open());
    EXPECT_EQ(source->scans, 2);
    EXPECT_EQ(shown(), kept);

    // Another source is another statement: it is read.
    ASSERT_TRUE(request("SELECT * FROM メモ帳 WHERE ID BETWEEN 2 AND 2"));
    EXPECT_EQ(source->scans, 3);
    EXPECT_EQ(shown().size(), 1u);
}

TEST_F(RequeryOfUnchangedFile, AnyChangeOfTheFileReopensAndReadsItAgain)
{
    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    const std::vector<Case> cases = {
        {"modification time", [&] { setModified(1'100'000'000); }},
        {"size",
         [&] {
             // Grown by one page of zeros, the modification time put back.
             std::filesystem::resize_file(m_file, std::filesystem::file_size(m_file) + 4096);
             setModified(1'000'000'000);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        setModified(1'000'000'000);
        ASSERT_TRUE(request("SELECT * FROM メモ帳"));
        const int openedBefore = opens;
        const auto before = shown();
        c.apply();
        ASSERT_TRUE(memo().requery());
        EXPECT_EQ(opens, openedBefore + 1);
        EXPECT_EQ(source->scans, 1);
        EXPECT_EQ(shown(), before);
    }
}

TEST_F(RequeryOfUnchangedFile, AFileRewrittenDuringARequestFailsItAndTheNextOneReadsItAnew)
{
    ASSERT_TRUE(request("SELECT * FROM メモ帳"));  // opens the connection
    EXPECT_EQ(opens, 1);
    time_t modified = 1'200'000'000;
    source->duringScan = [&] { setModified(++modified); };
    const Status st = request("SELECT * FROM メモ帳");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().code, ErrorCode::Changed);
    EXPECT_EQ(st.error().reason, "the database changed while it was read");
    // The report bound to the member learns why it has no rows.
    EXPECT_EQ(env.dataMember("メモ").error().reason, "the database changed while it was read");

    // Quiet again: the next request opens the file as it is now and keeps its rows.
    source->duringScan = nullptr;
    ASSERT_TRUE(request("SELECT * FROM メモ帳"));
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(shown().size(), 2u);
    EXPECT_EQ(source->scans, 1);  // the requery kept the rows of the open
}

TEST_F(RequeryOfUnchangedFile, AFileReplacedByRenameBetweenRequestsShowsTheNewRows)
{
    ASSERT_TRUE(request("SELECT * FROM メモ帳"));
    ASSERT_EQ(shown().size(), 2u);
    // As rsync and downloads do: written aside, then renamed over the old one.
    const std::string aside = m_dir + "/.ZUMRA.mdb.partial";
    auto written = test::fixtures::writeEveryLength(aside, kPassword);
    ASSERT_TRUE(written) << written.error().reason;
    ASSERT_EQ(::rename(aside.c_str(), m_file.c_str()), 0);

    ASSERT_TRUE(request("SELECT * FROM メモ帳"));
    EXPECT_EQ(opens, 2);
    EXPECT_GT(shown().size(), 2u);

    // Gone altogether: the request fails rather than show the deleted file's rows.
    std::filesystem::remove(m_file);
    const Status gone = request("SELECT * FROM メモ帳");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, ErrorCode::NotFound);
}

TEST_F(RequeryOfUnchangedFile, ANewConnectionIsANewDatabase)
{
    ASSERT_TRUE(request("SELECT * FROM メモ帳"));
    const CountingSource* first = source.get();
    // Closing the connection closes the member; the next open reconnects.
    ASSERT_TRUE((*env.connection(1))->close());
    EXPECT_EQ(memo().requery().error().code, ErrorCode::State);
    ASSERT_TRUE(memo().open());
    ASSERT_NE(source.get(), first);
    EXPECT_EQ(source->scans, 1);
}

}  // namespace
}  // namespace porutomu::data::environment
