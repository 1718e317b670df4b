// The program's own icon, drawn in code: 32×32 and 16×16 images in the
// 16 colours of the classic VGA palette. The report windows use it too.
#pragma once

#include <QIcon>
#include <QImage>

namespace porutomu::app {

QImage appIconImage(int size);  // 16 or 32; indexed, at most 16 colours
QIcon appIcon();

}  // namespace porutomu::app
