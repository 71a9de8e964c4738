#include "specialcards/CardInitialisation.h"

#include "card/CardKeys.h"
#include "card/CardOps.h"
#include "card/DesString.h"
#include "encoder/Frame.h"
#include "encoder/TForm_Com.h"
#include "platform/ByteStream.h"
#include "platform/Clock.h"

#include <QMutexLocker>

namespace CardInitialisation {

void LoadFactoryKeys(TForm_Com& com)
{
    const QMutexLocker hold(&com.criticalSection());
    com.LoadSectorKey(Frame::KeyA, CardKeys::factoryKey());
    Delay(50);
    com.LoadSectorKey(Frame::KeyB, CardKeys::factoryKey());
}

int Classify(TForm_Com& com)
{
    const QMutexLocker hold(&com.criticalSection());
    try {
        return CheckSignature(com, Frame::KeyA);
    } catch (const PortError&) {
        return 4; // the encoder is gone: the text stays as it was
    }
}

std::optional<QString> ClassificationText(int classification)
{
    switch (classification) {
    case 0:
        return QStringLiteral("not a bank card");
    case 1:
        return QStringLiteral("no card");
    case 2:
        return QStringLiteral("bank card");
    case 3:
        return QStringLiteral("password error");
    case 7:
        return QStringLiteral("new card");
    default:
        return std::nullopt;
    }
}

namespace {

QString messageOf(int result)
{
    switch (result) {
    case 0:
        return QStringLiteral("OK");
    case 1:
        return QStringLiteral("no card");
    case 2:
        return QStringLiteral("write card error");
    case 3:
        return QStringLiteral("password error");
    default:
        return QStringLiteral("com error");
    }
}

} // namespace

Outcome Initialise(CardOps& cards, quint8 identificationByte)
{
    TForm_Com& com = cards.com();
    const QMutexLocker hold(&com.criticalSection());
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
