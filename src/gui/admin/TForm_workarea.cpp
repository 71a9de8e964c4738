/*
 * Keeps the list of work areas: a grid over DataM().Q_workarea on the left, a code and a
 * description with add and delete buttons on the right. Each show sets the captions and the grid's
 * columns, requeries the list and takes the console hold; closing releases it. Adding goes through
 * RoomSetup::AddWorkArea, which returns 0 on success or an Except code for a refusal; deleting
 * passes the id of the grid's current row to RoomSetup::DeleteWorkArea. After a successful add or
 * any delete call that returns, the list is requeried so the grid shows what is stored.
 */
#include "gui/admin/TForm_workarea.h"

#include "admin/RoomSetup.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DataSet.h"
#include "datastore/TDataM.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/GridColumns.h"
#include "gui/platform/MessageBox.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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

} // namespace

// A top-level window of its own that stays on top, though parented to the console.
TForm_workarea::TForm_workarea(Tform_main& console)
    : QWidget(&console, Qt::Window | Qt::WindowStaysOnTopHint), m_console(console)
{
    setObjectName(QStringLiteral("Form_workarea"));
    auto* outer = new QHBoxLayout(this);
    G_area_list = named<QGroupBox>(this, "G_area_list");
    auto* list = new QVBoxLayout(G_area_list);
    DBGrid1 = named<QTableView>(this, "DBGrid1");
    setRowList(DBGrid1);
    list->addWidget(DBGrid1);
    outer->addWidget(G_area_list, 1);

    G_info = named<QGroupBox>(this, "G_info");
    auto* info = new QGridLayout(G_info);
    L_id = named<QLabel>(this, "L_id");
    L_descript = named<QLabel>(this, "L_descript");
    T_code = named<QLineEdit>(this, "T_code");
    setDigitsOnly(T_code, RoomSetup::kWorkAreaCodeDigits);
    T_descript = named<QLineEdit>(this, "T_descript");
    T_descript->setMaxLength(RoomSetup::kDescriptionWidth);
    B_add = named<QPushButton>(this, "B_add");
    B_add->setDefault(true);
    B_del = named<QPushButton>(this, "B_del");
    info->addWidget(L_id, 0, 0);
    info->addWidget(T_code, 0, 1);
    info->addWidget(L_descript, 1, 0);
    info->addWidget(T_descript, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(B_add);
    buttons->addWidget(B_del);
    info->addLayout(buttons, 2, 0, 1, 2);
    // The empty stretching row 3 keeps the fields and buttons at the top of the group box when the
    // window grows.
    info->setRowStretch(3, 1);
    outer->addWidget(G_info);
    resize(620, 320);

    connect(B_add, &QPushButton::clicked, this, &TForm_workarea::B_addClick);
    connect(B_del, &QPushButton::clicked, this, &TForm_workarea::B_delClick);
    // Enter in the description adds the area, the same as pressing B_add.
    connect(T_descript, &QLineEdit::returnPressed, this, &TForm_workarea::B_addClick);
}

void TForm_workarea::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm_workarea::FormShow()
{
    setCaptions();
    reopenAreas();
    T_code->setFocus();
    // The hold is taken after the requery, on every show the program asks for.
    m_hold.take(this);
}

void TForm_workarea::setCaptions()
{
    setWindowTitle(T().form(Form::WorkAreas));
    G_area_list->setTitle(T().label(Label::WorkAreaList));
    G_info->setTitle(T().label(Label::WorkAreaDetails));
    L_id->setText(T().label(Label::WorkArea));
    L_descript->setText(T().label(Label::WorkAreaDescription));
    // The appended "(&A)" gives an Alt+A shortcut, so a caption of "Add" reads "Add(A)" with the A
    // underlined.
    B_add->setText(T().button(Button::Add) + QStringLiteral("(&A)"));
    B_del->setText(T().button(Button::Delete) + QStringLiteral("(&D)"));
    // The columns are set here, on every show, so their captions follow the text tables in use.
    showColumns(DBGrid1, &DataM().Q_workarea,
                {{QStringLiteral("code"), T().label(Label::WorkArea)},
                 {QStringLiteral("descript"), T().label(Label::WorkAreaDescription)}});
}

void TForm_workarea::reopenAreas()
{
    try {
        // Reloads from the database so the grid shows adds and deletes just made.
        DataM().Q_workarea.requery();
        DBGrid1->resizeColumnsToContents();
    } catch (const std::exception& e) {
        MessageBox::error(this, QString::fromUtf8(e.what()));
    }
}

void TForm_workarea::B_addClick()
{
    try {
        RoomStore store(DataM().Conn);
        // A zero refusal means the area was stored; any other value is an Except code whose text
        // is shown.
        const int refusal = RoomSetup::AddWorkArea(store, T_code->text(), T_descript->text());
        if (refusal != 0) {
            MessageBox::warning(this, T().except(refusal));
            (refusal == Except::WorkAreaCodeMissing ? T_code : T_descript)->setFocus();
            return;
        }
        reopenAreas();
        // Both fields are emptied only after a successful add, ready for the next entry.
        T_code->clear();
        T_descript->clear();
        T_code->setFocus();
    } catch (const std::exception& e) {
        MessageBox::error(this, QString::fromUtf8(e.what()));
    }
}

void TForm_workarea::B_delClick()
{
    DataSet& areas = DataM().Q_workarea;
    // With the list closed or empty there is nothing to delete, and nothing is said.
    if (!areas.isOpen() || areas.isEmpty())
        return;
    const QModelIndex current = DBGrid1->currentIndex();
    // Moves the data set to the row selected in the grid; with no valid current index the data
    // set's own current row is used.
    if (current.isValid())
        areas.moveTo(current.row());
    try {
        RoomStore store(DataM().Conn);
        RoomSetup::DeleteWorkArea(store,
                                  {areas.field(QStringLiteral("workarea_id")).toInt(), QString(), QString()});
        reopenAreas();
    } catch (const std::exception& e) {
        MessageBox::error(this, QString::fromUtf8(e.what()));
    }
}

void TForm_workarea::closeEvent(QCloseEvent* event)
{
    // The base handler accepts the close, so the hold is released on every close.
    QWidget::closeEvent(event);
    FormClose();
}

void TForm_workarea::FormClose()
{
    m_hold.release();
}
