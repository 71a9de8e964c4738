/*
 * A window that loads a handheld unit's opening-record file into a data set, shows it in a grid,
 * narrows it to an opening-time period, and previews or prints it as the PDA report. The
 * constructor builds the widgets and wires the four buttons. Each programmatic show holds the
 * console, sets the captions and puts today's date in both filter dates; closing releases the
 * console. Loading and filtering both change m_state and then reopen m_table through reopenTable,
 * which also binds the grid columns. The report buttons read whatever m_table holds at that
 * moment.
 */
#include "gui/records/TForm_print_unlock.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DataSet.h"
#include "datastore/TDataM.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/GridColumns.h"
#include "gui/platform/MessageBox.h"
#include "gui/records/OpeningRecordReports.h"
#include "gui/records/RecordScreens.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

using ReadingScreens::named;
using View = OpeningRecordStore::UnlockLogView;

namespace {

// Every caption and column title in this file is taken from these configured text tables.
const TextTables& T()
{
    return cfg::texts();
}

} // namespace

// The data set exists from construction, so table() and the report buttons never dereference a
// null pointer, even before any file has been loaded.
TForm_print_unlock::TForm_print_unlock(Tform_main& console)
    : QWidget(&console, Qt::Window), m_console(console),
      m_table(std::make_unique<DataSet>(QStringLiteral("ADOTable1")))
{
    setObjectName(QStringLiteral("Form_print_unlock"));
    // buildLayout must run before the connects below, because it fills in the button pointers they
    // read.
    buildLayout();
    connect(Button1, &QPushButton::clicked, this, &TForm_print_unlock::Button1Click);
    connect(Button6, &QPushButton::clicked, this, &TForm_print_unlock::Button6Click);
    connect(Button3, &QPushButton::clicked, this, &TForm_print_unlock::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm_print_unlock::Button4Click);
    ReadingScreens::closeOnEscape(this);
}

TForm_print_unlock::~TForm_print_unlock() = default;

void TForm_print_unlock::buildLayout()
{
    Label1 = named<QLabel>(this, "Label1");
    Label2 = named<QLabel>(this, "Label2");
    Label3 = named<QLabel>(this, "Label3");
    Label4 = named<QLabel>(this, "Label4");
    Edit1 = named<QLineEdit>(this, "Edit1");
    // Edit1 only shows the room from the loaded file's header; the operator does not type into it.
    Edit1->setReadOnly(true);
    DateTimePicker1 = named<QDateEdit>(this, "DateTimePicker1");
    DateTimePicker2 = named<QTimeEdit>(this, "DateTimePicker2");
    DateTimePicker3 = named<QDateEdit>(this, "DateTimePicker3");
    DateTimePicker4 = named<QTimeEdit>(this, "DateTimePicker4");
    DateTimePicker5 = named<QDateEdit>(this, "DateTimePicker5");
    DateTimePicker6 = named<QTimeEdit>(this, "DateTimePicker6");
    for (QDateEdit* d : {DateTimePicker1, DateTimePicker3, DateTimePicker5}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    for (QTimeEdit* t : {DateTimePicker2, DateTimePicker4, DateTimePicker6})
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // The end time defaults to the last second of the day, so a period ending on a date covers
    // that whole day; the other time editors keep the editor's default of midnight.
    DateTimePicker6->setTime(QTime(23, 59, 59));

    DBGrid1 = named<QTableView>(this, "DBGrid1");
    setUpRecordGrid(DBGrid1);

    Button1 = named<QPushButton>(this, "Button1");
    Button6 = named<QPushButton>(this, "Button6");
    Button3 = named<QPushButton>(this, "Button3");
    Button4 = named<QPushButton>(this, "Button4");

    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(Edit1, 0, 1);
    fields->addWidget(Label2, 0, 2);
    fields->addWidget(DateTimePicker1, 0, 3);
    fields->addWidget(DateTimePicker2, 0, 4);
    fields->addWidget(Label3, 1, 0);
    fields->addWidget(DateTimePicker3, 1, 1);
    fields->addWidget(DateTimePicker4, 1, 2);
    fields->addWidget(Label4, 1, 3);
    fields->addWidget(DateTimePicker5, 1, 4);
    fields->addWidget(DateTimePicker6, 1, 5);
    // Column 1, which holds Edit1 and DateTimePicker3, takes any spare width.
    fields->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Button1, Button6, Button3, Button4}) {
        b->setMinimumWidth(110);
        buttons->addWidget(b);
    }
    buttons->addStretch();

    auto* page = new QVBoxLayout(this);
    page->addLayout(fields);
    page->addWidget(DBGrid1, 1);
    page->addLayout(buttons);
    resize(780, 520);
}

void TForm_print_unlock::setCaptions()
{
    setWindowTitle(T().form(RecordText::PdaScreen));
    Label1->setText(T().label(RecordText::RoomOfLock));
    Label2->setText(T().label(RecordText::LockTime));
    Label3->setText(T().label(RecordText::PeriodStart));
    Label4->setText(T().label(RecordText::PeriodEnd));
    Button1->setText(T().button(RecordText::LoadPdaFile));
    Button6->setText(T().button(RecordText::ApplyFilter));
    Button3->setText(T().button(RecordText::Preview));
    Button4->setText(T().button(RecordText::Print));
    for (QPushButton* b : {Button1, Button6, Button3, Button4})
        b->setMinimumWidth(std::max(110, b->sizeHint().width()));
    // This only happens after the grid has been opened once; reopening then redraws the column
    // titles in the current language. Before that there is no view to reopen.
    if (m_gridConnected)
        reopenTable();
}

void TForm_print_unlock::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only non-spontaneous shows, where the program shows the window rather than the window system
    // restoring it, run FormShow. Un-minimising therefore neither takes the console again nor
    // resets the filter dates.
    if (!event->spontaneous())
        FormShow();
}

void TForm_print_unlock::closeEvent(QCloseEvent* event)
{
    // The console is released before the base class handles the close.
    FormClose();
    QWidget::closeEvent(event);
}

void TForm_print_unlock::FormShow()
{
    // The console stays held while this window is open; FormClose releases it.
    ReadingScreens::holdConsole(m_console, this, false);
    setCaptions();
    // Both filter dates become today on every show. With the default times, the period runs from
    // today 00:00:00 to today 23:59:59.
    const QDate today = Clock::instance().now().date();
    DateTimePicker3->setDate(today);
    DateTimePicker5->setDate(today);
}

void TForm_print_unlock::reopenTable()
{
    // This may throw; both callers catch the exception. Only the three listed columns are shown,
    // each with a translated title.
    OpeningRecordStore::OpenView(DataM(), *m_table, m_state.view);
    showColumns(DBGrid1, m_table.get(),
                {{QStringLiteral("card_type"), T().label(RecordText::ColumnCardType)},
                 {QStringLiteral("card_no"), T().label(RecordText::ColumnCardNo)},
                 {QStringLiteral("unlock_time"), T().label(RecordText::ColumnLockTime)}});
    // This is set only after OpenView and showColumns both returned without throwing.
    m_gridConnected = true;
}

void TForm_print_unlock::Button1Click()
{
    // An empty m_file falls back to the default file.
    m_lastLoad = PdaImport::Load(DataM(), m_file.isEmpty() ? PdaImport::defaultFile() : m_file, m_state);
    // The room and collection time change only when the load produced a header; otherwise the
    // previous values stay.
    if (const auto& header = m_lastLoad.header) {
        Edit1->setText(header->roomNo);
        DateTimePicker1->setDate(header->collected.date());
        DateTimePicker2->setTime(header->collected.time());
    }
    // A failure to reopen the table counts as a failed load, so one warning covers both cases.
    try {
        reopenTable();
    } catch (const std::exception&) {
        m_lastLoad.ok = false;
    }
    if (!m_lastLoad.ok)
        MessageBox::warning(this, PdaImport::errorText());
}

void TForm_print_unlock::Button6Click()
{
    // This keeps the view the grid last showed, so a period that cannot be opened leaves m_state
    // as it was.
    const View previous = m_state.view;
    // A period view with no room text, from start date plus start time to end date plus end time.
    // For example, 00:00:00 on the start date up to 23:59:59 on the end date.
    m_state.view = {View::Kind::Period, QString(),
                    WallClock::at(DateTimePicker3->date(), DateTimePicker4->time()),
                    WallClock::at(DateTimePicker5->date(), DateTimePicker6->time())};
    try {
        reopenTable();
    } catch (const std::exception&) {
        // Unlike a failed load, a failed filter shows no message.
        m_state.view = previous;
    }
}

void TForm_print_unlock::Button3Click()
{
    // The preview covers whatever rows the table holds now, filtered or not.
    OpeningRecordReports::preview(OpeningRecordReports::Kind::Pda, *m_table, this);
}

void TForm_print_unlock::Button4Click()
{
    QString error;
    // print fills error with the reason only when it returns false.
    if (!OpeningRecordReports::print(OpeningRecordReports::Kind::Pda, *m_table, &error))
        MessageBox::warning(this, error);
}

void TForm_print_unlock::FormClose()
{
    // This pairs with holdConsole in FormShow.
    ReadingScreens::releaseConsole(m_console);
}
