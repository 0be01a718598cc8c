#include "core/cp932.h"

#include "core/cp932table.h"
#include "kernels/kernels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace nuberan::cp932 {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

struct Fold {
    char16_t from;
    std::uint16_t code;
};

// Characters that other systems give to what code page 932 decodes differently;
// Windows users type them and expect the code page 932 character.
constexpr std::array<Fold, 7> kFolds{{
    {u'\u301C', 0x8160}, // WAVE DASH, read back as U+FF5E
    {u'\u2016', 0x8161}, // DOUBLE VERTICAL LINE, read back as U+2225
    {u'\u2212', 0x817C}, // MINUS SIGN, read back as U+FF0D
    {u'\u00A2', 0x8191}, // CENT SIGN, read back as U+FFE0
    {u'\u00A3', 0x8192}, // POUND SIGN, read back as U+FFE1
    {u'\u00AC', 0x81CA}, // NOT SIGN, read back as U+FFE2
    {u'\u2014', 0x815C}, // EM DASH, read back as U+2015
}};

// leadRow() of every byte, looked up: one load where Japanese text would otherwise
// take two range tests per character.
constexpr auto kLeadRows = [] {
    std::array<signed char, 256> rows{};
    for (int byte = 0; byte < 256; ++byte)
        rows[byte] = static_cast<signed char>(table::leadRow(static_cast<unsigned char>(byte)));
    return rows;
}();

char16_t pairChar(int row, unsigned char trail) {
    return trail >= table::kTrailFirst ? table::kDouble[row][trail - table::kTrailFirst] : u'\0';
}

// The character of every two bytes that make a pair, indexed by both at once, 0
// where they make none (the first is no lead byte, or the second does not finish
// it): a pair then costs one load and one test.
struct PairTable {
    std::array<char16_t, 0x10000> chars{};

    PairTable() {
        for (int lead = 0x80; lead < 0x100; ++lead) {
            const int row = table::leadRow(static_cast<unsigned char>(lead));
            for (int trail = table::kTrailFirst; row >= 0 && trail < 0x100; ++trail)
                chars[lead << 8 | trail] = table::kDouble[row][trail - table::kTrailFirst];
        }
    }
};

// Made on first use, not at every program's start: most runs of the window never
// decode a large text.
const PairTable& pairTable() {
    static const PairTable instance;
    return instance;
}

// Where a character has several codes, Windows writes the one of the lowest
// rank, and within a rank the lowest code.
int rank(std::uint16_t code) {
    if (code >= 0x8740 && code <= 0x879C)
        return 1; // NEC row 13
    if (code >= 0xFA40 && code <= 0xFC4B)
        return 2; // IBM extensions
    if (code >= 0xED40 && code <= 0xEEFC)
        return 3; // NEC-selected IBM extensions
    return 0;     // JIS X 0208 and the user-defined area
}
constexpr int kRankCount = 4;

struct EncodeTable {
    // Code of each BMP character, 0 for none; U+0000 is ASCII and never looked up.
    std::array<std::uint16_t, 0x10000> codes{};

    EncodeTable() {
        for (int byte = 0x80; byte < 0x100; ++byte) {
            if (table::leadRow(static_cast<unsigned char>(byte)) < 0)
                codes[table::kSingle[byte]] = static_cast<std::uint16_t>(byte);
        }
        // Rank by rank, codes ascending: the first code a character gets is its best.
        for (int wanted = 0; wanted < kRankCount; ++wanted) {
            for (int lead = 0x81; lead < 0x100; ++lead) {
                const int row = table::leadRow(static_cast<unsigned char>(lead));
                if (row < 0)
                    continue;
                for (int column = 0; column < table::kTrailCount; ++column) {
                    const char16_t c = table::kDouble[row][column];
                    const auto code =
                        static_cast<std::uint16_t>(lead << 8 | (column + table::kTrailFirst));
                    if (c != 0 && codes[c] == 0 && rank(code) == wanted)
                        codes[c] = code;
                }
            }
        }
        for (const Fold& fold : kFolds)
            codes[fold.from] = fold.code;
    }
};

const EncodeTable& encodeTable() {
    static const EncodeTable instance;
    return instance;
}

// Widens the bytes below 0x80 at the start of [in, end) into `dst` and returns
// how many there were. Scripts and markup are mostly ASCII, so runs of it go
// several bytes at a time; `dst` must have room for end - in characters.
qsizetype widenAscii(const unsigned char* const in, const unsigned char* const end, QChar* dst) {
    return static_cast<qsizetype>(kernels::widenAscii(in, static_cast<std::size_t>(end - in),
                                                      reinterpret_cast<char16_t*>(dst)));
}

// Narrows the characters below U+0080 at the start of [in, end) into `dst` and
// returns how many there were; `dst` must have room for 2 × (end - in) bytes.
qsizetype narrowAscii(const char16_t* const in, const char16_t* const end, char* dst) {
    return static_cast<qsizetype>(
        kernels::narrowAscii(in, static_cast<std::size_t>(end - in), dst));
}

// The decoding loop; without kFast every byte goes through the plain path, which
// the tests and the fuzz targets hold the fast one to. Returns where in `out` the
// first U+FFFD went, or -1; noted only in the branches that write one, which are rare.
template <bool kFast> qsizetype decodeInto(QByteArrayView bytes, QString& out, int& pendingLead) {
    if (bytes.isEmpty())
        return -1;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = in + bytes.size();
    const qsizetype start = out.size();
    // One character per byte at most, plus the U+FFFD of a pending lead that the
    // first byte cannot finish; writing through a pointer keeps the loop tight.
    out.resize(start + bytes.size() + 1);
    QChar* const first = out.data() + start;
    QChar* dst = first;
    QChar* replaced = nullptr;
    const auto replace = [&] {
        if (!replaced)
            replaced = dst;
        *dst++ = QChar(kReplacement);
    };

    if (pendingLead >= 0) {
        const char16_t c = pairChar(table::leadRow(static_cast<unsigned char>(pendingLead)), *in);
        if (c != 0) {
            *dst++ = QChar(c);
            ++in;
        } else {
            replace();
        }
        pendingLead = -1;
    }

    if constexpr (kFast) {
        const auto* const last = end - 1; // a pair starts before it
        const PairTable& pairs = pairTable();
        while (in < end) {
            if (*in < 0x80) {
                const qsizetype n = widenAscii(in, end, dst);
                in += n;
                dst += n;
                if (in == end)
                    break;
            }
            // Japanese text is mostly pairs, one after another.
            while (in < last) {
                const char16_t c = pairs.chars[in[0] << 8 | in[1]];
                if (c == 0)
                    break;
                *dst++ = QChar(c);
                in += 2;
            }
            if (in == end)
                break;
            const unsigned char byte = *in;
            if (byte < 0x80)
                continue;
            ++in;
            if (kLeadRows[byte] < 0) {
                *dst++ = QChar(table::kSingle[byte]);
            } else if (in == end) {
                pendingLead = byte;
            } else {
                // The next byte is not consumed: it may be ASCII or a character of its own.
                replace();
            }
        }
    } else {
        while (in < end) {
            const unsigned char byte = *in++;
            if (byte < 0x80) {
                *dst++ = QChar(static_cast<char16_t>(byte));
                continue;
            }
            const int row = table::leadRow(byte);
            if (row < 0) {
                *dst++ = QChar(table::kSingle[byte]);
                continue;
            }
            if (in == end) {
                pendingLead = byte;
                break;
            }
            const char16_t c = pairChar(row, *in);
            if (c != 0) {
                *dst++ = QChar(c);
                ++in;
            } else {
                // The next byte is not consumed: it may be ASCII or a character of its own.
                replace();
            }
        }
    }
    out.resize(start + (dst - first));
    return replaced ? start + (replaced - first) : -1;
}

template <bool kFast> Encoded encodeText(QStringView text, Unmappable fallback) {
    const EncodeTable& table = encodeTable();
    Encoded result;
    QByteArray& out = result.bytes;
    // Two bytes per UTF-16 unit hold every code; only a numeric reference needs more.
    out.resize(text.size() * 2);
    char* dst = out.data();
    const char16_t* in = text.utf16();
    const char16_t* const end = in + text.size();

    while (in < end) {
        if constexpr (kFast) {
            if (*in < 0x80) {
                const qsizetype n = narrowAscii(in, end, dst);
                in += n;
                dst += n;
                if (in == end)
                    break;
            }
        }
        const char16_t c = *in++;
        if (c < 0x80) {
            *dst++ = static_cast<char>(c);
            continue;
        }
        const std::uint16_t code = table.codes[c];
        if (code > 0xFF) {
            *dst++ = static_cast<char>(code >> 8);
            *dst++ = static_cast<char>(code & 0xFF);
            continue;
        }
        if (code != 0) {
            *dst++ = static_cast<char>(code);
            continue;
        }

        char32_t ucs = kReplacement;
        if (QChar::isHighSurrogate(c) && in < end && QChar::isLowSurrogate(*in))
            ucs = QChar::surrogateToUcs4(c, *in++);
        else if (!QChar::isSurrogate(c))
            ucs = c;
        ++result.unmappable;
        if (fallback == Unmappable::question) {
            *dst++ = '?';
            continue;
        }

        std::array<char, 16> ref{'&', '#'};
        char* refEnd = std::to_chars(ref.data() + 2, ref.data() + ref.size() - 1,
                                     static_cast<std::uint32_t>(ucs))
                           .ptr;
        *refEnd++ = ';';
        const qsizetype length = refEnd - ref.data();
        const qsizetype written = dst - out.data();
        const qsizetype needed = written + length + (end - in) * 2;
        if (needed > out.size()) {
            out.resize(needed);
            dst = out.data() + written;
        }
        std::memcpy(dst, ref.data(), static_cast<std::size_t>(length));
        dst += length;
    }
    out.resize(dst - out.data());
    return result;
}

} // namespace

qsizetype Decoder::decode(QByteArrayView bytes, QString& out) {
    return decodeInto<true>(bytes, out, m_pendingLead);
}

qsizetype Decoder::finish(QString& out) {
    if (m_pendingLead < 0)
        return -1;
    m_pendingLead = -1;
    out.append(QChar(kReplacement));
    return out.size() - 1;
}

QString decode(QByteArrayView bytes) {
    QString out;
    Decoder decoder;
    decoder.decode(bytes, out);
    decoder.finish(out);
    // Japanese text needs about half the room reserved; don't keep the rest alive.
    if (out.capacity() - out.size() > out.size() / 4 + 64)
        out.squeeze();
    return out;
}

Encoded encode(QStringView text, Unmappable fallback) {
    return encodeText<true>(text, fallback);
}

namespace reference {

QString decode(QByteArrayView bytes) {
    QString out;
    int pendingLead = -1;
    decodeInto<false>(bytes, out, pendingLead);
    if (pendingLead >= 0)
        out.append(QChar(kReplacement));
    return out;
}

Encoded encode(QStringView text, Unmappable fallback) {
    return encodeText<false>(text, fallback);
}

} // namespace reference

bool canEncode(QStringView text) {
    const EncodeTable& table = encodeTable();
    const char16_t* const begin = text.utf16();
    return std::none_of(begin, begin + text.size(),
                        [&table](char16_t c) { return c >= 0x80 && table.codes[c] == 0; });
}

} // namespace nuberan::cp932
