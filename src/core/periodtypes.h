#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace nuberan {

struct PeriodType {
    QStringView name;  // suggestion shown in cboMain(0)
    QStringView image; // picture proposed when the user picks it
};

// In list order; the window shows them in this order and the proposal takes the first match.
inline constexpr std::array<PeriodType, 27> kPeriodTypes{{
    {u"旧石器（日本）", u"sogen2.png"},
    {u"飛鳥時代", u"sengoku.png"},
    {u"奈良時代", u"sengoku.png"},
    {u"平安時代", u"sengoku.png"},
    {u"源平", u"sengoku.png"},
    {u"鎌倉時代", u"sengoku.png"},
    {u"南北朝時代（日本）", u"sengoku.png"},
    {u"室町時代", u"sengoku.png"},
    {u"戦国時代（日本）", u"sengoku.png"},
    {u"江戸時代", u"sengoku.png"},
    {u"幕末", u"sogen2.png"},
    {u"近代（日本）", u"gendai_night.jpg"},
    {u"現代（日本）", u"gendai_night.jpg"},
    {u"中国史", u"sangoku.jpg"},
    {u"欧州史", u"chusei.jpg"},
    {u"世界史", u"sogen.jpg"},
    {u"架空（日本）", u"picture1.jpg"},
    {u"架空（アジア）", u"picture1.jpg"},
    {u"架空（欧州）", u"picture1.jpg"},
    {u"架空（○○大陸）", u"picture1.jpg"},
    {u"架空（世界）", u"picture1.jpg"},
    {u"架空（宇宙）", u"space.jpg"},
    {u"架空（現代）", u"picture1.jpg"},
    {u"架空（戦国時代）", u"picture1.jpg"},
    {u"架空（中華）", u"picture1.jpg"},
    {u"完全架空", u"picture1.jpg"},
    {u"二次創作", u"picture1.jpg"},
}};

// The picture for a period type picked from the list; nothing for any other text.
std::optional<QString> ProposeImage(QStringView periodType);

// The short label that "#type#" receives, for any text.
QString TypeLabel(QStringView periodType);

} // namespace nuberan
