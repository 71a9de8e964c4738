// Login, shift, password change and lock screen, driven through the program's real windows.

#include "AppDesk.h"
#include "UnwritableDatabase.h"
#include "card/PasswordHash.h"
#include "config/TSystem.h"
#include "config/TextIds.h"
#include "gui/admin/TForm_chang_pwd.h"
#include "gui/admin/TForm_shift.h"
#include "gui/admin/Tform_lock_app.h"
#include "gui/platform/TDosMove.h"

#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

namespace {

// Shorthand for the configured text tables. Their except, state and log entries, looked up by
// number, are the texts the program shows.
const TextTables& T()
{
    return cfg::texts();
}

// Reads the operator of the log row with the highest id, which is the row written most recently.
QString lastLogOperator(DeskFixture& desk)
{
    return desk.scalar(QStringLiteral("select operator from log order by id desc limit 1")).toString();
}

// Reads the remark of that same newest log row.
QString lastLogRemark(DeskFixture& desk)
{
    return desk.scalar(QStringLiteral("select remark from log order by id desc limit 1")).toString();
}

// Runs steps inside the modal screen the command opens (exec() returns when it closes).
void whileOpen(const std::function<void()>& steps)
{
    // A zero-delay timer queues the steps. They must be queued before the key or command that
    // opens the screen, because that call blocks in exec() and the queued steps run inside its
    // event loop.
    QTimer::singleShot(0, steps);
}

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void refusedLogin_data();
    void refusedLogin();
    void databaseThatCannotBeWrittenIsNamed_data();
    void databaseThatCannotBeWrittenIsNamed();
    void goodLoginReachesConsole();
    void shiftHandsTheDeskOver();
    void shiftRefusesWithoutChangingTheOperator();
    void lockLetsOnlyTheRightPasswordThrough();
    void passwordChange_data();
    void passwordChange();
    void enterMovesBetweenFields();
    void enterInAGridMovesToTheNextCell();
    void fontSizeReachesEveryControl_data();
    void fontSizeReachesEveryControl();
};

// Rows with 70 are refused for the name, rows with 71 for a known name's password. A name holding
// quotes must be refused like any unknown name.
void TestLogin::refusedLogin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("except");
    QTest::newRow("unknown name") << "nobody"
                                  << "admin" << 70;
    QTest::newRow("empty name") << ""
                                << "" << 70;
    QTest::newRow("quote in name") << "admin' or '1'='1"
                                   << "admin" << 70;
    QTest::newRow("wrong password") << "admin"
                                    << "secret" << 71;
    // The password comparison is exact: a different case or a trailing blank fails.
    QTest::newRow("password case differs") << "admin"
                                           << "Admin" << 71;
    QTest::newRow("password with trailing blank") << "admin"
                                                  << "admin " << 71;
    QTest::newRow("empty password") << "admin"
                                    << "" << 71;
}

void TestLogin::refusedLogin()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, except);
    AppDesk desk;
    // Counting the log rows beforehand shows that a refused login writes nothing to the log.
    const int logRows = desk.count(QStringLiteral("log"));
    desk.typeLogin(name, password);

    // The refusal text appears in the first status panel, not in a message box.
    QCOMPARE(desk.login().StatusBar1->panelText(0), T().except(except));
    QVERIFY(desk.login().isVisible());
    QVERIFY(!desk.welcome().isVisible());
    // Only when the name is refused is it also checked that no operator name is set.
    if (except == 70)
        QVERIFY(DataM().currentOperatorTrueName().isEmpty()); // nobody is logged in
    QCOMPARE(desk.count(QStringLiteral("log")), logRows);
    // Neither field is cleared, so the operator can correct the entry.
    QCOMPARE(desk.login().T_name->text(), name); // the fields stay as typed
    QCOMPARE(desk.login().T_pwd->text(), password);
    QCOMPARE(MessageBox::shownCount(), 0);

    // The operator may try again at once.
    QVERIFY(desk.logInAsAdmin());
    QVERIFY(desk.login().StatusBar1->panelText(0).isEmpty());
}

void TestLogin::databaseThatCannotBeWrittenIsNamed_data()
{
    // Each row from UnwritableDatabase carries a kind of unwritable database and the number of the
    // state text expected for it.
    UnwritableDatabase::addRows();
}

// The login names what keeps the desk from writing its database, never "not a database", which
// would invite a restore over a healthy file.
void TestLogin::databaseThatCannotBeWrittenIsNamed()
{
    QFETCH(int, kind);
    QFETCH(int, state);
    QTemporaryDir folder;
    std::unique_ptr<UnwritableDatabase> db;
    // The setup creates the demo database in the temporary folder through UnwritableDatabase, then
    // points sys.ini at it and reloads the settings.
    AppDesk desk([&](AppDesk& d) {
        db = std::make_unique<UnwritableDatabase>(
            folder.path(), UnwritableDatabase::Kind(kind),
            [](const QString& file) {
                DemoInstallation::createDatabase(file, QStringLiteral("admin"), QStringLiteral("admin"),
                                                 false);
            },
            QStringLiteral(TOLVANE_DATABASE_USER));
        // When the database cannot be made in this kind, sys.ini is left untouched and the test
        // skips below.
        if (!db->usable())
            return;
        IniFile(d.path(QStringLiteral("sys.ini")))
            .writeString(QStringLiteral("sys"), QStringLiteral("database"), db->file());
        TSystem::LoadSettings();
    });
    // The skip reason comes from SmallDisk::whyNot().
    if (!db->usable())
        QSKIP(SmallDisk::whyNot());
    QCOMPARE(desk.login().StatusBar1->panelText(0), T().state(state));
    const QString shown = MessageBox::lastText();
    // The message box must open with the state text on its own line and must name the database
    // file.
    QVERIFY2(shown.startsWith(T().state(state) + u'\n'), qPrintable(shown));
    QVERIFY2(shown.contains(db->file()), qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("not a")), qPrintable(shown));
    QVERIFY(desk.login().isVisible());
}

void TestLogin::goodLoginReachesConsole()
{
    AppDesk desk;
    QVERIFY(desk.logInAsAdmin());
    QVERIFY(!desk.login().isVisible());
    QVERIFY(!desk.welcome().isVisible());
    // Panel 3 shows state text 2 followed by the operator's name.
    QCOMPARE(desk.console().StatusBar1->panelText(3), T().state(2) + QStringLiteral("admin"));
    QCOMPARE(lastLogRemark(desk), T().log(11));
    QCOMPARE(lastLogOperator(desk), QStringLiteral("admin"));
    QCOMPARE(desk.scalar(QStringLiteral("select type from log order by id desc limit 1")).toInt(), 4);
    QCOMPARE(MessageBox::shownCount(), 0);
    QVERIFY(!desk.programEnded());
    // Reaching the console also fills the room map.
    QVERIFY(!desk.console().DrawGrid1->rooms().empty());
}

void TestLogin::shiftHandsTheDeskOver()
{
    AppDesk desk;
    desk.addOperator(QStringLiteral("clerk"), QStringLiteral("Clerk Two"), QStringLiteral("pw2"));
    QVERIFY(desk.logInAsAdmin());
    Tform_main& console = desk.console();
    TForm_shift& shift = *desk.app->Form_shift;
    // Both values are captured inside the shift screen, while it is open.
    bool consoleHeld = false;
    QString shownOperator;
    whileOpen([&] {
        // While the shift screen is open, the console must be disabled and Timer3 stopped. Both
        // are checked again after it closes.
        consoleHeld = !console.isEnabled() && !console.Timer3.isActive();
        shownOperator = shift.L_current_operator->text();
        shift.T_name->setText(QStringLiteral("clerk"));
        shift.T_pwd->setText(QStringLiteral("pw2"));
        QTest::mouseClick(shift.B_ok, Qt::LeftButton);
    });
    // F10 opens the shift screen, and the queued steps fill it in and press OK.
    QTest::keyClick(&console, Qt::Key_F10);

    QVERIFY(!shift.isVisible());
    QVERIFY(consoleHeld);
    QCOMPARE(shownOperator, T().state(2) + QStringLiteral("admin"));
    // The status panel and the log show the true name "Clerk Two", not the login name "clerk".
    QCOMPARE(console.StatusBar1->panelText(3), T().state(2) + QStringLiteral("Clerk Two"));
    QCOMPARE(lastLogRemark(desk), T().log(4));
    QCOMPARE(lastLogOperator(desk), QStringLiteral("Clerk Two"));
    QVERIFY(console.isEnabled());
    QVERIFY(console.Timer3.isActive());

    // Whatever is logged next carries the new operator, also after the database reconnects.
    DataM().OpenConnection(DataM().Conn.connectionString());
    QCOMPARE(DataM().currentOperatorTrueName(), QStringLiteral("Clerk Two"));
    DataM().WriteLog(QStringLiteral("next"), 4);
    QCOMPARE(lastLogOperator(desk), QStringLiteral("Clerk Two"));
}

void TestLogin::shiftRefusesWithoutChangingTheOperator()
{
    AppDesk desk;
    desk.addOperator(QStringLiteral("clerk"), QStringLiteral("Clerk Two"), QStringLiteral("pw2"));
    QVERIFY(desk.logInAsAdmin());
    TForm_shift& shift = *desk.app->Form_shift;
    QStringList panels;
    QStringList operators;
    whileOpen([&] {
        // First an unknown name, then the right name with the password in the wrong case. After
        // each OK, the panel text and the current operator are recorded, and reject() then closes
        // the screen.
        for (const auto& [name, password] : {std::pair{"someone", "pw2"}, std::pair{"clerk", "PW2"}}) {
            shift.T_name->setText(QLatin1String(name));
            shift.T_pwd->setText(QLatin1String(password));
            QTest::mouseClick(shift.B_ok, Qt::LeftButton);
            panels << shift.StatusBar1->panelText(0);
            operators << DataM().currentOperatorTrueName();
        }
        shift.reject();
    });
    // Opens the shift screen by its command name instead of by F10.
    desk.console().RunCommand(QStringLiteral("M_shift"));

    QCOMPARE(panels, QStringList({T().except(70), T().except(71)}));
    // Neither refusal changes the current operator.
    QCOMPARE(operators, QStringList({QStringLiteral("admin"), QStringLiteral("admin")}));
    QCOMPARE(desk.console().StatusBar1->panelText(3), T().state(2) + QStringLiteral("admin"));
    QCOMPARE(lastLogOperator(desk), QStringLiteral("admin"));
}

void TestLogin::lockLetsOnlyTheRightPasswordThrough()
{
    AppDesk desk;
    QVERIFY(desk.logInAsAdmin());
    // The lock checks no right: it works for an operator whose group holds none.
    desk.exec(QStringLiteral("delete from group_right"));
    Tform_main& console = desk.console();
    Tform_lock_app& lock = *desk.app->form_lock_app;
    struct Attempt
    {
        bool stillLocked;
        QString fieldAfter;
        bool consoleEnabled;
    };
    std::vector<Attempt> attempts;
    whileOpen([&] {
        // Three wrong passwords: a different case, an empty one and one with a suffix. After each,
        // the screen must stay open with the field cleared and the console disabled.
        for (const char* password : {"Admin", "", "admin2"}) {
            QTest::keyClicks(lock.T_pwd, QLatin1String(password));
            QTest::mouseClick(lock.B_ok, Qt::LeftButton);
            attempts.push_back({lock.isVisible(), lock.T_pwd->text(), console.isEnabled()});
        }
        // Escape and close() must not dismiss the lock either. The state after them is recorded as
        // the fourth attempt.
        QTest::keyClick(lock.T_pwd, Qt::Key_Escape);
        lock.close();
        attempts.push_back({lock.isVisible(), lock.T_pwd->text(), console.isEnabled()});
        QTest::keyClicks(lock.T_pwd, QStringLiteral("admin"));
        // Only the right password, confirmed with Enter, unlocks.
        QTest::keyClick(lock.T_pwd, Qt::Key_Return);
    });
    // F12 locks the console and opens the lock screen.
    QTest::keyClick(&console, Qt::Key_F12);

    QCOMPARE(attempts.size(), size_t(4));
    for (const Attempt& a : attempts) {
        QVERIFY(a.stillLocked);
        QVERIFY(a.fieldAfter.isEmpty());
        QVERIFY(!a.consoleEnabled);
    }
    QVERIFY(!lock.isVisible());
    QVERIFY(lock.T_pwd->text().isEmpty());
    QVERIFY(console.isEnabled());
    QVERIFY(console.Timer3.isActive());
    QCOMPARE(MessageBox::shownCount(), 0); // a wrong password says nothing
}

void TestLogin::passwordChange_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("repeated");
    // Zero means the change is accepted. Any other value is the number of the expected exception
    // text.
    QTest::addColumn<int>("except"); // 0: changed
    QTest::newRow("changed") << "admin"
                             << "n3w"
                             << "n3w" << 0;
    // An empty new password, entered twice, is accepted.
    QTest::newRow("empty new password accepted") << "admin"
                                                 << ""
                                                 << "" << 0;
    QTest::newRow("old password wrong") << "ADMIN"
                                        << "n3w"
                                        << "n3w" << 78;
    QTest::newRow("new passwords differ") << "admin"
                                          << "n3w"
                                          << "N3w" << 79;
    // A tag starting with "escape" makes the steps leave by Escape instead of the close button.
    // The wrong old password keeps the screen open, so there is a screen to leave.
    QTest::newRow("escape instead of the exit button") << "ADMIN"
                                                       << ""
                                                       << "" << 78;
}

void TestLogin::passwordChange()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, repeated);
    QFETCH(int, except);
    AppDesk desk;
    QVERIFY(desk.logInAsAdmin());
    TForm_chang_pwd& screen = *desk.app->Form_chang_pwd;
    bool openAfterOk = false;
    whileOpen([&] {
        screen.T_old_pwd->setText(oldPassword);
        screen.T_pwd->setText(newPassword);
        screen.T_pwd2->setText(repeated);
        QTest::mouseClick(screen.B_ok, Qt::LeftButton);
        // The screen still being visible after OK means the change was refused.
        openAfterOk = screen.isVisible();
        if (openAfterOk && QByteArray(QTest::currentDataTag()).startsWith("escape"))
            QTest::keyClick(&screen, Qt::Key_Escape);
        else if (openAfterOk)
            QTest::mouseClick(screen.B_close, Qt::LeftButton); // leaving without a change
    });
    // F11 opens the password change screen.
    QTest::keyClick(&desk.console(), Qt::Key_F11);

    const QString stored =
        desk.scalar(QStringLiteral("select pass_word from operator where name='admin'")).toString();
    // Whatever the outcome, the stored value must be a hash and never the plain text.
    QVERIFY(PasswordHash::isHash(stored));
    if (except == 0) {
        QVERIFY(!openAfterOk);
        QVERIFY(PasswordHash::matches(stored, newPassword));
        QCOMPARE(MessageBox::lastText(), T().state(25));
    } else {
        QVERIFY(openAfterOk);
        // After a refusal, the old password "admin" must still match.
        QVERIFY(PasswordHash::matches(stored, QStringLiteral("admin")));
        QCOMPARE(MessageBox::lastText(), T().except(except));
    }
    // Either way, closing the screen ends the program: the operator logs in again.
    QVERIFY(desk.programEnded());
}

void TestLogin::enterMovesBetweenFields()
{
    AppDesk desk;
    Tform_login& login = desk.login();
    login.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&login));
    login.T_name->setFocus();
    QTest::keyClicks(login.T_name, QStringLiteral("admin"));
    QTest::keyClick(login.T_name, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), login.T_pwd);
    QCOMPARE(login.T_name->text(), QStringLiteral("admin"));
    // Up returns to the previous field, and Down moves to the next.
    QTest::keyClick(login.T_pwd, Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), login.T_name);
    QTest::keyClick(login.T_name, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), login.T_pwd);
    // With a shift key held the keys are the field's own.
    QTest::keyClick(login.T_pwd, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), login.T_pwd);
    // A login by keyboard alone: Enter after the password reaches OK, Enter on OK presses it.
    QTest::keyClicks(login.T_pwd, QStringLiteral("admin"));
    QTest::keyClick(login.T_pwd, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), login.B_ok);
    QTest::keyClick(login.B_ok, Qt::Key_Return);
    QVERIFY(!login.isVisible());
    QCOMPARE(desk.console().StatusBar1->panelText(3), T().state(2) + QStringLiteral("admin"));

    // One per form.
    QString refusal;
    // A second TDosMove on the same form must throw std::logic_error with exactly this message.
    try {
        TDosMove second(&login);
    } catch (const std::logic_error& e) {
        refusal = QString::fromUtf8(e.what());
    }
    QCOMPARE(refusal, QStringLiteral("TDosMove can have only one instance per form"));
}

void TestLogin::enterInAGridMovesToTheNextCell()
{
    QWidget form;
    auto* grid = new QTableWidget(2, 3, &form);
    // The line edit follows the grid in tab order, yet Enter must move to the next cell and keep
    // the focus in the grid.
    new QLineEdit(&form); // the next control in tab order: the grid keeps the focus all the same
    TDosMove move(&form);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    grid->setFocus();
    grid->setCurrentCell(0, 0);
    // The activated signal would fire if the Enter key itself reached the grid.
    QSignalSpy enterInGrid(grid, &QAbstractItemView::activated);
    QTest::keyClick(grid, Qt::Key_Return);
    // Enter moves from cell (0, 0) to column 1 of the same row.
    QCOMPARE(grid->currentColumn(), 1);
    QCOMPARE(QApplication::focusWidget(), grid);
    QCOMPARE(enterInGrid.count(), 0); // no Enter reached the grid
}

void TestLogin::fontSizeReachesEveryControl_data()
{
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<bool>("changed");
    QTest::newRow("12 points") << 12 << true;
    // A size of 8 leaves every control at the application font size saved before the desk starts.
    QTest::newRow("8 changes nothing") << 8 << false;
}

void TestLogin::fontSizeReachesEveryControl()
{
    QFETCH(int, fontSize);
    QFETCH(bool, changed);
    // The application font is saved here because the desk may change it for the whole application.
    // It is restored at the end.
    const QFont before = QApplication::font();
    AppDesk desk([fontSize](AppDesk& d) {
        IniFile(d.path("sys.ini")).writeInteger(QStringLiteral("sys"), QStringLiteral("font_size"), fontSize);
    });
    auto sizeOf = [](const QWidget* w) { return w->font().pointSize(); };
    // The 12-point row expects 12. The 8-point row expects the size the application had before.
    const int expected = changed ? fontSize : before.pointSize();
    QList<QWidget*> controls;
    // Only the login's labels, line edits and push buttons are checked, and there must be at least
    // five.
    for (QWidget* w : desk.login().findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QPushButton*>(w))
            controls.append(w);
    }
    QVERIFY(controls.size() >= 5);
    for (const QWidget* w : controls)
        QVERIFY2(
            sizeOf(w) == expected,
            qPrintable(w->objectName() +
                       QStringLiteral(" %1 app %2").arg(sizeOf(w)).arg(QApplication::font().pointSize())));
    // The grids of every form, their titles too.
    const QTableView* cards = desk.console().DBGrid1;
    // The console's card grid and its header must follow the setting as well.
    QCOMPARE(sizeOf(cards), expected);
    QCOMPARE(sizeOf(cards->horizontalHeader()), expected);
    QApplication::setFont(before);
}

QTEST_MAIN(TestLogin)
#include "TestLogin.moc"
