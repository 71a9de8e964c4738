#pragma once

#include "frontdesk/Checkin.h"
#include "platform/WallClock.h"

// A guest's stay from now until noon two days on, for tests that need any valid check-in.
inline Checkin::Request twoNightStay(const QString& room, const QDateTime& now)
{
    Checkin::Request r;
    r.room = room;
    r.checkin = now;
    r.checkout = WallClock::at(now.date().addDays(2), QTime(12, 0));
    return r;
}
