#pragma once

#include <QString>
#include <optional>

class CardOps;
class TDataM;
class TForm_Com;

// Turning factory cards into blank cards of this installation, and telling what lies on the
// encoder meanwhile. Each exchange holds the encoder module's critical section.
namespace CardInitialisation {

// The card sector's factory Key A, then its factory Key B, 50 ms apart: what the
// classification and the initialisation authenticate with.
void LoadFactoryKeys(TForm_Com& com);

// The signature check with Key A: 0 this installation's card, 1 no card, 2 signature does not
// match, 3 authentication refused, 7 initialised and blank, 8 this installation's card whose image
// is damaged (initialising makes it blank again).
int Classify(TForm_Com& com);
// What the screen shows for a classification; none leaves the text as it was.
std::optional<QString> ClassificationText(int classification);

struct Outcome
{
    int result = 0;  // 0 initialised, 1 no card, 2 a write not confirmed, 3 refused, 4 the port failed
    QString message; // the text the operator reads
    qint64 serial = 0;
};
// Initialises the card on the encoder for the identification byte (the site code's first
// byte): its signature and sector trailer, and with ishdxk 1 the auxiliary sector. A card of this
// installation whose image is damaged (a write stopped half way) is made blank again instead, its
// signature kept, inside an erase entry of the issue journal (whatever key it still holds).
Outcome Initialise(CardOps& cards, TDataM& data, quint8 identificationByte, const QString& workstation);

} // namespace CardInitialisation
