// The keeping of the author's input while the window runs, and what a start does with
// the input that windows which ended without closing left behind: over a record in
// memory and a scripted desktop, with the real folder and locks.

#include "core/record.h"
#include "core/recovery.h"
#include "testutil.h"
#include "window/recoverykeeper.h"
#include "windowtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <memory>

using namespace nuberan;
using namespace nuberan::window;
using namespace nuberan::test;
using namespace Qt::StringLiterals;

namespace {

// A leftover: "name@minutes" is a record named `name` last changed `minutes` after a
// fixed hour; "fresh@…" holds nothing a fresh window does not show; "broken" cannot be read.
struct Leftover {
    QString file;
    QByteArray bytes;
    MemoryRecord record;
};

const QDateTime kHour(QDate(2026, 12, 24), QTime(21, 0), QTimeZone(9 * 3600));

Leftover leftover(const QString& shape) {
    if (shape == u"broken")
        return {u"window-broken.recovery"_s, "not a recovery file", {}};
    const QString name = shape.section(u'@', 0, 0);
    const int minutes = shape.section(u'@', 1).toInt();
    MemoryRecord record;
    if (name != u"fresh") {
        record.setValue(txtMain(0), name);
        record.setValue(txtMain(11), name + u"の概要\r\n二行目"_s);
    }
    const RecoveredInput input{record, u"C:\\作者\\"_s + name + u".pxk"_s,
                               kHour.addSecs(60 * minutes)};
    return {u"window-"_s + name + u".recovery"_s, recoveryBytes(input), record};
}

QStringList recoveryFiles(const QDir& folder) {
    return folder.entryList({u"*.recovery"_s}, QDir::Files, QDir::Name);
}

QStringList asideFiles(const QDir& folder) {
    return folder.entryList({u"not-restored-*.txt"_s}, QDir::Files, QDir::Name);
}

// The scenario names held by the files `names` of `folder`.
QStringList namesIn(const QDir& folder, const QStringList& names) {
    QStringList out;
    for (const QString& n : names)
        out.append(parseRecovery(readBytes(folder.filePath(n)))
                       .value_or(RecoveredInput{})
                       .record.value(txtMain(0)));
    out.sort();
    return out;
}

// A window over a record in memory: the keeper, and what it restored.
struct Window {
    ScriptedPlatform platform;
    MemoryRecord record;
    QStringList restored;
    RecoveryKeeper keeper{record, platform, [this](const RecoveredInput& input) {
                              record = input.record;
                              restored.append(input.record.value(txtMain(0)));
                          }};
};

} // namespace

Q_DECLARE_METATYPE(nuberan::window::RestoreAnswer)

class TestRecoveryKeeper : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void offer_data();
    void offer();
    void question_data();
    void question();
    void lockNamingThisProcess();
    void typingWithoutPause();
    void ownFileCannotBeWritten();
    void killedAfterRestoring();
    void unusableFolder();
    void closedNormally();
};

void TestRecoveryKeeper::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
}

// What each leftover becomes: removed, restored, left for the next start or kept aside.
void TestRecoveryKeeper::offer_data() {
    QTest::addColumn<QStringList>("leftovers");
    QTest::addColumn<RestoreAnswer>("answer");
    QTest::addColumn<QStringList>("listed");    // the names in the question, in order
    QTest::addColumn<QString>("restored");      // nothing: none
    QTest::addColumn<QStringList>("remaining"); // the leftovers still offered next time
    QTest::addColumn<QStringList>("aside");     // the names kept aside

    const RestoreAnswer newest{0};
    const RestoreAnswer none{};
    QTest::addRow("a leftover equal to the fresh record removed without a question")
        << QStringList{u"fresh@1"_s} << newest << QStringList() << QString() << QStringList()
        << QStringList();
    QTest::addRow("one leftover, Yes: restored and kept in the window's own file")
        << QStringList{u"霧島@5"_s} << newest << QStringList{u"霧島"_s} << u"霧島"_s
        << QStringList{u"霧島"_s} << QStringList();
    QTest::addRow("one leftover, No: kept aside")
        << QStringList{u"霧島@5"_s} << none << QStringList{u"霧島"_s} << QString() << QStringList()
        << QStringList{u"霧島"_s};
    QTest::addRow("one leftover, No and ask again: left for the next start")
        << QStringList{u"霧島@5"_s} << RestoreAnswer{std::nullopt, true} << QStringList{u"霧島"_s}
        << QString() << QStringList{u"霧島"_s} << QStringList();
    QTest::addRow("two leftovers offered newest first, the newest restored, the other aside")
        << QStringList{u"古い@1"_s, u"新しい@30"_s} << newest << QStringList{u"新しい"_s, u"古い"_s}
        << u"新しい"_s << QStringList{u"新しい"_s} << QStringList{u"古い"_s};
    QTest::addRow("two leftovers, the older restored, the newer asked again")
        << QStringList{u"新しい@30"_s, u"古い@1"_s} << RestoreAnswer{1, true}
        << QStringList{u"新しい"_s, u"古い"_s} << u"古い"_s << QStringList{u"古い"_s, u"新しい"_s}
        << QStringList();
    QTest::addRow("three leftovers, none restored, all kept aside")
        << QStringList{u"一@1"_s, u"二@2"_s, u"三@3"_s} << none
        << QStringList{u"三"_s, u"二"_s, u"一"_s} << QString() << QStringList()
        << QStringList{u"一"_s, u"三"_s, u"二"_s};
    QTest::addRow("an unreadable leftover kept aside without a question")
        << QStringList{u"broken"_s} << newest << QStringList() << QString() << QStringList()
        << QStringList{QString()};
    QTest::addRow("a fresh leftover removed, the other asked")
        << QStringList{u"fresh@9"_s, u"霧島@5"_s} << newest << QStringList{u"霧島"_s} << u"霧島"_s
        << QStringList{u"霧島"_s} << QStringList();
}

void TestRecoveryKeeper::offer() {
    QFETCH(QStringList, leftovers);
    QFETCH(RestoreAnswer, answer);
    QFETCH(QStringList, listed);
    QFETCH(QString, restored);
    QFETCH(QStringList, remaining);
    QFETCH(QStringList, aside);
    QTemporaryDir dir;
    const QDir folder(dir.path());
    for (const QString& shape : std::as_const(leftovers)) {
        const Leftover l = leftover(shape);
        QVERIFY(writeBytes(folder.filePath(l.file), l.bytes));
    }

    Window window;
    window.platform.restoreAnswers.push_back(answer);
    window.keeper.keepIn(dir.path(), std::chrono::seconds(10));
    window.keeper.offer();

    QCOMPARE(window.platform.restoreItems.size(), listed.isEmpty() ? 0 : 1);
    if (!listed.isEmpty()) {
        const QStringList items = window.platform.restoreItems.constFirst();
        QCOMPARE(items.size(), listed.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            QVERIFY2(items[i].startsWith(listed[i]), qPrintable(items[i]));
    }
    QCOMPARE(window.restored, restored.isEmpty() ? QStringList() : QStringList{restored});
    // Restored input lives on in the window's own file, which is a leftover too once the
    // window is gone without closing.
    remaining.sort();
    QCOMPARE(namesIn(folder, recoveryFiles(folder)), remaining);
    QCOMPARE(namesIn(folder, asideFiles(folder)), aside);
    QVERIFY(window.platform.warned.isEmpty());
}

// The question names the page, when it was last changed and how its 概要 begins.
void TestRecoveryKeeper::question_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileInHand");
    QTest::addColumn<QString>("overview");
    QTest::addColumn<QStringList>("shown");
    QTest::addRow("the scenario's name")
        << u"霧島三国志"_s << u"C:\\a\\kirishima.pxk"_s << u"霧の島々の物語。"_s
        << QStringList{u"霧島三国志"_s, u"2026年12月24日 21:05"_s, u"霧の島々の物語。"_s};
    QTest::addRow("no name: the file in hand") << QString() << u"C:\\作者\\信濃.snr"_s << QString()
                                               << QStringList{u"信濃.snr"_s, u"概要：（なし）"_s};
    QTest::addRow("nothing to name it by")
        << u"  "_s << QString() << u"a"_s << QStringList{u"（名前のない入力）"_s};
    QTest::addRow("a long overview: its first words on one line")
        << u"x"_s << QString()
        << u"一二三四五六七八九十\r\n一二三四五六七八九十一二三四五六七八九十終わり"_s
        << QStringList{u"一二三四五六七八九十 一二三四五六七八九十一二三四五六七八九…"_s};
}

void TestRecoveryKeeper::question() {
    QFETCH(QString, name);
    QFETCH(QString, fileInHand);
    QFETCH(QString, overview);
    QFETCH(QStringList, shown);
    RecoveredInput input{{}, fileInHand, kHour.addSecs(300)};
    input.record.setValue(txtMain(0), name);
    input.record.setValue(txtMain(11), overview);
    const QString one = RecoveryKeeper::questionText({input});
    const QString item = RecoveryKeeper::itemText(input);
    for (const QString& s : std::as_const(shown)) {
        QVERIFY2(one.contains(s), qPrintable(one));
        QVERIFY2(item.contains(s), qPrintable(item));
    }
    QVERIFY(one.contains(u"復元してもよろしいですか？"_s));
    const QString several = RecoveryKeeper::questionText({input, input});
    QVERIFY2(several.contains(u"2 件"_s) && several.contains(u"新しい順"_s), qPrintable(several));
}

// A window killed under Wine or in a PID namespace left a lock naming the process id
// that this start got again: its input is offered all the same.
void TestRecoveryKeeper::lockNamingThisProcess() {
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const Leftover left = leftover(u"霧島@5"_s);
    QVERIFY(writeBytes(folder.filePath(left.file), left.bytes));
    const QString lockPath =
        folder.filePath(QString(left.file).replace(u".recovery"_s, u".lock"_s));
    {
        // What QLockFile writes for this very process, left behind as a killed one leaves it.
        QLockFile lock(folder.filePath(u"scratch"_s));
        QVERIFY(lock.tryLock(0));
        QVERIFY(writeBytes(lockPath, readBytes(folder.filePath(u"scratch"_s))));
    }
    Window window;
    window.keeper.keepIn(dir.path(), std::chrono::seconds(10));
    window.keeper.offer();
    QCOMPARE(window.platform.restoreItems.size(), 1);
    QCOMPARE(window.restored, QStringList{u"霧島"_s});
}

// A change every 20 ms for longer than the delay is kept while it goes on, not only
// once the author pauses.
void TestRecoveryKeeper::typingWithoutPause() {
    QTemporaryDir dir;
    Window window;
    window.keeper.keepIn(dir.path(), std::chrono::milliseconds(100));
    window.keeper.offer();
    QElapsedTimer typing;
    typing.start();
    for (int i = 0; typing.elapsed() < 500; ++i) {
        window.record.setValue(txtMain(11), QString(i, u'字'));
        window.keeper.changed(QString());
        QTest::qWait(20);
    }
    const QStringList kept = recoveryFiles(QDir(dir.path()));
    QCOMPARE(kept.size(), 1);
    const std::optional<RecoveredInput> input =
        parseRecovery(readBytes(QDir(dir.path()).filePath(kept[0])));
    QVERIFY(input);
    QVERIFY(!input->record.value(txtMain(11)).isEmpty());
}

// The disk fills while the restored input is being kept: the leftover stays, and the
// failure is told once however often the window tries again.
void TestRecoveryKeeper::ownFileCannotBeWritten() {
    SmallTmpfs tmpfs(256);
    if (!tmpfs.mounted())
        QSKIP("mounting a tmpfs needs root");
    const QDir folder(tmpfs.path());
    const Leftover left = leftover(u"霧島@5"_s);
    QVERIFY(writeBytes(folder.filePath(left.file), left.bytes));

    ScriptedPlatform platform;
    MemoryRecord record;
    RecoveryKeeper keeper(record, platform, [&](const RecoveredInput& input) {
        record = input.record;
        // Whatever room is left goes to another program meanwhile.
        QFile filler(folder.filePath(u"filler"_s));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    });
    keeper.keepIn(tmpfs.path(), std::chrono::milliseconds(10));
    keeper.offer();
    QCOMPARE(record.value(txtMain(0)), u"霧島"_s);
    QVERIFY(folder.exists(left.file));
    QCOMPARE(platform.warned.size(), 1);
    QVERIFY2(platform.warned[0].contains(u"控え"_s), qPrintable(platform.warned[0]));
    record.setValue(txtMain(13), u"備考"_s);
    keeper.changed(QString());
    QTest::qWait(50);
    QCOMPARE(platform.warned.size(), 1);
}

// Two leftovers, one restored, the other asked again; the restoring window is killed
// too: the next start offers both, the restored one from the window's own file.
void TestRecoveryKeeper::killedAfterRestoring() {
    QTemporaryDir dir;
    const QDir folder(dir.path());
    for (const QString& shape : {u"古い@1"_s, u"新しい@30"_s}) {
        const Leftover l = leftover(shape);
        QVERIFY(writeBytes(folder.filePath(l.file), l.bytes));
    }
    {
        auto first = std::make_unique<Window>();
        first->platform.restoreAnswers.push_back({0, true});
        first->keeper.keepIn(dir.path(), std::chrono::milliseconds(10));
        first->keeper.offer();
        QCOMPARE(first->restored, QStringList{u"新しい"_s});
        first->record.setValue(txtMain(13), u"復元してから書いた"_s);
        first->keeper.changed(QString());
        QTest::qWait(50);
        // Killed: nothing closes, nothing is removed. Its lock goes with the process;
        // here, with the object.
    }
    Window second;
    second.platform.restoreAnswers.push_back({std::nullopt, true});
    second.keeper.keepIn(dir.path(), std::chrono::seconds(10));
    second.keeper.offer();
    QCOMPARE(second.platform.restoreItems.size(), 1);
    const QStringList items = second.platform.restoreItems.constFirst();
    QCOMPARE(items.size(), 2);
    QVERIFY2(items[0].startsWith(u"新しい"_s) && items[1].startsWith(u"古い"_s),
             qPrintable(items.join(u'\n')));
    bool typedAfter = false;
    for (const QString& f : recoveryFiles(folder)) {
        typedAfter |= parseRecovery(readBytes(folder.filePath(f)))
                          .value_or(RecoveredInput{})
                          .record.value(txtMain(13)) == u"復元してから書いた";
    }
    QVERIFY(typedAfter);
}

// A folder that cannot be used is told once, at the start, and nothing else happens.
void TestRecoveryKeeper::unusableFolder() {
    QTemporaryDir dir;
    const QString notFolder = QDir(dir.path()).filePath(u"file"_s);
    QVERIFY(writeBytes(notFolder, "x"));
    Window window;
    window.keeper.keepIn(QDir(notFolder).filePath(u"nuberan-writer"_s),
                         std::chrono::milliseconds(10));
    QVERIFY(!window.keeper.keeping());
    QVERIFY(window.platform.warned.isEmpty());
    window.keeper.offer();
    QCOMPARE(window.platform.warned.size(), 1);
    QVERIFY2(window.platform.warned[0].contains(QDir::toNativeSeparators(notFolder)),
             qPrintable(window.platform.warned[0]));
    window.keeper.changed(QString());
    QTest::qWait(30);
    window.keeper.offer();
    QCOMPARE(window.platform.warned.size(), 1);
}

// A normal close removes the window's own file, and a pending write does not bring it back.
void TestRecoveryKeeper::closedNormally() {
    QTemporaryDir dir;
    Window window;
    window.keeper.keepIn(dir.path(), std::chrono::milliseconds(20));
    window.keeper.offer();
    window.record.setValue(txtMain(0), u"霧島"_s);
    window.keeper.changed(QString());
    QTRY_COMPARE(recoveryFiles(QDir(dir.path())).size(), 1);
    window.record.setValue(txtMain(0), u"霧島三国志"_s);
    window.keeper.changed(QString());
    window.keeper.closedNormally();
    QTest::qWait(60);
    QCOMPARE(recoveryFiles(QDir(dir.path())), QStringList());
}

QTEST_GUILESS_MAIN(TestRecoveryKeeper)
#include "tst_recoverykeeper.moc"
