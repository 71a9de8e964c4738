// Card work under faults of the line and the card: every frame of an operation is disturbed in
// turn, for every kind of fault. Every operation that writes or erases a card keeps one rule,
// whatever happens at whatever frame: (a) it reports success, and the card and the records agree;
// or (b) it reports failure, the card is as it was and the records unchanged; or (c) an open
// journal entry names the card (serial, kind, room or area) and what may be on it.

#include "DeskFixture.h"
#include "TwoNightStay.h"
#include "card/CardKeys.h"
#include "card/CardOps.h"
#include "card/DesString.h"
#include "config/TextIds.h"
#include "datastore/IssueJournal.h"
#include "encoder/MifareLayout.h"
#include "frontdesk/CardReading.h"
#include "frontdesk/Checkin.h"
#include "platform/WallClock.h"
#include "specialcards/CardInitialisation.h"
#include "specialcards/GuideCard.h"
#include "specialcards/PowerCards.h"
#include "specialcards/SettingCards.h"
#include "specialcards/StaffCards.h"

#include <QTest>

namespace {

// The site byte every card in these cases is initialised with; signatureFor folds it into the
// expected block 0.
constexpr quint8 kSite1 = DeskFixture::kSiteByte1;
// The UID every factory card is built with; the Init and InitDamaged checks expect block 0 to be
// signatureFor(kUid).
const MifareClassic::Uid kUid{0x5A, 0x11, 0x22, 0x33};
// The room the template check-in issues for, and the room the setting and power cards name.
const QString kRoom = QStringLiteral("10105");

// Each value is one card operation that run() can perform; startCase picks its starting card from
// it, and checkSuccess and checkFailure judge its outcome case by case.
enum class Operation {
    Init,
    CheckIn,
    LostCard,
    Read,
    ConsoleCancel,
    ScreenCancel,
    StaffReset,
    RoomChange,
    StayChange,
    FloorCard,
    TimeCard,
    ClockUpdate,
    SettingCard,
    PowerCard,
    GuideCard,
    InitDamaged,
};

// The room a RoomChange moves the card to; a successful change must leave the one active record
// naming it.
const QString kOtherRoom = QStringLiteral("10106");
// Serial given to the extra record that startCase inserts for LostCard; after success no active
// record may carry it.
constexpr qint64 kLostCardSerial = 999;

// These operations write onto the blank template, so startCase places *blankCard for them rather
// than the issued card.
bool startsBlank(Operation op)
{
    return op == Operation::CheckIn || op == Operation::LostCard || op == Operation::FloorCard ||
           op == Operation::TimeCard || op == Operation::SettingCard || op == Operation::PowerCard ||
           op == Operation::GuideCard;
}

// The operations walked over every frame under the suite; the others take a stride.
bool walkedWhole(Operation op)
{
    // Walked with stride 1 unless the environment says otherwise; the four operations left out get
    // stride 3.
    return op != Operation::SettingCard && op != Operation::PowerCard && op != Operation::GuideCard &&
           op != Operation::InitDamaged;
}

// Operations whose open journal entry must be named "erase" and must carry the issued record's
// image.
bool erases(Operation op)
{
    return op == Operation::ConsoleCancel || op == Operation::ScreenCancel || op == Operation::StaffReset ||
           op == Operation::InitDamaged;
}

// Operations whose open entry must be named "rewrite" and must also hold the card's image from
// before the case.
bool rewrites(Operation op)
{
    return op == Operation::RoomChange || op == Operation::StayChange || op == Operation::ClockUpdate;
}

// Both write the kind-10 card that staffRequest builds for TimeCard, so their entry must name kind
// "10" and needs no room.
bool writesTimeCard(Operation op)
{
    return op == Operation::TimeCard || op == Operation::ClockUpdate;
}

// For example faultLine("drop", 4) gives "fault drop at 4", the command sent through control() to
// disturb frame 4.
QString faultLine(const QString& kind, int frame)
{
    return QStringLiteral("fault %1 at %2").arg(kind).arg(frame);
}

// A desk whose cards are of one kind and whose card sector is one of a 4-block or a 16-block
// sector; the card templates are made once, each case starts from a copy.
struct FaultDesk : DeskFixture
{
    // The card kind passed to MifareClassic::factory for every template.
    MifareClassic::Kind kind;
    // A fresh card with kUid; the starting point for Init and the raw material of the blank
    // template.
    MifareClassic factoryCard;
    // The templates stay empty until prepareTemplates runs; startCase and tornCard dereference
    // them, so it must be called first.
    std::optional<MifareClassic> blankCard;
    std::optional<MifareClassic> issuedCard;
    std::optional<MifareClassic> timeCard;
    // The record of the template check-in; startCase reinserts it for cases starting from the
    // issued card, and checkOpenEntry compares serial and image against it.
    IssueRecord issuedRecord;
    // Filled by the Read case even when the read fails; only checkSuccess looks at it.
    std::array<quint8, 32> readImage{};
    // The card and the records as the case started.
    QByteArray cardBefore;
    // recordsNow() as it was at startCase, compared after a failure.
    QString recordsBefore;

    // The sector and the two flags are written to the global cfg::sys(), so they hold for every
    // card this desk writes until another FaultDesk changes them.
    FaultDesk(MifareClassic::Kind cardKind, int sector)
        : kind(cardKind), factoryCard(MifareClassic::factory(cardKind, kUid))
    {
        cfg::sys().sector = static_cast<quint8>(sector);
        cfg::sys().isfgfk = 1;
        cfg::sys().drts = 0;
        // LoadCardKeys runs with the port open; closing it afterwards leaves each operation to
        // open the port itself, as run() expects.
        TForm_Com::instance().open();
        cards.LoadCardKeys();
        TForm_Com::instance().close();
    }

    // Read back from the global configuration set in the constructor, not from a member.
    int sector() const { return cfg::sys().sector; }

    // What lies in the field after the operation, or what left it.
    const MifareClassic& cardNow() const
    {
        // A pull fault can leave the field empty; the checks then look at the card that was
        // removed, so one of the two must exist.
        return engine.card() ? *engine.card() : *engine.lastRemovedCard();
    }

    // Initialises a copy of the factory card for kSite1; every case depends on it, so anything but
    // 0 aborts the whole run.
    MifareClassic makeBlank()
    {
        engine.placeCard(factoryCard);
        TForm_Com::instance().open();
        const int r = cards.InitialiseCard(kSite1);
        TForm_Com::instance().close();
        if (r != 0)
            qFatal("the template card was not initialised: %d", r);
        // A copy of the initialised card as it lies in the field.
        return *engine.card();
    }

    // The blank template must come first: the issued card and the time card are each written on a
    // fresh copy of it.
    void prepareTemplates()
    {
        blankCard = makeBlank();
        engine.placeCard(*blankCard);
        const Checkin::Result issued = Checkin::CheckIn(cards, DataM(), checkinRequest());
        // A template with a card written but no record, or the reverse, would make every later
        // comparison meaningless, so both flags are required.
        if (!issued.written || !issued.recordStored)
            qFatal("the template card was not issued: %d", issued.except);
        issuedCard = *engine.card();
        issuedRecord = issued.record;
        // The blank is placed again so the time card is not written over the issued card just
        // taken.
        engine.placeCard(*blankCard);
        if (StaffCards::Issue(cards, DataM(), staffRequest(Operation::TimeCard)).except != 0)
            qFatal("the template time card was not issued");
        timeCard = *engine.card();
    }

    // Five days after the fixture clock's date at 11:00; for a clock on day D this gives D+5
    // 11:00.
    QDateTime newStayEnd() const { return WallClock::at(clock.now().date().addDays(5), QTime(11, 0)); }
    // The next day at 9:15; a successful ClockUpdate must leave a decoded start equal to this.
    QDateTime newClockTime() const { return WallClock::at(clock.now().date().addDays(1), QTime(9, 15)); }

    // A two-night stay in kRoom starting at the fixture clock's now.
    Checkin::Request checkinRequest() const { return twoNightStay(kRoom, clock.now()); }

    // The case's starting point: the card the operation expects and the records that go with it.
    void startCase(Operation op)
    {
        // The three tables are emptied so each frame attempt starts from the same records;
        // otherwise active records from earlier attempts would break the exact counts the checks
        // demand.
        exec(QStringLiteral("delete from issue_card_log"));
        exec(QStringLiteral("delete from log"));
        exec(QStringLiteral("delete from issue_journal"));
        // Init starts from a factory card; the blank-start operations from the blank template.
        if (op == Operation::Init) {
            engine.placeCard(factoryCard);
        } else if (startsBlank(op)) {
            engine.placeCard(*blankCard);
            // A second record of the same room with serial 999 stands for the card the guest lost.
            if (op == Operation::LostCard) { // the card the guest lost, of the same room
                IssueRecord lost = issuedRecord;
                lost.serial = kLostCardSerial;
                if (!DataM().InsertIssueLog(lost))
                    qFatal("the record of the lost card was not stored");
            }
        } else if (op == Operation::ClockUpdate) {
            // ClockUpdate rewrites the time-card template.
            engine.placeCard(*timeCard);
        } else if (op == Operation::InitDamaged) {
            // InitDamaged starts from the issued card with one image block torn.
            engine.placeCard(tornCard());
        } else {
            // The remaining operations (Read, the cancels, StaffReset and the two changes) start
            // from the issued card with its record in place.
            engine.placeCard(*issuedCard);
            if (!DataM().InsertIssueLog(issuedRecord))
                qFatal("the record of the issued card was not stored");
        }
        // Room counts are recounted from the records just inserted, before the snapshot is taken.
        DataM().RecountRoomCards();
        // The snapshot of card and records is what checkFailure demands back when no journal entry
        // is open.
        cardBefore = sectorBytes();
        recordsBefore = recordsNow();
        // Reset last, so the frame count taken after run() covers only the operation and not this
        // setup.
        engine.resetFrameLog();
    }

    // Four 16-byte blocks, 64 bytes: signature at 0..15, the image at 16..47, the trailer at
    // 48..63; hence cardBefore.mid(16, 32) is the image before.
    QByteArray sectorBytes() const { return block(0) + image() + trailer(); }

    // An issued card whose next write stopped after its first image block (another image's).
    MifareClassic tornCard() const
    {
        // The first image block, mapped by MifareLayout so it also works for the 16-block sector
        // 33.
        const int first = MifareLayout::block(sector(), 1);
        MifareClassic torn = *issuedCard;
        // The first half now comes from the time card while the second half stays the issued
        // card's.
        torn.setRawBlock(first, timeCard->rawBlock(first));
        return torn;
    }
    QString recordsNow()
    {
        // One row per record as "id status hex", ordered by id and joined with ';'; an empty table
        // gives an empty string.
        QStringList rows;
        DataSet q;
        q.setConnection(&DataM().Conn);
        q.setSql(
            QStringLiteral("select id, card_status_code, card_date_hex from issue_card_log order by id"));
        q.open();
        for (q.first(); !q.eof(); q.next())
            rows.append(q.field(QStringLiteral("id")).toString() + u' ' +
                        q.field(QStringLiteral("card_status_code")).toString() + u' ' +
                        q.field(QStringLiteral("card_date_hex")).toString());
        return rows.join(u';');
    }
    // Counts journal rows still in state 'pending'.
    int openEntries() { return count(QStringLiteral("issue_journal where state='pending'")); }

    // Index is relative to the sector: 0 the signature block, 1 and 2 the two image blocks.
    QByteArray block(int index) const { return cardNow().rawBlock(MifareLayout::block(sector(), index)); }
    QByteArray image() const { return block(1) + block(2); }
    QByteArray trailer() const { return cardNow().rawBlock(MifareLayout::trailerBlock(sector())); }
    // The optional clause is appended after a space; an empty one counts every record.
    int records(const QString& where = QString())
    {
        return count(QStringLiteral("issue_card_log") + (where.isEmpty() ? QString() : u' ' + where));
    }

    // Runs the operation; true when it reported success.
    bool run(Operation op)
    {
        // The cases that open the port here run the operation with it held open; the others call
        // it with the port closed.
        TForm_Com& com = TForm_Com::instance();
        switch (op) {
        case Operation::Init: {
            com.open();
            const int r = cards.InitialiseCard(kSite1);
            com.close();
            // For Init, success is a result of 0.
            return r == 0;
        }
        case Operation::CheckIn:
            return Checkin::CheckIn(cards, DataM(), checkinRequest()).except == 0;
        case Operation::LostCard: {
            Checkin::Request r = checkinRequest();
            // The same stay, flagged as replacing a lost card.
            r.lostCard = true;
            return Checkin::CheckIn(cards, DataM(), r).except == 0;
        }
        case Operation::RoomChange:
        case Operation::StayChange:
        case Operation::ClockUpdate: {
            com.open();
            // One of the three CardReading calls, chosen by the operation; all three report
            // through except.
            const CardReading::CardChange change =
                op == Operation::RoomChange   ? CardReading::ChangeRoom(cards, DataM(), kOtherRoom)
                : op == Operation::StayChange ? CardReading::ChangeStay(cards, DataM(), newStayEnd())
                                              : CardReading::UpdateClockCard(cards, DataM(), newClockTime());
            com.close();
            return change.except == 0;
        }
        case Operation::Read: {
            com.open();
            TCard card;
            const bool done = cards.ReadCard(card) == CardResult::Done;
            com.close();
            // Copied whatever the outcome; only checkSuccess reads it.
            readImage = card.image;
            return done;
        }
        case Operation::ConsoleCancel:
            // The console's cancel opens the port itself, unlike the screen cancel below.
            return CardReading::CancelGuestCard(cards, DataM(),
                                                {CardReading::Port::OwnPort, true, nullptr, false})
                       .except == 0;
        case Operation::ScreenCancel: {
            // The reading screen holds the port open and erases without reading back.
            com.open();
            const bool done = CardReading::CancelGuestCard(cards, DataM()).except == 0;
            com.close();
            return done;
        }
        case Operation::FloorCard:
        case Operation::TimeCard:
            return StaffCards::Issue(cards, DataM(), staffRequest(op)).except == 0;
        case Operation::SettingCard:
            // Setting, power and guide cards report success through written rather than except.
            return SettingCards::IssueRoomCard(cards, DataM(), {kRoom, 0, false}).written;
        case Operation::PowerCard: {
            PowerCards::Request r;
            r.page = PowerCards::Page::Room;
            r.roomNo = kRoom;
            r.holderName = QStringLiteral("power");
            return PowerCards::Issue(cards, DataM(), r).written;
        }
        case Operation::GuideCard: {
            GuideCard::Request r;
            r.holderName = QStringLiteral("guide");
            r.checkout = WallClock::at(QDate(2030, 1, 1), QTime(0, 0));
            return GuideCard::Issue(cards, DataM(), r).written;
        }
        case Operation::InitDamaged: {
            com.open();
            const int r =
                CardInitialisation::Initialise(cards, DataM(), kSite1, QStringLiteral("desk")).result;
            com.close();
            return r == 0;
        }
        case Operation::StaffReset: {
            com.open();
            const bool done = CardReading::ResetAnyCard(cards, DataM()).except == 0;
            com.close();
            return done;
        }
        }
        // Reached only for a value outside the enumerators handled above.
        return false;
    }

    // TimeCard gets kind 10 with the clock to set; every other caller gets kind 3 with building
    // and floor "1"; checkOpenEntry expects exactly these kinds.
    StaffCards::Request staffRequest(Operation op) const
    {
        StaffCards::Request r;
        r.holderName = QStringLiteral("floor staff");
        r.checkin = clock.now();
        r.checkout = WallClock::at(QDate(2030, 1, 1), QTime(0, 0));
        if (op == Operation::TimeCard) {
            r.kind = 10;
            r.timeToSet = clock.now();
        } else {
            r.kind = 3;
            r.building = QStringLiteral("1");
            r.floor = QStringLiteral("1");
        }
        return r;
    }

    // Takes the first 32 bytes; the argument must hold at least 32, which image() always does.
    static std::array<quint8, 32> toImage(const QByteArray& bytes)
    {
        std::array<quint8, 32> a{};
        for (int i = 0; i < 32; ++i)
            a[size_t(i)] = quint8(bytes.at(i));
        return a;
    }

    // Four UID bytes plus the site byte are encrypted with the signature key; the first 8 bytes,
    // padded with 8 zero bytes, make a full 16-byte block.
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
            // Init must leave the signature, an all-0xFF first image block, Key B in trailer bytes
            // 10..15 and the fixed bytes at 6..9.
            if (block(0) != signatureFor(kUid))
                return QStringLiteral("init: the signature is not the card's");
            if (block(1) != QByteArray(16, char(0xFF)))
                return QStringLiteral("init: the image block is not blank");
            if (trailer().mid(10) != cardKeyB || trailer().mid(6, 4) != QByteArray::fromHex("78778869"))
                return QStringLiteral("init: the trailer is not the installation's");
            return {};
        case Operation::CheckIn: {
            // Exactly one active record, and its hex must equal the card's 32-byte image as 64
            // upper-case hex characters.
            if (records(QStringLiteral("where card_status_code='GC_AVAILABLE'")) != 1)
                return QStringLiteral("check-in: no record of the written card");
            const QString recorded = scalar(QStringLiteral("select card_date_hex from issue_card_log where "
                                                           "card_status_code='GC_AVAILABLE'"))
                                         .toString();
            if (recorded != QString::fromLatin1(image().toHex().toUpper()))
                return QStringLiteral("check-in: the card does not hold the recorded image");
            // Key A (the first six trailer bytes) must be the site key derived from the encoder's
            // site code.
            if (trailer().left(6) != CardOps::siteKeyA(TForm_Com::instance().siteCode()))
                return QStringLiteral("check-in: the trailer lacks the site key");
            return {};
        }
        case Operation::Read:
            // A read that succeeds decodes what is on the card, and nothing else.
            if (readImage != toImage(image()))
                return QStringLiteral("read: the image read is not the card's");
            return {};
        case Operation::LostCard:
            // The new card's record must be the one active record and the 999 record must no
            // longer be active; the rest is checked as for a check-in.
            if (records(QStringLiteral("where card_status_code='GC_AVAILABLE'")) != 1 ||
                records(QStringLiteral("where card_hard_no='%1' and card_status_code='GC_AVAILABLE'")
                            .arg(kLostCardSerial)) != 0)
                return QStringLiteral("lost card: the lost card's record stayed, or the new one is missing");
            return checkSuccess(Operation::CheckIn);
        case Operation::RoomChange:
        case Operation::StayChange: {
            // The active record is matched by the card's current image, so the record must follow
            // the rewritten card.
            const QString active =
                QStringLiteral("where card_status_code='GC_AVAILABLE' and card_date_hex='%1'")
                    .arg(QString::fromLatin1(image().toHex().toUpper()));
            if (records(active) != 1 || records(QStringLiteral("where card_status_code='GC_AVAILABLE'")) != 1)
                return QStringLiteral("change: the record does not follow the card");
            if (op == Operation::RoomChange &&
                records(active + QStringLiteral(" and room_no='%1'").arg(kOtherRoom)) != 1)
                return QStringLiteral("room change: the record keeps the old room");
            return {};
        }
        case Operation::ClockUpdate: {
            TCard onCard;
            // The image is decoded to check kind 10 and the new start time.
            onCard.image = toImage(image());
            onCard.Decode();
            if (onCard.kind != 10 || onCard.start != newClockTime())
                return QStringLiteral("clock card: the card does not hold the new time");
            return {};
        }
        case Operation::InitDamaged:
            // A damaged card must end up blank, with its signature and the factory Key A.
            if (block(0) != signatureFor(kUid) || block(1) != QByteArray(16, char(0xFF)) ||
                trailer().left(6) != CardKeys::factoryKey())
                return QStringLiteral("init: the damaged card is not blank with the factory key");
            return {};
        case Operation::FloorCard:
        case Operation::TimeCard:
        case Operation::SettingCard:
        case Operation::PowerCard:
        case Operation::GuideCard: {
            if (records(QStringLiteral("where card_status_code='GC_AVAILABLE'")) != 1)
                return QStringLiteral("staff card: no record of the written card");
            const QString recorded =
                scalar(QStringLiteral("select card_date_hex from issue_card_log")).toString();
            if (recorded != QString::fromLatin1(image().toHex().toUpper()))
                return QStringLiteral("staff card: the card does not hold the recorded image");
            if (trailer().left(6) != CardOps::siteKeyA(TForm_Com::instance().siteCode()))
                return QStringLiteral("staff card: the trailer lacks the site key");
            return {};
        }
        case Operation::ConsoleCancel:
        case Operation::ScreenCancel:
            // A cancel is judged by the first image byte only, and by no record staying active.
            if (quint8(image().at(0)) != 0xFF)
                return QStringLiteral("cancel: the card was not erased");
            if (records(QStringLiteral("where card_status_code='GC_AVAILABLE'")) != 0)
                return QStringLiteral("cancel: the record stayed active");
            return {};
        case Operation::StaffReset:
            // A staff reset must blank all 32 image bytes and restore the factory Key A.
            if (image() != QByteArray(32, char(0xFF)) || trailer().left(6) != CardKeys::factoryKey())
                return QStringLiteral("reset: the card is not blank with the factory key");
            if (records(QStringLiteral("where card_status_code='GC_AVAILABLE'")) != 0)
                return QStringLiteral("reset: the record stayed active");
            return {};
        }
        return {};
    }

    // The rule a card-writing operation keeps when it reports failure: the card as it was and the
    // records unchanged, with no open entry; or an open entry naming the card and what may be on it.
    QString checkFailure(Operation op)
    {
        // Init and Read are held to nothing when they report failure.
        if (op == Operation::Init || op == Operation::Read)
            return {};
        const int entries = openEntries();
        // One open entry at most; two would leave it unclear which names the card.
        if (entries > 1)
            return QStringLiteral("more than one open journal entry");
        if (entries == 1)
            return checkOpenEntry(op);
        // With no entry open, the 64 sector bytes and every record must match the snapshot.
        if (sectorBytes() != cardBefore)
            return QStringLiteral("the card changed, and no journal entry is open");
        if (recordsNow() != recordsBefore)
            return QStringLiteral("the records changed although the card is as it was");
        return {};
    }

    QString checkOpenEntry(Operation op)
    {
        // Called only when exactly one entry is pending, so the first row is that entry.
        DataSet q;
        q.setConnection(&DataM().Conn);
        q.setSql(QStringLiteral("select * from issue_journal where state='pending'"));
        q.open();
        const auto text = [&q](const char* field) { return q.field(QLatin1String(field)).toString(); };
        // Every case's entry must carry the serial of the template's issue record.
        if (text("card_hard_no") != QString::number(issuedRecord.serial))
            return QStringLiteral("the open entry names another card");
        const bool erase = erases(op);
        // For example StayChange must read "rewrite", StaffReset "erase" and CheckIn "issue".
        if (text("operation") != QLatin1String(erase ? "erase" : rewrites(op) ? "rewrite" : "issue"))
            return QStringLiteral("the open entry names the wrong operation");
        // Only the image is checked for the torn card: bytes 16..47 of the snapshot, the image it
        // held.
        if (op == Operation::InitDamaged) // what the damaged card held: its own image, no room to trust
            return text("card_date_hex") == QString::fromLatin1(cardBefore.mid(16, 32).toHex().toUpper())
                       ? QString()
                       : QStringLiteral("the open erase entry does not name the damaged card's image");
        // The time and guide cards open by time or for anyone: they have no room or area.
        if (!writesTimeCard(op) && op != Operation::GuideCard && text("room_no").isEmpty())
            return QStringLiteral("the open entry names no room or area");
        // A rewrite's entry must hold the image the card had at startCase.
        if (rewrites(op) &&
            text("image_before") != QString::fromLatin1(cardBefore.mid(16, 32).toHex().toUpper()))
            return QStringLiteral("the open rewrite entry does not name the card's image before");
        // Check-ins, cancels, resets and changes all expect kind "0".
        const QString expectedKind = op == Operation::FloorCard     ? QStringLiteral("3")
                                     : writesTimeCard(op)           ? QStringLiteral("10")
                                     : op == Operation::SettingCard ? QStringLiteral("8")
                                     : op == Operation::PowerCard   ? QStringLiteral("113")
                                     : op == Operation::GuideCard   ? QString::number(GuideCard::kKind)
                                                                    : QStringLiteral("0");
        if (text("card_type") != expectedKind)
            return QStringLiteral("the open entry names the wrong kind");
        // An erase names the image the card held (its record); an issue the image meant.
        if (erase && text("card_date_hex") != issuedRecord.imageHex)
            return QStringLiteral("the open erase entry does not name the card's record");
        // An issue or rewrite names a full image: 32 bytes as 64 hex characters.
        if (!erase && text("card_date_hex").size() != 64)
            return QStringLiteral("the open entry does not name the image meant");
        return {};
    }

    // After success: the journal entry of the write is closed.
    QString checkJournalClosed()
    {
        // Checked only after a success that otherwise held.
        return openEntries() == 0 ? QString() : QStringLiteral("an entry stayed open");
    }
};

// One card kind and the sector used on it.
struct Layout
{
    const char* name;
    MifareClassic::Kind kind;
    int sector;
};

// Three layouts; the first number in each name is the card kind, the last the sector.
const Layout kLayouts[] = {
    {"1K, sector 1", MifareClassic::Kind::Classic1K, 1},
    {"4K, sector 1", MifareClassic::Kind::Classic4K, 1},
    {"4K, sector 33 (16 blocks)", MifareClassic::Kind::Classic4K, 33},
};

} // namespace

// Needed so QFETCH can carry these enums in the data rows.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(MifareClassic::Kind)

class TestCardFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyFrameUnderEveryFault_data();
    void everyFrameUnderEveryFault();
    void tornCardAtEveryFace_data();
    void tornCardAtEveryFace();
};

// The six places the torn card is presented; CheckIn and Init return early, the rest fall through
// to the unchanged-state checks.
enum class TornFace { CheckIn, GuestRead, GuestReadWithJournalEntry, AnyCardRead, ConsoleCancel, Init };
Q_DECLARE_METATYPE(TornFace)

// A desk stopped after the first image block of a write leaves the new first half beside the old
// second half. The card is this installation's (its signature, its keys): it reads as damaged,
// check-in and initialisation write it whole again, the other faces say what it is.
void TestCardFaults::tornCardAtEveryFace_data()
{
    // Whether the torn card started issued or blank.
    QTest::addColumn<bool>("issuedBefore");
    QTest::addColumn<TornFace>("face");
    const std::pair<const char*, TornFace> faces[] = {
        {"check-in", TornFace::CheckIn},
        {"guest read", TornFace::GuestRead},
        {"guest read, journal entry open", TornFace::GuestReadWithJournalEntry},
        {"staff-card read", TornFace::AnyCardRead},
        {"console cancel", TornFace::ConsoleCancel},
        {"initialisation", TornFace::Init},
    };
    // Two rows per face, twelve rows in all.
    for (const auto& [name, face] : faces) {
        QTest::addRow("first issue, %s", name) << false << face;
        QTest::addRow("re-issue, %s", name) << true << face;
    }
}

void TestCardFaults::tornCardAtEveryFace()
{
    QFETCH(bool, issuedBefore);
    QFETCH(TornFace, face);
    // The torn-card cases use only the 1K card with sector 1.
    FaultDesk desk(MifareClassic::Kind::Classic1K, 1);
    desk.prepareTemplates();
    const int firstBlock = MifareLayout::block(desk.sector(), 1);
    // Before: a blank card (factory Key A) or an issued one (site Key A); then the first block of
    // another image of this installation.
    MifareClassic torn = issuedBefore ? *desk.issuedCard : *desk.blankCard;
    torn.setRawBlock(firstBlock, (issuedBefore ? *desk.timeCard : *desk.issuedCard).rawBlock(firstBlock));
    // Clears the tables and takes the records snapshot with no records; the torn card and its
    // sector snapshot replace the blank card after.
    desk.startCase(Operation::CheckIn);
    desk.engine.placeCard(torn);
    desk.cardBefore = desk.sectorBytes();
    TForm_Com& com = TForm_Com::instance();
    // Comparing texts rather than numbers makes a mismatch show the messages themselves.
    const auto text = [](int entry) { return cfg::texts().except(entry); };

    switch (face) {
    case TornFace::CheckIn: {
        const Checkin::Result r = Checkin::CheckIn(desk.cards, DataM(), desk.checkinRequest());
        // Check-in writes the torn card whole, leaving the usual success state and no open entry.
        QCOMPARE(text(r.except), text(0));
        QCOMPARE(desk.checkSuccess(Operation::CheckIn), QString());
        QCOMPARE(desk.checkJournalClosed(), QString());
        return;
    }
    case TornFace::GuestRead:
    case TornFace::GuestReadWithJournalEntry: {
        // An entry already open for the issued card should change the reported error.
        if (face == TornFace::GuestReadWithJournalEntry)
            IssueJournal(DataM().Conn).begin(desk.issuedRecord, QStringLiteral("desk"));
        const CardReading::GuestReading r =
            CardReading::ReadGuestCard(desk.cards, DataM(), {CardReading::Port::OwnPort});
        QCOMPARE(text(r.except), text(face == TornFace::GuestRead ? Except::DamagedCardImage
                                                                  : Except::DamagedCardWithJournalEntry));
        break;
    }
    case TornFace::AnyCardRead: {
        com.open();
        // The staff-card read uses the database lookups and the port held open here.
        const CardReading::AnyCardReading r =
            CardReading::ReadAnyCard(desk.cards, DataM(), CardReading::databaseLookups(DataM()));
        com.close();
        QCOMPARE(text(r.except), text(Except::DamagedCardImage));
        break;
    }
    case TornFace::ConsoleCancel: {
        const CardReading::CardChange r = CardReading::CancelGuestCard(
            desk.cards, DataM(), {CardReading::Port::OwnPort, true, nullptr, false});
        QCOMPARE(text(r.except), text(Except::DamagedCardImage));
        break;
    }
    case TornFace::Init: {
        com.open();
        const CardInitialisation::Outcome r =
            CardInitialisation::Initialise(desk.cards, DataM(), kSite1, QStringLiteral("desk"));
        com.close();
        // Initialisation rewrites the torn card to blank with the factory key and closes its
        // journal entry.
        QCOMPARE(r.message, cfg::texts().state(State::CardInitialised));
        QCOMPARE(desk.block(0), desk.signatureFor(kUid));
        QCOMPARE(desk.block(1), QByteArray(16, char(0xFF)));
        QCOMPARE(desk.trailer().left(6), CardKeys::factoryKey());
        QCOMPARE(desk.openEntries(), 0);
        // What the card held may have opened a door: its erase is journaled.
        QCOMPARE(desk.count(QStringLiteral("issue_journal where operation='erase'")), 1);
        // A blank card of this installation again: check-in takes it.
        QCOMPARE(text(Checkin::CheckIn(desk.cards, DataM(), desk.checkinRequest()).except), text(0));
        return;
    }
    }
    // Refused: the card and the records as they were.
    QCOMPARE(desk.sectorBytes(), desk.cardBefore);
    QCOMPARE(desk.recordsNow(), desk.recordsBefore);
}

// 3 layouts × 16 operations × 6 faults gives 288 rows.
void TestCardFaults::everyFrameUnderEveryFault_data()
{
    QTest::addColumn<MifareClassic::Kind>("kind");
    QTest::addColumn<int>("sector");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("fault");
    const std::pair<const char*, Operation> operations[] = {
        {"init", Operation::Init},
        {"check-in", Operation::CheckIn},
        {"lost-card replacement", Operation::LostCard},
        {"read", Operation::Read},
        {"console cancel", Operation::ConsoleCancel},
        {"screen cancel", Operation::ScreenCancel},
        {"staff reset", Operation::StaffReset},
        {"room change", Operation::RoomChange},
        {"stay change", Operation::StayChange},
        {"floor card", Operation::FloorCard},
        {"time card", Operation::TimeCard},
        {"clock card update", Operation::ClockUpdate},
        {"setting card", Operation::SettingCard},
        {"power card", Operation::PowerCard},
        {"guide card", Operation::GuideCard},
        {"init of a damaged card", Operation::InitDamaged},
    };
    // "slow 1200": the reply comes after the longest wait for it has ended.
    const char* const faults[] = {"drop", "garbage", "slow 1200", "pull-after", "drop-pull", "split"};
    // Row names join layout, operation and fault, for example "1K, sector 1, check-in, drop".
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
    // Each row builds its own desk, so the global sector and flags are set afresh.
    FaultDesk desk(kind, sector);
    desk.prepareTemplates();

    // The operation's frames, counted on an undisturbed run.
    desk.startCase(operation);
    // The undisturbed run must succeed and pass its own check, or the walk below would measure
    // nothing.
    QVERIFY(desk.run(operation));
    QCOMPARE(desk.checkSuccess(operation), QString());
    // Frames are numbered 1..frames; more than three are required for a meaningful walk.
    const int frames = desk.engine.frameCount();
    QVERIFY(frames > 3);

    // The later operations walk every third frame under the suite, from an offset that moves with
    // the fault (the six faults' offsets cover all three), so that the faults together strike every
    // frame; TOLVANE_FAULT_WALK_STRIDE=1 walks every frame of every fault.
    const int stride = qEnvironmentVariableIsSet("TOLVANE_FAULT_WALK_STRIDE")
                           ? std::max(1, qEnvironmentVariableIntValue("TOLVANE_FAULT_WALK_STRIDE"))
                       : walkedWhole(operation) ? 1
                                                : 3;
    // For stride 3, "slow 1200" and "drop-pull" (9 characters) start at 1, "drop", "garbage" and
    // "pull-after" at 2, "split" at 3; with stride 1 every walk starts at 1.
    const int first = 1 + static_cast<int>(fault.size() % stride);
    int failures = 0;
    for (int k = first; k <= frames; k += stride) {
        desk.startCase(operation);
        // Each attempt resets the case and arms the fault at frame k only.
        QCOMPARE(desk.control(faultLine(fault, k)), QStringLiteral("ok"));
        const bool succeeded = desk.run(operation);
        // Success is judged against the operation's result; failure against the three-way rule.
        QString broken = succeeded ? desk.checkSuccess(operation) : desk.checkFailure(operation);
        // A success must also have closed its journal entry.
        if (succeeded && broken.isEmpty())
            broken = desk.checkJournalClosed();
        QVERIFY2(broken.isEmpty(),
                 qPrintable(QStringLiteral("frame %1 of %2: %3 (%4)")
                                .arg(k)
                                .arg(frames)
                                .arg(broken, succeeded ? "reported success" : "reported failure")));
        // Counted to show the fault actually made some attempt fail.
        failures += succeeded ? 0 : 1;
        // The fault is disarmed before the next attempt resets the case.
        desk.control(QStringLiteral("fault none"));
    }
    // A fault that cannot strike anything would make this walk prove nothing.
    if (fault != QLatin1String("split"))
        QVERIFY(failures > 0);
}

// Runs the test class as the program's main.
QTEST_MAIN(TestCardFaults)
#include "TestCardFaults.moc"
