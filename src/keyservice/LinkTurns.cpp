/*
 * Holds one queue and a running count per link in an ordered map, creating an entry on add() and
 * erasing it once nothing waits or runs. next() scans the links in id order from the one after the
 * link served last and wraps to the start, so consecutive calls move the round on; done() and
 * drop() lower the counts so the entry can go.
 */
#include "keyservice/LinkTurns.h"

bool LinkTurns::add(LinkId link, const KeyRequest& request)
{
    Queue& queue = m_links[link];
    // Waiting and running both count against the bound: with perLink 3, two waiting and one
    // running refuse the next add.
    if (int(queue.waiting.size()) + queue.running >= m_perLink)
        return false;
    queue.waiting.push_back(request);
    return true;
}

std::optional<LinkTurns::Turn> LinkTurns::next()
{
    auto take = [this](std::map<LinkId, Queue>::iterator from,
                       std::map<LinkId, Queue>::iterator to) -> std::optional<Turn> {
        for (auto it = from; it != to; ++it) {
            if (it->second.waiting.empty())
                continue;
            Turn turn{it->first, std::move(it->second.waiting.front())};
            it->second.waiting.pop_front();
            ++it->second.running;
            m_lastServed = it->first;
            return turn;
        }
        return std::nullopt;
    };
    // upper_bound finds the following link even when the one served last has since been erased;
    // with links 1, 2 and 3 and link 2 served last, 3 is tried first, then 1 and 2.
    const auto after = m_lastServed ? m_links.upper_bound(*m_lastServed) : m_links.begin();
    if (auto turn = take(after, m_links.end()))
        return turn;
    return take(m_links.begin(), after);
}

void LinkTurns::done(LinkId link)
{
    const auto it = m_links.find(link);
    if (it == m_links.end())
        return;
    // A link dropped while running keeps its entry until this call, which then erases it.
    it->second.running = std::max(0, it->second.running - 1);
    if (it->second.running == 0 && it->second.waiting.empty())
        m_links.erase(it);
}

void LinkTurns::drop(LinkId link)
{
    const auto it = m_links.find(link);
    if (it == m_links.end())
        return;
    it->second.waiting.clear();
    if (it->second.running == 0)
        m_links.erase(it);
}

int LinkTurns::outstanding(LinkId link) const
{
    const auto it = m_links.find(link);
    return it == m_links.end() ? 0 : int(it->second.waiting.size()) + it->second.running;
}
