#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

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

// The text of a file that is plainly UTF-8, decoded so (without its BOM); nothing for
// any other. Plainly UTF-8: it starts with the BOM, or looksLikeUtf8 holds and the text
// has no C1 control character (U+0080 to U+009F), which is what code page 932 text that
// happens to be valid UTF-8 gives (half-width katakana before a kana: "ﾂゃあ"). Code page
// 932 prose is never valid UTF-8 past a few characters, while UTF-8 kana and kanji read
// as code page 932 often decode cleanly ("佐藤", "あらすじ"): a sequence of three or four
// bytes decides, not the code page 932 read.
std::optional<QString> plainUtf8Text(QByteArrayView bytes);

// The same for the regular file at `path` of at most `maxBytes` bytes, read until its
// first byte that is not UTF-8; nothing for any other file (a pipe, a folder, too large,
// a read error), which is then read as code page 932 and explained there.
std::optional<QString> readPlainUtf8File(const QString& path, qint64 maxBytes);

// The note that the file at `path` was read as UTF-8.
QString readAsUtf8Note(const QString& path);

} // namespace nuberan
