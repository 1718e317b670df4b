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

#include "reports/output.h"
#include "reports/window/command_icons.h"
#include "reports/window/find_bar.h"
#include "reports/window/find_model.h"
#include "reports/window/finished_message.h"
#include "reports/window/page_view.h"
#include "reports/window/print.h"
#include "reports/window/report_document.h"
#include "reports/window/thumbnail_strip.h"

namespace porutomu::reports {
namespace {

constexpr int kFitWidth = -1;
constexpr int kFitPage = -2;

// The theme's icon where it reads as enabled on the window, else our drawing.
QIcon themeIcon(const char* name, CommandIcon drawn)
{
    return commandIcon(name, drawn, QGuiApplication::palette().color(QPalette::Window));
}

// "拡大 (Ctrl++)": the tooltip names the first shortcut, as menus do.
void setToolTipWithShortcut(QAction* action)
{
    QString text = action->text();
    text.remove(QStringLiteral("…"));
    const QKeySequence key = action->shortcut();
    action->setToolTip(key.isEmpty() ? text
                                     : QStringLiteral("%1 (%2)").arg(text, key.toString(QKeySequence::NativeText)));
}

QString printFailureMessage(const QString& printer, const ExportFailure& failure)
{
    if (failure.problem == ExportProblem::Layout)
        return QStringLiteral("印刷できませんでした: レポートをレイアウトできませんでした。");
    // Printed to a file that cannot be made there: the file's own reason.
    if (failure.problem != ExportProblem::CannotWrite && failure.problem != ExportProblem::Cancelled)
        return QStringLiteral("印刷できませんでした: ") + japaneseMessage(failure);
    if (!printer.isEmpty())
        return QStringLiteral("印刷できませんでした: プリンター「%1」に送れませんでした。").arg(printer);
    return QStringLiteral("印刷できませんでした: プリンターに送れませんでした。");
}

}  // namespace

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
    case data::ErrorCode::Encoding: why = QStringLiteral("データベースのファイルが壊れています。"); break;
    case data::ErrorCode::Syntax:
    case data::ErrorCode::Semantic: why = QStringLiteral("ID 範囲がデータベースに受け付けられませんでした。"); break;
    case data::ErrorCode::State:
        // The request's query did not run: the database did not open, or
        // it refused the range.
        why = QStringLiteral("データベースを開けなかったか、ID 範囲がデータベースに受け付けられませんでした。");
        break;
    }
    if (pagesShown)
        return QStringLiteral("途中でデータを読めなくなりました。表示しているのはそこまでのページです。") + why;
    return QStringLiteral("このレポートのデータを読み込めませんでした。\n") + why +
        QStringLiteral("\nID 範囲とデータベースを確かめて、もう一度「出力」を押してください。");
}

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

    // Every command once, as an action of this window; the menus and the
    // toolbar show the same actions.
    auto action = [this](const char* id, const QString& text, auto slot, const QList<QKeySequence>& keys = {}) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(id));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        setToolTipWithShortcut(a);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);  // the keys work whether or not a menu or the toolbar shows it
        return a;
    };
    const auto key = [](QKeyCombination k) { return QKeySequence(k); };

    QAction* first = action("firstPage", QStringLiteral("最初のページ"), [this] { m_view->goToPage(0); },
                            {key(Qt::Key_Home), key(Qt::CTRL | Qt::Key_Home)});
    QAction* previous = action("previousPage", QStringLiteral("前のページ"),
                               [this] { m_view->goToPage(m_view->currentPage() - 1); }, {key(Qt::Key_PageUp)});
    QAction* next = action("nextPage", QStringLiteral("次のページ"),
                           [this] { m_view->goToPage(m_view->currentPage() + 1); }, {key(Qt::Key_PageDown)});
    QAction* last =
        action("lastPage", QStringLiteral("最後のページ"), [this] { m_view->goToPage(m_document.pageCount() - 1); },
               {key(Qt::Key_End), key(Qt::CTRL | Qt::Key_End)});
    QAction* goTo =
        action("goToPage", QStringLiteral("ページ指定…"), [this] { goToPageAsked(); }, {key(Qt::CTRL | Qt::Key_G)});
    action("scrollDown", QStringLiteral("下へスクロール"), [this] { m_view->scrollScreen(1); }, {key(Qt::Key_Space)});
    action("scrollUp", QStringLiteral("上へスクロール"), [this] { m_view->scrollScreen(-1); },
           {key(Qt::SHIFT | Qt::Key_Space)});
    QAction* zoomIn = action("zoomIn", QStringLiteral("拡大"), [this] { m_view->zoomIn(); },
                             {key(Qt::CTRL | Qt::Key_Plus), key(Qt::CTRL | Qt::Key_Equal)});
    QAction* zoomOut =
        action("zoomOut", QStringLiteral("縮小"), [this] { m_view->zoomOut(); }, {key(Qt::CTRL | Qt::Key_Minus)});
    QAction* actualSize = action("actualSize", QStringLiteral("実際のサイズ (100%)"), [this] { m_view->setZoom(1.0); },
                                 {key(Qt::CTRL | Qt::Key_0)});
    QAction* fitWidth = action("fitWidth", QStringLiteral("幅に合わせる"), [this] { m_view->fitWidth(); });
    QAction* fitPage = action("fitPage", QStringLiteral("ページ全体"), [this] { m_view->fitPage(); });
    QAction* printAction = action("print", QStringLiteral("印刷…"), [this] { print(); }, {key(Qt::CTRL | Qt::Key_P)});
    QAction* pdf =
        action("exportPdf", QStringLiteral("PDF…"), [this] { exportAs(ExportKind::Pdf); }, {key(Qt::CTRL | Qt::Key_S)});
    QAction* png = action("exportPng", QStringLiteral("PNG (ページごと)…"), [this] { exportAs(ExportKind::Png); });
    QAction* csv = action("exportCsv", QStringLiteral("CSV (レコード)…"), [this] { exportAs(ExportKind::Csv); });
    QAction* text = action("exportText", QStringLiteral("テキスト…"), [this] { exportAs(ExportKind::Text); });
    QAction* find = action("find", QStringLiteral("検索…"), [this] { openFind(); }, {key(Qt::CTRL | Qt::Key_F)});
    // F3 steps to the next hit; with the find bar closed it opens the bar
    // on the last pattern.
    QAction* findNext = action("findNext", QStringLiteral("次を検索"),
                               [this] {
                                   if (m_findBar->isVisible())
                                       m_find->next();
                                   else
                                       openFind();
                               },
                               {key(Qt::Key_F3)});
    QAction* findPrevious = action("findPrevious", QStringLiteral("前を検索"), [this] { m_find->previous(); },
                                   {key(Qt::SHIFT | Qt::Key_F3)});
    m_thumbnailsAction = action("thumbnails", QStringLiteral("サムネイル"),
                                [this](bool on) { setThumbnailsVisible(on); }, {key(Qt::CTRL | Qt::Key_T)});
    m_thumbnailsAction->setCheckable(true);
    QAction* closeWindow = action("close", QStringLiteral("閉じる"), [this] { close(); }, {key(Qt::CTRL | Qt::Key_W)});

    first->setIcon(themeIcon("go-first", CommandIcon::First));
    previous->setIcon(themeIcon("go-previous", CommandIcon::Previous));
    next->setIcon(themeIcon("go-next", CommandIcon::Next));
    last->setIcon(themeIcon("go-last", CommandIcon::Last));
    zoomIn->setIcon(themeIcon("zoom-in", CommandIcon::ZoomIn));
    zoomOut->setIcon(themeIcon("zoom-out", CommandIcon::ZoomOut));
    printAction->setIcon(themeIcon("document-print", CommandIcon::Print));
    find->setIcon(themeIcon("edit-find", CommandIcon::Find));
    findNext->setIcon(themeIcon("go-down-search", CommandIcon::FindNext));
    findPrevious->setIcon(themeIcon("go-up-search", CommandIcon::FindPrevious));
    m_thumbnailsAction->setIcon(themeIcon("view-preview", CommandIcon::Thumbnails));
    const QIcon saveAs = themeIcon("document-save-as", CommandIcon::Export);

    // The menu bar holds every command, so nothing is out of reach however
    // narrow the window is.
    m_menuBar = new QMenuBar(this);
    QMenu* fileMenu = m_menuBar->addMenu(QStringLiteral("ファイル(&F)"));
    fileMenu->addAction(printAction);
    QMenu* exportMenu = fileMenu->addMenu(saveAs, QStringLiteral("書き出し"));
    exportMenu->addActions({pdf, png, csv, text});
    fileMenu->addSeparator();
    fileMenu->addAction(closeWindow);
    QMenu* viewMenu = m_menuBar->addMenu(QStringLiteral("表示(&V)"));
    viewMenu->addActions({zoomIn, zoomOut, actualSize, fitWidth, fitPage});
    viewMenu->addSeparator();
    viewMenu->addAction(m_thumbnailsAction);
    QMenu* goMenu = m_menuBar->addMenu(QStringLiteral("移動(&G)"));
    goMenu->addActions({first, previous, next, last});
    goMenu->addSeparator();
    goMenu->addAction(goTo);
    QMenu* findMenu = m_menuBar->addMenu(QStringLiteral("検索(&S)"));
    findMenu->addActions({find, findNext, findPrevious});

    // The toolbar: what does not fit goes into its overflow button (»).
    m_toolBar = new QToolBar(this);
    QToolBar* bar = m_toolBar;
    bar->setIconSize(QSize(16, 16));
    bar->addAction(first);
    bar->addAction(previous);
    m_pageBox = new QSpinBox(bar);
    // As wide as six digits need from the start: the toolbar stays put as the count grows.
    m_pageBox->setRange(1, 999999);
    m_pageBox->setFixedWidth(m_pageBox->sizeHint().width());
    m_pageBox->setRange(1, 1);
    m_pageBox->setAccessibleName(QStringLiteral("ページ番号"));
    m_pageBox->setToolTip(QStringLiteral("ページ番号 (%1)").arg(goTo->shortcut().toString(QKeySequence::NativeText)));
    m_pageBox->setKeyboardTracking(false);
    bar->addWidget(m_pageBox);
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setContentsMargins(4, 0, 4, 0);
    m_pageLabel->setMinimumWidth(m_pageLabel->fontMetrics().horizontalAdvance(QStringLiteral("/ 999999…")) + 8);
    bar->addWidget(m_pageLabel);
    bar->addAction(next);
    bar->addAction(last);
    bar->addSeparator();
    bar->addAction(zoomOut);
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setEditable(true);
    m_zoomBox->setInsertPolicy(QComboBox::NoInsert);
    m_zoomBox->setCompleter(nullptr);  // typing 1 must not become 100%
    m_zoomBox->setAccessibleName(QStringLiteral("倍率"));
    m_zoomBox->setToolTip(QStringLiteral("倍率: 選ぶか、数字を入力して Enter"));
    for (int p : zoomPercentages())
        m_zoomBox->addItem(QStringLiteral("%1%").arg(p), p);
    m_zoomBox->addItem(fitWidth->text(), kFitWidth);
    m_zoomBox->addItem(fitPage->text(), kFitPage);
    m_zoomBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar->addWidget(m_zoomBox);
    bar->addAction(zoomIn);
    bar->addSeparator();
    bar->addAction(printAction);
    auto* exportButton = new QToolButton(bar);
    exportButton->setIcon(saveAs);
    exportButton->setText(QStringLiteral("書き出し"));
    exportButton->setToolTip(QStringLiteral("書き出し (PDF, PNG, CSV, テキスト)"));
    exportButton->setMenu(exportMenu);
    exportButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(exportButton);
    bar->addSeparator();
    bar->addAction(find);
    bar->addAction(m_thumbnailsAction);

    // Escape closes the find bar when it is open, else the window.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, [this] {
        if (m_findBar->isVisible())
            m_findBar->closeRequested();
        else
            close();
    });

    m_failure = new QLabel(this);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setMargin(24);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_partialFailure = new QLabel(this);
    m_partialFailure->setWordWrap(true);
    m_partialFailure->setMargin(6);
    m_partialFailure->setStyleSheet(QStringLiteral("QLabel { background: #fff3c4; color: black; }"));
    m_partialFailure->hide();

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_thumbnails);
    split->addWidget(m_view);
    split->setStretchFactor(1, 1);
    split->setCollapsible(1, false);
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
    layout->addWidget(bar);
    layout->addWidget(m_findBar);
    layout->addWidget(m_partialFailure);
    layout->addWidget(m_pagesOrFailure, 1);
    layout->addWidget(status);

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
    connect(m_pageBox, &QSpinBox::editingFinished, this, [this] {
        if (m_pageBox->hasFocus())
            m_view->setFocus();
    });
    connect(m_zoomBox, qOverload<int>(&QComboBox::activated), this, &ReportWindowWidget::zoomChosen);
    connect(m_zoomBox->lineEdit(), &QLineEdit::returnPressed, this, &ReportWindowWidget::zoomTyped);
    connect(m_view, &PageView::currentPageChanged, this, &ReportWindowWidget::updatePageControls);
    connect(m_view, &PageView::zoomChanged, this, &ReportWindowWidget::showZoom);
    connect(&document, &ReportDocument::reset, m_view, &PageView::pagesChanged);
    connect(&document, &ReportDocument::pagesAdded, m_view, &PageView::pagesChanged);
    connect(&document, &ReportDocument::reset, this, &ReportWindowWidget::updatePageControls);
    connect(&document, &ReportDocument::pagesAdded, this, &ReportWindowWidget::updatePageControls);
    connect(&document, &ReportDocument::finished, this, &ReportWindowWidget::updatePageControls);
    showZoom();
    updatePageControls();
    setFocusProxy(m_view);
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

QString ReportWindowWidget::failureText() const
{
    return m_pagesOrFailure->currentWidget() == m_failure ? m_failure->text() : QString();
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

void ReportWindowWidget::goToPageAsked()
{
    const int total = m_document.pageCount();
    if (total == 0)
        return;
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
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setRange(total == 0 ? 0 : 1, std::max(total, 0));
    m_pageBox->setValue(total == 0 ? 0 : m_view->currentPage() + 1);
    m_pageLabel->setText(
        QStringLiteral("/ %1%2").arg(total).arg(m_document.paginating() ? QStringLiteral("…") : QString()));
    const auto& failure = m_document.failure();
    const bool noPages = failure && total == 0;
    m_failure->setText(noPages ? failureExplanation(*failure, false) : QString());
    m_pagesOrFailure->setCurrentWidget(noPages ? static_cast<QWidget*>(m_failure) : m_pagesOrFailure->widget(0));
    m_partialFailure->setText(failure && !noPages ? failureExplanation(*failure, true) : QString());
    m_partialFailure->setVisible(failure && !noPages);
}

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
    const QString typed = m_zoomBox->currentText().trimmed();
    const int listed = m_zoomBox->findText(typed);
    if (listed >= 0) {
        zoomChosen(listed);
        return;
    }
    if (const auto percent = parseZoomPercent(typed.toStdString()))
        m_view->setZoom(*percent / 100.0);
    showZoom();  // a text that is no zoom goes back to the current one
    m_view->setFocus();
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
    if (dialog.exec() != QDialog::Accepted)
        return;
    int first = 1;
    int last = -1;
    if (printer->printRange() == QPrinter::PageRange) {
        first = printer->fromPage();
        last = printer->toPage();
    } else if (printer->printRange() == QPrinter::CurrentPage) {
        first = last = m_view->currentPage() + 1;
    }
    startPrint(std::move(printer), first, last);
}

bool ReportWindowWidget::startPrint(std::unique_ptr<QPrinter> printer, int first, int last)
{
    if (jobRunning() || !printer || !m_document.records() || m_document.failure())
        return false;
    m_printer = std::move(printer);
    const ReportDefinition& def = m_document.prepared().definition();
    QPrinter* target = m_printer.get();
    const QString where =
        m_printer->outputFileName().isEmpty() ? m_printer->printerName() : m_printer->outputFileName();
    // The printer is one more output of the export run: a file printed to
    // appears only when whole, a cancel or a failure prints nothing more.
    const bool started = startJob(
        QStringLiteral("印刷しています…"), where, true,
        [&def, records = m_document.records(), target, first, last](const ExportControl& given) -> ExportStatus {
            ExportFailure failure;
            auto sink = PrinterSink::create(*target, {}, failure);
            if (!sink)
                return failure;
            ExportControl control = given;
            control.firstPage = first;
            control.lastPage = last;
            return runExport(*sink, def, records, control);
        });
    if (!started)
        m_printer.reset();
    return started;
}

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
    // Wide enough for the report's title: the bare dialog would elide it.
    m_progress->setMinimumWidth(m_progress->fontMetrics().horizontalAdvance(windowTitle()) + 160);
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
    const int pages = m_job ? m_job->pagesDone() : 0;
    m_job.reset();
    QString message;
    if (status) {
        // Exported to a folder: the PNG pages.
        const FinishedOutput output = printing
            ? (m_printer->outputFileName().isEmpty() ? FinishedOutput::Printer : FinishedOutput::PrintedFile)
            : (QFileInfo(file).isDir() ? FinishedOutput::PageFolder : FinishedOutput::File);
        message = finishedMessage(output, file, pages);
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
        // The window settings place the inner area, in twips of the screen;
        // that is also where the window goes back to from maximised.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
        const auto& w = m_def.window;
        m_widget->setGeometry(twipsToPixels(w.left, dpi), twipsToPixels(w.top, dpi), twipsToPixels(w.width, dpi),
                              twipsToPixels(w.height, dpi));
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
    m_widget->show();
    m_widget->raise();
    m_widget->activateWindow();
    return {};
}

}  // namespace porutomu::reports
