// Card work under faults of the line and the card: every frame of an operation is disturbed in
// turn, for every kind of fault, and the operation either reports success with the card holding
// exactly what was meant to be written, or reports a failure and writes no record.

#include "DeskFixture.h"
#include "card/CardKeys.h"
#include "card/CardOps.h"
#include "card/DesString.h"
#include "config/TextIds.h"
#include "encoder/MifareLayout.h"
#include "frontdesk/CardReading.h"
#include "frontdesk/Checkin.h"
#include "platform/WallClock.h"

#include <QTest>

namespace {

constexpr quint8 kSite1 = DeskFixture::kSiteByte1;
const MifareClassic::Uid kUid{0x5A, 0x11, 0x22, 0x33};
const QString kRoom = QStringLiteral("10105");

enum class Operation { Init, CheckIn, Read, ConsoleCancel, StaffReset };

QString faultLine(const QString& kind, int frame)
{
    return QStringLiteral("fault %1 at %2").arg(kind).arg(frame);
}

// A desk whose cards are of one kind and whose card sector is one of a 4-block or a 16-block
// sector; the card templates are made once, each case starts from a copy.
struct FaultDesk : DeskFixture
{
    MifareClassic::Kind kind;
    MifareClassic factoryCard;
    std::optional<MifareClassic> blankCard;
    std::optional<MifareClassic> issuedCard;
    IssueRecord issuedRecord;
    std::array<quint8, 32> readImage{};

    FaultDesk(MifareClassic::Kind cardKind, int sector)
        : kind(cardKind), factoryCard(MifareClassic::factory(cardKind, kUid))
    {
        cfg::sys().sector = static_cast<quint8>(sector);
        cfg::sys().isfgfk = 1;
        cfg::sys().drts = 0;
        TForm_Com::instance().open();
        cards.LoadCardKeys();
        TForm_Com::instance().close();
    }

    int sector() const { return cfg::sys().sector; }

    // What lies in the field after the operation, or what left it.
    const MifareClassic& cardNow() const
    {
        return engine.card() ? *engine.card() : *engine.lastRemovedCard();
    }

    MifareClassic makeBlank()
    {
        engine.placeCard(factoryCard);
        TForm_Com::instance().open();
        const int r = cards.InitialiseCard(kSite1);
        TForm_Com::instance().close();
        if (r != 0)
            qFatal("the template card was not initialised: %d", r);
        return *engine.card();
    }

    void prepareTemplates()
    {
        blankCard = makeBlank();
        engine.placeCard(*blankCard);
        const Checkin::Result issued = Checkin::CheckIn(cards, DataM(), checkinRequest());
        if (!issued.written || !issued.recordStored)
            qFatal("the template card was not issued: %d", issued.except);
        issuedCard = *engine.card();
        issuedRecord = issued.record;
    }

    Checkin::Request checkinRequest() const
    {
        Checkin::Request r;
        r.room = kRoom;
        r.checkin = clock.now();
        r.checkout = WallClock::at(clock.now().date().addDays(2), QTime(12, 0));
        return r;
    }

    // The case's starting point: the card the operation expects and the records that go with it.
    void startCase(Operation op)
    {
        exec(QStringLiteral("delete from issue_card_log"));
        exec(QStringLiteral("delete from log"));
        if (op == Operation::Init) {
            engine.placeCard(factoryCard);
        } else if (op == Operation::CheckIn) {
            engine.placeCard(*blankCard);
        } else {
            engine.placeCard(*issuedCard);
            if (!DataM().InsertIssueLog(issuedRecord))
                qFatal("the record of the issued card was not stored");
        }
        DataM().RecountRoomCards();
        engine.resetFrameLog();
    }

    QByteArray block(int index) const { return cardNow().rawBlock(MifareLayout::block(sector(), index)); }
    QByteArray image() const { return block(1) + block(2); }
    QByteArray trailer() const { return cardNow().rawBlock(MifareLayout::trailerBlock(sector())); }
    int records(const QString& where = QString())
    {
        return count(QStringLiteral("issue_card_log") + (where.isEmpty() ? QString() : u' ' + where));
    }

    // Runs the operation; true when it reported success.
    bool run(Operation op)
    {
        TForm_Com& com = TForm_Com::instance();
        switch (op) {
        case Operation::Init: {
            com.open();
            const int r = cards.InitialiseCard(kSite1);
            com.close();
            return r == 0;
        }
        case Operation::CheckIn:
            return Checkin::CheckIn(cards, DataM(), checkinRequest()).except == 0;
        case Operation::Read: {
            com.open();
            TCard card;
            const bool done = cards.ReadCard(card) == CardResult::Done;
            com.close();
            readImage = card.image;
            return done;
        }
        case Operation::ConsoleCancel:
            return CardReading::CancelGuestCard(cards, DataM(),
                                                {CardReading::Port::OwnPort, true, nullptr, false})
                       .except == 0;
        case Operation::StaffReset: {
            com.open();
            const bool done = CardReading::ResetAnyCard(cards, DataM()).except == 0;
            com.close();
            return done;
        }
        }
        return false;
    }

    static std::array<quint8, 32> toImage(const QByteArray& bytes)
    {
        std::array<quint8, 32> a{};
        for (int i = 0; i < 32; ++i)
            a[size_t(i)] = quint8(bytes.at(i));
        return a;
    }

    QByteArray signatureFor(const MifareClassic::Uid& uid) const
    {
        const QByteArray plain = QByteArray(reinterpret_cast<const char*>(uid.data()), 4) + char(kSite1);
        return EncryptString(plain, CardKeys::signatureKey()).left(8) + QByteArray(8, '\0');
    }

    // What a successful operation must have left; a message when it did not.
    QString checkSuccess(Operation op)
    {
        const QByteArray cardKeyB = CardKeys::cardKeyB();
        switch (op) {
        case Operation::Init:
            if (block(0) != signatureFor(kUid))
                return QStringLiteral("init: the signature is not the card's");
            if (block(1) != QByteArray(16, char(0xFF)))
                return QStringLiteral("init: the image block is not blank");
            if (trailer().mid(10) != cardKeyB || trailer().mid(6, 4) != QByteArray::fromHex("78778869"))
                return QStringLiteral("init: the trailer is not the installation's");
            return {};
        case Operation::CheckIn: {
            if (records(QStringLiteral("where card_status_code='GC_AVAILABLE'")) != 1)
                return QStringLiteral("check-in: no record of the written card");
            const QString recorded =
                scalar(QStringLiteral("select card_date_hex from issue_card_log")).toString();
            if (recorded != QString::fromLatin1(image().toHex().toUpper()))
                return QStringLiteral("check-in: the card does not hold the recorded image");
            if (trailer().left(6) != CardOps::siteKeyA(TForm_Com::instance().siteCode()))
                return QStringLiteral("check-in: the trailer lacks the site key");
            return {};
        }
        case Operation::Read:
            // A read that succeeds decodes what is on the card, and nothing else.
            if (readImage != toImage(image()))
                return QStringLiteral("read: the image read is not the card's");
            return {};
        case Operation::ConsoleCancel:
            if (quint8(image().at(0)) != 0xFF)
                return QStringLiteral("cancel: the card was not erased");
            if (records(QStringLiteral("where card_status_code='GC_AVAILABLE'")) != 0)
                return QStringLiteral("cancel: the record stayed active");
            return {};
        case Operation::StaffReset:
            if (image() != QByteArray(32, char(0xFF)) || trailer().left(6) != CardKeys::factoryKey())
                return QStringLiteral("reset: the card is not blank with the factory key");
            if (records(QStringLiteral("where card_status_code='GC_AVAILABLE'")) != 0)
                return QStringLiteral("reset: the record stayed active");
            return {};
        }
        return {};
    }

    // What a failed operation must not have done.
    QString checkFailure(Operation op)
    {
        switch (op) {
        case Operation::CheckIn:
            if (records() != 0 || count(QStringLiteral("log where type=1")) != 0)
                return QStringLiteral("check-in: a failed issue left a record");
            return {};
        case Operation::ConsoleCancel:
        case Operation::StaffReset:
            if (records(QStringLiteral("where card_status_code='GC_AVAILABLE'")) != 1)
                return QStringLiteral("a failed cancellation changed the record");
            return {};
        case Operation::Init:
        case Operation::Read:
            return {};
        }
        return {};
    }
};

struct Layout
{
    const char* name;
    MifareClassic::Kind kind;
    int sector;
};

const Layout kLayouts[] = {
    {"1K, sector 1", MifareClassic::Kind::Classic1K, 1},
    {"4K, sector 1", MifareClassic::Kind::Classic4K, 1},
    {"4K, sector 33 (16 blocks)", MifareClassic::Kind::Classic4K, 33},
};

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(MifareClassic::Kind)

class TestCardFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyFrameUnderEveryFault_data();
    void everyFrameUnderEveryFault();
};

void TestCardFaults::everyFrameUnderEveryFault_data()
{
    QTest::addColumn<MifareClassic::Kind>("kind");
    QTest::addColumn<int>("sector");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("fault");
    const std::pair<const char*, Operation> operations[] = {
        {"init", Operation::Init},
        {"check-in", Operation::CheckIn},
        {"read", Operation::Read},
        {"console cancel", Operation::ConsoleCancel},
        {"staff reset", Operation::StaffReset},
    };
    // "slow 1200": the reply comes after the longest wait for it has ended.
    const char* const faults[] = {"drop", "garbage", "slow 1200", "pull-after", "split"};
    for (const Layout& layout : kLayouts)
        for (const auto& [opName, op] : operations)
            for (const char* fault : faults)
                QTest::addRow("%s, %s, %s", layout.name, opName, fault)
                    << layout.kind << layout.sector << op << QString::fromLatin1(fault);
}

void TestCardFaults::everyFrameUnderEveryFault()
{
    QFETCH(MifareClassic::Kind, kind);
    QFETCH(int, sector);
    QFETCH(Operation, operation);
    QFETCH(QString, fault);
    FaultDesk desk(kind, sector);
    desk.prepareTemplates();

    // The operation's frames, counted on an undisturbed run.
    desk.startCase(operation);
    QVERIFY(desk.run(operation));
    QCOMPARE(desk.checkSuccess(operation), QString());
    const int frames = desk.engine.frameCount();
    QVERIFY(frames > 3);

    int failures = 0;
    for (int k = 1; k <= frames; ++k) {
        desk.startCase(operation);
        QCOMPARE(desk.control(faultLine(fault, k)), QStringLiteral("ok"));
        const bool succeeded = desk.run(operation);
        const QString broken = succeeded ? desk.checkSuccess(operation) : desk.checkFailure(operation);
        QVERIFY2(broken.isEmpty(),
                 qPrintable(QStringLiteral("frame %1 of %2: %3 (%4)")
                                .arg(k)
                                .arg(frames)
                                .arg(broken, succeeded ? "reported success" : "reported failure")));
        failures += succeeded ? 0 : 1;
        desk.control(QStringLiteral("fault none"));
    }
    // A fault that cannot strike anything would make this walk prove nothing.
    if (fault != QLatin1String("split"))
        QVERIFY(failures > 0);
}

QTEST_MAIN(TestCardFaults)
#include "TestCardFaults.moc"
