#pragma once

#include <QWidget>

class Tform_main;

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
// Opens the encoder port when it is closed; false (nothing thrown) when it cannot be opened.
bool openEncoderPort();
void closeEncoderPort();

} // namespace ReadingScreens
