/*
 * Describes the fields of an introduction record in one compile-time table and keeps a record's
 * values in an array laid out the same way. A field key is turned into a position by arithmetic,
 * and that position indexes both the table and the values, so the row order is part of the
 * contract. Static assertions stop the build when rows and positions disagree. Lookup by name is
 * the one search; it yields the row, whose key then leads to the value.
 */
#include "core/record.h"

#include "core/periodtypes.h"

#include <algorithm>
#include <string_view>

namespace nuberan {

namespace {

// Taken from kPeriodTypes at compile time in its order, so a type added there becomes a choice
// here as well.
constexpr auto periodTypeNames = [] {
    std::array<QStringView, kPeriodTypes.size()> names{};
    std::transform(kPeriodTypes.begin(), kPeriodTypes.end(), names.begin(),
                   [](const PeriodType& t) { return t.name; });
    return names;
}();

// Includes every picture that kPeriodTypes proposes; a new picture named there has to be added
// here by hand.
constexpr std::array<QStringView, 11> imageNames{
    u"bankoku.jpg",  u"chusei.jpg", u"gendai_night.jpg", u"picture1.jpg",
    u"printing.png", u"ryukyu.jpg", u"sangoku.jpg",      u"sogen.jpg",
    u"sogen2.png",   u"space.jpg",  u"sengoku.png",
};

constexpr std::array<QStringView, 3> marks{kMarkBest, kMarkGood, kMarkNone};

constexpr Lines S = Lines::single;
constexpr Lines M = Lines::multi;

// Each row gives key, name, label, line mode, initial text and choices. The initial period type
// and image belong together: ProposeImage gives sengoku.png for 戦国時代（日本）, so change them as a
// pair.
constexpr std::array<FieldInfo, kFieldCount> table{{
    {lblPath(), u"path", u"シナリオファイル", S, u"", {}},
    {txtMain(0), u"sinario_name", u"シナリオ名(*)", S, u"", {}},
    {txtMain(1), u"sakusya_name", u"作者名", S, u"", {}},
    {txtMain(2), u"update", u"最終更新(*)", S, u"", {}},
    {txtMain(3), u"kibo", u"規模", S, u"", {}},
    {txtMain(4), u"start", u"開始年月(*)", S, u"", {}},
    {txtMain(5), u"daimyo_name", u"大名 単語置換(*)", S, u"", {}},
    {txtMain(6), u"siro_name", u"城 単語置換(*)", S, u"", {}},
    {txtMain(7), u"busyo_name", u"武将 単語置換(*)", S, u"", {}},
    {txtMain(8), u"daimyo_su", u"大名 数(*)", S, u"", {}},
    {txtMain(9), u"siro_su", u"城 数(*)", S, u"", {}},
    {txtMain(10), u"busyo_su", u"武将 数(*)", S, u"", {}},
    {txtMain(11), u"gaiyo", u"概要", M, u"", {}},
    {txtMain(12), u"arasuji", u"あらすじ(*)", M, u"", {}},
    {txtMain(13), u"biko", u"備考", M, u"", {}},
    {txtMain(14), u"download_name", u"入手先 ホームページ名称", S, u"", {}},
    {txtMain(15), u"download_url", u"入手先 ＵＲＬアドレス", S, u"", {}},
    {txtMain(16), u"capture_name", u"キャプチャ画像 ホームページ名称", S, u"", {}},
    {txtMain(17), u"capture_url", u"キャプチャ画像 ＵＲＬアドレス", S, u"", {}},
    {txtMain(18), u"replay_name", u"リプレイサイト ホームページ名称", S, u"", {}},
    {txtMain(19), u"replay_url", u"リプレイサイト ＵＲＬアドレス", S, u"", {}},
    {txtMain(20), u"kanren", u"関連項目", S, u"", {}},
    {txtMain(21), u"version", u"バージョン", S, u"", {}},
    {cboMain(0), u"period_type", u"シナリオタイプ", S, u"戦国時代（日本）", periodTypeNames},
    {cboMain(1), u"image", u"シナリオイメージ", S, u"sengoku.png", imageNames},
    {cboMain(2), u"se", u"SE対応(*)", S, kMarkBest, marks},
    {cboMain(3), u"fe", u"FE対応(*)", S, kMarkGood, marks},
    {cboMain(4), u"old", u"旧版対応(*)", S, kMarkNone, marks},
}};

// The path comes first, then the txtMain fields, then the cboMain ones. With 22 text fields,
// cboMain(2) is at 1 + 22 + 2 = 25, the row named "se".
constexpr int positionOf(FieldKey key) {
    switch (key.array) {
    case FieldArray::lblPath:
        return 0;
    case FieldArray::txtMain:
        return 1 + key.index;
    case FieldArray::cboMain:
        return 1 + kTextFieldCount + key.index;
    }
    return -1;
}

constexpr bool tableMatchesPositions() {
    for (int i = 0; i < kFieldCount; ++i) {
        if (positionOf(table[static_cast<std::size_t>(i)].key) != i)
            return false;
    }
    return true;
}
static_assert(tableMatchesPositions(), "the field table must be in position order");

constexpr bool named(FieldKey key, std::u16string_view name) {
    const QStringView n = table[static_cast<std::size_t>(positionOf(key))].name;
    return std::u16string_view(n.utf16(), static_cast<std::size_t>(n.size())) == name;
}
// The named keys are tied to rows by name, so renumbering a key or moving a row's name cannot
// silently make a key mean another field.
static_assert(named(kScenarioName, u"sinario_name") && named(kUpdate, u"update") &&
                  named(kScale, u"kibo") && named(kStart, u"start") &&
                  named(kLordWord, u"daimyo_name") && named(kCastleWord, u"siro_name") &&
                  named(kGeneralWord, u"busyo_name") && named(kLordCount, u"daimyo_su") &&
                  named(kCastleCount, u"siro_su") && named(kGeneralCount, u"busyo_su") &&
                  named(kOverview, u"gaiyo") && named(kSynopsis, u"arasuji") &&
                  named(kDownloadName, u"download_name") && named(kDownloadUrl, u"download_url") &&
                  named(kPeriodType, u"period_type") && named(kImage, u"image") &&
                  named(kSe, u"se") && named(kFe, u"fe") && named(kOld, u"old"),
              "each named field key is the field of that name");

} // namespace

std::span<const FieldInfo, kFieldCount> fields() {
    return table;
}

// The index must fit its own array: txtMain(22) would give 23, which is the place of cboMain(0).
int fieldPosition(FieldKey key) {
    const int limit = key.array == FieldArray::txtMain   ? kTextFieldCount
                      : key.array == FieldArray::cboMain ? kChoiceFieldCount
                                                         : 1;
    Q_ASSERT(key.index >= 0 && key.index < limit);
    // Without this, limit would go unread in builds where Q_ASSERT expands to nothing that uses
    // it.
    Q_UNUSED(limit);
    return positionOf(key);
}

const FieldInfo& fieldInfo(FieldKey key) {
    return table[static_cast<std::size_t>(fieldPosition(key))];
}

// The match is exact, case included. An unknown name gives nullptr; otherwise the pointer is into
// the static table and stays valid.
const FieldInfo* fieldByName(QStringView name) {
    const auto it = std::find_if(table.begin(), table.end(),
                                 [name](const FieldInfo& f) { return f.name == name; });
    return it == table.end() ? nullptr : &*it;
}

MemoryRecord::MemoryRecord() {
    for (const FieldInfo& f : table)
        m_values[static_cast<std::size_t>(positionOf(f.key))] = f.initial.toString();
}

// Reads every field through value(), so later changes to the source do not reach this record.
MemoryRecord::MemoryRecord(const IntroRecord& from) {
    for (const FieldInfo& f : table)
        m_values[static_cast<std::size_t>(positionOf(f.key))] = from.value(f.key);
}

QString MemoryRecord::value(FieldKey key) const {
    return m_values[static_cast<std::size_t>(fieldPosition(key))];
}

// The text is stored as given, with no comparison against the field's choices or line mode.
void MemoryRecord::setValue(FieldKey key, const QString& text) {
    m_values[static_cast<std::size_t>(fieldPosition(key))] = text;
}

} // namespace nuberan
