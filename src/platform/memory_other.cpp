#include "platform/memory.h"

namespace nuberan::memory {

// No hints here: Windows, for one, charges heap memory against the commit limit as
// soon as it is reserved.
bool untouchedRoomIsFree() {
    return false;
}

void preferLargePages(void*, std::size_t) {}

} // namespace nuberan::memory
