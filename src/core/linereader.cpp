#include "core/linereader.h"

#include "core/paths.h"
#include "core/tuning.h"

#include <QFileInfo>
#include <algorithm>
#include <bit>

namespace nuberan {

namespace {

// A file that reports a size of 0 yet has content (as some system files do) is
// still read in pieces of this size, not byte by byte.
constexpr qint64 kSmallestChunk = 4 * 1024;

QString tooLarge(const QString& path, qint64 maxBytes) {
    return QStringLiteral("ファイル「%1」は大きすぎるため、読み込みをやめました。読み込めるのは %2 "
                          "までです。")
        .arg(displayPath(path), sizeText(maxBytes));
}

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

} // namespace

QStringList lineEndWarnings(const QString& path, const LineEnds& ends, bool noCarriageReturn) {
    if (ends.loneLineFeeds <= ends.carriageReturns)
        return {};
    if (noCarriageReturn)
        return {QStringLiteral("ファイル「%1」の行は LF だけで終わっています（CR LF "
                               "ではありません）。読み込みでは、ファイル全体が 1 行として"
                               "読まれました。")
                    .arg(displayPath(path))};
    return {QStringLiteral("ファイル「%1」の行の多くは LF だけで終わっています（CR LF "
                           "ではありません）。読み込みでは、%2 行目から LF で終わる行が"
                           "次の行とつながって 1 行として読まれました。")
                .arg(displayPath(path))
                .arg(ends.firstLoneLineFeedLine)};
}

LineEnds lineEndsOf(QStringView text) {
    LineEnds ends;
    ends.sampled = std::min(text.size(), kLineEndSample);
    qsizetype carriageReturns = 0;
    bool previousWasCarriageReturn = false;
    for (const QChar c : text.first(ends.sampled)) {
        if (c == u'\n' && !previousWasCarriageReturn && ends.loneLineFeeds++ == 0)
            ends.firstLoneLineFeedLine = 1 + carriageReturns;
        carriageReturns += c == u'\r';
        previousWasCarriageReturn = c == u'\r';
    }
    ends.carriageReturns = carriageReturns;
    return ends;
}

LineReader::LineReader(const QString& path, qint64 maxBytes)
    : m_file(path)
    , m_maxBytes(maxBytes) {}

Status LineReader::open() {
    // QFile opens folders on some platforms; reading one is never what the user meant.
    if (QFileInfo(m_file.fileName()).isDir() || !m_file.open(QIODevice::ReadOnly)) {
        m_atEnd = true;
        m_status = Status::failure(openFailure(m_file.fileName(), m_file));
        return m_status;
    }
    if (!m_file.isSequential() && m_file.size() > m_maxBytes) {
        m_atEnd = true;
        m_status = Status::failure(tooLarge(m_file.fileName(), m_maxBytes));
        m_file.close();
        return m_status;
    }
    QDateTime modified = m_file.fileTime(QFileDevice::FileModificationTime);
    // Qt 6.4 on Unix reports a time of exactly 0 (1970-01-01 00:00:00 UTC) as no time.
    if (!modified.isValid())
        modified = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    m_lastModified = modified.toLocalTime();
    return m_status;
}

// Sixteen characters at a time: lines are short, so most blocks hold one.
void LineReader::noteCarriageReturns(const QChar* data, qsizetype from, qsizetype to) {
    std::vector<qsizetype>& out = m_carriageReturns;
    const auto* const units = reinterpret_cast<const char16_t*>(data);
    qsizetype i = from;
    for (; to - i >= 16; i += 16) {
        for (std::uint32_t mask = kernels::mask16<u'\r'>(units + i); mask != 0; mask &= mask - 1)
            out.push_back(i + std::countr_zero(mask));
    }
    for (; i < to; ++i) {
        if (data[i] == u'\r')
            out.push_back(i);
    }
}

bool LineReader::fill() {
    if (m_atEnd)
        return false;
    // Keep only what has not been returned yet, so the buffer holds at most one
    // chunk beyond the current line.
    if (m_start > 0) {
        m_buffer.remove(0, m_start);
        const auto kept =
            std::lower_bound(m_carriageReturns.begin(), m_carriageReturns.end(), m_start);
        m_carriageReturns.erase(m_carriageReturns.begin(), kept);
        for (qsizetype& at : m_carriageReturns)
            at -= m_start;
        m_nextCarriageReturn = 0;
        m_notedTo = std::max<qsizetype>(0, m_notedTo - m_start);
        m_scanned = std::max<qsizetype>(0, m_scanned - m_start);
        if (m_headEnd >= 0)
            m_headEnd -= m_start;
        m_start = 0;
    }
    // No larger than the file needs: settings files and templates are small. A pipe
    // or a device has no size to go by and is read in whole chunks.
    // The tests and the fuzz targets lower the chunk so that small inputs cross its borders.
    const qint64 chunk = std::max<qint64>(1, readerTuning().chunkSize);
    const qint64 size = m_file.isSequential()
                            ? chunk
                            : std::clamp<qint64>(m_file.size() - m_file.pos() + 1,
                                                 std::min(kSmallestChunk, chunk), chunk);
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
        endUtf8(m_utf8);
        const qsizetype decodedFrom = m_buffer.size();
        noteUndecodable(m_decoder.finish(m_buffer));
        noteLineEnds(decodedFrom);
        m_file.close();
        if (m_headEnd >= 0)
            passPieces();
        return true;
    }
    m_bytesRead += n;
    if (m_bytesRead > m_maxBytes) {
        m_atEnd = true;
        m_status = Status::failure(tooLarge(m_file.fileName(), m_maxBytes));
        m_file.close();
        return false;
    }
    const QByteArrayView bytes(m_chunk.constData(), n);
    if (!m_utf8.invalid)
        scanUtf8(m_utf8, bytes);
    if (m_head.size() < kHeadBytes)
        m_head.append(bytes.first(std::min<qsizetype>(n, kHeadBytes - m_head.size())));
    const qsizetype decodedFrom = m_buffer.size();
    noteUndecodable(m_decoder.decode(bytes, m_buffer));
    noteLineEnds(decodedFrom);
    if (m_headEnd >= 0)
        passPieces();
    return true;
}

void LineReader::passPieces() {
    const qsizetype from = m_headEnd;
    const qsizetype cr = findCarriageReturnBefore(m_buffer.constData(), from, m_buffer.size());
    m_pieces->take(
        std::span<const QChar>(m_buffer.constData() + from, static_cast<std::size_t>(cr - from)));
    if (cr == m_buffer.size() && !m_atEnd) {
        // All of it taken; the line goes on in the next chunk.
        m_buffer.truncate(from);
        m_notedTo = std::min(m_notedTo, from);
        m_scanned = from;
        return;
    }
    // The line ends here: what stands for its pieces takes their place.
    const QString stand = m_pieces->finish();
    m_buffer.replace(from, cr - from, stand);
    for (auto at = m_carriageReturns.begin() + m_nextCarriageReturn; at != m_carriageReturns.end();
         ++at)
        *at += stand.size() - (cr - from);
    m_notedTo += stand.size() - (cr - from);
    m_scanned = from + stand.size();
    m_pieces = nullptr;
    m_headEnd = -1;
}

std::optional<QStringView> LineReader::readLine() {
    const auto line = nextLine();
    if (!line)
        return std::nullopt;
    return QStringView(m_buffer).sliced(line->first, line->second);
}

std::optional<std::span<QChar>> LineReader::readLongLineForEdit(LongLineSummary* longLines) {
    const auto line = nextLine(longLines);
    if (!line)
        return std::nullopt;
    return std::span<QChar>(m_buffer.data() + line->first, static_cast<std::size_t>(line->second));
}

// Before the pieces of a long line are dropped: every line before m_start has been
// counted, and each CR from there on ends one more.
qsizetype LineReader::undecodableLine(qsizetype at) const {
    const QChar* const data = m_buffer.constData();
    return m_lineNumber + 1 + std::count(data + m_start, data + at, QChar(u'\r'));
}

void LineReader::noteLineEnds(qsizetype from) {
    const qsizetype to = std::min(m_buffer.size(), from + (kLineEndSample - m_lineEnds.sampled));
    if (to <= from)
        return;
    const QChar* const data = m_buffer.constData();
    for (qsizetype i = from; i < to; ++i) {
        const char16_t u = data[i].unicode();
        if (u == u'\n' && !m_previousWasCarriageReturn && m_lineEnds.loneLineFeeds++ == 0)
            m_lineEnds.firstLoneLineFeedLine = undecodableLine(i);
        m_lineEnds.carriageReturns += u == u'\r';
        m_previousWasCarriageReturn = u == u'\r';
    }
    m_lineEnds.sampled += to - from;
}

void LineReader::endLine() {
    m_askedAboutLine = false;
    ++m_lineNumber;
}

std::optional<std::pair<qsizetype, qsizetype>> LineReader::nextLine(LongLineSummary* longLines) {
    for (;;) {
        if (!m_status.ok())
            return std::nullopt;
        if (m_skipLineFeed && m_start < m_buffer.size()) {
            if (m_buffer.at(m_start) == u'\n')
                ++m_start;
            m_skipLineFeed = false;
        }
        if (!m_skipLineFeed) {
            const qsizetype cr = findCarriageReturnBefore(
                m_buffer.constData(), std::max(m_start, m_scanned), m_buffer.size());
            if (cr < m_buffer.size()) {
                const std::pair<qsizetype, qsizetype> line{m_start, cr - m_start};
                m_start = cr + 1;
                m_scanned = m_start;
                m_skipLineFeed = true;
                endLine();
                return line;
            }
            m_scanned = m_buffer.size();
        }
        if (m_atEnd) {
            if (m_start >= m_buffer.size())
                return std::nullopt;
            // The end of the file ends the last line.
            m_noCarriageReturn = m_lineNumber == 0;
            const std::pair<qsizetype, qsizetype> line{m_start, m_buffer.size() - m_start};
            m_start = m_scanned = m_buffer.size();
            endLine();
            return line;
        }
        // A long line whose start is all the caller needs: the rest goes by in pieces.
        if (longLines && !m_askedAboutLine && m_headEnd < 0 &&
            m_buffer.size() - m_start > longLines->keep()) {
            m_askedAboutLine = true;
            if (longLines->startPieces(
                    std::span<const QChar>(m_buffer.constData() + m_start,
                                           static_cast<std::size_t>(m_buffer.size() - m_start)))) {
                m_pieces = longLines;
                m_headEnd = m_buffer.size();
            }
        }
        fill();
    }
}

} // namespace nuberan
