// Typing into a widget in the app tests.
#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

namespace porutomu::test {

// Types `text` key by key, as a keyboard (or xdotool) does; QTest's
// keyClicks takes only ASCII.
inline void typeText(QWidget* widget, const QString& text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
}

}  // namespace porutomu::test
