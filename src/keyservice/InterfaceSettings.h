#pragma once

#include "keyservice/KeyService.h"
#include "keyservice/KeySession.h"

#include <QList>
#include <QString>
#include <QStringList>

class IniFile;

// sys.ini section [interface]: the key interface for the hotel system.
//
//   enabled=0               1 = the desk program listens (tolvane-key serve always does)
//   address=127.0.0.1       the address to listen on; 0.0.0.0 for every interface
//   port=5010
//   allow=                  the clients that may connect: addresses and networks (192.168.1.20,
//                           192.168.1.0/24, fd00::/8), separated by commas or spaces. Unset: this
//                           machine only (127.0.0.0/8, ::1), and a listen address other machines
//                           can reach is refused at start.
//   operator=, password=    the operator whose group's rights the hotel system's requests use
//   encoder1=1              encoder number N of a request (field KC) -> COM port number
//   require_link_start=1    KR and KD are refused until the link has been started with LS
//   record_timeout=10       seconds a record may take from STX to ETX before the link is closed
//   idle_timeout=300        seconds without a record before the link is closed (0: never)
//   next_card_wait=60       seconds to wait for the next card of a request for several keys
//   max_links=200           links at once; a new link closes the one idle longest
//   link_queue=8            requests one link may have waiting; more are answered busy (BY)
//   tls_certificate=, tls_key=   PEM files: the interface speaks TLS with this certificate
//   tls_client_fingerprints=     SHA-256 fingerprints (hex) of the client certificates accepted;
//                                with them a client must present one of these certificates
struct InterfaceSettings
{
    bool enabled = false;
    QString address = QStringLiteral("127.0.0.1");
    int port = 5010;
    QString allow; // as written; empty: this machine only (see AllowList)
    bool requireLinkStart = true;
    int recordTimeoutMs = 10000;
    int idleTimeoutMs = 300000;
    int maxLinks = 200;
    int linkQueue = 8;
    QString tlsCertificate;
    QString tlsKey;
    QStringList tlsClientFingerprints; // as written, hex with or without colons
    KeySession::Settings session;
    KeyService::Settings service;

    static InterfaceSettings read(const IniFile& sysIni);
    bool tls() const { return !tlsCertificate.isEmpty() || !tlsKey.isEmpty(); }
};
