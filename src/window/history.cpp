#include "window/history.h"

#include <utility>

namespace nuberan::window {

bool History::record(State before, const State& after) {
    if (before.record == after.record)
        return false;
    // A step after going back would cut off what lay ahead: those states are kept
    // behind it instead, in the order they were seen, so no typing is ever lost.
    for (State& ahead : m_forward)
        push(std::move(ahead));
    m_forward.clear();
    push(std::move(before));
    return true;
}

namespace {

// Takes the last state of `from`, and keeps `current` at the end of `to`.
std::optional<History::State> move(std::vector<History::State>& from,
                                   std::vector<History::State>& to, History::State current) {
    if (from.empty())
        return std::nullopt;
    History::State taken = std::move(from.back());
    from.pop_back();
    to.push_back(std::move(current));
    return taken;
}

} // namespace

std::optional<History::State> History::undo(State current) {
    return move(m_back, m_forward, std::move(current));
}

std::optional<History::State> History::redo(State current) {
    return move(m_forward, m_back, std::move(current));
}

void History::push(State state) {
    if (!m_back.empty() && m_back.back().record == state.record) {
        m_back.back().fileInHand = std::move(state.fileInHand);
        return;
    }
    if (m_back.size() == kDepth)
        m_back.erase(m_back.begin());
    m_back.push_back(std::move(state));
}

} // namespace nuberan::window
