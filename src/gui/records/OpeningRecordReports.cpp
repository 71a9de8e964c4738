/*
 * Builds the list-report layouts for opening records. definition picks the texts per kind, and
 * make joins a definition with rows and a print time. preview and print stamp the report with
 * Clock's current time and hand it to ListReportPreview, for a preview window or the printer.
 */
#include "gui/records/OpeningRecordReports.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "gui/platform/ListReportPreview.h"
#include "platform/Clock.h"

namespace OpeningRecordReports {

ListReportDefinition definition(Kind kind)
{
    // Only Patrol changes the texts; Collected and Pda share the opening-records title and
    // fourth-column header.
    const bool patrol = kind == Kind::Patrol;
    ListReportDefinition d;
    const TextTables& t = cfg::texts();
    d.title = t.label(patrol ? Label::PatrolRecordsTitle : Label::OpeningRecordsTitle);
    // The fourth column reads unlock_time under the patrol or opening header. get_time comes last
    // under the collected-at label, the reverse of the screen grid's order.
    d.columns = {{t.label(RecordText::ColumnCardType), QStringLiteral("card_type"), 1.2},
                 {t.label(RecordText::ColumnCardNo), QStringLiteral("card_no"), 1},
                 {t.label(RecordText::ColumnRoomNo), QStringLiteral("room_no"), 0.8},
                 {patrol ? t.label(Label::PatrolTime) : t.label(RecordText::ColumnOpened),
                  QStringLiteral("unlock_time"), 1.4},
                 {t.label(Label::CollectedAt), QStringLiteral("get_time"), 1.4}};
    d.printTimePrefix = t.label(Label::PrintedAtPrefix);
    d.pagePrefix = t.label(Label::PagePrefix);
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
