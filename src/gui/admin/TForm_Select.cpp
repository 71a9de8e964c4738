/*
 * Card-history screen: the operator filters by card kind, by room (only for the first kind entry),
 * by issue period and by card status. Button1 runs CardHistory::Search and shows the paged rows in
 * the grid with their field texts; Button2 previews the printed report over the same rows; Button3
 * closes the screen. Showing the screen holds the console, refills the lists, sets the end date to
 * today and records the time of day, which every search then carries. The results live in
 * m_results, shared with any report built from them.
 */
#include "gui/admin/TForm_Select.h"

#include "admin/LogQueries.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/PagedQuery.h"
#include "datastore/TDataM.h"
#include "gui/admin/LogReports.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/GridColumns.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/ReportPreview.h"
#include "platform/Clock.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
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

// Pairs each query field with its caption, in grid column order. Button1Click uses this list both
// for the model's columns and for each column's field text, so the two line up by index.
QList<QPair<QString, QString>> resultColumns()
{
    return {{QStringLiteral("card_type_name"), T().label(Label::CardType)},
            {QStringLiteral("room_no"), T().label(Label::RoomNoColumn)},
            {QStringLiteral("card_hard_no"), T().label(Label::CardNoColumn)},
            {QStringLiteral("card_status_code"), T().label(Label::CardStatus)},
            {QStringLiteral("checkin_datetime"), T().label(Label::StartTime)},
            {QStringLiteral("checkout_datetime"), T().label(Label::EndTime)},
            {QStringLiteral("publish_datetime"), T().label(Label::IssueTime)},
            {QStringLiteral("publish_operator"), T().label(Label::IssuedBy)},
            {QStringLiteral("cancel_datetime"), T().label(Label::CancelledAt)},
            {QStringLiteral("cancel_operator"), T().label(Label::CancelledBy)},
            {QStringLiteral("own_name"), T().label(Label::CardHolder)},
            {QStringLiteral("remark"), T().label(Label::Remark)}};
}

} // namespace

TForm_Select::TForm_Select(Tform_main& console)
    : QWidget(&console, Qt::Window | Qt::WindowStaysOnTopHint), m_console(console)
{
    setObjectName(QStringLiteral("Form_Select"));
    buildLayout();
    T_begin_date->setDate(QDate(2008, 3, 24));
    setCaptions(); // sized for its texts before it is first shown
    // Changing the kind resets the room filter and shows it only for index 0.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TForm_Select::ComboBox1Change);
    connect(Button1, &QPushButton::clicked, this, &TForm_Select::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm_Select::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &QWidget::close);
    ReadingScreens::closeOnEscape(this);
}

TForm_Select::~TForm_Select() = default;

void TForm_Select::buildLayout()
{
    Label1 = named<QLabel>(this, "Label1");
    ComboBox1 = named<QComboBox>(this, "ComboBox1");
    Label2 = named<QLabel>(this, "Label2");
    ComboBox2 = named<QComboBox>(this, "ComboBox2");
    ComboBox2->setEditable(true); // a room number may be typed
    // NoInsert keeps typed room numbers out of the list; the typed text still reaches the search
    // through currentText().
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    Label4 = named<QLabel>(this, "Label4");
    T_begin_date = named<QDateEdit>(this, "T_begin_date");
    T_end_date = named<QDateEdit>(this, "T_end_date");
    for (QDateEdit* d : {T_begin_date, T_end_date}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setMinimumWidth(130);
    }
    Label5 = named<QLabel>(this, "Label5");
    ComboBox4 = named<QComboBox>(this, "ComboBox4");
    for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox4})
        c->setMinimumWidth(160);
    DBGrid1 = named<QTableView>(this, "DBGrid1");
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setWordWrap(false);
    Button1 = named<QPushButton>(this, "Button1");
    Button2 = named<QPushButton>(this, "Button2");
    Button3 = named<QPushButton>(this, "Button3");

    auto* filters = new QGridLayout;
    filters->setHorizontalSpacing(8);
    filters->addWidget(Label1, 0, 0);
    filters->addWidget(ComboBox1, 0, 1);
    filters->addWidget(Label2, 0, 2);
    filters->addWidget(ComboBox2, 0, 3);
    filters->addWidget(Label4, 1, 0);
    auto* period = new QHBoxLayout;
    period->addWidget(T_begin_date);
    period->addWidget(new QLabel(QStringLiteral("—"), this));
    period->addWidget(T_end_date);
    filters->addLayout(period, 1, 1);
    filters->addWidget(Label5, 1, 2);
    filters->addWidget(ComboBox4, 1, 3);
    filters->setColumnStretch(4, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Button1, Button2, Button3}) {
        b->setMinimumWidth(90);
        buttons->addWidget(b);
    }
    // The button column spans both filter rows at the right, after the stretching column 4.
    filters->addLayout(buttons, 0, 5, 2, 1, Qt::AlignTop);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(10, 10, 10, 10);
    page->addLayout(filters);
    page->addWidget(DBGrid1, 1);
    DBGrid1->setMinimumSize(1040, 420);
}

void TForm_Select::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm_Select::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TForm_Select::setCaptions()
{
    setWindowTitle(T().form(Form::CardIssueHistory));
    Label1->setText(T().label(Label::CardTypeCaption));
    Label2->setText(T().label(Label::RoomNoCaption));
    Label4->setText(T().label(Label::IssueTime));
    Label5->setText(T().label(Label::CardStatus));
    Button1->setText(T().button(Button::SearchRoomCards));
    Button2->setText(T().button(Button::PrintHistory));
    Button3->setText(T().button(Button::Close));
}

void TForm_Select::fillLists()
{
    {
        // Signals are blocked so that clearing and refilling the kinds does not run
        // ComboBox1Change midway.
        const QSignalBlocker block(ComboBox1);
        ComboBox1->clear();
        ComboBox1->addItems(CardHistory::KindEntries());
        // Index -1 leaves no kind selected, matching the hidden room list below.
        ComboBox1->setCurrentIndex(-1);
    }
    ComboBox2->clear();
    try {
        ComboBox2->addItems(CardHistory::RoomEntries(DataM()));
    } catch (const std::exception&) {
        ComboBox2->addItem(T().label(Label::All)); // an unreadable room list leaves "all rooms"
    }
    // Entry 0 is preselected, though the list stays hidden until a kind is chosen.
    ComboBox2->setCurrentIndex(0);
    // Only the guest card has rooms to choose; no kind is chosen yet.
    Label2->hide();
    ComboBox2->hide();
    ComboBox4->clear();
    ComboBox4->addItems(CardHistory::StatusEntries());
    ComboBox4->setCurrentIndex(0);
}

void TForm_Select::FormShow()
{
    ReadingScreens::holdConsole(m_console, this, true);
    setCaptions();
    fillLists();
    const QDateTime now = Clock::instance().now();
    T_end_date->setDate(now.date());
    // The time of day the screen was shown; Button1Click passes it as request.shownAt.
    m_shownAt = now.time();
}

void TForm_Select::ComboBox1Change()
{
    // Every kind change first empties and hides the room filter; only index 0 brings it back, with
    // a fresh room list.
    Label2->clear();
    ComboBox2->setCurrentIndex(-1);
    ComboBox2->setEditText(QString());
    Label2->hide();
    ComboBox2->hide();
    if (ComboBox1->currentIndex() != 0)
        return;
    Label2->setText(T().label(Label::RoomNoCaption));
    Label2->show();
    ComboBox2->show();
    ComboBox2->clear();
    try {
        // As in fillLists, an unreadable room list falls back to the single entry for all.
        ComboBox2->addItems(CardHistory::RoomEntries(DataM()));
    } catch (const std::exception&) {
        ComboBox2->addItem(T().label(Label::All));
    }
    ComboBox2->setCurrentIndex(0);
}

void TForm_Select::Button1Click()
{
    CardHistory::Request request;
    request.firstDay = T_begin_date->date();
    request.lastDay = T_end_date->date();
    request.shownAt = m_shownAt;
    request.kindText = ComboBox1->currentText();
    // Both the kind's text and its index go to the search.
    request.kindEntry = ComboBox1->currentIndex();
    // The room list belongs to the guest card: hidden, it filters nothing.
    request.roomText = ComboBox2->isHidden() ? QString() : ComboBox2->currentText();
    request.statusText = ComboBox4->currentText();
    CardHistory::Result found = CardHistory::Search(DataM(), request);
    if (!found.ok()) {
        MessageBox::error(this, T().state(State::OperationFailed) + u'\n' + found.error);
        return;
    }
    std::shared_ptr<PagedQuery> rows = std::move(found.rows);
    rows->setColumns(resultColumns());
    // The old selection model is fetched before setModel and deleted after it, since setModel
    // replaces it without deleting it.
    QItemSelectionModel* previousSelection = DBGrid1->selectionModel();
    // The grid holds the rows through a raw pointer; m_results below keeps the shared query alive
    // while the grid uses it.
    DBGrid1->setModel(rows.get());
    delete previousSelection;
    const QList<QPair<QString, QString>> columns = resultColumns();
    for (int c = 0; c < columns.size(); ++c) {
        const QString field = columns[c].first;
        // Each column shows CardHistory::FieldText of its field, matched by the same index as
        // resultColumns().
        showFieldTexts(DBGrid1, c,
                       [field](const QVariant& value) { return CardHistory::FieldText(field, value); });
    }
    // Stored after the grid is switched, so the previous results are released only once the grid
    // no longer shows them.
    m_results = std::move(rows);
    DBGrid1->resizeColumnsToContents();
    // An empty result still replaces the grid, and then a notice says no record was found.
    if (m_results->rowCount() == 0)
        MessageBox::information(this, T().state(State::NoCardRecordFound));
}

void TForm_Select::Button2Click()
{
    // With no search yet, or a search with no loaded rows, nothing is printed.
    if (!m_results || m_results->loadedRows() == 0) {
        MessageBox::information(this, T().state(State::NothingToPrint));
        return;
    }
    try {
        // The report shares m_results with the grid and is stamped with the current time from
        // Clock.
        auto report = std::make_unique<Report>(LogReports::CardHistory(), m_results, Clock::instance().now());
        // Each print opens a new preview with this screen passed as parent; m_preview points to
        // the latest one.
        m_preview = new ReportPreview(std::move(report), this);
        // In front of this screen, which itself stays on top of the console.
        m_preview->setWindowFlag(Qt::WindowStaysOnTopHint);
        m_preview->showMaximized();
        m_preview->raise();
        m_preview->activateWindow();
    } catch (const std::exception& e) {
        MessageBox::error(this, T().state(State::PrintingFailed) + u'\n' + QString::fromUtf8(e.what()));
    }
}

void TForm_Select::FormClose()
{
    // Releases the hold FormShow took, on each close through closeEvent.
    ReadingScreens::releaseConsole(m_console);
}
