/*
 * Describes the whole layout of Form1 as constant tables. Form1::createControls walks kLabels and
 * then kControls, makes one widget per row and keeps it under the row's index; setScale later
 * walks the same tables by index to place the widgets again. The order of the rows therefore
 * matters: in kControls it is also the order of the focus. The detail functions build the rows as
 * constant expressions, which lets controls.cpp check the tables with static_assert.
 */
#pragma once

#include "core/record.h"

#include <QRect>
#include <QString>
#include <QStringView>
#include <Qt>
#include <array>
#include <optional>

namespace nuberan::window {

// The window's layout is given in twips; one device-independent pixel is 15
// twips, so Qt's high-DPI scaling keeps the proportions on every screen.
inline constexpr int kTwipsPerPixel = 15;

struct Twips {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    // Whole-number division, exact only for multiples of 15, which controls.cpp asserts for the
    // tables. {9240, 600, 975, 375} gives a place of 616, 40 and a size of 65 by 25 pixels.
    // Form1::setScale applies its scale to this result, not to the twips.
    constexpr QRect pixels() const {
        return {left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
                height / kTwipsPerPixel};
    }
};

// Client area of Form1.
inline constexpr Twips kClientArea{0, 0, 13095, 10380};

// A button's click handler hands its value to Form1::runCommand, so a new value needs a case
// there. Rows of fields carry none, on which runCommand returns at once.
enum class Command { none, browse, save, load, write, close, domei, old };

// Worked out by controlKind(), not stored in the row. createControls needs a case for each value:
// without one its widget pointer would still be null when it is used after the switch.
enum class ControlKind { button, dropDown, textBox, multiLineTextBox, readOnlyTextBox };

// A row of kControls is a button exactly when field is empty. Form1::control() finds a row by its
// address, so it must be given the element of the table itself; for a copy it returns null.
struct ControlInfo {
    // A view owns no text, so what it refers to must outlive the row; the tables use string
    // literals.
    QStringView name; // buttons only; a field's name follows from its key
    std::optional<FieldKey> field;
    Command command = Command::none;
    // Must rise strictly from row to row. createControls chains the focus by the position of the
    // rows, not by this number, so to move a stop, move the row and renumber.
    int tabIndex = 0;
    Twips rect;
    QStringView caption; // buttons only; a field's initial text is the record's
};

// A row has either captionOf, set by label(), or caption, set by heading(). If both were set,
// labelCaption() would take the field's caption.
struct LabelInfo {
    QStringView name;
    int tabIndex = 0;
    std::optional<FieldKey> captionOf; // the label names this field
    QStringView caption;               // otherwise its own heading
    Twips rect;
    // The horizontal part only: createControls adds Qt::AlignTop to it.
    Qt::Alignment alignment = Qt::AlignLeft;
};

namespace detail {

constexpr ControlInfo button(QStringView name, Command command, int tab, Twips rect,
                             QStringView caption) {
    // The values are matched to the members by position, so a change in the order of ControlInfo's
    // members has to be made here and in field() too.
    return {name, std::nullopt, command, tab, rect, caption};
}

// Name and caption stay empty because both follow from the key. field(cboMain(0), 1, {2040, 1080,
// 3615, 345}) becomes the drop-down "cboMain(0)" at 136, 72, sized 241 by 23 pixels.
constexpr ControlInfo field(FieldKey key, int tab, Twips rect) {
    return {{}, key, Command::none, tab, rect, {}};
}

// The text is the field's caption, which Form1 also uses as the widget's accessible name and in
// the question before a lossy save, so the user meets one name in all three.
constexpr LabelInfo label(QStringView name, int tab, FieldKey of, Twips rect,
                          Qt::Alignment alignment = Qt::AlignLeft) {
    return {name, tab, of, {}, rect, alignment};
}

// For text that belongs to no single field: 大名 at top 6360 stands in the row shared by txtMain(5)
// and txtMain(8).
constexpr LabelInfo heading(QStringView name, int tab, QStringView caption, Twips rect,
                            Qt::Alignment alignment = Qt::AlignLeft) {
    return {name, tab, std::nullopt, caption, rect, alignment};
}

} // namespace detail

// Every control of Form1 in tab order: the focus goes from one row to the next.
inline constexpr std::array<ControlInfo, 35> kControls{{
    detail::button(u"cmdBrowse", Command::browse, 0, {9240, 600, 975, 375}, u"参照"),
    detail::field(cboMain(0), 1, {2040, 1080, 3615, 345}),
    detail::field(cboMain(1), 2, {2040, 1560, 3615, 345}),
    detail::field(txtMain(0), 3, {2040, 2040, 3255, 330}),
    detail::field(txtMain(1), 4, {2040, 2520, 3255, 330}),
    detail::field(txtMain(21), 5, {2040, 3000, 3255, 330}),
    detail::field(txtMain(2), 6, {2040, 3480, 3255, 330}),
    detail::field(cboMain(2), 7, {1320, 4440, 1215, 345}),
    detail::field(cboMain(3), 8, {2760, 4440, 1215, 345}),
    detail::field(cboMain(4), 9, {4200, 4440, 1215, 345}),
    detail::field(txtMain(3), 10, {2040, 4920, 2055, 330}),
    detail::field(txtMain(4), 11, {2040, 5400, 2055, 330}),
    detail::field(txtMain(5), 12, {2040, 6360, 2055, 330}),
    detail::field(txtMain(8), 13, {4200, 6360, 1215, 330}),
    detail::field(txtMain(6), 14, {2040, 6840, 2055, 330}),
    detail::field(txtMain(9), 15, {4200, 6840, 1215, 330}),
    detail::field(txtMain(7), 16, {2040, 7320, 2055, 330}),
    detail::field(txtMain(10), 17, {4200, 7320, 1215, 330}),
    detail::field(txtMain(11), 18, {6000, 1320, 6615, 1335}),
    detail::field(txtMain(12), 19, {6000, 3120, 6615, 3135}),
    detail::field(txtMain(13), 20, {6000, 6720, 6615, 855}),
    detail::button(u"cmdOld", Command::old, 21, {1080, 8280, 615, 375}, u"旧作"),
    detail::button(u"cmdDomei", Command::domei, 22, {1800, 8280, 615, 375}, u"同盟"),
    detail::field(txtMain(14), 23, {2520, 8280, 2535, 330}),
    detail::field(txtMain(15), 24, {5160, 8280, 7455, 330}),
    detail::field(txtMain(16), 25, {2040, 8760, 3015, 330}),
    detail::field(txtMain(17), 26, {5160, 8760, 7455, 330}),
    detail::field(txtMain(18), 27, {2040, 9240, 3015, 330}),
    detail::field(txtMain(19), 28, {5160, 9240, 7455, 330}),
    detail::field(txtMain(20), 29, {2040, 9840, 4695, 330}),
    detail::button(u"cmdWrite", Command::write, 30, {9480, 9840, 1935, 375}, u"テキスト作成"),
    detail::button(u"cmdClose", Command::close, 31, {11640, 9840, 1095, 375}, u"閉じる"),
    detail::button(u"cmdSave", Command::save, 58, {11400, 120, 1335, 375}, u"設定保存"),
    detail::button(u"cmdLoad", Command::load, 59, {11400, 600, 1335, 375}, u"設定読込"),
    detail::field(lblPath(), 60, {360, 600, 8775, 375}),
}};

// The labels never take the focus; their tab indexes only keep the numbering.
inline constexpr std::array<LabelInfo, 26> kLabels{{
    detail::heading(u"Label1", 32,
                    u"Grelvanシナリオファイルを選択してください。  (*印の項目を自動セットします）",
                    {360, 240, 9375, 255}),
    detail::label(u"Label3(0)", 33, txtMain(0), {240, 2040, 1455, 255}),
    detail::label(u"Label3(1)", 34, cboMain(0), {240, 1080, 1695, 255}),
    detail::label(u"Label3(2)", 35, cboMain(1), {240, 1560, 1815, 255}),
    detail::label(u"Label3(3)", 36, txtMain(1), {240, 2520, 1455, 255}),
    detail::label(u"Label3(4)", 37, txtMain(2), {240, 3480, 1455, 255}),
    detail::label(u"Label3(5)", 38, cboMain(2), {1440, 4080, 1215, 255}),
    detail::label(u"Label3(6)", 39, cboMain(3), {2880, 4080, 1215, 255}),
    detail::label(u"Label3(7)", 40, cboMain(4), {4200, 4080, 1455, 255}),
    detail::label(u"Label3(8)", 41, txtMain(3), {240, 4920, 1455, 255}),
    detail::label(u"Label3(9)", 42, txtMain(4), {240, 5400, 1455, 255}),
    detail::heading(u"Label3(10)", 43, u"大名", {960, 6360, 855, 255}),
    detail::heading(u"Label3(11)", 44, u"城", {960, 6840, 855, 255}),
    detail::heading(u"Label3(12)", 45, u"武将", {960, 7320, 855, 255}),
    detail::heading(u"Label3(13)", 46, u"単語置換(*)", {2400, 6000, 1455, 255}, Qt::AlignHCenter),
    detail::heading(u"Label3(14)", 47, u"数(*)", {4080, 6000, 1455, 255}, Qt::AlignHCenter),
    detail::label(u"Label3(15)", 48, txtMain(11), {6120, 1080, 2055, 255}),
    detail::label(u"Label3(16)", 49, txtMain(12), {6120, 2880, 2055, 255}),
    detail::label(u"Label3(17)", 50, txtMain(13), {6120, 6480, 2055, 255}),
    detail::heading(u"Label3(18)", 51, u"入手先", {240, 8280, 975, 255}),
    detail::heading(u"Label3(19)", 52, u"キャプチャ画像", {240, 8760, 1695, 255}),
    detail::heading(u"Label3(20)", 53, u"リプレイサイト", {240, 9240, 1695, 255}),
    detail::label(u"Label3(21)", 54, txtMain(20), {240, 9840, 2775, 255}),
    detail::heading(u"Label3(22)", 55, u"ホームページ名称", {2760, 7920, 2055, 255},
                    Qt::AlignHCenter),
    detail::heading(u"Label3(23)", 56, u"ＵＲＬアドレス", {8040, 7920, 2055, 255},
                    Qt::AlignHCenter),
    detail::label(u"Label3(24)", 57, txtMain(21), {240, 3000, 1455, 255}),
}};

// "txtMain(3)", "cboMain(0)", "lblPath", "cmdBrowse": the names the team uses,
// also the widgets' object names.
QString controlName(const ControlInfo& control);
// Follows from the field: its array, and for txtMain the record's line kind.
ControlKind controlKind(const ControlInfo& control);
// Returns a copy of the text, so the result does not depend on the row's views.
QString labelCaption(const LabelInfo& label);

} // namespace nuberan::window
