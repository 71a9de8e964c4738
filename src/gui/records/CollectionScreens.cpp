/*
 * Runs one collection screen per variant. On show it holds the console, opens the encoder port and
 * the room list, and prepares the encoder. Get Data hands a Desk to Collect, which calls back into
 * the screen for the lock fields, status, progress and operator requests while it runs. Buttons
 * pressed during a collection only set flags, and the Desk's waitRequest reads them between waits.
 * Close is refused until the collection ends. On close, FormClose empties the collected table if
 * rooms were listed, restores the encoder, closes the port and releases the console.
 */
#include "gui/records/CollectionScreens.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DataSet.h"
#include "datastore/OpeningRecordStore.h"
#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"
#include "frontdesk/CardWork.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/GridColumns.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"
#include "gui/records/OpeningRecordReports.h"
#include "gui/records/RecordScreens.h"
#include "platform/WallClock.h"
#include "records/CollectionTexts.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

using ReadingScreens::named;
using namespace DataCards;

namespace {

const TextTables& T()
{
    return cfg::texts();
}

// This is the starting width of status panel 0, which widens past it only for longer texts.
constexpr int kStatusPanelWidth = 402;

} // namespace

// The screen's widgets as the collection sees them.
class DataCardScreen::Desk final : public CollectionDesk
{
public:
    explicit Desk(DataCardScreen& screen) : m_screen(screen) {}

    // Only a Yes answer lets the collection go on to the next card; any other result returns
    // false.
    bool confirmNextCard(int, const QString& title, const QString& text) override
    {
        return MessageBox::question(&m_screen, text, title) == QMessageBox::Yes;
    }
    void waitingForCard(int, bool waiting) override
    {
        // Button6Click and Button3Click read this flag to decide whether a click during a
        // collection is queued as a request; outside a wait, such clicks are dropped.
        m_screen.m_waitingForCard = waiting;
        // While the next card is awaited the operator may clear the card still lying there, or
        // print what was read so far.
        m_screen.Button3->setEnabled(waiting);
        m_screen.Button6->setEnabled(waiting);
    }
    WaitRequest waitRequest() override
    {
        // Requests are served in the order print, quit, clear. std::exchange resets each one-shot
        // flag as it is read, so a click is acted on once. m_quitFlag is not reset here, so every
        // later wait also returns Quit until FormShow sets it back to 1.
        if (std::exchange(m_screen.m_printRequested, false))
            m_screen.print();
        if (m_screen.m_quitFlag == 2)
            return WaitRequest::Quit;
        if (std::exchange(m_screen.m_clearRequested, false)) {
            // The clearing text goes up before ClearCard is handed back to the collection;
            // clearedWhileWaiting later writes the result into the same panel.
            m_screen.StatusBar1->setPanelText(0, clearingText());
            return WaitRequest::ClearCard;
        }
        return WaitRequest::KeepWaiting;
    }
    void clearedWhileWaiting(const ClearResult& result) override
    {
        m_screen.StatusBar1->setPanelText(0, clearedText(result));
    }
    void cardAway(int card, bool away) override
    {
        // When the card is back (away false), panel 0 is blanked, which also shrinks it to its
        // starting width.
        m_screen.StatusBar1->setPanelText(0, away ? cardAwayText(card) : QString());
    }
    void otherCardLaid(int card, const QByteArray& uid) override
    {
        m_screen.StatusBar1->setPanelText(0, otherCardText(card, uid));
    }
    void showStatus(const QString& text) override { m_screen.StatusBar1->setPanelText(0, text); }
    void showProgress(int position, int maximum) override
    {
        m_screen.ProgressBar1->setMaximum(maximum);
        // The value is capped at the maximum because QProgressBar ignores a value outside its
        // range, so a position past the end still shows a full bar.
        m_screen.ProgressBar1->setValue(std::min(position, maximum));
    }
    QString roomBox() const override { return m_screen.Edit1->text(); }
    void setRoomBox(const QString& roomNo) override { m_screen.Edit1->setText(roomNo); }
    QDateTime lockTime() const override
    {
        // The lock time joins the date picker's date with the time picker's time through
        // WallClock::at.
        return WallClock::at(m_screen.DateTimePicker1->date(), m_screen.DateTimePicker2->time());
    }
    void setLockTime(const QDateTime& when) override
    {
        m_screen.DateTimePicker1->setDate(when.date());
        m_screen.DateTimePicker2->setTime(when.time());
    }
    void recordStored(const OpeningRecord&) override
    {
        // The grid scrolls only when it has a model with rows, keeping its last row in view.
        if (QAbstractItemModel* model = m_screen.DBGrid1->model(); model && model->rowCount() > 0)
            m_screen.DBGrid1->scrollToBottom();
    }

private:
    DataCardScreen& m_screen;
};

DataCardScreen::DataCardScreen(Tform_main& console, Screen variant, const char* objectName)
    : QWidget(&console, Qt::Window), m_console(console), m_variant(variant),
      m_desk(std::make_unique<Desk>(*this))
{
    // The layout is built before the connects below, which need the buttons it creates. Close goes
    // through QWidget::close so that closeEvent can refuse it during a collection.
    setObjectName(QLatin1String(objectName));
    buildLayout();
    connect(Button1, &QPushButton::clicked, this, &DataCardScreen::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &DataCardScreen::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &QWidget::close);
    connect(Button5, &QPushButton::clicked, this, &DataCardScreen::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &DataCardScreen::Button6Click);
    ReadingScreens::closeOnEscape(this);
}

DataCardScreen::~DataCardScreen() = default;

DataSet& DataCardScreen::records() const
{
    // The patrol screen works on Q_xgk; the lock-opening and access-control screens share
    // Q_tmp_log.
    return m_variant == Screen::Patrol ? DataM().Q_xgk : DataM().Q_tmp_log;
}

void DataCardScreen::buildLayout()
{
    Label1 = named<QLabel>(this, "Label1");
    Label2 = named<QLabel>(this, "Label2");
    Edit1 = named<QLineEdit>(this, "Edit1");
    Edit1->setMaxLength(ColumnWidth::kRoomNo);
    DateTimePicker1 = named<QDateEdit>(this, "DateTimePicker1");
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker2 = named<QTimeEdit>(this, "DateTimePicker2");
    DateTimePicker2->setDisplayFormat(QStringLiteral("HH:mm:ss"));

    PageControl1 = named<QTabWidget>(this, "PageControl1");
    DBGrid1 = new QTableView;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    setUpRecordGrid(DBGrid1);
    // The grid is created without a parent; addTab reparents it into the tab widget.
    PageControl1->addTab(DBGrid1, QString());

    Button1 = named<QPushButton>(this, "Button1");
    Button2 = named<QPushButton>(this, "Button2");
    Button2->hide();
    Button3 = named<QPushButton>(this, "Button3");
    Button4 = named<QPushButton>(this, "Button4");
    Button5 = named<QPushButton>(this, "Button5");
    Button6 = named<QPushButton>(this, "Button6");

    StatusBar1 = new StatusPanels({kStatusPanelWidth, 0}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // Only panel 0 carries text. Panel 1 is hidden, and the progress bar added below takes the
    // spare width with stretch 1.
    if (auto* spare = StatusBar1->findChild<QLabel*>(QStringLiteral("panel1")))
        spare->hide();
    ProgressBar1 = new QProgressBar(StatusBar1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMaximumHeight(15);
    // This range is only a start: the Desk and runClearCard reset the maximum on every progress
    // report.
    ProgressBar1->setRange(0, 192);
    StatusBar1->addWidget(ProgressBar1, 1);

    auto* lock = new QGridLayout;
    lock->addWidget(Label1, 0, 0);
    lock->addWidget(Edit1, 0, 1);
    lock->addWidget(Label2, 0, 2);
    lock->addWidget(DateTimePicker1, 0, 3);
    lock->addWidget(DateTimePicker2, 0, 4);
    lock->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    // The on-screen order is Get Data, Stop Waiting, Clear Card, Print, Close, which is not the
    // member numbering. Button2 stays out of the row.
    for (QPushButton* b : {Button1, Button5, Button6, Button3, Button4}) {
        b->setMinimumWidth(110);
        buttons->addWidget(b);
    }
    buttons->addStretch();

    auto* page = new QVBoxLayout(this);
    page->addLayout(lock);
    page->addWidget(PageControl1, 1);
    page->addLayout(buttons);
    page->addWidget(StatusBar1);
    page->setContentsMargins(10, 10, 10, 0);
    resize(820, 520);
}

void DataCardScreen::setCaptions()
{
    // Captions are set on every opening from FormShow, so the texts in effect at that moment
    // apply.
    const bool lockScreen = m_variant == Screen::LockOpening;
    setWindowTitle(m_variant == Screen::LockOpening     ? T().form(RecordText::CollectionScreen)
                   : m_variant == Screen::AccessControl ? T().label(RecordText::AccessControlScreen)
                                                        : T().label(RecordText::PatrolScreen));
    PageControl1->setTabText(0, lockScreen ? T().menu(RecordText::RecordTab)
                                           : T().label(RecordText::CurrentRecords));
    Label1->setText(T().label(RecordText::RoomOfLock));
    Label2->setText(T().label(RecordText::LockTime));
    Button1->setText(T().button(RecordText::GetData));
    Button3->setText(T().button(RecordText::Print));
    Button4->setText(T().button(lockScreen ? RecordText::Close : RecordText::CloseCollection));
    Button5->setText(T().button(RecordText::StopWaiting));
    Button6->setText(T().button(RecordText::ClearCard));
    Button2->setText(T().label(RecordText::SaveRecords));
    // Every caption whole, in either language.
    for (QPushButton* b : {Button1, Button5, Button6, Button3, Button4})
        b->setMinimumWidth(std::max(110, b->sizeHint().width()));
    // Only the last column's header differs between variants: patrol time on the patrol screen,
    // opening time otherwise.
    const QString opened =
        T().label(m_variant == Screen::Patrol ? RecordText::ColumnPatrolTime : RecordText::ColumnOpened);
    // Each pair links a field of the variant's records() set to its header. Here get_time comes
    // before unlock_time, unlike in the printed report.
    showColumns(DBGrid1, &records(),
                {{QStringLiteral("card_type"), T().label(RecordText::ColumnCardType)},
                 {QStringLiteral("card_no"), T().label(RecordText::ColumnCardNo)},
                 {QStringLiteral("room_no"), T().label(RecordText::ColumnRoomNo)},
                 {QStringLiteral("get_time"), T().label(RecordText::ColumnLockTime)},
                 {QStringLiteral("unlock_time"), opened}});
}

void DataCardScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only shows caused by the program run FormShow. Spontaneous ones from the window system, such
    // as restoring a minimised window, do not.
    if (!event->spontaneous())
        FormShow();
}

void DataCardScreen::closeEvent(QCloseEvent* event)
{
    if (m_collecting) {
        // A collection runs inside Get Data; the window closes once it has ended.
        event->ignore();
        return;
    }
    // FormClose runs before the base handler accepts the close, so the encoder and console are
    // released while the window still exists.
    FormClose();
    QWidget::closeEvent(event);
}

void DataCardScreen::FormShow()
{
    // The console's batch queue waits too: it would write guest cards with the factory keys loaded.
    m_console.HoldForScreen(this, true, true);
    setCaptions();
    StatusBar1->clearPanels();
    ProgressBar1->setValue(0);
    // m_roomsListed becomes true only when the room list opens with rows. With an empty list, Get
    // Data's enabled state and the quit flag stay as they were, and FormClose later skips emptying
    // the collected table.
    m_roomsListed = false;
    try {
        ReadingScreens::openEncoderPort();
        DataM().OpenRoomList();
        m_roomsListed = !DataM().Q_room.isEmpty();
        if (!m_roomsListed)
            return;
        Edit1->clear();
        Button1->setEnabled(true);
        // Each opening with rooms resets the quit flag, so a Stop Waiting from the previous visit
        // does not end the next collection.
        m_quitFlag = 1;
        PrepareEncoder(TForm_Com::instance());
    } catch (const std::exception&) {
        // Opening goes on without the encoder or the lists; Get Data reports what is missing.
    }
}

void DataCardScreen::setIdleButtons(bool idle)
{
    for (QPushButton* b : {Button1, Button3, Button4, Button6})
        b->setEnabled(idle);
}

void DataCardScreen::Button1Click()
{
    const CardWork work(m_console.cards());
    // CardWork claims the console's card access for this scope. Without it, or while a collection
    // already runs, the click does nothing.
    if (!work.acquired() || m_collecting)
        return;
    // Buttons 1, 3, 4 and 6 go idle before m_collecting is set. Stop Waiting stays enabled
    // throughout, and waitingForCard re-enables Print and Clear Card only during waits.
    setIdleButtons(false);
    m_collecting = true;
    // Collect runs to the end inside this call and takes cardReturnSeconds from the system ini.
    // Meanwhile it updates the screen through m_desk.
    m_lastResult = Collect(TForm_Com::instance(), DataM(), *m_desk,
                           Request{m_variant, cardReturnSeconds(cfg::sysIni())});
    m_collecting = false;
    ProgressBar1->setValue(0);
    setIdleButtons(true);
    showEnding(m_lastResult);
}

void DataCardScreen::showEnding(const Result& result)
{
    // SeriesNotCollected ends without any text; other codes go to a warning box or to panel 0, as
    // result.inMessageBox says.
    if (result.code == Code::SeriesNotCollected)
        return;
    if (result.inMessageBox)
        MessageBox::warning(this, result.text);
    else
        StatusBar1->setPanelText(0, result.text);
}

void DataCardScreen::Button5Click()
{
    // This only sets the flag: the running collection sees it at its next waitRequest and gets
    // Quit.
    m_quitFlag = 2;
}

void DataCardScreen::Button6Click()
{
    if (m_collecting) {
        // The collection clears the card between its probes for the next card.
        if (m_waitingForCard)
            m_clearRequested = true;
        // A click during a collection but outside a wait is dropped, not queued.
        return;
    }
    const CardWork work(m_console.cards());
    if (!work.acquired())
        return;
    // Clear Card, Close and Get Data are disabled while the card is cleared. Afterwards all five
    // shown buttons, Stop Waiting included, are enabled.
    for (QPushButton* b : {Button6, Button4, Button1})
        b->setEnabled(false);
    runClearCard();
    for (QPushButton* b : {Button5, Button6, Button3, Button4, Button1})
        b->setEnabled(true);
}

void DataCardScreen::runClearCard()
{
    StatusBar1->setPanelText(0, clearingText());
    try {
        // Each progress report resets the bar's maximum, so ClearCard sets the scale; the position
        // is capped at it.
        const ClearResult result = ClearCard(TForm_Com::instance(), [this](int position, int maximum) {
            ProgressBar1->setMaximum(maximum);
            ProgressBar1->setValue(std::min(position, maximum));
        });
        StatusBar1->setPanelText(0, clearedText(result));
    } catch (const std::exception& e) {
        // A failure's message replaces the clearing text in panel 0; the bar is reset to 0 either
        // way.
        StatusBar1->setPanelText(0, QString::fromUtf8(e.what()));
    }
    ProgressBar1->setValue(0);
}

void DataCardScreen::Button3Click()
{
    if (m_collecting) {
        // As with Clear Card, a print during a collection is queued only while a card is awaited;
        // waitRequest then prints from inside the collection.
        if (m_waitingForCard)
            m_printRequested = true;
        return;
    }
    print();
}

void DataCardScreen::print()
{
    try {
        DataSet& rows = records();
        // The variant's print query is opened before the emptiness check, which looks at the same
        // set records() returns.
        if (m_variant == Screen::Patrol)
            OpeningRecordStore::OpenPatrolLogForPrint(DataM());
        else
            OpeningRecordStore::OpenTmpLogForPrint(DataM());
        if (rows.isEmpty()) {
            MessageBox::information(this, nothingToPrintText());
            return;
        }
        const OpeningRecordReports::Kind kind = m_variant == Screen::Patrol
                                                    ? OpeningRecordReports::Kind::Patrol
                                                    : OpeningRecordReports::Kind::Collected;
        OpeningRecordReports::preview(kind, rows, this);
    } catch (const std::exception&) {
        // Any exception from opening or previewing ends in the same warning text; e.what() is not
        // shown.
        MessageBox::warning(this, printFailedText());
    }
}

void DataCardScreen::FormClose()
{
    try {
        // The collected table is emptied only when FormShow listed rooms. A throw from any step in
        // this block skips the steps after it.
        if (m_roomsListed)
            EmptyCollectedTable(DataM(), m_variant);
        records().requery();
        RestoreEncoder(TForm_Com::instance());
    } catch (const std::exception&) {
        // the console is enabled again whatever failed here
    }
    // Closing the port and releasing the console sit outside the try, so they run even if the
    // steps above threw.
    ReadingScreens::closeEncoderPort();
    ReadingScreens::releaseConsole(m_console);
}

// The three screens differ only in variant and object name.
TForm_getdata::TForm_getdata(Tform_main& console)
    : DataCardScreen(console, Screen::LockOpening, "Form_getdata")
{}

TForm_getmj::TForm_getmj(Tform_main& console) : DataCardScreen(console, Screen::AccessControl, "Form_getmj")
{}

TForm_getxgk::TForm_getxgk(Tform_main& console) : DataCardScreen(console, Screen::Patrol, "Form_getxgk") {}
