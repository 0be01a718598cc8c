// The code page 932 decoder: the whole input decoded at once equals the same
// input decoded in chunks whose sizes come from the input itself, and the fast
// paths for ASCII give what the plain loop gives on the same bytes; every call
// tells where it wrote its first U+FFFD.
#include "fuzzutil.h"

using namespace nuberan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte seeds the chunk sizes; the rest is the text.
    unsigned seed = data[0];
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1),
                               static_cast<qsizetype>(size - 1));
    const QString whole = cp932::decode(bytes);
    FUZZ_CHECK(whole.size() <= bytes.size());
    FUZZ_CHECK(whole == cp932::reference::decode(bytes));

    QString chunked;
    cp932::Decoder decoder;
    qsizetype at = 0;
    while (at < bytes.size()) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype n = std::min<qsizetype>(bytes.size() - at, (seed >> 16) % 5);
        const qsizetype from = chunked.size();
        const qsizetype noted = decoder.decode(bytes.sliced(at, n), chunked);
        FUZZ_CHECK(noted == chunked.indexOf(QChar(u'\uFFFD'), from));
        at += n;
    }
    const qsizetype from = chunked.size();
    const qsizetype noted = decoder.finish(chunked);
    FUZZ_CHECK(noted == chunked.indexOf(QChar(u'\uFFFD'), from));
    FUZZ_CHECK(chunked == whole);
    return 0;
}
