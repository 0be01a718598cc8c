#pragma once

#include "core/record.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace nuberan::window {

// The window's steps back and forward over the commands that set many fields at once
// (the loads, the download-site presets, a restore). A field's own typing is undone
// by the field; this takes over when the field has nothing left to undo, and decides
// what each undo and redo key does.
class History {
public:
    struct State {
        MemoryRecord record;
        QString fileInHand; // goes back with the record, so the dialogs propose its file

        friend bool operator==(const State&, const State&) = default;
    };

    // How many states back are kept; older ones go first.
    static constexpr std::size_t kDepth = 50;

    // A command turned `before` into `after`; one that changed no field is no step.
    // True when it was one.
    bool record(State before, const State& after);

    bool canUndo() const { return !m_back.empty(); }
    bool canRedo() const { return !m_forward.empty(); }

    // What the focused control's own editor can do; a button has nothing.
    using Field = const void*;
    struct Own {
        bool canUndo = false;
        bool canRedo = false;
    };
    enum class Action {
        none,       // the key does nothing here
        fieldUndo,  // the field undoes its own typing (the key goes on to it)
        fieldRedo,  // the field redoes its own typing
        windowUndo, // undo(): back one step of the window
        windowRedo, // redo(): forward one step of the window
    };
    // Ctrl+Z goes to the field's own history while it has one, then to the window's.
    // Ctrl+Y (Ctrl+Shift+Z) goes forward in the reverse order of the undos.
    Action undoKey(Field field, Own own);
    Action redoKey(Field field, Own own) const;

    // The state to go back to. `current` (typing since the step included) is kept for
    // redo, which gives it back exactly. Going back sets the fields again, which wipes
    // their own redo: `typedAhead`, the current state with that typing redone, is kept
    // one redo further on, for the fields in `redoneFields`.
    std::optional<State> undo(State current, std::optional<State> typedAhead = std::nullopt,
                              const std::vector<Field>& redoneFields = {});
    // The state to go forward to; `current` is kept to go back to.
    std::optional<State> redo(State current);

    // The state undo() would go back to.
    const State* previous() const { return m_back.empty() ? nullptr : &m_back.back(); }

private:
    void push(State state);

    std::vector<State> m_back;    // the last is the newest
    std::vector<State> m_forward; // the last is the nearest
    // When each undo happened, so that redo goes forward in the reverse order: for each
    // state of m_forward, the undo that put it there, and each field's last own undo.
    quint64 m_undoCount = 0;
    std::vector<quint64> m_forwardUndos;
    QHash<Field, quint64> m_ownUndos;
};

} // namespace nuberan::window
