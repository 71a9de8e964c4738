#pragma once

#include <QDateTime>
#include <QWidget>
#include <functional>

class QLineEdit;
class TDataM;
class Tform_main;
namespace Checkin {
struct Request;
}

// Pieces the reading screens share.
namespace ReadingScreens {

template <typename Widget> Widget* named(QWidget* parent, const char* name)
{
    auto* w = new Widget(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// While a card screen is open the console's refresh stands still (its timers would talk to the
// database and the encoder between the screen's card operations); with disable, the console
// also takes no input.
void holdConsole(Tform_main& console, QWidget* screen, bool disable);
void releaseConsole(Tform_main& console);
// Esc closes the screen (a screen with a way out that does not end the program).
void closeOnEscape(QWidget* screen);
// Shows a screen of the console centred over it, on screen, raised and active.
void showOverConsole(QWidget* screen, QWidget* console);
// The map and counts after a card changed rooms; a failure leaves the last picture (the
// console's own refresh repairs it).
void redrawConsole(Tform_main& console);
// The console after its database was replaced (a restore): the building selector refilled from
// the rooms it now has, then the map and counts redrawn.
void reloadConsole(Tform_main& console);
// Opens the encoder port when it is closed; false (nothing thrown) when it cannot be opened.
bool openEncoderPort();
void closeEncoderPort();
// The questions before a guest card: another card for a room that has valid guest cards (when
// the installation asks it) and a stay longer than a year. False when the operator declines one.
bool confirmCheckin(QWidget* parent, TDataM& data, bool warnOccupied, const Checkin::Request& request);
// A name field that holds at most its maximum length says so the moment it keeps no more (a
// key refused, a longer text pasted): the text it keeps, as a tip at the field and its tooltip.
void sayWhenCut(QLineEdit* edit);

} // namespace ReadingScreens

// A click on a screen that polls the card: when it lands while the poll is talking to the
// encoder (a card operation is under way), it is kept and runs the moment that exchange ends,
// instead of being dropped.
class PendingClick
{
public:
    // True when another card operation runs: the click is kept for later.
    bool deferWhileBusy(bool acquired, std::function<void()> click);
    // After the poll's exchange: runs a kept click on the event loop.
    void runAfterPoll(QObject* context);

private:
    std::function<void()> m_click;
};
