/*
 * Implements the guest-card reading window. From FormShow on, Timer1 polls once a second: each
 * tick takes the card lease through CardWork and reads the guest card and its issue record with
 * CardReading::ReadGuestCard. It then either shows the card and enables the action of the current
 * mode, or clears the screen and shows the failure text. The mode comes from the window caption,
 * so the opener must set the title before showing the window. Card changes stop polling and run
 * under the same lease; on success they clear the screen, redraw the console and restart the
 * timer. Clicks that find the encoder busy go to m_pendingClick, which Timer1Timer runs after its
 * poll.
 */
#include "gui/frontdesk/TForm_readcard.h"

#include "card/TCard.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/Records.h"
#include "datastore/TDataM.h"
#include "frontdesk/CardWork.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

using ReadingScreens::named;

namespace {

const TextTables& T()
{
    return cfg::texts();
}

// The exception's what() text, read as UTF-8, for the status panel and the message boxes.
QString errorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

TForm_readcard::TForm_readcard(Tform_main& console) : QWidget(&console, Qt::Window), m_console(console)
{
    setObjectName(QStringLiteral("Form_readcard"));
    buildLayout();
    Timer1.setObjectName(QStringLiteral("Timer1"));
    // One read per second. offerAction and runCardChange stop the timer; afterCardChanged, failed
    // changes and FormShow start it again.
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TForm_readcard::Timer1Timer);
    connect(B_cancel, &QPushButton::clicked, this, &TForm_readcard::B_cancelClick);
    connect(B_chang_room, &QPushButton::clicked, this, &TForm_readcard::B_chang_roomClick);
    connect(B_chang_out, &QPushButton::clicked, this, &TForm_readcard::B_chang_outClick);
    // Enter in the room field confirms the new room, as the button does.
    connect(T_room_no, &QLineEdit::returnPressed, this, [this] {
        // The button is enabled only in room-change mode once a card is shown, so Enter does
        // nothing at any other time.
        if (B_chang_room->isEnabled())
            B_chang_roomClick();
    });
    ReadingScreens::closeOnEscape(this);
    T_room_no->setMaxLength(ColumnWidth::kRoomNo);
}

void TForm_readcard::buildLayout()
{
    L_room_no = named<QLabel>(this, "L_room_no");
    L_in_time = named<QLabel>(this, "L_in_time");
    L_out_time = named<QLabel>(this, "L_out_time");
    L_day_num = named<QLabel>(this, "L_day_num");
    L_name = named<QLabel>(this, "L_name");
    L_id = named<QLabel>(this, "L_id");
    L_memo = named<QLabel>(this, "L_memo");
    T_room_no = named<QLineEdit>(this, "T_room_no");
    T_in_date = named<QDateEdit>(this, "T_in_date");
    T_in_time = named<QTimeEdit>(this, "T_in_time");
    T_out_date = named<QDateEdit>(this, "T_out_date");
    T_out_time = named<QTimeEdit>(this, "T_out_time");
    for (QDateEdit* d : {T_in_date, T_out_date}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    for (QTimeEdit* t : {T_in_time, T_out_time})
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // The start comes from the card and is never edited here, so these fields take neither input
    // nor focus.
    T_in_date->setReadOnly(true);
    T_in_time->setReadOnly(true);
    T_in_date->setFocusPolicy(Qt::NoFocus);
    T_in_time->setFocusPolicy(Qt::NoFocus);
    // Room and check-out are disabled until a mode offers them for editing; they must stay
    // legible meanwhile, as they show the card.
    for (QWidget* w : std::initializer_list<QWidget*>{T_room_no, T_out_date, T_out_time}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Active, QPalette::Text));
        w->setPalette(p);
    }
    T_day_num = named<QLineEdit>(this, "T_day_num");
    C_loss = named<QCheckBox>(this, "C_loss");
    // Shows the record; the operator does not tick it here.
    C_loss->setAttribute(Qt::WA_TransparentForMouseEvents);
    C_loss->setFocusPolicy(Qt::NoFocus);
    T_name = named<QLineEdit>(this, "T_name");
    T_memo = named<QLineEdit>(this, "T_memo");
    T_ID = named<QLineEdit>(this, "T_ID");
    L_record_in = named<QLabel>(this, "L_record_in");
    T_record_in = named<QLineEdit>(this, "T_record_in");
    for (QLineEdit* e : {T_day_num, T_name, T_memo, T_ID, T_record_in}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::ClickFocus); // shown, not typed: Tab goes to what can be changed
    }

    G_operator_info = named<QGroupBox>(this, "G_operator_info");
    L_operator = named<QLabel>(G_operator_info, "L_operator");
    L_pub_time = named<QLabel>(G_operator_info, "L_pub_time");
    T_operator_name = named<QLineEdit>(G_operator_info, "T_operator_name");
    T_pub_time = named<QLineEdit>(G_operator_info, "T_pub_time");
    for (QLineEdit* e : {T_operator_name, T_pub_time}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::ClickFocus);
    }
    auto* who = new QGridLayout(G_operator_info);
    who->addWidget(L_operator, 0, 0);
    who->addWidget(T_operator_name, 0, 1);
    who->addWidget(L_pub_time, 0, 2);
    who->addWidget(T_pub_time, 0, 3);
    who->setColumnStretch(1, 1);
    who->setColumnStretch(3, 1);

    B_chang_room = named<QPushButton>(this, "B_chang_room");
    B_chang_out = named<QPushButton>(this, "B_chang_out");
    B_cancel = named<QPushButton>(this, "B_cancel");
    StatusBar1 = new StatusPanels({100, 100, 10}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->addWidget(L_room_no, 0, 0);
    fields->addWidget(T_room_no, 0, 1);
    fields->addWidget(L_day_num, 0, 2);
    fields->addWidget(T_day_num, 0, 3);
    fields->addWidget(L_in_time, 1, 0);
    fields->addWidget(T_in_date, 1, 1);
    fields->addWidget(T_in_time, 1, 2, 1, 2);
    fields->addWidget(L_record_in, 2, 0);
    fields->addWidget(T_record_in, 2, 1, 1, 3);
    fields->addWidget(L_out_time, 3, 0);
    fields->addWidget(T_out_date, 3, 1);
    fields->addWidget(T_out_time, 3, 2, 1, 2);
    fields->addWidget(L_name, 4, 0);
    fields->addWidget(T_name, 4, 1);
    fields->addWidget(L_id, 4, 2);
    fields->addWidget(T_ID, 4, 3);
    fields->addWidget(L_memo, 5, 0);
    fields->addWidget(T_memo, 5, 1, 1, 3);
    fields->addWidget(C_loss, 6, 1, 1, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {B_chang_room, B_chang_out, B_cancel}) {
        b->setMinimumWidth(120);
        buttons->addWidget(b);
    }
    buttons->addStretch();

    auto* top = new QHBoxLayout;
    top->addLayout(fields, 1);
    top->addSpacing(12);
    top->addLayout(buttons);

    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addWidget(G_operator_info);
    page->addStretch();
    page->addWidget(StatusBar1);
    page->setContentsMargins(10, 10, 10, 0);
    resize(660, 310);
}

CardReading::Mode TForm_readcard::mode() const
{
    // The caption decides the mode: the window's title must be set to one of the mode captions
    // before it is shown, and modeForCaption maps it back.
    return CardReading::modeForCaption(windowTitle());
}

void TForm_readcard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm_readcard::closeEvent(QCloseEvent* event)
{
    // FormClose stops the timer and closes the port before the base class closes the window.
    FormClose();
    QWidget::closeEvent(event);
}

void TForm_readcard::setCaptions()
{
    C_loss->setText(T().label(Label::LostCardReplacement));
    L_room_no->setText(T().label(Label::RoomNumber));
    L_in_time->setText(T().label(Label::CardStart));
    L_record_in->setText(T().label(Label::RecordCheckin));
    L_out_time->setText(T().label(Label::Checkout));
    L_day_num->setText(T().label(Label::Nights));
    L_memo->setText(T().label(Label::Remark));
    L_id->setText(T().label(Label::IdNumber));
    L_name->setText(T().label(Label::GuestName));
    G_operator_info->setTitle(T().label(Label::IssuedBy));
    L_operator->setText(T().label(Label::HolderOrOperatorName));
    L_pub_time->setText(T().label(Label::IssueTime));
    B_cancel->setText(T().button(Button::CancelCard));
    B_chang_room->setText(T().label(Label::ChangeRoom));
    B_chang_out->setText(T().label(Label::ChangeCheckout));
    // Each caption whole, whatever its language.
    for (QPushButton* b : {B_chang_room, B_chang_out, B_cancel})
        b->setMinimumWidth(std::max(120, b->sizeHint().width()));
    // An ID such as a passport number is read at a glance, not scrolled.
    T_ID->setMinimumWidth(T_ID->fontMetrics().horizontalAdvance(QStringLiteral("P1234567890123")) + 12);
}

void TForm_readcard::FormShow()
{
    try {
        DataM().OpenRoomList();
    } catch (const std::exception&) {
        // The room list is only a convenience here; the card and its record come from elsewhere.
    }
    setCaptions();
    showDatesNow();
    // The port result is kept and reported only after ClearScreen, which empties the status bar
    // and would otherwise wipe the message.
    const bool portOpen = ReadingScreens::openEncoderPort();
    ClearScreen();
    if (!portOpen)
        StatusBar1->setPanelText(0, T().except(Except::PortCannotOpen));
    // Polling starts even when the port failed; each tick then reports its own read failure.
    Timer1.start();
    ReadingScreens::holdConsole(m_console, this, true);
    // ClearScreen has just disabled the check-out date; it is enabled again here and stays so
    // until the next ClearScreen.
    T_out_date->setEnabled(true);
}

void TForm_readcard::showDatesNow()
{
    // Both the start and the check-out fields show the present moment while no card is shown.
    const QDateTime now = Clock::instance().now();
    T_in_date->setDate(now.date());
    T_in_time->setTime(now.time());
    T_out_date->setDate(now.date());
    T_out_time->setTime(now.time());
}

void TForm_readcard::ClearScreen()
{
    showDatesNow();
    for (QLineEdit* e :
         {T_memo, T_day_num, T_ID, T_room_no, T_operator_name, T_pub_time, T_name, T_record_in})
        e->clear();
    C_loss->setChecked(false);
    StatusBar1->clearPanels();
    // The editing fields and all three actions are disabled; offerAction enables the one the mode
    // allows once a card has been read.
    for (QWidget* w : std::initializer_list<QWidget*>{T_room_no, T_out_date, T_out_time, B_cancel,
                                                      B_chang_room, B_chang_out})
        w->setEnabled(false);
    // Cleared with the screen; showCard sets it again.
    m_cardShown = false;
}

void TForm_readcard::showCard(const CardReading::GuestReading& reading)
{
    const TCard& card = reading.card;
    // Nights come from the reading, not from the two dates shown below.
    T_day_num->setText(QString::number(reading.nights()));
    T_in_date->setDate(card.start.date());
    T_in_time->setTime(card.start.time());
    T_out_date->setDate(card.end.date());
    T_out_time->setTime(card.end.time());
    T_room_no->setText(card.roomNo);
    T_name->setText(card.holderName);
    // A card without an issue record shows a default IssueRecord, so the record fields show their
    // defaults instead of failing.
    const IssueRecord record = reading.record.value_or(IssueRecord{});
    T_memo->setText(record.remark);
    C_loss->setChecked(record.lostCard);
    T_pub_time->setText(CardReading::dateTimeText(record.publishTime));
    T_operator_name->setText(record.publishOperator);
    T_ID->setText(record.holderId);
    // The record's check-in is shown only when a record exists; without one the field stays empty
    // rather than showing a default time.
    T_record_in->setText(reading.record ? CardReading::dateTimeText(record.checkin) : QString());
    // Shown from their start: a narrow field would otherwise show the end of a long ID or name.
    for (QLineEdit* e : {T_ID, T_name, T_memo, T_record_in})
        e->setCursorPosition(0);
    // Panel 0 names the card's kind and panel 2 shows its serial; panel 1 is used only by
    // showReadFailure.
    StatusBar1->setPanelText(0, reading.kindText());
    StatusBar1->setPanelText(2, reading.serialText());
    m_cardShown = true;
}

// The one action of the mode. The change modes stop polling so the operator can edit the card's
// room or check-out; cancelling keeps following the card on the encoder.
void TForm_readcard::offerAction()
{
    // Runs on every successful tick. In cancel mode polling goes on, so when the card is taken
    // away the next tick clears the screen, which disables B_cancel again.
    switch (mode()) {
    case CardReading::Mode::RoomChange:
        B_chang_room->setEnabled(true);
        T_room_no->setEnabled(true);
        T_room_no->setFocus();
        T_room_no->selectAll();
        Timer1.stop();
        break;
    case CardReading::Mode::StayChange:
        B_chang_out->setEnabled(true);
        T_out_date->setEnabled(true);
        T_out_time->setEnabled(true);
        T_out_date->setFocus();
        Timer1.stop();
        break;
    case CardReading::Mode::Cancel:
        B_cancel->setEnabled(true);
        break;
    case CardReading::Mode::Read:
        break;
    }
}

void TForm_readcard::showReadFailure(const CardReading::GuestReading& reading)
{
    // Clearing first leaves the failure text as the only thing on the screen.
    ClearScreen();
    StatusBar1->setPanelText(0, T().except(reading.except));
    // For a card that is not a guest card, panel 1 also names what kind of card it is.
    if (reading.except == Except::NotAGuestCard)
        StatusBar1->setPanelText(1, reading.kindName());
}

void TForm_readcard::Timer1Timer()
{
    {
        // Scoped to this block, so the lease is given back before runAfterPoll and a deferred
        // click can take it.
        const CardWork work(m_console.cards());
        // Another card operation holds the encoder: this tick is skipped and the next one tries
        // again.
        if (!work.acquired())
            return;
        try {
            const CardReading::GuestReading reading = CardReading::ReadGuestCard(m_console.cards(), DataM());
            // A nonzero except is an expected read failure; only thrown errors reach the catch
            // below.
            if (reading.except != 0) {
                showReadFailure(reading);
            } else {
                showCard(reading);
                offerAction();
            }
        } catch (const std::exception& e) {
            // A date on the card the calendar does not have, or the database gone.
            ClearScreen();
            StatusBar1->setPanelText(0, errorText(e));
        }
    }
    // Runs a click that found the encoder busy, now that this poll has released it.
    m_pendingClick.runAfterPoll(this);
}

void TForm_readcard::afterCardChanged()
{
    // The screen is emptied so the changed card is read afresh once the timer restarts, and the
    // console is redrawn so it follows the change.
    ClearScreen();
    ReadingScreens::redrawConsole(m_console);
    Timer1.start();
}

// Polling stops while the card is changed; it resumes after a failure (after a success the
// screen is cleared and afterCardChanged starts it again).
void TForm_readcard::runCardChange(const std::function<CardReading::CardChange()>& change)
{
    try {
        Timer1.stop();
        const CardReading::CardChange done = change();
        // A refusal carrying an except code is shown as a warning and a thrown error as an error;
        // both restart polling, so a card left on the encoder is read again.
        if (done.except != 0) {
            MessageBox::warning(this, T().except(done.except));
            Timer1.start();
            return;
        }
        afterCardChanged();
    } catch (const std::exception& e) {
        MessageBox::error(this, errorText(e));
        Timer1.start();
    }
}

void TForm_readcard::B_cancelClick()
{
    // The lease is held for the whole handler, including the change run inside runCardChange. When
    // it cannot be taken, deferWhileBusy keeps a lambda that repeats this click, and the handler
    // stops here.
    const CardWork work(m_console.cards());
    if (m_pendingClick.deferWhileBusy(work.acquired(), [this] { B_cancelClick(); }))
        return;
    B_cancel->setEnabled(false);
    runCardChange([this] { return CardReading::CancelGuestCard(m_console.cards(), DataM()); });
    B_cancel->setEnabled(true);
}

void TForm_readcard::B_chang_roomClick()
{
    const CardWork work(m_console.cards());
    if (m_pendingClick.deferWhileBusy(work.acquired(), [this] { B_chang_roomClick(); }))
        return;
    // Not enabled again in this handler. A success clears the screen; after a failure, the
    // restarted timer's next read enables the button again through offerAction while the card is
    // still on the encoder.
    B_chang_room->setEnabled(false);
    // The room number is passed exactly as typed, without trimming.
    runCardChange([this] { return CardReading::ChangeRoom(m_console.cards(), DataM(), T_room_no->text()); });
}

void TForm_readcard::B_chang_outClick()
{
    const CardWork work(m_console.cards());
    if (m_pendingClick.deferWhileBusy(work.acquired(), [this] { B_chang_outClick(); }))
        return;
    B_chang_out->setEnabled(false);
    // The check-out is the date of T_out_date at the time of T_out_time.
    runCardChange([this] {
        return CardReading::ChangeStay(m_console.cards(), DataM(),
                                       WallClock::at(T_out_date->date(), T_out_time->time()));
    });
    B_chang_out->setEnabled(true);
}

void TForm_readcard::FormClose()
{
    // The screen is cleared and polling stopped before the console is released and the port
    // closed, so no tick reads after the port is gone.
    ClearScreen();
    Timer1.stop();
    ReadingScreens::releaseConsole(m_console);
    ReadingScreens::closeEncoderPort();
}
