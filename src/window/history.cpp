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

std::optional<History::State> History::undo(State current) {
    if (m_back.empty())
        return std::nullopt;
    State back = std::move(m_back.back());
    m_back.pop_back();
    m_forward.push_back(std::move(current));
    return back;
}

std::optional<History::State> History::redo(State current) {
    if (m_forward.empty())
        return std::nullopt;
    State ahead = std::move(m_forward.back());
    m_forward.pop_back();
    m_back.push_back(std::move(current));
    return ahead;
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
