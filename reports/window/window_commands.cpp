/*
 * Builds the report window's actions, menu bar and toolbar from one static command table. table()
 * holds each command's text, keys, icon, menu and flags, and windowCommands and toolbarLayout
 * expose it and the toolbar order as read-only spans. The WindowCommands constructor makes one
 * QAction per row, indexed by the command's enum value, and connects each one to a single handler.
 * makeMenuBar and setPagesAvailable walk the same table and look actions up by command, so they
 * depend on the constructor having filled that index. makeMenuBar also creates the export submenu
 * that exportMenu returns.
 */
#include "reports/window/window_commands.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <algorithm>
#include <string>

namespace porutomu::reports {
namespace {

// Wraps a modifier-plus-key combination as a one-chord sequence, which keeps the table's key lists
// short.
QKeySequence key(QKeyCombination k) { return QKeySequence(k); }

// Row order is the order in which entries are added within each menu, so moving a row moves its
// menu entry. The three trailing bools of each row are separatorBefore, checkable and needsPages,
// in that order.
const std::vector<CommandInfo>& table()
{
    using C = WindowCommand;
    using M = CommandMenu;
    using I = CommandIcon;
    // A function-local static: it is built once, on first call, and the returned reference stays
    // valid for the rest of the run.
    static const std::vector<CommandInfo> commands = {
        {C::Print,
         "print",
         "印刷…",
         {key(Qt::CTRL | Qt::Key_P)},
         "document-print",
         I::Print,
         M::File,
         false,
         false,
         true},
        {C::ExportPdf,
         "exportPdf",
         "PDF…",
         {key(Qt::CTRL | Qt::Key_S)},
         "",
         std::nullopt,
         M::Export,
         false,
         false,
         true},
        {C::ExportPng, "exportPng", "PNG (ページごと)…", {}, "", std::nullopt, M::Export, false, false, true},
        {C::ExportCsv, "exportCsv", "CSV (レコード)…", {}, "", std::nullopt, M::Export, false, false, true},
        {C::ExportText, "exportText", "テキスト…", {}, "", std::nullopt, M::Export, false, false, true},
        {C::Close, "close", "閉じる", {key(Qt::CTRL | Qt::Key_W)}, "", std::nullopt, M::File, true, false, false},
        {C::ZoomIn,
         "zoomIn",
         "拡大",
         {key(Qt::CTRL | Qt::Key_Plus), key(Qt::CTRL | Qt::Key_Equal)},
         "zoom-in",
         I::ZoomIn,
         M::View,
         false,
         false,
         true},
        {C::ZoomOut,
         "zoomOut",
         "縮小",
         {key(Qt::CTRL | Qt::Key_Minus)},
         "zoom-out",
         I::ZoomOut,
         M::View,
         false,
         false,
         true},
        {C::ActualSize,
         "actualSize",
         "実際のサイズ (100%)",
         {key(Qt::CTRL | Qt::Key_0)},
         "",
         std::nullopt,
         M::View,
         false,
         false,
         true},
        {C::FitWidth, "fitWidth", "幅に合わせる", {}, "", std::nullopt, M::View, false, false, true},
        {C::FitPage, "fitPage", "ページ全体", {}, "", std::nullopt, M::View, false, false, true},
        {C::Thumbnails,
         "thumbnails",
         "サムネイル",
         {key(Qt::CTRL | Qt::Key_T)},
         "view-preview",
         I::Thumbnails,
         M::View,
         true,
         true,
         true},
        {C::FirstPage,
         "firstPage",
         "最初のページ",
         {key(Qt::Key_Home), key(Qt::CTRL | Qt::Key_Home)},
         "go-first",
         I::First,
         M::Go,
         false,
         false,
         true},
        {C::PreviousPage,
         "previousPage",
         "前のページ",
         {key(Qt::Key_PageUp)},
         "go-previous",
         I::Previous,
         M::Go,
         false,
         false,
         true},
        {C::NextPage, "nextPage", "次のページ", {key(Qt::Key_PageDown)}, "go-next", I::Next, M::Go, false, false, true},
        {C::LastPage,
         "lastPage",
         "最後のページ",
         {key(Qt::Key_End), key(Qt::CTRL | Qt::Key_End)},
         "go-last",
         I::Last,
         M::Go,
         false,
         false,
         true},
        {C::GoToPage,
         "goToPage",
         "ページ指定…",
         {key(Qt::CTRL | Qt::Key_G)},
         "",
         std::nullopt,
         M::Go,
         true,
         false,
         true},
        {C::ScrollDown,
         "scrollDown",
         "下へスクロール",
         {key(Qt::Key_Space)},
         "",
         std::nullopt,
         M::None,
         false,
         false,
         true},
        {C::ScrollUp,
         "scrollUp",
         "上へスクロール",
         {key(Qt::SHIFT | Qt::Key_Space)},
         "",
         std::nullopt,
         M::None,
         false,
         false,
         true},
        {C::Find, "find", "検索…", {key(Qt::CTRL | Qt::Key_F)}, "edit-find", I::Find, M::Find, false, false, true},
        // F3 steps to the next hit; with the find bar closed it opens the bar
        // on the last pattern.
        {C::FindNext,
         "findNext",
         "次を検索",
         {key(Qt::Key_F3)},
         "go-down-search",
         I::FindNext,
         M::Find,
         false,
         false,
         true},
        {C::FindPrevious,
         "findPrevious",
         "前を検索",
         {key(Qt::SHIFT | Qt::Key_F3)},
         "go-up-search",
         I::FindPrevious,
         M::Find,
         false,
         false,
         true},
    };
    return commands;
}

// The toolbar from left to right. Entries other than Command keep the default command, which the
// header reserves for Command slots.
constexpr ToolbarEntry kToolbar[] = {
    {ToolbarSlot::Command, WindowCommand::FirstPage},
    {ToolbarSlot::Command, WindowCommand::PreviousPage},
    {ToolbarSlot::PageBox},
    {ToolbarSlot::PageLabel},
    {ToolbarSlot::Command, WindowCommand::NextPage},
    {ToolbarSlot::Command, WindowCommand::LastPage},
    {ToolbarSlot::Separator},
    {ToolbarSlot::Command, WindowCommand::ZoomOut},
    {ToolbarSlot::ZoomBox},
    {ToolbarSlot::Command, WindowCommand::ZoomIn},
    {ToolbarSlot::Separator},
    {ToolbarSlot::Command, WindowCommand::Print},
    {ToolbarSlot::ExportMenu},
    {ToolbarSlot::Separator},
    {ToolbarSlot::Command, WindowCommand::Find},
    {ToolbarSlot::Command, WindowCommand::Thumbnails},
};

// The table's strings are UTF-8 string_views that need not be null-terminated, so both the pointer
// and the length are passed.
QString utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// "拡大 (Ctrl++)": the tooltip names the first shortcut, as menus do.
void setToolTipWithShortcut(QAction* action)
{
    QString text = action->text();
    // Drops the ellipsis that marks dialog-opening commands, so "印刷…" gets the tooltip "印刷
    // (Ctrl+P)".
    text.remove(QStringLiteral("…"));
    // shortcut() gives the first of the action's sequences, so ZoomIn, with Ctrl++ and Ctrl+=,
    // shows Ctrl++.
    const QKeySequence first = action->shortcut();
    // Commands without keys, such as FitWidth, get the bare text "幅に合わせる" as their tooltip.
    action->setToolTip(first.isEmpty() ? text
                                       : QStringLiteral("%1 (%2)").arg(text, first.toString(QKeySequence::NativeText)));
}

}  // namespace

// The static vector converts to a span over storage that lives for the whole run.
std::span<const CommandInfo> windowCommands() { return table(); }

std::span<const ToolbarEntry> toolbarLayout() { return kToolbar; }

WindowCommands::WindowCommands(QWidget& window, Handler handler)
{
    // Read once here; the drawn icons are made against this background colour when the actions are
    // created.
    const QColor background = window.palette().color(QPalette::Window);
    // Sizes the lookup by the largest enum value in the table plus one, so action() can index
    // directly. Close is enumerator 21, giving 22 slots.
    std::size_t count = 0;
    for (const CommandInfo& c : table())
        count = std::max(count, static_cast<std::size_t>(c.command) + 1);
    // Any slot that no table row fills stays null.
    m_actions.resize(count, nullptr);
    for (const CommandInfo& c : table()) {
        // The window is the parent and deletes the actions; m_actions holds pointers that do not
        // own them.
        auto* a = new QAction(utf8(c.text), &window);
        a->setObjectName(utf8(c.id));
        a->setShortcuts(c.keys);
        // WindowShortcut makes the keys fire anywhere in the window, including for commands that
        // are in no menu, such as ScrollDown on Space.
        a->setShortcutContext(Qt::WindowShortcut);
        a->setCheckable(c.checkable);
        if (c.drawnIcon)
            a->setIcon(commandIcon(std::string(c.themeIcon).c_str(), *c.drawnIcon, background));
        setToolTipWithShortcut(a);
        // The lambda copies the handler and this row's command, so each action reports its own
        // command. The window is the context object, so the connection ends when the window is
        // destroyed.
        QObject::connect(a, &QAction::triggered, &window,
                         [handler, command = c.command](bool checked) { handler(command, checked); });
        // Adding the action to the window is what makes its keys live when no menu or toolbar
        // holds it.
        window.addAction(a);
        m_actions[static_cast<std::size_t>(c.command)] = a;
    }
}

// Indexes directly by enum value with no bounds check; the result is null for a command the table
// does not list.
QAction* WindowCommands::action(WindowCommand command) const { return m_actions[static_cast<std::size_t>(command)]; }

QMenuBar* WindowCommands::makeMenuBar(QWidget* parent)
{
    // The order of the top-level menus comes from these addMenu calls, not from the table.
    auto* bar = new QMenuBar(parent);
    QMenu* file = bar->addMenu(QStringLiteral("ファイル(&F)"));
    QMenu* view = bar->addMenu(QStringLiteral("表示(&V)"));
    QMenu* go = bar->addMenu(QStringLiteral("移動(&G)"));
    QMenu* find = bar->addMenu(QStringLiteral("検索(&S)"));
    // The submenu is created empty and is only inserted into the file menu when the first Export
    // row arrives.
    m_exportMenu = new QMenu(QStringLiteral("書き出し"), file);
    m_exportMenu->setIcon(
        commandIcon("document-save-as", CommandIcon::Export, parent->palette().color(QPalette::Window)));
    for (const CommandInfo& c : table()) {
        QMenu* menu = nullptr;
        switch (c.menu) {
        // ScrollDown and ScrollUp end up here: they have no menu entry, but they keep their
        // shortcuts from the constructor.
        case CommandMenu::None: continue;
        case CommandMenu::File: menu = file; break;
        case CommandMenu::Export:
            // The submenu takes its place in the file menu with its first entry.
            if (m_exportMenu->isEmpty())
                file->addMenu(m_exportMenu);
            menu = m_exportMenu;
            break;
        case CommandMenu::View: menu = view; break;
        case CommandMenu::Go: menu = go; break;
        case CommandMenu::Find: menu = find; break;
        }
        // Among the rows with separatorBefore set are GoToPage, Thumbnails and Close.
        if (c.separatorBefore)
            menu->addSeparator();
        // The menu shares the action object held in m_actions, so changes to enabled and checked
        // state show wherever the action appears.
        menu->addAction(action(c.command));
    }
    return bar;
}

void WindowCommands::setPagesAvailable(bool available)
{
    // Close is the only row with needsPages false, so it stays enabled while every other command
    // follows `available`.
    for (const CommandInfo& c : table())
        if (c.needsPages)
            action(c.command)->setEnabled(available);
}

}  // namespace porutomu::reports
