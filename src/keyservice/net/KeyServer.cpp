#include "keyservice/net/KeyServer.h"

#include "keyservice/KeyService.h"
#include "keyservice/KeySession.h"

#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

Q_LOGGING_CATEGORY(lcKeyServer, "tolvane.keyservice.server", QtInfoMsg)

namespace {

// One connection of a hotel system.
class KeyLink : public QObject
{
public:
    KeyLink(QTcpSocket* socket, KeyService& service, const InterfaceSettings& settings, QObject* parent)
        : QObject(parent), m_socket(socket), m_service(service), m_session(settings.session),
          m_recordTimeoutMs(settings.recordTimeoutMs), m_idleTimeoutMs(settings.idleTimeoutMs)
    {
        m_socket->setParent(this);
        m_recordTimer.setSingleShot(true);
        m_idleTimer.setSingleShot(true);
        connect(&m_recordTimer, &QTimer::timeout, this, [this] {
            qCInfo(lcKeyServer) << "A record was left unfinished: link closed";
            m_socket->abort();
        });
        connect(&m_idleTimer, &QTimer::timeout, this, [this] {
            qCInfo(lcKeyServer) << "Link idle: closed";
            m_socket->abort();
        });
        connect(m_socket, &QTcpSocket::readyRead, this, &KeyLink::readRecords);
        connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        restartIdle();
    }

private:
    void restartIdle()
    {
        if (m_idleTimeoutMs > 0)
            m_idleTimer.start(m_idleTimeoutMs);
    }

    void write(const QByteArray& bytes)
    {
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->write(bytes);
    }

    void readRecords()
    {
        if (m_closing) {
            // Read on to the end, so that the closing link does not reset what was sent.
            m_socket->readAll();
            return;
        }
        restartIdle();
        const KeySession::Steps steps = m_session.receive(m_socket->readAll());
        for (const QByteArray& bytes : steps.send)
            write(bytes);
        if (steps.close) {
            m_closing = true;
            m_recordTimer.stop();
            m_socket->disconnectFromHost();
            return;
        }
        if (m_session.midRecord()) {
            if (!m_recordTimer.isActive())
                m_recordTimer.start(m_recordTimeoutMs);
        } else {
            m_recordTimer.stop();
        }
        for (const KeyRequest& request : steps.requests)
            m_service.submit(
                request,
                [self = QPointer<KeyLink>(this)] {
                    return self && self->m_socket->state() == QAbstractSocket::ConnectedState;
                },
                [this, request](const KeyOutcome& outcome) {
                    write(KeyRecord::format(KeySession::answer(request, outcome)));
                    m_socket->flush();
                });
    }

    QTcpSocket* m_socket;
    KeyService& m_service;
    KeySession m_session;
    int m_recordTimeoutMs;
    int m_idleTimeoutMs;
    QTimer m_recordTimer;
    QTimer m_idleTimer;
    bool m_closing = false;
};

} // namespace

KeyServer::KeyServer(KeyService& service, const InterfaceSettings& settings, QObject* parent)
    : QObject(parent), m_service(service), m_settings(settings), m_server(new QTcpServer(this))
{
    m_server->setMaxPendingConnections(m_settings.maxLinks);
    // A burst of links (a hotel system reconnecting every station) is not refused by the kernel.
    m_server->setListenBacklogSize(m_settings.maxLinks);
    connect(m_server, &QTcpServer::newConnection, this, &KeyServer::accept);
}

KeyServer::~KeyServer() = default;

bool KeyServer::listen(QString* error)
{
    const QHostAddress address(m_settings.address);
    if (address.isNull()) {
        *error = QStringLiteral("not an address: %1").arg(m_settings.address);
        return false;
    }
    if (!m_server->listen(address, quint16(m_settings.port))) {
        *error = m_server->errorString();
        return false;
    }
    return true;
}

quint16 KeyServer::port() const
{
    return m_server->serverPort();
}

QHostAddress KeyServer::address() const
{
    return m_server->serverAddress();
}

int KeyServer::links() const
{
    return int(findChildren<KeyLink*>(Qt::FindDirectChildrenOnly).size());
}

void KeyServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (links() >= m_settings.maxLinks) {
            qCWarning(lcKeyServer) << "Too many links: a new one is closed";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new KeyLink(socket, m_service, m_settings, this);
    }
}
