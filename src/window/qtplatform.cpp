#include "window/qtplatform.h"

#include "platform/platform.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTranslator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nuberan::window {

namespace {

// "説明|パターン", one pair or more ("説明|パターン|説明|パターン"), as Qt writes name
// filters. A description that already names its pattern in brackets is shown as it is.
QStringList nameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    if (parts.size() < 2)
        return {filter};
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& pattern = parts[i + 1];
        out.append(description.endsWith(u'(' + pattern + u')')
                       ? description
                       : description + u" ("_s + pattern + u')');
    }
    return out;
}

// The one extension the first filter names ("*.pxk" → "pxk"); nothing for a filter of
// another shape.
QString filterExtension(const QString& filter) {
    const QString pattern = filter.section(u'|', 1, 1);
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
    if (QAbstractButton* b = box.button(QMessageBox::Save))
        b->setText(u"保存(&S)"_s);
    if (QAbstractButton* b = box.button(QMessageBox::Discard))
        b->setText(u"保存しない(&N)"_s);
    if (QAbstractButton* b = box.button(QMessageBox::Cancel))
        b->setText(u"キャンセル"_s);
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
    d.setNameFilters(nameFilters(filter));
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

namespace {

// Every question of the window: the application's title, its buttons labelled as Japanese
// Windows labels them; Escape and the box's own close give `escape`.
void setUpQuestion(QMessageBox& box, QMessageBox::StandardButton defaultButton,
                   QMessageBox::StandardButton escape) {
    box.setWindowTitle(kApplicationTitle.toString());
    box.setIcon(QMessageBox::Question);
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(escape);
    labelButtons(box);
}

} // namespace

Answer QtWindowPlatform::ask(const QString& text, Answer defaultAnswer) {
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Yes | QMessageBox::No,
                    m_parent);
    setUpQuestion(box, defaultAnswer == Answer::yes ? QMessageBox::Yes : QMessageBox::No,
                  QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? Answer::yes : Answer::no;
}

SaveAnswer QtWindowPlatform::askSave(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString(), text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, m_parent);
    setUpQuestion(box, QMessageBox::Save, QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return SaveAnswer::save;
    case QMessageBox::Discard:
        return SaveAnswer::discard;
    default:
        return SaveAnswer::cancel;
    }
}

namespace {

const QString kAskAgain = u"復元しなかった入力内容を、次の起動時にもう一度尋ねる"_s;

// Several leftovers: one list to pick from, the newest first and chosen.
RestoreAnswer chooseAmong(QWidget* parent, const QString& text, const QStringList& items) {
    QDialog dialog(parent);
    dialog.setWindowTitle(kApplicationTitle.toString());
    auto* layout = new QVBoxLayout(&dialog);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(&dialog);
    const int size = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(size));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    auto* label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    top->addWidget(label, 1);
    layout->addLayout(top);
    auto* list = new QListWidget(&dialog);
    list->addItems(items);
    list->setCurrentRow(0);
    list->setSpacing(2);
    list->setWordWrap(true);
    list->setAccessibleName(u"残っている入力内容"_s);
    layout->addWidget(list);
    auto* again = new QCheckBox(kAskAgain, &dialog);
    layout->addWidget(again);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* restore =
        buttons->addButton(u"選んだものを復元(&R)"_s, QDialogButtonBox::AcceptRole);
    buttons->addButton(u"復元しない(&N)"_s, QDialogButtonBox::RejectRole);
    restore->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(dialog.sizeHint().expandedTo(QSize(560, 0)));
    list->setFocus();
    const bool accepted = dialog.exec() == QDialog::Accepted && list->currentRow() >= 0;
    return {accepted ? std::optional<int>(list->currentRow()) : std::nullopt, again->isChecked()};
}

} // namespace

RestoreAnswer QtWindowPlatform::askRestore(const QString& text, const QStringList& items) {
    if (items.size() > 1)
        return chooseAmong(m_parent, text, items);
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Yes | QMessageBox::No,
                    m_parent);
    setUpQuestion(box, QMessageBox::Yes, QMessageBox::No);
    box.setCheckBox(new QCheckBox(kAskAgain, &box));
    const bool yes = box.exec() == QMessageBox::Yes;
    return {yes ? std::optional<int>(0) : std::nullopt, box.checkBox()->isChecked()};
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
