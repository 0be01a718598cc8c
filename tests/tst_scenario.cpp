#include "core/cp932.h"
#include "core/limits.h"
#include "core/linereader.h"
#include "core/pathcount.h"
#include "core/paths.h"
#include "core/record.h"
#include "core/scenario.h"
#include "core/settings.h"
#include "core/tuning.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace nuberan;
using namespace nuberan::test;
using namespace Qt::StringLiterals;

namespace {

const QDateTime kFileTime(QDate(2009, 3, 7), QTime(12, 0));

// Every way a file is read, which must all give the same: the fast reader and the
// reference, each at the product's tuning and at a small one (reads of 61 bytes, so
// that lines and characters cross their borders, and lines past 100 characters in
// pieces), of the file as written and between two comment lines, so that every
// line has 80 characters or more after it in the buffer and none is the first, as
// most lines of a file: only then does the reader take lines in its fast paths.
struct Reading {
    const char* name;
    Status (*load)(IntroRecord&, const QString&);
    bool smallTuning;
    bool padded;
};
constexpr Reading kReadings[] = {
    {"fast", LoadScenario, false, false},
    {"fast, padded", LoadScenario, false, true},
    {"fast, small reads", LoadScenario, true, false},
    {"fast, small reads, padded", LoadScenario, true, true},
    {"reference", reference::LoadScenario, false, false},
    {"reference, padded", reference::LoadScenario, false, true},
    {"reference, small reads", reference::LoadScenario, true, false},
    {"reference, small reads, padded", reference::LoadScenario, true, true},
};

// A comment line, which changes no result but the number of every line after it.
const QByteArray kPadding = "// " + QByteArray(100, '-');
constexpr int kPaddingLines = 1;

// The reader's tuning for one reading, restored after it. A file of megabytes is read
// in chunks of 4 KiB, not 61 bytes: it crosses borders enough, and a read each 61
// bytes takes minutes under Wine.
class TuningScope {
public:
    TuningScope(bool small, qsizetype fileSize)
        : m_saved(readerTuning()) {
        if (small)
            readerTuning() = ReaderTuning{fileSize > 64 * 1024 ? 4096 : 61, 100};
    }
    ~TuningScope() { readerTuning() = m_saved; }
    TuningScope(const TuningScope&) = delete;
    TuningScope& operator=(const TuningScope&) = delete;

private:
    ReaderTuning m_saved;
};

// What every successful load of a file without keys leaves.
Fields successDefaults(const QString& path) {
    return {
        {u"path"_s, path},
        {u"update"_s, u"2009年3月7日"_s},
        {u"start"_s, u"前B.C.開始B.C."_s},
        {u"daimyo_name"_s, u"大名"_s},
        {u"siro_name"_s, u"城"_s},
        {u"busyo_name"_s, u"武将"_s},
        {u"daimyo_su"_s, u"0"_s},
        {u"siro_su"_s, u"0"_s},
        {u"busyo_su"_s, u"0"_s},
        {u"arasuji"_s, QString()},
        {u"se"_s, u"○"_s},
        {u"fe"_s, u"◎"_s},
        {u"old"_s, u"×"_s},
    };
}

} // namespace

class TestScenario : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void workedExample();
    void lines_data();
    void lines();
    void failures_data();
    void failures();
    void fileNotRead_data();
    void fileNotRead();
    void startDateBounded();
    void invalidBytesDoNotFail();
    void encodingWarnings_data();
    void encodingWarnings();
    void doubtfulFiles_data();
    void doubtfulFiles();
    void updateDate_data();
    void updateDate();
    void updateDateOfFile_data();
    void updateDateOfFile();
    void throughPipe();

private:
    QString writeScenario(const QByteArray& bytes);
    // Writes `bytes` as `reading` wants them and loads them that way into `record`.
    Status load(const Reading& reading, IntroRecord& record, const QByteArray& bytes,
                QString& path);
    QTemporaryDir m_dir;
};

void TestScenario::initTestCase() {
    // The POSIX form, which the Windows C runtime reads as well (it ignores "Asia/Tokyo").
    qputenv("TZ", "JST-9");
    QVERIFY(m_dir.isValid());
}

QString TestScenario::writeScenario(const QByteArray& bytes) {
    const QString path = m_dir.filePath(u"test.snr"_s);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush())
        return QString();
    f.setFileTime(kFileTime, QFileDevice::FileModificationTime);
    return path;
}

Status TestScenario::load(const Reading& reading, IntroRecord& record, const QByteArray& bytes,
                          QString& path) {
    path = writeScenario(reading.padded ? kPadding + "\r\n" + bytes + "\r\n" + kPadding : bytes);
    if (path.isEmpty())
        return Status::failure(u"cannot write the file"_s);
    const TuningScope tuning(reading.smallTuning, bytes.size());
    return reading.load(record, path);
}

void TestScenario::workedExample() {
    QFile source(QStringLiteral(NUBERAN_TEST_DATA "/scenario/example.snr"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    for (const Reading& reading : kReadings) {
        MemoryRecord record = before();
        const MemoryRecord start = before();
        QString path;
        QVERIFY2(load(reading, record, bytes, path).ok(), reading.name);
        Fields expected = successDefaults(path);
        expected.insert({
            {u"sinario_name"_s, u"Sample War"_s},
            {u"start"_s, u"紀元前30年4月"_s},
            {u"kibo"_s, u"Region"_s},
            {u"daimyo_name"_s, u"国主"_s},
            {u"daimyo_su"_s, u"2"_s},
            {u"siro_su"_s, u"1"_s},
            {u"arasuji"_s, u"Two houses, one river.\r\n"_s},
            {u"se"_s, u"◎"_s},
            {u"fe"_s, u"○"_s},
        });
        compareRecord(record, start, expected);
        if (QTest::currentTestFailed())
            QFAIL(reading.name);
    }
}

void TestScenario::lines_data() {
    QTest::addColumn<QString>("text");    // lines joined by CR LF
    QTest::addColumn<Fields>("expected"); // beyond what every load sets
    // The fast paths (NUBERAN_PATH) that the row was written for: the fast reader's
    // readings must take each.
    QTest::addColumn<QStringList>("paths");

    const auto row = [](const char* name, const QString& text, const Fields& expected,
                        const QStringList& paths = {}) {
        QTest::addRow("%s", name) << text << expected << paths;
    };
    row("empty file", QString(), {});
    row("comments and blank lines only", u"// a\r\n   \r\n\t\r\n  // b: SEA,\r\n"_s, {},
        {u"scenario.inside"_s, u"scenario.quick.skip"_s});
    row("B.C. start", u"StartYear:-221\r\nStartMonth:10"_s, {{u"start"_s, u"B.C.221年10月"_s}});
    row("BC prefix anywhere", u"StartYear:-221\r\nStartMonth:10\r\nBC:紀元前"_s,
        {{u"start"_s, u"紀元前221年10月"_s}});
    row("BC keeps its space", u"BC: 前\r\nStartYear:-5"_s, {{u"start"_s, u" 前5年"_s}});
    row("months append", u"StartYear:1600\r\nStartMonth:1\r\nStartMonth:2"_s,
        {{u"start"_s, u"1600年1月2月"_s}});
    row("month without year appends", u"StartMonth:3"_s, {{u"start"_s, u"前B.C.開始B.C.3月"_s}});
    row("only the title is trimmed", u"Title: Sample \r\nZENKOKU: Large\r\nStartYear: 1600"_s,
        {{u"sinario_name"_s, u"Sample"_s}, {u"kibo"_s, u" Large"_s}, {u"start"_s, u" 1600年"_s}});
    row("value cut at separator", u"Title:Part 2: Return"_s, {{u"sinario_name"_s, u"Part 2"_s}});
    row("quotes give no protection", u"Title:\"A, B\""_s, {{u"sinario_name"_s, u"A"_s}});
    row("ideographic space is not trimmed", u"Title:\u3000名\u3000"_s,
        {{u"sinario_name"_s, u"\u3000名\u3000"_s}});
    row("empty unit word", u"DAIMYOUKE:\r\nSHIRO:館\r\nBUSHOU:,x"_s, {{u"siro_name"_s, u"館"_s}});
    row("last key wins", u"ZENKOKU:A\r\nZENKOKU:B\r\nTitle:X\r\nTitle:Y"_s,
        {{u"kibo"_s, u"B"_s}, {u"sinario_name"_s, u"Y"_s}});
    row("version 4", u"ScenarioVer:4"_s, {{u"old"_s, u"◎"_s}});
    row("version 4.0", u"ScenarioVer:4.0"_s, {{u"old"_s, u"◎"_s}});
    row("version empty", u"ScenarioVer:"_s, {{u"old"_s, u"◎"_s}});
    row("version without number", u"ScenarioVer:abc"_s, {{u"old"_s, u"◎"_s}});
    row("version 4.5", u"ScenarioVer:4.5"_s, {{u"old"_s, u"×"_s}});
    row("version 4.01", u"ScenarioVer:4.01"_s, {{u"old"_s, u"×"_s}});
    row("version with spaces", u"ScenarioVer: 1 0"_s, {{u"old"_s, u"×"_s}});
    row("version with comma decimal", u"ScenarioVer:4,5"_s, {{u"old"_s, u"◎"_s}});
    row("last version wins", u"ScenarioVer:5\r\nScenarioVer:3"_s, {{u"old"_s, u"◎"_s}});
    row("terrain word", u"Shiro {\r\nX,SEA,1\r\n}"_s,
        {{u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}, {u"siro_su"_s, u"1"_s}});
    row("terrain inside a word", u"OVERSEA,1"_s, {{u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}});
    row("terrain before colon", u"x:MOUNTAIN:1"_s, {{u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}});
    row("terrain at line start", u"NARROW,1"_s, {{u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}});
    // Once the word is found, the separators after it are not looked at for it.
    row("fields after a terrain word", u"NARROW,a,b,c,"_s + QString(16, u'd') + u"\r\nSEA,a,b,c"_s,
        {{u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}});
    row("key lines after a terrain word",
        u"x,SEA,\r\nZENKOKU:k,b,c\r\nSHIRO:s:t:u:"_s + QString(16, u'v'),
        {{u"kibo"_s, u"k"_s}, {u"siro_name"_s, u"s"_s}, {u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}});
    row("terrain word cut short", u"EA,1\r\nARROW,2\r\n,SEA"_s, {});
    row("terrain in lower case", u"x,sea,1\r\nx,Narrow,2"_s, {});
    row("terrain without comma", u"x,SEA"_s, {});
    row("terrain in a comment", u"// NARROW,"_s, {});
    row("block end indented with TAB", u"Daimyou {\r\na\r\n\t}\r\nb"_s, {{u"daimyo_su"_s, u"1"_s}});
    row("block end with comma", u"Daimyou {\r\na\r\n},x\r\nb"_s, {{u"daimyo_su"_s, u"1"_s}});
    row("block end with spaces does not end", u"Daimyou {\r\na\r\n }\r\n} \r\n}//x\r\nb"_s,
        {{u"daimyo_su"_s, u"5"_s}});
    row("continuation", u"Daimyou {\r\na &+\r\nb&+\"\r\nc&+\t\r\nd\r\ne&+ \r\n}"_s,
        {{u"daimyo_su"_s, u"2"_s}},
        {u"scenario.inside"_s, u"scenario.quick.record"_s, u"scenario.quick.continued"_s});
    row("block openers", u"Daimyou {\r\nDaimyou {\r\nShiro {\r\na\r\n}\r\nShiro {\r\n"_s,
        {{u"daimyo_su"_s, u"3"_s}, {u"siro_su"_s, u"1"_s}});
    row("block never ended", u"Bushou {\r\na\r\nb\r\n// c\r\n\r\nd"_s, {{u"busyo_su"_s, u"3"_s}},
        {u"scenario.inside"_s, u"scenario.quick.record"_s});
    row("title after events ignored",
        u"Title:A\r\nConditionalEvent {\r\nTitle:B\r\n}\r\nTitle:C\r\nTitle"_s,
        {{u"sinario_name"_s, u"A"_s}});
    row("opening collected before keys act", u"Opening {\r\n  Title:X  \r\n\"a\":\tb &+\r\n}"_s,
        {{u"sinario_name"_s, u"X"_s}, {u"arasuji"_s, u"Title,X\r\na,b &+\r\n"_s}});
    row("opening across blocks", u"Opening {\r\none\r\n}\r\nx\r\nOpening {\r\n// c\r\ntwo\r\n}"_s,
        {{u"arasuji"_s, u"one\r\ntwo\r\n"_s}});
    row("keys are exact", u"title:x\r\nDaimyou{\r\na\r\nDaimyou  {\r\nb\r\nTitle：y"_s, {});
    row("key with spaces around", u"  Title  : T \r\n Daimyou { \r\na"_s,
        {{u"sinario_name"_s, u"T"_s}, {u"daimyo_su"_s, u"1"_s}});
    row("lone LF stays inside a line", u"ZENKOKU:a\nb"_s, {{u"kibo"_s, u"a\nb"_s}});
    row("ScenarioVer of 10^309", u"ScenarioVer:1"_s + QString(310, u'0') + u"e-1"_s,
        {{u"old"_s, u"×"_s}});
    row("ScenarioVer of 10^-401", u"ScenarioVer:0."_s + QString(400, u'0') + u"1"_s,
        {{u"old"_s, u"◎"_s}});
    row("many start months append", u"StartYear:1\r\n"_s + u"StartMonth:2\r\n"_s.repeated(3000),
        {{u"start"_s, u"1年"_s + u"2月"_s.repeated(3000)}});
    // The last block of a line overlaps the one before it: a word in either part.
    for (const int length : {17, 20, 31, 33, 47}) {
        const Fields terrain{{u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}};
        QTest::addRow("terrain word ending a line of %d", length)
            << QString(length - 4, u'x') + u"SEA,"_s << terrain
            << QStringList{u"scenario.terrain.block"_s};
        QTest::addRow("terrain word 12 before the end of a line of %d", length)
            << QString(length - 16, u'x') + u"SEA,"_s + QString(12, u'y') << terrain
            << QStringList();
    }
    // Lines are looked at 16 characters at a time until a TAB or a quote goes:
    // the words and separators at each place around those blocks' edges.
    for (const int comma : {3, 14, 15, 16, 17, 31, 32, 33}) {
        const QString pad(comma - 3, u'x');
        const QString tail(40, u'y'); // so that the block after the comma is whole too
        const Fields terrain{{u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}};
        QTest::addRow("terrain word, comma at %d", comma)
            << pad + u"SEA,"_s + tail << terrain << QStringList();
        QTest::addRow("terrain word before a colon at %d", comma)
            << pad + u"SEA:"_s + tail << terrain << QStringList();
        QTest::addRow("terrain near miss, comma at %d", comma)
            << pad + u"xEA,"_s + tail + u",AREA,"_s << Fields{} << QStringList();
        QTest::addRow("terrain word after a quote, comma at %d", comma)
            << u"\""_s + pad + u"SEA,"_s + tail << terrain << QStringList();
        const QString key = u"ZENKOKU"_s + QString(std::max(0, comma - 7), u' ');
        QTest::addRow("key and value separators at %d", comma)
            << key + u":"_s + QString(20, u'v') + u":w,x"_s + tail
            << Fields{{u"kibo"_s, QString(20, u'v')}} << QStringList{u"scenario.process.block"_s};
        QTest::addRow("TAB and quote after a block, key ends at %d", comma)
            << key + u":"_s + QString(17, u'a') + u"\t\"b:c"_s + tail
            << Fields{{u"kibo"_s, QString(17, u'a') + u"b"_s}} << QStringList();
        // The opening's lines go through the pipeline alone, which finds the words.
        QTest::addRow("terrain word in the opening, comma at %d", comma)
            << u"Opening {\r\n"_s + pad + u"SEA,"_s + tail + u"\r\n}"_s
            << Fields{{u"arasuji"_s, pad + u"SEA,"_s + tail + u"\r\n"_s},
                      {u"se"_s, u"◎"_s},
                      {u"fe"_s, u"○"_s}}
            << QStringList{u"scenario.process.block"_s};
        QTest::addRow("terrain word after a TAB in the opening, colon at %d", comma)
            << u"Opening {\r\n\t"_s + pad + u"SEA:"_s + tail + u"\r\n}"_s
            << Fields{{u"arasuji"_s, pad + u"SEA,"_s + tail + u"\r\n"_s},
                      {u"se"_s, u"◎"_s},
                      {u"fe"_s, u"○"_s}}
            << QStringList();
        QTest::addRow("terrain near miss in the opening, comma at %d", comma)
            << u"Opening {\r\n\t"_s + pad + u"xEA,"_s + tail + u",ARE\"A,\r\n}"_s
            << Fields{{u"arasuji"_s, pad + u"xEA,"_s + tail + u",AREA,\r\n"_s}} << QStringList();
        QTest::addRow("colons in the opening, one at %d", comma)
            << u"Opening {\r\n"_s + pad + u"abc:"_s + tail + u":z\r\n}"_s
            << Fields{{u"arasuji"_s, pad + u"abc,"_s + tail + u",z\r\n"_s}} << QStringList();
    }
    // Record lines are told from their raw text, before TABs and quotes go: what
    // those hide or join must count as in the processed line.
    row("terrain word joined across TABs and quotes", u"Shiro {\r\n\tX,S\"E\tA\",1\r\n}"_s,
        {{u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}, {u"siro_su"_s, u"1"_s}});
    for (const int pad : {0, 9, 15, 16, 17, 40}) {
        QTest::addRow("terrain word joined across a quote after %d", pad)
            << u"Shiro {\r\n\t"_s + QString(pad, u'x') + u",MOUNTA\"IN\":1,y\r\n}"_s
            << Fields{{u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}, {u"siro_su"_s, u"1"_s}}
            << QStringList();
        QTest::addRow("terrain near miss behind a quote after %d", pad)
            << u"Shiro {\r\n\t"_s + QString(pad, u'x') + u",PLAIN\",SEA\t\"A,1\r\n}"_s
            << Fields{{u"siro_su"_s, u"1"_s}} << QStringList();
    }
    row("comment behind TABs and quotes", u"Daimyou {\r\n\t\"/\t/x\r\n/ /y\r\n \t//z\r\n}"_s,
        {{u"daimyo_su"_s, u"1"_s}});
    row("a slash alone is no comment", u"Daimyou {\r\n/\r\n\t/\"\r\n /\t\r\n}"_s,
        {{u"daimyo_su"_s, u"3"_s}}, {u"scenario.quick.record"_s});
    row("blank record lines", u"Daimyou {\r\n\t\"\r\n \t \r\na\r\n\"\"\r\n}"_s,
        {{u"daimyo_su"_s, u"1"_s}});
    row("continuation split by quotes", u"Daimyou {\r\na&\"+\r\nb&\t+\t\r\nc+\r\n+\r\n&\r\n}"_s,
        {{u"daimyo_su"_s, u"3"_s}});
    // A long key line is processed only as far as its value: what lies beyond. Past
    // 64 Ki characters the rest is read in pieces of a chunk (64 KiB) each.
    for (const int length : {1, 5000, 70000, 200000}) {
        const QString more(length, u'y');
        QTest::addRow("terrain word after a key's value, %d more", length)
            << u"ZENKOKU:k,x,"_s + more + u",SE\"A,1"_s
            << Fields{{u"kibo"_s, u"k"_s}, {u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}} << QStringList();
        QTest::addRow("block end with more fields, %d more", length)
            << u"Daimyou {\r\na\r\n},x,"_s + more + u",MOUNTAIN:\r\nb"_s
            << Fields{{u"daimyo_su"_s, u"1"_s}, {u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}}
            << QStringList();
        QTest::addRow("key lines continued after their value, %d more", length)
            << u"Daimyou {\r\nDaimyou {:x,"_s + more + u" &\"+\t\r\nDaimyou {,x,"_s + more +
                   u" &+ \r\n}"_s
            << Fields{{u"daimyo_su"_s, u"1"_s}} << QStringList();
        QTest::addRow("key value before a long rest, %d more", length)
            << u"\tTitle:\"A\tB\":"_s + more + u"\t\"z"_s << Fields{{u"sinario_name"_s, u"AB"_s}}
            << QStringList();
    }
    // What a long line's pieces hold, at the borders of the chunks they come in.
    const Fields terrain{{u"kibo"_s, u"k"_s}, {u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}};
    const QString key = u"ZENKOKU:k,x,"_s;
    for (const int comma : {131068, 131070, 131071, 131072, 131073, 131074, 196608}) {
        QTest::addRow("long line, terrain word with its comma at byte %d", comma)
            << key + QString(comma - key.size() - 3, u'y') + u"SEA,1\r\nTitle:t"_s
            << Fields{{u"kibo"_s, u"k"_s},
                      {u"se"_s, u"◎"_s},
                      {u"fe"_s, u"○"_s},
                      {u"sinario_name"_s, u"t"_s}}
            << QStringList();
        const QString block = u"Daimyou {\r\n"_s;
        const qsizetype filler = comma - block.size() - 4 - 1;
        QTest::addRow("long record ending in &+ at byte %d", comma)
            << block + u"a,b,"_s + QString(filler, u'y') + u"&+\r\nc\r\n}"_s
            << Fields{{u"daimyo_su"_s, u"1"_s}} << QStringList{u"scenario.quick.continued"_s};
        QTest::addRow("long record ending in & at byte %d", comma)
            << block + u"a,b,"_s + QString(filler, u'y') + u"+&\r\nc\r\n}"_s
            << Fields{{u"daimyo_su"_s, u"2"_s}} << QStringList{u"scenario.quick.record"_s};
        QTest::addRow("long line, a double-byte character at byte %d", comma)
            << key + QString(comma - key.size(), u'y') + u"あ,MOUNTAIN"_s
            << Fields{{u"kibo"_s, u"k"_s}} << QStringList();
    }
    row("long line, terrain word across quotes longer than a chunk",
        key + QString(1000, u'y') + u"N"_s + QString(200000, u'"') + u"ARROW\t,1"_s, terrain,
        {u"scenario.long.pieces"_s});
    row("long line, terrain word whose start is in the line's start",
        key + QString(70000, u'y') + u"MOUNT\t"_s + QString(70000, u'\t') + u"AIN:"_s, terrain);
    row("long line, terrain word in an early piece",
        key + QString(200, u'y') + u"SEA,"_s + QString(200000, u'y') + u"\r\nTitle:t"_s,
        {{u"kibo"_s, u"k"_s}, {u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}, {u"sinario_name"_s, u"t"_s}},
        {u"scenario.long.pieces"_s});
    row("long line, no terrain word across quotes",
        key + u"SE"_s + QString(200000, u'"') + u"xA,"_s, {{u"kibo"_s, u"k"_s}});
    row("long value", u"ZENKOKU:"_s + QString(200000, u'v') + u",x,SEA,"_s,
        {{u"kibo"_s, QString(200000, u'v')}, {u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}}, {});
    row("key after a long run of spaces", QString(100000, u' ') + u"ZENKOKU:k,x"_s,
        {{u"kibo"_s, u"k"_s}});
    row("long line in the opening", u"Opening {\r\n"_s + QString(100000, u'o') + u",SEA,\r\n}"_s,
        {{u"arasuji"_s, QString(100000, u'o') + u",SEA,\r\n"_s},
         {u"se"_s, u"◎"_s},
         {u"fe"_s, u"○"_s}});
    // Past 4 MiB the opening is given room from the file's size at once; CR line ends
    // become CR LF, so this one outgrows it and grows on.
    row("opening of a large file outgrowing its room",
        u"Opening {\r"_s + u"ab\r"_s.repeated(1'500'000) + u"  x:y\r}\rOpening {\rcd\r}"_s,
        {{u"arasuji"_s, u"ab\r\n"_s.repeated(1'500'000) + u"x,y\r\ncd\r\n"_s}},
    // The room is made only where untouched memory costs nothing (Linux).
#if defined(Q_OS_LINUX)
        {u"scenario.opening.room"_s});
#else
        {});
#endif
    row("keys behind TABs and quotes", u"\tZENKOKU:k\r\n\"Title\":t\r\nDaimyou {\r\n\t}\r\na"_s,
        {{u"kibo"_s, u"k"_s}, {u"sinario_name"_s, u"t"_s}});
    row("Shift_JIS text", u"Title:天下統一～戦国①\r\nDAIMYOUKE:髙家"_s,
        {{u"sinario_name"_s, u"天下統一～戦国①"_s}, {u"daimyo_name"_s, u"髙家"_s}});
    // Short key lines are read from their raw text while the line reader runs on.
    row("short key lines", u"DAIMYOUKE:国主\r\nSHIRO:砦\r\nBUSHOU:家臣\r\nStartMonth:1"_s,
        {{u"daimyo_name"_s, u"国主"_s},
         {u"siro_name"_s, u"砦"_s},
         {u"busyo_name"_s, u"家臣"_s},
         {u"start"_s, u"前B.C.開始B.C.1月"_s}},
        {u"scenario.quick.key"_s});
    row("short key lines count in blocks",
        u"Shiro {\r\nSHIRO:館\r\nZENKOKU,k\r\nShiro\r\nTitle:t\r\nx\r\n}"_s,
        {{u"siro_name"_s, u"館"_s},
         {u"kibo"_s, u"k"_s},
         {u"sinario_name"_s, u"t"_s},
         {u"siro_su"_s, u"5"_s}},
        {u"scenario.quick.key"_s});
    row("short key lines with TABs and quotes",
        u"ZENKOKU:\"k\"\r\n\tSHIRO:館\r\nBUSHOU\t:x\"y\r\nBC\":\"前"_s,
        {{u"kibo"_s, u"k"_s},
         {u"siro_name"_s, u"館"_s},
         {u"busyo_name"_s, u"xy"_s},
         {u"start"_s, u"前前開始前"_s}});
    row("one and two blanks before the first character",
        u"Daimyou {\r\n \"a\r\n\t\t}\r\n\"\"ZENKOKU:k\r\n\t SHIRO:館\r\n  b\r\n}"_s,
        {{u"daimyo_su"_s, u"1"_s}, {u"kibo"_s, u"k"_s}, {u"siro_name"_s, u"館"_s}});
    row("short key lines with spaces", u" ZENKOKU :k \r\nSHIRO :館\r\n  BUSHOU: x"_s,
        {{u"kibo"_s, u"k "_s}, {u"siro_name"_s, u"館"_s}, {u"busyo_name"_s, u" x"_s}},
        {u"scenario.quick.key"_s});
    row("short key lines with more fields", u"ZENKOKU:a:b\r\nSHIRO:,c\r\nBUSHOU:d,e:f"_s,
        {{u"kibo"_s, u"a"_s}, {u"siro_name"_s, u"城"_s}, {u"busyo_name"_s, u"d"_s}},
        {u"scenario.quick.key"_s});
    row("short near misses of keys",
        u"ZxNKOKU:a\r\nDAIMYxUKE:b\r\nZENKOKUU:c\r\nBx:d\r\nSHIRo:e\r\nTitle"_s
        u"x:f\r\nDaimyou}{:g\r\nStartYea:h"_s,
        {});
    row("short key line continued", u"Daimyou {\r\nZENKOKU:a&+\r\nb\r\nSHIRO:&+\r\n}"_s,
        {{u"kibo"_s, u"a&+"_s}, {u"siro_name"_s, u"&+"_s}, {u"daimyo_su"_s, u"1"_s}},
        {u"scenario.quick.key"_s});
    row("terrain word in a short key line", u"SHIRO:SEA,1"_s,
        {{u"siro_name"_s, u"SEA"_s}, {u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}},
        {u"scenario.quick.key"_s});
    row("terrain word as a short key", u"Shiro {\r\nSEA,1\r\nBUSHOU:x\r\n}"_s,
        {{u"busyo_name"_s, u"x"_s}, {u"siro_su"_s, u"2"_s}, {u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}});
    row("terrain near miss in a short key line", u"BUSHOU:xSEx,y\r\nZENKOKU:NARROx,"_s,
        {{u"busyo_name"_s, u"xSEx"_s}, {u"kibo"_s, u"NARROx"_s}});
    // Short key lines without blanks are told by their length and first letter and
    // compared in 16 characters as bytes, and their values kept apart from the others.
    row("short key lines with characters whose low byte is ASCII",
        u"DAIMYOUKE:本夢\r\nSHIRO:診倉匠\r\nSH光RO:x\r\nBUSHOU:匠"_s,
        {{u"daimyo_name"_s, u"本夢"_s}, {u"siro_name"_s, u"診倉匠"_s}, {u"busyo_name"_s, u"匠"_s}});
    {
        QString misses;
        for (const QString& name :
             {u"Title"_s, u"StartYear"_s, u"StartMonth"_s, u"ZENKOKU"_s, u"DAIMYOUKE"_s, u"SHIRO"_s,
              u"BUSHOU"_s, u"BC"_s, u"ScenarioVer"_s}) {
            const QString rest = name.mid(1);
            const QString otherCase = rest.toLower() != rest ? rest.toLower() : rest.toUpper();
            misses += name.chopped(1) + u"x:a\r\n"_s + name + u"x:b\r\n"_s + name.chopped(1) +
                      u":c\r\n"_s + name.first(1) + otherCase + u":d\r\n"_s;
            // Eight letters shorter: at the same place, its letters the key's first.
            if (name.size() > 8)
                misses += name.first(name.size() - 8) + u":e\r\n"_s;
        }
        row("near misses of each name with its length or first letter", misses, {});
    }
    row("last key wins across short and other lines",
        u"ZENKOKU:a\r\n ZENKOKU: b\r\nZENKOKU:c\r\nTitle:t\r\n\tTitle:\"u\"\r\nSHIRO:\"s\"\r\nSHIRO:v"_s,
        {{u"kibo"_s, u"c"_s}, {u"sinario_name"_s, u"u"_s}, {u"siro_name"_s, u"v"_s}});
    row("months appended from short and other lines",
        u"\tStartMonth:\"9\"\r\nStartMonth:1\r\n StartMonth: 3"_s,
        {{u"start"_s, u"前B.C.開始B.C.9月1月 3月"_s}});
    row("start set anew by short and other lines",
        u"StartYear:2\r\n\"StartYear\":5\r\nStartMonth:6\r\nStartYear:1\r\n StartMonth:2 "_s,
        {{u"start"_s, u"1年2 月"_s}});
    row("more fields in short key lines once a terrain word is found",
        u"Shiro {\r\nX,SEA,1\r\n}\r\nSHIRO:a,b\r\nBUSHOU:c:SEA,d"_s,
        {{u"siro_name"_s, u"a"_s},
         {u"busyo_name"_s, u"c"_s},
         {u"siro_su"_s, u"1"_s},
         {u"se"_s, u"◎"_s},
         {u"fe"_s, u"○"_s}});
    for (const int length : {14, 15, 16, 17, 18}) {
        const QString value(length - 8, u'v');
        QTest::addRow("key line of %d characters", length)
            << u"ZENKOKU:"_s + value + u"\r\nDaimyou {\r\nSHIRO:"_s + value + u"ab\r\n}"_s
            << Fields{{u"kibo"_s, value},
                      {u"siro_name"_s, value + u"ab"_s},
                      {u"daimyo_su"_s, u"1"_s}}
            << QStringList();
        // The value ends at the next separator, wherever the line ends.
        QTest::addRow("key line of %d characters with more fields", length + 2)
            << u"ZENKOKU:"_s + value + u",x"_s << Fields{{u"kibo"_s, value}} << QStringList();
        QTest::addRow("key line of %d characters ending in its separator", length)
            << u"ZENKOKU:"_s + value.chopped(1) + u":"_s << Fields{{u"kibo"_s, value.chopped(1)}}
            << QStringList();
    }
    // Records read in pieces (lines past 100 characters at the small tuning) whose CR
    // falls a few bytes before a read border (every 61 bytes there), then more records.
    for (const int before : {1, 2, 3, 5, 8}) {
        const QString record = u"x,y,"_s + QString(233 - before - 4, u'z');
        QTest::addRow("record in pieces ending %d before a read border", before)
            << u"Daimyou {\r\n"_s + record + u"\r\n"_s + u"b\r\n"_s.repeated(30) + u"}"_s
            << Fields{{u"daimyo_su"_s, u"31"_s}} << QStringList();
    }
    // "MOUNTAIN," with its comma first in a piece of a long line: the word lies wholly
    // in the piece before.
    for (const int comma : {183, 244, 305}) {
        QTest::addRow("MOUNTAIN, across a piece border, comma at %d", comma)
            << u"Shiro {\r\nx,y,"_s + QString(comma - 21, u'z') + u"MOUNTAIN,1"_s +
                   QString(150, u'w') + u"\r\n}"_s
            << Fields{{u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}, {u"siro_su"_s, u"1"_s}}
            << QStringList();
    }
    {
        // A start whose "-"s the BC value turns into exactly the growth allowed.
        const qsizetype dashes = 4096;
        const QString bc(kMaxGrowth / dashes + 1, u'A');
        QTest::addRow("start grown by exactly the limit")
            << u"BC,"_s + bc + u"\r\nStartYear,"_s + QString(dashes, u'-')
            << Fields{{u"start"_s, bc.repeated(dashes) + u"年"_s}} << QStringList();
    }
    row("block opener with a value", u"Daimyou {,x\r\na\r\n}"_s, {{u"daimyo_su"_s, u"1"_s}});
    // Around the end of the reader's first chunk of 64 KiB, at each place.
    for (const int before : {1, 2, 3, 8, 12, 15, 16, 17, 18, 30}) {
        QString text = u"// "_s + QString(64 * 1024 - before - 5, u'x') + u"\r\nDaimyou {\r\n"_s;
        QString start = u"前B.C.開始B.C."_s;
        for (int i = 1; i <= 6; ++i) {
            text += u"ZENKOKU:a%1\r\nStartMonth:%1\r\n1,a\r\n"_s.arg(i);
            start += u"%1月"_s.arg(i);
        }
        QTest::addRow("short lines %d before the end of a chunk", before)
            << text + u"}"_s
            << Fields{{u"kibo"_s, u"a6"_s}, {u"start"_s, start}, {u"daimyo_su"_s, u"18"_s}}
            << QStringList{u"scenario.quick.skip"_s};
    }
}

void TestScenario::lines() {
    QFETCH(QString, text);
    QFETCH(Fields, expected);
    QFETCH(QStringList, paths);
    const QByteArray bytes = cp932::encode(text, cp932::Unmappable::question).bytes;
    pathcount::reset();
    for (const Reading& reading : kReadings) {
        MemoryRecord record = before();
        const MemoryRecord start = before();
        QString path;
        const Status status = load(reading, record, bytes, path);
        QVERIFY2(status.ok(),
                 qPrintable(QString::fromLatin1(reading.name) + u": "_s + status.message()));
        Fields all = successDefaults(path);
        all.insert(expected);
        compareRecord(record, start, all);
        if (QTest::currentTestFailed())
            QFAIL(reading.name);
        // A row that sets nothing but what a terrain word does reads no key: only
        // that is said, and of no other row anything (lone LFs have rows of their own).
        const bool keyless = std::all_of(expected.keyBegin(), expected.keyEnd(),
                                         [](const QString& k) { return k == u"se" || k == u"fe"; });
        const QStringList due =
            keyless ? QStringList{detail::notScenario(path, {})} : QStringList();
        if (!text.contains(u'\n'))
            QVERIFY2(status.warnings() == due,
                     qPrintable(QString::fromLatin1(reading.name) + u": "_s +
                                status.warnings().join(u" / "_s)));
    }
    if (paths.isEmpty())
        return;
    if (!pathcount::enabled())
        QSKIP("this build counts no fast paths");
    for (const QString& name : paths)
        QVERIFY2(pathcount::hits(name.toStdString()) > 0, qPrintable(name + u" not taken"_s));
}

void TestScenario::failures_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<Fields>("expected"); // beyond what the preparation sets

    QTest::addRow("BC alone") << u"Title:A\r\nBC"_s << 2 << Fields{{u"sinario_name"_s, u"A"_s}};
    QTest::addRow("title alone") << u"ZENKOKU:k\r\nDaimyou {\r\nx\r\n  Title  "_s << 4
                                 << Fields{{u"kibo"_s, u"k"_s}};
    QTest::addRow("unit word alone")
        << u"DAIMYOUKE:国\r\nSHIRO"_s << 2 << Fields{{u"daimyo_name"_s, u"国"_s}};
    QTest::addRow("start not finished") << u"StartYear:-3\r\nScenarioVer:1\r\nStartMonth"_s << 3
                                        << Fields{{u"start"_s, u"-3年"_s}, {u"old"_s, u"◎"_s}};
}

void TestScenario::failures() {
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(Fields, expected);
    const QByteArray bytes = cp932::encode(text, cp932::Unmappable::question).bytes;
    for (const Reading& reading : kReadings) {
        MemoryRecord record = before();
        const MemoryRecord start = before();
        QString path;
        const Status status = load(reading, record, bytes, path);
        QVERIFY2(!status.ok(), reading.name);
        const int shown = line + (reading.padded ? kPaddingLines : 0);
        QVERIFY2(status.message().contains(u"%1 行目"_s.arg(shown)), qPrintable(status.message()));
        QVERIFY(status.message().contains(QDir::toNativeSeparators(path)));
        // Nothing after the last line ran: counts, synopsis, date and marks keep their old text.
        Fields all{{u"path"_s, path},
                   {u"daimyo_name"_s, QString()},
                   {u"siro_name"_s, QString()},
                   {u"busyo_name"_s, QString()},
                   {u"old"_s, u"×"_s}};
        all.insert(expected);
        compareRecord(record, start, all);
        if (QTest::currentTestFailed())
            QFAIL(reading.name);
    }
}

// A file that cannot be read, from its start: the message names it and says why, and
// no count or mark is guessed.
void TestScenario::fileNotRead_data() {
    QTest::addColumn<QString>("path"); // in the test's folder if relative
    QTest::addColumn<QString>("message");
    QTest::addRow("missing") << u"no such.snr"_s << u"ファイル「%1」が見つかりません。"_s;
#if defined(Q_OS_LINUX)
    // It opens, and every read of it fails, as a failing disk or share can.
    QTest::addRow("reads fail after it opens")
        << u"/proc/self/mem"_s << u"ファイル「%1」の 1 行目付近で読み込みに失敗しました。"_s;
#endif
}

void TestScenario::fileNotRead() {
    QFETCH(QString, path);
    QFETCH(QString, message);
    if (QDir::isRelativePath(path))
        path = m_dir.filePath(path);
    MemoryRecord record = before();
    const MemoryRecord start = before();
    const Status status = LoadScenario(record, path);
    QVERIFY(!status.ok());
    QCOMPARE(status.message(), message.arg(QDir::toNativeSeparators(path)));
    compareRecord(record, start,
                  {{u"path"_s, path},
                   {u"daimyo_name"_s, QString()},
                   {u"siro_name"_s, QString()},
                   {u"busyo_name"_s, QString()},
                   {u"old"_s, u"×"_s}});
}

// "-" under a long BC value would otherwise multiply the file's size by itself.
void TestScenario::startDateBounded() {
    const QString text =
        u"BC,"_s + QString(32700, u'A') + u"\r\nStartYear,"_s + QString(32700, u'-');
    const QString path = writeScenario(text.toLatin1());
    MemoryRecord record = before();
    const MemoryRecord start = before();
    const Status status = LoadScenario(record, path);
    QVERIFY(!status.ok());
    const QString message = status.message();
    QVERIFY2(message.contains(u"開始年月"_s) && message.contains(QDir::toNativeSeparators(path)),
             qPrintable(message));
    QVERIFY2(message.size() < 400, qPrintable(message));
    // The lines were read; only the replacement and what follows it did not run.
    compareRecord(record, start,
                  {{u"path"_s, path},
                   {u"start"_s, QString(32700, u'-') + u"年"_s},
                   {u"update"_s, u"2009年3月7日"_s},
                   {u"daimyo_name"_s, QString()},
                   {u"siro_name"_s, QString()},
                   {u"busyo_name"_s, QString()},
                   {u"daimyo_su"_s, u"0"_s},
                   {u"siro_su"_s, u"0"_s},
                   {u"busyo_su"_s, u"0"_s},
                   {u"arasuji"_s, QString()},
                   {u"se"_s, u"○"_s},
                   {u"fe"_s, u"◎"_s},
                   {u"old"_s, u"×"_s}});
}

void TestScenario::invalidBytesDoNotFail() {
    // A stray lead byte costs one character, not the line or the load.
    const QString path = writeScenario("Title:\x81\x7f"
                                       "A\x82\r\nZENKOKU:\xA0\xFD\r\n");
    MemoryRecord record;
    QVERIFY(LoadScenario(record, path).ok());
    QCOMPARE(record.value(txtMain(0)), u"\uFFFD\u007FA\uFFFD"_s);
    QCOMPARE(record.value(txtMain(3)), u"\uF8F0\uF8F1"_s);
}

// The warnings of what the file's bytes read as, on a success and a failure alike,
// with the line of the first undecodable byte whichever way the reader took it.
void TestScenario::encodingWarnings_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("warning"); // what the one warning says; none when empty

    const QString utf8 = u"UTF-8 で保存されているようです"_s;
    const auto line = [](qsizetype n) {
        return u"」の %1 行目に、シフトJISとして読めない"_s.arg(n);
    };
    const auto lineOf = [](const QByteArray& bytes, const char* bad) {
        return 1 + bytes.first(bytes.indexOf(bad)).count('\r');
    };
    QFile fixture(QStringLiteral(NUBERAN_TEST_DATA "/scenario/saved-as-utf8.snr"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QTest::addRow("UTF-8 with BOM, as Notepad saves it") << fixture.readAll() << true << utf8;
    QTest::addRow("UTF-8 without BOM")
        << u"Title:霧島三国志\r\nZENKOKU:九州\r\n"_s.toUtf8() << true << utf8;
    // What fails explains itself; the warning tells why the file may read wrong.
    QTest::addRow("UTF-8 that fails on line 3")
        << u"Title:霧島三国志\r\nZENKOKU:九州\r\nStartMonth\r\n"_s.toUtf8() << false << utf8;
    QTest::addRow("clean code page 932")
        << QByteArray("Title:\x96\xB8\r\nDaimyou {\r\n1,\xB1\r\n}\r\n") << true << QString();
    // With enough after it that the reader's fast path takes the key line.
    QTest::addRow("undecodable byte in a short key line")
        << QByteArray("Title:a\r\nZENKOKU:\x82!\r\n") + QByteArray("// a comment\r\n").repeated(10)
        << true << line(2);
    QTest::addRow("undecodable byte, then a failure")
        << QByteArray("Title:\x82!\r\nBC\r\n") << false << line(1);
    // The warnings tell of the whole file, however far its lines were read.
    QTest::addRow("a failure, then an undecodable byte past the first read")
        << QByteArray("BC\r\n") + QByteArray("// a comment\r\n").repeated(6000) + "\x82!\r\n"
        << false << line(6002);
    QTest::addRow("a failure, then UTF-8 past the first read")
        << QByteArray("BC\r\n") + QByteArray("// a comment\r\n").repeated(6000) +
               u"// 九州\r\n"_s.toUtf8()
        << false << utf8;

    // The bad byte in the second read of 64 KiB, after lines the reader took in its
    // fast path (each with more than 80 characters after it) or whole.
    constexpr qsizetype kChunk = 64 * 1024;
    QByteArray records("Title:a\r\nDaimyou {\r\n");
    while (records.size() < kChunk + 500)
        records += "1,a\r\n";
    const QByteArray taken = records + "1,\x82!\r\n" + QByteArray("2,b\r\n").repeated(100);
    QTest::addRow("after records taken in the fast path")
        << taken << true << line(lineOf(taken, "\x82!"));
    // A record longer than 64 characters across the read ends a call of the reader
    // that took records before it: they count before the next read is decoded.
    QByteArray across = records.first(kChunk - 200);
    across.truncate(across.lastIndexOf('\n') + 1);
    across += "1," + QByteArray(400, 'a') + "\r\n" + QByteArray("2,b\r\n").repeated(100) +
              "3,\x82!\r\n" + QByteArray("4,c\r\n").repeated(100);
    QTest::addRow("after records taken, a long record across a read")
        << across << true << line(lineOf(across, "\x82!"));
    QByteArray opening("Title:a\r\nOpening {\r\n");
    while (opening.size() < kChunk + 500)
        opening += "a line of the opening\r\n";
    opening += "\x82!\r\n}\r\n";
    QTest::addRow("in the opening") << opening << true << line(lineOf(opening, "\x82!"));
    // Past 64 Ki characters a line is read as its start and pieces.
    const QByteArray pieces = QByteArray("Title:a\r\nZENKOKU:b,") + QByteArray(kChunk, 'y') +
                              "\x82!" + QByteArray(2 * kChunk, 'y') + "\r\nc\r\n";
    QTest::addRow("in a piece of a long line") << pieces << true << line(2);
    const QByteArray afterPieces =
        QByteArray("Title:a\r\nZENKOKU:b,") + QByteArray(3 * kChunk, 'y') + "\r\nc\rd\r\n\x82!\r\n";
    QTest::addRow("after a long line in pieces") << afterPieces << true << line(5);
    // Every line was read before the start date is refused.
    QTest::addRow("undecodable byte, start date refused")
        << QByteArray("BC,") + QByteArray(32700, 'A') + "\r\nStartYear," + QByteArray(32700, '-') +
               "\r\n\x82!"
        << false << line(3);
}

void TestScenario::encodingWarnings() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(QString, warning);
    std::optional<QString> messages[2]; // the same from every reading, padded or not
    for (const Reading& reading : kReadings) {
        MemoryRecord record;
        QString path;
        const Status status = load(reading, record, bytes, path);
        QVERIFY2(status.ok() == ok, reading.name);
        std::optional<QString>& message = messages[reading.padded];
        if (!message)
            message = status.message();
        QVERIFY2(status.message() == *message, reading.name);
        const QStringList warnings = status.warnings();
        QVERIFY2(warnings.size() == (warning.isEmpty() ? 0 : 1), reading.name);
        if (!warning.isEmpty()) {
            QString want = warning;
            if (const QRegularExpressionMatch number =
                    QRegularExpression(u"の (\\d+) 行目"_s).match(want);
                number.hasMatch() && reading.padded)
                want.replace(number.capturedStart(1), number.capturedLength(1),
                             QString::number(number.captured(1).toInt() + kPaddingLines));
            QVERIFY2(warnings[0].contains(want),
                     qPrintable(QString::fromLatin1(reading.name) + u": "_s + warnings[0]));
            QVERIFY2(warnings[0].contains(u"「"_s + QDir::toNativeSeparators(path) + u"」"_s),
                     qPrintable(warnings[0]));
        }
    }
}

// Files that are no scenario as the game writes it, named each by its own warnings,
// read as they are (no padding: the line ends and the line numbers are the file's).
void TestScenario::doubtfulFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("warnings"); // %1 the file

    const QString lf = u"ファイル「%1」の行は LF だけで終わっています（CR LF ではありません）。"
                       u"読み込みでは、ファイル全体が 1 行として読まれました。"_s;
    const QString none = u"ファイル「%1」には、シナリオの項目（Title、StartYear、Daimyou { など）"
                         u"が一つもありません。シナリオファイルではないようです。"_s;
    const QString maybe = none + u"設定ファイル（*.pxk）かもしれません。設定ファイルは「設定読込」"
                                 u"（nuberan-cli では --settings）で読み込んでください。"_s;
    const QString utf8 =
        u"ファイル「%1」は UTF-8 で保存されているようです。文字化けしているときは、"
        u"シフトJISで保存し直してから読み込んでください。メモ帳なら「名前を付けて"
        u"保存」で文字コードを「ANSI」にします。"_s;
    const auto bytesOf = [](const QString& text) {
        return cp932::encode(text, cp932::Unmappable::question).bytes;
    };
    QFile fixture(QStringLiteral(NUBERAN_TEST_DATA "/scenario/lf-only.snr"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const QByteArray lfOnly = fixture.readAll();
    QFile example(QStringLiteral(NUBERAN_TEST_DATA "/scenario/example.snr"));
    QVERIFY(example.open(QIODevice::ReadOnly));
    QTest::addRow("the worked example") << u"a.snr"_s << example.readAll() << QStringList();
    // Its comment line runs on over the whole file: no key is read either.
    QTest::addRow("LF line ends, a comment first")
        << u"lf.snr"_s << lfOnly << QStringList{lf, none};
    QTest::addRow("LF line ends, a key first")
        << u"lf.snr"_s << lfOnly.sliced(lfOnly.indexOf('\n') + 1) << QStringList{lf};
    QByteArray crlf = lfOnly;
    crlf.replace("\n", "\r\n");
    QTest::addRow("the same with CR LF") << u"crlf.snr"_s << crlf << QStringList();
    QTest::addRow("a lone LF inside a value")
        << u"a.snr"_s << QByteArray("Title:a\nb\r\nZENKOKU:k\r\n") << QStringList();

    const QByteArray saved = settingsBytes(MemoryRecord());
    QTest::addRow("settings file named .PXK") << u"HOKURIKU.PXK"_s << saved << QStringList{maybe};
    QTest::addRow("settings file named .pxk") << u"a.pxk"_s << saved << QStringList{maybe};
    QTest::addRow("settings file of another name") << u"a.snr"_s << saved << QStringList{maybe};
    QByteArray lfSettings = settingsBytes(before());
    lfSettings.replace("\r\n", "\n");
    QTest::addRow("settings file with LF line ends")
        << u"a.pxk"_s << lfSettings << QStringList{lf, maybe};
    QTest::addRow("settings file saved as UTF-8")
        << u"a.txt"_s << QByteArray("\r\n戦国時代（日本）\r\nsengoku.png\r\n◎\r\n○\r\n×\r\n")
        << QStringList{utf8, maybe};
    // The marks of lines 4 to 6, some left empty.
    QTest::addRow("marks and empty lines")
        << u"a.txt"_s << bytesOf(u"p\r\nt\r\ni\r\n\r\n○\r\n\r\n"_s) << QStringList{maybe};
    QTest::addRow("no marks, empty lines")
        << u"a.txt"_s << bytesOf(u"p\r\nt\r\ni\r\n\r\n\r\n\r\n"_s) << QStringList{none};
    QTest::addRow("a mark and other text")
        << u"a.txt"_s << bytesOf(u"p\r\nt\r\ni\r\n◎\r\n○\r\n×x\r\n"_s) << QStringList{none};
    QTest::addRow("marks with no line after them")
        << u"a.txt"_s << bytesOf(u"p\r\nt\r\ni\r\n◎\r\n○\r\n×"_s) << QStringList{none};
    QTest::addRow("marks on lines 3 to 5")
        << u"a.txt"_s << bytesOf(u"p\r\nt\r\n◎\r\n○\r\n×\r\nx\r\n"_s) << QStringList{none};
    QTest::addRow("a memo") << u"memo.txt"_s << bytesOf(u"買い物：卵、牛乳\r\n"_s)
                            << QStringList{none};
    QTest::addRow("a memo named .Pxk")
        << u"memo.Pxk"_s << bytesOf(u"買い物：卵、牛乳\r\n"_s) << QStringList{maybe};
    QTest::addRow("empty file") << u"a.snr"_s << QByteArray() << QStringList{none};
    QTest::addRow("a terrain word alone")
        << u"a.snr"_s << QByteArray("x,SEA,1\r\n") << QStringList{none};
    // Each key is one: a block opened and closed, an event, a title inside it.
    QTest::addRow("a block alone") << u"a.snr"_s << QByteArray("Shiro {\r\n}\r\n") << QStringList();
    QTest::addRow("an event alone")
        << u"a.snr"_s << QByteArray("ConditionalEvent {\r\nTitle:x\r\n}\r\n") << QStringList();
    QTest::addRow("BC alone") << u"a.snr"_s << QByteArray("BC:x\r\n") << QStringList();
    // Told from a short key line, taken where it lies.
    QTest::addRow("a short key line among comments")
        << u"a.snr"_s
        << QByteArray("// c\r\n").repeated(30) + "SHIRO:x\r\n" + QByteArray("// c\r\n").repeated(30)
        << QStringList();
    QTest::addRow("keys as comments")
        << u"a.snr"_s << QByteArray("// Title:x\r\n  //Daimyou {\r\n") << QStringList{none};
}

void TestScenario::doubtfulFiles() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, warnings);
    const QString path = m_dir.filePath(name);
    QVERIFY(writeBytes(path, bytes));
    for (QString& w : warnings)
        w = w.arg(displayPath(path));
    for (const Reading& reading : kReadings) {
        if (reading.padded)
            continue;
        const TuningScope tuning(reading.smallTuning, bytes.size());
        MemoryRecord record;
        const Status status = reading.load(record, path);
        QVERIFY2(status.ok(), reading.name);
        QVERIFY2(status.warnings() == warnings,
                 qPrintable(QString::fromLatin1(reading.name) + u": "_s +
                            status.warnings().join(u" / "_s)));
    }
    QFile::remove(path);
}

void TestScenario::updateDate_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    QTest::addRow("single digits") << QDate(2009, 3, 7) << u"2009年3月7日"_s;
    QTest::addRow("double digits") << QDate(2024, 12, 31) << u"2024年12月31日"_s;
    QTest::addRow("four-digit year") << QDate(987, 1, 1) << u"0987年1月1日"_s;
}

void TestScenario::updateDate() {
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QCOMPARE(formatUpdateDate(date), text);
}

void TestScenario::updateDateOfFile_data() {
    QTest::addColumn<QString>("touched");
    QTest::addColumn<QString>("text"); // in TZ=JST-9
    QTest::addRow("the epoch, which Qt 6.4 reports as no time")
        << u"1970-01-01 00:00:00 UTC"_s << u"1970年1月1日"_s;
    QTest::addRow("the last second before it") << u"1969-12-31 23:59:59 UTC"_s << u"1970年1月1日"_s;
    QTest::addRow("Japan's day before it") << u"1969-12-31 14:59:59 UTC"_s << u"1969年12月31日"_s;
}

void TestScenario::updateDateOfFile() {
    QFETCH(QString, touched);
    QFETCH(QString, text);
    const QString path = writeScenario("Title:x\r\n");
    QVERIFY(!path.isEmpty());
    if (QProcess::execute(u"touch"_s, {u"-d"_s, touched, path}) != 0)
        QSKIP("needs touch");
    MemoryRecord record;
    QVERIFY(LoadScenario(record, path).ok());
    QCOMPARE(record.value(txtMain(2)), text);
}

// A pipe has no size to size the reads by: the same record as from the file, over
// several chunks.
void TestScenario::throughPipe() {
#ifdef Q_OS_WIN
    QSKIP("no named pipes by path on Windows");
#else
    QFile source(QStringLiteral(NUBERAN_TEST_DATA "/scenario/example.snr"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QString path =
        writeScenario(QByteArray("// filler line\r\n").repeated(20000) + source.readAll());
    QVERIFY(!path.isEmpty());
    MemoryRecord fromFile;
    QVERIFY(LoadScenario(fromFile, path).ok());

    Fifo fifo(m_dir.filePath(u"example.fifo"_s));
    QVERIFY(fifo.made());
    fifo.feedFile(path);
    MemoryRecord fromPipe;
    QVERIFY(LoadScenario(fromPipe, fifo.path()).ok());
    // Only the path and the pipe's own date differ.
    compareRecord(fromPipe, fromFile,
                  {{u"path"_s, fifo.path()}, {u"update"_s, fromPipe.value(txtMain(2))}});
    QCOMPARE(fromPipe.value(txtMain(0)), u"Sample War"_s);
    // The reference reads regular files only.
    MemoryRecord reference;
    const Status refused = reference::LoadScenario(reference, fifo.path());
    QVERIFY(!refused.ok());
    QCOMPARE(refused.message(), checkRegularFile(fifo.path()).message());
#endif
}

QTEST_GUILESS_MAIN(TestScenario)
#include "tst_scenario.moc"
