/*
 * Data-tidy screen: the operator picks a first and a last day, and Button2 counts the card records
 * DataTidy would delete for those days. It then asks for confirmation with the count and both
 * days, deletes the records and reports how many went. Showing the screen holds the console and
 * closing it releases the hold, both through ReadingScreens.
 */
#include "gui/admin/TF_del_data.h"

#include "admin/DataTidy.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/TDataM.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "platform/Clock.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using ReadingScreens::named;

namespace {

const TextTables& T()
{
    return cfg::texts();
}

} // namespace

// A separate top-level window kept above the console, with the console as parent.
TF_del_data::TF_del_data(Tform_main& console)
    : QWidget(&console, Qt::Window | Qt::WindowStaysOnTopHint), m_console(console)
{
    setObjectName(QStringLiteral("F_del_data"));
    Label1 = named<QLabel>(this, "Label1");
    Label1->setWordWrap(true);
    DateTimePicker1 = named<QDateEdit>(this, "DateTimePicker1");
    DateTimePicker2 = named<QDateEdit>(this, "DateTimePicker2");
    // The pickers carry their times from their creation on: only the day is chosen.
    const QDate today = Clock::instance().now().date();
    for (QDateEdit* d : {DateTimePicker1, DateTimePicker2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setDate(today);
        d->setMinimumWidth(130);
    }
    Button1 = named<QPushButton>(this, "Button1");
    // Button1 is built and laid out but hidden, so only the delete and close buttons appear.
    Button1->hide();
    Button2 = named<QPushButton>(this, "Button2");
    Button3 = named<QPushButton>(this, "Button3");

    auto* period = new QHBoxLayout;
    period->addWidget(DateTimePicker1);
    period->addWidget(new QLabel(QStringLiteral("—"), this));
    period->addWidget(DateTimePicker2);
    period->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {Button1, Button2, Button3}) {
        b->setMinimumWidth(110);
        buttons->addWidget(b);
    }
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(14, 14, 14, 14);
    page->setSpacing(10);
    page->addWidget(Label1);
    page->addLayout(period);
    page->addStretch();
    page->addLayout(buttons);
    setMinimumWidth(460);

    setCaptions(); // sized for its texts before it is first shown
    connect(Button2, &QPushButton::clicked, this, &TF_del_data::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &QWidget::close);
    ReadingScreens::closeOnEscape(this);
}

void TF_del_data::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only shows that the program asks for run FormShow; a spontaneous show from the window system
    // neither refreshes the captions nor holds the console again.
    if (!event->spontaneous())
        FormShow();
}

void TF_del_data::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TF_del_data::setCaptions()
{
    setWindowTitle(T().form(Form::DeleteOldCardRecords));
    Label1->setText(T().label(Label::DeletePeriodPrompt));
    Button1->setText(T().button(Button::ShowRecords));
    Button2->setText(T().button(Button::DeleteRecords));
    Button3->setText(T().button(Button::CloseDataTidy));
}

void TF_del_data::FormShow()
{
    setCaptions();
    ReadingScreens::holdConsole(m_console, this, true);
}

void TF_del_data::Button2Click()
{
    const DataTidy::Request request = DataTidy::ForDays(DateTimePicker1->date(), DateTimePicker2->date());
    // The same request is counted first and deleted only after confirmation, so the operator sees
    // the count before anything changes.
    const DataTidy::Result counted = DataTidy::CountRecords(DataM(), request);
    if (!counted.done) {
        MessageBox::error(this, T().state(State::OperationFailed) + u'\n' + counted.error);
        return;
    }
    // When there is nothing to delete, a notice ends the action here, without the question.
    if (counted.deleted == 0) {
        MessageBox::information(this, T().state(State::DataTidyNothingToDelete));
        return;
    }
    // The question fills its placeholders with the count and then both days in ISO form
    // (yyyy-MM-dd).
    const QString question = T().state(State::DataTidyQuestion)
                                 .arg(counted.deleted)
                                 .arg(DateTimePicker1->date().toString(Qt::ISODate),
                                      DateTimePicker2->date().toString(Qt::ISODate));
    if (!MessageBox::confirm(this, question, T().button(Button::DeleteAnswer),
                             T().button(Button::LeaveAsItIs), windowTitle()))
        return;
    const DataTidy::Result result = DataTidy::DeleteRecords(DataM(), request);
    // The notice shows the count the delete returned, not the one counted before.
    if (result.done)
        MessageBox::information(this, T().state(State::DataTidyDeleted).arg(result.deleted));
    else
        MessageBox::error(this, T().state(State::OperationFailed) + u'\n' + result.error);
}

void TF_del_data::FormClose()
{
    // Releases the hold FormShow took; closeEvent runs this on each close, Button3's included.
    ReadingScreens::releaseConsole(m_console);
}
