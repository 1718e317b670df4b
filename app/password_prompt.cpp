/*
 * Builds the launcher's password dialog and drives the loop that checks each answer.
 * PasswordPrompt stacks a hidden problem line, a label, a masked field and OK/キャンセル; ask runs it
 * modally and hands back the text only on OK. askForDatabase first derives the program folder,
 * reports a missing file before anything is asked, then alternates ask and checkDatabase, putting
 * a wrong password into the dialog's problem line until the database opens, the user cancels or
 * the file proves unreadable. showDatabaseMessage is the modal box the launcher passes in for
 * those messages.
 */
#include "app/password_prompt.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_icon.h"
#include "app/database_check.h"
#include "platform/program_directory.h"

namespace porutomu::app {

PasswordPrompt::PasswordPrompt(QWidget* parent) : QDialog(parent)
{
    setObjectName("PasswordPrompt");
    setWindowTitle(QStringLiteral("ぽるとむデータベースレポート"));
    setWindowIcon(appIcon());
    auto* label = new QLabel(QStringLiteral("データベースのパスワードを入力してください。"), this);
    m_field = new QLineEdit(this);
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setAccessibleName(QStringLiteral("パスワード"));
    // Typed text must not land in an input method's history or candidates.
    m_field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    label->setBuddy(m_field);
    m_problem = new QLabel(this);
    m_problem->setObjectName("problem");
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    // Stays hidden until setProblem gets non-empty text.
    m_problem->hide();

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    // Enter in the field presses OK.
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_problem);
    layout->addWidget(label);
    layout->addWidget(m_field);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

std::optional<std::string> PasswordPrompt::ask()
{
    // Cleared before showing, so an earlier attempt is never visible, and focused so typing goes
    // straight into the field.
    m_field->clear();
    m_field->setFocus(Qt::OtherFocusReason);
    // exec blocks in its own event loop; Esc and the close box end it as Rejected, just as キャンセル
    // does.
    const bool accepted = exec() == QDialog::Accepted;
    std::optional<std::string> password;
    if (accepted)
        password = m_field->text().toStdString();
    // Cleared again after reading, so the typed text does not stay in the widget between asks.
    m_field->clear();
    return password;
}

void PasswordPrompt::setProblem(const QString& text)
{
    m_problem->setText(text);
    m_problem->setVisible(!text.isEmpty());
}

QString PasswordPrompt::problem() const { return m_problem->text(); }

void showDatabaseMessage(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("ぽるとむデータベースレポート"), message, QMessageBox::Ok);
    box.setObjectName("DatabaseMessage");
    box.setWindowIcon(appIcon());
    // Lets the user select and copy the path in the message.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

LauncherAnswer askForDatabase(PasswordPrompt& prompt, const std::string& executablePath,
                              const data::environment::DatabaseOpener& opener,
                              const std::function<void(const QString& message)>& showMessage)
{
    // Converts with an explicit length, so the view needs no terminating NUL.
    const auto fromUtf8 = [](std::string_view text) {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    };
    LauncherAnswer answer;
    // The folder as start-up finds it: everything before the last separator.
    if (executablePath.find(platform::kNativeSeparator) == std::string::npos) {
        showMessage(fromUtf8(kNoProgramFolderMessage));
        answer.failed = true;
        return answer;
    }
    // "/opt/porutomu/porutomu-launcher" gives "/opt/porutomu".
    const std::string folder = platform::directoryBeforeLastSeparator(executablePath, platform::kNativeSeparator);
    const std::string place = databasePlace(folder);
    // Shared by the check before asking and by a file that disappears while the dialog is open;
    // returns a copy of answer with failed set.
    const auto missing = [&] {
        showMessage(fromUtf8(missingDatabaseMessage(place, folderWritable(place))));
        answer.failed = true;
        return answer;
    };
    if (databaseMissing(folder))
        return missing();
    // Clears any line left from an earlier use of the same prompt.
    prompt.setProblem({});
    // A cancelled ask ends the loop, returning an answer with no password and failed false.
    while (auto password = prompt.ask()) {
        const DatabaseCheck check = checkDatabase(*password, folder, opener);
        switch (check.problem) {
        case DatabaseProblem::None: answer.password = std::move(password); return answer;
        // The break leaves only the switch, so the loop asks again with the message shown.
        case DatabaseProblem::WrongPassword: prompt.setProblem(fromUtf8(kWrongPasswordMessage)); break;
        case DatabaseProblem::Missing: return missing();  // gone while the dialog was open
        case DatabaseProblem::Unreadable:
            showMessage(fromUtf8(unreadableDatabaseMessage(place, check.code)));
            answer.failed = true;
            return answer;
        }
    }
    return answer;
}

}  // namespace porutomu::app
