// LoadScenario on any bytes, at the tuning its first two bytes give: it never
// crashes, what it writes keeps its shape, and it gives what the plain reference
// reader gives, record, message and every warning included.
#include "core/scenario.h"
#include "fuzzutil.h"

#include <algorithm>

using namespace nuberan;

namespace {

bool isDecimal(const QString& text) {
    if (text.isEmpty() || (text.size() > 1 && text.front() == u'0'))
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::takeTuning(data, size);
    const QString path = fuzz::writeScratch("scenario.snr", data, size);
    MemoryRecord record;
    const Status status = LoadScenario(record, path);
    MemoryRecord full;
    const Status fullStatus = reference::LoadScenario(full, path);
    FUZZ_CHECK(status.ok() == fullStatus.ok() && status.message() == fullStatus.message());
    FUZZ_CHECK(status.warnings() == fullStatus.warnings());
    // One at most of each: the encoding, the line ends, no key read.
    QStringList warnings = status.warnings();
    FUZZ_CHECK(warnings.size() <= 3 && warnings.removeDuplicates() == 0);
    for (const FieldInfo& field : fields())
        FUZZ_CHECK(record.value(field.key) == full.value(field.key));
    FUZZ_CHECK(record.value(lblPath()) == path);
    const QString old = record.value(cboMain(4));
    FUZZ_CHECK(old == kMarkBest || old == kMarkNone);
    if (!status) {
        FUZZ_CHECK(!status.message().isEmpty());
        return 0;
    }
    for (int i : {8, 9, 10})
        FUZZ_CHECK(isDecimal(record.value(txtMain(i))));
    for (int i : {5, 6, 7})
        FUZZ_CHECK(!record.value(txtMain(i)).isEmpty());
    FUZZ_CHECK((record.value(cboMain(2)) == kMarkBest) == (record.value(cboMain(3)) == kMarkGood));
    const QString opening = record.value(txtMain(12));
    FUZZ_CHECK(opening.isEmpty() || opening.endsWith(u"\r\n"));
    return 0;
}
