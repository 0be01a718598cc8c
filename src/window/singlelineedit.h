#pragma once

#include <QClipboard>
#include <QLineEdit>
#include <QString>

namespace nuberan::window {

// `text` on one line, as a single-line field shows it: trailing line breaks are
// dropped and every other one (CR LF, CR or LF) becomes one space.
QString oneLine(QString text);

// The editor of a single-line field and of a drop-down's text. A line break the user
// pastes or types would be shown as a space but kept, and break the wiki table row,
// so input arrives on one line. setText() keeps a value exactly: files decide those.
class SingleLineEdit final : public QLineEdit {
    Q_OBJECT

public:
    explicit SingleLineEdit(QWidget* parent = nullptr);

    // QLineEdit::paste(), on one line.
    void pasteOneLine(QClipboard::Mode mode = QClipboard::Clipboard);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace nuberan::window
