/*
 * Runs the guide-card screen. When confirm is pressed, the holder's name, ID and remark, together
 * with a check-out 30 days ahead, become a GuideCard request. Each program-driven show resets the
 * captions, holder fields and check-out, and holds the console for the screen. Each successful
 * card shows its serial and kind, then clears the holder for the next one. Closing releases the
 * console and then the encoder port.
 */
#include "gui/specialcards/Tform_lead.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/TDataM.h"
#include "frontdesk/CardWork.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"
#include "platform/Clock.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using ReadingScreens::named;
using namespace SpecialScreens;

namespace {

// Days added by resetDates to the clock's current time to give the check-out.
constexpr int kValidDays = 30;

const TextTables& T()
{
    return cfg::texts();
}

} // namespace

Tform_lead::Tform_lead(Tform_main& console)
    : QWidget(&console, Qt::Window | Qt::WindowStaysOnTopHint), Holder(this), m_console(console)
{
    setObjectName(QStringLiteral("form_lead"));
    buildLayout();
    connect(B_issue, &QPushButton::clicked, this, &Tform_lead::B_issueClick);
    connect(B_exit, &QPushButton::clicked, this, &QWidget::close);
    ReadingScreens::closeOnEscape(this);
}

void Tform_lead::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 6);
    outer->addLayout(body, 1);
    body->addWidget(Holder.G_holder_info);
    QHBoxLayout* row = issueRow(this, L_card_no, T_card_no, B_issue, B_exit);
    body->addLayout(row);
    StatusBar1 = new StatusPanels({360}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    outer->addWidget(StatusBar1);
    setMinimumWidth(420);
}

// The next card's check-out counts 30 days from the time of this call, not from the click. A card
// issued an hour after the screen was shown still ends 30 days after the show.
void Tform_lead::resetDates()
{
    m_checkout = Clock::instance().now().addDays(kValidDays);
}

void Tform_lead::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void Tform_lead::FormShow()
{
    B_issue->setEnabled(true);
    setWindowTitle(T().form(SpecialForm::GuideCard));
    Holder.setCaptions();
    L_card_no->setText(T().label(SpecialLabel::CardNo));
    B_issue->setText(T().button(Button::Confirm));
    B_exit->setText(T().button(Button::Close));
    resetDates();
    Holder.clear();
    m_console.HoldForScreen(this, true);
}

void Tform_lead::B_issueClick()
{
    GuideCard::Request request;
    request.holderName = Holder.T_name->text();
    request.holderId = Holder.T_id->text();
    request.remark = Holder.T_remark->text();
    request.checkout = m_checkout;
    pressIssue<GuideCard::Result>(
        m_console.cards(), this, {B_issue},
        [&] { return GuideCard::Issue(m_console.cards(), DataM(), request); },
        [this](const GuideCard::Result& result) {
            T_card_no->setText(QString::number(result.card.serial));
            StatusBar1->setPanelText(0, T().state(SpecialState::CardIssued) + result.card.kindName);
            resetDates();
            Holder.clear();
        });
}

void Tform_lead::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    FormClose();
}

// Runs on every close, since closeEvent calls it; the console is released before the encoder port
// is closed.
void Tform_lead::FormClose()
{
    m_console.ReleaseFromScreen();
    ReadingScreens::closeEncoderPort();
}
