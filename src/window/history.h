#pragma once

#include "core/record.h"

#include <QString>
#include <optional>
#include <vector>

namespace nuberan::window {

// The window's steps back and forward over the commands that set many fields at once
// (the loads, the download-site presets, a restore). A field's own typing is undone
// by the field; this takes over when the field has nothing left to undo.
class History {
public:
    struct State {
        MemoryRecord record;
        QString fileInHand; // goes back with the record, so the dialogs propose its file
    };

    // How many states back are kept; older ones go first.
    static constexpr std::size_t kDepth = 50;

    // A command turned `before` into `after`; one that changed no field is no step.
    // True when it was one.
    bool record(State before, const State& after);

    bool canUndo() const { return !m_back.empty(); }
    bool canRedo() const { return !m_forward.empty(); }
    // The state to go back to; `current` (typing since the step included) is kept
    // for redo, which gives it back exactly.
    std::optional<State> undo(State current);
    std::optional<State> redo(State current);

private:
    void push(State state);

    std::vector<State> m_back;    // the last is the newest
    std::vector<State> m_forward; // the last is the nearest
};

} // namespace nuberan::window
