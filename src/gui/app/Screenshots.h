#pragma once

#include <QString>

// `tolvane --screenshots DIR`: renders the login, welcome and main console of a sample hotel
// (English and Chinese texts) to DIR/login.png, DIR/welcome.png, DIR/console.png, the screens of
// the system log, card history, backup and data tidy with sample data (sys-log.png,
// card-history.png, backup.png, data-tidy.png) and the questions asked before a restore and a data
// tidy (restore-question.png, data-tidy-question.png), the first page of the system-log and card-history
// reports (report-sys-log.png, report-card-history.png), and the same names with "-zh" before
// ".png". Returns the process exit code.
namespace Screenshots {
int render(const QString& directory);
}
