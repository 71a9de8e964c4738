#pragma once

// A desk for the opening-record tests: the demo installation with the emulated encoder (ScreenDesk),
// data-card sets written by the lock stand-in, an operator's side of a collection that answers the
// questions and lays the next card on the encoder, and the stored rows read back.

#include "DataCardWriter.h"
#include "IssueRecordOf.h"
#include "ScreenDesk.h"
#include "records/CollectionTexts.h"
#include "records/DataCardCollection.h"

#include <deque>
#include <functional>

using LockDataCard::Opening;

// A row of tmp_unlock_log or unlock_log.
using StoredRow = DataCards::OpeningRecord;

inline QDebug operator<<(QDebug d, const StoredRow& r)
{
    QDebugStateSaver keep(d);
    d.nospace() << "(" << r.cardNo << ", room " << r.roomId << " " << r.roomNo << ", kind " << r.cardTypeId
                << " " << r.cardType << ", " << r.unlockTime.toString(Qt::ISODate) << ", got "
                << r.getTime.toString(Qt::ISODate) << ", issue " << r.issueLogId << ")";
    return d;
}

// The operator at the collection: answers each question from a list (Yes when the list is empty),
// lays the next card of the set on the encoder with a Yes, and can act at the wait for a card.
class ScriptedDesk final : public DataCards::CollectionDesk
{
public:
    explicit ScriptedDesk(EncoderEngine& engine) : m_engine(engine) {}

    std::deque<MifareClassic> nextCards; // laid on the encoder after a Yes
    std::deque<bool> answers;
    // At the wait for a card: what the operator does on the n-th ask (from 1); KeepWaiting when empty.
    std::function<DataCards::WaitRequest(int ask)> atWait;
    // After each record stored (the 1-based count of records stored so far).
    std::function<void(int stored)> afterStore;
    // A card that left in the middle of its reading is put back (the card that left last) at this
    // ask of the wait for it; 0: never.
    int putBackAtAsk = 0;
    // What the collection told: the cards that left (their place), the cards laid instead.
    QList<int> awayCards;
    QList<QByteArray> otherCards;

    QStringList questions;
    QStringList statuses;
    QString room;
    QDateTime lock;
    QList<DataCards::ClearResult> clearResults;
    int waitAsks = 0;

    bool confirmNextCard(int, const QString& title, const QString& text) override
    {
        questions.append(title + u'|' + text);
        const bool yes = answers.empty() ? true : answers.front();
        if (!answers.empty())
            answers.pop_front();
        if (yes && !nextCards.empty()) {
            m_engine.placeCard(nextCards.front());
            nextCards.pop_front();
        }
        return yes;
    }
    DataCards::WaitRequest waitRequest() override
    {
        if (m_away) {
            if (++m_awayAsks == putBackAtAsk && m_engine.lastRemovedCard())
                m_engine.placeCard(*m_engine.lastRemovedCard());
            return DataCards::WaitRequest::KeepWaiting;
        }
        ++waitAsks;
        return atWait ? atWait(waitAsks) : DataCards::WaitRequest::KeepWaiting;
    }
    void cardAway(int card, bool away) override
    {
        m_away = away;
        m_awayAsks = 0;
        if (away)
            awayCards.append(card);
    }
    void otherCardLaid(int, const QByteArray& uid) override { otherCards.append(uid); }
    void clearedWhileWaiting(const DataCards::ClearResult& r) override { clearResults.append(r); }
    void showStatus(const QString& text) override { statuses.append(text); }
    QString roomBox() const override { return room; }
    void setRoomBox(const QString& roomNo) override { room = roomNo; }
    QDateTime lockTime() const override { return lock; }
    void setLockTime(const QDateTime& when) override { lock = when; }
    void recordStored(const DataCards::OpeningRecord&) override
    {
        if (afterStore)
            afterStore(++m_stored);
    }

private:
    EncoderEngine& m_engine;
    int m_stored = 0;
    bool m_away = false;
    int m_awayAsks = 0;
};

struct RecordsDesk : ScreenDesk
{
    using ScreenDesk::ScreenDesk;

    static QDateTime at(int y, int mo, int d, int h, int mi, int s = 0)
    {
        return WallClock::at(QDate(y, mo, d), QTime(h, mi, s));
    }

    // The lock of room 10105 (building 1, floor 1, index 5), its clock at 2024-05-06 14:30.
    static LockDataCard::SetContents lockContents(int series, const QList<Opening>& records)
    {
        LockDataCard::SetContents contents;
        contents.series = series;
        contents.address.building = 1;
        contents.address.floor = 1;
        contents.address.roomIndex = 5;
        contents.clock = at(2024, 5, 6, 14, 30);
        contents.records = records;
        return contents;
    }

    static LockDataCard::WrittenSet write(const LockDataCard::SetContents& contents)
    {
        QString error;
        auto set = LockDataCard::writeSet(contents, &error);
        if (!set)
            qFatal("set not written: %s", qPrintable(error));
        return std::move(*set);
    }

    // The first card on the encoder, the others queued on the desk for each Yes.
    void layOut(const LockDataCard::WrittenSet& set, ScriptedDesk& desk)
    {
        engine.placeCard(set.cards.front());
        for (size_t k = 1; k < set.cards.size(); ++k)
            desk.nextCards.push_back(set.cards[k]);
    }

    // A collection as a screen runs it: the port opened and the factory keys loaded first.
    DataCards::Result collect(DataCards::Screen screen, ScriptedDesk& desk,
                              int cardReturnSeconds = DataCards::kDefaultCardReturnSeconds)
    {
        TForm_Com& com = TForm_Com::instance();
        com.open();
        DataCards::PrepareEncoder(com);
        DataCards::Result result =
            DataCards::Collect(com, DataM(), desk, DataCards::Request{screen, cardReturnSeconds});
        com.close();
        return result;
    }

    QList<StoredRow> rows(const QString& table)
    {
        DataSet q;
        q.setConnection(&DataM().Conn);
        q.setSql(QStringLiteral("select card_no,room_id,room_no,card_type_id,card_type,unlock_time,get_time,"
                                "issue_log_id from ") +
                 table + QStringLiteral(" order by id"));
        q.open();
        QList<StoredRow> result;
        for (int row = 0; row < q.recordCount(); ++row)
            result.append({q.value(row, 0).toLongLong(), q.value(row, 1).toInt(), q.value(row, 2).toString(),
                           q.value(row, 3).toInt(), q.value(row, 4).toString(), q.value(row, 5).toDateTime(),
                           q.value(row, 6).toDateTime(), q.value(row, 7).toInt()});
        return result;
    }

    // What a screen stores for a record the lock wrote (room 10105 unless the test says otherwise).
    static StoredRow expectedRow(const Opening& r, const QDateTime& lockTime, int issueLogId = 0,
                                 const QString& roomNo = QStringLiteral("10105"), int roomId = 5)
    {
        int index = r.kindByte >> 4;
        if (r.cardNo == 0 && index == 0)
            index = DataCards::kIndexOfCardNumberZero;
        return {r.cardNo, roomId,   roomNo,    index, cfg::cardTypes()[static_cast<size_t>(index)].card_name,
                r.when(), lockTime, issueLogId};
    }

    // An issue record of a card as the issuing screens store it; its id.
    int issueRecord(quint32 serial, int kind, const QString& room, const QDateTime& checkin,
                    const QDateTime& checkout)
    {
        const IssueRecord record =
            issueRecordOf(serial, QStringLiteral("Administrator"), QString(64, u'0'), false, room,
                          cfg::cardTypes()[static_cast<size_t>(kind)].card_name, kind, QString(), QString(),
                          QStringLiteral("Ann Lee"), checkin, checkout);
        if (!DataM().InsertIssueLog(record))
            qFatal("issue record not stored");
        return scalar(QStringLiteral("select max(id) from issue_card_log")).toInt();
    }
};
