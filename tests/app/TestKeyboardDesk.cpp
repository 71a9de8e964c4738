// The desk driven by the keyboard alone, as a receptionist works it: the login, the console's
// check-in panel (Space to the room field, Tab field by field, Enter to issue), the menus by
// their Alt letters.

#include "AppDesk.h"
#include "config/TextIds.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

class TestKeyboardDesk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test row: it clears MessageBox's record, so the shownCount and lastText
    // checks in a row count only the boxes that row raised.
    void init() { MessageBox::resetRecord(); }
    void checkinFromLoginToCard_data();
    void checkinFromLoginToCard();
    void tabStopsOncePerField();
    void menusHaveAltLetters_data();
    void menusHaveAltLetters();
};

namespace {

// Sends the text to whichever widget holds the focus, as a keyboard user would. If the expected
// field lacks the focus, the keys land elsewhere and a later comparison fails.
void type(const QString& text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
}

// The same for a single key. For example, press(Qt::Key_A, Qt::ControlModifier) sends Ctrl+A to
// the focused widget.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

} // namespace

// One row per interface language. menusHaveAltLetters_data reuses these rows.
void TestKeyboardDesk::checkinFromLoginToCard_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Chinese") << "zh";
}

void TestKeyboardDesk::checkinFromLoginToCard()
{
    QFETCH(QString, language);
    AppDesk desk({}, false, language);
    // The card image before anything is issued. The check after Enter proves a card was written
    // because the image then differs from this one.
    desk.placeBlankCard(0x4B455901);
    const QString blank = desk.cardImageHex();

    // The login: name, Enter, password, Enter (to OK), Enter.
    desk.login().activateWindow();
    // Keys go to QApplication::focusWidget(), which is the name field only once the login window
    // is active, so the test waits for that first.
    QVERIFY(QTest::qWaitForWindowActive(&desk.login()));
    QCOMPARE(QApplication::focusWidget(), desk.login().T_name);
    type(QStringLiteral("admin"));
    // Enter in the name field moves the focus to the password field, so the second "admin" is
    // typed as the password.
    press(Qt::Key_Return);
    type(QStringLiteral("admin"));
    press(Qt::Key_Return);
    // Enter after the password moves the focus to OK instead of submitting. The next Enter presses
    // OK.
    QCOMPARE(QApplication::focusWidget(), desk.login().B_ok);
    press(Qt::Key_Return);
    QVERIFY(desk.reachConsole());
    Tform_main& console = desk.console();

    // Space reaches the room field from wherever the focus is; the room, Tab, the nights, Enter.
    console.DrawGrid1->setFocus();
    press(Qt::Key_Space);
    QCOMPARE(QApplication::focusWidget(), console.T_room_no);
    type(QStringLiteral("10105"));
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), console.T_day_num);
    // Selecting the nights field's text makes the typed 2 replace the value instead of being
    // appended to it.
    press(Qt::Key_A, Qt::ControlModifier); // select all: the field's own key
    type(QStringLiteral("2"));
    press(Qt::Key_Return);

    QVERIFY(desk.cardImageHex() != blank);
    // The expected checkout is the desk clock's current date plus the two nights typed above.
    const QDate checkout = desk.clock.now().date().addDays(2);
    // Exactly one log row must match. A second row would mean the card was issued twice.
    QCOMPARE(
        desk.count(QStringLiteral("issue_card_log where room_no='10105' and card_status_code='GC_AVAILABLE' "
                                  "and card_type=0")),
        1);
    QCOMPARE(desk.scalar(QStringLiteral("select checkout_datetime from issue_card_log where room_no='10105'"))
                 .toDateTime()
                 .date(),
             checkout);
    QCOMPARE(console.StatusBar1->panelText(4), cfg::texts().state(State::GuestCardIssued));
    // The panel shows the stay as written.
    QCOMPARE(console.T_out_date->date(), checkout);
    QCOMPARE(console.T_day_num->text(), QStringLiteral("2"));
    // The whole keyboard path must complete without raising a message box.
    QCOMPARE(MessageBox::shownCount(), 0);
}

void TestKeyboardDesk::tabStopsOncePerField()
{
    AppDesk desk;
    QVERIFY(desk.logInAsAdmin());
    Tform_main& console = desk.console();
    // Starting from the nights field, each Tab must reach the next control of the list. A skipped
    // control or one reached twice fails the comparison.
    console.T_day_num->setFocus();
    const QList<QWidget*> expected{console.C_loss,        console.T_in_date,  console.T_in_time,
                                   console.T_out_date,    console.T_out_time, console.SetBuild,
                                   console.CheckListBox1, console.B_ok};
    for (QWidget* next : expected) {
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // Three Backtabs from B_ok pass back over CheckListBox1 and SetBuild and land on T_out_time.
    press(Qt::Key_Backtab);
    press(Qt::Key_Backtab);
    press(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), console.T_out_time);
}

void TestKeyboardDesk::menusHaveAltLetters_data()
{
    checkinFromLoginToCard_data(); // both languages
}

void TestKeyboardDesk::menusHaveAltLetters()
{
    QFETCH(QString, language);
    AppDesk desk({}, false, language);
    QVERIFY(desk.logInAsAdmin());
    QMenuBar* bar = desk.console().menuBar();
    QString letters;
    // Each visible top menu needs an '&' with a character after it. That letter must not repeat
    // among the menus, and every item inside must be a separator or carry an '&'.
    for (QAction* menu : bar->actions()) {
        if (!menu->isVisible())
            continue;
        const QString text = menu->text();
        const qsizetype at = text.indexOf(u'&');
        // The at + 1 check rejects a title that ends in '&', which marks no letter.
        QVERIFY2(at >= 0 && at + 1 < text.size(), qPrintable(text));
        // Upper-casing makes 'f' and 'F' count as the same letter.
        const QChar letter = text[at + 1].toUpper();
        QVERIFY2(!letters.contains(letter), qPrintable(text)); // each menu its own letter
        letters.append(letter);
        for (QAction* item : menu->menu()->actions())
            QVERIFY2(item->isSeparator() || item->text().contains(u'&'), qPrintable(item->text()));
    }
    // At least five visible menus must carry letters.
    QVERIFY(letters.size() >= 5);

    // Alt and the first menu's letter open it.
    QAction* first = bar->actions().first();
    const QString text = first->text();
    const QChar letter = text[text.indexOf(u'&') + 1];
    // The focus sits on the room map, so no edit field consumes the Alt key.
    desk.console().DrawGrid1->setFocus();
    // For A to Z, the Unicode value of the upper-case letter equals its Qt::Key value (Qt::Key_A
    // is 0x41).
    QTest::keyClick(&desk.console(), Qt::Key(letter.toUpper().unicode()), Qt::AltModifier);
    // The popup opens through the event loop, so QTRY_VERIFY polls until it is visible.
    QTRY_VERIFY(first->menu()->isVisible());
    first->menu()->close();
}

QTEST_MAIN(TestKeyboardDesk)
#include "TestKeyboardDesk.moc"
