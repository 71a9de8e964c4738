#pragma once

#include "EncoderEngine.h"
#include "StorageCardFace.h"

#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;

// The card on a virtual PC/SC reader: a connection to the virtual reader driver's socket,
// which pcscd loads. Messages both ways are a 2-byte big-endian length and a payload; a
// 1-byte payload from the driver is a control (0 power off, 1 power on, 2 reset, 4 the ATR,
// answered with the ATR), any other payload an APDU, answered with its response.
//
// The driver takes an open connection for a card in the field: the host connects while the
// engine holds a card and closes the connection when the card leaves (a pull-after fault
// closes it right after the struck APDU's answer). When the driver is not listening it tries
// again every kRetryMs while a card is there. A card placed while another is in the reader
// closes the connection for kSwapGapMs, so pcscd sees the first leave and the second come.
class VpcdHost : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 35963;
    static constexpr int kRetryMs = 250;
    // Longer than two of the driver's presence checks (one every ~0.44 s).
    static constexpr int kSwapGapMs = 1000;
    static constexpr int kSplitGapMs = EncoderEngine::kSplitGapMs;

    VpcdHost(EncoderEngine& engine, quint16 port, QObject* parent = nullptr);
    ~VpcdHost() override;

    void start();

private:
    void followCard();
    void connectToDriver();
    void connected();
    void disconnected();
    void readDriver();
    void handleMessage(const QByteArray& payload);
    void answerApdu(const QByteArray& apdu);
    void sendMessage(const QByteArray& payload);
    void sendRaw(const QByteArray& bytes);
    void sendLater(int delayMs, const QByteArray& bytes, bool thenPull);
    void closeConnection();

    EncoderEngine& m_engine;
    StorageCardFace m_face;
    quint16 m_port;
    QTcpSocket* m_socket;
    QTimer m_retry;
    // Bumped on every new connection: a late answer meant for an earlier one is dropped.
    quint64 m_connection = 0;
    int m_answersDue = 0;
};
