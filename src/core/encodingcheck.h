#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace nuberan {

// What the bytes of a file tell, as they are read, of whether it was saved as UTF-8
// rather than code page 932: fed a chunk at a time to scanUtf8, ended by endUtf8 at
// the end of the file, judged by looksLikeUtf8.
struct Utf8Scan {
    std::uint8_t bom = 0;     // leading bytes that match the BOM so far: 3 for the BOM, 4 none
    std::uint8_t pending = 0; // continuation bytes the current sequence still needs
    std::uint8_t low = 0x80;  // the range the next continuation byte must lie in
    std::uint8_t high = 0xBF;
    bool invalid = false;      // a byte UTF-8 does not allow: the scan has stopped for good
    bool multiByte = false;    // a sequence of two to four bytes has begun
    bool longSequence = false; // one of three or four
};

// Takes the next bytes of the file. It stops at the first byte that is not UTF-8
// (overlong forms, surrogates and values past U+10FFFF are not), which code page 932
// text with kana or kanji holds within its first of them; runs of ASCII go a word
// at a time.
void scanUtf8(Utf8Scan& scan, QByteArrayView bytes);
// The file has ended: a sequence cut short is no UTF-8.
void endUtf8(Utf8Scan& scan);
// Whether the file looks saved as UTF-8: it starts with the BOM, or all that was read
// is UTF-8 and holds a sequence of three or four bytes (all Japanese is), or one of
// two while reading it as code page 932 met bytes it cannot decode (`undecodable`).
// Two-byte sequences that decode cleanly may be half-width katakana: not UTF-8.
bool looksLikeUtf8(const Utf8Scan& scan, bool undecodable);

// At most one warning about how the file at `path` was read: that it looks saved as
// UTF-8 (its undecodable bytes come from that), or else that its line
// `undecodableLine` (from 1, 0 for none) is the first to hold bytes that code page
// 932 cannot decode.
QStringList encodingWarnings(const QString& path, const Utf8Scan& scan, qsizetype undecodableLine);

} // namespace nuberan
