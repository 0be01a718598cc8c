#include "core/wiki.h"

#include "core/cp932.h"
#include "core/encodingcheck.h"
#include "core/filewrite.h"
#include "core/limits.h"
#include "core/linereader.h"
#include "core/paths.h"
#include "core/periodtypes.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <utility>

// MSVC defines no __SSE2__, but every x86-64 processor has SSE2.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace nuberan {

namespace {

// Characters of wiki.txt encoded and written at a time.
constexpr qsizetype kWikiBlock = 64 * 1024;

// Only U+0020 counts: an ideographic space is something the author typed on purpose.
bool isBlank(QStringView value) {
    return std::all_of(value.begin(), value.end(), [](QChar c) { return c == u' '; });
}

template <FieldKey Key> QString plain(const IntroRecord& record) {
    return record.value(Key);
}

// A table cell: numbers right-aligned, a dash centred when there is nothing to show.
template <FieldKey Key> QString cell(const IntroRecord& record) {
    const QString value = record.value(Key);
    if (isBlank(value))
        return QStringLiteral("CENTER:-");
    return QStringLiteral("RIGHT:") + value;
}

template <FieldKey Key> QString synopsis(const IntroRecord& record) {
    const QString value = record.value(Key);
    if (isBlank(value))
        return value;
    return value + u"\r\n\r\n（ＯＰより）"_s;
}

// A wiki link from a site name and its address; either may be missing.
template <FieldKey Name, FieldKey Url> QString link(const IntroRecord& record) {
    const QString name = record.value(Name);
    const QString url = record.value(Url);
    if (name.isEmpty() && url.isEmpty())
        return QString();
    if (name.isEmpty())
        return u"[["_s + url + u'>' + url + u"]]"_s;
    if (url.isEmpty())
        return u"[["_s + name + u"]]"_s;
    return u"[["_s + name + u'>' + url + u"]]"_s;
}

template <FieldKey Key> QString page(const IntroRecord& record) {
    const QString value = record.value(Key);
    if (value.isEmpty())
        return QString();
    return u"[["_s + value + u"]]"_s;
}

QString edition(const IntroRecord& record) {
    const bool old = record.value(cboMain(4)) == kMarkBest;
    const bool se = record.value(cboMain(2)) == kMarkBest;
    const bool fe = record.value(cboMain(3)) == kMarkBest;
    if (old)
        return QStringLiteral("旧");
    if (se && !fe)
        return QStringLiteral("SE");
    if (fe && !se)
        return QStringLiteral("FE");
    // U+FF65, one byte in code page 932 like the letters around it.
    return QStringLiteral("SE･FE");
}

QString typeLabel(const IntroRecord& record) {
    return TypeLabel(record.value(cboMain(0)));
}

struct Step {
    QStringView placeholder;
    QString (*value)(const IntroRecord&);
};

// The order matters: a placeholder typed into a value is filled only by a later step.
constexpr std::array<Step, 26> kSteps{{
    {u"#type#", typeLabel},
    {u"#image#", plain<cboMain(1)>},
    {u"#sinario_name#", plain<txtMain(0)>},
    {u"#sakusya_name#", plain<txtMain(1)>},
    {u"#version#", cell<txtMain(21)>},
    {u"#update#", cell<txtMain(2)>},
    {u"#se#", plain<cboMain(2)>},
    {u"#fe#", plain<cboMain(3)>},
    {u"#old#", plain<cboMain(4)>},
    {u"#kibo#", plain<txtMain(3)>},
    {u"#start#", plain<txtMain(4)>},
    {u"#daimyo_name#", plain<txtMain(5)>},
    {u"#siro_name#", plain<txtMain(6)>},
    {u"#busyo_name#", plain<txtMain(7)>},
    {u"#daimyo_su#", plain<txtMain(8)>},
    {u"#siro_su#", plain<txtMain(9)>},
    {u"#busyo_su#", plain<txtMain(10)>},
    {u"#gaiyo#", plain<txtMain(11)>},
    {u"#arasuji#", synopsis<txtMain(12)>},
    {u"#biko#", plain<txtMain(13)>},
    {u"#download#", link<txtMain(14), txtMain(15)>},
    {u"#capture#", link<txtMain(16), txtMain(17)>},
    {u"#replay#", link<txtMain(18), txtMain(19)>},
    {u"#kanren#", page<txtMain(20)>},
    {u"#sefe#", edition},
    {u"#period_type#", plain<cboMain(0)>},
}};

constexpr int kStepCount = static_cast<int>(kSteps.size());
using StepValues = std::array<QString, kSteps.size()>;

Q_ALWAYS_INLINE bool isNameChar(QChar c) {
    return (c >= u'a' && c <= u'z') || c == u'_';
}

// The steps whose placeholder has a given length and first letter, -1 after the last.
constexpr auto kPlaceholderIndex = [] {
    std::array<std::array<std::int8_t, 3>, 15 * 26> index{};
    for (auto& slot : index)
        slot.fill(-1);
    for (std::size_t k = 0; k < kSteps.size(); ++k) {
        const QStringView placeholder = kSteps[k].placeholder;
        auto& slot = index[static_cast<std::size_t>(placeholder.size() * 26 +
                                                    (placeholder[1].unicode() - u'a'))];
        *std::find(slot.begin(), slot.end(), std::int8_t(-1)) = static_cast<std::int8_t>(k);
    }
    return index;
}();

// Whether `n` characters, from four to sixteen, are the same: four at a time, the
// last four overlapping what came before.
Q_ALWAYS_INLINE bool sameText(const QChar* a, const QChar* b, qsizetype n) {
    const auto four = [](const QChar* p) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    };
    for (qsizetype i = 0; i + 4 < n; i += 4) {
        if (four(a + i) != four(b + i))
            return false;
    }
    return four(a + n - 4) == four(b + n - 4);
}

// The step whose placeholder runs from the "#" at `at` to the next "#", at
// `close`, or -1. Lengths and first letters are compared before texts.
Q_ALWAYS_INLINE int placeholderBetween(const QChar* data, qsizetype at, qsizetype close) {
    constexpr qsizetype kLongestName = 12;
    static_assert(std::all_of(kSteps.begin(), kSteps.end(), [](const Step& step) {
        return step.placeholder.size() >= 4 && step.placeholder.size() <= kLongestName + 2;
    }));
    const qsizetype length = close + 1 - at;
    if (length < 4 || length > kLongestName + 2)
        return -1;
    // Every placeholder's name starts with a letter.
    const char16_t first = data[at + 1].unicode();
    if (first < u'a' || first > u'z')
        return -1;
    const auto& candidates =
        kPlaceholderIndex[static_cast<std::size_t>(length * 26 + (first - u'a'))];
    for (const std::int8_t k : candidates) {
        if (k < 0)
            break;
        if (sameText(kSteps[static_cast<std::size_t>(k)].placeholder.data(), data + at, length))
            return k;
    }
    return -1;
}

// The "#"s of a text in order. In a template one comes every few characters, so
// they are found sixteen at a time and taken from a bit mask.
class HashScan {
public:
    HashScan(QStringView text, qsizetype from)
        : m_data(text.utf16())
        , m_size(text.size())
        , m_base(from)
        , m_mask(maskAt(from)) {}

    // The next "#", or -1 after the last.
    Q_ALWAYS_INLINE qsizetype next() {
        while (m_mask == 0) {
            m_base += 16;
            if (m_base >= m_size)
                return -1;
            m_mask = maskAt(m_base);
        }
        const int bit = std::countr_zero(m_mask);
        m_mask &= m_mask - 1;
        return m_base + bit;
    }

private:
    // Bit i set where a "#" stands at at + i, for the sixteen characters from `at`.
    std::uint32_t maskAt(qsizetype at) const {
        if (at >= m_size)
            return 0;
#if defined(__SSE2__) || defined(_M_X64)
        if (m_size - at >= 16) {
            const __m128i hash = _mm_set1_epi16(u'#');
            const auto* const p = reinterpret_cast<const __m128i*>(m_data + at);
            const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(p), hash);
            const __m128i high = _mm_cmpeq_epi16(_mm_loadu_si128(p + 1), hash);
            return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
        }
#endif
        std::uint32_t mask = 0;
        const qsizetype n = std::min<qsizetype>(16, m_size - at);
        for (qsizetype i = 0; i < n; ++i)
            mask |= static_cast<std::uint32_t>(m_data[at + i] == u'#') << i;
        return mask;
    }

    const char16_t* m_data;
    qsizetype m_size;
    qsizetype m_base;
    std::uint32_t m_mask;
};

// The placeholders of a template in order. After one, the first "#" past it opens the
// next search: two placeholders never share a "#".
class PlaceholderScan {
public:
    struct Found {
        qsizetype at;    // the opening "#"
        qsizetype close; // the closing "#"
        int step;
    };

    explicit PlaceholderScan(QStringView text)
        : m_data(text.data())
        , m_hashes(text, 0)
        , m_open(m_hashes.next()) {}

    Q_ALWAYS_INLINE std::optional<Found> next() {
        while (m_open >= 0) {
            const qsizetype close = m_hashes.next();
            if (close < 0)
                break;
            const int step = placeholderBetween(m_data, m_open, close);
            if (step < 0) {
                m_open = close;
                continue;
            }
            const Found found{m_open, close, step};
            m_open = m_hashes.next();
            return found;
        }
        m_open = -1;
        return std::nullopt;
    }

    // The "#" the next search starts from, or -1.
    qsizetype nextOpen() const { return m_open; }

private:
    const QChar* m_data;
    HashScan m_hashes;
    qsizetype m_open;
};

QString tooLong(int step) {
    return QStringLiteral("テンプレートの「%1」を置き換えると、テキストがテンプレートより %2 "
                          "文字以上長くなるため中止しました。値の中に「#」で囲んだ置き換え記号が"
                          "入っていないか確認してください。")
        .arg(kSteps[static_cast<std::size_t>(step)].placeholder)
        .arg(kMaxGrowth);
}

// The steps one after another, each over the whole text, values inserted by earlier
// steps included. Two buffers take turns, so a step that changes nothing copies
// nothing and one that does reuses the memory of the step before.
TextResult fillStepwise(QStringView templateText, const StepValues& values) {
    const qsizetype limit = templateText.size() + kMaxGrowth;
    QString text = templateText.toString();
    QString spare;
    for (int k = 0; k < kStepCount; ++k) {
        const QStringView placeholder = kSteps[static_cast<std::size_t>(k)].placeholder;
        const QString& value = values[static_cast<std::size_t>(k)];
        qsizetype at = text.indexOf(placeholder);
        if (at < 0)
            continue;
        spare.resize(0);
        qsizetype from = 0;
        do {
            spare.append(QStringView(text).sliced(from, at - from));
            spare.append(value);
            if (spare.size() > limit)
                return {QString(), Status::failure(tooLong(k))};
            from = at + placeholder.size();
            at = text.indexOf(placeholder, from);
        } while (at >= 0);
        spare.append(QStringView(text).sliced(from));
        if (spare.size() > limit)
            return {QString(), Status::failure(tooLong(k))};
        std::swap(text, spare);
    }
    return {text, Status::success()};
}

// Whether one pass over the template gives exactly what the steps give: no value
// holds a "#", so none can hold a placeholder; no two placeholders share a "#", so
// the order of the steps cannot decide between them; and no value made of name
// characters alone (or empty) stands where it could join its neighbours into a
// placeholder of a later step. Then it also tells whether the steps stay within the
// bound, so that nothing is made before that is known. Nothing is returned where
// the steps one after another must decide, a text that would pass the bound included.
// Shown the placeholders one by one, in order, by checkOnePass or by the fill itself.
class OnePassRules {
public:
    OnePassRules(QStringView text, const StepValues& values)
        : m_text(text)
        , m_values(values) {
        for (int k = 0; k < kStepCount; ++k) {
            const QString& value = values[static_cast<std::size_t>(k)];
            m_nameOnly[static_cast<std::size_t>(k)] =
                std::all_of(value.begin(), value.end(), isNameChar);
        }
    }

    // For a pass that writes as it goes: its growth is held to the bound at every step.
    void boundAsItGoes() { m_boundAsItGoes = true; }

    // Whether no value holds a "#".
    bool valuesAllow() const {
        return std::none_of(m_values.begin(), m_values.end(),
                            [](const QString& value) { return value.contains(u'#'); });
    }

    // Whether the placeholder found allows the one pass; `after` is the "#" the next
    // search starts from, or -1.
    Q_ALWAYS_INLINE bool take(const PlaceholderScan::Found& found, qsizetype after) {
        const auto step = static_cast<std::size_t>(found.step);
        if (after >= 0 && placeholderBetween(m_text.data(), found.close, after) >= 0)
            return false;
        if (m_nameOnly[step] && mayJoin(found.at - 1) && mayJoin(found.close + 1))
            return false;
        // While the text is written, the bound is also kept as it goes: past it the
        // rest would be written only to be thrown away, as much as a disk holds. A
        // refusal here only hands the decision to the check of the whole template.
        m_growth += m_values[step].size() - kSteps[step].placeholder.size();
        if (m_boundAsItGoes && m_growth > kMaxGrowth)
            return false;
        ++m_counts[step];
        return true;
    }

    // After the last placeholder: the bound, as the steps would meet it.
    std::optional<Status> bound(qsizetype* filledSize) const {
        const qsizetype size = m_text.size();
        const qsizetype limit = size + kMaxGrowth;
        qsizetype total = size;
        for (std::size_t i = 0; i < kSteps.size(); ++i)
            total += m_counts[i] * (m_values[i].size() - kSteps[i].placeholder.size());
        if (total > limit)
            return std::nullopt;
        // The length after each step, as the steps would reach it.
        qsizetype length = size;
        for (int k = 0; k < kStepCount; ++k) {
            const auto i = static_cast<std::size_t>(k);
            length += m_counts[i] * (m_values[i].size() - kSteps[i].placeholder.size());
            if (length > limit)
                return Status::failure(tooLong(k));
        }
        *filledSize = total;
        return Status::success();
    }

private:
    bool mayJoin(qsizetype i) const {
        return i >= 0 && i < m_text.size() && (isNameChar(m_text[i]) || m_text[i] == u'#');
    }

    QStringView m_text;
    const StepValues& m_values;
    std::array<bool, kSteps.size()> m_nameOnly{};
    std::array<qsizetype, kSteps.size()> m_counts{};
    qsizetype m_growth = 0; // what the values have added so far
    bool m_boundAsItGoes = false;
};

std::optional<Status> checkOnePass(QStringView text, const StepValues& values,
                                   qsizetype* filledSize) {
    OnePassRules rules(text, values);
    if (!rules.valuesAllow())
        return std::nullopt;
    PlaceholderScan scan(text);
    while (const auto found = scan.next()) {
        if (!rules.take(*found, scan.nextOpen()))
            return std::nullopt;
    }
    return rules.bound(filledSize);
}

// The one-pass fill, once checkOnePass allowed it, made in pieces of any size as
// they are asked for, so that the filled text need not exist whole. Given rules, it
// checks each placeholder itself as it comes, and ends early where one refuses.
class OnePassFill {
public:
    OnePassFill(QStringView text, const StepValues& values, OnePassRules* rules = nullptr)
        : m_text(text)
        , m_values(values)
        , m_rules(rules) {}

    // Writes the next characters of the filled text to `to`, at most `room` of them,
    // and returns how many; 0 at the end.
    qsizetype fill(QChar* to, qsizetype room) {
        qsizetype written = 0;
        while (written < room) {
            if (m_pending.isEmpty()) {
                if (!m_value.isEmpty()) {
                    m_pending = std::exchange(m_value, QStringView());
                } else if (!nextPlaceholder()) {
                    break;
                }
                continue;
            }
            const qsizetype count = std::min(room - written, m_pending.size());
            const QChar* const from = m_pending.data();
            // Most pieces are a few characters: a call to memcpy would cost more, and
            // two copies of a fixed size, overlapping, take any count from 4 to 16.
            QChar* const at = to + written;
            if (count > 16) {
                std::memcpy(at, from, static_cast<std::size_t>(count) * sizeof(QChar));
            } else if (count >= 8) {
                std::memcpy(at, from, 8 * sizeof(QChar));
                std::memcpy(at + count - 8, from + count - 8, 8 * sizeof(QChar));
            } else if (count >= 4) {
                std::memcpy(at, from, 4 * sizeof(QChar));
                std::memcpy(at + count - 4, from + count - 4, 4 * sizeof(QChar));
            } else {
                for (qsizetype i = 0; i < count; ++i)
                    at[i] = from[i];
            }
            written += count;
            m_pending = m_pending.sliced(count);
        }
        return written;
    }

    // Whether the rules refused a placeholder, so that what was made is not the text.
    bool refused() const { return m_refused; }

private:
    // Queues the text up to the next placeholder and its value; false at the end.
    bool nextPlaceholder() {
        if (m_refused)
            return false;
        if (const auto found = m_scan.next()) {
            if (m_rules && !m_rules->take(*found, m_scan.nextOpen())) {
                m_refused = true;
                return false;
            }
            m_pending = m_text.sliced(m_from, found->at - m_from);
            m_value = m_values[static_cast<std::size_t>(found->step)];
            m_from = found->close + 1;
            return true;
        }
        m_pending = m_text.sliced(m_from);
        m_from = m_text.size();
        return !m_pending.isEmpty();
    }

    QStringView m_text;
    const StepValues& m_values;
    OnePassRules* m_rules;
    PlaceholderScan m_scan{m_text};
    QStringView m_pending; // copied next
    QStringView m_value;   // copied after m_pending
    qsizetype m_from = 0;  // the template is queued up to here
    bool m_refused = false;
};

StepValues stepValues(const IntroRecord& record) {
    StepValues values;
    for (std::size_t k = 0; k < kSteps.size(); ++k)
        values[k] = kSteps[k].value(record);
    return values;
}

QString templateFailure(const QString& path, const QString& reason) {
    if (!QFileInfo::exists(path))
        return QStringLiteral("テンプレートファイル「%1」が見つかりません。")
            .arg(displayPath(path));
    return QStringLiteral("テンプレートファイルを読み込めませんでした。") + reason;
}

// CRs not followed by an LF: each becomes CR LF.
qsizetype loneCarriageReturns(QStringView text) {
    const char16_t* const data = text.utf16();
    const qsizetype size = text.size();
    qsizetype count = 0;
    qsizetype i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i cr = _mm_set1_epi16(u'\r');
    const __m128i lf = _mm_set1_epi16(u'\n');
    // Each character beside the one after it, eight at a time.
    for (; size - i > 8; i += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
        const __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi16(next, lf), _mm_cmpeq_epi16(here, cr));
        // Without a popcount instruction in the baseline, counted only where one is.
        if (const int mask = _mm_movemask_epi8(lone); mask != 0)
            count += std::popcount(static_cast<unsigned>(mask)) / 2;
    }
#endif
    for (; i < size; ++i)
        count += data[i] == u'\r' && (i + 1 == size || data[i + 1] != u'\n');
    return count;
}

// The template of a regular file decoded whole, straight into the buffer it is
// returned in: no line is copied and no byte read twice. Nothing where anything is
// unusual (not a regular file, too large, a read error), for readTemplateByLines to
// read or explain. It tells how the bytes read as LineReader does.
std::optional<TextResult> readTemplateWhole(const QString& path) {
    constexpr qint64 kReadSize = 256 * 1024;
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.isSequential())
        return std::nullopt;
    const qint64 size = file.size();
    if (size > kMaxTextFileSize)
        return std::nullopt;
    // A byte gives at most one character, and one more comes from a lead byte at
    // the end; the CR LF that may be added makes two.
    QString text;
    text.reserve(static_cast<qsizetype>(size) + 2);
    QByteArray chunk(static_cast<qsizetype>(std::clamp<qint64>(size, 1, kReadSize)),
                     Qt::Uninitialized);
    cp932::Decoder decoder;
    Utf8Scan utf8;
    qsizetype undecodableLine = 0;
    // The line of the first U+FFFD, counted from the start once it is met.
    const auto noteUndecodable = [&](qsizetype at) {
        if (at >= 0 && undecodableLine == 0)
            undecodableLine = 1 + std::count(text.cbegin(), text.cbegin() + at, QChar(u'\r'));
    };
    qint64 total = 0;
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        total += n;
        if (total > kMaxTextFileSize)
            return std::nullopt;
        const QByteArrayView bytes(chunk.constData(), n);
        if (!utf8.invalid)
            scanUtf8(utf8, bytes);
        noteUndecodable(decoder.decode(bytes, text));
    }
    endUtf8(utf8);
    noteUndecodable(decoder.finish(text));

    // Line ends as readTemplateByLines gives them: a lone CR becomes CR LF, and a
    // last line without an end gets one. Lone CRs are rare: the buffer is grown and
    // rewritten from its end only when there are some.
    const qsizetype decoded = text.size();
    if (const qsizetype lone = loneCarriageReturns(text); lone > 0) {
        text.resize(decoded + lone);
        QChar* const data = text.data();
        qsizetype to = decoded + lone;
        for (qsizetype from = decoded; from-- > 0;) {
            if (data[from] == u'\r' && (from + 1 == decoded || data[from + 1] != u'\n'))
                data[--to] = QChar(u'\n');
            data[--to] = data[from];
        }
    }
    if (!text.isEmpty() && !text.endsWith(u"\r\n"))
        text.append(u"\r\n");
    TextResult result{std::move(text), Status::success()};
    result.status.addWarnings(encodingWarnings(path, utf8, undecodableLine));
    return result;
}

} // namespace

TextResult readTemplate(const QString& path) {
    if (std::optional<TextResult> whole = readTemplateWhole(path))
        return std::move(*whole);
    return detail::readTemplateByLines(path);
}

TextResult FillTemplateChecked(QStringView templateText, const IntroRecord& record) {
    const StepValues values = stepValues(record);
    qsizetype size = 0;
    const std::optional<Status> onePass = checkOnePass(templateText, values, &size);
    if (!onePass)
        return fillStepwise(templateText, values);
    if (!*onePass)
        return {QString(), *onePass};
    QString text(size, Qt::Uninitialized);
    OnePassFill(templateText, values).fill(text.data(), size);
    return {text, Status::success()};
}

QString FillTemplate(QStringView templateText, const IntroRecord& record) {
    return FillTemplateChecked(templateText, record).text;
}

namespace detail {

TextResult readTemplateByLines(const QString& path) {
    LineReader reader(path);
    if (const Status opened = reader.open(); !opened)
        return {QString(), Status::failure(templateFailure(path, opened.message()))};
    // Line by line, each given its CR LF (a lone CR becomes CR LF, and a last line
    // without an end gets one), into one buffer sized by the file: a byte gives at
    // most one character and only a lone CR grows, so it rarely grows, and the file's
    // bytes never exist whole beside its text. What is not used is never touched.
    qsizetype capacity =
        static_cast<qsizetype>(std::min<qint64>(QFileInfo(path).size(), kMaxTextFileSize) + 2);
    QString text(capacity, Qt::Uninitialized);
    qsizetype written = 0;
    while (const std::optional<std::span<QChar>> line = reader.readLineForEdit()) {
        const auto size = static_cast<qsizetype>(line->size());
        if (written + size + 2 > capacity) {
            capacity = std::max(written + size + 2, capacity + capacity / 2);
            text.resize(capacity);
        }
        QChar* const to = text.data() + written;
        std::copy(line->begin(), line->end(), to);
        to[size] = QChar(u'\r');
        to[size + 1] = QChar(u'\n');
        written += size + 2;
    }
    Status status = Status::success();
    if (const Status read = reader.status(); !read) {
        status = Status::failure(templateFailure(path, read.message()));
        text.clear();
    } else {
        text.resize(written);
    }
    status.addWarnings(reader.warnings());
    return {std::move(text), std::move(status)};
}

TextResult FillTemplateStepwise(QStringView templateText, const IntroRecord& record) {
    return fillStepwise(templateText, stepValues(record));
}

} // namespace detail

QByteArray wikiFileBytes(QStringView text) {
    QByteArray bytes = cp932::encode(text, cp932::Unmappable::numericReference).bytes;
    bytes.append("\r\n");
    return bytes;
}

Status writeWikiFile(const QString& path, QStringView text) {
    // Encoded block by block straight into the file, so that no whole encoded copy
    // exists; a surrogate pair stays in one block, so that it is encoded whole. Made
    // again by every build, so a folder that takes no temporary file need not stop it.
    qsizetype at = 0;
    bool ended = false;
    QByteArray block;
    return writeRegeneratedFile(path, [&]() -> QByteArrayView {
        if (at < text.size()) {
            qsizetype n = std::min(kWikiBlock, text.size() - at);
            if (at + n < text.size() && text[at + n - 1].isHighSurrogate())
                --n;
            block = cp932::encode(text.sliced(at, n), cp932::Unmappable::numericReference).bytes;
            at += n;
            return block;
        }
        if (ended)
            return {};
        ended = true;
        return "\r\n";
    });
}

namespace {

// The filled text for the save, a block at a time: filled, encoded and written; a
// high surrogate at the end of a full block waits for the next, so that a pair is
// encoded whole.
ByteSource filledBlocks(OnePassFill& fill) {
    struct Blocks {
        QString block{kWikiBlock, Qt::Uninitialized};
        QByteArray bytes;
        qsizetype carried = 0;
        bool ended = false;
    };
    return [&fill, blocks = std::make_shared<Blocks>()]() -> QByteArrayView {
        Blocks& b = *blocks;
        QChar* const data = b.block.data();
        const qsizetype n = b.carried + fill.fill(data + b.carried, kWikiBlock - b.carried);
        if (n == 0) {
            if (b.ended || fill.refused())
                return {};
            b.ended = true;
            return "\r\n";
        }
        const bool carry = n == kWikiBlock && data[n - 1].isHighSurrogate();
        b.bytes =
            cp932::encode(QStringView(data, n - carry), cp932::Unmappable::numericReference).bytes;
        b.carried = carry;
        if (carry)
            data[0] = data[n - 1];
        return b.bytes;
    };
}

} // namespace

Status writeFilledWikiFile(const QString& path, QStringView templateText,
                           const IntroRecord& record) {
    const StepValues values = stepValues(record);
    // First the one pass checked as it goes, written while it is made: where it is
    // refused (rarely), or anything else goes wrong, the file is left as it was and
    // the way below, which checks first, decides and explains.
    {
        OnePassRules rules(templateText, values);
        rules.boundAsItGoes();
        if (rules.valuesAllow()) {
            OnePassFill fill(templateText, values, &rules);
            qsizetype size = 0;
            const auto good = [&] {
                const std::optional<Status> bound = rules.bound(&size);
                return !fill.refused() && bound && bound->ok();
            };
            if (tryWriteFileAtomically(path, filledBlocks(fill), good))
                return Status::success();
        }
    }
    qsizetype size = 0;
    const std::optional<Status> onePass = checkOnePass(templateText, values, &size);
    if (!onePass) {
        const TextResult filled = fillStepwise(templateText, values);
        if (!filled.status)
            return filled.status;
        return writeWikiFile(path, filled.text);
    }
    if (!*onePass)
        return *onePass;
    OnePassFill fill(templateText, values);
    return writeRegeneratedFile(path, filledBlocks(fill));
}

Status BuildWikiText(const IntroRecord& record, const QString& programFolder,
                     WikiPlatform& platform) {
    const QDir folder(programFolder);
    const QString templatePath = folder.filePath(QStringLiteral("template.wrt"));
    const QString wikiPath = folder.filePath(QStringLiteral("wiki.txt"));

    const TextResult read = readTemplate(templatePath);
    // Whatever comes of it, the template's warnings come with it.
    const auto done = [&read](Status status) {
        status.addWarnings(read.status.warnings());
        return status;
    };
    const auto fail = [&done](const QString& description) {
        return done(Status::failure(QStringLiteral("想定外エラー。残念。\r\n") + description));
    };
    if (!read.status)
        return fail(read.status.message());
    const TextResult filled = FillTemplateChecked(read.text, record);
    if (!filled.status)
        return fail(filled.status.message());
    const QString& text = filled.text;

    if (const Status written = writeWikiFile(wikiPath, text); !written)
        return fail(written.message());

    // From here on the text is safe: the message says where, so that nothing is lost.
    const QString shownPath = displayPath(QFileInfo(wikiPath).absoluteFilePath());
    if (const Status copied = platform.setClipboardText(text); !copied)
        return fail(u"クリップボードにテキストを設定できませんでした。テキストは「"_s + shownPath +
                    u"」に保存されています。"_s + copied.message());

    if (const Status started = platform.startEditor(wikiPath); !started) {
        const QString why = started.message().isEmpty()
                                ? u"テキストエディターを起動できませんでした。"_s
                                : started.message();
        return fail(why + u"テキストは「"_s + shownPath +
                    u"」に保存され、クリップボードにも入っています。"_s);
    }
    return done(Status::success());
}

} // namespace nuberan
