/*
 * Checks the code page 932 decoder and encoder against hand-written rows, against each other,
 * against their reference versions and, where it is installed, against the system's iconv. The
 * _data functions fill tables whose rows the functions of the same name run one by one. The
 * exhaustive tests share allCodes(), a list made once by the decoder under test, so an entry that
 * is wrong there has to be caught by the fixed rows or by iconv. Two helpers feed the stateful
 * Decoder in pieces and add a note to the text when a returned position is off, so one string
 * comparison covers text and positions.
 */
#include "core/cp932.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <array>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;
using nuberan::cp932::Unmappable;

namespace cp932 = nuberan::cp932;

namespace {

// What the decoder writes for a byte it cannot use. The character has no code of its own, so the
// encoder treats it as unmappable.
constexpr char16_t kReplacement = u'\uFFFD';

// A one-way mapping: `from` encodes to `code`, but `code` decodes to `readBack`, which is a
// different character. roundTripBmp takes this table as the full list of such characters.
struct FoldRow {
    char16_t from;
    quint16 code;
    char16_t readBack;
};

// Look-alikes from other systems and the code page 932 character they become.
constexpr std::array<FoldRow, 7> kFolds{{
    {u'\u301C', 0x8160, u'\uFF5E'},
    {u'\u2016', 0x8161, u'\u2225'},
    {u'\u2212', 0x817C, u'\uFF0D'},
    {u'\u00A2', 0x8191, u'\uFFE0'},
    {u'\u00A3', 0x8192, u'\uFFE1'},
    {u'\u00AC', 0x81CA, u'\uFFE2'},
    {u'\u2014', 0x815C, u'\u2015'},
}};

// One entry of allCodes(). A character may stand in several entries, because the code page has
// duplicates, but a code stands in one.
struct CodeChar {
    quint16 code; // below 0x100: a single byte
    char16_t c;
};

// Puts the lead byte first: 0x82A0 gives 82 A0, and 0x41 gives the single byte 41.
QByteArray bytesOf(quint16 code) {
    if (code < 0x100)
        return QByteArray(1, static_cast<char>(code));
    QByteArray bytes;
    bytes.append(static_cast<char>(code >> 8)).append(static_cast<char>(code & 0xFF));
    return bytes;
}

// The reverse of bytesOf for one or two bytes: 82 A0 goes from 0 to 0x82 to 0x82A0. The cast to
// unsigned char matters where char is signed, since A0 would otherwise be extended to a negative
// number and its set bits would overwrite the lead. Empty input gives 0.
quint16 codeOf(const QByteArray& bytes) {
    quint16 code = 0;
    for (const char byte : bytes)
        code = static_cast<quint16>(code << 8 | static_cast<unsigned char>(byte));
    return code;
}

QString hexCode(quint16 code) {
    return QString::asprintf(code < 0x100 ? "%02X" : "%04X", code);
}

QString codePoint(uint u) {
    return QString::asprintf("U+%04X", u);
}

// Both ranges together hold 31 + 29 = 60 bytes, which leaves 196 that stand alone. The gap from A0
// to DF is for single bytes, among them the half-width katakana.
bool isLead(int byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The range a second byte may come from, 188 values without 7F. Being in it does not mean that the
// pair has a character: 8540 has none.
bool isTrail(int byte) {
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// Every code that decodes to a character, single bytes first, then pairs in order.
const QList<CodeChar>& allCodes() {
    // Built on the first call and kept until the program ends, so callers may hold the reference
    // and each call gives the same order.
    static const QList<CodeChar> codes = [] {
        QList<CodeChar> list;
        for (int byte = 0; byte < 0x100; ++byte) {
            if (!isLead(byte)) {
                const QString s = cp932::decode(bytesOf(static_cast<quint16>(byte)));
                list.append({static_cast<quint16>(byte), s.at(0).unicode()});
            }
        }
        for (int lead = 0; lead < 0x100; ++lead) {
            if (!isLead(lead))
                continue;
            // Runs over all 256 values and not just those of isTrail, so that a decoder which
            // accepts a wrong trail makes the list too long for encodeEveryCode.
            for (int trail = 0; trail < 0x100; ++trail) {
                const auto code = static_cast<quint16>(lead << 8 | trail);
                const QString s = cp932::decode(bytesOf(code));
                // A rejected pair gives U+FFFD and then whatever its second byte decodes to: 8540
                // becomes two characters and fails the size check.
                if (s.size() == 1 && s.at(0) != QChar(kReplacement))
                    list.append({code, s.at(0).unicode()});
            }
        }
        return list;
    }();
    return codes;
}

// Each call of the decoder returns where it wrote its first U+FFFD, or -1: the
// decoders below append a note to what they return where that is not so.
template <typename Call> void checkReplacementNote(QString& out, QString& notes, Call&& call) {
    // The search starts where this call began to write, so a U+FFFD from an earlier call is not
    // taken for a new one. indexOf gives -1 when there is none, the same value the decoder is to
    // return.
    const qsizetype from = out.size();
    const qsizetype noted = call();
    const qsizetype written = out.indexOf(QChar(kReplacement), from);
    // Collected apart from `out`, because later calls go on appending there and their positions
    // count from its start.
    if (noted != written)
        notes += u"<U+FFFD noted at %1, written at %2>"_s.arg(noted).arg(written);
}

// Feeds `bytes` to one Decoder in pieces of `chunk` bytes. `chunk` must be above zero or the loop
// does not move on. A correct decoder returns the same text as cp932::decode; a wrong position
// shows up as extra text at the end.
QString decodeInChunks(QByteArrayView bytes, qsizetype chunk) {
    cp932::Decoder decoder;
    QString out;
    QString notes;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        checkReplacementNote(out, notes, [&] {
            // The last piece may be shorter: five bytes in chunks of two go as 2, 2 and 1.
            return decoder.decode(bytes.sliced(at, std::min(chunk, bytes.size() - at)), out);
        });
    }
    // A lead byte still waiting at the end becomes U+FFFD only here, so leaving this call out
    // would lose it.
    checkReplacementNote(out, notes, [&] { return decoder.finish(out); });
    return out + notes;
}

// Cuts the input in two at `at`, which may be anything from 0 to the size; at both ends one half
// is empty.
QString decodeSplitAt(QByteArrayView bytes, qsizetype at) {
    cp932::Decoder decoder;
    QString out;
    QString notes;
    checkReplacementNote(out, notes, [&] { return decoder.decode(bytes.first(at), out); });
    // An empty chunk must not drop a pending lead.
    checkReplacementNote(out, notes, [&] { return decoder.decode({}, out); });
    checkReplacementNote(out, notes, [&] { return decoder.decode(bytes.sliced(at), out); });
    checkReplacementNote(out, notes, [&] { return decoder.finish(out); });
    return out + notes;
}

// The characters of `iconv -f CP932 -t UTF-16LE` on `input`, or nothing when it fails.
std::optional<QString> runIconv(const QString& iconv, const QByteArray& input,
                                const QStringList& extra = {}) {
    QProcess process;
    // UTF-16LE is named with its byte order, so the output starts with no byte order mark that
    // would shift the comparison.
    process.start(iconv, QStringList{u"-f"_s, u"CP932"_s, u"-t"_s, u"UTF-16LE"_s} + extra);
    if (!process.waitForStarted())
        return std::nullopt;
    process.write(input);
    // iconv reads until its input ends. Without this it would go on waiting, and the wait below
    // would run into its 30 seconds.
    process.closeWriteChannel();
    // A non-zero exit code counts as failure only when no extra options are given. With -c, iconv
    // may report the skipped input that way although its output is wanted.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        (extra.isEmpty() && process.exitCode() != 0))
        return std::nullopt;
    const QByteArray utf16 = process.readAllStandardOutput();
    QString text;
    text.reserve(utf16.size() / 2);
    // Two bytes make one unit, the low one first: 42 30 becomes 0x3042. The bound ignores an odd
    // byte at the end.
    for (qsizetype i = 0; i + 1 < utf16.size(); i += 2) {
        text.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(utf16[i]) |
                                                static_cast<unsigned char>(utf16[i + 1]) << 8)));
    }
    return text;
}

} // namespace

// The slots run in the order they are declared: the decoder first, then the encoder, then the
// edges of the ASCII fast paths for both.
class TestCp932 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodeCode_data();
    void decodeCode();
    void decodeInvalid_data();
    void decodeInvalid();
    void chunkBoundaries_data();
    void chunkBoundaries();
    void decoderState();
    void decodeMatchesIconv();

    void encodeCode_data();
    void encodeCode();
    void encodeEveryCode();
    void roundTripBmp();
    void fold_data();
    void fold();
    void fallback_data();
    void fallback();
    void canEncode_data();
    void canEncode();

    void asciiRunEdges_data();
    void asciiRunEdges();
};

// Fixed expectations that do not depend on allCodes(). They cover the single bytes, the places
// where Windows has its own choice of character, and the first or last codes of several blocks.
void TestCp932::decodeCode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // Single bytes, including those that plain Shift_JIS leaves out.
    QTest::addRow("00") << QByteArray(1, '\0') << QString(QChar(u'\0'));
    QTest::addRow("5C backslash") << QByteArray("\\") << u"\\"_s;
    QTest::addRow("7E tilde") << QByteArray("~") << u"~"_s;
    QTest::addRow("1A") << QByteArray("\x1A") << u"\u001A"_s;
    QTest::addRow("1C") << QByteArray("\x1C") << u"\u001C"_s;
    QTest::addRow("7F") << QByteArray("\x7F") << u"\u007F"_s;
    QTest::addRow("80") << QByteArray("\x80") << u"\u0080"_s;
    QTest::addRow("A0") << QByteArray("\xA0") << u"\uF8F0"_s;
    QTest::addRow("A1") << QByteArray("\xA1") << u"｡"_s;
    QTest::addRow("DF") << QByteArray("\xDF") << u"ﾟ"_s;
    QTest::addRow("FD") << QByteArray("\xFD") << u"\uF8F1"_s;
    QTest::addRow("FE") << QByteArray("\xFE") << u"\uF8F2"_s;
    QTest::addRow("FF") << QByteArray("\xFF") << u"\uF8F3"_s;

    // Where code page 932 differs from plain Shift_JIS.
    QTest::addRow("815C") << QByteArray::fromHex("815C") << u"\u2015"_s;
    QTest::addRow("815F") << QByteArray::fromHex("815F") << u"＼"_s;
    QTest::addRow("8160") << QByteArray::fromHex("8160") << u"～"_s;
    QTest::addRow("8161") << QByteArray::fromHex("8161") << u"∥"_s;
    QTest::addRow("817C") << QByteArray::fromHex("817C") << u"－"_s;
    QTest::addRow("8191") << QByteArray::fromHex("8191") << u"￠"_s;
    QTest::addRow("8192") << QByteArray::fromHex("8192") << u"￡"_s;
    QTest::addRow("81CA") << QByteArray::fromHex("81CA") << u"￢"_s;
    QTest::addRow("8740 NEC row 13") << QByteArray::fromHex("8740") << u"①"_s;
    QTest::addRow("8754 NEC row 13") << QByteArray::fromHex("8754") << u"Ⅰ"_s;
    // Decodes to the same character as 81E0, which is the code the encoder writes for it; see the
    // row in encodeCode_data.
    QTest::addRow("8790 NEC row 13 duplicate") << QByteArray::fromHex("8790") << u"≒"_s;
    QTest::addRow("ED40 NEC-selected IBM") << QByteArray::fromHex("ED40") << u"纊"_s;
    QTest::addRow("EEEF NEC-selected IBM") << QByteArray::fromHex("EEEF") << u"ⅰ"_s;
    QTest::addRow("FA40 IBM") << QByteArray::fromHex("FA40") << u"ⅰ"_s;
    QTest::addRow("FBFC IBM") << QByteArray::fromHex("FBFC") << u"髙"_s;
    QTest::addRow("FC4B IBM last") << QByteArray::fromHex("FC4B") << u"黑"_s;
    QTest::addRow("F040 user-defined first") << QByteArray::fromHex("F040") << u"\uE000"_s;
    // The user-defined rows run without a gap: ten leads F0 to F9 with 188 trails each are 1880
    // codes, so the last is U+E000 + 1879 = U+E757.
    QTest::addRow("F9FC user-defined last") << QByteArray::fromHex("F9FC") << u"\uE757"_s;

    QTest::addRow("JIS X 0208 text")
        << QByteArray::fromHex("93FA967B8CEA82A982C8834A8369") << u"日本語かなカナ"_s;
    // Widths change at nearly every step here: 41, B1, 82A0, 42, DF. A byte taken with the wrong
    // neighbour would shift all that follows.
    QTest::addRow("mixed widths") << QByteArray::fromHex("41B182A042DF") << u"AｱあBﾟ"_s;
}

void TestCp932::decodeCode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(cp932::decode(bytes), expected);
}

// The rule behind the rows: a lead that makes no character with the next byte costs one U+FFFD and
// one byte, and the next byte is then read afresh. It may turn out to be ASCII, a half-width
// katakana or a lead itself.
void TestCp932::decodeInvalid_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    const QString r(QChar{kReplacement});
    QTest::addRow("lone lead at end") << QByteArray("\x82") << r;
    QTest::addRow("lead at end after text") << QByteArray("A\x82\xA0\x82") << u"Aあ"_s + r;
    QTest::addRow("lead + ASCII") << QByteArray("\x82!") << r + u"!"_s;
    QTest::addRow("lead + ASCII in trail range") << QByteArray("\x82z") << r + u"z"_s;
    QTest::addRow("lead + newline") << QByteArray("\x82\n") << r + u"\n"_s;
    // The length is given because the constructor would otherwise stop at the NUL and leave a lone
    // lead.
    QTest::addRow("lead + NUL") << QByteArray("\x82\0", 2) << r + QChar(u'\0');
    QTest::addRow("lead + 7F") << QByteArray("\x82\x7F") << r + u"\u007F"_s;
    QTest::addRow("lead + FD") << QByteArray("\x82\xFD") << r + u"\uF8F1"_s;
    QTest::addRow("lead + FF") << QByteArray("\xE0\xFF") << r + u"\uF8F3"_s;
    QTest::addRow("unmapped pair, half-width katakana trail")
        << QByteArray("\x81\xAD") << r + u"ｭ"_s;
    QTest::addRow("empty row, half-width katakana trail") << QByteArray("\x85\xB1") << r + u"ｱ"_s;
    QTest::addRow("unmapped pair 8540") << QByteArray("\x85\x40") << r + u"@"_s;
    QTest::addRow("unmapped pair, 80 trail") << QByteArray("\x82\x80") << r + u"\u0080"_s;
    QTest::addRow("after the IBM block") << QByteArray("\xFC\x4C") << r + u"L"_s;
    // 85 82 is no pair, so 85 becomes U+FFFD; 82 then starts a new pair with A0 and gives あ.
    // Dropping both bytes would lose that character.
    QTest::addRow("unmapped pair, lead trail") << QByteArray("\x85\x82\xA0") << r + u"あ"_s;
    // The second 85 is first refused as a trail and then fails as a lead before 40, so two U+FFFD
    // come before the @.
    QTest::addRow("two unmapped pairs") << QByteArray("\x85\x85\x40") << r + r + u"@"_s;
    // Pairs in a row go through a path of their own, which ends at each of these.
    QTest::addRow("pairs, then an unmapped pair")
        << QByteArray("\x82\xA0\x82\xA2\x85\x40\x82\xA4") << u"あい"_s + r + u"@う"_s;
    QTest::addRow("pairs, then lead + ASCII")
        << QByteArray("\x82\xA0\x82z") << u"あ"_s + r + u"z"_s;
    QTest::addRow("pairs, then a single byte") << QByteArray("\x82\xA0\xB1\x82\xA2") << u"あｱい"_s;
    QTest::addRow("pairs, then a lone lead") << QByteArray("\x82\xA0\x82\xA2\x82") << u"あい"_s + r;
}

void TestCp932::decodeInvalid() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(cp932::decode(bytes), expected);
    // With one byte a call, each lead is separated from the byte after it and has to be carried
    // over in the decoder's state.
    QCOMPARE(decodeInChunks(bytes, 1), expected);
    // One chunk with the whole input: the same text must come from decode and finish as from the
    // one-shot function.
    QCOMPARE(decodeInChunks(bytes, bytes.size()), expected);
}

void TestCp932::chunkBoundaries_data() {
    QTest::addColumn<QByteArray>("bytes");

    QTest::addRow("text") << QByteArray(
        "#title \x93\xFA\x96\x7B\xB1\xB2\r\n"
        "\x82\xA0\x82\xA2 long ascii run 0123456789 \x87\x54\xFA\x40");
    // Strings several kinds of bad input together, so that cuts fall between a lead and the byte
    // that spoils it, and the input ends in a lead.
    QTest::addRow("invalid") << QByteArray("\x82!\x85\x40\x81\xAD\x85\x82\xA0\x82\xFD"
                                           "\x85\x85\x40\xFC\x4C\x82\x80\x82");
    QTest::addRow("ends with lead") << QByteArray("abcdefghij\x82");

    // Every code once, with stray leads and ASCII runs between them.
    QByteArray every;
    int n = 0;
    for (const CodeChar& cc : allCodes()) {
        every += bytesOf(cc.code);
        // After each 97th code comes a lead spoiled by a space, some ASCII, and a lead that meets
        // the first byte of the next code. What that last one gives does not matter, as the row is
        // only compared with the one-shot result.
        if (++n % 97 == 0)
            every += "\x85 ascii text \x82";
    }
    QTest::addRow("every code") << every;
}

// Takes the one-shot decode as the truth, which the fixed rows above check, and asks that no way
// of cutting the input changes the text.
void TestCp932::chunkBoundaries() {
    QFETCH(QByteArray, bytes);
    const QString whole = cp932::decode(bytes);

    // Size 1 cuts each pair; the odd sizes cut some pairs and leave others whole; 7, 8 and 9 lie
    // around a block of eight; 4099 leaves long runs to the fast paths.
    for (const qsizetype chunk : {1, 2, 3, 5, 7, 8, 9, 64, 4099})
        QCOMPARE(decodeInChunks(bytes, chunk), whole);
    // Trying each cut decodes the input once per byte, so the work grows with the square of the
    // length. The row with every code has more than 19,000 bytes and is left to the chunk sizes.
    if (bytes.size() <= 256) {
        for (qsizetype at = 0; at <= bytes.size(); ++at)
            QCOMPARE(decodeSplitAt(bytes, at), whole);
    }
}

// Follows one Decoder through a pending lead, its completion and two calls of finish. `out` starts
// with text in it to show that the decoder appends and does not clear.
void TestCp932::decoderState() {
    cp932::Decoder decoder;
    QString out = u"kept"_s;

    decoder.decode("\x82", out);
    QCOMPARE(out, u"kept"_s); // the lead waits for its trail
    // A0 completes the waiting 82 to あ, and the ! after it is read as a new character.
    decoder.decode("\xA0!", out);
    QCOMPARE(out, u"keptあ!"_s);

    decoder.decode("\x82", out);
    decoder.finish(out);
    QCOMPARE(out, u"keptあ!\uFFFD"_s);
    // The first finish has used up the pending lead, so a second one must add nothing.
    decoder.finish(out);
    QCOMPARE(out, u"keptあ!\uFFFD"_s);

    // After finish the lead is gone: A0 stands alone.
    decoder.decode("\xA0", out);
    QCOMPARE(out, u"keptあ!\uFFFD\uF8F0"_s);
}

// Uses iconv as an outside witness for three groups: pairs that have a character here, pairs that
// have none, and single bytes. Differences in the first two are collected and reported together at
// the end, so one run shows all of them.
void TestCp932::decodeMatchesIconv() {
    const QString iconv = QStandardPaths::findExecutable(u"iconv"_s);
    if (iconv.isEmpty())
        QSKIP("iconv is not installed");
    // Tries one letter first, since an iconv may be present without knowing the name CP932; that
    // is a reason to skip and not a failure.
    if (runIconv(iconv, "A") != u"A"_s)
        QSKIP("this iconv does not convert CP932");

    QStringList differences;

    // Every pair that has a character, in one run: iconv stops at the first it rejects.
    QByteArray pairs;
    QString ours;
    QList<quint16> pairCodes;
    for (const CodeChar& cc : allCodes()) {
        // The bytes, the characters and the codes grow in step, so index i means the same pair in
        // all three and a difference can be reported with its code.
        if (cc.code >= 0x100) {
            pairs += bytesOf(cc.code);
            ours += QChar(cc.c);
            pairCodes.append(cc.code);
        }
    }
    const std::optional<QString> theirs = runIconv(iconv, pairs);
    QVERIFY2(theirs, "iconv rejected a code that has a character here");
    // Must come before the loop, which reads both strings with the same index.
    QCOMPARE(theirs->size(), ours.size());
    for (qsizetype i = 0; i < ours.size(); ++i) {
        if (ours[i] != theirs->at(i)) {
            differences += u"%1: %2 here, %3 in iconv"_s.arg(hexCode(pairCodes[i]),
                                                             codePoint(ours[i].unicode()),
                                                             codePoint(theirs->at(i).unicode()));
        }
    }

    // Every other lead/trail pair, one a line. With -c, iconv skips what it rejects a
    // byte at a time; a character no single byte gives means it took the pair.
    QByteArray rejected;
    QList<quint16> rejectedCodes;
    for (int lead = 0; lead < 0x100; ++lead) {
        if (!isLead(lead))
            continue;
        for (int trail = 0; trail < 0x100; ++trail) {
            const auto code = static_cast<quint16>(lead << 8 | trail);
            // Other second bytes are left out, as they belong to no pair. That also keeps the line
            // feed, 0A, out of the codes, so it can separate the lines.
            if (isTrail(trail) && cp932::decode(bytesOf(code)).startsWith(QChar(kReplacement))) {
                rejected += bytesOf(code) + '\n';
                rejectedCodes.append(code);
            }
        }
    }
    const std::optional<QString> skipped = runIconv(iconv, rejected, {u"-c"_s});
    QVERIFY(skipped);
    const QStringList lines = skipped->split(u'\n');
    // Each code ends with a line feed, so split gives one empty piece more than there are codes. A
    // lost or added line feed would pair later lines with the wrong codes and is caught here.
    QCOMPARE(lines.size(), rejectedCodes.size() + 1);
    for (qsizetype i = 0; i < rejectedCodes.size(); ++i) {
        // For 8540 a plain @ may remain, and for 81AD the katakana U+FF6D; neither counts.
        // Anything else from U+0080 up cannot come from a single byte that iconv accepts.
        const bool tookPair = std::any_of(lines[i].cbegin(), lines[i].cend(), [](QChar c) {
            return c.unicode() >= 0x80 && (c.unicode() < 0xFF61 || c.unicode() > 0xFF9F);
        });
        if (tookPair)
            differences +=
                u"%1: U+FFFD here, %2 in iconv"_s.arg(hexCode(rejectedCodes[i]), lines[i]);
    }

    // Single bytes. glibc rejects 80, A0 and FD-FF, which Windows maps to U+0080 and
    // U+F8F0-F8F3, so only the bytes both accept are compared.
    QByteArray singles;
    // None of the chosen bytes is a lead, so they can go in one run without joining into pairs.
    for (int byte = 0; byte < 0x100; ++byte) {
        if (byte < 0x80 || (byte >= 0xA1 && byte <= 0xDF))
            singles += static_cast<char>(byte);
    }
    const std::optional<QString> singlesTheirs = runIconv(iconv, singles);
    QVERIFY(singlesTheirs);
    QCOMPARE(*singlesTheirs, cp932::decode(singles));

    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(u"; ")));
}

// Where a character has several codes, the row names the block that wins and the one it wins over.
// The decoder accepts all of them, but the encoder has to settle on one.
void TestCp932::encodeCode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    // Characters with several codes: JIS X 0208, then NEC row 13, then IBM, then
    // NEC-selected IBM.
    QTest::addRow("Ⅰ NEC row 13 over IBM") << u"Ⅰ"_s << QByteArray::fromHex("8754");
    QTest::addRow("ⅰ IBM over NEC-selected") << u"ⅰ"_s << QByteArray::fromHex("FA40");
    QTest::addRow("￢ JIS over both") << u"￢"_s << QByteArray::fromHex("81CA");
    QTest::addRow("∵ JIS over row 13 and IBM") << u"∵"_s << QByteArray::fromHex("81E6");
    QTest::addRow("≒ JIS over row 13") << u"≒"_s << QByteArray::fromHex("81E0");
    QTest::addRow("∪ JIS over row 13") << u"∪"_s << QByteArray::fromHex("81BE");
    QTest::addRow("№ row 13 over IBM") << u"№"_s << QByteArray::fromHex("8782");
    QTest::addRow("㈱ row 13 over IBM") << u"㈱"_s << QByteArray::fromHex("878A");
    QTest::addRow("＂ IBM over NEC-selected") << u"＂"_s << QByteArray::fromHex("FA57");
    QTest::addRow("＇ IBM over NEC-selected") << u"＇"_s << QByteArray::fromHex("FA56");
    QTest::addRow("髙 IBM over NEC-selected") << u"髙"_s << QByteArray::fromHex("FBFC");
    QTest::addRow("﨑 IBM over NEC-selected") << u"﨑"_s << QByteArray::fromHex("FAB1");
    QTest::addRow("纊 IBM over NEC-selected") << u"纊"_s << QByteArray::fromHex("FA5C");

    QTest::addRow("～") << u"～"_s << QByteArray::fromHex("8160");
    QTest::addRow("① only in row 13") << u"①"_s << QByteArray::fromHex("8740");
    QTest::addRow("U+E000 user-defined") << u"\uE000"_s << QByteArray::fromHex("F040");
    QTest::addRow("U+0080") << u"\u0080"_s << QByteArray("\x80");
    QTest::addRow("U+F8F0") << u"\uF8F0"_s << QByteArray("\xA0");
    QTest::addRow("U+F8F1-F8F3") << u"\uF8F1\uF8F2\uF8F3"_s << QByteArray("\xFD\xFE\xFF");
    QTest::addRow("half-width katakana") << u"｡ｱﾟ"_s << QByteArray("\xA1\xB1\xDF");
    // The _s literal keeps its NUL because it knows its length; the byte array has to be told its
    // four bytes.
    QTest::addRow("ASCII with NUL") << u"a\0~\\"_s << QByteArray("a\0~\\", 4);
    QTest::addRow("mixed text") << u"#title 日本ｱ\r\n"_s
                                << QByteArray("#title \x93\xFA\x96\x7B\xB1\r\n");
    QTest::addRow("empty") << QString() << QByteArray();
}

void TestCp932::encodeCode() {
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    // None of these texts needs a fallback, so the bytes and the count of zero must be the same
    // with either.
    for (const Unmappable fallback : {Unmappable::question, Unmappable::numericReference}) {
        const cp932::Encoded encoded = cp932::encode(text, fallback);
        QCOMPARE(encoded.bytes, expected);
        QCOMPARE(encoded.unmappable, 0);
    }
    QVERIFY(cp932::canEncode(text));
}

void TestCp932::encodeEveryCode() {
    // 196 single bytes and 9604 pairs, as in Windows' own table.
    QCOMPARE(allCodes().size(), 196 + 9604);

    // All codes of each character, to find the one Windows writes.
    QHash<char16_t, QList<quint16>> codesOf;
    // Appends in the order of allCodes(), so a character with duplicates gets its codes in rising
    // order.
    for (const CodeChar& cc : allCodes())
        codesOf[cc.c].append(cc.code);

    // Orders the blocks by preference, the lowest first: single bytes, then all that is not named
    // here, then NEC row 13, IBM, and NEC-selected IBM. ⅰ stands at EEEF with rank 3 and at FA40
    // with rank 2, so FA40 wins although its number is higher.
    const auto rank = [](quint16 code) {
        if (code < 0x100)
            return -1;
        if (code >= 0x8740 && code <= 0x879C)
            return 1;
        if (code >= 0xFA40 && code <= 0xFC4B)
            return 2;
        if (code >= 0xED40 && code <= 0xEEFC)
            return 3;
        return 0;
    };

    for (const CodeChar& cc : allCodes()) {
        const QList<quint16>& codes = codesOf[cc.c];
        // Compares rank first and the code second, so two codes of the same block go to the lower
        // one. The list is never empty, because the character came from allCodes() itself.
        const quint16 best = *std::min_element(codes.cbegin(), codes.cend(), [&](auto a, auto b) {
            return std::pair(rank(a), a) < std::pair(rank(b), b);
        });
        const cp932::Encoded encoded = cp932::encode(QString(QChar(cc.c)), Unmappable::question);
        QVERIFY2(encoded.bytes == bytesOf(best) && encoded.unmappable == 0,
                 qPrintable(u"%1 gives %2, wants %3"_s.arg(
                     hexCode(cc.code), QString::fromLatin1(encoded.bytes.toHex().toUpper()),
                     hexCode(best))));
        // The code written may differ from the one the loop is at, but it must still decode to the
        // same character.
        QCOMPARE(cp932::decode(encoded.bytes), QString(QChar(cc.c)));
    }
}

// Goes through each 16-bit value apart from the surrogates and asks that canEncode, the count and
// the bytes tell the same story, whether or not the character has a code.
void TestCp932::roundTripBmp() {
    // The counter is wider than the 16 bits it covers: a char16_t would wrap from FFFF to 0 and
    // the loop would not end.
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const auto c = static_cast<char16_t>(u);
        // A surrogate alone is no character; the rows of fallback_data deal with those.
        if (QChar::isSurrogate(c))
            continue;
        const QString text(QChar{c});
        const cp932::Encoded encoded = cp932::encode(text, Unmappable::numericReference);
        const bool encodable = cp932::canEncode(text);
        QCOMPARE(encoded.unmappable, encodable ? 0 : 1);
        // The reference holds the number in decimal: U+00E9 gives &#233;.
        if (!encodable) {
            QCOMPARE(encoded.bytes,
                     QByteArray("&#" + QByteArray::number(static_cast<uint>(u)) + ';'));
            continue;
        }
        // A character outside kFolds must come back as itself, so a fold in the encoder that the
        // table does not list fails here.
        const auto fold = std::find_if(kFolds.cbegin(), kFolds.cend(),
                                       [c](const FoldRow& row) { return row.from == c; });
        const char16_t readBack = fold == kFolds.cend() ? c : fold->readBack;
        QVERIFY2(cp932::decode(encoded.bytes) == QString(QChar(readBack)),
                 qPrintable(u"%1 gives %2"_s.arg(codePoint(static_cast<uint>(u)),
                                                 hexCode(codeOf(encoded.bytes)))));
    }
}

void TestCp932::fold_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("readBack");

    // Turns the shared table into rows, so a new entry in kFolds is tested here and expected in
    // roundTripBmp at once.
    for (const FoldRow& row : kFolds) {
        QTest::addRow("U+%04X", static_cast<uint>(row.from))
            << QString(QChar(row.from)) << bytesOf(row.code) << QString(QChar(row.readBack));
    }
}

void TestCp932::fold() {
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QFETCH(QString, readBack);

    // Folded characters are not read back as typed.
    QCOMPARE_NE(cp932::decode(expected), text);
    QVERIFY(cp932::canEncode(text));
    // A fold counts as mapped: no reference is written and the count stays zero, although the text
    // read back is not the text put in.
    const cp932::Encoded encoded = cp932::encode(text, Unmappable::numericReference);
    QCOMPARE(encoded.bytes, expected);
    QCOMPARE(encoded.unmappable, 0);
    QCOMPARE(cp932::decode(encoded.bytes), readBack);
}

void TestCp932::fallback_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Unmappable>("fallback");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<qsizetype>("unmappable");

    // Makes two rows from each case, one for each fallback. Both share one count, since the
    // fallback changes what is written and not how much was unmappable.
    const auto both = [](const char* name, const QString& text, const QByteArray& question,
                         const QByteArray& reference, qsizetype count) {
        QTest::addRow("%s, ?", name) << text << Unmappable::question << question << count;
        QTest::addRow("%s, &#", name) << text << Unmappable::numericReference << reference << count;
    };
    // The emoji is two UTF-16 units, D83D and DE00, but gives one question mark, one reference and
    // a count of one.
    both("emoji", u"😀"_s, "?", "&#128512;", 1);
    both("emoji in text", u"a😀b"_s, "a?b", "a&#128512;b", 1);
    both("two emoji", u"😀😀"_s, "??", "&#128512;&#128512;", 2);
    both("last plane", u"\U0010FFFF"_s, "?", "&#1114111;", 1);
    // A surrogate without its partner is written with the number of U+FFFD, 65533, and not with
    // its own. The x after it must not be taken as the missing half.
    both("lone high surrogate", QString(QChar(u'\xD83D')) + u"x"_s, "?x", "&#65533;x", 1);
    both("high surrogate at end", u"x"_s + QChar(u'\xD83D'), "x?", "x&#65533;", 1);
    both("lone low surrogate", QString(QChar(u'\xDE00')), "?", "&#65533;", 1);
    // The first D83D is followed by another high surrogate and so stands alone; the second has its
    // low half and forms the emoji.
    both("high before pair", QString(QChar(u'\xD83D')) + u"😀"_s, "??", "&#65533;&#128512;", 2);
    both("Latin", u"café"_s, "caf?", "caf&#233;", 1);
    both("Hangul", u"한"_s, "?", "&#54620;", 1);
    both("U+FFFD", u"\uFFFD"_s, "?", "&#65533;", 1);
    // Bytes that need no fallback must stay whole on both sides of one that does.
    both("among kanji", u"日😀本"_s, "\x93\xFA?\x96\x7B", "\x93\xFA&#128512;\x96\x7B", 1);
    // The references of a long run outgrow two bytes a character.
    both("many", QString(u"é"_s).repeated(50), QByteArray(50, '?'),
         QByteArray("&#233;").repeated(50), 50);
    // Text that already looks like a reference passes as plain ASCII: the ampersand is not escaped
    // and nothing is counted.
    both("ampersand kept", u"&#38; &"_s, "&#38; &", "&#38; &", 0);
}

void TestCp932::fallback() {
    QFETCH(QString, text);
    QFETCH(Unmappable, fallback);
    QFETCH(QByteArray, expected);
    QFETCH(qsizetype, unmappable);

    const cp932::Encoded encoded = cp932::encode(text, fallback);
    QCOMPARE(encoded.bytes, expected);
    QCOMPARE(encoded.unmappable, unmappable);
    // canEncode is true exactly when encode has nothing to replace, so the two may not drift
    // apart.
    QCOMPARE(cp932::canEncode(text), unmappable == 0);
}

void TestCp932::canEncode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    QTest::addRow("empty") << QString() << true;
    QTest::addRow("ASCII") << u"abc\r\n"_s << true;
    QTest::addRow("Japanese") << u"日本語のかなカナｶﾅ"_s << true;
    QTest::addRow("extensions") << u"①Ⅰⅰ髙﨑"_s << true;
    // Can be encoded in the sense of canEncode, though these characters do not read back as typed.
    QTest::addRow("fold") << u"\u301C\u2212"_s << true;
    QTest::addRow("U+FFFD") << u"\uFFFD"_s << false;
    // The character without a code comes last, so an answer given after the first characters would
    // be wrong.
    QTest::addRow("emoji at end") << u"日本😀"_s << false;
    QTest::addRow("lone surrogate") << QString(QChar(u'\xD800')) << false;
    QTest::addRow("Latin") << u"naïve"_s << false;
}

void TestCp932::canEncode() {
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(cp932::canEncode(text), expected);
}

// The ASCII fast paths go 16 bytes (or 16 characters) at a time: one character
// that is not ASCII at each place around those edges, in lines of each length
// around them, starting off the buffer's alignment.
void TestCp932::asciiRunEdges_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");  // what stands at `at`
    QTest::addColumn<QString>("character"); // what it decodes to, and encodes from
    // Each entry is put at one place of the line, whether it is one byte or two. In the last, the
    // lead fails on the letter and both show in the text; its literal is split because \x82A would
    // be read as one longer escape.
    const struct {
        const char* name;
        QByteArray bytes;
        QString character;
    } specials[] = {
        {"82A0", QByteArray("\x82\xA0"), u"あ"_s},
        {"B1", QByteArray("\xB1"), u"ｱ"_s},
        {"80", QByteArray("\x80"), u"\u0080"_s},
        {"lead + ASCII",
         QByteArray("\x82"
                    "A"),
         QString(QChar(kReplacement)) + u"A"_s},
    };
    for (const int length : {1, 2, 8, 15, 16, 17, 31, 32, 33, 40}) {
        // length - 1 adds the last place of lines whose end is not in the list, such as 39 for 40
        // characters. Places past the end are skipped.
        for (const int at : {0, 1, 7, 8, 14, 15, 16, 17, 31, 32, length - 1}) {
            if (at >= length)
                continue;
            for (const int offset : {0, 1, 3}) {
                for (const auto& [name, bytes, character] : specials)
                    QTest::addRow("%d bytes, %s at %d, offset %d", length, name, at, offset)
                        << length << at << offset << bytes << character;
            }
        }
    }
    // A lone lead byte ends the input.
    for (const int length : {1, 16, 17, 32, 33})
        QTest::addRow("%d bytes, lone lead at the end", length)
            << length << length - 1 << 1 << QByteArray("\x82") << QString(QChar(kReplacement));
}

// Builds a line with one special at `at` and ASCII elsewhere, and compares the fast decoder and
// encoder with the expected text and with the reference versions.
void TestCp932::asciiRunEdges() {
    QFETCH(int, length);
    QFETCH(int, at);
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, character);
    // Filler that is cut off again below: it only moves the start of the line inside the buffer,
    // by 0, 1 or 3 bytes.
    QByteArray input(offset, 'x');
    QString expected;
    // Small letters before the special and capitals after it, in alphabetical order, so that a
    // block copied to the wrong place or twice shows in the comparison.
    for (int i = 0; i < at; ++i) {
        input += char('a' + i % 26);
        expected += QChar(u'a' + i % 26);
    }
    input += bytes;
    expected += character;
    for (int i = at + 1; i < length; ++i) {
        input += char('A' + i % 26);
        expected += QChar(u'A' + i % 26);
    }
    // A view into `input`, so nothing may be appended to `input` from here on.
    const QByteArrayView view = QByteArrayView(input).sliced(offset);
    QCOMPARE(cp932::decode(view), expected);
    QCOMPARE(cp932::reference::decode(view), expected);

    // The same places for the encoder, with characters that are not ASCII in either
    // byte of their unit and a fallback that makes the output longer.
    if (bytes == "\x82")
        return;
    // Each special escapes a check of half a unit: あ is 3042, whose low byte alone looks like a
    // letter, and U+0080 has a high byte of zero. The loop depends on the length, place and offset
    // but not on the row's bytes, and the rows with a lone lead return early because other rows
    // cover the same places.
    for (const QString& special : {u"あ"_s, u"\u0100"_s, u"\u0080"_s, u"😀"_s}) {
        QString text = u"y"_s.repeated(offset);
        for (int i = 0; i < length; ++i)
            text += i == at ? special : QString(QChar(u'a' + i % 26));
        // The emoji takes two units, so the text may be one unit longer than `length`; slicing by
        // the offset alone keeps it whole.
        const QStringView textView = QStringView(text).sliced(offset);
        const cp932::Encoded fast = cp932::encode(textView, Unmappable::numericReference);
        const cp932::Encoded plain =
            cp932::reference::encode(textView, Unmappable::numericReference);
        QCOMPARE(fast.bytes, plain.bytes);
        QCOMPARE(fast.unmappable, plain.unmappable);
        // ASCII takes one byte a character, so the first `at` bytes are the first `at` characters
        // whatever the special became.
        QCOMPARE(fast.bytes.left(at), textView.first(at).toLatin1());
        // Counted from the end, because the special may take one byte, two, or a whole reference
        // such as &#128512;. With the special in last place both sides are empty.
        QCOMPARE(fast.bytes.right(length - at - 1), textView.last(length - at - 1).toLatin1());
    }
}

QTEST_GUILESS_MAIN(TestCp932)
#include "tst_cp932.moc"
