/*
 * Widgets and helpers shared by the special-card screens: the card-holder group, digit-only and
 * read-only card-number edits, the issue row, and the check of an address edit on leaving it, with
 * a red note beside it. It also decides how refusals and storage problems are reported. A refusal
 * or a caught exception closes the encoder port before its message box appears. guarded is the
 * catch-all that the issue flow and the leaving checks run their work through, so a thrown
 * std::exception becomes a message instead of escaping the screen's slot.
 */
#include "gui/specialcards/SpecialScreenParts.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/Records.h"
#include "datastore/TDataM.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/platform/MessageBox.h"
#include "specialcards/StaffCards.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace SpecialScreens {

HolderFields::HolderFields(QWidget* parent)
{
    using ReadingScreens::named;
    // The group is a child of parent, and the labels and edits are children of the group, so
    // screens find them under G_holder_info.
    G_holder_info = named<QGroupBox>(parent, "G_holder_info");
    L_name = named<QLabel>(G_holder_info, "L_name");
    L_id = named<QLabel>(G_holder_info, "L_id");
    L_remark = named<QLabel>(G_holder_info, "L_remark");
    T_name = named<QLineEdit>(G_holder_info, "T_name");
    T_id = named<QLineEdit>(G_holder_info, "T_id");
    T_remark = named<QLineEdit>(G_holder_info, "T_remark");
    // What is typed always fits its column.
    T_name->setMaxLength(ColumnWidth::kHolderName);
    ReadingScreens::sayWhenCut(T_name);
    T_id->setMaxLength(ColumnWidth::kHolderId);
    T_remark->setMaxLength(ColumnWidth::kRemark);
    auto* grid = new QGridLayout(G_holder_info);
    const std::pair<QLabel*, QLineEdit*> rows[] = {{L_name, T_name}, {L_id, T_id}, {L_remark, T_remark}};
    int row = 0;
    // The rows are name, identity number and remark, with the label in column 0 and the edit in
    // column 1.
    for (const auto& [label, edit] : rows) {
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row++, 1);
    }
    grid->setColumnStretch(1, 1);
}

void HolderFields::setCaptions()
{
    const TextTables& t = cfg::texts();
    G_holder_info->setTitle(t.label(SpecialLabel::CardHolder));
    L_name->setText(t.label(SpecialLabel::HolderName));
    L_id->setText(t.label(SpecialLabel::HolderId));
    L_remark->setText(t.label(SpecialLabel::Remark));
}

void HolderFields::clear()
{
    T_name->clear();
    T_id->clear();
    T_remark->clear();
}

QLineEdit* numberEdit(QWidget* parent, const char* name, int maxLength)
{
    auto* edit = ReadingScreens::named<QLineEdit>(parent, name);
    edit->setMaxLength(maxLength);
    // The pattern accepts empty text and up to maxLength digits. For example, maxLength 3 gives
    // [0-9]{0,3}, which accepts "", "7" and "255" but not "1a". The validator is parented to the
    // edit.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(maxLength)), edit));
    return edit;
}

QLineEdit* cardNumberField(QWidget* parent)
{
    auto* field = ReadingScreens::named<QLineEdit>(parent, "T_card_no");
    field->setReadOnly(true);
    // With ClickFocus, Tab never stops on the field, but the operator can still click it to select
    // the number.
    field->setFocusPolicy(Qt::ClickFocus);
    return field;
}

ButtonBack::ButtonBack(QPushButton* button) : m_button(button)
{
    // Disabling happens on construction and enabling on destruction, so the button comes back
    // however the scope is left, including through an exception.
    m_button->setEnabled(false);
}

ButtonBack::~ButtonBack()
{
    m_button->setEnabled(true);
}

QString refusalText(const SpecialIssue::Result& result)
{
    // An explicit message wins; otherwise the text is the except-table entry for the result's
    // code.
    return result.message.isEmpty() ? cfg::texts().except(result.except) : result.message;
}

void reportRecordProblems(QWidget* parent, const SpecialIssue::Result& result)
{
    const TextTables& t = cfg::texts();
    // The card's serial is shown so the operator can identify the card whose record is missing. A
    // log problem gets a separate warning, so both messages can appear.
    if (!result.recordStored)
        MessageBox::error(parent, t.except(Except::CardWithoutRecord) + u'\n' +
                                      t.label(SpecialLabel::CardNo) + u' ' +
                                      QString::number(result.record.serial) + u'\n' + result.recordError);
    if (!result.logStored)
        MessageBox::warning(parent, result.logError);
}

namespace {

// The grid cell beside the edit: the first free one to its right in its row.
void placeBeside(QLineEdit* edit, QLabel* note)
{
    // The note is placed only when the edit's parent uses a grid that contains the edit; otherwise
    // it is just parented and stays outside any layout.
    auto* grid = qobject_cast<QGridLayout*>(edit->parentWidget() ? edit->parentWidget()->layout() : nullptr);
    const int index = grid ? grid->indexOf(edit) : -1;
    if (index < 0) {
        note->setParent(edit->parentWidget());
        return;
    }
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    // The search starts at the first column after the edit's span and skips occupied cells. For
    // example, an edit at column 1 with span 1, with column 2 taken, puts the note in column 3.
    int free = column + columnSpan;
    while (grid->itemAtPosition(row, free))
        ++free;
    grid->addWidget(note, row, free);
}

} // namespace

QLabel* problemBeside(QLineEdit* edit)
{
    const QString name = edit->objectName() + QStringLiteral("_problem");
    // The label is found by the edit's name plus "_problem" among direct children, so repeated
    // checks reuse one label instead of adding another to the grid.
    if (auto* note = edit->parentWidget()->findChild<QLabel*>(name, Qt::FindDirectChildrenOnly))
        return note;
    auto* note = new QLabel(edit->parentWidget());
    note->setObjectName(name);
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, Qt::darkRed);
    note->setPalette(palette);
    placeBeside(edit, note);
    // The label stays hidden until checkOnLeaving gives it a reason.
    note->hide();
    return note;
}

bool checkOnLeaving(QWidget* screen, QLineEdit* edit, bool& checking,
                    const std::function<QString(const QString&)>& refusal)
{
    // A check that starts while another is running passes at once and leaves the note as it is.
    if (checking)
        return true;
    checking = true;
    QString reason;
    // Empty text is not checked, so leaving an empty edit clears any earlier note.
    if (!edit->text().isEmpty())
        guarded(screen, [&] { reason = refusal(edit->text()); });
    checking = false;
    QLabel* note = problemBeside(edit);
    note->setText(reason);
    note->setVisible(!reason.isEmpty());
    // The tooltip mirrors the note; an empty reason removes it.
    edit->setToolTip(reason);
    return reason.isEmpty();
}

QString numberRefusal(const QString& typed, bool (*hasRooms)(TDataM&, int), const QString& noRooms)
{
    const auto number = StaffCards::TypedNumber(typed);
    // Text that is no number and a number that no room has share the noRooms reason. The room
    // check runs before the size check.
    if (!number || !hasRooms(DataM(), *number))
        return noRooms;
    if (*number > 255) // a card carries one byte: 256 would reach it as 0
        return cfg::texts().except(SpecialExcept::NumberTooLargeForCard);
    return {};
}

void showRefusal(QWidget* parent, const SpecialIssue::Result& result)
{
    ReadingScreens::closeEncoderPort();
    MessageBox::warning(parent, refusalText(result));
}

QHBoxLayout* issueRow(QWidget* parent, QLabel*& L_card_no, QLineEdit*& T_card_no, QPushButton*& B_issue,
                      QPushButton*& B_exit)
{
    using ReadingScreens::named;
    L_card_no = named<QLabel>(parent, "L_card_no");
    T_card_no = cardNumberField(parent);
    B_issue = named<QPushButton>(parent, "B_issue");
    // As the default button, B_issue is pressed by Enter.
    B_issue->setDefault(true);
    B_exit = named<QPushButton>(parent, "B_exit");
    auto* row = new QHBoxLayout;
    row->addWidget(L_card_no);
    row->addWidget(T_card_no);
    row->addStretch();
    row->addWidget(B_issue);
    row->addWidget(B_exit);
    return row;
}

// Only std::exception is caught; the port is closed before the message is shown.
void guarded(QWidget* parent, const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        ReadingScreens::closeEncoderPort();
        MessageBox::error(parent, QString::fromUtf8(e.what()));
    }
}

} // namespace SpecialScreens
