// Encode then decode: text that canEncode accepts comes back, up to the folds of
// look-alike characters; text it refuses is counted as unmappable. The fast paths
// for ASCII give what the plain loop gives on the same text.
#include "fuzzutil.h"

#include <array>

using namespace nuberan;

namespace {

// The look-alikes that encoding folds, and what decoding gives for them.
constexpr std::array<std::pair<char16_t, char16_t>, 7> kFolds{{
    {u'\u301C', u'\uFF5E'},
    {u'\u2016', u'\u2225'},
    {u'\u2212', u'\uFF0D'},
    {u'\u00A2', u'\uFFE0'},
    {u'\u00A3', u'\uFFE1'},
    {u'\u00AC', u'\uFFE2'},
    {u'\u2014', u'\u2015'},
}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes as UTF-16 code units, lone surrogates included.
    QString text(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    for (size_t i = 0; i + 1 < size; i += 2)
        text[static_cast<qsizetype>(i / 2)] =
            QChar(static_cast<char16_t>(data[i] | data[i + 1] << 8));

    const bool encodable = cp932::canEncode(text);
    const cp932::Encoded question = cp932::encode(text, cp932::Unmappable::question);
    const cp932::Encoded reference = cp932::encode(text, cp932::Unmappable::numericReference);
    FUZZ_CHECK(question.unmappable == reference.unmappable);
    for (const cp932::Encoded* fast : {&question, &reference}) {
        const cp932::Encoded plain =
            cp932::reference::encode(text, fast == &question ? cp932::Unmappable::question
                                                             : cp932::Unmappable::numericReference);
        FUZZ_CHECK(fast->bytes == plain.bytes && fast->unmappable == plain.unmappable);
    }
    FUZZ_CHECK(encodable == (question.unmappable == 0));
    if (!encodable)
        return 0;
    FUZZ_CHECK(question.bytes == reference.bytes);

    QString expected = text;
    for (const auto& [from, to] : kFolds)
        expected.replace(QChar(from), QChar(to));
    FUZZ_CHECK(cp932::decode(question.bytes) == expected);
    return 0;
}
