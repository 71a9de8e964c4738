// The three collection screens on the console's commands: opening and closing, Get Data over a set
// with the questions answered and the cards laid by a watcher, Quit, Clear Card and Print during
// the wait for the next card, and the lists printed.

#include "RecordsDesk.h"
#include "card/CardKeys.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/ListReportPreview.h"
#include "gui/platform/StatusPanels.h"
#include "gui/records/CollectionScreens.h"
#include "gui/records/RecordScreens.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

using namespace DataCards;

// Drives the console's three collection screens through a simulated records desk whose encoder
// engine, card slots and clock run under test control. ScreensDesk opens a screen by console
// command, lays the cards of a written set and registers watchers that the desk's clock runs every
// 20 ms. Get Data runs synchronously inside Button1Click or a mouse click, so every watcher must
// be registered before that call, and watchers do the operator's part: laying the next card,
// taking a card off, clicking Quit, Clear Card or Print. The shared state is questionsSeen, which
// counts message boxes already acted on, and nextCards, which are laid one per new box; Code is
// declared as a metatype so it can be a data column.
Q_DECLARE_METATYPE(DataCards::Code)

namespace {

// One day in milliseconds, used as the interval of Timer1 and Timer3 so that within a test neither
// timer's interval elapses.
constexpr int kNever = 24 * 3600 * 1000;

// A records desk holding the main console with the record screens installed, plus the queue of
// cards the operator watcher lays in turn.
struct ScreensDesk : RecordsDesk
{
    std::unique_ptr<Tform_main> console;
    // Cards still to be laid, front first, one for each newly shown message box; layOut fills it
    // with cards 2 onwards.
    std::deque<MifareClassic> nextCards;
    // MessageBox::shownCount() as last acted on by the card watcher; tests read it to count
    // questions and reset it whenever they reset the message record, or the watcher would skip or
    // repeat a card.
    int questionsSeen = 0;

    explicit ScreensDesk(const QString& language = QStringLiteral("en")) : RecordsDesk(language)
    {
        console = std::make_unique<Tform_main>();
        installRecordScreens(*console);
        // Only the intervals are changed here; the timers are not stopped.
        for (QTimer* t : {&console->Timer1, &console->Timer3})
            t->setInterval(kNever);
        // Each question answered lays the next card, as the operator does.
        whenever([this] { return MessageBox::shownCount() > questionsSeen; },
                 [this] {
                     // The count is taken whole, so if two boxes appear within one 20 ms check,
                     // questionsSeen jumps from 0 to 2 but only one card is laid.
                     questionsSeen = MessageBox::shownCount();
                     if (!nextCards.empty()) {
                         engine.placeCard(nextCards.front());
                         nextCards.pop_front();
                     }
                 });
    }
    // Closes each visible screen that is not collecting; a screen still inside its Get Data loop
    // is left open.
    ~ScreensDesk()
    {
        for (auto* screen : console->findChildren<DataCardScreen*>())
            if (screen->isVisible() && !screen->collecting())
                screen->close();
    }

    // Runs action each time the condition holds, checked every 20 ms of the desk's time.
    void whenever(std::function<bool()> condition, std::function<void()> action)
    {
        // Kept behind a shared pointer so the lambda can reach itself through a weak reference and
        // schedule its next check.
        auto check = std::make_shared<std::function<void()>>();
        // The desk owns the check; the check holds itself weakly, so nothing outlives the desk.
        *check = [this, condition, action, self = std::weak_ptr(check)] {
            if (condition())
                action();
            // The next check is scheduled only while the watchers vector still holds this
            // function; once the desk's watchers are gone, lock fails and the chain ends.
            if (auto again = self.lock())
                clock.callLater(20, *again);
        };
        // Watchers are never removed, so each test gates its action with a flag such as done,
        // taken or step to act only once.
        watchers.push_back(check);
        clock.callLater(20, *check);
    }
    std::vector<std::shared_ptr<std::function<void()>>> watchers;

    // Returns the first visible DataCardScreen among the console's children, or null if the
    // command showed none; a screen left open earlier would be returned instead, which is why
    // tests close one before opening the next.
    DataCardScreen* open(const char* command)
    {
        console->RunCommand(QLatin1String(command));
        for (auto* screen : console->findChildren<DataCardScreen*>())
            if (screen->isVisible())
                return screen;
        return nullptr;
    }

    // Places card 1 now and queues the rest for the watcher; the set must hold at least one card.
    void layOut(const LockDataCard::WrittenSet& set)
    {
        engine.placeCard(set.cards.front());
        for (size_t k = 1; k < set.cards.size(); ++k)
            nextCards.push_back(set.cards[k]);
    }

    // Maps the visual position to the logical section first, so the check follows the column as
    // shown even if the header's columns have been moved.
    static QString header(const QTableView* grid, int visual)
    {
        const int logical = grid->horizontalHeader()->logicalIndex(visual);
        return grid->model()->headerData(logical, Qt::Horizontal).toString();
    }
};

// A fixed seed and base time of 2024-04-20 08:00 give the same records on every run.
QList<Opening> someRecords(int count, quint32 seed = 11)
{
    return LockDataCard::randomRecords(count, seed, RecordsDesk::at(2024, 4, 20, 8, 0));
}

// Builds the exact frame the encoder receives from a fixed two-byte prefix, the key type, a 1 and
// the key bytes, and reports whether any logged frame matches it byte for byte.
bool hasLoadKey(const QList<EncoderEngine::FrameRecord>& log, quint8 keyType, const QByteArray& key)
{
    const QByteArray frame = QByteArray::fromHex("0906") + char(keyType) + char(1) + key;
    return std::any_of(log.begin(), log.end(), [&](const auto& f) { return f.frame == frame; });
}

} // namespace

class TestCollectionScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void screensOnTheirCommands_data();
    void screensOnTheirCommands();
    void getDataCollectsASet();
    void quitWhileWaitingStopsEveryLaterWait();
    void cardTakenOffAsksForItBack();
    void waitsEndAfterTheCardWait_data();
    void waitsEndAfterTheCardWait();
    void clearCardAndPrintWhileWaiting();
    void printRefusesAnEmptyList();
    void clearCardButton();
    void closingEmptiesTheTable_data();
    void closingEmptiesTheTable();
};

// For each language there are five rows: GetData1 and N19 open Form_getdata, N17 and N20 open
// Form_getmj, and N18 opens Form_getxgk; text ids stay as table name plus index until the test
// resolves them.
void TestCollectionScreens::screensOnTheirCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("lastColumn");
    for (const char* language : {"en", "zh"}) {
        const QString l = QLatin1String(language);
        for (const char* command : {"GetData1", "N19"})
            QTest::addRow("%s %s", command, language)
                << QString::fromLatin1(command) << l << QStringLiteral("Form_getdata")
                << QStringLiteral("form60") << QStringLiteral("menu77") << QStringLiteral("label156");
        for (const char* command : {"N17", "N20"})
            QTest::addRow("%s %s", command, language)
                << QString::fromLatin1(command) << l << QStringLiteral("Form_getmj")
                << QStringLiteral("label442") << QStringLiteral("label444") << QStringLiteral("label156");
        QTest::addRow("N18 %s", language)
            << QStringLiteral("N18") << l << QStringLiteral("Form_getxgk") << QStringLiteral("label443")
            << QStringLiteral("label444") << QStringLiteral("label465");
    }
}

void TestCollectionScreens::screensOnTheirCommands()
{
    QFETCH(QString, command);
    QFETCH(QString, language);
    QFETCH(QString, screen);
    QFETCH(QString, title);
    QFETCH(QString, tab);
    QFETCH(QString, lastColumn);
    ScreensDesk desk(language);
    // Text-table entries are written as table + index.
    auto text = [](const QString& contents) {
        // For example "label156" yields table label and index 156 and resolves to
        // cfg::texts().label(156); a string that fails the pattern is compared as written.
        static const QRegularExpression entry(QStringLiteral("^(form|menu|label)(\\d+)$"));
        const auto m = entry.match(contents);
        if (!m.hasMatch())
            return contents;
        const int n = m.captured(2).toInt();
        return m.captured(1) == QLatin1String("form")   ? cfg::texts().form(n)
               : m.captured(1) == QLatin1String("menu") ? cfg::texts().menu(n)
                                                        : cfg::texts().label(n);
    };
    // Clearing the log here means the key check below sees only frames sent while the screen
    // opened.
    desk.engine.resetFrameLog();
    DataCardScreen* s = desk.open(command.toLatin1().constData());
    QVERIFY(s);
    QCOMPARE(s->objectName(), screen);
    QCOMPARE(s->windowTitle(), text(title));
    QCOMPARE(s->PageControl1->tabText(0), text(tab));
    QCOMPARE(ScreensDesk::header(s->DBGrid1, 4), text(lastColumn));
    QCOMPARE(ScreensDesk::header(s->DBGrid1, 0), cfg::texts().label(152));
    QVERIFY(!s->Button2->isVisible());
    // While a screen is open, the console is disabled, Timer3 is inactive and the screen's quit
    // flag starts at 1.
    QVERIFY(!desk.console->isEnabled());
    QVERIFY(!desk.console->Timer3.isActive());
    QCOMPARE(s->quitFlag(), 1);
    // Opening loaded the factory key as type 0x61; the log is cleared again so the check after
    // closing sees only the closing frames.
    QVERIFY(hasLoadKey(desk.engine.frameLog(), 0x61, TForm_Com::factoryKey()));
    desk.engine.resetFrameLog();
    s->activateWindow();
    // Escape reaches the screen only once it is the active window.
    QVERIFY(QTest::qWaitForWindowActive(s));
    QTest::keyClick(s, Qt::Key_Escape);
    QVERIFY(!s->isVisible());
    QVERIFY(desk.console->isEnabled());
    // The card sector's own Key B is back in the encoder.
    QVERIFY(hasLoadKey(desk.engine.frameLog(), 0x61, CardKeys::cardKeyB()));
}

void TestCollectionScreens::getDataCollectsASet()
{
    ScreensDesk desk;
    // 250 records fill more than one card, so layOut queues the later cards for the watcher to lay
    // at each question.
    const QList<Opening> written = someRecords(250);
    desk.layOut(desk.write(RecordsDesk::lockContents(0, written)));
    DataCardScreen* s = desk.open("GetData1");
    QVERIFY(s);
    // The click returns only after the whole set has been read; in between, the constructor's
    // watcher answers each question with the next card.
    QTest::mouseClick(s->Button1, Qt::LeftButton);

    QCOMPARE(s->lastResult().code, Code::FinalBlockEmpty);
    // Exactly two questions were shown during this collection.
    QCOMPARE(desk.questionsSeen, 2);
    // The status panel reads label 241 followed by ":250!", the number of records collected.
    QCOMPARE(s->StatusBar1->panelText(0), cfg::texts().label(241) + QStringLiteral(":250!"));
    // The lock number, date and time shown depend only on the records written with seed 11 for
    // lock 0.
    QCOMPARE(s->Edit1->text(), QStringLiteral("10105"));
    QCOMPARE(s->DateTimePicker1->date(), QDate(2024, 5, 6));
    QCOMPARE(s->DateTimePicker2->time(), QTime(14, 30));
    QCOMPARE(s->DBGrid1->model()->rowCount(), 250);
    QCOMPARE(s->ProgressBar1->value(), 0);
    for (QPushButton* b : {s->Button1, s->Button3, s->Button4, s->Button5, s->Button6})
        QVERIFY(b->isEnabled());

    // Print: every record, by kind and then opening time.
    QList<QStringList> printed;
    QString title;
    // The presenter is swapped so the report is captured rather than shown, and it is reset right
    // after the click so later tests see no capture.
    ListReportPreview::setPresenter([&](const ListReport& report) {
        printed = report.rows();
        title = report.definition().title;
    });
    QTest::mouseClick(s->Button3, Qt::LeftButton);
    ListReportPreview::setPresenter({});
    QCOMPARE(title, cfg::texts().label(Label::OpeningRecordsTitle));
    QCOMPARE(printed.size(), 250);
    // The expected order pairs each stored row's kind with its time text; the zero-padded format
    // sorts as the times do, so after stable_sort the pairs run by kind and then time, and column
    // 3 of each printed row must match.
    QList<std::pair<int, QString>> order;
    for (const StoredRow& r : desk.rows(QStringLiteral("tmp_unlock_log")))
        order.append({r.cardTypeId, r.unlockTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    std::stable_sort(order.begin(), order.end());
    for (int i = 0; i < 250; ++i)
        QCOMPARE(printed[i].value(3), order[i].second);
}

void TestCollectionScreens::quitWhileWaitingStopsEveryLaterWait()
{
    ScreensDesk desk;
    const auto set = desk.write(RecordsDesk::lockContents(0, someRecords(20)));
    desk.engine.placeCard(set.cards[0]); // and no second card comes
    DataCardScreen* s = desk.open("GetData1");
    bool quitClicked = false;
    // At the first question Quit is clicked, and the button states during the wait are checked
    // from inside the running Get Data.
    desk.whenever([&] { return !quitClicked && desk.questionsSeen == 1; },
                  [&] {
                      quitClicked = true;
                      QVERIFY(s->Button5->isEnabled());
                      QVERIFY(s->Button6->isEnabled()); // the wait offers Clear Card and Print
                      QVERIFY(!s->Button1->isEnabled());
                      QTest::mouseClick(s->Button5, Qt::LeftButton);
                  });
    // Calling the slot directly blocks until the collection ends, while the watcher does its part.
    s->Button1Click();
    QCOMPARE(s->lastResult().code, Code::NotSecondCard); // the card still there is checked
    QCOMPARE(MessageBox::lastText(), cfg::texts().state(53));
    // Quitting leaves the quit flag at 2 and keeps the 20 records already read in tmp_unlock_log.
    QCOMPARE(s->quitFlag(), 2);
    QCOMPARE(desk.count(QStringLiteral("tmp_unlock_log")), 20);

    // A later Get Data on the same opened screen no longer waits.
    desk.questionsSeen = MessageBox::shownCount();
    // questionsSeen was set to the current count first, so the card watcher does not act on boxes
    // from the earlier run.
    const qint64 before = desk.clock.ticks();
    s->Button1Click();
    QCOMPARE(s->lastResult().code, Code::NotSecondCard);
    QVERIFY(desk.clock.ticks() - before < 60'000); // one card's reading, no wait

    // Opened again, the screen waits again.
    s->close();
    // Opening the screen again sets the quit flag back to 1.
    s = desk.open("GetData1");
    QCOMPARE(s->quitFlag(), 1);
}

// A data card taken off while it is read: the status bar asks for it back; put back, the set is read
// whole; not put back (Quit), the ending names what was not read.
void TestCollectionScreens::cardTakenOffAsksForItBack()
{
    // A fresh desk for each pass, since watchers from the first pass cannot be removed.
    for (bool putBack : {true, false}) {
        ScreensDesk desk;
        const QList<Opening> written = someRecords(250);
        desk.layOut(desk.write(RecordsDesk::lockContents(0, written)));
        DataCardScreen* s = desk.open("GetData1");
        QVERIFY(s);
        desk.engine.resetFrameLog();
        bool taken = false;
        bool asked = false;
        // The card is taken off once more than 150 frames have been sent since the log was reset
        // after opening, that is, in the middle of reading.
        desk.whenever([&] { return !taken && desk.engine.frameCount() > 150; },
                      [&] {
                          taken = true;
                          desk.engine.removeCard();
                      });
        // The second watcher acts once the status bar asks for card 1 back: it either puts back
        // the card just removed or clicks Quit.
        desk.whenever([&] { return !asked && s->StatusBar1->panelText(0) == cardAwayText(1); },
                      [&] {
                          asked = true;
                          if (putBack)
                              desk.engine.placeCard(*desk.engine.lastRemovedCard());
                          else
                              QTest::mouseClick(s->Button5, Qt::LeftButton);
                      });
        s->Button1Click();
        QVERIFY(asked);
        const int rows = desk.count(QStringLiteral("tmp_unlock_log"));
        if (putBack) {
            QCOMPARE(s->lastResult().code, Code::FinalBlockEmpty);
            QCOMPARE(rows, 250);
        } else {
            QCOMPARE(s->lastResult().code, Code::RecordsNotRead);
            // Some rows but not all were kept, and the ending text names card 3 as not read.
            QVERIFY(rows > 0 && rows < 195);
            QCOMPARE(MessageBox::lastText(), s->lastResult().text);
            QVERIFY(s->lastResult().text.contains(cfg::texts().state(RecordText::CardNotRead).arg(3)));
        }
    }
}

// The screen's waits, for a card taken off and for the next card of the set, end by themselves after
// the installation's card wait: with the blocks or cards not read named and what was read kept, or,
// when a card of the wrong place lies there, with that card's ending.
void TestCollectionScreens::waitsEndAfterTheCardWait_data()
{
    QTest::addColumn<QString>("happening");
    QTest::addColumn<Code>("ending");
    QTest::newRow("card 1 taken off while read") << QStringLiteral("taken") << Code::RecordsNotRead;
    QTest::newRow("no card 2, card 1 taken off") << QStringLiteral("removed") << Code::RecordsNotRead;
    QTest::newRow("no card 2, card 1 left lying") << QStringLiteral("left") << Code::NotSecondCard;
}

void TestCollectionScreens::waitsEndAfterTheCardWait()
{
    QFETCH(QString, happening);
    QFETCH(Code, ending);
    // Four seconds are written as datacard_wait after the desk is built but before the screen
    // opens, so the screen's waits use it.
    constexpr int kWaitSeconds = 4;
    ScreensDesk desk;
    cfg::sysIni().writeInteger(QStringLiteral("sys"), QStringLiteral("datacard_wait"), kWaitSeconds);
    const QList<Opening> written = someRecords(120); // every record on card 1
    const auto set = desk.write(RecordsDesk::lockContents(0, written));
    desk.engine.placeCard(set.cards[0]); // and no second card comes
    DataCardScreen* s = desk.open("GetData1");
    QVERIFY(s);
    desk.engine.resetFrameLog();
    bool done = false;
    qint64 waitBegan = 0;
    // In "taken" card 1 leaves mid-read; otherwise the watcher acts at the first question, the
    // wait for card 2, and only "removed" takes card 1 off.
    if (happening == QLatin1String("taken"))
        desk.whenever([&] { return !done && desk.engine.frameCount() > 150; },
                      [&] {
                          done = true;
                          waitBegan = desk.clock.ticks();
                          desk.engine.removeCard();
                      });
    else
        desk.whenever([&] { return !done && desk.questionsSeen == 1; },
                      [&] {
                          done = true;
                          waitBegan = desk.clock.ticks();
                          if (happening == QLatin1String("removed"))
                              desk.engine.removeCard();
                      });
    s->Button1Click();

    QVERIFY(done);
    const Result& result = s->lastResult();
    QCOMPARE(result.code, ending);
    // The installation's wait, not the default minute (the watcher sees the wait begin a little late).
    const qint64 waited = desk.clock.ticks() - waitBegan;
    // With a 4-second wait the measured ticks must be at least 3000, allowing a second for the
    // watcher's late start, and below the default wait in milliseconds.
    QVERIFY2(waited >= (kWaitSeconds - 1) * 1000 && waited < kDefaultCardReturnSeconds * 1000,
             qPrintable(QString::number(waited)));
    QCOMPARE(MessageBox::lastText(), result.text);
    const int rows = desk.count(QStringLiteral("tmp_unlock_log"));
    // A card taken off mid-read keeps what was read, names card 1 in notRead and opens with the
    // blocks-not-read text, which ends the test early.
    if (happening == QLatin1String("taken")) {
        QVERIFY(rows > 0 && rows < written.size());
        QCOMPARE(result.notRead.first().card, 1);
        QVERIFY(
            result.text.startsWith(cfg::texts().state(RecordText::BlocksNotRead).arg(1).section(u'%', 0, 0)));
        return;
    }
    QCOMPARE(rows, written.size());
    // All 120 records lie on card 1, so all rows were stored; with card 1 removed, cards 2 and 3
    // are named as whole cards not read.
    if (ending == Code::RecordsNotRead) {
        QCOMPARE(result.notRead.size(), 2);
        for (int k : {0, 1}) {
            QCOMPARE(result.notRead[k].card, 2 + k);
            QVERIFY(result.notRead[k].wholeCard);
        }
        QVERIFY(result.text.startsWith(cfg::texts().state(RecordText::CardNotRead).arg(2)));
    } else {
        QCOMPARE(result.text, cfg::texts().state(RecordText::NotSecondCard));
    }
}

void TestCollectionScreens::clearCardAndPrintWhileWaiting()
{
    ScreensDesk desk;
    const auto set = desk.write(RecordsDesk::lockContents(0, someRecords(40)));
    desk.engine.placeCard(set.cards[0]);
    DataCardScreen* s = desk.open("GetData1");
    QList<QStringList> printed;
    ListReportPreview::setPresenter([&](const ListReport& report) { printed = report.rows(); });
    int step = 0;
    // At the first question Print runs and then Clear Card clears card 1, both while Get Data
    // waits.
    desk.whenever([&] { return step == 0 && desk.questionsSeen == 1; },
                  [&] {
                      step = 1;
                      QTest::mouseClick(s->Button3, Qt::LeftButton);
                      QTest::mouseClick(s->Button6, Qt::LeftButton);
                  });
    // Card 1 cleared: the operator lays card 2, and card 3 after the next question.
    desk.whenever(
        [&] {
            return step == 1 && s->StatusBar1->panelText(0) == clearedText({210, 0});
        },
        [&] {
            step = 2;
            // Card 3 is queued before card 2 is placed, so the constructor's watcher lays card 3
            // at the next question.
            desk.nextCards = {set.cards[2]};
            desk.engine.placeCard(set.cards[1]);
        });
    s->Button1Click();
    ListReportPreview::setPresenter({});

    QCOMPARE(step, 2);
    // The list printed during the wait already held all 40 records, since they lie on card 1.
    QCOMPARE(printed.size(), 40); // all on the first card
    QCOMPARE(s->lastResult().code, Code::FinalBlockEmpty);
    // The card lying at the end is card 3, shown by its block 1.
    QCOMPARE(desk.engine.card()->rawBlock(1), set.cards[2].rawBlock(1));
    QVERIFY(s->Button6->isEnabled());
}

void TestCollectionScreens::printRefusesAnEmptyList()
{
    ScreensDesk desk;
    // Each screen is closed before the next command so open returns the new one, and the message
    // record and questionsSeen are reset together.
    for (const char* command : {"GetData1", "N18"}) {
        DataCardScreen* s = desk.open(command);
        MessageBox::resetRecord();
        desk.questionsSeen = 0;
        QTest::mouseClick(s->Button3, Qt::LeftButton);
        QCOMPARE(MessageBox::lastText(), cfg::texts().state(RecordText::NothingToPrint));
        s->close();
    }
}

void TestCollectionScreens::clearCardButton()
{
    ScreensDesk desk;
    const auto set = desk.write(RecordsDesk::lockContents(0, someRecords(5)));
    desk.engine.placeCard(set.cards[0]);
    DataCardScreen* s = desk.open("N17");
    // Clearing card 1 reports the card cleared and leaves block 24 as sixteen 0xFF bytes.
    QTest::mouseClick(s->Button6, Qt::LeftButton);
    QCOMPARE(s->StatusBar1->panelText(0), cfg::texts().state(RecordText::CardCleared));
    QCOMPARE(desk.engine.card()->rawBlock(24), QByteArray(16, char(0xFF)));
    // A card that leaves during the clearing: the status says how many blocks were not cleared.
    desk.engine.placeCard(set.cards[0]);
    // The desk's control command arranges for the card to leave during the next clearing and
    // answers with text starting "ok".
    QVERIFY(desk.control(QStringLiteral("fault pull-after at 30")).startsWith(QLatin1String("ok")));
    QTest::mouseClick(s->Button6, Qt::LeftButton);
    QVERIFY(s->StatusBar1->panelText(0).startsWith(cfg::texts().state(RecordText::BlocksNotCleared)));
    // After a clearing that was cut short, Get Data stays enabled.
    QVERIFY(s->Button1->isEnabled());
}

// The lock screen fills tmp_unlock_log and the patrol screen fills unlock_log; each row checks
// that closing empties only its own table.
void TestCollectionScreens::closingEmptiesTheTable_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("untouched");
    QTest::newRow("lock") << QStringLiteral("N19") << QStringLiteral("tmp_unlock_log")
                          << QStringLiteral("unlock_log");
    QTest::newRow("patrol") << QStringLiteral("N18") << QStringLiteral("unlock_log")
                            << QStringLiteral("tmp_unlock_log");
}

void TestCollectionScreens::closingEmptiesTheTable()
{
    QFETCH(QString, command);
    QFETCH(QString, table);
    QFETCH(QString, untouched);
    ScreensDesk desk;
    QList<Opening> written = someRecords(30);
    // A patrol-kind record is added so that the patrol screen also collects at least one row from
    // the same set.
    written.append(Opening::at(kPatrolKindByte, 5, RecordsDesk::at(2024, 5, 6, 3, 0)));
    desk.layOut(desk.write(RecordsDesk::lockContents(0, written)));
    DataCardScreen* s = desk.open(command.toLatin1().constData());
    s->Button1Click();
    QVERIFY(desk.count(table) > 0);
    // One row is put in the other table so that closing can be shown to leave it alone.
    desk.exec(QStringLiteral("insert into %1(card_no) values(1)").arg(untouched));
    s->close();
    QCOMPARE(desk.count(table), 0);
    QCOMPARE(desk.count(untouched), 1);
    // The grid's model is empty once the screen has closed.
    QCOMPARE(s->DBGrid1->model()->rowCount(), 0);
}

QTEST_MAIN(TestCollectionScreens)
#include "TestCollectionScreens.moc"
