#pragma once

// The opening records of one lock as a handheld programming unit (PDA) exports them: the first
// line of data.txt in the installation folder. Character positions count from 1.
//
//   12-13 building, 14-15 floor, 16-17 room index      two hexadecimal digits each
//   22-33 collection time: year - 2000, month, day, hour, minute, second, two decimal digits each
//   from 47, every 45 characters, at most 498 records of 22 hexadecimal characters:
//     1-2 card-kind byte ("FF": empty slot), 3-10 card serial (most significant first),
//     11-12 year - 2000, 13-14 month, 15-16 day ("00" in either: empty slot), 17-18 hour,
//     19-20 minute, 21-22 second
//
// The records end where the line ends; a record the line cuts short is an error.

#include "datastore/OpeningRecordStore.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class IniFile;
class TDataM;

namespace PdaImport {

constexpr int kMaxRecords = 498;
inline constexpr char kPdaKindName[] = "PDA";
constexpr quint8 kGuideCardKindByte = 0xF2;

struct Header
{
    quint8 building = 0;
    quint8 floor = 0;
    quint8 roomIndex = 0;
    QString roomNo; // building, floor (decimal), room index in two digits: 1, 12, 3 give 11203
    QDateTime collected;
};

struct Record
{
    quint8 kindByte = 0;
    qint64 cardNo = 0;
    QDateTime opened;
};

// A line as far as it could be decoded: the records before the first error, and that error.
struct DecodedLine
{
    std::optional<Header> header;
    QList<Record> records;
    int emptySlots = 0;
    QString error; // empty when the whole line was decoded
};

// Never throws, whatever the line holds.
DecodedLine decodeLine(const QString& line);

// The kind name a PDA record is listed with: "PDA" for the guide card's F2, otherwise the
// card_name of the SetCard.ini section named by the byte's upper four bits ("GuestCard" when it
// has none).
QString kindName(quint8 kindByte, const IniFile& setCardIni);

// The PDA screen's view of unlock_log between loads.
struct ViewState
{
    bool loadedOnce = false;
    OpeningRecordStore::UnlockLogView view;
};

struct LoadResult
{
    bool ok = false;
    QString detail; // why it failed
    std::optional<Header> header;
    int inserted = 0;
    int duplicates = 0;
    int emptySlots = 0;
    int deleted = 0;
    QList<OpeningRecordStore::PdaRow> insertedRows; // in the order they were written
};

// Which records a load writes: every record, or only those of patrol cards (card-kind byte F5).
enum class Kinds { All, PatrolCards };

// Loads the file: deletes the rows the screen shows (the whole table at the first load of a run),
// reads the first line, writes each record that is not an empty slot nor already in the table,
// and then shows the room's rows. A failure keeps the rows written before it and the view as it
// was. Database errors end the load as failures too.
LoadResult Load(TDataM& data, const QString& file, ViewState& state, Kinds kinds = Kinds::All);

// The first line of the file as characters, without its line end: UTF-8 when it is valid UTF-8,
// otherwise GB18030 (the handhelds' Chinese filler), so that character positions count characters
// whatever the encoding. Only as much of the file is read as the longest line the format has;
// none with the reason when the file cannot be read.
std::optional<QString> readFirstLine(const QString& file, QString* error);

// The file the PDA screen reads: data.txt in the installation folder.
QString defaultFile();

// What the screen and the command line say when a file cannot be imported.
QString errorText();

} // namespace PdaImport
