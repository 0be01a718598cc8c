/*
 * Puts one emptiness test ahead of both the base editor's paste query and its insertion.
 */
#include "window/multilineedit.h"

#include <QMimeData>

namespace nuberan::window {

namespace {

bool offersNothing(const QMimeData* source) {
    // Null counts as empty, and must be ruled out before formats() is called.
    return !source || source->formats().isEmpty();
}

} // namespace

MultiLineEdit::MultiLineEdit(QWidget* parent)
    : QPlainTextEdit(parent) {}

bool MultiLineEdit::canInsertFromMimeData(const QMimeData* source) const {
    return !offersNothing(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void MultiLineEdit::insertFromMimeData(const QMimeData* source) {
    // Tested here too, since a caller may insert without asking first.
    if (offersNothing(source))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

} // namespace nuberan::window
