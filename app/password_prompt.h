// The launcher's question for the database password: a small Japanese
// dialog with a masked field, OK and キャンセル.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace porutomu::app {

class PasswordPrompt : public QDialog {
    Q_OBJECT
public:
    explicit PasswordPrompt(QWidget* parent = nullptr);

    // Shows the dialog and waits. After OK, the typed text as UTF-8 (the
    // form a UTF-8 terminal gives the program's argument; it may be empty);
    // after キャンセル, Esc or the close box, nothing. The field is cleared
    // either way.
    std::optional<std::string> ask();

    QLineEdit* field() const { return m_field; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLineEdit* m_field;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

}  // namespace porutomu::app
