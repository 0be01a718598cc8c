#pragma once

// The placeholders of the template, inside the core: which there are, in the order
// the steps take them, the value each is replaced with, and how they are found in a
// text. The fills (templatefill.h) are built on them; wiki.h is the public face.

#include "core/periodtypes.h"
#include "core/record.h"
#include "kernels/kernels.h"

#include <QString>
#include <QStringView>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

namespace nuberan::wikitext {

using namespace Qt::StringLiterals;

// Only U+0020 counts: an ideographic space is something the author typed on purpose.
inline bool isBlank(QStringView value) {
    return std::all_of(value.begin(), value.end(), [](QChar c) { return c == u' '; });
}

template <FieldKey Key> inline QString plain(const IntroRecord& record) {
    return record.value(Key);
}

// A table cell: numbers right-aligned, a dash centred when there is nothing to show.
template <FieldKey Key> inline QString cell(const IntroRecord& record) {
    const QString value = record.value(Key);
    if (isBlank(value))
        return QStringLiteral("CENTER:-");
    return QStringLiteral("RIGHT:") + value;
}

template <FieldKey Key> inline QString synopsis(const IntroRecord& record) {
    const QString value = record.value(Key);
    if (isBlank(value))
        return value;
    return value + u"\r\n\r\n（ＯＰより）"_s;
}

// A wiki link from a site name and its address; either may be missing.
template <FieldKey Name, FieldKey Url> inline QString link(const IntroRecord& record) {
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

template <FieldKey Key> inline QString page(const IntroRecord& record) {
    const QString value = record.value(Key);
    if (value.isEmpty())
        return QString();
    return u"[["_s + value + u"]]"_s;
}

inline QString edition(const IntroRecord& record) {
    const bool old = record.value(kOld) == kMarkBest;
    const bool se = record.value(kSe) == kMarkBest;
    const bool fe = record.value(kFe) == kMarkBest;
    if (old)
        return QStringLiteral("旧");
    if (se && !fe)
        return QStringLiteral("SE");
    if (fe && !se)
        return QStringLiteral("FE");
    // U+FF65, one byte in code page 932 like the letters around it.
    return QStringLiteral("SE･FE");
}

inline QString typeLabel(const IntroRecord& record) {
    return TypeLabel(record.value(kPeriodType));
}

struct Step {
    QStringView placeholder;
    QString (*value)(const IntroRecord&);
};

// The order matters: a placeholder typed into a value is filled only by a later step.
inline constexpr std::array<Step, 26> kSteps{{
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

inline constexpr int kStepCount = static_cast<int>(kSteps.size());
using StepValues = std::array<QString, kSteps.size()>;

Q_ALWAYS_INLINE bool isNameChar(QChar c) {
    return (c >= u'a' && c <= u'z') || c == u'_';
}

// The steps whose placeholder has a given length and first letter, -1 after the last.
inline constexpr auto kPlaceholderIndex = [] {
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
        if (m_size - at >= 16)
            return kernels::mask16<u'#'>(m_data + at);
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

// The values of every step for `record`, in the order of kSteps.
StepValues stepValues(const IntroRecord& record);

// The failure of a step that would make the text longer than the bound.
QString tooLong(int step);

} // namespace nuberan::wikitext
