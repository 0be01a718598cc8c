// LoadSettings at the tuning the input's first two bytes give, then save, then load
// again: the second load changes nothing, and saving what it gave writes the same bytes.
// A saved file whose code page 932 bytes also look like UTF-8 is left out: plainly
// UTF-8 (kanji such as 笳鮫, E2 97 8E 4C, are ◎L in UTF-8) it is read back as UTF-8,
// else it keeps the warning that it looks so. Any other saved file loads without one.
#include "core/encodingcheck.h"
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
    Utf8Scan scan;
    scanUtf8(scan, bytes);
    endUtf8(scan);
    if (looksLikeUtf8(scan, false))
        return 0;

    MemoryRecord second;
    const Status reloaded = LoadSettings(second, saved);
    FUZZ_CHECK(reloaded.ok());
    // As the window saves it: no warning.
    FUZZ_CHECK(reloaded.warnings().isEmpty());
    MemoryRecord third = second;
    FUZZ_CHECK(LoadSettings(third, saved).ok());
    FUZZ_CHECK(fuzz::sameRecord(second, third));
    FUZZ_CHECK(settingsBytes(second) == bytes);
    // What was read back needs no more changes to be saved.
    FUZZ_CHECK(unrepresentableFields(second).isEmpty());
    return 0;
}
