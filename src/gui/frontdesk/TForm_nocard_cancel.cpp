/*
 * Implements the window that cancels a guest card's issue record when the card itself is not at
 * the desk. The operator enters a room or takes the one in the console's room field, and the
 * room's cards are listed from DataM().Q_issue_card into the grid. The current row, or the first
 * one, goes to CardReading::CancelWithoutCard together with the room number. The console is held
 * through ReadingScreens while the window is shown and released when it closes. After each
 * cancellation and on closing, the console is redrawn so its map and counts follow.
 */
#include "gui/frontdesk/TForm_nocard_cancel.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/TDataM.h"
#include "frontdesk/CardReading.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/GridColumns.h"
#include "gui/platform/StatusPanels.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

using ReadingScreens::named;

namespace {

// Short form for the configured text tables; every caption and column title is looked up through
// it at each showing, so a change of language appears the next time the window opens.
const TextTables& T()
{
    return cfg::texts();
}

} // namespace

// A separate top-level window owned by the console, so it is destroyed with it, and kept above
// other windows.
TForm_nocard_cancel::TForm_nocard_cancel(Tform_main& console)
    : QWidget(&console, Qt::Window | Qt::WindowStaysOnTopHint), m_console(console)
{
    setObjectName(QStringLiteral("Form_nocard_cancel"));
    Label1 = named<QLabel>(this, "Label1");
    Edit1 = named<QLineEdit>(this, "Edit1");
    Edit1->setMaximumWidth(140);
    Label1->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    BitBtn1 = named<QPushButton>(this, "BitBtn1");
    BitBtn1->setMinimumWidth(90);
    DBGrid1 = named<QTableView>(this, "DBGrid1");
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    B_cancel = named<QPushButton>(this, "B_cancel");
    B_cancel->setMinimumWidth(120);
    StatusBar1 = new StatusPanels({300}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* search = new QHBoxLayout;
    search->addWidget(Label1);
    search->addWidget(Edit1);
    search->addWidget(BitBtn1);
    search->addStretch();
    search->addWidget(B_cancel);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(10, 10, 10, 0);
    page->addLayout(search);
    page->addWidget(DBGrid1, 1);
    page->addWidget(StatusBar1);
    resize(900, 360);

    // Leaving the field and Enter in it both list the room.
    connect(Edit1, &QLineEdit::editingFinished, this, &TForm_nocard_cancel::Edit1Exit);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm_nocard_cancel::BitBtn1Click);
    connect(B_cancel, &QPushButton::clicked, this, &TForm_nocard_cancel::B_cancelClick);
    ReadingScreens::closeOnEscape(this);
}

void TForm_nocard_cancel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only showings the program asks for run FormShow; a spontaneous show, such as the window
    // system restoring a minimised window, does not list the room again.
    if (!event->spontaneous())
        FormShow();
}

void TForm_nocard_cancel::closeEvent(QCloseEvent* event)
{
    // FormClose runs for every close event that reaches the window, before the base class accepts
    // it, so the console is always released.
    FormClose();
    QWidget::closeEvent(event);
}

void TForm_nocard_cancel::setColumns()
{
    DataSet& cards = DataM().Q_issue_card;
    // Titles are set at every showing; the grid follows the list when it reopens.
    QObject::disconnect(&cards, &DataSet::afterOpen, DBGrid1, nullptr);
    showColumns(DBGrid1, &cards,
                {{QStringLiteral("room_no"), T().label(Label::RoomNumber)},
                 {QStringLiteral("own_name"), T().label(Label::CardHolder)},
                 {QStringLiteral("card_status_code"), T().label(Label::CardStatus)},
                 {QStringLiteral("checkin_datetime"), T().label(Label::Checkin)},
                 {QStringLiteral("checkout_datetime"), T().label(Label::Checkout)},
                 {QStringLiteral("publish_datetime"), T().label(Label::IssueTime)},
                 {QStringLiteral("publish_operator"), T().label(Label::IssuedBy)}});
}

void TForm_nocard_cancel::FormShow()
{
    setWindowTitle(T().form(Form::CancelWithoutCard));
    Label1->setText(T().label(Label::RoomNumber));
    B_cancel->setText(T().button(Button::CancelRecord));
    BitBtn1->setText(T().button(Button::SearchRoomCards));
    StatusBar1->clearPanels();
    setColumns();
    // A room already typed on the console is taken over and listed at once, and selectAll makes
    // the next keystroke replace it. With the console field empty, Edit1 keeps whatever it held at
    // the last showing.
    const QString consoleRoom = m_console.T_room_no->text();
    if (!consoleRoom.isEmpty()) {
        Edit1->setText(consoleRoom);
        listRoomCards();
        Edit1->selectAll();
    }
    // Held from here until FormClose calls releaseConsole.
    ReadingScreens::holdConsole(m_console, this, false);
}

void TForm_nocard_cancel::listRoomCards()
{
    TDataM& dm = DataM();
    try {
        // The query runs only with an open, non-empty room list; otherwise the grid keeps its
        // earlier rows. A failure puts the exception text in the status panel instead of clearing
        // it.
        if (dm.Q_room.isOpen() && !dm.Q_room.isEmpty())
            dm.OpenRoomGuestCards(Edit1->text().trimmed());
        StatusBar1->clearPanels();
    } catch (const std::exception& e) {
        StatusBar1->setPanelText(0, QString::fromUtf8(e.what()));
    }
    // The highlighted row is the one a cancellation takes.
    if (dm.Q_issue_card.isOpen() && !dm.Q_issue_card.isEmpty())
        DBGrid1->selectRow(0);
}

void TForm_nocard_cancel::Edit1Exit()
{
    listRoomCards();
}

void TForm_nocard_cancel::BitBtn1Click()
{
    listRoomCards();
}

void TForm_nocard_cancel::B_cancelClick()
{
    // Disabled for the duration so a second click cannot start another cancellation; every
    // std::exception is caught below, so the button is enabled again after a failure too.
    B_cancel->setEnabled(false);
    try {
        const DataSet& cards = DataM().Q_issue_card;
        std::optional<CardReading::IssuedCard> selected;
        if (cards.isOpen() && !cards.isEmpty()) {
            const QModelIndex current = DBGrid1->currentIndex();
            // Without a current cell the first row is taken, which is also the row listRoomCards
            // highlights.
            const int row = current.isValid() ? current.row() : 0;
            // The hardware number is read as text, trimmed and converted: " 10452 " becomes 10452,
            // and text that is not a number becomes 0.
            selected = CardReading::IssuedCard{
                cards.value(row, QStringLiteral("card_date_hex")).toString(),
                cards.value(row, QStringLiteral("card_hard_no")).toString().trimmed().toLongLong()};
        }
        // selected stays empty when no cards are listed, so the call then gets the room number
        // with no card.
        CardReading::CancelWithoutCard(DataM(), Edit1->text().trimmed(), selected);
        ReadingScreens::redrawConsole(m_console);
        // Listing again shows the room's cards as the database now holds them, with the first row
        // highlighted.
        listRoomCards();
    } catch (const std::exception&) {
        // The next recount corrects the counts; the operator may try again.
    }
    B_cancel->setEnabled(true);
}

void TForm_nocard_cancel::FormClose()
{
    // The console is redrawn before the room-status refresh, whose failure is ignored, and it is
    // released only after both.
    ReadingScreens::redrawConsole(m_console);
    try {
        DataM().RefreshRoomStatus();
    } catch (const std::exception&) {
        // the console's refresh shows the rooms as they are
    }
    ReadingScreens::releaseConsole(m_console);
}
