/*
 * Lets another operator take over the desk: the dialog shows who is on duty, checks a typed name
 * and password, and on success makes that name the current operator, writes a shift-change log
 * entry and signals the console. The constructor builds the grid and wires the buttons, and every
 * show the program asks for refreshes the texts and clears the fields. B_okClick changes the
 * operator only after OperatorLogin::verify returns without throwing. The close button closes the
 * dialog and then emits exitProgram.
 */
#include "gui/admin/TForm_shift.h"

#include "admin/OperatorLogin.h"
#include "config/Eic.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DatabaseError.h"
#include "datastore/TDataM.h"
#include "gui/platform/StatusPanels.h"
#include "gui/platform/TDosMove.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

// With CustomizeWindowHint and only the title hint, the title bar carries no close, minimize or
// maximize button, so the dialog is left through its own two buttons.
TForm_shift::TForm_shift(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form_shift"));
    auto* grid = new QGridLayout(this);
    L_current_operator = new QLabel(this);
    L_current_operator->setObjectName(QStringLiteral("L_current_operator"));
    L_name = new QLabel(this);
    L_pwd = new QLabel(this);
    T_name = new QLineEdit(this);
    T_name->setObjectName(QStringLiteral("T_name"));
    T_pwd = new QLineEdit(this);
    T_pwd->setObjectName(QStringLiteral("T_pwd"));
    T_pwd->setEchoMode(QLineEdit::Password);
    B_ok = new QPushButton(this);
    B_ok->setObjectName(QStringLiteral("B_ok"));
    B_ok->setDefault(true);
    B_close = new QPushButton(this);
    B_close->setObjectName(QStringLiteral("B_close"));
    StatusBar1 = new StatusPanels({260}, this);
    grid->addWidget(L_current_operator, 0, 0, 1, 2);
    grid->addWidget(L_name, 1, 0);
    grid->addWidget(T_name, 1, 1);
    grid->addWidget(L_pwd, 2, 0);
    grid->addWidget(T_pwd, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(B_ok);
    buttons->addWidget(B_close);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->addWidget(StatusBar1, 4, 0, 1, 2);
    new TDosMove(this);
    connect(B_ok, &QPushButton::clicked, this, &TForm_shift::B_okClick);
    // Closing the dialog does not end the program by itself; exitProgram leaves that to whoever is
    // connected to it.
    connect(B_close, &QPushButton::clicked, this, [this] {
        close();
        Q_EMIT exitProgram();
    });
}

void TForm_shift::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only shows the program asks for reset the form; a spontaneous show, such as restoring a
    // minimized window, keeps what was typed.
    if (!event->spontaneous())
        FormShow();
}

void TForm_shift::FormShow()
{
    const TextTables& t = cfg::texts();
    setWindowTitle(t.form(Form::Login));
    L_name->setText(t.label(Label::LoginUserName));
    L_pwd->setText(t.label(Label::LoginPassword));
    B_ok->setText(t.button(Button::Confirm));
    B_close->setText(t.button(Button::Close));
    // Read on each show, so the label follows the operator set by the last successful change.
    L_current_operator->setText(t.state(State::OperatorNamePrefix) + DataM().currentOperatorTrueName());
    // Both fields are emptied on every show, so an earlier attempt's password is never left in the
    // box.
    T_name->clear();
    T_pwd->clear();
    StatusBar1->setPanelText(0, QString());
    T_name->setFocus();
}

void TForm_shift::B_okClick()
{
    TDataM& dm = DataM();
    try {
        // Checked on a scratch query: the current operator stays until the check passes.
        OperatorLogin::verify(dm.Q_select, T_name->text(), T_pwd->text());
        // Order: verify, reopen Q_operator on the new name, set the name, log, signal, accept; a
        // throw at any step skips the rest and leaves the dialog open with the message in the
        // status bar.
        dm.OpenOperator(dm.Q_operator, T_name->text());
        dm.CurrentOperatorName = T_name->text();
        dm.WriteLog(cfg::texts().log(LogText::ShiftChange), LogType::OperatorEvent);
        Q_EMIT operatorChanged(dm.currentOperatorTrueName());
        accept();
    } catch (const Eic& e) {
        // An Eic carries a code that is turned into a text; a DatabaseError shows the engine's own
        // message.
        StatusBar1->setPanelText(0, cfg::texts().except(e.code()));
    } catch (const DatabaseError& e) {
        StatusBar1->setPanelText(0, QString::fromUtf8(e.what()));
    }
}
