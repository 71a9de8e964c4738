/*
 * Issues power cards for a building, a floor or one room, picked by a tab widget with one address
 * page each, above the holder fields and the card-number row. Address edits are checked on leaving
 * by checkAddressEdit, and a tab change retitles the window with that tab's caption. B_issueClick
 * turns the current tab and holder into a PowerCards::Request and hands it to PowerCards::Issue
 * through pressIssue, then shows the new serial. Showing holds the console and clears the address
 * edits; closing closes the encoder port, clears the rest and releases the console.
 */
#include "gui/specialcards/TForm_issue_qudian.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/SpecialCardStore.h"
#include "datastore/TDataM.h"
#include "frontdesk/CardWork.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"
#include "specialcards/StaffCards.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

using ReadingScreens::named;
using namespace SpecialScreens;

namespace {

// The length given to the building and floor edits.
constexpr int kNumberLength = 3;
// The longer length for T_gate_building, which holds a room number.
constexpr int kRoomNumberLength = 8;

// Shorthand for the configured text tables used by every caption and message.
const TextTables& T()
{
    return cfg::texts();
}

// The tabs are added building, floor, room, and the cast reads the index 0 to 2 directly as a Page
// value; an index of -1, when no tab is current, becomes 0.
PowerCards::Page pageAt(int index)
{
    return static_cast<PowerCards::Page>(std::clamp(index, 0, 2));
}

} // namespace

// buildLayout must run first, because the exit-check connections dereference the edits it creates.
TForm_issue_qudian::TForm_issue_qudian(Tform_main& console)
    : QWidget(&console, Qt::Window | Qt::WindowStaysOnTopHint), Holder(this), m_console(console)
{
    setObjectName(QStringLiteral("Form_issue_qudian"));
    buildLayout();
    for (QLineEdit* edit : {T_building_building, T_floor_building, T_floor_floor, T_gate_building})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { checkAddressEdit(edit); });
    connect(Tab_issue_card, &QTabWidget::currentChanged, this, [this] { Tab_issue_cardChange(); });
    connect(B_issue, &QPushButton::clicked, this, &TForm_issue_qudian::B_issueClick);
    connect(B_exit, &QPushButton::clicked, this, &QWidget::close);
    ReadingScreens::closeOnEscape(this);
}

// The labels and edits are created with the window as parent and moved onto the page here, one
// grid row per pair; the floor page's two pairs fill rows 0 and 1 and the stretch goes on row 2.
QWidget* TForm_issue_qudian::addressPage(const char* name,
                                         const std::initializer_list<std::pair<QLabel*, QLineEdit*>>& rows)
{
    auto* page = named<QWidget>(Tab_issue_card, name);
    auto* grid = new QGridLayout(page);
    int row = 0;
    for (const auto& [label, edit] : rows) {
        label->setParent(page);
        edit->setParent(page);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row++, 1);
    }
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(row, 1);
    return page;
}

void TForm_issue_qudian::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 6);
    outer->addLayout(body, 1);

    Tab_issue_card = named<QTabWidget>(this, "Tab_issue_card");
    L_building_building = named<QLabel>(this, "L_building_building");
    T_building_building = numberEdit(this, "T_building_building", kNumberLength);
    L_floor_building = named<QLabel>(this, "L_floor_building");
    T_floor_building = numberEdit(this, "T_floor_building", kNumberLength);
    L_floor_floor = named<QLabel>(this, "L_floor_floor");
    T_floor_floor = numberEdit(this, "T_floor_floor", kNumberLength);
    L_gate_building = named<QLabel>(this, "L_gate_building");
    // Despite its name this edit takes a room number, hence the longer length and the room lookup
    // in checkAddressEdit.
    T_gate_building = numberEdit(this, "T_gate_building", kRoomNumberLength);
    // Tab texts start empty; setCaptions fills them from PowerCards::PageCaption on each show.
    Tab_issue_card->addTab(addressPage("Tab_building_card", {{L_building_building, T_building_building}}),
                           QString());
    Tab_issue_card->addTab(
        addressPage("Tab_floor_card", {{L_floor_building, T_floor_building}, {L_floor_floor, T_floor_floor}}),
        QString());
    Tab_issue_card->addTab(addressPage("Tab_gate_card", {{L_gate_building, T_gate_building}}), QString());
    body->addWidget(Tab_issue_card);
    body->addWidget(Holder.G_holder_info);

    QHBoxLayout* row = issueRow(this, L_card_no, T_card_no, B_issue, B_exit);
    body->addLayout(row);

    StatusBar1 = new StatusPanels({360}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    outer->addWidget(StatusBar1);
    setMinimumWidth(420);
}

void TForm_issue_qudian::setCaptions()
{
    setWindowTitle(T().form(Form::PowerCards));
    for (int page = 0; page < Tab_issue_card->count(); ++page)
        Tab_issue_card->setTabText(page, PowerCards::PageCaption(pageAt(page)));
    for (QLabel* l : {L_building_building, L_floor_building})
        l->setText(T().label(SpecialLabel::Building));
    L_floor_floor->setText(T().label(SpecialLabel::Floor));
    L_gate_building->setText(T().label(Label::RoomNumber));
    Holder.setCaptions();
    L_card_no->setText(T().label(SpecialLabel::CardNo));
    B_issue->setText(T().button(Button::Confirm));
    B_exit->setText(T().button(Button::Close));
}

// Only shows the program itself makes run FormShow.
void TForm_issue_qudian::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// B_issue is enabled again and the three address edits are cleared on each show; T_floor_floor is
// cleared in FormClose instead.
void TForm_issue_qudian::FormShow()
{
    B_issue->setEnabled(true);
    setCaptions();
    for (QLineEdit* edit : {T_gate_building, T_floor_building, T_building_building})
        edit->clear();
    m_console.HoldForScreen(this, true);
}

// The caption uses the current tab's text, so it is empty until setCaptions has named the tabs.
void TForm_issue_qudian::Tab_issue_cardChange()
{
    const QString caption =
        T().form(SpecialForm::OneKindCaption)
            .replace(QLatin1String("%s"), Tab_issue_card->tabText(Tab_issue_card->currentIndex()));
    setWindowTitle(caption);
    StatusBar1->setPanelText(0, caption);
}

// The room edit is looked up exactly as typed, the floor edit gets the floor check, and both
// building edits fall through to the building check.
bool TForm_issue_qudian::checkAddressEdit(QLineEdit* edit)
{
    return checkOnLeaving(this, edit, m_checkingEdit, [&](const QString& typed) {
        if (edit == T_gate_building) // the room number exactly as typed
            return DataM().FindRoom(typed) ? QString() : T().except(Except::RoomNumberMissing);
        if (edit == T_floor_floor)
            return numberRefusal(typed, SpecialCardStore::FloorHasRooms,
                                 T().label(SpecialLabel::NoRoomOnFloor));
        return numberRefusal(typed, SpecialCardStore::BuildingHasRooms,
                             T().label(SpecialLabel::NoRoomInBuilding));
    });
}

// Only the current tab's address is sent; the edits of the other tabs are ignored.
PowerCards::Request TForm_issue_qudian::request() const
{
    PowerCards::Request r;
    r.page = pageAt(Tab_issue_card->currentIndex());
    switch (r.page) {
    case PowerCards::Page::Building:
        r.building = T_building_building->text();
        break;
    case PowerCards::Page::Floor:
        r.building = T_floor_building->text();
        r.floor = T_floor_floor->text();
        break;
    case PowerCards::Page::Room:
        r.roomNo = T_gate_building->text();
        break;
    }
    r.holderName = Holder.T_name->text();
    r.holderId = Holder.T_id->text();
    r.remark = Holder.T_remark->text();
    return r;
}

// Success shows the new serial and the issued state; no site-code callback is given here.
void TForm_issue_qudian::B_issueClick()
{
    pressIssue<PowerCards::Result>(
        m_console.cards(), this, {B_issue},
        [this] { return PowerCards::Issue(m_console.cards(), DataM(), request()); },
        [this](const PowerCards::Result& result) {
            T_card_no->setText(QString::number(result.card.serial));
            StatusBar1->setPanelText(0, T().state(SpecialState::CardIssued));
        });
}

void TForm_issue_qudian::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    FormClose();
}

// The encoder port is closed first; the building and room edits keep their text until the next
// show clears them.
void TForm_issue_qudian::FormClose()
{
    ReadingScreens::closeEncoderPort();
    T_card_no->clear();
    Holder.clear();
    T_floor_floor->clear();
    StatusBar1->setPanelText(0, QString());
    m_console.ReleaseFromScreen();
}
