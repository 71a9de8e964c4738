/*
 * Turns the 32 bytes of a card image into text and back for the field tool. parseImage reads 64
 * hexadecimal digits into an Image. recordLines decodes a TCard and lays its fields out as "name
 * value" lines, while serialLine, resultMeaning and isServiceCard word the rest of a read.
 * recordLines calls TCard::Decode first, so it needs a card whose image is already set, and it
 * changes that card's decoded fields; the other helpers only read the card.
 */
#include "CardText.h"

#include "card/CardKeys.h"
#include "card/CardResult.h"
#include "card/TCard.h"

namespace CardText {
namespace {

// Two digits per byte of the 32-byte Image.
constexpr int kImageDigits = 64;
// D(1) equal to this marks a blank image: recordLines then prints the image line alone, and decode
// reports result Blank.
constexpr quint8 kBlankMarker = 0xFF;
// A time-window setting card carries windows and day tables where other kinds keep dates.
constexpr int kTimeWindowKind = 8;
// Only kind 8 with exactly these flags takes the window layout; kind 8 with any other flags gets
// the room and date lines.
constexpr quint8 kTimeWindowFlags = 16;

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

QString hexByte(quint8 byte)
{
    // Two upper-case digits with a leading zero, so 0x0A prints as "0A".
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

QString dateTime(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QStringList timeWindowLines(const TCard& card)
{
    QStringList windows;
    // Only each window's time of day is printed and its date is dropped. With no windows or tables
    // the line still appears, as "windows " with nothing after it.
    for (const QDateTime& w : card.timeWindows)
        windows.append(w.time().toString(QStringLiteral("HH:mm")));
    QStringList tables;
    for (const QString& t : card.timeTables)
        tables.append(t);
    return {QStringLiteral("windows ") + windows.join(u' '), QStringLiteral("tables ") + tables.join(u' ')};
}

QStringList roomAndDateLines(const TCard& card)
{
    return {
        QStringLiteral("building %1").arg(card.building),
        QStringLiteral("floor %1").arg(card.floor),
        QStringLiteral("room-index %1").arg(card.roomIndex),
        QStringLiteral("door-byte %1").arg(hexByte(card.doorByte)),
        QStringLiteral("work-area %1").arg(card.workArea),
        QStringLiteral("start ") + dateTime(card.start),
        QStringLiteral("end ") + dateTime(card.end),
    };
}

QString checksumLine(const TCard& card)
{
    quint8 x = 0;
    // Folds D(1) through D(31) together with XOR and compares the result with D(32). For example,
    // bytes that XOR to 0x5A give "checksum ok" against a D(32) of 0x5A, and "checksum differs
    // (expected 5A)" against 0x5B.
    for (int i = 1; i <= 31; ++i)
        x ^= card.D(i);
    return x == card.D(32) ? QStringLiteral("checksum ok")
                           : QStringLiteral("checksum differs (expected %1)").arg(hexByte(x));
}

} // namespace

std::optional<Image> parseImage(const QString& text, QString* error)
{
    // The checks run in this order, so a bad character is named, counting from 1, before the
    // length is judged. "12G4" fails at character 3, "ABC" fails as odd, and 62 digits fail as the
    // wrong length. error must point somewhere, because every failure writes to it.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isHexDigit(text[i])) {
            *error = QStringLiteral("character %1 of the image text is not a hexadecimal digit").arg(i + 1);
            return std::nullopt;
        }
    }
    if (text.size() % 2 != 0) {
        *error = QStringLiteral("the image text has an odd number of digits (%1)").arg(text.size());
        return std::nullopt;
    }
    if (text.size() != kImageDigits) {
        *error = QStringLiteral("a card image is %1 hexadecimal digits (32 bytes), not %2")
                     .arg(kImageDigits)
                     .arg(text.size());
        return std::nullopt;
    }
    // Every digit is already checked and there are exactly 64, so fromHex yields the 32 bytes the
    // copy below reads.
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    Image image{};
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<quint8>(bytes[static_cast<qsizetype>(i)]);
    return image;
}

QStringList recordLines(TCard& card)
{
    const QString imageLine = QStringLiteral("image ") + TCard::hexOf(card.image);
    // A blank image is never decoded, so neither Decode nor its ConversionError is reached for it.
    if (card.D(1) == kBlankMarker)
        return {imageLine};
    card.Decode();
    QStringList lines{
        QStringLiteral("kind %1 %2").arg(card.kind).arg(card.kindName),
        QStringLiteral("flags %1").arg(hexByte(card.flags)),
    };
    if (card.kind == kTimeWindowKind && card.flags == kTimeWindowFlags)
        lines += timeWindowLines(card);
    else
        lines += roomAndDateLines(card);
    // The site bytes D(30) and D(31) follow either layout, then the checksum, and the image line
    // always comes last.
    lines.append(QStringLiteral("site-bytes %1 %2").arg(hexByte(card.D(30)), hexByte(card.D(31))));
    lines.append(checksumLine(card));
    lines.append(imageLine);
    return lines;
}

QString serialLine(const TCard& card)
{
    return QStringLiteral("serial %1 %2")
        .arg(QString::fromLatin1(card.serialText.toHex().toUpper()))
        .arg(static_cast<quint32>(card.serial));
}

bool isServiceCard(const TCard& card)
{
    return card.D(30) == CardKeys::kServiceMarker[0] && card.D(31) == CardKeys::kServiceMarker[1];
}

QString resultMeaning(CardResult result)
{
    switch (result) {
    case CardResult::Done:
        return QStringLiteral("a card of this installation");
    case CardResult::NoCard:
        return QStringLiteral("no card on the encoder");
    case CardResult::ForeignSignature:
        return QStringLiteral("the signature does not match the card (another system, or not initialised)");
    case CardResult::KeyBRefused:
        return QStringLiteral("Key B refused (a factory card, or a card of another system)");
    case CardResult::PortOrException:
        return QStringLiteral("the encoder port failed");
    case CardResult::SiteByte30:
        return QStringLiteral("initialised or issued for another site (identification or site byte 2)");
    case CardResult::SiteByte31:
        return QStringLiteral("issued for another site (site byte 3)");
    case CardResult::Blank:
        return QStringLiteral("a blank card, initialised and never issued");
    case CardResult::DamagedImage:
        return QStringLiteral("a card of this installation whose image is damaged (a write stopped half "
                              "way); issue a card on it, or initialise it");
    case CardResult::ReadBackDiffers:
        break;
    }
    // ReadBackDiffers, and any value no case names, falls through to the bare "result N".
    return QStringLiteral("result %1").arg(code(result));
}

} // namespace CardText
