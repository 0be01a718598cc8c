/*
 * Runs whole command lines and compares the exit status, both outputs and the files left behind
 * with what is expected. Most tests go through run(), which calls runCli() in this process with
 * memory buffers, while outputFails() hands it a device that refuses writes. Others start the
 * built programs with QProcess, where the process's real streams, environment, console or pipes
 * matter. A slot ending in _data builds rows, which the test of the same name takes up with
 * QFETCH. The tests share one temporary folder, and initTestCase() must first put template.wrt
 * there, the template for --wiki without --template.
 */
#include "cli/cli.h"
#include "core/cp932.h"
#include "core/encodingcheck.h"
#include "core/json.h"
#include "core/paths.h"
#include "testutil.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace nuberan;
using namespace nuberan::test;
using namespace Qt::StringLiterals;

namespace {

// What one call of runCli() left. Standard output stays as bytes, because tests compare line ends
// and encoded characters in it; the messages are decoded from UTF-8 for searching.
struct Run {
    // None of the statuses the tests expect (0, 1, 2), so a Run that was never filled cannot pass
    // for a result.
    int exit = -1;
    QByteArray out;
    QString err;
};

// Reads the JSON object on the last line, so after several --json actions it shows the record as
// the final one printed it. If that line is not JSON, the result is an empty object.
QJsonObject lastJson(const QByteArray& out) {
    // Trimmed first, or the line feed at the end would make the last part an empty one. Without
    // output, split() still gives one empty part, so last() has something to return.
    const QList<QByteArray> lines = out.trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object();
}

// Standard output on a full disk or a closed pipe: every write fails.
class RefusingDevice final : public QIODevice {
protected:
    // Pure virtual in QIODevice, so it needs a body even though the tests open the device for
    // writing only.
    qint64 readData(char*, qint64) override { return -1; }
    // -1 is how a QIODevice reports an error, and write() hands it on to the caller.
    qint64 writeData(const char*, qint64) override { return -1; }
};

} // namespace

// Qt Test runs the slots in the order declared here, initTestCase() before them, and a test once
// for each row of its _data slot. Files stay in the shared folder from one test to the next, so a
// test that needs a file to be absent must use a name that no earlier test writes.
class TestCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion_data();
    void helpAndVersion();
    void jsonOfFreshRecord();
    void setAndJsonInOrder();
    void jsonAcrossBlocks_data();
    void jsonAcrossBlocks();
    void jsonUtf8_data();
    void jsonUtf8();
    void jsonEveryAlignment_data();
    void jsonEveryAlignment();
    void scenario();
    void failureStopsWritesOnly();
    void settingsRoundTrip();
    void wiki();
    void wikiTemplateFailure();
    void refusedFillWritesNothing();
    void lineBreaksWarned();
    void encodingWarnings_data();
    void encodingWarnings();
    void realBinary();
    void realBinaryJapanese();
    void outputFails_data();
    void outputFails();
    void fullOutput_data();
    void fullOutput();
    void consoleShowsJapanese();
    void windowVersion_data();
    void windowVersion();
    void windowVersionOnlyAlone_data();
    void windowVersionOnlyAlone();
    void windowVersionInConsole_data();
    void windowVersionInConsole();
    void endlessSourcesEnd_data();
    void endlessSourcesEnd();

private:
    // Stands outside the slots section, or Qt Test might take it for a test.
    Run run(const QStringList& args);
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Removed with its contents when the test object goes.
    QTemporaryDir m_dir;
};

void TestCli::initTestCase() {
    // The POSIX form, which the Windows C runtime reads as well (it ignores "Asia/Tokyo").
    qputenv("TZ", "JST-9");
    // When a check fails here, Qt Test runs none of the tests, which could not work without the
    // folder and the template.
    QVERIFY(m_dir.isValid());
    // Ends without a line break, so the CR LF that wiki() expects after the last field is one the
    // program adds.
    QVERIFY(writeBytes(path(u"template.wrt"_s), "*#sinario_name#\r\n#sefe# #kibo#"));
}

// Runs one command line in this process and gathers what it printed. Files are what one call hands
// to the next: settingsRoundTrip() saves in a first call and loads in a second.
Run TestCli::run(const QStringList& args) {
    QBuffer out;
    QBuffer err;
    // A QBuffer accepts writes only once it is open; left closed, it would look like an output
    // that fails.
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    Run r;
    // The last argument is the folder where --wiki looks for template.wrt when no --template came
    // before it.
    r.exit = runCli(args, out, err, m_dir.path());
    r.out = out.data();
    r.err = QString::fromUtf8(err.data());
    return r;
}

// The rows with --save-settings put it ahead of the mistake, so a program that ran actions while
// still reading its arguments would leave never.pxk behind for usageErrors() to find.
void TestCli::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    // Must stay a name that no test creates, since its absence is the proof.
    const QString never = path(u"never.pxk"_s);
    QTest::addRow("no action") << QStringList();
    // The error is found before any action runs, so the save before it does not happen.
    QTest::addRow("unknown option") << QStringList{u"--save-settings"_s, never, u"--jsn"_s};
    // --scenario comes last, with no file after it.
    QTest::addRow("missing argument") << QStringList{u"--save-settings"_s, never, u"--scenario"_s};
    // "title" is no field's name, although the argument is well formed. The next row is the
    // reverse: "kibo" is a field, but there is no "=" and so no value.
    QTest::addRow("unknown name") << QStringList{u"--save-settings"_s, never, u"--set"_s,
                                                 u"title=x"_s};
    QTest::addRow("no equals sign")
        << QStringList{u"--save-settings"_s, never, u"--set"_s, u"kibo"_s};
    // --save-settings has already taken its one argument, so file.snr belongs to no option.
    QTest::addRow("stray argument") << QStringList{u"--save-settings"_s, never, u"file.snr"_s};
}

void TestCli::usageErrors() {
    QFETCH(QStringList, args);
    const Run r = run(args);
    // 2 is kept for a wrong command line; an action that fails gives 1.
    QCOMPARE(r.exit, 2);
    // The usage text goes to standard error, so whoever reads the output as JSON or wiki text gets
    // nothing rather than help.
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains(u"nuberan-cli ACTION"_s), qPrintable(r.err));
    QVERIFY(!QFile::exists(path(u"never.pxk"_s)));
}

void TestCli::helpAndVersion_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("printed");
    QTest::addRow("help") << u"--help"_s << u"--save-settings FILE"_s;
    // The three literals are joined at compile time, which works only while NUBERAN_VERSION is a
    // macro for a string literal.
    QTest::addRow("version") << u"--version"_s << u"nuberan-cli " NUBERAN_VERSION "\n"_s;
}

void TestCli::helpAndVersion() {
    QFETCH(QString, option);
    QFETCH(QString, printed);
    const Run r = run({option});
    QCOMPARE(r.exit, 0);
    // Only a part is looked for, because the help is longer than the one line its row names.
    QVERIFY2(QString::fromUtf8(r.out).contains(printed), r.out.constData());
    QVERIFY(r.err.isEmpty());
}

// The window's program answers --version without a display, and before its window: the
// line on standard output and nothing else, or exit status 1 and why, when it cannot be
// written.
void TestCli::windowVersion_data() {
    QTest::addColumn<QString>("outputFile"); // none: a pipe
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("error");
    QTest::addRow("to a pipe") << QString() << 0 << QString();
    // Writes to /dev/full fail as on a full disk. Where the device does not exist, the row is left
    // out and the pipe row still runs.
    if (QFileInfo::exists(u"/dev/full"_s))
        QTest::addRow("to a full device")
            << u"/dev/full"_s << 1 << u"nuberan-writer: 標準出力に書き込めませんでした。\n"_s;
}

void TestCli::windowVersion() {
    QFETCH(QString, outputFile);
    QFETCH(int, exit);
    QFETCH(QString, error);
    QProcess p;
    // QT_QPA_PLATFORM goes as well as the two displays: a value such as "offscreen" would let the
    // window be made without a display, and the test could no longer tell whether the version was
    // printed before it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);
    p.setProcessEnvironment(environment);
    if (!outputFile.isEmpty())
        p.setStandardOutputFile(outputFile);
    p.start(QStringLiteral(NUBERAN_WRITER), {u"--version"_s});
    // A program that opened its window instead of answering would keep running, and this limit of
    // 30 seconds turns that into a failure.
    QVERIFY(p.waitForFinished(30000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), exit);
    // Output sent to a file does not pass through QProcess, so there is something to read only in
    // the pipe row. The whole output is compared, not a part, to show that nothing else was
    // printed.
    if (outputFile.isEmpty())
        QCOMPARE(p.readAllStandardOutput(), QByteArray("nuberan-writer " NUBERAN_VERSION "\n"));
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), error);
}

// Any other command line is the settings file's, as before: the program goes on to its
// window, which fails here for want of a display, and prints no version.
void TestCli::windowVersionOnlyAlone_data() {
    // --version counts only as the sole argument: neither its place before or after a file
    // matters, nor does a longer option that merely begins with it.
    QTest::addColumn<QStringList>("args");
    QTest::addRow("with a settings file") << QStringList{u"--version"_s, u"a.pxk"_s};
    QTest::addRow("a settings file first") << QStringList{u"a.pxk"_s, u"--version"_s};
    QTest::addRow("another option") << QStringList{u"--versions"_s};
}

void TestCli::windowVersionOnlyAlone() {
#ifdef Q_OS_WIN
    QSKIP("Windows always has a display: the window would open");
#else
    QFETCH(QStringList, args);
    QProcess p;
    // Here the missing display is what ends the program. With one, or with a platform plugin that
    // needs none, the window would stay open until the wait ran out.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(NUBERAN_WRITER), args);
    QVERIFY(p.waitForFinished(30000));
    // Having no display may end a Qt program by an abort, which QProcess reports as a crash, or by
    // an ordinary exit with an error status. Either will do; only a normal end with 0 is wrong.
    QVERIFY(p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0);
    QVERIFY(!p.readAllStandardOutput().contains("nuberan-writer " NUBERAN_VERSION));
#endif
}

void TestCli::jsonOfFreshRecord() {
    const Run r = run({u"--json"_s});
    QCOMPARE(r.exit, 0);
    // The values are strings, so the object closes with a quote and a brace, then one line feed.
    QVERIFY(r.out.endsWith("\"}\n"));
    QCOMPARE(r.out.count('\n'), 1);
    const QJsonObject json = lastJson(r.out);
    // One key for each field, as many as the 28 lines of a settings file that settingsRoundTrip()
    // counts. A new field changes both numbers.
    QCOMPARE(json.size(), 28);
    QCOMPARE(json.value(u"path"_s).toString(), QString());
    QCOMPARE(json.value(u"version"_s).toString(), QString());
    QCOMPARE(json.value(u"period_type"_s).toString(), u"戦国時代（日本）"_s);
    QCOMPARE(json.value(u"image"_s).toString(), u"sengoku.png"_s);
    QCOMPARE(json.value(u"se"_s).toString(), u"◎"_s);
    QCOMPARE(json.value(u"fe"_s).toString(), u"○"_s);
    QCOMPARE(json.value(u"old"_s).toString(), u"×"_s);
    // The order of keys shows only in the raw bytes, since QJsonObject keeps its keys sorted and
    // forgets how they were written.
    QVERIFY(r.out.startsWith("{\"path\":\"\",\"sinario_name\":\"\","));
}

void TestCli::setAndJsonInOrder() {
    // Actions run from left to right, so each --json prints the record as it stands at that point.
    // Only the first "=" parts name from value: "sinario_name=A=B" sets "A=B", and "path=" sets an
    // empty text.
    const Run r = run({u"--set"_s, u"sinario_name=A=B"_s, u"--json"_s, u"--set"_s,
                       u"gaiyo=一行目\r\n\"二\"\t\\"_s, u"--set"_s, u"path="_s, u"--json"_s});
    QCOMPARE(r.exit, 0);
    // Splitting at line feeds cuts no value apart, because a line break inside one is written as
    // an escape.
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(QJsonDocument::fromJson(lines[0]).object().value(u"sinario_name"_s).toString(),
             u"A=B"_s);
    const QJsonObject second = QJsonDocument::fromJson(lines[1]).object();
    QCOMPARE(second.value(u"gaiyo"_s).toString(), u"一行目\r\n\"二\"\t\\"_s);
    QVERIFY(lines[1].contains("\\r\\n"));
}

// --json is written in blocks of 64 KiB: a surrogate pair, an escape or a mix of
// characters of every UTF-8 length at every place around a block's end, in a value
// larger than two blocks. A character of Japanese is three bytes, so its rows also
// start one or two bytes later to meet every byte of the end.
void TestCli::jsonAcrossBlocks_data() {
    QTest::addColumn<QString>("filler");
    QTest::addColumn<QString>("next");
    QTest::addRow("ASCII, then pairs and escapes") << u"a"_s << u"😀\"\r😀"_s;
    QTest::addRow("Japanese, then pairs and escapes") << u"あ"_s << u"😀\"\r😀"_s;
    QTest::addRow("Japanese, then a mix") << u"あ"_s << u"a\"é\r\tい\\ß"_s;
}

void TestCli::jsonAcrossBlocks() {
    QFETCH(QString, filler);
    QFETCH(QString, next);
    // The filler's bytes in UTF-8: 1 for "a", 3 for "あ". The bounds below are in bytes and are
    // divided by it, and the shifts run through the bytes of one character.
    const qsizetype width = filler.toUtf8().size();
    // A block ends at byte 65536, and the fields before gaiyo take up some of it, so the fillers
    // start about 236 bytes short and go on to just past it. For "あ", n runs from 21766 to 21852,
    // which is 65298 to 65556 bytes.
    for (qsizetype n = 65300 / width; n < 65560 / width; ++n) {
        for (qsizetype shift = 0; shift < width; ++shift) {
            // The 140000 characters at the end alone exceed two blocks (131072 bytes), so text
            // also has to go on correctly after the place under test.
            const QString value = QString(shift, u'b') + filler.repeated(n) + next.repeated(3) +
                                  QString(140000, u'b');
            const Run r = run({u"--set"_s, u"gaiyo="_s + value, u"--json"_s});
            QCOMPARE(r.exit, 0);
            QCOMPARE(lastJson(r.out).value(u"gaiyo"_s).toString(), value);
            // The parser above would accept another escape of the same character, so the bytes are
            // compared as well. The comma shows that the value ended where it should; another
            // field follows gaiyo.
            QVERIFY(r.out.contains("\"gaiyo\":" + plainJsonString(value) + ','));
        }
    }
}

// --json writes its UTF-8 itself, as QString::toUtf8 would: a surrogate without
// its other half becomes "?". The rows put what needs care before, inside and
// after runs of ASCII.
void TestCli::jsonUtf8_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("json");

    // 0x7F is a control character too, but JSON requires escapes only below 0x20, so it is
    // expected unchanged.
    QTest::addRow("ASCII") << u"abcdefghijklmnopq~\x7F"_s << QByteArray("abcdefghijklmnopq~\x7F");
    // 0x01 and 0x1F have no short escape and take the form with four hex digits, in lower case.
    QTest::addRow("escapes inside a run") << u"abcdefg\"hijklmn\\opqrstu\x01vwxyz\x1F"_s
                                          << QByteArray("abcdefg\\\"hijklmn\\\\opqrstu\\u0001vwxyz"
                                                        "\\u001f");
    // The expected bytes are split into two literals because a \x escape takes in every hex digit
    // that follows: "\xBF" directly before "abcdef" would be read as one number.
    QTest::addRow("two bytes") << u"é×ÿ\u07FFabcdefgh"_s
                               << QByteArray("\xC3\xA9\xC3\x97\xC3\xBF\xDF\xBF"
                                             "abcdefgh");
    // The edges of the three-byte form: U+0800 is its lowest character and U+FFFF its highest,
    // while U+D7FF and U+E000 lie on either side of the surrogates.
    QTest::addRow("three bytes") << u"\u0800あ\uD7FF\uE000\uFFFF。"_s
                                 << QByteArray("\xE0\xA0\x80\xE3\x81\x82\xED\x9F\xBF\xEE\x80\x80"
                                               "\xEF\xBF\xBF\xE3\x80\x82");
    // U+10FFFF is the highest code point, a pair of the last high and the last low surrogate.
    QTest::addRow("pair") << u"a😀\U0010FFFFb"_s
                          << QByteArray("a\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"
                                        "b");
    // U+10000 and U+1F400 end in the lowest low surrogate, U+DC00.
    QTest::addRow("pairs with the lowest low surrogate")
        << u"\U00010000\U0001F400"_s << QByteArray("\xF0\x90\x80\x80\xF0\x9F\x90\x80");
    QTest::addRow("lone high at the end") << u"ab\xD83D"_s << QByteArray("ab?");
    // The unit after a lone high surrogate must still be seen for itself: the quote and the CR
    // keep their escapes and are not swallowed with the "?".
    QTest::addRow("lone high before an escape") << u"\xD83D\"\xD83D\r"_s << QByteArray("?\\\"?\\r");
    QTest::addRow("lone low") << u"\xDE00"
                                 u"abcdefghij"_s
                              << QByteArray("?abcdefghij");
    // U+E000 is the first unit above the low surrogates. A test for "at least U+DC00" without an
    // upper bound would join it to the high one before it.
    QTest::addRow("lone high before a character past the surrogates")
        << u"\xD83D\uE000"_s << QByteArray("?\xEE\x80\x80");
    // Only the first high surrogate is alone. Replacing it must use up one unit, so that the
    // second still finds its other half.
    QTest::addRow("high, then a pair")
        << u"\xD83D\xD83D\xDE00"_s << QByteArray("?\xF0\x9F\x98\x80");
    QTest::addRow("Japanese with escapes")
        << u"\t尾張の国は\"今川\"が迫る。\r\n"_s.repeated(3)
        << QByteArray("\\t\xE5\xB0\xBE\xE5\xBC\xB5\xE3\x81\xAE\xE5\x9B\xBD\xE3\x81\xAF\\\""
                      "\xE4\xBB\x8A\xE5\xB7\x9D\\\"\xE3\x81\x8C\xE8\xBF\xAB\xE3\x82\x8B\xE3\x80"
                      "\x82\\r\\n")
               .repeated(3);
}

void TestCli::jsonUtf8() {
    QFETCH(QString, value);
    QFETCH(QByteArray, json);
    const Run r = run({u"--set"_s, u"gaiyo="_s + value, u"--json"_s});
    QCOMPARE(r.exit, 0);
    // Quotes, key and comma are part of the search, so extra bytes at either end of the value fail
    // too.
    QVERIFY2(r.out.contains("\"gaiyo\":\"" + json + "\","), r.out.constData());
}

// Whole ASCII, whole Japanese, a mix, surrogates and control characters: each row at
// every start within eight, against the plain escape.
void TestCli::jsonEveryAlignment_data() {
    QTest::addColumn<QString>("value");
    QTest::addRow("ASCII") << u"abcdefghijklmnopqrstuvwxyz0123456789 ~\x7F"_s;
    QTest::addRow("ASCII with escapes") << u"ab\"cd\\ef\ngh\rij\tkl\"\"\\\\\r\n\r\nmnopqrstuvw"_s;
    QTest::addRow("two bytes") << u"éèêëàâäôöüçñ×÷ÿ\u0080\u07FFabc"_s;
    QTest::addRow("Japanese")
        << u"尾張の国は揺れていた。今川の大軍が迫る。\u0800\uFFFF\uE000\uD7FF"_s;
    QTest::addRow("Japanese with escapes")
        << u"\t尾張の国は揺れていた。\"今川\"の大軍が迫る。\r\n"_s.repeated(3);
    // Mixes characters of one, two and three bytes with escapes, so that a group of eight units
    // seldom holds one kind alone.
    QTest::addRow("every length in eight")
        << u"aé\"あ\\\n\r\t\x7F\u0080\u07FF\u0800 ~\uFFFF\x20"_s.repeated(3);
    QTest::addRow("control among Japanese")
        << u"あいうえ\x01かきくけこさしすせそ\x1Fたちつてと\x0B"_s;
    QTest::addRow("pair among Japanese") << u"あいう😀えおかきくけこ\U0010FFFFさしすせそ"_s;
    QTest::addRow("lone surrogates among Japanese")
        << u"あい\xD800うえおかき\xDFFFくけこさしす\xD83D"_s;
}

void TestCli::jsonEveryAlignment() {
    QFETCH(QString, value);
    for (qsizetype shift = 0; shift < 8; ++shift) {
        // One to seven letters in front move each later character to another place within a group
        // of eight; shift 0 leaves the value as it is.
        const QString shifted = QString(shift, u'a') + value;
        const Run r = run({u"--set"_s, u"gaiyo="_s + shifted, u"--json"_s});
        QCOMPARE(r.exit, 0);
        // Worked out by plainJsonString() from the shifted value, where jsonUtf8() has its bytes
        // written out by hand: that test fixes the meaning, this one covers many more positions.
        const QByteArray expected = "\"gaiyo\":" + plainJsonString(shifted) + ',';
        QVERIFY2(r.out.contains(expected), r.out.constData());
    }
}

void TestCli::scenario() {
    const QString snr = path(u"example.snr"_s);
    // QFile::copy() does not overwrite, so a file left under this name would make the copy fail.
    QFile::remove(snr);
    QVERIFY(QFile::copy(QStringLiteral(NUBERAN_TEST_DATA "/scenario/example.snr"), snr));
    const Run r = run({u"--scenario"_s, snr, u"--json"_s});
    QCOMPARE(r.exit, 0);
    const QJsonObject json = lastJson(r.out);
    // The load itself puts the file's path into the record; no --set did.
    QCOMPARE(json.value(u"path"_s).toString(), snr);
    QCOMPARE(json.value(u"sinario_name"_s).toString(), u"Sample War"_s);
    QCOMPARE(json.value(u"start"_s).toString(), u"紀元前30年4月"_s);
    QCOMPARE(json.value(u"daimyo_su"_s).toString(), u"2"_s);
    QCOMPARE(json.value(u"arasuji"_s).toString(), u"Two houses, one river.\r\n"_s);
}

// After a failed load, --set and --json still run, while --wiki, to a file or to standard output,
// and --save-settings write nothing.
void TestCli::failureStopsWritesOnly() {
    const QString bad = path(u"bad.snr"_s);
    // The first two lines are good and reach the record before the third fails, so a load that
    // stops halfway leaves their values. 0x8D 0x91 is 国 in code page 932.
    QVERIFY(writeBytes(bad, "Title:Half\r\nDAIMYOUKE:\x8D\x91\r\nBC\r\n")); // 国
    const QString saved = path(u"after-failure.pxk"_s);
    const QString wikiFile = path(u"after-failure.txt"_s);
    const Run r = run({u"--scenario"_s, bad, u"--set"_s, u"kibo=K"_s, u"--json"_s, u"--wiki"_s,
                       wikiFile, u"--wiki"_s, u"-"_s, u"--save-settings"_s, saved});
    QCOMPARE(r.exit, 1);
    QVERIFY2(r.err.contains(QDir::toNativeSeparators(bad)), qPrintable(r.err));
    QVERIFY(r.err.contains(u"3 行目"_s));
    // --json shows the record as the failed load left it, and --set still ran.
    const QJsonObject json = lastJson(r.out);
    QCOMPARE(json.value(u"sinario_name"_s).toString(), u"Half"_s);
    QCOMPARE(json.value(u"daimyo_name"_s).toString(), u"国"_s);
    QCOMPARE(json.value(u"kibo"_s).toString(), u"K"_s);
    // One line feed in the whole output: the JSON line is there, and "--wiki -" printed nothing
    // after it.
    QCOMPARE(r.out.count('\n'), 1);
    QVERIFY(!QFile::exists(saved));
    QVERIFY(!QFile::exists(wikiFile));

    // A file that cannot be found still leaves its name in the path field.
    const Run missing = run({u"--scenario"_s, path(u"missing.snr"_s), u"--json"_s});
    QCOMPARE(missing.exit, 1);
    QCOMPARE(lastJson(missing.out).value(u"path"_s).toString(), path(u"missing.snr"_s));
}

// Saves with one call and loads with another, so the values can only have come through the file.
// The emoji has no place in code page 932: it is saved as "?" with a warning, and the save still
// succeeds.
void TestCli::settingsRoundTrip() {
    const QString file = path(u"round.pxk"_s);
    const Run save =
        run({u"--set"_s, u"gaiyo=a\r\nb"_s, u"--set"_s, u"biko=😀"_s, u"--save-settings"_s, file});
    QCOMPARE(save.exit, 0);
    QVERIFY2(save.err.contains(u"biko"_s), qPrintable(save.err)); // warned, not failed
    const QByteArray bytes = readBytes(file);
    // One line for each field. The break inside gaiyo must not add a 29th, or every field after it
    // would load into the wrong place; it is stored as a tab, and loading turns that into CR LF
    // again.
    QCOMPARE(bytes.count("\r\n"), 28);
    QVERIFY(bytes.contains("a\tb\r\n"));

    const Run load = run({u"--settings"_s, file, u"--json"_s});
    QCOMPARE(load.exit, 0);
    const QJsonObject json = lastJson(load.out);
    QCOMPARE(json.value(u"gaiyo"_s).toString(), u"a\r\nb"_s);
    QCOMPARE(json.value(u"biko"_s).toString(), u"?"_s);

    const Run missing = run({u"--settings"_s, path(u"none.pxk"_s)});
    QCOMPARE(missing.exit, 1);
    QVERIFY(missing.err.contains(QDir::toNativeSeparators(path(u"none.pxk"_s))));
}

void TestCli::wiki() {
    const QString out = path(u"wiki-out.txt"_s);
    const Run r = run({u"--set"_s, u"sinario_name=名"_s, u"--set"_s, u"kibo=😀"_s, u"--wiki"_s, out,
                       u"--wiki"_s, u"-"_s});
    QCOMPARE(r.exit, 0);
    // Standard output is UTF-8 and keeps the emoji as it is. #sefe# gives "SE" for a fresh record.
    QCOMPARE(r.out, u"*名\r\nSE #kibo#\r\n"_s.replace(u"#kibo#"_s, u"😀"_s).toUtf8());
    // The file is in code page 932, where 名 is 0x96 0xBC. The emoji does not exist there and
    // becomes a numeric reference: U+1F600 is 128512. The file also ends with one CR LF more than
    // standard output does.
    QCOMPARE(readBytes(out), QByteArray("*\x96\xBC\r\nSE &#128512;\r\n\r\n"));

    // --template changes the template of the --wiki actions after it only.
    const QString other = path(u"other.wrt"_s);
    QVERIFY(writeBytes(other, "#type#"));
    const Run t = run({u"--wiki"_s, u"-"_s, u"--template"_s, other, u"--wiki"_s, u"-"_s});
    QCOMPARE(t.exit, 0);
    // The first two lines come from template.wrt and the last from the other template. The fields
    // are empty here, so "*" stands alone and "SE " keeps the space before #kibo#.
    QCOMPARE(QString::fromUtf8(t.out), u"*\r\nSE \r\n戦国時代\r\n"_s);
}

void TestCli::refusedFillWritesNothing() {
    const QString templ = path(u"gaiyo.wrt"_s);
    // 3000 places, each filled with the 8000 characters set below, would make 24 million
    // characters, which the program refuses. The message names the field that was being filled.
    QVERIFY(writeBytes(templ, QByteArray("#gaiyo#").repeated(3000)));
    const QString out = path(u"too-long.txt"_s);
    const Run r = run({u"--template"_s, templ, u"--set"_s, u"gaiyo="_s + QString(8000, u'x'),
                       u"--wiki"_s, out, u"--wiki"_s, u"-"_s});
    QCOMPARE(r.exit, 1);
    QVERIFY2(r.err.contains(u"「#gaiyo#」"_s), qPrintable(r.err));
    QVERIFY(!QFile::exists(out));
    QVERIFY(r.out.isEmpty());
}

// A CR the settings format cannot carry is saved, with a warning, and every later
// line stays in its place.
void TestCli::lineBreaksWarned() {
    const QString file = path(u"crs.pxk"_s);
    const Run save = run({u"--set"_s, u"path=a\r\nb"_s, u"--set"_s, u"gaiyo=x\ry"_s, u"--set"_s,
                          u"version=1.0"_s, u"--save-settings"_s, file});
    QCOMPARE(save.exit, 0);
    QVERIFY2(save.err.contains(u"(path)"_s) && save.err.contains(u"(gaiyo)"_s),
             qPrintable(save.err));
    // One line of warning for each of the two fields, and none for version.
    QCOMPARE(save.err.count(u'\n'), 2);
    const Run load = run({u"--settings"_s, file, u"--json"_s});
    const QJsonObject json = lastJson(load.out);
    // path loses its CR and keeps the LF, while the lone CR in gaiyo comes back as CR LF. That
    // version still reads "1.0" shows that no line was added in between.
    QCOMPARE(json.value(u"path"_s).toString(), u"a\nb"_s);
    QCOMPARE(json.value(u"gaiyo"_s).toString(), u"x\r\ny"_s);
    QCOMPARE(json.value(u"version"_s).toString(), u"1.0"_s);
}

// A file that is not code page 932 is read as it always was, with one line of warning
// after the action's other messages; the exit status stays what the action makes it.
void TestCli::encodingWarnings_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QStringList>("err"); // what each line of standard error holds, in order
    QTest::addColumn<QString>("out");     // what standard output holds

    const QString fixture = QStringLiteral(NUBERAN_TEST_DATA "/scenario/saved-as-utf8.snr");
    const QString broken = path(u"broken-utf8.snr"_s);
    // The third line has a key but no value, which makes the load fail after the encoding was
    // already found to be UTF-8.
    QVERIFY(writeBytes(broken, u"Title:霧島三国志\r\nZENKOKU:九州\r\nStartMonth\r\n"_s.toUtf8()));
    const QString settings = path(u"utf8.pxk"_s);
    // Two lines, an empty path and the period, so the file draws two warnings: one for its
    // encoding and one for the 26 lines it lacks.
    QVERIFY(writeBytes(settings, u"\r\n戦国時代（日本）\r\n"_s.toUtf8()));
    const QString templ = path(u"utf8.wrt"_s);
    QVERIFY(writeBytes(templ, u"**基本情報\r\n#sinario_name#\r\n"_s.toUtf8()));
    const QString bad = path(u"undecodable.snr"_s);
    QVERIFY(writeBytes(bad, "Title:a\r\nZENKOKU:\x82!\r\n"));
    // Only the start of the message, which is enough because encodingWarnings() searches each line
    // for its text.
    const auto warned = [](const QString& file) {
        return u"nuberan-cli: 警告: ファイル「"_s + displayPath(file) + u"」は UTF-8 で"_s;
    };
    // The settings file read as UTF-8 and its two lines, the template read as UTF-8.
    const QStringList settingsWarnings{
        u"nuberan-cli: 警告: ファイル「%1」は UTF-8 で保存されているため、UTF-8 として読み込み"
        u"ました。保存するときはシフトJISで書き込みます。"_s.arg(displayPath(settings)),
        u"nuberan-cli: 警告: 設定ファイル「%1」は 2 行です。ぬべらんライターが保存する設定"
        u"ファイルは 28 行なので、足りない行の項目は読み込む前のままです。"_s.arg(
            displayPath(settings))};
    // A template in UTF-8 draws a milder notice, 注意, where scenarios and settings draw 警告.
    const QString noted = u"nuberan-cli: 注意: ファイル「%1」は UTF-8 で保存されているため、"
                          u"UTF-8 として読み込みました。"_s.arg(displayPath(templ));

    QTest::addRow("UTF-8 scenario") << QStringList{u"--scenario"_s, fixture, u"--json"_s} << 0
                                    << QStringList{warned(fixture)} << QString();
    // The reason for the failure comes first and the encoding after it, on a line of its own.
    QTest::addRow("UTF-8 scenario that fails")
        << QStringList{u"--scenario"_s, broken, u"--json"_s} << 1
        << QStringList{u"nuberan-cli: シナリオファイル「"_s + displayPath(broken) +
                           u"」の 3 行目"_s,
                       warned(broken)}
        << QString();
    QTest::addRow("undecodable byte")
        << QStringList{u"--scenario"_s, bad} << 0
        << QStringList{u"nuberan-cli: 警告: ファイル「"_s + displayPath(bad) + u"」の 2 行目に"_s}
        << QString();
    QTest::addRow("UTF-8 settings") << QStringList{u"--settings"_s, settings, u"--json"_s} << 0
                                    << settingsWarnings << u"\"戦国時代（日本）\""_s;
    // Two --wiki actions give the notice twice, once for each fill.
    QTest::addRow("UTF-8 template")
        << QStringList{u"--template"_s,          templ,       u"--wiki"_s,
                       path(u"utf8-wiki.txt"_s), u"--wiki"_s, u"-"_s}
        << 0 << QStringList{noted, noted} << u"**基本情報\r\n"_s;
    // The target is a folder, so it cannot be opened for writing. The notice about the template
    // still follows the error.
    QTest::addRow("UTF-8 template, wiki.txt not writable")
        << QStringList{u"--template"_s, templ, u"--wiki"_s, m_dir.path()} << 1
        << QStringList{u"nuberan-cli: ファイル「"_s + displayPath(m_dir.path()) + u"」に"_s, noted}
        << QString();
    // Lines that end in LF alone, and a file with no key of a scenario.
    const auto lfOnly = [](const QString& file) {
        return u"nuberan-cli: 警告: ファイル「"_s + displayPath(file) +
               u"」の行は LF だけで終わっています（CR LF ではありません）。読み込みでは、"
               u"ファイル全体が 1 行として読まれました。"_s;
    };
    const auto noKey = [](const QString& file) {
        return u"nuberan-cli: 警告: ファイル「"_s + displayPath(file) +
               u"」には、シナリオの項目（Title、StartYear、Daimyou { など）が一つもありません。"
               u"シナリオファイルではないようです。"_s;
    };
    const QString maybeSettings = u"設定ファイル（*.pxk）かもしれません。設定ファイル"
                                  u"は「設定読込」（nuberan-cli では --settings）で読み込んでくだ"
                                  u"さい。"_s;
    const QString lfScenario = QStringLiteral(NUBERAN_TEST_DATA "/scenario/lf-only.snr");
    QTest::addRow("LF scenario") << QStringList{u"--scenario"_s, lfScenario, u"--json"_s} << 0
                                 << QStringList{lfOnly(lfScenario), noKey(lfScenario)} << QString();
    // The first six lines of a settings file in code page 932: path, period, image, then the marks
    // ◎, ○ and ×. The 22 empty lines added below bring it to 28.
    const QByteArray settingsLines("C:\\a.snr\r\n\x90\xED\x8D\x91\r\nsengoku.png\r\n"
                                   "\x81\x9D\r\n\x81\x9B\r\n\x81\x7E\r\n");
    // The extension is in capitals, and the hint that this may be a settings file must appear all
    // the same.
    const QString upper = path(u"HOKURIKU.PXK"_s);
    QVERIFY(writeBytes(upper, settingsLines + QByteArray("\r\n").repeated(22)));
    QTest::addRow("settings file read as a scenario")
        << QStringList{u"--scenario"_s, upper, u"--json"_s} << 0
        << QStringList{noKey(upper) + maybeSettings} << QString();
    QByteArray lf = settingsLines + QByteArray("\r\n").repeated(22);
    // Without a single CR LF the 28 lines are read as one, hence the second warning, that the file
    // has 1 line.
    lf.replace("\r\n", "\n");
    const QString lfSettings = path(u"lf.pxk"_s);
    QVERIFY(writeBytes(lfSettings, lf));
    QTest::addRow("LF settings")
        << QStringList{u"--settings"_s, lfSettings, u"--json"_s} << 0
        << QStringList{lfOnly(lfSettings), u"nuberan-cli: 警告: 設定ファイル「"_s +
                                               displayPath(lfSettings) +
                                               u"」は 1 行です。ぬべらんライターが保存する"
                                               u"設定ファイルは 28 行なので、足りない行の項目は"
                                               u"読み込む前のままです。"_s}
        << QString();
    // Each load's messages come in the order of the loads: the first scenario's warning, the
    // missing file's error, then the two for the settings, which are still read after the failure.
    // That one failure makes the status 1.
    QTest::addRow("each load its own")
        << QStringList{u"--scenario"_s,        fixture,         u"--scenario"_s,
                       path(u"missing.snr"_s), u"--settings"_s, settings}
        << 1 << QStringList{warned(fixture), u"が見つかりません"_s} + settingsWarnings << QString();
}

void TestCli::encodingWarnings() {
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QStringList, err);
    QFETCH(QString, out);
    const Run r = run(args);
    QCOMPARE(r.exit, exit);
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    // Comes before the loop, which uses the same index for both lists.
    QVERIFY2(lines.size() == err.size(), qPrintable(r.err));
    for (qsizetype i = 0; i < lines.size(); ++i)
        QVERIFY2(lines[i].contains(err[i]), qPrintable(r.err));
    // A warning stops nothing: the JSON after it is printed.
    if (args.contains(u"--json"_s))
        QVERIFY(!lastJson(r.out).isEmpty());
    // Rows that expect nothing in particular leave this text empty, and an empty text is contained
    // in any output.
    QVERIFY2(QString::fromUtf8(r.out).contains(out), r.out.constData());
}

void TestCli::wikiTemplateFailure() {
    const QString out = path(u"never-wiki.txt"_s);
    // --wiki fails for want of its template. --json after it still prints, but --save-settings,
    // which would write a file, does not run.
    const Run r = run({u"--template"_s, path(u"missing.wrt"_s), u"--wiki"_s, out, u"--json"_s,
                       u"--save-settings"_s, path(u"never2.pxk"_s)});
    QCOMPARE(r.exit, 1);
    QVERIFY(r.err.contains(QDir::toNativeSeparators(path(u"missing.wrt"_s))));
    QVERIFY(!QFile::exists(out));
    QVERIFY(!QFile::exists(path(u"never2.pxk"_s)));
    QVERIFY(!r.out.isEmpty());
}

void TestCli::realBinary() {
    QProcess p;
    p.start(QStringLiteral(NUBERAN_CLI),
            {u"--scenario"_s, QStringLiteral(NUBERAN_TEST_DATA "/scenario/example.snr"),
             u"--json"_s, u"--wiki"_s, u"-"_s});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QByteArray out = p.readAllStandardOutput();
    // The first line feed is the end of the JSON line, since breaks inside values are escaped; the
    // wiki text begins right after it.
    const qsizetype jsonEnd = out.indexOf('\n');
    const QJsonObject json = QJsonDocument::fromJson(out.first(jsonEnd)).object();
    QCOMPARE(json.value(u"sinario_name"_s).toString(), u"Sample War"_s);
    // Without --template, the template next to the executable is filled.
    const QString wiki = QString::fromUtf8(out.sliced(jsonEnd + 1));
    QVERIFY2(wiki.contains(u"Sample War"_s), qPrintable(wiki));
    QVERIFY(!wiki.contains(u"#sinario_name#"_s));
    // Standard output is binary: Windows' text mode would make each CR LF a CR CR LF.
    const QByteArray wikiBytes = out.sliced(jsonEnd + 1);
    QVERIFY(wikiBytes.contains("\r\n"));
    // Equal counts mean that each LF has its CR. The check before this one rules out that both are
    // zero.
    QCOMPARE(wikiBytes.count("\r\n"), wikiBytes.count('\n'));
    QVERIFY(!wikiBytes.contains("\r\r"));

    QProcess usage;
    usage.start(QStringLiteral(NUBERAN_CLI), {u"--bogus"_s});
    QVERIFY(usage.waitForFinished(30000));
    QCOMPARE(usage.exitCode(), 2);
    QVERIFY(usage.readAllStandardOutput().isEmpty());
    QVERIFY(!usage.readAllStandardError().isEmpty());
}

// Japanese reaches the program through its command line and leaves it as UTF-8 on both
// outputs, whatever the system's code page.
void TestCli::realBinaryJapanese() {
    // The space in the name also shows that the argument arrives in one piece.
    const QString missing = path(u"霧島 ない.snr"_s);
    QProcess p;
    p.start(QStringLiteral(NUBERAN_CLI),
            {u"--set"_s, u"sinario_name=霧島三国志"_s, u"--scenario"_s, missing, u"--json"_s});
    QVERIFY(p.waitForFinished(30000));
    // 1 because the scenario is missing; the JSON is printed nevertheless, with the name in path.
    QCOMPARE(p.exitCode(), 1);
    const QJsonObject json = lastJson(p.readAllStandardOutput());
    QCOMPARE(json.value(u"sinario_name"_s).toString(), u"霧島三国志"_s);
    QCOMPARE(json.value(u"path"_s).toString(), missing);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(u"ファイル「"_s + displayPath(missing) + u"」が見つかりません。"_s),
             qPrintable(err));
}

// Standard output refuses every write: one line on standard error, exit status 1, and,
// as after any failure, no file written later.
void TestCli::outputFails_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("unwritten"); // a file a later action must not make

    QTest::addRow("json") << QStringList{u"--json"_s} << QString();
    // The second --json must not complain again: outputFails() counts the message and expects it
    // once.
    QTest::addRow("json twice, one message") << QStringList{u"--json"_s, u"--json"_s} << QString();
    QTest::addRow("wiki") << QStringList{u"--wiki"_s, u"-"_s} << QString();
    QTest::addRow("help") << QStringList{u"--help"_s} << QString();
    QTest::addRow("version") << QStringList{u"--version"_s} << QString();
    QTest::addRow("settings after it")
        << QStringList{u"--json"_s, u"--save-settings"_s, path(u"after.pxk"_s)}
        << path(u"after.pxk"_s);
}

void TestCli::outputFails() {
    QFETCH(QStringList, args);
    QFETCH(QString, unwritten);
    // run() always passes buffers that accept everything, so this test calls runCli() itself.
    RefusingDevice out;
    // Opening succeeds, so the failure comes from the write and not from a device that was never
    // open.
    out.open(QIODevice::WriteOnly);
    QBuffer err;
    err.open(QIODevice::WriteOnly);
    const int exit = runCli(args, out, err, m_dir.path());
    const QString messages = QString::fromUtf8(err.data());
    QCOMPARE(exit, int(exitFailed));
    const QStringList lines = messages.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(!lines.isEmpty() &&
                 lines.first().startsWith(u"nuberan-cli: 標準出力に書き込めませんでした。"_s),
             qPrintable(messages));
    QCOMPARE(messages.count(u"標準出力に書き込めませんでした"_s), 1);
    if (!unwritten.isEmpty())
        QVERIFY(!QFileInfo::exists(unwritten));
}

// The real program with standard output on a full device: what is left in the C
// runtime's buffer fails only when flushed, and that counts too.
void TestCli::fullOutput_data() {
    QTest::addColumn<QStringList>("args");

    QTest::addRow("json") << QStringList{u"--json"_s};
    QTest::addRow("wiki") << QStringList{u"--set"_s, u"sinario_name=霧島"_s, u"--wiki"_s, u"-"_s};
    QTest::addRow("version") << QStringList{u"--version"_s};
}

void TestCli::fullOutput() {
    if (!QFileInfo::exists(u"/dev/full"_s))
        QSKIP("this system has no /dev/full");
    QFETCH(QStringList, args);
    QProcess p;
    p.setStandardOutputFile(u"/dev/full"_s);
    p.start(QStringLiteral(NUBERAN_CLI),
            QStringList{u"--template"_s, path(u"template.wrt"_s)} + args);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The failure may show itself at a write or only at the last flush, but is reported once.
    QCOMPARE(err.count(u'\n'), 1);
    QVERIFY2(err.startsWith(u"nuberan-cli: 標準出力に書き込めませんでした。"_s), qPrintable(err));
}

// What a user sees in a console window: Japanese text, not the bytes of its UTF-8.
void TestCli::consoleShowsJapanese() {
#ifndef Q_OS_WIN
    QSKIP("only the Windows build writes to a console by its own means");
#else
    const QString missing = path(u"霧島 ない.snr"_s);
    QProcess p;
    // consolerun runs everything after its own name as the command, in a new console, and prints
    // what that console shows.
    p.start(QStringLiteral(NUBERAN_CONSOLERUN),
            {QStringLiteral(NUBERAN_CLI), u"--scenario"_s, missing, u"--set"_s,
             u"gaiyo=霧島三国志"_s, u"--json"_s});
    QVERIFY(p.waitForFinished(60000));
    if (p.exitCode() == 77)
        QSKIP("this console keeps no screen (Wine without a display)");
    // This is consolerun's own status: 0 means that it could read and pass on the screen. It does
    // not hand on that of nuberan-cli, which reports a missing scenario here.
    QCOMPARE(p.exitCode(), 0);
    const QString screen = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(screen.contains(u"nuberan-cli: ファイル「"_s + displayPath(missing) +
                             u"」が見つかりません。"_s),
             qPrintable(screen));
    QVERIFY2(screen.contains(u"\"gaiyo\":\"霧島三国志\""_s), qPrintable(screen));
#endif
}

// The windowed program run from a console: handed the console's screen, or handed nothing,
// as a command prompt starts it, so that it must borrow the console of its starter.
void TestCli::windowVersionInConsole_data() {
    QTest::addColumn<QStringList>("consolerun");
    // An empty list means no --attach: consolerun then passes the console's screen as standard
    // output and standard error.
    QTest::addRow("handed the console") << QStringList();
    QTest::addRow("borrowing its starter's") << QStringList{u"--attach"_s};
}

void TestCli::windowVersionInConsole() {
#ifndef Q_OS_WIN
    QSKIP("only a Windows program of its own window has no console to write to");
#else
    QFETCH(QStringList, consolerun);
    QProcess p;
    // --attach has to come before the command, as consolerun looks for it only at the start of its
    // arguments.
    p.start(QStringLiteral(NUBERAN_CONSOLERUN),
            consolerun + QStringList{QStringLiteral(NUBERAN_WRITER), u"--version"_s});
    QVERIFY(p.waitForFinished(60000));
    if (p.exitCode() == 77)
        QSKIP("this console keeps no screen (Wine without a display)");
    QCOMPARE(p.exitCode(), 0);
    const QString screen = QString::fromUtf8(p.readAllStandardOutput());
    // consolerun trims the text it reads back, so no line feed is expected. The empty literal at
    // the end carries the _s suffix, which cannot be attached to the macro's name.
    QCOMPARE(screen, u"nuberan-writer " NUBERAN_VERSION ""_s);
#endif
}

void TestCli::endlessSourcesEnd_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("limit");
    // The device gives zero bytes and never a line end, so waiting for a complete line would never
    // finish; reading has to stop by size.
    QTest::addRow("settings from /dev/zero") << u"--settings"_s << u"/dev/zero"_s << u"8 MiB"_s;
    QTest::addRow("settings from /dev/urandom")
        << u"--settings"_s << u"/dev/urandom"_s << u"8 MiB"_s;
    QTest::addRow("settings from a pipe that never ends")
        << u"--settings"_s << u"fifo"_s << u"8 MiB"_s;
    QTest::addRow("scenario from a pipe that never ends")
        << u"--scenario"_s << u"fifo"_s << u"512 MiB"_s;
}

// The command line reads what it is given, pipes included, and still ends.
void TestCli::endlessSourcesEnd() {
#ifdef Q_OS_WIN
    QSKIP("no devices or named pipes by path on Windows");
#else
    QFETCH(QString, option);
    QFETCH(QString, source);
    QFETCH(QString, limit);
    // Made anew for each row and removed by its destructor, which also ends the writer, so the
    // next row can use the same name.
    Fifo fifo(path(u"endless.fifo"_s));
    if (source == u"fifo") {
        QVERIFY(fifo.made());
        // Long comment lines: the 512 MiB a scenario reads before it stops go quickly.
        fifo.feedForever(option == u"--scenario" ? u"// "_s + QString(1000, u'x') : u"Title:x"_s);
        // "fifo" is only a mark in the table. From here on source is the real path, which is both
        // the argument and what the message must contain.
        source = fifo.path();
    }
    QProcess p;
    p.start(QStringLiteral(NUBERAN_CLI), {option, source, u"--json"_s});
    // Five minutes instead of the usual 30 seconds, since up to 512 MiB go through the pipe.
    QVERIFY(p.waitForFinished(300000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The message must name the source, say that it is too large and give the limit for that kind
    // of file: 8 MiB for settings, 512 MiB for a scenario.
    QVERIFY2(err.contains(source) && err.contains(u"大きすぎる"_s) && err.contains(limit),
             qPrintable(err));
#endif
}

// Makes a main() with a QCoreApplication, so the suite itself needs no display. The moc include
// has to follow, because a class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
