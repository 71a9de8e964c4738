/*
 * Implements the desk's main window: a room map above a tabbed lower pane. The first tab holds a
 * queue of rooms, the check-in panel and the card list; the second holds the room table. Commands
 * are built once into QActions with keys and rights that menus and tool buttons share; every run
 * goes through a rights check and opens the screen registered under the command's name with
 * setScreen. Timer1 keeps the check-in time on the clock until the operator edits it, and Timer3
 * refreshes counts, map and card list from the database every five seconds. Timer2 is paused and
 * resumed with the screens that hold the console. An application-wide event filter routes the
 * desk's keys before the focused widget sees them.
 */
#include "gui/frontdesk/Tform_main.h"

#include "config/Eic.h"
#include "config/Settings.h"
#include "config/StatusNames.h"
#include "config/TSystem.h"
#include "config/TextIds.h"
#include "datastore/ConnectionString.h"
#include "datastore/DatabaseError.h"
#include "datastore/TDataM.h"
#include "frontdesk/CardWork.h"
#include "gui/platform/GridColumns.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"
#include "platform/Clock.h"
#include "platform/WinPath.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <stdexcept>

// The icons live in the static screen library and nothing refers to them by symbol, so the
// linker would leave them out unless they are registered by name.
static void registerToolbarIcons()
{
    Q_INIT_RESOURCE(toolbar);
}

namespace {

const TextTables& T()
{
    return cfg::texts();
}

QIcon commandIcon(const QString& name)
{
    const QString file = QStringLiteral(":/toolbar/%1.png").arg(name);
    // An empty icon when the resource has no picture of that name, so a command without a picture
    // simply gets none.
    return QFileInfo::exists(file) ? QIcon(file) : QIcon();
}

// An embedded database file removed under the running program keeps answering from the deleted
// file, and whatever is written afterwards is lost with it: a missing file counts as a failed
// database, so the periodic refresh falls back to the server.
void checkDatabaseFilePresent()
{
    const DbConnection& conn = DataM().Conn;
    // Only an SQLite connection is checked.
    if (conn.engine() != Engine::SQLite)
        return;
    const QString file =
        ConnectionString::parse(conn.connectionString()).value(QStringLiteral("Data Source"));
    // A connection string without Data Source gives an empty name and is not checked either.
    if (!file.isEmpty() && !QFileInfo::exists(file))
        throw DatabaseError(QStringLiteral("The database file %1 is gone.").arg(file));
}

// Columns wide enough for a sample of their content (date-times, status codes), so the
// texts stay on one line.
void fitColumns(QTableView* grid, const DataSet& data, const std::map<QString, QString>& samples)
{
    const QFontMetrics text(grid->font());
    const QFontMetrics title(grid->horizontalHeader()->font());
    // The cell's own margins (focus frame and text margin on both sides) and the grid line.
    const int kPadding =
        4 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 8;
    // With a focus-frame margin of 1 pixel the padding is 4 × (1 + 1) + 8 = 16 pixels.
    for (const auto& [field, sample] : samples) {
        const int column = data.fieldIndex(field);
        // A sampled field missing from the data set is skipped.
        if (column < 0)
            continue;
        const QString label = data.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // The wider of sample and title decides: a 120-pixel date-time under a 60-pixel title
        // gives 120 plus the padding.
        grid->setColumnWidth(
            column, std::max(text.horizontalAdvance(sample), title.horizontalAdvance(label)) + kPadding);
    }
}

// Alt+letter opens a menu, a letter an item of an open menu: the letter is marked in a text
// that has it (a Latin one), or follows it in brackets ("前台(&F)").
QString withMnemonic(const QString& text, QChar letter)
{
    // Text already carrying a marker is returned unchanged.
    if (text.contains(u'&'))
        return text;
    // Case is ignored: "Queries" with 'Q' becomes "&Queries", and "Tools" with 't' becomes
    // "&Tools".
    const qsizetype at = text.indexOf(letter, 0, Qt::CaseInsensitive);
    if (at >= 0)
        return QString(text).insert(at, u'&');
    // A text without the letter gets it appended in brackets: a title with 'F' becomes title(&F).
    return QStringLiteral("%1(&%2)").arg(text, letter);
}

// Each item of a menu gets its own letter: the first letter of its text not taken by an item
// before it, else the next free digit.
void addItemMnemonics(QMenu* menu)
{
    // taken holds the upper-case letters already used in this menu; digit is the first candidate
    // for items with no usable letter.
    QString taken;
    QChar digit = u'1';
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        // Markers from an earlier pass are stripped first, so captions marked once are marked the
        // same way again.
        const QString text = withoutMnemonic(a->text());
        QChar letter;
        for (QChar c : text) {
            // Only ASCII letters and digits qualify. For example, "Backup" takes B; "Backup log"
            // then skips the used B, takes a and becomes "B&ackup log".
            if (c.isLetterOrNumber() && c.unicode() < 128 && !taken.contains(c.toUpper())) {
                letter = c;
                break;
            }
        }
        if (letter.isNull()) {
            // With no usable character, the item gets the first digit from 1 that is not yet
            // taken; once 9 is reached, 9 is used again.
            while (taken.contains(digit) && digit < u'9')
                digit = QChar(digit.unicode() + 1);
            letter = digit;
        }
        taken.append(letter.toUpper());
        a->setText(withMnemonic(text, letter));
    }
}

} // namespace

// Removes a bracketed marker at the end first, then every remaining ampersand: "前台(&F)" becomes
// "前台" and "&Tools" becomes "Tools".
QString withoutMnemonic(const QString& text)
{
    QString plain = text;
    plain.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
    return plain.remove(u'&');
}

// One command of the console: a menu item (maybe hidden), its tool button, key and right.
struct Tform_main::Command
{
    // Object name of the QAction and its key in m_actions; screen openers are looked up under the
    // same name.
    QString name;
    QString tool; // tool button, empty when none
    // Empty for commands without a shortcut.
    QKeySequence key;
    QString right;     // empty: no right checked
    // With -1, SetCaptions leaves the action's text as it is.
    int menuText = -1; // "menu" entry of the caption and the tool hint
    bool hidden = false;
    // runGated clears the console's room field before running, but only once the right is granted.
    bool clearsRoom = false;
    // The work itself; for most commands, a lookup of the registered screen opener.
    std::function<void()> run;
};

Tform_main::Tform_main(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("form_main"));
    // Resources are registered before buildCommands looks up any icon.
    registerToolbarIcons();
    buildLayout();
    buildCommands();
    buildPopupMenu();
    // Throws when a map picture is missing, so the window cannot be built without them.
    loadPictures();
    // Timer1 moves the check-in twice a second and Timer3 refreshes every five seconds; both start
    // in showEvent. Timer2 runs at 1.5 seconds.
    Timer1.setInterval(500);
    Timer2.setInterval(1500);
    Timer3.setInterval(5000);
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer2.setObjectName(QStringLiteral("Timer2"));
    Timer3.setObjectName(QStringLiteral("Timer3"));
    connect(&Timer3, &QTimer::timeout, this, &Tform_main::Timer3Timer);
    connect(&Timer1, &QTimer::timeout, this, &Tform_main::Timer1Timer);
    for (QDateTimeEdit* field :
         {static_cast<QDateTimeEdit*>(T_in_date), static_cast<QDateTimeEdit*>(T_in_time)})
        connect(field, &QDateTimeEdit::dateTimeChanged, this, [this] {
            // Only changes the operator makes count, because setPanelCheckin raises
            // m_settingCheckin around its own updates. Once the check-in is edited, Timer1 stops
            // moving it until ResetCheckinDates.
            if (!m_settingCheckin)
                m_checkinEdited = true;
        });
    // The card list reopens at every refresh, and the grid's column widths go with it.
    connect(&DataM().Q_issue_card, &DataSet::afterOpen, this, [this] { fitCardListColumns(); });
    connect(B_ok, &QPushButton::clicked, this, &Tform_main::B_okClick);
    connect(BitBtn2, &QPushButton::clicked, this, &Tform_main::BitBtn2Click);
    connect(B_cancel, &QPushButton::clicked, this, &Tform_main::B_cancelClick);
    connect(&Timer2, &QTimer::timeout, this, &Tform_main::Timer2Timer);
    connectStayFields();
    // Only switching to the room-table tab reopens that table.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (PageControl1->currentWidget() != TabSheet2)
            return;
        try {
            DataM().ReopenRoomsWithTypes();
        } catch (const std::exception&) {
            // the list keeps what it showed
        }
    });
    // The filter sees events for every object of the application, including other windows;
    // eventFilter restricts itself to this window's widgets.
    qApp->installEventFilter(this);
}

Tform_main::~Tform_main() = default;

QAction* Tform_main::action(const QString& name) const
{
    const auto it = m_actions.find(name);
    // nullptr for a name that was never registered.
    return it == m_actions.end() ? nullptr : it->second;
}

bool Tform_main::cardWorkBusy()
{
    // True while anyone holds the encoder lease, not only the desk.
    return m_cards.com().lease().held();
}

// --- layout ------------------------------------------------------------------------------------

void Tform_main::buildLayout()
{
    TBar_client = addToolBar(QStringLiteral("client"));
    TBar_server = addToolBar(QStringLiteral("server"));
    TBar_super = addToolBar(QStringLiteral("super"));
    for (QToolBar* bar : {TBar_client, TBar_server, TBar_super}) {
        bar->setObjectName(bar == TBar_client   ? QStringLiteral("TBar_client")
                           : bar == TBar_server ? QStringLiteral("TBar_server")
                                                : QStringLiteral("TBar_super"));
        bar->setIconSize(QSize(32, 32));
        bar->setMovable(false);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    TBar_super->setVisible(false);

    cxSplitter1 = new QSplitter(Qt::Vertical, this);
    cxSplitter1->setObjectName(QStringLiteral("cxSplitter1"));
    setCentralWidget(cxSplitter1);

    MapArea = new QScrollArea(cxSplitter1);
    MapArea->setObjectName(QStringLiteral("MapArea"));
    DrawGrid1 = new RoomMapGrid;
    MapArea->setWidget(DrawGrid1);
    // The map keeps the size the grid gives it and scrolls inside the area rather than stretching
    // to fit.
    MapArea->setWidgetResizable(false);
    MapArea->setBackgroundRole(QPalette::Window);
    // The area takes the grid's palette, so the space around a small map matches it.
    MapArea->setPalette(DrawGrid1->palette());
    MapArea->setAutoFillBackground(true);
    connect(DrawGrid1, &RoomMapGrid::cellClicked, this, &Tform_main::onCellClicked);
    connect(DrawGrid1, &RoomMapGrid::cellCtrlClicked, this, &Tform_main::onCellCtrlClicked);
    connect(DrawGrid1, &RoomMapGrid::cellDoubleClicked, this, &Tform_main::onCellDoubleClicked);
    connect(DrawGrid1, &RoomMapGrid::contextMenuAt, this, &Tform_main::onMapContextMenu);

    PageControl1 = new QTabWidget(cxSplitter1);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setTabPosition(QTabWidget::West);
    PageControl1->setMinimumHeight(137);

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* tab1 = new QHBoxLayout(TabSheet1);
    tab1->setContentsMargins(2, 2, 2, 2);
    cxSplitter2 = new QSplitter(Qt::Horizontal, TabSheet1);
    cxSplitter2->setObjectName(QStringLiteral("cxSplitter2"));
    tab1->addWidget(cxSplitter2);
    ListBox1 = new QListWidget(cxSplitter2);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // Double-clicking a queued room removes it from the queue.
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { delete item; });
    cxSplitter3 = new QSplitter(Qt::Horizontal, cxSplitter2);
    cxSplitter3->setObjectName(QStringLiteral("cxSplitter3"));
    Panel2 = new QWidget(cxSplitter3);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    buildCheckinPanel(Panel2);
    DBGrid1 = new QTableView(cxSplitter3);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setWordWrap(false);
    cxSplitter3->setStretchFactor(1, 1);
    cxSplitter2->setStretchFactor(1, 1);
    // The queue list starts collapsed; QueueRoom opens it.
    cxSplitter2->setSizes({0, 1});

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* tab2 = new QVBoxLayout(TabSheet2);
    tab2->setContentsMargins(2, 2, 2, 2);
    DBGrid2 = new QTableView(TabSheet2);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid2->verticalHeader()->hide();
    DBGrid2->setWordWrap(false);
    tab2->addWidget(DBGrid2);
    PageControl1->addTab(TabSheet1, QStringLiteral("1"));
    PageControl1->addTab(TabSheet2, QStringLiteral("2"));
    cxSplitter1->setStretchFactor(0, 1);
    // The map pane cannot be collapsed; SetBottomPaneOpen sizes the lower pane against it.
    cxSplitter1->setCollapsible(0, false);

    StatusBar1 = new StatusPanels({150, 150, 150, 150, 50}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);
}

void Tform_main::buildCheckinPanel(QWidget* panel)
{
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    L_room_no = static_cast<QLabel*>(named(new QLabel, "L_room_no"));
    T_room_no = static_cast<QLineEdit*>(named(new QLineEdit, "T_room_no"));
    T_room_no->setMaxLength(6);
    T_room_no->setMaximumWidth(90);
    L_day_num = static_cast<QLabel*>(named(new QLabel, "L_day_num"));
    T_day_num = static_cast<QLineEdit*>(named(new QLineEdit(QStringLiteral("1")), "T_day_num"));
    // Nights are a number; letters would only end in a conversion error.
    T_day_num->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), T_day_num));
    T_day_num->setMaximumWidth(50);
    C_loss = static_cast<QCheckBox*>(named(new QCheckBox, "C_loss"));
    Label3 = static_cast<QLabel*>(named(new QLabel, "Label3"));
    T_in_date = static_cast<QDateEdit*>(named(new QDateEdit, "T_in_date"));
    T_in_time = static_cast<QTimeEdit*>(named(new QTimeEdit, "T_in_time"));
    L_out_time = static_cast<QLabel*>(named(new QLabel, "L_out_time"));
    T_out_date = static_cast<QDateEdit*>(named(new QDateEdit, "T_out_date"));
    T_out_time = static_cast<QTimeEdit*>(named(new QTimeEdit, "T_out_time"));
    for (QDateEdit* d : {T_in_date, T_out_date}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    for (QTimeEdit* t : {T_in_time, T_out_time})
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    Label1 = static_cast<QLabel*>(named(new QLabel, "Label1"));
    SetBuild = static_cast<QComboBox*>(named(new QComboBox, "SetBuild"));
    SetBuild->setEditable(true);
    SetBuild->setMinimumWidth(90);
    Label2 = static_cast<QLabel*>(named(new QLabel, "Label2"));
    Label2->setStyleSheet(QStringLiteral("color: #1f3a93; font-weight: bold"));
    CheckListBox1 = static_cast<QListWidget*>(named(new QListWidget, "CheckListBox1"));
    CheckListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Eight checkable door options, all unticked; SetCaptions gives them their texts and expects
    // exactly eight items.
    for (int i = 0; i < 8; ++i) {
        auto* item = new QListWidgetItem(CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    BitBtn2 = static_cast<QPushButton*>(named(new QPushButton, "BitBtn2"));
    B_cancel = static_cast<QPushButton*>(named(new QPushButton, "B_cancel"));
    B_ok = static_cast<QPushButton*>(named(new QPushButton, "B_ok"));
    // The panel's default button; handlePanelKey also routes Enter to B_okClick from the panel's
    // fields.
    B_ok->setDefault(true);

    grid->addWidget(L_room_no, 0, 0);
    grid->addWidget(T_room_no, 0, 1);
    grid->addWidget(L_day_num, 0, 2);
    grid->addWidget(T_day_num, 0, 3);
    grid->addWidget(C_loss, 0, 4, 1, 2);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(T_in_date, 1, 1, 1, 2);
    grid->addWidget(T_in_time, 1, 3, 1, 2);
    grid->addWidget(L_out_time, 2, 0);
    grid->addWidget(T_out_date, 2, 1, 1, 2);
    grid->addWidget(T_out_time, 2, 3, 1, 2);
    grid->addWidget(Label1, 3, 0);
    grid->addWidget(SetBuild, 3, 1, 1, 2);
    grid->addWidget(Label2, 3, 3, 1, 3);
    grid->addWidget(CheckListBox1, 0, 6, 4, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {B_ok, BitBtn2, B_cancel}) {
        b->setMinimumWidth(96);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    grid->addLayout(buttons, 0, 7, 4, 1);
    grid->setColumnStretch(5, 1);

    T_room_no->installEventFilter(this);
    // Tab runs through the panel in reading order, one stop per field.
    const QList<QWidget*> order{T_room_no,  T_day_num, C_loss,        T_in_date, T_in_time, T_out_date,
                                T_out_time, SetBuild,  CheckListBox1, B_ok,      BitBtn2,   B_cancel};
    // Links each widget to the next, so Tab runs from the room field through to B_cancel.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // The combo box's own validator is removed; the textEdited handler below filters the text
    // instead.
    SetBuild->lineEdit()->setValidator(nullptr);
    // A building picked from the list redraws the map at once.
    connect(SetBuild, &QComboBox::textActivated, this, [this] { BuildRoomMap(); });
    connect(SetBuild->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // Keeps ASCII digits only, so typing "12a" leaves "12". The text is written back only when
        // something was removed, and every edit rebuilds the map.
        QString digits;
        for (QChar c : text)
            if (c.isDigit() && c.unicode() < 0x80)
                digits += c;
        if (digits != text)
            SetBuild->lineEdit()->setText(digits);
        if (digits.isEmpty() && SetBuild->count() > 0)
            SetBuild->setCurrentIndex(0); // an emptied box falls back to its first entry
        BuildRoomMap();
    });
}

void Tform_main::loadPictures()
{
    // Pictures are squared to the configured cell size bgkd, which also becomes the grid's cell
    // size below.
    const int size = cfg::sys().bgkd;
    std::vector<QPixmap> pictures;
    std::vector<QPixmap> icons;
    // Nine cell pictures, numbered 0 to 8, are read from a relative path; any missing file aborts
    // with std::runtime_error naming it.
    for (int n = 0; n <= 8; ++n) {
        const QString file = WinPath::toLocal(QStringLiteral(".\\bmp\\%1.bmp").arg(n));
        QPixmap p(file);
        if (p.isNull())
            throw std::runtime_error(QStringLiteral("Cannot open file \"%1\".").arg(file).toStdString());
        // A picture that is already bgkd × bgkd is kept as it is; any other is stretched to that
        // size without keeping its proportions.
        pictures.push_back(p.width() == size && p.height() == size ? p : p.scaled(size, size));
    }
    // Seven icons, numbered 0 to 6, are fitted into 32 × 32 with their proportions kept.
    for (int n = 0; n <= 6; ++n) {
        const QString file = WinPath::toLocal(QStringLiteral(".\\ico\\%1.ico").arg(n));
        QPixmap p(file);
        if (p.isNull())
            throw std::runtime_error(QStringLiteral("Cannot open file \"%1\".").arg(file).toStdString());
        icons.push_back(p.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    DrawGrid1->setPictures(std::move(pictures), std::move(icons));
    DrawGrid1->setCellSize(size);
}

// --- commands ----------------------------------------------------------------------------------

void Tform_main::buildCommands()
{
    // The opener is looked up when the command runs, not now, so openers registered later with
    // setScreen are found; a command without one does nothing.
    auto screen = [this](const QString& name) {
        return [this, name] {
            const auto it = m_screens.find(name);
            if (it != m_screens.end())
                it->second(*this);
        };
    };
    auto nothing = [] {};
    using K = QKeySequence;
    // name, tool button, key, right, "menu" entry, hidden, clears the room field, action
    m_commands = {
        {"M_issue_card", "TB_issue_card", K(Qt::Key_F2), Right::IssueGuestCard, Menu::IssueGuestCard, false,
         true, screen("M_issue_card")},
        {"M_read_card", "TB_read_card", K(Qt::Key_F3), Right::ReadGuestCard, Menu::ReadGuestCard, false, true,
         screen("M_read_card")},
        {"M_chang_room", "TB_chang_room", K(Qt::Key_F4), Right::ChangeRoom, Menu::ChangeRoom, false, true,
         screen("M_chang_room")},
        {"M_chang_checkout", "TB_chang_checkout", K(Qt::Key_F5), Right::ChangeStay, Menu::ChangeCheckout,
         false, true, screen("M_chang_checkout")},
        {"M_cancel_card", "TB_cancel_card", K(Qt::Key_F6), Right::CancelGuestCard, Menu::CancelCard, false,
         true, screen("M_cancel_card")},
        {"M_cancel_nocard", "TB_cancel_nocard", K(Qt::Key_F7), Right::CancelWithoutCard,
         Menu::CancelWithoutCard, false, true, screen("M_cancel_nocard")},
        {"GetData1", "", K(Qt::Key_F8), "", Menu::LockOpeningRecords, true, false, screen("GetData1")},
        {"N17", "", K(Qt::SHIFT | Qt::Key_F1), "", -1, true, false, screen("N17")},
        {"M_work_record", "TB_work_record", K(Qt::Key_F9), "", Menu::WorkRecord, true, false, nothing},
        {"M_shift", "TB_shift", K(Qt::Key_F10), Right::ShiftChange, Menu::ShiftChange, false, true,
         screen("M_shift")},
        {"M_chang_pwd", "TB_chang_pwd", K(Qt::Key_F11), Right::ChangePassword, Menu::ChangePassword, false,
         true, screen("M_chang_pwd")},
        {"M_lock_app", "TB_lock_app", K(Qt::Key_F12), "", Menu::LockDesk, false, false, screen("M_lock_app")},
        {"N4", "", K(Qt::CTRL | Qt::Key_F1), "", -1, true, false, screen("N4")},
        {"N12", "", K(Qt::CTRL | Qt::Key_F2), Right::SystemSetupAndBackup, Menu::BackUpDatabase, false, false,
         screen("N12")},
        {"N13", "", K(Qt::CTRL | Qt::Key_F3), Right::SystemSetupAndBackup, Menu::RestoreDatabase, false,
         false, screen("N13")},
        {"M_issue_cards", "TB_issue_cards", K(Qt::CTRL | Qt::Key_F4), Right::StaffAndFunctionCards,
         Menu::IssueStaffAndFunctionCards, false, true, screen("M_issue_cards")},
        {"M_read_cards", "TB_read_cards", K(Qt::CTRL | Qt::Key_F5), Right::ReadStaffAndFunctionCards,
         Menu::ReadStaffAndFunctionCards, false, true, screen("M_read_cards")},
        {"N5", "", K(Qt::CTRL | Qt::Key_F6), "", Menu::IssueGuideCard, false, false, screen("N5")},
        {"M_update_timecard", "TB_update_timecard", K(Qt::CTRL | Qt::Key_F7), Right::UpdateTimeCard,
         Menu::UpdateTimeCard, false, true, screen("M_update_timecard")},
        {"M_cancel_cards", "TB_cancel_cards", K(Qt::CTRL | Qt::Key_F8), Right::CancelStaffAndFunctionCards,
         Menu::CancelStaffAndFunctionCards, false, true, screen("M_cancel_cards")},
        {"N3", "", K(Qt::CTRL | Qt::Key_F9), Right::RoomSetupAndDataTidy, Menu::DeleteOldCardRecords, false,
         false, screen("N3")},
        {"N10", "", K(Qt::CTRL | Qt::Key_F10), "", -1, true, false, screen("N10")},
        {"M_sys_log", "TB_sys_log", K(Qt::CTRL | Qt::Key_F11), Right::SystemLogQuery, Menu::SystemLog, false,
         true, screen("M_sys_log")},
        {"M_card_log", "TB_card_log", K(Qt::CTRL | Qt::Key_F12), Right::CardIssueLogAndPatrol,
         Menu::CardIssueHistory, false, true, screen("M_card_log")},
        {"N18", "", K(Qt::SHIFT | Qt::Key_F2), Right::CardIssueLogAndPatrol, Menu::PatrolRecords, true, false,
         screen("N18")},
        {"N19", "", K(Qt::SHIFT | Qt::Key_F3), "", Menu::LockOpeningRecords, false, false, screen("N19")},
        {"N20", "", K(Qt::SHIFT | Qt::Key_F4), "", Menu::LockOpeningRecords, true, false, screen("N20")},
        {"PDA3", "", K(Qt::SHIFT | Qt::Key_F5), Right::PrintTerminalRecords, Menu::PrintPdaRecords, false,
         false, screen("PDA3")},
        {"N14", "", K(Qt::SHIFT | Qt::Key_F6), "", -1, true, false, screen("N14")},
        {"N15", "", K(Qt::SHIFT | Qt::Key_F7), "", -1, true, false, screen("N15")},
        {"N16", "", K(Qt::Key_F1), "", -1, true, false, screen("N16")},
        {"M_room_setting", "TB_room_setting", K(Qt::CTRL | Qt::Key_A), Right::RoomSetupAndDataTidy,
         Menu::RoomSetup, false, true, screen("M_room_setting")},
        {"M_clear_area", "", K(Qt::CTRL | Qt::Key_B), Right::WorkAreas, Menu::WorkAreas, false, true,
         screen("M_clear_area")},
        {"M_sys_parameter", "TB_setting_sys", K(Qt::CTRL | Qt::Key_D), Right::SystemSetupAndBackup,
         Menu::SystemSetup, false, true, screen("M_sys_parameter")},
        {"M_manage_operator", "TB_setting_operator", K(Qt::CTRL | Qt::Key_E), Right::Operators,
         Menu::Operators, false, true, screen("M_manage_operator")},
        {"N8", "", K(Qt::CTRL | Qt::Key_G), Right::GroupRights, Menu::GroupRights, false, false,
         screen("N8")},
        {"M_about_us", "", K(Qt::CTRL | Qt::Key_Z), "", Menu::About, false, true, screen("M_about_us")},
        {"M_exit", "", K(Qt::CTRL | Qt::Key_Q), "", Menu::Exit, false, false, [this] { close(); }},
        // Hidden items without a key: they exist but cannot be reached.
        {"PDA1", "", K(), "", Menu::PrintPdaRecords, true, false, nothing},
        {"PDA2", "", K(), "", Menu::PdaTerminal, true, false, nothing},
        {"N2", "", K(), "", Menu::BackupAndRestore, true, false, nothing},
        {"N6", "", K(), "", -1, true, false, nothing},
        {"N9", "", K(), "", -1, true, false, nothing},
        {"N11", "", K(), "", -1, true, false, nothing},
        {"N21", "", K(), "", Menu::PatrolRecords, true, false, nothing},
    };

    for (const Command& c : m_commands) {
        auto* a = new QAction(this);
        a->setObjectName(c.name);
        if (!c.key.isEmpty())
            a->setShortcut(c.key);
        // Shortcuts work anywhere in the active window, not only in the focused widget.
        a->setShortcutContext(Qt::WindowShortcut);
        // The icon is named after the tool button, or after the command when it has no button.
        a->setIcon(commandIcon(c.tool.isEmpty() ? c.name : c.tool));
        // The action keeps the address of its entry, so m_commands must stay as built for the
        // window's lifetime.
        const Command* command = &c;
        connect(a, &QAction::triggered, this, [this, command] { runGated(*command); });
        // Hidden commands are kept on the window itself: out of every menu, their keys still work.
        addAction(a);
        m_actions[c.name] = a;
    }

    // Each menu's own action is registered under the menu's name; that is how SetCaptions finds it
    // to set the title.
    auto menu = [this](const char* name) {
        QMenu* m = menuBar()->addMenu(QString());
        m->setObjectName(QLatin1String(name));
        m_actions[QLatin1String(name)] = m->menuAction();
        return m;
    };
    // "-" stands for a separator; any other name must already be in m_actions, or at() throws.
    auto add = [this](QMenu* m, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (n[0] == '-')
                m->addSeparator();
            else
                m->addAction(m_actions.at(QLatin1String(n)));
        }
    };
    add(menu("M_register"), {"M_issue_card", "M_read_card", "M_chang_room", "M_chang_checkout",
                             "M_cancel_card", "M_cancel_nocard", "-", "M_exit"});
    add(menu("M_Tools"), {"M_shift", "M_chang_pwd", "M_lock_app"});
    add(menu("M_card_manage"),
        {"M_issue_cards", "M_read_cards", "M_cancel_cards", "M_update_timecard", "-", "N5"});
    add(menu("M_query"), {"M_sys_log", "M_card_log", "-", "N19", "PDA3"});
    add(menu("M_system_setting"),
        {"M_sys_parameter", "M_room_setting", "M_clear_area", "-", "N3", "N12", "N13"});
    add(menu("M_super_manager"), {"M_manage_operator", "N8"});
    add(menu("M_about"), {"M_about_us"});

    // Each tool name is matched to the command that carries it. The button gets the tool name as
    // its object name, and the tool name becomes another key in m_actions for the same action.
    auto tools = [this](QToolBar* bar, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (n[0] == '-') {
                bar->addSeparator();
                continue;
            }
            const auto it = std::find_if(m_commands.begin(), m_commands.end(),
                                         [n](const Command& c) { return c.tool == QLatin1String(n); });
            QAction* a = m_actions.at(it->name);
            bar->addAction(a);
            if (QWidget* button = bar->widgetForAction(a))
                button->setObjectName(QLatin1String(n));
            m_actions[QLatin1String(n)] = a;
        }
    };
    tools(TBar_client,
          {"TB_issue_card", "TB_read_card", "TB_chang_room", "TB_chang_checkout", "TB_cancel_card",
           "TB_cancel_nocard", "-", "TB_shift", "TB_chang_pwd", "TB_lock_app"});
    tools(TBar_server, {"TB_issue_cards", "TB_read_cards", "TB_update_timecard", "TB_cancel_cards", "-",
                        "TB_sys_log", "TB_card_log", "-", "TB_room_setting", "TB_setting_sys"});
    tools(TBar_super, {"TB_setting_operator"});
    // M_work_record has no button on any bar, yet its tool name still leads to its action.
    m_actions["TB_work_record"] = m_actions.at(QStringLiteral("M_work_record"));
}

void Tform_main::setScreen(const QString& command, ScreenOpener opener)
{
    // A later call for the same command replaces the earlier opener.
    m_screens[command] = std::move(opener);
}

void Tform_main::RunCommand(const QString& name)
{
    // Unknown names are ignored; known ones go through the same rights check as a menu click.
    const auto it =
        std::find_if(m_commands.begin(), m_commands.end(), [&](const Command& c) { return c.name == name; });
    if (it != m_commands.end())
        runGated(*it);
}

void Tform_main::runGated(const Command& command)
{
    try {
        // Only the low byte of CheckRight's answer counts: 0x100 is refused and 0x101 granted. A
        // command without a right runs unchecked.
        if (!command.right.isEmpty() && (DataM().CheckRight(command.right) & 0xFF) == 0)
            throw Eic(Except::RightRefused);
        // The room field is cleared only after the right is granted, so a refused command leaves
        // it as it was.
        if (command.clearsRoom)
            T_room_no->clear();
        command.run();
    } catch (const Eic& e) {
        // A coded refusal shows its text as a warning, and a DatabaseError shows its message as an
        // error; any other exception is not caught here.
        MessageBox::warning(this, T().except(e.code()));
    } catch (const DatabaseError& e) {
        MessageBox::error(this, QString::fromUtf8(e.what()));
    }
}

void Tform_main::buildPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Seven room-state actions. SetCaptions gives each its name and puts its status code in
    // data(), which the click passes on.
    for (const char* name :
         {"PM_free", "PM_uesed", "PM_reserve", "PM_self", "PM_repair", "PM_close", "PM_clear"}) {
        QAction* a = PopupMenu1->addAction(QString());
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, a] { setSelectedRoomStatus(a->data().toString()); });
        m_actions[QLatin1String(name)] = a;
    }
}

void Tform_main::SetCaptions()
{
    setWindowTitle(T().version(Version::MainWindowCaption));
    const std::map<QString, int> menuTexts{{"M_register", Menu::FrontDesk},
                                           {"M_Tools", Menu::Tools},
                                           {"M_about", Menu::Help},
                                           {"M_card_manage", Menu::StaffAndFunctionCards},
                                           {"M_query", Menu::Queries},
                                           {"M_system_setting", Menu::System},
                                           {"M_super_manager", Menu::Administration}};
    const std::map<QString, QChar> menuLetters{
        {"M_register", u'F'}, {"M_Tools", u'T'},          {"M_about", u'H'},        {"M_card_manage", u'C'},
        {"M_query", u'Q'},    {"M_system_setting", u'S'}, {"M_super_manager", u'A'}};
    // Each menu title gets a fixed Alt letter, marked inside a Latin title or added in brackets
    // otherwise.
    for (const auto& [name, entry] : menuTexts)
        m_actions.at(name)->setText(withMnemonic(T().menu(entry), menuLetters.at(name)));
    // Commands without a menu entry keep whatever text they already have.
    for (const Command& c : m_commands) {
        QAction* a = m_actions.at(c.name);
        if (c.menuText >= 0) {
            a->setText(T().menu(c.menuText));
            a->setToolTip(T().menu(c.menuText));
        }
    }
    // Runs after every item text is set, because the letters depend on the texts and on their
    // order within each menu.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        addItemMnemonics(menu);
    // The room states by their names; no accelerator is added to them.
    const StatusCodes& codes = cfg::codes();
    const std::pair<const char*, QString> states[] = {
        {"PM_free", codes.room_empty}, {"PM_uesed", codes.room_used},    {"PM_reserve", codes.room_reserve},
        {"PM_self", codes.room_self},  {"PM_repair", codes.room_repair}, {"PM_close", codes.room_closed},
        {"PM_clear", codes.room_dirty}};
    for (const auto& [name, code] : states) {
        QAction* a = m_actions.at(QLatin1String(name));
        a->setText(StatusNames::name(code));
        a->setData(code);
    }
    L_room_no->setText(T().label(Label::RoomNumber));
    Label3->setText(T().label(Label::Checkin));
    for (QWidget* field : {static_cast<QWidget*>(T_in_date), static_cast<QWidget*>(T_in_time)})
        field->setToolTip(T().state(State::CheckinTimeFollowsClock));
    L_out_time->setText(T().label(Label::Checkout));
    L_day_num->setText(T().label(Label::Nights));
    C_loss->setText(T().label(Label::LostCardReplacement));
    Label1->setText(T().label(Label::Building));
    // The eight door options take consecutive text entries, starting at DoorOption1.
    for (int i = 0; i < 8; ++i)
        CheckListBox1->item(i)->setText(T().label(Label::DoorOption1 + i));
    // As wide as the longest door option with its tick box, plus room for the scroll bar.
    CheckListBox1->setFixedWidth(CheckListBox1->sizeHintForColumn(0) + 2 * CheckListBox1->frameWidth() +
                                 CheckListBox1->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    B_ok->setText(T().button(Button::Confirm));
    BitBtn2->setText(T().button(Button::ReadCard));
    B_cancel->setText(T().button(Button::CancelCard));
    // Never narrower than their captions, in whatever language.
    for (QPushButton* b : {B_ok, BitBtn2, B_cancel})
        b->setMinimumWidth(std::max(96, b->sizeHint().width()));
}

// --- showing, map and refresh ------------------------------------------------------------------

void Tform_main::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only showings the program asks for set the window up; a spontaneous show returns before
    // anything else.
    if (event->spontaneous())
        return;
    SetCaptions();
    TDataM& dm = DataM();
    // Column titles are set for the card list and the room table before the first refresh fills
    // them.
    showColumns(DBGrid1, &dm.Q_issue_card,
                {{"card_status_code", T().label(Label::CardStatus)},
                 {"card_hard_no", T().label(Label::CardNumber)},
                 {"room_no", T().label(Label::RoomNumber)},
                 {"publish_datetime", T().label(Label::IssueTime)},
                 {"publish_operator", T().label(Label::IssuedBy)},
                 {"checkin_datetime", T().label(Label::Checkin)},
                 {"checkout_datetime", T().label(Label::Checkout)},
                 {"own_name", T().label(Label::CardHolder)},
                 {"cancel_datetime", T().label(Label::CancelledAt)},
                 {"cancel_operator", T().label(Label::CancelledBy)},
                 {"remark", T().label(Label::Remark)},
                 {"yn_loss", T().label(Label::LostCardReplacement)}});
    showColumns(DBGrid2, &dm.Q_setroom,
                {{"room_no", T().label(Label::RoomNumber)},
                 {"building_id", T().label(Label::Building)},
                 {"floor", T().label(Label::Floor)},
                 {"descript", T().label(Label::RoomType)},
                 {"room_status_code", T().label(Label::RoomStatus)},
                 {"card_num", T().label(Label::ValidGuestCards)},
                 {"remark", T().label(Label::Remark)}});
    // The building selector is filled before the refresh, so BuildRoomMap reads a current choice.
    fillBuildings();
    RefreshConsole();
    fitCardListColumns();
    // The check-in clock and the periodic refresh start only now. ResetCheckinDates then puts a
    // fresh default stay in the panel and lets the check-in follow the clock.
    Timer1.start();
    Timer3.start();
    T_out_date->setEnabled(true);
    ResetCheckinDates();
}

void Tform_main::fitCardListColumns()
{
    // A digit-for-digit sample of a date-time, used to size every date-time column.
    const QString dateTime = QStringLiteral("0000-00-00 00:00:00");
    const StatusCodes& codes = cfg::codes();
    QString longestStatus;
    // The status column is sized for the longest of the five card-status names, counted in
    // characters.
    for (const QString& code : {codes.GC_AVAILABLE, codes.GC_ISCANCEL, codes.GC_NOCARDCANCEL,
                                codes.GC_AUTOCANCEL, codes.GC_LOSSCANCEL}) {
        const QString name = StatusNames::name(code);
        if (name.size() > longestStatus.size())
            longestStatus = name;
    }
    fitColumns(DBGrid1, DataM().Q_issue_card,
               {{"card_status_code", longestStatus},
                {"publish_datetime", dateTime},
                {"checkin_datetime", dateTime},
                {"checkout_datetime", dateTime},
                {"cancel_datetime", dateTime}});
}

void Tform_main::fillBuildings()
{
    // No signal of the selector fires while its entries are replaced.
    const QSignalBlocker block(SetBuild);
    SetBuild->clear();
    try {
        for (const int building : DataM().BuildingNumbers())
            SetBuild->addItem(QString::number(building));
    } catch (const DatabaseError&) {
        // An unreadable room list leaves only the "all buildings" entry.
    }
    // The "all" entry always comes last; index 0 is the first building, or that entry when no
    // building could be read.
    SetBuild->addItem(T().label(Label::All));
    SetBuild->setCurrentIndex(0);
}

void Tform_main::RebuildBuildingSelector()
{
    fillBuildings();
    BuildRoomMap();
}

void Tform_main::ReloadPictures()
{
    loadPictures();
}

void Tform_main::BuildRoomMap()
{
    TDataM& dm = DataM();
    const QString choice = SetBuild->currentText();
    // toInt below overwrites this flag, so one building is shown exactly when the text is a
    // number; "All" or an empty box shows every building.
    bool oneBuilding = !choice.isEmpty() && choice != T().label(Label::All);
    // Only the low byte of the number is passed on.
    const int building = choice.toInt(&oneBuilding) & 0xFF;
    dm.OpenRoomDisplay(oneBuilding, static_cast<quint8>(building));
    DataSet& rooms = dm.Q_display;
    std::vector<MapRoom> list;
    list.reserve(static_cast<size_t>(rooms.recordCount()));
    // Column positions are looked up once, before the loop.
    const int cBuilding = rooms.fieldIndex(QStringLiteral("building_id"));
    const int cFloor = rooms.fieldIndex(QStringLiteral("floor"));
    const int cRoom = rooms.fieldIndex(QStringLiteral("room_no"));
    const int cStatus = rooms.fieldIndex(QStringLiteral("room_status_code"));
    const int cCards = rooms.fieldIndex(QStringLiteral("card_num"));
    for (int r = 0; r < rooms.recordCount(); ++r) {
        list.push_back({rooms.value(r, cBuilding).toInt(), rooms.value(r, cFloor).toInt(),
                        rooms.value(r, cRoom).toString(), rooms.value(r, cStatus).toString(),
                        rooms.value(r, cCards).toInt()});
    }
    // The selected cell is kept across the rebuild, by its row and column.
    const int selectedRow = DrawGrid1->selectedRow();
    const int selectedColumn = DrawGrid1->selectedColumn();
    DrawGrid1->setCellSize(cfg::sys().bgkd);
    DrawGrid1->setRooms(std::move(list), cfg::sys().cols_num);
    DrawGrid1->selectCell(selectedRow, selectedColumn);
}

void Tform_main::ShowRoomCounts()
{
    TDataM& dm = DataM();
    dm.CountRoomStatus();
    StatusBar1->setPanelText(0, T().state(State::OccupiedRoomsPrefix) + QString::number(dm.UsedRoomCount));
    StatusBar1->setPanelText(1, T().state(State::RoomsPrefix) + QString::number(dm.RoomCount));
    StatusBar1->setPanelText(2,
                             T().state(State::ValidGuestCardsPrefix) + QString::number(dm.ActiveCardCount));
}

void Tform_main::refreshData()
{
    // A missing database file throws before anything is read, so callers treat it as a failed
    // database.
    checkDatabaseFilePresent();
    ShowRoomCounts();
    BuildRoomMap();
    DrawGrid1->update();
    // The card list follows the room typed in the console's field.
    DataM().OpenRoomGuestCards(T_room_no->text());
    // The room list follows the rooms like the map, while it is in view.
    if (PageControl1->currentWidget() == TabSheet2)
        DataM().ReopenRoomsWithTypes();
    // Emitted only after every step has succeeded.
    Q_EMIT refreshed();
}

void Tform_main::RefreshConsole()
{
    // Nothing is refreshed until the room display is open and has rows.
    if (!DataM().Q_display.isOpen() || DataM().Q_display.isEmpty())
        return;
    try {
        refreshData();
    } catch (const std::exception&) {
        // The map keeps its last picture; the periodic refresh falls back to the server.
    }
}

void Tform_main::Timer3Timer()
{
    // Stopped during the refresh and started after it, so the next tick comes five seconds after
    // this refresh ends.
    Timer3.stop();
    try {
        refreshData();
    } catch (const std::exception&) {
        // The database is gone: fall back to the server connection, quietly; the map keeps
        // its last picture until a refresh succeeds.
        DataM().ReconnectToServer();
        setEnabled(true);
        for (QPushButton* b : {B_ok, B_cancel, BitBtn2})
            b->setEnabled(true);
    }
    Timer3.start();
}

void Tform_main::SelectCell(int row, int column)
{
    DrawGrid1->selectCell(row, column);
    const MapRoom* room = DrawGrid1->roomAt(row, column);
    // An empty cell moves the selection but leaves the room field and the data alone.
    if (!room)
        return;
    T_room_no->setText(room->roomNo);
    try {
        // roomAt here gives the room's position counted from 1, and minus one is its row in
        // Q_display: the third room is row 2.
        DataM().Q_display.moveTo(DrawGrid1->layout().roomAt(row, column) - 1);
        RefreshConsole();
    } catch (const std::exception&) {
        // selection keeps working when the database does not answer
    }
}

void Tform_main::onCellClicked(int row, int column)
{
    SelectCell(row, column);
}

void Tform_main::onCellCtrlClicked(int row, int column)
{
    SelectCell(row, column);
    // The room just put in the field is added to the queue.
    QueueRoom(T_room_no->text());
}

void Tform_main::onCellDoubleClicked(int row, int column)
{
    Q_UNUSED(row);
    Q_UNUSED(column);
    const auto it = std::find_if(m_commands.begin(), m_commands.end(),
                                 [](const Command& c) { return c.name == QLatin1String("M_issue_card"); });
    // A copy with clearsRoom turned off, so the issue screen opens with the double-clicked room
    // still in the field.
    Command withRoom = *it;
    withRoom.clearsRoom = false; // the selected room goes to the issue screen
    runGated(withRoom);
}

void Tform_main::QueueRoom(const QString& roomNo)
{
    // An empty number is not queued; the same room may be queued more than once.
    if (roomNo.isEmpty())
        return;
    SetQueuePaneOpen(true);
    ListBox1->addItem(roomNo);
}

void Tform_main::SetQueuePaneOpen(bool open)
{
    // The queue gets 120 pixels and the panel the rest: at 800 pixels the sizes are 120 and 680. A
    // width below 200 counts as 200.
    const int total = std::max(200, cxSplitter2->width());
    cxSplitter2->setSizes(open ? QList<int>{120, total - 120} : QList<int>{0, total});
}

void Tform_main::SetBottomPaneOpen(bool open)
{
    // The lower pane gets the larger of its 137-pixel minimum and its size hint. At a height of
    // 600 and a hint of 150 the sizes are 450 and 150; closing gives everything to the map.
    const int total = std::max(400, cxSplitter1->height());
    const int bottom = std::max(PageControl1->minimumHeight(), PageControl1->sizeHint().height());
    cxSplitter1->setSizes(open ? QList<int>{total - bottom, bottom} : QList<int>{total, 0});
}

void Tform_main::onMapContextMenu(int row, int column, const QPoint& globalPos)
{
    // The cell under the pointer is selected first, so the state picked applies to that room.
    DrawGrid1->selectCell(row, column);
    PopupMenu1->popup(globalPos);
}

void Tform_main::setSelectedRoomStatus(const QString& status)
{
    // Nothing happens unless the selected cell holds a room.
    const int n = DrawGrid1->layout().roomAt(DrawGrid1->selectedRow(), DrawGrid1->selectedColumn());
    if (n <= 0)
        return;
    try {
        // Checked as in runGated, by the low byte of CheckRight.
        if ((DataM().CheckRight(QLatin1String(Right::SetRoomState)) & 0xFF) == 0) {
            MessageBox::warning(this, T().except(Except::RightRefused));
            return;
        }
        const MapRoom* room = DrawGrid1->roomAt(DrawGrid1->selectedRow(), DrawGrid1->selectedColumn());
        if (!room)
            return;
        // After the state is stored, the map is rebuilt from the database to show it.
        DataM().SetRoomStatus(room->roomNo, status);
        BuildRoomMap();
        DrawGrid1->update();
    } catch (const std::exception&) {
        // the map keeps its last picture
    }
}

void Tform_main::ResetCheckinDates()
{
    // The default stay is derived from the clock and the configured dayout_time and checkout_time,
    // and sets check-in, check-out and nights together.
    const Checkin::DefaultStay stay =
        Checkin::DefaultStayAt(Clock::instance().now(), cfg::sys().dayout_time, cfg::sys().checkout_time);
    setPanelCheckin(stay.checkin);
    // Clearing the flag lets Timer1 move the check-in again after an operator edit.
    m_checkinEdited = false;
    T_out_date->setDate(stay.checkout.date());
    T_out_time->setTime(stay.checkout.time());
    T_day_num->setText(QString::number(stay.nights));
}

void Tform_main::setPanelCheckin(const QDateTime& at)
{
    // Raised around the two updates, so the dateTimeChanged handler does not take them for the
    // operator's edit.
    m_settingCheckin = true;
    T_in_date->setDate(at.date());
    T_in_time->setTime(at.time());
    m_settingCheckin = false;
}

void Tform_main::Timer1Timer()
{
    // Every 500 ms the check-in shows the present moment, until the operator changes it.
    if (!m_checkinEdited)
        setPanelCheckin(Clock::instance().now());
}

void Tform_main::ResetCheckinPanel()
{
    // Dates and nights go back to the default, Label2 is cleared, and the lost-card box and every
    // door option are unticked.
    ResetCheckinDates();
    Label2->clear();
    C_loss->setChecked(false);
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
}

// --- keys, hand-over file, closing -----------------------------------------------------------

bool Tform_main::isCommandKey(const QKeyEvent* key) const
{
    // Key and modifiers are compared together: F2 matches M_issue_card, while Ctrl+F2 matches N12.
    const QKeySequence pressed(key->keyCombination());
    return std::any_of(m_commands.begin(), m_commands.end(),
                       [&](const Command& c) { return !c.key.isEmpty() && c.key == pressed; });
}

namespace {

// A field the operator types into: the keys that edit text belong to it.
bool isEditableField(const QWidget* widget)
{
    // A read-only field counts as not editable, and a combo box counts only when it is editable.
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    return false;
}

bool isFunctionKey(const QKeyEvent* key)
{
    // Relies on F1 to F35 being consecutive values in Qt::Key.
    return key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35;
}

} // namespace

bool Tform_main::eventFilter(QObject* watched, QEvent* event)
{
    // The console's function keys come before the focused field, whatever it is. Its other
    // command keys (Ctrl+A, Ctrl+Z, ...) are a text field's editing keys too: in a field that
    // takes typing they stay the field's (select all, undo), elsewhere they run the command.
    if (event->type() == QEvent::ShortcutOverride && isActiveWindow() && isEnabled()) {
        // Returning true without accepting keeps the event from the focused widget, so the
        // shortcut runs. Accepting it hands the key back to the widget as an ordinary press, so
        // Ctrl+A selects all in a text field instead of opening room setup.
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        // widget->window() == this leaves out the console's own screens, which are separate
        // windows.
        if (widget && widget->window() == this && isCommandKey(key)) {
            if (isFunctionKey(key) || !isEditableField(QApplication::focusWidget()))
                return true;
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && isActiveWindow() && isEnabled()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The application filter sees a press once for each object it passes through; only the
        // copy addressed to the focused widget is handled, so each key acts once.
        if (widget && widget->window() == this && QApplication::focusWidget() == widget) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Panel keys are tried first, then window keys, then the room field's own keys.
            if (handlePanelKey(widget, key))
                return true;
            if (handleWindowKey(key))
                return true;
            if (watched == T_room_no && handleRoomFieldKey(key))
                return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool Tform_main::handleWindowKey(QKeyEvent* key)
{
    // Seen before the focused control, like the form's key preview. Delete and multiply act on
    // the card on the encoder only outside a field that takes typing, where they edit the text.
    // They work even while the buttons are disabled; CardWork keeps a second card operation
    // from starting while one runs.
    const bool inField = isEditableField(QApplication::focusWidget());
    // Delete cancels the card on the encoder, after a question.
    if (key->key() == Qt::Key_Delete && !inField) {
        cancelCardFromKey();
        return true;
    }
    // Only the asterisk on the keypad reads the card.
    if (key->key() == Qt::Key_Asterisk && (key->modifiers() & Qt::KeypadModifier) && !inField) {
        BitBtn2Click();
        return true;
    }
    // Space anywhere but the room field, even in another text field, opens the check-in tab and
    // the lower pane and puts the cursor in the room field with its text selected.
    if (key->key() == Qt::Key_Space && QApplication::focusWidget() != T_room_no) {
        PageControl1->setCurrentWidget(TabSheet1);
        SetBottomPaneOpen(true);
        T_room_no->setFocus();
        T_room_no->selectAll();
        return true;
    }
    return false;
}

bool Tform_main::handlePanelKey(QWidget* focused, QKeyEvent* key)
{
    // Only keys in the check-in panel are handled here.
    if (!Panel2->isAncestorOf(focused))
        return false;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Enter issues the card from any field of the check-in panel. The building selector keeps
    // Enter for choosing the building, a button for itself.
    if (enter && key->modifiers() == Qt::NoModifier && focused != SetBuild &&
        !SetBuild->isAncestorOf(focused) && !qobject_cast<QPushButton*>(focused)) {
        B_okClick();
        return true;
    }
    // A date or time field is one stop of Tab, not one per section.
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab && qobject_cast<QDateTimeEdit*>(focused)) {
        const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        QWidget* next = focused;
        // Walks the focus chain past widgets that would not take Tab focus: those without
        // TabFocus, hidden, disabled or with a focus proxy. If none is found, the walk ends back
        // at the field, which keeps the focus.
        do {
            next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
        } while (next != focused && (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisible() ||
                                     !next->isEnabled() || next->focusProxy()));
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

void Tform_main::cancelCardFromKey()
{
    // One key erases a guest's card and cancels its record: the operator confirms it first.
    // While the desk's own card work runs the key starts nothing, so nothing is asked either.
    const EncoderLease& lease = m_cards.com().lease();
    // Only the desk's own hold skips the key; while another holder has the lease, the question is
    // still asked.
    if (lease.held() && lease.holder() == EncoderLease::Holder::Desk)
        return;
    if (MessageBox::question(this, T().state(State::CancelCardQuestion)) != QMessageBox::Yes)
        return;
    B_cancelClick();
}

bool Tform_main::handleRoomFieldKey(QKeyEvent* key)
{
    if (key->key() == Qt::Key_Space) {
        // Space in the room field only selects its text.
        T_room_no->selectAll();
        return true;
    }
    if (key->key() == Qt::Key_Plus && (key->modifiers() & Qt::KeypadModifier)) {
        // The first room on the map whose number starts with the typed text is queued and the
        // field cleared: with 10 typed and rooms 101 and 102, 101 is queued. An empty field
        // matches the first room, and the key is taken whether or not anything matched.
        const QString prefix = T_room_no->text();
        for (const MapRoom& room : DrawGrid1->rooms()) {
            if (room.roomNo.startsWith(prefix)) {
                QueueRoom(room.roomNo);
                T_room_no->clear();
                break;
            }
        }
        return true;
    }
    if (key->key() == Qt::Key_Down) {
        // Down moves to the nights field with its text selected.
        T_day_num->setFocus();
        T_day_num->selectAll();
        return true;
    }
    return false;
}

void Tform_main::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    // The hand-over is checked at every repaint of the window.
    readHandOverFile();
}

void Tform_main::readHandOverFile()
{
    // Guards against re-entry while the fields are being filled and the window activated, both of
    // which may repaint.
    if (m_readingHandOver)
        return;
    const auto handOver = readLockHandOver(Clock::instance().now());
    if (!handOver)
        return;
    m_readingHandOver = true;
    // The room and check-out from the hand-over go into the check-in panel, and the window is
    // brought to the front.
    T_room_no->setText(handOver->room_no);
    T_out_date->setDate(handOver->end_time.date());
    T_out_time->setTime(handOver->end_time.time());
    activateWindow();
    m_readingHandOver = false;
}

void Tform_main::HoldForScreen(QWidget* screen, bool disable, bool pauseQueue)
{
    // The check-in clock and the refresh always stop while a screen holds the console; Timer2
    // stops only with pauseQueue, which also records whether it was running.
    Timer1.stop();
    if (pauseQueue) {
        m_queueWasRunning = Timer2.isActive();
        Timer2.stop();
    }
    Timer3.stop();
    if (disable) {
        setEnabled(false);
        // A window of the console is disabled with it; the screen itself stays usable.
        screen->setEnabled(true);
    }
}

void Tform_main::ReleaseFromScreen()
{
    // Timer2 restarts only if HoldForScreen found it running; the other two timers always restart,
    // and the window is enabled.
    if (m_queueWasRunning)
        Timer2.start();
    m_queueWasRunning = false;
    Timer3.start();
    Timer1.start();
    setEnabled(true);
}

void Tform_main::closeEvent(QCloseEvent* event)
{
    // Closing mid-card would leave a half-written card on the encoder: refused while any card
    // operation runs, asked otherwise.
    if (cardWorkBusy()) {
        MessageBox::warning(this, T().state(State::CloseRefusedWhileCardWork));
        event->ignore();
        return;
    }
    if (MessageBox::question(this, T().state(State::CloseQuestion)) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    // The timers stop before the base class closes the window, and closed is emitted only for a
    // close that went ahead.
    Timer1.stop();
    Timer2.stop();
    Timer3.stop();
    QMainWindow::closeEvent(event);
    Q_EMIT closed();
}
