#pragma once

#include <QPlainTextEdit>

namespace nuberan::window {

// The editor of 概要, あらすじ and 備考. Qt 6.4 crashes on a paste when nothing owns
// the clipboard or the primary selection (the normal state on Linux once the program
// that copied has quit): it is handed an empty source and reads a format it does not
// have. A source that offers nothing is ignored here.
class MultiLineEdit final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit MultiLineEdit(QWidget* parent = nullptr);

    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

} // namespace nuberan::window
