#pragma once

#include <QMutexLocker>
#include <QRecursiveMutex>
#include <functional>
#include <optional>

// One card operation at a time. Card operations wait with the event loop running, so a key
// (Delete, multiply), a timer or a request of the key interface can ask for a second one while
// the first still talks to the encoder; the second is refused while a CardWork scope is alive.
class CardWork
{
public:
    // Who holds the encoder: the desk's own screens, or a request of the hotel system.
    enum class Holder { Desk, KeyInterface };

    explicit CardWork(Holder holder = Holder::Desk);
    ~CardWork();
    CardWork(const CardWork&) = delete;
    CardWork& operator=(const CardWork&) = delete;

    // False when another card operation was already running: do nothing then.
    bool acquired() const { return m_acquired; }
    static bool busy();
    // The holder of the running card operation (meaningful while busy()).
    static Holder holder();
    // Runs fn from the event loop once no card operation is running any more (at once, queued,
    // when none is).
    static void whenFree(std::function<void()> fn);

private:
    bool m_acquired;
    std::optional<QMutexLocker<QRecursiveMutex>> m_section;
};
