#include "core/periodtypes.h"

namespace nuberan {

std::optional<QString> ProposeImage(QStringView periodType) {
    for (const PeriodType& row : kPeriodTypes) {
        if (row.name == periodType)
            return row.image.toString();
    }
    return std::nullopt;
}

QString TypeLabel(QStringView periodType) {
    // Only these five lose their "（日本）"; the other names pass whole or become "架空".
    static constexpr std::array<std::array<QStringView, 2>, 5> exact{{
        {u"旧石器（日本）", u"旧石器"},
        {u"南北朝時代（日本）", u"南北朝時代"},
        {u"戦国時代（日本）", u"戦国時代"},
        {u"近代（日本）", u"近代"},
        {u"現代（日本）", u"現代"},
    }};
    for (const auto& [name, label] : exact) {
        if (name == periodType)
            return label.toString();
    }
    if (periodType.contains(u"架空"))
        return QStringLiteral("架空");
    return periodType.toString();
}

} // namespace nuberan
