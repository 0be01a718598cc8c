#include "core/cp932.h"
#include "core/encodingcheck.h"
#include "core/filewrite.h"
#include "core/limits.h"
#include "core/linereader.h"
#include "core/paths.h"
#include "core/tuning.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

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

// The same through the writable lines, whose short ones take a path of their own.
QStringList readLinesForEdit(const QString& path) {
    LineReader reader(path);
    if (!reader.open())
        return {QStringLiteral("<open failed>")};
    QStringList lines;
    while (const auto line = reader.readLineForEdit())
        lines.append(QString(line->data(), static_cast<qsizetype>(line->size())));
    return lines;
}

// The same through readLineForEdit, `take` consuming every `every`-th line it is
// offered (never, with 0): the lines taken and the lines returned, in file order,
// and a line number that fits each returned line.
QStringList readLinesTaking(const QString& path, int every) {
    LineReader reader(path);
    if (!reader.open())
        return {QStringLiteral("<open failed>")};
    QStringList lines;
    int offered = 0;
    const auto take = [&](std::span<const QChar> line) {
        if (every == 0 || ++offered % every != 0)
            return false;
        lines.append(QStringView(line.data(), static_cast<qsizetype>(line.size())).toString());
        return true;
    };
    while (const auto line = reader.readLineForEdit(nullptr, take)) {
        lines.append(QStringView(line->data(), static_cast<qsizetype>(line->size())).toString());
        if (reader.lineNumber() != lines.size())
            return {
                QStringLiteral("<line %1 numbered %2>").arg(lines.size()).arg(reader.lineNumber())};
    }
    return lines;
}

// Drops what lies past the start of every line that goes on past the buffer, as a
// caller that needs only the start of a long line does: the reader's pieces.
class DropRest final : public LongLineSummary {
public:
    DropRest()
        : LongLineSummary(16) {}
    bool startPieces(std::span<const QChar>) override { return true; }
    void take(std::span<const QChar>) override {}
    QString finish() override { return QString(); }
};

// The reader's warnings, of the encoding and the line ends, after every way of reading the file to
// its end: `every` as in readLinesTaking (-1: readLine, -2: readLineForEdit), with or without
// pieces.
QStringList warningsReading(const QString& path, int every, bool pieces) {
    LineReader reader(path);
    if (!reader.open())
        return {QStringLiteral("<open failed>")};
    DropRest rest;
    LongLineSummary* const longLines = pieces ? &rest : nullptr;
    int offered = 0;
    const auto take = [&](std::span<const QChar>) { return every > 0 && ++offered % every == 0; };
    if (every == -1) {
        while (reader.readLine()) {
        }
    } else if (every == -2) {
        while (reader.readLineForEdit(longLines)) {
        }
    } else {
        while (reader.readLineForEdit(longLines, take)) {
        }
    }
    return reader.warnings() + reader.lineEndWarnings();
}

// The line a byte at `at` is on, from 1: a CR byte ends a line in code page 932 too.
int lineOf(const QByteArray& bytes, qsizetype at) {
    return 1 + static_cast<int>(bytes.first(at).count('\r'));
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
    void utf8Scan_data();
    void utf8Scan();
    void encodingWarnings_data();
    void encodingWarnings();
    void lineEndWarnings_data();
    void lineEndWarnings();
    void plainUtf8_data();
    void plainUtf8();
    void plainUtf8OnProse();
    void openFailures_data();
    void openFailures();
    void sizeLimit();
    void endlessSources_data();
    void endlessSources();
    void regularFiles_data();
    void regularFiles();
    void modificationTime_data();
    void modificationTime();
    void atomicWrite();
    void atomicWriteFailureKeepsFormerFile();
    void atomicWriteOnFullDisk();
    void readOnlyFolder();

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
    // Short lines are found 64 characters at a time: each length around those
    // edges and the 64 that a line is looked for in, among lone CRs and LFs.
    QByteArray bytes;
    QStringList expected;
    for (const int length : {0, 1, 3, 7, 8, 9, 14, 15, 16, 17, 31, 32, 33, 62, 63, 64, 65, 100}) {
        const QString text(length, u'k');
        bytes += QByteArray(length, 'k') + "\r\n" + QByteArray(length, 'k') + "\rm\n" +
                 QByteArray(length, 'k') + "\r\r\n";
        expected += {text, text, u"m\n"_s + text, QString()};
    }
    QTest::addRow("lines of each length") << bytes + "z" << expected + QStringList{u"z"_s};
    // Pairs of lines whose CRs and LFs fall on each side of the 64-character mask's
    // edges (and of the 80 it needs readable), wherever the first one starts it.
    QByteArray pairs;
    QStringList pairTexts;
    for (int first = 0; first <= 82; ++first) {
        for (const int second :
             {0, 1, 13, 14, 15, 16, 29, 30, 31, 32, 46, 47, 48, 61, 62, 63, 64}) {
            pairs += QByteArray(first, 'p') + "\r\n" + QByteArray(second, 'q') + "\r\nc\r";
            pairTexts += {QString(first, u'p'), QString(second, u'q'), u"c"_s};
        }
    }
    QTest::addRow("pairs of lines about the mask's edges") << pairs << pairTexts;
    QTest::addRow("short lines to the end")
        << QByteArray("ab\r\n").repeated(10) << QStringList(10, u"ab"_s);
}

void TestTextFile::lines() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    const QString path = m_dir.filePath(QStringLiteral("lines.txt"));
    QVERIFY(writeBytes(path, bytes));
    QCOMPARE(readLines(path), lines);
    QCOMPARE(readLinesForEdit(path), lines);
    for (const int every : {0, 1, 2, 3})
        QCOMPARE(readLinesTaking(path, every), lines);
#ifndef Q_OS_WIN
    // Through a pipe, which has no size to size the reads by: the same lines.
    Fifo fifo(m_dir.filePath(QStringLiteral("lines.fifo")));
    QVERIFY(fifo.made());
    fifo.feedFile(path);
    QCOMPARE(readLines(fifo.path()), lines);
#endif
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
    // Many short lines: each chunk ends inside a line, whose rest comes with the next.
    QByteArray shortLines;
    QStringList shortTexts;
    for (int i = 0; shortLines.size() < 3 * chunk; ++i) {
        const QByteArray line = QByteArray::number(i) + (i % 3 == 0 ? "\x82\xA0" : "");
        shortLines += line + (i % 5 == 0 ? "\r" : "\r\n");
        shortTexts += QString::fromLatin1(line.left(QByteArray::number(i).size())) +
                      (i % 3 == 0 ? u"あ"_s : QString());
    }
    QTest::addRow("short lines across chunks") << shortLines << shortTexts;
    QTest::addRow("short lines, CR LF split")
        << QByteArray(chunk - 7, 'x') + "\r\nab\r\ncd\r\nef"
        << QStringList{QString(chunk - 7, u'x'), u"ab"_s, u"cd"_s, u"ef"_s};
    // Short lines found from masks of 64 characters, up to and across the end of a chunk.
    for (const int before : {1, 2, 3, 8, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 79, 80, 81}) {
        QByteArray bytes = QByteArray(chunk - 40 - before, 'x') + "\r\n";
        QStringList expected{QString(chunk - 40 - before, u'x')};
        for (qsizetype i = 0; i < 9; ++i) {
            bytes += "abc\r\n";
            expected += u"abc"_s;
        }
        bytes += QByteArray(before - 1, 'y') + "\r\nshort\r\n" + QByteArray(20, 'z');
        expected += {QString(before - 1, u'y'), u"short"_s, QString(20, u'z')};
        QTest::addRow("short lines, CR LF %d before the end of a chunk", before)
            << bytes << expected;
    }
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

// Whether the bytes look saved as UTF-8, whole and cut into chunks anywhere: the
// undecodable bytes it weighs are those code page 932 really meets in them.
void TestTextFile::utf8Scan_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");

    const QByteArray japanese = u"霧島三国志、開幕"_s.toUtf8();
    QTest::addRow("empty file") << QByteArray() << false;
    QTest::addRow("pure ASCII") << QByteArray("Title:Sample War\r\n").repeated(5) << false;
    QTest::addRow("BOM only") << QByteArray("\xEF\xBB\xBF") << true;
    QTest::addRow("BOM and ASCII") << QByteArray("\xEF\xBB\xBFTitle:a\r\n") << true;
    QTest::addRow("BOM, then code page 932") << QByteArray("\xEF\xBB\xBF\x82\xA0\r\n") << true;
    QTest::addRow("part of a BOM") << QByteArray("\xEF\xBB") << false;
    QTest::addRow("BOM not at the start") << QByteArray("a\xEF\xBB\xBF") << true;
    QTest::addRow("BOM not at the start, then code page 932")
        << QByteArray("a\xEF\xBB\xBF\x82\xA0") << false;
    QTest::addRow("UTF-8 Japanese") << japanese << true;
    // ASCII runs of every length about the 8 and 32 that are skipped at once.
    QByteArray runs;
    for (const int length : {1, 7, 8, 9, 31, 32, 33, 40, 71})
        runs += QByteArray(length, 'a') + japanese;
    QTest::addRow("UTF-8 Japanese among ASCII runs") << runs << true;
    QTest::addRow("four-byte sequence") << u"a😀b"_s.toUtf8() << true;
    QTest::addRow("lowest three-byte sequence") << QByteArray("\xE0\xA0\x80") << true;
    QTest::addRow("last before the surrogates") << QByteArray("\xED\x9F\xBF") << true;
    QTest::addRow("U+10FFFF") << QByteArray("\xF4\x8F\xBF\xBF") << true;
    QTest::addRow("code page 932 Japanese")
        << QByteArray("\x96\xB8\x93\x87\x8E\x4F\x8D\x91\x8E\x75\r\n") << false;
    // ﾃｩﾂｱ in code page 932, "é±" in UTF-8: decoded cleanly, so no UTF-8.
    QTest::addRow("half-width katakana that is two-byte UTF-8")
        << QByteArray("\xC3\xA9\xC2\xB1\r\n") << false;
    // "Ä" and a CR: 84 is a lead byte that the CR cannot finish.
    QTest::addRow("two-byte UTF-8 that code page 932 cannot decode")
        << QByteArray("\xC3\x84\r\n") << true;
    QTest::addRow("two-byte UTF-8 with a lead byte left at the end")
        << QByteArray("\xC3\x84") << true;
    QTest::addRow("overlong two bytes") << QByteArray("\xC0\xAF\xE3\x81\x82") << false;
    QTest::addRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << false;
    QTest::addRow("overlong three bytes just below the range")
        << QByteArray("\xE0\x9F\xBF") << false;
    QTest::addRow("overlong four bytes") << QByteArray("\xF0\x8F\xBF\xBF") << false;
    QTest::addRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
    QTest::addRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    QTest::addRow("lead F5") << QByteArray("\xF5\x80\x80\x80") << false;
    QTest::addRow("lone continuation byte") << QByteArray("a\x80") << false;
    QTest::addRow("sequence cut short by ASCII") << QByteArray("\xE3\x81"
                                                               "A")
                                                 << false;
    QTest::addRow("sequence cut short by the end") << japanese.chopped(1) << false;
    QTest::addRow("UTF-8, then one bad byte far on")
        << japanese + QByteArray(300, 'a') + "\xFF" << false;
}

void TestTextFile::utf8Scan() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    const bool undecodable = cp932::decode(bytes).contains(QChar(u'\uFFFD'));
    const auto looks = [&](const QList<QByteArrayView>& chunks) {
        Utf8Scan scan;
        for (const QByteArrayView chunk : chunks)
            scanUtf8(scan, chunk);
        endUtf8(scan);
        return looksLikeUtf8(scan, undecodable);
    };
    QCOMPARE(looks({bytes}), utf8);
    for (qsizetype at = 0; at <= bytes.size(); ++at) {
        const QByteArrayView view(bytes);
        QVERIFY2(looks({view.first(at), {}, view.sliced(at)}) == utf8,
                 qPrintable(u"split at %1"_s.arg(at)));
    }
    QList<QByteArrayView> single;
    for (qsizetype at = 0; at < bytes.size(); ++at)
        single.append(QByteArrayView(bytes).sliced(at, 1));
    QCOMPARE(looks(single), utf8);
}

// Which files are read as UTF-8, from their bytes and as a file: the text without
// the BOM, or nothing for code page 932.
void TestTextFile::plainUtf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");

    const QByteArray bom("\xEF\xBB\xBF");
    QTest::addRow("empty file") << QByteArray() << false;
    QTest::addRow("ASCII only") << QByteArray("Title:Sample War\r\n") << false;
    QTest::addRow("BOM only") << bom << true;
    QTest::addRow("BOM and ASCII") << bom + "Title:a\r\n" << true;
    // The BOM decides even where code page 932 follows: its bytes come as U+FFFD.
    QTest::addRow("BOM, then code page 932") << bom + "\x82\xA0\r\n" << true;
    QTest::addRow("part of a BOM") << QByteArray("\xEF\xBB") << false;
    QTest::addRow("UTF-8 Japanese") << u"霧島三国志、開幕"_s.toUtf8() << true;
    // Read as code page 932 these decode cleanly, into kanji and half-width katakana.
    QTest::addRow("UTF-8 kana clean as code page 932") << u"あらすじ"_s.toUtf8() << true;
    QTest::addRow("UTF-8 kanji clean as code page 932") << u"佐藤\r\n"_s.toUtf8() << true;
    QTest::addRow("UTF-8 Japanese, then ASCII")
        << u"霧\r\n"_s.toUtf8() + QByteArray(100, 'a') << true;
    QTest::addRow("two-byte UTF-8 that code page 932 cannot decode")
        << QByteArray("\xC3\x84\r\n") << true;
    QTest::addRow("half-width katakana that is two-byte UTF-8")
        << QByteArray("\xC3\xA9\xC2\xB1\r\n") << false;
    // ﾂゃあ: U+0082 and U+10A0 as UTF-8.
    QTest::addRow("code page 932 that is valid UTF-8")
        << QByteArray("\xC2\x82\xE1\x82\xA0") << false;
    QTest::addRow("C1 control beside UTF-8 kana") << u"あ\u0085"_s.toUtf8() << false;
    QTest::addRow("code page 932 Japanese")
        << QByteArray("\x96\xB8\x93\x87\x8E\x4F\x8D\x91\x8E\x75\r\n") << false;
    QTest::addRow("UTF-8, then code page 932") << u"霧島"_s.toUtf8() + "\r\n\x82\xA0" << false;
    QTest::addRow("UTF-8 cut short") << u"霧島"_s.toUtf8().chopped(1) << false;
    constexpr qsizetype kRead = 64 * 1024;
    QTest::addRow("UTF-8 across the file's read")
        << QByteArray(kRead - 1, 'a') + u"霧島"_s.toUtf8() << true;
    QTest::addRow("UTF-8, then a bad byte in the file's second read")
        << u"霧島"_s.toUtf8() + QByteArray(kRead, 'a') + "\xFF" << false;
    const QString data = QStringLiteral(NUBERAN_TEST_DATA);
    QTest::addRow("prose saved as UTF-8")
        << readBytes(data + u"/encoding/prose-utf8.txt"_s) << true;
    QTest::addRow("prose saved as code page 932")
        << readBytes(data + u"/encoding/prose-cp932.txt"_s) << false;
    QTest::addRow("settings fixture") << readBytes(data + u"/settings/kassen.pxk"_s) << false;
    QTest::addRow("scenario fixture") << readBytes(data + u"/scenario/example.snr"_s) << false;
    QTest::addRow("scenario saved as UTF-8")
        << readBytes(data + u"/scenario/saved-as-utf8.snr"_s) << true;
}

void TestTextFile::plainUtf8() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    const std::optional<QString> expected =
        utf8 ? std::optional<QString>(
                   QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes))
             : std::nullopt;
    QCOMPARE(plainUtf8Text(bytes), expected);
    const QString path = m_dir.filePath(u"plain.txt"_s);
    QVERIFY(writeBytes(path, bytes));
    QCOMPARE(readPlainUtf8File(path, kMaxTextFileSize), expected);
    // Not past the size it is given: then code page 932 reads it, and explains.
    if (!bytes.isEmpty())
        QCOMPARE(readPlainUtf8File(path, bytes.size() - 1), std::nullopt);
}

// Japanese prose saved both ways, every piece of one to six characters of each line
// that is not ASCII alone: each UTF-8 piece is read as UTF-8, no code page 932 one.
void TestTextFile::plainUtf8OnProse() {
    const QString data = QStringLiteral(NUBERAN_TEST_DATA);
    const QString prose = QString::fromUtf8(readBytes(data + u"/encoding/prose-utf8.txt"_s));
    QCOMPARE(cp932::decode(readBytes(data + u"/encoding/prose-cp932.txt"_s)), prose);
    qsizetype pieces = 0;
    for (const QString& line : prose.split(u"\r\n"_s, Qt::SkipEmptyParts)) {
        for (qsizetype length = 1; length <= 6; ++length) {
            for (qsizetype at = 0; at + length <= line.size(); ++at) {
                const QString piece = line.sliced(at, length);
                if (std::all_of(piece.cbegin(), piece.cend(),
                                [](QChar c) { return c.unicode() < 0x80; }))
                    continue;
                ++pieces;
                QVERIFY2(plainUtf8Text(piece.toUtf8()) == piece, qPrintable(piece));
                QVERIFY2(!plainUtf8Text(cp932::encode(piece, cp932::Unmappable::question).bytes),
                         qPrintable(piece));
            }
        }
    }
    QVERIFY(pieces > 1000);
}

// One warning at most, naming the file: UTF-8, or the first line with a byte code
// page 932 cannot decode, found right however the lines were read and wherever the
// chunks of the read end.
void TestTextFile::encodingWarnings_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("warning"); // what the one warning says; none when empty

    const QString utf8 = u"UTF-8 で保存されているようです"_s;
    const auto line = [](int n) { return u"」の %1 行目に、シフトJISとして読めない"_s.arg(n); };
    QTest::addRow("clean code page 932")
        << QByteArray("\x8E\x8E\x8C\xB1\r\n\x82\xA0\xB1\r\n\xC3\xA9") << QString();
    QTest::addRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBFTitle:a\r\n") << utf8;
    QTest::addRow("UTF-8 without BOM") << u"Title:霧島\r\nZENKOKU:九州\r\n"_s.toUtf8() << utf8;
    // あ is E3 81 82: 82 is a lead byte that the CR cannot finish.
    QTest::addRow("UTF-8 that code page 932 cannot decode, one warning")
        << u"あ\r\nい\r\n"_s.toUtf8() << utf8;
    QTest::addRow("undecodable byte on line 3")
        << QByteArray("a\r\nb\r\nc\x82!\r\nd\r\n") << line(3);
    QTest::addRow("lead byte at the end of the file") << QByteArray("a\r\nb\r\n\x82") << line(3);
    QTest::addRow("the first of two named") << QByteArray("a\r\n\x85\x40\r\n\x82") << line(2);
    // As many CRs as lone LFs: a file of CR line ends, which draws no warning of its own.
    QTest::addRow("a lone LF ends no line") << QByteArray("a\nb\rc\nd\x82\re") << line(2);
    QTest::addRow("on line 1") << QByteArray("\x82\r\n") << line(1);
    QTest::addRow("on a line past 64 characters")
        << QByteArray("a\r\n") + QByteArray(200, 'x') + "\x82\r\nb" << line(2);

    // Many short lines, with 80 characters and more after each, so that they are
    // taken from the masks; the bad byte about the borders of the 64 KiB reads.
    constexpr qsizetype kChunk = 64 * 1024;
    for (const qsizetype at : {kChunk - 2, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk + 37}) {
        QByteArray bytes;
        while (bytes.size() < at - 40)
            bytes += QByteArray(27, 'k') + (bytes.size() % 3 ? "\r\n" : "\r");
        bytes += QByteArray(at - bytes.size(), 'k') + "\x82!\r\n";
        while (bytes.size() < 3 * kChunk)
            bytes += "1,a\r\n";
        QTest::addRow("short lines, bad byte at %lld", static_cast<long long>(at))
            << bytes << line(lineOf(bytes, at));
    }
    // A line of more than 64 characters across the read, right after short lines
    // taken in the same call: they count before the next read is decoded.
    {
        QByteArray bytes;
        while (bytes.size() < kChunk - 100)
            bytes += "ab\r\n";
        bytes += QByteArray(300, 'l') + "\r\n" + QByteArray("cd\r\n").repeated(30) + "\x82!\r\n";
        bytes += QByteArray("ef\r\n").repeated(30);
        QTest::addRow("short lines, then a long one across a read")
            << bytes << line(lineOf(bytes, bytes.indexOf("\x82!")));
    }
    // Lines that go on past a read, which a caller may take as their start and pieces.
    QTest::addRow("on a line across a read")
        << QByteArray("a\r\n") + QByteArray(kChunk, 'y') + "\x82!\r\nb" << line(2);
    QTest::addRow("in the middle of a line of three reads")
        << QByteArray("a\r\n") + QByteArray(kChunk + 100, 'y') + "\x82!" +
               QByteArray(2 * kChunk, 'y') + "\r\nb"
        << line(2);
    const QByteArray afterLong =
        QByteArray("a\r\n") + QByteArray(3 * kChunk, 'y') + "\r\nb\rc\r\n" + "d\x82\r\n";
    QTest::addRow("after a line of three reads") << afterLong << line(5);
}

// Lines that end in LF alone, judged from the file's start however it is read.
void TestTextFile::lineEndWarnings_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("warning"); // %1 the file; none when empty

    const QString whole = u"ファイル「%1」の行は LF だけで終わっています（CR LF ではありません）。"
                          u"読み込みでは、ファイル全体が 1 行として読まれました。"_s;
    const auto joined = [](int line) {
        return QString(
                   u"ファイル「%1」の行の多くは LF だけで終わっています（CR LF ではありません）。"
                   u"読み込みでは、%2 行目から LF で終わる行が次の行とつながって 1 行として"
                   u"読まれました。"_s)
            .replace(u"%2"_s, QString::number(line));
    };
    QTest::addRow("CR LF lines") << QByteArray("a\r\nb\r\n") << QString();
    QTest::addRow("lone CR lines") << QByteArray("a\rb\r") << QString();
    QTest::addRow("empty file") << QByteArray() << QString();
    QTest::addRow("LF lines, no CR") << QByteArray("a\nb\nc\n") << whole;
    QTest::addRow("one LF at the end") << QByteArray("a\n") << whole;
    QTest::addRow("LF first") << QByteArray("\na") << whole;
    // A lone LF inside a value of a file of CR LF lines, as a saved file may hold.
    QTest::addRow("one lone LF among CR LF lines") << QByteArray("a\nb\r\nc\r\n") << QString();
    QTest::addRow("as many lone LFs as CRs") << QByteArray("a\nb\r\nc\nd\r\n") << QString();
    QTest::addRow("LF lines after CR LF lines")
        << QByteArray("a\r\nb\r\nc\nd\ne\nf\n") << joined(3);
    QTest::addRow("LF CR is no CR LF") << QByteArray("a\n\rb\n\rc\n") << joined(1);
    // Only the start is judged: lone LFs past it draw none.
    QTest::addRow("LF lines past the start")
        << QByteArray("ab\r\n").repeated(kLineEndSample / 4) + QByteArray("a\n").repeated(20000)
        << QString();
    QTest::addRow("LF lines, no CR, longer than the start")
        << QByteArray("abcdefg\n").repeated(20000) << whole;
    QTest::addRow("CR only past the start") << QByteArray("abcdefg\n").repeated(20000) + "\r\n"
                                            << joined(1);
}

void TestTextFile::lineEndWarnings() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, warning);
    const QString path = m_dir.filePath(QStringLiteral("lineends.txt"));
    QVERIFY(writeBytes(path, bytes));
    const QStringList expected =
        warning.isEmpty() ? QStringList() : QStringList{warning.arg(displayPath(path))};
    const ReaderTuning saved = readerTuning();
    for (const qsizetype chunk : {qsizetype(64 * 1024), qsizetype(61)}) {
        readerTuning() = ReaderTuning{chunk, 100};
        for (const bool pieces : {false, true}) {
            for (const int every : {-1, -2, 0, 1, 3}) {
                if (every == -1 && pieces)
                    continue;
                const QStringList warnings = warningsReading(path, every, pieces);
                readerTuning() = saved;
                QVERIFY2(warnings == expected,
                         qPrintable(u"chunk %1, every %2, pieces %3: "_s.arg(chunk).arg(every).arg(
                                        pieces) +
                                    warnings.join(u" / "_s)));
                readerTuning() = ReaderTuning{chunk, 100};
            }
        }
    }
    readerTuning() = saved;
}

void TestTextFile::encodingWarnings() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, warning);
    const QString path = m_dir.filePath(QStringLiteral("encoding.txt"));
    QVERIFY(writeBytes(path, bytes));
    const QStringList expected =
        warning.isEmpty() ? QStringList() : QStringList{u"<names the file>"_s + warning};
    // The text every warning must hold stands for the warning itself.
    const auto shown = [&](QStringList warnings) {
        for (QString& w : warnings) {
            if (w.contains(u"「"_s + displayPath(path) + u"」"_s) && w.contains(warning))
                w = u"<names the file>"_s + warning;
        }
        return warnings;
    };
    for (const bool pieces : {false, true}) {
        for (const int every : {-1, -2, 0, 1, 2, 3}) {
            if (every == -1 && pieces)
                continue;
            const QStringList warnings = warningsReading(path, every, pieces);
            QVERIFY2(shown(warnings) == expected,
                     qPrintable(u"every %1, pieces %2: "_s.arg(every).arg(pieces) +
                                warnings.join(u" / "_s)));
        }
    }
#ifndef Q_OS_WIN
    // Through a pipe, whose reads end where the writer's writes do.
    Fifo fifo(m_dir.filePath(QStringLiteral("encoding.fifo")));
    QVERIFY(fifo.made());
    fifo.feedFile(path);
    LineReader reader(fifo.path());
    QVERIFY(reader.open().ok());
    while (reader.readLine()) {
    }
    const QStringList warnings = reader.warnings();
    QCOMPARE(warnings.size(), expected.size());
    if (!warnings.isEmpty())
        QVERIFY2(warnings[0].contains(warning), qPrintable(warnings[0]));
#endif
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

void TestTextFile::sizeLimit() {
    const QString path = m_dir.filePath(QStringLiteral("limit.txt"));
    QVERIFY(writeBytes(path, QByteArray(100, 'x')));
    LineReader exact(path, 100);
    QVERIFY(exact.open().ok());
    QVERIFY(exact.readLine());
    QVERIFY(exact.status().ok());

    // One byte more fails at once, before anything is read.
    LineReader over(path, 99);
    const Status status = over.open();
    QVERIFY(!status.ok());
    QVERIFY2(status.message().contains(u"大きすぎる"_s) &&
                 status.message().contains(displayPath(path)) &&
                 status.message().contains(u"99 バイト"_s),
             qPrintable(status.message()));
    QVERIFY(!over.readLine());
}

void TestTextFile::endlessSources_data() {
    QTest::addColumn<QString>("source");
    QTest::addRow("/dev/zero") << u"/dev/zero"_s;
    QTest::addRow("/dev/urandom") << u"/dev/urandom"_s;
    QTest::addRow("pipe whose writer never stops") << u"fifo"_s;
}

void TestTextFile::endlessSources() {
#ifdef Q_OS_WIN
    QSKIP("no devices or named pipes by path on Windows");
#else
    QFETCH(QString, source);
    Fifo fifo(m_dir.filePath(QStringLiteral("endless.fifo")));
    if (source == u"fifo") {
        QVERIFY(fifo.made());
        fifo.feedForever(u"name,x"_s);
        source = fifo.path();
    }
    // Whatever its lines, the read ends at the limit with a reason.
    LineReader reader(source, 1 << 20);
    QVERIFY(reader.open().ok());
    while (reader.readLine()) {
    }
    QVERIFY(!reader.status().ok());
    QVERIFY2(reader.status().message().contains(u"1 MiB"_s) &&
                 reader.status().message().contains(source),
             qPrintable(reader.status().message()));
#endif
}

void TestTextFile::regularFiles_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("passes");
    const QString file = m_dir.filePath(QStringLiteral("regular.txt"));
    QVERIFY(writeBytes(file, "x"));
    QTest::addRow("regular file") << file << true;
    QTest::addRow("missing file, for the reader to explain")
        << m_dir.filePath(QStringLiteral("missing.txt")) << true;
    QTest::addRow("folder, for the reader to explain") << m_dir.path() << true;
#ifndef Q_OS_WIN
    QTest::addRow("/dev/zero") << u"/dev/zero"_s << false;
    QTest::addRow("/dev/null") << u"/dev/null"_s << false;
    QTest::addRow("named pipe without a writer")
        << m_dir.filePath(QStringLiteral("lonely.fifo")) << false;
    const QString link = m_dir.filePath(QStringLiteral("zero.pxk"));
    QFile::link(u"/dev/zero"_s, link);
    QTest::addRow("link to a device") << link << false;
#endif
}

void TestTextFile::regularFiles() {
    QFETCH(QString, path);
    QFETCH(bool, passes);
#ifndef Q_OS_WIN
    // Nothing writes to it: were it opened, the test would hang here.
    Fifo fifo(m_dir.filePath(QStringLiteral("lonely.fifo")));
    QVERIFY(fifo.made());
#endif
    const Status status = checkRegularFile(path);
    QCOMPARE(status.ok(), passes);
    if (!passes) {
        QVERIFY2(status.message().contains(displayPath(path)) &&
                     status.message().contains(u"普通のファイルではない"_s),
                 qPrintable(status.message()));
    }
}

void TestTextFile::modificationTime_data() {
    QTest::addColumn<QString>("touched");
    QTest::addColumn<QDate>("date"); // in TZ=JST-9, as the tests run
    QTest::addRow("the epoch itself") << u"1970-01-01 00:00:00 UTC"_s << QDate(1970, 1, 1);
    QTest::addRow("within its first millisecond")
        << u"1970-01-01 00:00:00.000900 UTC"_s << QDate(1970, 1, 1);
    QTest::addRow("one second later") << u"1970-01-01 00:00:01 UTC"_s << QDate(1970, 1, 1);
    QTest::addRow("before it, west of Japan's midnight")
        << u"1969-12-31 14:59:59 UTC"_s << QDate(1969, 12, 31);
    QTest::addRow("Japan's new day") << u"2024-02-29 15:00:00 UTC"_s << QDate(2024, 3, 1);
}

void TestTextFile::modificationTime() {
    QFETCH(QString, touched);
    QFETCH(QDate, date);
    const QString path = m_dir.filePath(QStringLiteral("dated.txt"));
    QVERIFY(writeBytes(path, "x"));
    if (QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-d"), touched, path}) != 0)
        QSKIP("needs touch");
    LineReader reader(path);
    QVERIFY(reader.open().ok());
    QVERIFY(reader.lastModified().isValid());
    QCOMPARE(reader.lastModified().date(), date);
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

// A folder that takes no new file, holding a file that may be written, as a user
// meets it: output is rewritten in place, an atomic save fails and names the folder.
void TestTextFile::readOnlyFolder() {
#ifdef Q_OS_WIN
    QSKIP("folder permissions are set up with POSIX calls");
#else
    // Everyone alike: the user whose rights are taken below keeps root's groups.
    const QFile::Permissions enter = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                     QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    const QFile::Permissions write = QFile::WriteOwner | QFile::ReadOwner | QFile::ReadGroup |
                                     QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    QTemporaryDir top;
    QVERIFY(QFile::setPermissions(top.path(), enter | QFile::WriteOwner));
    const QString folder = QDir(top.path()).filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder));
    const QString wiki = QDir(folder).filePath(QStringLiteral("wiki.txt"));
    const QString settings = QDir(folder).filePath(QStringLiteral("kept.pxk"));
    QVERIFY(writeBytes(wiki, "old text, longer than the new one"));
    QVERIFY(writeBytes(settings, "former settings"));
    QVERIFY(QFile::setPermissions(wiki, write));
    QVERIFY(QFile::setPermissions(settings, write));
    QVERIFY(QFile::setPermissions(folder, enter));
    // Root writes anywhere: take a user's rights for the writes.
    const bool root = geteuid() == 0;
    if (root && seteuid(65534) != 0)
        QSKIP("needs an unprivileged user to take the rights of");
    const Status rewritten = writeRegeneratedFile(wiki, "new");
    const Status saved = writeFileAtomically(settings, "new settings");
    const Status created = writeRegeneratedFile(QDir(folder).filePath(u"new.txt"_s), "x");
    if (root)
        QVERIFY(seteuid(0) == 0);

    QVERIFY2(rewritten.ok(), qPrintable(rewritten.message()));
    QCOMPARE(readBytes(wiki), QByteArray("new"));
    QVERIFY(!saved.ok());
    QVERIFY2(
        saved.message().contains(u"フォルダー「"_s + displayPath(folder) + u"」に書き込めません"_s),
        qPrintable(saved.message()));
    QCOMPARE(readBytes(settings), QByteArray("former settings"));
    QVERIFY(!created.ok());
    QVERIFY2(created.message().contains(displayPath(folder)), qPrintable(created.message()));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{u"kept.pxk"_s, u"wiki.txt"_s}));
    QVERIFY(QFile::setPermissions(folder, enter | QFile::WriteOwner));
#endif
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
