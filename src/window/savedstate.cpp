/*
 * Input is unsaved when it matches neither the last saved record nor a default one.
 */
#include "window/savedstate.h"

namespace nuberan::window {

bool SavedState::unsaved(const IntroRecord& record) const {
    const MemoryRecord now(record);
    return now != m_saved && now != MemoryRecord();
}

} // namespace nuberan::window
