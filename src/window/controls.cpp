/*
 * Checks the layout tables at compile time and works out from a table row what Form1 needs to
 * build its widget. Form1 takes a control's kind to pick the widget class, then its object name; a
 * label needs only its caption. Whatever belongs to a field is looked up through its key, not
 * stored in the row.
 */
#include "window/controls.h"

#include <algorithm>

namespace nuberan::window {

namespace {

// Twips::pixels() drops remainders, so a measure off the grid would shrink: 100 twips would give 6
// pixels.
constexpr bool onPixelGrid(const Twips& r) {
    return r.left % kTwipsPerPixel == 0 && r.top % kTwipsPerPixel == 0 &&
           r.width % kTwipsPerPixel == 0 && r.height % kTwipsPerPixel == 0;
}

constexpr bool controlsInTabOrder() {
    for (std::size_t i = 1; i < kControls.size(); ++i) {
        // Equal indexes fail as well; gaps pass, such as 31 to 58, where the labels' 32 to 57 lie.
        if (kControls[i - 1].tabIndex >= kControls[i].tabIndex)
            return false;
    }
    return true;
}

constexpr int controlsShowing(FieldKey key) {
    return static_cast<int>(std::count_if(kControls.begin(), kControls.end(),
                                          [key](const ControlInfo& c) { return c.field == key; }));
}

// Form1 fills m_txtMain and m_cboMain from these rows and uses the entries without a null check,
// so a field without a row would leave a hole there.
constexpr bool everyFieldShownOnce() {
    if (controlsShowing(lblPath()) != 1)
        return false;
    for (int i = 0; i < kTextFieldCount; ++i) {
        if (controlsShowing(txtMain(i)) != 1)
            return false;
    }
    for (int i = 0; i < kChoiceFieldCount; ++i) {
        if (controlsShowing(cboMain(i)) != 1)
            return false;
    }
    return true;
}

static_assert(controlsInTabOrder());
static_assert(everyFieldShownOnce());
static_assert(onPixelGrid(kClientArea));
static_assert(std::all_of(kControls.begin(), kControls.end(),
                          [](const ControlInfo& c) { return onPixelGrid(c.rect); }));
static_assert(std::all_of(kLabels.begin(), kLabels.end(),
                          [](const LabelInfo& l) { return onPixelGrid(l.rect); }));

} // namespace

QString controlName(const ControlInfo& control) {
    if (!control.field)
        return control.name.toString();
    const FieldKey key = *control.field;
    switch (key.array) {
    case FieldArray::lblPath:
        return QStringLiteral("lblPath");
    case FieldArray::txtMain:
        return QStringLiteral("txtMain(%1)").arg(key.index);
    case FieldArray::cboMain:
        return QStringLiteral("cboMain(%1)").arg(key.index);
    }
    return QString();
}

ControlKind controlKind(const ControlInfo& control) {
    if (!control.field)
        return ControlKind::button;
    switch (control.field->array) {
    case FieldArray::lblPath:
        return ControlKind::readOnlyTextBox;
    case FieldArray::cboMain:
        return ControlKind::dropDown;
    case FieldArray::txtMain:
        break;
    }
    // Form1::txtMain_GotFocus casts to QLineEdit whenever the record's line kind is not multi, so
    // both must decide by the same test.
    return fieldInfo(*control.field).lines == Lines::multi ? ControlKind::multiLineTextBox
                                                           : ControlKind::textBox;
}

QString labelCaption(const LabelInfo& label) {
    if (label.captionOf)
        return fieldInfo(*label.captionOf).caption.toString();
    return label.caption.toString();
}

} // namespace nuberan::window
