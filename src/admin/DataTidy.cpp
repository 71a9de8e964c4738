#include "admin/DataTidy.h"

#include "config/Settings.h"
#include "datastore/DatabaseError.h"
#include "datastore/LogStore.h"
#include "datastore/TDataM.h"
#include "platform/WallClock.h"

namespace DataTidy {

Request ForDays(const QDate& first, const QDate& last)
{
    return {WallClock::at(first, kFirstDayTime), WallClock::at(last, kLastDayTime)};
}

Result DeleteRecords(TDataM& data, const Request& request)
{
    try {
        const int deleted =
            LogStore::DeleteInactiveRecords(data.Conn, request.begin, request.end, cfg::codes().GC_AVAILABLE);
        return {true, deleted, QString()};
    } catch (const DatabaseError& e) {
        return {false, 0, e.message()};
    }
}

} // namespace DataTidy
