#pragma once

#include "card/CardResult.h"
#include "card/TCard.h"

#include <QByteArray>
#include <array>

class TForm_Com;

// The card operations: each puts a card record's images on the card lying on the encoder, or
// reads and checks that card into a record, as one fixed sequence of encoder frames over the
// card sector (setting `sector`), its keys and signature, and the auxiliary sector (`hdsq`,
// when `ishdxk` is 1). Each ends in one result code.
//
// Every step is checked: an operation succeeds only when every block it writes was confirmed
// (01 00) and, where it verifies, read back equal; a read succeeds only when every block it
// needs came back. The first step that fails ends the operation with that step's code.
//
// The encoder link is handed in; the record is the caller's value.
class CardOps
{
public:
    explicit CardOps(TForm_Com& com) : m_com(com) {}

    TForm_Com& com() { return m_com; }

    // --- sector access ---
    // Request, anticollision, select; the record takes the card's serial. Done or NoCard.
    CardResult SelectCard(TCard& card);
    // Authenticates the card sector with the key loaded for it; true when accepted.
    bool Authenticate(quint8 keyType);
    // The card sector's keys (factory Key A, card Key B) and the auxiliary sector's keys.
    void LoadCardKeys();
    void LoadAuxKeys();
    // Done when the encoder confirms the write, NoCard when it refuses it, PortOrException
    // when it does not answer.
    CardResult WriteTrailer(int mode);
    bool Beep();
    static QByteArray trailerBytes(int mode, const std::array<quint8, 4>& siteCode);
    static QByteArray siteKeyA(const std::array<quint8, 4>& siteCode);

    // --- card operations ---
    // Mode 0 leaves the trailer; the port must be open (PortError otherwise).
    CardResult WriteCard(TCard& card, int trailerMode);
    // Opens the port when closed, writes, reads the image back and closes the port.
    CardResult WriteCardVerified(TCard& card, int trailerMode);
    // The port must be open (PortOrException otherwise). Accepts the service marker.
    CardResult ReadCard(TCard& card);
    // Opens the port when closed and closes it at the end; refuses the service marker.
    CardResult ReadCardOwnPort(TCard& card);
    CardResult EraseCard(TCard& card);
    CardResult EraseCardVerified(TCard& card);
    CardResult ResetCard(TCard& card);
    // The encoder's own 35-byte card report in the reply buffer.
    CardResult ParseCardReport(TCard& card);

    // --- card initialisation ---
    // Turns a factory card into a blank card of this installation: the signature for the card's
    // serial and identificationByte, an all-FF image block, the trailer with the factory Key A
    // and the card Key B; with `ishdxk` 1 also the auxiliary sector's trailer with the auxiliary
    // keys (written with its factory Key A). The card sector's keys are loaded again at the end.
    // 0 done, 1 no card, 2 a write not confirmed, 3 authentication refused. Throws CipherError
    // for an identification byte of 0.
    int InitialiseCard(quint8 identificationByte);

    // After a write or erase whose outcome is in doubt (a reply lost, garbled or late, a step
    // unconfirmed): reads the card on the encoder again and tells what its card sector now holds.
    // Intended: the card with `serial` holds `intended`'s image (its trailer is then written once
    // more with the same bytes, so that a lost confirmation leaves no doubt about the keys).
    // Other: it holds another image, read into `found`. Unknown: no card, another card, or a step
    // not answered. Opens the port when closed and closes it again.
    enum class Holding { Intended, Other, Unknown };
    Holding ReadBackAfterDoubt(const TCard& intended, qint64 serial, int trailerMode, QString* found);
    // Frames sent that change a card (block and trailer writes) since the last reset: none means
    // a failed write left the card as it was.
    int changingFramesSent() const { return m_changingFrames; }
    void resetChangingFrames() { m_changingFrames = 0; }

    static void prepareErasedImage(TCard& card);
    // The image exactly as a write puts it on the card: the site check bytes (unless blank) and
    // the check byte; the content hex texts follow. Writes do this themselves.
    void PrepareImage(TCard& card);

private:
    quint8 sector() const;
    quint8 auxSector() const;
    // Done, KeyBRefused when the card refuses, PortOrException when the step is not answered.
    CardResult authenticateWithKeyB(quint8 keyType);
    CardResult writeBlock(int block, const QByteArray& data16);
    bool readBlock(int block, quint8* into);
    CardResult runAuxiliaryPart(TCard& card);
    CardResult writeSequence(TCard& card, int trailerMode);
    CardResult readSequence(TCard& card, bool acceptServiceMarker);
    CardResult checkSignatureBlock(const TCard& card);
    // Byte 32 is the exclusive or of bytes 1 to 31.
    static bool imageCheckByteHolds(const TCard& card);
    // Whether the selected card's sector opens with a Key A this installation's cards carry.
    bool sectorKeyAIsOurs();
    int prepareAuxiliarySector();
    static int trailerModeFor(const TCard& card, int trailerMode);

    TForm_Com& m_com;
    int m_changingFrames = 0;
};

// The card signature: block 0 of the card sector holds DES(serial bytes + identification byte)
// under the key "qzx", followed by eight zero bytes. It ties a card to the installation that
// initialised it.
//
// WriteSignature: 0 written, 1 no card, 2 a write not confirmed, 3 authentication refused.
// Every write must be confirmed; the first that is not ends it. Throws CipherError for an
// identification byte of 0 (the plaintext would end in a zero byte).
int WriteSignature(TForm_Com& com, quint8 identificationByte, quint8 keyType);
// CheckSignature: 0 this installation's card, 1 no card or a block unreadable, 2 signature
// does not match, 3 authentication refused, 7 blank (initialised, never issued).
int CheckSignature(TForm_Com& com, quint8 keyType);
