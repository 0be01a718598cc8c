/*
 * Tests the copy of a window's input that is kept for recovery, first as bytes and then as files
 * in a folder. For the bytes, what recoveryBytes() writes must come back unchanged from
 * parseRecovery(), hand-edited and first-version texts must still be read, and other files must be
 * refused. For the folder, a RecoveryFolder is opened, takes the files whose windows have ended,
 * and then discards them or keeps them aside. A lock file of the same base name tells whether a
 * window still runs, so the folder tests forge, hold or age such locks. Each of them works in its
 * own temporary folder.
 */
#include "core/recovery.h"
#include "core/settings.h"
#include "platform/platform.h"
#include "sibling.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <cstdio>
#include <cstring>

using namespace nuberan;
using namespace nuberan::test;
using namespace Qt::StringLiterals;

namespace {

// UTF-16LE of a text written by hand.
QByteArray utf16(const QString& text) {
    QByteArray bytes;
    // The low byte goes first: 一 (U+4E00) becomes 00 4E. No byte order mark is added, so callers
    // put U+FEFF into the text themselves.
    for (const QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
}

// What QLockFile writes for this process, with another process id in its first line.
QByteArray lockNaming(const QString& scratch, qint64 pid) {
    // A real lock is taken so that the lines after the first are the ones QLockFile writes on this
    // system; made-up ones might be judged differently.
    QLockFile mine(scratch);
    // A timeout of 0 means one try without waiting. Callers check for the empty result.
    if (!mine.tryLock(0))
        return {};
    // Read before unlock(), which deletes the file.
    QByteArray content = readBytes(scratch);
    mine.unlock();
    // The slice starts at the line break itself, so only the digits before it are replaced.
    return QByteArray::number(pid) + content.sliced(content.indexOf('\n'));
}

// Gives a file another modification time. It has to be open for that, and ReadWrite keeps its
// content where WriteOnly alone would empty it. Returns false if the file cannot be opened or the
// time cannot be set.
bool setModified(const QString& path, const QDateTime& time) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(time, QFileDevice::FileModificationTime);
}

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void notRecovery_data();
    void notRecovery();
    void missingFieldsKeepInitialValues();
    void handWritten_data();
    void handWritten();
    void recoveryFile_data();
    void recoveryFile();

    void orphans_data();
    void orphans();
    void keptAside();
    void unusableFolder();
};

// Every value comes back exactly, whatever a settings file could not hold.
void TestRecovery::roundTrip_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addRow("line breaks in a text") << u"arasuji"_s << u"一\r\n二\r\n\r\n"_s;
    QTest::addRow("CR and LF alone in a single-line field") << u"sinario_name"_s << u"a\rb\nc"_s;
    QTest::addRow("outside code page 932") << u"gaiyo"_s << u"😀 \u2603 \U00020B9F 髙"_s;
    // A low surrogate before a high one, so neither has a partner. Text like this does not survive
    // a conversion to UTF-8, which replaces such units.
    QTest::addRow("lone surrogates") << u"biko"_s << QString(QChar(0xDC00)) + QChar(0xD800);
    // Holds a typed backslash followed by the letter r as well as a real CR; the two must not be
    // mixed up on the way back.
    QTest::addRow("backslashes next to escapes") << u"kanren"_s << u"\\r\\n\\\\\r\\"_s;
    QTest::addRow("an equals sign and a TAB") << u"download_url"_s << u"a=b\tc="_s;
    QTest::addRow("an empty choice") << u"se"_s << QString();
    // The _s literal knows its length, so the NUL does not end it: the value has three characters.
    QTest::addRow("a BOM and NUL") << u"version"_s << QString(u"\uFEFF\0x"_s);
    QTest::addRow("a very long value") << u"arasuji"_s << QString(2'000'000, u'長');
    QTest::addRow("the path") << u"path"_s << u"C:\\My Documents\\a b.snr"_s;
    // The first line would pass for the heading of this very field. Taken as one, it would vanish
    // from the value or start another.
    QTest::addRow("lines that look like headings")
        << u"biko"_s << u"【備考】biko\r\n\\【概要】gaiyo\r\n 【x】sinario_name"_s;
    // An empty line also stands between a value and the next heading, so the value's own empty
    // lines must be told from that one.
    QTest::addRow("empty lines at both ends") << u"gaiyo"_s << u"\r\n\r\n中\r\n\r\n"_s;
    QTest::addRow("a backslash at the end of a line") << u"arasuji"_s << u"a\\\r\nb\\"_s;
}

void TestRecovery::roundTrip() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    // The time has 250 milliseconds, so a format that keeps whole seconds only would fail the
    // comparison of changed below.
    RecoveredInput input{before(), u"D:\\作者\\x.pxk"_s,
                         QDateTime(QDate(2026, 12, 26), QTime(9, 30, 15, 250), QTimeZone::utc())};
    input.record.setValue(fieldByName(field)->key, value);
    const std::optional<RecoveredInput> back = parseRecovery(recoveryBytes(input));
    QVERIFY(back);
    // The whole record is compared, so a value that spills over into another field is noticed too.
    compareRecord(back->record, input.record, {});
    QCOMPARE(back->record.value(fieldByName(field)->key), value);
    QCOMPARE(back->fileInHand, input.fileInHand);
    QCOMPARE(back->changed, input.changed);
}

void TestRecovery::notRecovery_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("a settings file") << settingsBytes(before());
    // Half a UTF-16 unit is left at the end.
    QTest::addRow("an odd number of bytes") << recoveryBytes({}).chopped(1);
    QTest::addRow("no byte order mark") << recoveryBytes({}).sliced(2);
    // The length is given because the text contains NUL bytes: two bytes of byte order mark and
    // four characters of two bytes make 10.
    QTest::addRow("another header") << QByteArray("\xFF\xFEn\0o\0\r\0\n\0", 10);
}

void TestRecovery::notRecovery() {
    QFETCH(QByteArray, bytes);
    QVERIFY(!parseRecovery(bytes));
}

void TestRecovery::missingFieldsKeepInitialValues() {
    // A first-version text with one known field, one unknown name and no time. The unknown line
    // must be passed over without making the whole text invalid.
    const QString text = u"\uFEFFnuberan-writer recovery 1\r\nsinario_name=霧島\r\nunknown=x\r\n"_s;
    const std::optional<RecoveredInput> back = parseRecovery(utf16(text));
    QVERIFY(back);
    // Apart from sinario_name, the fields must equal those of a fresh record.
    compareRecord(back->record, MemoryRecord(), {{u"sinario_name"_s, u"霧島"_s}});
    QVERIFY(!back->changed.isValid());
}

// What an author may leave after editing a kept-aside file in Notepad, and the first
// version's lines: each field as it stands, nothing else lost.
void TestRecovery::handWritten_data() {
    QTest::addColumn<QString>("text"); // after the byte order mark
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // The header and a line of prose, which must be skipped up to the first heading.
    const QString v2 =
        u"ぬべらんライター　入力内容の控え（nuberan-writer recovery 2）\r\n説明\r\n"_s;
    // The next heading ends the value here, and the line break before it does not become part of
    // the value.
    QTest::addRow("a value without its empty line")
        << v2 + u"【シナリオ名】sinario_name\r\n霧島\r\n【作者名】sakusya_name\r\n"_s
        << u"sinario_name"_s << u"霧島"_s;
    QTest::addRow("the last value without a line break")
        << v2 + u"【備考】biko\r\n一\r\n二"_s << u"biko"_s << u"一\r\n二"_s;
    // The field is found by the name after the brackets, whatever the caption inside them says.
    QTest::addRow("a heading whose caption was changed")
        << v2 + u"【名前】sinario_name\r\n霧島\r\n\r\n"_s << u"sinario_name"_s << u"霧島"_s;
    // No field is called memo, so the line stays in the value instead of being dropped.
    QTest::addRow("an unknown heading is part of the value")
        << v2 + u"【備考】biko\r\n【メモ】memo\r\n\r\n"_s << u"biko"_s << u"【メモ】memo"_s;
    QTest::addRow("a backslash at the end of a line")
        << v2 + u"【備考】biko\r\nC:\\\r\n\r\n"_s << u"biko"_s << u"C:\\"_s;
    QTest::addRow("an escape never written")
        << v2 + u"【備考】biko\r\n\\t\\\\\r\n\r\n"_s << u"biko"_s << u"\\t\\"_s;
    QTest::addRow("first version: a backslash at the end of a line")
        << u"nuberan-writer recovery 1\r\nbiko=C:\\\r\nkanren=x\r\n"_s << u"biko"_s << u"C:\\"_s;
    QTest::addRow("first version: escapes")
        << u"nuberan-writer recovery 1\r\ngaiyo=一\\r\\n二\\\\\\n\r\n"_s << u"gaiyo"_s
        << u"一\r\n二\\\n"_s;
}

void TestRecovery::handWritten() {
    QFETCH(QString, text);
    QFETCH(QString, field);
    QFETCH(QString, value);
    const std::optional<RecoveredInput> back = parseRecovery(utf16(QChar(0xFEFF) + text));
    QVERIFY(back);
    QCOMPARE(back->record.value(fieldByName(field)->key), value);
}

// Whatever its name, a recovery file is told from any other by its first bytes.
void TestRecovery::recoveryFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("isRecovery");
    RecoveredInput input{before(), u"x.pxk"_s, QDateTime::currentDateTimeUtc()};
    QTest::addRow("a kept-aside file") << recoveryBytes(input) << true;
    QTest::addRow("the first version")
        << utf16(u"\uFEFFnuberan-writer recovery 1\r\nsinario_name=x\r\n"_s) << true;
    QTest::addRow("a settings file") << settingsBytes(before()) << false;
    QTest::addRow("a scenario") << QByteArray("Title:x\r\n") << false;
    // Twenty bytes are the byte order mark and nine characters, less than the whole header.
    QTest::addRow("the header alone, cut") << recoveryBytes(input).first(20) << false;
    QTest::addRow("empty") << QByteArray() << false;
}

void TestRecovery::recoveryFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, isRecovery);
    QTemporaryDir dir;
    // The name of a kept-aside file is used for every row, so only the content can make the
    // difference.
    const QString path = QDir(dir.path()).filePath(u"not-restored-2026-12-24-2105.txt"_s);
    QVERIFY(writeBytes(path, bytes));
    QCOMPARE(isRecoveryFile(path), isRecovery);
    const std::optional<RecoveredInput> read = readRecoveryFile(path);
    // Both functions must agree, or a file recognised as a recovery file could then fail to be
    // read.
    QCOMPARE(read.has_value(), isRecovery);
    if (read)
        QCOMPARE(read->record, parseRecovery(bytes)->record);
}

// A file is offered only when no running window holds its lock, however old the lock. A
// lock naming a running process of the test's name is that process's only if it started
// before the lock was written and, for this very process, while it holds the lock: a
// restart under Wine or in a PID namespace gets the id that the killed window wrote.
void TestRecovery::orphans_data() {
    // The word in the first column selects the branch of orphans() that sets up the lock.
    QTest::addColumn<QString>("lock");
    QTest::addColumn<bool>("offered");
    QTest::addRow("no lock beside it") << u"none"_s << true;
    QTest::addRow("the lock of a process that ended") << u"dead"_s << true;
    QTest::addRow("a lock naming this process, which does not hold it") << u"own"_s << true;
    QTest::addRow("a running window's lock in this process") << u"folder"_s << false;
    QTest::addRow("a running window's lock in this process, an hour old")
        << u"folder-old"_s << false;
    // Removed from under its owner, a lock held open would be taken twice.
    QTest::addRow("a lock this process holds open outside the folder") << u"open"_s << false;
    QTest::addRow("a running window's lock in another process") << u"sibling"_s << false;
    QTest::addRow("a lock older than the running process it names") << u"sibling-later"_s << true;
}

void TestRecovery::orphans() {
    QFETCH(QString, lock);
    QFETCH(bool, offered);
    QTemporaryDir dir;
    const QDir folder(dir.path());
    // Pairs with window-other.recovery by its base name.
    const QString lockPath = folder.filePath(u"window-other.lock"_s);
    RecoveredInput left{before(), QString(), QDateTime::currentDateTimeUtc()};
    // Creating the object takes no lock; only the "open" row does. It is declared out here, like
    // the two below, so that what it holds lasts until the end of the test, and after dir, so that
    // it is released before the folder is deleted.
    QLockFile heldOpen(lockPath);
    std::optional<RecoveryFolder> running;
    std::optional<Sibling> sibling;
    if (lock.startsWith(u"folder"_s)) {
        // That window's own file and lock, and no other.
        running.emplace(dir.path());
        QVERIFY(running->open());
        QVERIFY(running->write(left));
        const QStringList locks = folder.entryList({u"*.lock"_s}, QDir::Files);
        QCOMPARE(locks.size(), 1);
        // The age of a lock alone must not make it count as abandoned.
        if (lock == u"folder-old" &&
            !setModified(folder.filePath(locks[0]), QDateTime::currentDateTime().addSecs(-3600)))
            QSKIP("a lock held open cannot be touched here (Windows)");
    } else {
        QVERIFY(writeBytes(folder.filePath(u"window-other.recovery"_s), recoveryBytes(left)));
    }
    if (lock == u"dead") {
        // A process number no system hands out.
        QVERIFY(writeBytes(lockPath, "2147483000\nnuberan-writer\n\n"));
    } else if (lock == u"own") {
        // The copy names this process, but no QLockFile object here holds it, as after a restart
        // that was given the killed window's process id.
        const QByteArray mine =
            lockNaming(folder.filePath(u"mine.lock"_s), QCoreApplication::applicationPid());
        QVERIFY(!mine.isEmpty());
        QVERIFY(writeBytes(lockPath, mine));
    } else if (lock == u"open") {
        QVERIFY(heldOpen.tryLock(0));
    } else if (lock.startsWith(u"sibling"_s)) {
        sibling.emplace();
        QVERIFY(sibling->pid() > 0);
        const QByteArray its = lockNaming(folder.filePath(u"mine.lock"_s), sibling->pid());
        QVERIFY(!its.isEmpty());
        QVERIFY(writeBytes(lockPath, its)); // after the sibling started
        if (lock == u"sibling-later") {
            // Without a start time the lock cannot be told from one that the sibling wrote itself.
            if (!platform::processStartTime(sibling->pid()))
                QSKIP("this system does not tell when a process started");
            // An hour ago the sibling was not running yet, so the lock must come from an earlier
            // process with the same id.
            QVERIFY(setModified(lockPath, QDateTime::currentDateTime().addSecs(-3600)));
        }
    }
    // A window that ended before it kept anything left only its lock.
    QVERIFY(writeBytes(folder.filePath(u"window-empty.lock"_s), "2147483000\nx\n\n"));

    RecoveryFolder mine(dir.path());
    QVERIFY(mine.open());
    std::vector<RecoveryFolder::Orphan> orphans = mine.takeOrphans();
    QCOMPARE(orphans.size(), offered ? 1u : 0u);
    // A lock without a recovery file beside it is cleared away in each row, also where nothing is
    // offered.
    QVERIFY(!folder.exists(u"window-empty.lock"_s));
    if (!offered)
        return;
    QVERIFY(orphans[0].input);
    compareRecord(orphans[0].input->record, left.record, {});
    // Locked meanwhile: another window starting now does not take it too.
    RecoveryFolder another(dir.path());
    QVERIFY(another.open());
    QCOMPARE(another.takeOrphans().size(), 0u);
    // Must remove the recovery file and its lock, hence the pattern below that matches both.
    mine.discard(orphans[0]);
    QCOMPARE(folder.entryList({u"window-other.*"_s}, QDir::Files), QStringList());
}

// Kept aside rather than deleted, each under the date of its last change, none over
// another; the own file goes at close only.
void TestRecovery::keptAside() {
    QTemporaryDir dir;
    const QDir folder(dir.path());
    QVERIFY(writeBytes(folder.filePath(u"not-restored.txt"_s), "an older window's"));
    RecoveryFolder mine(dir.path());
    QVERIFY(mine.open());
    // The expected names below show this wall clock time at UTC+9 without its seconds: 21:05:30
    // gives 2105.
    const QDateTime evening(QDate(2026, 12, 24), QTime(21, 5, 30), QTimeZone(9 * 3600));
    // The names are stored as fileInHand and serve as labels, which show later which input ended
    // up in which file. The second time is 21:05:50, so its file name would collide with the first
    // and gets -2 appended.
    const QList<std::pair<QString, QDateTime>> kept{
        {u"first"_s, evening},
        {u"second"_s, evening.addSecs(20)}, // the same minute
        {u"third"_s, evening.addDays(1)},
        {u"fourth"_s, QDateTime()}, // no time: the file's
    };
    for (const auto& [name, changed] : kept) {
        const RecoveredInput left{before(), name, changed};
        // The same file name is used in each round, so keepAside() must have moved the former one
        // away.
        QVERIFY(writeBytes(folder.filePath(u"window-x.recovery"_s), recoveryBytes(left)));
        if (!changed.isValid()) {
            QFile f(folder.filePath(u"window-x.recovery"_s));
            QVERIFY(f.open(QIODevice::ReadWrite));
            // With no time recorded, the file's own is used: four days before the 24th gives
            // 2026-12-20.
            QVERIFY(f.setFileTime(evening.addDays(-4), QFileDevice::FileModificationTime));
        }
        std::vector<RecoveryFolder::Orphan> orphans = mine.takeOrphans();
        QCOMPARE(orphans.size(), 1u);
        QVERIFY(mine.keepAside(orphans[0]));
    }
    // A file that is missing or cannot be parsed gives an empty label, so the comparison fails
    // instead of an empty optional being read.
    const auto aside = [&](const QString& name) {
        return parseRecovery(readBytes(folder.filePath(name)))
            .value_or(RecoveredInput{})
            .fileInHand;
    };
    QCOMPARE(aside(u"not-restored-2026-12-24-2105.txt"_s), u"first"_s);
    QCOMPARE(aside(u"not-restored-2026-12-24-2105-2.txt"_s), u"second"_s);
    QCOMPARE(aside(u"not-restored-2026-12-25-2105.txt"_s), u"third"_s);
    QCOMPARE(aside(u"not-restored-2026-12-20-2105.txt"_s), u"fourth"_s);
    QCOMPARE(readBytes(folder.filePath(u"not-restored.txt"_s)), QByteArray("an older window's"));
    // Files kept aside are not offered a second time.
    QCOMPARE(mine.takeOrphans().size(), 0u);

    QVERIFY(mine.write({before(), QString(), QDateTime::currentDateTimeUtc()}));
    // One file only: this window's own, with no window-x.recovery left over.
    QCOMPARE(folder.entryList({u"*.recovery"_s}).size(), 1);
    mine.removeOwn();
    QCOMPARE(folder.entryList({u"*.recovery"_s}).size(), 0);
}

void TestRecovery::unusableFolder() {
    QTemporaryDir dir;
    // A plain file stands where the parent folder would have to be, so creating the folder fails
    // whatever rights the user has.
    const QString notFolder = QDir(dir.path()).filePath(u"file"_s);
    QVERIFY(writeBytes(notFolder, "x"));
    RecoveryFolder folder(QDir(notFolder).filePath(u"nuberan-writer"_s));
    const Status opened = folder.open();
    QVERIFY(!opened);
    QVERIFY2(opened.message().contains(QDir::toNativeSeparators(notFolder)),
             qPrintable(opened.message()));
    // After a failed open() the object must still be usable: writing reports a failure and no
    // orphans are found.
    QVERIFY(!folder.write({}));
    QCOMPARE(folder.takeOrphans().size(), 0u);
}

// This main also lets the program run as the sibling process that orphans() starts, so that
// process has the test's own program name, as a second window would.
NUBERAN_TEST_MAIN_WITH_SIBLING(TestRecovery)
#include "tst_recovery.moc"
