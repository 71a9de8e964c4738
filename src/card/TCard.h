#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <stdexcept>

// Where a room is, as the card format needs it (table room).
struct RoomAddress
{
    quint8 building = 0;
    quint8 floor = 0;
    quint8 index = 0;
    int cardCount = 0;
};

// A date or value on a card that the calendar cannot hold (e.g. 30 February).
class ConversionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The card record: what a card carries, as a value. Encoding fills the 32-byte card image D and
// the 32-byte auxiliary image E from the record; decoding fills the record from D. Nothing here
// talks to the encoder or the database: the card operations (CardOps) move images to and from
// a card, and whoever issues a guest card looks its room up and places the card in it.
//
// Image bytes are numbered from 1: D(1)..D(32) is the card image in the card sector,
// E(1)..E(32) the auxiliary image. Times are wall-clock readings (platform/WallClock.h).
class TCard
{
public:
    // --- the record ---
    QString roomNo;
    quint8 building = 0;
    quint8 floor = 0;
    quint8 roomIndex = 0;
    quint8 doorByte = 0;
    quint8 workArea = 0;
    quint8 flags = 0;
    QDateTime start;
    QDateTime end;
    int kind = 0;
    quint8 subCode = 0;
    quint8 loss = 0;
    qint64 serial = 0;
    QByteArray serialText; // the four serial bytes as received
    std::array<QDateTime, 8> timeWindows;
    std::array<QString, 4> timeTables;
    std::array<quint8, 32> image{};
    std::array<quint8, 32> aux{};
    std::array<quint8, 64> readBack{};
    QString serialHex;
    QString contentHex;
    QString readBackHex;
    QString comparisonHex;
    QString auxHex;
    QString auxReadBackHex;
    QString auxComparisonHex;
    QString kindName;
    QString operatorName;
    QDateTime publishTime;
    QString holderName;
    QString remark;
    int roomCardCount = 0;

    quint8& D(int i) { return image.at(static_cast<size_t>(i - 1)); }
    quint8 D(int i) const { return image.at(static_cast<size_t>(i - 1)); }
    quint8& E(int i) { return aux.at(static_cast<size_t>(i - 1)); }
    quint8 E(int i) const { return aux.at(static_cast<size_t>(i - 1)); }

    // The image as 64 upper-case hexadecimal digits (the identity stored with its record).
    QString imageHex() const { return hexOf(image); }

    // --- layout ---
    void Clear();
    // A guest card's room: its number and where the room table puts it (building, floor,
    // index and the room's count of active cards).
    void PlaceInRoom(const QString& number, const RoomAddress& address);
    void Encode(); // EncodeKind, EncodeRoom, EncodeTimes
    void EncodeKind();
    void EncodeRoom();
    void EncodeTimes();
    void EncodeAux();
    void EncodeAuxKind();
    void EncodeAuxRoom();
    void EncodeAuxTimes();
    // Fills the record from D; throws ConversionError for a date the calendar rejects.
    void Decode();

    // A card keeps a time as year (one byte from 2000), month, day, hour and minute: it holds the
    // years 2000 to 2255, and no seconds.
    static constexpr int kFirstYear = 2000;
    static constexpr int kLastYear = 2255;
    static bool canHold(const QDateTime& t)
    {
        return t.isValid() && t.date().year() >= kFirstYear && t.date().year() <= kLastYear;
    }
    // A time given that the card cannot hold (no time at all is refused elsewhere).
    static bool outOfRange(const QDateTime& t) { return t.isValid() && !canHold(t); }
    // The time as the card holds it: seconds and milliseconds dropped.
    static QDateTime asHeld(const QDateTime& t)
    {
        return t.isValid() ? QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()), t.timeSpec()) : t;
    }
    // The name of a power card by its recorded kind (113 room, 114 floor, 115 building), in the
    // installation's language: read back, on the power-card screen and in the card history alike.
    static QString PowerCardName(int recordedKind);
    static quint8 ToBcd(quint8 b);
    static QString ZeroPad(int width, qint64 n);
    static QString ByteToBits(quint8 b);
    // Throws ConversionError for a character that is not a decimal digit.
    static quint8 BitsToByte(const QString& text);
    static QString hexOf(const quint8* bytes, int n);
    template <size_t N> static QString hexOf(const std::array<quint8, N>& bytes)
    {
        return hexOf(bytes.data(), static_cast<int>(N));
    }
    // 64 hexadecimal digits back into an image; false when the text is not one.
    static bool imageFromHex(const QString& hex, std::array<quint8, 32>& into);
};
