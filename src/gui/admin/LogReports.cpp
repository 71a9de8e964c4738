#include "gui/admin/LogReports.h"

#include "config/Settings.h"

namespace LogReports {

ReportDefinition SystemLog()
{
    const TextTables& t = cfg::texts();
    ReportDefinition report;
    report.title = t.form(48);
    report.columns = {{t.label(71), {QStringLiteral("remark")}, 3.2, Qt::AlignLeft},
                      {t.label(72), {QStringLiteral("the_time")}, 1.5, Qt::AlignLeft},
                      {t.label(73), {QStringLiteral("operator")}, 1.3, Qt::AlignLeft}};
    report.ruled = true;
    report.orientation = QPageLayout::Portrait;
    return report;
}

ReportDefinition CardHistory()
{
    const TextTables& t = cfg::texts();
    ReportDefinition report;
    report.title = t.label(76);
    const Qt::Alignment centred = Qt::AlignHCenter;
    report.columns = {
        {t.label(69), {QStringLiteral("card_type_name")}, 1.2, centred},
        {t.label(26), {QStringLiteral("card_hard_no")}, 1.2, centred},
        {t.label(23), {QStringLiteral("publish_operator")}, 1.1, centred},
        {t.label(24), {QStringLiteral("publish_datetime")}, 1.6, centred},
        {t.label(4), {QStringLiteral("room_no")}, 0.8, centred},
        {t.label(66), {QStringLiteral("own_name")}, 1.0, centred},
        {t.label(58),
         {QStringLiteral("checkin_datetime"), QStringLiteral("checkout_datetime")},
         3.2,
         centred},
        {t.label(33), {QStringLiteral("card_status_code")}, 1.5, centred},
        {t.label(9), {QStringLiteral("remark")}, 1.2, centred},
    };
    report.printTimePrefix = QStringLiteral("打印时间： ");
    report.pagePrefix = QStringLiteral("页数 ：");
    report.orientation = QPageLayout::Landscape;
    report.textPoints = 8;
    return report;
}

} // namespace LogReports
