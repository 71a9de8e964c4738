#pragma once

#include "keyservice/KeyRequest.h"

#include <deque>
#include <map>
#include <optional>

// The requests of every link, served in turn: one request of each link that has one waiting,
// then the next round, so that a link sending thousands of requests keeps no other link waiting
// behind them. A link may have a bounded number of requests outstanding (waiting or running);
// one more is not taken.
class LinkTurns
{
public:
    using LinkId = quint64;

    struct Turn
    {
        LinkId link;
        KeyRequest request;
    };

    explicit LinkTurns(int perLink) : m_perLink(perLink) {}

    // False when the link already has its most requests outstanding.
    bool add(LinkId link, const KeyRequest& request);
    // The next request to run, from the link after the one served last; it stays outstanding
    // until done().
    std::optional<Turn> next();
    void done(LinkId link);
    // The link is gone: its waiting requests are dropped (the running one ends with done()).
    void drop(LinkId link);
    int outstanding(LinkId link) const;

private:
    struct Queue
    {
        std::deque<KeyRequest> waiting;
        int running = 0;
    };

    int m_perLink;
    std::map<LinkId, Queue> m_links;
    std::optional<LinkId> m_lastServed;
};
