// The password off the process list: the argument area is wiped in memory
// and the running programs show only their name; both are non-dumpable.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"

extern char** environ;

using namespace porutomu::app;

namespace {

// Arguments laid out as the kernel lays them out: one block, each string
// after the previous one's terminator.
struct ArgumentBlock {
    explicit ArgumentBlock(const std::vector<std::string>& args)
    {
        for (const auto& a : args) {
            offsets.push_back(bytes.size());
            bytes.insert(bytes.end(), a.begin(), a.end());
            bytes.push_back('\0');
        }
        for (std::size_t o : offsets)
            argv.push_back(bytes.data() + o);
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(offsets.size()); }
    std::vector<char> bytes;
    std::vector<std::size_t> offsets;
    std::vector<char*> argv;
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    return text;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings(extraEnv);
    for (char** e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    std::vector<char*> envp;
    envp.reserve(envStrings.size() + 1);
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

void stop(pid_t pid)
{
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Waits until `done` holds for the process's cmdline, or about 30 seconds.
template <typename Pred>
std::string waitForCmdline(pid_t pid, Pred done)
{
    std::string cmdline;
    for (int i = 0; i < 600; ++i) {
        cmdline = readFile("/proc/" + std::to_string(pid) + "/cmdline");
        if (done(cmdline))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return cmdline;
}

const std::string kReport = std::string(PORUTOMU_BINARY_DIR) + "/app/porutomu-report";

}  // namespace

TEST(ScrubArguments, WipesEveryArgumentButTheProgramName)
{
    struct Case {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{"/usr/bin/porutomu-report", "zumra"}, "zumra"},
        {{"porutomu-report", "two", "words", ""}, "two words "},
        {{"porutomu-report", "-style", "x;Data Source=/x"}, "-style x;Data Source=/x"},
        {{"porutomu-report", "ぱすワード"}, "ぱすワード"},
    };
    for (const auto& c : cases) {
        ArgumentBlock block(c.args);
        const std::size_t nameEnd = block.offsets[1];  // argv[0] and its terminator
        EXPECT_EQ(takeArgumentText(block.argc(), block.argv.data()), c.text);
        const std::string name(block.bytes.data());
        EXPECT_EQ(name, c.args[0]);
        // Everything after argv[0] is NUL but the area's last byte, which
        // tells Linux to report the command line only up to argv[0]'s end.
        for (std::size_t i = nameEnd; i + 1 < block.bytes.size(); ++i)
            EXPECT_EQ(block.bytes[i], '\0') << c.text << " at " << i;
        EXPECT_NE(block.bytes.back(), '\0') << c.text;
    }

    // Without arguments nothing is touched.
    ArgumentBlock alone({"porutomu-report"});
    scrubArguments(alone.argc(), alone.argv.data());
    EXPECT_EQ(alone.bytes.back(), '\0');
}

TEST(ScrubArguments, ArgumentsNotInOneBlockAreWipedInPlaceOnly)
{
    std::string name = "prog", first = "sec", second = "ret";
    char* argv[] = {name.data(), first.data(), second.data(), nullptr};
    scrubArguments(3, argv);
    EXPECT_EQ(name, "prog");
    EXPECT_EQ(first, std::string(3, '\0'));
    EXPECT_EQ(second, std::string(3, '\0'));
    // No byte past the strings is written: their terminators stay.
    EXPECT_EQ(first.c_str()[3], '\0');
    EXPECT_EQ(second.c_str()[3], '\0');
}

TEST(RunningProgram, ShowsOnlyItsNameOnceStarted)
{
    const std::string password = "Sec;ret pass";
    const pid_t pid = spawn({kReport, "Sec;ret", "pass"}, {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_GT(pid, 0);
    const std::string expected = kReport + std::string(1, '\0');
    const std::string cmdline = waitForCmdline(pid, [&](const std::string& c) { return c == expected; });
    // The process is still there (a window program waits for its user).
    EXPECT_EQ(::kill(pid, 0), 0);
    stop(pid);
    EXPECT_EQ(cmdline, expected);
    EXPECT_EQ(cmdline.find("Sec;ret"), std::string::npos);
}

TEST(RunningProgram, IsNotDumpable)
{
    // Only a process owned by another user shows it: the kernel hands a
    // non-dumpable process's /proc files to root.
    if (::getuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run the program as another user";
    const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    auto ownerOfProc = [](pid_t pid) {
        struct stat st {};
        return ::stat(("/proc/" + std::to_string(pid) + "/status").c_str(), &st) == 0 ? st.st_uid : ~0u;
    };

    // A dumpable program run the same way keeps its own user on /proc.
    auto control = asNobody;
    control.insert(control.end(), {"/bin/sleep", "30"});
    const pid_t sleeper = spawn(control, {});
    ASSERT_GT(sleeper, 0);
    waitForCmdline(sleeper, [](const std::string& c) { return c.rfind("/bin/sleep", 0) == 0; });
    EXPECT_EQ(ownerOfProc(sleeper), 65534u);
    stop(sleeper);

    auto report = asNobody;
    report.insert(report.end(), {kReport, "pw"});
    const pid_t pid = spawn(report, {"QT_QPA_PLATFORM=offscreen", "HOME=/tmp"});
    ASSERT_GT(pid, 0);
    // Once the arguments are wiped, start-up has passed the point where the
    // program makes itself non-dumpable.
    waitForCmdline(pid, [&](const std::string& c) { return c == kReport + std::string(1, '\0'); });
    EXPECT_EQ(ownerOfProc(pid), 0u);
    stop(pid);
}
