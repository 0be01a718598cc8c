// JSON strings: what JsonWriter writes is the plain escape of the string turned into
// UTF-8 by QString::toUtf8 (a surrogate without its other half becomes "?"), always
// valid UTF-8, and read back by QJsonDocument it is the string itself wherever that
// is valid UTF-16. The blocks it hands on are each as large as asked, the last
// excepted, so that characters and escapes cross their borders.
#include "core/json.h"
#include "fuzzutil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>

using namespace nuberan;
using namespace Qt::StringLiterals;

namespace {

// The string with every surrogate that lacks its other half as "?".
QString withoutLoneSurrogates(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else {
            out += c.isSurrogate() ? QChar(u'?') : c;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte sizes the blocks; the rest are UTF-16 code units, lone
    // surrogates included.
    const qsizetype block = 1 + data[0];
    QString text(static_cast<qsizetype>((size - 1) / 2), Qt::Uninitialized);
    for (size_t i = 1; i + 1 < size; i += 2)
        text[static_cast<qsizetype>(i / 2)] =
            QChar(static_cast<char16_t>(data[i] | data[i + 1] << 8));

    QList<QByteArray> blocks;
    JsonWriter json([&blocks](QByteArrayView bytes) { blocks.append(bytes.toByteArray()); }, block);
    json.put(u"[");
    json.string(text);
    json.put(u"]");
    json.finish();

    QByteArray written;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        FUZZ_CHECK(!blocks[i].isEmpty());
        FUZZ_CHECK(i + 1 == blocks.size() || blocks[i].size() >= block);
        written += blocks[i];
    }
    FUZZ_CHECK(written == "[" + plainJsonString(text) + "]");
    FUZZ_CHECK(QByteArrayView(written).isValidUtf8());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(written, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isArray());
    const QJsonArray array = document.array();
    const QString expected = withoutLoneSurrogates(text);
    const QString parsed = array.size() == 1 ? array.at(0).toString() : QString();
    // QJsonDocument drops a U+FEFF at the start of a string without escapes, as if it
    // were a BOM; the bytes above hold it.
    FUZZ_CHECK(array.size() == 1 &&
               (parsed == expected ||
                (expected.startsWith(QChar(0xFEFF)) && parsed == QStringView(expected).sliced(1))));
    return 0;
}
