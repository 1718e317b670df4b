/*
 * Builds the report window: ReportWindowWidget arranges a page view, thumbnails, find bar, menus,
 * toolbar and status line around one ReportDocument, and ReportWindow owns that document and
 * widget and feeds it records from a bound source. The widget listens to the document's reset,
 * pagesAdded and finished signals, and updatePageControls turns the page count, pagination state
 * and failure into the page box, the count label, a full-window failure text or a banner over
 * partial pages. Commands from the menus and the toolbar go through runCommand; print and export
 * first ask jobRefusal, then a dialog, then hand the run to ReportJobs, whose outcome lands in the
 * status line and exportFinished. ReportWindow::refresh fails until bind has given it a source.
 */
#include "reports/window/report_window.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "reports/export/output.h"
#include "reports/window/find_bar.h"
#include "reports/window/find_model.h"
#include "reports/window/page_view.h"
#include "reports/window/print.h"
#include "reports/window/report_document.h"
#include "reports/window/report_jobs.h"
#include "reports/window/thumbnail_strip.h"
#include "reports/window/window_commands.h"

namespace porutomu::reports {
namespace {

// Item data for the zoom box's two fit entries: negative, so they cannot clash with a percentage
// and zoomChosen tells them apart.
constexpr int kFitWidth = -1;
constexpr int kFitPage = -2;

}  // namespace

// Maps the error code to a reason, then frames it. With pagesShown it is the banner over the pages
// read so far; without it, a full-window explanation with the advice to press 出力 again. A code not
// listed leaves the reason empty and only the frame is shown.
QString failureExplanation(const data::Error& error, bool pagesShown)
{
    QString why;
    switch (error.code) {
    case data::ErrorCode::WrongPassword: why = QStringLiteral("データベースのパスワードが違います。"); break;
    case data::ErrorCode::NotFound:
    case data::ErrorCode::Io: why = QStringLiteral("データベースのファイルを読めませんでした。"); break;
    case data::ErrorCode::NotJet:
    case data::ErrorCode::Unsupported:
        why = QStringLiteral("データベースのファイルがこのプログラムでは読めない形式です。");
        break;
    case data::ErrorCode::Damaged:
    case data::ErrorCode::Encoding:
        // A copy that stopped before its end is the common case.
        why = QStringLiteral("データベースのファイルが壊れているか、途中で切れています（コピーが最後まで終わらなかった"
                             "など）。");
        break;
    case data::ErrorCode::Syntax:
    case data::ErrorCode::Semantic: why = QStringLiteral("ID 範囲がデータベースに受け付けられませんでした。"); break;
    case data::ErrorCode::State:
        // The request's query did not run: the database did not open, or
        // it refused the range.
        why = QStringLiteral("データベースを開けなかったか、ID 範囲がデータベースに受け付けられませんでした。");
        break;
    case data::ErrorCode::Changed:
        why = QStringLiteral("読んでいる間にデータベースのファイルが書き換えられました。");
        break;
    case data::ErrorCode::OutOfMemory: why = QStringLiteral("メモリーが足りませんでした。"); break;
    }
    if (pagesShown)
        return QStringLiteral("途中でデータを読めなくなりました。表示しているのはそこまでのページです。") + why;
    return QStringLiteral("このレポートのデータを読み込めませんでした。\n") + why +
        QStringLiteral("\nID 範囲とデータベースを確かめて、もう一度「出力」を押してください。");
}

ReportWindowWidget::ReportWindowWidget(ReportDocument& document, QWidget* parent)
    : QWidget(parent), m_document(document)
{
    // The order the widgets are made in is the order focus goes through them.
    makePagesAndFind();
    // Before the toolbar, whose buttons are these commands' actions and whose page box reads the
    // GoToPage shortcut.
    makeCommands();
    makeToolBar();
    makeJobs();
    makeFailureLabels();
    // Needs every widget above, the menu bar included.
    layOut();
    // The slots of one signal run in the order they are connected: the
    // thumbnails and the view follow a reset or new pages before the page
    // controls show them.
    connectFind();
    connectThumbnails();
    connectPageControls();
    connectDocument();
    // Start state, set after the connections exist.
    showZoom();
    updatePageControls();
    setFocusProxy(m_view);
}

void ReportWindowWidget::makePagesAndFind()
{
    m_view = new PageView(m_document, this);
    m_find = new FindModel(m_document, this);
    m_view->setFindModel(m_find);
    // The bar asks the view for its current page each time it needs it, rather than keeping a
    // copy.
    m_findBar = new FindBar(
        *m_find, [this] { return m_view->currentPage(); }, this);
    m_findBar->hide();
    m_thumbnails = new ThumbnailStrip(m_document, this);
    m_thumbnails->hide();
    m_thumbnails->setAccessibleName(QStringLiteral("サムネイル"));
    m_thumbnails->verticalScrollBar()->setAccessibleName(QStringLiteral("サムネイルのスクロール"));
}

void ReportWindowWidget::makeCommands()
{
    m_commands = std::make_unique<WindowCommands>(
        *this, [this](WindowCommand command, bool checked) { runCommand(command, checked); });
    m_menuBar = m_commands->makeMenuBar(this);
}

void ReportWindowWidget::makeToolBar()
{
    // What does not fit goes into the toolbar's overflow button (»).
    m_toolBar = new QToolBar(this);
    m_toolBar->setAccessibleName(QStringLiteral("ツールバー"));
    m_toolBar->setIconSize(QSize(16, 16));
    makePageBoxAndCount();
    makeZoomBox();
    makeExportButton();
    // The loop only places widgets, so all of them are made before it.
    for (const ToolbarEntry& entry : toolbarLayout()) {
        switch (entry.slot) {
        case ToolbarSlot::Command: m_toolBar->addAction(m_commands->action(entry.command)); break;
        case ToolbarSlot::PageBox: m_toolBar->addWidget(m_pageBox); break;
        case ToolbarSlot::PageLabel: m_toolBar->addWidget(m_pageLabel); break;
        case ToolbarSlot::ZoomBox: m_toolBar->addWidget(m_zoomBox); break;
        case ToolbarSlot::ExportMenu: m_toolBar->addWidget(m_exportButton); break;
        case ToolbarSlot::Separator: m_toolBar->addSeparator(); break;
        }
    }
}

void ReportWindowWidget::makePageBoxAndCount()
{
    m_pageBox = new QSpinBox(m_toolBar);
    // As wide as six digits need from the start: the toolbar stays put as the count grows.
    m_pageBox->setRange(1, 999999);
    m_pageBox->setFixedWidth(m_pageBox->sizeHint().width());
    // Back to 1..1 until pages arrive; the fixed width keeps the six-digit size.
    m_pageBox->setRange(1, 1);
    m_pageBox->setAccessibleName(QStringLiteral("ページ番号"));
    m_pageBox->setToolTip(
        QStringLiteral("ページ番号 (%1)")
            .arg(m_commands->action(WindowCommand::GoToPage)->shortcut().toString(QKeySequence::NativeText)));
    // valueChanged then fires on Enter or leaving the box, not on each digit, so typing 12 does
    // not first jump to page 1.
    m_pageBox->setKeyboardTracking(false);
    m_pageLabel = new QLabel(m_toolBar);
    m_pageLabel->setContentsMargins(4, 0, 4, 0);
    // Fits the widest count with the pagination mark, plus the 4 px margins on each side.
    m_pageLabel->setMinimumWidth(m_pageLabel->fontMetrics().horizontalAdvance(QStringLiteral("/ 999999…")) + 8);
}

void ReportWindowWidget::makeZoomBox()
{
    m_zoomBox = new QComboBox(m_toolBar);
    m_zoomBox->setEditable(true);
    m_zoomBox->setInsertPolicy(QComboBox::NoInsert);
    m_zoomBox->setCompleter(nullptr);  // typing 1 must not become 100%
    m_zoomBox->setAccessibleName(QStringLiteral("倍率"));
    m_zoomBox->lineEdit()->setAccessibleName(QStringLiteral("倍率"));
    m_zoomBox->setToolTip(QStringLiteral("倍率: 選ぶか、数字を入力して Enter"));
    // Each percentage item carries its number as data, which showZoom and zoomChosen look up.
    for (int p : zoomPercentages())
        m_zoomBox->addItem(QStringLiteral("%1%").arg(p), p);
    m_zoomBox->addItem(m_commands->action(WindowCommand::FitWidth)->text(), kFitWidth);
    m_zoomBox->addItem(m_commands->action(WindowCommand::FitPage)->text(), kFitPage);
    m_zoomBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

void ReportWindowWidget::makeExportButton()
{
    m_exportButton = new QToolButton(m_toolBar);
    m_exportButton->setIcon(m_commands->exportMenu()->icon());
    m_exportButton->setText(QStringLiteral("書き出し"));
    m_exportButton->setToolTip(QStringLiteral("書き出し (PDF, PNG, CSV, テキスト)"));
    m_exportButton->setMenu(m_commands->exportMenu());
    m_exportButton->setPopupMode(QToolButton::InstantPopup);
}

void ReportWindowWidget::makeJobs()
{
    m_jobs = new ReportJobs(m_document, *this);
    // A finished run reaches the user the same way as a refused one in refuseJob: the status line
    // and exportFinished.
    connect(m_jobs, &ReportJobs::finished, this, [this](bool ok, const QString& message) {
        m_message->setText(message);
        emit exportFinished(ok, message);
    });
}

void ReportWindowWidget::makeFailureLabels()
{
    m_failure = new QLabel(this);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setMargin(24);
    // Focusable, so that a screen reader reads it when the window opens.
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_failure->setFocusPolicy(Qt::StrongFocus);
    m_partialFailure = new QLabel(this);
    m_partialFailure->setWordWrap(true);
    m_partialFailure->setMargin(6);
    // Fixed colours, so the banner reads the same under a dark theme.
    m_partialFailure->setStyleSheet(QStringLiteral("QLabel { background: #fff3c4; color: black; }"));
    m_partialFailure->hide();
}

void ReportWindowWidget::layOut()
{
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_thumbnails);
    split->addWidget(m_view);
    // The view takes the extra width and cannot be collapsed away; the thumbnails can.
    split->setStretchFactor(1, 1);
    split->setCollapsible(1, false);
    // Page 0 is the splitter of pages; updatePageControls switches to the failure label when
    // nothing could be laid out.
    m_pagesOrFailure = new QStackedWidget(this);
    m_pagesOrFailure->addWidget(split);
    m_pagesOrFailure->addWidget(m_failure);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    m_message = new QLabel(status);
    m_message->setWordWrap(false);
    status->addWidget(m_message, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(m_menuBar);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_findBar);
    layout->addWidget(m_partialFailure);
    layout->addWidget(m_pagesOrFailure, 1);
    layout->addWidget(status);
}

void ReportWindowWidget::connectFind()
{
    // Escape closes the find bar when it is open, and nothing else: a
    // window full of pages is not closed by a stray key.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, [this] {
        if (m_findBar->isVisible())
            m_findBar->closeRequested();
    });
    connect(m_findBar, &FindBar::closeRequested, this, [this] {
        m_findBar->hide();
        m_find->setPattern(QString());  // the highlights go with the bar
        m_view->setFocus();
    });
    connect(m_find, &FindModel::currentChanged, m_view, &PageView::showCurrentHit);
    connect(m_find, &FindModel::hitsChanged, m_view->viewport(), qOverload<>(&QWidget::update));
}

void ReportWindowWidget::connectThumbnails()
{
    connect(m_thumbnails, &ThumbnailStrip::pageClicked, m_view, &PageView::goToPage);
    connect(m_view, &PageView::currentPageChanged, m_thumbnails, &ThumbnailStrip::setCurrentPage);
    connect(&m_document, &ReportDocument::reset, m_thumbnails, &ThumbnailStrip::reset);
    connect(&m_document, &ReportDocument::pagesAdded, m_thumbnails, &ThumbnailStrip::pagesChanged);
}

void ReportWindowWidget::connectPageControls()
{
    // The box counts from 1, the view from 0. Moving only when they differ keeps a value that
    // already matches the view from sending it to the same page again.
    connect(m_pageBox, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
        if (v - 1 != m_view->currentPage())
            m_view->goToPage(v - 1);
    });
    connect(m_pageBox, &QSpinBox::editingFinished, this, [this] {
        // editingFinished also fires when the box loses focus; only when the box still holds focus
        // (Enter) does focus return to the pages.
        if (m_pageBox->hasFocus())
            m_view->setFocus();
    });
    connect(m_zoomBox, qOverload<int>(&QComboBox::activated), this, &ReportWindowWidget::zoomChosen);
    connect(m_zoomBox->lineEdit(), &QLineEdit::returnPressed, this, &ReportWindowWidget::zoomTyped);
    connect(m_view, &PageView::currentPageChanged, this, &ReportWindowWidget::updatePageControls);
    connect(m_view, &PageView::zoomChanged, this, &ReportWindowWidget::showZoom);
}

void ReportWindowWidget::connectDocument()
{
    // Connected before pagesChanged, so a new layout starts without the old selection.
    connect(&m_document, &ReportDocument::reset, m_view, &PageView::clearSelection);
    connect(&m_document, &ReportDocument::reset, m_view, &PageView::pagesChanged);
    connect(&m_document, &ReportDocument::pagesAdded, m_view, &PageView::pagesChanged);
    connect(&m_document, &ReportDocument::reset, this, &ReportWindowWidget::updatePageControls);
    connect(&m_document, &ReportDocument::pagesAdded, this, &ReportWindowWidget::updatePageControls);
    connect(&m_document, &ReportDocument::finished, this, &ReportWindowWidget::updatePageControls);
}

void ReportWindowWidget::runCommand(WindowCommand command, bool checked)
{
    using C = WindowCommand;
    switch (command) {
    case C::FirstPage: m_view->goToPage(0); break;
    case C::PreviousPage: m_view->goToPage(m_view->currentPage() - 1); break;
    case C::NextPage: m_view->goToPage(m_view->currentPage() + 1); break;
    case C::LastPage: m_view->goToPage(m_document.pageCount() - 1); break;
    case C::GoToPage: goToPageAsked(); break;
    case C::ScrollDown: m_view->scrollScreen(1); break;
    case C::ScrollUp: m_view->scrollScreen(-1); break;
    case C::ZoomIn: m_view->zoomIn(); break;
    case C::ZoomOut: m_view->zoomOut(); break;
    case C::ActualSize: m_view->setZoom(1.0); break;
    case C::FitWidth: m_view->fitWidth(); break;
    case C::FitPage: m_view->fitPage(); break;
    case C::Print: print(); break;
    case C::ExportPdf: exportAs(OutputFormat::Pdf); break;
    case C::ExportPng: exportAs(OutputFormat::Png); break;
    case C::ExportCsv: exportAs(OutputFormat::Csv); break;
    case C::ExportText: exportAs(OutputFormat::Text); break;
    case C::Find: openFind(); break;
    // With the bar hidden, a next hit would be invisible, so the bar opens instead.
    case C::FindNext:
        if (m_findBar->isVisible())
            m_find->next();
        else
            openFind();
        break;
    case C::FindPrevious: m_find->previous(); break;
    case C::Thumbnails: setThumbnailsVisible(checked); break;
    case C::Close: close(); break;
    }
}

ExportStatus ReportWindowWidget::exportTo(ExportKind kind, const QString& path, bool replacePageFiles)
{
    return m_jobs->exportTo(kind, path, replacePageFiles);
}

bool ReportWindowWidget::startExport(ExportKind kind, const QString& path, bool replacePageFiles)
{
    return m_jobs->startExport(kind, path, replacePageFiles);
}

bool ReportWindowWidget::startPrint(std::unique_ptr<QPrinter> printer, int first, int last)
{
    return m_jobs->startPrint(std::move(printer), first, last);
}

void ReportWindowWidget::cancelRunningJob() { m_jobs->cancel(); }

bool ReportWindowWidget::jobRunning() const { return m_jobs->running(); }

// "0 / 0" with no pages; the mark follows while paginating. Example: the view on index 2 with 40
// pages so far gives "3 / 40…".
QString ReportWindowWidget::pageStatus() const
{
    const int total = m_document.pageCount();
    const int current = total == 0 ? 0 : m_view->currentPage() + 1;
    return QStringLiteral("%1 / %2%3")
        .arg(current)
        .arg(total)
        .arg(m_document.paginating() ? QStringLiteral("…") : QString());
}

QString ReportWindowWidget::failureText() const
{
    // Empty unless the full-window failure is showing; the banner over partial pages is not
    // reported here.
    return m_pagesOrFailure->currentWidget() == m_failure ? m_failure->text() : QString();
}

void ReportWindowWidget::setThumbnailsVisible(bool visible)
{
    m_thumbnails->setVisible(visible);
    QAction* toggle = m_commands->action(WindowCommand::Thumbnails);
    // Keeps setChecked from emitting the action's signals, so bringing the check mark in line does
    // not run the command again.
    const QSignalBlocker block(toggle);
    toggle->setChecked(visible);
}

void ReportWindowWidget::openFind()
{
    // Closing the bar clears the model's pattern but leaves the edit's text, so a reopened bar
    // with text searches it again.
    const bool reopened = !m_findBar->isVisible() && !m_findBar->edit().text().isEmpty();
    m_findBar->open();
    if (reopened)
        m_findBar->searchNow();  // the last pattern, highlighted again
}

void ReportWindowWidget::goToPageAsked()
{
    const int total = m_document.pageCount();
    if (total == 0)
        return;
    // A visible box takes the keys; otherwise an input dialog asks for a page in 1..total.
    if (m_pageBox->isVisible()) {
        m_pageBox->setFocus(Qt::ShortcutFocusReason);
        m_pageBox->selectAll();
        return;
    }
    bool ok = false;
    const int page =
        QInputDialog::getInt(this, QStringLiteral("ページ指定"), QStringLiteral("ページ番号 (1～%1):").arg(total),
                             m_view->currentPage() + 1, 1, total, 1, &ok);
    if (ok)
        m_view->goToPage(page - 1);
}

void ReportWindowWidget::updatePageControls()
{
    const int total = m_document.pageCount();
    // Blocked, so the range and value set here do not reach the valueChanged handler and move the
    // view.
    const QSignalBlocker block(m_pageBox);
    // No pages shows 0 in a 0..0 range. Example: 40 pages with the view on index 2 gives range
    // 1..40 and value 3.
    m_pageBox->setRange(total == 0 ? 0 : 1, std::max(total, 0));
    m_pageBox->setValue(total == 0 ? 0 : m_view->currentPage() + 1);
    m_pageLabel->setText(
        QStringLiteral("/ %1%2").arg(total).arg(m_document.paginating() ? QStringLiteral("…") : QString()));
    m_pageLabel->setAccessibleName(m_document.paginating() ? QStringLiteral("ページ数を数えています")
                                                           : QStringLiteral("全 %1 ページ").arg(total));
    const auto& failure = m_document.failure();
    // Three cases: a failure with no pages fills the window; a failure with pages leaves the pages
    // and shows the banner; no failure hides both.
    const bool noPages = failure && total == 0;
    m_failure->setText(noPages ? failureExplanation(*failure, false) : QString());
    m_pagesOrFailure->setCurrentWidget(noPages ? static_cast<QWidget*>(m_failure) : m_pagesOrFailure->widget(0));
    m_partialFailure->setText(failure && !noPages ? failureExplanation(*failure, true) : QString());
    m_partialFailure->setVisible(failure && !noPages);
    // Page navigation and export are disabled only in the no-pages case.
    m_commands->setPagesAvailable(!noPages);
    for (QWidget* control :
         {static_cast<QWidget*>(m_pageBox), static_cast<QWidget*>(m_zoomBox), static_cast<QWidget*>(m_exportButton)})
        control->setEnabled(!noPages);
    m_commands->exportMenu()->setEnabled(!noPages);
}

void ReportWindowWidget::focusPages()
{
    if (m_pagesOrFailure->currentWidget() == m_failure)
        m_failure->setFocus(Qt::OtherFocusReason);
    else
        m_view->setFocus(Qt::OtherFocusReason);
}

// An empty string means the job may start. Checked in this order: a run going, an early stop, then
// no records or a finished pagination with no pages. A report still paginating with no pages yet
// is not refused.
QString ReportWindowWidget::jobRefusal(bool printing) const
{
    const QString what = printing ? QStringLiteral("印刷") : QStringLiteral("書き出し");
    if (jobRunning())
        return QStringLiteral("ほかの書き出しか印刷が終わってから、もう一度%1してください。").arg(what);
    // Pages that stopped early would be a part of the report passed off as the whole.
    if (m_document.failure())
        return QStringLiteral("このレポートは%1できません: データを最後まで読めませんでした。"
                              "ID 範囲とデータベースを確かめて、もう一度「出力」を押してください。")
            .arg(what);
    if (!m_document.records() || (m_document.pageCount() == 0 && !m_document.paginating()))
        return QStringLiteral("このレポートは%1できません: ページがありません。").arg(what);
    return {};
}

// Tells a refusal the way a finished job tells its outcome, then also in a dialog.
void ReportWindowWidget::refuseJob(bool printing, const QString& why)
{
    m_message->setText(why);
    emit exportFinished(false, why);
    QMessageBox::warning(this, printing ? QStringLiteral("印刷") : QStringLiteral("書き出し"), why);
}

// Example: a zoom of 1.25 rounds to 125 and selects that item if it is listed; otherwise the box
// is left unselected with "125%" as its text. The blocker keeps these programmatic changes from
// emitting the box's signals.
void ReportWindowWidget::showZoom()
{
    int index = -1;
    switch (m_view->zoomMode()) {
    case ZoomMode::FitWidth: index = m_zoomBox->findData(kFitWidth); break;
    case ZoomMode::FitPage: index = m_zoomBox->findData(kFitPage); break;
    case ZoomMode::Percent: index = m_zoomBox->findData(static_cast<int>(std::lround(m_view->zoom() * 100))); break;
    }
    const QSignalBlocker block(m_zoomBox);
    if (index >= 0) {
        m_zoomBox->setCurrentIndex(index);
        m_zoomBox->setEditText(m_zoomBox->itemText(index));
    } else {
        // A percentage between the listed steps, typed or reached by Ctrl+wheel.
        m_zoomBox->setCurrentIndex(-1);
        m_zoomBox->setEditText(QStringLiteral("%1%").arg(std::lround(m_view->zoom() * 100)));
    }
}

void ReportWindowWidget::zoomChosen(int index)
{
    const int choice = m_zoomBox->itemData(index).toInt();
    if (choice == kFitWidth)
        m_view->fitWidth();
    else if (choice == kFitPage)
        m_view->fitPage();
    else if (choice > 0)
        m_view->setZoom(choice / 100.0);
    m_view->setFocus();
}

void ReportWindowWidget::zoomTyped()
{
    // Text matching a listed item, such as a fit entry's name, is handled as choosing that item.
    const QString typed = m_zoomBox->currentText().trimmed();
    const int listed = m_zoomBox->findText(typed);
    if (listed >= 0) {
        zoomChosen(listed);
        return;
    }
    if (const auto percent = parseZoomPercent(typed.toStdString()))
        m_view->setZoom(*percent / 100.0);
    // Rewritten from the view's real zoom, so an accepted number is shown in the box's own form.
    showZoom();  // a text that is no zoom goes back to the current one
    m_view->setFocus();
}

void ReportWindowWidget::print()
{
    if (const QString why = jobRefusal(true); !why.isEmpty()) {
        refuseJob(true, why);
        return;
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    setUpPrinter(*printer);
    printer->setDocName(QString::fromStdString(m_document.prepared().definition().name));
    // While the window is still laying pages out the total is not known yet;
    // the range then reaches as far as a report can.
    const int total = m_document.paginating() ? 999999 : m_document.pageCount();
    QPrintDialog dialog(printer.get(), this);
    dialog.setMinMax(1, total);
    dialog.setFromTo(1, total);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCurrentPage |
                      QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // Closing the dialog without accepting drops the printer with nothing started.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // All pages is first 1 with last -1, the whole report. A page range takes the dialog's
    // numbers; the current page turns the view's 0-based index into a page number, e.g. index 4
    // prints page 5 alone.
    int first = 1;
    int last = -1;
    if (printer->printRange() == QPrinter::PageRange) {
        first = printer->fromPage();
        last = printer->toPage();
    } else if (printer->printRange() == QPrinter::CurrentPage) {
        first = last = m_view->currentPage() + 1;
    }
    // The report may have changed while the dialog was open.
    if (!startPrint(std::move(printer), first, last))
        refuseJob(true, jobRefusal(true).isEmpty() ? QStringLiteral("印刷を始められませんでした。") : jobRefusal(true));
}

void ReportWindowWidget::exportAs(ExportKind kind)
{
    if (const QString why = jobRefusal(false); !why.isEmpty()) {
        refuseJob(false, why);
        return;
    }
    // The format's entry gives the dialog title, the file suffix, and whether it writes a folder
    // of page files.
    const OutputFormatInfo& info = outputFormatInfo(kind);
    const QString name = QString::fromStdString(m_document.prepared().definition().name);
    const QString title = QString::fromUtf8(info.title.data(), static_cast<int>(info.title.size()));
    const QString suffix = QString::fromUtf8(info.suffix.data(), static_cast<int>(info.suffix.size()));
    QString path;
    bool replace = false;
    // Folder formats pick a folder, then ask before replacing this report's page files there;
    // Cancel is the default answer, and only Yes sets replace.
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
    // The report may have changed while the dialog was open.
    if (!startExport(kind, path, replace))
        refuseJob(false,
                  jobRefusal(false).isEmpty() ? QStringLiteral("書き出しを始められませんでした。") : jobRefusal(false));
}

ReportWindow::ReportWindow(const ReportDefinition& def, const QIcon& icon)
    : m_def(def), m_document(std::make_unique<ReportDocument>(def))
{
    // The widget gets a reference to the document this object owns.
    m_widget = std::make_unique<ReportWindowWidget>(*m_document);
    m_widget->setWindowTitle(QString::fromStdString(def.window.caption));
    m_widget->setWindowIcon(icon);
}

ReportWindow::~ReportWindow() = default;

data::Status ReportWindow::bind(const ReportRecordSource* source)
{
    // Stored even when null, so a later refresh also fails with no source.
    m_source = source;
    if (!source)
        return data::makeError(data::ErrorCode::State, "no data source");
    return {};
}

data::Status ReportWindow::refresh()
{
    if (!m_source)
        return data::makeError(data::ErrorCode::State, "the report " + m_def.name + " is not bound to a data source");
    // The document reads the records as they are now and lays the report out anew.
    return m_document->refresh(*m_source);
}

data::Status ReportWindow::show()
{
    // Placed from the definition only once; later calls keep wherever the user has since moved or
    // sized the window.
    if (!m_placed) {
        // The window settings place the inner area, in twips of the screen;
        // that is also where the window goes back to from maximised.
        const QScreen* screen = QGuiApplication::primaryScreen();
        // 96 dpi stands in when there is no primary screen.
        const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
        const auto& w = m_def.window;
        m_widget->setGeometry(twipsToPixels(w.left, dpi), twipsToPixels(w.top, dpi), twipsToPixels(w.width, dpi),
                              twipsToPixels(w.height, dpi));
        // Normal keeps the geometry just set.
        switch (initialWindowState(w.windowState)) {
        case InitialWindowState::Maximised: m_widget->setWindowState(Qt::WindowMaximized); break;
        case InitialWindowState::Minimised: m_widget->setWindowState(Qt::WindowMinimized); break;
        case InitialWindowState::Normal: break;
        }
        m_placed = true;
    } else if (m_widget->isMinimized()) {
        // Asked for again while minimised: back to how it was before. A
        // state change alone does not map an iconified window on X11;
        // showMaximized and showNormal do.
        if (m_widget->windowState() & Qt::WindowMaximized)
            m_widget->showMaximized();
        else
            m_widget->showNormal();
    }
    // The pages take the keys from the start (Home, End, Space), also when
    // the window was open already and focus had gone to a toolbar box.
    m_widget->focusPages();
    m_widget->show();
    m_widget->raise();
    m_widget->activateWindow();
    m_widget->focusPages();
    return {};
}

}  // namespace porutomu::reports
