#pragma once

#include "admin/OperatorLogin.h"
#include "keyservice/KeyRequest.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <deque>
#include <functional>

class CardOps;
class TDataM;

// The key service: runs key requests on the desk's own operations (check-in, card reading and
// cancellation, staff-card issue), so that every card, record, room count and log row is the one
// the console would have made, and each request is checked against the rights of its operator's
// group as the console checks them.
//
// One request at a time, on one encoder module: a request holds the desk's card work (the guard
// the console's card commands hold) and the encoder's critical section from its first frame to
// its last. Requests arriving meanwhile, from any link, wait in order. While the console is in
// the middle of a card command, requests wait for it to end.
class KeyService : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        // Encoder number of a request -> COM port number of the settings.
        QMap<int, int> encoderPorts{{1, 1}};
        // The wait for the next card of a request for several keys, in milliseconds.
        int nextCardWaitMs = 60000;
    };

    KeyService(CardOps& cards, TDataM& data, Settings settings, QObject* parent = nullptr);

    // Runs one card of the request now: the caller makes sure nothing else uses the encoder.
    // card is 1 for the first card; later cards first wait for another card on the encoder (as
    // long as wanted() holds, when given).
    KeyOutcome runCard(const KeyRequest& request, int card, const std::function<bool()>& wanted = {});

    // Queues the request; answer is called for each of its cards, in order, with nothing else
    // running in between. A request no longer wanted when its turn comes is dropped; a card being
    // written when its request stops being wanted is finished (it would be half written
    // otherwise), and no further card is awaited.
    using Answer = std::function<void(const KeyOutcome&)>;
    // Runs the request now, every card of it, answering each while wanted() holds (no wanted:
    // always). Stops at the first card that was not done. Refused with "except" 127 while other
    // card work holds the encoder.
    void run(const KeyRequest& request, const Answer& answer, const std::function<bool()>& wanted = {});
    void submit(const KeyRequest& request, std::function<bool()> wanted, Answer answer);
    int queued() const { return int(m_queue.size()); }
    // The desk's data the requests work on (its system log too).
    TDataM& data() const { return m_data; }
    bool running() const { return m_running; }

Q_SIGNALS:
    // Emitted when the queue has run dry.
    void idle();

private:
    struct Job
    {
        KeyRequest request;
        std::function<bool()> wanted;
        Answer answer;
    };
    void pump();
    KeyOutcome runAction(const KeyRequest& request, int card);
    bool waitForAnotherCard(qint64 previousSerial, const std::function<bool()>& wanted);

    CardOps& m_cards;
    TDataM& m_data;
    Settings m_settings;
    QSet<int> m_preparedPorts;
    OperatorLogin::Accepted m_acceptedOperator;
    std::deque<Job> m_queue;
    bool m_running = false;
    bool m_waitingForDesk = false;
    qint64 m_lastSerial = -1;
};
