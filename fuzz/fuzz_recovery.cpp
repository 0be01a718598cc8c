// The recovery format, which a kept-aside file edited by hand comes back in: any bytes are
// read without a fault, and what is read is written and read back the same; the bytes as
// UTF-16 units, split at U+0000 into the file in hand and the fields, come back exactly,
// lone surrogates, lone CRs and lines that look like headings included.
#include "core/recovery.h"
#include "fuzzutil.h"

#include <QTimeZone>
#include <cstring>

using namespace nuberan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    if (const std::optional<RecoveredInput> read = parseRecovery(bytes)) {
        const std::optional<RecoveredInput> again = parseRecovery(recoveryBytes(*read));
        FUZZ_CHECK(again && fuzz::sameRecord(again->record, read->record) &&
                   again->fileInHand == read->fileInHand);
    }

    QString text(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, size / 2 * 2);
    const QList<QStringView> parts = QStringView(text).split(QChar(0));
    RecoveredInput input;
    input.fileInHand = parts.value(0).toString();
    qsizetype next = 1;
    for (const FieldInfo& f : fields())
        input.record.setValue(f.key, parts.value(next++).toString());
    input.changed = QDateTime(QDate(2026, 12, 24), QTime(21, 5, 30, 250), QTimeZone::utc());
    const std::optional<RecoveredInput> back = parseRecovery(recoveryBytes(input));
    FUZZ_CHECK(back && fuzz::sameRecord(back->record, input.record) &&
               back->fileInHand == input.fileInHand && back->changed == input.changed);
    return 0;
}
