/*
 * Runs key requests from a link against the desk's own check-in, card-reading, cancellation and
 * staff-card operations, one card at a time. submit puts a job on a queue and schedules pump
 * through the event loop. pump waits while the encoder's lease is held, then hands each wanted job
 * to run, which holds the desk's card work and calls runCard once per key. runCard switches to the
 * request's operator and encoder port for that card, prepares each port once, and waits for a
 * fresh card after the first; runAction then does the operation and fills a KeyOutcome. Errors
 * thrown along the way become the outcome's exception code or fixed text.
 */
#include "keyservice/KeyService.h"

#include "admin/OperatorLogin.h"
#include "card/CardOps.h"
#include "config/Eic.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DatabaseError.h"
#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"
#include "frontdesk/CardReading.h"
#include "frontdesk/CardWork.h"
#include "frontdesk/Checkin.h"
#include "frontdesk/ExceptTables.h"
#include "platform/ByteStream.h"
#include "platform/Clock.h"
#include "specialcards/SpecialExceptTables.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKeyService, "tolvane.keyservice", QtInfoMsg)

QString KeyOutcome::text() const
{
    // A fixed text wins over everything. Otherwise the exception's text is used, or, when there is
    // none, the done state's text; either is followed by detail, for example a serial and a room.
    if (!fixedText.isEmpty())
        return fixedText;
    if (except != 0)
        return cfg::texts().except(except) + detail;
    return cfg::texts().state(doneText) + detail;
}

namespace {

// How often the encoder is asked whether the next card of a request has been laid on it.
constexpr int kNextCardPollMs = 250;

void requireRight(TDataM& data, const char* code)
{
    // Only the low byte of CheckRight's result counts: any nonzero value there grants the right,
    // and zero refuses it with RightRefused.
    if ((data.CheckRight(QLatin1String(code)) & 0xFF) == 0)
        throw Eic(Except::RightRefused);
}

// The request's operator is the current operator while it runs (rights, the operator written on
// cards and records, the log rows); the desk's own operator comes back afterwards.
class OperatorTurn
{
public:
    OperatorTurn(TDataM& data, const QString& name, const QString& password, OperatorLogin::Accepted& last)
        : m_data(data), m_previous(data.CurrentOperatorName)
    {
        // A destructor does not run when its constructor throws, so the desk's operator has to be
        // put back here by hand before the refusal reaches runCard's handlers.
        try {
            OperatorLogin::verify(m_data.Q_operator, name, password, last);
        } catch (...) {
            // A refused name or password must not leave the desk without its operator.
            restore();
            throw;
        }
        // The name is switched only after verify has accepted it; last is the service's
        // m_acceptedOperator, which lives across requests.
        m_data.CurrentOperatorName = name;
    }
    ~OperatorTurn() { restore(); }
    OperatorTurn(const OperatorTurn&) = delete;
    OperatorTurn& operator=(const OperatorTurn&) = delete;

private:
    // Puts the previous name back first and then reopens its operator row; a desk with an empty
    // operator name has no row to reopen. Failures are only logged, because this also runs from
    // the destructor, which must not throw while an exception may be unwinding.
    void restore()
    {
        m_data.CurrentOperatorName = m_previous;
        try {
            if (!m_previous.isEmpty())
                m_data.OpenOperator(m_data.Q_operator, m_previous);
        } catch (const std::exception& e) {
            qCWarning(lcKeyService) << "The desk's operator could not be opened again:" << e.what();
        }
    }

    TDataM& m_data;
    QString m_previous;
};

// The request's encoder port for the length of the request; the desk's port afterwards, closed.
class PortTurn
{
public:
    // Closes the port before changing the number, so nothing stays open under the old number. The
    // request's port is opened later by whichever step needs it.
    PortTurn(TForm_Com& com, int port) : m_com(com), m_previous(com.portNumber())
    {
        m_com.close();
        m_com.setPortNumber(port);
    }
    ~PortTurn()
    {
        // Closed before the desk's number returns, so the desk finds its port closed and opens it
        // itself.
        m_com.close();
        m_com.setPortNumber(m_previous);
    }
    PortTurn(const PortTurn&) = delete;
    PortTurn& operator=(const PortTurn&) = delete;

private:
    TForm_Com& m_com;
    int m_previous;
};

// The stay of the room's latest active guest card: what a duplicate copies.
struct CurrentStay
{
    QDateTime checkin;
    QDateTime checkout;
    QString holderName;
};

// Picks the guest-card row with the latest checkout; when checkouts are equal, the strict
// comparison keeps the first row read. A room with no rows gives no stay, which a duplicate turns
// into NoStayToDuplicate.
std::optional<CurrentStay> currentStay(TDataM& data, const QString& room)
{
    data.OpenRoomGuestCards(room);
    const DataSet& cards = data.Q_issue_card;
    std::optional<CurrentStay> latest;
    for (int row = 0; row < cards.rowCount(); ++row) {
        const QDateTime checkout = cards.value(row, QStringLiteral("checkout_datetime")).toDateTime();
        if (!latest || checkout > latest->checkout)
            latest = CurrentStay{cards.value(row, QStringLiteral("checkin_datetime")).toDateTime(), checkout,
                                 cards.value(row, QStringLiteral("own_name")).toString()};
    }
    return latest;
}

void requireRoom(TDataM& data, const QString& room)
{
    if (room.isEmpty())
        throw Eic(Except::RoomNumberMissing);
    if (!data.FindRoom(room))
        throw Eic(Except::RoomNotFound);
}

} // namespace

KeyService::KeyService(CardOps& cards, TDataM& data, Settings settings, QObject* parent)
    : QObject(parent), m_cards(cards), m_data(data), m_settings(std::move(settings))
{}

// Polls every kNextCardPollMs until a card with a serial other than previousSerial answers,
// wanted() turns false, or nextCardWaitMs passes. With a 60000 ms wait that is about 240 tries.
bool KeyService::waitForAnotherCard(qint64 previousSerial, const std::function<bool()>& wanted)
{
    TForm_Com& com = m_cards.com();
    const qint64 deadline = Clock::instance().ticks() + m_settings.nextCardWaitMs;
    for (;;) {
        if (wanted && !wanted())
            return false;
        // Something may close the port between polls, so it is reopened on each try when needed.
        if (!com.isOpen())
            com.open();
        TCard card;
        // The card just written usually still lies on the encoder, so only a different serial
        // counts as the next card.
        if (m_cards.SelectCard(card) == CardResult::Done && card.serial != previousSerial)
            return true;
        // The deadline is checked after a try, so even a zero wait makes one attempt.
        if (Clock::instance().ticks() >= deadline)
            return false;
        Clock::instance().delay(kNextCardPollMs);
    }
}

KeyOutcome KeyService::runCard(const KeyRequest& request, int card, const std::function<bool()>& wanted)
{
    KeyOutcome outcome;
    outcome.card = card;
    try {
        // The encoder number must map to a port in the settings. Encoder 3 with only {1→1}
        // configured ends as UnknownEncoder before any operator or port changes.
        const auto port = m_settings.encoderPorts.find(request.encoder);
        if (port == m_settings.encoderPorts.end())
            throw Eic(Except::UnknownEncoder);
        // who is declared before where. On leaving the try block the port is restored first and
        // the operator second, and both happen before any handler below runs.
        const OperatorTurn who(m_data, request.operatorName, request.password, m_acceptedOperator);
        const PortTurn where(m_cards.com(), *port);
        if (!m_preparedPorts.contains(*port)) {
            // The card keys live in the encoder and its identification decides which cards it
            // reads as ours: both once per encoder.
            TForm_Com& com = m_cards.com();
            com.open();
            m_cards.LoadCardKeys();
            com.ReadIdentification();
            if (!com.ReplyComplete())
                throw Eic(Except::EncoderNotAnswering);
            com.close();
            // The port is marked only after the identification answered completely, so a port that
            // failed is prepared again on its next request.
            m_preparedPorts.insert(*port);
        }
        // Cards after the first wait for a serial other than the last one written, so the same
        // card is not written twice.
        if (card > 1 && !waitForAnotherCard(m_lastSerial, wanted))
            throw Eic(Except::NoCard);
        outcome = runAction(request, card);
    } catch (const Eic& e) {
        // Each failure kind lands in one outcome field. Eic codes become except, refusals with
        // their own wording become fixedText, a port that cannot open becomes PortCannotOpen, and
        // a database error becomes the failed-operation text followed by its message.
        outcome.except = e.code();
    } catch (const SpecialIssue::FixedRefusal& e) {
        outcome.fixedText = e.text();
    } catch (const PortError&) {
        outcome.except = Except::PortCannotOpen;
    } catch (const DatabaseError& e) {
        outcome.fixedText =
            cfg::texts().state(State::OperationFailed) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
    // Set again so the number holds whichever path filled outcome.
    outcome.card = card;
    // Only a written card moves the reference serial, so after a failed card the next wait still
    // compares against the last good one.
    if (outcome.written)
        m_lastSerial = outcome.onCard.serial;
    return outcome;
}

KeyOutcome KeyService::runAction(const KeyRequest& request, int card)
{
    KeyOutcome outcome;
    outcome.card = card;
    TForm_Com& com = m_cards.com();
    switch (request.action) {
    case KeyAction::New:
    case KeyAction::Duplicate: {
        requireRoom(m_data, request.room);
        Checkin::Request issue;
        issue.caller = Checkin::Caller::Panel;
        issue.room = request.room;
        // A request without an arrival starts now. The link sets an arrival only for a later day,
        // and then at midnight of that day.
        issue.checkin = request.checkin.value_or(Clock::instance().now());
        issue.checkout = request.checkout;
        issue.doorByte = request.doorByte;
        if (!request.guestName.isEmpty())
            issue.holderName = request.guestName;
        // A duplicate drops the request's dates and copies those of the room's latest guest card,
        // marked as a further card of that stay. A name given in the request still wins over the
        // stay's holder.
        if (request.action == KeyAction::Duplicate) {
            requireRight(m_data, Right::IssueGuestCard);
            const auto stay = currentStay(m_data, request.room);
            if (!stay)
                throw Eic(Except::NoStayToDuplicate);
            issue.checkin = stay->checkin;
            issue.checkout = stay->checkout;
            issue.furtherCardOfIssuedStay = true;
            if (request.guestName.isEmpty() && !stay->holderName.isEmpty())
                issue.holderName = stay->holderName;
        }
        const Checkin::Result result = Checkin::CheckIn(m_cards, m_data, issue);
        outcome.except = result.except;
        outcome.written = result.written;
        // A written card reports what was written; otherwise the outcome shows the card found by
        // the check-in's probe.
        outcome.onCard = result.written ? result.card : result.probe.card;
        if (result.written) {
            // The serial of the issue record replaces the card's own on a written card.
            outcome.onCard.serial = result.record.serial;
            outcome.record = result.record;
            // The card was written but its record was not stored, so the outcome becomes
            // CardWithoutRecord with detail such as " 1234 105" (serial, then room).
            if (!result.recordStored) {
                outcome.except = Except::CardWithoutRecord;
                outcome.detail = QStringLiteral(" %1 %2").arg(result.record.serial).arg(request.room);
            }
            outcome.roomCards = m_data.CountActiveGuestCards(request.room);
        }
        outcome.doneText = State::GuestCardIssued;
        return outcome;
    }
    case KeyAction::Delete: {
        // Without a card, the right and the room are checked before any row is read.
        if (request.withoutCard) {
            requireRight(m_data, Right::CancelWithoutCard);
            requireRoom(m_data, request.room);
            // One cancellation per card, as the console cancels them one after another.
            m_data.OpenRoomGuestCards(request.room);
            // Rows are copied out before the first cancellation runs, each as its hex content and
            // its trimmed hardware number. A number that does not parse becomes 0.
            QList<CardReading::IssuedCard> cards;
            const DataSet& rows = m_data.Q_issue_card;
            for (int row = 0; row < rows.rowCount(); ++row)
                cards.append(
                    {rows.value(row, QStringLiteral("card_date_hex")).toString(),
                     rows.value(row, QStringLiteral("card_hard_no")).toString().trimmed().toLongLong()});
            // A room with no guest-card rows still gets one cancellation, with no card.
            if (cards.isEmpty())
                CardReading::CancelWithoutCard(m_data, request.room, std::nullopt);
            for (const CardReading::IssuedCard& c : std::as_const(cards))
                CardReading::CancelWithoutCard(m_data, request.room, c);
            outcome.roomCards = m_data.CountActiveGuestCards(request.room);
            outcome.doneText = State::KeyRoomCardsCancelled;
            return outcome;
        }
        // The card on the encoder is cancelled with the port held open across read, erase and
        // verify.
        com.open();
        CardReading::CancelRequest cancel;
        cancel.port = CardReading::Port::HeldOpen;
        cancel.verifiedErase = true;
        cancel.readTable = &ExceptTables::kConsoleCancelRead;
        const CardReading::CardChange change = CardReading::CancelGuestCard(m_cards, m_data, cancel);
        outcome.except = change.except;
        outcome.onCard = change.before.card;
        outcome.record = change.before.record;
        // A cancellation with no exception counts as written, since the card was erased.
        outcome.written = change.except == 0;
        // The room's remaining card count is taken only when the cancelled card named a room.
        if (change.except == 0 && !change.before.card.roomNo.isEmpty())
            outcome.roomCards = m_data.CountActiveGuestCards(change.before.card.roomNo);
        outcome.doneText = State::KeyCardCancelled;
        return outcome;
    }
    case KeyAction::Read: {
        requireRight(m_data, Right::ReadGuestCard);
        com.open();
        const CardReading::AnyCardReading reading =
            CardReading::ReadAnyCard(m_cards, m_data, CardReading::databaseLookups(m_data));
        outcome.except = reading.except;
        outcome.onCard = reading.card;
        // A card carrying no room number takes the room from the reading's view.
        if (outcome.onCard.roomNo.isEmpty())
            outcome.onCard.roomNo = reading.view.room;
        outcome.kindName = reading.view.cardType;
        if (reading.except == 0 && !reading.card.contentHex.isEmpty()) {
            // The active record is looked up by the card's content and serial. A reading with an
            // exception, or a card without content, gets no record.
            outcome.record = m_data.FindActiveRecord(reading.card.contentHex, reading.card.serial);
            // A card of this hotel that no record knows was written by someone with the keys, or
            // while the records were lost: never a plain "read".
            if (!outcome.record && reading.unrecorded)
                outcome.except = Except::CardWithoutRecordOfOurs;
        }
        outcome.doneText = State::KeyCardRead;
        return outcome;
    }
    case KeyAction::ModifyStay: {
        com.open();
        const CardReading::CardChange change = CardReading::ChangeStay(m_cards, m_data, request.checkout);
        outcome.except = change.except;
        // On success the rewritten card is reported, otherwise the card as read. Either way the
        // room is the one read before the change, and the record is found by the new content with
        // the old serial.
        outcome.onCard = change.except == 0 ? change.card : change.before.card;
        outcome.onCard.roomNo = change.before.card.roomNo;
        outcome.written = change.except == 0;
        if (change.except == 0)
            outcome.record = m_data.FindActiveRecord(change.card.contentHex, change.before.card.serial);
        outcome.doneText = State::KeyStayChanged;
        return outcome;
    }
    case KeyAction::Issue: {
        const StaffCards::Result result = StaffCards::Issue(m_cards, m_data, request.staff);
        outcome.except = result.except;
        // The result's message is used only on success, so a failure falls back to the exception's
        // text.
        outcome.fixedText = result.except == 0 ? result.message : QString();
        outcome.written = result.written;
        outcome.onCard = result.card;
        if (result.written) {
            outcome.record = result.record;
            if (!result.recordStored) {
                outcome.except = Except::CardWithoutRecord;
                outcome.detail = QStringLiteral(" %1").arg(result.record.serial);
            }
        }
        outcome.kindName = result.card.kindName;
        outcome.doneText = SpecialState::CardIssued;
        return outcome;
    }
    }
    // Reached only for an action outside the cases above; the outcome then carries just its card
    // number.
    return outcome;
}

void KeyService::run(const KeyRequest& request, const Answer& answer, const std::function<bool()>& wanted)
{
    // The work guard is held across every card of the request. If other card work holds it, one
    // EncoderBusy answer goes out and nothing runs.
    const CardWork work(m_cards, CardWork::Holder::KeyInterface);
    if (!work.acquired()) {
        KeyOutcome busy;
        busy.except = Except::EncoderBusy;
        answer(busy);
        return;
    }
    // A key count of 0 or below still runs one card.
    const int keys = std::max(1, request.keys);
    for (int card = 1; card <= keys; ++card) {
        // Nobody is left to lay the next card on the encoder or to read the answer.
        if (card > 1 && wanted && !wanted())
            break;
        // A card already started is always finished; only its answer is dropped when nobody wants
        // it any more.
        const KeyOutcome outcome = runCard(request, card, wanted);
        if (!wanted || wanted())
            answer(outcome);
        // The first card not done ends the request. With K# 3, a failure on card 2 means card 3 is
        // never awaited.
        if (!outcome.ok())
            break;
    }
}

void KeyService::submit(const KeyRequest& request, std::function<bool()> wanted, Answer answer)
{
    m_queue.push_back(Job{request, std::move(wanted), std::move(answer)});
    // From the event loop, never on the caller's stack: the caller (a link) may be gone by the
    // time the requests queued behind the running one are done.
    QMetaObject::invokeMethod(this, &KeyService::pump, Qt::QueuedConnection);
}

void KeyService::pump()
{
    // m_running stops a pump reached while run is still on the stack from starting a second
    // request.
    while (!m_running && !m_queue.empty()) {
        if (m_cards.com().lease().held()) {
            // The console (or the request below on the stack) is talking to the encoder: the
            // queue moves on when its card work ends.
            if (!m_waitingForDesk) {
                // Only one whenFree callback is registered, however often pump is called while the
                // lease is held.
                m_waitingForDesk = true;
                m_cards.com().lease().whenFree([self = QPointer<KeyService>(this)] {
                    // The QPointer drops the callback when the service is gone by the time the
                    // lease frees.
                    if (!self)
                        return;
                    self->m_waitingForDesk = false;
                    self->pump();
                });
            }
            return;
        }
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        // A job its link no longer wants is dropped without an answer, and the next job is tried.
        if (job.wanted && !job.wanted())
            continue;
        m_running = true;
        run(job.request, job.answer, job.wanted);
        m_running = false;
        // The next request goes behind whatever waited for this one to end (a check-in clicked
        // at the console meanwhile), so that a busy hotel system does not keep the desk out.
        if (!m_queue.empty()) {
            QMetaObject::invokeMethod(this, &KeyService::pump, Qt::QueuedConnection);
            return;
        }
    }
    // Both returns above, the one waiting for the lease and the one after scheduling the next
    // pump, skip this, so idle is emitted only with an empty queue and nothing running.
    if (!m_running && m_queue.empty())
        Q_EMIT idle();
}
