// The platform module on the system it was built for: the text editor it starts and how,
// and the command line as Windows hands it over. The recorder stands in for the programs.

#include "core/paths.h"
#include "platform/platform.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace nuberan;
using namespace nuberan::platform;
using namespace nuberan::test;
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

private:
    QString newFolder();

    QTemporaryDir m_dir;
    // Number of the folder made last; it goes up before use, so the first folder is "1".
    int m_folders = 0;
};

// A failure here makes QTest leave out the test functions, which all share this one temporary
// folder.
void TestPlatform::initTestCase() {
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
    // The copy fails if the target exists, which the fresh folder rules out. QFile::copy also
    // takes over the permissions, so the recorder stays executable.
    QVERIFY(QFile::copy(QStringLiteral(NUBERAN_RECORDER), editor));
    const QString output = QDir(folder).filePath(u"record.json"_s);
    // The program started below inherits this variable, which tells the recorder where to write.
    // The guard comes first so that it sees the former value.
    const EnvironmentGuard recordGuard("NUBERAN_RECORD");
    qputenv("NUBERAN_RECORD", QFile::encodeName(output));

    // No file is created under this name. Just the argument matters, so even characters that
    // Windows forbids in file names can be tried.
    const QString path = QDir(m_dir.path()).filePath(fileName);
#ifdef Q_OS_WIN
    // Notepad of the system folder by its full path, never one in the current folder.
    const ProgramStart notepad = textEditorStart(path);
    QVERIFY2(QFileInfo(notepad.program).isAbsolute(), qPrintable(notepad.program));
    QCOMPARE(QFileInfo(notepad.program).fileName().toLower(), u"notepad.exe"_s);
    QCOMPARE(QFileInfo(notepad.program).absolutePath().toLower(),
             QDir::fromNativeSeparators(qEnvironmentVariable("SystemRoot")).toLower() +
                 u"/system32"_s);
    // The arguments are those meant for Notepad; the program alone is swapped for the recorder.
    const Status status = startEditorProgram({editor, notepad.arguments}, path);
    const QString expected = QDir::toNativeSeparators(path);
#else
    const EnvironmentGuard editorGuard("NUBERAN_EDITOR");
    qputenv("NUBERAN_EDITOR", QFile::encodeName(editor));
    const Status status = startTextEditor(path);
    const QString expected = path;
#endif
    QVERIFY2(status.ok(), qPrintable(status.message()));
    // The editor runs as a separate process, so its output file is polled for, up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(output), 20000);
    const QJsonObject recorded = QJsonDocument::fromJson(readBytes(output)).object();
    QCOMPARE(recorded.value(u"arguments"_s).toVariant().toStringList(), QStringList{expected});
#ifdef Q_OS_WIN
    QCOMPARE(recorded.value(u"showWindow"_s).toInt(), int(SW_SHOWMAXIMIZED));
#endif
}

void TestPlatform::editorCannotStart_data() {
    QTest::addColumn<QString>("program");

    QTest::addRow("missing program") << QDir(m_dir.path()).filePath(u"no such editor"_s);
    // Split into words, this would start a shell that succeeds at once. Taken whole, it names a
    // program that does not exist, so the start must fail.
    QTest::addRow("command line is not split") << u"/bin/sh -c true"_s;
}

void TestPlatform::editorCannotStart() {
#ifdef Q_OS_WIN
    QSKIP("NUBERAN_EDITOR is not used on Windows");
#else
    QFETCH(QString, program);
    const EnvironmentGuard guard("NUBERAN_EDITOR");
    qputenv("NUBERAN_EDITOR", QFile::encodeName(program));
    const QString path = QDir(m_dir.path()).filePath(u"wiki.txt"_s);
    const Status status = startTextEditor(path);
    QVERIFY(!status.ok());
    // The message has to name both the program and the file, each in the form displayPath() gives.
    QVERIFY2(status.message().contains(displayPath(program)), qPrintable(status.message()));
    QVERIFY2(status.message().contains(displayPath(path)), qPrintable(status.message()));
#endif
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
    // The rows share one output file; without the removal, a result of the row before could be
    // read as this one's.
    QFile::remove(output);
    QProcess p;
    // The variable goes into the child's environment alone, so this process needs no
    // EnvironmentGuard here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"NUBERAN_RECORD"_s, output);
    p.setProcessEnvironment(environment);
    p.setProgram(QStringLiteral(NUBERAN_RECORDER));
    // Passed on verbatim. setArguments() would add quotes around text with blanks, and the
    // unquoted case could not be tested.
    p.setNativeArguments(arguments);
    p.start();
    // Also false when the process could not be started at all.
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QJsonObject recorded = QJsonDocument::fromJson(readBytes(output)).object();
    QCOMPARE(recorded.value(u"commandLine"_s).toString(), text);
#endif
}

// The item added to a window's system menu: its text and command, after a separator.
void TestPlatform::systemMenuItem() {
#ifndef Q_OS_WIN
    // Where there is no such menu the call reports failure, and the window handle 0 does not
    // matter.
    QVERIFY(!addSystemMenuItem(0, kVersionMenuCommand, u"バージョン情報"_s));
#else
    // STATIC is a window class the system provides, so none has to be registered.
    // WS_OVERLAPPEDWINDOW includes the system menu, and the window is never shown.
    HWND window = CreateWindowExW(0, L"STATIC", L"menu test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    QVERIFY(window);
    const bool added = addSystemMenuItem(reinterpret_cast<quintptr>(window), kVersionMenuCommand,
                                         u"バージョン情報"_s);
    // FALSE asks for the window's current menu; TRUE would reset it to the default and lose the
    // added item.
    HMENU menu = GetSystemMenu(window, FALSE);
    const int count = GetMenuItemCount(menu);
    wchar_t text[64] = {};
    GetMenuStringW(menu, kVersionMenuCommand, text, 64, MF_BYCOMMAND);
    const UINT last = GetMenuItemID(menu, count - 1);
    // Positions count from 0, so the new item is at count - 1 and its separator at count - 2.
    const UINT before = GetMenuState(menu, UINT(count - 2), MF_BYPOSITION);
    // Destroyed before the checks, since a failing QVERIFY returns at once and would leave the
    // window behind. The menu goes with it, so its values are read beforehand.
    DestroyWindow(window);
    QVERIFY(added);
    QCOMPARE(QString::fromWCharArray(text), u"バージョン情報"_s);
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

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
