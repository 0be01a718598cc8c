#pragma once

#include "window/windowplatform.h"

#include <QMessageBox>
#include <QPointer>

class QCoreApplication;
class QFileDialog;
class QWidget;

namespace nuberan::window {

// The desktop as Qt offers it. One QFileDialog serves every command, and the folder and
// name of the file in hand (chosen in a dialog or noted by the window) start the next
// one, whichever command shows it; the name comes with the extension of the next
// dialog's own kind of file.
class QtWindowPlatform final : public WindowPlatform {
public:
    explicit QtWindowPlatform(QWidget* parent);
    ~QtWindowPlatform() override;

    std::optional<QString> openFile(const QString& title, const QString& filter) override;
    std::optional<QString> saveFile(const QString& title, const QString& filter) override;
    void noteFile(const QString& path) override;
    Answer ask(const QString& text, Answer defaultAnswer) override;
    SaveAnswer askSave(const QString& text) override;
    RestoreAnswer askRestore(const QString& text, const QStringList& items) override;
    void inform(const QString& text) override;
    void warn(const QString& text) override;
    void showMessage(const QString& text) override;

    Status setClipboardText(const QString& text) override;
    Status startEditor(const QString& path) override;

    // Dialogs and boxes are modal to this window.
    void setParentWidget(QWidget* parent) { m_parent = parent; }

    // The shared dialog, for the tests of this adapter.
    QFileDialog* fileDialog() const;

private:
    std::optional<QString> showFileDialog(const QString& title, const QString& filter, bool save);
    void message(QMessageBox::Icon icon, const QString& text);

    QWidget* m_parent;
    QPointer<QFileDialog> m_dialog;
    QString m_lastFile;
    bool m_dialogHasName = false;
};

// Qt's own dialogs and boxes in Japanese, as every other word of the window, whatever
// the locale (C.UTF-8 is many machines' default). False where Qt's translation is missing.
bool installQtTranslation(QCoreApplication& app);

} // namespace nuberan::window
