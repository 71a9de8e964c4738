/*
 * Writes a chosen date and time onto a clock card lying on the encoder. Once the window is shown,
 * FormShow opens the encoder port, starts a one-second timer and holds the console. On each tick,
 * pollCard reads the card under a CardWork guard, fills in the card number and the time the card
 * carries, and enables the update button only for a clock card. B_updateClick writes the date and
 * time from the two edits, then resumes polling after a pause. Closing undoes FormShow: the port
 * is closed, the console released and the timer stopped.
 */
#include "gui/frontdesk/Tform_update_timecard.h"

#include "card/TCard.h"
#include "config/Eic.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/TDataM.h"
#include "frontdesk/CardReading.h"
#include "frontdesk/CardWork.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimeEdit>
#include <QVBoxLayout>

using ReadingScreens::named;

namespace {

// Short accessor for the configured text tables behind every caption and message here.
const TextTables& T()
{
    return cfg::texts();
}

// Entry 40 is told by the kind of the card that lies there instead.
QString failureText(int exceptEntry, const TCard& card)
{
    return exceptEntry == Except::NotAGuestCard ? card.kindName : T().except(exceptEntry);
}

} // namespace

// The window is parented to the console and stays on top of it; the timer is configured here but
// only started by FormShow, so no card is read before the window is shown.
Tform_update_timecard::Tform_update_timecard(Tform_main& console)
    : QWidget(&console, Qt::Window | Qt::WindowStaysOnTopHint), m_console(console)
{
    setObjectName(QStringLiteral("form_update_timecard"));
    buildLayout();
    Timer1.setObjectName(QStringLiteral("Timer1"));
    // One-second poll of the card on the encoder.
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &Tform_update_timecard::Timer1Timer);
    connect(B_update, &QPushButton::clicked, this, &Tform_update_timecard::B_updateClick);
    connect(B_exit, &QPushButton::clicked, this, &Tform_update_timecard::B_exitClick);
    ReadingScreens::closeOnEscape(this);
}

void Tform_update_timecard::buildLayout()
{
    L_card_no = named<QLabel>(this, "L_card_no");
    L_now = named<QLabel>(this, "L_now");
    L_old_time = named<QLabel>(this, "L_old_time");
    L_new_time = named<QLabel>(this, "L_new_time");
    T_card_no = named<QLineEdit>(this, "T_card_no");
    T_now = named<QLineEdit>(this, "T_now");
    T_old_time = named<QLineEdit>(this, "T_old_time");
    // These fields only display values from the card and the clock; read-only with click focus
    // means Tab moves only between the date and time editors and the buttons.
    for (QLineEdit* e : {T_card_no, T_now, T_old_time}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::ClickFocus);
    }
    T_new_date = named<QDateEdit>(this, "T_new_date");
    T_new_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    T_new_date->setCalendarPopup(true);
    T_new_time = named<QTimeEdit>(this, "T_new_time");
    T_new_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    B_update = named<QPushButton>(this, "B_update");
    B_exit = named<QPushButton>(this, "B_exit");
    // A status bar with a single panel 300 wide; panel 0 carries every message on this form.
    StatusBar1 = new StatusPanels({300}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->addWidget(L_card_no, 0, 0);
    // The read-only fields span both editor columns so they line up with the date and time pair in
    // row 3.
    fields->addWidget(T_card_no, 0, 1, 1, 2);
    fields->addWidget(L_now, 1, 0);
    fields->addWidget(T_now, 1, 1, 1, 2);
    fields->addWidget(L_old_time, 2, 0);
    fields->addWidget(T_old_time, 2, 1, 1, 2);
    fields->addWidget(L_new_time, 3, 0);
    fields->addWidget(T_new_date, 3, 1);
    fields->addWidget(T_new_time, 3, 2);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {B_update, B_exit}) {
        b->setMinimumWidth(110);
        buttons->addWidget(b);
    }
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(10, 10, 10, 0);
    page->addLayout(fields);
    page->addSpacing(6);
    page->addLayout(buttons);
    page->addStretch();
    page->addWidget(StatusBar1);
    resize(420, 220);
}

void Tform_update_timecard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only an application-driven show runs FormShow; a spontaneous show from the window system
    // would otherwise run the whole setup again.
    if (!event->spontaneous())
        FormShow();
}

void Tform_update_timecard::closeEvent(QCloseEvent* event)
{
    // Cleanup runs on every close event, before the base class accepts it.
    FormClose();
    QWidget::closeEvent(event);
}

void Tform_update_timecard::FormShow()
{
    setWindowTitle(T().form(Form::UpdateTimeCard));
    L_card_no->setText(T().label(Label::CardNumber));
    L_now->setText(T().label(Label::CurrentTime));
    L_old_time->setText(T().label(Label::TimeOnCard));
    L_new_time->setText(T().label(Label::TimeToSet));
    B_update->setText(T().button(Button::Update));
    B_exit->setText(T().button(Button::Close));
    // ClearScreen resets the editors to the current time, so each opening starts from now rather
    // than from the last value typed.
    ClearScreen();
    T_new_date->setFocus();
    // A port failure is reported but does not stop the form; the timer still starts and the
    // message stays until a poll overwrites it.
    if (!ReadingScreens::openEncoderPort())
        StatusBar1->setPanelText(0, T().except(Except::PortCannotOpen));
    Timer1.start();
    // The console stays held while this window is open; FormClose releases it.
    ReadingScreens::holdConsole(m_console, this, true);
}

void Tform_update_timecard::ClearScreen()
{
    T_old_time->clear();
    T_card_no->clear();
    B_update->setEnabled(false);
    // A single clock reading feeds both the displayed current time and the default new date and
    // time, so they agree to the second.
    const QDateTime now = Clock::instance().now();
    T_now->setText(CardReading::dateTimeText(now));
    T_new_date->setDate(now.date());
    T_new_time->setTime(now.time());
    // Also clears any earlier message, including a port failure.
    StatusBar1->setPanelText(0, QString());
}

void Tform_update_timecard::Timer1Timer()
{
    // Polls first, then gives m_pendingClick its turn; B_updateClick hands it a retry when the
    // card could not be acquired.
    pollCard();
    m_pendingClick.runAfterPoll(this);
}

void Tform_update_timecard::pollCard()
{
    const CardWork work(m_console.cards());
    // If the card reader is taken by other work, this tick does nothing and the next one tries
    // again.
    if (!work.acquired())
        return;
    try {
        const CardReading::ClockCardReading card = CardReading::ReadClockCard(m_console.cards());
        // A nonzero except means the read failed: the whole screen is reset so no stale card
        // number or time remains, and the update button is disabled.
        if (card.except != 0) {
            ClearScreen();
            StatusBar1->setPanelText(0, failureText(card.except, card.card));
        } else if (card.isClockCard) {
            T_old_time->setText(CardReading::dateTimeText(card.carried()));
            T_card_no->setText(QString::number(card.card.serial));
            StatusBar1->setPanelText(0, QString());
            // This is the only place the update button is turned on, so an update is offered only
            // after a clock card has been read.
            B_update->setEnabled(true);
        } else {
            // Another kind of card: say which, and offer nothing to write onto it.
            T_old_time->clear();
            T_card_no->clear();
            B_update->setEnabled(false);
            StatusBar1->setPanelText(0, card.card.kindName);
        }
    } catch (const std::exception& e) {
        ClearScreen();
        StatusBar1->setPanelText(0, QString::fromUtf8(e.what()));
    }
}

void Tform_update_timecard::B_updateClick()
{
    const CardWork work(m_console.cards());
    // If the reader is busy, the click is stored to be retried after the next poll, and this call
    // returns without writing.
    if (m_pendingClick.deferWhileBusy(work.acquired(), [this] { B_updateClick(); }))
        return;
    StatusBar1->setPanelText(0, QString());
    // Polling stops during the write so that no tick reads the card while it is being written.
    Timer1.stop();
    try {
        // The time to write is the date of T_new_date at the time of T_new_time.
        const CardReading::CardChange update = CardReading::UpdateClockCard(
            m_console.cards(), DataM(), WallClock::at(T_new_date->date(), T_new_time->time()));
        if (update.except != 0) {
            // The timer stays stopped and the button as it is: the operator may press it again.
            StatusBar1->setPanelText(0, cfg::texts().state(State::ClockCardFailed));
            MessageBox::warning(this, failureText(update.except, update.before.card));
            return;
        }
        // After a successful write, polling waits a second; ClearScreen then disables the button,
        // so the card must be read again before another update.
        Delay(1000);
        Timer1.start();
        ClearScreen();
        StatusBar1->setPanelText(0, cfg::texts().state(State::ClockCardUpdated));
    } catch (const std::exception& e) {
        StatusBar1->setPanelText(0, cfg::texts().state(State::ClockCardFailed));
        MessageBox::error(this, QString::fromUtf8(e.what()));
    }
}

void Tform_update_timecard::B_exitClick()
{
    // close() delivers a close event, so the cleanup runs in FormClose.
    close();
}

void Tform_update_timecard::FormClose()
{
    // Undoes FormShow's port, console hold and timer; ClearScreen leaves empty fields for the next
    // opening.
    ReadingScreens::closeEncoderPort();
    ReadingScreens::releaseConsole(m_console);
    Timer1.stop();
    ClearScreen();
}
