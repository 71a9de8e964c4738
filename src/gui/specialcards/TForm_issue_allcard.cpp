/*
 * Issues staff and function cards from a list of page captions beside a stack of pages, one per
 * card kind or, on page 0, a group of kinds picked by radio button. The constructor builds every
 * page and the shared bottom area, wires the building and floor edits to exit checks, and routes
 * list row changes to Tab_issue_cardChange, which switches the stack, the window caption and the
 * visibility of the validity fields. Showing the screen fills the work areas, captions and dates;
 * closing returns to page 0, clears the inputs and releases the console. B_issueClick turns the
 * current page into a request and hands the card work to pressIssue.
 */
#include "gui/specialcards/TForm_issue_allcard.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/SpecialCardStore.h"
#include "datastore/TDataM.h"
#include "frontdesk/CardWork.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <iterator>

using ReadingScreens::named;
using namespace SpecialScreens;

namespace {

// The length given to numberEdit for every building and floor edit on these pages.
constexpr int kNumberLength = 3;

// Shorthand for the configured text tables that every caption and message below reads.
const TextTables& T()
{
    return cfg::texts();
}

// The kind is used directly as an index into cfg::cardTypes() with no range check, so it must lie
// within that table.
QString cardName(int kind)
{
    return cfg::cardTypes()[static_cast<size_t>(kind)].card_name;
}

// The kind each page issues (page 0 takes it from its radio buttons).
constexpr int kPageKinds[TForm_issue_allcard::PageCount] = {0, 10, 5, 3, 8, 4, 14, 12, 13};
// Page 0's kinds in the order of its radio buttons and of its caption.
constexpr int kOtherKinds[] = {6, 7, 11, 1, 2, 9};

// Creates a named date or time edit and sets its display format; the date and time helpers below
// share it.
template <typename Edit> Edit* dateTimeEdit(QWidget* parent, const char* name, const char* format)
{
    auto* edit = named<Edit>(parent, name);
    edit->setDisplayFormat(QLatin1String(format));
    return edit;
}

// Year-month-day order with a calendar popup; the time card's read-only current-date edit turns
// the popup off again after this.
QDateEdit* dateEdit(QWidget* parent, const char* name)
{
    auto* edit = dateTimeEdit<QDateEdit>(parent, name, "yyyy-MM-dd");
    edit->setCalendarPopup(true);
    return edit;
}

// Hours and minutes on a 24-hour clock, with no seconds shown.
QTimeEdit* timeEdit(QWidget* parent, const char* name)
{
    return dateTimeEdit<QTimeEdit>(parent, name, "HH:mm");
}

// Callers add to the page through p->layout() and cast it to QVBoxLayout for addStretch, which
// holds only because this helper installs a QVBoxLayout.
QWidget* page(QWidget* parent, const char* name)
{
    auto* w = named<QWidget>(parent, name);
    w->setLayout(new QVBoxLayout);
    return w;
}

} // namespace

// buildLayout has to run first, because the exit checks and the connections below dereference
// widgets that stay null until it creates them. A click in the page 0 radio group puts that
// button's text into the window caption and the status panel.
TForm_issue_allcard::TForm_issue_allcard(Tform_main& console, std::function<void()> openSettingCards,
                                         std::function<void()> endProgram)
    : QWidget(&console, Qt::Window | Qt::WindowStaysOnTopHint), Holder(this), m_console(console),
      m_openSettingCards(std::move(openSettingCards)), m_endProgram(std::move(endProgram))
{
    setObjectName(QStringLiteral("Form_issue_allcard"));
    buildLayout();
    connectExitChecks();
    connect(Tab_issue_card, &QListWidget::currentRowChanged, this, [this] { Tab_issue_cardChange(); });
    connect(m_otherCards, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* button) { showKindCaption(button->text()); });
    connect(B_issue, &QPushButton::clicked, this, &TForm_issue_allcard::B_issueClick);
    connect(B_exit, &QPushButton::clicked, this, &QWidget::close);
    ReadingScreens::closeOnEscape(this);
}

// The outer layout has no margins, so the status bar spans the window edge to edge while the body
// keeps its own margins.
void TForm_issue_allcard::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 6);
    outer->addLayout(body, 1);

    auto* top = new QHBoxLayout;
    Tab_issue_card = named<QListWidget>(this, "Tab_issue_card");
    Tab_issue_card->setWordWrap(true);
    Tab_issue_card->setFixedWidth(200);
    Tab_issue_card->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Pages = named<QStackedWidget>(this, "Pages");
    // The array follows the Page enum: page i lands at stack index i and list row i, which
    // currentPage, kPageKinds, pageCaption and the switch in request all rely on. The setting-card
    // page stays empty because choosing it hands over to another screen.
    QWidget* pages[PageCount] = {buildOtherCardsPage(), buildTimeCardPage(),        buildBuildingPage(),
                                 buildFloorPage(),      page(this, "Tab_set_card"), buildCleaningPage(),
                                 buildGatePage(),       buildAuthorizationPage(),   buildAlarmPage()};
    for (QWidget* p : pages) {
        Pages->addWidget(p);
        // Each item starts with no text; setCaptions fills it on every show.
        new QListWidgetItem(Tab_issue_card);
    }
    top->addWidget(Tab_issue_card);
    top->addWidget(Pages, 1);
    body->addLayout(top, 1);
    body->addWidget(buildBottom());

    StatusBar1 = new StatusPanels({420}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    outer->addWidget(StatusBar1);
}

// Each radio button's id in the group is its kind from kOtherKinds, so checkedId yields the kind
// directly, or -1 when no button is checked.
QWidget* TForm_issue_allcard::buildOtherCardsPage()
{
    QWidget* p = page(this, "Tab_other_card");
    m_otherCards = new QButtonGroup(this);
    // These two arrays must stay in the order of kOtherKinds, since index i pairs a button with
    // its kind.
    QRadioButton** buttons[] = {&R_control, &R_emergency, &R_long_opening, &R_stop, &R_checkout, &R_closed};
    const char* names[] = {"R_control", "R_emergency", "R_long_opening", "R_stop", "R_checkout", "R_closed"};
    for (size_t i = 0; i < std::size(buttons); ++i) {
        *buttons[i] = named<QRadioButton>(p, names[i]);
        m_otherCards->addButton(*buttons[i], kOtherKinds[i]);
        p->layout()->addWidget(*buttons[i]);
    }
    // The cast is valid because page() installed a QVBoxLayout; the stretch keeps the buttons
    // packed at the top.
    static_cast<QVBoxLayout*>(p->layout())->addStretch();
    return p;
}

// Row 0 shows the current time, read-only and without spin buttons; row 1 holds the time to set,
// which request sends as timeToSet.
QWidget* TForm_issue_allcard::buildTimeCardPage()
{
    QWidget* p = named<QWidget>(this, "Tab_time_card");
    auto* grid = new QGridLayout(p);
    L_time_now = named<QLabel>(p, "L_time_now");
    L_time_set = named<QLabel>(p, "L_time_set");
    T_time_now_date = dateEdit(p, "T_time_now_date");
    T_time_now_time = timeEdit(p, "T_time_now_time");
    for (QAbstractSpinBox* shown :
         std::initializer_list<QAbstractSpinBox*>{T_time_now_date, T_time_now_time}) {
        shown->setReadOnly(true);
        shown->setButtonSymbols(QAbstractSpinBox::NoButtons);
    }
    T_time_now_date->setCalendarPopup(false);
    T_time_set_date = dateEdit(p, "T_time_set_date");
    T_time_set_time = timeEdit(p, "T_time_set_time");
    grid->addWidget(L_time_now, 0, 0);
    grid->addWidget(T_time_now_date, 0, 1);
    grid->addWidget(T_time_now_time, 0, 2);
    grid->addWidget(L_time_set, 1, 0);
    grid->addWidget(T_time_set_date, 1, 1);
    grid->addWidget(T_time_set_time, 1, 2);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(2, 1);
    return p;
}

// The building edit is checked on leaving by checkBuildingEdit; the stretch column and row keep
// the pair in the top-left corner.
QWidget* TForm_issue_allcard::buildBuildingPage()
{
    QWidget* p = named<QWidget>(this, "Tab_building_card");
    auto* grid = new QGridLayout(p);
    L_building_building = named<QLabel>(p, "L_building_building");
    T_building_building = numberEdit(p, "T_building_building", kNumberLength);
    grid->addWidget(L_building_building, 0, 0);
    grid->addWidget(T_building_building, 0, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(1, 1);
    return p;
}

// The building edit gets the building check and the floor edit the floor check, as wired in
// connectExitChecks.
QWidget* TForm_issue_allcard::buildFloorPage()
{
    QWidget* p = named<QWidget>(this, "Tab_floor_card");
    auto* grid = new QGridLayout(p);
    L_floor_building = named<QLabel>(p, "L_floor_building");
    L_floor_floor = named<QLabel>(p, "L_floor_floor");
    T_floor_building = numberEdit(p, "T_floor_building", kNumberLength);
    T_floor_floor = numberEdit(p, "T_floor_floor", kNumberLength);
    grid->addWidget(L_floor_building, 0, 0);
    grid->addWidget(T_floor_building, 0, 1);
    grid->addWidget(L_floor_floor, 1, 0);
    grid->addWidget(T_floor_floor, 1, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(2, 1);
    return p;
}

// The list is refilled from the store by fillWorkAreas each time the screen is shown.
QWidget* TForm_issue_allcard::buildCleaningPage()
{
    QWidget* p = page(this, "Tab_cleaning_card");
    L_workarea = named<QLabel>(p, "L_workarea");
    DBLookupListBox1 = named<QListWidget>(p, "DBLookupListBox1");
    p->layout()->addWidget(L_workarea);
    p->layout()->addWidget(DBLookupListBox1);
    return p;
}

// A building and a floor range: T_gate_floor1 becomes the request's floor and T_gate_floor2 its
// lastFloor, with a dash label between them.
QWidget* TForm_issue_allcard::buildGatePage()
{
    QWidget* p = named<QWidget>(this, "Tab_gate_card");
    auto* grid = new QGridLayout(p);
    L_gate_building = named<QLabel>(p, "L_gate_building");
    L_gate_floors = named<QLabel>(p, "L_gate_floors");
    T_gate_building = numberEdit(p, "T_gate_building", kNumberLength);
    T_gate_floor1 = numberEdit(p, "T_gate_floor1", kNumberLength);
    T_gate_floor2 = numberEdit(p, "T_gate_floor2", kNumberLength);
    grid->addWidget(L_gate_building, 0, 0);
    grid->addWidget(T_gate_building, 0, 1);
    grid->addWidget(L_gate_floors, 1, 0);
    grid->addWidget(T_gate_floor1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("—"), p), 1, 2);
    grid->addWidget(T_gate_floor2, 1, 3);
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(2, 1);
    return p;
}

// The three buttons share one parent and no group; RadioButton1 starts checked, and clearInputs
// never resets this choice.
QWidget* TForm_issue_allcard::buildAuthorizationPage()
{
    QWidget* p = page(this, "Tab_accredit_card");
    RadioButton1 = named<QRadioButton>(p, "RadioButton1");
    RadioButton2 = named<QRadioButton>(p, "RadioButton2");
    RadioButton3 = named<QRadioButton>(p, "RadioButton3");
    for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3})
        p->layout()->addWidget(b);
    RadioButton1->setChecked(true);
    static_cast<QVBoxLayout*>(p->layout())->addStretch();
    return p;
}

// R_alarm starts checked, so request sends the foreman variant unless R_notdist is chosen.
QWidget* TForm_issue_allcard::buildAlarmPage()
{
    QWidget* p = page(this, "Tab_alarm_card");
    R_alarm = named<QRadioButton>(p, "R_alarm");
    R_notdist = named<QRadioButton>(p, "R_notdist");
    p->layout()->addWidget(R_alarm);
    p->layout()->addWidget(R_notdist);
    R_alarm->setChecked(true);
    static_cast<QVBoxLayout*>(p->layout())->addStretch();
    return p;
}

// The validity dates sit in their own TimeFields container so the whole block can be hidden at
// once on the time and authorization pages. issueRow receives L_card_no, T_card_no, B_issue and
// B_exit, which the constructor and later methods use afterwards.
QWidget* TForm_issue_allcard::buildBottom()
{
    auto* bottom = new QWidget(this);
    auto* grid = new QGridLayout(bottom);
    grid->setContentsMargins(0, 6, 0, 0);

    TimeFields = named<QWidget>(bottom, "TimeFields");
    auto* times = new QGridLayout(TimeFields);
    times->setContentsMargins(0, 0, 0, 0);
    L_indate = named<QLabel>(TimeFields, "L_indate");
    L_outdate = named<QLabel>(TimeFields, "L_outdate");
    T_indate = dateEdit(TimeFields, "T_indate");
    T_intime = timeEdit(TimeFields, "T_intime");
    T_outdate = dateEdit(TimeFields, "T_outdate");
    T_outtime = timeEdit(TimeFields, "T_outtime");
    times->addWidget(L_indate, 0, 0);
    times->addWidget(T_indate, 0, 1);
    times->addWidget(T_intime, 0, 2);
    times->addWidget(L_outdate, 1, 0);
    times->addWidget(T_outdate, 1, 1);
    times->addWidget(T_outtime, 1, 2);
    times->setColumnStretch(3, 1);

    C_loss = named<QCheckBox>(bottom, "C_loss");
    QHBoxLayout* cardRow = issueRow(bottom, L_card_no, T_card_no, B_issue, B_exit);

    grid->addWidget(TimeFields, 0, 0, 1, 2);
    grid->addWidget(C_loss, 1, 0, 1, 2);
    grid->addWidget(Holder.G_holder_info, 2, 0, 1, 2);
    grid->addLayout(cardRow, 3, 0, 1, 2);
    return bottom;
}

// All three building edits use the rooms-in-building check; the floor edit and both ends of the
// gate range use the rooms-on-floor check.
void TForm_issue_allcard::connectExitChecks()
{
    for (QLineEdit* edit : {T_building_building, T_floor_building, T_gate_building})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { checkBuildingEdit(edit); });
    for (QLineEdit* edit : {T_floor_floor, T_gate_floor1, T_gate_floor2})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { checkFloorEdit(edit); });
}

// --- captions and pages ---------------------------------------------------------------------

QString TForm_issue_allcard::pageCaption(int page) const
{
    // Page 0 covers several kinds, so its caption joins their names with ", " in radio-button
    // order.
    if (page == OtherCards) {
        QStringList names;
        for (int kind : kOtherKinds)
            names.append(cardName(kind));
        return names.join(QStringLiteral(", "));
    }
    // Every other page shows the name of its single kind; page must be a valid index below
    // PageCount.
    return cardName(kPageKinds[page]);
}

// Runs on each show, so every caption is read from the text tables as they stand at that moment.
void TForm_issue_allcard::setCaptions()
{
    setWindowTitle(T().form(SpecialForm::StaffCards));
    for (int p = 0; p < PageCount; ++p)
        Tab_issue_card->item(p)->setText(pageCaption(p));
    QRadioButton* buttons[] = {R_control, R_emergency, R_long_opening, R_stop, R_checkout, R_closed};
    for (size_t i = 0; i < std::size(buttons); ++i)
        buttons[i]->setText(cardName(kOtherKinds[i]));
    R_alarm->setText(T().label(SpecialLabel::Foreman));
    R_notdist->setText(T().label(SpecialLabel::DoNotDisturb));
    RadioButton1->setText(T().label(SpecialLabel::Authorize));
    RadioButton2->setText(T().label(SpecialLabel::ClearAuthorization));
    RadioButton3->setText(T().label(SpecialLabel::UpdateAuthorization));
    L_time_now->setText(T().label(SpecialLabel::CurrentTime));
    L_time_set->setText(T().label(SpecialLabel::TimeToSet));
    L_workarea->setText(T().label(SpecialLabel::WorkArea));
    for (QLabel* l : {L_building_building, L_floor_building, L_gate_building})
        l->setText(T().label(SpecialLabel::Building));
    L_floor_floor->setText(T().label(SpecialLabel::Floor));
    L_gate_floors->setText(T().label(SpecialLabel::FloorRange));
    L_indate->setText(T().label(SpecialLabel::Checkin));
    L_outdate->setText(T().label(SpecialLabel::Checkout));
    Holder.setCaptions();
    L_card_no->setText(T().label(SpecialLabel::CardNo));
    C_loss->setText(T().label(SpecialLabel::LostCard));
    B_issue->setText(T().button(Button::Confirm));
    B_exit->setText(T().button(Button::Close));
}

// The stack index, which Tab_issue_cardChange and FormClose keep equal to the list row.
int TForm_issue_allcard::currentPage() const
{
    return Pages->currentIndex();
}

// The list's signals are blocked so the row change does not run Tab_issue_cardChange by itself; it
// is then called once directly, which also makes it run when the row does not change, since
// setting the same row emits nothing.
void TForm_issue_allcard::setPage(int page)
{
    {
        const QSignalBlocker quiet(Tab_issue_card);
        Tab_issue_card->setCurrentRow(page);
    }
    Tab_issue_cardChange();
}

// The literal "%s" in the caption template is replaced with the kind name, and the result goes to
// both the window title and the first status panel.
void TForm_issue_allcard::showKindCaption(const QString& name)
{
    const QString caption = T().form(SpecialForm::OneKindCaption).replace(QLatin1String("%s"), name);
    setWindowTitle(caption);
    StatusBar1->setPanelText(0, caption);
}

// An exclusive group will not let its checked button be unchecked, so exclusivity is lifted for
// the loop and restored afterwards.
void TForm_issue_allcard::uncheckOtherCards()
{
    m_otherCards->setExclusive(false);
    for (QAbstractButton* b : m_otherCards->buttons())
        b->setChecked(false);
    m_otherCards->setExclusive(true);
}

// Returns at once while FormClose resets the list to page 0, so that reset does not retitle the
// screen or reopen a page.
void TForm_issue_allcard::Tab_issue_cardChange()
{
    if (m_changingPage)
        return;
    // A row of -1, with nothing selected, is treated as page 0.
    const int page = std::max(0, Tab_issue_card->currentRow());
    // close() runs FormClose before the other screen opens, so this screen is already back on page
    // 0 and released from the console.
    if (page == SettingCard) {
        // The setting cards have a screen of their own.
        close();
        m_openSettingCards();
        return;
    }
    Pages->setCurrentIndex(page);
    C_loss->setVisible(true);
    // The check-in and check-out fields are hidden on the time and authorization pages.
    TimeFields->setVisible(page != TimeCard && page != AuthorizationCard);
    if (page == OtherCards) {
        // Entering page 0 clears the radio choice, so chosenKind gives 0 until a button is picked.
        uncheckOtherCards();
        setWindowTitle(T().form(SpecialForm::StaffCards));
        StatusBar1->clearPanels();
    } else {
        showKindCaption(pageCaption(page));
    }
    // On the pages that hide the dates, check-in is still set to now, so the request carries a
    // current check-in time.
    if (page == TimeCard || page == AuthorizationCard) {
        const QDateTime now = Clock::instance().now();
        T_indate->setDate(now.date());
        T_intime->setTime(now.time());
    }
}

// --- showing and closing ---------------------------------------------------------------------

void TForm_issue_allcard::showEvent(QShowEvent* event)
{
    // Only non-spontaneous shows, those the program itself makes, run FormShow; a show the window
    // system makes leaves the inputs as they are.
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// setPage comes last, so the current page's kind caption replaces the general title that
// setCaptions has just set.
void TForm_issue_allcard::FormShow()
{
    m_console.HoldForScreen(this, true);
    guarded(this, [this] {
        fillWorkAreas();
        setCaptions();
        resetDates();
        setPage(currentPage());
    });
}

// Each item shows the area's code and keeps its id under Qt::UserRole, which request reads; the
// first row is selected so a work area is chosen whenever the list is not empty.
void TForm_issue_allcard::fillWorkAreas()
{
    DBLookupListBox1->clear();
    for (const WorkArea& area : SpecialCardStore::WorkAreas(DataM())) {
        auto* item = new QListWidgetItem(area.code, DBLookupListBox1);
        item->setData(Qt::UserRole, area.id);
    }
    DBLookupListBox1->setCurrentRow(0);
}

// Check-out defaults to the same time of day, 30 days after check-in; both time-card rows start at
// the current time.
void TForm_issue_allcard::resetDates()
{
    const QDateTime now = Clock::instance().now();
    T_indate->setDate(now.date());
    T_intime->setTime(now.time());
    T_outdate->setDate(now.date().addDays(30));
    T_outtime->setTime(now.time());
    T_time_now_date->setDate(now.date());
    T_time_now_time->setTime(now.time());
    T_time_set_date->setDate(now.date());
    T_time_set_time->setTime(now.time());
}

// The building edits, the dates and the authorization and alarm choices keep their values; the
// serial of the last card, in T_card_no, is cleared.
void TForm_issue_allcard::clearInputs()
{
    uncheckOtherCards();
    T_card_no->clear();
    Holder.clear();
    T_floor_floor->clear();
    T_gate_floor1->clear();
    T_gate_floor2->clear();
    StatusBar1->setPanelText(0, QString());
    C_loss->setChecked(false);
}

// FormClose runs after the base handler on every close event, including the close in
// Tab_issue_cardChange's setting-card branch.
void TForm_issue_allcard::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    FormClose();
}

// m_changingPage brackets the row change so Tab_issue_cardChange returns early; the stack is set
// by hand instead, and TimeFields is shown again because page 0 uses it.
void TForm_issue_allcard::FormClose()
{
    m_changingPage = true;
    Tab_issue_card->setCurrentRow(OtherCards);
    Pages->setCurrentIndex(OtherCards);
    m_changingPage = false;
    TimeFields->setVisible(true);
    clearInputs();
    // Pairs with HoldForScreen in FormShow.
    m_console.ReleaseFromScreen();
}

// --- exit checks -------------------------------------------------------------------------------

bool TForm_issue_allcard::checkBuildingEdit(QLineEdit* edit)
{
    // The store predicate decides whether any room exists in that building; the label gives the
    // refusal text.
    return checkNumberEdit(edit, SpecialCardStore::BuildingHasRooms, SpecialLabel::NoRoomInBuilding);
}

// The same check for a floor, with its own refusal text.
bool TForm_issue_allcard::checkFloorEdit(QLineEdit* edit)
{
    return checkNumberEdit(edit, SpecialCardStore::FloorHasRooms, SpecialLabel::NoRoomOnFloor);
}

// One flag, m_checkingEdit, is shared by all six checked edits; the refusal label is fetched only
// when the check lambda runs.
bool TForm_issue_allcard::checkNumberEdit(QLineEdit* edit, bool (*hasRooms)(TDataM&, int), int noRoomsLabel)
{
    return checkOnLeaving(this, edit, m_checkingEdit, [&](const QString& typed) {
        return numberRefusal(typed, hasRooms, T().label(noRoomsLabel));
    });
}

// --- issue -------------------------------------------------------------------------------------

int TForm_issue_allcard::chosenKind() const
{
    // Pages other than 0 take their kind from kPageKinds; on page 0, checking R_stop, the fourth
    // button, gives kOtherKinds[3], and no checked button gives -1, which is raised to 0.
    const int page = currentPage();
    if (page != OtherCards)
        return kPageKinds[page];
    return std::max(0, m_otherCards->checkedId());
}

// Every field except the address is filled whatever the page, including the dates, timeToSet, the
// work area and the authorization and alarm choices.
StaffCards::Request TForm_issue_allcard::request() const
{
    StaffCards::Request r;
    r.kind = chosenKind();
    r.holderName = Holder.T_name->text();
    r.holderId = Holder.T_id->text();
    r.remark = Holder.T_remark->text();
    r.checkin = WallClock::at(T_indate->date(), T_intime->time());
    r.checkout = WallClock::at(T_outdate->date(), T_outtime->time());
    r.lostCard = C_loss->isChecked();
    r.timeToSet = WallClock::at(T_time_set_date->date(), T_time_set_time->time());
    switch (currentPage()) {
    case BuildingCard:
        r.building = T_building_building->text();
        break;
    case FloorCard:
        r.building = T_floor_building->text();
        r.floor = T_floor_floor->text();
        break;
    case GateCard:
        r.building = T_gate_building->text();
        r.floor = T_gate_floor1->text();
        r.lastFloor = T_gate_floor2->text();
        break;
    default:
        break;
    }
    // With an empty work-area list there is no current item, and workArea keeps the Request's
    // default.
    if (const QListWidgetItem* area = DBLookupListBox1->currentItem())
        r.workArea = area->data(Qt::UserRole).toInt();
    // RadioButton2 is tested before RadioButton3; any other state, including RadioButton1, sends
    // Authorize.
    r.authorization = RadioButton2->isChecked()   ? StaffCards::Authorization::Clear
                      : RadioButton3->isChecked() ? StaffCards::Authorization::Update
                                                  : StaffCards::Authorization::Authorize;
    r.alarm =
        R_notdist->isChecked() ? StaffCards::AlarmVariant::DoNotDisturb : StaffCards::AlarmVariant::Foreman;
    return r;
}

// The issue lambda builds the request when it runs; the last callback reacts only when the result
// reports a changed site code.
void TForm_issue_allcard::B_issueClick()
{
    pressIssue<StaffCards::Result>(
        m_console.cards(), this, {B_issue},
        [this] { return StaffCards::Issue(m_console.cards(), DataM(), request()); },
        [this](const StaffCards::Result& result) { showIssued(result); },
        [this](const StaffCards::Result& result) {
            if (result.siteCodeChanged)
                afterSiteCodeChange(result);
        });
}

// clearInputs runs first because it empties T_card_no and the status panel, which are then set to
// the new serial and the issued state; the dates are reset for the next card.
void TForm_issue_allcard::showIssued(const StaffCards::Result& result)
{
    clearInputs();
    T_card_no->setText(QString::number(result.card.serial));
    StatusBar1->setPanelText(0, T().state(SpecialState::CardIssued));
    resetDates();
}

// The message shows the new code and the encoder identification derived from it; m_endProgram may
// be empty, in which case the program keeps running.
void TForm_issue_allcard::afterSiteCodeChange(const StaffCards::Result& result)
{
    // The running program, the encoder's identification and every screen start again from the
    // new code.
    MessageBox::information(this, T().label(SpecialLabel::SiteCodeChanged)
                                      .arg(SiteCode::text(result.newSiteCode),
                                           SiteCode::encoderIdentification(result.newSiteCode)));
    if (m_endProgram)
        m_endProgram();
}
