// The report window's commands, described once: each one's name, text,
// keys, icon, menu and place on the toolbar. The window makes its actions,
// its menu bar and its toolbar from this one table.
#pragma once

#include <QKeySequence>
#include <QList>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "reports/window/command_icons.h"

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace porutomu::reports {

enum class WindowCommand {
    FirstPage,
    PreviousPage,
    NextPage,
    LastPage,
    GoToPage,
    ScrollDown,
    ScrollUp,
    ZoomIn,
    ZoomOut,
    ActualSize,
    FitWidth,
    FitPage,
    Print,
    ExportPdf,
    ExportPng,
    ExportCsv,
    ExportText,
    Find,
    FindNext,
    FindPrevious,
    Thumbnails,
    Close,
};

enum class CommandMenu { None, File, Export, View, Go, Find };

struct CommandInfo {
    WindowCommand command;
    std::string_view id;    // the action's object name
    std::string_view text;  // UTF-8, as the menu shows it
    QList<QKeySequence> keys;
    // The freedesktop name of the command's icon, and our drawing where the
    // theme has none that looks enabled; a command without a drawing has no icon.
    std::string_view themeIcon;
    std::optional<CommandIcon> drawnIcon;
    CommandMenu menu;
    bool separatorBefore;  // in its menu
    bool checkable;
    bool needsPages;  // has nothing to act on while the report has no pages
};

// Every command, in menu order.
std::span<const CommandInfo> windowCommands();

// What the toolbar shows, in order: commands, and the places of the
// window's own widgets between them.
enum class ToolbarSlot { Command, PageBox, PageLabel, ZoomBox, ExportMenu, Separator };
struct ToolbarEntry {
    ToolbarSlot slot;
    WindowCommand command = WindowCommand::Close;  // for ToolbarSlot::Command
};
std::span<const ToolbarEntry> toolbarLayout();

// The actions of one window, made from the table. Each action's keys work
// whether or not a menu or the toolbar shows it.
class WindowCommands {
public:
    using Handler = std::function<void(WindowCommand command, bool checked)>;
    // `window` owns the actions and outlives this object.
    WindowCommands(QWidget& window, Handler handler);

    QAction* action(WindowCommand command) const;
    // A menu bar holding every command, so nothing is out of reach however
    // narrow the window is; owned by `parent`.
    QMenuBar* makeMenuBar(QWidget* parent);
    // The export submenu of the menu bar (made by makeMenuBar).
    QMenu* exportMenu() const { return m_exportMenu; }
    // Enables or disables the commands that need pages.
    void setPagesAvailable(bool available);

private:
    std::vector<QAction*> m_actions;  // by WindowCommand
    QMenu* m_exportMenu = nullptr;
};

}  // namespace porutomu::reports
