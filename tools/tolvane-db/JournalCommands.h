#pragma once

#include <QStringList>

// check, journal list, journal resolve: on the database of the installation in the working folder
// (or TOLVANE_HOME), or on its server with server. Returns the exit status.
int runJournalCommand(const QStringList& args, bool server);
