#include "core/encodingcheck.h"
#include "core/limits.h"
#include "core/linereader.h"
#include "core/paths.h"
#include "core/wiki.h"
#include "kernels/kernels.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace nuberan {

namespace {

QString templateFailure(const QString& path, const QString& reason) {
    if (!QFileInfo::exists(path))
        return QStringLiteral("テンプレートファイル「%1」が見つかりません。")
            .arg(displayPath(path));
    return QStringLiteral("テンプレートファイルを読み込めませんでした。") + reason;
}

// CRs not followed by an LF: each becomes CR LF.
qsizetype loneCarriageReturns(QStringView text) {
    const char16_t* const data = text.utf16();
    const qsizetype size = text.size();
    qsizetype count = 0;
    qsizetype i = 0;
    // Each character beside the one after it, sixteen at a time.
    for (; size - i > 16; i += 16) {
        const std::uint32_t lone =
            kernels::mask16<u'\r'>(data + i) & ~kernels::mask16<u'\n'>(data + i + 1);
        // Without a popcount instruction in the baseline, counted only where one is.
        if (lone != 0)
            count += std::popcount(lone);
    }
    for (; i < size; ++i)
        count += data[i] == u'\r' && (i + 1 == size || data[i + 1] != u'\n');
    return count;
}

// Line ends as readTemplateByLines gives them: a lone CR becomes CR LF, and a last
// line without an end gets one. Lone CRs are rare: the buffer is grown and rewritten
// from its end only when there are some.
void endLines(QString& text) {
    const qsizetype decoded = text.size();
    if (const qsizetype lone = loneCarriageReturns(text); lone > 0) {
        text.resize(decoded + lone);
        QChar* const data = text.data();
        qsizetype to = decoded + lone;
        for (qsizetype from = decoded; from-- > 0;) {
            if (data[from] == u'\r' && (from + 1 == decoded || data[from + 1] != u'\n'))
                data[--to] = QChar(u'\n');
            data[--to] = data[from];
        }
    }
    if (!text.isEmpty() && !text.endsWith(u"\r\n"))
        text.append(u"\r\n");
}

// The template read as UTF-8 when it is plainly so, with the note that says it.
std::optional<TextResult> readTemplateAsUtf8(const QString& path) {
    std::optional<QString> text = readPlainUtf8File(path, kMaxTextFileSize);
    if (!text)
        return std::nullopt;
    endLines(*text);
    TextResult result{std::move(*text), Status::success()};
    result.status.addNote(readAsUtf8Note(path));
    return result;
}

// The template of a regular file decoded whole, straight into the buffer it is
// returned in: no line is copied and no byte read twice (but for a file plainly UTF-8,
// read again as such). Nothing where anything is unusual (not a regular file, too
// large, a read error), for readTemplateByLines to read or explain. It tells how the
// bytes read as LineReader does.
std::optional<TextResult> readTemplateWhole(const QString& path) {
    constexpr qint64 kReadSize = 256 * 1024;
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.isSequential())
        return std::nullopt;
    const qint64 size = file.size();
    if (size > kMaxTextFileSize)
        return std::nullopt;
    // A byte gives at most one character, and one more comes from a lead byte at
    // the end; the CR LF that may be added makes two.
    QString text;
    text.reserve(static_cast<qsizetype>(size) + 2);
    QByteArray chunk(static_cast<qsizetype>(std::clamp<qint64>(size, 1, kReadSize)),
                     Qt::Uninitialized);
    cp932::Decoder decoder;
    Utf8Scan utf8;
    qsizetype undecodableLine = 0;
    // The line of the first U+FFFD, counted from the start once it is met.
    const auto noteUndecodable = [&](qsizetype at) {
        if (at >= 0 && undecodableLine == 0)
            undecodableLine = 1 + std::count(text.cbegin(), text.cbegin() + at, QChar(u'\r'));
    };
    qint64 total = 0;
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        total += n;
        if (total > kMaxTextFileSize)
            return std::nullopt;
        const QByteArrayView bytes(chunk.constData(), n);
        if (!utf8.invalid)
            scanUtf8(utf8, bytes);
        noteUndecodable(decoder.decode(bytes, text));
    }
    endUtf8(utf8);
    noteUndecodable(decoder.finish(text));

    if (looksLikeUtf8(utf8, undecodableLine > 0))
        if (std::optional<TextResult> asUtf8 = readTemplateAsUtf8(path))
            return asUtf8;
    endLines(text);
    TextResult result{std::move(text), Status::success()};
    result.status.addWarnings(encodingWarnings(path, utf8, undecodableLine));
    return result;
}

} // namespace

TextResult readTemplate(const QString& path) {
    if (std::optional<TextResult> whole = readTemplateWhole(path))
        return std::move(*whole);
    return detail::readTemplateByLines(path);
}

namespace detail {

TextResult readTemplateByLines(const QString& path) {
    LineReader reader(path);
    if (const Status opened = reader.open(); !opened)
        return {QString(), Status::failure(templateFailure(path, opened.message()))};
    // Line by line, each given its CR LF (a lone CR becomes CR LF, and a last line
    // without an end gets one), into one buffer sized by the file: a byte gives at
    // most one character and only a lone CR grows, so it rarely grows, and the file's
    // bytes never exist whole beside its text. What is not used is never touched.
    qsizetype capacity =
        static_cast<qsizetype>(std::min<qint64>(QFileInfo(path).size(), kMaxTextFileSize) + 2);
    QString text(capacity, Qt::Uninitialized);
    qsizetype written = 0;
    while (const std::optional<std::span<QChar>> line = reader.readLineForEdit()) {
        const auto size = static_cast<qsizetype>(line->size());
        if (written + size + 2 > capacity) {
            capacity = std::max(written + size + 2, capacity + capacity / 2);
            text.resize(capacity);
        }
        QChar* const to = text.data() + written;
        std::copy(line->begin(), line->end(), to);
        to[size] = QChar(u'\r');
        to[size + 1] = QChar(u'\n');
        written += size + 2;
    }
    Status status = Status::success();
    // A warning is rare and once per file; a regular file plainly UTF-8 is read again.
    if (!reader.warnings().isEmpty() && reader.status())
        if (std::optional<TextResult> asUtf8 = readTemplateAsUtf8(path))
            return std::move(*asUtf8);
    if (const Status read = reader.status(); !read) {
        status = Status::failure(templateFailure(path, read.message()));
        text.clear();
    } else {
        text.resize(written);
    }
    status.addWarnings(reader.warnings());
    return {std::move(text), std::move(status)};
}

} // namespace detail

} // namespace nuberan
