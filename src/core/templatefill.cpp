/*
 * Fills a template by putting a record's step values in place of their placeholders.
 * FillTemplateChecked first asks checkOnePass whether a single pass will do; if not, fillStepwise
 * replaces one placeholder after another. Both ways work from the same StepValues, and a failure
 * comes back with an empty text.
 */
#include "core/templatefill.h"

namespace nuberan {

namespace wikitext {

// Each step searches the outcome of the steps before it, so a placeholder inside an inserted value
// is filled if its step comes later, and stays if its step is the same or earlier.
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
            // Tested at each insertion, so a long value used many times stops early instead of
            // being built in full.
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

// An empty optional means that one pass does not apply; a failed Status is final and is not
// retried stepwise.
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

} // namespace wikitext

using namespace wikitext;

TextResult FillTemplateChecked(QStringView templateText, const IntroRecord& record) {
    const StepValues values = stepValues(record);
    qsizetype size = 0;
    const std::optional<Status> onePass = checkOnePass(templateText, values, &size);
    if (!onePass)
        return fillStepwise(templateText, values);
    if (!*onePass)
        return {QString(), *onePass};
    // The characters start out uninitialized, so size must be exactly what fill writes.
    QString text(size, Qt::Uninitialized);
    OnePassFill(templateText, values).fill(text.data(), size);
    return {text, Status::success()};
}

QString FillTemplate(QStringView templateText, const IntroRecord& record) {
    return FillTemplateChecked(templateText, record).text;
}

namespace detail {

TextResult FillTemplateStepwise(QStringView templateText, const IntroRecord& record) {
    return fillStepwise(templateText, stepValues(record));
}

} // namespace detail

} // namespace nuberan
