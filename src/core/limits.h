#pragma once

#include <QtGlobal>

namespace nuberan {

// How many characters a replacement may add to a text (start date, template fill).
// Far beyond any real page, yet small enough that a value holding the next
// placeholder twice, or a file of "-" under a long BC value, cannot exhaust memory.
#ifdef NUBERAN_MAX_GROWTH
// The fuzz build lowers it, so that inputs which reach it cost milliseconds.
inline constexpr qsizetype kMaxGrowth = NUBERAN_MAX_GROWTH;
#else
inline constexpr qsizetype kMaxGrowth = qsizetype(1) << 24;
#endif

} // namespace nuberan
