/*
 * Issues guide cards. Issue runs issue inside SpecialIssue::runInto. issue holds the encoder port
 * open, reads the card on the encoder and checks the result against the setting-probe table. It
 * then builds the card from the request and the clock, and passes the write and the issue record
 * to SpecialIssue::writeAndRecord with the guide-write failure table.
 */
#include "specialcards/GuideCard.h"

#include "card/CardOps.h"
#include "config/Eic.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"
#include "platform/ByteStream.h"
#include "platform/Clock.h"
#include "specialcards/SettingCards.h"
#include "specialcards/SpecialExceptTables.h"

namespace GuideCard {
namespace {

// The entry of cfg::cardTypes whose card_name is the guide card's kind name.
constexpr int kNameEntry = 16;
// This is the same byte that PdaImport lists under the kind name "PDA".
constexpr quint8 kKindByte = 0xF2;

// The encoder port for the length of one issue: opened when closed, closed at the end.
class PortForIssue
{
public:
    explicit PortForIssue(TForm_Com& com) : m_com(com)
    {
        try {
            if (!m_com.isOpen())
                m_com.open();
        } catch (const PortError&) {
            // A port that cannot be opened ends the issue before anything is read from the card.
            throw Eic(Except::EncoderNotAnswering);
        }
    }
    // The port is closed even when it was already open before the issue.
    ~PortForIssue() { m_com.close(); }
    PortForIssue(const PortForIssue&) = delete;
    PortForIssue& operator=(const PortForIssue&) = delete;

private:
    TForm_Com& m_com;
};

TCard buildCard(TDataM& data, const Request& r, const QByteArray& serialText)
{
    const QDateTime now = Clock::instance().now();
    TCard card;
    card.kind = kKind;
    card.kindName = KindName();
    card.holderName = r.holderName;
    card.remark = r.remark;
    card.publishTime = now;
    card.operatorName = data.currentOperatorTrueName();
    card.start = SettingCards::ValidityAt(now).first;
    card.end = r.checkout;
    card.D(1) = kKindByte;
    // This is the fourth byte of the probed card's serial text when that text is exactly four
    // bytes long, and 0 otherwise.
    card.D(2) = serialText.size() == 4 ? static_cast<quint8>(serialText[3]) : 0;
    card.EncodeTimes();
    return card;
}

void issue(CardOps& cards, TDataM& data, const Request& r, Result& result)
{
    const PortForIssue port(cards.com());
    result.probeResult = cards.ReadCard(result.probed);
    // A nonzero refusal ends the issue before a card is built, so nothing is written.
    if (const int refusal = SpecialExceptTables::kSettingProbe(result.probeResult))
        throw Eic(refusal);
    result.card = buildCard(data, r, result.probed.serialText);
    SpecialIssue::Write write;
    write.record = [&](const TCard& card) {
        IssueRecord record = SpecialIssue::recordOf(card, kKind, card.kindName);
        record.holderId = r.holderId;
        return record;
    };
    write.logText = SpecialIssue::logTextFor(result.card.kindName);
    write.write = [&](TCard& card) {
        try {
            return cards.WriteCard(card, 1);
        } catch (const PortError&) {
            // A port failure during the write becomes a result, so the failure table handles it
            // like any other write failure.
            return CardResult::PortOrException;
        }
    };
    write.failures = &SpecialExceptTables::kGuideWrite;
    SpecialIssue::writeAndRecord(cards, data, result.card, write, result);
}

} // namespace

QString KindName()
{
    return cfg::cardTypes()[kNameEntry].card_name;
}

Result Issue(CardOps& cards, TDataM& data, const Request& request)
{
    Result result;
    SpecialIssue::runInto(result, [&] { issue(cards, data, request, result); });
    return result;
}

} // namespace GuideCard
