#pragma once

#include <QtGlobal>

namespace nuberan {

// How many characters a replacement may add to a text (start date, template fill).
// Far beyond any real page, yet small enough that a value holding the next
// placeholder twice, or a file of "-" under a long BC value, cannot exhaust memory.
inline constexpr qsizetype kMaxGrowth = qsizetype(1) << 24;

} // namespace nuberan
