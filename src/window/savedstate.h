#pragma once

#include "core/record.h"

namespace nuberan::window {

// Whether the author's input is in a settings file: the record as last written to or
// read from one, against the record now. A record at the fresh start's values holds no
// input of the author's, so it is never unsaved, whatever was saved before (a new page,
// or every field typed back to its start).
class SavedState {
public:
    // The record was written to a settings file, or read from one that loaded whole.
    void saved(const IntroRecord& record) { m_saved = MemoryRecord(record); }

    bool unsaved(const IntroRecord& record) const;

private:
    MemoryRecord m_saved; // the fresh record until a file is saved or read
};

} // namespace nuberan::window
