#include "specialcards/CardInitialisation.h"

#include "card/CardKeys.h"
#include "card/CardOps.h"
#include "card/DesString.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "encoder/Frame.h"
#include "encoder/TForm_Com.h"
#include "platform/ByteStream.h"
#include "platform/Clock.h"

namespace CardInitialisation {

void LoadFactoryKeys(TForm_Com& com)
{
    com.LoadSectorKey(Frame::KeyA, CardKeys::factoryKey());
    Delay(50);
    com.LoadSectorKey(Frame::KeyB, CardKeys::factoryKey());
}

int Classify(TForm_Com& com)
{
    try {
        return CheckSignature(com, Frame::KeyA);
    } catch (const PortError&) {
        return 4; // the encoder is gone: the text stays as it was
    }
}

std::optional<QString> ClassificationText(int classification)
{
    const TextTables& t = cfg::texts();
    switch (classification) {
    case 0:
        return t.state(State::NotFactoryCard);
    case 1:
        return t.state(State::NoCardOnEncoder);
    case 2:
        return t.state(State::FactoryCard);
    case 3:
        return t.state(State::CardKeyRefused);
    case 7:
        return t.state(State::NewCard);
    default:
        return std::nullopt;
    }
}

namespace {

QString messageOf(int result)
{
    const TextTables& t = cfg::texts();
    switch (result) {
    case 0:
        return t.state(State::CardInitialised);
    case 1:
        return t.state(State::NoCardOnEncoder);
    case 2:
        return t.state(State::CardWriteError);
    case 3:
        return t.state(State::CardKeyRefused);
    default:
        return t.state(State::EncoderError);
    }
}

} // namespace

Outcome Initialise(CardOps& cards, quint8 identificationByte)
{
    TForm_Com& com = cards.com();
    Outcome outcome;
    try {
        outcome.result = cards.InitialiseCard(identificationByte);
    } catch (const PortError&) {
        outcome.result = 4;
    } catch (const CipherError& e) {
        // An identification byte of 0 cannot sign a card.
        outcome.result = 2;
        outcome.message = QString::fromUtf8(e.what());
        return outcome;
    }
    outcome.message = messageOf(outcome.result);
    if (outcome.result == 0)
        outcome.serial = com.serial();
    return outcome;
}

} // namespace CardInitialisation
