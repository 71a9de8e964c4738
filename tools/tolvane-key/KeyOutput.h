#pragma once

#include "keyservice/KeyRequest.h"

#include <QList>
#include <QStringList>

// What tolvane-key prints of a request's outcomes: "result N" (0, or the "except" entry of the
// card that was not done) and then "name value" lines per card, or the same as one JSON object.
namespace KeyOutput {

int resultOf(const QList<KeyOutcome>& outcomes);
QStringList lines(const KeyRequest& request, const QList<KeyOutcome>& outcomes);
QByteArray json(const KeyRequest& request, const QList<KeyOutcome>& outcomes);

} // namespace KeyOutput
