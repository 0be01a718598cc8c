// Where the window finds its settings file in the command line: the pure rules, on
// every system (what Windows hands a real process is tst_platform's).

#include "core/commandline.h"
#include "core/record.h"
#include "core/settings.h"
#include "platform/platform.h"
#include "testutil.h"

#include <QTemporaryDir>
#include <QTest>

using namespace nuberan;
using namespace nuberan::test;
using namespace Qt::StringLiterals;

// Two tests run on tables that their _data twins fill. The third takes a path found in the
// arguments all the way to LoadSettings, so that the path is also shown to name a file that opens.
class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void commandLine_data();
    void commandLine();
    void commandLineFileLoads();
    void argumentsOfCommandLine_data();
    void argumentsOfCommandLine();

private:
    // Deletes the directory and what is in it when the test object is destroyed, so the written
    // settings file needs no clean-up of its own.
    QTemporaryDir m_dir;
};

// When this check fails, Qt Test runs none of the test functions, so none of them has to look at
// m_dir again.
void TestCommandLine::initTestCase() {
    QVERIFY(m_dir.isValid());
}

// The rows pin one chain of steps: join the arguments with single spaces, drop each double quote,
// then accept the text if its last four characters are exactly ".pxk". `path` is left empty where
// nothing is to be found.
void TestCommandLine::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("path");

    QTest::addRow("no arguments") << QStringList() << false << QString();
    QTest::addRow("one empty argument") << QStringList{QString()} << false << QString();
    QTest::addRow("one path") << QStringList{u"C:\\シナリオ\\a.pxk"_s} << true
                              << u"C:\\シナリオ\\a.pxk"_s;
    QTest::addRow("quoted path with spaces")
        << QStringList{u"\"C:\\My Documents\\a.pxk\""_s} << true << u"C:\\My Documents\\a.pxk"_s;
    QTest::addRow("unquoted path split at its spaces")
        << QStringList{u"C:\\My"_s, u"Documents\\a.pxk"_s} << true << u"C:\\My Documents\\a.pxk"_s;
    QTest::addRow("several arguments joined with single spaces")
        << QStringList{u"a"_s, u"b"_s, u"c.pxk"_s} << true << u"a b c.pxk"_s;
    // The space that ends the first argument and the joining space both stay: "a " and "b.pxk"
    // give two spaces between a and b.
    QTest::addRow("spaces inside arguments kept")
        << QStringList{u"a "_s, u"b.pxk"_s} << true << u"a  b.pxk"_s;
    QTest::addRow("quotes in the middle removed")
        << QStringList{u"C:\\\"My\" Docs\\a.pxk"_s} << true << u"C:\\My Docs\\a.pxk"_s;
    // Passes only if the quotes go before the extension is tested, since the raw text ends in
    // p"xk.
    QTest::addRow("quote inside the extension") << QStringList{u"a.p\"xk"_s} << true << u"a.pxk"_s;
    QTest::addRow("trailing quote") << QStringList{u"a.pxk\""_s} << true << u"a.pxk"_s;
    // Four characters are the least that can match; a name in front of the dot is not asked for.
    QTest::addRow("only the extension") << QStringList{u".pxk"_s} << true << u".pxk"_s;
    QTest::addRow("capitals") << QStringList{u"a.PXK"_s} << false << QString();
    QTest::addRow("scenario file") << QStringList{u"a.snr"_s} << false << QString();
    QTest::addRow("shorter than four") << QStringList{u"pxk"_s} << false << QString();
    QTest::addRow("without the dot") << QStringList{u"apxk"_s} << false << QString();
    QTest::addRow("extension not at the end") << QStringList{u"a.pxk.bak"_s} << false << QString();
    // The joined text is "a.pxk /x", so it is its end that decides, not the end of the first
    // argument.
    QTest::addRow("an option after the path")
        << QStringList{u"a.pxk"_s, u"/x"_s} << false << QString();
    // Nothing is trimmed: the last four characters here are "pxk" and a space.
    QTest::addRow("trailing space") << QStringList{u"a.pxk "_s} << false << QString();
}

void TestCommandLine::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, found);
    QFETCH(QString, path);

    const std::optional<QString> result = settingsPathFromCommandLine(arguments);
    QCOMPARE(result.has_value(), found);
    // QCOMPARE leaves the function when it fails, so `result` holds a value by the time it is read
    // here.
    if (found)
        QCOMPARE(*result, path);
}

// A path with spaces, as the platform splits it when given without quotes.
void TestCommandLine::commandLineFileLoads() {
    const QString path = m_dir.filePath(u"my settings file.pxk"_s);
    QVERIFY(writeBytes(path, QByteArray("loaded\r\n")));
    // The quotes stay on the outer pieces: the first begins with one and the last is file.pxk".
    // The lookup must both join the pieces and strip the quotes to get the path back.
    QStringList arguments = (u"\""_s + path + u"\""_s).split(u' ');
    // The file name alone has two spaces, which makes three pieces; a temporary directory with
    // spaces in its own path adds more.
    QVERIFY(arguments.size() >= 3);

    const std::optional<QString> found = settingsPathFromCommandLine(arguments);
    QVERIFY(found.has_value());
    MemoryRecord r;
    QVERIFY(LoadSettings(r, *found));
    // The first line of the file is expected under lblPath(), without its CR LF.
    QCOMPARE(r.value(lblPath()), u"loaded"_s);
}

// The expected text is what follows the program name, character for character: quotes, inner
// blanks and trailing blanks are kept. Only the blanks between the program and the rest go.
void TestCommandLine::argumentsOfCommandLine_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("arguments");

    QTest::addRow("program only") << u"nuberan-writer.exe"_s << QString();
    QTest::addRow("blanks after the program only") << u"a.exe \t "_s << QString();
    // Splitting and joining again with single spaces would lose the second space and the TAB, so
    // this row needs the raw text.
    QTest::addRow("two spaces and a TAB inside an unquoted path")
        << u"C:\\Tool\\a.exe C:\\My  Docs\\x\ty.pxk"_s << u"C:\\My  Docs\\x\ty.pxk"_s;
    QTest::addRow("quoted program with spaces")
        << u"\"C:\\Program Files\\a.exe\" \"b c.pxk\""_s << u"\"b c.pxk\""_s;
    // The closing quote ends the program name even with no blank after it.
    QTest::addRow("quoted program directly followed by text") << u"\"a.exe\"b.pxk"_s << u"b.pxk"_s;
    QTest::addRow("unclosed quote: all of it is the program") << u"\"a.exe b.pxk"_s << QString();
    QTest::addRow("TAB after the program") << u"a.exe\tb.pxk"_s << u"b.pxk"_s;
    QTest::addRow("trailing blanks kept") << u"a.exe b.pxk  "_s << u"b.pxk  "_s;
    QTest::addRow("empty") << QString() << QString();
}

void TestCommandLine::argumentsOfCommandLine() {
    QFETCH(QString, commandLine);
    QFETCH(QString, arguments);
    QCOMPARE(nuberan::platform::argumentsOfCommandLine(commandLine), arguments);
}

// Runs on a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
