// The card-initialisation screen against the emulated encoder: what it tells of the card on
// the encoder, and factory cards made blank cards of this installation.

#include "SpecialDesk.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "frontdesk/Checkin.h"
#include "specialcards/StaffCards.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

enum class OnEncoder {
    Nothing,
    Factory1K,
    BlankOfThisSite,
    IssuedOfThisSite,
    AuthorizationCard,
    OtherSystem
};

void place(SpecialDesk& desk, OnEncoder what, quint32 uid)
{
    switch (what) {
    case OnEncoder::Nothing:
        desk.removeCard();
        break;
    case OnEncoder::Factory1K:
        desk.placeFactoryCard(uid);
        break;
    case OnEncoder::BlankOfThisSite:
        desk.placeBlankCard(uid);
        break;
    case OnEncoder::IssuedOfThisSite:
    case OnEncoder::AuthorizationCard: {
        desk.placeBlankCard(uid);
        StaffCards::Request r;
        r.kind = what == OnEncoder::AuthorizationCard ? 12 : 1;
        r.checkin = desk.clock.now();
        r.checkout = desk.clock.now().addDays(1);
        QVERIFY(StaffCards::Issue(desk.cards, DataM(), r).written);
        break;
    }
    case OnEncoder::OtherSystem:
        desk.placeFactoryCard(uid);
        desk.engine.card()->setRawBlock(cfg::sys().sector * 4, QByteArray(16, char(0x33)));
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(OnEncoder)

class TestCardInitialisation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void classification_data();
    void classification();
    void cardLeavesDuringAClassification();
    void initialiseFactoryCards_data();
    void initialiseFactoryCards();
    void initialiseRefusals_data();
    void initialiseRefusals();
};

void TestCardInitialisation::classification_data()
{
    QTest::addColumn<OnEncoder>("what");
    QTest::addColumn<int>("text"); // "state" entry
    QTest::newRow("no card") << OnEncoder::Nothing << int(State::NoCardOnEncoder);
    QTest::newRow("a factory card") << OnEncoder::Factory1K << int(State::FactoryCard);
    QTest::newRow("a blank card of this installation") << OnEncoder::BlankOfThisSite << int(State::NewCard);
    QTest::newRow("an issued card of this installation")
        << OnEncoder::IssuedOfThisSite << int(State::CardKeyRefused);
    QTest::newRow("an authorization card of this installation")
        << OnEncoder::AuthorizationCard << int(State::NotFactoryCard);
    QTest::newRow("a card signed by another system") << OnEncoder::OtherSystem << int(State::FactoryCard);
}

void TestCardInitialisation::classification()
{
    QFETCH(OnEncoder, what);
    QFETCH(int, text);
    SpecialDesk desk;
    place(desk, what, 0x20000001);
    desk.console->action(QStringLiteral("N4"))->trigger();
    TForm_init& screen = *desk.init;
    QVERIFY(screen.isVisible());
    QVERIFY(screen.Timer1.isActive());
    QCOMPARE(TForm_init(*desk.console).Timer1.interval(), 1000); // once a second
    screen.Timer1Timer();
    QCOMPARE(screen.Edit1->text(), cfg::texts().state(text));
    QCOMPARE(screen.windowTitle(), cfg::texts().form(Form::CardInitialisation));
}

void TestCardInitialisation::cardLeavesDuringAClassification()
{
    SpecialDesk desk;
    desk.placeBlankCard(0x21000000);
    desk.console->action(QStringLiteral("N4"))->trigger();
    TForm_init& screen = *desk.init;
    desk.engine.resetFrameLog();
    screen.Timer1Timer();
    const int frames = desk.engine.frameCount();
    const TextTables& t = cfg::texts();
    QCOMPARE(screen.Edit1->text(), t.state(State::NewCard));
    // Whatever the check met when the card left (a refused authentication reads as a key
    // refused), the next tick tells the card that lies there now.
    const QStringList texts{t.state(State::NewCard), t.state(State::NoCardOnEncoder),
                            t.state(State::FactoryCard), t.state(State::CardKeyRefused)};
    for (int k = 1; k <= frames; ++k) {
        // The blank card leaves after frame k; a factory card takes its place for the next tick.
        desk.placeBlankCard(0x21000000 + static_cast<quint32>(k));
        screen.Edit1->setText(t.state(State::NewCard));
        desk.control(QStringLiteral("fault pull-after %1").arg(k));
        screen.Timer1Timer();
        QVERIFY2(texts.contains(screen.Edit1->text()),
                 qPrintable(QStringLiteral("frame %1: %2").arg(k).arg(screen.Edit1->text())));
        desk.placeFactoryCard(0x22000000 + static_cast<quint32>(k));
        screen.Timer1Timer();
        QCOMPARE(screen.Edit1->text(), t.state(State::FactoryCard));
    }
}

void TestCardInitialisation::initialiseFactoryCards_data()
{
    QTest::addColumn<bool>("large");
    QTest::addColumn<int>("auxiliary");
    QTest::newRow("1K") << false << 0;
    QTest::newRow("4K") << true << 0;
    QTest::newRow("1K with the auxiliary sector") << false << 1;
}

void TestCardInitialisation::initialiseFactoryCards()
{
    QFETCH(bool, large);
    QFETCH(int, auxiliary);
    SpecialDesk desk;
    cfg::sys().ishdxk = static_cast<quint8>(auxiliary);
    cfg::sys().hdsq = 2;
    desk.engine.placeCard(
        MifareClassic::factory(large ? MifareClassic::Kind::Classic4K : MifareClassic::Kind::Classic1K,
                               MifareClassic::Uid{0x23, 0x00, 0x00, 0x01}));
    desk.console->action(QStringLiteral("N4"))->trigger();
    TForm_init& screen = *desk.init;
    screen.Timer1Timer();
    QCOMPARE(screen.Edit1->text(), cfg::texts().state(State::FactoryCard));
    screen.Button1Click();
    QCOMPARE(MessageBox::shownCount(), 0);
    QCOMPARE(screen.Edit1->text(), cfg::texts().state(State::CardInitialised));
    QCOMPARE(screen.Label1->text(), QString::number(0x23000001));
    QVERIFY(screen.Timer1.isActive());
    screen.Timer1Timer();
    QCOMPARE(screen.Edit1->text(), cfg::texts().state(State::NewCard));
    // Closing gives the encoder the card keys back: the desk issues a guest card on it.
    screen.close();
    QVERIFY(desk.console->isEnabled());
    QVERIFY(!TForm_Com::instance().isOpen());
    Checkin::Request guest;
    guest.room = QStringLiteral("10105");
    guest.checkin = desk.clock.now();
    guest.checkout = desk.clock.now().addDays(1);
    const Checkin::Result issued = Checkin::CheckIn(desk.cards, DataM(), guest);
    QVERIFY2(issued.written, qPrintable(QString::number(issued.except)));
}

void TestCardInitialisation::initialiseRefusals_data()
{
    QTest::addColumn<OnEncoder>("what");
    QTest::addColumn<int>("message"); // "state" entry
    QTest::newRow("no card") << OnEncoder::Nothing << int(State::NoCardOnEncoder);
    QTest::newRow("initialised already") << OnEncoder::BlankOfThisSite << int(State::CardWriteError);
    QTest::newRow("an issued card") << OnEncoder::IssuedOfThisSite << int(State::CardKeyRefused);
}

void TestCardInitialisation::initialiseRefusals()
{
    QFETCH(OnEncoder, what);
    QFETCH(int, message);
    SpecialDesk desk;
    place(desk, what, 0x24000001);
    const QString before = desk.cardImageHex();
    desk.console->action(QStringLiteral("N4"))->trigger();
    desk.init->Button1Click();
    QCOMPARE(MessageBox::lastText(), cfg::texts().state(message));
    QCOMPARE(desk.cardImageHex(), before);
    QVERIFY(desk.init->Timer1.isActive());
}

QTEST_MAIN(TestCardInitialisation)
#include "TestCardInitialisation.moc"
