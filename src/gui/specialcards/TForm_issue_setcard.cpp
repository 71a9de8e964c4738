/*
 * Runs the setting-card screen. Each program-driven show refills the captions, the work-area grid
 * and the room grid with its address list from the data store. Each confirm button turns the
 * current selections into a request and hands it to SettingCards through pressIssue. Every grid
 * row keeps the value a request needs (work-area ID or room number) as user data, apart from its
 * shown text. Showing holds the console for this screen and closing releases it.
 */
#include "gui/specialcards/TForm_issue_setcard.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/SpecialCardStore.h"
#include "datastore/TDataM.h"
#include "frontdesk/CardWork.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"
#include "gui/specialcards/SpecialScreenParts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

using ReadingScreens::named;
using namespace SpecialScreens;

namespace {

const TextTables& T()
{
    return cfg::texts();
}

// Builds the shape both lists share: one read-only column, a click selects one whole row, and the
// only column stretches across the grid.
QTableWidget* listGrid(QWidget* parent, const char* name)
{
    auto* grid = named<QTableWidget>(parent, name);
    grid->setColumnCount(1);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

// Replaces every row. The first of each pair is shown and the second is kept under Qt::UserRole
// for currentValue. An empty list leaves no current cell, so currentValue then returns an invalid
// QVariant; otherwise the first row is current.
void fillGrid(QTableWidget* grid, const QList<QPair<QString, QVariant>>& rows)
{
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        auto* item = new QTableWidgetItem(rows[row].first);
        item->setData(Qt::UserRole, rows[row].second);
        grid->setItem(row, 0, item);
    }
    grid->setCurrentCell(rows.isEmpty() ? -1 : 0, 0);
}

// The value of the grid's current row, none when the grid is empty.
QVariant currentValue(const QTableWidget* grid)
{
    const QTableWidgetItem* item = grid->currentItem();
    return item ? item->data(Qt::UserRole) : QVariant();
}

} // namespace

// Qt::Window makes the screen its own top-level window while the console still owns it as parent.
// The confirm buttons are wired here once, not on each show.
TForm_issue_setcard::TForm_issue_setcard(Tform_main& console)
    : QWidget(&console, Qt::Window | Qt::WindowStaysOnTopHint), m_console(console)
{
    setObjectName(QStringLiteral("Form_issue_setcard"));
    buildLayout();
    connect(BitBtn1, &QPushButton::clicked, this, &TForm_issue_setcard::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm_issue_setcard::BitBtn3Click);
    ReadingScreens::closeOnEscape(this);
}

void TForm_issue_setcard::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(10, 10, 10, 6);
    outer->addLayout(body, 1);

    GroupBox1 = named<QGroupBox>(this, "GroupBox1");
    auto* left = new QGridLayout(GroupBox1);
    DBGrid2 = listGrid(GroupBox1, "DBGrid2");
    CheckBox29 = named<QCheckBox>(GroupBox1, "CheckBox29");
    // A work-area setting card carries no loss mark: the box is shown, never taken.
    CheckBox29->setEnabled(false);
    BitBtn1 = named<QPushButton>(GroupBox1, "BitBtn1");
    left->addWidget(DBGrid2, 0, 0, 1, 2);
    left->addWidget(CheckBox29, 1, 0);
    left->addWidget(BitBtn1, 1, 1, Qt::AlignRight);

    GroupBox3 = named<QGroupBox>(this, "GroupBox3");
    auto* right = new QGridLayout(GroupBox3);
    DBGrid1 = listGrid(GroupBox3, "DBGrid1");
    DBGrid1->setMinimumHeight(200); // several rooms in view above the address list
    ListBox1 = named<QListWidget>(GroupBox3, "ListBox1");
    CheckBox30 = named<QCheckBox>(GroupBox3, "CheckBox30");
    BitBtn3 = named<QPushButton>(GroupBox3, "BitBtn3");
    right->addWidget(DBGrid1, 0, 0, 1, 2);
    right->addWidget(ListBox1, 1, 0, 1, 2);
    right->addWidget(CheckBox30, 2, 0);
    right->addWidget(BitBtn3, 2, 1, Qt::AlignRight);
    // Only the room grid takes extra height; the address list keeps the fixed height setCaptions
    // gives it.
    right->setRowStretch(0, 1);

    body->addWidget(GroupBox1, 1);
    body->addWidget(GroupBox3, 1);
    StatusBar1 = new StatusPanels({260, 260}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    outer->addWidget(StatusBar1);
    setMinimumWidth(560);
}

void TForm_issue_setcard::setCaptions()
{
    setWindowTitle(T().form(SpecialForm::SettingCards));
    GroupBox1->setTitle(T().label(SpecialLabel::WorkAreaSettingCard));
    GroupBox3->setTitle(T().label(SpecialLabel::RoomSettingCard));
    DBGrid2->setHorizontalHeaderLabels({T().label(SpecialLabel::WorkArea)});
    DBGrid1->setHorizontalHeaderLabels({T().label(Label::RoomNumber)});
    CheckBox29->setText(T().label(SpecialLabel::LostCard));
    CheckBox30->setText(T().label(SpecialLabel::LostCard));
    BitBtn1->setText(T().button(Button::Confirm));
    BitBtn3->setText(T().button(Button::Confirm));
    // The address list is rebuilt on every show, so it never doubles up. Its labels are
    // consecutive text entries starting at FirstAddressItem.
    ListBox1->clear();
    for (int item = 0; item < SettingCards::kAddressItems; ++item)
        ListBox1->addItem(T().label(SpecialLabel::FirstAddressItem + item));
    // Row 0 starts current, so a room card can be issued without touching the address list.
    ListBox1->setCurrentRow(0);
    // Every address in view, whatever the font.
    ListBox1->setFixedHeight(SettingCards::kAddressItems * ListBox1->sizeHintForRow(0) +
                             2 * ListBox1->frameWidth() + 2);
}

// Work areas show their description and keep their ID; rooms show and keep their number, in the
// order RoomsInOrder gives.
void TForm_issue_setcard::fillLists()
{
    QList<QPair<QString, QVariant>> areas;
    for (const WorkArea& area : SpecialCardStore::WorkAreas(DataM()))
        areas.append({area.description, area.id});
    fillGrid(DBGrid2, areas);
    QList<QPair<QString, QVariant>> rooms;
    for (const Room& room : SpecialCardStore::RoomsInOrder(DataM()))
        rooms.append({room.number, room.number});
    fillGrid(DBGrid1, rooms);
}

// Only shows asked for by the program run FormShow. A spontaneous show from the window system,
// such as restoring a minimized window, keeps the current selections instead of refilling the
// lists.
void TForm_issue_setcard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm_issue_setcard::FormShow()
{
    m_console.HoldForScreen(this, true);
    guarded(this, [this] {
        setCaptions();
        fillLists();
    });
}

// An empty room grid gives an empty room number. With no address row current, currentRow is -1 and
// the request takes item 0.
SettingCards::RoomRequest TForm_issue_setcard::roomRequest() const
{
    SettingCards::RoomRequest r;
    r.roomNo = currentValue(DBGrid1).toString();
    r.addressItem = std::max(0, ListBox1->currentRow());
    r.lostCard = CheckBox30->isChecked();
    return r;
}

SettingCards::WorkAreaRequest TForm_issue_setcard::workAreaRequest() const
{
    SettingCards::WorkAreaRequest r;
    // With no work area current, the request keeps its default workArea.
    if (const QVariant area = currentValue(DBGrid2); area.isValid())
        r.workArea = area.toInt();
    return r;
}

void TForm_issue_setcard::BitBtn1Click()
{
    issue([this] { return SettingCards::IssueWorkAreaCard(m_console.cards(), DataM(), workAreaRequest()); },
          false);
}

void TForm_issue_setcard::BitBtn3Click()
{
    issue([this] { return SettingCards::IssueRoomCard(m_console.cards(), DataM(), roomRequest()); }, true);
}

// Both confirm buttons go to pressIssue together, whichever was clicked. The first callback shows
// the card number in panel 0 and the kind issued in panel 1. The second steps the room grid only
// for a room card and only when result.writeAttempted is set, so a work-area card never moves the
// room list.
void TForm_issue_setcard::issue(const std::function<SettingCards::Result()>& write, bool roomCard)
{
    pressIssue<SettingCards::Result>(
        m_console.cards(), this, {BitBtn1, BitBtn3}, write,
        [this](const SettingCards::Result& result) {
            StatusBar1->setPanelText(0, T().label(SpecialLabel::CardNo) + u' ' +
                                            QString::number(result.card.serial));
            StatusBar1->setPanelText(1, T().state(SpecialState::CardIssued) + result.card.kindName);
        },
        [this, roomCard](const SettingCards::Result& result) {
            // The next room is ready for the next card, also after a write that failed.
            if (roomCard && result.writeAttempted)
                moveToNextRoom();
        });
}

// Stays on the last room: with three rooms and row 2 current, next is 3, which is not below
// rowCount 3, so the selection does not move.
void TForm_issue_setcard::moveToNextRoom()
{
    const int next = DBGrid1->currentRow() + 1;
    if (next < DBGrid1->rowCount())
        DBGrid1->setCurrentCell(next, 0);
}

void TForm_issue_setcard::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    FormClose();
}

// Empties the address list, then hands the console back.
void TForm_issue_setcard::FormClose()
{
    ListBox1->clear();
    m_console.ReleaseFromScreen();
}
