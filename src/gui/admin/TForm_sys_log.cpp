/*
 * Shows one day's system log in a read-only grid, with a date picker for the day and buttons to
 * reload, preview and print it as the system-log report. Each show sets the captions, resets the
 * date to today, maps three fields of DataM().Q_log onto the grid, runs the query for that day and
 * holds the console; closing releases the console. Preview and print each build a fresh Report
 * over Q_log as it stands, stamped with the clock's current time, so they show the last search
 * rather than a date picked without searching.
 */
#include "gui/admin/TForm_sys_log.h"

#include "admin/LogQueries.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/RowSource.h"
#include "datastore/TDataM.h"
#include "gui/admin/LogReports.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/GridColumns.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/ReportPreview.h"
#include "platform/Clock.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

using ReadingScreens::named;

namespace {

// Short name for the shared text tables used by every caption here.
const TextTables& T()
{
    return cfg::texts();
}

// A new Report on each call, reading the rows of DataM().Q_log through DataSetRows and stamped
// with the clock's time at the moment of the call.
std::unique_ptr<Report> systemLogReport()
{
    return std::make_unique<Report>(LogReports::SystemLog(), std::make_shared<DataSetRows>(DataM().Q_log),
                                    Clock::instance().now());
}

} // namespace

// Parented to the console but shown as a top-level window of its own that stays above other
// windows.
TForm_sys_log::TForm_sys_log(Tform_main& console)
    : QWidget(&console, Qt::Window | Qt::WindowStaysOnTopHint), m_console(console)
{
    setObjectName(QStringLiteral("Form_sys_log"));
    DateTimePicker1 = named<QDateEdit>(this, "DateTimePicker1");
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker1->setMinimumWidth(130);
    Grid_sys_log = named<QTableView>(this, "Grid_sys_log");
    Grid_sys_log->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Whole rows are selected and no cell can be edited; the grid only reads the log.
    Grid_sys_log->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_sys_log->verticalHeader()->hide();
    Grid_sys_log->setWordWrap(false);
    Grid_sys_log->horizontalHeader()->setStretchLastSection(true);
    B_search = named<QPushButton>(this, "B_search");
    B_preview = named<QPushButton>(this, "B_preview");
    B_print = named<QPushButton>(this, "B_print");
    B_exit = named<QPushButton>(this, "B_exit");

    auto* bar = new QHBoxLayout;
    bar->addWidget(DateTimePicker1);
    for (QPushButton* b : {B_search, B_preview, B_print}) {
        b->setMinimumWidth(90);
        bar->addWidget(b);
    }
    bar->addStretch();
    B_exit->setMinimumWidth(90);
    bar->addWidget(B_exit);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(10, 10, 10, 10);
    page->addLayout(bar);
    page->addWidget(Grid_sys_log, 1);
    Grid_sys_log->setMinimumSize(760, 420);

    setCaptions(); // sized for its texts before it is first shown
    connect(B_search, &QPushButton::clicked, this, &TForm_sys_log::B_searchClick);
    connect(B_preview, &QPushButton::clicked, this, &TForm_sys_log::B_previewClick);
    connect(B_print, &QPushButton::clicked, this, &TForm_sys_log::B_printClick);
    connect(B_exit, &QPushButton::clicked, this, &QWidget::close);
    // Escape closes the window, which goes through closeEvent and so releases the console.
    ReadingScreens::closeOnEscape(this);
}

void TForm_sys_log::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show, such as restoring from minimized, neither resets the date nor requeries.
    if (!event->spontaneous())
        FormShow();
}

void TForm_sys_log::closeEvent(QCloseEvent* event)
{
    FormClose();
    // The console is released before the base handler runs; the base handler accepts, so every
    // close releases it.
    QWidget::closeEvent(event);
}

void TForm_sys_log::setCaptions()
{
    setWindowTitle(T().form(Form::SystemLog));
    B_search->setText(T().button(Button::Search));
    B_preview->setText(T().button(Button::Preview));
    B_print->setText(T().button(Button::Print));
    B_exit->setText(T().button(Button::Close));
}

void TForm_sys_log::FormShow()
{
    setCaptions();
    // The date goes back to today on every show; a date picked earlier is not kept.
    DateTimePicker1->setDate(Clock::instance().now().date());
    // Maps the three Q_log fields to their captions; fields not listed here are not shown.
    showColumns(Grid_sys_log, &DataM().Q_log,
                {{QStringLiteral("operator"), T().label(Label::LogOperator)},
                 {QStringLiteral("the_time"), T().label(Label::LogTime)},
                 {QStringLiteral("remark"), T().label(Label::LogEvent)}});
    runQuery();
    // The hold is taken even when the query failed and its error was shown.
    ReadingScreens::holdConsole(m_console, this, true);
}

void TForm_sys_log::runQuery()
{
    try {
        // A thrown std::exception is shown in a box and the window stays open with whatever the
        // grid already had.
        SystemLog::OpenDay(DataM(), DateTimePicker1->date());
        Grid_sys_log->resizeColumnsToContents();
    } catch (const std::exception& e) {
        MessageBox::error(this, QString::fromUtf8(e.what()));
    }
}

void TForm_sys_log::B_searchClick()
{
    runQuery();
}

void TForm_sys_log::B_previewClick()
{
    try {
        // Each click opens a new preview owned by this window; m_preview points at the latest one
        // and becomes null by itself once that preview is destroyed.
        m_preview = new ReportPreview(systemLogReport(), this);
        m_preview->showMaximized();
    } catch (const std::exception& e) {
        MessageBox::error(this, T().state(State::PrintingFailed) + u'\n' + QString::fromUtf8(e.what()));
    }
}

void TForm_sys_log::B_printClick()
{
    QString error;
    // The report lives until the end of this method, across the whole print call; printDirect
    // returns false and fills error when printing fails.
    const std::unique_ptr<Report> report = systemLogReport();
    if (!ReportPreview::printDirect(*report, &error))
        MessageBox::error(this, T().state(State::PrintingFailed) + u'\n' + error);
}

void TForm_sys_log::FormClose()
{
    ReadingScreens::releaseConsole(m_console);
}
