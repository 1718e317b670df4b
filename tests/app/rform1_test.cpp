/*
 * Checks the main request form as built: its texts, starting values, window flags, geometry given
 * in twips and converted at the widget's logical DPI, fonts, tab order and keys, and then the
 * application icon's images. Each form test builds an RForm1 with handlers that only count calls.
 * The counts show when each handler runs: load once, on the first loadAndShow, and output once per
 * click on the output button, never on Enter, Return or Esc.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/app_icon.h"
#include "app/rform1.h"

using namespace porutomu::app;

namespace {

// The first handler is the load one and the second the output one, matching the order the counts
// are checked in. Both lambdas capture the integers by reference, so the caller's ints must
// outlive the form.
RForm1::Handlers countingHandlers(int& loads, int& outputs)
{
    return {[&loads](RForm1&) { ++loads; }, [&outputs](RForm1&) { ++outputs; }};
}

}  // namespace

TEST(RForm1, TextsAndInitialState)
{
    int loads = 0, outputs = 0;
    RForm1 w(countingHandlers(loads, outputs));
    EXPECT_EQ(w.objectName(), "RForm1");
    EXPECT_EQ(w.windowTitle(), QStringLiteral("ぽるとむデータベースレポート"));
    EXPECT_EQ(w.label3()->text(), QStringLiteral("レポート選択"));
    EXPECT_EQ(w.label1()->text(), QStringLiteral("ＩＤ範囲設定"));
    EXPECT_EQ(w.label2()->text(), QStringLiteral("～"));
    EXPECT_TRUE(w.label2()->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(w.label3()->alignment() & Qt::AlignLeft);
    EXPECT_EQ(w.text1()->text(), "1");
    EXPECT_EQ(w.text2()->text(), "1");
    EXPECT_EQ(w.printReportButton()->text(), QStringLiteral("出力"));
    EXPECT_EQ(w.command1()->text(), QStringLiteral("終了"));
    EXPECT_TRUE(w.combo1()->isEditable());
    EXPECT_EQ(w.combo1()->count(), 0);
    EXPECT_EQ(w.combo1()->currentText(), "");
    EXPECT_EQ(w.text1()->maxLength(), 32767);  // Qt's largest: no limit of our own
    // Close box only.
    const auto flags = w.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // Building the form alone never calls the load handler; only loadAndShow does.
    EXPECT_EQ(loads, 0);
}

TEST(RForm1, GeometryInTwips)
{
    int loads = 0, outputs = 0;
    RForm1 w(countingHandlers(loads, outputs));
    // Expected sizes are converted at the form's own logical DPI, so the checks hold at any screen
    // resolution; at 96 DPI, 2556 twips are 2556 / 1440 × 96, about 170 pixels.
    const double dx = w.logicalDpiX(), dy = w.logicalDpiY();
    EXPECT_EQ(w.width(), twipsToPixels(2556, dx));
    EXPECT_EQ(w.height(), twipsToPixels(2076, dy));
    struct Case {
        QWidget* control;
        // Each control's rectangle in twips; toPixels converts it using both axes' DPI, as the
        // form does.
        TwipsRect twips;
    } cases[] = {
        {w.label3(), {120, 120, 1332, 252}},
        {w.combo1(), {120, 480, 2292, 276}},
        {w.label1(), {120, 840, 1332, 252}},
        {w.text1(), {120, 1200, 852, 264}},
        {w.label2(), {1080, 1200, 372, 252}},
        {w.text2(), {1560, 1200, 852, 264}},
        {w.printReportButton(), {840, 1680, 732, 276}},
        {w.command1(), {1680, 1680, 732, 276}},
    };
    // The object name in the failure message tells which control is off.
    for (const auto& c : cases)
        EXPECT_EQ(c.control->geometry(), toPixels(c.twips, dx, dy)) << c.control->objectName().toStdString();
}

TEST(RForm1, FontResolvesToTheStandIn)
{
    int loads = 0, outputs = 0;
    RForm1 w(countingHandlers(loads, outputs));
    // The family is checked as set, apart from the face that resolves, which depends on the fonts
    // installed.
    EXPECT_EQ(w.font().family(), QStringLiteral("ＭＳ ゴシック"));
    EXPECT_EQ(w.font().pointSize(), 9);
    for (QWidget* c : std::initializer_list<QWidget*>{w.label3(), w.combo1(), w.text1(), w.printReportButton()}) {
        EXPECT_EQ(c->font().family(), QStringLiteral("ＭＳ ゴシック"));
        // QFontInfo reports the face the font database actually matched, after any aliases
        // installed in the test main.
        const QString resolved = QFontInfo(c->font()).family();
        // The real face where installed, otherwise its IPA stand-in.
        EXPECT_TRUE(resolved == QStringLiteral("IPAGothic") || resolved == QStringLiteral("ＭＳ ゴシック") ||
                    resolved == QStringLiteral("MS Gothic"))
            << resolved.toStdString();
    }
    // These two faces must each map to exactly one family, so any change to their aliases fails
    // here.
    for (const auto& [face, standIn] :
         {std::pair{"ＭＳ Ｐゴシック", "IPAPGothic"}, std::pair{"ＭＳ Ｐ明朝", "IPAPMincho"}}) {
        const QString resolved = QFontInfo(QFont(QString::fromUtf8(face), 12)).family();
        EXPECT_EQ(resolved, QString::fromLatin1(standIn)) << face;
    }
}

TEST(RForm1, TabOrderAndKeys)
{
    int loads = 0, outputs = 0;
    RForm1 w(countingHandlers(loads, outputs));
    w.loadAndShow();
    // Key events reach the focused widget only once the window is exposed and active, so both
    // waits come before any key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(loads, 1);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Focus starts in the combo box; Tab walks the controls in order and wraps.
    auto focused = [] {
        QWidget* f = QApplication::focusWidget();
        // The combo box's own line edit stands for the combo box.
        return f && qobject_cast<QComboBox*>(f->parentWidget()) ? f->parentWidget() : f;
    };
    // Six entries for five controls: the last repeats the first to prove that Tab wraps around.
    QWidget* expected[] = {w.combo1(), w.text1(), w.text2(), w.printReportButton(), w.command1(), w.combo1()};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(focused(), expected[i]) << "step " << i;
        // Tab goes to whichever widget holds focus, which for the combo box is its line edit.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Enter in a range box and Esc anywhere press nothing.
    w.text1()->setFocus();
    QTest::keyClick(w.text1(), Qt::Key_Return);
    QTest::keyClick(w.text2(), Qt::Key_Enter);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_EQ(outputs, 0);
    EXPECT_TRUE(w.isVisible());
    // Typing in the combo box adds nothing to the list.
    w.combo1()->setFocus();
    QTest::keyClicks(w.combo1(), "abc");
    QTest::keyClick(w.combo1(), Qt::Key_Return);
    // Return in the editable combo box does not insert the typed text, so the count stays at zero.
    EXPECT_EQ(w.combo1()->count(), 0);
    EXPECT_EQ(outputs, 0);

    QTest::mouseClick(w.printReportButton(), Qt::LeftButton);
    QTest::mouseClick(w.printReportButton(), Qt::LeftButton);
    // Two clicks give two outputs and the form stays shown, so output neither closes nor hides it.
    EXPECT_EQ(outputs, 2);
    EXPECT_TRUE(w.isVisible());
    // A second show does not run Load again.
    w.loadAndShow();
    EXPECT_EQ(loads, 1);

    QTest::mouseClick(w.command1(), Qt::LeftButton);
    // The exit button hides the form.
    EXPECT_FALSE(w.isVisible());
}

TEST(AppIcon, TwoSizesSixteenColours)
{
    // Each size must be an 8-bit indexed image whose fully opaque pixels use between 3 and 16
    // colours; pixels with any transparency are left out of the count.
    for (int size : {16, 32}) {
        QImage img = appIconImage(size);
        EXPECT_EQ(img.size(), QSize(size, size));
        EXPECT_EQ(img.format(), QImage::Format_Indexed8);
        std::set<QRgb> opaque;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (qAlpha(img.pixel(x, y)) == 255)
                    opaque.insert(img.pixel(x, y));
        EXPECT_LE(opaque.size(), 16u);
        EXPECT_GE(opaque.size(), 3u) << "a picture, not a blank";
    }
    // The small pictures, and the drawing at the larger sizes.
    EXPECT_EQ(appIcon().availableSizes(),
              (QList<QSize>{{32, 32}, {16, 16}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
}
