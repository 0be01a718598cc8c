#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <functional>

namespace nuberan {

// JSON as UTF-8, written in blocks as it is made: a string can be as large as the
// file it came from, and no whole copy of it, escaped or in UTF-8, is needed. Its
// UTF-8 is what QString::toUtf8 gives: a surrogate without its other half becomes "?".
class JsonWriter {
public:
    // Takes each block as it fills, and the last one at finish().
    using Sink = std::function<void(QByteArrayView)>;
    static constexpr qsizetype kBlock = 64 * 1024;

    // `block`: the bytes handed on at a time; smaller for the tests and fuzzing.
    explicit JsonWriter(Sink sink, qsizetype block = kBlock);

    // A string, quoted and escaped.
    void string(QStringView text);
    // Text that needs no escaping.
    void put(QStringView text);
    void finish();

private:
    // Room past the block for what one character adds: six bytes for "\u001f", or
    // the store of four that a character of three bytes makes.
    static constexpr qsizetype kSlack = 8;

    template <bool Escaped> void encode(const char16_t* p, const char16_t* end);
    void escape(char16_t c);
    void flush();

    Sink m_sink;
    qsizetype m_blockSize;
    QByteArray m_block;
    char* m_data;
    qsizetype m_used = 0;
};

// The plain definition of what string() writes, for tests and fuzzing to hold
// JsonWriter to: escaped a character at a time, quoted, then QString::toUtf8.
QByteArray plainJsonString(QStringView text);

} // namespace nuberan
