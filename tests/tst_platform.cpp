// The platform module on the system it was built for: the text editor it starts and how,
// the command line as Windows hands it over, and when a process started. The recorder stands in for
// the programs.

#include "platform/platform.h"
#include "sibling.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace nuberan::platform;
using namespace Qt::StringLiterals;

namespace {

// Sets an environment variable for one scope and puts back what was there.
class EnvironmentGuard {
public:
    // The guard has to be constructed before the variable is changed, because the value to put
    // back is read here.
    explicit EnvironmentGuard(const char* name)
        : m_name(name) {
        // Asking whether the variable is set keeps one that was set to an empty value apart from
        // one that was not there.
        if (qEnvironmentVariableIsSet(name))
            m_former = qgetenv(name);
    }
    ~EnvironmentGuard() {
        if (m_former)
            qputenv(m_name, *m_former);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable a second time, perhaps after a later change.
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    // The pointer is kept, not the characters, so the name must outlive the guard; the tests pass
    // string literals.
    const char* m_name;
    // Empty when the variable was not set, in which case the destructor removes it.
    std::optional<QByteArray> m_former;
};

// What the recorder wrote.
QJsonObject recorded(const QString& path) {
    QFile file(path);
    return QJsonDocument::fromJson(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray())
        .object();
}

} // namespace

class TestPlatform : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void editorGetsPathAsOneArgument_data();
    void editorGetsPathAsOneArgument();
    void editorCannotStart_data();
    void editorCannotStart();
    void commandLineOfProcess_data();
    void commandLineOfProcess();
    void systemMenuItem();
    void systemMenuCommand_data();
    void systemMenuCommand();
    void processStartTime_data();
    void processStartTime();

private:
    QString newFolder();

    QTemporaryDir m_dir;
    int m_folders = 0;
    QDateTime m_begun;
};

void TestPlatform::initTestCase() {
    m_begun = QDateTime::currentDateTimeUtc();
    QVERIFY(m_dir.isValid());
}

// Gives each call a folder of its own, so that data rows do not meet each other's files. A null
// string means that the folder could not be made.
QString TestPlatform::newFolder() {
    const QString path = m_dir.filePath(QString::number(++m_folders));
    return QDir().mkpath(path) ? path : QString();
}

void TestPlatform::editorGetsPathAsOneArgument_data() {
    QTest::addColumn<QString>("fileName");

    QTest::addRow("spaces") << u"my wiki file.txt"_s;
    QTest::addRow("shell characters") << u"it's \"$HOME\" `ls`;&|*.txt"_s;
    QTest::addRow("Japanese") << u"ウィキ　テキスト 1.txt"_s;
    QTest::addRow("leading and trailing spaces") << u" wiki.txt "_s;
}

// The recorder, a small program built with the tests, stands in for the editor.
void TestPlatform::editorGetsPathAsOneArgument() {
    QFETCH(QString, fileName);
    const QString folder = newFolder();
#ifdef Q_OS_WIN
    // The recorder is started as Notepad would be; which Notepad is checked below.
    const QString editor = QDir(folder).filePath(u"record args.exe"_s);
#else
    // A space in the program's own path: the variable is never split into words.
    const QString editorFolder = QDir(folder).filePath(u"editor dir"_s);
    QVERIFY(QDir().mkpath(editorFolder));
    const QString editor = QDir(editorFolder).filePath(u"record args"_s);
#endif
    QVERIFY(QFile::copy(QStringLiteral(NUBERAN_RECORDER), editor));
    const QString output = QDir(folder).filePath(u"record.json"_s);
    const EnvironmentGuard recordGuard("NUBERAN_RECORD");
    qputenv("NUBERAN_RECORD", QFile::encodeName(output));

    const QString path = QDir(m_dir.path()).filePath(fileName);
#ifdef Q_OS_WIN
    // Notepad of the system folder by its full path, never one in the current folder.
    const ProgramStart notepad = textEditorStart(path);
    QVERIFY2(QFileInfo(notepad.program).isAbsolute(), qPrintable(notepad.program));
    QCOMPARE(QFileInfo(notepad.program).fileName().toLower(), u"notepad.exe"_s);
    QCOMPARE(QFileInfo(notepad.program).absolutePath().toLower(),
             QDir::fromNativeSeparators(qEnvironmentVariable("SystemRoot")).toLower() +
                 u"/system32"_s);
    const Failure failure = startEditorProgram({editor, notepad.arguments}, path);
    const QString expected = QDir::toNativeSeparators(path);
#else
    const EnvironmentGuard editorGuard("NUBERAN_EDITOR");
    qputenv("NUBERAN_EDITOR", QFile::encodeName(editor));
    const Failure failure = startTextEditor(path);
    const QString expected = path;
#endif
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(output), 20000);
    const QJsonObject record = recorded(output);
    QCOMPARE(record.value(u"arguments"_s).toVariant().toStringList(), QStringList{expected});
#ifdef Q_OS_WIN
    QCOMPARE(record.value(u"showWindow"_s).toInt(), int(SW_SHOWMAXIMIZED));
#endif
}

void TestPlatform::editorCannotStart_data() {
    QTest::addColumn<QString>("program");

    QTest::addRow("missing program") << QDir(m_dir.path()).filePath(u"no such editor"_s);
    // Split into words, this would start a shell that succeeds at once. Taken whole, it names a
    // program that does not exist, so the start must fail.
    QTest::addRow("command line is not split") << u"/bin/sh -c true"_s;
}

// The whole message, as the window shows it: the program and the file as the system
// writes paths.
void TestPlatform::editorCannotStart() {
    QFETCH(QString, program);
    const QString path = QDir(m_dir.path()).filePath(u"wiki.txt"_s);
    QString expected = u"テキストエディター「"_s + QDir::toNativeSeparators(program) +
                       u"」を起動できませんでした。ファイル「"_s + QDir::toNativeSeparators(path) +
                       u"」は別の方法で開いてください。"_s;
#ifdef Q_OS_WIN
    // Windows starts its own Notepad: a program that is not there stands in for it.
    const Failure failure = startEditorProgram({program, {path}}, path);
#else
    const EnvironmentGuard guard("NUBERAN_EDITOR");
    qputenv("NUBERAN_EDITOR", QFile::encodeName(program));
    const Failure failure = startTextEditor(path);
    expected += u"環境変数 NUBERAN_EDITOR でエディターを指定できます。"_s;
#endif
    QVERIFY(failure);
    QCOMPARE(*failure, expected);
}

// A real process given its command line raw, as Explorer or a shortcut passes an unquoted
// path: the recorder reports what commandLineText() makes of it.
void TestPlatform::commandLineOfProcess_data() {
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("text");

    // Splitting the line into arguments and joining them again would turn the double space and the
    // TAB into single spaces, so the text must come from the raw line.
    QTest::addRow("two spaces and a TAB inside an unquoted path")
        << u"C:\\My  Docs\\x\ty.pxk"_s << u"C:\\My  Docs\\x\ty.pxk"_s;
    QTest::addRow("quotes kept") << u"\"C:\\My Docs\\a.pxk\""_s << u"\"C:\\My Docs\\a.pxk\""_s;
    QTest::addRow("blanks before the path skipped") << u" \t a.pxk"_s << u"a.pxk"_s;
    QTest::addRow("Japanese") << u"C:\\シナリオ　集\\霧島.pxk"_s << u"C:\\シナリオ　集\\霧島.pxk"_s;
}

void TestPlatform::commandLineOfProcess() {
#ifndef Q_OS_WIN
    QSKIP("only Windows hands a program its command line unsplit");
#else
    QFETCH(QString, arguments);
    QFETCH(QString, text);
    const QString output = m_dir.filePath(u"command line.json"_s);
    QFile::remove(output);
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"NUBERAN_RECORD"_s, output);
    p.setProcessEnvironment(environment);
    p.setProgram(QStringLiteral(NUBERAN_RECORDER));
    p.setNativeArguments(arguments);
    p.start();
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(recorded(output).value(u"commandLine"_s).toString(), text);
#endif
}

// The items added to a window's system menu, as the window adds them: their texts and
// commands, one separator before the first.
void TestPlatform::systemMenuItem() {
#ifndef Q_OS_WIN
    QVERIFY(!addSystemMenuItem(0, kVersionMenuCommand, u"バージョン情報"_s));
#else
    HWND window = CreateWindowExW(0, L"STATIC", L"menu test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    QVERIFY(window);
    const auto id = reinterpret_cast<quintptr>(window);
    const bool added = addSystemMenuItem(id, kNewPageMenuCommand, u"新規"_s) &&
                       addSystemMenuItem(id, kVersionMenuCommand, u"バージョン情報"_s, false);
    HMENU menu = GetSystemMenu(window, FALSE);
    const int count = GetMenuItemCount(menu);
    wchar_t newText[64] = {};
    wchar_t versionText[64] = {};
    GetMenuStringW(menu, kNewPageMenuCommand, newText, 64, MF_BYCOMMAND);
    GetMenuStringW(menu, kVersionMenuCommand, versionText, 64, MF_BYCOMMAND);
    const UINT last = GetMenuItemID(menu, count - 1);
    const UINT second = GetMenuItemID(menu, count - 2);
    const UINT before = GetMenuState(menu, UINT(count - 3), MF_BYPOSITION);
    DestroyWindow(window);
    QVERIFY(added);
    QCOMPARE(QString::fromWCharArray(newText), u"新規"_s);
    QCOMPARE(QString::fromWCharArray(versionText), u"バージョン情報"_s);
    QCOMPARE(second, UINT(kNewPageMenuCommand));
    QCOMPARE(last, UINT(kVersionMenuCommand));
    QVERIFY(before & MF_SEPARATOR);
#endif
}

// Which native events count as a pick of the item, as the window receives them.
void TestPlatform::systemMenuCommand_data() {
    QTest::addColumn<QByteArray>("eventType");
    QTest::addColumn<unsigned>("message");
    QTest::addColumn<unsigned>("command");
    QTest::addColumn<bool>("picked");

    // The name Qt gives to Windows messages when it hands them to native event handling.
    const QByteArray windows = "windows_generic_MSG";
    const unsigned item = kVersionMenuCommand;
    QTest::addRow("the item") << windows << 0x0112u << item << true;
    // Windows uses the low four bits of a system command for itself, so they must be masked off
    // before comparing.
    QTest::addRow("the system's low bits set") << windows << 0x0112u << (item | 0x3u) << true;
    // Adding 0x10 changes the number just above those four bits, so a mask that is too wide would
    // show up here.
    QTest::addRow("another command") << windows << 0x0112u << (item + 0x10u) << false;
    QTest::addRow("a system command") << windows << 0x0112u << 0xF060u << false;
    QTest::addRow("WM_COMMAND of the same number") << windows << 0x0111u << item << false;
    // For another event type the pointer does not lead to a MSG, so the type has to be checked as
    // well as the number.
    QTest::addRow("another kind of event")
        << QByteArray("xcb_generic_event_t") << 0x0112u << item << false;
}

void TestPlatform::systemMenuCommand() {
#ifndef Q_OS_WIN
    QSKIP("only Windows has the window's system menu");
#else
    QFETCH(QByteArray, eventType);
    QFETCH(unsigned, message);
    QFETCH(unsigned, command);
    QFETCH(bool, picked);
    // Zeroed first; the rows vary the message and wParam alone, and the window handle stays null.
    MSG msg{};
    msg.message = message;
    msg.wParam = command;
    QCOMPARE(isSystemMenuCommand(eventType, &msg, kVersionMenuCommand), picked);
#endif
}

// When a process started, as a lock's owner is judged by it: this test's own process, a
// child started now (this very program with "--hold", which waits for its input to close),
// and none. Linux counts from the boot time in whole seconds, hence two seconds of slack.
void TestPlatform::processStartTime_data() {
    QTest::addColumn<QString>("process");
    QTest::addRow("this process") << u"self"_s;
    QTest::addRow("a child started now") << u"child"_s;
    QTest::addRow("no such process") << u"none"_s;
}

void TestPlatform::processStartTime() {
    QFETCH(QString, process);
    std::optional<nuberan::test::Sibling> child;
    qint64 pid = 2147483000; // a process number no system hands out
    // The test began within minutes of the process's start.
    QDateTime earliest = m_begun.addSecs(-300);
    QDateTime latest = m_begun;
    if (process == u"self") {
        pid = QCoreApplication::applicationPid();
    } else if (process == u"child") {
        earliest = QDateTime::currentDateTimeUtc();
        child.emplace();
        latest = QDateTime::currentDateTimeUtc();
        pid = child->pid();
        QVERIFY(pid > 0);
    }
    const std::optional<QDateTime> started = nuberan::platform::processStartTime(pid);
    child.reset();
    if (process == u"none") {
        QVERIFY(!started);
        return;
    }
#if !defined(Q_OS_LINUX) && !defined(Q_OS_WIN)
    QSKIP("this system does not tell when a process started");
#endif
    QVERIFY(started);
    QVERIFY2(*started >= earliest.addSecs(-2) && *started <= latest.addSecs(2),
             qPrintable(started->toString(Qt::ISODateWithMs) + u" is not between "_s +
                        earliest.toString(Qt::ISODateWithMs) + u" and "_s +
                        latest.toString(Qt::ISODateWithMs)));
}

NUBERAN_TEST_MAIN_WITH_SIBLING(TestPlatform)
#include "tst_platform.moc"
