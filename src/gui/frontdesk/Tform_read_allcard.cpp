/*
 * Polls the encoder once a second while the window is open, shows every field of whatever card
 * lies on it, and in cancel mode resets that card. FormShow runs when the program shows the
 * window: it opens the room list and the encoder port, starts Timer1 and holds the console.
 * FormClose refreshes the console's counts and map, releases the console and closes the port. Each
 * tick and each cancel click first take the card module through a CardWork. A cancel clicked while
 * the module is busy is kept in m_pendingClick and rerun after a later poll.
 */
#include "gui/frontdesk/Tform_read_allcard.h"

#include "config/Eic.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/TDataM.h"
#include "frontdesk/CardWork.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"
#include "platform/Clock.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using ReadingScreens::named;

namespace {

// Shorthand for the configured text tables that supply every caption and message on this screen.
const TextTables& T()
{
    return cfg::texts();
}

} // namespace

// A top-level window owned by the console and kept above it. The constructor only builds and wires
// the widgets; reading starts in FormShow.
Tform_read_allcard::Tform_read_allcard(Tform_main& console)
    : QWidget(&console, Qt::Window | Qt::WindowStaysOnTopHint), m_console(console)
{
    setObjectName(QStringLiteral("form_read_allcard"));
    buildLayout();
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &Tform_read_allcard::Timer1Timer);
    connect(B_cancel, &QPushButton::clicked, this, &Tform_read_allcard::B_cancelClick);
    connect(B_exit, &QPushButton::clicked, this, &QWidget::close);
    ReadingScreens::closeOnEscape(this);
}

void Tform_read_allcard::buildLayout()
{
    auto label = [this](const char* name) { return named<QLabel>(this, name); };
    // The fields only display the card. They are read-only, and because they take focus only on a
    // click, Tab skips them.
    auto field = [this](const char* name) {
        auto* e = named<QLineEdit>(this, name);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::ClickFocus);
        e->setMinimumWidth(170);
        return e;
    };
    L_card_type = label("L_card_type");
    L_card_no = label("L_card_no");
    L_building = label("L_building");
    L_floor = label("L_floor");
    L_room = label("L_room");
    L_area = label("L_area");
    L_date = label("L_date");
    L_Pub_name = label("L_Pub_name");
    L_Pub_time = label("L_Pub_time");
    L_holder_name = label("L_holder_name");
    L_remark = label("L_remark");
    L_id = label("L_id");
    T_card_type = field("T_card_type");
    T_card_no = field("T_card_no");
    T_building = field("T_building");
    T_floor = field("T_floor");
    T_room = field("T_room");
    T_area = field("T_area");
    T_intime = field("T_intime");
    T_outtime = field("T_outtime");
    T_Pub_name = field("T_Pub_name");
    T_Pub_time = field("T_Pub_time");
    T_holder_name = field("T_holder_name");
    T_remark = field("T_remark");
    T_ID = field("T_ID");
    C_loss = named<QCheckBox>(this, "C_loss");
    C_loss->setAttribute(Qt::WA_TransparentForMouseEvents); // shows the record only
    C_loss->setFocusPolicy(Qt::NoFocus);
    Label1 = label("Label1");
    Label1->setStyleSheet(QStringLiteral("color: #1f3a93; font-weight: bold"));
    B_cancel = named<QPushButton>(this, "B_cancel");
    B_exit = named<QPushButton>(this, "B_exit");
    StatusBar1 = new StatusPanels({300}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    // Two label/field column pairs: columns 0-1 on the left and 3-4 on the right, with column 2 as
    // a 16-pixel gap. The two field columns share the spare width.
    auto* card = new QGridLayout;
    card->setHorizontalSpacing(8);
    const std::pair<QLabel*, QWidget*> left[] = {{L_card_type, T_card_type}, {L_card_no, T_card_no},
                                                 {L_building, T_building},   {L_floor, T_floor},
                                                 {L_room, T_room},           {L_area, T_area}};
    int row = 0;
    for (const auto& [l, f] : left) {
        card->addWidget(l, row, 0);
        card->addWidget(f, row++, 1);
    }
    const std::pair<QLabel*, QWidget*> right[] = {{L_holder_name, T_holder_name},
                                                  {L_id, T_ID},
                                                  {L_remark, T_remark},
                                                  {L_Pub_name, T_Pub_name},
                                                  {L_Pub_time, T_Pub_time}};
    row = 0;
    for (const auto& [l, f] : right) {
        card->addWidget(l, row, 3);
        card->addWidget(f, row++, 4);
    }
    // The right side fills rows 0-4, so row is 5 here and the lost-card box sits under the issue
    // time.
    card->addWidget(C_loss, row, 4);
    card->setColumnMinimumWidth(2, 16);
    card->setColumnStretch(1, 1);
    card->setColumnStretch(4, 1);

    auto* period = new QHBoxLayout;
    period->addWidget(T_intime, 1);
    period->addWidget(new QLabel(QStringLiteral("—"), this));
    period->addWidget(T_outtime, 1);
    // Rows 6 and 7 span both sides and sit below the left side's six rows (0-5).
    card->addWidget(L_date, 6, 0);
    card->addLayout(period, 6, 1, 1, 4);
    card->addWidget(Label1, 7, 1, 1, 4);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {B_cancel, B_exit}) {
        b->setMinimumWidth(110);
        buttons->addWidget(b);
    }
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(10, 10, 10, 0);
    page->addLayout(card);
    page->addSpacing(6);
    page->addLayout(buttons);
    page->addStretch();
    page->addWidget(StatusBar1);
    resize(720, 300);
}

// The window title carries the mode: whoever opens the screen sets the cancel caption to allow
// cancelling. Any other title gives a read-only screen.
bool Tform_read_allcard::cancelMode() const
{
    return windowTitle() == T().form(Form::CancelStaffAndFunctionCards);
}

void Tform_read_allcard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimized window is
    // restored. Only the program's own show starts a session, so a restore does not reopen the
    // port or hold the console a second time.
    if (!event->spontaneous())
        FormShow();
}

void Tform_read_allcard::closeEvent(QCloseEvent* event)
{
    // Cleanup runs before the base handler on every close, including one from the Exit button.
    FormClose();
    QWidget::closeEvent(event);
}

void Tform_read_allcard::setCaptions()
{
    L_card_type->setText(T().label(Label::CardType));
    L_card_no->setText(T().label(Label::CardNumber));
    L_building->setText(T().label(Label::Building));
    L_floor->setText(T().label(Label::Floor));
    L_room->setText(T().label(Label::RoomNumber));
    L_area->setText(T().label(Label::WorkArea));
    L_date->setText(T().label(Label::ValidPeriod));
    L_Pub_name->setText(T().label(Label::IssuedBy));
    L_Pub_time->setText(T().label(Label::IssueTime));
    L_holder_name->setText(T().label(Label::CardHolder));
    L_remark->setText(T().label(Label::Remark));
    L_id->setText(T().label(Label::IdNumber));
    C_loss->setText(T().label(Label::LostCardReplacement));
    B_cancel->setText(T().button(Button::CancelCard));
    B_exit->setText(T().button(Button::Close));
}

void Tform_read_allcard::FormShow()
{
    try {
        DataM().OpenRoomList();
    } catch (const std::exception&) {
        // without the room list the card's room number stays empty
    }
    setCaptions();
    ClearScreen();
    StatusBar1->clearPanels();
    // A port that fails to open is only reported in the status bar; polling still starts.
    if (!ReadingScreens::openEncoderPort())
        StatusBar1->setPanelText(0, T().except(Except::PortCannotOpen));
    Timer1.start();
    ReadingScreens::holdConsole(m_console, this, true);
}

// Also disables cancel and clears m_cardShown, so a new successful read is needed before any card
// can be cancelled again.
void Tform_read_allcard::ClearScreen()
{
    for (QLineEdit* e : {T_card_type, T_card_no, T_building, T_floor, T_room, T_area, T_intime, T_outtime,
                         T_Pub_name, T_Pub_time, T_holder_name, T_remark, T_ID})
        e->clear();
    Label1->clear();
    C_loss->setChecked(false);
    B_cancel->setEnabled(false);
    m_cardShown = false;
}

void Tform_read_allcard::showCard(const CardReading::CardView& card)
{
    T_card_type->setText(card.cardType);
    T_card_no->setText(card.cardNo);
    T_building->setText(card.building);
    T_floor->setText(card.floor);
    T_room->setText(card.room);
    T_area->setText(card.area);
    T_intime->setText(card.inTime);
    T_outtime->setText(card.outTime);
    T_Pub_name->setText(card.publishOperator);
    T_Pub_time->setText(card.publishTime);
    T_holder_name->setText(card.holderName);
    T_remark->setText(card.remark);
    T_ID->setText(card.ownId);
    C_loss->setChecked(card.loss);
    Label1->setText(card.label1);
    m_cardShown = true;
}

// A cancel click that was deferred because the encoder was busy is retried right after this tick's
// poll.
void Tform_read_allcard::Timer1Timer()
{
    pollCard();
    m_pendingClick.runAfterPoll(this);
}

void Tform_read_allcard::pollCard()
{
    // If another card operation holds the module, this tick is skipped and the screen keeps what
    // it already shows.
    const CardWork work(m_console.cards());
    if (!work.acquired())
        return;
    try {
        const CardReading::AnyCardReading reading =
            CardReading::ReadAnyCard(m_console.cards(), DataM(), CardReading::databaseLookups(DataM()));
        // A nonzero except is a text id for the failure. The screen is emptied so that a previous
        // card's data is not left beside the error.
        if (reading.except != 0) {
            StatusBar1->setPanelText(0, T().except(reading.except));
            ClearScreen();
            return;
        }
        // Clearing first also disables cancel. In cancel mode it is enabled again below, so each
        // successful poll re-arms it for the card now on the encoder.
        ClearScreen();
        showCard(reading.view);
        // A card no record knows is shown, and said to be suspect.
        StatusBar1->setPanelText(0, reading.unrecorded ? T().except(Except::CardWithoutRecordOfOurs)
                                                       : QString());
        if (cancelMode())
            B_cancel->setEnabled(true);
    } catch (const std::exception& e) {
        // A date on the card the calendar does not have, or the database gone.
        StatusBar1->setPanelText(0, QString::fromUtf8(e.what()));
        ClearScreen();
    }
}

void Tform_read_allcard::B_cancelClick()
{
    const CardWork work(m_console.cards());
    // When the module is busy, the click is stored so it can rerun itself after a later poll, and
    // this call does nothing more.
    if (m_pendingClick.deferWhileBusy(work.acquired(), [this] { B_cancelClick(); }))
        return;
    // Polling stops during the reset so no read interleaves with it, and the button is disabled
    // against a second click.
    Timer1.stop();
    B_cancel->setEnabled(false);
    try {
        const CardReading::CardChange reset = CardReading::ResetAnyCard(m_console.cards(), DataM());
        if (reset.except != 0) {
            MessageBox::warning(this, T().except(reset.except));
        } else {
            // After a successful reset, the console's counts and map are redrawn at once rather
            // than waiting for its periodic refresh.
            try {
                m_console.ShowRoomCounts();
                m_console.BuildRoomMap();
                m_console.DrawGrid1->update();
            } catch (const std::exception&) {
                // the console's refresh brings the map up to date
            }
            ClearScreen();
        }
    } catch (const std::exception& e) {
        MessageBox::error(this, QString::fromUtf8(e.what()));
    }
    // Offered again only while the card is still shown: after a reset the screen is empty.
    B_cancel->setEnabled(m_cardShown && cancelMode());
    Delay(50);
    Timer1.start();
}

// Undoes FormShow. The console's counts and room status are refreshed first, then the console is
// redrawn and released. The timer stops before the port closes, so no tick reads a closed port.
void Tform_read_allcard::FormClose()
{
    try {
        m_console.ShowRoomCounts();
        DataM().RefreshRoomStatus();
    } catch (const std::exception&) {
        // the console's refresh shows the rooms as they are
    }
    ReadingScreens::redrawConsole(m_console);
    ReadingScreens::releaseConsole(m_console);
    Timer1.stop();
    ClearScreen();
    ReadingScreens::closeEncoderPort();
}
