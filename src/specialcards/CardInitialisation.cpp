#include "specialcards/CardInitialisation.h"

#include "card/CardKeys.h"
#include "card/CardOps.h"
#include "card/DesString.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DatabaseError.h"
#include "datastore/TDataM.h"
#include "encoder/Frame.h"
#include "encoder/TForm_Com.h"
#include "frontdesk/JournaledWrite.h"
#include "platform/ByteStream.h"
#include "platform/Clock.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcInitialisation, "tolvane.initialisation", QtInfoMsg)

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
        const int signature = CheckSignature(com, Frame::KeyA);
        if (signature != 0 && signature != 3)
            return signature;
        // A card of this installation, or one that refuses the factory key: is its image whole?
        CardOps cards(com);
        cards.LoadCardKeys();
        TCard card;
        const bool damaged = cards.ReadCard(card) == CardResult::DamagedImage;
        com.LoadSectorKey(Frame::KeyB, CardKeys::factoryKey());
        return damaged ? 8 : signature;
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
    case 8:
        return t.state(State::DamagedCardToInitialise);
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

int resultOfWrite(CardResult r)
{
    switch (r) {
    case CardResult::Done:
        return 0;
    case CardResult::NoCard:
        return 1;
    case CardResult::KeyBRefused:
        return 3;
    case CardResult::PortOrException:
        return 4;
    default:
        return 2;
    }
}

// A card that refused the factory Key A or a write with it: when it opens with the card keys and its image is
// damaged, it is this installation's card after a write that stopped half way. It becomes blank
// with the factory Key A in its trailer, as initialisation leaves a card; its signature stays.
// What it held may still open a door, so the erase is journaled like every other.
int rewriteDamagedCard(CardOps& cards, TDataM& data, const QString& workstation, int refused)
{
    TCard onEncoder;
    if (cards.ReadCard(onEncoder) != CardResult::DamagedImage)
        return refused;
    IssueRecord erased;
    erased.serial = onEncoder.serial;
    erased.imageHex = onEncoder.contentHex;
    try {
        // What the damaged image still says, for the journal; its dates may be no dates at all.
        onEncoder.Decode();
        erased.cardType = onEncoder.kind;
        erased.cardTypeName = onEncoder.kindName;
        if (const auto room = data.FindRoomAt(onEncoder.building, onEncoder.floor, onEncoder.roomIndex))
            erased.roomNo = room->number;
    } catch (const ConversionError&) {
    }
    TCard blank;
    blank.image.fill(0xFF);
    blank.serial = onEncoder.serial;
    cards.PrepareImage(blank);
    JournaledWrite write(cards, data, workstation);
    const JournaledWrite::Target target{IssueJournal::Operation::Erase, erased, onEncoder.serial,
                                        onEncoder.contentHex, 2};
    const CardResult r = write.run(target, blank, [&] { return cards.WriteCardVerified(blank, 2); });
    if (r == CardResult::Done) {
        data.CancelCardRecord(erased.imageHex, erased.serial);
        write.close();
        qCInfo(lcInitialisation) << "Card" << erased.serial << "had a damaged image and is blank again";
    }
    return resultOfWrite(r);
}

} // namespace

Outcome Initialise(CardOps& cards, TDataM& data, quint8 identificationByte, const QString& workstation)
{
    TForm_Com& com = cards.com();
    Outcome outcome;
    try {
        outcome.result = cards.InitialiseCard(identificationByte);
        // Refused: the factory Key A (an issued card), or a write with it (an initialised card).
        if (outcome.result == 2 || outcome.result == 3)
            outcome.result = rewriteDamagedCard(cards, data, workstation, outcome.result);
    } catch (const DatabaseError& e) {
        // The erase could not be journaled: the card was not touched.
        outcome.result = 2;
        outcome.message = QString::fromUtf8(e.what());
        return outcome;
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
