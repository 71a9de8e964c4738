#pragma once

#include "keyservice/net/KeyServer.h"

#include <QLabel>

// The console's status-bar field for the hotel system's link: off, listening on ADDRESS:PORT,
// how many links are open, and the last request with its client, time and answer (the answer's
// text in the tooltip). It takes at most about 80 characters of the status bar, so that the
// console's own messages keep their room; a longer text is cut short with its whole in the tooltip.
class KeyLinkField : public QLabel
{
    Q_OBJECT
public:
    explicit KeyLinkField(QWidget* parent = nullptr);

    // Follows the server from now on; null: the link is off.
    void watch(const KeyServer* server);
    void showListening(const QString& where);
    void showLinks(int links);
    void showAnswer(const KeyServer::Answered& answer);
    // The whole text, whatever the room for it.
    const QString& fullText() const { return m_full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void present(const QString& text, const QString& tip);
    void elide();

    QString m_full;
    QString m_where;
    int m_links = 0;
    std::optional<KeyServer::Answered> m_last;
};
