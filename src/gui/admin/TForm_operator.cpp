/*
 * Manages operator accounts. A grid shows the data module's Q_czy list, and a form beside it takes
 * the user name, full name, password, group and remark for a new operator. Adding and deleting go
 * through Operators functions over an OperatorStore. Their refusals and errors go to the status
 * panel; a refused delete of one's own row shows a warning box instead. The list is queried again
 * after each successful add and after every delete. A double click on the group label emits
 * groupRightsRequested, and the window holds the console from show to close.
 */
#include "gui/admin/TForm_operator.h"

#include "admin/Operators.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DataSet.h"
#include "datastore/TDataM.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/GridColumns.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"

#include <QCloseEvent>
#include <QComboBox>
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

// Short access to the text tables used for every caption and message.
const TextTables& T()
{
    return cfg::texts();
}

} // namespace

// Parented to the console but shown as its own top-level window kept above it.
TForm_operator::TForm_operator(Tform_main& console)
    : QWidget(&console, Qt::Window | Qt::WindowStaysOnTopHint), m_console(console)
{
    setObjectName(QStringLiteral("Form_operator"));
    buildLayout();
    connect(B_add, &QPushButton::clicked, this, &TForm_operator::B_addClick);
    connect(B_del, &QPushButton::clicked, this, &TForm_operator::B_delClick);
    connect(B_exit, &QPushButton::clicked, this, &QWidget::close);
    ReadingScreens::closeOnEscape(this);
    // Labels have no click signal, so the filter is how a double click on the group label reaches
    // eventFilter.
    L_power->installEventFilter(this);
}

void TForm_operator::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    // Zero outer margins let the status bar run to the window edges, while the body keeps its own
    // margins.
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(8, 8, 8, 4);
    outer->addLayout(body, 1);

    G_operator_list = named<QGroupBox>(this, "G_operator_list");
    auto* list = new QVBoxLayout(G_operator_list);
    DBGrid1 = named<QTableView>(this, "DBGrid1");
    setRowList(DBGrid1);
    list->addWidget(DBGrid1);
    body->addWidget(G_operator_list, 1);

    G_operator_info = named<QGroupBox>(this, "G_operator_info");
    auto* info = new QGridLayout(G_operator_info);
    L_username = named<QLabel>(this, "L_username");
    L_truename = named<QLabel>(this, "L_truename");
    L_password = named<QLabel>(this, "L_password");
    L_passwd = named<QLabel>(this, "L_passwd");
    L_power = named<QLabel>(this, "L_power");
    L_remark = named<QLabel>(this, "L_remark");
    T_username = named<QLineEdit>(this, "T_username");
    // Each field is limited to the width Operators declares for it, so the typed text fits the
    // stored value.
    T_username->setMaxLength(Operators::kNameWidth);
    ReadingScreens::sayWhenCut(T_username);
    T_truename = named<QLineEdit>(this, "T_truename");
    T_truename->setMaxLength(Operators::kTrueNameWidth);
    ReadingScreens::sayWhenCut(T_truename);
    T_password = named<QLineEdit>(this, "T_password");
    T_password->setMaxLength(Operators::kPasswordWidth);
    T_password->setEchoMode(QLineEdit::Password);
    T_passwd = named<QLineEdit>(this, "T_passwd");
    T_passwd->setEchoMode(QLineEdit::Password);
    DBLookupComboBox1 = named<QComboBox>(this, "DBLookupComboBox1");
    T_remark = named<QLineEdit>(this, "T_remark");
    T_remark->setMaxLength(Operators::kRemarkWidth);
    int row = 0;
    // The pairs fill rows 0 to 5, with labels in column 0 and fields in column 1, which leaves row
    // at 6.
    const std::pair<QLabel*, QWidget*> fields[] = {{L_username, T_username},     {L_truename, T_truename},
                                                   {L_password, T_password},     {L_passwd, T_passwd},
                                                   {L_power, DBLookupComboBox1}, {L_remark, T_remark}};
    for (const auto& [label, field] : fields) {
        info->addWidget(label, row, 0);
        info->addWidget(field, row++, 1);
    }
    // Hidden; B_addClick reads only T_password.
    L_passwd->hide();
    T_passwd->hide();
    B_add = named<QPushButton>(this, "B_add");
    // As the default button, Add is pressed by Enter.
    B_add->setDefault(true);
    B_del = named<QPushButton>(this, "B_del");
    B_exit = named<QPushButton>(this, "B_exit");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {B_add, B_del, B_exit})
        buttons->addWidget(b);
    // The buttons take row 6, and the stretch on row 7 keeps the fields packed at the top.
    info->addLayout(buttons, row++, 0, 1, 2);
    info->setRowStretch(row, 1);
    info->setColumnMinimumWidth(1, 180);
    body->addWidget(G_operator_info);

    // One 400-pixel panel carries every result and error message on this screen.
    StatusBar1 = new StatusPanels({400}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    outer->addWidget(StatusBar1);
    resize(820, 360);
}

void TForm_operator::setCaptions()
{
    setWindowTitle(T().form(Form::Operators));
    G_operator_list->setTitle(T().label(Label::OperatorList));
    G_operator_info->setTitle(T().label(Label::OperatorDetails));
    L_username->setText(T().label(Label::OperatorUserName));
    L_truename->setText(T().label(Label::OperatorFullName));
    L_password->setText(T().label(Label::OperatorPassword));
    L_passwd->setText(T().label(Label::ConfirmOperatorPassword));
    L_power->setText(T().label(Label::OperatorGroup));
    L_remark->setText(T().label(Label::Remark));
    B_add->setText(T().button(Button::Add));
    B_del->setText(T().button(Button::Delete));
    B_exit->setText(T().button(Button::Close));
    // Maps Q_czy field names to column headers, so only these four fields are titled from the text
    // tables.
    showColumns(DBGrid1, &DataM().Q_czy,
                {{QStringLiteral("name"), T().label(Label::OperatorUserName)},
                 {QStringLiteral("true_name"), T().label(Label::OperatorFullName)},
                 {QStringLiteral("g_name"), T().label(Label::OperatorGroup)},
                 {QStringLiteral("descript"), T().label(Label::Remark)}});
}

void TForm_operator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm_operator::FormShow()
{
    setCaptions();
    reopenList();
    fillGroups();
    // Clears any message left from the last time the window was open.
    StatusBar1->setPanelText(0, QString());
    m_hold.take(this);
    T_username->setFocus();
}

void TForm_operator::fillGroups()
{
    DBLookupComboBox1->clear();
    try {
        OperatorStore store(DataM().Conn);
        for (const OperatorGroup& group : store.groups())
            DBLookupComboBox1->addItem(group.name, group.id);
    } catch (const std::exception& e) {
        // When reading the groups fails, the combo stays empty and the error goes to the status
        // panel.
        StatusBar1->setPanelText(0, QString::fromUtf8(e.what()));
    }
}

void TForm_operator::reopenList()
{
    try {
        DataM().Q_czy.requery();
        DBGrid1->resizeColumnsToContents();
    } catch (const std::exception& e) {
        StatusBar1->setPanelText(0, QString::fromUtf8(e.what()));
    }
}

std::optional<OperatorRow> TForm_operator::selectedOperator() const
{
    DataSet& list = DataM().Q_czy;
    // An empty or closed list gives no operator rather than reading fields.
    if (!list.isOpen() || list.isEmpty())
        return std::nullopt;
    const QModelIndex current = DBGrid1->currentIndex();
    // Moves the dataset cursor to the grid's current row, so the fields below come from that row;
    // without a valid index they come from wherever the cursor already is.
    if (current.isValid())
        list.moveTo(current.row());
    OperatorRow row;
    row.id = list.field(QStringLiteral("operator_id")).toInt();
    row.name = list.field(QStringLiteral("name")).toString();
    row.trueName = list.field(QStringLiteral("true_name")).toString();
    // The power column holds the group id, the same value the group combo stores as item data.
    row.group = list.field(QStringLiteral("power")).toInt();
    return row;
}

void TForm_operator::B_addClick()
{
    Operators::AddRequest request;
    request.name = T_username->text();
    request.trueName = T_truename->text();
    request.password = T_password->text();
    request.remark = T_remark->text();
    // The index is -1 when there are no groups, and then the request keeps its default group.
    if (DBLookupComboBox1->currentIndex() >= 0)
        request.group = DBLookupComboBox1->currentData().toInt();
    try {
        OperatorStore store(DataM().Conn);
        const Operators::AddResult result = Operators::Add(store, request, DataM().currentOperatorTrueName());
        // A refusal shows its text plus any detail and leaves the fields as typed, so the entry
        // can be corrected.
        if (result.except != 0) {
            StatusBar1->setPanelText(0, T().except(result.except) + result.detail);
            return;
        }
        reopenList();
        StatusBar1->setPanelText(0, T().state(State::OperatorAdded) + QStringLiteral(" : ") + request.name);
        // Fields are cleared only after a successful add.
        for (QLineEdit* field : {T_username, T_truename, T_password, T_passwd, T_remark})
            field->clear();
        T_username->setFocus();
    } catch (const std::exception& e) {
        StatusBar1->setPanelText(0, QString::fromUtf8(e.what()));
    }
}

void TForm_operator::B_delClick()
{
    try {
        OperatorStore store(DataM().Conn);
        const Operators::DeleteResult result =
            Operators::Delete(store, selectedOperator(), DataM().currentOperatorTrueName());
        if (result.outcome == Operators::DeleteOutcome::OwnRowRefused)
            MessageBox::warning(this, QLatin1String(Operators::kCannotDeleteUser));
        else if (result.outcome == Operators::DeleteOutcome::Deleted)
            StatusBar1->setPanelText(0, T().state(State::OperatorDeleted) + QStringLiteral(" : ") +
                                            result.trueName);
    } catch (const std::exception& e) {
        StatusBar1->setPanelText(0, QString::fromUtf8(e.what()));
    }
    // Queried again in every case, including failure, so the grid matches the store.
    reopenList();
}

bool TForm_operator::eventFilter(QObject* watched, QEvent* event)
{
    // Only double clicks on the group label are consumed; everything else goes on to the base
    // filter.
    if (watched == L_power && event->type() == QEvent::MouseButtonDblClick) {
        L_powerDblClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm_operator::L_powerDblClick()
{
    // The screen does not open the group rights itself; it only signals.
    Q_EMIT groupRightsRequested();
}

void TForm_operator::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    FormClose();
}

void TForm_operator::FormClose()
{
    // Gives the console back when the window closes.
    m_hold.release();
}
