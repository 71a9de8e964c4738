/*
 * Turns the outcomes of one key request into what tolvane-key prints, either as "name value" lines
 * or as one compact JSON object. Both lines and json take each card's fields from fieldsOf, so the
 * two forms carry the same names, values and order. resultOf gives the leading result number,
 * which main also uses for the exit status.
 */
#include "KeyOutput.h"

#include "keyservice/KeySession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace KeyOutput {

namespace {

QString timeText(const QDateTime& when)
{
    // An invalid time still prints its field, with an empty value.
    return when.isValid() ? when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString();
}

// The fields of one card, in the order they print.
QList<std::pair<QString, QString>> fieldsOf(const KeyRequest& request, const KeyOutcome& o)
{
    QList<std::pair<QString, QString>> f;
    f.append({QStringLiteral("card"), QString::number(o.card)});
    f.append({QStringLiteral("status"), KeySession::answerStatus(o)});
    f.append({QStringLiteral("text"), KeySession::clearText(request, o)});
    if (o.onCard.serial != 0)
        f.append({QStringLiteral("serial"), QString::number(o.onCard.serial)});
    if (!o.kindName.isEmpty())
        f.append({QStringLiteral("kind"), o.kindName});
    // The room comes from the database record if there is one, otherwise from the card, otherwise
    // from the request: a card reading "" with request room "12" and no record gives "12".
    const QString room =
        o.record ? o.record->roomNo : (o.onCard.roomNo.isEmpty() ? request.room : o.onCard.roomNo);
    if (!room.isEmpty())
        f.append({QStringLiteral("room"), room});
    // Card times appear only when the card was done and not for a delete, since a deleted card has
    // no stay left to show.
    if (o.ok() && o.onCard.start.isValid() && request.action != KeyAction::Delete) {
        f.append({QStringLiteral("start"), timeText(o.onCard.start)});
        f.append({QStringLiteral("end"), timeText(o.onCard.end)});
    }
    if (o.record) {
        f.append({QStringLiteral("record-checkin"), timeText(o.record->checkin)});
        f.append({QStringLiteral("record-checkout"), timeText(o.record->checkout)});
        f.append({QStringLiteral("holder"), o.record->holderName});
        f.append({QStringLiteral("operator"), o.record->publishOperator});
    }
    // A negative count means there is nothing to print, so the field is left out.
    if (o.roomCards >= 0)
        f.append({QStringLiteral("room-cards"), QString::number(o.roomCards)});
    return f;
}

} // namespace

int resultOf(const QList<KeyOutcome>& outcomes)
{
    // The first card that was not done decides: its except code, or -1 when it has none. An empty
    // list gives 0.
    for (const KeyOutcome& o : outcomes)
        if (!o.ok())
            return o.except != 0 ? o.except : -1;
    return 0;
}

QStringList lines(const KeyRequest& request, const QList<KeyOutcome>& outcomes)
{
    QStringList out{QStringLiteral("result %1").arg(resultOf(outcomes))};
    for (const KeyOutcome& o : outcomes)
        for (const auto& [name, value] : fieldsOf(request, o))
            out.append(name + u' ' + value);
    return out;
}

QByteArray json(const KeyRequest& request, const QList<KeyOutcome>& outcomes)
{
    QJsonArray cards;
    for (const KeyOutcome& o : outcomes) {
        QJsonObject card;
        for (const auto& [name, value] : fieldsOf(request, o))
            card.insert(name, value);
        cards.append(card);
    }
    // The result is a JSON number, while every card value is a string.
    QJsonObject all{{QStringLiteral("result"), resultOf(outcomes)}, {QStringLiteral("cards"), cards}};
    return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

} // namespace KeyOutput
