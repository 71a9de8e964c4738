#pragma once

#include "encoder/EncoderLease.h"
#include "encoder/ReplyBuffer.h"
#include "platform/ByteStream.h"

#include <QObject>
#include <array>
#include <functional>
#include <memory>

// What a command's reply must look like to count as the reply to that command. The protocol
// carries no sequence number, so the length and status of a reply are all that tie it to the
// command just sent.
enum class ReplyShape {
    Any,            // request, select, beep: any complete reply
    Status,         // authenticate, load key, write block: L = 1
    Serial,         // anticollision: 05 00 + four serial bytes, or a one-byte failure
    Block,          // read block: 11 00 + sixteen data bytes, or a one-byte failure
    Identification, // 03 status id1 id2
};

enum class ReplyOutcome {
    Answered,   // a complete reply of the command's shape
    NoReply,    // the wait ran out before a reply was complete
    Unexpected, // a complete reply that cannot be the reply to this command
};

// The encoder module: owns the serial line to the card encoder, the reply buffer, and the
// operations that send one command frame and wait for its reply.
//
// The protocol is one command at a time. Each exchange drops whatever is left on the line,
// writes the frame in one call and waits until a reply of the command's shape is complete or
// the time allowed for it has passed; the wait ends the moment the reply is complete. A reply
// that did not come in time is a failed step, never the next command's answer: after a wait
// that ran out (or a reply of the wrong shape) the next exchange first waits for the line to
// fall quiet and drops what arrived meanwhile. Pauses between steps are kept as they are.
//
// Port errors (cannot open, closed, device gone) are PortError exceptions; a missing or
// negative reply is the operation's result code.
class TForm_Com : public QObject
{
    Q_OBJECT
public:
    using StreamFactory = std::function<std::unique_ptr<ByteStream>(int portNumber)>;

    // The longest reply window of a command: wait 50, then up to 20 polls of 50 ms.
    static constexpr int kReplyWaitMs = 50 + 20 * 50;
    static constexpr int kKeyReplyWaitMs = 50 + 20 * 20;

    explicit TForm_Com(QObject* parent = nullptr);
    ~TForm_Com() override;

    // The program's one encoder module.
    static TForm_Com& instance();

    // How a port number becomes a line (default: PortMap + SerialByteStream). Tests and the
    // emulator hand in their own.
    void setStreamFactory(StreamFactory factory);

    // --- the port (The_ComPort) ---
    void setPortNumber(int portNumber);
    int portNumber() const { return m_portNumber; }
    // Opens at 9600 8N1; throws PortError when the port cannot be opened.
    void open();
    void close();
    bool isOpen() const;
    ByteStream* port() const { return m_port.get(); }

    // --- reply buffer ---
    void ClearReply();
    bool ReplyComplete() const { return m_reply.complete(); }
    const ReplyBuffer& reply() const { return m_reply; }
    // The data-available handler: reads what is waiting and appends it to the buffer.
    void The_ComPortTriggerAvail(qint64 count);

    // One exchange: the line resynchronised if needed, stale input dropped, the frame written
    // (throws PortError on a closed port), then up to timeoutMs for a reply of the shape.
    ReplyOutcome exchange(const QByteArray& frame, ReplyShape shape, int timeoutMs = kReplyWaitMs);
    // Clears the buffer and writes the frame without waiting (the encoder's own reports).
    void send(const QByteArray& frame);
    // Waits up to timeoutMs for a complete reply; true when it completed.
    bool waitReply(int timeoutMs);
    // True while the line may still carry a late reply to an earlier command.
    bool needsResync() const { return m_needsResync; }

    // --- operations ---
    int DetectEncoder();                    // 0 answered, 1 no answer
    int ReadBlock(quint8 block);            // 0 data in buffer bytes 3..18, 1 failure
    int SelectCardSerial();                 // 0 selected, 1 no card
    int SelectCardEx();                     // 0 selected, 1 no answer, 2 no card (01 01)
    int AuthenticateSector(quint8 keyType); // 0 accepted, 1 refused or no answer
    // Authenticates the given sector (the frame names it and its first block).
    int AuthenticateSectorNumber(quint8 keyType, int sector);
    // Load key replies are not evaluated: false only tells that the reply did not come.
    bool LoadKey(quint8 keyType, quint8 sector, const QByteArray& key6);
    bool LoadSectorKey(quint8 keyType, const QByteArray& key6);
    int OpenWithFactoryKeys(int sector); // 0 authenticated with the factory Key A, 1 otherwise
    // Command 14: the identification bytes are taken whether or not the reply completed.
    void ReadIdentification();

    // --- module state ---
    quint32 serial() const { return m_serial; }
    QByteArray serialText() const { return m_serialText; }
    std::array<quint8, 2> identification() const { return m_identification; }
    void setIdentification(std::array<quint8, 2> id) { m_identification = id; }
    std::array<quint8, 4> siteCode() const { return m_siteCode; }
    void setSiteCode(std::array<quint8, 4> code) { m_siteCode = code; }
    // Who is talking to the card on this encoder.
    EncoderLease& lease() { return m_lease; }

    static QByteArray factoryKey() { return QByteArray(6, static_cast<char>(0xFF)); }

Q_SIGNALS:
    // Emitted after received bytes were added to the buffer.
    void replyChanged();

private:
    int selectSequence(bool extended);
    quint8 configuredSector() const;
    void prepareForCommand();
    void resynchronise();
    static bool hasShape(const ReplyBuffer& reply, ReplyShape shape);

    StreamFactory m_factory;
    std::unique_ptr<ByteStream> m_port;
    int m_portNumber = 1;
    ReplyBuffer m_reply;
    quint32 m_serial = 0;
    QByteArray m_serialText;
    std::array<quint8, 2> m_identification{0, 0};
    std::array<quint8, 4> m_siteCode{0, 0, 0, 0};
    EncoderLease m_lease;
    bool m_needsResync = false;
};
