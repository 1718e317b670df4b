// Output files on the real file system: a protected file is never one, a
// file appears whole or not at all and keeps its permissions, pipes and
// devices are written as they are and never replaced, a folder, a block
// device or a socket is refused and left alone, a link to standard output
// writes to it, and no temporary name outlives the process.
#include "platform/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "platform/protected_files.h"
#include "tests/support/temp_dir.h"

namespace porutomu::platform {
namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Everything in the folder, hidden files (the temporaries) included, sorted.
std::vector<std::string> filesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using Names = std::vector<std::string>;

// `text` written to `path` and put in place; the error when that fails.
bool writeThrough(const std::string& path, const std::string& text, OutputError& error,
                  const std::string& protectedFile = {})
{
    auto file = OutputFile::create(path, protectedFile, error);
    if (!file)
        return false;
    if (!file->write(text.data(), text.size()) || !file->commit()) {
        error = file->error();
        return false;
    }
    return true;
}

// Everything that can be read from `fd` until its writers close it (or, not
// blocking, until it is empty).
std::string drain(int fd)
{
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<std::size_t>(n));
    return got;
}

// A special file made with mknod; false (and a reason) where this system or
// user may not make or open one.
bool makeNode(const std::string& path, mode_t mode, dev_t device, std::string& why)
{
    if (::mknod(path.c_str(), mode, device) != 0) {
        why = std::string("mknod: ") + std::strerror(errno);
        return false;
    }
    return true;
}

TEST(OutputFile, AProtectedFileIsNeverWrittenWhateverLinkLeadsToIt)
{
    test::TempDir dir;
    const std::string db = dir.file("ZUMRA.mdb");
    writeFile(db, "database bytes");
    ASSERT_EQ(::symlink(db.c_str(), dir.file("link.pdf").c_str()), 0);
    ASSERT_EQ(::link(db.c_str(), dir.file("hard.csv").c_str()), 0);
    fs::create_directory(dir.path() / "sub");
    for (const std::string& path : {db, dir.file("link.pdf"), dir.file("hard.csv"), dir.file("sub/../ZUMRA.mdb")}) {
        OutputError error;
        EXPECT_FALSE(OutputFile::create(path, db, error)) << path;
        EXPECT_EQ(error.problem, OutputProblem::IsProtected) << path;
    }
    // Registered once for the whole program (the window's way), the same holds.
    protectFromExports(db);
    OutputError error;
    EXPECT_FALSE(writeThrough(dir.file("link.pdf"), "report", error));
    EXPECT_EQ(error.problem, OutputProblem::IsProtected);
    EXPECT_EQ(readAll(db), "database bytes");
    EXPECT_EQ(filesIn(dir.path()), (Names{"ZUMRA.mdb", "hard.csv", "link.pdf", "sub"}));
}

TEST(OutputFile, AnExistingFileIsReplacedOnlyByACommittedOneAndKeepsItsPermissions)
{
    test::TempDir dir;
    const std::string out = dir.file("日記.txt");
    writeFile(out, "old");
    ASSERT_EQ(::chmod(out.c_str(), 0640), 0);

    // Written and finished but dropped before commit: nothing changes.
    {
        OutputError error;
        auto file = OutputFile::create(out, {}, error);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write("new", 3));
        ASSERT_TRUE(file->finish());
    }
    EXPECT_EQ(readAll(out), "old");
    EXPECT_EQ(filesIn(dir.path()), (Names{"日記.txt"}));

    // Committed: replaced, with the old file's permissions.
    OutputError error;
    ASSERT_TRUE(writeThrough(out, "new", error));
    EXPECT_EQ(readAll(out), "new");
    struct stat s {};
    ASSERT_EQ(::stat(out.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0640u);
    EXPECT_EQ(filesIn(dir.path()), (Names{"日記.txt"}));

    // A folder that does not exist is named, and not made.
    EXPECT_FALSE(OutputFile::create(dir.file("no/such/x.csv"), {}, error));
    EXPECT_EQ(error.problem, OutputProblem::NoFolder);
    EXPECT_EQ(error.folder, dir.file("no/such"));
    EXPECT_FALSE(fs::exists(dir.path() / "no"));
}

TEST(OutputFile, APipeOrADeviceIsWrittenAsItIsAndNeverReplaced)
{
    // A named pipe: its reader gets the text. The test holds the pipe open
    // at both ends, so the open does not wait and nothing here can hang; the
    // text fits the pipe's buffer.
    {
        test::TempDir dir;
        const std::string fifo = dir.file("pipe.csv");
        std::string why;
        ASSERT_TRUE(makeNode(fifo, S_IFIFO | 0640, 0, why)) << why;
        struct stat before {};
        ASSERT_EQ(::stat(fifo.c_str(), &before), 0);
        const int ends = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(ends, 0);
        OutputError error;
        const bool written = writeThrough(fifo, "行1,行2\r\n", error);
        const std::string received = drain(ends);  // until the pipe is empty (EAGAIN)
        ::close(ends);
        ASSERT_TRUE(written) << std::strerror(error.systemError);
        EXPECT_EQ(received, "行1,行2\r\n");
        struct stat after {};
        ASSERT_EQ(::lstat(fifo.c_str(), &after), 0);
        EXPECT_TRUE(S_ISFIFO(after.st_mode));
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(filesIn(dir.path()), (Names{"pipe.csv"}));
    }
    // A character device: a null device of our own.
    test::TempDir dir;
    const std::string null = dir.file("null");
    std::string why;
    if (!makeNode(null, S_IFCHR | 0666, ::makedev(1, 3), why))
        GTEST_SKIP() << "no device node can be made here: " << why;
    const int probe = ::open(null.c_str(), O_WRONLY);
    if (probe < 0)
        GTEST_SKIP() << "a device node here cannot be opened: " << std::strerror(errno);
    ::close(probe);
    struct stat before {};
    ASSERT_EQ(::stat(null.c_str(), &before), 0);
    OutputError error;
    EXPECT_TRUE(writeThrough(null, std::string(200000, 'x'), error)) << std::strerror(error.systemError);
    struct stat after {};
    ASSERT_EQ(::lstat(null.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // Through a link, the same; the link stays a link.
    ASSERT_EQ(::symlink(null.c_str(), dir.file("link.pdf").c_str()), 0);
    EXPECT_TRUE(writeThrough(dir.file("link.pdf"), "%PDF", error));
    struct stat link {};
    ASSERT_EQ(::lstat(dir.file("link.pdf").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(filesIn(dir.path()), (Names{"link.pdf", "null"}));
}

TEST(OutputFile, AFolderABlockDeviceOrASocketIsRefusedAndLeftAlone)
{
    test::TempDir dir;
    fs::create_directory(dir.path() / "folder.pdf");
    struct Case {
        std::string path;
        DestinationKind kind;
    };
    std::vector<Case> cases{{dir.file("folder.pdf"), DestinationKind::Folder}};
    std::string why;
    if (makeNode(dir.file("disk.csv"), S_IFBLK | 0600, ::makedev(7, 0), why))
        cases.push_back({dir.file("disk.csv"), DestinationKind::BlockDevice});
    else
        std::cerr << "no block device case: " << why << "\n";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir.file("socket.txt");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    cases.push_back({socketPath, DestinationKind::Socket});

    const Names was = filesIn(dir.path());
    for (const Case& c : cases) {
        struct stat before {};
        ASSERT_EQ(::lstat(c.path.c_str(), &before), 0);
        OutputError error;
        EXPECT_FALSE(OutputFile::create(c.path, {}, error)) << c.path;
        EXPECT_EQ(error.problem, OutputProblem::NotAFile) << c.path;
        EXPECT_EQ(error.kind, c.kind) << c.path;
        struct stat after {};
        ASSERT_EQ(::lstat(c.path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.path;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.path;
    }
    ::close(sock);
    EXPECT_EQ(filesIn(dir.path()), was);
}

// A link to standard output (/dev/fd/1; /dev/stdout is the same link, not
// used here so that a fault cannot replace the system's), a link of one's
// own to /proc/self/fd/1, and the same when the shell made standard output a
// file ("cmd >> log") all write to standard output as it was set up; none is
// replaced.
TEST(OutputFile, ALinkToStandardOutputWritesToIt)
{
    test::TempDir dir;
    const std::string ownLink = dir.file("out.csv");
    ASSERT_EQ(::symlink("/proc/self/fd/1", ownLink.c_str()), 0);
    const std::string log = dir.file("log.txt");
    writeFile(log, "earlier\n");

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::fflush(stdout);
    const int savedStdout = ::dup(1);
    ASSERT_GE(savedStdout, 0);
    // Nothing may print between here and the restore below: no assertions.
    ::dup2(pipeFds[1], 1);
    OutputError toDevStdout, toOwnLink, toLog;
    const bool devStdoutOk = writeThrough("/dev/fd/1", "行2\n", toDevStdout);
    const bool ownLinkOk = writeThrough(ownLink, "行3\n", toOwnLink);
    const int logFd = ::open(log.c_str(), O_WRONLY | O_APPEND);
    ::dup2(logFd, 1);
    const bool logOk = writeThrough(ownLink, "行4\n", toLog);
    ::dup2(savedStdout, 1);
    ::close(savedStdout);
    ::close(logFd);
    ::close(pipeFds[1]);
    const std::string piped = drain(pipeFds[0]);
    ::close(pipeFds[0]);

    ASSERT_TRUE(devStdoutOk) << std::strerror(toDevStdout.systemError);
    ASSERT_TRUE(ownLinkOk) << std::strerror(toOwnLink.systemError);
    ASSERT_TRUE(logOk) << std::strerror(toLog.systemError);
    EXPECT_EQ(piped, "行2\n行3\n");
    EXPECT_EQ(readAll(log), "earlier\n行4\n") << "appended, as the shell opened it";
    struct stat link {};
    ASSERT_EQ(::lstat(ownLink.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(filesIn(dir.path()), (Names{"log.txt", "out.csv"}));
}

// The temporary name is short whatever the output is called: a name of the
// longest length the file system allows (255 bytes) works, new or replaced.
TEST(OutputFile, ANameOfLegalLengthIsNeverMadeTooLongByItsTemporary)
{
    test::TempDir dir;
    std::string name;
    for (int i = 0; i < 83; ++i)
        name += "あ";
    name += ".csv";
    ASSERT_EQ(name.size(), 253u);
    const std::string out = dir.file(name);
    for (const std::string text : {"first", "second"}) {
        OutputError error;
        ASSERT_TRUE(writeThrough(out, text, error)) << std::strerror(error.systemError);
        EXPECT_EQ(readAll(out), text);
        EXPECT_EQ(filesIn(dir.path()), (Names{name}));
    }
}

// A child that makes an output file, writes into it, optionally finishes it
// (it then has a short hidden name until committed), says so on `ready`
// and waits to be ended.
[[noreturn]] void holdAnOutputFile(const std::string& path, bool finished, int ready)
{
    OutputError error;
    auto file = OutputFile::create(path, {}, error);
    const std::string block(1 << 20, 'x');
    const bool ok = file && file->write(block.data(), block.size()) && (!finished || file->finish());
    const char said = ok ? 'y' : 'n';
    if (::write(ready, &said, 1) != 1 || !ok)
        ::_exit(1);
    for (;;)
        ::pause();
}

TEST(OutputFile, AnOutputEndedBySignalLeavesNoFile)
{
    const struct {
        int signal;
        bool finished;
    } cases[] = {{SIGINT, false}, {SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.finished ? ", finished" : ", being written"));
        test::TempDir dir;
        writeFile(dir.file("big.pdf"), "old");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            holdAnOutputFile(dir.file("big.pdf"), c.finished, ready[1]);
        }
        ::close(ready[1]);
        char said = 0;
        const ssize_t n = ::read(ready[0], &said, 1);
        ::close(ready[0]);
        const Names during = filesIn(dir.path());
        ::kill(child, c.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_EQ(n, 1);
        ASSERT_EQ(said, 'y');
        if (c.finished) {
            // Named now, so the signal had something to remove.
            ASSERT_EQ(during.size(), 2u);
            EXPECT_EQ(during[0].rfind(".porutomu.", 0), 0u) << during[0];
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
        EXPECT_EQ(filesIn(dir.path()), (Names{"big.pdf"}));
        EXPECT_EQ(readAll(dir.file("big.pdf")), "old");
    }
}

// Standard output through its link (/dev/fd/1, as /dev/stdout) needs no
// rights in /proc or /dev: a user who is not root writes to it as well.
TEST(OutputFile, StandardOutputThroughItsLinkWorksForAUserWhoIsNotRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as the user it is already";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        OutputError error;
        auto file = OutputFile::create("/dev/fd/1", {}, error);
        if (!file)
            ::_exit(10 + error.systemError % 100);
        const std::string text = "行1\n";
        ::_exit(file->write(text.data(), text.size()) && file->commit() ? 0 : 3);
    }
    ::close(out[1]);
    const std::string got = drain(out[0]);
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(got, "行1\n");
}

}  // namespace
}  // namespace porutomu::platform
