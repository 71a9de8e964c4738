// The check-in panel of the console: issuing a card (one, or a queue of rooms), reading the
// card on the encoder into the panel, and cancelling it. The card work itself is the core's
// (Checkin, CardReading); the panel gathers the fields and shows what happened.

#include "card/CardOps.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"
#include "frontdesk/CardWork.h"
#include "frontdesk/ExceptTables.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/TForm_isslock.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>

Q_LOGGING_CATEGORY(lcPanel, "tolvane.console", QtInfoMsg)

namespace {

// Fetches the text tables at each call, so texts reloaded by setup are used.
const TextTables& T()
{
    return cfg::texts();
}

void closePort()
{
    TForm_Com::instance().close();
}

} // namespace

// The issue, cancel and read buttons are switched together, so no second card operation can start
// from the panel while one runs.
void Tform_main::setCheckinButtonsEnabled(bool enabled)
{
    for (QPushButton* b : {B_ok, B_cancel, BitBtn2})
        b->setEnabled(enabled);
}

void Tform_main::showUnexpectedError(const std::exception& e)
{
    // What the application's default handler would show; the desk stays usable. The status bar
    // no longer tells of the operation before.
    const QString text = QString::fromUtf8(e.what());
    StatusBar1->setPanelText(4, text);
    MessageBox::error(this, text);
}

// Row k of CheckListBox1 gives entry k of the array, so the list needs at least eight rows.
std::array<bool, 8> Tform_main::doorOptions() const
{
    std::array<bool, 8> options{};
    for (int k = 0; k < 8; ++k)
        options[static_cast<size_t>(k)] = CheckListBox1->item(k)->checkState() == Qt::Checked;
    return options;
}

// A row is checked only when the byte has exactly that one bit set: 0x04 checks row 2 and shows
// the label DoorOption1 + 2, while 0x06 checks nothing. The label is visible for any nonzero byte,
// and blank when no single bit matched.
void Tform_main::setDoorOptionsFromByte(quint8 door)
{
    Label2->clear();
    Label2->setVisible(door != 0);
    for (int k = 0; k < 8; ++k) {
        const bool only = door == (1 << k);
        CheckListBox1->item(k)->setCheckState(only ? Qt::Checked : Qt::Unchecked);
        if (only)
            Label2->setText(T().label(Label::DoorOption1 + k));
    }
}

// --- stay fields -----------------------------------------------------------------------------

void Tform_main::connectStayFields()
{
    // textEdited fires only on typing, so setText calls in the panel never move the date. Text
    // that is not a number gives 0 nights, which means today. The blocker stops the date edit from
    // reacting to this change.
    connect(T_day_num, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.isEmpty())
            return;
        const QSignalBlocker block(T_out_date);
        T_out_date->setDate(Clock::instance().now().date().addDays(text.toInt()));
    });
    // Only a date picked in the drop-down calendar moves the check-out time: passing through the
    // field (Tab, Enter, a click elsewhere) leaves the time the operator set.
    auto calendarClosed = [this](const QDate& picked) {
        const QDateTime now = Clock::instance().now();
        // The absolute difference is shown, so a past date still gives a positive count. On a
        // same-day pick the time moves one hour ahead, for example 14:20:05 becomes 15:20:05; in
        // the 23 o'clock hour the hour wraps to 1.
        const qint64 days = std::abs(now.date().daysTo(picked));
        T_day_num->setText(QString::number(days));
        if (days == 0) {
            int hour = now.time().hour() + 1;
            if (hour == 24)
                hour = 1;
            T_out_time->setTime(QTime(hour, now.time().minute(), now.time().second()));
        }
    };
    // A click and an activation (Enter or double click) both count as a pick. Running the handler
    // twice for one pick gives the same result.
    connect(T_out_date->calendarWidget(), &QCalendarWidget::clicked, this, calendarClosed);
    connect(T_out_date->calendarWidget(), &QCalendarWidget::activated, this, calendarClosed);
}

QDateTime Tform_main::checkoutFromFields() const
{
    return WallClock::at(T_out_date->date(), T_out_time->time());
}

// --- issue ------------------------------------------------------------------------------------

void Tform_main::showWaitingWindow()
{
    // The window is created once and reused. Opening it holds the console for it; closing it by
    // the operator releases the console and re-enables the buttons.
    if (!m_waiting) {
        m_waiting = new TForm_isslock(this); // owned by the console
        connect(m_waiting, &TForm_isslock::opened, this, [this] { HoldForScreen(m_waiting, true, true); });
        connect(m_waiting, &TForm_isslock::closedByOperator, this, [this] {
            ReleaseFromScreen();
            setCheckinButtonsEnabled(true);
        });
    }
    m_waiting->show();
}

void Tform_main::closeWaitingWindow()
{
    // Checked for existence and visibility, so batch issues and repeated failures can call this at
    // any time.
    if (m_waiting && m_waiting->isVisible())
        m_waiting->close();
}

// IssueGuestCard reuses this request for batch cards and only changes the caller.
Checkin::Request Tform_main::panelRequest() const
{
    Checkin::Request request;
    request.caller = Checkin::Caller::Panel;
    request.room = T_room_no->text();
    request.checkin = WallClock::at(T_in_date->date(), T_in_time->time());
    request.checkout = checkoutFromFields();
    request.nightsWhenCheckoutPassed = T_day_num->text().toInt();
    request.lostCard = C_loss->isChecked();
    request.doorByte = Checkin::DoorByte(doorOptions());
    return request;
}

void Tform_main::resetPanelAfterIssue()
{
    // The stay stays as the card was written (the operator sees what the guest holds); the
    // one-card options are cleared for the next guest.
    C_loss->setChecked(false);
    for (int k = 0; k < 8; ++k)
        CheckListBox1->item(k)->setCheckState(Qt::Unchecked);
    SetQueuePaneOpen(false);
}

void Tform_main::showWrittenStay(const TCard& card)
{
    T_out_date->setDate(card.end.date());
    T_out_time->setTime(card.end.time());
    T_day_num->setText(QString::number(std::max<qint64>(0, card.start.date().daysTo(card.end.date()))));
}

void Tform_main::followKeyRequest(bool Tform_main::*waiting, void (Tform_main::*click)())
{
    // A second click while the desk's own card work runs is dropped, as the desk's own commands
    // never overlap.
    EncoderLease& lease = m_cards.com().lease();
    // When the lease is held by anything other than the key interface, the click is dropped.
    // Otherwise it is parked and the same handler runs again once the lease is free. The QPointer
    // drops that replay if the console is gone, and the flag is cleared first so the replay can
    // park again.
    if (lease.holder() != EncoderLease::Holder::KeyInterface || this->*waiting)
        return;
    this->*waiting = true;
    lease.whenFree([console = QPointer<Tform_main>(this), waiting, click] {
        if (!console)
            return;
        console.data()->*waiting = false;
        (console.data()->*click)();
    });
}

void Tform_main::B_okClick()
{
    // The CardWork object lives until the handler returns. If it did not acquire the card work,
    // the click is handed to followKeyRequest.
    const CardWork work(m_cards);
    if (!work.acquired()) {
        followKeyRequest(&Tform_main::m_checkinWaiting, &Tform_main::B_okClick);
        return;
    }
    try {
        // A false answer returns before any button or timer changes.
        if (!ReadingScreens::confirmCheckin(this, DataM(), cfg::sys().drts == 1, panelRequest()))
            return;
    } catch (const std::exception& e) {
        showUnexpectedError(e);
        return;
    }
    // With rooms queued in ListBox1 the click starts the batch; with an empty queue one card is
    // written at once, behind the waiting window.
    const bool batch = ListBox1->count() > 0;
    if (!batch)
        showWaitingWindow();
    setCheckinButtonsEnabled(false);
    Delay(50);
    Timer3.stop();
    try {
        if (batch) {
            // The batch starts when a usable card lies on the encoder; its timer writes each card
            // laid down for the next queued room.
            m_probe = Checkin::ProbeCard(m_cards, Checkin::Caller::Panel);
            if (m_probe.except != 0) {
                closePort();
                StatusBar1->setPanelText(4, T().except(m_probe.except));
                MessageBox::warning(this, T().except(m_probe.except));
            } else {
                Timer2.start();
                // The first queued room goes into the room field because IssueGuestCard reads the
                // room from panelRequest.
                ListBox1->setCurrentRow(0);
                T_room_no->setText(ListBox1->item(0)->text());
            }
        } else if (IssueGuestCard()) {
            resetPanelAfterIssue();
        }
    } catch (const std::exception& e) {
        closePort();
        closeWaitingWindow();
        showUnexpectedError(e);
    }
    // The buttons come back even while a batch runs; Timer2Timer disables them around each card.
    setCheckinButtonsEnabled(true);
    Timer3.start();
}

void Tform_main::showIssueFailure(const Checkin::Result& result)
{
    closePort();
    // The waiting panel asks to keep the card on the encoder: it goes before the message shows.
    closeWaitingWindow();
    StatusBar1->setPanelText(4, T().except(result.except));
    MessageBox::warning(this, T().except(result.except));
}

void Tform_main::showCardWithoutRecord(const Checkin::Result& result)
{
    StatusBar1->setPanelText(4, T().except(Except::CardWithoutRecord));
    MessageBox::error(this, Checkin::CardWithoutRecordText(T(), result));
}

// A probe passed in from the batch timer marks the request as a batch request. The result is true
// whenever the card was written, even if its record was not stored. The waiting window closes only
// when no rooms remain queued.
bool Tform_main::IssueGuestCard(const std::optional<Checkin::Probe>& probed)
{
    Checkin::Request request = panelRequest();
    request.probed = probed;
    if (probed)
        request.caller = Checkin::Caller::Batch;
    const Checkin::Result result = Checkin::CheckIn(m_cards, DataM(), request);
    m_probe = result.probe;
    if (!result.written) {
        showIssueFailure(result);
        return false;
    }
    showWrittenStay(result.card);
    RefreshConsole();
    if (ListBox1->count() == 0)
        closeWaitingWindow();
    StatusBar1->setPanelText(4, T().state(State::GuestCardIssued));
    if (!result.recordStored)
        showCardWithoutRecord(result);
    return true;
}

// One tick of the batch: probe the encoder and, for a new card in state 7 or 9, write it for the
// first queued room and drop that room. The last written serial stops a card left lying on the
// encoder from being written twice. For example, after serial 123 is written, a tick that finds
// 123 again waits for the next card.
void Tform_main::Timer2Timer()
{
    const CardWork work(m_cards);
    if (!work.acquired())
        return; // another card operation runs; the queue waits for the next tick
    Timer2.stop();
    Delay(50);
    try {
        const Checkin::Probe probe = Checkin::ProbeCard(m_cards, Checkin::Caller::Batch);
        m_probe = probe;
        if (probe.except != 0) {
            // No card yet, or a card that cannot be used: the queue keeps polling.
            closePort();
            setCheckinButtonsEnabled(true);
            Timer2.start();
            StatusBar1->setPanelText(4, T().except(probe.except));
            return;
        }
        setCheckinButtonsEnabled(false);
        Delay(50);
        const bool newCard = !m_lastBatchSerial || *m_lastBatchSerial != probe.card.serial;
        if (newCard && (probe.state == 7 || probe.state == 9) && ListBox1->count() > 0) {
            ListBox1->setCurrentRow(0);
            T_room_no->setText(ListBox1->item(0)->text());
            IssueGuestCard(probe);
            delete ListBox1->takeItem(0); // a failed issue still leaves the queue
            m_lastBatchSerial = probe.card.serial;
            if (ListBox1->count() == 0) {
                Timer2.stop();
                SetQueuePaneOpen(false);
            }
        }
    } catch (const std::exception& e) {
        closePort();
        StatusBar1->setPanelText(4, QString::fromUtf8(e.what()));
    }
    // Polling goes on while rooms remain, even after an exception; once the queue is empty the
    // timer stays stopped.
    if (ListBox1->count() > 0)
        Timer2.start();
    setCheckinButtonsEnabled(true);
}

// --- read -------------------------------------------------------------------------------------

void Tform_main::BitBtn2Click()
{
    // A thrown error during the read becomes EncoderNotAnswering and is logged, so it takes the
    // same path as a refused read.
    const CardWork work(m_cards);
    if (!work.acquired()) {
        followKeyRequest(&Tform_main::m_readWaiting, &Tform_main::BitBtn2Click);
        return;
    }
    Timer3.stop();
    setCheckinButtonsEnabled(false);
    Delay(50);
    CardReading::GuestReading reading;
    try {
        reading = CardReading::ReadGuestCard(m_cards, DataM(),
                                             {CardReading::Port::OwnPort, &ExceptTables::kGuestRead, false});
    } catch (const std::exception& e) {
        reading.except = Except::EncoderNotAnswering;
        qCWarning(lcPanel) << "Reading the card failed:" << e.what();
    }
    Delay(50);
    m_probe.result = reading.result;
    m_probe.card = reading.card;
    // The probe state becomes 8 for a card that is not a guest card and 9 for a good read; any
    // other failure keeps the earlier state.
    m_probe.state = reading.except == Except::NotAGuestCard ? 8 : (reading.except == 0 ? 9 : m_probe.state);
    if (reading.except != 0) {
        closePort();
        Timer3.start();
        setCheckinButtonsEnabled(true);
        // A failed read clears the panel only when it shows a card read before, and then forgets
        // that card's image.
        if (!m_readImage.isEmpty()) {
            ResetCheckinPanel();
            m_readImage.clear();
        }
        StatusBar1->setPanelText(4, reading.except == Except::NotAGuestCard ? reading.kindName()
                                                                            : T().except(reading.except));
        return;
    }
    try {
        showReadCardInPanel(reading);
    } catch (const std::exception&) {
        // the panel keeps what it could fill
    }
    setCheckinButtonsEnabled(true);
    Timer3.start();
}

// The building is selected only if the selector lists it. The room map is then rebuilt and the
// room selected both in the map and in Q_setroom. The card's hex content is kept in m_readImage,
// which later tells a failed read to clear the panel.
void Tform_main::showReadCardInPanel(const CardReading::GuestReading& reading)
{
    const TCard& card = reading.card;
    T_room_no->setText(card.roomNo);
    T_day_num->setText(QString::number(reading.nights()));
    T_out_date->setDate(card.end.date());
    T_out_time->setTime(card.end.time());
    if (reading.record)
        C_loss->setChecked(reading.record->lostCard);
    setDoorOptionsFromByte(card.doorByte);
    const int building = SetBuild->findText(QString::number(card.building));
    if (building >= 0)
        SetBuild->setCurrentIndex(building);
    BuildRoomMap();
    DrawGrid1->selectRoom(T_room_no->text());
    DataM().Q_setroom.locate(QStringLiteral("room_no"), T_room_no->text(), {true, false});
    RefreshConsole();
    StatusBar1->setPanelText(4, card.kindName + u' ' + T().label(Label::CardNumber) + QStringLiteral(" : ") +
                                    QString::number(card.serial));
    m_readImage = card.contentHex;
}

// --- cancel -----------------------------------------------------------------------------------

void Tform_main::B_cancelClick()
{
    // Timer1 is stopped during the cancel and started again only after a successful cancel.
    const CardWork work(m_cards);
    if (!work.acquired()) {
        followKeyRequest(&Tform_main::m_cancelWaiting, &Tform_main::B_cancelClick);
        return;
    }
    setCheckinButtonsEnabled(false);
    Timer3.stop();
    Timer1.stop();
    try {
        const CardReading::CardChange change = CardReading::CancelGuestCard(
            m_cards, DataM(), {CardReading::Port::OwnPort, true, &ExceptTables::kConsoleCancelRead, false});
        if (change.except == 0) {
            RefreshConsole();
            ResetCheckinPanel();
            StatusBar1->setPanelText(4, T().state(State::KeyCardCancelled));
            Timer1.start();
        } else {
            closePort();
            if (change.except == Except::NotAGuestCard) {
                const QString kind = change.before.kindName();
                StatusBar1->setPanelText(4, kind);
                MessageBox::warning(this, T().state(State::KindCannotBeCancelledHere).arg(kind));
            } else {
                StatusBar1->setPanelText(4, T().except(change.except));
                MessageBox::warning(this, T().except(change.except));
            }
        }
    } catch (const std::exception& e) {
        closePort();
        showUnexpectedError(e);
    }
    // The room field is cleared after every outcome, including a failed cancel.
    T_room_no->clear();
    setCheckinButtonsEnabled(true);
    Timer3.start();
}
