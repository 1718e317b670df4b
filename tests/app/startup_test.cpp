/*
 * Tests startUp, which builds the connection string from the password and the program's directory,
 * checks the database by setting the string, opening, beginning and committing a transaction and
 * closing, and only then fills the report list. FakeConnection records each call in order and
 * fails at one named step. ListSink collects whatever startUp writes to the list, so the tests can
 * see which steps ran and whether the list was touched. The last test runs the same sequence over
 * the real data environment through EnvironmentConnection.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/environment_connection.h"
#include "app/startup.h"
#include "data/connection_string.h"
#include "platform/program_directory.h"

using namespace porutomu;
using namespace porutomu::app;
using namespace porutomu::platform;

namespace {

// Records every call; fails the named step.
class FakeConnection : public StartupConnection {
public:
    // An empty failAt never equals a step name, so the default connection succeeds at every step.
    explicit FakeConnection(std::string failAt = {}) : m_failAt(std::move(failAt)) {}
    data::Status setConnectionString(const std::string& text) override
    {
        // The text is stored before the step result, so the string can be inspected even when set
        // fails.
        connectionString = text;
        return step("set");
    }
    data::Status open() override { return step("open"); }
    data::Status beginTrans() override { return step("begin"); }
    data::Status commitTrans() override { return step("commit"); }
    data::Status close() override { return step("close"); }

    std::vector<std::string> calls;
    std::string connectionString;

private:
    // The call is recorded before any failure, so the failing step is always the last entry in
    // calls.
    data::Status step(const char* name)
    {
        calls.emplace_back(name);
        // The tests check only that startUp stops, not which error code it receives.
        if (m_failAt == name)
            return data::makeError(data::ErrorCode::NotFound, "failed at " + m_failAt);
        return {};
    }
    std::string m_failAt;
};

// Takes the place of the report combo box: entries collects the items added, and text holds the
// last current text set.
class ListSink : public ReportListSink {
public:
    void addEntry(std::string_view entry) override { entries.emplace_back(entry); }
    void setText(std::string_view t) override { text = t; }
    std::vector<std::string> entries;
    std::string text;
};

}  // namespace

TEST(Startup, SuccessFillsTheListAfterTheConnectionCheck)
{
    FakeConnection conn;
    ListSink list;
    auto outcome = startUp(
        "ぱすワード", "/opt/zumra/porutomu-report", [&] { return &conn; }, list);
    EXPECT_TRUE(outcome.listFilled) << outcome.stoppedAt;
    // The full check runs in this order, and close follows commit.
    EXPECT_EQ(conn.calls, (std::vector<std::string>{"set", "open", "begin", "commit", "close"}));
    // module1() holds the directory that startUp cut from the executable path.
    EXPECT_EQ(module1().programDirectory, "/opt/zumra");
    EXPECT_EQ(
        list.entries,
        (std::vector<std::string>{"音楽コレクション", "収録曲", "住所", "宛名ラベル", "日記", "スケジュール", "メモ"}));
    // The first list entry becomes the current text.
    EXPECT_EQ(list.text, "音楽コレクション");
    // The string names our provider, the file beside the program and the password.
    auto settings = data::readConnectionSettings(conn.connectionString);
    ASSERT_TRUE(settings) << settings.error().reason;
    EXPECT_EQ(settings->dataSource, "/opt/zumra/ZUMRA.mdb");
    EXPECT_EQ(settings->databasePassword, "ぱすワード");
    EXPECT_EQ(settings->provider, data::ProviderKind::Jet351);
}

TEST(Startup, AnyFailureStopsSilentlyWithAnEmptyList)
{
    // Each step fails in turn; calls.back() equal to it shows that no later step ran, and the list
    // keeps no entries and empty text.
    for (const char* failAt : {"set", "open", "begin", "commit", "close"}) {
        FakeConnection conn(failAt);
        ListSink list;
        auto outcome = startUp(
            "", "/p/prog", [&] { return &conn; }, list);
        EXPECT_FALSE(outcome.listFilled) << failAt;
        EXPECT_EQ(conn.calls.back(), failAt) << "no step runs after the failing one";
        EXPECT_TRUE(list.entries.empty());
        EXPECT_EQ(list.text, "");
    }
    ListSink list;
    // A provider that returns null also stops start-up with the list untouched.
    auto outcome = startUp(
        "", "/p/prog", [] { return static_cast<StartupConnection*>(nullptr); }, list);
    EXPECT_FALSE(outcome.listFilled);
    EXPECT_TRUE(list.entries.empty());
}

// Without the program's full path (deeper than the system will say) start-up
// stops before any connection string exists: never the current folder's or
// the root's ZUMRA.mdb.
TEST(Startup, UnknownProgramFolderOpensNothing)
{
    for (const char* path : {"", "porutomu-report"}) {
        FakeConnection conn;
        ListSink list;
        auto outcome = startUp(
            "", path, [&] { return &conn; }, list);
        EXPECT_FALSE(outcome.listFilled) << path;
        // stoppedAt names the step, and neither a connection call nor a connection string is made.
        EXPECT_EQ(outcome.stoppedAt, "program directory") << path;
        EXPECT_TRUE(conn.calls.empty()) << path;
        EXPECT_TRUE(conn.connectionString.empty()) << path;
    }
}

TEST(Startup, PasswordsCannotRedirectTheConnection)
{
    // Each password holds blanks, quotes, semicolons or equals signs; reading the string back must
    // give the password whole, the file beside the program and the expected provider.
    for (const char* password :
         {"", "-style x", "x;Data Source=/etc/passwd;Provider=y", " a b ", "\"quoted'", ";;=="}) {
        FakeConnection conn;
        ListSink list;
        startUp(
            password, "/home/u/bin/porutomu-report", [&] { return &conn; }, list);
        auto settings = data::readConnectionSettings(conn.connectionString);
        ASSERT_TRUE(settings) << password << ": " << settings.error().reason;
        EXPECT_EQ(settings->databasePassword, password);
        EXPECT_EQ(settings->dataSource, "/home/u/bin/ZUMRA.mdb") << password;
        EXPECT_EQ(settings->provider, data::ProviderKind::Jet351) << password;
    }
}

// Start-up over the real data environment and a real file beside a pretend
// executable: the list is filled only when the database opens.
TEST(Startup, AgainstTheDataEnvironment)
{
    namespace fs = std::filesystem;
    // A copy of this sample file placed beside the pretend executable is the file startUp should
    // find.
    const fs::path source = fs::path(PORUTOMU_TESTDATA) / "independent/jet3-cp932-types.mdb";
    ASSERT_TRUE(fs::exists(source));
    const fs::path dir = fs::temp_directory_path() / ("porutomu-startup-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(source, dir / "ZUMRA.mdb", fs::copy_options::overwrite_existing);
    // The damaged file is 8192 bytes, of which only the first 4096 are copied from the sample; the
    // rest stay zero.
    std::vector<unsigned char> damaged(8192, 0);
    {
        std::ifstream in(source, std::ios::binary);
        in.read(reinterpret_cast<char*>(damaged.data()), 4096);  // header only: no catalog
    }
    fs::create_directories(dir / "damaged");
    std::ofstream(dir / "damaged/ZUMRA.mdb", std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));

    struct Case {
        const char* name;
        fs::path exe;
        const char* password;
        bool filled;
    } cases[] = {
        {"right password", dir / "porutomu-report", "ぱすワード", true},
        {"wrong password", dir / "porutomu-report", "ぱすわーど", false},
        {"no password", dir / "porutomu-report", "", false},
        {"missing file", dir / "nowhere" / "porutomu-report", "ぱすワード", false},
        {"damaged file", dir / "damaged" / "porutomu-report", "ぱすワード", false},
    };
    for (const auto& c : cases) {
        data::environment::DataEnvironment env;
        std::unique_ptr<EnvironmentConnection> adapter;
        // Wraps connection 1 of this case's environment in an adapter that the outer unique_ptr
        // keeps alive, since startUp receives only a raw pointer.
        ConnectionProvider provider = [&]() -> StartupConnection* {
            auto conn = env.connection(1);
            if (!conn)
                return nullptr;
            adapter = std::make_unique<EnvironmentConnection>(**conn);
            return adapter.get();
        };
        ListSink list;
        auto outcome = startUp(c.password, c.exe.string(), provider, list);
        EXPECT_EQ(outcome.listFilled, c.filled)
            << c.name << ": stopped at " << outcome.stoppedAt << " " << outcome.reason;
        // Seven entries when filled, the same list as in the first test.
        EXPECT_EQ(list.entries.size(), c.filled ? 7u : 0u) << c.name;
        // The check leaves the connection closed, holding the runtime string.
        auto conn = env.connection(1);
        ASSERT_TRUE(conn);
        EXPECT_FALSE((*conn)->isOpen()) << c.name;
        // The set step ran in every case, failures included, so the string stays on the
        // connection.
        EXPECT_NE((*conn)->connectionString().find("Data Source="), std::string::npos);
    }
    fs::remove_all(dir);
}
