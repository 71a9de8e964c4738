#pragma once

#include "DeskFixture.h"
#include "gui/platform/MessageBox.h"

// The test desk for screens: message boxes answer themselves (first button) and are recorded
// (MessageBox::lastText()) while it lives.
struct ScreenDesk : DeskFixture
{
    struct AnsweredMessageBoxes
    {
        AnsweredMessageBoxes()
        {
            MessageBox::resetRecord();
            MessageBox::setAutoAnswer(true);
        }
        ~AnsweredMessageBoxes() { MessageBox::setAutoAnswer(false); }
        AnsweredMessageBoxes(const AnsweredMessageBoxes&) = delete;
        AnsweredMessageBoxes& operator=(const AnsweredMessageBoxes&) = delete;
    };

    using DeskFixture::DeskFixture;
    AnsweredMessageBoxes answered;
};
