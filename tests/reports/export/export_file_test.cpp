// Where exports write: the database is never an output, a file appears
// whole or not at all, "-" is standard output, a failed write is named, and
// PNG page files go by report and page. The output files themselves (links,
// pipes, devices, permissions, temporary names, signals) are tested in
// tests/platform.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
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

TEST(ExportFile, TheDatabaseIsNeverAnOutput)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("ZUMRA.mdb");
    writeFile(db, "database bytes");
    for (OutputFormat format : {OutputFormat::Pdf, OutputFormat::Csv, OutputFormat::Text}) {
        ExportTarget target{db.toStdString(), db.toStdString(), false};
        const ExportStatus st = exportReport(format, diaryDefinition(), diary(3), target);
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.failure().problem, ExportProblem::IsDatabase);
        EXPECT_EQ(englishMessage(st.failure()), db.toStdString() + " is the database itself; choose another output");
    }
    EXPECT_EQ(readAll(db), "database bytes");
    EXPECT_EQ(filesIn(dir.path()), QStringList({"ZUMRA.mdb"}));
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

    // Complete: replaced.
    ASSERT_TRUE(exportReport(OutputFormat::Text, diaryDefinition(), diary(2), target).ok());
    EXPECT_NE(readAll(out).find("タイトル2"), std::string::npos);
    EXPECT_EQ(filesIn(dir.path()), QStringList({"日記.txt"}));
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
