// Running every report, from the export tool and from the window, leaves the
// database file and its folder exactly as they were, works on a write-
// protected file in a write-protected folder, and shows the password nowhere.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <set>

#include "app/app_icon.h"
#include "app/environment_connection.h"
#include "app/rform1.h"
#include "app/startup.h"
#include "app/window_request.h"
#include "reports/model/definitions.h"
#include "reports/window/report_windows.h"
#include "request/request.h"
#include "tests/support/process.h"
#include "tools/sampledb/sample_db.h"

using namespace porutomu;
using namespace porutomu::app;
namespace fs = std::filesystem;

namespace {

// A password no report, caption or message would contain by chance.
constexpr const char* kPassword = "Sec;ret \"pw\"";

// Snapshot used to prove the database was left alone: content hash, modification time and the
// names in its folder.
struct FileState {
    QByteArray sha256;
    timespec mtime{};
    // File names only, so any extra file left beside the database, such as a lock file, shows up
    // as a difference.
    std::set<std::string> listing;
};

FileState stateOf(const fs::path& db)
{
    FileState s;
    QFile f(QString::fromStdString(db.string()));
    // If the file cannot be opened the hash stays empty, which expectUnchanged rejects for the
    // before state.
    if (f.open(QIODevice::ReadOnly))
        s.sha256 = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    struct stat st {};
    // The full timespec is kept so that nanosecond changes are caught, not just whole seconds.
    if (::stat(db.c_str(), &st) == 0)
        s.mtime = st.st_mtim;
    for (const auto& e : fs::directory_iterator(db.parent_path()))
        s.listing.insert(e.path().filename().string());
    return s;
}

void expectUnchanged(const FileState& before, const FileState& after)
{
    // Guards against two empty hashes comparing equal when the file was never readable.
    EXPECT_FALSE(before.sha256.isEmpty());
    EXPECT_EQ(before.sha256, after.sha256);
    EXPECT_EQ(before.mtime.tv_sec, after.mtime.tv_sec);
    EXPECT_EQ(before.mtime.tv_nsec, after.mtime.tv_nsec);
    EXPECT_EQ(before.listing, after.listing);
}

// Feeds the report list produced by startUp into the form's combo box.
class ComboSink final : public ReportListSink {
public:
    explicit ComboSink(QComboBox& c) : m_combo(c) {}
    // A string_view need not end in NUL, so the length is passed explicitly to fromUtf8.
    void addEntry(std::string_view t) override
    {
        m_combo.addItem(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
    }
    void setText(std::string_view t) override
    {
        m_combo.setEditText(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
    }

private:
    QComboBox& m_combo;
};

// Every text a person could read in the widget and its children.
QStringList visibleTexts(QWidget& w)
{
    // Every combo item is collected, not only the shown one, so a password in any list entry is
    // found.
    QStringList texts{w.windowTitle()};
    for (auto* l : w.findChildren<QLabel*>())
        texts << l->text();
    for (auto* e : w.findChildren<QLineEdit*>())
        texts << e->text();
    for (auto* b : w.findChildren<QAbstractButton*>())
        texts << b->text();
    for (auto* c : w.findChildren<QComboBox*>())
        for (int i = 0; i < c->count(); ++i)
            texts << c->itemText(i);
    return texts;
}

class NoTraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the folder name keeps concurrent runs of this test binary apart.
        m_dir = fs::temp_directory_path() / ("porutomu-notrace-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_db = m_dir / "ZUMRA.mdb";
        ASSERT_TRUE(tools::sampledb::writeSampleDatabase(m_db.string(), kPassword));
        // Write-protected file in a write-protected folder.
        fs::permissions(m_db, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // Read and execute but no write bits, so the folder can still be listed and entered.
        fs::permissions(m_dir,
                        fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
    }
    void TearDown() override
    {
        std::error_code ec;
        // The folder's write bit is restored first, since removing its entries needs it; the
        // error_code overloads keep cleanup from throwing.
        fs::permissions(m_dir, fs::perms::owner_all, ec);
        fs::remove_all(m_dir, ec);
    }
    fs::path m_dir, m_db;
};

}  // namespace

TEST_F(NoTraceTest, EveryReportThroughTheExportToolAndTheWindow)
{
    const FileState before = stateOf(m_db);
    const std::string tool = std::string(PORUTOMU_BINARY_DIR) + "/tools/export/porutomu-export";
    for (const auto& row : request::reportCatalogue()) {
        // The password reaches the tool over standard input with a trailing newline, never on its
        // command line; the offscreen platform lets the Qt-based tool run without a display.
        auto r = test::runProcess({tool, "report", std::string(row.listText), "1", "30", "--layout", "--db",
                                   m_db.string(), "--password-stdin"},
                                  {{"QT_QPA_PLATFORM", "offscreen"}}, std::string(kPassword) + "\n");
        EXPECT_EQ(r.exitCode, 0) << row.listText << ": " << r.err;
        EXPECT_GT(r.out.size(), 100u) << row.listText;
        EXPECT_EQ(r.out.find("Sec;ret"), std::string::npos);
        EXPECT_EQ(r.err.find("Sec;ret"), std::string::npos);
    }

    // The window, started as the program starts: start-up, then every report.
    data::environment::DataEnvironment env;
    reports::ReportWindows windows(appIcon());
    std::unique_ptr<WindowRequestTarget> target;
    // The adapter is owned out here so the StartupConnection pointer handed back to startUp stays
    // valid after the lambda returns.
    std::unique_ptr<EnvironmentConnection> adapter;
    // The first callback fills the list through the sink when the form loads; the second runs on
    // each print click and sends the form's fields as a report request.
    RForm1 form({[&](RForm1& f) {
                     ComboSink sink(*f.combo1());
                     auto outcome = startUp(
                         kPassword, (m_dir / "porutomu-report").string(),
                         [&]() -> StartupConnection* {
                             auto c = env.connection(1);
                             if (!c)
                                 return nullptr;
                             adapter = std::make_unique<EnvironmentConnection>(**c);
                             return adapter.get();
                         },
                         sink);
                     EXPECT_TRUE(outcome.listFilled) << outcome.stoppedAt << ": " << outcome.reason;
                 },
                 [&](RForm1& f) {
                     request::runReportRequest(f.text1()->text().toStdString(), f.text2()->text().toStdString(),
                                               f.combo1()->currentText().toStdString(), target->target());
                 }});
    // Created after the form because it needs the form's address; the print callback captures
    // target by reference, so it is set before any click.
    target = std::make_unique<WindowRequestTarget>(env, windows, &form);
    form.loadAndShow();
    ASSERT_EQ(form.combo1()->count(), 7);
    form.text2()->setText("30");
    // Each entry is put into the edit text, which the print callback reads through currentText,
    // and is then printed.
    for (int i = 0; i < form.combo1()->count(); ++i) {
        form.combo1()->setEditText(form.combo1()->itemText(i));
        QTest::mouseClick(form.printReportButton(), Qt::LeftButton);
    }
    for (const auto& row : request::reportCatalogue()) {
        const auto* def = reports::findDefinition(row.report);
        ASSERT_NE(def, nullptr);
        // Every catalogue report must have a window open after the clicks, and none may show the
        // password.
        reports::ReportWindow* w = windows.find(*def);
        ASSERT_NE(w, nullptr) << row.report;
        EXPECT_TRUE(w->widget().isVisible()) << row.report;
        for (const QString& t : visibleTexts(w->widget()))
            EXPECT_FALSE(t.contains(QStringLiteral("Sec;ret"))) << row.report;
    }
    for (const QString& t : visibleTexts(form))
        EXPECT_FALSE(t.contains(QStringLiteral("Sec;ret")));
    // The connection shows its string without the password once opened.
    auto conn = env.connection(1);
    ASSERT_TRUE(conn);
    EXPECT_TRUE((*conn)->isOpen());
    // After opening, the connection string the connection reports must no longer hold the
    // password.
    EXPECT_EQ((*conn)->connectionString().find("Sec;ret"), std::string::npos) << (*conn)->connectionString();

    // The export runs and the window run together must leave the hash, time and folder listing as
    // they were.
    expectUnchanged(before, stateOf(m_db));
}
