// Values made mostly of placeholders, so that chains in which each value holds
// later placeholders, the case that grows the text fastest, are easy to reach.
// Each input byte below 0x80 + 26 is a placeholder or a letter; a 0xFF byte
// starts the next field. The fill must stay within its bound and agree with the
// stepwise fill.
#include "core/limits.h"
#include "core/wiki.h"
#include "fuzzutil.h"

#include <array>

using namespace nuberan;

namespace {

constexpr std::array<QStringView, 26> kPlaceholders{
    u"#type#",       u"#image#",       u"#sinario_name#", u"#sakusya_name#", u"#version#",
    u"#update#",     u"#se#",          u"#fe#",           u"#old#",          u"#kibo#",
    u"#start#",      u"#daimyo_name#", u"#siro_name#",    u"#busyo_name#",   u"#daimyo_su#",
    u"#siro_su#",    u"#busyo_su#",    u"#gaiyo#",        u"#arasuji#",      u"#biko#",
    u"#download#",   u"#capture#",     u"#replay#",       u"#kanren#",       u"#sefe#",
    u"#period_type#"};

QString expand(QByteArrayView bytes) {
    QString text;
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if (b >= 0x80 && b < 0x80 + kPlaceholders.size())
            text += kPlaceholders[b - 0x80];
        else if (b < 0x80)
            text += QChar(static_cast<char16_t>(b));
        else
            text += QChar(static_cast<char16_t>(0x3000 + b)); // some Japanese text
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QList<QByteArrayView> parts;
    qsizetype from = 0;
    for (qsizetype at; (at = bytes.indexOf('\xFF', from)) >= 0; from = at + 1)
        parts.append(bytes.sliced(from, at - from));
    parts.append(bytes.sliced(from));

    const QString templ = expand(parts.front());
    MemoryRecord record;
    qsizetype i = 1;
    for (const FieldInfo& f : fields()) {
        if (i >= parts.size())
            break;
        record.setValue(f.key, expand(parts[i++]));
    }
    const TextResult filled = FillTemplateChecked(templ, record);
    const TextResult stepwise = detail::FillTemplateStepwise(templ, record);
    FUZZ_CHECK(filled.status.ok() == stepwise.status.ok());
    FUZZ_CHECK(filled.text == stepwise.text);
    FUZZ_CHECK(filled.text.size() <= templ.size() + kMaxGrowth);
    return 0;
}
