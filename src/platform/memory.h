#pragma once

#include <cstddef>

// Hints to the system's memory manager, for texts as large as the file: the reader's
// own, so the core calls them. One source per system, chosen with platform.h's in
// src/platform/CMakeLists.txt; every hint may do nothing.
namespace nuberan::memory {

// Whether room reserved but never written costs nothing (no memory, no charge), so
// that a text may reserve for the largest case.
bool untouchedRoomIsFree();

// Asks for the whole pages of large size within [data, data + bytes), so that fresh
// memory written once is faulted in far fewer steps.
void preferLargePages(void* data, std::size_t bytes);

} // namespace nuberan::memory
