// The report request end to end in the offscreen main window, over the
// sample database: report windows are made once, refilled, and stay apart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/app_icon.h"
#include "app/rform1.h"
#include "app/window_request.h"
#include "data/connection_string.h"
#include "reports/model/definitions.h"
#include "reports/window/report_document.h"
#include "request/request.h"
#include "tests/app/type_text.h"
#include "tools/sampledb/sample_db.h"

using namespace porutomu;
using namespace porutomu::app;
using porutomu::test::typeText;
namespace fs = std::filesystem;

namespace {

class RequestWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("porutomu-request-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_db = m_dir / "ZUMRA.mdb";
        ASSERT_TRUE(tools::sampledb::writeSampleDatabase(m_db.string(), tools::sampledb::kSamplePassword));
        auto conn = m_env.connection(1);
        ASSERT_TRUE(conn);
        ASSERT_TRUE((*conn)->setConnectionString(
            data::connectionStringForFile(tools::sampledb::kSamplePassword, m_db.string())));
        m_form = std::make_unique<RForm1>(RForm1::Handlers{
            {}, [this](RForm1& f) {
                request::runReportRequest(f.text1()->text().toStdString(), f.text2()->text().toStdString(),
                                          f.combo1()->currentText().toStdString(), m_target->target());
            }});
        m_target = std::make_unique<WindowRequestTarget>(m_env, m_windows, m_form.get());
        m_target->setRangeMessageHandler([this] { ++m_rangeMessages; });
        m_form->loadAndShow();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void press(const char* report, const char* from, const char* to)
    {
        m_form->combo1()->setEditText(QString::fromUtf8(report));
        m_form->text1()->setText(QString::fromUtf8(from));
        m_form->text2()->setText(QString::fromUtf8(to));
        QTest::mouseClick(m_form->printReportButton(), Qt::LeftButton);
    }

    reports::ReportWindow* windowOf(const char* report)
    {
        const auto* def = reports::findDefinition(report);
        return def ? m_windows.find(*def) : nullptr;
    }

    fs::path m_dir, m_db;
    data::environment::DataEnvironment m_env;
    reports::ReportWindows m_windows{appIcon()};
    std::unique_ptr<RForm1> m_form;
    std::unique_ptr<WindowRequestTarget> m_target;
    int m_rangeMessages = 0;
};

}  // namespace

TEST_F(RequestWindowTest, OutputOpensTheReportInItsOwnWindow)
{
    press("メモ", "1", "3");
    reports::ReportWindow* memo = windowOf("メモ");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->widget().isVisible());
    EXPECT_TRUE(m_form->isVisible()) << "the main window stays";
    auto rows = m_env.dataMember("メモ");
    ASSERT_TRUE(rows) << rows.error().reason;
    EXPECT_EQ(rows->rowCount(), 3u);
    EXPECT_EQ(m_rangeMessages, 0);

    // Again with another range: the same window object, refilled.
    press("メモ", "5", "5");
    EXPECT_EQ(windowOf("メモ"), memo);
    auto again = m_env.dataMember("メモ");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->rowCount(), 1u);

    // Another report: a window of its own; both stay open.
    press("日記", "1", "30");
    reports::ReportWindow* diary = windowOf("日記");
    ASSERT_NE(diary, nullptr);
    EXPECT_NE(diary, memo);
    EXPECT_TRUE(diary->widget().isVisible());
    EXPECT_TRUE(memo->widget().isVisible());
}

TEST_F(RequestWindowTest, RangeMessageAndUnknownReportsShowNothing)
{
    press("メモ", "abc", "3");
    press("メモ", "1", "");
    EXPECT_EQ(m_rangeMessages, 2);
    press("メモ ", "1", "3");  // a trailing blank: no such report
    press("", "1", "3");
    EXPECT_EQ(windowOf("メモ"), nullptr);
    EXPECT_EQ(m_rangeMessages, 2);
}

TEST_F(RequestWindowTest, ARejectedQueryStillShowsTheWindowWithAJapaneseExplanation)
{
    // 1,000 passes the range check but is not a number the SQL accepts: the
    // open fails silently, and bind, refresh and show still run.
    press("メモ", "1,000", "2");
    reports::ReportWindow* memo = windowOf("メモ");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->widget().isVisible());
    // In place of the pages: why, in Japanese, without the member's name.
    const QString text = memo->widget().failureText();
    EXPECT_TRUE(text.contains(QStringLiteral("読み込めませんでした"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("rsメモ"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("not open"))) << text.toStdString();

    // The same window with a range that reads: the pages are back.
    press("メモ", "1", "2");
    EXPECT_TRUE(memo->widget().failureText().isEmpty());
    EXPECT_GE(memo->document().pageCount(), 1);
}

TEST_F(RequestWindowTest, TheReportNameIsMatchedExactlyAsTyped)
{
    for (const char* entry : {"音楽コレクション", "収録曲", "住所", "宛名ラベル", "日記", "スケジュール", "メモ"})
        m_form->combo1()->addItem(QString::fromUtf8(entry));
    QComboBox* combo = m_form->combo1();
    EXPECT_EQ(combo->completer(), nullptr);

    // Typed as a user types: 宛 stays 宛, and 出力 opens nothing.
    combo->setFocus();
    combo->lineEdit()->clear();
    typeText(combo->lineEdit(), QStringLiteral("宛"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("宛"));
    QTest::mouseClick(m_form->printReportButton(), Qt::LeftButton);
    EXPECT_EQ(windowOf("宛名ラベル"), nullptr);

    // The whole list text runs its report.
    typeText(combo->lineEdit(), QStringLiteral("名ラベル"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("宛名ラベル"));
    QTest::mouseClick(m_form->printReportButton(), Qt::LeftButton);
    reports::ReportWindow* labels = windowOf("宛名ラベル");
    ASSERT_NE(labels, nullptr);
    EXPECT_TRUE(labels->widget().isVisible());
}

// The tracks report shows the albums of the range typed, each with its own
// tracks: albums past 10 included (the sample has 20, album 5 without tracks).
TEST_F(RequestWindowTest, TracksFollowTheTypedRange)
{
    struct Case {
        const char* from;
        const char* to;
        std::vector<std::int64_t> albums;
    } cases[] = {
        {"11", "20", {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {"1", "5", {1, 2, 3, 4}},
        {"19", "300", {19, 20}},
        {"7", "7", {7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        press("収録曲", c.from, c.to);
        reports::ReportWindow* tracks = windowOf("収録曲");
        ASSERT_NE(tracks, nullptr);
        const auto records = tracks->document().records();
        ASSERT_NE(records, nullptr) << tracks->widget().failureText().toStdString();
        const auto id = records->fieldIndex("アルバムID");
        ASSERT_TRUE(id);
        std::vector<std::int64_t> albums;
        for (std::size_t r = 0; r < records->recordCount(); ++r) {
            albums.push_back(records->value(r, *id).asInt());
            const reports::RecordList* kids = records->children(r, "収録曲");
            ASSERT_NE(kids, nullptr);
            EXPECT_GT(kids->recordCount(), 0u);
            const auto kidAlbum = kids->fieldIndex("アルバムID");
            ASSERT_TRUE(kidAlbum);
            for (std::size_t k = 0; k < kids->recordCount(); ++k)
                EXPECT_EQ(kids->value(k, *kidAlbum).asInt(), albums.back());
        }
        EXPECT_EQ(albums, c.albums);
    }
}

TEST(RangeMessageBox, PromptTitleIconAndButton)
{
    auto box = makeRangeMessageBox(nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("数値以外は入力できません"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("エラー"));
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_TRUE(box->isModal());
}
