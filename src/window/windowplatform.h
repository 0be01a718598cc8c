#pragma once

#include "core/wiki.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace nuberan::window {

enum class Answer { yes, no };

// The three answers of the question before a close that would lose unsaved input.
enum class SaveAnswer { save, discard, cancel };

// What the author chose among the input that windows left when they ended without closing.
struct RestoreAnswer {
    std::optional<int> restore; // which one to restore; nothing: none
    bool askAgain = false;      // the others offered again at the next start, not kept aside
};

// Everything the window asks of the desktop besides its own widgets: the one
// shared file dialog, message boxes, and (from WikiPlatform) the clipboard and
// the editor. The program uses QtWindowPlatform; the tests script the answers.
class WindowPlatform : public WikiPlatform {
public:
    // `filter` is "description|pattern". Nothing when the user cancels.
    virtual std::optional<QString> openFile(const QString& title, const QString& filter) = 0;
    // Accepts a new name as well as an existing one and asks nothing itself.
    virtual std::optional<QString> saveFile(const QString& title, const QString& filter) = 0;
    // The file in hand, read or written by any route: the next dialog starts in its
    // folder with its name (a dialog's own choice counts as well).
    virtual void noteFile(const QString& path) = 0;

    virtual Answer ask(const QString& text, Answer defaultAnswer) = 0;
    // 保存 (the default), 保存しない, キャンセル; Escape and closing the box are キャンセル.
    virtual SaveAnswer askSave(const QString& text) = 0;
    // `items` name the leftovers, newest first; restoring the first is the default.
    virtual RestoreAnswer askRestore(const QString& text, const QStringList& items) = 0;
    virtual void inform(const QString& text) = 0;
    virtual void warn(const QString& text) = 0;
    // A box with no icon, only OK: how "テキスト作成" reports a failure.
    virtual void showMessage(const QString& text) = 0;

protected:
    WindowPlatform() = default;
};

// Every message box carries the application's name as its title.
inline constexpr QStringView kApplicationTitle = u"ぬべらんライター";

} // namespace nuberan::window
