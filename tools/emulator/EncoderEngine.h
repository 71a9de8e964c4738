#pragma once

#include "MifareClassic.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>

// The card encoder: a Mifare Classic reader/writer on a 9600 8N1 serial line, with a key
// memory and a field that holds at most one card. This class is the reference for the
// frames the program speaks; it owns neither time nor I/O, so the same engine answers an
// in-process stream under virtual time and a pseudo-terminal under real time.
//
// Frames carry no start byte and no checksum.
//   command: [L, command, arguments...]   L counts the bytes after it
//   reply:   [L, status, data...]         L counts status and data; status 0 ok, 1 failure
//
//   2  request         02 02 52|26               -> 03 00 ATQA(lo hi)   | 01 01 no card
//   3  anticollision   01 03                     -> 05 00 uid0..uid3    | 01 01
//   4  select          01 04                     -> 02 00 SAK           | 01 01
//   5  authenticate    04 05 keytype sector blk  -> 01 00               | 01 01
//   6  load key        09 06 keytype sector k1..k6 -> 01 00
//   8  read block      02 08 block               -> 11 00 d1..d16       | 01 01
//   9  write block     12 09 block d1..d16       -> 01 00               | 01 01
//   11 beep            02 0B 0F                  -> 01 00
//   14 identification  01 0E                     -> 03 00 id1 id2
// Key type 0x60 is Key A, 0x61 Key B. Unknown commands and frames of the wrong length
// answer 01 01.
//
// Card states follow a reader/card pair: request wakes the card (dropping any selection),
// anticollision reads its UID, select activates it (dropping any authentication), and only
// an active card authenticates. A card leaving the field loses everything.
//
// Authentication: the frame's block byte names the card sector to authenticate (the sector
// holding that block: on a 4K card block 0x84 is in sector 32 and 0x90 in sector 33), and
// its sector byte names the key, the one loaded with command 6 for that key type and sector
// byte. A block beyond the card or no such key is refused by the encoder (01 01) without a
// word to the card, which keeps its state. A wrong key or a refusal by the card answers
// 01 01 and leaves the card halted, as a Mifare Classic is after a failed authentication:
// every card command answers 01 01 until request 52 (wake-up all; request 26 wakes only
// idle cards) wakes it and anticollision and select make it active again.
//
// Key B readable: where the trailer's conditions make Key B readable, authenticating with
// Key B succeeds but the card refuses every read and write after it (01 01), without halting.
//
// Other sectors: a read or write of a block outside the sector authenticated last makes the
// encoder first authenticate that block's sector by itself, with the key type that succeeded
// last and the key loaded for that type and the block's sector; when no key was loaded for
// that sector it falls back to the key value that succeeded last. An authentication the
// encoder made by itself counts as one that succeeded. If it fails the read or write answers
// 01 01 and the card is halted as above. Record collection relies on the fallback: it
// authenticates the card sector with the factory Key A and then reads every other sector of
// a data card whose sectors all carry factory keys.
//
// Timing: a reply is delivered replyFloorMs(command bytes, reply bytes, latency) after the
// frame's last byte was written (rounded up to whole milliseconds), plus the line's slowness
// (setSlowMs) and a slow fault's delay: both frames cross the line at 10 bits per byte, and
// commands that talk to the card add the card latency. Replies never overtake each other.
// Bytes of an unfinished frame are dropped when the next byte comes more than
// kInterByteTimeoutMs after the previous one.
//
// Faults: one fault at a time is armed for the n-th frame from now and disturbs that frame
// only (see Fault), except that after a pull the card is gone. Frames are counted and logged
// from the last resetFrameLog(), so a test can count an operation's frames once and then
// strike each of them in turn.
class EncoderEngine
{
public:
    // Hands reply bytes to the line, to arrive delayMs from now.
    using Deliver = std::function<void(int delayMs, const QByteArray& bytes)>;

    static constexpr double kByteTimeMs = 10'000.0 / 9600.0; // 8N1: start + 8 data + stop bits
    static constexpr int kInterByteTimeoutMs = 50;
    static constexpr int kDefaultCardLatencyMs = 3;
    static constexpr int kSplitGapMs = 20;
    static constexpr int kSplitAfterBytes = 2; // one for a two-byte reply
    static constexpr int kFrameLogCapacity = 1024;
    static constexpr int kMaxDelayMs = 60'000;
    static constexpr int kMaxFramesAhead = 1'000'000;
    static constexpr int kGarbageLeadMs = 1;
    static constexpr quint8 kGarbageByte = 0xEE;

    static constexpr quint8 kStatusOk = 0;
    static constexpr quint8 kStatusFailed = 1;
    static constexpr quint8 kStatusCardReport = 3;
    static constexpr quint8 kKeyTypeA = 0x60;
    static constexpr quint8 kKeyTypeB = 0x61;
    static constexpr quint8 kWakeUpAll = 0x52;
    static constexpr quint8 kRequestIdle = 0x26;

    enum Command : quint8 {
        Request = 2,
        Anticollision = 3,
        Select = 4,
        Authenticate = 5,
        LoadKey = 6,
        ReadBlock = 8,
        WriteBlock = 9,
        Beep = 11,
        Identify = 14,
    };

    // The earliest a reply can arrive after the command's last byte was written.
    static double replyFloorMs(int commandBytes, int replyBytes, int cardLatencyMs);
    static bool touchesCard(quint8 command);

    // A disturbance of one frame, the one it is armed for:
    //   Drop       the command reaches the card, its reply is lost
    //   Split      the reply in two pieces kSplitGapMs apart, the first kSplitAfterBytes long
    //   Garbage    a stray kGarbageByte kGarbageLeadMs before the reply
    //   Slow       the reply value milliseconds late
    //   Status     the reply carries status value
    //   PullAfter  the reply comes, then the card leaves the field
    //   DropPull   the command reaches the card, its reply is lost, then the card leaves the field
    struct Fault
    {
        enum class Kind { None, Drop, Split, Garbage, Slow, Status, PullAfter, DropPull };
        Kind kind = Kind::None;
        int value = 0;
    };
    struct ArmedFault
    {
        Fault fault;
        int framesAhead = 0; // 1: the next frame
    };
    struct FrameRecord
    {
        QByteArray frame;
        QByteArray reply; // as the encoder made it, before any fault
        Fault::Kind fault = Fault::Kind::None;
    };

    explicit EncoderEngine(Deliver deliver = {});
    void setDeliver(Deliver deliver) { m_deliver = std::move(deliver); }
    // Told after a card enters or leaves the field (placed, removed, or pulled by a fault).
    void setCardObserver(std::function<void()> observer) { m_cardObserver = std::move(observer); }

    // Bytes written to the encoder by the program, at time nowMs (any monotonic origin).
    void receive(const QByteArray& bytes, qint64 nowMs);

    // The control language, one line in and one line out ("ok ..." or "error ...").
    QString control(const QString& line);

    void placeCard(MifareClassic card);
    void removeCard();
    const MifareClassic* card() const { return m_card ? &*m_card : nullptr; }
    // The card that left the field last (removed, or pulled by a fault), as it was then.
    const MifareClassic* lastRemovedCard() const { return m_lastRemoved ? &*m_lastRemoved : nullptr; }
    MifareClassic* card() { return m_card ? &*m_card : nullptr; }

    void setIdentification(quint8 first, quint8 second) { m_identification = {first, second}; }
    std::array<quint8, 2> identification() const { return m_identification; }
    void setCardLatencyMs(int ms) { m_cardLatencyMs = ms; }
    int cardLatencyMs() const { return m_cardLatencyMs; }
    // Every reply this much later, on top of its usual time (0: a normal line).
    void setSlowMs(int ms) { m_slowMs = ms; }
    int slowMs() const { return m_slowMs; }

    // Arms fault for the frameth frame from now (1: the next frame), replacing any armed
    // fault; Kind::None disarms.
    void armFault(Fault fault, int frame = 1);
    std::optional<ArmedFault> armedFault() const { return m_armedFault; }

    // Frames received since the last reset (or since the engine was made), and the most
    // recent kFrameLogCapacity of them with their replies, oldest first.
    void resetFrameLog();
    int frameCount() const { return m_frameCount; }
    // Frames that arrived while the reply to an earlier frame was still on its way: a sender
    // that does not wait for each reply (or two senders sharing the line) interleaves frames.
    int overlappedFrames() const { return m_overlapped; }
    QList<FrameRecord> frameLog() const { return {m_frameLog.begin(), m_frameLog.end()}; }

    // Another face of the same card (APDUs through a PC/SC reader) counts its exchanges as
    // frames: it takes the fault armed for each one and logs it with its reply.
    Fault takeFaultForThisFrame();
    void logFrame(const QByteArray& frame, const QByteArray& reply, Fault::Kind fault);

    // Bytes the encoder sends on its own, delivered at once.
    void sendUnsolicited(const QByteArray& bytes);
    // The encoder's own card report: 22 03 + 32 image bytes + 00.
    void sendCardReport(const QByteArray& thirtyTwoBytes);
    // The report that no card could be taken: 03 03 01 01.
    void sendNoCardReport();

private:
    enum class CardState { Idle, Ready, Identified, Active, Halted };
    struct UsedKey
    {
        MifareClassic::KeyType type;
        MifareClassic::Key key;
    };

    void handleFrame(const QByteArray& frame, qint64 nowMs);
    QByteArray execute(const QByteArray& frame);
    QByteArray request(const QByteArray& args);
    QByteArray anticollision(const QByteArray& args);
    QByteArray select(const QByteArray& args);
    QByteArray authenticate(const QByteArray& args);
    QByteArray loadKey(const QByteArray& args);
    QByteArray readBlock(const QByteArray& args);
    QByteArray writeBlock(const QByteArray& args);
    QByteArray beep(const QByteArray& args);
    QByteArray identify(const QByteArray& args);
    bool authenticateCard(int sector, const UsedKey& key);
    bool reachBlock(int block);
    UsedKey keyForOtherSector(int sector) const;
    void haltCard();
    int replyDelayMs(const QByteArray& frame, const QByteArray& reply, const Fault& fault) const;
    void deliverReply(QByteArray reply, int delayMs, qint64 nowMs, const Fault& fault);

    QString controlPlace(const QStringList& args);
    QString placeBlankCard(std::optional<MifareClassic::Uid> uid, int sector);
    QString controlSave(const QStringList& args);
    QString controlFault(const QStringList& args);
    static std::optional<Fault> faultOf(const QString& kind, const QStringList& values, QString* problem);
    QString controlPullAfter(const QStringList& values, std::optional<int> atFrame);
    QString controlSlow(const QStringList& args);
    QString controlReport(const QStringList& args);
    QString controlStatus() const;

    Deliver m_deliver;
    std::function<void()> m_cardObserver;
    std::optional<MifareClassic> m_card;
    std::optional<MifareClassic> m_lastRemoved;
    CardState m_state = CardState::Idle;
    std::map<std::pair<quint8, quint8>, MifareClassic::Key> m_keyMemory; // (key type, sector)
    std::optional<UsedKey> m_lastKeyUsed;
    std::array<quint8, 2> m_identification{0x00, 0x00};
    int m_cardLatencyMs = kDefaultCardLatencyMs;
    int m_slowMs = 0;
    std::optional<ArmedFault> m_armedFault;
    int m_frameCount = 0;
    int m_overlapped = 0;
    std::deque<FrameRecord> m_frameLog;
    QByteArray m_partialFrame;
    qint64 m_lastByteAtMs = 0;
    qint64 m_lineFreeAtMs = 0;
};

// Replies built the way the encoder frames them: [L, status, data...].
QByteArray encoderReply(quint8 status, const QByteArray& data = {});
