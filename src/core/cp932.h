#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Code page 932 (Japanese Windows "Shift_JIS") as Windows itself maps it, from
// generated tables, so that every platform reads and writes the same characters.
namespace nuberan::cp932 {

// Streaming decoder: a lead byte at the end of one chunk pairs with the first
// byte of the next. Invalid input never fails: a byte that cannot start or
// finish a character becomes U+FFFD, and a byte that does not fit as a trail
// byte is read again on its own.
//
// Both calls return where in `out` they wrote their first U+FFFD, or -1: a reader
// that tells the user of bytes it could not decode then finds their line without
// looking at the characters again.
class Decoder {
public:
    // Appends the characters of `bytes` to `out`.
    qsizetype decode(QByteArrayView bytes, QString& out);
    // Ends the input: a pending lead byte becomes U+FFFD.
    qsizetype finish(QString& out);

private:
    int m_pendingLead = -1;
};

QString decode(QByteArrayView bytes);

// What to write for a character that code page 932 cannot hold.
enum class Unmappable {
    question,         // "?", as Windows does
    numericReference, // "&#128512;", which the wiki renders as the character
};

struct Encoded {
    QByteArray bytes;
    qsizetype unmappable = 0; // characters written by the fallback
};

// Encodes with the code Windows picks where a character has several, after
// folding the look-alikes that Windows users type (U+301C WAVE DASH and others).
// A lone surrogate counts as unmappable (U+FFFD for the numeric reference).
Encoded encode(QStringView text, Unmappable fallback);

// True when every character of `text` can be written without the fallback.
bool canEncode(QStringView text);

// The same decoding and encoding one unit at a time, without the fast paths for
// ASCII: what the tests and the fuzz targets hold those to.
namespace reference {
QString decode(QByteArrayView bytes);
Encoded encode(QStringView text, Unmappable fallback);
} // namespace reference

} // namespace nuberan::cp932
