#pragma once

// The fills of the template, inside the core: the steps one after another, as the
// rule reads, and the one pass that gives the same text where it may be taken. What
// wiki.h offers and the writing of wiki.txt are built on them.

#include "core/limits.h"
#include "core/placeholders.h"
#include "core/status.h"
#include "core/wiki.h"

#include <QString>
#include <QStringView>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

namespace nuberan::wikitext {

// The steps one after another, each over the whole text, values inserted by earlier
// steps included. Two buffers take turns, so a step that changes nothing copies
// nothing and one that does reuses the memory of the step before.
TextResult fillStepwise(QStringView templateText, const StepValues& values);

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

// Whether the one pass may be taken over `text` (nothing where the steps must
// decide), and then whether it keeps the bound, with the filled size in `filledSize`.
std::optional<Status> checkOnePass(QStringView text, const StepValues& values,
                                   qsizetype* filledSize);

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

} // namespace nuberan::wikitext
