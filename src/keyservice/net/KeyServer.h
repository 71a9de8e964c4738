#pragma once

#include "keyservice/InterfaceSettings.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;
class KeyService;

// The key interface over TCP: every connection is one link with its own session; the link's
// requests go to the one key service, which runs them in the order they came, whichever link
// sent them. A link is closed when a record stays unfinished longer than the record timeout,
// after the idle timeout when one is set, after LE, and after a record longer than allowed;
// links beyond the most allowed are closed at once. A link that goes away while its request
// runs gets no answer; the request ends as it would have and the encoder is free after it.
class KeyServer : public QObject
{
    Q_OBJECT
public:
    KeyServer(KeyService& service, const InterfaceSettings& settings, QObject* parent = nullptr);
    ~KeyServer() override;

    // Listens on the settings' address and port (0: any free port); false with the reason.
    bool listen(QString* error);
    quint16 port() const;
    QHostAddress address() const;
    int links() const;

private:
    void accept();

    KeyService& m_service;
    InterfaceSettings m_settings;
    QTcpServer* m_server;
};
