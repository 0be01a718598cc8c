// LoadSettings at the tuning the input's first two bytes give, then save, then load
// again: the second load changes nothing, and saving what it gave writes the same bytes.
#include "core/settings.h"
#include "fuzzutil.h"

using namespace nuberan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::takeTuning(data, size);
    const QString input = fuzz::writeScratch("input.pxk", data, size);
    MemoryRecord first;
    FUZZ_CHECK(LoadSettings(first, input).ok());

    const QString saved = fuzz::scratchPath("saved.pxk");
    FUZZ_CHECK(writeSettings(first, saved).ok());
    const QByteArray bytes = settingsBytes(first);
    FUZZ_CHECK(bytes.count("\r\n") == kFieldCount && bytes.endsWith("\r\n"));

    MemoryRecord second;
    FUZZ_CHECK(LoadSettings(second, saved).ok());
    MemoryRecord third = second;
    FUZZ_CHECK(LoadSettings(third, saved).ok());
    FUZZ_CHECK(fuzz::sameRecord(second, third));
    FUZZ_CHECK(settingsBytes(second) == bytes);
    // What was read back needs no more changes to be saved.
    FUZZ_CHECK(unrepresentableFields(second).isEmpty());
    return 0;
}
