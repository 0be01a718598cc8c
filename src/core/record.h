#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>
#include <span>

namespace nuberan {

// The three field arrays of the window. Indexes are part of the settings file
// format and decide which placeholder a value fills, so they never change.
enum class FieldArray { lblPath, txtMain, cboMain };

struct FieldKey {
    FieldArray array = FieldArray::lblPath;
    int index = 0;

    friend constexpr bool operator==(FieldKey, FieldKey) = default;
};

constexpr FieldKey lblPath() {
    return {FieldArray::lblPath, 0};
}
constexpr FieldKey txtMain(int index) {
    return {FieldArray::txtMain, index};
}
constexpr FieldKey cboMain(int index) {
    return {FieldArray::cboMain, index};
}

// The fields that the code reads by name rather than through the table; record.cpp checks
// each against the table's name.
inline constexpr FieldKey kScenarioName = txtMain(0);
inline constexpr FieldKey kUpdate = txtMain(2);
inline constexpr FieldKey kScale = txtMain(3);
inline constexpr FieldKey kStart = txtMain(4);
inline constexpr FieldKey kLordWord = txtMain(5);
inline constexpr FieldKey kCastleWord = txtMain(6);
inline constexpr FieldKey kGeneralWord = txtMain(7);
inline constexpr FieldKey kLordCount = txtMain(8);
inline constexpr FieldKey kCastleCount = txtMain(9);
inline constexpr FieldKey kGeneralCount = txtMain(10);
inline constexpr FieldKey kOverview = txtMain(11);
inline constexpr FieldKey kSynopsis = txtMain(12);
inline constexpr FieldKey kDownloadName = txtMain(14);
inline constexpr FieldKey kDownloadUrl = txtMain(15);
inline constexpr FieldKey kPeriodType = cboMain(0);
inline constexpr FieldKey kImage = cboMain(1);
inline constexpr FieldKey kSe = cboMain(2);
inline constexpr FieldKey kFe = cboMain(3);
inline constexpr FieldKey kOld = cboMain(4);

constexpr int kTextFieldCount = 22;
constexpr int kChoiceFieldCount = 5;
constexpr int kFieldCount = 1 + kTextFieldCount + kChoiceFieldCount;

enum class Lines { single, multi };

struct FieldInfo {
    FieldKey key;
    QStringView name;    // "path" for lblPath, else the placeholder's romanised name
    QStringView caption; // as the window shows it; empty for lblPath
    Lines lines = Lines::single;
    QStringView initial;
    std::span<const QStringView> suggestions;
};

// The one table of the record's fields: lblPath, txtMain(0..21), cboMain(0..4).
std::span<const FieldInfo, kFieldCount> fields();

const FieldInfo& fieldInfo(FieldKey key);
const FieldInfo* fieldByName(QStringView name);

// The support marks, best to worst.
inline constexpr QStringView kMarkBest = u"◎";
inline constexpr QStringView kMarkGood = u"○";
inline constexpr QStringView kMarkNone = u"×";

// The record as every operation sees it. The window implements it over its
// widgets, so there is no second copy of the values that could drift.
class IntroRecord {
public:
    virtual ~IntroRecord() = default;
    virtual QString value(FieldKey key) const = 0;
    virtual void setValue(FieldKey key, const QString& text) = 0;

protected:
    IntroRecord() = default;
    IntroRecord(const IntroRecord&) = default;
    IntroRecord& operator=(const IntroRecord&) = default;
};

// In-memory record with the initial values, for nuberan-cli and the tests; also a
// copy of every field of another record, as the window keeps the states it can go back to.
class MemoryRecord final : public IntroRecord {
public:
    MemoryRecord();
    explicit MemoryRecord(const IntroRecord& from);
    QString value(FieldKey key) const override;
    void setValue(FieldKey key, const QString& text) override;

    friend bool operator==(const MemoryRecord& a, const MemoryRecord& b) {
        return a.m_values == b.m_values;
    }

private:
    std::array<QString, kFieldCount> m_values;
};

// Position of a key in fields().
int fieldPosition(FieldKey key);

} // namespace nuberan
