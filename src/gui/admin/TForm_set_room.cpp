/*
 * Room setup window. The operator sets a numbering rule (which of building, floor and room index
 * make up a room number, and whether each has a fixed width), the ranges to generate and whether
 * to skip 4s and 7s, then generates rooms in bulk with RoomSetup::Generate. The grid shows the
 * shared Q_setroom data set with room types. Delete, rename and retype act on that data set's
 * current record, which DBGrid_roomCellClick moves to the grid's row; afterwards reopenRooms
 * requeries and restores the cursor row. m_hold is taken on show and released on close, after
 * which the console rebuilds its building selector and room map. The rule is written to the card
 * ini file on each generate and on close.
 */
#include "gui/admin/TForm_set_room.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DataSet.h"
#include "datastore/TDataM.h"
#include "gui/admin/AdminScreenSupport.h"
#include "gui/admin/TForm_room_type.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/GridColumns.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

using ReadingScreens::named;

namespace {

const TextTables& T()
{
    return cfg::texts();
}

// QString::toInt gives 0 for empty or non-numeric text, so a blank field counts as 0.
int number(const QLineEdit* field)
{
    return field->text().toInt();
}

void setWidth(QCheckBox* fixed, QLineEdit* width)
{
    // A fixed width is always set to 2 and no fixed width to 0. The width field is editable only
    // while the fixed box is checked.
    width->setText(fixed->isChecked() ? QStringLiteral("2") : QStringLiteral("0"));
    width->setEnabled(fixed->isChecked());
}

} // namespace

TForm_set_room::TForm_set_room(Tform_main& console)
    : QWidget(&console, Qt::Window | Qt::WindowStaysOnTopHint), m_console(console)
{
    setObjectName(QStringLiteral("Form_set_room"));
    buildLayout();
    // Created once with this window as parent and reused by each BitBtn1Click.
    m_roomTypes = new TForm_room_type(*this);
    showRoomColumns();

    // Any of the six use/fixed boxes reruns CheckBox1Click, which recomputes which fields are
    // enabled, the ranges and the widths.
    for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6})
        connect(box, &QCheckBox::clicked, this, &TForm_set_room::CheckBox1Click);
    // Leaving a range field: an empty "from" becomes 1, a "to" below its "from" becomes the "from".
    for (auto [from, to] : {std::pair{Edit5, Edit6}, std::pair{Edit7, Edit8}, std::pair{Edit9, Edit10}}) {
        connect(from, &QLineEdit::editingFinished, this, [from] {
            if (from->text().isEmpty())
                from->setText(QStringLiteral("1"));
        });
        // For example, from "3" and to "1" turns to into "3"; a blank to counts as 0 and also
        // takes the from value.
        connect(to, &QLineEdit::editingFinished, this, [from, to] {
            if (number(to) < number(from))
                to->setText(from->text());
        });
    }
    connect(B_add, &QPushButton::clicked, this, &TForm_set_room::B_addClick);
    connect(B_del, &QPushButton::clicked, this, &TForm_set_room::B_delClick);
    connect(B_save, &QPushButton::clicked, this, &TForm_set_room::B_saveClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm_set_room::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm_set_room::BitBtn2Click);
    // activated fires only on the operator's choice, not on setCurrentIndex from code, so
    // DBGrid_roomCellClick showing a room's type never retypes it.
    connect(ComboBox1, &QComboBox::activated, this, &TForm_set_room::ComboBox1Change);
    connect(DBGrid_room, &QTableView::clicked, this, &TForm_set_room::DBGrid_roomCellClick);
    // Keyboard row moves also load the room. m_followingList suppresses this while
    // selectCurrentRoom moves the grid from code, so the edit fields are not overwritten then.
    connect(DBGrid_room->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && !m_followingList)
                    DBGrid_roomCellClick();
            });
}

void TForm_set_room::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(8, 8, 8, 4);
    outer->addLayout(body, 1);
    auto* form = new QVBoxLayout;
    body->addLayout(form);

    auto* ruleBox = new QGroupBox(this);
    auto* rule = new QGridLayout(ruleBox);
    // Makes a narrow field that accepts only digits, limited to the given length.
    auto digits = [this](const char* name, int length) {
        auto* edit = named<QLineEdit>(this, name);
        setDigitsOnly(edit, length);
        edit->setMaximumWidth(48);
        return edit;
    };
    CheckBox1 = named<QCheckBox>(this, "CheckBox1");
    CheckBox2 = named<QCheckBox>(this, "CheckBox2");
    Edit1 = digits("Edit1", 1);
    CheckBox3 = named<QCheckBox>(this, "CheckBox3");
    CheckBox4 = named<QCheckBox>(this, "CheckBox4");
    Edit2 = digits("Edit2", 1);
    CheckBox5 = named<QCheckBox>(this, "CheckBox5");
    CheckBox6 = named<QCheckBox>(this, "CheckBox6");
    Edit3 = digits("Edit3", 1);
    int row = 0;
    // Each row is a "use" box, a "fixed width" box and a width field; every use box starts
    // checked.
    for (auto [use, fixed, width] :
         {std::tuple{CheckBox1, CheckBox2, Edit1}, std::tuple{CheckBox3, CheckBox4, Edit2},
          std::tuple{CheckBox5, CheckBox6, Edit3}}) {
        use->setChecked(true);
        rule->addWidget(use, row, 0);
        rule->addWidget(fixed, row, 1);
        rule->addWidget(width, row++, 2);
    }
    form->addWidget(ruleBox);

    auto* rangeBox = new QGroupBox(this);
    auto* ranges = new QGridLayout(rangeBox);
    L_build_name = named<QLabel>(this, "L_build_name");
    L_floor = named<QLabel>(this, "L_floor");
    L_room_no = named<QLabel>(this, "L_room_no");
    // Building and floor ranges take up to 2 digits, room index ranges up to 3.
    Edit5 = digits("Edit5", 2);
    Edit6 = digits("Edit6", 2);
    Edit7 = digits("Edit7", 2);
    Edit8 = digits("Edit8", 2);
    Edit9 = digits("Edit9", 3);
    Edit10 = digits("Edit10", 3);
    CheckBox7 = named<QCheckBox>(this, "CheckBox7");
    CheckBox8 = named<QCheckBox>(this, "CheckBox8");
    CheckBox9 = named<QCheckBox>(this, "CheckBox9");
    CheckBox10 = named<QCheckBox>(this, "CheckBox10");
    CheckBox7->setText(QStringLiteral("X4"));
    CheckBox8->setText(QStringLiteral("4X"));
    CheckBox9->setText(QStringLiteral("X7"));
    CheckBox10->setText(QStringLiteral("7X"));
    row = 0;
    // The building row has no skip boxes. Floors use CheckBox8 (4X) and CheckBox10 (7X); room
    // indexes use CheckBox7 (X4) and CheckBox9 (X7), matching generateRequest.
    const std::tuple<QLabel*, QLineEdit*, QLineEdit*, QCheckBox*, QCheckBox*> rangeRows[] = {
        {L_build_name, Edit5, Edit6, nullptr, nullptr},
        {L_floor, Edit7, Edit8, CheckBox8, CheckBox10},
        {L_room_no, Edit9, Edit10, CheckBox7, CheckBox9}};
    for (auto [label, from, to, skip4, skip7] : rangeRows) {
        ranges->addWidget(label, row, 0);
        ranges->addWidget(from, row, 1);
        ranges->addWidget(new QLabel(QStringLiteral("-"), this), row, 2);
        ranges->addWidget(to, row, 3);
        if (skip4) {
            ranges->addWidget(skip4, row, 4);
            ranges->addWidget(skip7, row, 5);
        }
        ++row;
    }
    ranges->setColumnStretch(6, 1);
    form->addWidget(rangeBox);

    auto* actions = new QGridLayout;
    Label5 = named<QLabel>(this, "Label5");
    ComboBox1 = named<QComboBox>(this, "ComboBox1");
    ComboBox1->setMinimumWidth(140);
    BitBtn1 = named<QPushButton>(this, "BitBtn1");
    B_add = named<QPushButton>(this, "B_add");
    Label4 = named<QLabel>(this, "Label4");
    Edit4 = named<QLineEdit>(this, "Edit4");
    // No length limit of its own: a number too long for a room is refused whole, never cut.
    B_save = named<QPushButton>(this, "B_save");
    B_del = named<QPushButton>(this, "B_del");
    BitBtn2 = named<QPushButton>(this, "BitBtn2");
    actions->addWidget(Label5, 0, 0);
    actions->addWidget(ComboBox1, 0, 1);
    actions->addWidget(BitBtn1, 0, 2);
    actions->addWidget(B_add, 1, 1);
    actions->addWidget(Label4, 2, 0);
    actions->addWidget(Edit4, 2, 1);
    actions->addWidget(B_save, 2, 2);
    actions->addWidget(B_del, 3, 1);
    actions->addWidget(BitBtn2, 3, 2);
    actions->setColumnStretch(1, 1);
    form->addLayout(actions);
    form->addStretch();

    DBGrid_room = named<QTableView>(this, "DBGrid_room");
    setRowList(DBGrid_room);
    DBGrid_room->setMinimumWidth(380);
    body->addWidget(DBGrid_room, 1);

    ProgressBar1 = named<QProgressBar>(this, "ProgressBar1");
    ProgressBar1->hide();
    outer->addWidget(ProgressBar1);
    // One status panel, 400 pixels wide, carries the state messages.
    StatusBar1 = new StatusPanels({400}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    outer->addWidget(StatusBar1);
    resize(860, 470);
}

void TForm_set_room::setCaptions()
{
    setWindowTitle(T().form(Form::RoomSetup));
    L_build_name->setText(T().label(Label::GenerateBuilding));
    L_floor->setText(T().label(Label::GenerateFloor));
    L_room_no->setText(T().label(Label::GenerateRoomIndex));
    CheckBox1->setText(T().label(Label::BuildingInRoomNumber));
    CheckBox3->setText(T().label(Label::FloorInRoomNumber));
    CheckBox5->setText(T().label(Label::RoomIndexInRoomNumber));
    for (QCheckBox* fixed : {CheckBox2, CheckBox4, CheckBox6})
        fixed->setText(T().label(Label::FixedWidth));
    B_add->setText(T().button(Button::Add));
    B_del->setText(T().button(Button::Delete));
    B_save->setText(T().button(Button::Modify));
    BitBtn1->setText(T().button(Button::RoomTypes));
    BitBtn2->setText(T().button(Button::DeleteAllRooms));
    Label5->setText(T().label(Label::RoomType));
    Label4->setText(T().label(Label::RoomNumber));
    // Column headers come from the text tables too, so they are re-applied with the other
    // captions.
    showRoomColumns();
    StatusBar1->setPanelText(0, QString());
}

void TForm_set_room::showRoomColumns()
{
    showColumns(DBGrid_room, &DataM().Q_setroom,
                {{QStringLiteral("building_id"), T().label(Label::Building)},
                 {QStringLiteral("floor"), T().label(Label::Floor)},
                 {QStringLiteral("room_no_id"), T().label(Label::RoomId)},
                 {QStringLiteral("room_no"), T().label(Label::RoomNumber)},
                 {QStringLiteral("descript"), T().label(Label::RoomType)}});
}

void TForm_set_room::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm_set_room::FormShow()
{
    // Order matters here. Rows are loaded first; the rule is shown before CheckBox1Click, which
    // derives enabling, ranges and widths from the loaded use and fixed boxes; type names are
    // loaded last.
    reopenRooms(0);
    m_hold.take(this);
    setCaptions();
    showRule(RoomSetup::LoadRule(cfg::setCardIniPath()));
    CheckBox1Click();
    fillRoomTypes();
    DBGrid_room->resizeColumnsToContents();
}

void TForm_set_room::showRule(const RoomSetup::NumberRule& rule)
{
    CheckBox1->setChecked(rule.useBuilding);
    // A width of 0 means no fixed width.
    CheckBox2->setChecked(rule.buildingWidth != 0);
    Edit1->setText(QString::number(rule.buildingWidth));
    CheckBox3->setChecked(rule.useFloor);
    CheckBox4->setChecked(rule.floorWidth != 0);
    Edit2->setText(QString::number(rule.floorWidth));
    CheckBox5->setChecked(rule.useIndex);
    CheckBox6->setChecked(rule.indexWidth != 0);
    Edit3->setText(QString::number(rule.indexWidth));
}

RoomSetup::NumberRule TForm_set_room::rule() const
{
    // The field order must match NumberRule: use building, building width, use floor, floor width,
    // use index, index width.
    return {CheckBox1->isChecked(), number(Edit1),          CheckBox3->isChecked(),
            number(Edit2),          CheckBox5->isChecked(), number(Edit3)};
}

void TForm_set_room::CheckBox1Click()
{
    // Everything is enabled first, and notUsed then disables the parts that are not used.
    for (QLineEdit* range : {Edit5, Edit6, Edit7, Edit8, Edit9, Edit10})
        range->setEnabled(true);
    auto notUsed = [](QCheckBox* fixed, QLineEdit* width, QLineEdit* from, QLineEdit* to) {
        fixed->setEnabled(false);
        fixed->setChecked(false);
        width->setEnabled(false);
        from->setText(QStringLiteral("1"));
        to->setText(QStringLiteral("1"));
        from->setEnabled(false);
        to->setEnabled(false);
    };
    // A used building only enables its fixed box and keeps its range. A used floor or index is
    // reset to 1–8; an unused part gets the range 1–1, disabled.
    if (CheckBox1->isChecked())
        CheckBox2->setEnabled(true);
    else
        notUsed(CheckBox2, Edit1, Edit5, Edit6);
    for (auto [use, fixed, width, from, to] : {std::tuple{CheckBox3, CheckBox4, Edit2, Edit7, Edit8},
                                               std::tuple{CheckBox5, CheckBox6, Edit3, Edit9, Edit10}}) {
        if (use->isChecked()) {
            fixed->setEnabled(true);
            from->setText(QStringLiteral("1"));
            to->setText(QStringLiteral("8"));
        } else {
            notUsed(fixed, width, from, to);
        }
    }
    // Widths are set last, so a part that notUsed unchecked ends with width 0 and a disabled
    // field.
    setWidth(CheckBox2, Edit1);
    setWidth(CheckBox4, Edit2);
    setWidth(CheckBox6, Edit3);
}

void TForm_set_room::fillRoomTypes()
{
    ComboBox1->clear();
    try {
        RoomStore store(DataM().Conn);
        for (const RoomType& type : store.roomTypes())
            ComboBox1->addItem(type.name);
    } catch (const std::exception&) {
        // without the list, rooms are generated without a type
    }
    // No type is selected, so currentText is empty until the operator picks one or a grid click
    // shows a room's type.
    ComboBox1->setCurrentIndex(-1);
}

bool TForm_set_room::hasRooms() const
{
    const DataSet& rooms = DataM().Q_setroom;
    // The room actions below need an open data set with at least one row.
    return rooms.isOpen() && !rooms.isEmpty();
}

QString TForm_set_room::selectedRoom() const
{
    // Reads the data set's current record, not the grid's, so callers first move the data set.
    return DataM().Q_setroom.field(QStringLiteral("room_no")).toString();
}

void TForm_set_room::reopenRooms(int row)
{
    DataSet& rooms = DataM().Q_setroom;
    try {
        // If the reopen throws, it returns without moving or selecting anything.
        DataM().ReopenRoomsWithTypes();
    } catch (const std::exception&) {
        return; // the list shows what it showed
    }
    // Clamps the saved row to the new count. For example, deleting row 5 of 6 leaves 5 records,
    // and min(5, 4) selects row 4, the last. A row of 0 keeps whatever position the reopen leaves.
    if (row > 0 && !rooms.isEmpty())
        rooms.moveTo(std::min(row, rooms.recordCount() - 1));
    selectCurrentRoom();
}

void TForm_set_room::selectCurrentRoom()
{
    // The grid shows the list's row; the edit fields are filled only where the operator's
    // actions call for it.
    const int row = DataM().Q_setroom.recNo();
    // A negative recNo means there is no current record to show.
    if (row < 0)
        return;
    // The flag is set only around this programmatic move, so currentRowChanged does not reload the
    // edit fields.
    m_followingList = true;
    DBGrid_room->setCurrentIndex(
        DBGrid_room->model()->index(row, DataM().Q_setroom.fieldIndex(QStringLiteral("room_no"))));
    m_followingList = false;
}

void TForm_set_room::DBGrid_roomCellClick()
{
    if (!hasRooms())
        return;
    const QModelIndex current = DBGrid_room->currentIndex();
    // The grid row moves the data set so selectedRoom and descript read the clicked room.
    if (current.isValid())
        DataM().Q_setroom.moveTo(current.row());
    Edit4->setText(selectedRoom());
    // findText returns -1 for a type name not in the combo, which clears the selection.
    ComboBox1->setCurrentIndex(
        ComboBox1->findText(DataM().Q_setroom.field(QStringLiteral("descript")).toString()));
}

// --- generating -------------------------------------------------------------------------------------

bool TForm_set_room::saveRule()
{
    // Writes the current rule to the card ini path. On failure it shows SettingsNotWritten
    // followed by the error and returns false.
    try {
        RoomSetup::SaveRule(cfg::setCardIniPath(), rule());
        return true;
    } catch (const std::exception& e) {
        MessageBox::error(this, T().except(Except::SettingsNotWritten) + QString::fromUtf8(e.what()));
        return false;
    }
}

RoomSetup::GenerateRequest TForm_set_room::generateRequest() const
{
    RoomSetup::GenerateRequest r;
    r.rule = rule();
    // Each range is a from/to pair; a blank field becomes 0.
    r.buildings = {number(Edit5), number(Edit6)};
    r.floors = {number(Edit7), number(Edit8)};
    r.indexes = {number(Edit9), number(Edit10)};
    r.skip.floors4 = CheckBox8->isChecked();
    r.skip.floors7 = CheckBox10->isChecked();
    r.skip.indexes4 = CheckBox7->isChecked();
    r.skip.indexes7 = CheckBox9->isChecked();
    // Empty when no type is selected in the combo.
    r.typeName = ComboBox1->currentText();
    return r;
}

void TForm_set_room::B_addClick()
{
    const RoomSetup::GenerateRequest request = generateRequest();
    // A nonzero refusal stops the request before the rule is saved or any room is made.
    if (const int refusal = RoomSetup::Refusal(request)) {
        StatusBar1->setPanelText(0, T().state(State::OperationFailed));
        MessageBox::error(this, T().except(refusal));
        return;
    }
    // The rule is saved before generating, so a rule that cannot be written stops generation.
    if (!saveRule()) {
        StatusBar1->setPanelText(0, T().state(State::OperationFailed));
        return;
    }
    StatusBar1->setPanelText(0, T().state(State::PleaseWait));
    // The first maximum is the product of the three range counts, at least 1 so the bar never has
    // an empty range. Counts of 2, 8 and 8 give 128.
    ProgressBar1->setRange(
        0, std::max(1, request.buildings.count() * request.floors.count() * request.indexes.count()));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    RoomStore store(DataM().Conn);
    // The callback takes its maximum from Generate's total and processes pending events except
    // user input, so the bar repaints while clicks and keys wait.
    const RoomSetup::GenerateResult result = RoomSetup::Generate(store, request, [this](int done, int total) {
        ProgressBar1->setMaximum(std::max(1, total));
        ProgressBar1->setValue(done);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    showGenerated(result);
}

void TForm_set_room::showGenerated(const RoomSetup::GenerateResult& result)
{
    ProgressBar1->setValue(ProgressBar1->maximum());
    ProgressBar1->hide();
    // Failure is either an exception code from the text tables or failed() with the result's own
    // error text.
    if (result.except != 0 || result.failed()) {
        StatusBar1->setPanelText(0, T().state(State::OperationFailed));
        MessageBox::error(this, result.except != 0 ? T().except(result.except) : result.error);
        return;
    }
    reopenRooms(0);
    StatusBar1->setPanelText(0, T().state(State::Completed));
}

// --- one room ---------------------------------------------------------------------------------------

void TForm_set_room::B_delClick()
{
    StatusBar1->setPanelText(0, T().state(State::PleaseWait));
    if (!hasRooms())
        return;
    // The row is remembered so the cursor lands near the deleted room after the reopen.
    const int row = DataM().Q_setroom.recNo();
    try {
        RoomStore store(DataM().Conn);
        RoomSetup::DeleteRoom(store, selectedRoom());
        reopenRooms(row);
        // Refills the number field and type combo from the room that now holds the cursor.
        DBGrid_roomCellClick();
        StatusBar1->setPanelText(0, T().state(State::Completed));
    } catch (const std::exception&) {
        MessageBox::error(this, T().state(State::OperationFailed));
    }
}

void TForm_set_room::BitBtn2Click()
{
    // Only an explicit Yes deletes; any other answer leaves the rooms.
    if (MessageBox::question(this, T().state(State::DeleteAllRoomsQuestion)) != QMessageBox::Yes)
        return;
    try {
        RoomStore store(DataM().Conn);
        RoomSetup::DeleteAllRooms(store);
        reopenRooms(0);
        StatusBar1->setPanelText(0, T().state(State::Completed));
    } catch (const std::exception&) {
        MessageBox::error(this, T().state(State::OperationFailed));
    }
}

void TForm_set_room::B_saveClick()
{
    StatusBar1->setPanelText(0, T().state(State::PleaseWait));
    try {
        RoomStore store(DataM().Conn);
        // Both an empty number and an empty list end here, but only the empty number is reported.
        if (Edit4->text().isEmpty() || !hasRooms()) {
            // Without rows there is no room to rename; an empty number is refused either way.
            if (Edit4->text().isEmpty())
                MessageBox::warning(this, T().except(Except::RoomNumberEmpty));
            return;
        }
        const int row = DataM().Q_setroom.recNo();
        const RoomSetup::RenameResult result =
            RoomSetup::Rename(store, {selectedRoom(), Edit4->text(), ComboBox1->currentText()});
        // Any outcome other than Renamed is shown with its refusal text, and the list is not
        // reopened.
        if (result.outcome != RoomSetup::RenameOutcome::Renamed) {
            MessageBox::warning(this, result.refusal());
            StatusBar1->setPanelText(0, T().state(State::OperationFailed));
            return;
        }
        reopenRooms(row);
        DBGrid_roomCellClick();
        StatusBar1->setPanelText(0, T().state(State::Completed));
    } catch (const std::exception&) {
        MessageBox::error(this, T().state(State::OperationFailed));
    }
}

void TForm_set_room::ComboBox1Change()
{
    if (!hasRooms())
        return;
    const int row = DataM().Q_setroom.recNo();
    try {
        RoomStore store(DataM().Conn);
        // Gives the current room the type chosen in the combo.
        RoomSetup::Retype(store, selectedRoom(), ComboBox1->currentText());
        reopenRooms(row);
        DBGrid_roomCellClick();
        StatusBar1->setPanelText(0, T().state(State::Completed));
    } catch (const std::exception&) {
        MessageBox::error(this, T().state(State::OperationFailed));
    }
}

void TForm_set_room::BitBtn1Click()
{
    const QRect frame = frameGeometry();
    // Docks the room types window at this window's right edge, 103 pixels below its top.
    m_roomTypes->move(frame.right() + 1, frame.top() + 103);
    m_roomTypes->show();
    m_roomTypes->raise();
    m_roomTypes->activateWindow();
}

// --- closing ----------------------------------------------------------------------------------------

void TForm_set_room::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Closing the types window first runs its FormClose, which refills this window's combo before
    // its own close steps.
    if (m_roomTypes->isVisible())
        m_roomTypes->close();
    FormClose();
}

void TForm_set_room::FormClose()
{
    try {
        if (hasRooms()) {
            // The room cards are recounted and the room status refreshed only when rooms exist;
            // failures are ignored.
            DataM().RecountRoomCards();
            DataM().RefreshRoomStatus();
        }
    } catch (const std::exception&) {
        // the console's refresh and the next start recount the rooms
    }
    // Saving the rule on close shows an error if it fails, but closing goes on.
    saveRule();
    Edit4->clear();
    ComboBox1->setCurrentIndex(-1);
    closeConsoleHold();
}

void TForm_set_room::closeConsoleHold()
{
    // The hold is released before the console rebuilds its selector, counts and map from the
    // changed rooms.
    m_hold.release();
    try {
        m_console.RebuildBuildingSelector();
        m_console.ShowRoomCounts();
        m_console.BuildRoomMap();
        m_console.DrawGrid1->update();
    } catch (const std::exception&) {
        // the map keeps its last picture until the console's refresh succeeds
    }
}
