/*
 * Shows the key link's state as one status-bar label. watch connects to a KeyServer's link-count
 * and answer signals. showListening, showLinks and showAnswer each store their part and call
 * refresh, which composes the text and tooltip. present keeps the full text, and elide fits it
 * into the label's width now and on every resize.
 */
#include "gui/keyservice/KeyLinkField.h"

#include "config/Settings.h"
#include "config/TextIds.h"

#include <QResizeEvent>

namespace {
// Caps the size hint at about this many average-width characters.
constexpr int kMostCharacters = 80;
}

KeyLinkField::KeyLinkField(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("KeyLinkField"));
    refresh();
}

void KeyLinkField::watch(const KeyServer* server)
{
    // Forgets the earlier last answer and link count before following another server.
    m_last.reset();
    m_links = 0;
    if (!server) {
        // A null server empties m_where, which refresh shows as the link-off text.
        showListening(QString());
        return;
    }
    m_links = server->links();
    connect(server, &KeyServer::linksChanged, this, &KeyLinkField::showLinks);
    connect(server, &KeyServer::answered, this, &KeyLinkField::showAnswer);
    showListening(QStringLiteral("%1:%2").arg(server->address().toString()).arg(server->port()));
}

void KeyLinkField::showListening(const QString& where)
{
    m_where = where;
    refresh();
}

void KeyLinkField::showLinks(int links)
{
    m_links = links;
    refresh();
}

void KeyLinkField::showAnswer(const KeyServer::Answered& answer)
{
    m_last = answer;
    refresh();
}

void KeyLinkField::refresh()
{
    const TextTables& t = cfg::texts();
    // An empty m_where means the link is off, and the tooltip is cleared.
    if (m_where.isEmpty()) {
        present(t.state(State::KeyLinkOff), QString());
        return;
    }
    // With 2 open links the connected text receives 2 and m_where; with none, the listening text
    // receives m_where alone.
    QString text = m_links > 0 ? t.state(State::KeyLinkConnected).arg(m_links).arg(m_where)
                               : t.state(State::KeyLinkListening).arg(m_where);
    if (!m_last) {
        present(text, text);
        return;
    }
    text +=
        QStringLiteral(" | ") + t.state(State::KeyLinkLastRequest)
                                    .arg(m_last->request, m_last->client,
                                         m_last->when.toString(QStringLiteral("HH:mm:ss")), m_last->status);
    // The answer's own text appears only in the tooltip, on a new line after the visible text.
    present(text, text + u'\n' + m_last->text);
}

void KeyLinkField::present(const QString& text, const QString& tip)
{
    m_full = text;
    setToolTip(tip);
    // A new text changes the size hint, so the layout is asked to recompute.
    updateGeometry();
    elide();
}

void KeyLinkField::elide()
{
    // The text is cut from the right to the contents width, while m_full keeps it whole.
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width()));
}

void KeyLinkField::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

QSize KeyLinkField::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int most = metrics.averageCharWidth() * kMostCharacters;
    // Both horizontal contents margins, the label's margin on either side, and 4 pixels of slack.
    const int margins = contentsMargins().left() + contentsMargins().right() + 2 * margin() + 4;
    // The hint asks for the full text width but never more than the cap: an average character
    // width of 7 caps it at 560 pixels.
    return {std::min(metrics.horizontalAdvance(m_full) + margins, most), QLabel::sizeHint().height()};
}

QSize KeyLinkField::minimumSizeHint() const
{
    // Ten average characters are the least the label asks for, so it may shrink to a short elided
    // stub.
    return {fontMetrics().averageCharWidth() * 10, QLabel::minimumSizeHint().height()};
}
