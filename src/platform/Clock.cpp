/*
 * Provides the process-wide time source. Clock::instance returns the installed clock, or else a
 * RealClock created on first use, and Delay and Sleep go through whichever clock that is.
 * RealClock reads ticks from one shared monotonic timer and waits by serving the Qt event loop;
 * without an application object it polls every millisecond instead. VirtualClock keeps its own
 * tick counter and an unsorted queue of callbacks. Its waits jump time to each due callback in
 * (due, sequence) order, run it and serve pending events without blocking, so time passes only as
 * callers wait.
 */
#include "platform/Clock.h"

#include "platform/WallClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Not owned. It is read on every Clock::instance call, so an installed clock must stay alive until
// nullptr is installed again.
Clock* g_installed = nullptr;

qint64 monotonicNow()
{
    // Started on the first call and shared by every RealClock, so readings are milliseconds since
    // that first call.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

void serveEventsOnce(bool block)
{
    if (!QCoreApplication::instance())
        return;
    // With block true, WaitForMoreEvents sleeps until an event arrives, so the caller must make
    // sure one will come, such as a timer.
    QCoreApplication::processEvents(block ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
}

} // namespace

Clock& Clock::instance()
{
    static RealClock real;
    return g_installed ? *g_installed : real;
}

void Clock::install(Clock* clock)
{
    g_installed = clock;
}

// Ticks count from this clock's construction, so the first reading is near 0.
RealClock::RealClock() : m_start(monotonicNow()) {}

QDateTime RealClock::now() const
{
    return WallClock::fromSystem();
}

qint64 RealClock::ticks() const
{
    return monotonicNow() - m_start;
}

void RealClock::delay(int ms)
{
    waitUntil([] { return false; }, ms);
}

bool RealClock::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    // A negative timeout counts as zero, so done() is still checked once before false is returned.
    const qint64 deadline = ticks() + std::max(0, timeoutMs);
    if (!QCoreApplication::instance()) {
        while (!done() && ticks() < deadline)
            QThread::msleep(1);
        return done();
    }
    // A timer at the deadline guarantees that the blocking event wait wakes up in time.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    // Nothing is connected to the timer; its firing is only an event that ends the blocking
    // processEvents at the deadline.
    wake.start(std::max(0, timeoutMs));
    while (true) {
        if (done())
            return true;
        if (ticks() >= deadline)
            return false;
        serveEventsOnce(true);
    }
}

void RealClock::sleep(int ms)
{
    QThread::msleep(static_cast<unsigned long>(std::max(0, ms)));
}

void RealClock::callLater(int ms, std::function<void()> fn)
{
    // The application object is the context, so fn runs in its thread through the event loop,
    // after at least ms milliseconds.
    QTimer::singleShot(std::max(0, ms), Qt::PreciseTimer, QCoreApplication::instance(), std::move(fn));
}

// The sequence number breaks ties, so callbacks due at the same tick run in the order they were
// scheduled.
struct VirtualClock::Pending
{
    qint64 due;
    quint64 sequence;
    std::function<void()> fn;
};

VirtualClock::VirtualClock(const QDateTime& start)
    : m_origin(WallClock::of(start)), m_queue(std::make_unique<std::vector<Pending>>())
{}

VirtualClock::~VirtualClock() = default;

QDateTime VirtualClock::now() const
{
    return m_origin.addMSecs(m_ticks);
}

void VirtualClock::setNow(const QDateTime& when)
{
    // Moving the origin back by the current ticks makes now() equal `when` at once, while ticks
    // keep their value. For example, at ticks 5000, setNow(T) sets the origin to T minus 5 s.
    m_origin = WallClock::of(when).addMSecs(-m_ticks);
}

bool VirtualClock::runNextDueBy(qint64 deadline)
{
    auto& q = *m_queue;
    auto next = std::min_element(q.begin(), q.end(), [](const Pending& a, const Pending& b) {
        return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
    if (next == q.end() || next->due > deadline)
        return false;
    // std::max keeps time from going back when an entry's due time is already past, as after a
    // nested wait inside a callback.
    m_ticks = std::max(m_ticks, next->due);
    // fn is moved out and erased before it runs, because the callback may push new entries, which
    // can reallocate the vector and invalidate `next`.
    auto fn = std::move(next->fn);
    q.erase(next);
    fn();
    return true;
}

void VirtualClock::delay(int ms)
{
    waitUntil([] { return false; }, ms);
}

bool VirtualClock::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const qint64 deadline = m_ticks + std::max(0, timeoutMs);
    while (true) {
        // Non-blocking, so events posted by callbacks are handled before done() is checked.
        serveEventsOnce(false);
        if (done())
            return true;
        // Each pass runs at most one callback, so the wait stops at the tick where done() first
        // holds. With ticks 0, entries due 30 and 80, and a timeout of 50, the first runs at 30,
        // then time jumps to 50.
        if (!runNextDueBy(deadline)) {
            m_ticks = deadline;
            serveEventsOnce(false);
            return done();
        }
    }
}

void VirtualClock::callLater(int ms, std::function<void()> fn)
{
    m_queue->push_back({m_ticks + std::max(0, ms), m_sequence++, std::move(fn)});
}

void VirtualClock::runPending()
{
    // Callbacks that schedule more callbacks are drained too.
    while (runNextDueBy(std::numeric_limits<qint64>::max()))
        serveEventsOnce(false);
}

void Delay(int ms)
{
    Clock::instance().delay(ms);
}

void Sleep(int ms)
{
    Clock::instance().sleep(ms);
}
