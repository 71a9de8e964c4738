#pragma once

#include "keyservice/InterfaceSettings.h"
#include "keyservice/LinkTurns.h"
#include "keyservice/net/AllowList.h"

#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;
class KeyService;

namespace keylink {
class KeyLink;
}

// The key interface over TCP, or TLS when the settings name a certificate: every connection is
// one link with its own session.
//
// Who may connect: a client whose address the settings do not allow is closed at accept, before
// a byte is read (and before a TLS handshake). With pinned client fingerprints, a TLS link whose
// client certificate is not one of them is closed once the handshake is done.
//
// Work stays bounded whatever a client sends: a link's requests wait in its own queue, up to the
// settings' most (more are answered busy), and the links' requests are served in turn, one of
// each link at a time; a link reads no more while its answers are not taken, and reads in small
// pieces, so that no link grows the server or holds up the others. A link is closed when a record
// stays unfinished longer than the record timeout, when no record has come for the idle timeout,
// after LE (once its earlier requests are answered) and after a record longer than allowed; with
// the most links open, a new one closes the link idle longest. A link that goes away while its
// request runs gets no answer; the request ends as it would have and the encoder is free after it.
class KeyServer : public QObject
{
    Q_OBJECT
public:
    // A request answered (one card of it), or refused before the key service.
    struct Answered
    {
        QDateTime when;
        QString client;
        QString request;
        QString status;
        QString text;
    };

    KeyServer(KeyService& service, const InterfaceSettings& settings, QObject* parent = nullptr);
    ~KeyServer() override;

    // Listens on the settings' address and port (0: any free port); false with the reason: the
    // socket's, or the settings' (a reachable address without allow=, unusable TLS files).
    bool listen(QString* error);
    quint16 port() const;
    QHostAddress address() const;
    int links() const;
    bool tls() const { return m_settings.tls(); }

Q_SIGNALS:
    void linksChanged(int links);
    void answered(const KeyServer::Answered& answer);

private:
    friend class keylink::KeyLink;

    void accept();
    bool admit(const QHostAddress& peer);
    bool makeRoom();
    keylink::KeyLink* linkOf(LinkTurns::LinkId id) const;
    void closed(keylink::KeyLink* link);
    // From a link: its request waits for its turn; false when the link has too many waiting.
    bool enqueue(keylink::KeyLink* link, const KeyRequest& request);
    void serveNext();
    void serviceIdle();
    void record(const QString& client, const QString& request, const KeyOutcome& outcome);
    bool setUpTls(QString* error);

    KeyService& m_service;
    InterfaceSettings m_settings;
    AllowList m_allow;
    QTcpServer* m_server = nullptr;
    LinkTurns m_turns;
    QList<keylink::KeyLink*> m_links;
    QList<QByteArray> m_pinned;
    LinkTurns::LinkId m_nextLinkId = 1;
    std::optional<LinkTurns::LinkId> m_running;
};
