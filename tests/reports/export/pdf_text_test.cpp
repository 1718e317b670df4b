// A PDF's text extracts as the characters drawn, also where the IPA faces
// draw two characters with one glyph (～ and 〜, — and ―, ¢ and ￠, ...),
// and its pages look as they did when drawn with the faces themselves.
#include <gtest/gtest.h>

#include <QFile>
#include <QPainterPath>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTextLayout>

#include "fonts/distinct_glyph_font.h"
#include "fonts/pdf_text_fonts.h"
#include "reports/export/export.h"
#include "reports/export/output.h"
#include "reports/paint/paint.h"
#include "tests/reports/report_fixtures.h"
#include "tests/support/process.h"

namespace porutomu::reports {
namespace {

using namespace testing;

// The characters the faces share glyphs for, with kana and kanji around.
const char* const kText = "～〜—―¢£¬￠￡￢かなカナ漢字ＡＢＣ123";

// Each case is one label in facesDefinition, and so one line of pdftotext output, in the order of
// kFaces; the extraction test uses the index to name the failing face.
struct FaceCase {
    const char* face;
    int weight;
};
// The same two faces appear at 400 and at 700, so both regular and bold glyphs are checked for
// each of them.
const FaceCase kFaces[] = {
    {"ＭＳ 明朝", 400},       {"ＭＳ ゴシック", 400}, {"ＭＳ Ｐ明朝", 400},
    {"ＭＳ Ｐゴシック", 400}, {"ＭＳ ゴシック", 700}, {"ＭＳ Ｐ明朝", 700},
};

// One label a face, one under the other, on a report of one record.
ReportDefinition facesDefinition(const std::string& text)
{
    ReportDefinition def;
    def.name = "文字";
    def.dataMember = "日記";
    Section detail;
    detail.kind = SectionKind::Detail;
    detail.name = "詳細";
    // Each label gets a 600-twip slot: 500 for the label and 100 of gap. Six faces give a detail
    // band of 3600.
    detail.height = 600 * static_cast<int>(std::size(kFaces));
    int top = 0;
    for (const FaceCase& f : kFaces) {
        Control c;
        c.kind = ControlKind::Label;
        // top / 600 is the slot index, so the names run label0, label1, … in drawing order and
        // never repeat.
        c.name = "label" + std::to_string(top / 600);
        c.top = top;
        c.width = 9000;
        c.height = 500;
        c.caption = text;
        c.font = Font{f.face, 14, f.weight};
        detail.controls.push_back(c);
        top += 600;
    }
    def.sections.push_back(detail);
    return def;
}

class PdfTextFixture : public ReportLayoutFixture {
protected:
    void SetUp() override
    {
        // Both poppler tools are needed: pdftotext for the extraction and pdftoppm for the raster
        // comparison. Under CI a missing tool is a failure rather than a skip, so these tests
        // cannot quietly stop running there.
        if (!test::haveProgram("pdftotext") || !test::haveProgram("pdftoppm")) {
            if (test::underCi())
                FAIL() << "poppler-utils are needed";
            GTEST_SKIP() << "no poppler-utils";
        }
    }
    // The report's PDF export into dir/name.
    QString exportPdf(const ReportDefinition& def, const QString& name)
    {
        const QString path = m_dir.filePath(name);
        // One record, shortEntry(1), prints the detail band once. The whole report then fits on a
        // single page.
        const auto written = exportReport(OutputFormat::Pdf, def, notebookRecords("日記", {shortEntry(1)}),
                                          ExportTarget{path.toStdString(), {}, false});
        // The failure is only reported here, and the path is returned anyway; a missing file then
        // shows up in the caller's checks.
        EXPECT_TRUE(written.ok()) << englishMessage(written.failure());
        return path;
    }
    // The same report painted with the faces themselves, as a printer gets
    // it, into a PDF in dir/name.
    QString paintWithOwnFaces(const ReportDefinition& def, const QString& name)
    {
        // The same one-record data as exportPdf, so both PDFs are built from the same laid-out
        // page.
        const auto pages = layout(def, notebookRecords("日記", {shortEntry(1)}));
        EXPECT_EQ(pages.size(), 1u);
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        const auto writer = makePdfWriter(*m_prepared, file);
        // TextFonts::AsStyled paints with the faces the report names; this PDF is the reference
        // the exported one is compared against.
        PagedPainting painting(*m_prepared, *writer, 1440, 1440, TextFonts::AsStyled);
        for (const DisplayPage& page : pages)
            EXPECT_TRUE(painting.add(page).ok());
        EXPECT_TRUE(painting.end().ok());
        return path;
    }
    // The first page rasterised by poppler, as a grey PGM.
    std::string raster(const QString& pdf, int dpi)
    {
        // The prefix is derived from the PDF's path, so the rasters of copied.pdf and own.pdf do
        // not overwrite each other. With -singlefile, pdftoppm writes prefix.pgm with no page
        // number, which is the file opened below.
        const std::string prefix = (pdf + "-page").toStdString();
        const auto r = test::runProcess(
            {"pdftoppm", "-r", std::to_string(dpi), "-gray", "-singlefile", pdf.toStdString(), prefix});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        QFile f(QString::fromStdString(prefix + ".pgm"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll().toStdString();
    }

    QTemporaryDir m_dir;
};

TEST_F(PdfTextFixture, TextExtractsAsDrawnInEveryFace)
{
    const QString pdf = exportPdf(facesDefinition(kText), "faces.pdf");
    // The trailing "-" sends the text to standard output, which the runner captures in r.out.
    const auto r = test::runProcess({"pdftotext", "-enc", "UTF-8", pdf.toStdString(), "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QStringList lines = QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts);
    // SkipEmptyParts drops the blank lines, but the form feed that pdftotext puts after each page
    // stays as a line of its own, so it is removed here.
    lines.removeAll(QStringLiteral("\f"));
    // One line per label: six faces must give exactly six lines.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(std::size(kFaces))) << r.out;
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].trimmed().toStdString(), kText) << kFaces[i].face << " " << kFaces[i].weight;
}

TEST_F(PdfTextFixture, PagesLookAsWithTheFacesThemselves)
{
    const ReportDefinition def = facesDefinition(kText);
    const QString copied = exportPdf(def, "copied.pdf");
    const QString own = paintWithOwnFaces(def, "own.pdf");
    // Same outlines at the same places: poppler draws the same pixels.
    for (const int dpi : {150, 600}) {
        SCOPED_TRACE(dpi);
        const std::string a = raster(copied, dpi);
        const std::string b = raster(own, dpi);
        // Equal sizes mean equal page dimensions. The size floor keeps two empty or truncated
        // files from passing as equal.
        ASSERT_EQ(a.size(), b.size());
        ASSERT_GT(a.size(), 1000u);
        std::size_t differing = 0;
        // The PGM header is compared as well. Any single grey value that differs fails the test.
        for (std::size_t i = 0; i < a.size(); ++i)
            differing += a[i] != b[i];
        EXPECT_EQ(differing, 0u);
    }
}

// The glyphs Qt shapes a text into with a face and with its copy.
QList<QGlyphRun> shaped(const QString& text, const QFont& font)
{
    // A single line with no width set holds the whole text. glyphRuns() splits runs by font, so
    // one run means no fallback face was used.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}

TEST_F(PdfTextFixture, TheCopiesShapeToTheSamePlacesAndOutlines)
{
    const QString text = QString::fromUtf8(kText);
    for (const FaceCase& f : kFaces) {
        SCOPED_TRACE(f.face);
        const int id = m_measurer.fontId(Font{f.face, 14, f.weight});
        const QFont own = m_measurer.qfont(id);
        // pdfTextFont gives the QFont of the copy, and pdfTextFace its family, or an empty family
        // and a reason when no copy can be made.
        const QFont copy = fonts::pdfTextFont(own);
        const fonts::PdfTextFace face = fonts::pdfTextFace(own);
        ASSERT_FALSE(face.family.isEmpty()) << face.reason;
        const auto a = shaped(text, own);
        const auto b = shaped(text, copy);
        ASSERT_EQ(a.size(), 1);
        ASSERT_EQ(b.size(), 1);
        EXPECT_EQ(b[0].rawFont().familyName(), face.family);
        // Equal positions mean the copy gives the same advances and spacing along the line.
        EXPECT_EQ(a[0].positions(), b[0].positions());
        const auto ga = a[0].glyphIndexes();
        const auto gb = b[0].glyphIndexes();
        ASSERT_EQ(ga.size(), gb.size());
        // Every character in kText is a single UTF-16 unit and maps to one glyph, so the glyph
        // count equals text.size().
        EXPECT_EQ(ga.size(), text.size());
        const QRawFont rawA = a[0].rawFont();
        const QRawFont rawB = b[0].rawFont();
        int copies = 0;
        for (qsizetype i = 0; i < ga.size(); ++i) {
            // Only the second character of each shared pair gets a new glyph index. That gives
            // five: ～ ― ￠ ￡ ￢. Their partners 〜 — ¢ £ ¬ keep the face's own glyphs.
            copies += ga[i] != gb[i];
            // Same outline and same advance for every glyph, so drawing with the copy looks the
            // same as drawing with the face.
            EXPECT_EQ(rawA.pathForGlyph(ga[i]), rawB.pathForGlyph(gb[i])) << i;
            EXPECT_EQ(rawA.advancesForGlyphIndexes({ga[i]}), rawB.advancesForGlyphIndexes({gb[i]})) << i;
        }
        EXPECT_EQ(copies, 5);  // ～ ― ￠ ￡ ￢
    }
}

TEST(PdfTextFonts, TheCopyLoadsStraightIntoFreeType)
{
    QFile file("/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf");
    if (!file.open(QIODevice::ReadOnly)) {
        if (test::underCi())
            FAIL() << "fonts-ipafont is needed";
        GTEST_SKIP() << "no IPA fonts";
    }
    const QByteArray bytes = file.readAll();
    // The font file's bytes go in together with the new family name and a second name; the result
    // holds the new font file in memory.
    const auto copy = fonts::makeDistinctGlyphFont(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()),
        "IPAMincho Loaded", "IPAMincho-Loaded");
    ASSERT_TRUE(copy.ok()) << copy.error().reason;
    // From memory, no font database or fontconfig involved.
    const QRawFont raw(
        QByteArray(reinterpret_cast<const char*>(copy->file.data()), static_cast<qsizetype>(copy->file.size())), 40);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), "IPAMincho Loaded");
    const QRawFont original(bytes, 40);
    // For each pair the first character keeps its glyph and the second gets a different one with
    // the same outline and advance. £ and ￡ are not in this list.
    for (const auto& [kept, copied] : {std::pair{u'〜', u'～'}, {u'—', u'―'}, {u'¢', u'￠'}, {u'¬', u'￢'}}) {
        const auto a = raw.glyphIndexesForString(QString(QChar(kept)) + QChar(copied));
        ASSERT_EQ(a.size(), 2);
        EXPECT_NE(a[0], a[1]);
        // The kept character's index is the one the unmodified font gives it, so only the copied
        // character is remapped.
        EXPECT_EQ(a[0], original.glyphIndexesForString(QString(QChar(kept)))[0]);
        EXPECT_EQ(raw.pathForGlyph(a[0]), raw.pathForGlyph(a[1]));
        EXPECT_EQ(raw.advancesForGlyphIndexes({a[0]}), raw.advancesForGlyphIndexes({a[1]}));
    }
}

TEST_F(PdfTextFixture, FacesThatCannotBeCopiedAreDrawnAsThey)
{
    // PostScript outlines (URW's Type 1 and CFF faces): no copy, and the PDF
    // is written as before.
    const QFont nimbus(QStringLiteral("Nimbus Sans"));
    // Nimbus Sans cannot be copied: the family comes back empty with a reason, and pdfTextFont
    // returns the font unchanged.
    const fonts::PdfTextFace face = fonts::pdfTextFace(nimbus);
    EXPECT_TRUE(face.family.isEmpty());
    EXPECT_FALSE(face.reason.empty());
    EXPECT_EQ(fonts::pdfTextFont(nimbus), nimbus);

    ReportDefinition def = facesDefinition("Plain text 42");
    // Only the first label switches to Nimbus Sans; the other five keep their faces from kFaces.
    def.sections[0].controls[0].font->face = "Nimbus Sans";
    const QString pdf = exportPdf(def, "nimbus.pdf");
    const auto r = test::runProcess({"pdftotext", "-enc", "UTF-8", pdf.toStdString(), "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A substring search, because the other five labels are in the extracted text too.
    EXPECT_NE(r.out.find("Plain text 42"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace porutomu::reports
