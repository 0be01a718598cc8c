/*
 * Drives the editor window through its widgets and checks what the user would see and what reaches
 * files, clipboard and dialogs. Most cases run against a scripted platform: answers are queued on
 * it beforehand, the window is clicked, typed into or dropped on, and the platform's record of
 * dialogs, questions and messages is then compared. Field contents are compared as a whole with a
 * plain in-memory record, so a stray change in another field fails too. A later group leaves the
 * window out and runs the real Qt dialogs, where a timer has to be armed before the blocking call.
 * The window and the platform are built anew for each test row, but the temporary folder is shared
 * by the whole run, so files left by one row are visible to the next.
 */
#include "core/cp932.h"
#include "core/record.h"
#include "core/scenario.h"
#include "core/settings.h"
#include "testutil.h"
#include "window/controls.h"
#include "window/form1.h"
#include "window/multilineedit.h"
#include "window/qtplatform.h"
#include "window/singlelineedit.h"
#include "windowtest.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResource>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <memory>
#include <optional>

using namespace nuberan;
using namespace nuberan::window;
using namespace nuberan::test;
using namespace Qt::StringLiterals;

namespace {

const QString kDomeiUrl = u"https://domei.test/"_s;
const QString kUndoLoad = u"Ctrl+Z で、読み込む前の入力内容に戻せます。"_s;

// Builds the note the window is expected to show when several files are dropped. The argument is
// the number of files left unread, not the number dropped: three dropped files give 2. The wording
// is compared literally, so it has to change together with the window's own text.
QString othersNotRead(qsizetype others) {
    return u"ドロップされたファイルのうち、読み込んだのは最初の1つだけです。"
           u"ほかの%1個のファイルは読み込んでいません。"_s.arg(others);
}
const QString kOldUrl = u"https://old.test/index.html"_s;

// Converted to native separators because the result is compared directly with the path the window
// shows after a load, and on Windows the two spellings would differ.
QString scenarioFixture() {
    return QDir::toNativeSeparators(QStringLiteral(NUBERAN_TEST_DATA "/scenario/example.snr"));
}

// Gives text as the bytes of a code page 932 file. Tests that expect no warning write their
// Japanese text through this, since a file in UTF-8 would load but also bring up the encoding
// warning checked in encodingWarnings().
QByteArray sjis(const QString& text) {
    return cp932::encode(text, cp932::Unmappable::question).bytes;
}

// Opens the drop-down's list and clicks the entry in `row`.
void pickWithMouse(QComboBox* combo, int row) {
    // The click needs a list that is really on screen, hence the wait before any position is asked
    // for. The QTRY macros return from this helper on failure, not from the calling test, so the
    // caller goes on with its own checks even though the test is already marked as failed.
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    QTRY_VERIFY(list->isVisible());
    const QModelIndex entry = list->model()->index(row, 0);
    // A row far down a long list, such as 26 in imageProposal(), may lie outside the visible part.
    // Its rectangle gives a clickable position only after scrolling.
    list->scrollTo(entry);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(entry).center());
    // Callers read the fields straight after this returns, so wait for the list to close first.
    QTRY_VERIFY(!list->isVisible());
}

} // namespace

// Qt Test finds the private slots by name: a slot ending in _data supplies the rows for the slot
// without that ending, and the rest run once. Slots run in the order they are declared here, which
// matters for the last one, because it installs a translation for the whole application.
class TestWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // These three names are fixed by Qt Test. The first runs once before the tests; init() and
    // cleanup() run around each row of a data-driven test, not just around each function, so no
    // field value or recorded message carries over from row to row.
    void initTestCase();
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void tableMatchesLayoutFigures_data();
    void tableMatchesLayoutFigures();
    void labels_data();
    void labels();
    void controlsDrawnOverLabels();
    void windowProperties();
    void kinds();
    void initialValues();
    void values_data();
    void values();
    void multiLineIgnoresEmptySource();
    void pasteFromEmptyClipboard_data();
    void pasteFromEmptyClipboard();
    void inputOnOneLine_data();
    void inputOnOneLine();
    void startPosition_data();
    void startPosition();

    void browse();
    void browseFailureIsShown();
    void presets();
    void writeText();
    void loadSettingsCommand();
    void onlyRegularFilesRead_data();
    void onlyRegularFilesRead();
    void save_data();
    void save();
    void saveFailureIsShown();
    void close_data();
    void close();
    void commandLine_data();
    void commandLine();

    void imageProposal();
    void drops_data();
    void drops();
    void dropFailureIsShown_data();
    void dropFailureIsShown();
    void dropSourceGoesAway_data();
    void dropSourceGoesAway();
    void encodingWarnings_data();
    void encodingWarnings();

    void tabOrder();
    void enterMovesOn_data();
    void enterMovesOn();
    void enterInMultiLineInsertsLineBreak();
    void enterOnFreshWindowOpensDialog();
    void entrySelectsText_data();
    void entrySelectsText();
    void selectAll_data();
    void selectAll();
    void selectAllAfterFocusMovedToButton();
    void keyPreviewOnlyForOwnControls();

    void realDialogs();
    void proposedName_data();
    void proposedName();
    void typedNameGetsExtension_data();
    void typedNameGetsExtension();
    void realMessageBoxes_data();
    void realMessageBoxes();
    void realSaveQuestion_data();
    void realSaveQuestion();
    void qtDialogsInJapanese();

private:
    Form1& showForm();
    // Looks the control up in the table by its name and casts it. The result is null when the
    // widget is of another class, so asking for a wrong type shows up as a crash or a failed
    // comparison rather than as a silently wrong widget.
    template <class W> W* widget(QStringView name) const {
        return qobject_cast<W*>(m_form->control(controlNamed(name)));
    }

    // Passed to the window as the program folder, so the template is looked for here and wiki.txt
    // appears here. It lives as long as the test object. Tests therefore use names of their own or
    // remove a leftover file before they depend on it being absent.
    QTemporaryDir m_dir;
    // Declared before the form, which is constructed with a reference to it. Members are destroyed
    // in reverse order, so the form goes first here as well as in cleanup().
    std::unique_ptr<ScriptedPlatform> m_platform;
    std::unique_ptr<Form1> m_form;
};

void TestWindow::initTestCase() {
    QVERIFY(m_dir.isValid());
    // Gives the run one fixed locale whatever the machine uses. qtDialogsInJapanese() changes it
    // for a moment and has to put back this same value.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // With Qt's own dialogs instead of the system's, the file dialogs are ordinary widgets. The
    // helpers depend on that: they find the active modal widget and the name field inside it,
    // which a native dialog would not offer.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

// The tests that need focus, typing or drops call showForm() on top of this. The others work on
// the window unshown, since clicking a button from code and reading a value do not need it on
// screen.
void TestWindow::init() {
    m_platform = std::make_unique<ScriptedPlatform>();
    m_form = std::make_unique<Form1>(*m_platform, m_dir.path(), SiteUrls{kDomeiUrl, kOldUrl});
}

// The form refers to the platform, so it has to be gone before the platform is.
void TestWindow::cleanup() {
    m_form.reset();
    m_platform.reset();
}

// Goes through the same Load() as a start from the command line, here with an empty argument, so
// that no file is read. The window is then shown as the active one, because key events and focus
// checks depend on an active window. Afterwards the focus is on the first control of the table.
Form1& TestWindow::showForm() {
    m_form->Load(QString());
    showActive(*m_form);
    return *m_form;
}

// Every control is built from its table row.
void TestWindow::controls_data() {
    QTest::addColumn<int>("row");
    // The row carries the index into the table, and the control's name serves as the row name. A
    // control added to the table is thus tested without any change here.
    for (std::size_t i = 0; i < kControls.size(); ++i)
        QTest::addRow("%s", qPrintable(controlName(kControls[i]))) << static_cast<int>(i);
}

void TestWindow::controls() {
    QFETCH(int, row);
    const ControlInfo& info = kControls[static_cast<std::size_t>(row)];
    QWidget* w = m_form->control(info);
    QVERIFY(w);
    QCOMPARE(w->objectName(), controlName(info));
    QCOMPARE(w->parentWidget(), m_form.get());
    QCOMPARE(w->geometry(), info.rect.pixels());
    // The window itself takes the drops. A child that accepted them would catch the files before
    // the window sees them.
    QVERIFY(!w->acceptDrops());
    // A table row either belongs to a field or is a button. Field widgets have to be reachable by
    // their field key as well and carry the field's caption as accessible name; a button shows its
    // own caption instead.
    if (info.field) {
        QCOMPARE(m_form->fieldWidget(*info.field), w);
        QCOMPARE(w->accessibleName(), fieldInfo(*info.field).caption.toString());
    } else {
        auto* button = qobject_cast<QPushButton*>(w);
        QVERIFY(button);
        QCOMPARE(button->text(), info.caption.toString());
        // An auto-default button is pressed by Enter when it has the focus, which
        // enterOnFreshWindowOpensDialog() relies on. None may be the window's default button, as
        // Enter in a field is meant to move on to the next control, not to press something.
        QVERIFY(button->autoDefault());
        QVERIFY(!button->isDefault());
    }
}

// A few rows against the figures of the layout as drawn up, in twips.
void TestWindow::tableMatchesLayoutFigures_data() {
    // The figures are written out a second time on purpose: controls() takes its expectation from
    // the table itself, so a wrong number in the table could not be noticed there.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QRect>("twips");

    QTest::addRow("参照") << u"cmdBrowse"_s << 0 << QRect(9240, 600, 975, 375);
    QTest::addRow("period type") << u"cboMain(0)"_s << 1 << QRect(2040, 1080, 3615, 345);
    QTest::addRow("version") << u"txtMain(21)"_s << 5 << QRect(2040, 3000, 3255, 330);
    QTest::addRow("old") << u"cboMain(4)"_s << 9 << QRect(4200, 4440, 1215, 345);
    QTest::addRow("synopsis") << u"txtMain(12)"_s << 19 << QRect(6000, 3120, 6615, 3135);
    QTest::addRow("旧作") << u"cmdOld"_s << 21 << QRect(1080, 8280, 615, 375);
    QTest::addRow("related pages") << u"txtMain(20)"_s << 29 << QRect(2040, 9840, 4695, 330);
    QTest::addRow("設定読込") << u"cmdLoad"_s << 59 << QRect(11400, 600, 1335, 375);
    QTest::addRow("path") << u"lblPath"_s << 60 << QRect(360, 600, 8775, 375);
}

void TestWindow::tableMatchesLayoutFigures() {
    QFETCH(QString, name);
    QFETCH(int, tab);
    QFETCH(QRect, twips);
    const ControlInfo& info = controlNamed(name);
    QCOMPARE(info.tabIndex, tab);
    // The first comparison is in the table's own unit, the second in pixels at 15 twips each. For
    // cmdBrowse, 9240, 600, 975 and 375 twips become 616, 40, 65 and 25 pixels. The figures in
    // these rows divide evenly, so no rounding is involved.
    QCOMPARE(QRect(info.rect.left, info.rect.top, info.rect.width, info.rect.height), twips);
    QCOMPARE(m_form->control(info)->geometry(),
             QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
}

// A sample of the labels, picked to include left-aligned row labels as well as the centred column
// headings. The count of labels is checked separately in labels().
void TestWindow::labels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<bool>("centred");

    QTest::addRow("instruction line")
        << u"Label1"_s
        << u"Grelvanシナリオファイルを選択してください。  (*印の項目を自動セットします）"_s
        << QRect(360, 240, 9375, 255) << false;
    QTest::addRow("scenario name")
        << u"Label3(0)"_s << u"シナリオ名(*)"_s << QRect(240, 2040, 1455, 255) << false;
    QTest::addRow("old editions") << u"Label3(7)"_s << u"旧版対応(*)"_s
                                  << QRect(4200, 4080, 1455, 255) << false;
    QTest::addRow("lords row") << u"Label3(10)"_s << u"大名"_s << QRect(960, 6360, 855, 255)
                               << false;
    QTest::addRow("word column") << u"Label3(13)"_s << u"単語置換(*)"_s
                                 << QRect(2400, 6000, 1455, 255) << true;
    QTest::addRow("count column") << u"Label3(14)"_s << u"数(*)"_s << QRect(4080, 6000, 1455, 255)
                                  << true;
    QTest::addRow("download row") << u"Label3(18)"_s << u"入手先"_s << QRect(240, 8280, 975, 255)
                                  << false;
    QTest::addRow("site name column")
        << u"Label3(22)"_s << u"ホームページ名称"_s << QRect(2760, 7920, 2055, 255) << true;
    QTest::addRow("address column")
        << u"Label3(23)"_s << u"ＵＲＬアドレス"_s << QRect(8040, 7920, 2055, 255) << true;
    QTest::addRow("version") << u"Label3(24)"_s << u"バージョン"_s << QRect(240, 3000, 1455, 255)
                             << false;
}

void TestWindow::labels() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    QFETCH(bool, centred);
    auto* label = m_form->findChild<QLabel*>(name);
    QVERIFY(label);
    QCOMPARE(label->text(), caption);
    QCOMPARE(label->geometry(),
             QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
    // The alignment value also holds vertical flags, so it is masked to the horizontal part before
    // the comparison.
    QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask,
             centred ? Qt::AlignHCenter : Qt::AlignLeft);
    QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    // Guards both directions: a table entry for which no label was made, and a QLabel created
    // somewhere outside the table, would each change the count.
    QCOMPARE(m_form->findChildren<QLabel*>().size(), qsizetype(kLabels.size()));
}

void TestWindow::controlsDrawnOverLabels() {
    // A label lying over a control would take the mouse clicks meant for it. The probe points are
    // chosen inside both rectangles: 1100, 8300 twips is pixel 73, 553, which is inside cmdOld
    // (from 72, 552) and also inside the label that spans 16 to 80 across.
    m_form->show();
    // "入手先" reaches under "旧作", "関連項目" under its field.
    QCOMPARE(m_form->childAt(QPoint(1100 / 15, 8300 / 15)), widget<QPushButton>(u"cmdOld"));
    // childAt() returns the innermost widget at the point, so a widget living inside the line edit
    // is as good as the line edit itself.
    QWidget* at = m_form->childAt(QPoint(2900 / 15, 9900 / 15));
    QVERIFY(at == widget<QLineEdit>(u"txtMain(20)") ||
            at->parentWidget() == widget<QLineEdit>(u"txtMain(20)"));
}

void TestWindow::windowProperties() {
    const Form1& form = *m_form;
    QCOMPARE(form.windowTitle(),
             u"Grelvanwiki\u3000シナリオ紹介テキスト作成ツール「ぬべらんライター」"_s);
    QCOMPARE(form.size(), QSize(873, 692));
    // Equal minimum and maximum sizes make the window fixed. The absolute positions from the table
    // have no layout behind them that could follow a resize, and the missing maximize button below
    // fits that.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.acceptDrops());
    // The icon is built from raw pixels made from the drawn PNG files: the two agree.
    for (const int size : {16, 32, 48, 64, 256}) {
        QVERIFY(form.windowIcon().availableSizes().contains(QSize(size, size)));
        // The drawing is brought to the byte order of the raw file, red, green, blue, alpha,
        // before the bytes are compared. At four bytes a pixel the rows have no padding, so the 16
        // pixel icon is exactly 1024 bytes. After a change to a PNG the raw file has to be made
        // again with the script named in the message.
        const QImage drawn =
            QImage(u"%1/icon-%2.png"_s.arg(QStringLiteral(NUBERAN_ICONS)).arg(size))
                .convertToFormat(QImage::Format_RGBA8888);
        QVERIFY2(!drawn.isNull(), "icon PNG not found");
        const QByteArray raw =
            QResource(u":/nuberan-writer/icon-%1.rgba"_s.arg(size)).uncompressedData();
        QVERIFY2(raw == QByteArrayView(drawn.constBits(), drawn.sizeInBytes()),
                 qPrintable(u"icon-%1.rgba differs from icon-%1.png: run "
                            "src/window/icons/rgba.py"_s.arg(size)));
    }

    for (const ControlInfo& info : kControls) {
        // The first family is the preferred one; the second is there for systems without it. Both
        // have to stay in the list, since a missing font would otherwise be replaced by one of the
        // system's choice with other character widths.
        const QFont font = m_form->control(info)->font();
        QCOMPARE(font.families().value(0), u"ＭＳ Ｐゴシック"_s);
        QVERIFY(font.families().contains(u"IPAPGothic"_s));
        QCOMPARE(font.pointSizeF(), 11.25);
        QCOMPARE(font.weight(), QFont::Normal);
        QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
    }
}

void TestWindow::kinds() {
    // The three multi-line fields. Lines are not wrapped, so a line break seen on screen is one
    // that is in the value. The viewport is checked for drops separately, because in a scrolling
    // editor it is the viewport that receives them.
    for (int i : {11, 12, 13}) {
        auto* edit = qobject_cast<QPlainTextEdit*>(m_form->fieldWidget(txtMain(i)));
        QVERIFY(edit);
        QCOMPARE(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(edit->tabChangesFocus());
        QVERIFY(!edit->viewport()->acceptDrops());
    }
    // Covers the fields the table marks as single-line; the multi-line ones were checked by number
    // above.
    for (int i = 0; i < kTextFieldCount; ++i) {
        if (fieldInfo(txtMain(i)).lines == Lines::single)
            QVERIFY(qobject_cast<QLineEdit*>(m_form->fieldWidget(txtMain(i))));
    }
    for (int i = 0; i < kChoiceFieldCount; ++i) {
        auto* combo = qobject_cast<QComboBox*>(m_form->fieldWidget(cboMain(i)));
        QVERIFY(combo && combo->isEditable());
        // An editable drop-down would by default add typed text to its list on Enter, and a
        // completer would replace what is being typed with a listed entry. Both have to be off, as
        // free text is a valid value and the list must stay equal to the suggestions, in their
        // order.
        QCOMPARE(combo->insertPolicy(), QComboBox::NoInsert);
        QVERIFY(!combo->completer());
        QVERIFY(!combo->lineEdit()->acceptDrops());
        QStringList items;
        for (int j = 0; j < combo->count(); ++j)
            items.append(combo->itemText(j));
        QStringList expected;
        for (const QStringView s : fieldInfo(cboMain(i)).suggestions)
            expected.append(s.toString());
        QCOMPARE(items, expected);
    }
    auto* path = qobject_cast<QLineEdit*>(m_form->fieldWidget(lblPath()));
    // Read-only but still reachable with Tab, so that a path longer than the box can be read with
    // the keyboard. The button colour as background shows that it cannot be typed into.
    QVERIFY(path && path->isReadOnly());
    QCOMPARE(path->palette().color(QPalette::Base), path->palette().color(QPalette::Button));
    QVERIFY(path->focusPolicy() & Qt::TabFocus);
}

void TestWindow::initialValues() {
    // A fresh record is not blank: the two drop-downs checked below start with a value. This is
    // the baseline of the many comparisons against a default MemoryRecord, whose last argument
    // lists the fields expected to differ from it.
    const MemoryRecord fresh;
    compareRecord(*m_form, fresh, {});
    QCOMPARE(m_form->value(cboMain(0)), u"戦国時代（日本）"_s);
    QCOMPARE(m_form->value(cboMain(1)), u"sengoku.png"_s);
}

// What the core writes is what it reads back, through the widgets.
void TestWindow::values_data() {
    // The read column differs from the written one in two rows only: in a multi-line field a lone
    // CR or a lone LF comes back as CR LF. In a single-line field breaks and tabs come back
    // untouched.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");

    // Qt's plain-text reading of a document turns a no-break space into an ordinary space, so the
    // row using this fails if the value is simply taken from there.
    const QString nbsp = u"a\u00A0b"_s;
    // Longer than 32767 characters, the length at which a QLineEdit cuts text unless its limit is
    // raised.
    const QString longLine = QString(40000, u'長');
    QTest::addRow("path") << u"path"_s << u"C:\\シナリオ\\a b.snr"_s << u"C:\\シナリオ\\a b.snr"_s;
    QTest::addRow("single line keeps CR LF and TAB")
        << u"sinario_name"_s << u"a\r\nb\tc"_s << u"a\r\nb\tc"_s;
    QTest::addRow("single line longer than 32767") << u"kibo"_s << longLine << longLine;
    QTest::addRow("multi-line CR LF")
        << u"gaiyo"_s << u"一\r\n二\r\n\r\n三"_s << u"一\r\n二\r\n\r\n三"_s;
    QTest::addRow("multi-line trailing break") << u"arasuji"_s << u"a\r\n"_s << u"a\r\n"_s;
    QTest::addRow("multi-line only a break") << u"biko"_s << u"\r\n"_s << u"\r\n"_s;
    QTest::addRow("multi-line keeps no-break space") << u"biko"_s << nbsp << nbsp;
    QTest::addRow("multi-line keeps TAB and spaces") << u"gaiyo"_s << u" \t x "_s << u" \t x "_s;
    QTest::addRow("multi-line lone CR is a line break") << u"gaiyo"_s << u"a\rb"_s << u"a\r\nb"_s;
    QTest::addRow("multi-line lone LF is a line break") << u"gaiyo"_s << u"a\nb"_s << u"a\r\nb"_s;
    QTest::addRow("choice not in the list") << u"period_type"_s << u"戦国時代"_s << u"戦国時代"_s;
    QTest::addRow("mark with a space") << u"se"_s << u"◎ "_s << u"◎ "_s;
    QTest::addRow("empty choice") << u"image"_s << QString() << QString();
}

void TestWindow::values() {
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(QString, read);
    // Writes and reads by field key, the way the core does, so the same code covers line edits,
    // editors and drop-downs.
    const FieldKey key = fieldByName(name)->key;
    m_form->setValue(key, written);
    QCOMPARE(m_form->value(key), read);
}

// Qt 6.4 hands an empty source to the paste when nothing owns the clipboard; its
// own editor reads a format the source does not have and crashes.
void TestWindow::multiLineIgnoresEmptySource() {
    // Works on a bare editor and calls its paste functions directly, so the null and the empty
    // source are met without depending on what the desktop's clipboard delivers. The existing text
    // has to come through unchanged.
    MultiLineEdit edit;
    edit.setPlainText(u"既存"_s);
    QVERIFY(!edit.canInsertFromMimeData(nullptr));
    edit.insertFromMimeData(nullptr);
    const QMimeData empty;
    QVERIFY(!edit.canInsertFromMimeData(&empty));
    edit.insertFromMimeData(&empty);
    QCOMPARE(edit.toPlainText(), u"既存"_s);

    // A source with text still pastes.
    QMimeData text;
    text.setText(u"と追加"_s);
    QVERIFY(edit.canInsertFromMimeData(&text));
    // Setting the text leaves the cursor at the start, so without this the paste would land in
    // front of the existing text.
    edit.moveCursor(QTextCursor::End);
    edit.insertFromMimeData(&text);
    QCOMPARE(edit.toPlainText(), u"既存と追加"_s);
}

void TestWindow::pasteFromEmptyClipboard_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QKeyCombination>("key");
    // Both shortcuts for pasting are tried on each of the three multi-line fields, six rows in
    // all.
    for (const char* field : {"txtMain(11)", "txtMain(12)", "txtMain(13)"}) {
        QTest::addRow("%s, Ctrl+V", field)
            << QString::fromLatin1(field) << (Qt::ControlModifier | Qt::Key_V);
        QTest::addRow("%s, Shift+Insert", field)
            << QString::fromLatin1(field) << (Qt::ShiftModifier | Qt::Key_Insert);
    }
}

void TestWindow::pasteFromEmptyClipboard() {
    QFETCH(QString, field);
    QFETCH(QKeyCombination, key);
    Form1& form = showForm();
    QGuiApplication::clipboard()->clear();
    // The empty source the desktop gives when nothing owns the clipboard.
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
    auto* edit = widget<QPlainTextEdit>(field);
    form.setValue(*controlNamed(field).field, u"一\r\n二"_s);
    edit->setFocus();
    QTest::keyClick(edit, key.key(), key.keyboardModifiers());
    QCOMPARE(form.value(*controlNamed(field).field), u"一\r\n二"_s);
    QVERIFY(form.isVisible());
}

void TestWindow::inputOnOneLine_data() {
    // The rows rest on one rule for input into a single line: breaks at the end are dropped, and
    // each other break becomes one space, with CR LF counting as one break.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("how"); // Ctrl+V ("keys", at the end or at 1), Shift+Insert,
                                      // the context menu, an input method or a key's text
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("value");

    const QString edit = u"txtMain(1)"_s; // 作者名
    const QString combo = u"cboMain(0)"_s;
    const QString keys = u"keys"_s;
    QTest::addRow("CR LF") << edit << keys << QString() << u"a\r\nb"_s << u"a b"_s;
    QTest::addRow("lone CR") << edit << keys << QString() << u"a\rb"_s << u"a b"_s;
    QTest::addRow("lone LF") << edit << keys << QString() << u"a\nb"_s << u"a b"_s;
    // Shows how breaks are counted: two CR LF pairs after the a give two spaces, and LF followed
    // by CR after the b is no pair but two breaks, which again gives two spaces.
    QTest::addRow("each break one space")
        << edit << keys << QString() << u"a\r\n\r\nb\n\rc"_s << u"a  b  c"_s;
    QTest::addRow("trailing breaks dropped")
        << edit << keys << QString() << u"作者\r\n\r\n"_s << u"作者"_s;
    QTest::addRow("a leading break is a space")
        << edit << keys << QString() << u"\r\nb"_s << u" b"_s;
    // A source of nothing but breaks consists wholly of trailing breaks, so nothing is left to
    // insert and the text already there stays.
    QTest::addRow("only a break: nothing") << edit << keys << u"x"_s << u"\r\n"_s << u"x"_s;
    QTest::addRow("TAB and spaces stay") << edit << keys << QString() << u" a\tb "_s << u" a\tb "_s;
    // A whole line copied elsewhere brings its break along. Inserted at position 1 of xy it must
    // not leave a space behind, hence xay.
    QTest::addRow("a copied line in the middle")
        << edit << u"keys at 1"_s << u"xy"_s << u"a\r\n"_s << u"xay"_s;
    // The rule applies to what the user enters, not to what is already in the field: the break set
    // from code survives a paste next to it.
    QTest::addRow("a loaded break stays") << edit << keys << u"p\r\nq"_s << u"r"_s << u"p\r\nqr"_s;
    QTest::addRow("Shift+Insert") << edit << u"Shift+Insert"_s << QString() << u"a\r\nb"_s
                                  << u"a b"_s;
    QTest::addRow("context menu") << edit << u"menu"_s << QString() << u"a\r\nb\r\n"_s << u"a b"_s;
    QTest::addRow("input method") << edit << u"input method"_s << QString() << u"a\nb\n"_s
                                  << u"a b"_s;
    QTest::addRow("key text") << edit << u"key text"_s << QString() << u"a\r\nb"_s << u"a b"_s;
    QTest::addRow("drop-down, CR LF")
        << combo << keys << QString() << u"架空\r\n（宇宙）\r\n"_s << u"架空 （宇宙）"_s;
    QTest::addRow("drop-down, Shift+Insert")
        << combo << u"Shift+Insert"_s << QString() << u"a\rb"_s << u"a b"_s;
    QTest::addRow("drop-down, context menu")
        << combo << u"menu"_s << QString() << u"a\nb"_s << u"a b"_s;
    QTest::addRow("drop-down, input method")
        << combo << u"input method"_s << QString() << u"a\r\nb"_s << u"a b"_s;
}

void TestWindow::inputOnOneLine() {
    QFETCH(QString, field);
    QFETCH(QString, how);
    QFETCH(QString, before);
    QFETCH(QString, pasted);
    QFETCH(QString, value);
    Form1& form = showForm();
    const FieldKey key = *controlNamed(field).field;
    QWidget* w = form.control(controlNamed(field));
    auto* combo = qobject_cast<QComboBox*>(w);
    // In a drop-down the text lives in an inner line edit. Cursor and context menu are addressed
    // to that one, while keys and input method events go to the outer widget, as they do when the
    // user works with it.
    QLineEdit* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(w);
    QVERIFY(qobject_cast<SingleLineEdit*>(edit));
    w->setFocus();
    form.setValue(key, before);
    // Writing the value and then placing the cursor makes the insertion point certain, whatever
    // entering the field did to the selection.
    edit->setCursorPosition(how == u"keys at 1" ? 1 : int(before.size()));
    // Done on every route, including those that carry the text in the event itself, so that the
    // last check can tell whether the input code altered the clipboard along the way.
    QGuiApplication::clipboard()->setText(pasted);

    if (how.startsWith(u"keys")) {
        QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    } else if (how == u"Shift+Insert") {
        QTest::keyClick(w, Qt::Key_Insert, Qt::ShiftModifier);
    } else if (how == u"menu") {
        // The menu opens without blocking, so it can be fetched as the active popup right after
        // the event.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2),
                                    edit->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(edit, &menuEvent);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction* paste = nullptr;
        // Compared by its beginning because Qt appends a tab and the shortcut to the text. It is
        // Qt's untranslated text, so this route needs to run before qtDialogsInJapanese() installs
        // the Japanese one.
        for (QAction* a : menu->actions()) {
            if (a->text().startsWith(u"&Paste"_s))
                paste = a;
        }
        QVERIFY(paste && paste->isEnabled());
        paste->trigger();
        menu->close();
    } else if (how == u"input method") {
        QInputMethodEvent commit;
        commit.setCommitString(pasted);
        QApplication::sendEvent(w, &commit);
    } else {
        // A single key event that carries the whole string as its text.
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, pasted, Qt::NoModifier);
    }
    QCOMPARE(form.value(key), value);
    // The clipboard keeps what was copied.
    QCOMPARE(QGuiApplication::clipboard()->text(), pasted);
}

void TestWindow::startPosition_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QPoint>("expected");

    // Centring is done on the whole screen, not on the free area: the height gives (1080 - 721) /
    // 2 = 179, where the free height of 1040 would give 159. Halves are cut off, so 1920 - 879 =
    // 1041 gives 520.
    QTest::addRow("centred") << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1040)
                             << QSize(879, 721) << QPoint(520, 179);
    // The screen's own origin has to be added: 1920 + (1280 - 880) / 2 = 2120.
    QTest::addRow("second screen's origin")
        << QRect(1920, 0, 1280, 1024) << QRect(1920, 0, 1280, 1024) << QSize(880, 720)
        << QPoint(2120, 152);
    QTest::addRow("screen smaller than the window")
        << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 560) << QSize(879, 721) << QPoint(0, 0);
    // Centring gives a negative position here, which would put the title bar out of reach. The
    // result is therefore held at the top left corner of the free area, which is 40 down because
    // of the taskbar.
    QTest::addRow("taskbar at the top of a small screen")
        << QRect(0, 0, 800, 600) << QRect(0, 40, 800, 560) << QSize(879, 721) << QPoint(0, 40);
    // The two directions are treated separately: across, the window is held at 0, while down it is
    // still centred, (1080 - 721) / 2 = 179.
    QTest::addRow("only too narrow")
        << QRect(0, 0, 800, 1080) << QRect(0, 0, 800, 1040) << QSize(879, 721) << QPoint(0, 179);
}

void TestWindow::startPosition() {
    QFETCH(QRect, screen);
    QFETCH(QRect, available);
    QFETCH(QSize, outer);
    QFETCH(QPoint, expected);
    // The namespace has to be spelled out, because inside this class the plain name means the test
    // slot.
    QCOMPARE(window::startPosition(screen, available, outer), expected);
}

void TestWindow::browse() {
    // Cancel: nothing changes.
    widget<QPushButton>(u"cmdBrowse")->click();
    // With no answer queued, the scripted file dialog counts as cancelled. Many tests use this to
    // click a command without consequences.
    QCOMPARE(m_platform->fileDialogs.size(), 1);
    QCOMPARE(m_platform->fileDialogs[0].title, u"Grelvanシナリオファイルを選択してください。"_s);
    QCOMPARE(m_platform->fileDialogs[0].filter, u"Grelvanシナリオファイル(*.snr)|*.snr"_s);
    QVERIFY(!m_platform->fileDialogs[0].save);
    compareRecord(*m_form, MemoryRecord(), {});

    // A choice reads the file, exactly as the core reads it into any record.
    m_platform->fileAnswers.push_back(scenarioFixture());
    widget<QPushButton>(u"cmdBrowse")->click();
    // The expectation is produced by the same core function reading into a plain record, so this
    // checks that the window passes everything on, not how a scenario is parsed.
    MemoryRecord expected;
    QVERIFY(LoadScenario(expected, scenarioFixture()));
    compareRecord(*m_form, expected, {});
    QCOMPARE(m_form->value(lblPath()), scenarioFixture());
    QCOMPARE(m_form->value(txtMain(12)), u"Two houses, one river.\r\n"_s);
    QVERIFY(m_platform->warned.isEmpty());
}

void TestWindow::browseFailureIsShown() {
    // The second line cannot be read, while the first already sets a name. The message has to name
    // the file and the line, and the name from the first line stays: a failed read is not rolled
    // back.
    const QString broken = m_dir.filePath(u"壊れた.snr"_s);
    QVERIFY(writeBytes(broken, "Title:A\r\nBC\r\n"));
    m_platform->fileAnswers.push_back(broken);
    widget<QPushButton>(u"cmdBrowse")->click();
    QCOMPARE(m_platform->warned.size(), 1);
    QVERIFY2(m_platform->warned[0].contains(QDir::toNativeSeparators(broken)),
             qPrintable(m_platform->warned[0]));
    QVERIFY(m_platform->warned[0].contains(u'2'));
    // The record stays as the failed read left it.
    QCOMPARE(m_form->value(txtMain(0)), u"A"_s);
    QCOMPARE(m_form->value(txtMain(8)), QString());
}

void TestWindow::presets() {
    // A preset replaces an address the user typed, without asking. Name and address change
    // together, and the second button clicked wins over the first.
    m_form->setValue(txtMain(15), u"https://typed.example/"_s);
    widget<QPushButton>(u"cmdOld")->click();
    widget<QPushButton>(u"cmdDomei")->click();
    compareRecord(
        *m_form, MemoryRecord(),
        {{u"download_name"_s, u"Grelvan同盟アップローダー"_s}, {u"download_url"_s, kDomeiUrl}});
    widget<QPushButton>(u"cmdOld")->click();
    compareRecord(
        *m_form, MemoryRecord(),
        {{u"download_name"_s, u"Grelvan旧作シナリオ復興委員会"_s}, {u"download_url"_s, kOldUrl}});
    QVERIFY(m_platform->questions.isEmpty());
}

void TestWindow::writeText() {
    // No template in the program folder: one message, nothing delivered.
    widget<QPushButton>(u"cmdWrite")->click();
    // A failure here goes through the plain message channel, not the warning one, which is why the
    // tests look at messages and not at warned.
    QCOMPARE(m_platform->messages.size(), 1);
    QVERIFY(m_platform->messages[0].startsWith(u"想定外エラー。残念。\r\n"_s));
    QVERIFY(m_platform->clipboard.isEmpty());

    // The field names between # signs are replaced by the field values; a multi-line value brings
    // its own breaks into the output.
    QVERIFY(writeBytes(m_dir.filePath(u"template.wrt"_s), "*#sinario_name#\r\n|#gaiyo#|\r\n"));
    m_form->setValue(txtMain(0), u"霧島"_s);
    m_form->setValue(txtMain(11), u"一\r\n二"_s);
    widget<QPushButton>(u"cmdWrite")->click();
    // Still the one message from the failed attempt above: a successful run shows none. The text
    // goes to the clipboard, and the file wiki.txt is written and handed to the editor.
    QCOMPARE(m_platform->messages.size(), 1);
    QCOMPARE(m_platform->clipboard, QStringList{u"*霧島\r\n|一\r\n二|\r\n"_s});
    QCOMPARE(m_platform->editor, QStringList{QDir(m_dir.path()).filePath(u"wiki.txt"_s)});
    QVERIFY(QFileInfo::exists(m_dir.filePath(u"wiki.txt"_s)));
}

void TestWindow::loadSettingsCommand() {
    const QString fixture = QStringLiteral(NUBERAN_TEST_DATA "/settings/kassen.pxk");
    // Cancel, then a file that vanished after the dialog: nothing happens.
    widget<QPushButton>(u"cmdLoad")->click();
    // A file picked in the dialog that no longer exists is passed over in silence. The command
    // line differs here: there a missing file is reported, see commandLine().
    m_platform->fileAnswers.push_back(m_dir.filePath(u"消えた.pxk"_s));
    widget<QPushButton>(u"cmdLoad")->click();
    compareRecord(*m_form, MemoryRecord(), {});
    QVERIFY(m_platform->warned.isEmpty());
    QCOMPARE(m_platform->fileDialogs.size(), 2);
    QCOMPARE(m_platform->fileDialogs[0].title, u"設定ファイルを選択してください。"_s);
    QCOMPARE(m_platform->fileDialogs[0].filter,
             u"設定ファイル(*.pxk)|*.pxk|入力内容の控え(not-restored-*.txt)|not-restored-*.txt"_s);

    m_platform->fileAnswers.push_back(fixture);
    widget<QPushButton>(u"cmdLoad")->click();
    // As in browse(), the core reads the same file into a plain record for comparison.
    MemoryRecord expected;
    QVERIFY(LoadSettings(expected, fixture));
    compareRecord(*m_form, expected, {});

    // A folder is refused with the core's reason.
    m_platform->fileAnswers.push_back(m_dir.path());
    widget<QPushButton>(u"cmdLoad")->click();
    QCOMPARE(m_platform->warned.size(), 1);
    QVERIFY(m_platform->warned[0].contains(QDir::toNativeSeparators(m_dir.path())));
}

void TestWindow::onlyRegularFilesRead_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("source");
    // Three ways to open a file times three endless sources, nine rows.
    for (const char* command : {"参照", "設定読込", "command line"}) {
        for (const char* source : {"/dev/zero", "/dev/urandom", "fifo"})
            QTest::addRow("%s: %s", command, source)
                << QString::fromUtf8(command) << QString::fromLatin1(source);
    }
}

// A device or a pipe would hold the window for good: it is refused at once, by name,
// and nothing is opened (nobody writes to the pipe, so opening it would hang here).
void TestWindow::onlyRegularFilesRead() {
#ifdef Q_OS_WIN
    QSKIP("no devices or named pipes by path on Windows");
#else
    QFETCH(QString, command);
    QFETCH(QString, source);
    // Under the names a user would pick them by.
    const QString path = m_dir.filePath(command == u"参照" ? u"endless.snr"_s : u"endless.pxk"_s);
    // The folder is shared between rows, and neither a link nor a pipe can be made under a name
    // that is still taken.
    QFile::remove(path);
    // Held outside the branch so that the pipe lives until the end of the test, and not just until
    // the end of the if.
    std::optional<Fifo> fifo;
    if (source == u"fifo")
        QVERIFY(fifo.emplace(path).made());
    else
        QVERIFY(QFile::link(source, path));
    // The command line is taken as a settings file by its extension, so it shares the name ending
    // in .pxk with the settings button.
    if (command == u"command line") {
        m_form->Load(path);
    } else {
        m_platform->fileAnswers.push_back(path);
        widget<QPushButton>(command == u"参照" ? u"cmdBrowse" : u"cmdLoad")->click();
    }
    QCOMPARE(m_platform->warned.size(), 1);
    QVERIFY2(m_platform->warned[0].contains(path) &&
                 m_platform->warned[0].contains(u"普通のファイルではない"_s),
             qPrintable(m_platform->warned[0]));
    compareRecord(*m_form, MemoryRecord(), {});
    QFile::remove(path);
#endif
}

void TestWindow::save_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("named"); // the caption the lossy question names

    using L = QList<Answer>;
    // An empty answer list means that nothing is queued and the question gets its own default.
    // That default is Yes for overwriting and No for a save that loses characters, so the same
    // empty list writes the file in one row and keeps it unwritten in another.
    const QString name = u"sinario_name"_s;
    QTest::addRow("new file") << false << name << u"霧島"_s << L{} << 0 << true << QString();
    QTest::addRow("existing file, Yes is the default")
        << true << name << u"霧島"_s << L{} << 1 << true << QString();
    QTest::addRow("existing file, No")
        << true << name << u"霧島"_s << L{Answer::no} << 1 << false << QString();
    QTest::addRow("lossy, No is the default")
        << false << name << u"霧島😀"_s << L{} << 1 << false << u"シナリオ名(*)"_s;
    QTest::addRow("lossy, Yes") << false << name << u"霧島😀"_s << L{Answer::yes} << 1 << true
                                << u"シナリオ名(*)"_s;
    // The two answers are used in order: first the overwrite question, then the one about the
    // emoji, which code page 932 does not have.
    QTest::addRow("existing and lossy, Yes twice")
        << true << name << u"霧島😀"_s << L{Answer::yes, Answer::yes} << 2 << true
        << u"シナリオ名(*)"_s;
    // The settings file gives a drop-down's value one line, so a break inside it would be lost. It
    // is asked about like a character that cannot be encoded.
    QTest::addRow("line break the line cannot carry, pasted into a drop-down")
        << false << u"period_type"_s << u"架空\r\n（宇宙）"_s << L{Answer::yes} << 1 << true
        << u"シナリオタイプ"_s;
}

void TestWindow::save() {
    QFETCH(bool, exists);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QList<Answer>, answers);
    QFETCH(int, questions);
    QFETCH(bool, written);
    QFETCH(QString, named);

    const QString path = m_dir.filePath(u"保存 先.pxk"_s);
    QFile::remove(path);
    if (exists)
        QVERIFY(writeBytes(path, "former\r\n"));
    const QByteArray before = exists ? QByteArray("former\r\n") : QByteArray();
    m_form->setValue(fieldByName(field)->key, value);
    // A multi-line field with a break is set in every row, so that the lossy question can be
    // checked for not naming it: breaks are kept for fields of this kind.
    m_form->setValue(txtMain(11), u"一\r\n二"_s);
    m_platform->fileAnswers.push_back(path);
    for (const Answer a : answers)
        m_platform->answers.push_back(a);

    widget<QPushButton>(u"cmdSave")->click();

    QCOMPARE(m_platform->fileDialogs.size(), 1);
    QCOMPARE(m_platform->fileDialogs[0].title, u"保存するファイルを指定してください。"_s);
    QCOMPARE(m_platform->fileDialogs[0].filter, u"設定ファイル(*.pxk)|*.pxk"_s);
    QVERIFY(m_platform->fileDialogs[0].save);
    // When the file exists the overwrite question comes first, and the lossy question is the last
    // one. That order is why index 0 and the last entry are looked at below.
    QCOMPARE(m_platform->questions.size(), questions);
    if (exists) {
        QCOMPARE(m_platform->questions[0].text, u"上書きしてもよろしいですか？"_s);
        QCOMPARE(m_platform->questions[0].defaultAnswer, Answer::yes);
    }
    if (!named.isEmpty()) {
        const auto& q = m_platform->questions.constLast();
        // Only the field concerned is named; a multi-line text with CR LF travels fine.
        QVERIFY2(q.text.contains(named) && !q.text.contains(u"概要"_s), qPrintable(q.text));
        QCOMPARE(q.defaultAnswer, Answer::no);
    }
    // The file is compared with what the core would write for the present field values. In the
    // rows that decline, a new file must not have been created and an existing one must keep its
    // former bytes.
    QCOMPARE(readBytes(path) == settingsBytes(*m_form), written);
    if (!written)
        QCOMPARE(QFile::exists(path) ? readBytes(path) : QByteArray(), before);
    QCOMPARE(m_platform->informed,
             written ? QStringList{u"設定を保存しました。"_s} : QStringList());
    QVERIFY(m_platform->warned.isEmpty());
    // Saving reads the fields and must not change them, whether or not the characters survive in
    // the file.
    compareRecord(*m_form, MemoryRecord(), {{field, value}, {u"gaiyo"_s, u"一\r\n二"_s}});
}

void TestWindow::saveFailureIsShown() {
    // The folder in this path does not exist, so the file cannot be created. The failure gives one
    // warning, and the note that the settings were saved must not appear.
    const QString path = m_dir.filePath(u"ない/a.pxk"_s);
    m_platform->fileAnswers.push_back(path);
    widget<QPushButton>(u"cmdSave")->click();
    QCOMPARE(m_platform->warned.size(), 1);
    QVERIFY(m_platform->warned[0].startsWith(u"設定ファイルを保存できませんでした。"_s));
    QVERIFY(m_platform->informed.isEmpty());
}

void TestWindow::close_data() {
    QTest::addColumn<bool>("button"); // "閉じる", or the title bar's close
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("typed"); // Yes is then 保存しない, the default キャンセル
    QTest::addRow("閉じる, default answer") << true << Answer::no << false;
    QTest::addRow("閉じる, Yes") << true << Answer::yes << false;
    QTest::addRow("title bar, default answer") << false << Answer::no << false;
    QTest::addRow("title bar, Yes") << false << Answer::yes << false;
    QTest::addRow("閉じる after typing, キャンセル") << true << Answer::no << true;
    QTest::addRow("閉じる after typing, 保存しない") << true << Answer::yes << true;
    QTest::addRow("title bar after typing, キャンセル") << false << Answer::no << true;
    QTest::addRow("title bar after typing, 保存しない") << false << Answer::yes << true;
}

void TestWindow::close() {
    QFETCH(bool, button);
    QFETCH(Answer, answer);
    QFETCH(bool, typed);
    Form1& form = showForm();
    // Text typed by the user counts as unsaved input and changes the question: a plain yes or no
    // about closing becomes a choice between saving, discarding and cancelling.
    if (typed) {
        widget<QLineEdit>(u"txtMain(0)")->setFocus();
        typeText(widget<QLineEdit>(u"txtMain(0)"), u"霧島"_s);
    }
    // The two kinds of question take their answers from separate queues. In the rows with the
    // default answer neither is filled: the plain question then gets No and the save question is
    // cancelled, so in both cases the window stays open.
    if (answer == Answer::yes && typed)
        m_platform->saveAnswers.push_back(SaveAnswer::discard);
    else if (answer == Answer::yes)
        m_platform->answers.push_back(Answer::yes);
    // The title bar's close is tested through the return value too, which tells whether the window
    // agreed to close. The button goes through a click and is judged by the window's visibility
    // below.
    if (button)
        widget<QPushButton>(u"cmdClose")->click();
    else
        QVERIFY(form.close() == (answer == Answer::yes));
    QCOMPARE(m_platform->questions.size(), 1);
    QCOMPARE(m_platform->questions[0].text,
             typed ? u"入力内容は設定ファイルに保存されていません。保存してから終了しますか？"_s
                   : u"「ぬべらんライター」を終了してもよろしいですか？"_s);
    QCOMPARE(m_platform->questions[0].defaultAnswer, typed ? Answer::yes : Answer::no);
    QCOMPARE(form.isVisible(), answer == Answer::no);
    // Discarding closes the window without going on to ask for a file name.
    QVERIFY(m_platform->fileDialogs.isEmpty());
}

void TestWindow::commandLine_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("quoted");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<bool>("warns");

    QTest::addRow("quoted path with spaces") << u"my settings.pxk"_s << true << true << false;
    // The two spaces in a row have to survive: the argument is one path, not a list of words to be
    // split and joined again.
    QTest::addRow("unquoted path with spaces") << u"my  settings.pxk"_s << false << true << false;
    // The extension is compared with its exact case. This file exists and is passed over without a
    // warning, so the default values stay.
    QTest::addRow("capital extension") << u"a.PXK"_s << false << false << false;
    QTest::addRow("missing file is shown") << u"ない.pxk"_s << false << false << true;
}

void TestWindow::commandLine() {
    QFETCH(QString, fileName);
    QFETCH(bool, quoted);
    QFETCH(bool, loads);
    QFETCH(bool, warns);
    const QString path = m_dir.filePath(fileName);
    // A settings file of 28 lines: the path, the period type and 26 empty ones. The second line is
    // the one checked below. A row that expects a warning gets no file.
    if (!warns)
        QVERIFY(
            writeBytes(path, sjis(u"C:\\a.snr\r\n架空（宇宙）\r\n"_s + u"\r\n"_s.repeated(26))));
    m_form->Load(quoted ? u'"' + path + u'"' : path);
    QCOMPARE(m_form->value(cboMain(0)), loads ? u"架空（宇宙）"_s : u"戦国時代（日本）"_s);
    QCOMPARE(m_platform->warned.size(), warns ? 1 : 0);
    QFile::remove(path);
}

void TestWindow::imageProposal() {
    Form1& form = showForm();
    auto* type = widget<QComboBox>(u"cboMain(0)");
    type->setFocus();

    // Set by a command or a load: no proposal.
    form.setValue(cboMain(0), u"架空（宇宙）"_s);
    QCOMPARE(form.value(cboMain(1)), u"sengoku.png"_s);

    // Typed, even a listed name left with Enter or Tab: no proposal.
    for (const Qt::Key leave : {Qt::Key_Return, Qt::Key_Tab}) {
        type->setFocus();
        type->lineEdit()->clear();
        typeText(type, u"二次創作"_s);
        QTest::keyClick(type, leave);
        QCOMPARE(QApplication::focusWidget(), widget<QComboBox>(u"cboMain(1)"));
        QCOMPARE(form.value(cboMain(0)), u"二次創作"_s);
        QCOMPARE(form.value(cboMain(1)), u"sengoku.png"_s);
    }

    // Picked from the list (arrow keys step through it): the picture follows.
    type->setFocus();
    form.setValue(cboMain(0), u"架空（世界）"_s);
    // An arrow key in a closed drop-down moves to the neighbouring entry and counts as a pick. The
    // entry two lines up was set from code first, so that the step to the next one is known.
    QTest::keyClick(type, Qt::Key_Down);
    QCOMPARE(form.value(cboMain(0)), u"架空（宇宙）"_s);
    QCOMPARE(form.value(cboMain(1)), u"space.jpg"_s);
    QTest::keyClick(type, Qt::Key_Up);
    QCOMPARE(form.value(cboMain(0)), u"架空（世界）"_s);
    QCOMPARE(form.value(cboMain(1)), u"picture1.jpg"_s);

    // A pick with the mouse from the open list.
    pickWithMouse(type, 26);
    QCOMPARE(form.value(cboMain(0)), u"二次創作"_s);
    QCOMPARE(form.value(cboMain(1)), u"picture1.jpg"_s);
    // Set back to another picture first, so that the pick that follows visibly changes it.
    form.setValue(cboMain(1), u"sengoku.png"_s);
    pickWithMouse(type, 21);
    QCOMPARE(form.value(cboMain(1)), u"space.jpg"_s);

    // A pick on another drop-down proposes nothing.
    form.setValue(cboMain(1), u"mine.png"_s);
    pickWithMouse(widget<QComboBox>(u"cboMain(2)"), 1);
    QCOMPARE(form.value(cboMain(2)), u"○"_s);
    QCOMPARE(form.value(cboMain(1)), u"mine.png"_s);
}

void TestWindow::drops_data() {
    QTest::addColumn<QStringList>("files"); // names in the temporary folder
    QTest::addColumn<bool>("onPathBox");
    QTest::addColumn<bool>("asText");
    QTest::addColumn<Qt::DropActions>("offered");
    QTest::addColumn<Qt::KeyboardModifiers>("keys"); // held during the drop
    QTest::addColumn<QString>("expected");           // settings, scenario or nothing

    // Offering all three actions leaves the choice to the window, which is expected to settle on
    // copying in the rows that are accepted.
    const Qt::DropActions any = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    const Qt::KeyboardModifiers none;
    QTest::addRow("settings file")
        << QStringList{u"a.pxk"_s} << false << false << any << none << u"settings"_s;
    // The extension is compared with its exact case here as well. On the window, a file that does
    // not end in .pxk is read as a scenario.
    QTest::addRow("capital extension is a scenario")
        << QStringList{u"a.PXK"_s} << false << false << any << none << u"scenario"_s;
    QTest::addRow("three files: the first only") << QStringList{u"a.snr"_s, u"b.pxk"_s, u"c.pxk"_s}
                                                 << false << false << any << none << u"scenario"_s;
    QTest::addRow("two settings files: the first only")
        << QStringList{u"a.pxk"_s, u"b.pxk"_s} << false << false << any << none << u"settings"_s;
    // The path box reads what it gets as a scenario, even a file ending in .pxk, and of several
    // files it takes the first one too.
    QTest::addRow("two files on the path box")
        << QStringList{u"a.pxk"_s, u"b.snr"_s} << true << false << any << none << u"scenario"_s;
    // A refused drop reads nothing, so it must not report unread files either.
    QTest::addRow("two files refused: no note")
        << QStringList{u"a.snr"_s, u"b.snr"_s} << false << false << Qt::DropActions(Qt::MoveAction)
        << none << QString();
    QTest::addRow("settings file on the path box")
        << QStringList{u"a.pxk"_s} << true << false << any << none << u"scenario"_s;
    QTest::addRow("any name on the path box")
        << QStringList{u"readme.txt"_s} << true << false << any << none << u"scenario"_s;
    QTest::addRow("text on the window")
        << QStringList{u"a.pxk"_s} << false << true << any << none << QString();
    QTest::addRow("text on the path box")
        << QStringList{u"a.snr"_s} << true << true << any << none << QString();
    // A file manager deletes the source of a move: every drop is taken as a copy.
    QTest::addRow("Shift proposes a move")
        << QStringList{u"a.snr"_s} << false << false << any
        << Qt::KeyboardModifiers(Qt::ShiftModifier) << u"scenario"_s;
    QTest::addRow("Ctrl on the path box")
        << QStringList{u"a.snr"_s} << true << false << any
        << Qt::KeyboardModifiers(Qt::ControlModifier) << u"scenario"_s;
    QTest::addRow("Shift with a settings file")
        << QStringList{u"a.pxk"_s} << false << false
        << Qt::DropActions(Qt::CopyAction | Qt::MoveAction)
        << Qt::KeyboardModifiers(Qt::ShiftModifier) << u"settings"_s;
    // Copying is the one action the window takes. A source that does not offer it is refused
    // instead of being allowed to move, after which the file might be gone.
    QTest::addRow("a source that only moves is refused")
        << QStringList{u"a.snr"_s} << false << false << Qt::DropActions(Qt::MoveAction) << none
        << QString();
}

void TestWindow::drops() {
    QFETCH(QStringList, files);
    QFETCH(bool, onPathBox);
    QFETCH(bool, asText);
    QFETCH(Qt::DropActions, offered);
    QFETCH(Qt::KeyboardModifiers, keys);
    QFETCH(QString, expected);

    // Every file holds a line that tells how it was read, and as many more as a
    // settings file has.
    QStringList paths;
    // The first line shows which reader was used. Read as a scenario, Title:a.pxk puts the name
    // a.pxk into the name field; read as settings, the same line is taken whole as the path. With
    // 27 more lines the file has the 28 of a settings file, so no warning about its length
    // interferes.
    for (const QString& name : files) {
        paths.append(m_dir.filePath(name));
        QVERIFY(writeBytes(paths.constLast(),
                           sjis(u"Title:"_s + name + u"\r\n"_s + u"\r\n"_s.repeated(27))));
    }
    Form1& form = showForm();
    QMimeData* data = asText ? new QMimeData : fileList(paths);
    if (asText)
        data->setText(paths.join(u'\n'));
    const QPoint pos =
        onPathBox ? widget<QLineEdit>(u"lblPath")->geometry().center()
                  : widget<QLineEdit>(u"txtMain(0)")->geometry().center(); // a field is no target
    QWidget* target = form.childAt(pos);
    QVERIFY(target);
    // Events carry positions relative to the widget they are sent to. They go to the child under
    // the pointer, which does not take drops, so QApplication passes them up to the window, as in
    // a real drag.
    const QPoint local = target->mapFrom(&form, pos);
    // The order of enter, move and drop is that of a real drag and has to be kept: the widget that
    // accepts the enter is the one the later events are meant for.
    QDragEnterEvent enter(local, offered, data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(local, offered, data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(local), offered, data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &drop);
    // Deleted before the file is read below. The window has to have taken the paths out during the
    // drop; if it held on to the object, the delayed read would use freed memory.
    delete data;
    const bool accepted = !expected.isEmpty();
    // Confirms the setup: with Shift held, the event itself proposes a move. The accepted events
    // must nevertheless end with the copy action.
    if (keys & Qt::ShiftModifier)
        QCOMPARE(drop.proposedAction(), Qt::MoveAction);
    for (const QDropEvent* e :
         {static_cast<QDropEvent*>(&enter), static_cast<QDropEvent*>(&move), &drop}) {
        QCOMPARE(e->isAccepted(), accepted);
        if (accepted)
            QCOMPARE(e->dropAction(), Qt::CopyAction);
    }
    // The file is read on the next turn of the event loop.
    QCoreApplication::sendPostedEvents();

    const QString first = QDir::toNativeSeparators(paths.constFirst());
    if (expected == u"settings") {
        QCOMPARE(form.value(lblPath()), u"Title:"_s + files.constFirst());
        QCOMPARE(form.value(txtMain(0)), QString());
    } else if (expected == u"scenario") {
        QCOMPARE(form.value(lblPath()), first);
        QCOMPARE(form.value(txtMain(0)), files.constFirst());
    } else {
        compareRecord(form, MemoryRecord(), {});
    }
    QVERIFY(m_platform->warned.isEmpty());
    // The others are named by their number, after the first was read.
    QCOMPARE(m_platform->informed, accepted && files.size() > 1
                                       ? QStringList{othersNotRead(files.size() - 1)}
                                       : QStringList());
    // The dropped files have to be still there, the first as well as the unread ones.
    for (const QString& p : paths)
        QVERIFY(QFileInfo::exists(p));
}

void TestWindow::dropFailureIsShown_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // empty: a folder of that name
    QTest::addColumn<QString>("reason");     // a part of the message
    QTest::addColumn<bool>("changed"); // the read had set fields (a scenario read sets the path
                                       // box first): the way back is told
    QTest::addColumn<int>("others");   // files dropped with it
    // A scenario read sets the path box before it opens the file, so even this read changes a
    // field and the box tells the way back. The settings folder further down is refused before a
    // field is set.
    QTest::addRow("folder read as a scenario")
        << u"フォルダー"_s << QByteArray() << u"フォルダー"_s << true << 0;
    // This key takes its value from the following line, and there is none. The message names the
    // line of the key: 1 here, 2 in the next row, where a title comes before it.
    QTest::addRow("value key without a value")
        << u"壊れた.snr"_s << QByteArray("SHIRO\r\n") << u"1"_s << true << 0;
    QTest::addRow("value key without a value, after the name")
        << u"名前のあと.snr"_s << QByteArray("Title:A\r\nSHIRO\r\n") << u"2"_s << true << 0;
    QTest::addRow("settings folder")
        << u"設定.pxk"_s << QByteArray() << u"フォルダー"_s << false << 0;
    QTest::addRow("a folder and two files: the note in the same box")
        << u"二つ目.pxk"_s << QByteArray() << u"フォルダー"_s << false << 2;
    QTest::addRow("a broken file and another")
        << u"壊れた二つ.snr"_s << QByteArray("Title:B\r\nSHIRO\r\n") << u"2"_s << true << 1;
}

void TestWindow::dropFailureIsShown() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QFETCH(bool, changed);
    QFETCH(int, others);
    const QString path = m_dir.filePath(name);
    if (content.isEmpty())
        QVERIFY(QDir(m_dir.path()).mkpath(name));
    else
        QVERIFY(writeBytes(path, content));
    Form1& form = showForm();
    QStringList paths{path};
    // These files are not created. They are only counted for the note, so opening one of them
    // would show up as a different message.
    for (int i = 0; i < others; ++i)
        paths.append(m_dir.filePath(u"その他%1.snr"_s.arg(i)));
    std::unique_ptr<QMimeData> data(fileList(paths));
    // The events are sent to the window itself this time, so the position is already in its
    // coordinates. It lies over an editor, which is no target of its own.
    const QPoint pos = widget<QPlainTextEdit>(u"txtMain(13)"_s)->geometry().center();
    QDragEnterEvent enter(pos, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(pos), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    // The drop has returned, and the source is free, before the file is read.
    QVERIFY(drop.isAccepted());
    QVERIFY(m_platform->warned.isEmpty());
    // Runs the event loop until the queued read has reported, or fails after Qt's usual waiting
    // time.
    QTRY_COMPARE(m_platform->warned.size(), 1);
    const QString& box = m_platform->warned[0];
    QVERIFY2(box.contains(QDir::toNativeSeparators(path)) && box.contains(reason), qPrintable(box));
    QVERIFY(form.isVisible());
    // The message, the note of the others, and last the way back when fields changed.
    QStringList expected = box.split(u"\n\n"_s).mid(0, 1);
    if (others > 0)
        expected.append(othersNotRead(others));
    if (changed)
        expected.append(kUndoLoad);
    QCOMPARE(box.split(u"\n\n"_s), expected);
    QVERIFY(m_platform->informed.isEmpty());
    // Ties the expectation to the fields themselves: the way back is told exactly in the rows
    // where the window now differs from a fresh record.
    QCOMPARE(MemoryRecord(form) != MemoryRecord(), changed);
}

namespace {

// A source that gives its list of files a few times and then nothing, as a file manager
// closed during the drop: on X11 the list is fetched from the source at every ask.
class VanishingFiles final : public QMimeData {
public:
    VanishingFiles(const QString& path, int answers)
        : m_url(QUrl::fromLocalFile(path))
        , m_answers(answers) {}
    // The format is still announced after the list has stopped coming, so a check of the format
    // alone does not tell whether there are files to read.
    QStringList formats() const override { return {u"text/uri-list"_s}; }
    bool hasFormat(const QString& type) const override { return type == u"text/uri-list"; }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override {
        // The counter goes down at each request for the list and is tested before the step: with
        // 2, two requests are answered and the third gets an empty value. It is mutable because Qt
        // declares this function const.
        if (type != u"text/uri-list" || m_answers-- <= 0)
            return {};
        return QVariantList{QVariant(m_url)};
    }

private:
    QUrl m_url;
    mutable int m_answers;
};

} // namespace

void TestWindow::dropSourceGoesAway_data() {
    QTest::addColumn<int>("answers");
    // Zero means the list is missing from the first request on. The higher numbers let it vanish
    // at a later request, up to a source that may last through the whole drop, so the test does
    // not depend on how often the window asks.
    for (int answers = 0; answers <= 4; ++answers)
        QTest::addRow("gone after %d", answers) << answers;
}

// Whenever the source goes, the window neither crashes nor reads half a drop.
void TestWindow::dropSourceGoesAway() {
    QFETCH(int, answers);
    const QString path = m_dir.filePath(u"vanishing.snr"_s);
    QVERIFY(writeBytes(path, "Title:A\r\n"));
    Form1& form = showForm();
    VanishingFiles data(path, answers);
    // The file itself stays on disk throughout; what goes away is the source's answer. A failure
    // to read would therefore be the window's doing, and no warning is expected.
    const QPoint pos = widget<QPlainTextEdit>(u"txtMain(13)"_s)->geometry().center();
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    QCoreApplication::sendPostedEvents();
    // Two outcomes are allowed: the drop is accepted and the file read, or it is refused and the
    // fields stay untouched. An accepted drop without a read would tell the source that something
    // was taken over.
    const bool read = form.value(txtMain(0)) == u"A";
    QCOMPARE(drop.isAccepted(), read);
    if (!read)
        compareRecord(form, MemoryRecord(), {});
    QVERIFY(m_platform->warned.isEmpty());
}

// A file saved as UTF-8, or with bytes code page 932 cannot decode, loads as before and
// then says so once, naming the file; after a failure in the same box, which it explains.
void TestWindow::encodingWarnings_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected"); // a part of the one warning; empty: none
    QTest::addColumn<bool>("failed");
    // Every load here changes fields, so its box ends with the way back; テキスト作成 is no load.

    const QByteArray utf8 = u"Title:霧島三国志\r\nStartYear:1582\r\n"_s.toUtf8();
    QTest::addRow("参照, UTF-8 with a BOM")
        << u"参照"_s << u"a.snr"_s << QByteArray("\xEF\xBB\xBF" + utf8) << u"UTF-8"_s << false;
    QTest::addRow("a drop, UTF-8 without a BOM")
        << u"drop"_s << u"a.snr"_s << utf8 << u"UTF-8"_s << false;
    QTest::addRow("参照, UTF-8 that fails on line 3")
        << u"参照"_s << u"a.snr"_s << QByteArray(utf8 + "SHIRO\r\n") << u"UTF-8"_s << true;
    // Settings files of the 28 lines, so that no other warning comes.
    const QString rest = u"\r\n"_s.repeated(26);
    QTest::addRow("設定読込, UTF-8")
        << u"設定読込"_s << u"a.pxk"_s << (u"C:\\a.snr\r\n架空（日本）\r\n"_s + rest).toUtf8()
        << u"UTF-8 として読み込みました"_s << false;
    // The byte 0x85 cannot begin a character in UTF-8, so the file is not taken for UTF-8. It is
    // read as code page 932 and the pair that has no character there is reported with its line, 2.
    QTest::addRow("the command line, an undecodable byte on line 2")
        << u"command line"_s << u"a.pxk"_s
        << QByteArray("C:\\a.snr\r\nx\x85\x40y\r\n") + rest.toLatin1() << u"2 行目"_s << false;
    // Read as UTF-8, with a note that is no warning box.
    QTest::addRow("テキスト作成, a UTF-8 template")
        << u"テキスト作成"_s << u"template.wrt"_s << u"*#sinario_name#　紹介\r\n"_s.toUtf8()
        << QString() << false;
    QTest::addRow("参照, Shift_JIS")
        << u"参照"_s << u"a.snr"_s << sjis(u"Title:霧島三国志\r\n"_s) << QString() << false;
    // Read again over the same fields: the warning comes, the way back does not.
    QTest::addRow("設定読込 again, UTF-8")
        << u"設定読込 again"_s << u"a.pxk"_s
        << (u"C:\\a.snr\r\n架空（日本）\r\n"_s + u"\r\n"_s.repeated(26)).toUtf8() << u"UTF-8"_s
        << false;
    QTest::addRow("a drop again, failing")
        << u"drop again"_s << u"a.snr"_s << QByteArray(utf8 + "SHIRO\r\n") << u"UTF-8"_s << true;
}

void TestWindow::encodingWarnings() {
    QFETCH(QString, route);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QFETCH(bool, failed);
    const QString path = QDir::toNativeSeparators(m_dir.filePath(name));
    QVERIFY(writeBytes(path, bytes));
    Form1& form = showForm();
    // The suffix asks for the same read twice. It is cut off afterwards, so that the branches
    // below see the plain route.
    const bool again = route.endsWith(u" again"_s);
    route.remove(u" again"_s);
    if (again) { // the first read, whose box ends with the way back
        if (route == u"drop") {
            dropFiles(&form, widget<QLineEdit>(u"txtMain(0)")->geometry().center(), {path});
        } else {
            m_platform->fileAnswers.push_back(path);
            widget<QPushButton>(u"cmdLoad")->click();
        }
        QCOMPARE(m_platform->warned.size(), 1);
        // The first read's box is out of the way, so the count of one further down belongs to the
        // second read.
        m_platform->warned.clear();
    }
    if (route == u"参照") {
        m_platform->fileAnswers.push_back(path);
        widget<QPushButton>(u"cmdBrowse")->click();
    } else if (route == u"設定読込") {
        m_platform->fileAnswers.push_back(path);
        widget<QPushButton>(u"cmdLoad")->click();
    } else if (route == u"drop") {
        dropFiles(&form, widget<QLineEdit>(u"txtMain(0)")->geometry().center(), {path});
    } else if (route == u"command line") {
        form.Load(path);
    } else {
        widget<QPushButton>(u"cmdWrite")->click();
        QCOMPARE(m_platform->clipboard.size(), 1); // delivered all the same
        // The heading as it was typed, whatever the template's encoding.
        QVERIFY2(m_platform->clipboard[0].contains(u"　紹介"_s),
                 qPrintable(m_platform->clipboard[0]));
        // The note is told once, in a box that is no warning, not at every テキスト作成.
        QCOMPARE(m_platform->informed.size(), 1);
        QVERIFY2(m_platform->informed[0].contains(u"UTF-8 として読み込みました"_s),
                 qPrintable(m_platform->informed[0]));
        // Run a second time to show that the note is not repeated, while the text is delivered
        // again.
        widget<QPushButton>(u"cmdWrite")->click();
        QCOMPARE(m_platform->clipboard.size(), 2);
        QCOMPARE(m_platform->informed.size(), 1);
    }
    // The folder is shared, and a template left here would be found by a later test.
    QFile::remove(path);
    QVERIFY(m_platform->messages.isEmpty());
    if (expected.isEmpty()) {
        QCOMPARE(m_platform->warned, QStringList());
        return;
    }
    QCOMPARE(m_platform->warned.size(), 1);
    const QString& box = m_platform->warned[0];
    QVERIFY2(box.contains(expected) && box.contains(path), qPrintable(box));
    // After a failure, the failure first, then what explains it; after a load the way back.
    QStringList paragraphs = box.split(u"\n\n"_s);
    // The second read of the same file leaves the fields as they were, so there is nothing to go
    // back to and the last paragraph is the encoding warning itself.
    if (route != u"テキスト作成" && !again) {
        QCOMPARE(paragraphs.constLast(), kUndoLoad);
        paragraphs.removeLast();
    }
    // What is left is the encoding warning alone, or the failure followed by it.
    QCOMPARE(paragraphs.size(), failed ? 2 : 1);
    QVERIFY(paragraphs.constLast().contains(expected));
}

// Tab walks the controls in the table's order and comes back to "参照".
void TestWindow::tabOrder() {
    Form1& form = showForm();
    QCOMPARE(QApplication::focusWidget(), widget<QPushButton>(u"cmdBrowse"));
    // Runs one step past the end: in the last round the index is the table's size, and the
    // remainder gives 0 again, the control the walk began with. A control missing from the chain,
    // or an extra one in it, shifts each later comparison.
    for (std::size_t i = 1; i <= kControls.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const ControlInfo& next = kControls[i % kControls.size()];
        QCOMPARE(QApplication::focusWidget()->objectName(), controlName(next));
        QCOMPARE(QApplication::focusWidget(), form.control(next));
    }
    // Shift+Tab leaves a multi-line field backwards instead of inserting a TAB.
    auto* gaiyo = widget<QPlainTextEdit>(u"txtMain(11)");
    // The field is empty at this point, so a TAB inserted instead of a change of focus would show
    // in the value.
    gaiyo->setFocus();
    QTest::keyClick(gaiyo, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), widget<QLineEdit>(u"txtMain(10)"));
    QCOMPARE(form.value(txtMain(11)), QString());
}

void TestWindow::enterMovesOn_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("to");

    // The targets follow the tab order of the table. Fields whose neighbour is a multi-line editor
    // or a button are included, as are the modifiers and the keypad's key, which must not change
    // the outcome.
    QTest::addRow("busyo_su to gaiyo")
        << u"txtMain(10)"_s << Qt::Key_Return << Qt::KeyboardModifiers() << u"txtMain(11)"_s;
    QTest::addRow("old to kibo") << u"cboMain(4)"_s << Qt::Key_Return << Qt::KeyboardModifiers()
                                 << u"txtMain(3)"_s;
    QTest::addRow("kanren to テキスト作成")
        << u"txtMain(20)"_s << Qt::Key_Return << Qt::KeyboardModifiers() << u"cmdWrite"_s;
    QTest::addRow("Shift+Enter") << u"txtMain(0)"_s << Qt::Key_Return
                                 << Qt::KeyboardModifiers(Qt::ShiftModifier) << u"txtMain(1)"_s;
    QTest::addRow("Ctrl+Enter on a drop-down")
        << u"cboMain(0)"_s << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ControlModifier)
        << u"cboMain(1)"_s;
    QTest::addRow("keypad Enter") << u"txtMain(21)"_s << Qt::Key_Enter
                                  << Qt::KeyboardModifiers(Qt::KeypadModifier) << u"txtMain(2)"_s;
    QTest::addRow("replay_url to kanren")
        << u"txtMain(19)"_s << Qt::Key_Return << Qt::KeyboardModifiers() << u"txtMain(20)"_s;
}

void TestWindow::enterMovesOn() {
    QFETCH(QString, from);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, to);
    Form1& form = showForm();
    QWidget* start = form.control(controlNamed(from));
    start->setFocus();
    QTest::keyClick(start, key, modifiers);
    QCOMPARE(QApplication::focusWidget()->objectName(), to);
    QVERIFY(start->isEnabled());
    // Enter must move the focus and do nothing else: no break in the field, no entry added, and no
    // proposal for the picture when leaving the first drop-down.
    compareRecord(form, MemoryRecord(), {});
}

void TestWindow::enterInMultiLineInsertsLineBreak() {
    Form1& form = showForm();
    auto* arasuji = widget<QPlainTextEdit>(u"txtMain(12)");
    arasuji->setFocus();
    typeText(arasuji, u"ab"_s);
    QTest::keyClick(arasuji, Qt::Key_Return);
    // Qt's editor answers Shift+Enter with a line separator character instead of a new paragraph.
    // The value must not show the difference: both keys come out as CR LF.
    QTest::keyClick(arasuji, Qt::Key_Return, Qt::ShiftModifier);
    typeText(arasuji, u"c"_s);
    QCOMPARE(QApplication::focusWidget(), arasuji);
    QCOMPARE(form.value(txtMain(12)), u"ab\r\n\r\nc"_s);
}

void TestWindow::enterOnFreshWindowOpensDialog() {
    Form1& form = showForm();
    // The first control is a button, which Enter presses. Nothing is queued for the dialog, so it
    // is cancelled and the fields stay as they were.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(m_platform->fileDialogs.size(), 1);
    QCOMPARE(m_platform->fileDialogs[0].title, u"Grelvanシナリオファイルを選択してください。"_s);
    compareRecord(form, MemoryRecord(), {});
}

void TestWindow::entrySelectsText_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selected");
    QTest::addRow("sinario_name") << u"txtMain(0)"_s << u"霧島三国志"_s << true;
    QTest::addRow("empty field") << u"txtMain(1)"_s << QString() << true;
    QTest::addRow("gaiyo is not selected") << u"txtMain(11)"_s << u"一\r\n二"_s << false;
}

void TestWindow::entrySelectsText() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, selected);
    Form1& form = showForm();
    QWidget* w = form.control(controlNamed(field));
    form.setValue(*controlNamed(field).field, text);
    // Tab into the field from the control before it.
    QWidget* before = w->previousInFocusChain();
    while (!(before->focusPolicy() & Qt::TabFocus))
        before = before->previousInFocusChain();
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        QCOMPARE(edit->selectedText(), text);
        // Without a selection Qt reports -1 as its start, which is what the empty field gives.
        QCOMPARE(edit->selectionStart(), text.isEmpty() ? -1 : 0);
    } else {
        auto* multi = qobject_cast<QPlainTextEdit*>(w);
        QCOMPARE(multi->textCursor().hasSelection(), selected);
    }
    // Typing replaces a selected text.
    typeText(w, u"x"_s);
    // For the multi-line editor, entry leaves the text unselected, so the typed letter joins the
    // text instead of replacing it.
    if (selected)
        QCOMPARE(form.value(*controlNamed(field).field), u"x"_s);
}

void TestWindow::selectAll_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("selects");

    const Qt::KeyboardModifiers ctrl(Qt::ControlModifier);
    QTest::addRow("Ctrl+A in arasuji") << u"txtMain(12)"_s << ctrl << true;
    QTest::addRow("Ctrl+A in a drop-down") << u"cboMain(1)"_s << ctrl << true;
    QTest::addRow("Ctrl+A in gaiyo") << u"txtMain(11)"_s << ctrl << true;
    QTest::addRow("Ctrl+Shift+A") << u"txtMain(12)"_s << (Qt::ControlModifier | Qt::ShiftModifier)
                                  << false;
    QTest::addRow("Ctrl+Alt+A") << u"txtMain(13)"_s << (Qt::ControlModifier | Qt::AltModifier)
                                << false;
    QTest::addRow("A alone types") << u"txtMain(11)"_s << Qt::KeyboardModifiers() << false;
}

void TestWindow::selectAll() {
    QFETCH(QString, field);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, selects);
    Form1& form = showForm();
    const FieldKey key = *controlNamed(field).field;
    // The drop-down gets one line, the editors two, so that selecting across a line break is
    // covered.
    const QString text =
        key.array == FieldArray::cboMain ? u"sengoku.png"_s : u"一行目\r\n二行目"_s;
    form.setValue(key, text);
    QWidget* w = form.control(controlNamed(field));
    w->setFocus();
    // Moving to the end drops a selection made on entry, and it puts the plain letter of the last
    // row behind the text.
    if (auto* multi = qobject_cast<QPlainTextEdit*>(w))
        multi->moveCursor(QTextCursor::End);
    else
        qobject_cast<QComboBox*>(w)->lineEdit()->end(false);

    QTest::keyClick(w, Qt::Key_A, modifiers);

    if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
        const QTextCursor c = multi->textCursor();
        QCOMPARE(c.hasSelection(), selects);
        // CR LF is two characters in the value but one position in the document. The value has 8
        // characters, 3 + 2 + 3, and the selection covers 7.
        if (selects)
            QCOMPARE(c.selectionEnd() - c.selectionStart(), qsizetype(text.size() - 1));
    } else {
        QCOMPARE(qobject_cast<QComboBox*>(w)->lineEdit()->selectedText(),
                 selects ? text : QString());
    }
    // Without a modifier the key is ordinary input, and it must reach the field.
    if (!modifiers)
        QCOMPARE(form.value(key), text + u'a');
}

void TestWindow::selectAllAfterFocusMovedToButton() {
    Form1& form = showForm();
    auto* browse = widget<QPushButton>(u"cmdBrowse");
    // A fresh window: no field had the focus, so Ctrl+A does nothing.
    QTest::keyClick(browse, Qt::Key_A, Qt::ControlModifier);
    for (int i = 0; i < kTextFieldCount; ++i) {
        if (auto* e = qobject_cast<QLineEdit*>(form.fieldWidget(txtMain(i))))
            QVERIFY(!e->hasSelectedText());
    }

    form.setValue(txtMain(5), u"国主"_s);
    auto* daimyo = widget<QLineEdit>(u"txtMain(5)");
    QTest::mouseClick(daimyo, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), daimyo);
    // Clears a selection that the click may have made, so the one checked below can only come from
    // Ctrl+A.
    daimyo->deselect();
    QTest::mouseClick(browse, Qt::LeftButton); // the dialog is cancelled
    QCOMPARE(QApplication::focusWidget(), browse);
    // The key goes to the button, yet the field that had the focus before is the one selected. The
    // focus itself stays on the button.
    QTest::keyClick(browse, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(daimyo->selectedText(), u"国主"_s);
    QCOMPARE(QApplication::focusWidget(), browse);
}

// The key preview watches the controls the window made, nothing else: not even a
// widget placed inside the window later (the whole application's events did pass
// through it once).
void TestWindow::keyPreviewOnlyForOwnControls() {
    Form1& form = showForm();
    form.setValue(txtMain(5), u"国主"_s);
    auto* daimyo = widget<QLineEdit>(u"txtMain(5)");
    QTest::mouseClick(daimyo, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), daimyo);
    // A child of the window, so it is destroyed together with it.
    auto* other = new QLineEdit(u"ほか"_s, &form);
    other->show();
    other->setFocus();
    QCOMPARE(QApplication::focusWidget(), other);
    QVERIFY(!daimyo->hasSelectedText());
    QTest::keyClick(other, Qt::Key_A, Qt::ControlModifier);
    // The field was the last one of the window's own to have the focus, so it would be selected
    // here if the window reacted to keys of widgets it did not make.
    QVERIFY(!daimyo->hasSelectedText());
    QCOMPARE(other->selectedText(), u"ほか"_s); // its own Ctrl+A
}

namespace {

// As the user does it: the name typed into the dialog's own field, then Enter.
void typeFileName(QFileDialog* dialog, const QString& path) {
    // This is the object name Qt gives the name field in its own file dialog. It exists only
    // because native dialogs were switched off in initTestCase().
    auto* edit = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
    QVERIFY(edit);
    edit->setText(path);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Runs `check` on the next modal widget once it is shown, then closes it; a
// widget that never appears fails the test instead of hanging it.
template <class F> void onNextModal(F check) {
    // Has to be called before the code that opens the dialog, since that call blocks. The timer
    // then fires inside the dialog's own event loop. The check may capture locals by reference,
    // because the caller's scope lasts until the dialog has returned.
    auto* timer = new QTimer;
    auto* tries = new int(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, check] {
        QWidget* modal = QApplication::activeModalWidget();
        // At 10 ms a tick this waits for about two seconds. After that the check is skipped, and
        // the callers notice it by their flag still being false.
        if (!modal && ++*tries < 200)
            return;
        // Stopped before the check runs, because the check may itself process events, and another
        // tick would then use the counter after its deletion. The timer is deleted later since its
        // own slot is still running.
        timer->stop();
        timer->deleteLater();
        delete tries;
        if (modal)
            check(modal);
        else
            qWarning("no modal widget appeared");
        // A check that failed half way returns early and leaves its dialog open. Closing it lets
        // the blocked call return; otherwise the test would hang.
        if (QWidget* still = QApplication::activeModalWidget())
            still->close();
    });
    timer->start(10);
}

} // namespace

void TestWindow::realDialogs() {
    QWidget parent;
    QtWindowPlatform platform(&parent);
    const QString existing = m_dir.filePath(u"既存.snr"_s);
    QVERIFY(writeBytes(existing, ""));

    // A failed QVERIFY inside the lambda returns from the lambda only. The flag is set at its very
    // end, so checking it afterwards tells that the dialog appeared and that all the checks in it
    // were reached.
    bool checked = false;
    onNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), u"Grelvanシナリオファイルを選択してください。"_s);
        QCOMPARE(d->nameFilters(), QStringList{u"Grelvanシナリオファイル(*.snr)"_s});
        QCOMPARE(d->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(d->fileMode(), QFileDialog::ExistingFile);
        typeFileName(d, existing);
        checked = true;
    });
    const auto opened = platform.openFile(u"Grelvanシナリオファイルを選択してください。"_s,
                                          u"Grelvanシナリオファイル(*.snr)|*.snr"_s);
    QVERIFY(checked);
    QCOMPARE(opened.value_or(u"<cancel>"_s), QDir::toNativeSeparators(existing));

    // The same dialog, set up for saving: a new name is accepted without a question,
    // and the file chosen last gives its initial name, as a settings file.
    checked = false;
    const QString fresh = m_dir.filePath(u"新しい.pxk"_s);
    onNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        QVERIFY(d);
        // Opening and saving share one dialog, so whatever the first use had set, such as mode,
        // filter and title, has to be set again for the second.
        QCOMPARE(d, platform.fileDialog());
        QCOMPARE(d->windowTitle(), u"保存するファイルを指定してください。"_s);
        QCOMPARE(d->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(d->fileMode(), QFileDialog::AnyFile);
        // The dialog must not ask about overwriting, because the window asks that question itself
        // and the user would get it twice.
        QVERIFY(d->testOption(QFileDialog::DontConfirmOverwrite));
        // The file opened above was 既存.snr; its stem is kept and the extension replaced by that of
        // the settings filter.
        QCOMPARE(QFileInfo(d->selectedFiles().value(0)).fileName(), u"既存.pxk"_s);
        typeFileName(d, fresh);
        checked = true;
    });
    const auto saved = platform.saveFile(u"保存するファイルを指定してください。"_s,
                                         u"設定ファイル(*.pxk)|*.pxk"_s);
    QVERIFY(checked);
    QCOMPARE(saved.value_or(u"<cancel>"_s), QDir::toNativeSeparators(fresh));

    onNextModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    // A rejected dialog gives no value at all, which is how callers tell a cancel from a name.
    QCOMPARE(platform.openFile(u"t"_s, u"設定ファイル(*.pxk)|*.pxk"_s), std::nullopt);
}

// Each dialog starts in the folder of the file in hand, with its stem and the dialog's
// own extension, so that Enter never names a scenario as settings. The file in hand is
// the one chosen in a dialog, or the one the window noted (a drop, the command line).
void TestWindow::proposedName_data() {
    QTest::addColumn<QString>("last");   // the file in hand before
    QTest::addColumn<bool>("noted");     // noted by the window, not chosen in the dialog
    QTest::addColumn<QString>("filter"); // of the next dialog
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("proposed");

    const QString scenarios = u"Grelvanシナリオファイル(*.snr)|*.snr"_s;
    const QString settings = u"設定ファイル(*.pxk)|*.pxk"_s;
    // The same four steps from one command to the next, once with the file picked in the dialog
    // and once with it told to the platform by the window.
    for (const bool noted : {false, true}) {
        const char* route = noted ? "noted" : "chosen";
        QTest::addRow("%s: 設定保存 after 参照", route)
            << u"x.snr"_s << noted << settings << true << u"x.pxk"_s;
        QTest::addRow("%s: 設定読込 after 参照", route)
            << u"x.snr"_s << noted << settings << false << u"x.pxk"_s;
        QTest::addRow("%s: 参照 after 設定読込", route)
            << u"x.pxk"_s << noted << scenarios << false << u"x.snr"_s;
        QTest::addRow("%s: 参照 after 参照", route)
            << u"霧島 三国志.snr"_s << noted << scenarios << false << u"霧島 三国志.snr"_s;
    }
    // Only the part after the last dot counts as extension: v1.2 stays whole as the stem.
    QTest::addRow("stem with dots") << u"v1.2.snr"_s << false << settings << true << u"v1.2.pxk"_s;
    QTest::addRow("capital extension") << u"X.SNR"_s << false << settings << true << u"X.pxk"_s;
    QTest::addRow("a name without extension")
        << u"readme"_s << true << settings << true << u"readme.pxk"_s;
    // A dot at the very start begins a name, not an extension, so nothing is cut off and the new
    // extension is added.
    QTest::addRow("a name that starts with a dot")
        << u".snr"_s << false << settings << true << u".snr.pxk"_s;
    // With several filters the first one decides which extension is proposed.
    QTest::addRow("設定読込 with the kept-aside files too")
        << u"x.snr"_s << false
        << settings + u"|入力内容の控え(not-restored-*.txt)|not-restored-*.txt"_s << false
        << u"x.pxk"_s;
    // A pattern without an extension gives nothing to exchange, so the name is proposed as it is.
    QTest::addRow("a filter of another shape keeps the name")
        << u"x.snr"_s << false << u"すべて|*"_s << false << u"x.snr"_s;
    QTest::addRow("no file in hand any more: no name")
        << QString() << true << settings << true << QString();
}

void TestWindow::proposedName() {
    QFETCH(QString, last);
    QFETCH(bool, noted);
    QFETCH(QString, filter);
    QFETCH(bool, save);
    QFETCH(QString, proposed);
    // A folder of its own below the temporary one, so that a dialog starting there must have taken
    // it from the file in hand.
    const QString folder = m_dir.filePath(u"選んだ フォルダー"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString chosen = QDir(folder).filePath(u"chosen before.snr"_s);
    const QString lastPath = last.isEmpty() ? QString() : QDir(folder).filePath(last);
    QVERIFY(writeBytes(noted ? chosen : lastPath, "Title:A\r\n"));

    QWidget parent;
    QtWindowPlatform platform(&parent);
    // A dialog was used before; what the window notes afterwards takes its place.
    onNextModal([&](QWidget* modal) {
        typeFileName(qobject_cast<QFileDialog*>(modal), noted ? chosen : lastPath);
    });
    QVERIFY(platform.openFile(u"t"_s, u"すべて|*"_s));
    // Noted after the dialog was used, with another file chosen in it, so the later of the two has
    // to win. An empty path clears the name but keeps the folder.
    if (noted)
        platform.noteFile(QDir::toNativeSeparators(lastPath));

    bool checked = false;
    onNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        QVERIFY(d);
        // Compared in canonical form, since the temporary folder may be reached through a symbolic
        // link on some systems.
        QCOMPARE(QDir(d->directory()).canonicalPath(), QDir(folder).canonicalPath());
        QCOMPARE(d->findChild<QLineEdit*>(u"fileNameEdit"_s)->text(), proposed);
        d->reject();
        checked = true;
    });
    const auto answer =
        save ? platform.saveFile(u"t"_s, filter) : platform.openFile(u"t"_s, filter);
    QVERIFY(checked);
    QCOMPARE(answer, std::nullopt);
    QFile::remove(chosen);
    if (!lastPath.isEmpty())
        QFile::remove(lastPath);
}

// A name typed without an extension is saved with the dialog's own, so that 設定読込
// lists it; an opened name stays as typed (a scenario may have any name).
void TestWindow::typedNameGetsExtension_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    QTest::addRow("save, no extension") << true << u"shinano2"_s << u"shinano2.pxk"_s;
    QTest::addRow("save, own extension") << true << u"a.pxk"_s << u"a.pxk"_s;
    QTest::addRow("save, another extension") << true << u"a.txt"_s << u"a.txt"_s;
    QTest::addRow("open, no extension") << false << u"noext"_s << u"noext"_s;
}

void TestWindow::typedNameGetsExtension() {
    QFETCH(bool, save);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    const QDir folder(m_dir.path());
    // The dialog accepts existing files only when opening, so the file has to be there. For saving
    // it need not exist.
    if (!save)
        QVERIFY(writeBytes(folder.filePath(typed), ""));
    QWidget parent;
    QtWindowPlatform platform(&parent);
    onNextModal([&](QWidget* modal) {
        typeFileName(qobject_cast<QFileDialog*>(modal), folder.filePath(typed));
    });
    const QString filter = u"設定ファイル(*.pxk)|*.pxk"_s;
    const auto answer =
        save ? platform.saveFile(u"t"_s, filter) : platform.openFile(u"t"_s, filter);
    QCOMPARE(answer.value_or(u"<cancel>"_s), QDir::toNativeSeparators(folder.filePath(chosen)));
    QFile::remove(folder.filePath(typed));
}

void TestWindow::realMessageBoxes_data() {
    QTest::addColumn<int>("kind"); // 0 ask Yes default, 1 ask No default, 2 inform, 3 warn, 4 plain
    QTest::addColumn<int>("icon");
    QTest::addRow("overwrite question") << 0 << int(QMessageBox::Question);
    QTest::addRow("close question") << 1 << int(QMessageBox::Question);
    QTest::addRow("information") << 2 << int(QMessageBox::Information);
    QTest::addRow("warning") << 3 << int(QMessageBox::Warning);
    QTest::addRow("wiki text failure") << 4 << int(QMessageBox::NoIcon);
}

void TestWindow::realMessageBoxes() {
    QFETCH(int, kind);
    QFETCH(int, icon);
    QWidget parent;
    QtWindowPlatform platform(&parent);
    bool checked = false;
    onNextModal([&](QWidget* modal) {
        // The text passed by the calls below is arbitrary; title, icon and buttons are what the
        // platform adds to it.
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), u"ぬべらんライター"_s);
        QCOMPARE(box->text(), u"本文"_s);
        QCOMPARE(int(box->icon()), icon);
        // The first two kinds are questions. Their buttons and the default are checked here, and
        // the answer that comes back is checked at the call itself, once Enter has closed the box.
        if (kind < 2) {
            QCOMPARE(box->button(QMessageBox::Yes)->text(), u"はい(&Y)"_s);
            QCOMPARE(box->button(QMessageBox::No)->text(), u"いいえ(&N)"_s);
            QCOMPARE(box->defaultButton(),
                     box->button(kind == 0 ? QMessageBox::Yes : QMessageBox::No));
        } else {
            QCOMPARE(box->buttons().size(), 1);
            QVERIFY(box->button(QMessageBox::Ok));
        }
        // Enter answers with the default button.
        QTest::keyClick(box, Qt::Key_Return);
        checked = true;
    });
    switch (kind) {
    case 0:
        QCOMPARE(platform.ask(u"本文"_s, Answer::yes), Answer::yes);
        break;
    case 1:
        QCOMPARE(platform.ask(u"本文"_s, Answer::no), Answer::no);
        break;
    case 2:
        platform.inform(u"本文"_s);
        break;
    case 3:
        platform.warn(u"本文"_s);
        break;
    default:
        platform.showMessage(u"本文"_s);
    }
    QVERIFY(checked);
}

// The question before a close that would lose input: Japanese buttons, 保存 the default;
// Escape and the box's own close keep the window.
void TestWindow::realSaveQuestion_data() {
    QTest::addColumn<QString>(
        "key"); // "close": the box closed by its title bar; "click": 保存しない
    QTest::addColumn<SaveAnswer>("expected");
    QTest::addRow("Enter: 保存") << u"Return"_s << SaveAnswer::save;
    QTest::addRow("保存しない clicked") << u"click"_s << SaveAnswer::discard;
    QTest::addRow("Escape: キャンセル") << u"Escape"_s << SaveAnswer::cancel;
    QTest::addRow("closed: キャンセル") << u"close"_s << SaveAnswer::cancel;
}

void TestWindow::realSaveQuestion() {
    QFETCH(QString, key);
    QFETCH(SaveAnswer, expected);
    QWidget parent;
    QtWindowPlatform platform(&parent);
    bool checked = false;
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), u"ぬべらんライター"_s);
        QCOMPARE(int(box->icon()), int(QMessageBox::Question));
        QCOMPARE(box->buttons().size(), 3);
        QCOMPARE(box->button(QMessageBox::Save)->text(), u"保存(&S)"_s);
        QCOMPARE(box->button(QMessageBox::Discard)->text(), u"保存しない(&N)"_s);
        QCOMPARE(box->button(QMessageBox::Cancel)->text(), u"キャンセル"_s);
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Save));
        checked = true;
        // Closing from the title bar carries no button of its own, and like Escape it has to count
        // as cancel, so that neither way of dismissing the question loses input. The remaining
        // rows name the key to press.
        if (key == u"close")
            box->close();
        else if (key == u"click")
            box->button(QMessageBox::Discard)->click();
        else
            QTest::keySequence(box, QKeySequence(key));
    });
    // Blocks until the check above has answered the box, so the comparison also covers how the
    // button is translated into the answer.
    QCOMPARE(platform.askSave(u"本文"_s), expected);
    QVERIFY(checked);
}

// Whatever the locale, Qt's own words in the dialogs are Japanese.
void TestWindow::qtDialogsInJapanese() {
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + u"/qtbase_ja.qm"_s))
        QSKIP("Qt's translations are not installed here (Debian: qt6-translations-l10n)");
    // Switched away from Japanese so that a translation chosen by the locale would fail here. It
    // is put back before the result is checked, because a failing check returns at once and would
    // leave the changed locale behind.
    QLocale::setDefault(QLocale::c());
    const bool installed = installQtTranslation(*QCoreApplication::instance());
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QVERIFY(installed);
    QCOMPARE(QCoreApplication::translate("QFileDialog", "File &name:"), u"ファイル名(&N):"_s);
}

// Creates the application object before the tests, which widgets need. The moc output is included
// below it because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
