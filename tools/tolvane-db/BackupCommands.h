#pragma once

#include <QStringList>

// `tolvane-db backup` and `tolvane-db restore` (arguments as the program got them, the command second).
// Returns the exit status: 0 done, 1 failed, 2 wrong arguments.
int runBackupCommand(const QStringList& arguments);
