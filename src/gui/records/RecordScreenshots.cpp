/*
 * Produces screenshots and report images of the record screens from sample data. Each collection
 * screen is opened by its console command, filled with samples stored as a collection would store
 * them, shot and closed. The PDA screen loads a generated export file. The three reports are then
 * rendered from freshly stored samples. The result is true only when every shot and image
 * succeeded, and the unlock log is emptied at the end.
 */
#include "gui/records/RecordScreenshots.h"

#include "config/Settings.h"
#include "datastore/DataSet.h"
#include "datastore/OpeningRecordStore.h"
#include "datastore/TDataM.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/StatusPanels.h"
#include "gui/records/CollectionScreens.h"
#include "gui/records/OpeningRecordReports.h"
#include "gui/records/TForm_print_unlock.h"
#include "platform/Clock.h"
#include "platform/FileSafety.h"
#include "platform/WallClock.h"
#include "records/CollectionTexts.h"
#include "records/PdaImport.h"

#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTimeEdit>

using namespace DataCards;

namespace {

struct Sample
{
    // kind indexes cfg::cardTypes() for the card name and is stored as the record's card type
    // byte.
    int kind;
    qint64 cardNo;
    int issueLogId;
    int minutesBefore; // before the lock time
};

// A lock's records as a collection stores them: guest, staff and patrol cards of the last days.
const Sample kSamples[] = {
    {0, 168496141, 3, 50 * 60}, {0, 168496141, 3, 26 * 60},
    {0, 168496142, 4, 3 * 60},  {4, 201326593, 0, 30 * 60},
    {1, 201326595, 0, 20 * 60}, {18, 234881024, 0, 9 * 60},
    {18, 234881024, 0, 5 * 60}, {15, 0, 0, 90},
};

QDateTime lockTime()
{
    const QDateTime now = Clock::instance().now();
    // Seconds are dropped, so calls within the same minute return the same value; shootCollection
    // relies on this when it calls it separately for the date and the time.
    return WallClock::at(now.date(), QTime(now.time().hour(), now.time().minute()));
}

int storeSamples(Screen screen)
{
    const QDateTime lock = lockTime();
    int stored = 0;
    for (const Sample& s : kSamples) {
        // The patrol screen stores only patrol-card samples, into the unlock log; the other
        // screens store all eight samples into the tmp log.
        if (screen == Screen::Patrol && s.kind != kPatrolCardType)
            continue;
        const QString name = cfg::cardTypes()[static_cast<size_t>(s.kind)].card_name;
        // The opening time is the lock time minus minutesBefore; for example, 50 * 60 minutes puts
        // the first sample 50 hours earlier.
        const QDateTime opened = lock.addSecs(-60LL * s.minutesBefore);
        if (screen == Screen::Patrol)
            DataM().InsertUnlockLog(5, QStringLiteral("10105"), s.issueLogId, lock, opened, name,
                                    static_cast<quint8>(s.kind), s.cardNo);
        else
            DataM().InsertTmpUnlockLog(5, QStringLiteral("10105"), s.issueLogId, lock, opened, name,
                                       static_cast<quint8>(s.kind), s.cardNo);
        ++stored;
    }
    // The count feeds the completed-status text, so the shot shows how many records were actually
    // stored.
    return stored;
}

bool shootCollection(Tform_main& main, const RecordPictures& pictures, const char* command, const char* name)
{
    main.RunCommand(QLatin1String(command));
    DataCardScreen* screen = nullptr;
    // The last visible DataCardScreen found is taken as the one the command opened. If none is
    // visible, this screen's shot fails.
    for (auto* s : main.findChildren<DataCardScreen*>())
        if (s->isVisible())
            screen = s;
    if (!screen)
        return false;
    const int stored = storeSamples(screen->variant());
    screen->Edit1->setText(QStringLiteral("10105"));
    screen->DateTimePicker1->setDate(lockTime().date());
    screen->DateTimePicker2->setTime(lockTime().time());
    screen->StatusBar1->setPanelText(0, endingText(screen->variant(), Code::Completed, stored));
    const bool ok = pictures.shoot(screen, name);
    // Closing right after the shot runs FormClose, which empties the collected table when rooms
    // were listed.
    screen->close();
    return ok;
}

// A PDA export of room 10105 with a few records, loaded as the operator would.
QString writePdaSample()
{
    const QDateTime lock = lockTime();
    const QString collected = lock.toString(QStringLiteral("yyMMddHHmmss"));
    QString line = QStringLiteral("PDAEXPORT01010105XXXX") + collected + QString(13, u'0');
    for (const Sample& s : kSamples) {
        const QDateTime t = lock.addSecs(-60LL * s.minutesBefore);
        // Kind 15 and the patrol type get fixed kind bytes; other kinds go into the high nibble,
        // so kind 4 gives 0x40 and kind 1 gives 0x10.
        const int kindByte = s.kind == 15 ? 0xF2 : s.kind == kPatrolCardType ? kPatrolKindByte : s.kind << 4;
        auto hex = [](int v, int width) {
            return QStringLiteral("%1").arg(v, width, 16, QLatin1Char('0')).toUpper();
        };
        // The card number is masked to 31 bits to fit the int argument. Each record then adds the
        // year minus 2000 and each date and time field as two hex digits, then 23 zeros.
        line += hex(kindByte, 2) + hex(static_cast<int>(s.cardNo & 0x7FFFFFFF), 8) +
                hex(t.date().year() - 2000, 2) + hex(t.date().month(), 2) + hex(t.date().day(), 2) +
                hex(t.time().hour(), 2) + hex(t.time().minute(), 2) + hex(t.time().second(), 2) +
                QString(23, u'0');
    }
    const QString file = PdaImport::defaultFile();
    // The file is written with a CRLF ending to the path PdaImport::defaultFile gives, and the
    // returned path becomes the PDA screen's file.
    FileSafety::writeWhole(file, line.toLatin1() + "\r\n");
    return file;
}

} // namespace

bool renderRecordScreens(Tform_main& main, const RecordPictures& pictures)
{
    bool ok = shootCollection(main, pictures, "GetData1", "getdata");
    ok &= shootCollection(main, pictures, "N17", "getmj");
    ok &= shootCollection(main, pictures, "N18", "getxgk");

    main.RunCommand(QStringLiteral("PDA3"));
    auto* pda = main.findChild<TForm_print_unlock*>(QStringLiteral("Form_print_unlock"));
    if (!pda)
        return false;
    pda->setFile(writePdaSample());
    pda->Button1Click();
    ok &= pictures.shoot(pda, "print-unlock");

    const QDateTime printed = Clock::instance().now();
    // The tmp log is filled again with lock-opening samples, since closing the collection screens
    // can empty it.
    storeSamples(Screen::LockOpening);
    OpeningRecordStore::OpenTmpLogForPrint(DataM());
    ok &= pictures.saveImage(
        OpeningRecordReports::make(OpeningRecordReports::Kind::Collected, DataM().Q_tmp_log, printed)
            ->pageImage(1, 96),
        "report-unlock-log");
    // The Pda report reads the PDA screen's own table and is rendered while that screen is still
    // open.
    ok &= pictures.saveImage(
        OpeningRecordReports::make(OpeningRecordReports::Kind::Pda, pda->table(), printed)->pageImage(1, 96),
        "report-pda-log");
    pda->close();
    // Both logs are emptied before the patrol samples go in, so the patrol report holds only those
    // samples.
    DataM().ClearTmpUnlockLog();
    OpeningRecordStore::EmptyUnlockLog(DataM());
    storeSamples(Screen::Patrol);
    OpeningRecordStore::OpenPatrolLogForPrint(DataM());
    ok &= pictures.saveImage(
        OpeningRecordReports::make(OpeningRecordReports::Kind::Patrol, DataM().Q_xgk, printed)
            ->pageImage(1, 96),
        "report-xgk-log");
    // The unlock log is emptied again so the samples do not remain after rendering.
    OpeningRecordStore::EmptyUnlockLog(DataM());
    return ok;
}
