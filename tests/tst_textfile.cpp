#include "core/textfile.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace nuberan;
using namespace nuberan::test;
using namespace Qt::StringLiterals;

namespace {

QStringList readLines(const QString& path) {
    LineReader reader(path);
    if (!reader.open())
        return {QStringLiteral("<open failed>")};
    QStringList lines;
    while (const auto line = reader.readLine())
        lines.append(line->toString());
    return lines;
}

} // namespace

class TestTextFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lines_data();
    void lines();
    void chunkBoundaries_data();
    void chunkBoundaries();
    void lineNumbers();
    void openFailures_data();
    void openFailures();
    void atomicWrite();
    void atomicWriteFailureKeepsFormerFile();
    void atomicWriteOnFullDisk();

private:
    QTemporaryDir m_dir;
};

void TestTextFile::lines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    QTest::addRow("empty file") << QByteArray() << QStringList();
    QTest::addRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{u"a"_s, u"b"_s};
    QTest::addRow("no final line end") << QByteArray("a\r\nb") << QStringList{u"a"_s, u"b"_s};
    QTest::addRow("lone CR ends a line") << QByteArray("a\rb\r") << QStringList{u"a"_s, u"b"_s};
    QTest::addRow("lone LF is a character")
        << QByteArray("a\nb\r\nc\n") << QStringList{u"a\nb"_s, u"c\n"_s};
    QTest::addRow("LF only file is one line") << QByteArray("a\nb\n") << QStringList{u"a\nb\n"_s};
    QTest::addRow("CR CR LF") << QByteArray("a\r\r\nb") << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::addRow("LF CR") << QByteArray("a\n\rb") << QStringList{u"a\n"_s, u"b"_s};
    QTest::addRow("blank lines kept")
        << QByteArray("\r\n\r\nx") << QStringList{QString(), QString(), u"x"_s};
    QTest::addRow("only a line end") << QByteArray("\r\n") << QStringList{QString()};
    QTest::addRow("code page 932") << QByteArray("\x8E\x8E\x8C\xB1\r\n\x82\xA0\xB1") // 試験 / あｱ
                                   << QStringList{u"試験"_s, u"あｱ"_s};
    QTest::addRow("lead byte at the end")
        << QByteArray("a\r\n\x82") << QStringList{u"a"_s, u"\uFFFD"_s};
    QTest::addRow("lead byte before CR")
        << QByteArray("\x82\r\nb") << QStringList{u"\uFFFD"_s, u"b"_s};
}

void TestTextFile::lines() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    const QString path = m_dir.filePath(QStringLiteral("lines.txt"));
    QVERIFY(writeBytes(path, bytes));
    QCOMPARE(readLines(path), lines);
}

void TestTextFile::chunkBoundaries_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    // The reader takes 64 KiB at a time: a CR LF or a double-byte character may straddle.
    const qsizetype chunk = 64 * 1024;
    const QByteArray fill(chunk - 1, 'x');
    const QString fillText = QString(chunk - 1, u'x');
    QTest::addRow("CR LF split") << fill + "\r\nb" << QStringList{fillText, u"b"_s};
    QTest::addRow("CR at end of chunk, then text") << fill + "\rb" << QStringList{fillText, u"b"_s};
    QTest::addRow("character split") << fill + "\x82\xA0" << QStringList{fillText + u"あ"_s};
    QTest::addRow("line longer than a chunk")
        << QByteArray(3 * chunk, 'y') + "\r\nz" << QStringList{QString(3 * chunk, u'y'), u"z"_s};
    QTest::addRow("CR ends exactly at chunk") << QByteArray(chunk - 2, 'x') + "\r\n"
                                              << QStringList{QString(chunk - 2, u'x')};
}

void TestTextFile::chunkBoundaries() {
    lines();
}

void TestTextFile::lineNumbers() {
    const QString path = m_dir.filePath(QStringLiteral("numbers.txt"));
    QVERIFY(writeBytes(path, "a\r\nb\rc\nd"));
    LineReader reader(path);
    QVERIFY(reader.open().ok());
    QVERIFY(reader.readLine());
    QCOMPARE(reader.lineNumber(), 1);
    QVERIFY(reader.readLine());
    QVERIFY(reader.readLine());
    QCOMPARE(reader.lineNumber(), 3);
    QVERIFY(!reader.readLine());
    QVERIFY(reader.status().ok());
}

void TestTextFile::openFailures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    QTest::addRow("missing") << QStringLiteral("missing.snr") << QStringLiteral("見つかりません");
    QTest::addRow("folder") << QStringLiteral("folder") << QStringLiteral("フォルダー");
}

void TestTextFile::openFailures() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
    const QString path = m_dir.filePath(name);
    LineReader reader(path);
    const Status status = reader.open();
    QVERIFY(!status.ok());
    QVERIFY2(status.message().contains(reason), qPrintable(status.message()));
    QVERIFY(status.message().contains(displayPath(path)));
    QVERIFY(!reader.readLine());
}

void TestTextFile::atomicWrite() {
    const QString path = m_dir.filePath(QStringLiteral("out.txt"));
    QVERIFY(writeBytes(path, "old content that is longer"));
    QVERIFY(writeFileAtomically(path, "new").ok());
    QCOMPARE(readBytes(path), QByteArray("new"));
    QVERIFY(writeFileAtomically(path, QByteArray()).ok());
    QCOMPARE(readBytes(path), QByteArray());
}

void TestTextFile::atomicWriteFailureKeepsFormerFile() {
    const QString folder = m_dir.filePath(QStringLiteral("target-folder"));
    QVERIFY(QDir().mkpath(folder));
    const Status onFolder = writeFileAtomically(folder, "x");
    QVERIFY(!onFolder.ok());
    QVERIFY(onFolder.message().contains(displayPath(folder)));
    QVERIFY(QFileInfo(folder).isDir());

    const Status noFolder =
        writeFileAtomically(m_dir.filePath(QStringLiteral("no/such/file.txt")), "x");
    QVERIFY(!noFolder.ok());
}

void TestTextFile::atomicWriteOnFullDisk() {
    // A tiny tmpfs: the write runs out of space part-way.
    SmallTmpfs folder(64);
    if (!folder.mounted())
        QSKIP("needs permission to mount a small tmpfs");
    const QString path = folder.filePath(QStringLiteral("wiki.txt"));
    const QByteArray former(16 * 1024, 'o');
    QVERIFY(writeFileAtomically(path, former).ok());

    const Status status = writeFileAtomically(path, QByteArray(200 * 1024, 'n'));
    QVERIFY(!status.ok());
    QVERIFY2(status.message().contains(QStringLiteral("空き容量")), qPrintable(status.message()));
    QCOMPARE(readBytes(path), former);
    // No temporary file is left behind to eat the space.
    QCOMPARE(folder.entries(), QStringList{u"wiki.txt"_s});
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
