#include "admin/DataTidy.h"

#include "admin/Audit.h"
#include "config/Settings.h"
#include "datastore/DatabaseError.h"
#include "datastore/LogStore.h"
#include "datastore/RecordCounts.h"
#include "datastore/TDataM.h"
#include "platform/WallClock.h"

namespace DataTidy {

Request ForDays(const QDate& first, const QDate& last)
{
    return {WallClock::at(first, kFirstDayTime), WallClock::at(last, kLastDayTime)};
}

namespace {

// A database step as a Result: its count when done, the engine's text when it failed.
template <typename Step> Result attempt(const Step& step)
{
    try {
        return {true, step(), QString()};
    } catch (const DatabaseError& e) {
        return {false, 0, e.message()};
    }
}

} // namespace

Result DeleteRecords(TDataM& data, const Request& request)
{
    return attempt([&] {
        const int deleted =
            LogStore::DeleteInactiveRecords(data.Conn, request.begin, request.end, cfg::codes().GC_AVAILABLE);
        try {
            Audit::Tidied(data.Conn, request.begin, request.end, deleted);
        } catch (
            const DatabaseError& e) { // the records are gone all the same: say so, and why the log lacks it
            qWarning("The system log could not record the data tidy: %s", e.what());
        }
        return deleted;
    });
}

Result CountRecords(TDataM& data, const Request& request)
{
    return attempt([&] {
        return RecordCounts::InactiveIssuedIn(data.Conn, request.begin, request.end,
                                              cfg::codes().GC_AVAILABLE);
    });
}

} // namespace DataTidy
