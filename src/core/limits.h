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

// How many bytes a reader takes from one file before it gives up. A device or a pipe
// may never end; without a bound the reader would run, and its memory grow, for good.
// Settings files are 28 short lines; scenarios and templates are read as a whole page
// may need them, well past the largest the benchmarks read (256 MiB).
inline constexpr qint64 kMaxSettingsFileSize = qint64(8) << 20;
inline constexpr qint64 kMaxTextFileSize = qint64(512) << 20;

} // namespace nuberan
