/*
 * Accepts hotel-system connections over TCP or TLS, refuses unlisted peers on the raw descriptor,
 * and wraps each admitted socket in a KeyLink that owns a KeySession and feeds it bytes in small,
 * throttled turns. The requests a session yields pass through LinkTurns into the KeyService one at
 * a time: serveNext() submits a turn only while none runs, and the service's idle signal ends it,
 * tells its link and starts the next. Each answer goes back to its link if that still exists and
 * is recorded to the console, the data store's log and the answered signal.
 */
#include "keyservice/net/KeyServer.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DatabaseError.h"
#include "datastore/TDataM.h"
#include "keyservice/KeyService.h"
#include "keyservice/KeySession.h"
#include "platform/Clock.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcKeyServer, "tolvane.keyservice.server", QtInfoMsg)

namespace {

// What a link holds at most: received bytes not yet read (the kernel holds the rest and the
// sender waits), and answers not yet taken by the client (the link reads no more meanwhile).
constexpr qint64 kReadBufferBytes = 16 * 1024;
constexpr qint64 kUnsentBytes = 64 * 1024;
// A link reads this much before the other links (and the encoder's replies) have their turn.
constexpr qint64 kReadTurnBytes = 4096;

// Reads the peer straight from the descriptor, before any Qt socket exists for it; a failed call
// gives a null address.
QHostAddress peerOf(qintptr descriptor)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return {};
    return QHostAddress(reinterpret_cast<const sockaddr*>(&peer));
}

// A server that closes a connection from a client not admitted before anything else is done
// with it (no byte read, no TLS handshake).
template <class Server> class GatedServer : public Server
{
public:
    GatedServer(std::function<bool(const QHostAddress&)> admit, QObject* parent)
        : Server(parent), m_admit(std::move(admit))
    {}

protected:
    // The descriptor is closed here, so the refused client never becomes a pending connection and
    // accept() never sees it.
    void incomingConnection(qintptr descriptor) override
    {
        if (!m_admit(peerOf(descriptor))) {
            ::close(int(descriptor));
            return;
        }
        Server::incomingConnection(descriptor);
    }

private:
    std::function<bool(const QHostAddress&)> m_admit;
};

QString clientOf(const QTcpSocket* socket)
{
    return AllowList::plain(socket->peerAddress()).toString();
}

} // namespace

namespace keylink {

// One connection of a hotel system.
class KeyLink : public QObject
{
public:
    // The link is a child of the server and the socket a child of the link, so deleting the link
    // deletes its socket. The read buffer cap leaves further bytes in the kernel. heard() starts
    // the idle timer at once, so a client that never sends is closed too.
    KeyLink(LinkTurns::LinkId id, QTcpSocket* socket, KeyServer& server, const InterfaceSettings& settings)
        : QObject(&server), m_id(id), m_client(clientOf(socket)), m_socket(socket), m_server(server),
          m_session(settings.session), m_recordTimeoutMs(settings.recordTimeoutMs),
          m_idleTimeoutMs(settings.idleTimeoutMs)
    {
        m_socket->setParent(this);
        m_socket->setReadBufferSize(kReadBufferBytes);
        m_recordTimer.setSingleShot(true);
        m_idleTimer.setSingleShot(true);
        connect(&m_recordTimer, &QTimer::timeout, this, [this] {
            qCInfo(lcKeyServer) << "A record from" << m_client << "was left unfinished: link closed";
            m_socket->abort();
        });
        connect(&m_idleTimer, &QTimer::timeout, this, &KeyLink::idleTimeout);
        connect(m_socket, &QTcpSocket::readyRead, this, &KeyLink::readRecords);
        // Answers taken by the client: the link may read on.
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
            if (m_socket->bytesAvailable() > 0)
                scheduleRead();
        });
        // closed() removes and deletes the link later, so this may run from the socket's own
        // signal.
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { m_server.closed(this); });
        heard();
        qCInfo(lcKeyServer) << "Link from" << m_client;
    }

    ~KeyLink() override
    {
        // The socket, deleted with the link, reports its end to nobody.
        m_socket->disconnect(this);
    }

    LinkTurns::LinkId id() const { return m_id; }
    const QString& client() const { return m_client; }
    qint64 idleMs() const { return m_sinceHeard.elapsed(); }
    // Counts both waiting and running requests of this link.
    bool working() const { return m_server.m_turns.outstanding(m_id) > 0; }
    bool connected() const { return m_socket->state() == QAbstractSocket::ConnectedState; }
    void close() { m_socket->abort(); }

    // Flushing pushes the answer out now, and heard() treats it as activity so a link with long
    // requests is not closed as idle right after.
    void answer(const KeyRequest& request, const KeyOutcome& outcome)
    {
        write(KeyRecord::format(KeySession::answer(request, outcome)));
        m_socket->flush();
        heard();
    }

    // One of the link's requests has ended.
    void requestDone()
    {
        // A closing link holds its farewell until every outstanding request has been answered.
        if (m_closing && !working())
            finish();
    }

private:
    void heard()
    {
        m_sinceHeard.restart();
        // An idle timeout of 0 leaves the timer stopped, so the link is never closed for idleness.
        if (m_idleTimeoutMs > 0)
            m_idleTimer.start(m_idleTimeoutMs);
    }

    void idleTimeout()
    {
        // A link waiting for its request is not idle.
        if (working()) {
            m_idleTimer.start(m_idleTimeoutMs);
            return;
        }
        qCInfo(lcKeyServer) << "Link from" << m_client << "idle: closed";
        m_socket->abort();
    }

    void write(const QByteArray& bytes)
    {
        // Bytes for a link that has already gone are dropped.
        if (connected())
            m_socket->write(bytes);
    }

    // The queued call lets other links and the encoder's replies run first; the flag keeps at most
    // one read pending per link.
    void scheduleRead()
    {
        if (m_readScheduled)
            return;
        m_readScheduled = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_readScheduled = false;
                readRecords();
            },
            Qt::QueuedConnection);
    }

    void readRecords()
    {
        if (m_closing) {
            // Read on to the end, so that the closing link does not reset what was sent.
            m_socket->readAll();
            return;
        }
        // With 64 KiB or more unsent, nothing is read and the bytesWritten handler resumes later;
        // otherwise at most 4096 bytes are taken, so a 10000-byte burst goes in turns of 4096,
        // 4096 and 1808.
        if (m_socket->bytesToWrite() < kUnsentBytes)
            take(m_session.receive(m_socket->read(kReadTurnBytes)));
        // take() may have started closing, after which the record timeout no longer applies.
        if (m_closing) {
            m_recordTimer.stop();
            return;
        }
        // More waits: after the other links have had their turn, or once answers have been taken.
        if (m_socket->bytesAvailable() > 0 && m_socket->bytesToWrite() < kUnsentBytes)
            scheduleRead();
        // The timer starts at the first unfinished record and is not restarted while bytes trickle
        // in, so a record sent one byte at a time is still closed once the timeout has passed
        // since it began.
        if (m_session.midRecord()) {
            if (!m_recordTimer.isActive())
                m_recordTimer.start(m_recordTimeoutMs);
        } else {
            m_recordTimer.stop();
        }
    }

    // Order matters: the session's own answers are written before any busy answer, and closing is
    // decided last, after every request of this batch is queued.
    void take(const KeySession::Steps& steps)
    {
        if (steps.heard)
            heard();
        for (const QByteArray& bytes : steps.send)
            write(bytes);
        for (const KeySession::Refusal& refusal : steps.refused)
            logRefusal(refusal.request, refusal.outcome);
        for (const KeyRequest& request : steps.requests) {
            // An accepted request clears the remembered refusal, so the next refusal is logged
            // again.
            if (m_server.enqueue(this, request)) {
                m_lastRefusal = 0;
                continue;
            }
            KeyOutcome busy;
            busy.except = Except::LinkBusy;
            // A request the link's queue cannot take is answered busy at once, without reaching
            // the key service.
            write(KeyRecord::format(KeySession::answer(request, busy)));
            logRefusal(KeySession::describe(request), busy);
        }
        if (steps.close) {
            m_closing = true;
            m_farewell = steps.farewell;
            // With nothing outstanding the farewell goes now; otherwise requestDone() sends it
            // after the last answer.
            if (!working())
                finish();
        }
    }

    // A client repeating a refused request is logged once, not once per record.
    void logRefusal(const QString& request, const KeyOutcome& outcome)
    {
        // Only the except code is compared, so consecutive refusals of the same kind log once,
        // whatever request they came from.
        if (outcome.except == m_lastRefusal)
            return;
        m_lastRefusal = outcome.except;
        m_server.record(m_client, request, outcome);
    }

    void finish()
    {
        // The farewell is written before disconnectFromHost(), which lets the pending bytes go out
        // before the connection closes.
        write(m_farewell);
        m_farewell.clear();
        m_recordTimer.stop();
        m_idleTimer.stop();
        m_socket->disconnectFromHost();
        // A client that takes none of what is left to send does not keep the link.
        QTimer::singleShot(m_recordTimeoutMs, this, [this] { m_socket->abort(); });
    }

    LinkTurns::LinkId m_id;
    QString m_client;
    QTcpSocket* m_socket;
    KeyServer& m_server;
    KeySession m_session;
    int m_recordTimeoutMs;
    int m_idleTimeoutMs;
    QTimer m_recordTimer;
    QTimer m_idleTimer;
    QElapsedTimer m_sinceHeard;
    QByteArray m_farewell;
    int m_lastRefusal = 0;
    bool m_closing = false;
    bool m_readScheduled = false;
};

} // namespace keylink

using keylink::KeyLink;

// The service's idle signal is what ends a running request and lets the next one start.
KeyServer::KeyServer(KeyService& service, const InterfaceSettings& settings, QObject* parent)
    : QObject(parent), m_service(service), m_settings(settings), m_allow(settings.allow),
      m_turns(settings.linkQueue)
{
    connect(&m_service, &KeyService::idle, this, &KeyServer::serviceIdle);
}

KeyServer::~KeyServer() = default;

bool KeyServer::listen(QString* error)
{
    const QHostAddress address(m_settings.address);
    if (address.isNull()) {
        *error = QStringLiteral("not an address: %1").arg(m_settings.address);
        return false;
    }
    if (!m_allow.invalid().isEmpty()) {
        *error =
            cfg::texts().except(Except::AllowEntryInvalid) + m_allow.invalid().join(QStringLiteral(", "));
        return false;
    }
    // Records carry no credentials: an address other machines reach needs the list of who may.
    if (m_allow.thisMachineOnly() && !AllowList::plain(address).isLoopback()) {
        *error = cfg::texts()
                     .except(Except::AllowListMissing)
                     .arg(QStringLiteral("%1:%2").arg(m_settings.address).arg(m_settings.port));
        return false;
    }
    auto admit = [this](const QHostAddress& peer) { return this->admit(peer); };
    if (m_settings.tls()) {
        if (!setUpTls(error))
            return false;
    } else {
        m_server = new GatedServer<QTcpServer>(admit, this);
    }
    // Links beyond the most are taken and make room; the kernel refuses none of a burst (a hotel
    // system reconnecting every station).
    m_server->setMaxPendingConnections(m_settings.maxLinks);
    m_server->setListenBacklogSize(m_settings.maxLinks);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &KeyServer::accept);
    // The server is deleted and reset on failure, so port() and address() then report nothing.
    if (!m_server->listen(address, quint16(m_settings.port))) {
        *error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    return true;
}

bool KeyServer::setUpTls(QString* error)
{
    auto unusable = [error](const QString& why) {
        *error = cfg::texts().except(Except::TlsSettingsUnusable) + why;
        return false;
    };
    if (!QSslSocket::supportsSsl())
        return unusable(QStringLiteral("no TLS library"));
    if (m_settings.tlsCertificate.isEmpty() || m_settings.tlsKey.isEmpty())
        return unusable(QStringLiteral("tls_certificate= and tls_key= go together"));
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(m_settings.tlsCertificate, QSsl::Pem);
    if (chain.isEmpty())
        return unusable(
            QStringLiteral("tls_certificate=%1 holds no certificate").arg(m_settings.tlsCertificate));
    QFile keyFile(m_settings.tlsKey);
    if (!keyFile.open(QIODevice::ReadOnly))
        return unusable(QStringLiteral("tls_key=%1: %2").arg(m_settings.tlsKey, keyFile.errorString()));
    const QByteArray pem = keyFile.readAll();
    // The key file is read as RSA first and then as EC; either kind is accepted.
    QSslKey key(pem, QSsl::Rsa);
    if (key.isNull())
        key = QSslKey(pem, QSsl::Ec);
    if (key.isNull())
        return unusable(QStringLiteral("tls_key=%1 holds no RSA or EC private key").arg(m_settings.tlsKey));
    m_pinned.clear();
    // Colons are removed, so "AB:CD:…" with 32 pairs gives 64 hex digits. fromHex skips characters
    // that are not hex digits, so the round trip back to lower-case hex rejects any such
    // character; upper-case digits pass.
    for (QString fingerprint : m_settings.tlsClientFingerprints) {
        fingerprint.remove(u':');
        const QByteArray digest = QByteArray::fromHex(fingerprint.toLatin1());
        if (fingerprint.size() != 64 || digest.size() != 32 ||
            digest.toHex() != fingerprint.toLower().toLatin1())
            return unusable(
                QStringLiteral("tls_client_fingerprints=: %1 is not a SHA-256 fingerprint").arg(fingerprint));
        m_pinned.append(digest);
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    // With pinned fingerprints the client's certificate is asked for and compared after the
    // handshake; whether a certificate authority signed it does not matter.
    config.setPeerVerifyMode(m_pinned.isEmpty() ? QSslSocket::VerifyNone : QSslSocket::QueryPeer);
    auto* server =
        new GatedServer<QSslServer>([this](const QHostAddress& peer) { return admit(peer); }, this);
    server->setSslConfiguration(config);
    // The handshake gets the same limit as an unfinished record, so a client that starts TLS and
    // stalls is dropped.
    server->setHandshakeTimeout(m_settings.recordTimeoutMs);
    connect(server, &QSslServer::errorOccurred, this, [](QSslSocket* socket, QAbstractSocket::SocketError) {
        qCWarning(lcKeyServer) << "TLS link from" << clientOf(socket) << "failed:" << socket->errorString();
    });
    m_server = server;
    return true;
}

quint16 KeyServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QHostAddress KeyServer::address() const
{
    return m_server ? m_server->serverAddress() : QHostAddress();
}

int KeyServer::links() const
{
    return int(m_links.size());
}

// Searches the link list by id, giving null once the link has been closed.
KeyLink* KeyServer::linkOf(LinkTurns::LinkId id) const
{
    for (KeyLink* link : m_links)
        if (link->id() == id)
            return link;
    return nullptr;
}

bool KeyServer::admit(const QHostAddress& peer)
{
    if (m_allow.allows(peer))
        return true;
    qCWarning(lcKeyServer) << "Connection from" << peer.toString() << "refused: not in [interface] allow=";
    return false;
}

void KeyServer::accept()
{
    // Drains every pending connection on each signal, so a burst of connections is handled in one
    // call.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (!m_pinned.isEmpty()) {
            // m_pinned is filled only in setUpTls(), so a non-empty list means this is a TLS
            // server and every socket is a QSslSocket whose handshake is done.
            const QSslCertificate presented = static_cast<QSslSocket*>(socket)->peerCertificate();
            const QByteArray digest = presented.digest(QCryptographicHash::Sha256);
            if (presented.isNull() || !m_pinned.contains(digest)) {
                qCWarning(lcKeyServer).noquote()
                    << "TLS link from" << clientOf(socket) << "refused: its client certificate"
                    << (presented.isNull() ? QStringLiteral("(none)")
                                           : QString::fromLatin1(digest.toHex(':')))
                    << "is not one of [interface] tls_client_fingerprints=";
                socket->abort();
                socket->deleteLater();
                continue;
            }
        }
        // At the limit a new link is taken only if an idle link can be closed for it.
        if (links() >= m_settings.maxLinks && !makeRoom()) {
            qCWarning(lcKeyServer) << "Too many links, every one of them working: a new one is closed";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Ids only grow, so a request whose link is gone never finds a later link with the same
        // id.
        m_links.append(new KeyLink(m_nextLinkId++, socket, *this, m_settings));
        Q_EMIT linksChanged(links());
    }
}

// Picks the connected link with no outstanding request that has been silent longest; with links
// idle 30 s and 120 s, the second one is closed. Links with requests outstanding are never chosen.
bool KeyServer::makeRoom()
{
    KeyLink* idlest = nullptr;
    for (KeyLink* link : std::as_const(m_links))
        if (link->connected() && !link->working() && (!idlest || link->idleMs() > idlest->idleMs()))
            idlest = link;
    if (!idlest)
        return false;
    qCInfo(lcKeyServer) << "Most links open: the link from" << idlest->client() << "idle for"
                        << idlest->idleMs() / 1000 << "s is closed to make room";
    // Gone at once (its end is reported as it closes), so that the new link finds room.
    idlest->close();
    // close() may already have removed the link through its disconnected signal; this removes it
    // otherwise.
    if (m_links.contains(idlest))
        closed(idlest);
    return true;
}

void KeyServer::closed(KeyLink* link)
{
    // removeOne makes a second report of the same link do nothing.
    if (!m_links.removeOne(link))
        return;
    // Only waiting requests go; a running one stays in the turns until serviceIdle() calls done().
    m_turns.drop(link->id());
    link->deleteLater();
    Q_EMIT linksChanged(links());
}

bool KeyServer::enqueue(KeyLink* link, const KeyRequest& request)
{
    if (!m_turns.add(link->id(), request))
        return false;
    // Starts the request at once when the key service is free; otherwise it waits for
    // serviceIdle().
    serveNext();
    return true;
}

void KeyServer::serveNext()
{
    // Only one request runs across all links; m_running is set before submit, so a nested call
    // returns here.
    if (m_running)
        return;
    const std::optional<LinkTurns::Turn> turn = m_turns.next();
    if (!turn)
        return;
    m_running = turn->link;
    // The QPointer becomes null if the link is deleted while the request runs; the client text is
    // captured now so the record still names it.
    const QPointer<KeyLink> link = linkOf(turn->link);
    const QString client = link ? link->client() : QString();
    m_service.submit(
        turn->request, [link] { return link && link->connected(); },
        [this, link, client, request = turn->request](const KeyOutcome& outcome) {
            if (link)
                link->answer(request, outcome);
            record(client, KeySession::describe(request), outcome);
        });
}

void KeyServer::serviceIdle()
{
    // An idle signal with no request of this server running is ignored.
    if (!m_running)
        return;
    const LinkTurns::LinkId id = *m_running;
    m_running.reset();
    m_turns.done(id);
    // The link is told after done(), so that requestDone() sees the count already lowered.
    if (KeyLink* link = linkOf(id))
        link->requestDone();
    serveNext();
}

void KeyServer::record(const QString& client, const QString& request, const KeyOutcome& outcome)
{
    const Answered answer{Clock::instance().now(), client, request, KeySession::answerStatus(outcome),
                          outcome.text()};
    qCInfo(lcKeyServer).noquote() << "Request from" << client << request << "->" << answer.status
                                  << answer.text;
    // A failed log write is only reported, so the answer is still signalled and serving goes on.
    try {
        m_service.data().WriteLog(cfg::texts().log(LogText::KeyRequest) + client + QStringLiteral(": ") +
                                      request + QStringLiteral(" -> ") + answer.status + u' ' + answer.text,
                                  LogType::KeyInterfaceRequest);
    } catch (const DatabaseError& e) {
        qCWarning(lcKeyServer) << "The request could not be written to the system log:" << e.what();
    }
    Q_EMIT answered(answer);
}
