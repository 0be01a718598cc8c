#include "window/singlelineedit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace nuberan::window {

namespace {

bool hasLineBreak(const QString& text) {
    return text.contains(u'\n') || text.contains(u'\r');
}

// Ctrl+Shift+Insert pastes the primary selection where there is one, as in QLineEdit.
QClipboard::Mode pasteMode(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Insert &&
        event.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
        QGuiApplication::clipboard()->supportsSelection())
        return QClipboard::Selection;
    return QClipboard::Clipboard;
}

// `text` on one line, as a single-line field shows it: trailing line breaks are
// dropped and every other one (CR LF, CR or LF) becomes one space.
QString oneLine(QString text) {
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    text.replace(u"\r\n"_s, u" "_s);
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

} // namespace

SingleLineEdit::SingleLineEdit(QWidget* parent)
    : QLineEdit(parent) {}

void SingleLineEdit::pasteOneLine(QClipboard::Mode mode) {
    const QString text = oneLine(QGuiApplication::clipboard()->text(mode));
    if (!text.isEmpty() || hasSelectedText())
        insert(text);
}

void SingleLineEdit::keyPressEvent(QKeyEvent* event) {
    if (!isReadOnly() && event->matches(QKeySequence::Paste)) {
        pasteOneLine(pasteMode(*event));
        event->accept();
        return;
    }
    // A key that carries text with a line break (an input method may send one);
    // Enter itself inserts nothing and keeps its meaning.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter &&
        hasLineBreak(event->text())) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                       event->nativeVirtualKey(), event->nativeModifiers(), oneLine(event->text()),
                       event->isAutoRepeat(), static_cast<quint16>(event->count()),
                       event->device());
        QLineEdit::keyPressEvent(&copy);
        event->setAccepted(copy.isAccepted());
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SingleLineEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton && !isReadOnly() &&
        QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        pasteOneLine(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void SingleLineEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!hasLineBreak(event->commitString())) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent copy(event->preeditString(), event->attributes());
    copy.setCommitString(oneLine(event->commitString()), event->replacementStart(),
                         event->replacementLength());
    QLineEdit::inputMethodEvent(&copy);
    event->setAccepted(copy.isAccepted());
}

void SingleLineEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    if (!menu)
        return;
    // The menu's 貼り付け calls QLineEdit::paste(); it is found by that connection (Qt
    // 6.4 makes it by name, later versions by pointer) and pastes on one line instead.
    for (QAction* action : menu->actions()) {
        if (disconnect(action, &QAction::triggered, this, &QLineEdit::paste) ||
            disconnect(action, SIGNAL(triggered()), this, SLOT(paste())))
            connect(action, &QAction::triggered, this, [this] { pasteOneLine(); });
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace nuberan::window
