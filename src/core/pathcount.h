#pragma once

#include <string_view>

// How often each fast path ran, so that a test can show that the rows written for a
// path reach it. Counted only in builds with NUBERAN_PATH_COUNTERS (the CMake option
// of that name, on in the test presets); elsewhere NUBERAN_PATH costs nothing and
// every count is 0.
namespace nuberan::pathcount {

// One counting place; made once per NUBERAN_PATH, kept in a list for hits().
struct Counter {
    explicit Counter(const char* name);
    const char* name;
    long long hits = 0;
    Counter* next = nullptr;
};

// Whether this build counts.
bool enabled();
// The hits of every place named `name` since the last reset().
long long hits(std::string_view name);
void reset();

} // namespace nuberan::pathcount

#if defined(NUBERAN_PATH_COUNTERS)
#define NUBERAN_PATH(name)                                                                         \
    do {                                                                                           \
        static ::nuberan::pathcount::Counter pathCounter_(name);                                   \
        ++pathCounter_.hits;                                                                       \
    } while (false)
#else
#define NUBERAN_PATH(name)                                                                         \
    do {                                                                                           \
    } while (false)
#endif
