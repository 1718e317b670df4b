/*
 * Builds the fixed-size main form, placing every control from a table in twips converted to pixels
 * at the window's logical DPI. The constructor creates the controls, gives each the object name of
 * its table entry so twipsOf can find its rectangle by name, sets the tab order and connects the
 * buttons, then calls placeControls. loadAndShow runs the load handler only on its first call,
 * then centres the window on its screen, shows it and focuses the report list.
 */
#include "app/rform1.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "app/app_icon.h"
#include "reports/window/page_accessible.h"

namespace porutomu::app {
namespace {

constexpr const char* kCaption = "ぽるとむデータベースレポート";

struct Placement {
    const char* name;
    TwipsRect twips;
};

// Every control at its place, in twips.
constexpr Placement kPlacements[] = {
    {"Label3", {120, 120, 1332, 252}},       {"Combo1", {120, 480, 2292, 276}},    {"Label1", {120, 840, 1332, 252}},
    {"Text1", {120, 1200, 852, 264}},        {"Label2", {1080, 1200, 372, 252}},   {"Text2", {1560, 1200, 852, 264}},
    {"Print_Report", {840, 1680, 732, 276}}, {"Command1", {1680, 1680, 732, 276}},
};

QPushButton* makeButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    // Enter and Esc press no button.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

}  // namespace

RForm1::RForm1(Handlers handlers, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                  Qt::MSWindowsFixedSizeDialogHint),
      m_handlers(std::move(handlers))
{
    setObjectName("RForm1");
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowIcon(appIcon());
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9, QFont::Normal));

    m_label3 = new QLabel(QStringLiteral("レポート選択"), this);
    m_combo1 = new QComboBox(this);
    // Editable, so any report name can be typed as well as picked.
    m_combo1->setEditable(true);
    // Typing never adds to the list; the list is the report catalogue.
    m_combo1->setInsertPolicy(QComboBox::NoInsert);
    // The request matches the typed text exactly; an editable combo box
    // would otherwise complete 宛 to 宛名ラベル as the user types.
    m_combo1->setCompleter(nullptr);
    m_label1 = new QLabel(QStringLiteral("ＩＤ範囲設定"), this);
    m_text1 = new QLineEdit(QStringLiteral("1"), this);
    m_label2 = new QLabel(QStringLiteral("～"), this);
    m_label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_text2 = new QLineEdit(QStringLiteral("1"), this);
    m_printReport = makeButton(QStringLiteral("出力"), this);
    m_command1 = makeButton(QStringLiteral("終了"), this);
    for (QLabel* l : {m_label3, m_label1})
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // What a screen reader says for each control: the list by its purpose
    // (not the report chosen), the range fields by which end they are.
    reports::installAccessibleInterfaces();
    m_combo1->setAccessibleName(QStringLiteral("レポート選択"));
    m_combo1->lineEdit()->setAccessibleName(QStringLiteral("レポート選択"));
    m_text1->setAccessibleName(QStringLiteral("ID 範囲の始め"));
    m_text2->setAccessibleName(QStringLiteral("ID 範囲の終わり"));
    m_label2->setAccessibleName(QStringLiteral("から"));

    // Same order as kPlacements; a control out of step would get another control's rectangle.
    QWidget* controls[] = {m_label3, m_combo1, m_label1, m_text1, m_label2, m_text2, m_printReport, m_command1};
    for (std::size_t i = 0; i < std::size(controls); ++i)
        controls[i]->setObjectName(QString::fromLatin1(kPlacements[i].name));

    // The labels take no focus, so the chain runs from the list through both fields to the two
    // buttons.
    setTabOrder(m_combo1, m_text1);
    setTabOrder(m_text1, m_text2);
    setTabOrder(m_text2, m_printReport);
    setTabOrder(m_printReport, m_command1);

    // With no printReport handler set, a click does nothing.
    connect(m_printReport, &QPushButton::clicked, this, [this] {
        if (m_handlers.printReport)
            m_handlers.printReport(*this);
    });
    connect(m_command1, &QPushButton::clicked, this, &QWidget::close);

    placeControls();
}

// A linear search by object name: "Text2" gives {1560, 1200, 852, 264}; a null control or an
// unknown name gives an empty rectangle.
TwipsRect RForm1::twipsOf(const QWidget* control)
{
    for (const auto& p : kPlacements)
        if (control && control->objectName() == QLatin1String(p.name))
            return p.twips;
    return {0, 0, 0, 0};
}

void RForm1::placeControls()
{
    const double dpiX = logicalDpiX();
    const double dpiY = logicalDpiY();
    // Only direct children, so the combo box's own line edit keeps the place the combo box gives
    // it.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        w->setGeometry(toPixels(twipsOf(w), dpiX, dpiY));
    setFixedSize(twipsToPixels(kClientWidthTwips, dpiX), twipsToPixels(kClientHeightTwips, dpiY));
}

void RForm1::loadAndShow()
{
    // The flag makes a second call only centre and show again, without rerunning start-up.
    if (!m_loaded) {
        m_loaded = true;
        if (m_handlers.load)
            m_handlers.load(*this);
    }
    // screen() can be null before the window is first shown, so the primary screen is used; the
    // frame is centred on the area not taken by panels.
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    // Focus is set after show, so the report list receives the first keystrokes.
    m_combo1->setFocus(Qt::OtherFocusReason);
}

}  // namespace porutomu::app
