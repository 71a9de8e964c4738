/*
 * Runs the start-up sequence of the welcome window. Showing the window centres it, opens the
 * configured encoder port (falling back to port 1) and loads the card keys. A 50 ms single-shot
 * timer then hands control to Timer1Timer. Timer1Timer runs runSequence, which checks that the
 * encoder answers (or scans ports 1 to 8), recounts room cards, refreshes room states while the
 * grids show rows passing, reads the encoder's identification and closes the port. Then
 * resolveJournal settles card writes left without a record. The caption label reports each stage,
 * and the outcome leaves as the signal finished or abortProgram.
 */
#include "gui/app/TForm_wellcome.h"

#include "card/CardOps.h"
#include "card/SiteCode.h"
#include "config/Eic.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"
#include "frontdesk/CardReading.h"
#include "frontdesk/JournalRecovery.h"
#include "gui/platform/GridColumns.h"
#include "gui/platform/MessageBox.h"
#include "platform/Clock.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

// The window is frameless and stays on top. DBGrid2 is held at one row's height and DBGrid1 at
// zero height, so both act as one-line tickers. runSequence opens DBGrid1 only while the recount
// runs.
TForm_wellcome::TForm_wellcome(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form_wellcome"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelFrame"));
    panel->setStyleSheet(QStringLiteral("#PanelFrame { background: #f4f7fb; border: 1px solid #9fb3c8; }"));
    auto* inner = new QVBoxLayout(panel);
    Panel1 = new QLabel(panel);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setStyleSheet(QStringLiteral("color: #1f3a93; font-weight: bold; font-size: 19pt;"));
    Panel1->setMinimumHeight(120);
    DBGrid2 = new QTableView(panel);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setFixedHeight(20);
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    inner->addWidget(Panel1, 1);
    inner->addWidget(DBGrid2);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setFixedHeight(0);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(panel, 1);
    layout->addWidget(DBGrid1);
    resize(520, 220);
    // The short single-shot delay lets the show event return and the window paint before
    // Timer1Timer starts the sequence.
    Timer1.setInterval(50);
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, &TForm_wellcome::Timer1Timer);
}

void TForm_wellcome::caption(int stateEntry)
{
    Panel1->setText(cfg::texts().state(stateEntry));
    // Delay(50) gives each new caption a moment on screen before the next stage starts.
    Delay(50);
}

void TForm_wellcome::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They are skipped, so centring and opening the port happen only when the program
    // itself shows the window.
    if (event->spontaneous())
        return;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TForm_wellcome::FormShow()
{
    TForm_Com& com = TForm_Com::instance();
    // Only an error other than PortError reaches the outer handler and ends the program. If the
    // fallback port also fails, the port simply stays closed and the timer still starts, leaving
    // runSequence to search for an encoder.
    try {
        caption(State::ConnectingEncoder);
        try {
            com.setPortNumber(cfg::sys().com);
            com.open();
        } catch (const PortError&) {
            // The configured port is not there: fall back to COM1 and remember it.
            com.close();
            com.setPortNumber(1);
            try {
                com.open();
                // The fallback port is written to the settings file and to the in-memory settings
                // only after port 1 actually opened.
                cfg::sysIni().writeInteger(QStringLiteral("sys"), QStringLiteral("com"), 1);
                cfg::sys().com = 1;
            } catch (const PortError&) {
                com.close();
            }
        }
        Delay(50);
        // Card keys are loaded only if one of the two attempts left the port open.
        if (com.isOpen())
            CardOps(com).LoadCardKeys();
        Timer1.start();
    } catch (const std::exception&) {
        MessageBox::error(this, cfg::texts().except(Except::PortCannotOpen));
        Q_EMIT abortProgram();
    }
}

// Tries ports 1 to 8 in order and keeps the first where DetectEncoder returns 0. The 800 ms pause
// after opening comes before the device is asked. A found port is saved like the fallback port and
// the keys are loaded, with the port left open for runSequence. It returns false when no port
// answered.
bool TForm_wellcome::searchEncoder()
{
    TForm_Com& com = TForm_Com::instance();
    for (int port = 1; port <= 8; ++port) {
        try {
            com.close();
            com.setPortNumber(port);
            com.open();
            Delay(800);
            if (com.DetectEncoder() == 0) {
                cfg::sysIni().writeInteger(QStringLiteral("sys"), QStringLiteral("com"), port);
                cfg::sys().com = static_cast<quint8>(port);
                CardOps(com).LoadCardKeys();
                return true;
            }
        } catch (const std::exception&) {
            // this port is missing or busy: try the next
        }
    }
    return false;
}

void TForm_wellcome::runSequence()
{
    TForm_Com& com = TForm_Com::instance();
    Delay(50);
    bool answered = false;
    try {
        // A port error while asking counts as no answer, which sends the sequence on to the port
        // scan.
        answered = com.isOpen() && com.DetectEncoder() == 0;
    } catch (const PortError&) {
    }
    Delay(500);
    // Example: configured port 3 opens but stays silent, so ports 1 to 8 are tried. If port 5
    // answers, it is saved and the sequence goes on; if none answers, NoEncoderFound reaches
    // Timer1Timer.
    if (!answered && !searchEncoder())
        throw Eic(Except::NoEncoderFound);
    TDataM& dm = DataM();
    dm.SetDisplayLabels();
    caption(State::EncoderReady);
    caption(State::CountingRoomCards);
    // The card history passes by in one line while the desk starts.
    showColumns(DBGrid2, &dm.Q_issue_card_log,
                {{"id", QString()},
                 {"card_hard_no", QString()},
                 {"card_type_name", QString()},
                 {"cancel_datetime", QString()}});
    showColumns(DBGrid1, &dm.Q_room,
                {{"room_no", QString()}, {"card_num", QString()}, {"room_status_code", QString()}});
    DBGrid1->setFixedHeight(21); // the rooms pass by while they are recounted
    dm.RecountRoomCards();
    DBGrid1->setFixedHeight(0);
    caption(State::UpdatingRoomStates);
    dm.RefreshRoomStatus();
    // The identification is requested before the site code is set and the port closed. The warning
    // is considered only when that reply came back complete.
    com.ReadIdentification();
    const bool identified = com.ReplyComplete();
    com.setSiteCode(cfg::sys().siteCode());
    Delay(150);
    com.close();
    if (identified)
        warnOnForeignEncoder();
}

// Reads check a card's signature against the encoder's identification byte 1, which must be the
// site code's first byte (after an "Update Authorization" the encoder still carries the old one).
void TForm_wellcome::warnOnForeignEncoder()
{
    const auto id = TForm_Com::instance().identification();
    const auto site = cfg::sys().siteCode();
    if (id[0] == site[0])
        return;
    // The warning shows the encoder's first two identification bytes as hex, beside the first two
    // characters and the whole of the identification the site code expects.
    const QString wanted = SiteCode::encoderIdentification(site);
    const QString carried =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(id.data()), 2).toHex().toUpper());
    MessageBox::warning(
        this,
        cfg::texts().label(SpecialLabel::EncoderIdentificationDiffers).arg(carried, wanted.left(2), wanted));
}

// Cards a desk may have written without recording them (it stopped in between): the record when
// it is there closes the entry; otherwise the operator says what became of the card.
void TForm_wellcome::resolveJournal()
{
    caption(State::LookingForCardsWithoutRecord);
    try {
        // An entry whose card lies on the encoder is decided by the card itself.
        CardOps cards(TForm_Com::instance());
        // The card on the encoder is read only when the journal has pending entries, so an
        // ordinary start does not touch the card.
        const auto onEncoder =
            JournalRecovery::Pending(DataM()) ? JournalRecovery::ReadCardOnEncoder(cards) : std::nullopt;
        JournalRecovery::Resolve(
            DataM(),
            [this](const IssueJournal::Entry& entry) {
                const IssueRecord& r = entry.record;
                const QString question =
                    entry.operation == IssueJournal::Operation::Erase
                        ? cfg::texts()
                              .state(State::CardMayBeErased)
                              .arg(QString::number(r.serial), r.cardTypeName.trimmed(), r.roomNo)
                        : cfg::texts()
                              .state(State::CardMayLackRecord)
                              .arg(QString::number(r.serial), r.roomNo, CardReading::dateTimeText(r.checkin),
                                   CardReading::dateTimeText(r.checkout));
                // Yes records the card as issued and No as cancelled. Cancel, or closing the box,
                // leaves the entry for a later start.
                switch (MessageBox::question(this, question, windowTitle(),
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
                case QMessageBox::Yes:
                    return JournalRecovery::Decision::Issued;
                case QMessageBox::No:
                    return JournalRecovery::Decision::Cancelled;
                default:
                    return JournalRecovery::Decision::Later;
                }
            },
            onEncoder);
    } catch (const std::exception& e) {
        // The entries stay pending; the next start asks again.
        MessageBox::error(this, QString::fromUtf8(e.what()));
    }
}

void TForm_wellcome::Timer1Timer()
{
    Timer1.stop();
    try {
        runSequence();
        resolveJournal();
        Q_EMIT finished();
    } catch (const Eic& e) {
        // runSequence may have thrown before closing the port and setting the site code, so both
        // are done here.
        TForm_Com::instance().close();
        TForm_Com::instance().setSiteCode(cfg::sys().siteCode());
        if (e.code() == Except::NoEncoderFound) {
            // Without an encoder the operator may still go on: pending journal entries are
            // resolved and the console opens. Answering no ends the program.
            const auto answer = MessageBox::question(this, cfg::texts().label(Label::ContinueWithoutEncoder),
                                                     QString(), QMessageBox::Yes | QMessageBox::No);
            if (answer == QMessageBox::Yes) {
                resolveJournal();
                Q_EMIT finished();
            } else
                Q_EMIT abortProgram();
            return;
        }
        MessageBox::error(this, cfg::texts().except(e.code()));
        Q_EMIT abortProgram();
    } catch (const std::exception& e) {
        // Any other failure closes the port and ends the program, showing the exception text.
        TForm_Com::instance().close();
        MessageBox::error(this, QString::fromUtf8(e.what()));
        Q_EMIT abortProgram();
    }
}

void TForm_wellcome::closeEvent(QCloseEvent* event)
{
    // Closing the window releases the encoder port, whatever stage the sequence reached.
    TForm_Com::instance().close();
    QWidget::closeEvent(event);
}
