#pragma once

#include "keyservice/KeyService.h"
#include "keyservice/KeySession.h"

#include <QString>

class IniFile;

// sys.ini section [interface]: the key interface for the hotel system.
//
//   enabled=0               1 = the desk program listens (tolvane-key serve always does)
//   address=127.0.0.1       the address to listen on; 0.0.0.0 for every interface
//   port=5010
//   operator=, password=    the operator whose group's rights the hotel system's requests use
//   encoder1=1              encoder number N of a request (field KC) -> COM port number
//   record_timeout=10       seconds a record may take from STX to ETX before the link is closed
//   idle_timeout=0          seconds without any byte before the link is closed (0: never)
//   next_card_wait=60       seconds to wait for the next card of a request for several keys
//   max_links=200           links at once; more are closed as they come
struct InterfaceSettings
{
    bool enabled = false;
    QString address = QStringLiteral("127.0.0.1");
    int port = 5010;
    int recordTimeoutMs = 10000;
    int idleTimeoutMs = 0;
    int maxLinks = 200;
    KeySession::Settings session;
    KeyService::Settings service;

    static InterfaceSettings read(const IniFile& sysIni);
};
