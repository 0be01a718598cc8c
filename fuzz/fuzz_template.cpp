// readTemplate and FillTemplateChecked with record values from the input: the
// one-pass fill gives what the steps one after another give, within the bound,
// and wiki.txt filled in pieces holds the same bytes (or fails alike). The file
// read whole gives what the line reader gives, and warns as it does.
// Input: two bytes of the readers' tuning, template bytes, a NUL, then the 28 values
// separated by NULs.
#include "core/limits.h"
#include "core/wiki.h"
#include "fuzzutil.h"

using namespace nuberan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::takeTuning(data, size);
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qsizetype split = bytes.indexOf('\0');
    if (split < 0)
        split = bytes.size();
    const QString path = fuzz::writeScratch("template.wrt", data, static_cast<size_t>(split));
    const TextResult templ = readTemplate(path);
    FUZZ_CHECK(templ.status.ok());
    FUZZ_CHECK(templ.text.isEmpty() || templ.text.endsWith(u"\r\n"));
    const TextResult byLines = detail::readTemplateByLines(path);
    FUZZ_CHECK(templ.text == byLines.text);
    FUZZ_CHECK(templ.status.warnings() == byLines.status.warnings());
    FUZZ_CHECK(templ.status.notes() == byLines.status.notes());

    const MemoryRecord record =
        fuzz::recordFromBytes(split < bytes.size() ? bytes.sliced(split + 1) : QByteArrayView());
    const TextResult filled = FillTemplateChecked(templ.text, record);
    const TextResult stepwise = detail::FillTemplateStepwise(templ.text, record);
    FUZZ_CHECK(filled.status.ok() == stepwise.status.ok());
    FUZZ_CHECK(filled.text == stepwise.text);
    FUZZ_CHECK(filled.status.message() == stepwise.status.message());
    FUZZ_CHECK(filled.text.size() <= templ.text.size() + kMaxGrowth);

    const QString wikiPath = fuzz::scratchPath("wiki.txt");
    QFile::remove(wikiPath);
    const Status written = writeFilledWikiFile(wikiPath, templ.text, record);
    FUZZ_CHECK(written.ok() == filled.status.ok());
    if (!written.ok()) {
        FUZZ_CHECK(written.message() == filled.status.message());
        FUZZ_CHECK(!QFile::exists(wikiPath));
    } else {
        QFile file(wikiPath);
        FUZZ_CHECK(file.open(QIODevice::ReadOnly));
        FUZZ_CHECK(file.readAll() == wikiFileBytes(filled.text));
    }
    return 0;
}
