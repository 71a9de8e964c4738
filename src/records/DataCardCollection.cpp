#include "records/DataCardCollection.h"

#include "card/CardKeys.h"
#include "card/DesString.h"
#include "config/Settings.h"
#include "datastore/DbConnection.h"
#include "datastore/OpeningRecordStore.h"
#include "datastore/TDataM.h"
#include "encoder/Frame.h"
#include "encoder/MifareLayout.h"
#include "encoder/TForm_Com.h"
#include "platform/Clock.h"
#include "records/CollectionTexts.h"
#include "records/RecordMatching.h"

#include <QLoggingCategory>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcCollection, "tolvane.records", QtInfoMsg)

namespace DataCards {

Code wrongCardCode(int card)
{
    switch (card) {
    case 1:
        return Code::NotFirstCard;
    case 2:
        return Code::NotSecondCard;
    case 3:
        return Code::NotThirdCard;
    case 4:
        return Code::NotFourthCard;
    case 5:
        return Code::NotFifthCard;
    default:
        return Code::NotSixthCard;
    }
}

namespace {

constexpr int kProgressMaximum = 192;

int dataBlocks(int sector)
{
    return MifareLayout::blocksInSector(sector) - 1;
}

// Ends the collection with a code (thrown from any step, caught by run()).
struct Ending
{
    Code code;
};

// The desk knows while the collection waits for a card, however the wait ends.
class WaitScope
{
public:
    WaitScope(CollectionDesk& desk, int card) : m_desk(desk), m_card(card)
    {
        m_desk.waitingForCard(m_card, true);
    }
    ~WaitScope() { m_desk.waitingForCard(m_card, false); }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    CollectionDesk& m_desk;
    int m_card;
};

// A step that cannot go on: a date the calendar refuses.
class CollectionFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Collector
{
public:
    Collector(TForm_Com& com, TDataM& data, CollectionDesk& desk, Screen screen)
        : m_com(com), m_data(data), m_desk(desk), m_screen(screen)
    {}

    Result run();

private:
    void collect();
    const Series& readSeries();
    void takeFirstCard(const Series& series);
    void readLockAddress();
    void readHeaderGroups(const Series& series);
    void takeNextCard(const Series& series, int card);
    void waitForCard(quint8 expected);
    void scanArea(const RecordArea& area, Place place);
    void scanFirstCardSmallSector(int sector);
    void scanSector(int sector, CountAt where);
    void readFinalBlock(const RecordArea& area);
    void takeRecord(const QByteArray& block, CountAt where);
    void store(const RecordBytes& record, const QDateTime& opened, int issueLogId);

    bool open(int sector) { return m_com.OpenWithFactoryKeys(sector) == 0; }
    std::optional<QByteArray> read(int block);
    void checkSelect();
    void progressTo(int position);
    void advance(int steps) { progressTo(m_progress + steps); }

    TForm_Com& m_com;
    TDataM& m_data;
    CollectionDesk& m_desk;
    Screen m_screen;
    Result m_result;
    int m_roomId = 0;
    int m_progress = 0;
};

Result Collector::run()
{
    try {
        collect();
        m_result.code = Code::Completed;
    } catch (const Ending& ending) {
        m_result.code = ending.code;
    } catch (const std::exception& e) {
        qCWarning(lcCollection) << "collection failed:" << e.what();
        m_result.code = Code::Failed;
        m_result.detail = QString::fromUtf8(e.what());
    }
    m_result.text = endingText(m_screen, m_result.code, m_result.counted);
    m_result.inMessageBox = endsInMessageBox(m_result.code);
    progressTo(0);
    return m_result;
}

void Collector::collect()
{
    m_desk.showStatus(QString());
    progressTo(0);
    advance(5);
    m_data.ClearTmpUnlockLog();
    const Series& series = readSeries();
    m_result.series = series.number;
    takeFirstCard(series);
    for (int card = 2; card <= series.cards; ++card)
        takeNextCard(series, card);
}

// The sequence byte of the card on the encoder decides the series. The card is selected first:
// an unselected card takes no authentication.
const Series& Collector::readSeries()
{
    m_com.SelectCardSerial();
    open(0);
    const auto header = read(kSequenceBlock);
    if (!header)
        throw Ending{Code::HeaderUnreadable};
    const Series* series = seriesFor(m_screen, static_cast<quint8>(header->at(0)));
    if (!series)
        throw Ending{Code::SeriesNotCollected};
    return *series;
}

void Collector::checkSelect()
{
    switch (m_com.SelectCardEx()) {
    case 2:
        throw Ending{Code::NoCard};
    case 1:
        throw Ending{Code::CardNotIdentified};
    default:
        break;
    }
}

void Collector::takeFirstCard(const Series& series)
{
    checkSelect();
    open(0);
    if (const auto signature = read(kSignatureBlock)) {
        const QByteArray hex = signature->left(8).toHex().toUpper();
        m_result.signatureMatches =
            DecryptStringHex(hex, CardKeys::signatureKey()).left(4) == m_com.serialText();
    }
    const auto header = read(kSequenceBlock);
    if (!header)
        throw Ending{Code::HeaderUnreadable};
    if (static_cast<quint8>(header->at(0)) != series.sequenceByte(1))
        throw Ending{Code::NotFirstCard};
    const auto clock = decodeLockClock(m_screen, series, *header);
    if (!clock)
        throw CollectionFailure("the lock clock of block 1 is no valid date");
    m_desk.setLockTime(*clock);
    if (!open(kHeaderSector))
        throw Ending{Code::KeyRefused};
    Delay(10);
    read(kLockInfoBlock);
    readLockAddress();
    advance(20);
    Delay(100);
    readHeaderGroups(series);
    m_result.cardsRead = 1;
    scanArea(series.area(1), Place::First);
}

// The lock's address names the room of every record; an address that is in no room gives room
// id 1 and no room number; an unreadable block leaves the room box as the operator typed it.
void Collector::readLockAddress()
{
    const auto block = read(kAddressBlock);
    if (!block)
        return;
    m_result.address = decodeAddress(*block);
    m_result.addressRead = true;
    const LockAddress& a = m_result.address;
    if (const auto room = m_data.FindRoomAt(a.building, a.floor, a.roomIndex)) {
        m_roomId = room->index;
        m_desk.setRoomBox(room->number);
    } else {
        m_roomId = 1;
        m_desk.setRoomBox(QString());
    }
}

void Collector::readHeaderGroups(const Series& series)
{
    for (const HeaderGroup& group : firstCardHeaderReads(m_screen, series)) {
        if (group.openSector)
            open(*group.openSector);
        for (int block : group.blocks)
            read(block);
    }
}

void Collector::takeNextCard(const Series& series, int card)
{
    Delay(100);
    if (!m_desk.confirmNextCard(card, questionTitle(m_screen), questionText(m_screen, card)))
        throw Ending{Code::Stopped};
    const quint8 expected = series.sequenceByte(card);
    {
        const WaitScope waiting(m_desk, card);
        waitForCard(expected);
    }
    m_desk.showStatus(cardTakenText(m_screen, series.number, card));
    checkSelect();
    if (!open(0))
        throw Ending{Code::KeyRefused};
    Delay(10);
    const auto header = read(kSequenceBlock);
    if (!header || static_cast<quint8>(header->at(0)) != expected)
        throw Ending{wrongCardCode(card)};
    m_result.cardsRead = card;
    progressTo(0);
    const RecordArea area = series.area(card);
    scanArea(area, series.place(card));
    if (area.finalBlock)
        readFinalBlock(area);
}

// Until the card with the expected sequence byte lies on the encoder (the one read before may
// still be there), its read fails, or the operator stops waiting.
void Collector::waitForCard(quint8 expected)
{
    for (;;) {
        switch (m_desk.waitRequest()) {
        case WaitRequest::Quit:
            return;
        case WaitRequest::ClearCard:
            m_desk.clearedWhileWaiting(ClearCard(
                m_com, [this](int position, int maximum) { m_desk.showProgress(position, maximum); }));
            continue;
        case WaitRequest::KeepWaiting:
            break;
        }
        if (m_com.SelectCardSerial() != 0)
            continue;
        m_com.SelectCardEx();
        open(0);
        Delay(10);
        if (m_com.ReadBlock(kSequenceBlock) != 0 || m_com.reply().at(3) == expected)
            return;
    }
}

void Collector::scanArea(const RecordArea& area, Place place)
{
    for (const SectorRange& range : area.sectors) {
        for (int sector = range.first; sector <= range.last; ++sector) {
            // A sector's records are written together: one durable commit per sector, and what was
            // stored stays stored however the collection ends.
            const WriteBatch batch(m_data.Conn);
            if (MifareLayout::blocksInSector(sector) == 16)
                scanSector(sector, CountAt::LargeSector);
            else if (place == Place::First)
                scanFirstCardSmallSector(sector);
            else
                scanSector(sector, CountAt::LaterCardSmallSector);
        }
    }
}

// On the first card a sector's records end at its first empty block; a refused authentication
// skips block 0 only.
void Collector::scanFirstCardSmallSector(int sector)
{
    const bool opened = open(sector);
    for (int index = opened ? 0 : 1; index < dataBlocks(sector); ++index) {
        const auto block = read(MifareLayout::block(sector, index));
        if (!block)
            continue;
        if (isEmptyRecord(*block))
            return;
        takeRecord(*block, CountAt::FirstCardSmallSector);
    }
}

// Elsewhere a refused authentication skips the sector, and empty or unreadable blocks are
// passed over.
void Collector::scanSector(int sector, CountAt where)
{
    if (!open(sector))
        return;
    for (int index = 0; index < dataBlocks(sector); ++index) {
        const auto block = read(MifareLayout::block(sector, index));
        if (block && !isEmptyRecord(*block))
            takeRecord(*block, where);
    }
}

void Collector::readFinalBlock(const RecordArea& area)
{
    open(area.finalBlockSector);
    const auto block = read(*area.finalBlock);
    if (!block)
        return;
    if (isEmptyRecord(*block))
        throw Ending{Code::FinalBlockEmpty};
    takeRecord(*block, CountAt::FinalBlock);
}

void Collector::takeRecord(const QByteArray& block, CountAt where)
{
    const RecordBytes record = decodeRecord(block);
    const auto opened =
        buildDate(m_screen, record.year, record.month, record.day, record.hour, record.minute, record.second);
    if (!opened)
        throw CollectionFailure(QStringLiteral("a record of card %1 has no valid date (%2-%3-%4 %5:%6:%7)")
                                    .arg(record.cardNo)
                                    .arg(2000 + record.year)
                                    .arg(record.month)
                                    .arg(record.day)
                                    .arg(record.hour)
                                    .arg(record.minute)
                                    .arg(record.second)
                                    .toStdString());
    const int issueLogId =
        matchIssueRecord(m_data, record.typeIndex, record.cardNo, m_desk.roomBox(), *opened);
    if (m_screen != Screen::Patrol || record.kindByte == kPatrolKindByte)
        store(record, *opened, issueLogId);
    ++m_result.counted;
    m_desk.showStatus(countText(m_screen, where, m_result.counted));
}

void Collector::store(const RecordBytes& record, const QDateTime& opened, int issueLogId)
{
    OpeningRecord row;
    row.cardNo = record.cardNo;
    row.roomId = m_roomId;
    row.roomNo = m_desk.roomBox();
    row.cardTypeId = m_screen == Screen::Patrol ? kPatrolCardType : record.typeIndex;
    row.cardType = cfg::cardTypes()[static_cast<size_t>(row.cardTypeId)].card_name;
    row.unlockTime = opened;
    row.getTime = m_desk.lockTime();
    row.issueLogId = issueLogId;
    const auto roomId = static_cast<quint8>(row.roomId);
    const auto typeId = static_cast<quint8>(row.cardTypeId);
    if (m_screen == Screen::Patrol)
        m_data.InsertUnlockLog(roomId, row.roomNo, issueLogId, row.getTime, opened, row.cardType, typeId,
                               row.cardNo);
    else
        m_data.InsertTmpUnlockLog(roomId, row.roomNo, issueLogId, row.getTime, opened, row.cardType, typeId,
                                  row.cardNo);
    m_result.stored.append(row);
    m_desk.recordStored(row);
}

std::optional<QByteArray> Collector::read(int block)
{
    const bool ok = m_com.ReadBlock(static_cast<quint8>(block)) == 0;
    advance(1);
    if (!ok)
        return std::nullopt;
    return m_com.reply().bytes(3, 16);
}

void Collector::progressTo(int position)
{
    m_progress = position;
    m_desk.showProgress(position, kProgressMaximum);
}

} // namespace

Result Collect(TForm_Com& com, TDataM& data, CollectionDesk& desk, const Request& request)
{
    return Collector(com, data, desk, request.screen).run();
}

ClearResult ClearCard(TForm_Com& com, const std::function<void(int position, int maximum)>& progress)
{
    auto show = [&](int position) {
        if (progress)
            progress(position, kProgressMaximum);
    };
    com.SelectCardEx();
    int position = 1;
    show(position);
    const QByteArray cleared(16, static_cast<char>(0xFF));
    ClearResult result;
    for (const SectorRange& range : {SectorRange{1, 10}, SectorRange{12, 31}, SectorRange{32, 39}}) {
        for (int sector = range.first; sector <= range.last; ++sector) {
            const int blocks = dataBlocks(sector);
            result.blocks += blocks;
            if (com.OpenWithFactoryKeys(sector) != 0) {
                result.notCleared += blocks;
                continue;
            }
            for (int index = 0; index < blocks; ++index) {
                const auto block = static_cast<quint8>(MifareLayout::block(sector, index));
                const bool confirmed = com.exchange(Frame::writeBlock(block, cleared), ReplyShape::Status,
                                                    50 + 20 * 50) == ReplyOutcome::Answered &&
                                       com.reply().status() == 0;
                if (!confirmed)
                    ++result.notCleared;
                show(++position);
            }
        }
    }
    show(0);
    return result;
}

void PrepareEncoder(TForm_Com& com)
{
    com.LoadSectorKey(Frame::KeyA, TForm_Com::factoryKey());
    Delay(50);
    com.LoadSectorKey(Frame::KeyB, TForm_Com::factoryKey());
    Delay(50);
}

void RestoreEncoder(TForm_Com& com)
{
    com.LoadSectorKey(Frame::KeyA, TForm_Com::factoryKey());
    Delay(50);
    com.LoadSectorKey(Frame::KeyB, CardKeys::cardKeyB());
    Delay(50);
}

void EmptyCollectedTable(TDataM& data, Screen screen)
{
    if (screen == Screen::Patrol)
        OpeningRecordStore::EmptyUnlockLog(data);
    else
        data.ClearTmpUnlockLog();
}

} // namespace DataCards
