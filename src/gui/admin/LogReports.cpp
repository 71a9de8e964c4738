/*
 * Builds the report definitions for the system log and the card history. Each column names its
 * caption, the query fields it prints, a width and an alignment. Captions come from the text
 * tables each time a definition is built.
 */
#include "gui/admin/LogReports.h"

#include "admin/LogQueries.h"
#include "config/Settings.h"
#include "config/TextIds.h"

namespace LogReports {

ReportDefinition SystemLog()
{
    const TextTables& t = cfg::texts();
    ReportDefinition report;
    report.title = t.form(Form::SystemLog);
    report.columns = {{t.label(Label::LogEvent), {QStringLiteral("remark")}, 3.2, Qt::AlignLeft},
                      {t.label(Label::LogTime), {QStringLiteral("the_time")}, 1.5, Qt::AlignLeft},
                      {t.label(Label::LogOperator), {QStringLiteral("operator")}, 1.3, Qt::AlignLeft}};
    // The system log is ruled and portrait, without the card history's field conversion,
    // print-time prefix or page prefix.
    report.ruled = true;
    report.orientation = QPageLayout::Portrait;
    return report;
}

ReportDefinition CardHistory()
{
    const TextTables& t = cfg::texts();
    ReportDefinition report;
    report.title = t.label(Label::CardIssueHistoryTitle);
    const Qt::Alignment centred = Qt::AlignHCenter;
    report.columns = {
        {t.label(Label::CardType), {QStringLiteral("card_type_name")}, 1.2, centred},
        {t.label(Label::CardNumber), {QStringLiteral("card_hard_no")}, 1.2, centred},
        {t.label(Label::IssuedBy), {QStringLiteral("publish_operator")}, 1.1, centred},
        {t.label(Label::IssueTime), {QStringLiteral("publish_datetime")}, 1.6, centred},
        // Wide enough for their captions and for a holder's name of the 20 characters it keeps.
        {t.label(Label::RoomNumber), {QStringLiteral("room_no")}, 1.0, centred},
        {t.label(Label::CardHolder), {QStringLiteral("own_name")}, 1.7, centred},
        {t.label(Label::ValidPeriod),
         {QStringLiteral("checkin_datetime"), QStringLiteral("checkout_datetime")},
         3.2,
         centred},
        {t.label(Label::CardStatus), {QStringLiteral("card_status_code")}, 1.3, centred},
        {t.label(Label::Remark), {QStringLiteral("remark")}, 1.0, centred},
    };
    // Field values print through the same CardHistory::FieldText conversion the history screen
    // uses for its grid.
    report.fieldText = CardHistory::FieldText;
    report.printTimePrefix = t.label(Label::PrintedAtPrefix);
    report.pagePrefix = t.label(Label::PagePrefix);
    report.orientation = QPageLayout::Landscape;
    // Landscape with 8-point text, for the nine columns.
    report.textPoints = 8;
    return report;
}

} // namespace LogReports
