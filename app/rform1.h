// The main window: pick a report, type an ID range, press 出力.
#pragma once

#include <QWidget>
#include <functional>

#include "app/twips.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace porutomu::app {

class RForm1 : public QWidget {
    Q_OBJECT
public:
    // Handlers for the window's events. Load runs before the window is
    // first shown; Output runs once per press of 出力.
    struct Handlers {
        std::function<void(RForm1&)> load;
        std::function<void(RForm1&)> printReport;
    };

    explicit RForm1(Handlers handlers, QWidget* parent = nullptr);

    // Runs the Load handler once, then shows the window centred on its screen.
    void loadAndShow();

    // The controls, owned by the window.
    QLabel* label3() const { return m_label3; }
    QComboBox* combo1() const { return m_combo1; }
    QLabel* label1() const { return m_label1; }
    QLineEdit* text1() const { return m_text1; }
    QLabel* label2() const { return m_label2; }
    QLineEdit* text2() const { return m_text2; }
    QPushButton* printReportButton() const { return m_printReport; }
    QPushButton* command1() const { return m_command1; }

    // Layout in twips, relative to the inner area.
    static constexpr int kClientWidthTwips = 2556;
    static constexpr int kClientHeightTwips = 2076;
    static TwipsRect twipsOf(const QWidget* control);

private:
    void placeControls();

    Handlers m_handlers;
    bool m_loaded = false;
    QLabel* m_label3;
    QComboBox* m_combo1;
    QLabel* m_label1;
    QLineEdit* m_text1;
    QLabel* m_label2;
    QLineEdit* m_text2;
    QPushButton* m_printReport;
    QPushButton* m_command1;
};

}  // namespace porutomu::app
