/*
 * Counters link themselves into one list as they are constructed, and hits() and reset() walk it.
 */
#include "core/pathcount.h"

namespace nuberan::pathcount {

namespace {

Counter*& first() {
    // A function-local static is ready even for a Counter constructed during static
    // initialisation.
    static Counter* head = nullptr;
    return head;
}

} // namespace

Counter::Counter(const char* counterName)
    : name(counterName)
    , next(first()) {
    first() = this;
}

bool enabled() {
#if defined(NUBERAN_PATH_COUNTERS)
    return true;
#else
    return false;
#endif
}

long long hits(std::string_view name) {
    long long total = 0;
    for (const Counter* c = first(); c; c = c->next)
        total += name == c->name ? c->hits : 0;
    return total;
}

void reset() {
    for (Counter* c = first(); c; c = c->next)
        c->hits = 0;
}

} // namespace nuberan::pathcount
