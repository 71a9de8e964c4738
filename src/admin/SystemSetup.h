#pragma once

#include <QString>
#include <QTime>
#include <array>

class OperatorStore;

// System setup: the desk's working parameters of sys.ini section "sys" and the guest card's
// status byte of SetCard.ini, checked as a whole, written as a whole and loaded again.
namespace SystemSetup {

// The values as the screen shows and edits them; numbers as typed.
struct Values
{
    QTime checkoutTime;
    QTime dayoutTime;
    QString maxCard;              // max_card (byte)
    QString columns;              // cols_num (byte)
    QString pictureSize;          // bgkd
    QString advanceHours;         // tqsj; written as 0 when startEarly is off
    QString auxSector;            // hdsq (byte)
    bool deadbolt = true;         // SetCard.ini [0] card_status: 32 ticked, 33 not
    bool coverValidCards = false; // isfgfk
    bool warnOccupied = true;     // drts
    bool startEarly = true;       // tqfk
    bool auxiliaryImage = false;  // ishdxk
    bool guestListLink = false;   // isxsxxdr
    QString csvPath;
    QString csvName;
    std::array<QString, 5> columnNames; // filename1..5
    std::array<QString, 5> captions;    // filecaption1..5
};

// The number fields, for the refusal that names one.
enum class NumberField { MaxCard, Columns, PictureSize, AdvanceHours, AuxSector };

// The values a number field takes: outside them the desk cannot work (no map column, a room
// picture larger than the screen, a sector the card does not have, more cards than a byte counts).
struct Range
{
    int min;
    int max;
};
Range RangeOf(NumberField field);

// The values of the loaded configuration.
Values Current();

struct SaveResult
{
    int except = 0; // 107 a number missing, 304 a number out of its range, 109 a room picture
                    // missing, 108 a settings file that cannot be written; 0 when saved
    NumberField field = NumberField::MaxCard; // with 107 and 304
    QString detail;                           // the file (108, 109) and the reason (108)
};

// Checks every value (a number missing or outside its range, a room picture that is not there,
// a file that is read-only), then writes sys.ini and SetCard.ini, each as a whole, loads the
// whole configuration again (TSystem::LoadSettings) and logs "log" 7, type 7, by actor. Nothing
// is written when a check fails. Throws DatabaseError when the log cannot be written (the settings are saved
// by then).
SaveResult Save(const Values& values, OperatorStore& log, const QString& actor);

// The room-map pictures the console loads: ".\bmp\0.bmp" .. "8.bmp" and ".\ico\0.ico" .. "6.ico",
// as local paths.
QStringList PictureFiles();

} // namespace SystemSetup
