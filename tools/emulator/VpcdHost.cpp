#include "VpcdHost.h"

#include "platform/WireLog.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

constexpr int kLengthBytes = 2;

enum Control : quint8 { PowerOff = 0, PowerOn = 1, Reset = 2, GiveAtr = 4 };

QByteArray framed(const QByteArray& payload)
{
    QByteArray message(kLengthBytes, '\0');
    message[0] = static_cast<char>((payload.size() >> 8) & 0xFF);
    message[1] = static_cast<char>(payload.size() & 0xFF);
    return message + payload;
}

// Linux acknowledges at once only until it decides the peer is interactive; asking again
// before every read keeps each APDU from waiting for a delayed acknowledgement.
void acknowledgeQuickly(QTcpSocket* socket)
{
    const int on = 1;
    ::setsockopt(static_cast<int>(socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

} // namespace

VpcdHost::VpcdHost(EncoderEngine& engine, quint16 port, QObject* parent)
    : QObject(parent), m_engine(engine), m_face(engine), m_port(port), m_socket(new QTcpSocket(this))
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &VpcdHost::followCard);
    connect(m_socket, &QTcpSocket::connected, this, &VpcdHost::connected);
    connect(m_socket, &QTcpSocket::disconnected, this, &VpcdHost::disconnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &VpcdHost::readDriver);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            m_retry.start();
    });
}

VpcdHost::~VpcdHost()
{
    m_engine.setCardObserver({});
}

void VpcdHost::start()
{
    m_engine.setCardObserver([this] {
        // A card placed over the one in the reader: the driver sees a change only when the
        // connection stays closed across one of its presence checks.
        if (m_engine.card() && m_socket->state() != QAbstractSocket::UnconnectedState) {
            closeConnection();
            m_retry.start(kSwapGapMs);
            return;
        }
        // Removal while an answer is on its way waits for that answer to go out.
        if (m_answersDue == 0)
            followCard();
    });
    followCard();
}

void VpcdHost::followCard()
{
    const bool present = m_engine.card() != nullptr;
    const auto state = m_socket->state();
    if (!present && state != QAbstractSocket::UnconnectedState)
        closeConnection();
    else if (present && state == QAbstractSocket::UnconnectedState)
        connectToDriver();
}

void VpcdHost::connectToDriver()
{
    m_retry.stop();
    m_retry.setInterval(kRetryMs);
    m_socket->connectToHost(QHostAddress::LocalHost, m_port);
}

void VpcdHost::connected()
{
    ++m_connection;
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    WireLog::note(QStringLiteral("card on the virtual reader (port %1)").arg(m_port));
    // The card may have left while the connection was being made.
    if (!m_engine.card())
        closeConnection();
}

void VpcdHost::disconnected()
{
    m_face.powerOff();
    // The driver went away (pcscd stopped) with the card still in the field: come back.
    if (m_engine.card())
        m_retry.start();
}

void VpcdHost::closeConnection()
{
    m_face.powerOff();
    ++m_connection;
    m_socket->abort();
    WireLog::note(QStringLiteral("card off the virtual reader"));
}

void VpcdHost::readDriver()
{
    acknowledgeQuickly(m_socket);
    while (m_socket->bytesAvailable() >= kLengthBytes) {
        char length[kLengthBytes];
        m_socket->peek(length, kLengthBytes);
        const int size = (static_cast<quint8>(length[0]) << 8) | static_cast<quint8>(length[1]);
        if (m_socket->bytesAvailable() < kLengthBytes + size)
            return;
        m_socket->skip(kLengthBytes);
        handleMessage(m_socket->read(size));
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

void VpcdHost::handleMessage(const QByteArray& payload)
{
    if (payload.size() != 1) {
        answerApdu(payload);
        return;
    }
    switch (static_cast<quint8>(payload[0])) {
    case PowerOff:
        m_face.powerOff();
        break;
    case PowerOn:
    case Reset:
        m_face.powerOn();
        break;
    case GiveAtr:
        sendMessage(m_face.atr());
        break;
    default:
        break;
    }
}

void VpcdHost::answerApdu(const QByteArray& apdu)
{
    using Kind = EncoderEngine::Fault::Kind;
    WireLog::record(WireLog::Direction::Out, apdu);
    const StorageCardFace::Answer answer = m_face.transmit(apdu);
    const bool pull = answer.fault.kind == Kind::PullAfter;
    if (answer.fault.kind == Kind::Drop)
        return;
    if (answer.fault.kind == Kind::DropPull) { // the card took the command; its answer is lost as it leaves
        QTimer::singleShot(answer.delayMs, this, [this] { m_engine.removeCard(); });
        return;
    }
    WireLog::record(WireLog::Direction::In, answer.response);
    const QByteArray message = framed(answer.response);
    if (answer.fault.kind == Kind::Split) {
        // The length and the first byte, then the rest: the driver must wait for the whole.
        sendLater(answer.delayMs, message.left(kLengthBytes + 1), false);
        sendLater(answer.delayMs + kSplitGapMs, message.mid(kLengthBytes + 1), false);
        return;
    }
    sendLater(answer.delayMs, message, pull);
}

void VpcdHost::sendLater(int delayMs, const QByteArray& bytes, bool thenPull)
{
    ++m_answersDue;
    const auto send = [host = QPointer<VpcdHost>(this), bytes, thenPull, connection = m_connection] {
        if (!host)
            return;
        --host->m_answersDue;
        if (connection == host->m_connection)
            host->sendRaw(bytes);
        if (thenPull)
            host->m_engine.removeCard();
        else if (host->m_answersDue == 0)
            host->followCard();
    };
    if (delayMs <= 0)
        send();
    else
        QTimer::singleShot(delayMs, this, send);
}

void VpcdHost::sendMessage(const QByteArray& payload)
{
    sendRaw(framed(payload));
}

void VpcdHost::sendRaw(const QByteArray& bytes)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(bytes);
    m_socket->flush();
}
