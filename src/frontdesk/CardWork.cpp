/*
 * Allows one card operation at a time through a process-wide busy flag. The constructor takes the
 * flag only when it is free, and while it is held it keeps the configured critical section. The
 * destructor gives both back and queues the deferred callbacks on the event loop. whenFree()
 * either defers a callback or queues it straight away.
 */
#include "frontdesk/CardWork.h"

#include "config/Settings.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <vector>

namespace {
bool g_busy = false;
CardWork::Holder g_holder = CardWork::Holder::Desk;
std::vector<std::function<void()>> g_waiting;

void post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}
} // namespace

CardWork::CardWork(Holder holder) : m_acquired(!g_busy)
{
    if (m_acquired) {
        g_busy = true;
        g_holder = holder;
        m_section.emplace(&cfg::criticalSection());
    }
}

CardWork::~CardWork()
{
    if (!m_acquired)
        return;
    m_section.reset();
    g_busy = false;
    // The list is swapped out before posting, so callbacks that register again while it is drained
    // land in a fresh list.
    std::vector<std::function<void()>> waiting;
    waiting.swap(g_waiting);
    for (auto& fn : waiting)
        post(std::move(fn));
}

bool CardWork::busy()
{
    return g_busy;
}

CardWork::Holder CardWork::holder()
{
    return g_holder;
}

void CardWork::whenFree(std::function<void()> fn)
{
    if (g_busy)
        g_waiting.push_back(std::move(fn));
    else
        post(std::move(fn));
}
