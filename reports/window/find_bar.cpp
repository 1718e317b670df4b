/*
 * The find bar's widget: a pattern edit, up and down arrow buttons, a status label and a close
 * button, all driving a FindModel it does not own. Edits restart a single-shot timer, so a search
 * begins only after kTypingPauseMs without typing. Enter either runs that search at once or steps
 * to the next hit. The model's hitsChanged, currentChanged and progressed signals all refresh the
 * status label and the edit's red background. An event filter on the edit takes Esc while the
 * model is searching or stepping.
 */
#include "reports/window/find_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include "reports/window/find_model.h"

namespace porutomu::reports {

FindBar::FindBar(FindModel& model, std::function<int()> startPage, QWidget* parent)
    : QWidget(parent), m_model(model), m_startPage(std::move(startPage))
{
    setAccessibleName(QStringLiteral("検索バー"));
    m_edit = new QLineEdit(this);
    m_edit->setPlaceholderText(QStringLiteral("検索"));
    m_edit->setAccessibleName(QStringLiteral("検索する文字列"));
    m_edit->setClearButtonEnabled(true);
    m_status = new QLabel(this);
    m_status->setMinimumWidth(90);
    // Named for assistive technology: the buttons show only arrows and a cross.
    auto button = [this](QStyle::StandardPixmap icon, const QString& name, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setIcon(style()->standardIcon(icon));
        b->setAccessibleName(name);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        return b;
    };
    QToolButton* previous =
        button(QStyle::SP_ArrowUp, QStringLiteral("前を検索"), QStringLiteral("前を検索 (Shift+F3)"));
    QToolButton* next = button(QStyle::SP_ArrowDown, QStringLiteral("次を検索"), QStringLiteral("次を検索 (F3)"));
    QToolButton* close =
        button(QStyle::SP_TitleBarCloseButton, QStringLiteral("検索バーを閉じる"), QStringLiteral("閉じる (Esc)"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    auto* label = new QLabel(QStringLiteral("検索:"), this);
    label->setBuddy(m_edit);
    layout->addWidget(label);
    layout->addWidget(m_edit, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(m_status);
    layout->addWidget(close);

    m_typing.setSingleShot(true);
    m_typing.setInterval(kTypingPauseMs);
    connect(&m_typing, &QTimer::timeout, this, &FindBar::searchNow);
    // textEdited comes only from the user's own edits, not from setText. Each edit restarts the
    // pause, so typing "abc" quickly gives one search, for "abc", 200 ms after the last key.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { m_typing.start(); });
    // A typed pattern not searched yet is searched rather than stepped over: with "ab" in the
    // model and "abc" in the edit, Enter starts a new search instead of moving through the old
    // hits.
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_typing.isActive() || m_edit->text() != m_model.pattern())
            searchNow();
        else
            m_model.next();
    });
    connect(previous, &QToolButton::clicked, this, [this] { m_model.previous(); });
    connect(next, &QToolButton::clicked, this, [this] { m_model.next(); });
    // This only emits closeRequested; hiding the bar is left to whoever connects to it.
    connect(close, &QToolButton::clicked, this, &FindBar::closeRequested);
    connect(&m_model, &FindModel::hitsChanged, this, &FindBar::updateStatus);
    connect(&m_model, &FindModel::currentChanged, this, &FindBar::updateStatus);
    connect(&m_model, &FindModel::progressed, this, &FindBar::updateStatus);
    m_edit->installEventFilter(this);
    // Fills the status from the model's present state, since no signal comes until the model
    // changes.
    updateStatus();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    const bool key = event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress;
    if (watched == m_edit && key) {
        const auto* k = static_cast<QKeyEvent*>(event);
        // Only a bare Esc, and only while work is pending. Shift+Esc, or Esc once the search has
        // ended, passes on to the window's shortcut.
        if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier &&
            (m_model.searching() || m_model.stepping())) {
            // Accepting the override keeps the window's Esc shortcut from closing the bar.
            if (event->type() == QEvent::KeyPress) {
                // Cancelling only on the KeyPress makes one Esc cancel once, although it also
                // yields a ShortcutOverride.
                m_typing.stop();
                m_model.cancel();
            }
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString FindBar::status() const { return m_status->text(); }

void FindBar::open()
{
    show();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    // With the old pattern selected, the first key typed replaces it rather than adding to it.
    m_edit->selectAll();
}

void FindBar::searchNow()
{
    // Stopping the pause keeps the timer from running the same search again; the start page is
    // read now, from the page in view at this moment.
    m_typing.stop();
    m_model.setPattern(m_edit->text(), m_startPage());
}

void FindBar::updateStatus()
{
    // For example "1 / 3…（5 / 12 ページ）" while searching, or "1 / 3（中止）" after a cancel.
    m_status->setText(m_model.status() + m_model.progress());
    // "1 / 3" alone says nothing to a listener.
    m_status->setAccessibleName((QStringLiteral("検索結果 ") + m_status->text()).trimmed());
    // No hit for a finished search: the pattern shows it in red.
    const bool none =
        !m_model.pattern().isEmpty() && m_model.hits().empty() && !m_model.searching() && !m_model.cancelled();
    m_edit->setStyleSheet(none ? QStringLiteral("QLineEdit { background: #fdd; }") : QString());
}

}  // namespace porutomu::reports
