// The launcher's question for the database password: a small Japanese
// dialog with a masked field, OK and キャンセル, asked again with a word on
// what went wrong until the password opens the database.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "data/environment/connection.h"

class QLabel;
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

    // A line above the field saying why the dialog asks again; empty hides it.
    void setProblem(const QString& text);
    QString problem() const;

    QLineEdit* field() const { return m_field; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLabel* m_problem;
    QLineEdit* m_field;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// What the launcher asks and checks before the main window.
struct LauncherAnswer {
    // Set when the database opens with it.
    std::optional<std::string> password;
    // A message was shown and the launcher ends (the file is missing or
    // cannot be read); neither set nor true: the user cancelled.
    bool failed = false;
};

// For the program at `executablePath`: when its database file is missing,
// `showMessage` gets the message saying where to put it and nothing is asked.
// Otherwise asks with `prompt` until the password opens the database (a
// wrong one is said in the dialog, as often as it happens) or the user
// cancels; a file that cannot be read ends with a message too.
LauncherAnswer askForDatabase(PasswordPrompt& prompt, const std::string& executablePath,
                              const data::environment::DatabaseOpener& opener,
                              const std::function<void(const QString& message)>& showMessage);

// The launcher's message box for a database it cannot open: the program's
// name as its title, the critical icon, OK, the path selectable for copying.
void showDatabaseMessage(const QString& message);

}  // namespace porutomu::app
