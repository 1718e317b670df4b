#include "reports/window/report_window.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "reports/output.h"
#include "reports/window/find_bar.h"
#include "reports/window/find_model.h"
#include "reports/window/page_view.h"
#include "reports/window/print.h"
#include "reports/window/report_document.h"
#include "reports/window/thumbnail_strip.h"

namespace porutomu::reports {
namespace {

constexpr int kCustomZoom = -3;

QString printFailureMessage(const QString& printer, const ExportFailure& failure)
{
    if (failure.problem == ExportProblem::Layout)
        return QStringLiteral("印刷できませんでした: レポートをレイアウトできませんでした。");
    if (!printer.isEmpty())
        return QStringLiteral("印刷できませんでした: プリンター「%1」に送れませんでした。").arg(printer);
    return QStringLiteral("印刷できませんでした: プリンターに送れませんでした。");
}

}  // namespace

ReportWindowWidget::ReportWindowWidget(ReportDocument& document, QWidget* parent)
    : QWidget(parent), m_document(document)
{
    m_view = new PageView(document, this);
    m_find = new FindModel(document, this);
    m_view->setFindModel(m_find);
    m_findBar = new FindBar(
        *m_find, [this] { return m_view->currentPage(); }, this);
    m_findBar->hide();
    m_thumbnails = new ThumbnailStrip(document, this);
    m_thumbnails->hide();
    auto* bar = new QToolBar(this);
    bar->setIconSize(QSize(16, 16));
    QStyle* st = style();

    auto add = [&](QStyle::StandardPixmap icon, const QString& text, auto slot, QKeySequence key = {}) {
        QAction* a = bar->addAction(st->standardIcon(icon), text);
        a->setToolTip(text);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(
        QStyle::SP_MediaSkipBackward, QStringLiteral("最初のページ"), [this] { m_view->goToPage(0); },
        QKeySequence(Qt::CTRL | Qt::Key_Home));
    add(
        QStyle::SP_MediaSeekBackward, QStringLiteral("前のページ"),
        [this] { m_view->goToPage(m_view->currentPage() - 1); }, QKeySequence(Qt::Key_PageUp));
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setRange(1, 1);
    m_pageBox->setAccessibleName(QStringLiteral("ページ番号"));
    m_pageBox->setKeyboardTracking(false);
    bar->addWidget(m_pageBox);
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setMinimumWidth(80);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_pageLabel);
    add(
        QStyle::SP_MediaSeekForward, QStringLiteral("次のページ"),
        [this] { m_view->goToPage(m_view->currentPage() + 1); }, QKeySequence(Qt::Key_PageDown));
    add(
        QStyle::SP_MediaSkipForward, QStringLiteral("最後のページ"),
        [this] { m_view->goToPage(m_document.pageCount() - 1); }, QKeySequence(Qt::CTRL | Qt::Key_End));
    bar->addSeparator();
    add(
        QStyle::SP_ArrowDown, QStringLiteral("縮小"), [this] { m_view->zoomOut(); }, QKeySequence::ZoomOut);
    m_zoomBox = new QComboBox(bar);
    for (int p : zoomPercentages())
        m_zoomBox->addItem(QStringLiteral("%1%").arg(p), p);
    m_zoomBox->addItem(QStringLiteral("幅に合わせる"), -1);
    m_zoomBox->addItem(QStringLiteral("ページ全体"), -2);
    m_zoomBox->addItem(QString(), kCustomZoom);
    bar->addWidget(m_zoomBox);
    add(
        QStyle::SP_ArrowUp, QStringLiteral("拡大"), [this] { m_view->zoomIn(); }, QKeySequence::ZoomIn);
    bar->addSeparator();
    add(
        QStyle::SP_FileDialogDetailedView, QStringLiteral("印刷"), [this] { print(); }, QKeySequence::Print);
    add(
        QStyle::SP_DialogSaveButton, QStringLiteral("PDF に書き出す"), [this] { exportPdf(); }, QKeySequence::Save);
    m_thumbnailsAction = add(
        QStyle::SP_FileDialogListView, QStringLiteral("サムネイル"), [this](bool on) { setThumbnailsVisible(on); },
        QKeySequence(Qt::CTRL | Qt::Key_T));
    m_thumbnailsAction->setCheckable(true);
    auto* exportMenu = new QMenu(this);
    exportMenu->addAction(QStringLiteral("PDF…"), this, [this] { exportAs(ExportKind::Pdf); });
    exportMenu->addAction(QStringLiteral("PNG (ページごと)…"), this, [this] { exportAs(ExportKind::Png); });
    exportMenu->addAction(QStringLiteral("CSV (レコード)…"), this, [this] { exportAs(ExportKind::Csv); });
    exportMenu->addAction(QStringLiteral("テキスト…"), this, [this] { exportAs(ExportKind::Text); });
    auto* exportButton = new QToolButton(bar);
    exportButton->setText(QStringLiteral("書き出し"));
    exportButton->setToolTip(QStringLiteral("書き出し"));
    exportButton->setMenu(exportMenu);
    exportButton->setPopupMode(QToolButton::InstantPopup);
    exportButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(exportButton);
    bar->addSeparator();
    add(
        QStyle::SP_FileDialogContentsView, QStringLiteral("検索"), [this] { openFind(); }, QKeySequence::Find);
    m_message = new QLabel(bar);
    bar->addWidget(m_message);
    // F3 steps to the next hit; with the find bar closed it opens the bar
    // on the last pattern.
    auto* nextHit = new QAction(this);
    nextHit->setShortcuts({QKeySequence(Qt::Key_F3)});
    nextHit->setShortcutContext(Qt::WindowShortcut);
    connect(nextHit, &QAction::triggered, this, [this] {
        if (m_findBar->isVisible())
            m_find->next();
        else
            openFind();
    });
    addAction(nextHit);
    auto* previousHit = new QAction(this);
    previousHit->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F3)});
    previousHit->setShortcutContext(Qt::WindowShortcut);
    connect(previousHit, &QAction::triggered, this, [this] { m_find->previous(); });
    addAction(previousHit);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_findBar);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_thumbnails);
    split->addWidget(m_view);
    split->setStretchFactor(1, 1);
    split->setCollapsible(1, false);
    layout->addWidget(split, 1);

    // Escape closes the find bar when it is open, else the window.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, [this] {
        if (m_findBar->isVisible())
            m_findBar->closeRequested();
        else
            close();
    });
    connect(m_findBar, &FindBar::closeRequested, this, [this] {
        m_findBar->hide();
        m_find->setPattern(QString());  // the highlights go with the bar
        m_view->setFocus();
    });
    connect(m_find, &FindModel::currentChanged, m_view, &PageView::showCurrentHit);
    connect(m_thumbnails, &ThumbnailStrip::pageClicked, m_view, &PageView::goToPage);
    connect(m_view, &PageView::currentPageChanged, m_thumbnails, &ThumbnailStrip::setCurrentPage);
    connect(&document, &ReportDocument::reset, m_thumbnails, &ThumbnailStrip::reset);
    connect(&document, &ReportDocument::pagesAdded, m_thumbnails, &ThumbnailStrip::pagesChanged);
    connect(m_find, &FindModel::hitsChanged, m_view->viewport(), qOverload<>(&QWidget::update));

    connect(m_pageBox, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
        if (v - 1 != m_view->currentPage())
            m_view->goToPage(v - 1);
    });
    connect(m_zoomBox, qOverload<int>(&QComboBox::activated), this, &ReportWindowWidget::zoomChosen);
    connect(m_view, &PageView::currentPageChanged, this, &ReportWindowWidget::updatePageControls);
    connect(m_view, &PageView::zoomChanged, this, [this](double zoom) {
        const int percent = static_cast<int>(std::lround(zoom * 100));
        int i = m_zoomBox->findData(percent);
        if (i < 0) {
            // A zoom between the steps (fit width, fit page): shown in the last entry.
            i = m_zoomBox->findData(kCustomZoom);
            m_zoomBox->setItemText(i, QStringLiteral("%1%").arg(percent));
        }
        m_zoomBox->setCurrentIndex(i);
    });
    connect(&document, &ReportDocument::reset, m_view, &PageView::pagesChanged);
    connect(&document, &ReportDocument::pagesAdded, m_view, &PageView::pagesChanged);
    connect(&document, &ReportDocument::reset, this, &ReportWindowWidget::updatePageControls);
    connect(&document, &ReportDocument::pagesAdded, this, &ReportWindowWidget::updatePageControls);
    connect(&document, &ReportDocument::finished, this, &ReportWindowWidget::updatePageControls);
    m_zoomBox->setCurrentIndex(m_zoomBox->findData(100));
    updatePageControls();
}

QString ReportWindowWidget::pageStatus() const
{
    const int total = m_document.pageCount();
    const int current = total == 0 ? 0 : m_view->currentPage() + 1;
    return QStringLiteral("%1 / %2%3")
        .arg(current)
        .arg(total)
        .arg(m_document.paginating() ? QStringLiteral("…") : QString());
}

void ReportWindowWidget::setThumbnailsVisible(bool visible)
{
    m_thumbnails->setVisible(visible);
    const QSignalBlocker block(m_thumbnailsAction);
    m_thumbnailsAction->setChecked(visible);
}

void ReportWindowWidget::openFind()
{
    const bool reopened = !m_findBar->isVisible() && !m_findBar->edit().text().isEmpty();
    m_findBar->open();
    if (reopened)
        m_findBar->searchNow();  // the last pattern, highlighted again
}

void ReportWindowWidget::updatePageControls()
{
    const int total = m_document.pageCount();
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setRange(total == 0 ? 0 : 1, std::max(total, 0));
    m_pageBox->setValue(total == 0 ? 0 : m_view->currentPage() + 1);
    m_pageLabel->setText(pageStatus());
    if (const auto& failure = m_document.failure())
        m_message->setText(QString::fromStdString(failure->reason));
    else
        m_message->clear();
}

void ReportWindowWidget::zoomChosen(int index)
{
    const int choice = m_zoomBox->itemData(index).toInt();
    if (choice == -1)
        m_view->fitWidth();
    else if (choice == -2)
        m_view->fitPage();
    else if (choice > 0)
        m_view->setZoom(choice / 100.0);
}

void ReportWindowWidget::print()
{
    if (jobRunning())
        return;
    if (m_document.failure()) {
        // Pages that stopped early would print a part of the report as if whole.
        QMessageBox::warning(this, QStringLiteral("印刷"),
                             QStringLiteral("このレポートは印刷できません: レポートをレイアウトできませんでした。"));
        return;
    }
    if (!m_document.records() || m_document.pageCount() == 0)
        return;
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    setUpPrinter(*m_printer);
    m_printer->setDocName(QString::fromStdString(m_document.prepared().definition().name));
    // While the window is still laying pages out the total is not known yet;
    // the range then reaches as far as a report can.
    const int total = m_document.paginating() ? 999999 : m_document.pageCount();
    QPrintDialog dialog(m_printer.get(), this);
    dialog.setMinMax(1, total);
    dialog.setFromTo(1, total);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCurrentPage |
                      QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted)
        return;
    int first = 1;
    int last = -1;
    if (m_printer->printRange() == QPrinter::PageRange) {
        first = m_printer->fromPage();
        last = m_printer->toPage();
    } else if (m_printer->printRange() == QPrinter::CurrentPage) {
        first = last = m_view->currentPage() + 1;
    }
    const ReportDefinition& def = m_document.prepared().definition();
    QPrinter* printer = m_printer.get();
    const QString where =
        m_printer->outputFileName().isEmpty() ? m_printer->printerName() : m_printer->outputFileName();
    startJob(
        QStringLiteral("印刷しています…"), where, true,
        [&def, records = m_document.records(), printer, first, last](const ExportControl& control) -> ExportStatus {
            const std::string file = printer->outputFileName().toStdString();
            // Pagination stops the print at the first failure; nothing is
            // printed as if it were the whole report.
            auto run = ReportRun::create(def, records);
            if (!run)
                return ExportFailure{ExportProblem::Layout, file, 0, run.error().reason};
            const auto st = printPages((*run)->prepared(), (*run)->pages(control, first, last), *printer);
            if (control.cancel && control.cancel->load()) {
                printer->abort();
                return ExportFailure{ExportProblem::Cancelled, file, 0, {}};
            }
            if (!st && st.error().code == data::ErrorCode::Io)
                return ExportFailure{ExportProblem::CannotWrite, file, 0, st.error().reason};
            if (!st)
                return ExportFailure{ExportProblem::Layout, file, 0, st.error().reason};
            return {};
        });
}

void ReportWindowWidget::exportPdf() { exportAs(ExportKind::Pdf); }

void ReportWindowWidget::exportAs(ExportKind kind)
{
    if (jobRunning())
        return;
    const OutputFormatInfo& info = outputFormatInfo(kind);
    const QString name = QString::fromStdString(m_document.prepared().definition().name);
    const QString title = QString::fromUtf8(info.title.data(), static_cast<int>(info.title.size()));
    const QString suffix = QString::fromUtf8(info.suffix.data(), static_cast<int>(info.suffix.size()));
    QString path;
    bool replace = false;
    if (info.folder) {
        path = QFileDialog::getExistingDirectory(this, QStringLiteral("%1 を書き出すフォルダー").arg(title));
        if (path.isEmpty())
            return;
        const auto existing = existingPageFiles(path.toStdString(), name.toStdString());
        if (!existing.empty()) {
            const auto answer = QMessageBox::question(
                this, QStringLiteral("%1 に書き出す").arg(title),
                QStringLiteral(
                    "フォルダーにはこのレポートのページのファイル (%1 など %2 個) がすでにあります。置き換えますか?")
                    .arg(QString::fromStdString(std::filesystem::path(existing.front()).filename().string()))
                    .arg(existing.size()),
                QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
            if (answer != QMessageBox::Yes)
                return;
            replace = true;
        }
    } else {
        // The file dialog asks before replacing an existing file.
        path = QFileDialog::getSaveFileName(this, QStringLiteral("%1 に書き出す").arg(title), name + "." + suffix,
                                            QStringLiteral("%1 (*.%2)").arg(title, suffix));
        if (path.isEmpty())
            return;
    }
    startExport(kind, path, replace);
}

ExportStatus ReportWindowWidget::exportTo(ExportKind kind, const QString& path, bool replacePageFiles)
{
    if (!m_document.records())
        return ExportFailure{ExportProblem::Layout, path.toStdString(), 0, "the report has no records"};
    ExportTarget target;
    target.path = path.toStdString();
    target.replacePageFiles = replacePageFiles;
    return exportReport(kind, m_document.prepared().definition(), m_document.records(), target);
}

bool ReportWindowWidget::startExport(ExportKind kind, const QString& path, bool replacePageFiles)
{
    if (!m_document.records() || m_document.failure())
        return false;
    ExportTarget target;
    target.path = path.toStdString();
    target.replacePageFiles = replacePageFiles;
    const ReportDefinition& def = m_document.prepared().definition();
    return startJob(QStringLiteral("書き出しています…"), path, false,
                    [kind, &def, records = m_document.records(), target](const ExportControl& control) {
                        return exportReport(kind, def, records, target, control);
                    });
}

bool ReportWindowWidget::startJob(const QString& title, const QString& file, bool printing, BackgroundExport::Work work)
{
    if (jobRunning())
        return false;
    m_progress = new QProgressDialog(title, QStringLiteral("キャンセル"), 0, 0, this);
    m_progress->setWindowTitle(windowTitle());
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setMinimumDuration(300);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    connect(m_progress, &QProgressDialog::canceled, this, &ReportWindowWidget::cancelRunningJob);
    // The total is known once the window has laid every page out.
    const int total = m_document.paginating() ? 0 : m_document.pageCount();
    if (total > 0)
        m_progress->setRange(0, total);
    m_job = std::make_unique<BackgroundExport>(
        this, std::move(work),
        [this, total, title](int pages) {
            if (!m_progress)
                return;
            if (total > 0)
                m_progress->setValue(std::min(pages, total));
            m_progress->setLabelText(QStringLiteral("%1\n%2 ページ").arg(title).arg(pages));
        },
        [this, file, printing](const ExportStatus& status) { jobFinished(file, printing, status); });
    return true;
}

void ReportWindowWidget::cancelRunningJob()
{
    if (m_job)
        m_job->cancel();
}

// Until its outcome has been shown, so that a second run never starts beside it.
bool ReportWindowWidget::jobRunning() const { return m_job != nullptr; }

void ReportWindowWidget::jobFinished(const QString& file, bool printing, const ExportStatus& status)
{
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    m_job.reset();
    QString message;
    if (status) {
        message = printing ? QStringLiteral("印刷を終えました。")
                           : QStringLiteral("「%1」に書き出しました。").arg(QFileInfo(file).fileName());
    } else if (status.failure().problem == ExportProblem::Cancelled) {
        message = printing ? QStringLiteral("印刷を取り消しました。") : QStringLiteral("書き出しを取り消しました。");
    } else {
        message = printing ? printFailureMessage(file, status.failure()) : japaneseMessage(status.failure());
        QMessageBox::warning(this, printing ? QStringLiteral("印刷") : QStringLiteral("書き出し"), message);
    }
    if (printing)
        m_printer.reset();
    m_message->setText(message);
    emit statusMessage(message);
    emit exportFinished(status.ok(), message);
}

ReportWindow::ReportWindow(const ReportDefinition& def, const QIcon& icon)
    : m_def(def), m_document(std::make_unique<ReportDocument>(def))
{
    m_widget = std::make_unique<ReportWindowWidget>(*m_document);
    m_widget->setWindowTitle(QString::fromStdString(def.window.caption));
    m_widget->setWindowIcon(icon);
}

ReportWindow::~ReportWindow() = default;

data::Status ReportWindow::bind(const ReportRecordSource* source)
{
    m_source = source;
    if (!source)
        return data::makeError(data::ErrorCode::State, "no data source");
    return {};
}

data::Status ReportWindow::refresh()
{
    if (!m_source)
        return data::makeError(data::ErrorCode::State, "the report " + m_def.name + " is not bound to a data source");
    return m_document->refresh(*m_source);
}

data::Status ReportWindow::show()
{
    if (!m_placed) {
        // The window settings place the inner area, in twips of the screen.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
        const auto& w = m_def.window;
        m_widget->setGeometry(twipsToPixels(w.left, dpi), twipsToPixels(w.top, dpi), twipsToPixels(w.width, dpi),
                              twipsToPixels(w.height, dpi));
        m_placed = true;
    }
    m_widget->show();
    m_widget->raise();
    m_widget->activateWindow();
    return {};
}

}  // namespace porutomu::reports
