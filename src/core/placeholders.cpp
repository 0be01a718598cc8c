/*
 * Runs each step's value function on a record, and words the failure for a text grown too long.
 */
#include "core/placeholders.h"

#include "core/limits.h"

namespace nuberan::wikitext {

StepValues stepValues(const IntroRecord& record) {
    StepValues values;
    for (std::size_t k = 0; k < kSteps.size(); ++k)
        values[k] = kSteps[k].value(record);
    return values;
}

// `step` must lie from 0 to kStepCount - 1, as it indexes kSteps unchecked.
QString tooLong(int step) {
    return QStringLiteral("テンプレートの「%1」を置き換えると、テキストがテンプレートより %2 "
                          "文字以上長くなるため中止しました。値の中に「#」で囲んだ置き換え記号が"
                          "入っていないか確認してください。")
        .arg(kSteps[static_cast<std::size_t>(step)].placeholder)
        .arg(kMaxGrowth);
}

} // namespace nuberan::wikitext
