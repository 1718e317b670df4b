#include "app/password_prompt.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_icon.h"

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

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_field);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

std::optional<std::string> PasswordPrompt::ask()
{
    m_field->clear();
    m_field->setFocus(Qt::OtherFocusReason);
    const bool accepted = exec() == QDialog::Accepted;
    std::optional<std::string> password;
    if (accepted)
        password = m_field->text().toStdString();
    m_field->clear();
    return password;
}

}  // namespace porutomu::app
