#include "core/scenario.h"

#include "core/limits.h"
#include "core/linereader.h"
#include "core/paths.h"
#include "core/tuning.h"
#include "platform/memory.h"

#include <QDate>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// MSVC defines no __SSE2__, but every x86-64 processor has SSE2.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define NUBERAN_SSE2 1
#endif

namespace nuberan {

namespace {

Q_ALWAYS_INLINE QStringView trimSpaces(QStringView s) {
    // Only U+0020: the ideographic space is part of the text, as everywhere else.
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin] == u' ')
        ++begin;
    while (end > begin && s[end - 1] == u' ')
        --end;
    return s.sliced(begin, end - begin);
}

// The terrain word that can end in `last`: each ends in a letter of its own, so
// one look tells which word to compare.
constexpr std::u16string_view terrainWordEndingIn(char16_t last) {
    // As literals of known length: from a bare pointer the length is counted at run time.
    using namespace std::string_view_literals;
    switch (last) {
    case u'A':
        return u"SEA"sv;
    case u'W':
        return u"NARROW"sv;
    case u'N':
        return u"MOUNTAIN"sv;
    default:
        return {};
    }
}

// "SEA,", "NARROW," or "MOUNTAIN," ends at `comma` (the comma's position).
bool terrainWordBefore(const QChar* line, qsizetype comma) {
    const auto endsWith = [&](QStringView word) {
        return comma >= word.size() &&
               std::equal(word.begin(), word.end(), line + comma - word.size());
    };
    if (comma == 0)
        return false;
    const std::u16string_view word = terrainWordEndingIn(line[comma - 1].unicode());
    return !word.empty() && endsWith(word);
}

struct ProcessedLine {
    qsizetype size = 0;
    qsizetype firstComma = -1;
    qsizetype secondComma = -1;
    bool terrain = false; // a terrain word, when asked to look for one
};

// TABs and double quotes go, ":" becomes ",": a key and its value may be separated
// by either, and quotes protect nothing. In place, since the line never grows, and
// in the same pass the first two commas and the terrain words are found, as
// searching the processed line for them would.
#if defined(NUBERAN_SSE2)
// Bit k for each of the 16 characters from `p` that equals one of `a`, `b`, `c`.
Q_ALWAYS_INLINE quint32 matches(const QChar* p, char16_t a, char16_t b, char16_t c) {
    const auto* v = reinterpret_cast<const __m128i*>(p);
    const auto match = [&](__m128i x) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(x, _mm_set1_epi16(static_cast<short>(a))),
                                         _mm_cmpeq_epi16(x, _mm_set1_epi16(static_cast<short>(b)))),
                            _mm_cmpeq_epi16(x, _mm_set1_epi16(static_cast<short>(c))));
    };
    return static_cast<quint32>(_mm_movemask_epi8(
        _mm_packs_epi16(match(_mm_loadu_si128(v)), match(_mm_loadu_si128(v + 1)))));
}
#endif

bool terrainLetter(char16_t u) {
    return u == u'A' || u == u'W' || u == u'N';
}

Q_ALWAYS_INLINE ProcessedLine processLine(std::span<QChar> line, bool findTerrain) {
    ProcessedLine result;
    QChar* const begin = line.data();
    [[maybe_unused]] const auto size = static_cast<qsizetype>(line.size());
    qsizetype from = 0;
#if defined(NUBERAN_SSE2)
    // Until a TAB or a quote goes, the line stays where it is: a block of 16 without
    // them needs only its ":" replaced and its commas looked at, found all at once.
    // Lines of many fields spend their time here.
    for (; size - from >= 16; from += 16) {
        QChar* const block = begin + from;
        if (matches(block, u'\t', u'"', u'"') != 0)
            break;
        const quint32 colons = matches(block, u':', u':', u':');
        const quint32 commas = colons | matches(block, u',', u',', u',');
        if (commas == 0)
            continue;
        for (quint32 m = commas; m != 0 && result.secondComma < 0; m &= m - 1) {
            const qsizetype at = from + std::countr_zero(m);
            (result.firstComma < 0 ? result.firstComma : result.secondComma) = at;
        }
        if (findTerrain && !result.terrain) {
            const quint32 after = matches(block, u'A', u'W', u'N') << 1 |
                                  quint32(from > 0 && terrainLetter(block[-1].unicode()));
            for (quint32 m = commas & after; m != 0 && !result.terrain; m &= m - 1)
                result.terrain = terrainWordBefore(begin, from + std::countr_zero(m));
        }
        for (quint32 m = colons; m != 0; m &= m - 1)
            block[std::countr_zero(m)] = QChar(u',');
    }
#endif
    QChar* dst = begin + from;
    // The four characters that matter, as bits: one test tells them from digits,
    // spaces and the rest, which are only copied.
    constexpr quint64 kSpecial =
        quint64(1) << u'\t' | quint64(1) << u'"' | quint64(1) << u':' | quint64(1) << u',';
    for (const QChar c : line.subspan(static_cast<std::size_t>(from))) {
        const char16_t u = c.unicode();
        if (u > u':' || !(kSpecial >> u & 1)) {
            *dst++ = c;
            continue;
        }
        if (u == u'\t' || u == u'"')
            continue;
        // ":" or ",".
        const qsizetype at = dst - begin;
        if (result.firstComma < 0)
            result.firstComma = at;
        else if (result.secondComma < 0)
            result.secondComma = at;
        if (findTerrain && at > 0 && !result.terrain && terrainLetter(dst[-1].unicode()))
            result.terrain = terrainWordBefore(begin, at);
        *dst++ = QChar(u',');
    }
    result.size = dst - begin;
    return result;
}

// TABs and double quotes are all the line pipeline removes; ":" only turns into ",".
Q_ALWAYS_INLINE constexpr bool removed(char16_t u) {
    return u == u'\t' || u == u'"';
}

// Whether a separator at `at` of the raw line ends a terrain word of the processed
// line: its characters before `at`, read backwards past what the pipeline removes.
bool terrainWordBeforeRaw(const QChar* line, qsizetype at) {
    const auto endsWith = [&](std::u16string_view word) {
        qsizetype i = at;
        for (auto it = word.rbegin(); it != word.rend(); ++it, --i) {
            while (i > 0 && removed(line[i - 1].unicode()))
                --i;
            if (i == 0 || line[i - 1] != *it)
                return false;
        }
        return true;
    };
    qsizetype i = at;
    while (i > 0 && removed(line[i - 1].unicode()))
        --i;
    if (i == 0)
        return false;
    const std::u16string_view word = terrainWordEndingIn(line[i - 1].unicode());
    return !word.empty() && endsWith(word);
}

Q_ALWAYS_INLINE bool terrainWordAt(const QChar* line, qsizetype at) {
    // A quote before a comma is common in records: the letter before it decides.
    qsizetype i = at;
    while (i > 0 && removed(line[i - 1].unicode()))
        --i;
    return i > 0 && terrainLetter(line[i - 1].unicode()) && terrainWordBeforeRaw(line, at);
}

// Whether the line holds an "A": every terrain word has one, and most records, of
// digits, Japanese and punctuation, have none.
bool anyLetterA(const QChar* line, qsizetype size) {
#if defined(NUBERAN_SSE2)
    if (size >= 8) {
        // Most lines are short and hold none: one test at the end, the last block
        // overlapping the one before it.
        const __m128i a = _mm_set1_epi16(u'A');
        const auto is = [&](qsizetype at) {
            return _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at)), a);
        };
        __m128i found = is(size - 8);
        for (qsizetype at = 0; at < size - 8; at += 8)
            found = _mm_or_si128(found, is(at));
        return _mm_movemask_epi8(found) != 0;
    }
#endif
    return std::find(line, line + size, QChar(u'A')) != line + size;
}

bool mayHoldTerrainWord(const QChar* line, qsizetype size) {
    if (!anyLetterA(line, size))
        return false;
    qsizetype from = 0;
#if defined(NUBERAN_SSE2)
    if (size >= 16) {
        // The last block overlaps the one before it, which costs less than finishing
        // the line one character at a time; what the one before looked at is skipped.
        for (bool last = false; !last; from += 16) {
            const qsizetype seen = from;
            from = std::min(from, size - 16);
            last = from == size - 16;
            // A separator matters after a letter that ends a terrain word or after
            // a character the pipeline removes; the characters before are loaded
            // one place back.
            const QChar* const block = line + from;
            const auto load = [](const QChar* p) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            };
            const auto is = [](__m128i v, char16_t c) {
                return _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(c)));
            };
            const auto candidates = [&](__m128i v, __m128i before) {
                const __m128i separator = _mm_or_si128(is(v, u','), is(v, u':'));
                const __m128i letter = _mm_or_si128(
                    _mm_or_si128(is(before, u'A'), is(before, u'W')), is(before, u'N'));
                const __m128i hidden = _mm_or_si128(is(before, u'\t'), is(before, u'"'));
                return _mm_and_si128(separator, _mm_or_si128(letter, hidden));
            };
            const __m128i low = load(block);
            // Nothing stands before the line's first character.
            const __m128i lowBefore = from > 0 ? load(block - 1) : _mm_slli_si128(low, 2);
            const auto found =
                static_cast<quint32>(_mm_movemask_epi8(_mm_packs_epi16(
                    candidates(low, lowBefore), candidates(load(block + 8), load(block + 7))))) >>
                (seen - from) << (seen - from);
            for (quint32 m = found; m != 0; m &= m - 1) {
                if (terrainWordAt(line, from + std::countr_zero(m)))
                    return true;
            }
        }
        return false;
    }
#endif
    for (; from < size; ++from) {
        const char16_t u = line[from].unicode();
        if ((u == u',' || u == u':') && terrainWordAt(line, from))
            return true;
    }
    return false;
}

// Whether the processed line ends in "&+".
bool continuesRaw(const QChar* line, qsizetype size) {
    qsizetype last = size;
    while (last > 0 && removed(line[last - 1].unicode()))
        --last;
    if (last == 0 || line[last - 1] != u'+')
        return false;
    --last;
    while (last > 0 && removed(line[last - 1].unicode()))
        --last;
    return last > 0 && line[last - 1] == u'&';
}

// Every key starts with one of these letters; a line whose key cannot be one needs
// no processed copy.
constexpr bool keyInitial(char16_t u) {
    return u == u'T' || u == u'S' || u == u'Z' || u == u'D' || u == u'B' || u == u'O' || u == u'C';
}

enum class Quick {
    skip,      // a blank or comment line
    record,    // a line that only counts in the open blocks
    continued, // the same, ending in "&+": counted on a later line
    key,       // a line that starts with a key's letter
    full,      // a line the pipeline must process
};

// Most lines of a scenario are records: neither a key, a block end nor a terrain
// word, outside the opening. Those are told from the raw line, by the characters
// at its two ends, without the copy the pipeline makes.
Quick quickLine(std::span<const QChar> span, bool findTerrain) {
    const QChar* const line = span.data();
    const auto size = static_cast<qsizetype>(span.size());
    qsizetype first = 0;
    while (first < size && (removed(line[first].unicode()) || line[first] == u' '))
        ++first;
    if (first == size)
        return Quick::skip;
    const char16_t c = line[first].unicode();
    if (c == u'/') {
        qsizetype next = first + 1;
        while (next < size && removed(line[next].unicode()))
            ++next;
        if (next < size && line[next] == u'/')
            return Quick::skip;
    }
    // A key or a "}" as the first field: rare lines, processed in full.
    if (keyInitial(c) || c == u'}')
        return Quick::full;
    if (findTerrain && mayHoldTerrainWord(line, size))
        return Quick::full;
    return continuesRaw(line, size) ? Quick::continued : Quick::record;
}

// What the pipeline removes, and the space that trimming does.
constexpr bool isBlank(char16_t u) {
    return u == u'\t' || u == u'"' || u == u' ';
}

// What an ASCII character can mean at a short line's ends, as bits.
constexpr quint8 kKeyInitial = 1;   // the first character of a key
constexpr quint8 kFirstMatters = 2; // as the first: a key's, "}" or "/"
constexpr quint8 kMayContinue = 4;  // as the last: "+" or what the pipeline removes
constexpr std::array<quint8, 0x80> kAsciiClass = [] {
    std::array<quint8, 0x80> classes{};
    for (char16_t c = 0; c < 0x80; ++c) {
        if (keyInitial(c))
            classes[c] |= kKeyInitial | kFirstMatters;
        if (c == u'}' || c == u'/')
            classes[c] |= kFirstMatters;
        if (c == u'+' || removed(c))
            classes[c] |= kMayContinue;
    }
    return classes;
}();

// The same for a line of which 16 characters can be read from its start, its CR
// and what follows included: a short line is looked at all at once.
Q_ALWAYS_INLINE Quick quickReadableLine(std::span<const QChar> span, bool findTerrain) {
#if defined(NUBERAN_SSE2)
    const QChar* const line = span.data();
    const auto size = static_cast<qsizetype>(span.size());
    if (size > 16)
        return quickLine(span, findTerrain);
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 8));
    const auto is = [](__m128i v, char16_t c) {
        return _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(c)));
    };
    // A space or a quote is the one character that is a quote once its bit 1 is set.
    const auto blanks = [&](__m128i v) {
        return _mm_or_si128(is(v, u'\t'), is(_mm_or_si128(v, _mm_set1_epi16(2)), u'"'));
    };
    const quint32 inLine = (quint32(1) << size) - 1;
    const auto mask = [&](__m128i lowFound, __m128i highFound) {
        return static_cast<quint32>(_mm_movemask_epi8(_mm_packs_epi16(lowFound, highFound))) &
               inLine;
    };
    // Most lines start with at most one blank: their first character needs no mask.
    qsizetype first = 0;
    while (first < 2 && first < size && isBlank(line[first].unicode()))
        ++first;
    if (first == 2) {
        const quint32 blank = mask(blanks(low), blanks(high));
        if (blank == inLine)
            return Quick::skip;
        first = std::countr_one(blank);
    } else if (first == size) {
        return Quick::skip;
    }
    const char16_t c = line[first].unicode();
    if (const quint8 lead = c < 0x80 ? kAsciiClass[c] : 0; lead & kFirstMatters) {
        if (lead & kKeyInitial)
            return Quick::key;
        return c == u'}' ? Quick::full : quickLine(span, findTerrain);
    }
    if (findTerrain && mask(is(low, u'A'), is(high, u'A')) != 0 && mayHoldTerrainWord(line, size))
        return Quick::full;
    // Only a line ending in "+" or in what the pipeline removes can continue.
    const char16_t last = line[size - 1].unicode();
    if (last >= 0x80 || !(kAsciiClass[last] & kMayContinue))
        return Quick::record;
    return continuesRaw(line, size) ? Quick::continued : Quick::record;
#else
    return quickLine(span, findTerrain);
#endif
}

// From this length on, a line outside the opening is processed only as far as its value.
constexpr qsizetype kLongLine = 4096;

// Raw position just past the second separator, or the size: as far as a key and
// its value reach.
qsizetype throughSecondSeparator(const QChar* line, qsizetype size) {
    int seen = 0;
    qsizetype i = 0;
#if defined(NUBERAN_SSE2)
    for (; size - i >= 16; i += 16) {
        for (quint32 m = matches(line + i, u',', u':', u':'); m != 0; m &= m - 1) {
            if (++seen == 2)
                return i + std::countr_zero(m) + 1;
        }
    }
#endif
    for (; i < size; ++i) {
        if ((line[i] == u',' || line[i] == u':') && ++seen == 2)
            return i + 1;
    }
    return size;
}

// Of a long line outside the opening, only the key and its value need the line
// pipeline; of the rest, only whether it holds a terrain word and whether the line
// ends in "&+" matter. Both are found piece by piece, and the line reads as its
// start and a short stand-in that gives the same answers: an ideographic space,
// which no word or separator takes in, then "SEA," for a terrain word and "&+".
class LongLineFacts final : public LongLineSummary {
public:
    LongLineFacts()
        : LongLineSummary(std::max<qsizetype>(1, readerTuning().longLineKeep)) {}

    bool startPieces(std::span<const QChar> head) override {
        const auto size = static_cast<qsizetype>(head.size());
        // The value must end in the start, where the pipeline can reach it.
        if (throughSecondSeparator(head.data(), size) >= size)
            return false;
        m_terrain = false;
        m_recent.clear();
        keepRecent(head);
        return true;
    }

    void take(std::span<const QChar> piece) override {
        if (piece.empty())
            return;
        if (!m_terrain) {
            // A word that begins before the piece ends among its first characters
            // that the pipeline keeps: those are searched again behind the last
            // characters kept before the piece. The rest decides on its own.
            const auto size = static_cast<qsizetype>(piece.size());
            qsizetype border = 0;
            for (qsizetype kept = 0; border < size && kept <= kRecent; ++border)
                kept += !removed(piece[static_cast<std::size_t>(border)].unicode());
            m_joined = m_recent;
            m_joined.append(piece.data(), border);
            m_terrain = mayHoldTerrainWord(m_joined.constData(), m_joined.size()) ||
                        mayHoldTerrainWord(piece.data(), size);
        }
        keepRecent(piece);
    }

    QString finish() override {
        QString stand(1, QChar(u'\u3000'));
        if (m_terrain)
            stand += u"SEA,";
        if (continuesRaw(m_recent.constData(), m_recent.size()))
            stand += u"&+";
        return stand;
    }

private:
    // As many characters as the longest terrain word.
    static constexpr qsizetype kRecent = 8;

    // Keeps the last kRecent characters that the pipeline does not remove.
    void keepRecent(std::span<const QChar> text) {
        std::array<QChar, kRecent> last; // backwards
        qsizetype found = 0;
        for (auto i = static_cast<qsizetype>(text.size()); i > 0 && found < kRecent; --i) {
            if (!removed(text[static_cast<std::size_t>(i - 1)].unicode()))
                last[static_cast<std::size_t>(found++)] = text[static_cast<std::size_t>(i - 1)];
        }
        m_recent = m_recent.right(kRecent - found);
        for (qsizetype i = found; i > 0; --i)
            m_recent += last[static_cast<std::size_t>(i - 1)];
    }

    bool m_terrain = false;
    QString m_recent;
    QString m_joined;
};

// Copies into `target`, reusing its buffer: a file of a million key lines then
// allocates nothing per line.
Q_ALWAYS_INLINE void assign(QString& target, QStringView value) {
    // The same key usually comes with a value of the same length.
    if (target.size() != value.size() || !target.isDetached())
        target.resize(value.size());
    QChar* const to = target.data();
    for (qsizetype i = 0; i < value.size(); ++i)
        to[i] = value[i];
}

// The opening can be as large as the file, tens of megabytes written once, line by
// line: room for all of it at once, in large pages where the system offers them, so
// that it is faulted in a page per 2 MiB instead of one per 4 KiB (a fifth of the
// reading). Only where untouched room costs nothing; elsewhere the text grows as it goes.
void prepareOpening(QString& text, const QString& path) {
    if (!memory::untouchedRoomIsFree())
        return;
    // About a character a byte; lines ended by a lone CR may outgrow it, and the
    // text then grows as it would have.
    const qint64 size = QFileInfo(path).size();
    if (size < (qint64(4) << 20) || size > kMaxTextFileSize)
        return;
    text.reserve(static_cast<qsizetype>(size) + 2);
    memory::preferLargePages(text.data(),
                             static_cast<std::size_t>(text.capacity()) * sizeof(QChar));
}

// Appends a line of the opening and its CR LF with one resize: the opening can be
// as large as the file, millions of lines, each a call into the string's growth.
void appendLine(QString& text, QStringView line) {
    const qsizetype from = text.size();
    const qsizetype size = line.size();
    text.resize(from + size + 2);
    QChar* const to = text.data() + from;
    std::memcpy(to, line.data(), static_cast<std::size_t>(size) * sizeof(QChar));
    to[size] = u'\r';
    to[size + 1] = u'\n';
}

enum class Key {
    none,
    title,
    startYear,
    startMonth,
    zenkoku,
    daimyouke,
    shiro,
    bushou,
    bc,
    scenarioVer,
    daimyouBlock,
    shiroBlock,
    bushouBlock,
    openingBlock,
    eventBlock,
};

struct KeyName {
    QStringView text;
    Key key;
};

constexpr KeyName kKeys[] = {
    {u"Title", Key::title},
    {u"StartYear", Key::startYear},
    {u"StartMonth", Key::startMonth},
    {u"ZENKOKU", Key::zenkoku},
    {u"DAIMYOUKE", Key::daimyouke},
    {u"SHIRO", Key::shiro},
    {u"BUSHOU", Key::bushou},
    {u"BC", Key::bc},
    {u"ScenarioVer", Key::scenarioVer},
    {u"Daimyou {", Key::daimyouBlock},
    {u"Shiro {", Key::shiroBlock},
    {u"Bushou {", Key::bushouBlock},
    {u"Opening {", Key::openingBlock},
    {u"ConditionalEvent {", Key::eventBlock},
};

// Where a text of `size` characters from `first` to `last` is looked up: no two
// keys share a place, so one comparison tells a key from any other text.
constexpr std::size_t keyPlace(qsizetype size, char16_t first, char16_t last) {
    return static_cast<std::size_t>(size + 2 * first + last) % 32;
}

constexpr qsizetype kLongestKey = [] {
    qsizetype longest = 0;
    for (const KeyName& k : kKeys)
        longest = std::max(longest, k.text.size());
    return longest;
}();

// The index in kKeys of the key at each place, or -1.
constexpr std::optional<std::array<qint8, 32>> keyPlaces() {
    std::array<qint8, 32> at{};
    at.fill(-1);
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        const QStringView text = kKeys[i].text;
        qint8& place = at[keyPlace(text.size(), text.front().unicode(), text.back().unicode())];
        if (place >= 0)
            return std::nullopt;
        place = static_cast<qint8>(i);
    }
    return at;
}
static_assert(keyPlaces().has_value(), "two keys share a place: change keyPlace");
constexpr std::array<qint8, 32> kKeyAt = *keyPlaces();

// The one key that `text` can be, by its place, or -1.
Q_ALWAYS_INLINE int keyCandidate(QStringView text) {
    if (text.size() < 2 || text.size() > kLongestKey)
        return -1;
    const int at = kKeyAt[keyPlace(text.size(), text.front().unicode(), text.back().unicode())];
    return at >= 0 && kKeys[at].text.size() == text.size() ? at : -1;
}

Key keyOf(QStringView text) {
    const int at = keyCandidate(text);
    return at >= 0 && std::equal(text.begin(), text.end(), kKeys[at].text.begin()) ? kKeys[at].key
                                                                                   : Key::none;
}

#if defined(NUBERAN_SSE2)
// The keys in 16 characters each, padded with zeros, to be compared all at once.
struct alignas(16) PaddedKey {
    char16_t text[16] = {};
};
constexpr std::array<PaddedKey, std::size(kKeys)> kPaddedKeys = [] {
    std::array<PaddedKey, std::size(kKeys)> padded{};
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        const QStringView text = kKeys[i].text;
        for (qsizetype k = 0; k < std::min<qsizetype>(text.size(), 16); ++k)
            padded[i].text[k] = text[k].unicode();
    }
    return padded;
}();

// The key at the start of a line whose first 16 characters are `low` and `high`,
// given its length: the first separator or spaces end it.
Q_ALWAYS_INLINE Key keyAtStart(__m128i low, __m128i high, QStringView text) {
    const int at = keyCandidate(text);
    if (at < 0 || text.size() > 16)
        return Key::none;
    const auto* key =
        reinterpret_cast<const __m128i*>(kPaddedKeys[static_cast<std::size_t>(at)].text);
    const auto same = static_cast<quint32>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(low, _mm_load_si128(key)),
                                          _mm_cmpeq_epi16(high, _mm_load_si128(key + 1)))));
    const quint32 wanted = (quint32(1) << text.size()) - 1;
    return (same & wanted) == wanted ? kKeys[at].key : Key::none;
}
#endif

// Keys that open a block: the line changes which blocks count.
constexpr bool opensBlock(Key key) {
    return key == Key::daimyouBlock || key == Key::shiroBlock || key == Key::bushouBlock ||
           key == Key::openingBlock || key == Key::eventBlock;
}

struct ReaderState {
    bool inDaimyouBlock = false;
    bool inShiroBlock = false;
    bool inBushouBlock = false;
    bool inOpeningBlock = false;
    bool eventSeen = false;
    bool terrainFound = false;
    // Wider than the game's own counters, so that no file can make them wrap.
    qint64 daimyouCount = 0;
    qint64 shiroCount = 0;
    qint64 bushouCount = 0;
    QString openingText;
    QString bcPrefix = QStringLiteral("B.C.");
};

// Copies at most 16 characters as two overlapping copies of a fixed size, instead
// of a call per short value.
Q_ALWAYS_INLINE void copyShort(QChar* to, const QChar* from, qsizetype size) {
    const auto twice = [&]<std::size_t kChars>() {
        char head[kChars * sizeof(QChar)];
        char tail[kChars * sizeof(QChar)];
        std::memcpy(head, from, sizeof head);
        std::memcpy(tail, from + size - kChars, sizeof tail);
        std::memcpy(to, head, sizeof head);
        std::memcpy(to + size - kChars, tail, sizeof tail);
    };
    if (size >= 8)
        twice.operator()<8>();
    else if (size >= 4)
        twice.operator()<4>();
    else if (size >= 2)
        twice.operator()<2>();
    else if (size == 1)
        *to = *from;
}

// One field's value from the key lines. A short line's value is kept as the line's
// first 16 characters and where in them it lies: two fixed stores a line, and a
// string only once the record is written.
struct PendingValue {
    enum class State : quint8 { unset, inLine, inText };
    alignas(16) std::array<char16_t, 16> line{};
    quint8 from = 0;
    quint8 size = 0;
    State state = State::unset;
    QString text; // any other value

    QString value() const {
        if (state == State::inText)
            return text;
        return QString(reinterpret_cast<const QChar*>(line.data()) + from, size);
    }
};

// Values of the key lines, written to the record once instead of at every line:
// a later line overwrites an earlier one, and a "StartMonth" appends, so a file
// of many key lines would otherwise copy a whole field per line.
struct PendingFields {
    // The fields where the last line wins.
    static constexpr FieldKey kKeys[] = {txtMain(0), txtMain(3), txtMain(5), txtMain(6),
                                         txtMain(7)};
    std::array<PendingValue, std::size(kKeys)> values;
    // The start, which "StartYear" sets and "StartMonth" appends to: a buffer whose
    // size is its room, grown by doubling, and the part of it in use.
    QString start;
    QChar* startData = nullptr;
    qsizetype startSize = 0;
    bool startSet = false;
    std::optional<bool> oldIsNone; // "ScenarioVer" seen: greater than 4

    // Where in `values` the key's field is, or -1.
    static constexpr int slotOf(Key key) {
        switch (key) {
        case Key::title:
            return 0;
        case Key::zenkoku:
            return 1;
        case Key::daimyouke:
            return 2;
        case Key::shiro:
            return 3;
        case Key::bushou:
            return 4;
        default:
            return -1;
        }
    }

    void setText(int slot, QStringView value) {
        PendingValue& to = values[static_cast<std::size_t>(slot)];
        to.state = PendingValue::State::inText;
        assign(to.text, value);
    }

#if defined(NUBERAN_SSE2)
    // The value at `from` of a short line whose first 16 characters are `low` and `high`.
    Q_ALWAYS_INLINE void setInLine(int slot, __m128i low, __m128i high, int from, int size) {
        PendingValue& to = values[static_cast<std::size_t>(slot)];
        auto* const line = reinterpret_cast<__m128i*>(to.line.data());
        _mm_store_si128(line, low);
        _mm_store_si128(line + 1, high);
        to.from = static_cast<quint8>(from);
        to.size = static_cast<quint8>(size);
        to.state = PendingValue::State::inLine;
    }
#endif

    // Appends `value` and `unit` to the start where its room suffices, or false.
    Q_ALWAYS_INLINE bool appendInRoom(QStringView value, QChar unit) {
        if (startSize + value.size() + 1 > start.size())
            return false;
        QChar* const to = startData + startSize;
        if (value.size() <= 16)
            copyShort(to, value.data(), value.size());
        else
            std::copy(value.begin(), value.end(), to);
        to[value.size()] = unit;
        startSize += value.size() + 1;
        return true;
    }

    void appendToStart(QStringView value, QChar unit) {
        if (appendInRoom(value, unit))
            return;
        start.resize(std::max(startSize + value.size() + 1, 2 * start.size()));
        startData = start.data();
        appendInRoom(value, unit);
    }

    // "StartYear": the start begins anew.
    void setStart(QStringView value, QChar unit) {
        startSet = true;
        startSize = 0;
        appendToStart(value, unit);
    }

    // "StartMonth": a start not yet set begins as the record's.
    void extendStart(const IntroRecord& record, QStringView value, QChar unit) {
        if (!startSet) {
            const QString current = record.value(txtMain(4));
            startSet = true;
            startSize = 0;
            start.resize(std::max(current.size(), start.size()));
            startData = start.data();
            std::copy(current.begin(), current.end(), startData);
            startSize = current.size();
        }
        appendToStart(value, unit);
    }

    void writeTo(IntroRecord& record) {
        for (std::size_t i = 0; i < std::size(kKeys); ++i) {
            if (values[i].state != PendingValue::State::unset)
                record.setValue(kKeys[i], values[i].value());
            values[i].state = PendingValue::State::unset;
        }
        if (startSet) {
            start.truncate(startSize);
            record.setValue(txtMain(4), start);
            start = QString();
            startData = nullptr;
            startSize = 0;
            startSet = false;
        }
        if (oldIsNone)
            record.setValue(cboMain(4), (*oldIsNone ? kMarkNone : kMarkBest).toString());
        oldIsNone.reset();
    }
};

// What a key line does with its value, the text between its first two separators.
Q_ALWAYS_INLINE void takeValue(Key key, QStringView value, PendingFields& pending,
                               const IntroRecord& record, ReaderState& st) {
    switch (key) {
    case Key::title:
        pending.setText(PendingFields::slotOf(key), trimSpaces(value));
        break;
    case Key::zenkoku:
    case Key::daimyouke:
    case Key::shiro:
    case Key::bushou:
        pending.setText(PendingFields::slotOf(key), value);
        break;
    case Key::startYear:
        pending.setStart(value, QChar(u'年'));
        break;
    case Key::startMonth:
        pending.extendStart(record, value, QChar(u'月'));
        break;
    case Key::bc:
        assign(st.bcPrefix, value);
        break;
    case Key::scenarioVer:
        pending.oldIsNone = leadingNumber(value) > 4.0;
        break;
    default:
        break;
    }
}

struct QuickKey {
    Key key = Key::none;
    QStringView value;
};

// A short line that starts with a key's letter, told from its raw text: without a
// TAB or a quote it is the processed line but for ":" turned ",", which neither key
// nor value holds. Nothing for a line the pipeline must see: no separator, a block
// opened, a continuation, a terrain word. `span` has 16 characters readable, and
// after its blanks a key's letter, as quickReadableLine found.
Q_ALWAYS_INLINE std::optional<QuickKey> quickKeyLine(std::span<const QChar> span,
                                                     bool findTerrain) {
#if defined(NUBERAN_SSE2)
    const QChar* const line = span.data();
    const auto size = static_cast<qsizetype>(span.size());
    if (size > 16 || line[size - 1] == u'+')
        return std::nullopt;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 8));
    const auto is = [](__m128i v, char16_t c) {
        return _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(c)));
    };
    const quint32 inLine = (quint32(1) << size) - 1;
    const auto mask = [&](auto found) {
        return static_cast<quint32>(_mm_movemask_epi8(_mm_packs_epi16(found(low), found(high)))) &
               inLine;
    };
    if (mask([&](__m128i v) { return _mm_or_si128(is(v, u'\t'), is(v, u'"')); }) != 0)
        return std::nullopt;
    const quint32 spaces = mask([&](__m128i v) { return is(v, u' '); });
    const quint32 separators =
        mask([&](__m128i v) { return _mm_or_si128(is(v, u':'), is(v, u',')); });
    if (separators == 0)
        return std::nullopt;
    for (quint32 m = findTerrain ? separators : 0; m != 0; m &= m - 1) {
        const int at = std::countr_zero(m);
        if (at > 0 && terrainLetter(line[at - 1].unicode()) && terrainWordBefore(line, at))
            return std::nullopt;
    }
    // The key is the first field without the spaces around it; its first letter
    // stands before the first separator.
    const int comma = std::countr_zero(separators);
    const int first = std::countr_one(spaces);
    const int end = 32 - std::countl_zero(~spaces & ((quint32(1) << comma) - 1));
    const Key key = first == 0 ? keyAtStart(low, high, QStringView(line, end))
                               : keyOf(QStringView(line + first, end - first));
    if (opensBlock(key))
        return std::nullopt;
    const quint32 later = separators & (separators - 1);
    const qsizetype valueEnd = later != 0 ? std::countr_zero(later) : size;
    return QuickKey{key, QStringView(line + comma + 1, valueEnd - comma - 1)};
#else
    Q_UNUSED(span);
    Q_UNUSED(findTerrain);
    return std::nullopt;
#endif
}

// Where a key line's value goes.
struct KeyTarget {
    PendingFields& pending;
    const IntroRecord& record;
    ReaderState& st;
};

#if defined(NUBERAN_SSE2)
// The keys a short line without blanks can start with (a block's opener holds a
// space), each at a place of its own by its length and first letter, padded with
// zeros to 16 letters to be compared with the line's first 16 characters at once.
struct alignas(16) PlainKey {
    std::array<char, 16> text{}; // ASCII, as every key
    int size = -1;               // no key here: no length matches
    Key key = Key::none;
    int slot = -1; // its place in PendingFields::values, if any
};

constexpr std::size_t plainKeyPlace(int size, char16_t first) {
    return static_cast<std::size_t>(6 * size + first) % 16;
}

constexpr std::optional<std::array<PlainKey, 16>> plainKeys() {
    std::array<PlainKey, 16> at{};
    for (const KeyName& k : kKeys) {
        if (opensBlock(k.key))
            continue;
        const auto size = static_cast<int>(k.text.size());
        PlainKey& place = at[plainKeyPlace(size, k.text.front().unicode())];
        // The key's last letter stands before the line's first separator: no key may
        // end as a terrain word does, or that separator would need a look too.
        if (place.size >= 0 || size > 16 || !terrainWordEndingIn(k.text.back().unicode()).empty())
            return std::nullopt;
        for (int i = 0; i < size; ++i)
            place.text[static_cast<std::size_t>(i)] = static_cast<char>(k.text[i].unicode());
        place.size = size;
        place.key = k.key;
        place.slot = PendingFields::slotOf(k.key);
    }
    return at;
}
static_assert(plainKeys().has_value(), "two keys share a place: change plainKeyPlace");
constexpr std::array<PlainKey, 16> kPlainKeys = *plainKeys();
#endif

// A short key line that takeKeyLine leaves, or false for the pipeline to
// process. Out of line, as the values other than the last-wins ones, so that the
// common path needs few registers.
Q_NEVER_INLINE bool takeOtherKeyLine(std::span<const QChar> line, bool findTerrain,
                                     const KeyTarget& to) {
    const std::optional<QuickKey> quick = quickKeyLine(line, findTerrain);
    if (!quick)
        return false;
    // Titles inside or after the events belong to event texts.
    if (quick->key != Key::none && !(quick->key == Key::title && to.st.eventSeen))
        takeValue(quick->key, quick->value, to.pending, to.record, to.st);
    return true;
}

#if defined(NUBERAN_SSE2)
// The value of a key other than the last-wins ones, out of line for the same reason.
Q_NEVER_INLINE bool takeOtherValue(Key key, QStringView value, const KeyTarget& to) {
    takeValue(key, value, to.pending, to.record, to.st);
    return true;
}
#endif

// A short key line taken from its raw text, or false for the pipeline to process.
// Inside the reader's loop: all but the common case goes out of line, so that the
// loop stays small.
#if defined(NUBERAN_SSE2)
// The common one has no blanks, so its key stands at its start and needs no
// trimming, and its value is the characters already loaded. One look at its 16
// characters finds its separators, one comparison in the same registers its key.
// Blanks, no separator, no key, a continuation or more fields while a terrain word
// is looked for go the general way.
Q_ALWAYS_INLINE bool takeKeyLine(std::span<const QChar> span, bool findTerrain,
                                 const KeyTarget& to) {
    const QChar* const line = span.data();
    const auto size = static_cast<qsizetype>(span.size());
    if (size > 16 || line[size - 1] == u'+')
        return takeOtherKeyLine(span, findTerrain, to);
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 8));
    // The 16 characters as bytes, each above U+00FF as 0xFF or 0x00: the ASCII
    // characters looked for and the letters of a key stay what they were.
    const __m128i bytes = _mm_packus_epi16(low, high);
    const auto is = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    const auto mask = [](__m128i found) { return static_cast<quint32>(_mm_movemask_epi8(found)); };
    const quint32 inLine = (quint32(1) << size) - 1;
    // A space or a quote is the one character that is a quote once its bit 1 is set.
    const quint32 blanks = mask(_mm_or_si128(
        is('\t'), _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(2)), _mm_set1_epi8('"'))));
    const quint32 separators = mask(_mm_or_si128(is(':'), is(','))) & inLine;
    if ((blanks & inLine) != 0 || separators == 0)
        return takeOtherKeyLine(span, findTerrain, to);
    const int comma = std::countr_zero(separators);
    const PlainKey& key = kPlainKeys[plainKeyPlace(comma, line[0].unicode())];
    const quint32 same = mask(
        _mm_cmpeq_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(key.text.data()))));
    const quint32 inKey = (quint32(1) << comma) - 1;
    if (key.size != comma || (same & inKey) != inKey)
        return takeOtherKeyLine(span, findTerrain, to);
    // A later separator may end a terrain word, while one is looked for.
    const quint32 later = separators & (separators - 1);
    if (findTerrain && later != 0)
        return takeOtherKeyLine(span, findTerrain, to);
    // Titles inside or after the events belong to event texts.
    if (key.key == Key::title && to.st.eventSeen)
        return true;
    const int from = comma + 1;
    const int valueSize = (later != 0 ? std::countr_zero(later) : static_cast<int>(size)) - from;
    if (key.slot >= 0) {
        to.pending.setInLine(key.slot, low, high, from, valueSize);
        return true;
    }
    // "StartMonth" appends at every line.
    const QStringView value(line + from, valueSize);
    if (key.key == Key::startMonth && to.pending.startSet &&
        to.pending.appendInRoom(value, QChar(u'月')))
        return true;
    return takeOtherValue(key.key, value, to);
}
#else
Q_ALWAYS_INLINE bool takeKeyLine(std::span<const QChar> line, bool findTerrain,
                                 const KeyTarget& to) {
    return takeOtherKeyLine(line, findTerrain, to);
}
#endif

QString missingValue(const QString& path, qsizetype lineNumber, QStringView key) {
    return QStringLiteral("シナリオファイル「%1」の %2 行目: "
                          "「%3」の後に値がありません（「:」か「,」で区切って値を書きます）。")
        .arg(displayPath(path))
        .arg(lineNumber)
        .arg(key);
}

QString startTooLong(const QString& path, QStringView bcPrefix, qsizetype growth) {
    const QStringView shown = bcPrefix.first(std::min<qsizetype>(bcPrefix.size(), 20));
    return QStringLiteral(
               "シナリオファイル「%1」: 開始年月（start）の「-」を BC の値「%2%3」に"
               "置き換えると %4 文字増え、上限の %5 文字を超えるため読み込みを中止しました。")
        .arg(displayPath(path), shown,
             shown.size() < bcPrefix.size() ? QStringLiteral("…") : QString())
        .arg(growth)
        .arg(kMaxGrowth);
}

} // namespace

QString formatUpdateDate(const QDate& date) {
    return QStringLiteral("%1年%2月%3日")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month())
        .arg(date.day());
}

double leadingNumber(QStringView text) {
    // The digits are normalised before conversion: at most kKept significant ones,
    // then one "1" standing for any non-zero digits cut off, which keeps the
    // rounding exact (a double needs fewer than 770). A value of any length thus
    // costs a small fixed buffer, and the scale of the number is known even when
    // it lies beyond a double's range.
    constexpr std::size_t kKept = 800;
    constexpr qint64 kExponentCap = qint64(1) << 40;
    qsizetype i = 0;
    const auto peek = [&]() -> char16_t {
        while (i < text.size() && text[i] == u' ')
            ++i;
        return i < text.size() ? text[i].unicode() : u'\0';
    };
    const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };

    std::string digits;
    bool cutNonZero = false;
    qint64 scale = 0; // value = digits × 10^scale
    qsizetype mantissaDigits = 0;
    const auto takeDigit = [&](char16_t c, bool fraction) {
        ++mantissaDigits;
        if (digits.empty() && c == u'0') {
            scale -= fraction; // a leading zero counts only after the point
            return;
        }
        if (digits.size() < kKept) {
            digits.push_back(static_cast<char>(c));
            scale -= fraction;
        } else {
            cutNonZero = cutNonZero || c != u'0';
            scale += !fraction;
        }
    };

    bool negative = false;
    if (const char16_t c = peek(); c == u'+' || c == u'-') {
        negative = c == u'-';
        ++i;
    }
    while (isDigit(peek()))
        takeDigit(text[i++].unicode(), false);
    if (peek() == u'.') {
        ++i;
        while (isDigit(peek()))
            takeDigit(text[i++].unicode(), true);
    }
    if (mantissaDigits == 0)
        return 0.0;
    if (const char16_t e = peek(); e == u'e' || e == u'E') {
        const qsizetype exponentAt = ++i;
        bool negativeExponent = false;
        if (const char16_t c = peek(); c == u'+' || c == u'-') {
            negativeExponent = c == u'-';
            ++i;
        }
        qint64 exponent = 0;
        bool any = false;
        while (isDigit(peek())) {
            exponent = std::min(kExponentCap, exponent * 10 + (text[i++].unicode() - u'0'));
            any = true;
        }
        if (any)
            scale += negativeExponent ? -exponent : exponent;
        else
            i = exponentAt; // "3e" is 3
    }
    if (digits.empty())
        return negative ? -0.0 : 0.0;
    if (cutNonZero) {
        digits.push_back('1');
        --scale;
    }
    // Order of magnitude: the number lies in [10^magnitude, 10^(magnitude + 1)).
    const qint64 magnitude = scale + static_cast<qint64>(digits.size()) - 1;
    double value = 0.0;
    if (magnitude > 400) {
        value = std::numeric_limits<double>::infinity();
    } else if (magnitude < -400) {
        value = 0.0;
    } else {
        digits += 'e';
        digits += std::to_string(scale);
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        Q_UNUSED(ptr);
        if (ec == std::errc::result_out_of_range)
            value = magnitude >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

namespace {

// Every outcome after the file was opened tells how its bytes read, which may explain it.
Status withWarnings(Status status, const LineReader& reader) {
    status.addWarnings(reader.warnings());
    return status;
}

// The test of each line the reader offers runs in its tightest loop and must be
// inlined there; GCC's estimate of the load's size can decide against it (a larger
// Status once did, at a third more time for files of short lines). GCC and Clang
// take the attribute on a lambda.
#if defined(__GNUC__)
#define NUBERAN_INLINE_LAMBDA __attribute__((always_inline))
#else
#define NUBERAN_INLINE_LAMBDA
#endif

template <bool kQuick> Status loadScenario(IntroRecord& record, const QString& path) {
    record.setValue(lblPath(), path);
    record.setValue(txtMain(5), QString());
    record.setValue(txtMain(6), QString());
    record.setValue(txtMain(7), QString());
    ReaderState st;
    record.setValue(cboMain(4), kMarkNone.toString());

    LineReader reader(path);
    if (Status opened = reader.open(); !opened)
        return opened;

    PendingFields pending;
    const auto fail = [&](const QString& message) {
        // What earlier lines set stays set, as if each had been written at once.
        pending.writeTo(record);
        return withWarnings(Status::failure(message), reader);
    };
    // Record lines taken inside the reader, not yet added to the open blocks' counts:
    // added before a line can open or close a block.
    qint64 records = 0;
    const auto countRecords = [&] {
        if (records == 0)
            return;
        st.daimyouCount += st.inDaimyouBlock ? records : 0;
        st.shiroCount += st.inShiroBlock ? records : 0;
        st.bushouCount += st.inBushouBlock ? records : 0;
        records = 0;
    };
    const KeyTarget keyTarget{pending, record, st};
    // Outside the opening a line past a length is read as its start and pieces.
    LongLineFacts longLines;
    // Whether the line now returned was looked at by quickLine already.
    bool looked = false;
    const auto next = [&] {
        if (!kQuick || st.inOpeningBlock)
            return reader.readLineForEdit();
        looked = false;
        // Most lines end here, told from their raw text while the reader runs on.
        return reader.readLineForEdit(
            &longLines,
            [&, findTerrain = !st.terrainFound](std::span<const QChar> line) NUBERAN_INLINE_LAMBDA {
                switch (quickReadableLine(line, findTerrain)) {
                case Quick::record:
                    ++records;
                    return true;
                case Quick::skip:
                case Quick::continued:
                    return true;
                case Quick::key:
                    // Short key lines are common enough to skip the pipeline too.
                    if (takeKeyLine(line, findTerrain, keyTarget)) {
                        ++records;
                        return true;
                    }
                    break;
                case Quick::full:
                    break;
                }
                looked = true;
                return false;
            });
    };
    while (const std::optional<std::span<QChar>> line = next()) {
        countRecords();
        std::span<QChar> work = *line;
        bool partial = false;
        bool rawTerrain = false;
        bool rawContinues = false;
        if (kQuick && !st.inOpeningBlock) {
            const Quick quick = looked ? Quick::full : quickLine(*line, !st.terrainFound);
            if (quick == Quick::skip)
                continue;
            if (quick != Quick::full) {
                if (quick == Quick::record) {
                    st.daimyouCount += st.inDaimyouBlock;
                    st.shiroCount += st.inShiroBlock;
                    st.bushouCount += st.inBushouBlock;
                }
                continue;
            }
            // Outside the opening a line needs the pipeline only as far as its value
            // reaches; the rest, which can be as long as the file, is searched raw.
            // Shorter lines cost less processed whole than searched twice.
            const auto size = static_cast<qsizetype>(line->size());
            const qsizetype reach =
                size > kLongLine ? throughSecondSeparator(line->data(), size) : size;
            if (reach < size) {
                partial = true;
                work = line->first(static_cast<std::size_t>(reach));
                rawTerrain = !st.terrainFound && mayHoldTerrainWord(line->data(), size);
                rawContinues = continuesRaw(line->data(), size);
            }
        }
        const ProcessedLine processed = processLine(work, !st.terrainFound && !partial);
        const QStringView p(line->data(), processed.size);
        const QStringView trimmed = trimSpaces(p);
        if (trimmed.isEmpty() || (trimmed.size() >= 2 && trimmed[0] == u'/' && trimmed[1] == u'/'))
            continue;

        if (processed.terrain || rawTerrain)
            st.terrainFound = true;

        const qsizetype firstComma = processed.firstComma;
        const QStringView firstField = firstComma < 0 ? p : p.first(firstComma);

        // The block end comes before counting and collecting, so "}" is never a record.
        if (firstField.size() == 1 && firstField[0] == u'}')
            st.inDaimyouBlock = st.inShiroBlock = st.inBushouBlock = st.inOpeningBlock = false;

        // A line ending in "&+" continues on the next one: the record counts once, at its end.
        const bool continues =
            partial ? rawContinues
                    : p.size() >= 2 && p[p.size() - 2] == u'&' && p[p.size() - 1] == u'+';
        if (!continues) {
            st.daimyouCount += st.inDaimyouBlock;
            st.shiroCount += st.inShiroBlock;
            st.bushouCount += st.inBushouBlock;
        }
        if (st.inOpeningBlock) {
            appendLine(st.openingText, trimmed);
        }

        const QStringView keyText = trimSpaces(firstField);
        const Key key = keyText.isEmpty() ? Key::none : keyOf(keyText);
        switch (key) {
        case Key::none:
            continue;
        case Key::daimyouBlock:
            st.inDaimyouBlock = true;
            continue;
        case Key::shiroBlock:
            st.inShiroBlock = true;
            continue;
        case Key::bushouBlock:
            st.inBushouBlock = true;
            continue;
        case Key::openingBlock:
            st.inOpeningBlock = true;
            if (st.openingText.isEmpty())
                prepareOpening(st.openingText, path);
            continue;
        case Key::eventBlock:
            st.eventSeen = true;
            continue;
        default:
            break;
        }
        // Titles inside or after the events belong to event texts, not the scenario.
        if (key == Key::title && st.eventSeen)
            continue;
        if (firstComma < 0)
            return fail(missingValue(path, reader.lineNumber(), keyText));
        const qsizetype valueEnd = processed.secondComma < 0 ? p.size() : processed.secondComma;
        const QStringView value = p.sliced(firstComma + 1, valueEnd - firstComma - 1);

        takeValue(key, value, pending, record, st);
    }
    countRecords();
    if (Status read = reader.status(); !read)
        return fail(read.message());
    pending.writeTo(record);

    record.setValue(txtMain(8), QString::number(st.daimyouCount));
    record.setValue(txtMain(9), QString::number(st.shiroCount));
    record.setValue(txtMain(10), QString::number(st.bushouCount));
    record.setValue(txtMain(12), st.openingText);
    record.setValue(txtMain(2), formatUpdateDate(reader.lastModified().date()));
    record.setValue(cboMain(2), (st.terrainFound ? kMarkBest : kMarkGood).toString());
    record.setValue(cboMain(3), (st.terrainFound ? kMarkGood : kMarkBest).toString());

    // Every "-" becomes the BC value: counted first, so that a file of dashes under
    // a long value fails here instead of building a text of gigabytes.
    if (QString start = record.value(txtMain(4)); start.contains(u'-')) {
        const qsizetype growth = start.count(u'-') * (st.bcPrefix.size() - 1);
        if (growth > kMaxGrowth)
            return withWarnings(Status::failure(startTooLong(path, st.bcPrefix, growth)), reader);
        record.setValue(txtMain(4), start.replace(u'-', st.bcPrefix));
    }
    const struct {
        FieldKey key;
        QStringView fallback;
    } unitWords[] = {{txtMain(5), u"大名"}, {txtMain(6), u"城"}, {txtMain(7), u"武将"}};
    for (const auto& [key, fallback] : unitWords) {
        if (record.value(key).isEmpty())
            record.setValue(key, fallback.toString());
    }
    return withWarnings(Status::success(), reader);
}

} // namespace

Status LoadScenario(IntroRecord& record, const QString& path) {
    return loadScenario<true>(record, path);
}

namespace reference {

Status LoadScenario(IntroRecord& record, const QString& path) {
    return loadScenario<false>(record, path);
}

} // namespace reference

} // namespace nuberan
