#include "window/qtplatform.h"

#include "platform/platform.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace nuberan::window {

namespace {

// "説明|パターン" as Qt writes a name filter. The description already names its
// pattern in brackets, so it is shown as it is.
QString nameFilter(const QString& filter) {
    const qsizetype bar = filter.indexOf(u'|');
    if (bar < 0)
        return filter;
    const QString description = filter.first(bar);
    const QString pattern = filter.sliced(bar + 1);
    if (description.endsWith(u'(' + pattern + u')'))
        return description;
    return description + u" ("_s + pattern + u')';
}

// The one extension a filter names ("*.pxk" → "pxk"); nothing for a filter of another shape.
QString filterExtension(const QString& filter) {
    const QString pattern = filter.sliced(filter.indexOf(u'|') + 1);
    if (!pattern.startsWith(u"*."_s) || pattern.size() < 3)
        return {};
    const QString extension = pattern.sliced(2);
    for (const QChar c : u"*?[;. "_s) {
        if (extension.contains(c))
            return {};
    }
    return extension;
}

// The name a dialog proposes: the last file's stem with the dialog's own extension,
// so that after "x.snr" the settings dialogs offer "x.pxk" and Enter never names the
// scenario as settings. A filter of another shape keeps the name.
QString proposedName(const QString& lastName, const QString& filter) {
    const QString extension = filterExtension(filter);
    if (extension.isEmpty())
        return lastName;
    const qsizetype dot = lastName.lastIndexOf(u'.');
    return (dot > 0 ? lastName.first(dot) : lastName) + u'.' + extension;
}

// Japanese Windows labels its buttons this way; Qt's own box would say "Yes".
void labelButtons(QMessageBox& box) {
    if (QAbstractButton* b = box.button(QMessageBox::Yes))
        b->setText(u"はい(&Y)"_s);
    if (QAbstractButton* b = box.button(QMessageBox::No))
        b->setText(u"いいえ(&N)"_s);
}

} // namespace

QtWindowPlatform::QtWindowPlatform(QWidget* parent)
    : m_parent(parent) {}

QtWindowPlatform::~QtWindowPlatform() {
    delete m_dialog;
}

QFileDialog* QtWindowPlatform::fileDialog() const {
    return m_dialog;
}

std::optional<QString> QtWindowPlatform::showFileDialog(const QString& title, const QString& filter,
                                                        bool save) {
    if (m_dialog && m_lastFile.isEmpty() && m_dialogHasName) {
        // No file in hand any more (a step went back past it): a fresh dialog in the
        // same folder, so that Enter takes no name left from before.
        const QString folder = m_dialog->directory().absolutePath();
        delete m_dialog;
        m_dialog = new QFileDialog(m_parent);
        m_dialog->setDirectory(folder);
        m_dialogHasName = false;
    }
    if (!m_dialog)
        m_dialog = new QFileDialog(m_parent);
    QFileDialog& d = *m_dialog;
    d.setWindowTitle(title);
    d.setNameFilter(nameFilter(filter));
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Open accepts only an existing file; save takes a new name too and leaves
    // the question about an existing file to the command.
    d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    d.setOption(QFileDialog::DontConfirmOverwrite, save);
    // A name typed without an extension is saved with the dialog's own, as Windows'
    // dialog does, so that the load dialog lists it; an opened name stays as typed.
    d.setDefaultSuffix(save ? filterExtension(filter) : QString());
    // A dialog that is shown ignores selectFile(), so the name is set before each use.
    if (!m_lastFile.isEmpty()) {
        const QFileInfo last(m_lastFile);
        d.setDirectory(last.absolutePath());
        d.selectFile(proposedName(last.fileName(), filter));
    }
    const int result = d.exec();
    m_dialogHasName = true; // proposed, typed or chosen
    // Enter on a typed name while Qt's own dialog shows its completion list closes the
    // dialog but leaves the list open over the window, where it takes the next click.
    for (const QCompleter* completer : d.findChildren<QCompleter*>()) {
        if (QAbstractItemView* list = completer->popup(); list->isVisible())
            list->hide();
    }
    if (result != QDialog::Accepted || d.selectedFiles().isEmpty())
        return std::nullopt;
    m_lastFile = d.selectedFiles().constFirst();
    return QDir::toNativeSeparators(m_lastFile);
}

void QtWindowPlatform::noteFile(const QString& path) {
    m_lastFile = QDir::fromNativeSeparators(path);
}

std::optional<QString> QtWindowPlatform::openFile(const QString& title, const QString& filter) {
    return showFileDialog(title, filter, false);
}

std::optional<QString> QtWindowPlatform::saveFile(const QString& title, const QString& filter) {
    return showFileDialog(title, filter, true);
}

Answer QtWindowPlatform::ask(const QString& text, Answer defaultAnswer) {
    QMessageBox box(QMessageBox::Question, kApplicationTitle.toString(), text,
                    QMessageBox::Yes | QMessageBox::No, m_parent);
    box.setDefaultButton(defaultAnswer == Answer::yes ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    labelButtons(box);
    return box.exec() == QMessageBox::Yes ? Answer::yes : Answer::no;
}

void QtWindowPlatform::message(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, kApplicationTitle.toString(), text, QMessageBox::Ok, m_parent);
    box.exec();
}

void QtWindowPlatform::inform(const QString& text) {
    message(QMessageBox::Information, text);
}

void QtWindowPlatform::warn(const QString& text) {
    message(QMessageBox::Warning, text);
}

void QtWindowPlatform::showMessage(const QString& text) {
    message(QMessageBox::NoIcon, text);
}

Status QtWindowPlatform::setClipboardText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    // Qt only warns when another program holds the clipboard; reading back tells.
    // Line ends may come back converted, so they are left out of the comparison.
    QString back = clipboard->text();
    QString sent = text;
    back.remove(u'\r');
    sent.remove(u'\r');
    if (back != sent)
        return Status::failure(u"クリップボードが他のアプリに使われているようです。"_s);
    return Status::success();
}

Status QtWindowPlatform::startEditor(const QString& path) {
    if (const platform::Failure failure = platform::startTextEditor(path))
        return Status::failure(*failure);
    return Status::success();
}

// From Qt's translations where they are installed (Linux), else from the program's
// folder, where the Windows zip has them.
bool installQtTranslation(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    for (const QString& folder : {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                  QCoreApplication::applicationDirPath() + u"/translations"_s}) {
        if (translator->load(u"qtbase_ja"_s, folder))
            return QCoreApplication::installTranslator(translator);
    }
    delete translator;
    return false;
}

} // namespace nuberan::window
