#pragma once
// Work of the remote servers' clients, kept in one line per client address,
// with the addresses taking turns: take() hands out the first item of the
// next address in turn, and that address then waits behind every other
// address that has work. However much one address asks for, another's work
// is among the next taken. An address is any value QHash takes as a key.
// Not locked: its owner keeps it on one thread or under its own lock.
#include <QHash>
#include <QHostAddress>

#include <deque>
#include <optional>
#include <utility>

template <typename T, typename Address = QHostAddress>
class AddressTurns
{
public:
    void push(const Address& address, T item)
    {
        std::deque<T>& line = m_lines[address];
        if (line.empty())
            m_turns.push_back(address);
        line.push_back(std::move(item));
        ++m_size;
    }

    // The first item of the first address in turn that `may(address, item)`
    // allows for that address's first item, taken out of its line; none
    // when no address may go.
    template <typename May>
    std::optional<std::pair<Address, T>> take(May may)
    {
        for (auto turn = m_turns.begin(); turn != m_turns.end(); ++turn) {
            std::deque<T>& line = m_lines[*turn];
            if (!may(*turn, std::as_const(line.front())))
                continue;
            const Address address = *turn;
            m_turns.erase(turn);
            std::pair<Address, T> taken(address, std::move(line.front()));
            line.pop_front();
            --m_size;
            if (line.empty())
                m_lines.remove(address);
            else
                m_turns.push_back(address);
            return taken;
        }
        return std::nullopt;
    }
    std::optional<std::pair<Address, T>> take()
    {
        return take([](const Address&, const T&) { return true; });
    }

    // Whether `may(address, item)` allows some address's first item.
    template <typename May>
    bool anyMay(May may) const
    {
        for (const Address& address : m_turns)
            if (may(address, m_lines.find(address)->front()))
                return true;
        return false;
    }

    // Takes out the first item `match` finds; the address of its line, or
    // none when no item matches.
    template <typename Match>
    std::optional<Address> removeOne(Match match)
    {
        for (auto turn = m_turns.begin(); turn != m_turns.end(); ++turn) {
            std::deque<T>& line = m_lines[*turn];
            for (auto item = line.begin(); item != line.end(); ++item) {
                if (!match(*item))
                    continue;
                const Address address = *turn;
                line.erase(item);
                --m_size;
                if (line.empty()) {
                    m_lines.remove(address);
                    m_turns.erase(turn);
                }
                return address;
            }
        }
        return std::nullopt;
    }

    // The address of the line that holds the first item `match` finds.
    template <typename Match>
    std::optional<Address> addressOf(Match match) const
    {
        for (auto line = m_lines.cbegin(); line != m_lines.cend(); ++line)
            for (const T& item : line.value())
                if (match(item))
                    return line.key();
        return std::nullopt;
    }

    // Whether `address` has work waiting.
    bool holds(const Address& address) const { return m_lines.contains(address); }
    // How many addresses have work waiting.
    qsizetype addresses() const { return qsizetype(m_turns.size()); }

    void clear()
    {
        m_lines.clear();
        m_turns.clear();
        m_size = 0;
    }
    qsizetype size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    QHash<Address, std::deque<T>> m_lines;
    std::deque<Address> m_turns;  // the addresses with work, next first
    qsizetype m_size = 0;
};
