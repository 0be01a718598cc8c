/*
 * Checks a file's bytes against UTF-8 a chunk at a time, then turns the result into at most one
 * warning for the user. Everything carried between chunks sits in the Utf8Scan, so a sequence or
 * BOM split across two reads is still followed. Chunks must come in file order, with endUtf8 after
 * the last and the verdict after that.
 */
#include "core/encodingcheck.h"

#include "core/paths.h"
#include "kernels/kernels.h"

namespace nuberan {

void scanUtf8(Utf8Scan& scan, QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    static constexpr unsigned char kBom[] = {0xEF, 0xBB, 0xBF};
    // A mismatch sets 4, which ends the matching for good: EF BB 41 goes 1, 2, 4. An empty chunk
    // leaves the count as it was.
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
            // Only the first continuation byte has a narrowed range: after E0 comes A0-BF, then
            // 80-BF. Without this reset, valid E0 A0 80 would be refused.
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
            // The range is already 80-BF here, from the initial state or the reset above.
            pending = 1;
            continue;
        }
        scan.longSequence = true;
        if (lead < 0xF0) {
            pending = 2;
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

void endUtf8(Utf8Scan& scan) {
    if (scan.pending > 0)
        scan.invalid = true;
}

bool looksLikeUtf8(const Utf8Scan& scan, bool undecodable) {
    // The BOM decides even when later bytes made the scan invalid.
    if (scan.bom == 3)
        return true;
    // C3 B1, for example, is one two-byte sequence but also two half-width katakana, so it needs
    // `undecodable` to count.
    return !scan.invalid && scan.multiByte && (scan.longSequence || undecodable);
}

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

} // namespace nuberan
