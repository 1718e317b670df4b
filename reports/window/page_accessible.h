// What assistive technology (a screen reader over AT-SPI) is told about the
// report window's own widgets: the page view as a document whose text is
// the page in view, in reading order, named by which page it is; and combo
// boxes named by their purpose, where Qt would name them by their value.
#pragma once

#include <QString>

namespace porutomu::reports {

class PageView;

// Installs the interfaces, once per process; later calls do nothing.
void installAccessibleInterfaces();

// "10 ページ中 3 ページ目": the page view's accessible name.
QString pageViewName(int current, int total, bool counting);

// Tell assistive technology that the view turned to another page, or that
// its selection changed.
void notifyPageTurned(PageView& view);
void notifySelectionChanged(PageView& view);

}  // namespace porutomu::reports
