/*
 * A stay-on-top window that reports once a second what kind of card lies on the encoder and, on
 * Confirm, initialises that card and shows its new serial number. Showing it holds the console,
 * opens the encoder port, loads the factory keys and starts the one-second poll. Closing stops the
 * poll, loads the card keys back when the port is open, closes the port and releases the console.
 * The poll and the confirm button share the console's card lock through CardWork: a poll that
 * finds the lock taken skips its second. A click made while the lock is held goes to
 * m_pendingClick, which gets a chance to run after each finished poll.
 */
#include "gui/specialcards/TForm_init.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"
#include "frontdesk/CardWork.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "specialcards/CardInitialisation.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using ReadingScreens::named;

TForm_init::TForm_init(Tform_main& console)
    : QWidget(&console, Qt::Window | Qt::WindowStaysOnTopHint), m_console(console)
{
    setObjectName(QStringLiteral("Form_init"));
    buildLayout();
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TForm_init::Timer1Timer);
    connect(Button1, &QPushButton::clicked, this, &TForm_init::Button1Click);
    ReadingScreens::closeOnEscape(this);
}

void TForm_init::buildLayout()
{
    setWindowTitle(cfg::texts().form(Form::CardInitialisation));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    Edit1 = named<QLineEdit>(this, "Edit1");
    Edit1->setReadOnly(true);
    Edit1->setFocusPolicy(Qt::NoFocus);
    Edit1->setAlignment(Qt::AlignCenter);
    Edit1->setStyleSheet(QStringLiteral("QLineEdit { background: #87ceeb; font-size: 14pt; }"));
    Edit1->setMinimumHeight(36);
    Label2 = named<QLabel>(this, "Label2");
    Label2->setText(cfg::texts().label(SpecialLabel::CardNo));
    Label1 = named<QLabel>(this, "Label1");
    Label1->setMinimumWidth(120);
    Button1 = named<QPushButton>(this, "Button1");
    Button1->setText(cfg::texts().button(Button::Confirm));
    Button1->setDefault(true);
    auto* serial = new QHBoxLayout;
    serial->addWidget(Label2);
    serial->addWidget(Label1, 1);
    outer->addWidget(Edit1);
    outer->addLayout(serial);
    outer->addWidget(Button1, 0, Qt::AlignCenter);
    setMinimumWidth(300);
}

void TForm_init::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm_init::FormShow()
{
    m_console.HoldForScreen(this, true);
    const CardWork work(m_console.cards());
    if (ReadingScreens::openEncoderPort()) {
        try {
            // The factory keys are loaded once per showing, before the poll starts.
            CardInitialisation::LoadFactoryKeys(TForm_Com::instance());
        } catch (const std::exception&) {
            // the port went away: the classification stays empty until it is back
        }
    }
    Timer1.start();
}

void TForm_init::Timer1Timer()
{
    {
        const CardWork work(m_console.cards());
        if (!work.acquired())
            return; // an initialisation talks to the encoder: this second is skipped
        if (!ReadingScreens::openEncoderPort())
            return;
        const int classification = CardInitialisation::Classify(TForm_Com::instance());
        // A classification with no text leaves the previous text in Edit1.
        if (const auto text = CardInitialisation::ClassificationText(classification))
            Edit1->setText(*text);
    }
    m_pendingClick.runAfterPoll(this);
}

void TForm_init::Button1Click()
{
    const CardWork work(m_console.cards());
    // When the lock is taken, the click is stored to be tried again after a poll, and this call
    // returns.
    if (m_pendingClick.deferWhileBusy(work.acquired(), [this] { Button1Click(); }))
        return;
    Timer1.stop(); // no classification runs during the initialisation
    // When the port cannot be opened, the poll is restarted so that classification resumes.
    if (!ReadingScreens::openEncoderPort()) {
        MessageBox::warning(this, QStringLiteral("com error"));
        Timer1.start();
        return;
    }
    const CardInitialisation::Outcome outcome = CardInitialisation::Initialise(
        m_console.cards(), DataM(), cfg::sys().siteCode()[0], cfg::sys().workstationId);
    // Result 0 puts the message in the status edit and the serial in Label1. Any other result
    // appears only in a message box and leaves the previous serial shown.
    if (outcome.result == 0) {
        Edit1->setText(outcome.message);
        Label1->setText(QString::number(outcome.serial));
    } else {
        MessageBox::warning(this, outcome.message);
    }
    // The poll restarts whether the initialisation succeeded or not.
    Timer1.start();
}

void TForm_init::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    FormClose();
}

void TForm_init::FormClose()
{
    // The poll stops first, so no tick reaches the encoder while the keys are loaded and the port
    // is closed.
    Timer1.stop();
    TForm_Com& com = TForm_Com::instance();
    if (com.isOpen()) {
        try {
            m_console.cards().LoadCardKeys(); // the card keys back for every other screen
        } catch (const std::exception&) {
            // the port is gone: the welcome screen loads the keys at the next start
        }
    }
    ReadingScreens::closeEncoderPort();
    // This releases the hold taken in FormShow.
    m_console.ReleaseFromScreen();
}
