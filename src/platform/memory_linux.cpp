#include "platform/memory.h"

#include <cstdint>
#include <sys/mman.h>

namespace nuberan::memory {

bool untouchedRoomIsFree() {
    // Linux commits anonymous memory page by page, as it is first written.
    return true;
}

void preferLargePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kLarge = std::uintptr_t(2) << 20;
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (at + kLarge - 1) & ~(kLarge - 1);
    const std::uintptr_t end = (at + bytes) & ~(kLarge - 1);
    // Only a hint: where it is not taken, the pages stay as they are.
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace nuberan::memory
