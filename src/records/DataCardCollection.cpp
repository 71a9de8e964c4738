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
#include "platform/IniFile.h"
#include "records/CollectionTexts.h"
#include "records/RecordMatching.h"

#include <QLoggingCategory>
#include <QSet>
#include <algorithm>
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
// A failed read is tried this many times in all, the card selected anew before each retry.
constexpr int kReadAttempts = 3;
// The pause between two probes for a card that is not (yet) on the encoder.
constexpr int kProbePauseMs = 100;

int dataBlocks(int sector)
{
    return MifareLayout::blocksInSector(sector) - 1;
}

int sectorOf(int block)
{
    return block < 128 ? block / 4 : 32 + (block - 128) / 16;
}

// Ends the collection with a code (thrown from any step, caught by run()).
struct Ending
{
    Code code;
};

// The card being read is gone for good (or the collection was told to stop) at this block.
struct CardNotBack
{
    int block;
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

class AwayScope
{
public:
    AwayScope(CollectionDesk& desk, int card) : m_desk(desk), m_card(card) { m_desk.cardAway(m_card, true); }
    ~AwayScope() { m_desk.cardAway(m_card, false); }
    AwayScope(const AwayScope&) = delete;
    AwayScope& operator=(const AwayScope&) = delete;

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

// Every block a card's records are read from, in reading order, the final block last.
QList<int> areaBlocks(const RecordArea& area)
{
    QList<int> blocks;
    for (const SectorRange& range : area.sectors)
        for (int sector = range.first; sector <= range.last; ++sector)
            for (int index = 0; index < dataBlocks(sector); ++index)
                blocks.append(MifareLayout::block(sector, index));
    if (area.finalBlock)
        blocks.append(*area.finalBlock);
    return blocks;
}

// A record is the same record when card number, room, card kind and opening time are the same.
QString recordKey(const OpeningRecord& r)
{
    return QString::number(r.cardNo) + u'|' + r.roomNo + u'|' + QString::number(r.cardTypeId) + u'|' +
           r.unlockTime.toString(Qt::ISODate);
}

class Collector
{
public:
    Collector(TForm_Com& com, TDataM& data, CollectionDesk& desk, const Request& request)
        : m_com(com), m_data(data), m_desk(desk), m_screen(request.screen),
          m_returnWaitMs(qint64(std::max(0, request.cardReturnSeconds)) * 1000)
    {}

    Result run();

private:
    void collect();
    const Series& readSeries();
    void checkDataCardHeader();
    void takeFirstCard(const Series& series);
    void readLockAddress();
    void readHeaderGroups(const Series& series);
    void takeNextCard(const Series& series, int card);
    enum class Wait { Found, Quit, TimedOut };
    Wait waitForCard(int card, quint8 expected);
    void beginCard(int card, const Series& series);
    [[noreturn]] void notTaken(int card, const Series& series);
    void scanArea(const RecordArea& area, Place place);
    void scanFirstCardSmallSector(int sector);
    void scanSector(int sector);
    void readFinalBlock(const RecordArea& area);
    void takeRecord(const QByteArray& block);
    void store(const RecordBytes& record, const QDateTime& opened, int issueLogId);
    bool alreadyStored(const OpeningRecord& row);

    bool open(int sector) { return m_com.OpenWithFactoryKeys(sector) == 0; }
    std::optional<QByteArray> read(int block);
    std::optional<QByteArray> readOfCard(int block, bool recordBlock = true);
    bool openOfCard(int sector);
    void selectAgain(int block);
    bool sameCardAnswers();
    void awaitReturn(int block);
    void noteUnread(int block);
    void cardNotBack(int block);
    void checkSelect();
    void progressTo(int position);
    void advance(int steps) { progressTo(m_progress + steps); }

    TForm_Com& m_com;
    TDataM& m_data;
    CollectionDesk& m_desk;
    Screen m_screen;
    qint64 m_returnWaitMs;
    Result m_result;
    int m_roomId = 0;
    int m_progress = 0;
    const Series* m_series = nullptr;
    // The card being read: its place in the set, its serial (once known), the blocks of its
    // record area.
    int m_card = 0;
    QByteArray m_uid;
    QList<int> m_areaBlocks;
    QSet<QString> m_storedKeys;
};

Result Collector::run()
{
    try {
        collect();
        m_result.code = m_result.notRead.isEmpty() ? Code::Completed : Code::RecordsNotRead;
    } catch (const Ending& ending) {
        m_result.code = ending.code;
    } catch (const CardNotBack& gone) {
        cardNotBack(gone.block);
        m_result.code = Code::RecordsNotRead;
    } catch (const std::exception& e) {
        qCWarning(lcCollection) << "collection failed:" << e.what();
        m_result.code = Code::Failed;
        m_result.detail = QString::fromUtf8(e.what());
    }
    // A set read to its end whose blocks were not all read ends with what is missing.
    if (m_result.code == Code::FinalBlockEmpty && !m_result.notRead.isEmpty())
        m_result.code = Code::RecordsNotRead;
    m_result.text = m_result.code == Code::RecordsNotRead
                        ? notReadText(m_result.notRead, m_result.counted)
                        : endingText(m_screen, m_result.code, m_result.counted);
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
// an unselected card takes no authentication. Only a card carrying a data-card header is read.
const Series& Collector::readSeries()
{
    bool selected = false;
    for (int attempt = 0; attempt < kReadAttempts && !selected; ++attempt)
        selected = m_com.SelectCardSerial() == 0;
    if (selected) {
        m_card = 1;
        m_uid = m_com.serialText();
    }
    open(0);
    const auto header = selected ? readOfCard(kSequenceBlock, false) : read(kSequenceBlock);
    if (!header)
        throw Ending{Code::HeaderUnreadable};
    const Series* series = seriesFor(m_screen, static_cast<quint8>(header->at(0)));
    if (series) {
        m_series = series;
        beginCard(1, *series);
    }
    checkDataCardHeader();
    if (!series)
        throw Ending{Code::SeriesNotCollected};
    return *series;
}

// A lock signs each data card in block 2 with the DES encipherment of the card's serial; a blank
// or initialised card, or a card of another kind, does not carry it.
void Collector::checkDataCardHeader()
{
    const auto signature = readOfCard(kSignatureBlock, false);
    if (!signature)
        throw Ending{Code::HeaderUnreadable};
    const QByteArray hex = signature->left(8).toHex().toUpper();
    m_result.signatureMatches = DecryptStringHex(hex, CardKeys::signatureKey()).left(4) == m_uid;
    if (!m_result.signatureMatches)
        throw Ending{Code::NotADataCard};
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
    m_uid = m_com.serialText();
}

// The collection is told to stop before card `card` is taken: it and the later cards are not read.
void Collector::notTaken(int card, const Series& series)
{
    beginCard(card, series);
    m_uid.clear();
    throw CardNotBack{-1};
}

void Collector::beginCard(int card, const Series& series)
{
    m_card = card;
    m_areaBlocks = areaBlocks(series.area(card));
}

void Collector::takeFirstCard(const Series& series)
{
    const auto header = readOfCard(kSequenceBlock, false);
    if (!header)
        throw Ending{Code::HeaderUnreadable};
    if (static_cast<quint8>(header->at(0)) != series.sequenceByte(1))
        throw Ending{Code::NotFirstCard};
    const auto clock = decodeLockClock(m_screen, series, *header);
    if (!clock)
        throw CollectionFailure("the lock clock of block 1 is no valid date");
    m_desk.setLockTime(*clock);
    if (!openOfCard(kHeaderSector))
        throw Ending{Code::KeyRefused};
    Delay(10);
    readOfCard(kLockInfoBlock, false);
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
    const auto block = readOfCard(kAddressBlock, false);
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
    const bool yes = m_desk.confirmNextCard(card, questionTitle(), questionText(m_screen, card));
    if (m_desk.interrupted())
        notTaken(card, series);
    if (!yes)
        throw Ending{Code::Stopped};
    const quint8 expected = series.sequenceByte(card);
    Wait wait = Wait::Quit;
    {
        const WaitScope waiting(m_desk, card);
        wait = waitForCard(card, expected);
    }
    const bool found = wait == Wait::Found;
    // Nothing laid within the wait: the card and the later ones are named as not read. A card that
    // lies there is checked as after Quit, so a wrong card ends with its own code.
    if (m_desk.interrupted() || (wait == Wait::TimedOut && m_com.SelectCardSerial() != 0))
        notTaken(card, series);
    m_desk.showStatus(cardTakenText(m_screen, series.number, card));
    beginCard(card, series);
    if (found) {
        if (!sameCardAnswers())
            awaitReturn(kSequenceBlock);
    } else {
        checkSelect();
    }
    if (!(found ? openOfCard(0) : open(0)))
        throw Ending{Code::KeyRefused};
    Delay(10);
    const auto header = readOfCard(kSequenceBlock, false);
    if (!header || static_cast<quint8>(header->at(0)) != expected)
        throw Ending{wrongCardCode(card)};
    checkDataCardHeader();
    m_result.cardsRead = card;
    progressTo(0);
    const RecordArea area = series.area(card);
    scanArea(area, series.place(card));
    if (area.finalBlock)
        readFinalBlock(area);
}

// Until the card with the expected sequence byte lies on the encoder (the one read before may
// still be there), the operator stops waiting or the card wait has passed. Another card laid is
// told once; a card that cannot be read is probed again.
Collector::Wait Collector::waitForCard(int card, quint8 expected)
{
    const QByteArray previous = m_uid;
    const qint64 deadline = Clock::instance().ticks() + m_returnWaitMs;
    QByteArray toldOf;
    for (;;) {
        switch (m_desk.waitRequest()) {
        case WaitRequest::Quit:
            return Wait::Quit;
        case WaitRequest::ClearCard:
            m_desk.clearedWhileWaiting(ClearCard(
                m_com, [this](int position, int maximum) { m_desk.showProgress(position, maximum); }));
            continue;
        case WaitRequest::KeepWaiting:
            break;
        }
        if (m_desk.interrupted())
            return Wait::Quit;
        if (Clock::instance().ticks() >= deadline)
            return Wait::TimedOut;
        if (m_com.SelectCardSerial() != 0) {
            Delay(kProbePauseMs);
            continue;
        }
        const QByteArray uid = m_com.serialText();
        m_com.SelectCardEx();
        open(0);
        Delay(10);
        if (m_com.ReadBlock(kSequenceBlock) != 0)
            continue;
        if (m_com.reply().at(3) == expected) {
            m_uid = uid;
            return Wait::Found;
        }
        if (uid != previous && uid != toldOf) {
            toldOf = uid;
            m_desk.otherCardLaid(card, uid);
        }
        Delay(kProbePauseMs);
    }
}

void Collector::scanArea(const RecordArea& area, Place place)
{
    for (const SectorRange& range : area.sectors) {
        for (int sector = range.first; sector <= range.last; ++sector) {
            // A sector's records are written together: one durable commit per sector, and what was
            // stored stays stored however the collection ends.
            const WriteBatch batch(m_data.Conn);
            if (place == Place::First && MifareLayout::blocksInSector(sector) != 16)
                scanFirstCardSmallSector(sector);
            else
                scanSector(sector);
        }
    }
}

// On the first card a sector's records end at its first empty block.
void Collector::scanFirstCardSmallSector(int sector)
{
    open(sector);
    for (int index = 0; index < dataBlocks(sector); ++index) {
        const auto block = readOfCard(MifareLayout::block(sector, index));
        if (!block)
            continue;
        if (isEmptyRecord(*block))
            return;
        takeRecord(*block);
    }
}

// Elsewhere empty blocks are passed over.
void Collector::scanSector(int sector)
{
    open(sector);
    for (int index = 0; index < dataBlocks(sector); ++index) {
        const auto block = readOfCard(MifareLayout::block(sector, index));
        if (block && !isEmptyRecord(*block))
            takeRecord(*block);
    }
}

void Collector::readFinalBlock(const RecordArea& area)
{
    open(area.finalBlockSector);
    const auto block = readOfCard(*area.finalBlock);
    if (!block)
        return;
    if (isEmptyRecord(*block))
        throw Ending{Code::FinalBlockEmpty};
    takeRecord(*block);
}

void Collector::takeRecord(const QByteArray& block)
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
    m_desk.showStatus(countText(m_result.counted));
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
    if (alreadyStored(row)) {
        ++m_result.alreadyStored;
        return;
    }
    const auto roomId = static_cast<quint8>(row.roomId);
    const auto typeId = static_cast<quint8>(row.cardTypeId);
    if (m_screen == Screen::Patrol)
        m_data.InsertUnlockLog(roomId, row.roomNo, issueLogId, row.getTime, opened, row.cardType, typeId,
                               row.cardNo);
    else
        m_data.InsertTmpUnlockLog(roomId, row.roomNo, issueLogId, row.getTime, opened, row.cardType, typeId,
                                  row.cardNo);
    m_storedKeys.insert(recordKey(row));
    m_result.stored.append(row);
    m_desk.recordStored(row);
}

// The lock and access-control tables are emptied at the start of a collection; the patrol table
// keeps the rows of earlier collections and of the PDA import, so it is asked as well.
bool Collector::alreadyStored(const OpeningRecord& row)
{
    if (m_storedKeys.contains(recordKey(row)))
        return true;
    if (m_screen != Screen::Patrol)
        return false;
    const OpeningRecordStore::PdaRow key{row.cardNo,   row.roomNo,     row.cardTypeId,
                                         row.cardType, row.unlockTime, row.getTime};
    return OpeningRecordStore::HasUnlockRow(m_data, key);
}

std::optional<QByteArray> Collector::read(int block)
{
    const bool ok = m_com.ReadBlock(static_cast<quint8>(block)) == 0;
    advance(1);
    if (!ok)
        return std::nullopt;
    return m_com.reply().bytes(3, 16);
}

// A block of the card being read. A read that fails (a lost or garbled reply, a card that left) is
// tried again once the card answers again; a block that stays unreadable on a card that is there
// is noted as not read.
std::optional<QByteArray> Collector::readOfCard(int block, bool recordBlock)
{
    for (int attempt = 1;; ++attempt) {
        if (m_desk.interrupted())
            throw CardNotBack{block};
        if (auto data = read(block))
            return data;
        if (attempt == kReadAttempts) {
            if (recordBlock)
                noteUnread(block);
            return std::nullopt;
        }
        selectAgain(block);
    }
}

bool Collector::openOfCard(int sector)
{
    for (int attempt = 1;; ++attempt) {
        if (open(sector))
            return true;
        if (attempt == kReadAttempts)
            return false;
        selectAgain(MifareLayout::block(sector, 0));
    }
}

// After a failed step the card is selected anew (a failed authentication leaves it halted) and the
// card sector opened for the block; a card that does not answer, or another card, is awaited.
void Collector::selectAgain(int block)
{
    if (sameCardAnswers())
        open(sectorOf(block));
    else
        awaitReturn(block);
}

bool Collector::sameCardAnswers()
{
    return m_com.SelectCardSerial() == 0 && m_com.serialText() == m_uid;
}

// The card left the encoder: it is awaited (the same serial) until it is back, the time for it has
// passed or the operator stops waiting.
void Collector::awaitReturn(int block)
{
    const AwayScope away(m_desk, m_card);
    const qint64 deadline = Clock::instance().ticks() + m_returnWaitMs;
    QByteArray toldOf;
    for (;;) {
        if (m_desk.waitRequest() == WaitRequest::Quit || m_desk.interrupted() ||
            Clock::instance().ticks() >= deadline)
            throw CardNotBack{block};
        if (m_com.SelectCardSerial() == 0) {
            const QByteArray uid = m_com.serialText();
            if (uid == m_uid) {
                open(sectorOf(block));
                return;
            }
            if (uid != toldOf) {
                toldOf = uid;
                m_desk.otherCardLaid(m_card, uid);
            }
        }
        Delay(kProbePauseMs);
    }
}

void Collector::noteUnread(int block)
{
    if (m_result.notRead.isEmpty() || m_result.notRead.last().card != m_card)
        m_result.notRead.append(UnreadBlocks{m_card, m_uid, {}, false});
    m_result.notRead.last().blocks.append(block);
}

// What the card that is not back, and every later card of the set, leave unread.
void Collector::cardNotBack(int block)
{
    if (m_card == 0)
        return;
    const qsizetype from = m_areaBlocks.indexOf(block);
    const QList<int> rest = from < 0 ? m_areaBlocks : m_areaBlocks.mid(from);
    if (m_result.notRead.isEmpty() || m_result.notRead.last().card != m_card)
        m_result.notRead.append(UnreadBlocks{m_card, m_uid, {}, false});
    UnreadBlocks& unread = m_result.notRead.last();
    for (int b : rest)
        if (!unread.blocks.contains(b))
            unread.blocks.append(b);
    unread.wholeCard = from <= 0;
    const int cards = m_series ? m_series->cards : 0;
    for (int card = m_card + 1; card <= cards; ++card)
        m_result.notRead.append(UnreadBlocks{card, {}, {}, true});
}

void Collector::progressTo(int position)
{
    m_progress = position;
    m_desk.showProgress(position, kProgressMaximum);
}

} // namespace

int cardReturnSeconds(const IniFile& sysIni)
{
    return std::max(0, sysIni.readInteger(QStringLiteral("sys"), QStringLiteral("datacard_wait"),
                                          kDefaultCardReturnSeconds));
}

Result Collect(TForm_Com& com, TDataM& data, CollectionDesk& desk, const Request& request)
{
    return Collector(com, data, desk, request).run();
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
