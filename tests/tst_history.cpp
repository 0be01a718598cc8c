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

// Scenario fixtures are written in code page 932. A character the code page lacks becomes a
// question mark, so fixture text has to stay within it to arrive unchanged.
QByteArray sjis(const QString& text) {
    return cp932::encode(text, cp932::Unmappable::question).bytes;
}

// Fills the path box, several text boxes and one drop-down, so that a load changes many fields at
// once. Fields not set here, such as txtMain(3), stay at the record's default. name goes into
// three values and author into one, which makes records with different arguments differ in several
// places. txtMain(11) holds a CRLF, so a multi-line value is covered as well.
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

// Scripted dialog answers and the expected noted paths both go through this, so the two sides
// compare equal on platforms whose separator is not a slash.
QString osPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

// Qt Test runs the slots in declaration order, and a slot ending in _data supplies the rows for
// the slot of the same name. The folder m_dir and its fixtures are shared by the whole run, while
// the platform and the window are new for each row. A test that writes another file into m_dir
// therefore has to allow for it still being there in a later row.
class TestHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // init() and cleanup() run around each data row, not once per test function, so undo history
    // and scripted answers do not carry over from row to row.
    void init();
    void cleanup();

    void keys_data();
    void keys();
    void steps_data();
    void steps();
    void atLeastTwentySteps();
    void keptAsideLoadsBack_data();
    void keptAsideLoadsBack();

    void fileInHand_data();
    void fileInHand();

    void recoveryWritten_data();
    void recoveryWritten();
    void restoreQuestion_data();
    void restoreQuestion();
    void restoreThenCommandLine();
    void close_data();
    void close();
    void twoWindows();
    void unusableFolder_data();
    void unusableFolder();

private:
    // Returns the same window that m_form owns. A recovery folder has to be set before this call,
    // because Load() is where a leftover file is offered.
    Form1& showForm();
    QWidget* widgetNamed(const QString& name) const;
    void run(const QString& step);
    // The path has native separators. dataFolder() below keeps Qt's forward slashes, as it is
    // handed to Qt's own file classes and to keepRecoveryIn().
    QString file(const QString& name) const { return osPath(m_dir.filePath(name)); }
    QString dataFolder() const { return m_dir.filePath(u"data"_s); }

    QTemporaryDir m_dir;
    // Declared before m_form because members are destroyed in reverse order and the window is
    // constructed on a reference to the platform. cleanup() resets them in that order too.
    std::unique_ptr<ScriptedPlatform> m_platform;
    std::unique_ptr<Form1> m_form;
};

void TestHistory::initTestCase() {
    QVERIFY(m_dir.isValid());
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QVERIFY(writeBytes(m_dir.filePath(u"good.snr"_s),
                       sjis(u"Title:霧島三国志\r\nStartYear:1582\r\nStartMonth:6\r\n"
                            u"Opening {\r\n霧の島々。\r\n}\r\n"_s)));
    QVERIFY(writeBytes(m_dir.filePath(u"other.snr"_s), sjis(u"Title:信濃\r\n"_s)));
    // A value key without a value: the name is set before the read fails.
    QVERIFY(writeBytes(m_dir.filePath(u"broken.snr"_s), sjis(u"Title:壊れた\r\nSHIRO\r\n"_s)));
    // These bytes are used twice, for s.pxk and for OLD.PXK, so a different outcome of reading the
    // two files can come only from their names.
    const QByteArray s = settingsBytes(settingsRecord(u"設定の名前"_s, u"作者A"_s));
    QVERIFY(writeBytes(m_dir.filePath(u"s.pxk"_s), s));
    QVERIFY(writeBytes(m_dir.filePath(u"t.pxk"_s),
                       settingsBytes(settingsRecord(u"別の設定"_s, u"作者B"_s))));
    // A settings file by a name the window reads as a scenario.
    QVERIFY(writeBytes(m_dir.filePath(u"OLD.PXK"_s), s));
}

void TestHistory::init() {
    m_platform = std::make_unique<ScriptedPlatform>();
    m_form = std::make_unique<Form1>(*m_platform, m_dir.path(),
                                     SiteUrls{u"https://domei.test/"_s, u"https://old.test/"_s});
    // Each row starts without recovery files from the row before. The new window has not been
    // given the folder yet, and cleanup() has already destroyed the previous window.
    QDir(dataFolder()).removeRecursively();
}

void TestHistory::cleanup() {
    m_form.reset();
    m_platform.reset();
}

Form1& TestHistory::showForm() {
    // An empty path stands for a start without a file on the command line. Showing and activating
    // the window afterwards matters for run(), which checks QApplication::focusWidget(), and that
    // is null while no window of the application is active.
    m_form->Load(QString());
    showActive(*m_form);
    return *m_form;
}

QWidget* TestHistory::widgetNamed(const QString& name) const {
    // Field names are tried first, so steps can name fields such as biko and buttons such as
    // cmdWrite in the same way. A name that belongs to no field is looked up as a control.
    if (const FieldInfo* f = fieldByName(name))
        return m_form->fieldWidget(f->key);
    return m_form->control(controlNamed(name));
}

// One step of a row: a command, typing, or a key in a field.
void TestHistory::run(const QString& step) {
    // The step is split at single spaces: the verb, one word of argument, then all the rest. In
    // "type biko a b" the rest is "a b", so typed text may hold spaces, whereas a file name in a
    // step may not.
    const QString verb = step.section(u' ', 0, 0);
    const QString arg = step.section(u' ', 1, 1);
    const QString rest = step.section(u' ', 2);
    const auto click = [this](const char16_t* name) {
        // click() runs the button's handler before it returns, so an answer for a file dialog has
        // to be queued before this is called. The cast is unchecked, so name must belong to a push
        // button.
        static_cast<QPushButton*>(m_form->control(controlNamed(name)))->click();
    };
    if (verb == u"browse") {
        m_platform->fileAnswers.push_back(file(arg));
        click(u"cmdBrowse");
    } else if (verb == u"load") {
        m_platform->fileAnswers.push_back(file(arg));
        click(u"cmdLoad");
    } else if (verb == u"drop" || verb == u"dropPath") {
        // The two verbs differ only in where the file lands, at the centre of the biko field or of
        // the path box. The place matters: s.pxk loads as settings when dropped on the window but
        // is read as a scenario on the path box.
        const QWidget* at = verb == u"drop" ? widgetNamed(u"biko"_s) : widgetNamed(u"path"_s);
        dropFiles(m_form.get(), at->geometry().center(), {file(arg)});
    } else if (verb == u"cmdline") {
        // Calls Load() again on a window that is already shown, so in a row of steps a
        // command-line file counts as one more load that can be undone.
        m_form->Load(file(arg));
    } else if (verb == u"save") {
        QFile::remove(file(arg)); // no overwrite question
        m_platform->fileAnswers.push_back(file(arg));
        click(u"cmdSave");
    } else if (verb == u"new") {
        QWidget* w = widgetNamed(arg);
        // The widget gets the focus first, since the shortcut has to work from whatever field the
        // author is in, including a multi-line field or a drop-down that handles keys itself.
        w->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
    } else if (verb == u"domei") {
        click(u"cmdDomei");
    } else if (verb == u"old") {
        click(u"cmdOld");
    } else if (verb == u"type") {
        QWidget* w = widgetNamed(arg);
        // A QLineEdit that receives focus with the Tab reason selects all its text, which the
        // mouse reason used for the key steps does not do. A QPlainTextEdit keeps its cursor
        // without selecting.
        w->setFocus(Qt::TabFocusReason);
        typeText(w, rest);
    } else if (verb == u"undo" || verb == u"redo" || verb == u"redoZ") {
        QWidget* w = widgetNamed(arg);
        // Which history answers depends on the field the key is pressed in, so the focus is moved
        // first and then checked. A failed check returns from run() alone, not from the calling
        // test.
        w->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), w);
        // undo is Ctrl+Z, redo is Ctrl+Y and redoZ is Ctrl+Shift+Z. Both redo keys are meant to
        // give the same result.
        const Qt::Key key = verb == u"redo" ? Qt::Key_Y : Qt::Key_Z;
        const Qt::KeyboardModifiers mods =
            verb == u"redoZ" ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier;
        QTest::keyClick(w, key, mods);
    } else {
        QFAIL(qPrintable(u"unknown step: "_s + step));
    }
}

// What each key does, decided by the history alone, over states named by letters. A
// step is "load X" (a command that sets the state X), "type X" (typing that makes the
// state X, no step of the window's), or a key: "undo F OWN ACTION" and
// "redo F OWN ACTION", pressed in field F whose own editor can undo ("u"), redo ("r"),
// both or neither ("-"), and the action the history must answer. A window step is then
// carried out, and "=X" after it names the state it must give. "redo F OWN ACTION =X+Y"
// hands undo the typing X redone for fields Y.
void TestHistory::keys_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addRow("nothing to undo or redo anywhere")
        << QStringList{u"undo a - none"_s, u"redo a - none"_s};
    // The first undo leaves the letter at B, because taking back a field's own typing is no window
    // step. With no typing left the window's step answers and gives A, and after that nothing is
    // left.
    QTest::addRow("the field's own typing first, then the window's step") << QStringList{
        u"load B"_s, u"undo a u field"_s, u"undo a - window =A"_s, u"undo a - none"_s};
    // The undos went field, then window, so the redos go window, then field. The first redo is
    // given "r", meaning the field could redo at once, and must still answer with the window's
    // step.
    QTest::addRow("redo in the reverse order of the undos")
        << QStringList{u"load B"_s, u"undo a u field"_s, u"undo a - window =A"_s,
                       u"redo a r window =B"_s, u"redo a r field"_s};
    // Here b's own undo is the latest one, made after the window went back to A. Its redo
    // therefore comes before the window's return to B.
    QTest::addRow("a field's undo after the window's: its own redo first")
        << QStringList{u"load B"_s, u"undo a - window =A"_s, u"undo b u field"_s,
                       u"redo b r field"_s, u"redo b - window =B"_s};
    QTest::addRow("another field's own redo waits for the window's")
        << QStringList{u"load B"_s, u"undo b u field"_s, u"undo a - window =A"_s,
                       u"redo a r window =B"_s, u"redo b r field"_s};
    // After going back to A, loading C leaves nothing to redo, but B is not lost: it is placed
    // behind A. The order becomes B, A, C, so two undos from C give A and then B.
    QTest::addRow("a new step drops the redo it cut off")
        << QStringList{u"load B"_s,        u"undo a - window =A"_s, u"load C"_s,
                       u"redo a - none"_s, u"undo a - window =A"_s, u"undo a - window =B"_s};
    // The order becomes B, A, B. The two equal states are not neighbours, so both stay and each
    // undo still changes something.
    QTest::addRow("a load after going back: what lay ahead kept behind it")
        << QStringList{u"load B"_s,
                       u"undo a - window =A"_s,
                       u"load B"_s,
                       u"undo a - window =A"_s,
                       u"undo a - window =B"_s,
                       u"undo a - none"_s};
    // Going back to A and typing B makes the present state equal to the B that lay ahead. When C
    // is loaded the two become one entry, so a single undo gives B and the next finds nothing.
    QTest::addRow("equal states merged: every undo changes something")
        << QStringList{u"load B"_s, u"undo a - window =A"_s, u"type B"_s,
                       u"load C"_s, u"undo a - window =B"_s, u"undo a - none"_s};
    // The typing in field a was undone by its own editor before the window went back, so the undo
    // is also given Ba, the state with that typing in place. Going forward then takes two redos,
    // first to B and then to Ba, although the editor of a has nothing left to redo.
    QTest::addRow("typing redone ahead of the state gone back from")
        << QStringList{u"load B"_s,
                       u"undo a u field"_s,
                       u"undo a - window =A+Ba"_s,
                       u"redo a - window =B"_s,
                       u"redo a - window =Ba"_s,
                       u"redo a - none"_s};
    // c was undone after a, so its redo comes before a's. Once the window is at B again, the
    // history answers with c's own redo and not with the state Ba.
    QTest::addRow("the typing's redo comes after its field's later undo")
        << QStringList{u"load B"_s,
                       u"undo a u field"_s,
                       u"undo c u field"_s,
                       u"undo c - window =A+Ba"_s,
                       u"redo c r window =B"_s,
                       u"redo c r field"_s};
}

void TestHistory::keys() {
    QFETCH(QStringList, steps);
    // A state differs from another only in its title, and its file in hand is left at the default.
    // That is enough for the history to tell states apart or to merge equal ones.
    const auto stateNamed = [](const QString& name) {
        History::State s;
        s.record.setValue(txtMain(0), name);
        return s;
    };
    // Fields are told apart by their address alone.
    const char16_t fieldNames[] = u"abc";
    const auto field = [&](const QString& name) -> History::Field {
        return &fieldNames[name.at(0).unicode() - u'a'];
    };
    // Indexed by the numeric value of History::Action, so the order here has to follow the
    // enumerators: one for none, two for the field and two for the window. Adding or moving an
    // enumerator means changing this list too.
    const QStringList actions{u"none"_s, u"field"_s, u"field"_s, u"window"_s, u"window"_s};
    History history;
    QString current = u"A"_s;
    for (const QString& step : std::as_const(steps)) {
        const QStringList w = step.split(u' ');
        if (w[0] == u"load")
            history.record(stateNamed(current), stateNamed(w[1]));
        // The history is told about a load, but typing merely changes the current letter. It
        // learns of typed input when the next call passes the current state in.
        if (w[0] == u"load" || w[0] == u"type") {
            current = w[1];
            continue;
        }
        // A "-" contains neither letter and so gives false for both. The flags say what the
        // field's editor could do, and the history decides whether its turn has come.
        const History::Own own{w[2].contains(u'u'), w[2].contains(u'r')};
        const History::Action action =
            w[0] == u"undo" ? history.undoKey(field(w[1]), own) : history.redoKey(field(w[1]), own);
        QVERIFY2(actions[int(action)] == w[3], qPrintable(step));
        // When the field answers, the current letter stays, because the editor would do the work
        // and there is no editor here.
        if (action != History::Action::windowUndo && action != History::Action::windowRedo)
            continue;
        // For "=A+Ba" the expected state is A and typed is "Ba", whose letters after the first
        // name the field, here a. Only one field can be named this way. A window step must carry
        // its "=X", since sliced(1) needs at least one character.
        const QString expected = w.value(4).sliced(1).section(u'+', 0, 0);
        const QString typed = w.value(4).section(u'+', 1);
        std::optional<History::State> next;
        if (action == History::Action::windowRedo)
            next = history.redo(stateNamed(current));
        else if (typed.isEmpty())
            next = history.undo(stateNamed(current));
        else
            next = history.undo(stateNamed(current), stateNamed(typed), {field(typed.sliced(1))});
        QVERIFY2(next, qPrintable(step));
        current = next->record.value(txtMain(0));
        QVERIFY2(current == expected, qPrintable(step + u" gave "_s + current));
    }
}

// Each step may end in "=K": afterwards every field and the path box hold what they
// held after step K (0: the fresh window), and the file in hand is that state's too.
void TestHistory::steps_data() {
    QTest::addColumn<QStringList>("steps");

    // Counting starts at 1: browse is 1, typing is 2 and the drop is 3. The undo must give back
    // the typed text of state 2 along with what browse had read, and the redo the result of the
    // drop.
    QTest::addRow("a wrong drop undone from a field with nothing to undo")
        << QStringList{u"browse good.snr"_s, u"type gaiyo 手で書いた概要"_s, u"drop OLD.PXK"_s,
                       u"undo sakusya_name =2"_s, u"redo sakusya_name =3"_s};
    QTest::addRow("a settings file dropped over typing, undone from a button")
        << QStringList{u"type sinario_name 霧島"_s, u"type biko 備考です"_s, u"drop s.pxk"_s,
                       u"undo cmdWrite =2"_s};
    QTest::addRow("a failed scenario load undone") << QStringList{
        u"browse good.snr"_s, u"type kanren 関連"_s, u"drop broken.snr"_s, u"undo path =2"_s};
    // The key is pressed in kibo, which has no typing of its own, so the window's step answers. It
    // goes from 2 straight to 0, past the load together with the typing in biko, and one redo
    // returns to 2 with that typing included.
    QTest::addRow("typing after a load: undo, then redo brings the typing back") << QStringList{
        u"load s.pxk"_s,   u"type biko あとから書いた備考"_s, u"undo kibo =0"_s, u"redo kibo =2"_s,
        u"undo kibo =0"_s, u"redoZ period_type =2"_s};
    QTest::addRow("a field's own typing is undone first")
        << QStringList{u"load s.pxk"_s, u"type kibo 大規模"_s, u"undo kibo =1"_s, u"undo kibo =0"_s,
                       u"redo kibo =1"_s};
    QTest::addRow("a multi-line field's own typing first") << QStringList{
        u"cmdline t.pxk"_s, u"type gaiyo 追記"_s, u"undo gaiyo =1"_s, u"undo gaiyo =0"_s};
    // Browsing leaves gaiyo alone, so its editor still holds the typing from step 1 after the load
    // has been undone, and the last undo can take it back.
    QTest::addRow("a field the step did not touch keeps its own history") << QStringList{
        u"type gaiyo 先に書いた"_s, u"browse good.snr"_s, u"undo kanren =1"_s, u"undo gaiyo =0"_s};
    QTest::addRow("同盟 after a typed URL undone")
        << QStringList{u"type download_url https://mine.example/"_s, u"domei"_s,
                       u"undo sinario_name =1"_s, u"redo sinario_name =2"_s};
    QTest::addRow("旧作 then 同盟: one step each")
        << QStringList{u"old"_s, u"domei"_s, u"undo kanren =1"_s, u"undo kanren =0"_s};
    // One undo reaches the fresh window, which shows that the second load added nothing. Otherwise
    // the first Ctrl+Z would seem to do nothing.
    QTest::addRow("a load that changes nothing is no step")
        << QStringList{u"load s.pxk"_s, u"load s.pxk"_s, u"undo kanren =0"_s};
    QTest::addRow("settings then a scenario dropped on the path box")
        << QStringList{u"drop t.pxk"_s,     u"dropPath s.pxk"_s, u"undo kanren =1"_s,
                       u"undo kanren =0"_s, u"redo kanren =1"_s, u"redo kanren =2"_s};
    // The undo in step 3 returns to the fresh window, with state 2 lying ahead. Typing makes state
    // 4 and the drop makes 5. Undo then gives 4, and the next gives 2, because what lay ahead was
    // put behind the new step instead of being dropped.
    QTest::addRow("a load after going back keeps what lay ahead") << QStringList{
        u"browse good.snr"_s, u"type gaiyo 一"_s,  u"undo kanren =0"_s, u"type biko 二"_s,
        u"drop other.snr"_s,  u"undo kanren =4"_s, u"undo kanren =2"_s};
    // Setting the fields during the window's undo would cost the editor its own redo, so the
    // typing has to come back through the history: the first redo gives the load, state 2, and the
    // second the typing, state 3.
    QTest::addRow("typing undone past a load and redone comes back") << QStringList{
        u"type sinario_name 霧島"_s, u"load s.pxk"_s,           u"type sakusya_name Qmine"_s,
        u"undo sakusya_name =2"_s,   u"undo sakusya_name =1"_s, u"redo sakusya_name =2"_s,
        u"redo sakusya_name =3"_s};
    QTest::addRow("the same in a multi-line field, with Ctrl+Shift+Z") << QStringList{
        u"type sinario_name 霧島"_s, u"load s.pxk"_s,     u"type gaiyo 追記"_s, u"undo gaiyo =2"_s,
        u"undo gaiyo =1"_s,          u"redoZ gaiyo =2"_s, u"redoZ gaiyo =3"_s};
    // The typings were undone one at a time, from 3 to 2 to 1, but come back together: the redo
    // after the load goes from 1 to 3 without stopping at 2.
    QTest::addRow("typing in two fields the load set, both back with one redo")
        << QStringList{u"load s.pxk"_s,     u"type sakusya_name 甲"_s, u"type gaiyo 乙"_s,
                       u"undo gaiyo =2"_s,  u"undo sakusya_name =1"_s, u"undo kanren =0"_s,
                       u"redo kanren =1"_s, u"redo kanren =3"_s};
    // The typing is already back in the field when the window goes from 2 to 0, so the redo
    // returns to 2 at once. The further redo finds nothing and must leave state 2 alone.
    QTest::addRow("typing redone by hand before going back is not given twice") << QStringList{
        u"load s.pxk"_s,           u"type sakusya_name 甲"_s, u"undo sakusya_name =1"_s,
        u"redo sakusya_name =2"_s, u"undo kanren =0"_s,       u"redo kanren =2"_s,
        u"redo kanren =2"_s};
    // The "=0" after the new step compares the file in hand as well, so a new page has to clear
    // that along with the fields.
    QTest::addRow("新規 after a load and typing: undone, then redone")
        << QStringList{u"load s.pxk"_s,     u"type kibo 大規模"_s, u"new gaiyo =0"_s,
                       u"undo kanren =2"_s, u"redo kanren =0"_s,   u"undo cmdBrowse =2"_s};
    // The first Ctrl+N finds an empty page and records nothing. Only domei and the second Ctrl+N
    // are steps, so two undos are enough to reach the fresh window.
    QTest::addRow("新規 on a fresh page is no step") << QStringList{
        u"new kibo =0"_s, u"domei"_s, u"new kibo =0"_s, u"undo kibo =2"_s, u"undo kibo =0"_s};
    QTest::addRow("新規 in a drop-down, then a load")
        << QStringList{u"browse good.snr"_s, u"new period_type =0"_s, u"drop s.pxk"_s,
                       u"undo kanren =0"_s, u"undo kanren =1"_s};
    QTest::addRow("nothing to undo: Ctrl+Z changes nothing") << QStringList{
        u"type kibo 小"_s, u"undo kibo =0"_s, u"undo kibo =0"_s, u"undo cmdBrowse =0"_s};
}

void TestHistory::steps() {
    QFETCH(QStringList, steps);
    showForm();
    // The state after each step, with the file in hand.
    QList<std::pair<MemoryRecord, QString>> states{{MemoryRecord(*m_form), QString()}};
    for (const QString& step : std::as_const(steps)) {
        // The last " =" is taken, so typed text may contain one earlier in the step. Without the
        // suffix the step is run and its state stored, but nothing is compared.
        const qsizetype equals = step.lastIndexOf(u" ="_s);
        run(equals < 0 ? step : step.first(equals));
        // A QCOMPARE or QFAIL in a helper only leaves that helper, so the failure has to be looked
        // for here to end the row at the step that caused it.
        if (QTest::currentTestFailed())
            return;
        // While nothing has been noted the index is -1, for which value() returns an empty string.
        // That matches the empty file in hand stored for the fresh window.
        const QString inHand = m_platform->noted.value(m_platform->noted.size() - 1);
        states.append({MemoryRecord(*m_form), inHand});
        if (equals < 0)
            continue;
        // value() returns a copy, which the const reference keeps alive for the rest of the loop
        // body. A number past the end would give an empty record instead of stopping the test.
        const auto& [record, fileInHand] = states.value(step.sliced(equals + 2).toInt());
        compareRecord(*m_form, record, {});
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(u"after \""_s + step + u'"'));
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
        // The two settings files alternate because a load that changes nothing is no step. Even
        // values of i load t.pxk and odd ones s.pxk.
        run(i % 2 ? u"load s.pxk"_s : u"load t.pxk"_s);
        states.append(MemoryRecord(*m_form));
    }
    // The loop runs from 25 down to 6, which is twenty undos. The first takes back the load made
    // with i = 24: the window must look as it did after the load before it, states[24], but with
    // 24 in txtMain(3), set between the two loads. A state stored only after a load would miss
    // that value.
    for (int i = 25; i > 5; --i) {
        MemoryRecord before = states[i - 1];
        before.setValue(txtMain(3), QString::number(i - 1));
        run(u"undo kanren"_s);
        compareRecord(*m_form, before, {});
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(u"undo to before load %1"_s.arg(i)));
    }
}

// A recovery file kept aside comes back whole, by every route that reads a file, as one
// step, with the file that was in hand when it was kept.
void TestHistory::keptAsideLoadsBack_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("firstVersion");
    QTest::addColumn<QString>("inHand"); // the file in hand when it was kept
    QTest::addRow("設定読込") << u"load"_s << false << u"控え.pxk"_s;
    QTest::addRow("dropped on the window") << u"drop"_s << false << u"控え.pxk"_s;
    QTest::addRow("dropped on the path box") << u"dropPath"_s << false << u"控え.pxk"_s;
    QTest::addRow("no file in hand then: none now") << u"load"_s << false << QString();
    QTest::addRow("one an older window kept, 設定読込") << u"load"_s << true << u"控え.pxk"_s;
    QTest::addRow("one an older window kept, dropped") << u"drop"_s << true << u"控え.pxk"_s;
}

void TestHistory::keptAsideLoadsBack() {
    QFETCH(QString, route);
    QFETCH(bool, firstVersion);
    QFETCH(QString, inHand);
    RecoveredInput kept{settingsRecord(u"控えの名前"_s, u"作者D"_s),
                        inHand.isEmpty() ? QString() : file(inHand),
                        QDateTime(QDate(2026, 12, 24), QTime(21, 5), QTimeZone(9 * 3600))};
    // Literal backslash sequences stand next to a real CRLF, followed by a bracketed heading and a
    // character outside code page 932. A reader that confuses escapes with line ends, or goes
    // through the code page, would change the value.
    kept.record.setValue(txtMain(13), u"一行目\\r\\n\r\n【備考】biko\r\n😀"_s);
    QByteArray bytes = recoveryBytes(kept);
    if (firstVersion) {
        // "name=value" lines, as the first version wrote them.
        const auto line = [](const QString& key, QString v) {
            // Backslashes are doubled first. Done last, this would also double the ones just added
            // for CR and LF. In this order a real CR becomes backslash r, while a typed backslash
            // r becomes two backslashes and r, so the two stay distinct.
            v.replace(u'\\', u"\\\\"_s).replace(u'\r', u"\\r"_s).replace(u'\n', u"\\n"_s);
            return key + u'=' + v + u"\r\n"_s;
        };
        // The mark at the start tells the reader the byte order, since the units below are copied
        // as they lie in memory. The header line and the file in hand come before the fields.
        QString text =
            QChar(0xFEFF) + u"nuberan-writer recovery 1\r\n"_s + line(u"file"_s, kept.fileInHand);
        for (const FieldInfo& f : fields())
            text += line(f.name.toString(), kept.record.value(f.key));
        // size() counts UTF-16 units, so twice that is the length in bytes, also when a character
        // takes two units. The constructor copies the bytes, so text may go out of scope.
        bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    // The dated name is built from the same date and time as kept, 2026-12-24 21:05.
    const QString name =
        firstVersion ? u"not-restored.txt"_s : u"not-restored-2026-12-24-2105.txt"_s;
    QVERIFY(writeBytes(m_dir.filePath(name), bytes));
    showForm();
    run(u"type sinario_name 霧島"_s);
    const MemoryRecord before(*m_form);
    run(route + u' ' + name);
    compareRecord(*m_form, kept.record, {});
    // The file in hand must be the one stored inside the recovery file, not the kept-aside file
    // that was just read. In the row without one, an empty path has to be noted.
    QCOMPARE(m_platform->noted.constLast(), kept.fileInHand);
    QVERIFY2(m_platform->warned.isEmpty(), qPrintable(m_platform->warned.join(u'\n')));
    // One key press has to bring back the typed title and the rest of the page, whichever route
    // read the file.
    run(u"undo kanren"_s);
    compareRecord(*m_form, before, {});
    QFile::remove(m_dir.filePath(name));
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
    if (step.startsWith(u"save ")) {
        // The same clicks as the save step of run(), but here the new file is removed afterwards,
        // so it does not stay in the shared folder.
        m_platform->fileAnswers.push_back(file(step.sliced(5)));
        static_cast<QPushButton*>(m_form->control(controlNamed(u"cmdSave")))->click();
        QFile::remove(file(step.sliced(5)));
    } else {
        run(step);
    }
    // Compares the whole list, so the step has to note its file exactly once, and starting without
    // a file must note nothing.
    QCOMPARE(m_platform->noted, QStringList{file(noted)});
}

// 閉じる asks today's question when the input is in a settings file (or there is none),
// else whether to save first; the recovery file goes only when the author ends. "answer"
// is 保存 (with the file the dialog gives, or none: cancelled), 保存しない, キャンセル,
// はい or いいえ.
void TestHistory::close_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("unsaved"); // which question
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");

    const QStringList typed{u"type biko 手で書いた備考"_s};
    QTest::addRow("fresh window, はい") << QStringList{} << false << u"はい"_s << true;
    QTest::addRow("fresh window, いいえ") << QStringList{} << false << u"いいえ"_s << false;
    QTest::addRow("typed, 保存しない") << typed << true << u"保存しない"_s << true;
    QTest::addRow("typed, キャンセル") << typed << true << u"キャンセル"_s << false;
    // The word after the space is the file the save dialog returns. The next row has none, so the
    // dialog counts as cancelled and the window must stay open.
    QTest::addRow("typed, 保存 writes first") << typed << true << u"保存 閉じる前.pxk"_s << true;
    QTest::addRow("typed, 保存 with the dialog cancelled") << typed << true << u"保存"_s << false;
    QTest::addRow("saved after typing")
        << QStringList{u"type biko 手で書いた備考"_s, u"save 保存済み.pxk"_s} << false << u"はい"_s
        << true;
    QTest::addRow("typed after a save")
        << QStringList{u"type biko 手で書いた備考"_s, u"save 保存済み.pxk"_s, u"type kibo 小"_s}
        << true << u"保存しない"_s << true;
    QTest::addRow("after 設定読込") << QStringList{u"load s.pxk"_s} << false << u"はい"_s << true;
    QTest::addRow("dropped settings file")
        << QStringList{u"drop t.pxk"_s} << false << u"いいえ"_s << false;
    QTest::addRow("typed after 設定読込")
        << QStringList{u"load s.pxk"_s, u"type biko 追記"_s} << true << u"キャンセル"_s << false;
    // Whether input counts as saved follows from what the page holds now, not from whether
    // something was typed: after Ctrl+Z it equals the loaded file again.
    QTest::addRow("typed after 設定読込, then Ctrl+Z back to it")
        << QStringList{u"load s.pxk"_s, u"type biko 追記"_s, u"undo biko"_s} << false << u"はい"_s
        << true;
    // The undo leads back to typing that was never in a settings file, so having loaded one in
    // between must not make it count as saved.
    QTest::addRow("typing, 設定読込 undone back to the typing")
        << QStringList{u"type biko 手で書いた備考"_s, u"load s.pxk"_s, u"undo kanren"_s} << true
        << u"キャンセル"_s << false;
    QTest::addRow("a scenario read")
        << QStringList{u"browse good.snr"_s} << true << u"キャンセル"_s << false;
    QTest::addRow("settings on the path box are read as a scenario")
        << QStringList{u"dropPath s.pxk"_s} << true << u"保存しない"_s << true;
    QTest::addRow("新規 after a scenario: nothing to lose")
        << QStringList{u"browse good.snr"_s, u"new kibo"_s} << false << u"はい"_s << true;
    QTest::addRow("新規 after 設定読込: nothing to lose")
        << QStringList{u"load s.pxk"_s, u"new kibo"_s} << false << u"はい"_s << true;
    QTest::addRow("新規 undone") << QStringList{u"browse good.snr"_s, u"new kibo"_s,
                                                u"undo kanren"_s}
                                 << true << u"キャンセル"_s << false;
}

void TestHistory::close() {
    QFETCH(QStringList, steps);
    QFETCH(bool, unsaved);
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    m_form->keepRecoveryIn(dataFolder(), std::chrono::milliseconds(20));
    showForm();
    for (const QString& step : std::as_const(steps))
        run(step);
    const QDir folder(dataFolder());
    // A page equal to an empty record has nothing to recover, so no recovery file is waited for
    // and none is expected at the end.
    const bool kept = MemoryRecord(*m_form) != MemoryRecord();
    // The file is written by a delayed save, so the test polls for it. Closing earlier could pass
    // without the removal of the file ever being tried.
    if (kept)
        QTRY_COMPARE(folder.entryList({u"*.recovery"_s}).size(), 1);
    // Whatever the steps asked or reported is dropped, so that the counts below concern the
    // closing alone.
    m_platform->questions.clear();
    m_platform->informed.clear();

    // Empty for an answer without a space, which then means that no file is expected to be
    // written.
    const QString saveTo = answer.section(u' ', 1);
    // The two questions draw on separate queues: the one about unsaved input on saveAnswers, the
    // plain one on answers.
    if (answer.startsWith(u"保存 "_s) || answer == u"保存")
        m_platform->saveAnswers.push_back(SaveAnswer::save);
    else if (answer == u"保存しない")
        m_platform->saveAnswers.push_back(SaveAnswer::discard);
    else if (answer == u"キャンセル")
        m_platform->saveAnswers.push_back(SaveAnswer::cancel);
    else
        m_platform->answers.push_back(answer == u"はい" ? Answer::yes : Answer::no);
    if (!saveTo.isEmpty()) {
        QFile::remove(file(saveTo));
        m_platform->fileAnswers.push_back(file(saveTo));
    }
    const MemoryRecord before(*m_form);
    // close() returns false when the window refuses to close, which is what the negative answers
    // must cause.
    QCOMPARE(m_form->close(), closes);
    QCOMPARE(m_platform->questions.size(), 1);
    QCOMPARE(m_platform->questions[0].text,
             unsaved ? u"入力内容は設定ファイルに保存されていません。保存してから終了しますか？"_s
                     : u"「ぬべらんライター」を終了してもよろしいですか？"_s);
    if (!unsaved)
        QCOMPARE(m_platform->questions[0].defaultAnswer, Answer::no);
    QCOMPARE(m_form->isVisible(), !closes);
    // The fields must be untouched by the question and by saving, whether the window closed or
    // not.
    compareRecord(*m_form, before, {});
    if (!saveTo.isEmpty()) {
        // The file has to equal, byte for byte, the settings made from the page as it was before
        // closing.
        QCOMPARE(readBytes(file(saveTo)), settingsBytes(before));
        QCOMPARE(m_platform->informed, QStringList{u"設定を保存しました。"_s});
        QFile::remove(file(saveTo));
    }
    // One file remains only if there was input and the window stayed open. Typing then キャンセル gives
    // 1, typing then 保存しない gives 0, and a fresh window gives 0 with either answer.
    QCOMPARE(folder.entryList({u"*.recovery"_s}).size(), kept && !closes ? 1 : 0);
}

// The whole record reaches the recovery file exactly, a while after the last change.
void TestHistory::recoveryWritten_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addRow("CR inside a single-line field") << u"sinario_name"_s << u"一\r二\n三\r\n"_s;
    QTest::addRow("outside code page 932") << u"gaiyo"_s << u"😀 \u2603 \U00020B9F"_s;
    // A high surrogate without its partner is not valid Unicode text, and converting it to UTF-8
    // would replace it. It has to come back as the same unit.
    QTest::addRow("a lone surrogate") << u"kanren"_s << QString(QChar(0xD800)) + u"x"_s;
    QTest::addRow("backslashes and escapes") << u"biko"_s << u"C:\\n\\r\\\\\r\n"_s;
    // Emptying the drop-down is a change in itself and has to be enough for a recovery file to
    // appear.
    QTest::addRow("an empty drop-down") << u"period_type"_s << QString();
    QTest::addRow("a long value") << u"arasuji"_s << QString(300'000, u'長');
}

void TestHistory::recoveryWritten() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    m_form->keepRecoveryIn(dataFolder(), std::chrono::milliseconds(50));
    showForm();
    const FieldKey key = fieldByName(field)->key;
    m_form->setValue(key, value);
    const QDir folder(dataFolder());
    QTRY_COMPARE(folder.entryList({u"*.recovery"_s}).size(), 1);
    const QString path = folder.filePath(folder.entryList({u"*.recovery"_s}).constFirst());
    // The name can show up in the folder before the contents do, so the size is polled separately
    // before parsing.
    QTRY_VERIFY(readBytes(path).size() > 0);
    const std::optional<RecoveredInput> kept = parseRecovery(readBytes(path));
    QVERIFY(kept);
    compareRecord(kept->record, *m_form, {});
    QCOMPARE(m_form->value(key), value); // the window itself keeps it too

    // A new window offers it, and Yes puts every field back as it was.
    m_form.reset();
    // Declared before the window that uses it, so it is destroyed after it. No answer is queued,
    // so the question gets its default, which is Yes.
    ScriptedPlatform second;
    Form1 again(second, m_dir.path(), SiteUrls{});
    again.keepRecoveryIn(dataFolder());
    again.Load(QString());
    QCOMPARE(second.questions.size(), 1);
    compareRecord(again, kept->record, {});
    QCOMPARE(again.value(key), value);
}

// The question names the page and when it was last changed; No keeps the file aside.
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
    RecoveredInput left{settingsRecord(u"残っていた"_s, u"作者C"_s), file(u"残っていた.pxk"_s),
                        QDateTime(QDate(2026, 12, 24), QTime(21, 5), QTimeZone(9 * 3600))};
    // A value outside code page 932 shows that the restored page has not gone through the encoding
    // of the scenario files.
    left.record.setValue(txtMain(13), u"手で書いた備考😀"_s);
    QVERIFY(writeBytes(folder.filePath(u"window-gone.recovery"_s), recoveryBytes(left)));
    // What an older window kept aside stays as it is.
    QVERIFY(writeBytes(folder.filePath(u"not-restored.txt"_s), "before"));

    // Only No is queued. The other row leaves the queue empty and so also tests that the default
    // answer restores.
    if (answer == Answer::no)
        m_platform->answers.push_back(Answer::no);
    m_form->keepRecoveryIn(dataFolder(), std::chrono::milliseconds(50));
    m_form->Load(QString());
    QCOMPARE(m_platform->questions.size(), 1);
    const auto& q = m_platform->questions.constFirst();
    // The time is stored with an offset of nine hours and must be shown as 21:05, as the author's
    // clock had it. The title of the lost page has to appear as well, so the author can tell which
    // page is meant.
    QVERIFY2(q.text.contains(u"2026年12月24日 21:05"_s) && q.text.contains(u"復元"_s) &&
                 q.text.contains(u"残っていた"_s),
             qPrintable(q.text));
    QCOMPARE(q.defaultAnswer, Answer::yes);
    // Under this name the file has to be gone after either answer, or the next start would offer
    // the same input again.
    QVERIFY(!folder.exists(u"window-gone.recovery"_s));
    if (restored) {
        compareRecord(*m_form, left.record, {});
        QCOMPARE(m_platform->noted.value(0), left.fileInHand);
        // Kept in this window's own file before the other was removed.
        QCOMPARE(folder.entryList({u"*.recovery"_s}).size(), 1);
        QCOMPARE(readBytes(folder.filePath(u"not-restored.txt"_s)), QByteArray("before"));
    } else {
        compareRecord(*m_form, MemoryRecord(), {});
        // Kept aside means the same bytes under a dated name. The older not-restored.txt, checked
        // next, must not be overwritten by it.
        QCOMPARE(readBytes(folder.filePath(u"not-restored-2026-12-24-2105.txt"_s)),
                 recoveryBytes(left));
        QCOMPARE(readBytes(folder.filePath(u"not-restored.txt"_s)), QByteArray("before"));
    }
    QVERIFY(m_platform->warned.isEmpty());

    // Closed normally, the window leaves nothing to recover. Restored input is in no
    // settings file: ended without saving.
    if (restored)
        m_platform->saveAnswers.push_back(SaveAnswer::discard);
    else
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
    // One call does both: the leftover file is restored first, by the default Yes, and then the
    // named file is loaded over it.
    m_form->Load(file(u"s.pxk"_s));
    showActive(*m_form);
    QCOMPARE(m_form->value(txtMain(0)), u"設定の名前"_s);
    run(u"undo kanren"_s);
    compareRecord(*m_form, left.record, {});
    // The restore is a step of its own, so a second undo gets behind it to the empty page.
    run(u"undo kanren"_s);
    compareRecord(*m_form, MemoryRecord(), {});
}

// Two windows at once: neither offers the other's file, and each keeps its own.
void TestHistory::twoWindows() {
    m_form->keepRecoveryIn(dataFolder(), std::chrono::milliseconds(10));
    m_form->Load(QString());
    // The first window needs input of its own, because only then is there a recovery file that the
    // second window could wrongly offer.
    m_form->setValue(txtMain(0), u"一つ目"_s);
    const QDir folder(dataFolder());
    QTRY_COMPARE(folder.entryList({u"*.recovery"_s}).size(), 1);

    ScriptedPlatform second;
    Form1 other(second, m_dir.path(), SiteUrls{});
    other.keepRecoveryIn(dataFolder(), std::chrono::milliseconds(10));
    other.Load(QString());
    // The first window's file is in the folder at this moment, but its window is still open, so it
    // must not count as left behind.
    QVERIFY(second.questions.isEmpty());
    other.setValue(txtMain(0), u"二つ目"_s);
    // Two files at once show that the second window writes under a name of its own and does not
    // replace the first one's file.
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
    // Declared outside the branch so that the mount lasts until the end of the test and not merely
    // until the folder name has been set.
    std::unique_ptr<SmallTmpfs> tmpfs;
    QString folder = m_dir.filePath(u"a file"_s);
    if (readOnlyMount) {
        tmpfs = std::make_unique<SmallTmpfs>(64);
        if (!tmpfs->mounted() || !tmpfs->makeReadOnly())
            QSKIP("mounting a tmpfs needs root");
        // A folder that does not exist yet inside the read-only mount, so creating it is what has
        // to fail.
        folder = tmpfs->filePath(u"nuberan-writer"_s);
    } else {
        QVERIFY(writeBytes(folder, "not a folder"));
    }
    m_form->keepRecoveryIn(folder, std::chrono::milliseconds(10));
    showForm();
    QCOMPARE(m_platform->warned.size(), 1);
    // The warning must name the folder with native separators, as the author would see it
    // elsewhere on the system.
    QVERIFY2(m_platform->warned[0].contains(osPath(folder)), qPrintable(m_platform->warned[0]));
    // Typing and loads go on without another word.
    run(u"type sinario_name 霧島"_s);
    run(u"load s.pxk"_s);
    // Five times the delay of 10 ms given above, so a save caused by the typing or the load has
    // had time to fail and to warn a second time.
    QTest::qWait(50);
    QCOMPARE(m_platform->warned.size(), 1);
    // The steps of the window do not depend on the recovery folder: the load is taken back and the
    // typed title returns.
    run(u"undo kanren"_s);
    QCOMPARE(m_form->value(txtMain(0)), u"霧島"_s);
}

// In a build with Qt Widgets this main creates a QApplication, which the windows, the focus checks
// and the key events need.
QTEST_MAIN(TestHistory)
#include "tst_history.moc"
