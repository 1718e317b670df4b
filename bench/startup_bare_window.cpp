// The yardstick for start-up time: a Qt Widgets window of the same size with
// nothing behind it.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("bare-window"));
    w.resize(170, 138);
    w.show();
    return QApplication::exec();
}
