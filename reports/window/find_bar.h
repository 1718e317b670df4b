// The find bar under the report window's toolbar: the pattern, previous
// and next, and "n / total" with the pages searched so far. Typing searches
// after a short pause; Esc cancels a search that is still going on.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;

namespace porutomu::reports {

class FindModel;

class FindBar : public QWidget {
    Q_OBJECT
public:
    // `model` outlives the bar; `startPage` gives the page a new search
    // starts from (the one in view).
    FindBar(FindModel& model, std::function<int()> startPage, QWidget* parent = nullptr);

    QLineEdit& edit() { return *m_edit; }
    QString status() const;

    // Shows the bar with the pattern selected and focused.
    void open();
    // Searches for the pattern typed now, without waiting.
    void searchNow();

    static constexpr int kTypingPauseMs = 200;

signals:
    void closeRequested();

protected:
    // Esc in the pattern cancels a search still going on; once none is,
    // it closes the bar as everywhere else in the window.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateStatus();

    FindModel& m_model;
    std::function<int()> m_startPage;
    QLineEdit* m_edit;
    QLabel* m_status;
    QTimer m_typing;
};

}  // namespace porutomu::reports
