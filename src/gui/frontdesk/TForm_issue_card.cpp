/*
 * Guest-card check-in screen: a form for room, stay dates, nights, door options and holder
 * details, with an optional panel that searches a guest list and copies a chosen row into the
 * form. Showing the screen holds the console with its input disabled and copies the console's room
 * number, and closing resets the form and releases the console, so the two come as a pair. Confirm
 * reads the form into a Checkin::Request, asks the configured questions, writes the card through
 * Checkin::CheckIn while a CardWork lock is held, and reports the result, including a card whose
 * record failed to store. The check-in date, checkout date and nights fields keep each other in
 * step through signal handlers.
 */
#include "gui/frontdesk/TForm_issue_card.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DatabaseError.h"
#include "datastore/Records.h"
#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"
#include "frontdesk/CardWork.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/GridColumns.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Short name for the text tables that supply every caption and message on this screen.
const TextTables& T()
{
    return cfg::texts();
}

// Names an already created widget and returns it, so creating and naming fit on one line.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

TForm_issue_card::TForm_issue_card(Tform_main& console)
    : QWidget(&console, Qt::Window | Qt::WindowStaysOnTopHint), m_console(console)
{
    setObjectName(QStringLiteral("Form_issue_card"));
    buildLayout();
    connect(B_ok, &QPushButton::clicked, this, &TForm_issue_card::B_okClick);
    connect(B_close, &QPushButton::clicked, this, &QWidget::close);
    ReadingScreens::closeOnEscape(this);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm_issue_card::BitBtn1Click);
    connect(Button1, &QPushButton::clicked, this, &TForm_issue_card::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm_issue_card::Button2Click);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TForm_issue_card::DBGrid1DblClick);
    // When nights are typed, the checkout date becomes the check-in date plus nights, and empty
    // text leaves the date alone. The blocker stops dateChanged from rewriting the nights field
    // while it is being typed into.
    connect(T_day_num, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.isEmpty())
            return;
        const QSignalBlocker block(T_out_date);
        T_out_date->setDate(T_in_date->date().addDays(text.toInt()));
    });
    // A changed checkout date recomputes nights from the check-in date, and a date before check-in
    // gives a negative count.
    connect(T_out_date, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        T_day_num->setText(QString::number(T_in_date->date().daysTo(date)));
    });
    // When the chosen checkout moment has already passed, the date moves to tomorrow and nights to
    // 1, whatever the check-in date.
    connect(T_out_date, &QDateEdit::editingFinished, this, [this] {
        const QDateTime now = Clock::instance().now();
        if (now > WallClock::at(T_out_date->date(), T_out_time->time())) {
            MessageBox::warning(this, T().label(Label::CheckoutMovedToTomorrow));
            T_out_date->setDate(now.date().addDays(1));
            T_day_num->setText(QStringLiteral("1"));
        }
    });
}

void TForm_issue_card::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(10, 10, 10, 6);
    outer->addLayout(body, 1);

    auto* form = new QGridLayout;
    form->setVerticalSpacing(6);
    L_room_no = named(new QLabel, "L_room_no");
    L_in_time = named(new QLabel, "L_in_time");
    L_out_time = named(new QLabel, "L_out_time");
    L_day_num = named(new QLabel, "L_day_num");
    L_memo = named(new QLabel, "L_memo");
    L_id = named(new QLabel, "L_id");
    L_name = named(new QLabel, "L_name");
    T_room_no = named(new QLineEdit, "T_room_no");
    T_room_no->setMaxLength(ColumnWidth::kRoomNo);
    T_in_date = named(new QDateEdit, "T_in_date");
    T_in_time = named(new QTimeEdit, "T_in_time");
    T_out_date = named(new QDateEdit, "T_out_date");
    T_out_time = named(new QTimeEdit, "T_out_time");
    for (QDateEdit* d : {T_in_date, T_out_date}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    for (QTimeEdit* t : {T_in_time, T_out_time})
        t->setDisplayFormat(QStringLiteral("HH:mm"));
    T_day_num = named(new QLineEdit, "T_day_num");
    // Up to four digits, so nights stays between 0 and 9999. Empty text is accepted, and toInt
    // then gives 0.
    T_day_num->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), T_day_num));
    C_loss = named(new QCheckBox, "C_loss");
    CheckListBox1 = named(new QListWidget, "CheckListBox1");
    // Eight checkable door options. setCaptions, resetScreen and request all index exactly these
    // eight items in this order.
    for (int i = 0; i < 8; ++i) {
        auto* item = new QListWidgetItem(CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    T_name = named(new QLineEdit, "T_name");
    // Every text field stops at its column's width, so what is typed can always be stored.
    T_name->setMaxLength(ColumnWidth::kHolderName);
    ReadingScreens::sayWhenCut(T_name);
    T_id = named(new QLineEdit, "T_id");
    T_id->setMaxLength(ColumnWidth::kHolderId);
    T_memo = named(new QLineEdit, "T_memo");
    T_memo->setMaxLength(ColumnWidth::kRemark);
    B_ok = named(new QPushButton, "B_ok");
    B_ok->setDefault(true);
    B_close = named(new QPushButton, "B_close");

    int row = 0;
    form->addWidget(L_room_no, row, 0);
    form->addWidget(T_room_no, row++, 1, 1, 2);
    form->addWidget(L_in_time, row, 0);
    form->addWidget(T_in_date, row, 1);
    form->addWidget(T_in_time, row++, 2);
    form->addWidget(L_out_time, row, 0);
    form->addWidget(T_out_date, row, 1);
    form->addWidget(T_out_time, row++, 2);
    form->addWidget(L_day_num, row, 0);
    form->addWidget(T_day_num, row++, 1);
    form->addWidget(C_loss, row++, 1, 1, 2); // a line of its own: the caption is long in some languages
    form->addWidget(L_name, row, 0);
    form->addWidget(T_name, row++, 1, 1, 2);
    form->addWidget(L_id, row, 0);
    form->addWidget(T_id, row++, 1, 1, 2);
    form->addWidget(L_memo, row, 0);
    form->addWidget(T_memo, row++, 1, 1, 2);
    form->addWidget(CheckListBox1, row++, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(B_ok);
    buttons->addWidget(B_close);
    form->addLayout(buttons, row, 0, 1, 3);
    auto* formBox = new QWidget;
    formBox->setLayout(form);
    formBox->setMinimumWidth(330);
    formBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    body->addWidget(formBox, 0, Qt::AlignTop);

    GuestPanel = named(new QWidget, "GuestPanel");
    auto* guest = new QGridLayout(GuestPanel);
    guest->setContentsMargins(10, 0, 0, 0);
    Label1 = named(new QLabel, "Label1");
    Label2 = named(new QLabel, "Label2");
    Label3 = named(new QLabel, "Label3");
    Label4 = named(new QLabel, "Label4");
    Edit1 = named(new QLineEdit, "Edit1");
    Edit2 = named(new QLineEdit, "Edit2");
    Edit3 = named(new QLineEdit, "Edit3");
    Edit4 = named(new QLineEdit, "Edit4");
    BitBtn1 = named(new QPushButton, "BitBtn1");
    Button1 = named(new QPushButton(QStringLiteral(">>")), "Button1");
    Button2 = named(new QPushButton(QStringLiteral("<<")), "Button2");
    DBGrid1 = named(new QTableView, "DBGrid1");
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    int c = 0;
    // Each label sits above its edit in columns 0 to 3. The two move buttons and Search then take
    // columns 4 to 6, and the grid spans all seven columns.
    for (auto [label, edit] : {std::pair{Label1, Edit1}, std::pair{Label2, Edit2}, std::pair{Label3, Edit3},
                               std::pair{Label4, Edit4}}) {
        guest->addWidget(label, 0, c);
        guest->addWidget(edit, 1, c++);
    }
    guest->addWidget(Button2, 1, c++);
    guest->addWidget(Button1, 1, c++);
    guest->addWidget(BitBtn1, 1, c++);
    guest->addWidget(DBGrid1, 2, 0, 1, c);
    body->addWidget(GuestPanel, 1);

    // One status panel, index 0, carries every message on this screen.
    StatusBar1 = new StatusPanels({400}, this);
    outer->addWidget(StatusBar1);
}

void TForm_issue_card::setCaptions()
{
    setWindowTitle(T().form(Form::IssueGuestCard));
    C_loss->setText(T().label(Label::LostCardReplacement));
    L_room_no->setText(T().label(Label::RoomNumber));
    L_in_time->setText(T().label(Label::Checkin));
    L_out_time->setText(T().label(Label::Checkout));
    L_day_num->setText(T().label(Label::Nights));
    L_memo->setText(T().label(Label::Remark));
    L_id->setText(T().label(Label::IdNumber));
    L_name->setText(T().label(Label::GuestName));
    B_ok->setText(T().button(Button::Confirm));
    B_close->setText(T().button(Button::Close));
    BitBtn1->setText(T().button(Button::Search));
    // Item i takes the text DoorOption1 + i, so the option captions must be eight consecutive ids.
    for (int i = 0; i < 8; ++i)
        CheckListBox1->item(i)->setText(T().label(Label::DoorOption1 + i));
    // All eight options in view, whatever the font.
    CheckListBox1->setFixedHeight(8 * CheckListBox1->sizeHintForRow(0) + 2 * CheckListBox1->frameWidth() + 2);
    const SysSettings& s = cfg::sys();
    Label1->setText(s.filecaption[0]);
    Label2->setText(s.filecaption[1]);
    Label3->setText(s.filecaption[2]);
    // Index 3 has no search field and appears only as a grid column. Index 4 pairs with Edit4,
    // which FormShow fills with the room number.
    Label4->setText(s.filecaption[4]);
}

void TForm_issue_card::resetStay()
{
    const QDateTime now = Clock::instance().now();
    // Example: with dayout_time 06:00, a check-in at 02:30 checks out today with 0 nights, while
    // one at 14:00 checks out tomorrow with 1 night.
    const bool afterDayBoundary = now.time() > cfg::sys().dayout_time;
    T_in_date->setDate(now.date());
    T_in_time->setTime(now.time());
    // Blocked so that the nights text is set here rather than by the dateChanged handler.
    const QSignalBlocker block(T_out_date);
    T_out_date->setDate(afterDayBoundary ? now.date().addDays(1) : now.date());
    T_out_time->setTime(cfg::sys().checkout_time);
    T_day_num->setText(afterDayBoundary ? QStringLiteral("1") : QStringLiteral("0"));
}

void TForm_issue_card::resetScreen()
{
    // The guest-panel search fields are left as they are.
    T_room_no->clear();
    T_memo->clear();
    T_name->clear();
    T_id->clear();
    resetStay();
    C_loss->setChecked(false);
    for (int i = 0; i < 8; ++i)
        CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
    StatusBar1->setPanelText(0, QString());
}

void TForm_issue_card::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only non-spontaneous shows count, so a restore from minimised does not reset the stay or
    // hold the console a second time.
    if (!event->spontaneous())
        FormShow();
}

void TForm_issue_card::FormShow()
{
    TDataM& dm = DataM();
    try {
        // A failure is ignored; moveRoomAndSearch checks that Q_room is open before using it.
        dm.OpenRoomList();
    } catch (const DatabaseError&) {
        // the room list only serves the guest-list browsing
    }
    setCaptions();
    // Each show starts the stay from the current time.
    resetStay();
    // The console is held with its input disabled until FormClose releases it.
    m_console.HoldForScreen(this, true);
    T_room_no->setFocus();
    T_room_no->setText(m_console.T_room_no->text());
    // The value 1 shows the guest panel in a wide window, and a room number already present starts
    // a search for it at once.
    if (cfg::sys().isxsxxdr == 1) {
        GuestPanel->show();
        fitToContent(970);
        if (!T_room_no->text().isEmpty()) {
            Edit4->setText(T_room_no->text());
            BitBtn1Click();
        }
    } else {
        GuestPanel->hide();
        fitToContent(356);
    }
}

// As wide as its content (at least the width of the layout), never wider.
void TForm_issue_card::fitToContent(int width)
{
    // Activating the layout first lets adjustSize see whether the guest panel is visible. Example:
    // width 356 with a hint of 340 x 400 gives 356 x 430, because heights under 430 are raised.
    layout()->activate();
    adjustSize();
    resize(std::max(width, sizeHint().width()), std::max(sizeHint().height(), 430));
}

Checkin::Request TForm_issue_card::request() const
{
    // Door options in list order, turned into one byte by Checkin::DoorByte.
    std::array<bool, 8> options{};
    for (int k = 0; k < 8; ++k)
        options[static_cast<size_t>(k)] = CheckListBox1->item(k)->checkState() == Qt::Checked;
    Checkin::Request r;
    r.caller = Checkin::Caller::Screen;
    r.room = T_room_no->text();
    r.checkin = WallClock::at(T_in_date->date(), T_in_time->time());
    r.checkout = WallClock::at(T_out_date->date(), T_out_time->time());
    // Nights is sent as typed, and as 0 when the field is empty.
    r.nightsWhenCheckoutPassed = T_day_num->text().toInt();
    r.lostCard = C_loss->isChecked();
    r.doorByte = Checkin::DoorByte(options);
    r.holderName = T_name->text();
    r.holderId = T_id->text();
    r.remark = T_memo->text();
    r.withAuxiliary = true;
    return r;
}

void TForm_issue_card::B_okClick()
{
    // When the card lock cannot be acquired, the click is ignored with no message.
    const CardWork work;
    if (!work.acquired())
        return;
    try {
        // With drts set to 1, the operator is asked before another card is added to a room that
        // has active guest cards, and the question names the room and the count.
        if (cfg::sys().drts == 1) {
            const int cards = Checkin::ActiveGuestCards(DataM(), T_room_no->text());
            if (cards > 0 &&
                MessageBox::question(
                    this,
                    T().state(State::ActiveCardsQuestion).arg(T_room_no->text(), QString::number(cards))) !=
                    QMessageBox::Yes)
                return;
        }
        if (const Checkin::Request r = request();
            !ReadingScreens::confirmLongStay(this, r.checkin, r.checkout))
            return;
        // Disabled while the card is written so a second click cannot start another write; the
        // returns above leave it enabled.
        B_ok->setEnabled(false);
        // An empty name is stored as "guest", and request() is built again below so the written
        // card carries it.
        if (T_name->text().isEmpty())
            T_name->setText(QStringLiteral("guest"));
        const Checkin::Result result = Checkin::CheckIn(m_console.cards(), DataM(), request());
        m_probe = result.probe;
        if (!result.written) {
            // The encoder port is closed after a failed write, as it is after an exception below.
            TForm_Com::instance().close();
            MessageBox::warning(this, T().except(result.except));
            B_ok->setEnabled(true);
            return;
        }
        B_ok->setEnabled(true);
        m_console.RefreshConsole();
        resetScreen();
        StatusBar1->setPanelText(0, T().state(State::GuestCardIssued));
        // The card was written but its record was not stored, so the status text is replaced and
        // an error names the serial, the room and the store error.
        if (!result.recordStored) {
            StatusBar1->setPanelText(0, T().except(Except::CardWithoutRecord));
            MessageBox::error(this, T().except(Except::CardWithoutRecord) + u'\n' +
                                        T().label(Label::CardNumber) + u' ' +
                                        QString::number(result.record.serial) + QStringLiteral(", ") +
                                        T().label(Label::RoomNumber) + u' ' + result.record.roomNo + u'\n' +
                                        result.recordError);
        }
    } catch (const std::exception& e) {
        TForm_Com::instance().close();
        MessageBox::error(this, QString::fromUtf8(e.what()));
        B_ok->setEnabled(true);
    }
}

// --- guest list -------------------------------------------------------------------------------

void TForm_issue_card::BitBtn1Click()
{
    // Searches the guest list with one condition (column, text) per filled field, so with no field
    // filled the condition list is empty. Five configured columns are then shown with their
    // captions.
    StatusBar1->setPanelText(0, QString());
    const SysSettings& s = cfg::sys();
    QList<QPair<QString, QString>> conditions;
    const std::pair<QLineEdit*, QString> fields[] = {
        {Edit1, s.filename[0]}, {Edit2, s.filename[1]}, {Edit3, s.filename[2]}, {Edit4, s.filename[4]}};
    for (const auto& [edit, column] : fields)
        if (!edit->text().isEmpty())
            conditions.append({column, edit->text()});
    try {
        DataM().OpenGuestListSearch(conditions);
        DataSet* list = &DataM().Q_csv;
        showColumns(DBGrid1, list,
                    {{s.filename[0], s.filecaption[0]},
                     {s.filename[1], s.filecaption[1]},
                     {s.filename[2], s.filecaption[2]},
                     {s.filename[3], s.filecaption[3]},
                     {s.filename[4], s.filecaption[4]}});
        // Widths follow the configured index, and a column absent from the result keeps its
        // default width.
        const int widths[] = {60, 60, 80, 80, 80};
        for (int i = 0; i < 5; ++i) {
            const int column = list->fieldIndex(s.filename[static_cast<size_t>(i)]);
            if (column >= 0)
                DBGrid1->setColumnWidth(column, widths[i]);
        }
    } catch (const std::exception&) {
        // On failure the grid loses its model and the status says the list was not opened.
        DBGrid1->setModel(nullptr);
        StatusBar1->setPanelText(0, T().state(State::GuestListNotOpened));
    }
}

void TForm_issue_card::moveRoomAndSearch(bool forward)
{
    DataSet& rooms = DataM().Q_room;
    // Nothing happens without an open, non-empty room list. Otherwise the cursor steps one row and
    // its Room_no becomes the room search.
    if (!rooms.isOpen() || rooms.isEmpty())
        return;
    // Button1 (>>) steps forward and Button2 (<<) steps back.
    if (forward)
        rooms.next();
    else
        rooms.prior();
    Edit4->setText(rooms.field(QStringLiteral("Room_no")).toString());
    BitBtn1Click();
}

void TForm_issue_card::Button1Click()
{
    moveRoomAndSearch(true);
}

void TForm_issue_card::Button2Click()
{
    moveRoomAndSearch(false);
}

void TForm_issue_card::DBGrid1DblClick()
{
    DataSet& list = DataM().Q_csv;
    const QModelIndex current = DBGrid1->currentIndex();
    // A current grid row and an open list are both needed.
    if (!list.isOpen() || !current.isValid())
        return;
    const int row = current.row();
    const SysSettings& s = cfg::sys();
    // Cleared first, so a column missing from the list leaves its field empty instead of keeping
    // the previous guest's value.
    T_name->clear();
    T_id->clear();
    T_memo->clear();
    T_room_no->clear();
    auto value = [&](const QString& field) {
        return list.hasField(field) ? list.value(row, field) : QVariant();
    };
    // A value longer than its field is cut to the column's width, and the operator is told.
    QStringList cut;
    // Text longer than the field's maxLength is cut. For example, a 25-character value in a
    // 20-character field keeps its first 20 characters and adds the field's caption to the cut
    // list.
    auto put = [&](QLineEdit* edit, const QVariant& v, const QString& caption) {
        const QString text = v.toString();
        if (text.size() > edit->maxLength())
            cut.append(caption);
        edit->setText(text.left(edit->maxLength()));
    };
    if (const QVariant v = value(s.filename[0]); v.isValid())
        put(T_id, v, L_id->text());
    if (const QVariant v = value(s.filename[1]); v.isValid())
        put(T_name, v, L_name->text());
    if (const QVariant v = value(s.filename[2]); v.isValid())
        put(T_memo, v, L_memo->text());
    // Only the checkout date is taken, not the time: a date value as it is, otherwise its first
    // ten characters parsed as yyyy-MM-dd, and anything else leaves the date unchanged. Setting it
    // fires dateChanged, which updates nights.
    if (const QVariant v = value(s.filename[3]); v.isValid()) {
        const QDate date =
            v.toDate().isValid() ? v.toDate() : QDate::fromString(v.toString().left(10), Qt::ISODate);
        if (date.isValid())
            T_out_date->setDate(date);
    }
    if (const QVariant v = value(s.filename[4]); v.isValid())
        put(T_room_no, v, L_room_no->text());
    // The status lists the caption of every field that was cut.
    if (!cut.isEmpty())
        StatusBar1->setPanelText(0, T().label(Label::FieldCut) + QStringLiteral(": ") +
                                        cut.join(QStringLiteral(", ")));
}

void TForm_issue_card::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Runs on every close, including Esc and B_close.
    FormClose();
}

void TForm_issue_card::FormClose()
{
    resetScreen();
    // Pairs with the HoldForScreen call in FormShow.
    m_console.ReleaseFromScreen();
}
