#pragma once

#include <QString>

// `tolvane --screenshots DIR`: renders the login, welcome and main console of a sample hotel
// (English and Chinese texts) to DIR/login.png, DIR/welcome.png, DIR/console.png, the screens of
// the system log, card history, backup and data tidy with sample data (sys-log.png,
// card-history.png, backup.png, data-tidy.png) and the questions asked before a restore and a data
// tidy (restore-question.png, data-tidy-question.png), the first page of the system-log and
// card-history reports (report-sys-log.png, report-card-history.png) with the whole reports beside
// them (report-sys-log.pdf, report-card-history.pdf), and the same names with "-zh" before
// ".png"; DIR/texts.txt and DIR/texts-zh.txt list the texts each screen shows ("picture<TAB>text").
// Returns the process exit code.
namespace Screenshots {
int render(const QString& directory);
}
