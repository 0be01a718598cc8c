#include "window/form1.h"

#include "core/commandline.h"
#include "core/paths.h"
#include "core/periodtypes.h"
#include "core/recovery.h"
#include "core/scenario.h"
#include "core/settings.h"
#include "core/wiki.h"
#include "platform/platform.h"
#include "window/multilineedit.h"
#include "window/scaledstyle.h"
#include "window/singlelineedit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResource>
#include <QTextDocument>
#include <QUrl>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace nuberan::window {

namespace {

const QString kCaption = u"Grelvanwiki\u3000シナリオ紹介テキスト作成ツール「ぬべらんライター」"_s;
const QString kScenarioTitle = u"Grelvanシナリオファイルを選択してください。"_s;
const QString kScenarioFilter = u"Grelvanシナリオファイル(*.snr)|*.snr"_s;
const QString kSettingsLoadTitle = u"設定ファイルを選択してください。"_s;
const QString kSettingsSaveTitle = u"保存するファイルを指定してください。"_s;
const QString kSettingsFilter = u"設定ファイル(*.pxk)|*.pxk"_s;
// 設定読込 lists the input kept aside after a crash too, which it loads back whole.
const QString kKeptAsideFilter = u"|入力内容の控え(not-restored-*.txt)|not-restored-*.txt"_s;
const QString kCloseQuestion = u"「ぬべらんライター」を終了してもよろしいですか？"_s;
const QString kUnsavedCloseQuestion =
    u"入力内容は設定ファイルに保存されていません。保存してから終了しますか？"_s;
// The last sentence of every box about a load that changed fields.
const QString kUndoLoad = u"Ctrl+Z で、読み込む前の入力内容に戻せます。"_s;
const QString kOthersNotRead = u"ドロップされたファイルのうち、読み込んだのは最初の1つだけです。"_s
                               u"ほかの%1個のファイルは読み込んでいません。"_s;
const QString kOverwriteQuestion = u"上書きしてもよろしいですか？"_s;
const QString kSaved = u"設定を保存しました。"_s;
// Every control uses this font; the family list falls back to the Japanese
// fonts that other systems have, so that Latin text matches the Japanese.
QFont windowFont(qreal scale = 1) {
    QFont font;
    font.setFamilies(
        {u"ＭＳ Ｐゴシック"_s, u"MS PGothic"_s, u"IPAPGothic"_s, u"Noto Sans CJK JP"_s});
    font.setPointSizeF(11.25 * scale);
    font.setWeight(QFont::Normal);
    return font;
}

// The pictures are stored as raw pixels (icons/rgba.py writes them from the PNG files):
// reading PNG files took longer than building all the controls.
QIcon windowIconSet() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 256}) {
        const QByteArray pixels =
            QResource(u":/nuberan-writer/icon-%1.rgba"_s.arg(size)).uncompressedData();
        QImage image(size, size, QImage::Format_RGBA8888);
        if (pixels.size() != image.sizeInBytes())
            continue;
        std::memcpy(image.bits(), pixels.constData(), static_cast<std::size_t>(pixels.size()));
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
    }
    return icon;
}

// The editor shows paragraphs; the record holds CR LF between them. A line
// separator (Shift+Enter) is a line break to the user as well.
QString editorToValue(const QPlainTextEdit& edit) {
    QString text = edit.document()->toRawText();
    QString out;
    out.reserve(text.size());
    for (const QChar c : std::as_const(text)) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            out += u"\r\n"_s;
        else
            out += c;
    }
    return out;
}

QString valueToEditor(QString value) {
    value.replace(u"\r\n"_s, u"\n"_s);
    value.replace(u'\r', u'\n');
    return value;
}

// The list's current entry follows the text, so that the arrow keys step on
// from what the field shows; a text not in the list leaves no entry current.
void setComboText(QComboBox& combo, const QString& text) {
    combo.setCurrentIndex(combo.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    combo.setEditText(text);
}

bool isReturn(const QKeyEvent& event) {
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

bool isCtrlA(const QKeyEvent& event) {
    const Qt::KeyboardModifiers state =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    return event.key() == Qt::Key_A && state == Qt::ControlModifier;
}

bool isRedo(const QKeyEvent& event) {
    const QKeyCombination key = event.keyCombination();
    return event.matches(QKeySequence::Redo) ||
           key == QKeyCombination(Qt::ControlModifier, Qt::Key_Y) ||
           key == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
}

// The own undo and redo of the field `w`, where it has them.
struct FieldHistory {
    bool canUndo = false;
    bool canRedo = false;
    std::function<void()> undo;
    std::function<void()> redo;
};

FieldHistory fieldHistory(QWidget* w) {
    if (auto* combo = qobject_cast<QComboBox*>(w))
        w = combo->lineEdit();
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return {line->isUndoAvailable(), line->isRedoAvailable(), [line] { line->undo(); },
                [line] { line->redo(); }};
    if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
        const QTextDocument* doc = multi->document();
        const bool editable = !multi->isReadOnly();
        return {editable && doc->isUndoAvailable(), editable && doc->isRedoAvailable(),
                [multi] { multi->undo(); }, [multi] { multi->redo(); }};
    }
    return {};
}

bool isMultiLine(int txtIndex) {
    return fieldInfo(txtMain(txtIndex)).lines == Lines::multi;
}

// What the user is asked before a save that cannot keep every field as it is.
QString lossySaveQuestion(const QList<SettingsProblem>& problems) {
    QString unencodable;
    QString lineBreaks;
    for (const SettingsProblem& p : problems) {
        const QString item = u"\n　　・"_s + fieldInfo(p.key).caption.toString();
        if (p.unencodable)
            unencodable += item;
        if (p.lineBreak)
            lineBreaks += item;
    }
    QString text = u"次の項目は、設定ファイルにそのままの形では保存できません。\n"_s;
    if (!unencodable.isEmpty())
        text += u"\n・シフトJISにない文字があります。「?」に置き換えて保存します。"_s + unencodable;
    if (!lineBreaks.isEmpty())
        text += u"\n・設定ファイルの行を区切ってしまう改行があります。"_s
                u"入力欄では改行に直し、一覧から選ぶ項目とパスでは取り除いて保存します。"_s +
                lineBreaks;
    return text + u"\n\nこのまま保存しますか？（画面の入力内容は変わりません。）"_s;
}

} // namespace

// Runs `command` as one step: the whole record before it is kept, to come back to.
// True when it changed a field.
template <class Command> bool Form1::asStep(Command&& command) {
    State before = state();
    std::forward<Command>(command)();
    State after = state();
    const bool changed = before.record != after.record;
    m_history.record(std::move(before), after);
    return changed;
}

Form1::Form1(WindowPlatform& platform, QString programFolder, SiteUrls sites, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
    , m_platform(platform)
    , m_programFolder(std::move(programFolder))
    , m_sites(std::move(sites))
    , m_keeper(*this, platform, [this](const RecoveredInput& input) {
        asStep([&] { restore({input.record, input.fileInHand}); });
    }) {
    setObjectName(u"Form1"_s);
    setWindowTitle(kCaption);
    setWindowIcon(windowIconSet());
    setFont(windowFont());
    setFixedSize(kClientArea.pixels().size());
    setAcceptDrops(true);
    createControls();
    // Keys and focus changes of the window's own controls pass here first, as a key
    // preview; nothing else in the program does.
    for (QWidget* control : m_controls)
        control->installEventFilter(this);
}

Form1::~Form1() = default;

void Form1::createControls() {
    // Labels first: a control created later is drawn over a label it overlaps.
    for (std::size_t i = 0; i < kLabels.size(); ++i) {
        const LabelInfo& info = kLabels[i];
        auto* label = new QLabel(labelCaption(info), this);
        m_labels[i] = label;
        label->setObjectName(info.name.toString());
        label->setGeometry(info.rect.pixels());
        label->setAlignment(info.alignment | Qt::AlignTop);
    }

    QCompleter noCompleter;
    QWidget* previous = nullptr;
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        const ControlInfo& info = kControls[i];
        QWidget* widget = nullptr;
        switch (controlKind(info)) {
        case ControlKind::button: {
            auto* button = new QPushButton(info.caption.toString(), this);
            // Enter on a focused button presses it; no button is the window's default.
            button->setAutoDefault(true);
            connect(button, &QPushButton::clicked, this,
                    [this, command = info.command] { runCommand(command); });
            widget = button;
            break;
        }
        case ControlKind::dropDown: {
            const FieldInfo& field = fieldInfo(*info.field);
            auto* combo = new QComboBox(this);
            // The list first, while no editor is there to lay out each new current entry.
            QStringList items;
            for (const QStringView s : field.suggestions)
                items.append(s.toString());
            combo->addItems(items);
            // The initial value's entry current before the editor comes, which takes its
            // text once instead of laying out one text and then another.
            const QString initial = field.initial.toString();
            combo->setCurrentIndex(
                combo->findText(initial, Qt::MatchExactly | Qt::MatchCaseSensitive));
            // Our editor straight away, not setEditable(true): that builds a line edit
            // and a completer only to have them replaced. A completer already on the
            // editor keeps setLineEdit() from building its default one; the value is
            // exactly what was typed, so none is kept, and nothing is added to the list.
            // Editable at once: made editable after setTabOrder, it would split the chain.
            auto* edit = new SingleLineEdit(combo);
            connect(edit, &QLineEdit::textChanged, this, &Form1::fieldChanged);
            edit->setCompleter(&noCompleter);
            combo->setLineEdit(edit);
            combo->setCompleter(nullptr);
            combo->setInsertPolicy(QComboBox::NoInsert);
            edit->setMaxLength(std::numeric_limits<int>::max());
            edit->setAcceptDrops(false);
            if (combo->currentText() != initial)
                combo->setEditText(initial);
            const int index = info.field->index;
            // Typed text that equals an entry would count as a pick when the field
            // is left; only a pick from the list, by mouse or arrow key, is one.
            // (Enter never reaches a drop-down: the key preview takes it.)
            disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
            connect(combo, &QComboBox::activated, this, [this, index] { cboMain_Click(index); });
            m_cboMain[static_cast<std::size_t>(index)] = combo;
            widget = combo;
            break;
        }
        case ControlKind::textBox: {
            auto* edit = new SingleLineEdit(this);
            connect(edit, &QLineEdit::textChanged, this, &Form1::fieldChanged);
            // Values come from files too; nothing may be cut at Qt's default 32767.
            edit->setMaxLength(std::numeric_limits<int>::max());
            m_txtMain[static_cast<std::size_t>(info.field->index)] = edit;
            widget = edit;
            break;
        }
        case ControlKind::multiLineTextBox: {
            auto* edit = new MultiLineEdit(this);
            connect(edit, &QPlainTextEdit::textChanged, this, &Form1::fieldChanged);
            edit->setLineWrapMode(QPlainTextEdit::NoWrap);
            edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            edit->setTabChangesFocus(true);
            edit->viewport()->setAcceptDrops(false);
            m_txtMain[static_cast<std::size_t>(info.field->index)] = edit;
            widget = edit;
            break;
        }
        case ControlKind::readOnlyTextBox: {
            m_lblPath = new QLineEdit(this);
            connect(m_lblPath, &QLineEdit::textChanged, this, &Form1::fieldChanged);
            m_lblPath->setReadOnly(true);
            m_lblPath->setMaxLength(std::numeric_limits<int>::max());
            QPalette palette = m_lblPath->palette();
            palette.setColor(QPalette::Base, palette.color(QPalette::Button));
            m_lblPath->setPalette(palette);
            widget = m_lblPath;
            break;
        }
        }
        widget->setObjectName(controlName(info));
        widget->setGeometry(info.rect.pixels());
        // Drops are the window's: it routes them by where they land.
        widget->setAcceptDrops(false);
        if (info.field)
            widget->setAccessibleName(fieldInfo(*info.field).caption.toString());
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
        m_controls[i] = widget;
    }
    m_controls.front()->setFocus();
}

QWidget* Form1::control(const ControlInfo& info) const {
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        if (&kControls[i] == &info)
            return m_controls[i];
    }
    return nullptr;
}

QWidget* Form1::fieldWidget(FieldKey key) const {
    switch (key.array) {
    case FieldArray::lblPath:
        return m_lblPath;
    case FieldArray::txtMain:
        return m_txtMain[static_cast<std::size_t>(key.index)];
    case FieldArray::cboMain:
        return m_cboMain[static_cast<std::size_t>(key.index)];
    }
    return nullptr;
}

QString Form1::value(FieldKey key) const {
    switch (key.array) {
    case FieldArray::lblPath:
        return m_lblPath->text();
    case FieldArray::cboMain:
        return m_cboMain[static_cast<std::size_t>(key.index)]->currentText();
    case FieldArray::txtMain:
        break;
    }
    QWidget* w = m_txtMain[static_cast<std::size_t>(key.index)];
    if (auto* multi = qobject_cast<QPlainTextEdit*>(w))
        return editorToValue(*multi);
    return static_cast<QLineEdit*>(w)->text();
}

void Form1::setValue(FieldKey key, const QString& text) {
    switch (key.array) {
    case FieldArray::lblPath:
        m_lblPath->setText(text);
        m_lblPath->setCursorPosition(0);
        return;
    case FieldArray::cboMain:
        setComboText(*m_cboMain[static_cast<std::size_t>(key.index)], text);
        return;
    case FieldArray::txtMain:
        break;
    }
    QWidget* w = m_txtMain[static_cast<std::size_t>(key.index)];
    if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
        multi->setPlainText(valueToEditor(text));
        return;
    }
    auto* edit = static_cast<QLineEdit*>(w);
    edit->setText(text);
    // Show the start of a long value, as a freshly typed field would after Home.
    edit->setCursorPosition(0);
}

void Form1::keepRecoveryIn(const QString& folder, std::chrono::milliseconds delay) {
    m_keeper.keepIn(folder, delay);
}

void Form1::Load(const QString& commandLine) {
    m_placement.start();

    m_keeper.offer();
    if (const std::optional<QString> path = settingsPathFromCommandLine(commandLine))
        loadFile(*path, false);
    m_controls.front()->setFocus();
}

void Form1::setScale(qreal scale) {
    // The style's measures with the rest, on every widget of the window (a style is not
    // inherited); at scale 1 the application's own again. Inner widgets first, so that a
    // field lays out its scroll bars by their new measures; all before the new sizes.
    QStyle* const previous = m_scaledStyle;
    m_scaledStyle = scale < 1 ? new ScaledStyle(scale) : nullptr;
    if (m_scaledStyle)
        m_scaledStyle->setParent(this);
    const QList<QWidget*> widgets = findChildren<QWidget*>();
    for (auto widget = widgets.crbegin(); widget != widgets.crend(); ++widget)
        (*widget)->setStyle(m_scaledStyle);
    setStyle(m_scaledStyle);
    delete previous;

    setFont(windowFont(scale));
    setFixedSize(scaledRect(kClientArea.pixels(), scale).size());
    for (std::size_t i = 0; i < kLabels.size(); ++i)
        m_labels[i]->setGeometry(scaledRect(kLabels[i].rect.pixels(), scale));
    for (std::size_t i = 0; i < kControls.size(); ++i)
        m_controls[i]->setGeometry(scaledRect(kControls[i].rect.pixels(), scale));
}

void Form1::runCommand(Command command) {
    switch (command) {
    case Command::none:
        return;
    case Command::browse:
        return cmdBrowse_Click();
    case Command::save:
        cmdSave_Click();
        return;
    case Command::load:
        return cmdLoad_Click();
    case Command::write:
        return cmdWrite_Click();
    case Command::close:
        close();
        return;
    case Command::domei:
        return cmdDomei_Click();
    case Command::old:
        return cmdOld_Click();
    }
}

// All fields and the path box as at the start, no file in hand: one step, as a load.
void Form1::newPage() {
    asStep([this] { restore({MemoryRecord(), QString()}); });
}

// Reads `path` as one step; its failure, its warnings and `note` in one box after it.
void Form1::loadFile(const QString& path, bool scenario, const QString& note) {
    Status status = Status::success();
    const bool changed = asStep([&] { status = readFile(path, scenario); });
    warnOf(status, changed, note);
}

// The window reads only regular files: a device or a pipe would hold it for good.
Status Form1::readFile(const QString& path, bool scenario) {
    noteFile(path);
    if (Status regular = checkRegularFile(path); !regular || loadKeptInput(path))
        return regular;
    if (scenario)
        return LoadScenario(*this, path);
    Status loaded = LoadSettings(*this, path);
    if (loaded)
        m_saved.saved(*this);
    return loaded;
}

// A recovery file kept aside loads back whole, by whatever route it comes, with the
// file that was in hand then, so that 設定保存 proposes the page's own name again, and
// never one in the hidden folder the kept file lies in.
bool Form1::loadKeptInput(const QString& path) {
    const std::optional<RecoveredInput> input = readRecoveryFile(path);
    if (!input)
        return false;
    restore({input->record, input->fileInHand});
    return true;
}

// A failure and the warnings that may explain it (a file saved as UTF-8), then `note`,
// in one box; when the load changed fields, it ends with the way back.
void Form1::warnOf(const Status& status, bool fieldsChanged, const QString& note) {
    QStringList lines = status.warnings();
    if (!status)
        lines.prepend(status.message());
    const bool warned = !lines.isEmpty();
    if (!note.isEmpty())
        lines.append(note);
    if (warned && fieldsChanged)
        lines.append(kUndoLoad);
    if (warned)
        m_platform.warn(lines.join(u"\n\n"_s));
    else if (!lines.isEmpty())
        m_platform.inform(lines.join(u"\n\n"_s));
}

void Form1::noteFile(const QString& path) {
    m_fileInHand = path;
    m_platform.noteFile(path);
    m_keeper.changed(path);
}

Form1::State Form1::state() const {
    return {MemoryRecord(*this), m_fileInHand};
}

// Only the fields that differ are set: the others keep their own undo history.
void Form1::restore(const State& state) {
    for (const FieldInfo& f : fields()) {
        if (const QString v = state.record.value(f.key); v != value(f.key))
            setValue(f.key, v);
    }
    noteFile(state.fileInHand);
}

// The keys act as the history decides for the focused control.
bool Form1::historyKeyDown(QWidget* receiver, const QKeyEvent& event) {
    const bool undo = event.matches(QKeySequence::Undo);
    if (!undo && !isRedo(event))
        return false;
    const FieldHistory own = fieldHistory(receiver);
    const History::Own can{own.canUndo, own.canRedo};
    switch (undo ? m_history.undoKey(receiver, can) : m_history.redoKey(receiver, can)) {
    case History::Action::none:
    case History::Action::fieldUndo:
        return false; // the field undoes its own typing, if any
    case History::Action::fieldRedo:
        own.redo(); // here too: Qt binds Ctrl+Y in a field on Windows only
        return true;
    case History::Action::windowUndo:
        windowUndo();
        return true;
    case History::Action::windowRedo:
        if (const std::optional<State> ahead = m_history.redo(state()))
            restore(*ahead);
        return true;
    }
    return false;
}

// Going back sets the fields again, which wipes their own redo: whatever typing a field
// the step sets could still redo is kept as a state one redo further on.
void Form1::windowUndo() {
    const State* previous = m_history.previous();
    if (!previous)
        return;
    State current = state();
    State typed = current;
    std::vector<History::Field> redone;
    for (const FieldInfo& f : fields()) {
        QWidget* w = fieldWidget(f.key);
        if (previous->record.value(f.key) == current.record.value(f.key) ||
            !fieldHistory(w).canRedo)
            continue;
        typed.record.setValue(f.key, redoneValue(f.key));
        redone.push_back(w);
    }
    if (const std::optional<State> back =
            m_history.undo(std::move(current), std::move(typed), redone))
        restore(*back);
}

// The field's value with all of its own redo done, the field left as it was.
QString Form1::redoneValue(FieldKey key) {
    QWidget* w = fieldWidget(key);
    int redos = 0;
    for (FieldHistory own = fieldHistory(w); own.canRedo; own = fieldHistory(w), ++redos)
        own.redo();
    const QString redone = value(key);
    for (; redos > 0; --redos)
        fieldHistory(w).undo();
    return redone;
}

void Form1::fieldChanged() {
    m_keeper.changed(m_fileInHand);
}

void Form1::cmdBrowse_Click() {
    if (const std::optional<QString> path = m_platform.openFile(kScenarioTitle, kScenarioFilter))
        loadFile(QDir::toNativeSeparators(*path), true);
}

void Form1::cmdLoad_Click() {
    const std::optional<QString> path =
        m_platform.openFile(kSettingsLoadTitle, kSettingsFilter + kKeptAsideFilter);
    if (!path || !QFileInfo::exists(*path))
        return;
    loadFile(QDir::toNativeSeparators(*path), false);
}

// True once the file is written.
bool Form1::cmdSave_Click() {
    const std::optional<QString> chosen = m_platform.saveFile(kSettingsSaveTitle, kSettingsFilter);
    if (!chosen)
        return false;
    const QString path = QDir::toNativeSeparators(*chosen);
    noteFile(path);
    if (QFileInfo::exists(path) && m_platform.ask(kOverwriteQuestion, Answer::yes) == Answer::no)
        return false;
    if (const QList<SettingsProblem> problems = settingsProblems(*this); !problems.isEmpty()) {
        if (m_platform.ask(lossySaveQuestion(problems), Answer::no) == Answer::no)
            return false;
    }
    if (const Status written = writeSettings(*this, path); !written) {
        m_platform.warn(written.message());
        return false;
    }
    m_saved.saved(*this); // the input is in a file now
    m_platform.inform(kSaved);
    return true;
}

void Form1::cmdWrite_Click() {
    const Status built = BuildWikiText(*this, m_programFolder, m_platform);
    if (!built)
        m_platform.showMessage(built.message());
    if (!built.warnings().isEmpty())
        m_platform.warn(built.warnings().join(u"\n\n"_s));
    // A note (a template saved as UTF-8, read as such) is told once a session: the page
    // is right, and a box at every テキスト作成 would only be in the way.
    QStringList fresh;
    for (const QString& note : built.notes()) {
        if (!m_toldNotes.contains(note)) {
            m_toldNotes.insert(note);
            fresh.append(note);
        }
    }
    if (!fresh.isEmpty())
        m_platform.inform(fresh.join(u"\n\n"_s));
}

void Form1::cmdDomei_Click() {
    asStep([this] {
        setValue(kDownloadName, u"Grelvan同盟アップローダー"_s);
        setValue(kDownloadUrl, m_sites.domei);
    });
}

void Form1::cmdOld_Click() {
    asStep([this] {
        setValue(kDownloadName, u"Grelvan旧作シナリオ復興委員会"_s);
        setValue(kDownloadUrl, m_sites.old);
    });
}

void Form1::cboMain_Click(int index) {
    if (index != 0)
        return;
    if (const std::optional<QString> image = ProposeImage(value(kPeriodType)))
        setValue(kImage, *image);
}

void Form1::txtMain_GotFocus(int index) {
    m_textHasFocus = true;
    m_focusIndex = static_cast<qint16>(index);
    m_comboHasFocus = false;
    if (isMultiLine(index))
        return;
    static_cast<QLineEdit*>(m_txtMain[static_cast<std::size_t>(index)])->selectAll();
}

void Form1::cboMain_GotFocus(int index) {
    m_comboHasFocus = true;
    m_focusIndex = static_cast<qint16>(index);
    m_textHasFocus = false;
}

bool Form1::fieldKeyDown(QWidget* receiver, QKeyEvent* event) {
    if (!isReturn(*event))
        return false;
    for (int i = 0; i < kTextFieldCount; ++i) {
        if (receiver == m_txtMain[static_cast<std::size_t>(i)]) {
            if (isMultiLine(i))
                return false; // the line break goes in as usual
            focusNextChild();
            return true;
        }
    }
    for (QComboBox* combo : m_cboMain) {
        if (receiver == combo) {
            focusNextChild();
            return true;
        }
    }
    return false;
}

void Form1::Form1_KeyDown(QKeyEvent* event) {
    if (!isCtrlA(*event))
        return;
    if (m_textHasFocus) {
        QWidget* w = m_txtMain[static_cast<std::size_t>(m_focusIndex)];
        if (auto* multi = qobject_cast<QPlainTextEdit*>(w))
            multi->selectAll();
        else
            static_cast<QLineEdit*>(w)->selectAll();
    } else if (m_comboHasFocus) {
        m_cboMain[static_cast<std::size_t>(m_focusIndex)]->lineEdit()->selectAll();
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Coming back to the window or from a drop-down list is no new entry.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        for (int i = 0; i < kTextFieldCount; ++i) {
            if (watched == m_txtMain[static_cast<std::size_t>(i)])
                txtMain_GotFocus(i);
        }
        for (int i = 0; i < kChoiceFieldCount; ++i) {
            if (watched == m_cboMain[static_cast<std::size_t>(i)])
                cboMain_GotFocus(i);
        }
    } else if (event->type() == QEvent::KeyPress) {
        // Only the first delivery, to this window's focused control: a key that a
        // control passes on to its parent is not seen twice.
        auto* receiver = qobject_cast<QWidget*>(watched);
        if (!receiver || receiver != QApplication::focusWidget() || receiver->window() != this)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::New)) {
            newPage();
            return true;
        }
        Form1_KeyDown(key); // the key goes on to the control afterwards
        return historyKeyDown(receiver, *key) || fieldKeyDown(receiver, key);
    }
    return false;
}

void Form1::closeEvent(QCloseEvent* event) {
    if (!mayClose()) {
        event->ignore();
        return;
    }
    event->accept();
    m_keeper.closedNormally();
}

// The author's answer: end without saving, or only once the input is in a file.
bool Form1::mayClose() {
    if (!m_saved.unsaved(*this))
        return m_platform.ask(kCloseQuestion, Answer::no) == Answer::yes;
    switch (m_platform.askSave(kUnsavedCloseQuestion)) {
    case SaveAnswer::save:
        return cmdSave_Click();
    case SaveAnswer::discard:
        return true;
    case SaveAnswer::cancel:
        break;
    }
    return false;
}

namespace {

// The first file of a drop, which is read, and how many came with it, which are not.
struct DroppedFiles {
    QString first;
    qsizetype others = 0;
};

// The list is asked for once: on X11 each call fetches it from the source anew, and a
// source that has gone since (a file manager closed meanwhile) gives nothing.
std::optional<DroppedFiles> droppedFiles(const QMimeData* data) {
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    if (urls.isEmpty())
        return std::nullopt;
    const QUrl& first = urls.constFirst();
    if (!first.isLocalFile())
        return std::nullopt;
    return DroppedFiles{QDir::toNativeSeparators(first.toLocalFile()), urls.size() - 1};
}

// Only a copy is accepted, whatever the source proposes (Shift proposes a move): a
// file manager deletes the source of a move, and the author's file is never ours.
bool acceptAsCopy(QDropEvent& event) {
    if (!droppedFiles(event.mimeData()) || !(event.possibleActions() & Qt::CopyAction))
        return false;
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return true;
}

} // namespace

void Form1::dragEnterEvent(QDragEnterEvent* event) {
    acceptAsCopy(*event);
}

void Form1::dragMoveEvent(QDragMoveEvent* event) {
    acceptAsCopy(*event);
}

void Form1::dropEvent(QDropEvent* event) {
    const std::optional<DroppedFiles> dropped = droppedFiles(event->mimeData());
    if (!dropped || !acceptAsCopy(*event))
        return;
    // The path box always reads a scenario; elsewhere the name decides.
    const bool scenario = m_lblPath->geometry().contains(event->position().toPoint()) ||
                          !dropped->first.endsWith(u".pxk"_s, Qt::CaseSensitive);
    const QString note = dropped->others > 0 ? kOthersNotRead.arg(dropped->others) : QString();
    // The source waits until the drop returns (Explorer stays blocked meanwhile), so
    // the file is read, and a failure shown, on the next turn of the event loop.
    QMetaObject::invokeMethod(
        this, [this, path = dropped->first, scenario, note] { loadFile(path, scenario, note); },
        Qt::QueuedConnection);
}

void Form1::addSystemMenuItems(const QString& versionText) {
    if (platform::addSystemMenuItem(winId(), platform::kNewPageMenuCommand, u"新規"_s) &&
        platform::addSystemMenuItem(winId(), platform::kVersionMenuCommand, u"バージョン情報"_s,
                                    false))
        m_versionText = versionText;
}

bool Form1::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (m_versionText.isEmpty())
        return QWidget::nativeEvent(eventType, message, result);
    // Each runs once the system's menu loop has ended.
    if (platform::isSystemMenuCommand(eventType, message, platform::kVersionMenuCommand))
        QMetaObject::invokeMethod(
            this, [this] { m_platform.inform(m_versionText); }, Qt::QueuedConnection);
    else if (platform::isSystemMenuCommand(eventType, message, platform::kNewPageMenuCommand))
        QMetaObject::invokeMethod(
            this, [this] { newPage(); }, Qt::QueuedConnection);
    else
        return QWidget::nativeEvent(eventType, message, result);
    *result = 0;
    return true;
}

} // namespace nuberan::window
