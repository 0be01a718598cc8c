#pragma once

#include <QClipboard>
#include <QLineEdit>

namespace nuberan::window {

// The editor of a single-line field and of a drop-down's text. A line break the user
// pastes or types would be shown as a space but kept, and break the wiki table row,
// so input arrives on one line. setText() keeps a value exactly: files decide those.
class SingleLineEdit final : public QLineEdit {
    Q_OBJECT

public:
    explicit SingleLineEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // QLineEdit::paste(), on one line.
    void pasteOneLine(QClipboard::Mode mode = QClipboard::Clipboard);
};

} // namespace nuberan::window
