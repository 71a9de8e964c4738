/*
 * System settings window. On show it fills its fields from SystemSetup::Current(); on Confirm it
 * gathers them through values() and passes them to SystemSetup::Save with an OperatorStore for the
 * log entry and the current operator's true name. Save returns an exception code and the field at
 * fault, and the message is built from that field's on-screen caption, with RangeOf's limits for
 * out-of-range values. After a save the fields are reloaded and the console rebuilds its pictures,
 * check-in dates, counts and map. The guest-list panel is shown only while CheckBox5 is checked,
 * and m_hold is taken on show and released on close.
 */
#include "gui/admin/TForm_set_system.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/OperatorStore.h"
#include "datastore/TDataM.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimeEdit>
#include <QVBoxLayout>

using ReadingScreens::named;

namespace {

const TextTables& T()
{
    return cfg::texts();
}

// A field's caption inside a sentence: without the colon that ends it on the screen.
QString withoutColon(QString caption)
{
    // Trailing ASCII colons, full-width colons and spaces are all removed, so "Columns: " becomes
    // "Columns".
    while (caption.endsWith(u':') || caption.endsWith(u'：') || caption.endsWith(u' '))
        caption.chop(1);
    return caption;
}

QLabel* heading(QWidget* parent, const char* name)
{
    auto* label = named<QLabel>(parent, name);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

} // namespace

TForm_set_system::TForm_set_system(Tform_main& console)
    : QWidget(&console, Qt::Window | Qt::WindowStaysOnTopHint), m_console(console)
{
    setObjectName(QStringLiteral("Form_set_system"));
    buildLayout();
    connect(B_ok, &QPushButton::clicked, this, &TForm_set_system::B_okClick);
    // toggled also fires when setChecked changes the box from code, so the panel follows values
    // loaded by showValues.
    connect(CheckBox5, &QCheckBox::toggled, this, &TForm_set_system::CheckBox5Click);
}

void TForm_set_system::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // With a fixed-size constraint the window always takes its layout's size, so showing or hiding
    // the panel resizes it.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 6);
    outer->addLayout(body);

    GroupBox1 = named<QGroupBox>(this, "GroupBox1");
    auto* grid = new QGridLayout(GroupBox1);
    grid->setVerticalSpacing(6);
    auto number = [this](const char* name, int digits) {
        auto* field = named<QLineEdit>(this, name);
        setDigitsOnly(field, digits);
        field->setMaximumWidth(70);
        return field;
    };
    auto time = [this](const char* name) {
        auto* picker = named<QTimeEdit>(this, name);
        // The pickers show times only, with hours unpadded, for example 9:05:00.
        picker->setDisplayFormat(QStringLiteral("H:mm:ss"));
        return picker;
    };
    L_time = named<QLabel>(this, "L_time");
    T_time = time("T_time");
    Label4 = named<QLabel>(this, "Label4");
    DateTimePicker1 = time("DateTimePicker1");
    L_max_card = named<QLabel>(this, "L_max_card");
    T_max_card = number("T_max_card", 3);
    Label6 = heading(this, "Label6");
    L_cols = named<QLabel>(this, "L_cols");
    T_cols = number("T_cols", 3);
    Label5 = named<QLabel>(this, "Label5");
    Edit2 = number("Edit2", 3);
    L_skin = heading(this, "L_skin");
    C_skin = named<QCheckBox>(this, "C_skin");
    CheckBox2 = named<QCheckBox>(this, "CheckBox2");
    CheckBox6 = named<QCheckBox>(this, "CheckBox6");
    CheckBox3 = named<QCheckBox>(this, "CheckBox3");
    Edit3 = number("Edit3", 3);
    // A starting value only; showValues replaces it on every show.
    Edit3->setText(QStringLiteral("2"));
    Label8 = named<QLabel>(this, "Label8");
    CheckBox4 = named<QCheckBox>(this, "CheckBox4");
    Edit4 = number("Edit4", 3);
    CheckBox5 = named<QCheckBox>(this, "CheckBox5");
    // These stay hidden but are still filled by showValues and read by values(), so their settings
    // are kept unchanged.
    for (QWidget* hidden : std::initializer_list<QWidget*>{CheckBox4, Edit4, CheckBox5})
        hidden->hide();

    int row = 0;
    grid->addWidget(L_time, row, 0);
    grid->addWidget(T_time, row, 1);
    grid->addWidget(Label4, row, 2);
    grid->addWidget(DateTimePicker1, row++, 3);
    grid->addWidget(L_max_card, row, 0);
    grid->addWidget(T_max_card, row++, 1);
    grid->addWidget(Label6, row++, 0, 1, 4);
    grid->addWidget(L_cols, row, 0);
    grid->addWidget(T_cols, row, 1);
    grid->addWidget(Label5, row, 2);
    grid->addWidget(Edit2, row++, 3);
    grid->addWidget(L_skin, row++, 0, 1, 4);
    for (QCheckBox* option : {C_skin, CheckBox2, CheckBox6})
        grid->addWidget(option, row++, 0, 1, 4);
    auto* advance = new QHBoxLayout;
    advance->addWidget(CheckBox3);
    advance->addWidget(Edit3);
    advance->addWidget(Label8);
    advance->addStretch();
    grid->addLayout(advance, row++, 0, 1, 4);
    GuestListPanel = buildGuestListPanel();
    GuestListPanel->hide();
    grid->addWidget(GuestListPanel, row++, 0, 1, 4);
    grid->setColumnStretch(4, 1);
    body->addWidget(GroupBox1);

    B_ok = named<QPushButton>(this, "B_ok");
    B_ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(B_ok);
    body->addLayout(buttons);
    StatusBar1 = new StatusPanels({300}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    outer->addWidget(StatusBar1);
}

QWidget* TForm_set_system::buildGuestListPanel()
{
    auto* panel = named<QWidget>(this, "GuestListPanel");
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 8, 0, 0);
    Label25 = named<QLabel>(panel, "Label25");
    Label7 = named<QLabel>(panel, "Label7");
    Edit5 = named<QLineEdit>(panel, "Edit5");
    Edit6 = named<QLineEdit>(panel, "Edit6");
    L_columns = named<QLabel>(panel, "L_columns");
    L_captions = named<QLabel>(panel, "L_captions");
    grid->addWidget(Label25, 0, 0);
    grid->addWidget(Edit5, 0, 1, 1, 2);
    grid->addWidget(Label7, 1, 0);
    grid->addWidget(Edit6, 1, 1, 1, 2);
    grid->addWidget(L_columns, 2, 1);
    grid->addWidget(L_captions, 2, 2);
    // Row i pairs columnNames[i] with captionNames[i] and is labelled i + 1, from 1 to 5.
    const char* columnNames[] = {"Edit7", "Edit8", "Edit9", "Edit12", "Edit15"};
    const char* captionNames[] = {"Edit14", "Edit10", "Edit11", "Edit13", "Edit16"};
    for (size_t i = 0; i < 5; ++i) {
        ColumnFields[i] = named<QLineEdit>(panel, columnNames[i]);
        CaptionFields[i] = named<QLineEdit>(panel, captionNames[i]);
        const int row = 3 + static_cast<int>(i);
        grid->addWidget(new QLabel(QString::number(i + 1), panel), row, 0, Qt::AlignRight);
        grid->addWidget(ColumnFields[i], row, 1);
        grid->addWidget(CaptionFields[i], row, 2);
    }
    return panel;
}

void TForm_set_system::setCaptions()
{
    setWindowTitle(T().menu(Menu::SystemSetup));
    L_time->setText(T().label(Label::DefaultCheckoutTime));
    L_max_card->setText(T().label(Label::MaxGuestCardsPerRoom));
    Label4->setText(T().label(Label::NewDayStartsAt));
    Label5->setText(T().label(Label::RoomPictureSize));
    L_skin->setText(T().label(Label::GuestCardOptions));
    Label6->setText(T().label(Label::RoomMap));
    Label25->setText(T().label(Label::GuestListFolder));
    Label7->setText(T().label(Label::GuestListFile));
    Label8->setText(T().label(Label::HoursEarlier));
    C_skin->setText(T().label(Label::CardsUnlockDeadbolt));
    CheckBox2->setText(T().label(Label::IssueOverValidCards));
    CheckBox6->setText(T().label(Label::WarnWhenRoomHasValidCards));
    CheckBox3->setText(T().label(Label::CardsStartBeforeCheckin));
    L_cols->setText(T().label(Label::RoomMapColumns));
    L_columns->setText(T().state(State::GuestListColumn));
    L_captions->setText(T().state(State::GuestListCaption));
    B_ok->setText(T().button(Button::Confirm));
}

void TForm_set_system::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm_set_system::FormShow()
{
    StatusBar1->setPanelText(0, QString());
    setCaptions();
    showValues(SystemSetup::Current());
    // The console hold is taken after the fields are filled.
    m_hold.take(this);
}

void TForm_set_system::showValues(const SystemSetup::Values& v)
{
    T_time->setTime(v.checkoutTime);
    DateTimePicker1->setTime(v.dayoutTime);
    T_max_card->setText(v.maxCard);
    T_cols->setText(v.columns);
    Edit2->setText(v.pictureSize);
    C_skin->setChecked(v.deadbolt);
    CheckBox2->setChecked(v.coverValidCards);
    CheckBox6->setChecked(v.warnOccupied);
    CheckBox3->setChecked(v.startEarly);
    Edit3->setText(v.advanceHours);
    CheckBox4->setChecked(v.auxiliaryImage);
    Edit4->setText(v.auxSector);
    // Because toggled is connected, a change here shows or hides the guest-list panel.
    CheckBox5->setChecked(v.guestListLink);
    Edit5->setText(v.csvPath);
    Edit6->setText(v.csvName);
    for (size_t i = 0; i < 5; ++i) {
        ColumnFields[i]->setText(v.columnNames[i]);
        CaptionFields[i]->setText(v.captions[i]);
    }
}

SystemSetup::Values TForm_set_system::values() const
{
    SystemSetup::Values v;
    v.checkoutTime = T_time->time();
    v.dayoutTime = DateTimePicker1->time();
    v.maxCard = T_max_card->text();
    v.columns = T_cols->text();
    v.pictureSize = Edit2->text();
    v.advanceHours = Edit3->text();
    v.auxSector = Edit4->text();
    v.deadbolt = C_skin->isChecked();
    v.coverValidCards = CheckBox2->isChecked();
    v.warnOccupied = CheckBox6->isChecked();
    v.startEarly = CheckBox3->isChecked();
    v.auxiliaryImage = CheckBox4->isChecked();
    v.guestListLink = CheckBox5->isChecked();
    v.csvPath = Edit5->text();
    v.csvName = Edit6->text();
    for (size_t i = 0; i < 5; ++i) {
        v.columnNames[i] = ColumnFields[i]->text();
        v.captions[i] = CaptionFields[i]->text();
    }
    return v;
}

void TForm_set_system::CheckBox5Click()
{
    m_enlarged = CheckBox5->isChecked();
    GuestListPanel->setVisible(m_enlarged);
    // Resizes the window to fit the panel's new visibility.
    adjustSize();
}

QString TForm_set_system::caption(SystemSetup::NumberField field) const
{
    switch (field) {
    case SystemSetup::NumberField::MaxCard:
        return L_max_card->text();
    case SystemSetup::NumberField::Columns:
        return L_cols->text();
    case SystemSetup::NumberField::PictureSize:
        return Label5->text();
    case SystemSetup::NumberField::AdvanceHours:
        return CheckBox3->text();
    case SystemSetup::NumberField::AuxSector:
        // AuxSector has no caption on screen and falls through to the literal below.
        break;
    }
    return QStringLiteral("hdsq");
}

void TForm_set_system::B_okClick()
{
    StatusBar1->setPanelText(0, QString());
    SystemSetup::SaveResult result;
    try {
        OperatorStore log(DataM().Conn);
        result = SystemSetup::Save(values(), log, DataM().currentOperatorTrueName());
    } catch (const std::exception& e) {
        // The settings are saved; only their log entry is missing.
        MessageBox::error(this, QString::fromUtf8(e.what()));
    }
    if (result.except != 0) {
        // For SettingOutOfRange the three placeholders are filled in order with the caption
        // (without its colon), the minimum and the maximum. NumberInvalid appends the caption, and
        // any other code appends Save's detail text.
        const SystemSetup::Range range = SystemSetup::RangeOf(result.field);
        const QString text =
            result.except == Except::SettingOutOfRange
                ? T().except(result.except)
                      .arg(withoutColon(caption(result.field)), QString::number(range.min),
                           QString::number(range.max))
                : T().except(result.except) +
                      (result.except == Except::NumberInvalid ? caption(result.field) : result.detail);
        StatusBar1->setPanelText(0, text);
        MessageBox::warning(this, text);
        return;
    }
    // Reloads from Current() so the fields show what is stored now.
    showValues(SystemSetup::Current());
    refreshConsole();
    StatusBar1->setPanelText(0, T().state(State::SettingsSaved));
}

void TForm_set_system::refreshConsole()
{
    try {
        // A failure at any step stops the remaining refresh steps and is reported, but the saved
        // settings stay.
        m_console.ReloadPictures();
        m_console.ResetCheckinDates();
        m_console.ShowRoomCounts();
        m_console.BuildRoomMap();
        m_console.DrawGrid1->update();
    } catch (const std::exception& e) {
        MessageBox::error(this, QString::fromUtf8(e.what()));
    }
}

void TForm_set_system::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    FormClose();
}

void TForm_set_system::FormClose()
{
    // Closing only releases the hold; unsaved edits are dropped and reloaded on the next show.
    m_hold.release();
}
