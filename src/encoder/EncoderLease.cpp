#include "encoder/EncoderLease.h"

#include <QCoreApplication>
#include <QMetaObject>

EncoderLease::Hold::Hold(EncoderLease& lease, Holder holder) : m_lease(lease), m_acquired(!lease.m_held)
{
    if (m_acquired) {
        m_lease.m_held = true;
        m_lease.m_holder = holder;
    }
}

EncoderLease::Hold::~Hold()
{
    if (m_acquired)
        m_lease.release();
}

void EncoderLease::whenFree(std::function<void()> fn)
{
    m_waiting.push_back(std::move(fn));
    if (!m_held)
        scheduleWaiting();
}

void EncoderLease::release()
{
    m_held = false;
    if (!m_waiting.empty())
        scheduleWaiting();
}

void EncoderLease::scheduleWaiting()
{
    // Never on the releasing caller's stack: it may still be unwinding a screen or a link.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive = std::weak_ptr<EncoderLease*>(m_self)] {
            if (const auto lease = alive.lock())
                (*lease)->serveWaiting();
        },
        Qt::QueuedConnection);
}

void EncoderLease::serveWaiting()
{
    // A waiter that takes the encoder runs the event loop while it waits for replies; the others
    // stay queued until it lets go, whose release schedules them again.
    while (!m_held && !m_waiting.empty()) {
        std::function<void()> next = std::move(m_waiting.front());
        m_waiting.pop_front();
        next();
    }
}
