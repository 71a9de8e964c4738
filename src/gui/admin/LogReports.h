#pragma once

#include "gui/platform/Report.h"

// The reports of the log queries, with their captions from the text tables as they stand when printed.
namespace LogReports {

// The system-log report (TQR_sys_log): event, time and operator, boxed and ruled.
ReportDefinition SystemLog();
// The card-history report (TForm_print2): every field centred, start and end of validity side by side.
ReportDefinition CardHistory();

} // namespace LogReports
