#pragma once

#include "card/CardOps.h"
#include "encoder/EncoderLease.h"
#include "encoder/TForm_Com.h"

// One card operation at a time: the lease on the encoder of the card operations for the
// lifetime of the scope (see EncoderLease). A second card operation asked for meanwhile (a key,
// a timer, a request of the key interface) is refused: acquired() is false.
class CardWork
{
public:
    using Holder = EncoderLease::Holder;

    explicit CardWork(CardOps& cards, Holder holder = Holder::Desk) : m_hold(cards.com().lease(), holder) {}

    // False when another card operation was already running: do nothing then.
    bool acquired() const { return m_hold.acquired(); }

private:
    EncoderLease::Hold m_hold;
};
