#include "core/scenario.h"

#include "core/cp932.h"
#include "core/limits.h"
#include "core/linereader.h"
#include "core/number.h"
#include "core/pathcount.h"
#include "core/paths.h"
#include "core/tuning.h"
#include "kernels/kernels.h"
#include "platform/memory.h"

#include <QDate>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace nuberan {

namespace {

// The rules of a line, each written once. Every one of them reads the raw line, as
// it came from the file, and passes over what the line pipeline removes (TABs and
// double quotes; ":" only becomes ","), so that it gives the same answer on the
// raw line and on the processed one.

constexpr bool removed(char16_t u) {
    return u == u'\t' || u == u'"';
}

constexpr bool separator(char16_t u) {
    return u == u',' || u == u':';
}

const char16_t* units(const QChar* p) {
    return reinterpret_cast<const char16_t*>(p);
}

QStringView trimSpaces(QStringView s) {
    // Only U+0020: the ideographic space is part of the text, as everywhere else.
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin] == u' ')
        ++begin;
    while (end > begin && s[end - 1] == u' ')
        --end;
    return s.sliced(begin, end - begin);
}

// Where the trimmed processed line begins: past spaces and what the pipeline removes.
qsizetype firstKept(const QChar* line, qsizetype size) {
    qsizetype first = 0;
    while (first < size && (removed(line[first].unicode()) || line[first] == u' '))
        ++first;
    return first;
}

// A blank or a comment line, skipped entirely; `first` is firstKept's.
bool skipped(const QChar* line, qsizetype size, qsizetype first) {
    if (first == size)
        return true;
    if (line[first] != u'/')
        return false;
    qsizetype next = first + 1;
    while (next < size && removed(line[next].unicode()))
        ++next;
    return next < size && line[next] == u'/';
}

// The character before `i` that the pipeline keeps, with `i` moved onto it; 0 when
// there is none. The rules that look backwards read the processed line this way.
Q_ALWAYS_INLINE char16_t keptBefore(const QChar* line, qsizetype& i) {
    while (i > 0 && removed(line[i - 1].unicode()))
        --i;
    return i > 0 ? line[--i].unicode() : u'\0';
}

// Whether "SEA,", "NARROW," or "MOUNTAIN," ends with the separator at `at`. Each word
// ends in a letter of its own, so one look tells which to compare.
bool terrainWordEndsAt(const QChar* line, qsizetype at) {
    using namespace std::string_view_literals;
    qsizetype i = at;
    const char16_t last = keptBefore(line, i);
    const std::u16string_view word = last == u'A'   ? u"SEA"sv
                                     : last == u'W' ? u"NARROW"sv
                                     : last == u'N' ? u"MOUNTAIN"sv
                                                    : std::u16string_view();
    if (word.empty())
        return false;
    for (auto letter = word.rbegin() + 1; letter != word.rend(); ++letter) {
        if (keptBefore(line, i) != *letter)
            return false;
    }
    return true;
}

// terrainWordEndsAt, first told from the character before `at`: most separators
// follow one that no word ends in, nor one the pipeline removes.
bool terrainWordAt(const QChar* line, qsizetype at) {
    const char16_t before = at > 0 ? line[at - 1].unicode() : u'\0';
    return (before == u'A' || before == u'W' || before == u'N' || removed(before)) &&
           terrainWordEndsAt(line, at);
}

// With `kSixteenReadable` as for classify.
template <bool kSixteenReadable = false>
Q_ALWAYS_INLINE bool holdsTerrainWord(const QChar* line, qsizetype size) {
    const auto wordAtSeparator = [&](qsizetype from, std::uint32_t inLine) {
        for (std::uint32_t m = kernels::mask16<u',', u':'>(units(line + from)) & inLine; m != 0;
             m &= m - 1) {
            if (terrainWordAt(line, from + std::countr_zero(m)))
                return true;
        }
        return false;
    };
    // Every word has an "A", which most records, of digits and Japanese, lack.
    if (kSixteenReadable && size <= 16) {
        const std::uint32_t inLine = (std::uint32_t(1) << size) - 1;
        return (kernels::mask16<u'A'>(units(line)) & inLine) != 0 && wordAtSeparator(0, inLine);
    }
    if (const auto n = static_cast<std::size_t>(size);
        kernels::findFirst(units(line), n, u'A') == n)
        return false;
    qsizetype from = 0;
    for (; size - from >= 16; from += 16) {
        NUBERAN_PATH("scenario.terrain.block");
        if (wordAtSeparator(from, 0xFFFF))
            return true;
    }
    for (; from < size; ++from) {
        if (separator(line[from].unicode()) && terrainWordAt(line, from))
            return true;
    }
    return false;
}

// A line whose processed form ends in "&+" continues on the next one. Inlined for
// its first test, which settles most lines: only one ending in "+" or in what the
// pipeline removes can continue.
Q_ALWAYS_INLINE bool continues(const QChar* line, qsizetype size) {
    if (const char16_t last = size > 0 ? line[size - 1].unicode() : u'\0';
        last != u'+' && !removed(last))
        return false;
    qsizetype i = size;
    return keptBefore(line, i) == u'+' && keptBefore(line, i) == u'&';
}

struct ReaderState {
    bool inDaimyouBlock = false;
    bool inShiroBlock = false;
    bool inBushouBlock = false;
    bool inOpeningBlock = false;
    bool eventSeen = false;
    bool terrainFound = false;
    bool keySeen = false; // any key of the key table, so that the file is a scenario
    // Wider than the game's own counters, so that no file can make them wrap.
    qint64 daimyouCount = 0;
    qint64 shiroCount = 0;
    qint64 bushouCount = 0;
    QString openingText;
    QString bcPrefix = QStringLiteral("B.C.");
};

// `lines` record lines: each counts in every block open.
void countRecords(ReaderState& st, qint64 lines) {
    st.daimyouCount += st.inDaimyouBlock ? lines : 0;
    st.shiroCount += st.inShiroBlock ? lines : 0;
    st.bushouCount += st.inBushouBlock ? lines : 0;
}

// Most lines of a scenario are records: neither a key, a block end nor a terrain
// word, outside the opening. Those are told from the raw line, without the copy
// the pipeline makes; the rest it processes in full.
enum class Quick { skip, record, continued, full };

// Every key starts with one of these letters.
constexpr bool keyInitial(char16_t u) {
    return u == u'T' || u == u'S' || u == u'Z' || u == u'D' || u == u'B' || u == u'O' || u == u'C';
}

// With `kSixteenReadable`, 16 characters can be read from the line's start (its CR
// and what follows included), so that a short line is looked at all at once.
template <bool kSixteenReadable>
Q_ALWAYS_INLINE Quick classify(std::span<const QChar> span, bool findTerrain) {
    const QChar* const line = span.data();
    const auto size = static_cast<qsizetype>(span.size());
    const qsizetype first = firstKept(line, size);
    if (skipped(line, size, first))
        return Quick::skip;
    if (const char16_t c = line[first].unicode(); keyInitial(c) || c == u'}')
        return Quick::full;
    if (findTerrain && holdsTerrainWord<kSixteenReadable>(line, size))
        return Quick::full;
    return continues(line, size) ? Quick::continued : Quick::record;
}

struct ProcessedLine {
    qsizetype size = 0;
    qsizetype firstComma = -1;
    qsizetype secondComma = -1;
    bool terrain = false; // with findTerrain: a terrain word ends at a separator
};

// TABs and double quotes go, ":" becomes ",": in place, since the line never grows,
// and the first two separators are noted on the way. A terrain word ends at a
// separator, so with `findTerrain` it is looked for there, which lines without
// separators, like the opening's prose, never pay for. With `kSixteenReadable` as
// for classify.
template <bool kSixteenReadable>
ProcessedLine processLine(std::span<QChar> line, bool findTerrain) {
    ProcessedLine result;
    QChar* const begin = line.data();
    const auto size = static_cast<qsizetype>(line.size());
    // `at` in the processed line, whose text before it is final.
    const auto atSeparator = [&](qsizetype at) {
        if (result.secondComma < 0)
            (result.firstComma < 0 ? result.firstComma : result.secondComma) = at;
        if (findTerrain && !result.terrain)
            result.terrain = terrainWordAt(begin, at);
    };
    // Until a TAB or a quote goes, the line stays where it is: a block of 16 without
    // them needs only its ":" replaced. Lines of many fields spend their time here.
    const auto block = [&](qsizetype from, std::uint32_t inLine) {
        const char16_t* const at = units(begin + from);
        if ((kernels::mask16<u'\t', u'"'>(at) & inLine) != 0)
            return false;
        NUBERAN_PATH("scenario.process.block");
        const std::uint32_t colons = kernels::mask16<u':'>(at) & inLine;
        for (std::uint32_t m = (colons | kernels::mask16<u','>(at)) & inLine;
             m != 0 && (result.secondComma < 0 || (findTerrain && !result.terrain)); m &= m - 1)
            atSeparator(from + std::countr_zero(m));
        for (std::uint32_t m = colons; m != 0; m &= m - 1)
            begin[from + std::countr_zero(m)] = QChar(u',');
        return true;
    };
    qsizetype from = 0;
    if (kSixteenReadable && size < 16) {
        if (block(0, (std::uint32_t(1) << size) - 1))
            from = size;
    } else {
        while (size - from >= 16 && block(from, 0xFFFF))
            from += 16;
    }
    // The four characters that matter as bits: one test passes the rest, Japanese
    // text and digits, which are only copied.
    constexpr std::uint64_t kSpecial = std::uint64_t(1) << u'\t' | std::uint64_t(1) << u'"' |
                                       std::uint64_t(1) << u':' | std::uint64_t(1) << u',';
    QChar* dst = begin + from;
    for (qsizetype i = from; i < size; ++i) {
        const char16_t u = begin[i].unicode();
        if (u > u':' || (kSpecial >> u & 1) == 0) {
            *dst++ = begin[i];
        } else if (separator(u)) {
            atSeparator(dst - begin);
            *dst++ = QChar(u',');
        }
    }
    result.size = dst - begin;
    return result;
}

// Raw position just past the second separator, or the size: as far as a key and
// its value reach.
qsizetype throughSecondSeparator(const QChar* line, qsizetype size) {
    int seen = 0;
    qsizetype i = 0;
    for (; size - i >= 16; i += 16) {
        for (std::uint32_t m = kernels::mask16<u',', u':'>(units(line + i)); m != 0; m &= m - 1) {
            if (++seen == 2)
                return i + std::countr_zero(m) + 1;
        }
    }
    for (; i < size; ++i) {
        if (separator(line[i].unicode()) && ++seen == 2)
            return i + 1;
    }
    return size;
}

// Of a very long line outside the opening, only the key and its value need the
// line pipeline; of the rest, only whether it holds a terrain word and whether the
// line ends in "&+" matter. Both are found piece by piece, and the line reads as
// its start and a short stand-in that gives the same answers: an ideographic
// space, which no word or separator takes in, then "SEA," for a terrain word and "&+".
class LongLineFacts final : public LongLineSummary {
public:
    LongLineFacts()
        : LongLineSummary(std::max<qsizetype>(1, readerTuning().longLineKeep)) {}

    bool startPieces(std::span<const QChar> head) override {
        const auto size = static_cast<qsizetype>(head.size());
        // The value must end in the start, where the pipeline can reach it.
        if (throughSecondSeparator(head.data(), size) >= size)
            return false;
        NUBERAN_PATH("scenario.long.pieces");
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
            m_terrain = holdsTerrainWord(m_joined.constData(), m_joined.size()) ||
                        holdsTerrainWord(piece.data(), size);
        }
        keepRecent(piece);
    }

    QString finish() override {
        QString stand(1, QChar(u'\u3000'));
        if (m_terrain)
            stand += u"SEA,";
        if (continues(m_recent.constData(), m_recent.size()))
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
    NUBERAN_PATH("scenario.opening.room");
    text.reserve(static_cast<qsizetype>(size) + 2);
    memory::preferLargePages(text.data(),
                             static_cast<std::size_t>(text.capacity()) * sizeof(QChar));
}

// Appends `text` and then `End` with one resize: the opening, a line and its CR LF
// at a time, and the start, a month at a time, can each take millions of them.
template <char16_t... End> void appendJoined(QString& to, QStringView text) {
    const qsizetype from = to.size();
    to.resize(from + text.size() + qsizetype(sizeof...(End)));
    QChar* at = to.data() + from;
    std::memcpy(at, text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    at += text.size();
    ((*at++ = QChar(End)), ...);
}

// The keys that take a value (takesValue), then those that open a block.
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

constexpr bool takesValue(Key key) {
    return key >= Key::title && key <= Key::scenarioVer;
}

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

// The index in kKeys of the key at each place, or -1; nothing if two share one.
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

Key keyOf(QStringView text) {
    if (text.isEmpty())
        return Key::none;
    const int at = kKeyAt[keyPlace(text.size(), text.front().unicode(), text.back().unicode())];
    return at >= 0 && kKeys[at].text.size() == text.size() &&
                   std::memcmp(text.data(), kKeys[at].text.data(),
                               static_cast<std::size_t>(text.size()) * sizeof(QChar)) == 0
               ? kKeys[at].key
               : Key::none;
}

// Copies into `target`, reusing its buffer: a file of a million key lines then
// allocates nothing per line.
void assign(QString& target, QStringView value) {
    if (target.size() != value.size() || !target.isDetached())
        target.resize(value.size());
    std::copy(value.begin(), value.end(), target.data());
}

// Values of the key lines, written to the record once instead of at every line:
// a later line overwrites an earlier one, and a "StartMonth" appends, so a file
// of many key lines would otherwise copy a whole field per line.
struct PendingFields {
    // The fields where the last line wins.
    static constexpr FieldKey kFields[] = {kScenarioName, kScale, kLordWord, kCastleWord,
                                           kGeneralWord};
    std::array<QString, std::size(kFields)> values;
    std::array<bool, std::size(kFields)> set{};
    // The start, which "StartYear" sets and "StartMonth" appends to.
    QString start;
    bool startSet = false;
    std::optional<bool> oldIsNone; // "ScenarioVer" seen: greater than 4

    void setValue(std::size_t slot, QStringView value) {
        set[slot] = true;
        assign(values[slot], value);
    }

    void writeTo(IntroRecord& record) {
        for (std::size_t i = 0; i < std::size(kFields); ++i) {
            if (set[i])
                record.setValue(kFields[i], values[i]);
            set[i] = false;
        }
        if (startSet)
            record.setValue(kStart, start);
        startSet = false;
        if (oldIsNone)
            record.setValue(kOld, (*oldIsNone ? kMarkNone : kMarkBest).toString());
        oldIsNone.reset();
    }
};

// Titles inside or after the events belong to event texts, not the scenario.
bool ofEventText(Key key, const ReaderState& st) {
    return key == Key::title && st.eventSeen;
}

// What a value key does with its value, the text between its first two separators.
Q_ALWAYS_INLINE void takeValue(Key key, QStringView value, PendingFields& pending,
                               const IntroRecord& record, ReaderState& st) {
    switch (key) {
    case Key::title:
        pending.setValue(0, trimSpaces(value));
        break;
    case Key::zenkoku:
        pending.setValue(1, value);
        break;
    case Key::daimyouke:
        pending.setValue(2, value);
        break;
    case Key::shiro:
        pending.setValue(3, value);
        break;
    case Key::bushou:
        pending.setValue(4, value);
        break;
    case Key::startYear:
        pending.start.truncate(0);
        appendJoined<u'年'>(pending.start, value);
        pending.startSet = true;
        break;
    case Key::startMonth:
        // A start not yet set begins as the record's.
        if (!pending.startSet)
            pending.start = record.value(kStart);
        appendJoined<u'月'>(pending.start, value);
        pending.startSet = true;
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

// A line of at most 16 characters that holds a value key and no TAB or quote, as
// most key lines are: its raw text is its processed text but for ":", so it is read
// where it lies instead of through the pipeline. Needs 16 characters readable, as
// classify; false leaves the line to the pipeline.
bool takeShortKeyLine(std::span<const QChar> span, PendingFields& pending,
                      const IntroRecord& record, ReaderState& st) {
    const QChar* const line = span.data();
    const auto size = static_cast<qsizetype>(span.size());
    if (size > 16)
        return false;
    const std::uint32_t inLine = (std::uint32_t(1) << size) - 1;
    std::uint32_t separators = kernels::mask16<u',', u':'>(units(line)) & inLine;
    if (separators == 0 || (kernels::mask16<u'\t', u'"'>(units(line)) & inLine) != 0)
        return false;
    const int first = std::countr_zero(separators);
    separators &= separators - 1;
    const qsizetype valueEnd = separators != 0 ? std::countr_zero(separators) : size;
    const Key key = keyOf(trimSpaces(QStringView(line, first)));
    if (!takesValue(key) || ofEventText(key, st))
        return false;
    NUBERAN_PATH("scenario.quick.key");
    st.keySeen = true; // a value key on a short line
    st.terrainFound = st.terrainFound || holdsTerrainWord<true>(line, size);
    if (!continues(line, size))
        countRecords(st, 1);
    takeValue(key, QStringView(line + first + 1, valueEnd - first - 1), pending, record, st);
    return true;
}

// Every outcome after the file was opened tells how its bytes read, which may explain it.
Status withWarnings(Status status, const LineReader& reader) {
    status.addWarnings(reader.warnings());
    status.addWarnings(reader.lineEndWarnings());
    return status;
}

// A load that read every line: a file in which no key acted is said to be no scenario.
// Kept out of LoadScenario, whose size GCC weighs when it inlines the line test there.
Q_NEVER_INLINE Status succeeded(const LineReader& reader, const QString& path, bool keySeen) {
    Status status = withWarnings(Status::success(), reader);
    if (!keySeen)
        status.addWarning(detail::notScenario(path, reader.head()));
    return status;
}

// The test of each line the reader offers runs in its tightest loop and must be
// inlined there, and the rest kept out of it; GCC's estimate of the load's size can decide against
// it (a larger Status once did, at a third more time for files of short lines). GCC and Clang take
// the attribute on a lambda.
#if defined(__GNUC__)
#define NUBERAN_INLINE_LAMBDA __attribute__((always_inline))
#else
#define NUBERAN_INLINE_LAMBDA
#endif

// What the reading does after a line.
enum class Then {
    next,      // on to the next line, the same way
    keepWhole, // the opening begins: from here on its lines are read whole
    stop,      // a value key without its value: the load fails at this line
};

// Takes each line of one scenario into the reader's state and the pending fields.
class LineTaker {
public:
    LineTaker(const IntroRecord& record, const QString& path, ReaderState& st,
              PendingFields& pending)
        : m_record(record)
        , m_path(path)
        , m_st(st)
        , m_pending(pending) {}

    // Every line, in the reader's tightest loop: most are told from their raw text.
    template <bool kSixteenReadable> Q_ALWAYS_INLINE Then take(std::span<QChar> line) {
        if (!m_st.inOpeningBlock) {
            switch (classify<kSixteenReadable>(line, !m_st.terrainFound)) {
            case Quick::record:
                NUBERAN_PATH("scenario.quick.record");
                countRecords(m_st, 1);
                return Then::next;
            case Quick::skip:
                NUBERAN_PATH("scenario.quick.skip");
                return Then::next;
            case Quick::continued:
                NUBERAN_PATH("scenario.quick.continued");
                return Then::next;
            case Quick::full:
                break;
            }
        }
        return process<kSixteenReadable>(line);
    }

    // The key that `stop` found without its value.
    const QString& keyWithoutValue() const { return m_keyWithoutValue; }

private:
    // One line through the line pipeline, a short key line excepted.
    template <bool kSixteenReadable> Q_NEVER_INLINE Then process(std::span<QChar> line);

    const IntroRecord& m_record;
    const QString& m_path;
    ReaderState& m_st;
    PendingFields& m_pending;
    QString m_keyWithoutValue;
};

template <bool kSixteenReadable> Then LineTaker::process(std::span<QChar> line) {
    ReaderState& st = m_st;
    if (kSixteenReadable && !st.inOpeningBlock && takeShortKeyLine(line, m_pending, m_record, st))
        return Then::next;
    const ProcessedLine processed = processLine<kSixteenReadable>(line, !st.terrainFound);
    const QStringView p(line.data(), processed.size);
    if (skipped(p.data(), p.size(), firstKept(p.data(), p.size())))
        return Then::next;
    st.terrainFound = st.terrainFound || processed.terrain;

    const qsizetype firstComma = processed.firstComma;
    const QStringView firstField = firstComma < 0 ? p : p.first(firstComma);
    // The block end comes before counting and collecting, so "}" is never a record.
    if (firstField == u"}")
        st.inDaimyouBlock = st.inShiroBlock = st.inBushouBlock = st.inOpeningBlock = false;
    if (!continues(p.data(), p.size()))
        countRecords(st, 1);
    if (st.inOpeningBlock)
        appendJoined<u'\r', u'\n'>(st.openingText, trimSpaces(p));

    const QStringView keyText = trimSpaces(firstField);
    const Key key = keyOf(keyText);
    if (key == Key::none)
        return Then::next;
    st.keySeen = true; // noted past the other lines, many in the opening
    switch (key) {
    case Key::daimyouBlock:
        st.inDaimyouBlock = true;
        return Then::next;
    case Key::shiroBlock:
        st.inShiroBlock = true;
        return Then::next;
    case Key::bushouBlock:
        st.inBushouBlock = true;
        return Then::next;
    case Key::openingBlock:
        if (st.openingText.isEmpty())
            prepareOpening(st.openingText, m_path);
        return std::exchange(st.inOpeningBlock, true) ? Then::next : Then::keepWhole;
    case Key::eventBlock:
        st.eventSeen = true;
        return Then::next;
    default:
        break;
    }
    if (ofEventText(key, st))
        return Then::next;
    if (firstComma < 0) {
        m_keyWithoutValue = keyText.toString();
        return Then::stop;
    }
    const qsizetype valueEnd = processed.secondComma < 0 ? p.size() : processed.secondComma;
    takeValue(key, p.sliced(firstComma + 1, valueEnd - firstComma - 1), m_pending, m_record, st);
    return Then::next;
}

} // namespace

namespace detail {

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

namespace {

// Lines 4 to 6 of a settings file hold the support marks.
bool holdsSettingsMarks(QByteArrayView head) {
    QList<QByteArrayView> lines;
    for (qsizetype from = 0; lines.size() < 6 && from < head.size();) {
        qsizetype end = from;
        while (end < head.size() && head[end] != '\r' && head[end] != '\n')
            ++end;
        if (end == head.size())
            break; // the line may go on past the head
        lines.append(head.sliced(from, end - from));
        from = end + 1 + (head[end] == '\r' && end + 1 < head.size() && head[end + 1] == '\n');
    }
    if (lines.size() < 6)
        return false;
    static const QByteArray kMarks[] = {
        cp932::encode(kMarkBest.toString(), cp932::Unmappable::question).bytes,
        cp932::encode(kMarkGood.toString(), cp932::Unmappable::question).bytes,
        cp932::encode(kMarkNone.toString(), cp932::Unmappable::question).bytes,
        kMarkBest.toString().toUtf8(),
        kMarkGood.toString().toUtf8(),
        kMarkNone.toString().toUtf8(),
    };
    int marks = 0;
    for (qsizetype i = 3; i < 6; ++i) {
        if (lines[i].isEmpty())
            continue;
        if (std::find(std::begin(kMarks), std::end(kMarks), lines[i]) == std::end(kMarks))
            return false;
        ++marks;
    }
    return marks > 0;
}

} // namespace

QString notScenario(const QString& path, QByteArrayView head) {
    QString text = QStringLiteral("ファイル「%1」には、シナリオの項目（Title、StartYear、"
                                  "Daimyou { など）が一つもありません。シナリオファイルでは"
                                  "ないようです。")
                       .arg(displayPath(path));
    if (path.endsWith(QStringLiteral(".pxk"), Qt::CaseInsensitive) || holdsSettingsMarks(head))
        text += QStringLiteral("設定ファイル（*.pxk）かもしれません。設定ファイルは「設定読込」"
                               "（nuberan-cli では --settings）で読み込んでください。");
    return text;
}

} // namespace detail

QString formatUpdateDate(const QDate& date) {
    return QStringLiteral("%1年%2月%3日")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month())
        .arg(date.day());
}

Status LoadScenario(IntroRecord& record, const QString& path) {
    record.setValue(lblPath(), path);
    record.setValue(kLordWord, QString());
    record.setValue(kCastleWord, QString());
    record.setValue(kGeneralWord, QString());
    ReaderState st;
    record.setValue(kOld, kMarkNone.toString());

    LineReader reader(path);
    if (Status opened = reader.open(); !opened)
        return opened;

    PendingFields pending;
    const auto fail = [&](const QString& message) {
        // What earlier lines set stays set, as if each had been written at once.
        pending.writeTo(record);
        // The warnings tell of the whole file, however far its lines were read.
        while (reader.readLine()) {
        }
        return withWarnings(Status::failure(message), reader);
    };
    LineTaker lines(record, path, st, pending);
    // Outside the opening a line past a length is read as its start and pieces.
    LongLineFacts longLines;
    // What the last line taken asks of the reading, and whether the line now returned
    // was taken inside the reader already.
    Then then = Then::next;
    bool taken = false;
    const auto next = [&] {
        taken = false;
        if (st.inOpeningBlock)
            return reader.readLineForEdit();
        // Most lines end inside the reader, which runs on with them.
        return reader.readLineForEdit(&longLines, [&](std::span<QChar> line) NUBERAN_INLINE_LAMBDA {
            NUBERAN_PATH("scenario.inside");
            then = lines.take<true>(line);
            taken = then != Then::next; // handed back only to end this way of reading
            return !taken;
        });
    };
    while (const std::optional<std::span<QChar>> line = next()) {
        if (!taken)
            then = lines.take<false>(*line);
        if (then == Then::stop)
            return fail(detail::missingValue(path, reader.lineNumber(), lines.keyWithoutValue()));
    }
    if (Status read = reader.status(); !read)
        return fail(read.message());
    pending.writeTo(record);

    record.setValue(kLordCount, QString::number(st.daimyouCount));
    record.setValue(kCastleCount, QString::number(st.shiroCount));
    record.setValue(kGeneralCount, QString::number(st.bushouCount));
    record.setValue(kSynopsis, st.openingText);
    record.setValue(kUpdate, formatUpdateDate(reader.lastModified().date()));
    record.setValue(kSe, (st.terrainFound ? kMarkBest : kMarkGood).toString());
    record.setValue(kFe, (st.terrainFound ? kMarkGood : kMarkBest).toString());

    // Every "-" becomes the BC value: counted first, so that a file of dashes under
    // a long value fails here instead of building a text of gigabytes.
    if (QString start = record.value(kStart); start.contains(u'-')) {
        const qsizetype growth = start.count(u'-') * (st.bcPrefix.size() - 1);
        if (growth > kMaxGrowth)
            return withWarnings(Status::failure(detail::startTooLong(path, st.bcPrefix, growth)),
                                reader);
        record.setValue(kStart, start.replace(u'-', st.bcPrefix));
    }
    const struct {
        FieldKey key;
        QStringView fallback;
    } unitWords[] = {{kLordWord, u"大名"}, {kCastleWord, u"城"}, {kGeneralWord, u"武将"}};
    for (const auto& [key, fallback] : unitWords) {
        if (record.value(key).isEmpty())
            record.setValue(key, fallback.toString());
    }
    return succeeded(reader, path, st.keySeen);
}

} // namespace nuberan
