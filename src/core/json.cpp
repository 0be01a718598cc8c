#include "core/json.h"

#include "kernels/kernels.h"

#include <QChar>
#include <QLatin1StringView>
#include <QString>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace nuberan {

namespace {

bool needsEscape(char16_t c) {
    return c < 0x20 || c == u'"' || c == u'\\';
}

// The letter of an escape of two characters, or 0 for "\u00XX".
constexpr char shortEscape(char16_t c) {
    switch (c) {
    case u'"':
        return '"';
    case u'\\':
        return '\\';
    case u'\n':
        return 'n';
    case u'\r':
        return 'r';
    case u'\t':
        return 't';
    default:
        return 0;
    }
}

} // namespace

JsonWriter::JsonWriter(Sink sink, qsizetype block)
    : m_sink(std::move(sink))
    , m_blockSize(std::max<qsizetype>(1, block))
    , m_block(m_blockSize + kSlack, Qt::Uninitialized)
    , m_data(m_block.data()) {}

void JsonWriter::string(QStringView text) {
    put(u"\"");
    encode<true>(text.utf16(), text.utf16() + text.size());
    put(u"\"");
}

void JsonWriter::put(QStringView text) {
    encode<false>(text.utf16(), text.utf16() + text.size());
}

void JsonWriter::finish() {
    if (m_used > 0)
        flush();
}

// Escaping and UTF-8 in one pass: in Japanese text an escape comes every few
// characters, too often for runs to be looked for first.
template <bool Escaped> void JsonWriter::encode(const char16_t* p, const char16_t* const end) {
    char* const data = m_data;
    while (p < end) {
        if (m_used >= m_blockSize)
            flush();
        qsizetype used = m_used;
        while (p < end && used < m_blockSize) {
            const char16_t c = *p++;
            if (c >= 0x800 && (c < 0xD800 || c >= 0xE000)) {
                // Japanese text: the run this begins, eight at a time; its last
                // character may pass the block, into the slack.
                const auto room = static_cast<std::size_t>((m_blockSize - used) / 3 + 1);
                const std::size_t run = kernels::utf8ThreeByte(
                    p - 1, std::min(static_cast<std::size_t>(end - p + 1), room), data + used);
                p += run - 1;
                used += 3 * static_cast<qsizetype>(run);
            } else if (c < 0x80) {
                if (Escaped && needsEscape(c)) {
                    // Every line break of a text is one, written here, not called for.
                    if (const char letter = shortEscape(c)) {
                        data[used] = '\\';
                        data[used + 1] = letter;
                        used += 2;
                    } else {
                        m_used = used;
                        escape(c);
                        used = m_used;
                    }
                } else {
                    data[used++] = static_cast<char>(c);
                }
            } else if (c < 0x800) {
                data[used] = static_cast<char>(0xC0 | (c >> 6));
                data[used + 1] = static_cast<char>(0x80 | (c & 0x3F));
                used += 2;
            } else if (c < 0xDC00 && p < end && *p >= 0xDC00 && *p < 0xE000) {
                const char32_t u = QChar::surrogateToUcs4(c, *p++);
                data[used] = static_cast<char>(0xF0 | (u >> 18));
                data[used + 1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
                data[used + 2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                data[used + 3] = static_cast<char>(0x80 | (u & 0x3F));
                used += 4;
            } else {
                data[used++] = '?';
            }
        }
        m_used = used;
    }
}

// "\u00XX", for the control characters without a short escape. Room for it is
// left past the block.
void JsonWriter::escape(char16_t c) {
    constexpr char kHex[] = "0123456789abcdef";
    for (const char a : "\\u00"_L1)
        m_data[m_used++] = a;
    m_data[m_used++] = kHex[c >> 4];
    m_data[m_used++] = kHex[c & 0xF];
}

QByteArray plainJsonString(QStringView text) {
    QString escaped = u"\""_s;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            escaped += u"\\\""_s;
            break;
        case u'\\':
            escaped += u"\\\\"_s;
            break;
        case u'\n':
            escaped += u"\\n"_s;
            break;
        case u'\r':
            escaped += u"\\r"_s;
            break;
        case u'\t':
            escaped += u"\\t"_s;
            break;
        default:
            if (c.unicode() < 0x20)
                escaped += u"\\u%1"_s.arg(c.unicode(), 4, 16, QChar(u'0'));
            else
                escaped += c;
        }
    }
    escaped += u'"';
    return escaped.toUtf8();
}

void JsonWriter::flush() {
    m_sink(QByteArrayView(m_data, m_used));
    m_used = 0;
}

} // namespace nuberan
