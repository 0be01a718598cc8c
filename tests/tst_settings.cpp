#include "core/cp932.h"
#include "core/encodingcheck.h"
#include "core/limits.h"
#include "core/paths.h"
#include "core/record.h"
#include "core/settings.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace nuberan;
using namespace nuberan::test;
using namespace Qt::StringLiterals;

namespace {

// Each line followed by `end`.
QByteArray joinLines(const QList<QByteArray>& lines, const QByteArray& end = "\r\n") {
    // The last line gets its terminator too, so 28 lines give 28 line ends. Tests that need an
    // unterminated file cut the final two bytes off.
    QByteArray bytes;
    for (const QByteArray& line : lines)
        bytes += line + end;
    return bytes;
}

// The 28 lines a fresh MemoryRecord writes, in code page 932.
QList<QByteArray> freshLines() {
    QList<QByteArray> lines(28);
    lines[1] =
        "\x90\xED\x8D\x91\x8E\x9E\x91\xE3\x81\x69\x93\xFA\x96\x7B\x81\x6A"; // 戦国時代（日本）
    lines[2] = "sengoku.png";
    lines[3] = "\x81\x9D"; // ◎
    lines[4] = "\x81\x9B"; // ○
    lines[5] = "\x81\x7E"; // ×
    return lines;
}

// Lines "L1" .. "L<count>".
QList<QByteArray> numberedLines(int count) {
    // Plain ASCII values that carry their own line number, so a field loaded from the wrong line
    // shows at once which line it took.
    QList<QByteArray> lines;
    for (int i = 1; i <= count; ++i)
        lines.append("L" + QByteArray::number(i));
    return lines;
}

// What numberedLines(28) loads.
Fields numberedFields() {
    Fields f{{u"path"_s, u"L1"_s}, {u"period_type"_s, u"L2"_s}, {u"image"_s, u"L3"_s},
             {u"se"_s, u"L4"_s},   {u"fe"_s, u"L5"_s},          {u"old"_s, u"L6"_s}};
    for (int i = 0; i < kTextFieldCount; ++i)
        f.insert(fieldInfo(txtMain(i)).name.toString(), u"L"_s + QString::number(7 + i));
    return f;
}

// The warning for a file of `lines` lines, "@" standing for its path.
QString lineCount(int lines) {
    return lines < 28 ? u"設定ファイル「@」は %1 行です。ぬべらんライターが保存する設定ファイルは "
                        u"28 行なので、足りない行の項目は読み込む前のままです。"_s.arg(lines)
                      : u"設定ファイル「@」は %1 行です。ぬべらんライターが保存する設定ファイルは "
                        u"28 行なので、29 行目からは読み込みませんでした。"_s.arg(lines);
}

// The warning for a file whose lines end in LF alone, "@" standing for its path.
const QString kLfOnly = u"ファイル「@」の行は LF だけで終わっています（CR LF ではありません）。"
                        u"読み込みでは、ファイル全体が 1 行として読まれました。"_s;

// The warnings of a row with "@" replaced by the path of the file.
QStringList atPath(QStringList warnings, const QString& path) {
    for (QString& warning : warnings)
        warning.replace(u'@', displayPath(path));
    return warnings;
}

// The name must be one the field table knows, since the pointer is dereferenced right after the
// assertion, which release builds may leave out.
FieldKey keyNamed(const QString& name) {
    const FieldInfo* f = fieldByName(name);
    Q_ASSERT(f);
    return f->key;
}

// What roundTrip saves beside the field of its row: every field named by its value.
MemoryRecord roundTripSource() {
    MemoryRecord source;
    for (const FieldInfo& f : fields())
        source.setValue(f.key, u"値-"_s + f.name.toString());
    return source;
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fileFormat();
    void writtenLine_data();
    void writtenLine();
    void unrepresentableInFileOrder();
    void roundTrip_data();
    void roundTrip();
    void reading_data();
    void reading();
    void lineEndWarnings_data();
    void lineEndWarnings();
    void loadFixture();
    void loadFailures_data();
    void loadFailures();
    void encodingWarnings_data();
    void encodingWarnings();
    void failedLoadKeepsWarning();
    void writeReplacesFormerFile();
    void writeFailures_data();
    void writeFailures();
    void writeFaultsOnSmallDisk_data();
    void writeFaultsOnSmallDisk();

private:
    // Lives as long as the test object and removes its contents when destroyed. Tests use
    // different file names in it, while the rows of one test overwrite the same file, so no row
    // may rely on what an earlier one left there.
    QTemporaryDir m_dir;
};

// A failure here makes Qt Test skip the test functions, which would otherwise write to a folder
// that does not exist.
void TestSettings::initTestCase() {
    QVERIFY(m_dir.isValid());
}

void TestSettings::fileFormat() {
    MemoryRecord r;
    r.setValue(txtMain(0), u"天下統一"_s);
    r.setValue(txtMain(11), u"一行目\r\n二行目"_s);

    QList<QByteArray> lines = freshLines();
    lines[6] = "\x93\x56\x89\xBA\x93\x9D\x88\xEA";                    // 天下統一
    lines[17] = "\x88\xEA\x8D\x73\x96\xDA\t\x93\xF1\x8D\x73\x96\xDA"; // 一行目 TAB 二行目
    const QByteArray expected = joinLines(lines);

    QCOMPARE(settingsBytes(r), expected);
    const QString path = m_dir.filePath(u"format.pxk"_s);
    QVERIFY(writeSettings(r, path));
    QCOMPARE(readBytes(path), expected);
    const Status status = LoadSettings(r, path);
    QVERIFY2(status.ok(), qPrintable(status.message()));
    QCOMPARE(status.warnings(), QStringList());
}

// One field set on a fresh record: the line it writes and whether it is reported.
void TestSettings::writtenLine_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("reported"); // by unrepresentableFields

    QTest::addRow("CR LF in a text field")
        << u"biko"_s << u"a\r\nb\r\n"_s << 20 << QByteArray("a\tb\t") << false;
    QTest::addRow("CR LF in the name, a single-line text field")
        << u"sinario_name"_s << u"a\r\nb"_s << 7 << QByteArray("a\tb") << false;
    // A CR the line cannot carry would push every later field down one line.
    QTest::addRow("CR CR LF") << u"biko"_s << u"a\r\r\nb"_s << 20 << QByteArray("a\t\tb") << true;
    QTest::addRow("CR LF LF") << u"biko"_s << u"a\r\n\nb"_s << 20 << QByteArray("a\t\nb") << false;
    QTest::addRow("lone CR as a line break")
        << u"arasuji"_s << u"a\rb"_s << 19 << QByteArray("a\tb") << true;
    QTest::addRow("lone CR at the end") << u"biko"_s << u"a\r"_s << 20 << QByteArray("a\t") << true;
    QTest::addRow("lone LF kept") << u"arasuji"_s << u"a\nb"_s << 19 << QByteArray("a\nb") << false;
    QTest::addRow("LF CR") << u"arasuji"_s << u"a\n\rb"_s << 19 << QByteArray("a\n\tb") << true;
    QTest::addRow("TAB written as it is")
        << u"version"_s << u"1\t2"_s << 28 << QByteArray("1\t2") << false;
    QTest::addRow("CR LF in the path loses its CR")
        << u"path"_s << u"a\r\nb"_s << 1 << QByteArray("a\nb") << true;
    QTest::addRow("lone CR in a choice left out")
        << u"old"_s << u"a\rb\r"_s << 6 << QByteArray("ab") << true;
    QTest::addRow("LF in a choice kept")
        << u"old"_s << u"a\nb"_s << 6 << QByteArray("a\nb") << false;
    QTest::addRow("CR and an emoji") << u"image"_s << u"a\r😀"_s << 3 << QByteArray("a?") << true;
    QTest::addRow("emoji is one question mark")
        << u"biko"_s << u"a😀b"_s << 20 << QByteArray("a?b") << true;
    QTest::addRow("Hangul in a choice")
        << u"period_type"_s << u"한국"_s << 2 << QByteArray("??") << true;
    QTest::addRow("lone surrogate")
        << u"path"_s << QString(QChar(0xD800)) << 1 << QByteArray("?") << true;
    QTest::addRow("wave dash folded")
        << u"arasuji"_s << u"1\u301C2"_s << 19 << QByteArray("1\x81\x60\x32") << false;
    QTest::addRow("minus sign folded")
        << u"kibo"_s << u"\u2212"_s << 10 << QByteArray("\x81\x7C") << false;
    QTest::addRow("half-width katakana")
        << u"sakusya_name"_s << u"ｱｲ"_s << 8 << QByteArray("\xB1\xB2") << false;
}

void TestSettings::writtenLine() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(int, line);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, reported);

    MemoryRecord r;
    r.setValue(keyNamed(field), value);
    QList<QByteArray> lines = freshLines();
    lines[line - 1] = bytes;
    QCOMPARE(settingsBytes(r), joinLines(lines));

    const QList<FieldKey> expected =
        reported ? QList<FieldKey>{keyNamed(field)} : QList<FieldKey>{};
    QVERIFY(unrepresentableFields(r) == expected);

    // As the window saves it, the file loads without a warning.
    const QString path = m_dir.filePath(u"written.pxk"_s);
    QVERIFY(writeSettings(r, path));
    MemoryRecord loaded;
    const Status status = LoadSettings(loaded, path);
    QVERIFY2(status.ok(), qPrintable(status.message()));
    QCOMPARE(status.warnings(), QStringList());
}

// The file's order puts the choices before the text fields, unlike the field table.
void TestSettings::unrepresentableInFileOrder() {
    MemoryRecord r;
    // The values are set in an order that differs from the expected one, so a list kept in order
    // of assignment would fail too.
    r.setValue(txtMain(13), u"😀"_s);
    r.setValue(cboMain(4), u"😀"_s);
    r.setValue(txtMain(0), u"😀"_s);
    r.setValue(lblPath(), u"😀"_s);
    r.setValue(txtMain(12), u"\u301C"_s); // folded, so not reported
    const QList<FieldKey> expected{lblPath(), cboMain(4), txtMain(0), txtMain(13)};
    QVERIFY(unrepresentableFields(r) == expected);
    QVERIFY(unrepresentableFields(MemoryRecord()).isEmpty());
}

// Every field gets a distinct value, then `field` gets `written`; loading the file
// into a record of other values must give everything back, `field` as `readBack`.
void TestSettings::roundTrip_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("readBack");

    QTest::addRow("plain values") << u"sinario_name"_s << u"天下統一"_s << u"天下統一"_s;
    QTest::addRow("three-line gaiyo") << u"gaiyo"_s << u"一\r\n二\r\n三"_s << u"一\r\n二\r\n三"_s;
    QTest::addRow("blank lines in arasuji")
        << u"arasuji"_s << u"\r\n\r\nx\r\n"_s << u"\r\n\r\nx\r\n"_s;
    QTest::addRow("TAB in a text field comes back as CR LF")
        << u"biko"_s << u"a\tb"_s << u"a\r\nb"_s;
    QTest::addRow("lone LF survives") << u"biko"_s << u"a\nb"_s << u"a\nb"_s;
    // A CR the line cannot carry: the other fields, checked too, keep their lines.
    QTest::addRow("lone CR comes back as CR LF") << u"gaiyo"_s << u"a\rb"_s << u"a\r\nb"_s;
    QTest::addRow("CR LF in the path") << u"path"_s << u"C:\\a\r\nb.snr"_s << u"C:\\a\nb.snr"_s;
    QTest::addRow("CR in the last choice") << u"old"_s << u"◎\r"_s << u"◎"_s;
    QTest::addRow("TAB in a choice stays") << u"image"_s << u"a\tb"_s << u"a\tb"_s;
    QTest::addRow("typed period type")
        << u"period_type"_s << u"架空世界（独自）"_s << u"架空世界（独自）"_s;
    QTest::addRow("any image") << u"image"_s << u"my picture 2.bmp"_s << u"my picture 2.bmp"_s;
    QTest::addRow("typed mark") << u"se"_s << u"△"_s << u"△"_s;
    QTest::addRow("empty version") << u"version"_s << QString() << QString();
    QTest::addRow("unrepresentable as ?") << u"kanren"_s << u"x😀"_s << u"x?"_s;
    {
        // A file of the largest size a load takes, to the byte, is saved and read back.
        MemoryRecord source = roundTripSource();
        source.setValue(keyNamed(u"biko"_s), QString());
        const QString largest(kMaxSettingsFileSize - settingsBytes(source).size(), u'x');
        QTest::addRow("file of the largest size") << u"biko"_s << largest << largest;
    }
    QTest::addRow("wave dash comes back as Windows reads it")
        << u"kanren"_s << u"\u301C"_s << u"\uFF5E"_s;
}

void TestSettings::roundTrip() {
    QFETCH(QString, field);
    QFETCH(QString, written);
    QFETCH(QString, readBack);

    MemoryRecord source = roundTripSource();
    source.setValue(keyNamed(field), written);

    const QString path = m_dir.filePath(u"roundtrip.pxk"_s);
    QVERIFY(writeSettings(source, path));
    const MemoryRecord start = before();
    MemoryRecord loaded = start;
    const Status status = LoadSettings(loaded, path);
    QVERIFY2(status.ok(), qPrintable(status.message()));
    QCOMPARE(status.warnings(), QStringList());

    Fields expected;
    for (const FieldInfo& f : fields())
        expected.insert(f.name.toString(), source.value(f.key));
    expected.insert(field, readBack);
    compareRecord(loaded, start, expected);
}

// Raw file bytes and the fields they change; every other field keeps its value.
void TestSettings::reading_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Fields>("changed");
    // Exact texts, "@" for the file's path: a file of 28 lines gets none.
    QTest::addColumn<QStringList>("warnings");

    QTest::addRow("28 lines") << joinLines(numberedLines(28)) << numberedFields() << QStringList();
    QTest::addRow("no final CR LF")
        << joinLines(numberedLines(28)).chopped(2) << numberedFields() << QStringList();
    QTest::addRow("lone CR line ends")
        << joinLines(numberedLines(28), "\r") << numberedFields() << QStringList();
    QTest::addRow("30 lines, the last two ignored")
        << joinLines(numberedLines(30)) << numberedFields() << QStringList{lineCount(30)};
    QTest::addRow("29 lines, the last one blank") << joinLines(numberedLines(28)) + "\r\n"
                                                  << numberedFields() << QStringList{lineCount(29)};
    QTest::addRow("27 lines") << joinLines(numberedLines(27)) << [] {
        Fields f = numberedFields();
        f.remove(u"version"_s);
        return f;
    }() << QStringList{lineCount(27)};
    QTest::addRow("empty file changes nothing")
        << QByteArray() << Fields() << QStringList{lineCount(0)};
    QTest::addRow("5 lines") << joinLines(numberedLines(5))
                             << Fields{{u"path"_s, u"L1"_s},
                                       {u"period_type"_s, u"L2"_s},
                                       {u"image"_s, u"L3"_s},
                                       {u"se"_s, u"L4"_s},
                                       {u"fe"_s, u"L5"_s}}
                             << QStringList{lineCount(5)};
    QTest::addRow("blank lines empty their fields")
        << QByteArray("\r\n\r\n") << Fields{{u"path"_s, QString()}, {u"period_type"_s, QString()}}
        << QStringList{lineCount(2)};
    QTest::addRow("LF-only file is one line")
        << QByteArray("L1\nL2\nL3\n") << Fields{{u"path"_s, u"L1\nL2\nL3\n"_s}}
        << QStringList{kLfOnly, lineCount(1)};

    {
        QList<QByteArray> lines = numberedLines(28);
        lines[11] = "\x8F\xE3\t\x89\xBA"; // 上 TAB 下
        Fields f = numberedFields();
        f.insert(u"daimyo_name"_s, u"上\r\n下"_s);
        QTest::addRow("TAB in line 12 is a line break") << joinLines(lines) << f << QStringList();
    }
    {
        QList<QByteArray> lines = numberedLines(28);
        lines[1] = "a\tb";
        lines[0] = "c\td";
        Fields f = numberedFields();
        f.insert(u"period_type"_s, u"a\tb"_s);
        f.insert(u"path"_s, u"c\td"_s);
        QTest::addRow("TAB kept in the path and the choices")
            << joinLines(lines) << f << QStringList();
    }
    {
        // The lone CR ends line 7, so every later field takes the line before it
        // and the former line 28 falls beyond the end.
        QList<QByteArray> lines = numberedLines(28);
        lines[6] = "L7a\rL7b";
        Fields f = numberedFields();
        f.insert(u"sinario_name"_s, u"L7a"_s);
        f.insert(u"sakusya_name"_s, u"L7b"_s);
        for (int i = 2; i < kTextFieldCount; ++i)
            f.insert(fieldInfo(txtMain(i)).name.toString(), u"L"_s + QString::number(6 + i));
        QTest::addRow("lone CR in a text field shifts the rest")
            << joinLines(lines) << f << QStringList{lineCount(29)};
    }
    QTest::addRow("lone LF stays in its field")
        << QByteArray("p\r\nt\r\ni\r\ns\r\nf\r\no\r\nn\na\r\n")
        << Fields{{u"path"_s, u"p"_s},
                  {u"period_type"_s, u"t"_s},
                  {u"image"_s, u"i"_s},
                  {u"se"_s, u"s"_s},
                  {u"fe"_s, u"f"_s},
                  {u"old"_s, u"o"_s},
                  {u"sinario_name"_s, u"n\na"_s}}
        << QStringList{lineCount(7)};
}

void TestSettings::reading() {
    QFETCH(QByteArray, bytes);
    QFETCH(Fields, changed);
    QFETCH(QStringList, warnings);

    const QString path = m_dir.filePath(u"reading.pxk"_s);
    QVERIFY(writeBytes(path, bytes));
    const MemoryRecord start = before();
    MemoryRecord r = start;
    const Status status = LoadSettings(r, path);
    QVERIFY2(status.ok(), qPrintable(status.message()));
    compareRecord(r, start, changed);
    QCOMPARE(status.warnings(), atPath(warnings, path));

    // The same text saved as UTF-8 gives the same fields, split into the same lines.
    QVERIFY(writeBytes(path, "\xEF\xBB\xBF" + cp932::decode(bytes).toUtf8()));
    MemoryRecord fromUtf8 = start;
    const Status utf8 = LoadSettings(fromUtf8, path);
    QVERIFY2(utf8.ok(), qPrintable(utf8.message()));
    compareRecord(fromUtf8, start, changed);
    QCOMPARE(utf8.warnings(),
             atPath(QStringList{u"ファイル「@」は UTF-8 で保存されているため、UTF-8 として読み込み"
                                u"ました。保存するときはシフトJISで書き込みます。"_s} +
                        warnings,
                    path));
}

// A file whose lines end in LF alone is read as one line, and says so; a file the
// program saved never does, a lone LF in a field included.
void TestSettings::lineEndWarnings_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("warned");

    QTest::addRow("saved") << settingsBytes(before()) << false;
    MemoryRecord lone = before();
    lone.setValue(txtMain(11), u"a\nb\nc"_s);
    lone.setValue(txtMain(13), u"d\ne\nf"_s);
    QTest::addRow("saved with lone LFs in fields") << settingsBytes(lone) << false;
    MemoryRecord many = before();
    many.setValue(txtMain(12), u"\n"_s.repeated(100) + u"x"_s);
    QTest::addRow("saved with more lone LFs in a field than lines") << settingsBytes(many) << false;
    QTest::addRow("lone CR line ends") << joinLines(numberedLines(28), "\r") << false;
    QTest::addRow("LF line ends") << joinLines(numberedLines(28), "\n") << true;
    QByteArray saved = settingsBytes(before());
    QTest::addRow("saved, then LF line ends") << saved.replace("\r\n", "\n") << true;
}

void TestSettings::lineEndWarnings() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, warned);
    const QString path = m_dir.filePath(u"lineends.pxk"_s);
    QVERIFY(writeBytes(path, bytes));
    MemoryRecord r;
    const Status status = LoadSettings(r, path);
    QVERIFY(status.ok());
    // The whole file is one line of the 28, and said so too.
    QCOMPARE(status.warnings(), warned ? atPath({kLfOnly, lineCount(1)}, path) : QStringList());
}

// A file as a Windows user has it: Japanese in cp932, a gaiyo over three lines.
void TestSettings::loadFixture() {
    const QString path = QStringLiteral(NUBERAN_TEST_DATA "/settings/kassen.pxk");
    const MemoryRecord start = before();
    MemoryRecord r = start;
    const Status status = LoadSettings(r, path);
    QVERIFY2(status.ok(), qPrintable(status.message()));

    Fields expected;
    for (const FieldInfo& f : fields())
        expected.insert(f.name.toString(), QString());
    expected.insert(u"path"_s, u"C:\\Grelvan\\関ヶ原.snr"_s);
    expected.insert(u"period_type"_s, u"戦国時代（日本）"_s);
    expected.insert(u"image"_s, u"sengoku.png"_s);
    expected.insert(u"se"_s, u"◎"_s);
    expected.insert(u"fe"_s, u"○"_s);
    expected.insert(u"old"_s, u"×"_s);
    expected.insert(u"sinario_name"_s, u"関ヶ原の戦い"_s);
    expected.insert(u"sakusya_name"_s, u"ぬべらん"_s);
    expected.insert(u"gaiyo"_s, u"東軍と西軍が\r\n関ヶ原で\r\n激突する。"_s);
    expected.insert(u"version"_s, u"1.02"_s);
    compareRecord(r, start, expected);
    QCOMPARE(status.warnings(), QStringList());

    // Written again, the file is the same byte for byte.
    QCOMPARE(settingsBytes(r), readBytes(path));
}

void TestSettings::loadFailures_data() {
    QTest::addColumn<QString>("path");

    QTest::addRow("missing file") << m_dir.filePath(u"ない.pxk"_s);
    QTest::addRow("a folder") << m_dir.path();
}

void TestSettings::loadFailures() {
    QFETCH(QString, path);

    // A failed load must leave the record as it was, hence the empty map of changes at the end.
    const MemoryRecord start = before();
    MemoryRecord r = start;
    const Status status = LoadSettings(r, path);
    QVERIFY(!status.ok());
    QVERIFY2(status.message().contains(displayPath(path)), qPrintable(status.message()));
    compareRecord(r, start, {});
}

// A settings file saved by another editor: plainly UTF-8, it is read so; else it loads
// as code page 932 as before. Either way with warnings naming it, exact texts.
void TestSettings::encodingWarnings_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QString>("path");    // the first line's field
    QTest::addColumn<QString>("sinario"); // the seventh line's

    const QString readAsUtf8 = u"ファイル「@」は UTF-8 で保存されているため、UTF-8 として読み込み"
                               u"ました。保存するときはシフトJISで書き込みます。"_s;
    const QString looksUtf8 = u"ファイル「@」は UTF-8 で保存されているようです。文字化けしている"
                              u"ときは、シフトJISで保存し直してから読み込んでください。メモ帳なら"
                              u"「名前を付けて保存」で文字コードを「ANSI」にします。"_s;
    const auto line = [](int n) {
        return u"ファイル「@」の %1 行目に、シフトJISとして読めないバイトがあります"
               u"（「\uFFFD」と表示されます）。"_s.arg(n);
    };
    const auto with = [](int at, const QByteArray& text, int count = 28) {
        QList<QByteArray> lines = numberedLines(count);
        lines[at - 1] = text;
        return joinLines(lines);
    };
    const QByteArray bom("\xEF\xBB\xBF");
    QTest::addRow("UTF-8 with BOM, ASCII only")
        << bom + joinLines(numberedLines(28)) << QStringList{readAsUtf8} << u"L1"_s << u"L7"_s;
    QTest::addRow("UTF-8 with BOM, Japanese")
        << bom + with(7, u"関ヶ原の戦い"_s.toUtf8()) << QStringList{readAsUtf8} << u"L1"_s
        << u"関ヶ原の戦い"_s;
    QTest::addRow("UTF-8 without BOM") << with(7, u"関ヶ原の戦い"_s.toUtf8())
                                       << QStringList{readAsUtf8} << u"L1"_s << u"関ヶ原の戦い"_s;
    // Read as code page 932 these decode cleanly (E3 81 82 ... pair up as kanji).
    QTest::addRow("UTF-8 kana that code page 932 decodes cleanly")
        << with(7, u"あらすじ"_s.toUtf8()) << QStringList{readAsUtf8} << u"L1"_s << u"あらすじ"_s;
    QTest::addRow("UTF-8 path in the first line")
        << with(1, u"C:\\Grelvan\\佐藤.snr"_s.toUtf8()) << QStringList{readAsUtf8}
        << u"C:\\Grelvan\\佐藤.snr"_s << u"L7"_s;
    QTest::addRow("UTF-8 with BOM, 30 lines")
        << bom + joinLines(numberedLines(30)) << QStringList{readAsUtf8, lineCount(30)} << u"L1"_s
        << u"L7"_s;
    QTest::addRow("UTF-8, 3 lines")
        << QByteArray("L1\r\nL2\r\n") + u"霧島"_s.toUtf8() + "\r\n"
        << QStringList{readAsUtf8, lineCount(3)} << u"L1"_s << QString();
    // ﾂゃあ in code page 932 is C2 82 E1 82 A0: valid UTF-8, but U+0082 and U+10A0.
    QTest::addRow("code page 932 that is valid UTF-8")
        << with(7, "\xC2\x82\xE1\x82\xA0") << QStringList{looksUtf8} << u"L1"_s << u"ﾂゃあ"_s;
    // Where the rule errs: code page 932 kanji 笳鮫 (E2 97 8E 4C) as the only non-ASCII
    // of a file are ◎L in UTF-8, and read so, with the warning that says it.
    QTest::addRow("code page 932 kanji that are plainly UTF-8")
        << with(7, "\xE2\x97\x8E\x4C") << QStringList{readAsUtf8} << u"L1"_s << u"◎L"_s;
    // Half-width katakana ﾃｩﾂｱ are "é±" in UTF-8 and decode cleanly: code page 932.
    QTest::addRow("half-width katakana that is two-byte UTF-8")
        << with(7, "\xC3\xA9\xC2\xB1") << QStringList() << u"L1"_s << u"ﾃｩﾂｱ"_s;
    // A file part UTF-8, part code page 932 is no UTF-8: read as before, and here
    // the UTF-8 line even decodes cleanly as code page 932.
    QTest::addRow("mixed UTF-8 and code page 932")
        << with(8, "\x8F\xE3").replace("L7", u"霧島"_s.toUtf8()) << QStringList() << u"L1"_s
        << u"髴ｧ蟲ｶ"_s;
    QTest::addRow("undecodable byte on line 9")
        << with(9, "L9\x82", 30) << QStringList{line(9), lineCount(30)} << u"L1"_s << u"L7"_s;
    QTest::addRow("undecodable byte past the 28 lines")
        << with(30, "L30\x82", 30) << QStringList{line(30), lineCount(30)} << u"L1"_s << u"L7"_s;
}

void TestSettings::encodingWarnings() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, warnings);
    QFETCH(QString, path);
    QFETCH(QString, sinario);
    const QString file = m_dir.filePath(u"encoding.pxk"_s);
    QVERIFY(writeBytes(file, bytes));
    MemoryRecord r;
    const Status status = LoadSettings(r, file);
    QVERIFY2(status.ok(), qPrintable(status.message()));
    QCOMPARE(status.warnings(), atPath(warnings, file));
    QCOMPARE(r.value(lblPath()), path);
    QCOMPARE(r.value(txtMain(0)), sinario);
}

// A load that fails part-way still tells what the bytes it read looked like.
void TestSettings::failedLoadKeepsWarning() {
#ifdef Q_OS_WIN
    QSKIP("no named pipes by path on Windows");
#else
    Fifo fifo(m_dir.filePath(u"utf8.fifo"_s));
    QVERIFY(fifo.made());
    // The pipe never reaches an end of file, so the load can stop only by giving up on the size.
    // By then it has read enough to recognise UTF-8, and the failed status must carry that
    // warning.
    fifo.feedForever(u"霧島三国志"_s);
    MemoryRecord r;
    const Status status = LoadSettings(r, fifo.path());
    QVERIFY(!status.ok());
    QVERIFY2(status.message().contains(u"大きすぎる"_s), qPrintable(status.message()));
    QCOMPARE(status.warnings().size(), 1);
    QVERIFY2(status.warnings()[0].contains(u"UTF-8"_s) &&
                 status.warnings()[0].contains(fifo.path()),
             qPrintable(status.warnings()[0]));
#endif
}

void TestSettings::writeReplacesFormerFile() {
    const QString path = m_dir.filePath(u"replace.pxk"_s);
    // Far longer than the new file, which has 91 bytes: 35 of text and 28 line ends. If the old
    // file were overwritten without being cut, its tail would remain and the comparison would
    // fail.
    QVERIFY(writeBytes(path, QByteArray(5000, 'x')));
    MemoryRecord r;
    r.setValue(txtMain(0), u"新"_s);
    QVERIFY(writeSettings(r, path));
    QCOMPARE(readBytes(path), settingsBytes(r));
}

void TestSettings::writeFailures_data() {
    QTest::addColumn<QString>("kind");

    QTest::addRow("target is a folder") << u"folder"_s;
    QTest::addRow("folder does not exist") << u"missing folder"_s;
    QTest::addRow("read-only folder") << u"read-only"_s;
    QTest::addRow("larger than a load takes") << u"too large"_s;
}

void TestSettings::writeFailures() {
    QFETCH(QString, kind);

    // The kind doubles as the name of a folder of its own, so the directory listing checked at the
    // end holds nothing from other rows.
    const QString base = m_dir.filePath(kind);
    QVERIFY(QDir().mkpath(base));
    const QByteArray former("former\r\n");
    QString path;
    QString keep; // a file that must be left whole
    // The target path is itself a folder with a file in it, which shows that the save neither
    // removes nor replaces it.
    if (kind == u"folder") {
        path = base + u"/target.pxk"_s;
        QVERIFY(QDir().mkpath(path));
        keep = path + u"/inside.txt"_s;
    } else if (kind == u"missing folder") {
        // Only the base folder was created. The save must fail without creating the folder in
        // between.
        path = base + u"/nowhere/target.pxk"_s;
    } else {
        path = base + u"/target.pxk"_s;
        keep = path;
    }
    if (!keep.isEmpty())
        QVERIFY(writeBytes(keep, former));
    QFile dir(base);
    if (kind == u"read-only") {
        // Without write permission the folder can be entered and listed, but no file can be
        // created in it. The target inside is still writable, so a refusal comes from the folder.
        QVERIFY(dir.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Some users, such as root, are not bound by these permissions. Creating a real file
        // settles it where the permission query says no; the probe is then removed, the
        // permissions are put back and the row is skipped.
        if (QFileInfo(base).isWritable() || QFile(base + u"/probe"_s).open(QIODevice::WriteOnly)) {
            QFile::remove(base + u"/probe"_s);
            dir.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ExeOwner);
            QSKIP("permissions do not restrict this user");
        }
    }

    MemoryRecord record;
    // A synopsis as large as a scenario may hold: saved, the file could not be read back.
    if (kind == u"too large")
        record.setValue(keyNamed(u"arasuji"_s), QString(5 << 20, u'あ'));
    const Status status = writeSettings(record, path);
    // Restored before the checks, because a failing QVERIFY leaves the function at once and the
    // temporary folder could then not be cleaned up.
    if (kind == u"read-only")
        dir.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ExeOwner);
    QVERIFY(!status.ok());
    QVERIFY2(status.message().contains(displayPath(path)), qPrintable(status.message()));
    QVERIFY2(status.message().contains(u"設定ファイル"_s), qPrintable(status.message()));
    // The temporary file beside the target is what the folder refuses: the message says so.
    if (kind == u"read-only") {
        QVERIFY2(status.message().contains(u"フォルダー「"_s + displayPath(base) +
                                           u"」に書き込めません"_s),
                 qPrintable(status.message()));
    }
    if (kind == u"too large")
        QVERIFY2(status.message().contains(u"8 MiB を超え"_s), qPrintable(status.message()));
    if (!keep.isEmpty())
        QCOMPARE(readBytes(keep), former);
    // No temporary file is left beside the target.
    QCOMPARE(QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             kind == u"missing folder" ? QStringList() : QStringList{u"target.pxk"_s});
    if (kind == u"missing folder")
        QVERIFY(!QFileInfo::exists(path));
    if (kind == u"folder")
        QVERIFY(QFileInfo(path).isDir());
}

// Where root ignores permissions, a small tmpfs still refuses: full, or read-only.
void TestSettings::writeFaultsOnSmallDisk_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("reason");
    // The expected reason is a piece of the message, and it must tell the two faults apart: a
    // folder that cannot be written to, or too little free space.
    QTest::addRow("read-only folder") << true << u"に書き込めません。保存では"_s;
    QTest::addRow("disk full") << false << u"空き容量"_s;
}

void TestSettings::writeFaultsOnSmallDisk() {
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);
    SmallTmpfs folder(64);
    if (!folder.mounted())
        QSKIP("needs permission to mount a small tmpfs");
    const QString path = folder.filePath(u"霧島 設定.pxk"_s);
    const QByteArray former = settingsBytes(before());
    // The former file must be in place before the mount turns read-only, and the list of entries
    // is taken after that, as the state the failed save has to preserve.
    QVERIFY(writeBytes(path, former));
    if (readOnly)
        QVERIFY(folder.makeReadOnly());
    const QStringList entries = folder.entries();

    MemoryRecord r;
    // 102,400 bytes for one line: too much for the small disk but far below the 8 MiB limit, so
    // the size check cannot be what refuses the save.
    r.setValue(txtMain(13), QString(100 * 1024, u'x'));
    const Status status = writeSettings(r, path);
    QVERIFY(!status.ok());
    QVERIFY2(status.message().contains(reason), qPrintable(status.message()));
    QVERIFY2(status.message().contains(displayPath(path)), qPrintable(status.message()));
    if (readOnly)
        QVERIFY2(status.message().contains(u"フォルダー「"_s + displayPath(folder.path()) + u'」'),
                 qPrintable(status.message()));
    // The old content must survive even when the disk fills up during the save, so the target may
    // not be cut or overwritten before the new file is complete.
    QCOMPARE(readBytes(path), former);
    QCOMPARE(folder.entries(), entries); // no temporary file left
}

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
