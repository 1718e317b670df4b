// The report as files: PDF read back with poppler's pdftotext and pdffonts,
// PNG pages, and the --layout JSON Lines of porutomu-export.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <sstream>

#include "reports/export/export.h"
#include "reports/model/definitions.h"
#include "tests/reports/report_fixtures.h"
#include "tools/export/report_command.h"

namespace porutomu::reports {
namespace {

using namespace testing;
using data::Value;

// Runs `program` and waits up to 60 seconds; it returns stdout as UTF-8, or, on a timeout, crash
// or nonzero exit, a "<program failed: stderr>" marker that the callers' `contains` checks will
// not match and that shows up in their messages.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The first entry has a Japanese title and body; the second has an English title and a NULL first
// search key, which the layout test expects to come out with no lines.
std::vector<NotebookEntry> diaryEntries()
{
    NotebookEntry a = shortEntry(1);
    a.title = Value::text("雨の日曜日");
    a.body = Value::text("朝から雨。図書館で借りた本を一日かけて読み終えた。");
    NotebookEntry b = shortEntry(2);
    b.title = Value::text("Hiking trip");
    b.key1 = Value::null();
    return {a, b};
}

TEST(Output, PdfHasTheTextExtractableAndTheFontsEmbedded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("diary.pdf");
    const auto st = exportReport(OutputFormat::Pdf, diaryDefinition(), notebookRecords("日記", diaryEntries()),
                                 ExportTarget{pdf.toStdString(), {}, false});
    ASSERT_TRUE(st.ok()) << englishMessage(st.failure());

    // With "-", pdftotext writes to stdout; every caption and value, including the formatted date,
    // must be extractable.
    const QString text = run("pdftotext", {"-enc", "UTF-8", pdf, "-"});
    for (const char* expected : {"ID:", "日付:", "タイトル:", "検索キー１:", "検索キー２:", "日記:", "雨の日曜日",
                                 "Hiking trip", "図書館で借りた本を", "2000/01/09"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();

    // Every font in the file is embedded.
    const QString fonts = run("pdffonts", {pdf});
    // pdffonts prints two header lines before one row per font; `mid(2)` drops them.
    const QStringList rows = fonts.split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(rows.isEmpty()) << fonts.toStdString();
    for (const QString& row : rows) {
        const QStringList cols = row.split(' ', Qt::SkipEmptyParts);
        ASSERT_GE(cols.size(), 5);
        // The "emb" column is the fifth from the end (emb, sub, uni, object number, generation);
        // counting from the end keeps font names or types that contain spaces from shifting it.
        EXPECT_EQ(cols[cols.size() - 5], "yes") << "not embedded: " << row.toStdString();
    }
    const QString info = run("pdfinfo", {pdf});
    // pdfinfo must report one page of A4 size.
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\b"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:.*\\(A4\\)"))) << info.toStdString();
}

TEST(Output, PngPagesAreWrittenOnePerPage)
{
    QTemporaryDir dir;
    std::vector<NotebookEntry> entries;
    for (int i = 1; i <= 6; ++i)
        entries.push_back(shortEntry(i));
    ASSERT_TRUE(QDir(dir.path()).mkdir("png"));
    ExportControl control;
    // At 96 dpi an A4 page comes out as 794 by 1123 pixels.
    control.pngDpi = 96;
    ASSERT_TRUE(exportReport(OutputFormat::Png, memoDefinition(), notebookRecords("メモ", entries),
                             ExportTarget{dir.filePath("png").toStdString(), {}, false}, control)
                    .ok());
    const QStringList files = QDir(dir.filePath("png")).entryList({"*.png"}, QDir::Files, QDir::Name);
    // Files are named after the report with a four-digit page number from 1; six memo entries give
    // two pages.
    ASSERT_EQ(files, QStringList({"メモ-0001.png", "メモ-0002.png"}));
    QImage page(dir.filePath("png/メモ-0001.png"));
    EXPECT_EQ(page.size(), QSize(794, 1123));  // A4 at 96 dpi
    EXPECT_EQ(page.depth(), 1);                // black on white, one bit a pixel
    // Something dark was drawn inside the margins, nothing in the margin.
    bool inked = false, marginClean = true;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const bool dark = qGray(page.pixel(x, y)) < 128;
            // Only the left and top bands of 96 pixels, an inch at this resolution, are checked
            // for ink.
            if (dark && (x < 96 || y < 96))
                marginClean = false;
            inked = inked || dark;
        }
    EXPECT_TRUE(inked);
    EXPECT_TRUE(marginClean);
}

// Parses one JSON object per line; a bad line adds a failure and still pushes an empty object, so
// the indexes of later lines stay in place.
std::vector<QJsonObject> jsonLines(const std::string& text)
{
    std::vector<QJsonObject> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        QJsonParseError err;
        const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &err);
        EXPECT_EQ(err.error, QJsonParseError::NoError) << line;
        out.push_back(doc.object());
    }
    return out;
}

TEST(Output, LayoutJsonLinesDescribeEveryDrawnControl)
{
    const auto source = sourceWith("スケジュール", notebookRecords("スケジュール", diaryEntries()));
    tools::ReportCommandOptions options{"スケジュール", "1", "2", tools::ReportCommandOptions::Output::Layout, {},
                                        false,          {}};
    std::ostringstream out, err;
    ASSERT_EQ(tools::runReportCommand(options, source, out, err), 0) << err.str();

    const auto lines = jsonLines(out.str());
    // One page object plus twelve control objects for each of the two records.
    ASSERT_EQ(lines.size(), 1u + 2 * 12);
    // Compact JSON from a QJsonObject lists its keys sorted, so this checks the values only; the
    // raw first line below checks the key order.
    EXPECT_EQ(QJsonDocument(lines[0]).toJson(QJsonDocument::Compact),
              R"({"h":16838,"kind":"page","page":1,"w":11906})");
    // The page object's keys in their documented order.
    EXPECT_EQ(out.str().substr(0, out.str().find('\n')), R"({"kind":"page","page":1,"w":11906,"h":16838})");

    // The third control of the first record.
    const QJsonObject& date = lines[3];
    EXPECT_EQ(date["kind"].toString(), "text");
    EXPECT_EQ(date["page"].toInt(), 1);
    EXPECT_EQ(date["section"].toString(), "Section1");
    EXPECT_EQ(date["name"].toString(), "txt日付");
    // Positions are page positions in twips, with the 1440 margin included.
    EXPECT_EQ(date["x"].toInt(), 1440 + 2268);
    EXPECT_EQ(date["y"].toInt(), 1440 + 702 + 360 + 567);
    EXPECT_EQ(date["w"].toInt(), 2832);
    EXPECT_EQ(date["h"].toInt(), 240);
    // The date is shown in its long display form, leading space included.
    EXPECT_EQ(date["lines"].toArray(), QJsonArray({" 2000年 1月 9日 日曜日"}));
    const QJsonObject font = date["font"].toObject();
    EXPECT_EQ(font["face"].toString(), "ＭＳ Ｐゴシック");
    EXPECT_EQ(font["size"].toInt(), 9);
    EXPECT_EQ(font["weight"].toInt(), 400);
    EXPECT_FALSE(font["italic"].toBool(true));
    EXPECT_FALSE(font["underline"].toBool(true));

    const QJsonObject& label = lines[10];
    EXPECT_EQ(label["kind"].toString(), "label");
    EXPECT_EQ(label["name"].toString(), "Label5");
    EXPECT_EQ(label["lines"].toArray(), QJsonArray({"検索キー２:"}));
    // The second record's empty search key: a text with no lines.
    const QJsonObject& emptyKey = lines[12 + 7];
    EXPECT_EQ(emptyKey["name"].toString(), "txt検索キー１");
    // A NULL value gives a text item with an empty `lines` array, not a missing key.
    EXPECT_EQ(emptyKey["lines"].toArray(), QJsonArray());
}

TEST(Output, LayoutJsonOfAFrameHasNoLinesOrFont)
{
    // A label frame in the manner of an address label: a Shape, then a
    // label over it in a control font of its own.
    ReportDefinition def;
    def.name = "frame";
    def.dataMember = "m";
    def.font = diaryDefinition().font;
    Control frame;
    frame.kind = ControlKind::Shape;
    frame.name = "Shape1";
    frame.width = 6240;
    frame.height = 2268;
    Control mark;
    mark.kind = ControlKind::Label;
    mark.name = "Label1";
    mark.caption = "様";
    mark.left = 3402;
    mark.top = 1701;
    mark.width = 567;
    mark.height = 240;
    mark.font = Font{"ＭＳ ゴシック", 12, 400, false, false, false, 128};
    // Five sections; the report header has height 0, and only the detail band holds controls.
    def.sections = {{SectionKind::ReportHeader, "ReportHeader", 0, {}},
                    {SectionKind::PageHeader, "PageHeader", 360, {}},
                    {SectionKind::Detail, "Detail", 2694, {frame, mark}},
                    {SectionKind::PageFooter, "PageFooter", 360, {}},
                    {SectionKind::ReportFooter, "ReportFooter", 360, {}}};
    auto records = std::make_shared<MemoryRecordList>(std::vector<std::string>{"x"});
    // One empty record, so the detail band is laid out once.
    records->addRecord({});
    std::ostringstream out;
    ExportControl control;
    // Layout output goes to the stream in `control.layoutOut`; the target path is "-".
    control.layoutOut = &out;
    const auto written = exportReport(OutputFormat::Layout, def, records, ExportTarget{"-", {}, false}, control);
    ASSERT_TRUE(written.ok()) << englishMessage(written.failure());
    const auto lines = jsonLines(out.str());
    ASSERT_EQ(lines.size(), 3u);  // one page, the frame and the label
    EXPECT_EQ(lines[1]["kind"].toString(), "rect");
    // The top margin of 1440 plus the page header's 360; the report header of height 0 adds
    // nothing.
    EXPECT_EQ(lines[1]["y"].toInt(), 1440 + 360);  // the report header of height 0 takes nothing
    EXPECT_EQ(lines[1]["w"].toInt(), 6240);
    // A rect item has neither `lines` nor `font`.
    EXPECT_FALSE(lines[1].contains("lines"));
    EXPECT_FALSE(lines[1].contains("font"));
    // The label keeps its own control font rather than the report's font.
    EXPECT_EQ(lines[2]["font"].toObject()["face"].toString(), "ＭＳ ゴシック");
    EXPECT_EQ(lines[2]["font"].toObject()["size"].toInt(), 12);
}

TEST(Output, ReportCommandArgumentsAndExitCodes)
{
    using Output = tools::ReportCommandOptions::Output;
    struct Case {
        std::vector<std::string> args;
        bool ok;
        Output output;
        const char* path;
    };
    // Options may come before the report name, as in the `--png` case.
    const Case cases[] = {
        {{"日記", "1", "9", "--layout"}, true, Output::Layout, ""},
        {{"日記", "1", "9", "--pdf", "out.pdf"}, true, Output::Pdf, "out.pdf"},
        {{"--png", "pages", "メモ", "1", "9"}, true, Output::Png, "pages"},
        {{"日記", "1", "9"}, false, Output::Layout, ""},                            // no output
        {{"日記", "1", "9", "--layout", "--pdf", "x"}, false, Output::Layout, ""},  // two outputs
        {{"日記", "1", "--layout"}, false, Output::Layout, ""},                     // no TO
        {{"日記", "1", "9", "--pdf"}, false, Output::Layout, ""},                   // no path
        {{"日記", "1", "9", "--svg", "x"}, false, Output::Layout, ""},
    };
    for (const auto& c : cases) {
        auto parsed = tools::parseReportArguments(c.args);
        EXPECT_EQ(parsed.ok(), c.ok) << c.args.size();
        // Output and path are only checked when the parse succeeded as expected.
        if (parsed.ok() && c.ok) {
            EXPECT_EQ(parsed->output, c.output);
            EXPECT_EQ(parsed->path, c.path);
        }
    }

    // A source with no members at all.
    MemoryRecordSource empty;
    std::ostringstream out, err;
    tools::ReportCommandOptions unknown{"日記帳", "1", "2", Output::Layout, {}, false, {}};
    // An unknown report name exits with 2.
    EXPECT_EQ(tools::runReportCommand(unknown, empty, out, err), 2);
    tools::ReportCommandOptions noRows{"日記", "1", "2", Output::Layout, {}, false, {}};
    // A known report whose member cannot be read exits with 1, and the error names the report.
    EXPECT_EQ(tools::runReportCommand(noRows, empty, out, err), 1);  // the member cannot be read
    EXPECT_NE(err.str().find("日記"), std::string::npos);
    QTemporaryDir dir;
    tools::ReportCommandOptions badPath{
        "日記", "1", "2", Output::Pdf, dir.filePath("missing/folder/x.pdf").toStdString(), false, {}};
    const auto source = sourceWith("日記", notebookRecords("日記", diaryEntries()));
    // A PDF path in a folder that was never made also exits with 1.
    EXPECT_EQ(tools::runReportCommand(badPath, source, out, err), 1);
}

}  // namespace
}  // namespace porutomu::reports
