/*
 * Decodes the first line of a PDA export into a header and opening records, and loads them into
 * unlock_log. decodeLine drives decodeHeader and decodeRecord, which read fixed character
 * positions through number and dateTime. Any of them throws LineError, which only decodeLine
 * catches, so the records decoded before a fault survive. Load deletes the rows the screen shows,
 * reads the line through readFirstLine and writes each new record. It moves the ViewState to the
 * room only when the line was decoded to its end.
 */
#include "records/PdaImport.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/TDataM.h"
#include "platform/IniFile.h"
#include "platform/WallClock.h"
#include "platform/WinPath.h"
#include "records/DataCardLayout.h"

#include <QFile>
#include <QStringDecoder>

namespace PdaImport {

namespace {

// The header's last character is the collection time's second digit, at 33. Records start at 47
// and repeat every 45 characters, and only the first 22 of each are read.
constexpr int kHeaderLength = 33;
constexpr int kFirstRecord = 47;
constexpr int kRecordStride = 45;
constexpr int kRecordLength = 22;

class LineError
{
public:
    explicit LineError(QString what) : m_what(std::move(what)) {}
    const QString& what() const { return m_what; }

private:
    QString m_what;
};

// The start value 99 is above every base used, so any character outside 0-9, A-F and a-f gives -1.
// 'b' gives 11 in base 16; 'A' gives 10, which base 10 refuses.
int digitValue(QChar c, int base)
{
    const ushort u = c.unicode();
    int v = 99;
    if (u >= '0' && u <= '9')
        v = u - '0';
    else if (u >= 'A' && u <= 'F')
        v = u - 'A' + 10;
    else if (u >= 'a' && u <= 'f')
        v = u - 'a' + 10;
    return v < base ? v : -1;
}

// The characters from position (1-based) as one number; LineError when a character is no digit
// of the base.
quint32 number(const QString& text, int position, int length, int base, const char* field)
{
    quint32 value = 0;
    for (int i = 0; i < length; ++i) {
        // Callers check the length first: decodeHeader needs 33 characters, and decodeLine needs
        // 22 for each record.
        const int d = digitValue(text.at(position - 1 + i), base);
        if (d < 0)
            throw LineError(QStringLiteral("%1 at character %2 is not a number: \"%3\"")
                                .arg(QLatin1String(field))
                                .arg(position)
                                .arg(text.mid(position - 1, length)));
        // Digits build up most significant first: "1A" in base 16 gives 1 x 16 + 10 = 26. Eight
        // hexadecimal digits reach at most 0xFFFFFFFF, which fits a quint32.
        value = value * static_cast<quint32>(base) + static_cast<quint32>(d);
    }
    return value;
}

QDateTime dateTime(int year, int month, int day, int hour, int minute, int second, const char* what)
{
    const QDate date(2000 + year, month, day);
    const QTime time(hour, minute, second);
    // Hour 24, minute 60 and dates such as 31 February pass decodeRecord's clamps but fail here,
    // so the line ends with a LineError.
    if (!date.isValid() || !time.isValid())
        throw LineError(QStringLiteral("%1 %2-%3-%4 %5:%6:%7 is no valid date and time")
                            .arg(QLatin1String(what))
                            .arg(2000 + year)
                            .arg(month)
                            .arg(day)
                            .arg(hour)
                            .arg(minute)
                            .arg(second));
    return WallClock::at(date, time);
}

Header decodeHeader(const QString& line)
{
    if (line.size() < kHeaderLength)
        throw LineError(
            QStringLiteral("the line is %1 characters long, too short for its header").arg(line.size()));
    Header h;
    h.building = static_cast<quint8>(number(line, 12, 2, 16, "the building"));
    h.floor = static_cast<quint8>(number(line, 14, 2, 16, "the floor"));
    h.roomIndex = static_cast<quint8>(number(line, 16, 2, 16, "the room index"));
    // Building and floor are written in decimal without padding: building 0x0A, floor 2 and index
    // 0x0B give "10211".
    h.roomNo = QString::number(h.building) + QString::number(h.floor) +
               QStringLiteral("%1").arg(h.roomIndex, 2, 10, QLatin1Char('0'));
    auto dec = [&](int position) {
        // The collection time is read in decimal, but every record field is read in hexadecimal.
        return static_cast<int>(number(line, position, 2, 10, "the collection time"));
    };
    h.collected = dateTime(dec(22), dec(24), dec(26), dec(28), dec(30), dec(32), "the collection time");
    return h;
}

// Day above 31, hour above 24 and month above 12 become 1; minute and second above 60 become 0.
Record decodeRecord(const QString& r, int position)
{
    auto hex = [&](int at, int length) { return number(r, at, length, 16, "a record field"); };
    Record record;
    record.kindByte = static_cast<quint8>(hex(1, 2));
    record.cardNo = static_cast<qint64>(hex(3, 8));
    // The date fields are hexadecimal too: a year field "24" gives 36, that is 2036.
    const int year = static_cast<int>(hex(11, 2));
    int month = static_cast<int>(hex(13, 2));
    int day = static_cast<int>(hex(15, 2));
    int hour = static_cast<int>(hex(17, 2));
    int minute = static_cast<int>(hex(19, 2));
    int second = static_cast<int>(hex(21, 2));
    // Out-of-range values are clamped before dateTime sees them: a minute field "3D" (61) becomes
    // 0. Month and day are never "00" here, because isEmptySlot has already skipped those slots.
    if (day > 31)
        day = 1;
    if (hour > 24)
        hour = 1;
    if (minute > 60)
        minute = 0;
    if (month > 12)
        month = 1;
    if (second > 60)
        second = 0;
    const QByteArray where = QStringLiteral("the record at character %1").arg(position).toUtf8();
    record.opened = dateTime(year, month, day, hour, minute, second, where.constData());
    return record;
}

bool isEmptySlot(const QString& r)
{
    // Characters 13-14 are the month and 15-16 the day. Only the exact text "00" counts as empty.
    return r.left(2).compare(QLatin1String("FF"), Qt::CaseInsensitive) == 0 ||
           r.mid(12, 2) == QLatin1String("00") || r.mid(14, 2) == QLatin1String("00");
}

} // namespace

DecodedLine decodeLine(const QString& line)
{
    DecodedLine decoded;
    try {
        decoded.header = decodeHeader(line);
        for (int k = 0; k < kMaxRecords; ++k) {
            const int position = kFirstRecord + k * kRecordStride;
            // A line that ends before a slot's first character just ends the records. A line that
            // ends inside the slot's 22 characters is an error. A 91-character line holds one
            // record; a 100-character line fails on the second, which starts at 92.
            if (position > line.size())
                break;
            const QString r = line.mid(position - 1, kRecordLength);
            if (r.size() < kRecordLength)
                throw LineError(QStringLiteral("the record at character %1 is cut short").arg(position));
            if (isEmptySlot(r)) {
                ++decoded.emptySlots;
                continue;
            }
            decoded.records.append(decodeRecord(r, position));
        }
    } catch (const LineError& e) {
        decoded.error = e.what();
    }
    return decoded;
}

QString kindName(quint8 kindByte, const IniFile& setCardIni)
{
    if (kindByte == kGuideCardKindByte)
        return QLatin1String(kPdaKindName);
    // The hotel's own name for the kind when SetCard.ini gives one, else the kind's name in the
    // installation's language.
    const int kind = kindByte >> 4;
    return setCardIni.readString(QString::number(kind), QStringLiteral("card_name"),
                                 cfg::cardTypes()[static_cast<size_t>(kind)].card_name);
}

QString defaultFile()
{
    return WinPath::toLocal(QStringLiteral(".\\data.txt"));
}

std::optional<QString> readFirstLine(const QString& file, QString* error)
{
    // The longest line the format has, in characters, at four bytes a character at most.
    constexpr qint64 kLongestLineBytes = 4 * (kFirstRecord + kMaxRecords * kRecordStride);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(file, f.errorString());
        return std::nullopt;
    }
    QByteArray line = f.readLine(kLongestLineBytes + 1);
    // An empty file gives an empty line with no error, and decodeLine rejects it as too short.
    if (line.isEmpty() && f.error() != QFileDevice::NoError) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(file, f.errorString());
        return std::nullopt;
    }
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(line);
    if (!utf8.hasError())
        return text;
    // When GB18030 is not available, isValid is false. Latin-1 then serves as the last resort: it
    // maps each byte to one character and cannot fail.
    QStringDecoder gb18030("GB18030");
    if (gb18030.isValid()) {
        text = gb18030.decode(line);
        if (!gb18030.hasError())
            return text;
    }
    return QString::fromLatin1(line);
}

LoadResult Load(TDataM& data, const QString& file, ViewState& state, Kinds kinds)
{
    LoadResult result;
    try {
        // The deletion happens before the file is read, so a file that cannot be read still leaves
        // the shown rows deleted.
        const OpeningRecordStore::UnlockLogView shown =
            state.loadedOnce ? state.view : OpeningRecordStore::UnlockLogView{};
        result.deleted = OpeningRecordStore::DeleteShownRows(data, shown);
        // This is set only after the deletion succeeds, so a database error there makes the next
        // load use the default view again.
        state.loadedOnce = true;
        const auto line = readFirstLine(file, &result.detail);
        if (!line)
            return result;
        const DecodedLine decoded = decodeLine(*line);
        result.header = decoded.header;
        result.emptySlots = decoded.emptySlots;
        // Rows are written only under a decoded header, because each row needs its room number and
        // collection time.
        if (decoded.header) {
            const IniFile setCard(cfg::setCardIniPath());
            for (const Record& r : decoded.records) {
                if (kinds == Kinds::PatrolCards && r.kindByte != DataCards::kPatrolKindByte)
                    continue;
                const OpeningRecordStore::PdaRow row{r.cardNo,   decoded.header->roomNo,
                                                     r.kindByte, kindName(r.kindByte, setCard),
                                                     r.opened,   decoded.header->collected};
                // This check also catches a record repeated within the same line, because the
                // earlier copy is already inserted.
                if (OpeningRecordStore::HasUnlockRow(data, row)) {
                    ++result.duplicates;
                    continue;
                }
                OpeningRecordStore::InsertPdaRow(data, row);
                ++result.inserted;
                result.insertedRows.append(row);
            }
        }
        if (!decoded.error.isEmpty()) {
            result.detail = decoded.error;
            return result;
        }
        // Reaching this line means no LineError occurred, so decodeHeader succeeded and the header
        // is set.
        state.view = {OpeningRecordStore::UnlockLogView::Kind::Room, decoded.header->roomNo, {}, {}};
        result.ok = true;
    } catch (const std::exception& e) {
        result.detail = QString::fromUtf8(e.what());
    }
    return result;
}

QString errorText()
{
    return cfg::texts().state(RecordText::PdaImportFailed);
}

} // namespace PdaImport
