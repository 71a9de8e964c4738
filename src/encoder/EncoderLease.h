#pragma once

#include <deque>
#include <functional>
#include <memory>

// Who talks to the card on an encoder. Card work waits for replies with the event loop running,
// so a key, a timer or a request of the key interface can ask for the encoder while a card
// operation still talks to it. Whoever holds the lease is the only one talking to the card; a
// second asker is refused (a desk command then does nothing) or waits with whenFree. The waiting
// are served one after another, in the order they asked: the next only when the one before has
// let the encoder go again.
class EncoderLease
{
public:
    // Who holds the encoder: the desk's own screens, or a request of the hotel system.
    enum class Holder { Desk, KeyInterface };

    EncoderLease() = default;
    EncoderLease(const EncoderLease&) = delete;
    EncoderLease& operator=(const EncoderLease&) = delete;

    bool held() const { return m_held; }
    // The holder while held().
    Holder holder() const { return m_holder; }
    // Runs fn from the event loop once nobody holds the encoder, after those that asked before.
    void whenFree(std::function<void()> fn);

    // The lease for the lifetime of the scope, when it was free.
    class Hold
    {
    public:
        explicit Hold(EncoderLease& lease, Holder holder = Holder::Desk);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        // False when someone else held the encoder: do nothing then.
        bool acquired() const { return m_acquired; }

    private:
        EncoderLease& m_lease;
        bool m_acquired;
    };

private:
    void release();
    void scheduleWaiting();
    void serveWaiting();

    bool m_held = false;
    Holder m_holder = Holder::Desk;
    std::deque<std::function<void()>> m_waiting;
    // What a scheduled turn checks: the lease may be gone by the time the event loop runs it.
    std::shared_ptr<EncoderLease*> m_self = std::make_shared<EncoderLease*>(this);
};
