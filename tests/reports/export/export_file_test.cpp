// Where exports write: the database is never an output, files appear whole
// or not at all, "-" is standard output, a failed write is named, and PNG
// page files go by report and page. Pipes and devices are written as they
// are, never replaced; no temporary name outlives the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include "reports/export/export.h"
#include "reports/model/definitions.h"
#include "tests/reports/report_fixtures.h"

namespace porutomu::reports {
namespace {

using namespace testing;

std::string readAll(const QString& path)
{
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const QString& path, const std::string& text)
{
    std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary) << text;
}

std::shared_ptr<const RecordList> diary(int count)
{
    std::vector<NotebookEntry> list;
    for (int i = 1; i <= count; ++i)
        list.push_back(shortEntry(i));
    return notebookRecords("日記", list);
}

// Everything in the folder, hidden files (the temporaries) included.
QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

TEST(ExportFile, TheDatabaseIsNeverAnOutputWhateverLinkLeadsToIt)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("ZUMRA.mdb");
    writeFile(db, "database bytes");
    ASSERT_EQ(::symlink(QFile::encodeName(db).constData(), QFile::encodeName(dir.filePath("link.pdf")).constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(db).constData(), QFile::encodeName(dir.filePath("hard.csv")).constData()), 0);
    QDir(dir.path()).mkdir("sub");
    const struct {
        OutputFormat format;
        QString path;
    } cases[] = {
        {OutputFormat::Pdf, db},
        {OutputFormat::Pdf, dir.filePath("link.pdf")},
        {OutputFormat::Csv, dir.filePath("hard.csv")},
        {OutputFormat::Text, dir.filePath("sub/../ZUMRA.mdb")},
    };
    for (const auto& c : cases) {
        ExportTarget target{c.path.toStdString(), db.toStdString(), false};
        const ExportStatus st = exportReport(c.format, diaryDefinition(), diary(3), target);
        ASSERT_FALSE(st.ok()) << c.path.toStdString();
        EXPECT_EQ(st.failure().problem, ExportProblem::IsDatabase) << c.path.toStdString();
        EXPECT_NE(englishMessage(st.failure()).find(c.path.toStdString()), std::string::npos);
    }
    // Registered once for the whole program (the window's way), the same holds.
    protectFromExports(db.toStdString());
    ExportTarget target{dir.filePath("link.pdf").toStdString(), {}, false};
    EXPECT_EQ(exportReport(OutputFormat::Text, diaryDefinition(), diary(3), target).failure().problem,
              ExportProblem::IsDatabase);
    EXPECT_EQ(readAll(db), "database bytes");
    EXPECT_EQ(filesIn(dir.path()), QStringList({"ZUMRA.mdb", "hard.csv", "link.pdf"}));
}

TEST(ExportFile, AnExistingFileIsReplacedOnlyByACompleteOne)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("日記.txt");
    writeFile(out, "old");

    // The rows lack the report's fields: nothing is written.
    auto wrong = std::make_shared<MemoryRecordList>(std::vector<std::string>{"ID"});
    wrong->addRecord({data::Value::longInt(1)});
    ExportTarget target{out.toStdString(), {}, false};
    ExportStatus st = exportReport(OutputFormat::Text, diaryDefinition(), wrong, target);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.failure().problem, ExportProblem::Layout);
    EXPECT_EQ(readAll(out), "old");

    // Cancelled: the same.
    std::atomic<bool> cancel{true};
    ExportControl control;
    control.cancel = &cancel;
    st = exportReport(OutputFormat::Pdf, diaryDefinition(), diary(50),
                      ExportTarget{dir.filePath("c.pdf").toStdString(), {}, false}, control);
    EXPECT_EQ(st.failure().problem, ExportProblem::Cancelled);
    EXPECT_EQ(filesIn(dir.path()), QStringList({"日記.txt"}));

    // Complete: replaced, with the old file's permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), 0640), 0);
    ASSERT_TRUE(exportReport(OutputFormat::Text, diaryDefinition(), diary(2), target).ok());
    EXPECT_NE(readAll(out).find("タイトル2"), std::string::npos);
    struct stat s {};
    ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0640u);
    EXPECT_EQ(filesIn(dir.path()), QStringList({"日記.txt"}));

    // A folder that does not exist is not made.
    st = exportReport(OutputFormat::Csv, diaryDefinition(), diary(2),
                      ExportTarget{dir.filePath("no/such/x.csv").toStdString(), {}, false});
    EXPECT_EQ(st.failure().problem, ExportProblem::NoFolder);
    EXPECT_FALSE(QDir(dir.filePath("no")).exists());
}

TEST(ExportFile, DashIsStandardOutputAndAFailedWriteIsNamed)
{
    for (OutputFormat format : {OutputFormat::Pdf, OutputFormat::Csv, OutputFormat::Text}) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        QTemporaryDir dir;
        // The pipe is drained into a file afterwards; a report of two pages fits its buffer.
        ExportControl control;
        control.standardOutputFd = pipeFds[1];
        const ExportStatus st =
            exportReport(format, diaryDefinition(), diary(2), ExportTarget{"-", {}, false}, control);
        ::close(pipeFds[1]);
        ASSERT_TRUE(st.ok()) << englishMessage(st.failure());
        std::string got;
        char buf[4096];
        for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<std::size_t>(n));
        ::close(pipeFds[0]);
        if (format == OutputFormat::Pdf)
            EXPECT_EQ(got.substr(0, 4), "%PDF");
        else
            EXPECT_NE(got.find("タイトル2"), std::string::npos);
        EXPECT_TRUE(filesIn(dir.path()).isEmpty());
    }

    // A full disk: the write fails, and the message names where it went.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    ExportControl control;
    control.standardOutputFd = full;
    const ExportStatus st =
        exportReport(OutputFormat::Text, diaryDefinition(), diary(5), ExportTarget{"-", {}, false}, control);
    ::close(full);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.failure().problem, ExportProblem::CannotWrite);
    EXPECT_EQ(st.failure().systemError, ENOSPC);
    EXPECT_EQ(englishMessage(st.failure()), "cannot write standard output: No space left on device");
    EXPECT_EQ(japaneseMessage(st.failure()), QStringLiteral("標準出力に書き込めません: ディスクに空きがありません。"));

    // A PNG folder is never standard output.
    EXPECT_EQ(
        exportReport(OutputFormat::Png, diaryDefinition(), diary(1), ExportTarget{"-", {}, false}).failure().problem,
        ExportProblem::NoFolder);
}

TEST(ExportFile, PngPagesAreNamedByReportAndReplacedOnlyWhenAsked)
{
    EXPECT_EQ(pngFileName("日記", 1), "日記-0001.png");
    EXPECT_EQ(pngFileName("住所", 12345), "住所-12345.png");

    QTemporaryDir dir;
    writeFile(dir.filePath("メモ-0001.png"), "another report's page");
    writeFile(dir.filePath("日記-notes.png"), "not a page file");
    ExportTarget target{dir.path().toStdString(), {}, false};
    ExportControl control;
    control.pngDpi = 20;  // small images: the names are what matters
    ASSERT_TRUE(exportReport(OutputFormat::Png, diaryDefinition(), diary(8), target, control).ok());
    EXPECT_EQ(filesIn(dir.path()), QStringList({"メモ-0001.png", "日記-0001.png", "日記-0002.png", "日記-notes.png"}));
    EXPECT_EQ(existingPageFiles(dir.path().toStdString(), "日記").size(), 2u);

    // The pages are there now: refused without replacing, replaced with it.
    const ExportStatus again = exportReport(OutputFormat::Png, diaryDefinition(), diary(1), target, control);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.failure().problem, ExportProblem::FilesExist);
    EXPECT_EQ(again.failure().file, dir.filePath("日記-0001.png").toStdString());
    target.replacePageFiles = true;
    EXPECT_TRUE(exportReport(OutputFormat::Png, diaryDefinition(), diary(1), target, control).ok());
    EXPECT_EQ(readAll(dir.filePath("メモ-0001.png")), "another report's page");

    // The folder must exist; it is not made.
    target.path = dir.filePath("new/deeper").toStdString();
    EXPECT_EQ(exportReport(OutputFormat::Png, diaryDefinition(), diary(1), target, control).failure().problem,
              ExportProblem::NoFolder);
    EXPECT_FALSE(QDir(dir.filePath("new")).exists());
}

std::string encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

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
bool makeNode(const QString& path, mode_t mode, dev_t device, std::string& why)
{
    if (::mknod(encoded(path).c_str(), mode, device) != 0) {
        why = std::string("mknod: ") + std::strerror(errno);
        return false;
    }
    return true;
}

TEST(ExportFile, APipeOrADeviceIsWrittenAsItIsAndNeverReplaced)
{
    // A named pipe: its reader gets the report. The test holds the pipe open
    // at both ends, so the export's open does not wait and nothing here can
    // hang; the report fits the pipe's buffer.
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("pipe.csv");
        std::string why;
        ASSERT_TRUE(makeNode(fifo, S_IFIFO | 0640, 0, why)) << why;
        struct stat before {};
        ASSERT_EQ(::stat(encoded(fifo).c_str(), &before), 0);
        const int ends = ::open(encoded(fifo).c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(ends, 0);
        const ExportStatus st =
            exportReport(OutputFormat::Csv, diaryDefinition(), diary(3), ExportTarget{fifo.toStdString(), {}, false});
        const std::string received = drain(ends);  // until the pipe is empty (EAGAIN)
        ::close(ends);
        ASSERT_TRUE(st.ok()) << englishMessage(st.failure());
        EXPECT_NE(received.find("タイトル3"), std::string::npos) << received;
        struct stat after {};
        ASSERT_EQ(::lstat(encoded(fifo).c_str(), &after), 0);
        EXPECT_TRUE(S_ISFIFO(after.st_mode));
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(filesIn(dir.path()), QStringList({"pipe.csv"}));
    }
    // A character device: a null device of our own, in every format.
    QTemporaryDir dir;
    const QString null = dir.filePath("null");
    std::string why;
    if (!makeNode(null, S_IFCHR | 0666, ::makedev(1, 3), why))
        GTEST_SKIP() << "no device node can be made here: " << why;
    const int probe = ::open(encoded(null).c_str(), O_WRONLY);
    if (probe < 0)
        GTEST_SKIP() << "a device node here cannot be opened: " << std::strerror(errno);
    ::close(probe);
    struct stat before {};
    ASSERT_EQ(::stat(encoded(null).c_str(), &before), 0);
    for (OutputFormat format : {OutputFormat::Pdf, OutputFormat::Csv, OutputFormat::Text}) {
        const ExportStatus st =
            exportReport(format, diaryDefinition(), diary(3), ExportTarget{null.toStdString(), {}, false});
        EXPECT_TRUE(st.ok()) << englishMessage(st.failure());
        struct stat after {};
        ASSERT_EQ(::lstat(encoded(null).c_str(), &after), 0);
        EXPECT_TRUE(S_ISCHR(after.st_mode));
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    // Through a link, the same; the link stays a link.
    ASSERT_EQ(::symlink(encoded(null).c_str(), encoded(dir.filePath("link.pdf")).c_str()), 0);
    EXPECT_TRUE(exportReport(OutputFormat::Pdf, diaryDefinition(), diary(3),
                             ExportTarget{dir.filePath("link.pdf").toStdString(), {}, false})
                    .ok());
    struct stat link {};
    ASSERT_EQ(::lstat(encoded(dir.filePath("link.pdf")).c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(filesIn(dir.path()), QStringList({"link.pdf", "null"}));
}

TEST(ExportFile, AFolderABlockDeviceOrASocketIsRefusedAndLeftAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.pdf"));
    struct Case {
        QString path;
        const char* what;
    };
    std::vector<Case> cases{{dir.filePath("folder.pdf"), "a folder"}};
    std::string why;
    if (makeNode(dir.filePath("disk.csv"), S_IFBLK | 0600, ::makedev(7, 0), why))
        cases.push_back({dir.filePath("disk.csv"), "a block device"});
    else
        std::cerr << "no block device case: " << why << "\n";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = encoded(dir.filePath("socket.txt"));
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    cases.push_back({dir.filePath("socket.txt"), "a socket"});

    const QStringList was = filesIn(dir.path());
    for (const Case& c : cases) {
        struct stat before {};
        ASSERT_EQ(::lstat(encoded(c.path).c_str(), &before), 0);
        for (OutputFormat format : {OutputFormat::Pdf, OutputFormat::Csv}) {
            const ExportStatus st =
                exportReport(format, diaryDefinition(), diary(2), ExportTarget{c.path.toStdString(), {}, false});
            ASSERT_FALSE(st.ok()) << c.what;
            EXPECT_EQ(st.failure().problem, ExportProblem::NotAFile) << c.what;
            EXPECT_EQ(englishMessage(st.failure()),
                      "cannot write " + c.path.toStdString() + ": it is " + c.what +
                          "; choose a file, a pipe or a terminal");
        }
        struct stat after {};
        ASSERT_EQ(::lstat(encoded(c.path).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
    }
    ::close(sock);
    EXPECT_EQ(filesIn(dir.path()), was);
    EXPECT_EQ(japaneseMessage(ExportFailure{ExportProblem::NotAFile, "/dev/sda", 0, "a block device"}),
              QStringLiteral("「/dev/sda」に書き込めません: ブロックデバイスです。ファイルを選んでください。"));
}

// A link to standard output (/dev/fd/1; /dev/stdout is the same link, not
// used here so that a fault cannot replace the system's), a link of one's
// own to /proc/self/fd/1, and the same when the shell made standard output a
// file ("cmd >> log") all write to standard output as it was set up; none is
// replaced.
TEST(ExportFile, ALinkToStandardOutputWritesToIt)
{
    QTemporaryDir dir;
    const QString ownLink = dir.filePath("out.csv");
    ASSERT_EQ(::symlink("/proc/self/fd/1", encoded(ownLink).c_str()), 0);
    const QString log = dir.filePath("log.txt");
    writeFile(log, "earlier\n");

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::fflush(stdout);
    const int savedStdout = ::dup(1);
    ASSERT_GE(savedStdout, 0);
    // Nothing may print between here and the restore below: no assertions.
    ::dup2(pipeFds[1], 1);
    const ExportStatus toDevStdout =
        exportReport(OutputFormat::Csv, diaryDefinition(), diary(2), ExportTarget{"/dev/fd/1", {}, false});
    const ExportStatus toOwnLink =
        exportReport(OutputFormat::Text, diaryDefinition(), diary(3), ExportTarget{ownLink.toStdString(), {}, false});
    const int logFd = ::open(encoded(log).c_str(), O_WRONLY | O_APPEND);
    ::dup2(logFd, 1);
    const ExportStatus toLog =
        exportReport(OutputFormat::Csv, diaryDefinition(), diary(4), ExportTarget{ownLink.toStdString(), {}, false});
    ::dup2(savedStdout, 1);
    ::close(savedStdout);
    ::close(logFd);
    ::close(pipeFds[1]);
    const std::string piped = drain(pipeFds[0]);
    ::close(pipeFds[0]);

    ASSERT_TRUE(toDevStdout.ok()) << englishMessage(toDevStdout.failure());
    ASSERT_TRUE(toOwnLink.ok()) << englishMessage(toOwnLink.failure());
    ASSERT_TRUE(toLog.ok()) << englishMessage(toLog.failure());
    EXPECT_NE(piped.find("タイトル2"), std::string::npos);
    EXPECT_NE(piped.find("タイトル3"), std::string::npos);
    const std::string logged = readAll(log);
    EXPECT_EQ(logged.rfind("earlier\n", 0), 0u) << "appended, as the shell opened it";
    EXPECT_NE(logged.find("タイトル4"), std::string::npos);
    struct stat link {};
    ASSERT_EQ(::lstat(encoded(ownLink).c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(filesIn(dir.path()), QStringList({"log.txt", "out.csv"}));
}

// The temporary name is short whatever the output is called: a name of the
// longest length the file system allows (255 bytes) works, new or replaced.
TEST(ExportFile, ANameOfLegalLengthIsNeverMadeTooLongByItsTemporary)
{
    QTemporaryDir dir;
    QString name;
    for (int i = 0; i < 83; ++i)
        name += QStringLiteral("あ");
    name += QStringLiteral(".csv");
    ASSERT_EQ(QFile::encodeName(name).size(), 253);
    const QString out = dir.filePath(name);
    for (int count : {2, 3}) {
        const ExportStatus st = exportReport(OutputFormat::Csv, diaryDefinition(), diary(count),
                                             ExportTarget{out.toStdString(), {}, false});
        ASSERT_TRUE(st.ok()) << englishMessage(st.failure());
        EXPECT_NE(readAll(out).find("タイトル" + std::to_string(count)), std::string::npos);
        EXPECT_EQ(filesIn(dir.path()), QStringList({name}));
    }
}

// A child that makes an output file, writes into it, optionally finishes it
// (it then has a short hidden name until committed), says so on `ready`
// and waits to be ended.
[[noreturn]] void holdAnOutputFile(const std::string& path, bool finished, int ready)
{
    ExportFailure failure;
    auto file = OutputFile::create(path, {}, failure);
    const std::string block(1 << 20, 'x');
    const bool ok = file && file->write(block.data(), block.size()) && (!finished || file->finish());
    const char said = ok ? 'y' : 'n';
    if (::write(ready, &said, 1) != 1 || !ok)
        ::_exit(1);
    for (;;)
        ::pause();
}

TEST(ExportFile, AnExportEndedBySignalLeavesNoFile)
{
    const struct {
        int signal;
        bool finished;
    } cases[] = {{SIGINT, false}, {SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.finished ? ", finished" : ", being written"));
        QTemporaryDir dir;
        writeFile(dir.filePath("big.pdf"), "old");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            holdAnOutputFile(dir.filePath("big.pdf").toStdString(), c.finished, ready[1]);
        }
        ::close(ready[1]);
        char said = 0;
        const ssize_t n = ::read(ready[0], &said, 1);
        ::close(ready[0]);
        const QStringList during = filesIn(dir.path());
        ::kill(child, c.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_EQ(n, 1);
        ASSERT_EQ(said, 'y');
        if (c.finished) {
            // Named now, so the signal had something to remove.
            ASSERT_EQ(during.size(), 2) << during.join(' ').toStdString();
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
        EXPECT_EQ(filesIn(dir.path()), QStringList({"big.pdf"}));
        EXPECT_EQ(readAll(dir.filePath("big.pdf")), "old");
    }
}

// Standard output through its link (/dev/fd/1, as /dev/stdout) needs no
// rights in /proc or /dev: a user who is not root writes to it as well.
TEST(ExportFile, StandardOutputThroughItsLinkWorksForAUserWhoIsNotRoot)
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
        ExportFailure failure;
        auto file = OutputFile::create("/dev/fd/1", {}, failure);
        if (!file)
            ::_exit(10 + failure.systemError % 100);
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

TEST(ExportFile, EveryFormatIsListedOnceWithItsOption)
{
    std::vector<std::string_view> options;
    for (const OutputFormatInfo& f : outputFormats()) {
        EXPECT_EQ(&outputFormatInfo(f.format), &f);
        options.push_back(f.option);
    }
    EXPECT_EQ(options, (std::vector<std::string_view>{"--pdf", "--png", "--csv", "--text", "--layout"}));
}

}  // namespace
}  // namespace porutomu::reports
