/*
 * Helpers shared by the card screens: holding and releasing the console around a screen, closing
 * on Esc, placing a screen over the console, redrawing the console after card work, opening and
 * closing the encoder port and asking the check-in questions. CutWatcher attaches to a name field
 * and shows a tip once the text reaches the field's maximum length. PendingClick stores at most
 * one click that could not get the card lock and replays it on the event loop when runAfterPoll is
 * called, so deferWhileBusy comes first and runAfterPoll after.
 */
#include "gui/frontdesk/ScreenSupport.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "encoder/TForm_Com.h"
#include "frontdesk/Checkin.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "platform/ByteStream.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

namespace ReadingScreens {

namespace {

// Watches a name field for the moment it keeps no more than its maximum length.
class CutWatcher : public QObject
{
public:
    // Parented to the edit, so the watcher is deleted together with it.
    explicit CutWatcher(QLineEdit* edit) : QObject(edit), m_edit(edit)
    {
        edit->installEventFilter(this);
        // textEdited covers pastes and other edits the key filter does not see. Text at the limit
        // shows the tip, and shorter text clears the tooltip.
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (text.size() >= m_edit->maxLength())
                say();
            else
                m_edit->setToolTip(QString());
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Key presses reach this filter before the edit handles them, so a full field can report
        // the key it is about to refuse.
        if (watched == m_edit && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Only printable text without Ctrl or Alt counts as typing. With a selection the key
            // would replace text rather than add to it, so nothing is refused.
            const bool typing = !key->text().isEmpty() && key->text().at(0).isPrint() &&
                                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            if (typing && !m_edit->hasSelectedText() && m_edit->text().size() >= m_edit->maxLength())
                say();
        }
        // Returning false lets every event reach the edit as usual.
        return false;
    }

private:
    void say()
    {
        // The caption receives the maximum length first and the kept text second.
        const QString text = cfg::texts().state(State::NameCut).arg(m_edit->maxLength()).arg(m_edit->text());
        m_edit->setToolTip(text);
        // The tip appears just below the field's lower-left corner, and the tooltip keeps the text
        // after the tip fades.
        QToolTip::showText(m_edit->mapToGlobal(QPoint(0, m_edit->height())), text, m_edit);
    }

    QLineEdit* m_edit;
};

} // namespace

void sayWhenCut(QLineEdit* edit)
{
    // No pointer is kept; the watcher lives exactly as long as the edit.
    new CutWatcher(edit); // owned by the edit
}

void holdConsole(Tform_main& console, QWidget* screen, bool disable)
{
    console.HoldForScreen(screen, disable);
}

void releaseConsole(Tform_main& console)
{
    console.ReleaseFromScreen();
}

void closeOnEscape(QWidget* screen)
{
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), screen);
    // With WindowShortcut, Esc works anywhere inside the screen's window but not from other
    // windows.
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, screen, &QWidget::close);
}

void showOverConsole(QWidget* screen, QWidget* console)
{
    screen->adjustSize();
    if (console) {
        // Centred over the console, kept inside the screen the console is on.
        QRect frame(QPoint(0, 0), screen->frameGeometry().size());
        frame.moveCenter(console->frameGeometry().center());
        if (const QScreen* where = console->screen()) {
            const QRect available = where->availableGeometry();
            // Example: with an available area 0..1919 wide, a 400-pixel frame centred at left 1700
            // moves back to 1519. The std::max keeps the upper bound at or above the lower one
            // when the frame is wider than the screen, as std::clamp requires, and the frame then
            // sits at the left edge.
            frame.moveLeft(std::clamp(frame.left(), available.left(),
                                      std::max(available.left(), available.right() - frame.width())));
            frame.moveTop(std::clamp(frame.top(), available.top(),
                                     std::max(available.top(), available.bottom() - frame.height())));
        }
        screen->move(frame.topLeft());
    }
    // Without a console the screen shows wherever it already is.
    screen->show();
    screen->raise();
    screen->activateWindow();
}

namespace {

// The map rebuilt by the console's own step, then the counts; a failure leaves the last picture
// until the console's refresh succeeds.
void redraw(Tform_main& console, void (Tform_main::*rebuild)())
{
    // Only a std::exception from the rebuild or the update is swallowed, and RefreshConsole runs
    // in either case.
    try {
        (console.*rebuild)();
        console.DrawGrid1->update();
    } catch (const std::exception&) {
    }
    console.RefreshConsole();
}

} // namespace

void redrawConsole(Tform_main& console)
{
    redraw(console, &Tform_main::BuildRoomMap);
}

void reloadConsole(Tform_main& console)
{
    redraw(console, &Tform_main::RebuildBuildingSelector);
}

bool openEncoderPort()
{
    TForm_Com& com = TForm_Com::instance();
    try {
        // An already open port is not reopened. Only PortError turns into false; any other
        // exception reaches the caller.
        if (!com.isOpen())
            com.open();
        return true;
    } catch (const PortError&) {
        return false;
    }
}

void closeEncoderPort()
{
    TForm_Com& com = TForm_Com::instance();
    // Closing is skipped when the port is already closed.
    if (com.isOpen())
        com.close();
}

bool confirmCheckin(QWidget* parent, TDataM& data, bool warnOccupied, const Checkin::Request& request)
{
    // An empty question means there is nothing to warn about; otherwise any answer but Yes stops
    // the check-in.
    if (const QString occupied =
            Checkin::OccupiedRoomQuestion(data, cfg::texts(), warnOccupied, request.room);
        !occupied.isEmpty() && MessageBox::question(parent, occupied) != QMessageBox::Yes)
        return false;
    const auto nights = Checkin::NightsWhenLongerThanAYear(request.checkin, request.checkout);
    // When nights holds a value, the operator must answer Yes to go on; with no value the check
    // passes.
    return !nights || MessageBox::question(parent, cfg::texts().label(Label::StayLongerThanYear).arg(*nights),
                                           QString(), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace ReadingScreens

bool PendingClick::deferWhileBusy(bool acquired, std::function<void()> click)
{
    // When the lock was acquired, the caller proceeds itself and nothing is stored. A second
    // deferred click replaces the first.
    if (acquired)
        return false;
    m_click = std::move(click);
    return true;
}

void PendingClick::runAfterPoll(QObject* context)
{
    // exchange empties the slot before scheduling, so a kept click runs once. The zero timer runs
    // it on the next pass of the event loop, and not at all if context is destroyed first.
    if (auto click = std::exchange(m_click, nullptr))
        QTimer::singleShot(0, context, std::move(click));
}
