// The report window's command icons, drawn by us as vectors: one distinct
// picture per command, sharp at every size. The desktop theme's icon is used
// where it has one that reads as enabled; where it has none (no theme, or a
// theme without the name) or its icon would look disabled on the toolbar
// (the grey symbolic pictures of some themes on a light bar), ours is.
#pragma once

#include <QColor>
#include <QIcon>

namespace porutomu::reports {

enum class CommandIcon {
    First,
    Previous,
    Next,
    Last,
    ZoomIn,
    ZoomOut,
    Print,
    Export,
    Find,
    FindPrevious,
    FindNext,
    Thumbnails,
};

// Our own drawing of `command`.
QIcon drawnCommandIcon(CommandIcon command);

// Whether `icon`, drawn at 16 px on `background`, reads as an enabled
// command: it has colour, or its marks stand out from the background in
// lightness. False for an icon that draws nothing.
bool looksEnabledOn(const QIcon& icon, const QColor& background);

// The theme's icon `themeName` when it looks enabled on `background`, else
// our drawing of `command`.
QIcon commandIcon(const char* themeName, CommandIcon command, const QColor& background);

}  // namespace porutomu::reports
