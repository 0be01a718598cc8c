#include "window/history.h"

#include <algorithm>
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
    m_forwardUndos.clear(); // nothing is ahead any more
    push(std::move(before));
    return true;
}

History::Action History::undoKey(Field field, Own own) {
    if (own.canUndo) {
        m_ownUndos[field] = ++m_undoCount;
        return Action::fieldUndo;
    }
    return canUndo() ? Action::windowUndo : Action::none;
}

History::Action History::redoKey(Field field, Own own) const {
    const bool windowFirst =
        canRedo() && (!own.canRedo || m_forwardUndos.back() > m_ownUndos.value(field));
    if (own.canRedo && !windowFirst)
        return Action::fieldRedo;
    return canRedo() ? Action::windowRedo : Action::none;
}

std::optional<History::State> History::undo(State current, std::optional<State> typedAhead,
                                            const std::vector<Field>& redoneFields) {
    if (m_back.empty())
        return std::nullopt;
    State taken = std::move(m_back.back());
    m_back.pop_back();
    if (typedAhead && typedAhead->record != current.record) {
        // Its redo comes where the fields' own redo came: after their last own undo.
        quint64 when = 0;
        for (const Field f : redoneFields)
            when = std::max(when, m_ownUndos.take(f));
        m_forward.push_back(std::move(*typedAhead));
        m_forwardUndos.push_back(when);
    }
    m_forward.push_back(std::move(current));
    m_forwardUndos.push_back(++m_undoCount);
    return taken;
}

std::optional<History::State> History::redo(State current) {
    if (m_forward.empty())
        return std::nullopt;
    State taken = std::move(m_forward.back());
    m_forward.pop_back();
    m_forwardUndos.pop_back();
    m_back.push_back(std::move(current));
    return taken;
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
