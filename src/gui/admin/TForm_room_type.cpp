/*
 * Lists the room types from the shared Q_room_type data set in a grid and lets the operator add
 * and delete them through RoomSetup, each time with a RoomStore on the shared connection. A show
 * triggered from code sets the captions, requeries the list and focuses the name field. Adding or
 * deleting requeries the list, and a successful add also selects the last row. Closing requeries
 * once more, then asks the owning room-setup window to refill its type list and clear its
 * room-number field so that it sees the changes. Thrown errors go to an error box, and refusal
 * codes go to a warning box.
 */
#include "gui/admin/TForm_room_type.h"

#include "admin/RoomSetup.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DataSet.h"
#include "datastore/TDataM.h"
#include "gui/admin/AdminScreenSupport.h"
#include "gui/admin/TForm_set_room.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/platform/GridColumns.h"
#include "gui/platform/MessageBox.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>

using ReadingScreens::named;

namespace {

const TextTables& T()
{
    return cfg::texts();
}

} // namespace

// The room-setup widget is the parent, but Qt::Window makes this a separate top-level window that
// stays on top.
TForm_room_type::TForm_room_type(TForm_set_room& roomSetup)
    : QWidget(&roomSetup, Qt::Window | Qt::WindowStaysOnTopHint), m_roomSetup(roomSetup)
{
    setObjectName(QStringLiteral("Form_room_type"));
    auto* grid = new QGridLayout(this);
    L_room_type = named<QLabel>(this, "L_room_type");
    T_room_type = named<QLineEdit>(this, "T_room_type");
    // Typing is capped at the description width that RoomSetup uses for a type name.
    T_room_type->setMaxLength(RoomSetup::kDescriptionWidth);
    B_add = named<QPushButton>(this, "B_add");
    B_add->setDefault(true);
    B_del = named<QPushButton>(this, "B_del");
    DBGrid1 = named<QTableView>(this, "DBGrid1");
    setRowList(DBGrid1);
    DBGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->addWidget(L_room_type, 0, 0);
    grid->addWidget(T_room_type, 0, 1, 1, 2);
    grid->addWidget(B_add, 1, 1);
    grid->addWidget(B_del, 1, 2);
    grid->addWidget(DBGrid1, 2, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    resize(300, 320);
    connect(B_add, &QPushButton::clicked, this, &TForm_room_type::B_addClick);
    connect(B_del, &QPushButton::clicked, this, &TForm_room_type::B_delClick);
    // Pressing Enter in the name field adds the type, exactly as the button does.
    connect(T_room_type, &QLineEdit::returnPressed, this, &TForm_room_type::B_addClick);
}

void TForm_room_type::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only shows started from code reload the list; spontaneous shows from the window system, such
    // as restoring a minimised window, leave it untouched.
    if (!event->spontaneous())
        FormShow();
}

void TForm_room_type::FormShow()
{
    setEnabled(true);
    setCaptions();
    reopenTypes();
    T_room_type->setFocus();
}

void TForm_room_type::setCaptions()
{
    setWindowTitle(T().form(Form::RoomTypes));
    L_room_type->setText(T().label(Label::RoomTypeName));
    // The "(&A)" suffix gives the button an Alt+A shortcut, and "(&D)" does the same for Delete.
    B_add->setText(T().button(Button::Add) + QStringLiteral("(&A)"));
    B_del->setText(T().button(Button::Delete) + QStringLiteral("(&D)"));
    // Only the descript column is shown, under the type-name caption.
    showColumns(DBGrid1, &DataM().Q_room_type,
                {{QStringLiteral("descript"), T().label(Label::RoomTypeName)}});
}

void TForm_room_type::reopenTypes()
{
    try {
        // If the requery throws, the grid keeps its previous contents and the message is shown.
        DataM().Q_room_type.requery();
    } catch (const std::exception& e) {
        MessageBox::error(this, QString::fromUtf8(e.what()));
    }
}

void TForm_room_type::B_addClick()
{
    try {
        RoomStore store(DataM().Conn);
        const RoomSetup::AddTypeResult result = RoomSetup::AddRoomType(store, T_room_type->text());
        // A nonzero code is a refusal. For TextTooLong the field's caption is appended so the
        // warning names the field.
        if (result.except != 0) {
            MessageBox::warning(this, T().except(result.except) + (result.except == Except::TextTooLong
                                                                       ? T().label(Label::RoomTypeName)
                                                                       : QString()));
            return;
        }
        // No refusal but nothing added: the list and the typed name are left as they are.
        if (!result.added)
            return;
        reopenTypes();
        // The new type is taken to be the last row of the requeried list, and its recNo picks the
        // grid row to select.
        DataM().Q_room_type.last();
        DBGrid1->selectRow(DataM().Q_room_type.recNo());
        T_room_type->clear();
        // Re-applies captions and the column set-up after the requery.
        setCaptions();
    } catch (const std::exception& e) {
        MessageBox::error(this, QString::fromUtf8(e.what()));
    }
}

void TForm_room_type::B_delClick()
{
    DataSet& types = DataM().Q_room_type;
    // With no open list or no rows there is nothing to delete.
    if (!types.isOpen() || types.isEmpty())
        return;
    const QModelIndex current = DBGrid1->currentIndex();
    // Moves the data set to the grid's current row so the fields read below belong to the row the
    // operator chose.
    if (current.isValid())
        types.moveTo(current.row());
    const RoomType type{types.field(QStringLiteral("id")).toInt(),
                        types.field(QStringLiteral("code")).toString(),
                        types.field(QStringLiteral("descript")).toString()};
    try {
        RoomStore store(DataM().Conn);
        // A nonzero result is a refusal code shown as a warning, and the list is not requeried.
        const int refusal = RoomSetup::DeleteRoomType(store, type);
        if (refusal != 0) {
            MessageBox::warning(this, T().except(refusal));
            return;
        }
        reopenTypes();
    } catch (const std::exception& e) {
        MessageBox::error(this, QString::fromUtf8(e.what()));
    }
}

void TForm_room_type::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    FormClose();
}

void TForm_room_type::FormClose()
{
    // Closing requeries first, then refreshes the room-setup window's type combo and clears its
    // room number.
    reopenTypes();
    m_roomSetup.fillRoomTypes();
    m_roomSetup.Edit4->clear();
}
