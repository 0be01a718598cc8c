// What keeps the author's typing: the window's steps back and forward over loads, the
// recovery file, and the file in hand that the dialogs start from.

#include "core/cp932.h"
#include "core/record.h"
#include "core/recovery.h"
#include "core/settings.h"
#include "testutil.h"
#include "window/form1.h"
#include "windowtest.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <memory>

using namespace nuberan;
using namespace nuberan::window;
using namespace nuberan::test;
using namespace Qt::StringLiterals;

namespace {

// Only the encoded bytes are used; whatever else the encoder returns is dropped. The scenario
// fixtures go through here, so they reach the disk in code page 932.
QByteArray sjis(const QString& text) {
    return cp932::encode(text, cp932::Unmappable::question).bytes;
}

// Two records made with different names and authors differ in the path and in text fields 0, 1 and
// 12, and agree in fields 8 and 11 and the drop-down. Loading one over the other therefore changes
// only some of the fields.
MemoryRecord settingsRecord(const QString& name, const QString& author) {
    MemoryRecord r;
    r.setValue(lblPath(), u"C:\\scenarios\\"_s + name + u".snr"_s);
    r.setValue(txtMain(0), name);
    r.setValue(txtMain(1), author);
    r.setValue(txtMain(11), u"概要の一行目\r\n二行目"_s);
    r.setValue(txtMain(12), name + u"のあらすじ"_s);
    r.setValue(txtMain(8), u"7"_s);
    r.setValue(cboMain(0), u"架空（日本）"_s);
    return r;
}

// Paths are compared as plain strings, so the expected ones need the platform's own separators.
QString osPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void steps_data();
    void steps();
    void atLeastTwentySteps();

    void fileInHand_data();
    void fileInHand();

    void recoveryWritten_data();
    void recoveryWritten();
    void restoreQuestion_data();
    void restoreQuestion();
    void restoreThenCommandLine();
    void twoWindows();
    void unusableFolder_data();
    void unusableFolder();

private:
    Form1& showForm();
    QWidget* widgetNamed(const QString& name) const;
    void run(const QString& step);
    // Builds a path only and does not look for the file, so it also serves for names still to be
    // saved.
    QString file(const QString& name) const { return osPath(m_dir.filePath(name)); }
    QString dataFolder() const { return m_dir.filePath(u"data"_s); }

    // One folder for the whole run: the fixtures are written once, and a test that adds a file
    // here leaves it to the tests after it.
    QTemporaryDir m_dir;
    // Declared before the form, which is built on a reference to it: members are destroyed in
    // reverse order, so the platform outlives the form.
    std::unique_ptr<ScriptedPlatform> m_platform;
    std::unique_ptr<Form1> m_form;
};

void TestHistory::initTestCase() {
    QVERIFY(m_dir.isValid());
    // Set before init() builds the first form, so every window in this run starts under the same
    // locale, whatever the machine uses.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QVERIFY(writeBytes(m_dir.filePath(u"good.snr"_s),
                       sjis(u"Title:霧島三国志\r\nStartYear:1582\r\nStartMonth:6\r\n"
                            u"Opening {\r\n霧の島々。\r\n}\r\n"_s)));
    QVERIFY(writeBytes(m_dir.filePath(u"other.snr"_s), sjis(u"Title:信濃\r\n"_s)));
    // A value key without a value: the name is set before the read fails.
    QVERIFY(writeBytes(m_dir.filePath(u"broken.snr"_s), sjis(u"Title:壊れた\r\nSHIRO\r\n"_s)));
    // These bytes are written twice, as s.pxk and as OLD.PXK, so those two files differ in name
    // alone.
    const QByteArray s = settingsBytes(settingsRecord(u"設定の名前"_s, u"作者A"_s));
    QVERIFY(writeBytes(m_dir.filePath(u"s.pxk"_s), s));
    QVERIFY(writeBytes(m_dir.filePath(u"t.pxk"_s),
                       settingsBytes(settingsRecord(u"別の設定"_s, u"作者B"_s))));
    // A settings file by a name the window reads as a scenario.
    QVERIFY(writeBytes(m_dir.filePath(u"OLD.PXK"_s), s));
}

// Runs before every data row, not just every test function, so each row gets a fresh platform and
// window. The form is not loaded yet: a test that wants a recovery file must call keepRecoveryIn()
// before Load().
void TestHistory::init() {
    m_platform = std::make_unique<ScriptedPlatform>();
    m_form = std::make_unique<Form1>(*m_platform, m_dir.path(),
                                     SiteUrls{u"https://domei.test/"_s, u"https://old.test/"_s});
    // A recovery file left by an earlier row would be offered to the next window and add a
    // question its test does not expect.
    QDir(dataFolder()).removeRecursively();
}

void TestHistory::cleanup() {
    // The form goes first because it was given a reference to the platform.
    m_form.reset();
    m_platform.reset();
}

// Loads with no file named, then shows and activates the window, which the focus and key steps in
// run() depend on. Tests that need recovery call keepRecoveryIn() beforehand.
Form1& TestHistory::showForm() {
    m_form->Load(QString());
    showActive(*m_form);
    return *m_form;
}

// Field names are looked up first and anything else is taken as a control name, so a step can send
// a key to a button such as cmdWrite as well as to a field.
QWidget* TestHistory::widgetNamed(const QString& name) const {
    if (const FieldInfo* f = fieldByName(name))
        return m_form->fieldWidget(f->key);
    return m_form->control(controlNamed(name));
}

// One step of a row: a command, typing, or a key in a field.
void TestHistory::run(const QString& step) {
    const QString verb = step.section(u' ', 0, 0);
    const QString arg = step.section(u' ', 1, 1);
    // Takes everything from the third word on, so typed text may contain spaces. File names come
    // from the second word alone and may not.
    const QString rest = step.section(u' ', 2);
    const auto click = [this](const char16_t* name) {
        // The cast is unchecked, so the name must be that of a push button.
        static_cast<QPushButton*>(m_form->control(controlNamed(name)))->click();
    };
    if (verb == u"browse") {
        // The answer is queued before the click because click() runs the button's handler before
        // it returns.
        m_platform->fileAnswers.push_back(file(arg));
        click(u"cmdBrowse");
    } else if (verb == u"load") {
        m_platform->fileAnswers.push_back(file(arg));
        click(u"cmdLoad");
    } else if (verb == u"drop" || verb == u"dropPath") {
        // The form receives the drop in both cases; only the position differs, over the biko field
        // or over the path box.
        const QWidget* at = verb == u"drop" ? widgetNamed(u"biko"_s) : widgetNamed(u"path"_s);
        dropFiles(m_form.get(), at->geometry().center(), {file(arg)});
    } else if (verb == u"cmdline") {
        // The window has already been loaded empty by showForm(), so this second Load() is a step
        // that can be undone back to the empty state.
        m_form->Load(file(arg));
    } else if (verb == u"domei") {
        click(u"cmdDomei");
    } else if (verb == u"old") {
        click(u"cmdOld");
    } else if (verb == u"type") {
        QWidget* w = widgetNamed(arg);
        // Focus by Tab makes a QLineEdit select its content, so typing replaces what was there. A
        // QPlainTextEdit does not select on Tab.
        w->setFocus(Qt::TabFocusReason);
        typeText(w, rest);
    } else if (verb == u"undo" || verb == u"redo" || verb == u"redoZ") {
        QWidget* w = widgetNamed(arg);
        w->setFocus(Qt::MouseFocusReason);
        // A widget that could not take the focus fails here, rather than later as a puzzling
        // difference between records.
        QCOMPARE(QApplication::focusWidget(), w);
        // Undo is Ctrl+Z, redo is Ctrl+Y and redoZ is Ctrl+Shift+Z.
        const Qt::Key key = verb == u"redo" ? Qt::Key_Y : Qt::Key_Z;
        const Qt::KeyboardModifiers mods =
            verb == u"redoZ" ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier;
        QTest::keyClick(w, key, mods);
    } else {
        // QFAIL only returns from run(), not from the test, which is why steps() looks at
        // currentTestFailed() after each call.
        QFAIL(qPrintable(u"unknown step: "_s + step));
    }
}

// Each step may end in "=K": afterwards every field and the path box hold what they
// held after step K (0: the fresh window), and the file in hand is that state's too.
void TestHistory::steps_data() {
    QTest::addColumn<QStringList>("steps");

    // States are numbered by step: 0 fresh, 1 after the browse, 2 after the typing, 3 after the
    // drop. The undo must give state 2 and the redo state 3.
    QTest::addRow("a wrong drop undone from a field with nothing to undo")
        << QStringList{u"browse good.snr"_s, u"type gaiyo 手で書いた概要"_s, u"drop OLD.PXK"_s,
                       u"undo sakusya_name =2"_s, u"redo sakusya_name =3"_s};
    QTest::addRow("a settings file dropped over typing, undone from a button")
        << QStringList{u"type sinario_name 霧島"_s, u"type biko 備考です"_s, u"drop s.pxk"_s,
                       u"undo cmdWrite =2"_s};
    QTest::addRow("a failed scenario load undone") << QStringList{
        u"browse good.snr"_s, u"type kanren 関連"_s, u"drop broken.snr"_s, u"undo path =2"_s};
    // The typing is state 2 but no window step of its own: kibo has nothing to undo, so one Ctrl+Z
    // there passes over both typing and load to state 0. Redo must still return to state 2, not to
    // the bare load of state 1.
    QTest::addRow("typing after a load: undo, then redo brings the typing back") << QStringList{
        u"load s.pxk"_s,   u"type biko あとから書いた備考"_s, u"undo kibo =0"_s, u"redo kibo =2"_s,
        u"undo kibo =0"_s, u"redoZ period_type =2"_s};
    // The first undo in kibo takes back its typing, the second the load. The redo then brings back
    // the load alone, which is state 1.
    QTest::addRow("a field's own typing is undone first")
        << QStringList{u"load s.pxk"_s, u"type kibo 大規模"_s, u"undo kibo =1"_s, u"undo kibo =0"_s,
                       u"redo kibo =1"_s};
    QTest::addRow("a multi-line field's own typing first") << QStringList{
        u"cmdline t.pxk"_s, u"type gaiyo 追記"_s, u"undo gaiyo =1"_s, u"undo gaiyo =0"_s};
    // Ctrl+Z in kanren undoes the browse although gaiyo was typed in earlier; gaiyo's own typing
    // must survive both the load and its undoing, to be undone last.
    QTest::addRow("a field the step did not touch keeps its own history") << QStringList{
        u"type gaiyo 先に書いた"_s, u"browse good.snr"_s, u"undo kanren =1"_s, u"undo gaiyo =0"_s};
    QTest::addRow("同盟 after a typed URL undone")
        << QStringList{u"type download_url https://mine.example/"_s, u"domei"_s,
                       u"undo sinario_name =1"_s, u"redo sinario_name =2"_s};
    QTest::addRow("旧作 then 同盟: one step each")
        << QStringList{u"old"_s, u"domei"_s, u"undo kanren =1"_s, u"undo kanren =0"_s};
    // Had the second load been recorded, the single undo would use itself up on it and leave the
    // settings of state 1 in the fields.
    QTest::addRow("a load that changes nothing is no step")
        << QStringList{u"load s.pxk"_s, u"load s.pxk"_s, u"undo kanren =0"_s};
    QTest::addRow("settings then a scenario dropped on the path box")
        << QStringList{u"drop t.pxk"_s,     u"dropPath s.pxk"_s, u"undo kanren =1"_s,
                       u"undo kanren =0"_s, u"redo kanren =1"_s, u"redo kanren =2"_s};
    // Step 3 goes back to the fresh window, step 4 types there and step 5 loads. The first undo
    // returns to state 4; the second must reach state 2, which lay ahead when the typing began,
    // instead of losing it.
    QTest::addRow("a load after going back keeps what lay ahead") << QStringList{
        u"browse good.snr"_s, u"type gaiyo 一"_s,  u"undo kanren =0"_s, u"type biko 二"_s,
        u"drop other.snr"_s,  u"undo kanren =4"_s, u"undo kanren =2"_s};
    QTest::addRow("nothing to undo: Ctrl+Z changes nothing") << QStringList{
        u"type kibo 小"_s, u"undo kibo =0"_s, u"undo kibo =0"_s, u"undo cmdBrowse =0"_s};
}

void TestHistory::steps() {
    QFETCH(QStringList, steps);
    showForm();
    // The state after each step, with the file in hand.
    QList<std::pair<MemoryRecord, QString>> states{{MemoryRecord(*m_form), QString()}};
    for (const QString& step : std::as_const(steps)) {
        // For "undo kibo =0" the marker is found at 9: the first nine characters are run, and what
        // follows from 11 is the state number.
        const qsizetype equals = step.lastIndexOf(u" ="_s);
        run(equals < 0 ? step : step.first(equals));
        if (QTest::currentTestFailed())
            return;
        // With nothing noted yet the index is -1, for which value() gives an empty string, the
        // same as the file in hand of state 0.
        const QString inHand = m_platform->noted.value(m_platform->noted.size() - 1);
        states.append({MemoryRecord(*m_form), inHand});
        if (equals < 0)
            continue;
        // The current state is already in the list, so K must be smaller than the step's own
        // number; otherwise the state would be compared with itself.
        const auto& [record, fileInHand] = states.value(step.sliced(equals + 2).toInt());
        compareRecord(*m_form, record, {});
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(u"after \""_s + step + u'"'));
        // Going back or forward has to note the file again, since the last one noted is what is
        // compared here.
        QCOMPARE(inHand, fileInHand);
    }
    QVERIFY(m_platform->questions.isEmpty());
}

// Twenty-five loads, each a step: twenty of them can be undone one by one.
void TestHistory::atLeastTwentySteps() {
    showForm();
    QList<MemoryRecord> states{MemoryRecord(*m_form)};
    for (int i = 0; i < 25; ++i) {
        m_form->setValue(txtMain(3), QString::number(i)); // set, not typed: no own history
        // The two files alternate, so every load changes some fields and counts as a step.
        run(i % 2 ? u"load s.pxk"_s : u"load t.pxk"_s);
        states.append(MemoryRecord(*m_form));
    }
    // Runs from 25 down to 6, which is twenty undos.
    for (int i = 25; i > 5; --i) {
        MemoryRecord before = states[i - 1];
        // The saved state was taken before the next number was set. For i = 25, states[24] is
        // patched with "24", the value set just before the twenty-fifth load.
        before.setValue(txtMain(3), QString::number(i - 1));
        run(u"undo kanren"_s);
        compareRecord(*m_form, before, {});
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(u"undo to before load %1"_s.arg(i)));
    }
}

// Every file the window reads or writes becomes the file in hand, by whatever route,
// failed reads included, so that the next dialog starts from it.
void TestHistory::fileInHand_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("noted");
    QTest::addRow("参照") << u"browse good.snr"_s << u"good.snr"_s;
    QTest::addRow("参照, a broken file") << u"browse broken.snr"_s << u"broken.snr"_s;
    QTest::addRow("設定読込") << u"load s.pxk"_s << u"s.pxk"_s;
    QTest::addRow("a scenario dropped") << u"drop other.snr"_s << u"other.snr"_s;
    QTest::addRow("a settings file dropped") << u"drop t.pxk"_s << u"t.pxk"_s;
    QTest::addRow("on the path box") << u"dropPath s.pxk"_s << u"s.pxk"_s;
    QTest::addRow("the command line") << u"cmdline s.pxk"_s << u"s.pxk"_s;
    QTest::addRow("設定保存") << u"save 新しい.pxk"_s << u"新しい.pxk"_s;
}

void TestHistory::fileInHand() {
    QFETCH(QString, step);
    QFETCH(QString, noted);
    showForm();
    m_platform->warned.clear();
    // Saving is not among the verbs of run(), so it is handled here; the file name is all that
    // follows the five characters of "save ".
    if (step.startsWith(u"save ")) {
        m_platform->fileAnswers.push_back(file(step.sliced(5)));
        static_cast<QPushButton*>(m_form->control(controlNamed(u"cmdSave")))->click();
        // The folder is shared by all tests, so the saved file is taken away again.
        QFile::remove(file(step.sliced(5)));
    } else {
        run(step);
    }
    // The whole list is compared: the file must be noted exactly once, and the empty load in
    // showForm() must note nothing.
    QCOMPARE(m_platform->noted, QStringList{file(noted)});
}

// The whole record reaches the recovery file exactly, a while after the last change.
void TestHistory::recoveryWritten_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addRow("CR inside a single-line field") << u"sinario_name"_s << u"一\r二\n三\r\n"_s;
    QTest::addRow("outside code page 932") << u"gaiyo"_s << u"😀 \u2603 \U00020B9F"_s;
    // Half of a surrogate pair has no valid UTF-8 form, so an ordinary conversion to UTF-8 would
    // lose it.
    QTest::addRow("a lone surrogate") << u"kanren"_s << QString(QChar(0xD800)) + u"x"_s;
    // The value holds a backslash followed by n and by r as ordinary characters, then two
    // backslashes, then a real CR LF. Escaping that confuses the two kinds would change it.
    QTest::addRow("backslashes and escapes") << u"biko"_s << u"C:\\n\\r\\\\\r\n"_s;
    QTest::addRow("an empty drop-down") << u"period_type"_s << QString();
    QTest::addRow("a long value") << u"arasuji"_s << QString(300'000, u'長');
}

void TestHistory::recoveryWritten() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    // Must come before showForm(), whose Load() is where leftover files are offered. The short
    // delay keeps the waits below brief.
    m_form->keepRecoveryIn(dataFolder(), std::chrono::milliseconds(50));
    showForm();
    const FieldKey key = fieldByName(field)->key;
    m_form->setValue(key, value);
    const QDir folder(dataFolder());
    QTRY_COMPARE(folder.entryList({u"*.recovery"_s}).size(), 1);
    const QString path = folder.filePath(folder.entryList({u"*.recovery"_s}).constFirst());
    // The file may show up in the folder before its content does, so its size is waited for
    // separately.
    QTRY_VERIFY(readBytes(path).size() > 0);
    const std::optional<RecoveredInput> kept = parseRecovery(readBytes(path));
    QVERIFY(kept);
    compareRecord(kept->record, *m_form, {});
    QCOMPARE(m_form->value(key), value); // the window itself keeps it too

    // A new window offers it, and Yes puts every field back as it was.
    m_form.reset();
    // The first window was destroyed without being closed, so its recovery file is still in the
    // folder. This platform is declared before the form that refers to it and so outlives it.
    ScriptedPlatform second;
    Form1 again(second, m_dir.path(), SiteUrls{});
    again.keepRecoveryIn(dataFolder());
    again.Load(QString());
    // No answer was queued, so the record compared next is restored by the question's default.
    QCOMPARE(second.questions.size(), 1);
    compareRecord(again, kept->record, {});
    QCOMPARE(again.value(key), value);
}

// The question names when the input was last changed; No keeps the file aside.
void TestHistory::restoreQuestion_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("restored");
    QTest::addRow("Yes, the default") << Answer::yes << true;
    QTest::addRow("No") << Answer::no << false;
}

void TestHistory::restoreQuestion() {
    QFETCH(Answer, answer);
    QFETCH(bool, restored);
    QVERIFY(QDir().mkpath(dataFolder()));
    const QDir folder(dataFolder());
    // The offset is given in seconds, 9 * 3600 = 32400, and the question is expected to show this
    // same wall-clock time, 21:05.
    RecoveredInput left{settingsRecord(u"残っていた"_s, u"作者C"_s), file(u"残っていた.pxk"_s),
                        QDateTime(QDate(2026, 12, 24), QTime(21, 5), QTimeZone(9 * 3600))};
    // The emoji is not in code page 932, so it comes back only if the input is kept and restored
    // without passing through that encoding.
    left.record.setValue(txtMain(13), u"手で書いた備考😀"_s);
    QVERIFY(writeBytes(folder.filePath(u"window-gone.recovery"_s), recoveryBytes(left)));
    // The copy kept aside before becomes the older one.
    QVERIFY(writeBytes(folder.filePath(u"not-restored.txt"_s), "before"));

    // Only No is queued; the Yes row relies on the default answer.
    if (answer == Answer::no)
        m_platform->answers.push_back(Answer::no);
    m_form->keepRecoveryIn(dataFolder(), std::chrono::milliseconds(50));
    m_form->Load(QString());
    QCOMPARE(m_platform->questions.size(), 1);
    const auto& q = m_platform->questions.constFirst();
    QVERIFY2(q.text.contains(u"2026年12月24日 21:05"_s) && q.text.contains(u"復元"_s),
             qPrintable(q.text));
    QCOMPARE(q.defaultAnswer, Answer::yes);
    // Whatever the answer, the old file no longer stands under its name, so it will not be offered
    // a second time.
    QVERIFY(!folder.exists(u"window-gone.recovery"_s));
    if (restored) {
        compareRecord(*m_form, left.record, {});
        QCOMPARE(m_platform->noted.value(0), left.fileInHand);
        // Kept in this window's own file before the other was removed.
        QCOMPARE(folder.entryList({u"*.recovery"_s}).size(), 1);
        QCOMPARE(readBytes(folder.filePath(u"not-restored.txt"_s)), QByteArray("before"));
    } else {
        compareRecord(*m_form, MemoryRecord(), {});
        // The refused input takes the name not-restored.txt, and the copy that held it moves to
        // not-restored-older.txt rather than being overwritten.
        QCOMPARE(readBytes(folder.filePath(u"not-restored.txt"_s)), recoveryBytes(left));
        QCOMPARE(readBytes(folder.filePath(u"not-restored-older.txt"_s)), QByteArray("before"));
    }
    QVERIFY(m_platform->warned.isEmpty());

    // Closed normally, the window leaves nothing to recover.
    m_platform->answers.push_back(Answer::yes);
    QVERIFY(m_form->close());
    QCOMPARE(folder.entryList({u"*.recovery"_s}), QStringList());
}

// A settings file named on the command line comes after the restore: one step back
// gives the restored input again.
void TestHistory::restoreThenCommandLine() {
    QVERIFY(QDir().mkpath(dataFolder()));
    const RecoveredInput left{settingsRecord(u"残っていた"_s, u"作者C"_s), QString(),
                              QDateTime::currentDateTimeUtc()};
    QVERIFY(
        writeBytes(QDir(dataFolder()).filePath(u"window-gone.recovery"_s), recoveryBytes(left)));
    m_form->keepRecoveryIn(dataFolder());
    // One Load() makes two steps, first the restore and then s.pxk. That is why the first undo
    // below gives the restored input and the second an empty window.
    m_form->Load(file(u"s.pxk"_s));
    showActive(*m_form);
    QCOMPARE(m_form->value(txtMain(0)), u"設定の名前"_s);
    run(u"undo kanren"_s);
    compareRecord(*m_form, left.record, {});
    run(u"undo kanren"_s);
    compareRecord(*m_form, MemoryRecord(), {});
}

// Two windows at once: neither offers the other's file, and each keeps its own.
void TestHistory::twoWindows() {
    m_form->keepRecoveryIn(dataFolder(), std::chrono::milliseconds(10));
    m_form->Load(QString());
    m_form->setValue(txtMain(0), u"一つ目"_s);
    const QDir folder(dataFolder());
    // The first window's file must exist before the second window loads, or the absence of a
    // question would prove nothing.
    QTRY_COMPARE(folder.entryList({u"*.recovery"_s}).size(), 1);

    ScriptedPlatform second;
    Form1 other(second, m_dir.path(), SiteUrls{});
    other.keepRecoveryIn(dataFolder(), std::chrono::milliseconds(10));
    other.Load(QString());
    QVERIFY(second.questions.isEmpty());
    other.setValue(txtMain(0), u"二つ目"_s);
    QTRY_COMPARE(folder.entryList({u"*.recovery"_s}).size(), 2);
    QVERIFY(m_platform->questions.isEmpty());
    QCOMPARE(m_form->value(txtMain(0)), u"一つ目"_s);
}

// A data folder that cannot be written costs one warning and nothing else.
void TestHistory::unusableFolder_data() {
    QTest::addColumn<bool>("readOnlyMount");
    QTest::addRow("a file where the folder should be") << false;
    QTest::addRow("a read-only folder") << true;
}

void TestHistory::unusableFolder() {
    QFETCH(bool, readOnlyMount);
    // Declared out here so that the mount lasts until the end of the test, not just of the branch
    // that makes it.
    std::unique_ptr<SmallTmpfs> tmpfs;
    QString folder = m_dir.filePath(u"a file"_s);
    if (readOnlyMount) {
        tmpfs = std::make_unique<SmallTmpfs>(64);
        if (!tmpfs->mounted() || !tmpfs->makeReadOnly())
            QSKIP("mounting a tmpfs needs root");
        // This folder does not exist yet and cannot be created on the read-only mount.
        folder = tmpfs->filePath(u"nuberan-writer"_s);
    } else {
        QVERIFY(writeBytes(folder, "not a folder"));
    }
    m_form->keepRecoveryIn(folder, std::chrono::milliseconds(10));
    showForm();
    QCOMPARE(m_platform->warned.size(), 1);
    QVERIFY2(m_platform->warned[0].contains(osPath(folder)), qPrintable(m_platform->warned[0]));
    // Typing and loads go on without another word.
    run(u"type sinario_name 霧島"_s);
    run(u"load s.pxk"_s);
    // Five times the 10 ms delay set above, so a postponed write has had time to fail and to warn
    // again if it were going to.
    QTest::qWait(50);
    QCOMPARE(m_platform->warned.size(), 1);
    // Undoes the load from a field without typing of its own, which shows that stepping back works
    // without a recovery file.
    run(u"undo kanren"_s);
    QCOMPARE(m_form->value(txtMain(0)), u"霧島"_s);
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
