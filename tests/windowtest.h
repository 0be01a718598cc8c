#pragma once

// What the window's suites share: a scripted desktop, and input as the user gives it.

#include "core/status.h"
#include "window/controls.h"
#include "window/windowplatform.h"

#include <QApplication>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <deque>
#include <memory>
#include <optional>

namespace nuberan::test {

using window::Answer;
using window::ControlInfo;
using window::kControls;
using window::RestoreAnswer;
using window::SaveAnswer;

// Answers the window's questions from a script and records everything asked.
class ScriptedPlatform final : public window::WindowPlatform {
public:
    struct FileDialog {
        QString title;
        QString filter;
        bool save;
    };
    struct Question {
        QString text;
        Answer defaultAnswer;
    };

    QStringList fileAnswers;    // no answer left, or an empty one: the user cancels
    std::deque<Answer> answers; // empty: the default button
    // The answers to the question before a close that would lose input; empty: キャンセル,
    // so that a test that does not expect it keeps its window.
    std::deque<SaveAnswer> saveAnswers;
    // The restore's choices; when none is left, the next of `answers` (Yes restores the
    // newest, No none), else the default: the newest.
    std::deque<RestoreAnswer> restoreAnswers;
    QList<QStringList> restoreItems; // the leftovers each restore question listed
    QList<FileDialog> fileDialogs;
    QList<Question> questions;
    QStringList informed;
    QStringList warned;
    QStringList messages;
    QStringList clipboard;
    QStringList editor;
    QStringList noted; // files in hand, in order

    std::optional<QString> openFile(const QString& title, const QString& filter) override {
        return file(title, filter, false);
    }
    std::optional<QString> saveFile(const QString& title, const QString& filter) override {
        return file(title, filter, true);
    }
    void noteFile(const QString& path) override { noted.append(path); }
    Answer ask(const QString& text, Answer defaultAnswer) override {
        questions.append({text, defaultAnswer});
        if (answers.empty())
            return defaultAnswer;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    // Recorded among the questions, with Yes for its default 保存.
    SaveAnswer askSave(const QString& text) override {
        questions.append({text, Answer::yes});
        if (saveAnswers.empty())
            return SaveAnswer::cancel;
        const SaveAnswer a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }
    RestoreAnswer askRestore(const QString& text, const QStringList& items) override {
        questions.append({text, Answer::yes});
        restoreItems.append(items);
        if (!restoreAnswers.empty()) {
            const RestoreAnswer a = restoreAnswers.front();
            restoreAnswers.pop_front();
            return a;
        }
        if (!answers.empty()) {
            const Answer a = answers.front();
            answers.pop_front();
            return a == Answer::yes ? RestoreAnswer{0} : RestoreAnswer{};
        }
        return {0};
    }
    void inform(const QString& text) override { informed.append(text); }
    void warn(const QString& text) override { warned.append(text); }
    Status setClipboardText(const QString& text) override {
        clipboard.append(text);
        return Status::success();
    }
    Status startEditor(const QString& path) override {
        editor.append(path);
        return Status::success();
    }
    void showMessage(const QString& text) override { messages.append(text); }

private:
    std::optional<QString> file(const QString& title, const QString& filter, bool save) {
        fileDialogs.append({title, filter, save});
        const QString a = fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
        if (a.isEmpty())
            return std::nullopt;
        return a;
    }
};

inline const ControlInfo& controlNamed(QStringView name) {
    for (const ControlInfo& c : kControls) {
        if (controlName(c) == name)
            return c;
    }
    qFatal("no control %s", qPrintable(name.toString()));
}

// Types text as key presses; QTest's own helper takes Latin-1 only.
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A list of files, as a file manager drags it.
inline QMimeData* fileList(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls.append(QUrl::fromLocalFile(p));
    data->setUrls(urls);
    // File managers send the names as text as well.
    data->setText(paths.join(u'\n'));
    return data;
}

// Shows the window and waits until it has the focus, as after a user's start.
inline void showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        qWarning("the window did not become active");
}

// Drops `paths` at `pos` of `window` as a copy; the window reads them on the next turn
// of the event loop, which this runs.
inline void dropFiles(QWidget* window, QPoint pos, const QStringList& paths) {
    const std::unique_ptr<QMimeData> data(fileList(paths));
    QWidget* target = window->childAt(pos);
    if (!target)
        target = window;
    const QPoint local = target->mapFrom(window, pos);
    QDragEnterEvent enter(local, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(local), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QCoreApplication::sendPostedEvents();
}

} // namespace nuberan::test
