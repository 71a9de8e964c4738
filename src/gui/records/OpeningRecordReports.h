#pragma once

#include "gui/platform/ListReport.h"

#include <QDateTime>

class DataSet;
class QWidget;

// The three opening-record reports: one layout, their data set, title and fourth column differ.
//   Collected  opening records (TQR_unlock_log): tmp_unlock_log, "开锁记录", "开锁时间"
//   Pda        PDA opening records (TQR_pda_log): the PDA screen's view of unlock_log, the same texts
//   Patrol     patrol records (TQR_xgk_log): unlock_log by opening time, "巡更记录", "巡更时间"
namespace OpeningRecordReports {

enum class Kind { Collected, Pda, Patrol };

ListReportDefinition definition(Kind kind);
// The report of the rows the set holds now, printed at `printedAt`.
std::unique_ptr<ListReport> make(Kind kind, const DataSet& rows, const QDateTime& printedAt);
// Preview in a maximised window (print and PDF from there).
void preview(Kind kind, const DataSet& rows, QWidget* parent);
// Straight to the default printer.
bool print(Kind kind, const DataSet& rows, QString* error);

} // namespace OpeningRecordReports
