// Whatever is typed into the desk's fields: very long texts, control characters, quotes, percent
// signs, mixed scripts. Nothing crashes, nothing reaches SQL as code, and what is stored is what
// the field holds (fields stop at their column's width).

#include "ReadingDesk.h"
#include "gui/frontdesk/TForm_isslock.h"
#include "gui/frontdesk/TForm_issue_card.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

QStringList nastyTexts()
{
    return {QString(10000, u'9'),
            QStringLiteral("'; drop table room; --"),
            QStringLiteral("50% off_\\%"),
            QStringLiteral("a\u0001b\u0007c\tline\r\nnext\u0000end"),
            QStringLiteral("李伟 Ωμέγα مرحبا 😀 \"quoted\""),
            QStringLiteral("x' or '1'='1")};
}

// Every editable line field of a screen gets the text as typing would enter it.
void fillEveryField(QWidget* screen, const QString& text)
{
    for (QLineEdit* edit : screen->findChildren<QLineEdit*>()) {
        if (!edit->isReadOnly() && edit->isEnabled()) {
            edit->clear();
            edit->insert(text);
        }
    }
}

} // namespace

class TestBadInput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyFieldOfTheDesk_data();
    void everyFieldOfTheDesk();
};

void TestBadInput::everyFieldOfTheDesk_data()
{
    QTest::addColumn<QString>("text");
    for (const QString& t : nastyTexts())
        QTest::newRow(qPrintable(t.left(12).toUtf8().toHex())) << t;
}

void TestBadInput::everyFieldOfTheDesk()
{
    QFETCH(QString, text);
    ReadingDesk d;
    cfg::sys().drts = 0;
    cfg::sys().isfgfk = 1;
    const int rooms = d.count(QStringLiteral("room"));
    d.console->show();

    // The console's panel: the room field stops at its width; the issue is refused or made.
    d.placeBlankCard(0x7A7A7A7A);
    fillEveryField(d.console.get(), text);
    QVERIFY(d.console->T_room_no->text().size() <= d.console->T_room_no->maxLength());
    d.console->B_okClick();
    if (d.console->waitingWindow())
        d.console->waitingWindow()->close();

    // The issue screen: what is stored is what the fields hold.
    auto* issue = new TForm_issue_card(*d.console);
    issue->show();
    d.placeBlankCard(0x7B7B7B7B);
    fillEveryField(issue, text);
    issue->T_room_no->setText(QStringLiteral("10105"));
    const QString name = issue->T_name->text();
    const QString id = issue->T_id->text();
    const QString memo = issue->T_memo->text();
    issue->B_okClick();
    if (!name.isEmpty()) {
        QCOMPARE(d.scalar(QStringLiteral("select own_name from issue_card_log where card_hard_no = '%1'")
                              .arg(0x7B7B7B7B))
                     .toString(),
                 name);
        QCOMPARE(d.scalar(QStringLiteral("select own_id from issue_card_log where card_hard_no = '%1'")
                              .arg(0x7B7B7B7B))
                     .toString(),
                 id);
        QCOMPARE(d.scalar(QStringLiteral("select remark from issue_card_log where card_hard_no = '%1'")
                              .arg(0x7B7B7B7B))
                     .toString(),
                 memo);
    }
    issue->close();

    // The reading screens and the cancellation without the card.
    for (const char* command : {"M_chang_room", "M_cancel_nocard", "M_read_cards", "M_update_timecard"}) {
        d.console->RunCommand(QLatin1String(command));
        for (QWidget* screen : {static_cast<QWidget*>(d.readcard), static_cast<QWidget*>(d.nocard),
                                static_cast<QWidget*>(d.allcard), static_cast<QWidget*>(d.timecard)}) {
            if (!screen->isVisible())
                continue;
            fillEveryField(screen, text);
            for (QPushButton* b : screen->findChildren<QPushButton*>()) {
                if (b->isEnabled() && b->isVisible() && b->objectName() != QLatin1String("B_exit"))
                    b->click();
            }
            screen->close();
        }
    }
    // Nothing typed ran as a statement.
    QCOMPARE(d.count(QStringLiteral("room")), rooms);
    QVERIFY(d.count(QStringLiteral("operator")) > 0);
}

QTEST_MAIN(TestBadInput)
#include "TestBadInput.moc"
