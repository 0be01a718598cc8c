/*
 * Hands out one shared tuning, made on first call, by reference.
 */
#include "core/tuning.h"

namespace nuberan {

ReaderTuning& readerTuning() {
    static ReaderTuning tuning;
    return tuning;
}

} // namespace nuberan
