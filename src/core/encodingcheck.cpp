/*
 * Tells UTF-8 files from code page 932 ones. A scan takes the bytes chunk by chunk and keeps its
 * state in a Utf8Scan, which endUtf8 must close before the verdict is asked for. The verdict
 * either becomes a warning for text read as code page 932, or lets a whole file be decoded as
 * UTF-8 instead.
 */
#include "core/encodingcheck.h"

#include "core/cp932.h"
#include "core/paths.h"
#include "kernels/kernels.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace nuberan {

// Sequences may be split between calls: after E3 81 one byte is pending, and 82 at the start of
// the next chunk completes it.
void scanUtf8(Utf8Scan& scan, QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    static constexpr unsigned char kBom[] = {0xEF, 0xBB, 0xBF};
    // Counts the matched mark bytes: 3 is a whole mark, 4 a mismatch, and both end the search. EF
    // BB 41 goes 1, 2, 4. The mark's bytes still pass through the sequence check below.
    for (const unsigned char* at = p; scan.bom < 3 && at < end; ++at)
        scan.bom = *at == kBom[scan.bom] ? scan.bom + 1 : 4;
    if (scan.invalid)
        return;
    unsigned pending = scan.pending;
    unsigned low = scan.low;
    unsigned high = scan.high;
    while (p < end) {
        if (pending > 0) {
            const unsigned byte = *p++;
            if (byte < low || byte > high) {
                scan.invalid = true;
                return;
            }
            // Only the first continuation byte can have a narrower range. The two-byte branch
            // relies on this reset, as it sets no range itself.
            low = 0x80;
            high = 0xBF;
            --pending;
            continue;
        }
        // Runs of ASCII, the most of any file that gets this far.
        p += kernels::asciiPrefix(p, static_cast<std::size_t>(end - p));
        if (p == end)
            break;
        const unsigned lead = *p++;
        if (lead < 0xC2 || lead > 0xF4) {
            scan.invalid = true; // a continuation byte, an overlong lead, or past U+10FFFF
            return;
        }
        scan.multiByte = true;
        if (lead < 0xE0) {
            pending = 1;
            continue;
        }
        scan.longSequence = true;
        if (lead < 0xF0) {
            pending = 2;
            // ED A0 80 would be the surrogate U+D800, and it fails at A0, above the limit 9F.
            low = lead == 0xE0 ? 0xA0 : 0x80;  // overlong below
            high = lead == 0xED ? 0x9F : 0xBF; // surrogates above
        } else {
            pending = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;  // overlong below
            high = lead == 0xF4 ? 0x8F : 0xBF; // past U+10FFFF above
        }
    }
    scan.pending = static_cast<std::uint8_t>(pending);
    scan.low = static_cast<std::uint8_t>(low);
    scan.high = static_cast<std::uint8_t>(high);
}

// Call after the last chunk: input that stops inside a sequence, such as E3 81, is invalid.
void endUtf8(Utf8Scan& scan) {
    if (scan.pending > 0)
        scan.invalid = true;
}

// A byte order mark decides alone, even over invalid bytes. Two-byte sequences need undecodable
// bytes as further proof, because C3 A9 is also two half-width katakana in code page 932. Pure
// ASCII gives false.
bool looksLikeUtf8(const Utf8Scan& scan, bool undecodable) {
    if (scan.bom == 3)
        return true;
    return !scan.invalid && scan.multiByte && (scan.longSequence || undecodable);
}

// Gives one warning at most, with the UTF-8 one first. A line of 0 means that every byte could be
// decoded.
QStringList encodingWarnings(const QString& path, const Utf8Scan& scan, qsizetype undecodableLine) {
    if (looksLikeUtf8(scan, undecodableLine > 0))
        return {QStringLiteral("ファイル「%1」は UTF-8 で保存されているようです。文字化けして"
                               "いるときは、シフトJISで保存し直してから読み込んでください。"
                               "メモ帳なら「名前を付けて保存」で文字コードを「ANSI」にします。")
                    .arg(displayPath(path))};
    if (undecodableLine > 0)
        return {QStringLiteral("ファイル「%1」の %2 行目に、シフトJISとして読めないバイトが"
                               "あります（「\uFFFD」と表示されます）。")
                    .arg(displayPath(path))
                    .arg(undecodableLine)};
    return {};
}

std::optional<QString> plainUtf8Text(QByteArrayView bytes) {
    Utf8Scan scan;
    scanUtf8(scan, bytes);
    endUtf8(scan);
    const bool bom = scan.bom == 3;
    if (!bom) {
        if (scan.invalid || !scan.multiByte)
            return std::nullopt;
        // Two-byte sequences alone are UTF-8 only where code page 932 cannot read them.
        if (!scan.longSequence && !cp932::decode(bytes).contains(QChar(u'\uFFFD')))
            return std::nullopt;
    }
    QString text = QString::fromUtf8(bom ? bytes.sliced(3) : bytes);
    // Without a mark, control characters U+0080 to U+009F also count against UTF-8: the bytes C2
    // 85 are valid but are refused here.
    if (!bom && std::any_of(text.cbegin(), text.cend(),
                            [](QChar c) { return c.unicode() >= 0x80 && c.unicode() <= 0x9F; }))
        return std::nullopt;
    return text;
}

std::optional<QString> readPlainUtf8File(const QString& path, qint64 maxBytes) {
    constexpr qint64 kReadSize = 64 * 1024;
    // Comes before the open, which could block on a named pipe.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.isSequential() || file.size() > maxBytes)
        return std::nullopt;
    // Read on only while the bytes stay UTF-8: a code page 932 file stops at its first kana.
    QByteArray bytes;
    Utf8Scan scan;
    for (;;) {
        const qsizetype at = bytes.size();
        bytes.resize(at + kReadSize);
        const qint64 n = file.read(bytes.data() + at, kReadSize);
        if (n < 0)
            return std::nullopt;
        bytes.resize(at + n);
        // Checked again while reading, since the file may have grown after its size was taken.
        if (bytes.size() > maxBytes)
            return std::nullopt;
        if (n == 0)
            break;
        scanUtf8(scan, QByteArrayView(bytes).sliced(at));
        // With a mark, reading goes on past invalid bytes, because plainUtf8Text accepts such a
        // file.
        if (scan.invalid && scan.bom != 3)
            return std::nullopt;
    }
    // Scans everything once more from the start, and also catches a sequence cut off at the end,
    // which the loop does not look for.
    return plainUtf8Text(bytes);
}

QString readAsUtf8Note(const QString& path) {
    return QStringLiteral(
               "ファイル「%1」は UTF-8 で保存されているため、UTF-8 として読み込みました。")
        .arg(displayPath(path));
}

} // namespace nuberan
