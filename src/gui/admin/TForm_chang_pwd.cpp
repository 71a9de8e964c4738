/*
 * Lets the logged-in operator replace their password. The constructor builds three masked fields
 * and two buttons. A show started by the program fills the captions and the operator's name from
 * the text tables. OK checks the old password against the operator record in the data module,
 * compares the two new entries, stores a hash of the new one and writes a log entry. Refusals
 * arrive as Eic codes shown as warnings and database failures as errors, with the fields left
 * filled so the operator can retry. Every way out reaches done, which emits exitProgram.
 */
#include "gui/admin/TForm_chang_pwd.h"

#include "admin/OperatorLogin.h"
#include "card/PasswordHash.h"
#include "config/Eic.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DatabaseError.h"
#include "datastore/TDataM.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/TDosMove.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

// Customizing the hint with only a title hint keeps the title bar but drops its system buttons, so
// the dialog is left through its own buttons or Escape, all of which pass through done.
TForm_chang_pwd::TForm_chang_pwd(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form_chang_pwd"));
    auto* grid = new QGridLayout(this);
    L_current_operator = new QLabel(this);
    L_old_pwd = new QLabel(this);
    L_pwd = new QLabel(this);
    L_pwd2 = new QLabel(this);
    // Each field masks its input and gets an object name, so all three password boxes are built
    // the same way.
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setEchoMode(QLineEdit::Password);
        return e;
    };
    T_old_pwd = edit("T_old_pwd");
    T_pwd = edit("T_pwd");
    T_pwd2 = edit("T_pwd2");
    B_ok = new QPushButton(this);
    B_ok->setObjectName(QStringLiteral("B_ok"));
    B_close = new QPushButton(this);
    B_close->setObjectName(QStringLiteral("B_close"));
    grid->addWidget(L_current_operator, 0, 0, 1, 2);
    grid->addWidget(L_old_pwd, 1, 0);
    grid->addWidget(T_old_pwd, 1, 1);
    grid->addWidget(L_pwd, 2, 0);
    grid->addWidget(T_pwd, 2, 1);
    grid->addWidget(L_pwd2, 3, 0);
    grid->addWidget(T_pwd2, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(B_ok);
    buttons->addWidget(B_close);
    grid->addLayout(buttons, 4, 0, 1, 2);
    new TDosMove(this);
    connect(B_ok, &QPushButton::clicked, this, &TForm_chang_pwd::B_okClick);
    // Closing rejects the dialog, which still ends in done and so still emits exitProgram, even
    // though no password was changed.
    connect(B_close, &QPushButton::clicked, this, &QDialog::close);
}

void TForm_chang_pwd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restore after
    // minimising, so captions and the name are set only when the program itself shows the dialog.
    if (event->spontaneous())
        return;
    FormShow();
}

void TForm_chang_pwd::FormShow()
{
    const TextTables& t = cfg::texts();
    setWindowTitle(t.form(Form::ChangePassword));
    L_old_pwd->setText(t.label(Label::OldPassword));
    L_pwd->setText(t.label(Label::NewPassword));
    L_pwd2->setText(t.label(Label::ConfirmNewPassword));
    B_close->setText(t.button(Button::Close));
    B_ok->setText(t.button(Button::Update));
    L_current_operator->setText(t.state(State::OperatorNamePrefix) + DataM().currentOperatorTrueName());
}

void TForm_chang_pwd::B_okClick()
{
    TDataM& dm = DataM();
    try {
        // The check runs against the record in Q_operator. When it fails, the new-password fields
        // are not examined at all.
        if (!OperatorLogin::passwordMatches(dm.Q_operator, T_old_pwd->text()))
            throw Eic(Except::OldPasswordWrong);
        // An exact text comparison, so two empty new fields count as equal and pass this check.
        if (T_pwd->text() != T_pwd2->text())
            throw Eic(Except::NewPasswordsDiffer);
        // Only the hash is stored, never the typed text.
        dm.SetCurrentOperatorPassword(PasswordHash::make(T_pwd->text()));
        dm.WriteLog(cfg::texts().log(LogText::PasswordChanged), LogType::SetupChange);
        MessageBox::information(this, cfg::texts().state(State::PasswordChanged));
        // The fields are cleared before closing, so nothing typed remains in the widgets.
        T_old_pwd->clear();
        T_pwd->clear();
        T_pwd2->clear();
        close();
    } catch (const Eic& e) {
        MessageBox::warning(this, cfg::texts().except(e.code()));
    } catch (const DatabaseError& e) {
        MessageBox::error(this, QString::fromUtf8(e.what()));
    }
}

// done runs for accept and reject alike, so exitProgram fires whether or not the password changed.
void TForm_chang_pwd::done(int result)
{
    QDialog::done(result);
    Q_EMIT exitProgram();
}
