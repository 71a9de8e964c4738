#include "gui/records/OpeningRecordReports.h"

#include "gui/platform/ListReportPreview.h"
#include "platform/Clock.h"

namespace OpeningRecordReports {

ListReportDefinition definition(Kind kind)
{
    const bool patrol = kind == Kind::Patrol;
    ListReportDefinition d;
    d.title = patrol ? QStringLiteral("巡更记录") : QStringLiteral("开锁记录");
    d.columns = {{QStringLiteral("卡型"), QStringLiteral("card_type"), 1.2},
                 {QStringLiteral("卡号"), QStringLiteral("card_no"), 1},
                 {QStringLiteral("房号"), QStringLiteral("room_no"), 0.8},
                 {patrol ? QStringLiteral("巡更时间") : QStringLiteral("开锁时间"),
                  QStringLiteral("unlock_time"), 1.4},
                 {QStringLiteral("采集时间"), QStringLiteral("get_time"), 1.4}};
    d.printTimePrefix = QStringLiteral("打印时间： ");
    d.pagePrefix = QStringLiteral("页数 ：");
    return d;
}

std::unique_ptr<ListReport> make(Kind kind, const DataSet& rows, const QDateTime& printedAt)
{
    return std::make_unique<ListReport>(definition(kind), rows, printedAt);
}

void preview(Kind kind, const DataSet& rows, QWidget* parent)
{
    ListReportPreview::present(make(kind, rows, Clock::instance().now()), parent);
}

bool print(Kind kind, const DataSet& rows, QString* error)
{
    return ListReportPreview::printDirect(*make(kind, rows, Clock::instance().now()), error);
}

} // namespace OpeningRecordReports
