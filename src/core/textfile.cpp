/*
 * Cuts decoded files into lines and replaces files whole. fill decodes a chunk at a time onto
 * m_buffer, and nextLine takes lines from it at each CR; m_start is the first character not yet
 * returned, m_scanned how far a CR was looked for. The first failure stays in m_status and ends
 * the lines, so the status must be asked for once no line comes. Writing goes to a temporary file
 * that replaces the target at the end.
 */
#include "core/textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace nuberan {

namespace {

constexpr qint64 kChunkSize = 64 * 1024;

// A missing file is ruled out before the permission test, since isReadable is false for it too.
QString openFailure(const QString& path, const QFile& file) {
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("「%1」はフォルダーです。ファイルを指定してください。")
            .arg(displayPath(path));
    if (!info.exists())
        return QStringLiteral("ファイル「%1」が見つかりません。").arg(displayPath(path));
    if (file.error() == QFileDevice::PermissionsError || !info.isReadable())
        return QStringLiteral("ファイル「%1」を開けません。読み取りの権限がありません。")
            .arg(displayPath(path));
    return QStringLiteral("ファイル「%1」を開けません。").arg(displayPath(path));
}

// Most lines are short: a plain loop finds their end before a library search
// would have started; longer ones get the library's vectorised search.
qsizetype findCarriageReturn(const QString& text, qsizetype from) {
    const QChar* const data = text.constData();
    // With from at 10 in 100 characters, the loop checks 10 to 41 and indexOf goes on at 42.
    const qsizetype quick = std::min(text.size(), from + 32);
    for (qsizetype i = from; i < quick; ++i) {
        if (data[i] == u'\r')
            return i;
    }
    return quick < text.size() ? text.indexOf(u'\r', quick) : -1;
}

} // namespace

QString displayPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

LineReader::LineReader(const QString& path)
    : m_file(path) {}

Status LineReader::open() {
    // QFile opens folders on some platforms; reading one is never what the user meant.
    if (QFileInfo(m_file.fileName()).isDir() || !m_file.open(QIODevice::ReadOnly)) {
        m_atEnd = true;
        m_status = Status::failure(openFailure(m_file.fileName(), m_file));
        return m_status;
    }
    m_lastModified = m_file.fileTime(QFileDevice::FileModificationTime).toLocalTime();
    return m_status;
}

bool LineReader::fill() {
    if (m_atEnd)
        return false;
    // Keep only what has not been returned yet, so the buffer holds at most one
    // chunk beyond the current line.
    m_buffer.remove(0, m_start);
    // Counted from the buffer's front as well: m_start 40 and m_scanned 100 become 0 and 60.
    m_scanned -= m_start;
    m_start = 0;
    // No larger than the file needs: settings files and templates are small.
    const qint64 size = std::clamp<qint64>(m_file.size() - m_file.pos() + 1, 1, kChunkSize);
    // One more than what is left, and never 0, so that reading 0 bytes means the end: 100 bytes
    // are asked for as 101, then as 1.
    m_chunk.resize(size);
    const qint64 n = m_file.read(m_chunk.data(), size);
    if (n < 0) {
        m_atEnd = true;
        m_status =
            Status::failure(QStringLiteral("ファイル「%1」の %2 行目付近で読み込みに失敗しました。")
                                .arg(displayPath(m_file.fileName()))
                                .arg(m_lineNumber + 1));
        m_file.close();
        return false;
    }
    if (n == 0) {
        m_atEnd = true;
        // The decoder may still hold half a character, so the buffer can grow here, hence true.
        m_decoder.finish(m_buffer);
        m_file.close();
        return true;
    }
    m_decoder.decode(QByteArrayView(m_chunk.constData(), n), m_buffer);
    return true;
}

QString LineReader::readAll() {
    if (m_atEnd || !m_status.ok())
        return {};
    // One read of the whole rest, sized by the file, and one decoding of it.
    const QByteArray bytes = m_file.readAll();
    m_atEnd = true;
    if (m_file.error() != QFileDevice::NoError) {
        m_status =
            Status::failure(QStringLiteral("ファイル「%1」の %2 行目付近で読み込みに失敗しました。")
                                .arg(displayPath(m_file.fileName()))
                                .arg(m_lineNumber + 1));
        m_file.close();
        return {};
    }
    m_file.close();
    // Text decoded but not returned comes first; the same decoder goes on, so a character cut by a
    // chunk border stays whole.
    QString text = std::move(m_buffer).sliced(m_start);
    m_buffer = QString();
    m_start = m_scanned = 0;
    m_decoder.decode(bytes, text);
    m_decoder.finish(text);
    // Japanese text needs about half the room reserved; don't keep the rest alive.
    if (text.capacity() - text.size() > text.size() / 4 + 64)
        text.squeeze();
    return text;
}

// The view points into m_buffer and holds only until the next read, which moves the text.
std::optional<QStringView> LineReader::readLine() {
    const auto line = nextLine();
    if (!line)
        return std::nullopt;
    return QStringView(m_buffer).sliced(line->first, line->second);
}

std::optional<std::span<QChar>> LineReader::readLongLineForEdit() {
    const auto line = nextLine();
    if (!line)
        return std::nullopt;
    return std::span<QChar>(m_buffer.data() + line->first, static_cast<std::size_t>(line->second));
}

// Gives start and length in m_buffer, without the CR. For "ab", CR LF, "cd" the first call gives 0
// and 2; the next drops the LF, finds no CR, and fill moves "cd" to the front, so at the end it
// gives 0 and 2 again.
std::optional<std::pair<qsizetype, qsizetype>> LineReader::nextLine() {
    for (;;) {
        if (!m_status.ok())
            return std::nullopt;
        // The LF may come only with the next chunk, so the flag stays set until there is a
        // character to check.
        if (m_skipLineFeed && m_start < m_buffer.size()) {
            if (m_buffer.at(m_start) == u'\n')
                ++m_start;
            m_skipLineFeed = false;
        }
        if (!m_skipLineFeed) {
            // Characters searched before a fill are not searched again; m_start is the larger when
            // an LF was just dropped.
            const qsizetype cr = findCarriageReturn(m_buffer, std::max(m_start, m_scanned));
            if (cr >= 0) {
                const std::pair<qsizetype, qsizetype> line{m_start, cr - m_start};
                m_start = cr + 1;
                m_scanned = m_start;
                m_skipLineFeed = true;
                ++m_lineNumber;
                return line;
            }
            m_scanned = m_buffer.size();
        }
        if (m_atEnd) {
            // A text that ends with a line end gives no empty line after it.
            if (m_start >= m_buffer.size())
                return std::nullopt;
            // The end of the file ends the last line.
            const std::pair<qsizetype, qsizetype> line{m_start, m_buffer.size() - m_start};
            m_start = m_scanned = m_buffer.size();
            ++m_lineNumber;
            return line;
        }
        fill();
    }
}

Status writeFileAtomically(const QString& path, QByteArrayView bytes) {
    // Lets the bytes be given once, then an empty view; without it the writing loop would not end.
    bool given = false;
    return writeFileAtomically(path, [&]() -> QByteArrayView {
        if (given)
            return {};
        given = true;
        return bytes;
    });
}

// An empty view from next ends the data, so no block before the end may be empty, and each must
// stay valid until next is called again.
Status writeFileAtomically(const QString& path, const std::function<QByteArrayView()>& next) {
    const auto failure = [&path](const QString& why) {
        return Status::failure(
            QStringLiteral("ファイル「%1」に書き込めませんでした。%2").arg(displayPath(path), why));
    };
    if (QFileInfo(path).isDir())
        return failure(QStringLiteral("同じ名前のフォルダーがあります。"));

    QSaveFile file(path);
    // Unbuffered, so that each write reports what really reached the disk.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return failure(
            file.error() == QFileDevice::PermissionsError
                ? QStringLiteral("書き込みの権限がありません。")
                : QStringLiteral("フォルダーが存在しないか、書き込みが許可されていません。"));
    }
    for (QByteArrayView bytes = next(); !bytes.isEmpty(); bytes = next()) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const qint64 n = file.write(bytes.data() + done, bytes.size() - done);
            // A short write is continued from done; 0 counts as a failure, or the loop could run
            // forever.
            if (n <= 0) {
                file.cancelWriting();
                // After cancelWriting, commit only discards the temporary file.
                file.commit();
                return failure(
                    QStringLiteral("ディスクの空き容量が足りないか、書き込み中にエラーが"
                                   "発生しました。元のファイルはそのまま残っています。"));
            }
            done += static_cast<qsizetype>(n);
        }
    }
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        file.commit();
        return failure(QStringLiteral("ディスクの空き容量が足りないか、書き込み中にエラーが発生しま"
                                      "した。元のファイルはそのまま残っています。"));
    }
    if (!file.commit())
        return failure(QStringLiteral(
            "ファイルを置き換えられませんでした。元のファイルはそのまま残っています。"));
    return Status::success();
}

} // namespace nuberan
