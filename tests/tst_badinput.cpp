// Bad input for the two readers: every file gives a clear message or a load, never
// a crash, a hang or a record the reader could not have made.
#include "core/record.h"
#include "core/scenario.h"
#include "core/settings.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace nuberan;
using namespace nuberan::test;
using namespace Qt::StringLiterals;

namespace {

// Names the reader a data row is for, so that one test body checks both and branches only where
// their rules differ.
enum class Reader { scenario, settings };

Status load(Reader reader, IntroRecord& record, const QString& path) {
    return reader == Reader::scenario ? LoadScenario(record, path) : LoadSettings(record, path);
}

// Bytes of every value, NUL included, from a fixed seed.
QByteArray binaryBytes(qsizetype size) {
    // The fixed seed makes a failure repeatable. bounded(256) leaves out its upper end, so the
    // values run from 0 to 255.
    QRandomGenerator random(932);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = static_cast<char>(random.bounded(256));
    return bytes;
}

// Writes head, then count bytes of fill, then tail, without ever holding the whole file in memory.
// False as soon as an open or a write falls short.
bool writeLarge(const QString& path, const QByteArray& head, char fill, qint64 count,
                const QByteArray& tail) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(head) != head.size())
        return false;
    const QByteArray piece(1 << 20, fill);
    // The last step takes left below zero, which ends the loop; min() has cut its write to what
    // remained. For 100,000,000 bytes that is 95 pieces of 1,048,576 and one of 385,280.
    for (qint64 left = count; left > 0; left -= piece.size()) {
        const qint64 n = std::min<qint64>(left, piece.size());
        if (f.write(piece.constData(), n) != n)
            return false;
    }
    return f.write(tail) == tail.size();
}

} // namespace

// Lets a Reader travel through addColumn and QFETCH. It stands at global scope, as the macro
// requires, where the unnamed namespace's Reader is still visible.
Q_DECLARE_METATYPE(Reader)

class TestBadInput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs these slots in the order declared, and each _data slot fills the rows for the
    // slot of the same name.
    void initTestCase();
    void cannotOpen_data();
    void cannotOpen();
    void noReadPermission_data();
    void noReadPermission();
    void strangeContent_data();
    void strangeContent();
    void hugeLine_data();
    void hugeLine();
    void millionLines();
    void endlessSources_data();
    void endlessSources();

private:
    // One folder for the whole run, deleted with the object. Files stay from test to test, so each
    // test uses names that another's leftovers do not disturb.
    QTemporaryDir m_dir;
};

void TestBadInput::initTestCase() {
    QVERIFY(m_dir.isValid());
}

void TestBadInput::cannotOpen_data() {
    QTest::addColumn<Reader>("reader");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("reason");

    // The reason is only a part of the message, the words that tell one failure from another: "not
    // found" for a missing file, "folder" for a folder given as a file.
    for (const Reader r : {Reader::scenario, Reader::settings}) {
        const char* which = r == Reader::scenario ? "scenario" : "settings";
        QTest::addRow("%s: missing", which) << r << u"ない.snr"_s << false << u"見つかりません"_s;
        QTest::addRow("%s: folder", which) << r << u"folder.pxk"_s << true << u"フォルダー"_s;
        // The parent folder is missing here too: strangeContent, which makes a folder of that
        // name, runs later.
        QTest::addRow("%s: missing, spaces and Japanese in the path", which)
            << r << u"シナリオ フォルダー/霧島 三国志.snr"_s << false << u"見つかりません"_s;
    }
}

void TestBadInput::cannotOpen() {
    QFETCH(Reader, reader);
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(name);
    // mkpath also succeeds when the folder is there already, as it is when the settings row
    // follows the scenario row.
    if (folder)
        QVERIFY(QDir().mkpath(path));
    MemoryRecord record;
    const Status status = load(reader, record, path);
    QVERIFY(!status.ok());
    QVERIFY2(status.message().contains(reason), qPrintable(status.message()));
    // Messages show a path with the system's own separators, so the path is converted before the
    // search.
    QVERIFY2(status.message().contains(QDir::toNativeSeparators(path)),
             qPrintable(status.message()));
}

void TestBadInput::noReadPermission_data() {
    QTest::addColumn<Reader>("reader");
    QTest::addRow("scenario") << Reader::scenario;
    QTest::addRow("settings") << Reader::settings;
}

// Both rows use the same file. The second can write it again only because the first gave the
// permissions back.
void TestBadInput::noReadPermission() {
    QFETCH(Reader, reader);
    const QString path = m_dir.filePath(u"locked 秘密.txt"_s);
    QVERIFY(writeBytes(path, "Title:x\r\n"));
    QFile file(path);
    QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
    // Runs on every way out, the early returns inside QVERIFY2 and QSKIP included; otherwise the
    // file would stay locked for the next row.
    const auto restore =
        qScopeGuard([&] { file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner); });
    // Root reads the file in spite of its permissions, and then there is no failure to look at.
    if (file.open(QIODevice::ReadOnly))
        QSKIP("permissions do not restrict this user");

    const MemoryRecord start;
    MemoryRecord record;
    const Status status = load(reader, record, path);
    QVERIFY(!status.ok());
    QVERIFY2(status.message().contains(u"権限"_s), qPrintable(status.message()));
    QVERIFY2(status.message().contains(QDir::toNativeSeparators(path)),
             qPrintable(status.message()));
    // Only settings promise an untouched record. A scenario that cannot be read still leaves its
    // path in the record, as failureStopsWritesOnly in tst_cli.cpp expects.
    if (reader == Reader::settings)
        compareRecord(record, start, {});
}

// Contents a reader must take as text by its own rules, whatever they are.
void TestBadInput::strangeContent_data() {
    QTest::addColumn<Reader>("reader");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");

    for (const Reader r : {Reader::scenario, Reader::settings}) {
        const char* which = r == Reader::scenario ? "scenario" : "settings";
        QTest::addRow("%s: binary", which) << r << binaryBytes(256 * 1024) << u"binary.bin"_s;
        QTest::addRow("%s: NUL bytes", which)
            << r << QByteArray("Title:a\0b\r\n\0\0\0\r\nZENKOKU:\0", 22)
            << u"zero-bytes.txt"_s; // "nul.txt" is the NUL device on Windows
        // In code page 932, 0x81 and 0x82 open a two-byte character: here one is followed by CR
        // and the other by the end of the file.
        QTest::addRow("%s: invalid code page 932", which)
            << r << QByteArray("Title:\x81\r\n\xFF\xFD\xA0\x80\x85\x40\xEB\x40\r\n\x82")
            << u"bad.snr"_s;
        QTest::addRow("%s: spaces and Japanese in the path", which)
            << r << QByteArray("Title:\x96\xB2\r\n") << u"シナリオ フォルダー/夢 の 島.snr"_s;
    }
}

void TestBadInput::strangeContent() {
    QFETCH(Reader, reader);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    const QString path = m_dir.filePath(name);
    // writeBytes makes the file but not its folder, which the row with a slash in its name needs.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(writeBytes(path, bytes));
    MemoryRecord record;
    const Status status = load(reader, record, path);
    // A settings file has no syntax to break, so every row must load. The rest of this branch goes
    // load, save, load, save.
    if (reader == Reader::settings) {
        QVERIFY2(status.ok(), qPrintable(status.message()));
        // What was read saves to the 28 lines of the format, every later line in place,
        // and reads back as it was, apart from what the save had to change.
        const QByteArray saved = settingsBytes(record);
        QCOMPARE(saved.count("\r\n"), kFieldCount);
        const QString savedPath = path + u".saved.pxk"_s;
        QVERIFY(writeBytes(savedPath, saved));
        MemoryRecord back;
        QVERIFY(LoadSettings(back, savedPath).ok());
        // The fields the save had to alter cannot match the first record, so they are left out of
        // the field comparison.
        const QList<FieldKey> changed = unrepresentableFields(record);
        for (const FieldInfo& f : fields()) {
            if (!changed.contains(f.key))
                QCOMPARE(back.value(f.key), record.value(f.key));
        }
        // Holds for the altered fields as well: after one save nothing changes any more.
        QCOMPARE(settingsBytes(back), saved);
        return;
    }
    // A scenario may fail only on a key without a value, with the line named.
    if (!status.ok()) {
        QVERIFY2(status.message().contains(u"行目"_s), qPrintable(status.message()));
        return;
    }
    // These three fields are counts, and toLongLong rejects an empty text too, so each must have
    // been filled in even for a file of pure noise.
    for (const int count : {8, 9, 10}) {
        bool isNumber = false;
        record.value(txtMain(count)).toLongLong(&isNumber);
        QVERIFY(isNumber);
    }
    QCOMPARE(record.value(lblPath()), path);
}

// One line of 100 MB: read with at most one copy of it, and the next line still counts;
// a settings file that large is refused.
void TestBadInput::hugeLine_data() {
    QTest::addColumn<Reader>("reader");
    QTest::addRow("scenario") << Reader::scenario;
    QTest::addRow("settings") << Reader::settings;
}

void TestBadInput::hugeLine() {
    QFETCH(Reader, reader);
    const QString path = m_dir.filePath(u"huge.txt"_s);
    constexpr qint64 kSize = 100'000'000;
    // The huge line is a comment to the scenario reader. The Title after it shows that reading
    // went on at the right place.
    QVERIFY(writeLarge(path, "// ", 'x', kSize, "\r\nTitle:after\r\n"));
    MemoryRecord record;
    const Status status = load(reader, record, path);
    if (reader == Reader::scenario) {
        QVERIFY2(status.ok(), qPrintable(status.message()));
        QCOMPARE(record.value(txtMain(0)), u"after"_s);
    } else {
        // Far beyond any settings file: refused before a byte is read.
        QVERIFY(!status.ok());
        QVERIFY2(status.message().contains(u"大きすぎる"_s), qPrintable(status.message()));
        compareRecord(record, MemoryRecord(), {});
    }
    // Frees the 100 MB before the next row. A failed check returns earlier, and the file then goes
    // with m_dir.
    QFile::remove(path);
}

// Both readers get the same file of 5,000,023 bytes, which is below the 8 MiB at which settings
// are refused. Its last line has no line break and must count all the same.
void TestBadInput::millionLines() {
    const QString path = m_dir.filePath(u"million.snr"_s);
    QByteArray bytes("Daimyou {\r\n");
    bytes += QByteArray("a,1\r\n").repeated(1'000'000);
    bytes += "}\r\nTitle:end";
    QVERIFY(writeBytes(path, bytes));
    MemoryRecord scenario;
    QVERIFY(LoadScenario(scenario, path).ok());
    QCOMPARE(scenario.value(txtMain(8)), u"1000000"_s);
    QCOMPARE(scenario.value(txtMain(0)), u"end"_s);

    MemoryRecord settings;
    QVERIFY(LoadSettings(settings, path).ok());
    QCOMPARE(settings.value(lblPath()), u"Daimyou {"_s);
    QCOMPARE(settings.value(txtMain(21)), u"a,1"_s);
}

void TestBadInput::endlessSources_data() {
    QTest::addColumn<Reader>("reader");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("limit");
    QTest::addRow("settings: /dev/zero") << Reader::settings << u"/dev/zero"_s << u"8 MiB"_s;
    QTest::addRow("settings: /dev/urandom") << Reader::settings << u"/dev/urandom"_s << u"8 MiB"_s;
    // "fifo" is only a mark: the pipe is made in the test itself, which then puts its real path in
    // place of the word.
    QTest::addRow("settings: pipe that never ends") << Reader::settings << u"fifo"_s << u"8 MiB"_s;
    // Scenarios read 512 MiB before they stop: the command line's test reads one pipe.
}

// A source that never ends stops at the reader's limit, with the reason.
void TestBadInput::endlessSources() {
#ifdef Q_OS_WIN
    QSKIP("no devices or named pipes by path on Windows");
#else
    QFETCH(Reader, reader);
    QFETCH(QString, source);
    QFETCH(QString, limit);
    // Made for the device rows too, which leave it unused. Its destructor ends a writer that is
    // still running and removes the pipe.
    Fifo fifo(m_dir.filePath(u"endless.fifo"_s));
    if (source == u"fifo") {
        QVERIFY(fifo.made());
        fifo.feedForever(u"Title:x"_s);
        source = fifo.path();
    }
    MemoryRecord record;
    const Status status = load(reader, record, source);
    QVERIFY(!status.ok());
    QVERIFY2(status.message().contains(source) && status.message().contains(u"大きすぎる"_s) &&
                 status.message().contains(limit),
             qPrintable(status.message()));
#endif
}

QTEST_GUILESS_MAIN(TestBadInput)
#include "tst_badinput.moc"
