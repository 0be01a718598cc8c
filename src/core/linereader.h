#pragma once

#include "core/cp932.h"
#include "core/encodingcheck.h"
#include "core/limits.h"
#include "core/status.h"
#include "kernels/kernels.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace nuberan {

// The line ends of a file's start, as they are judged: a file keeps one kind of line
// end, so its first characters tell, at no cost on the lines after them.
constexpr qsizetype kLineEndSample = 16 * 1024;
struct LineEnds {
    qsizetype sampled = 0;       // characters looked at
    qsizetype loneLineFeeds = 0; // LFs without a CR before them
    qsizetype carriageReturns = 0;
    qsizetype firstLoneLineFeedLine = 0; // from 1, as the reader counts lines
};

// One warning when the lines of the sample end in LF alone more often than in CR (a
// file saved with LF line ends, which the reader takes as one line; a lone LF inside
// a value of a file of CR LF lines is none), naming the file and what the reader saw:
// with `noCarriageReturn`, the whole file as one line.
QStringList lineEndWarnings(const QString& path, const LineEnds& ends, bool noCarriageReturn);
// The same judgement of a text read whole (a file saved as UTF-8): its first
// kLineEndSample characters.
LineEnds lineEndsOf(QStringView text);

// What a caller needs of the rest of a very long line when only the line's start
// must be whole: the reader hands it the rest in pieces as they are decoded and
// drops them, so that no such line is ever held whole. The line then comes back as
// its start followed by what finish() gives in place of the rest.
class LongLineSummary {
public:
    explicit LongLineSummary(qsizetype keep)
        : m_keep(keep) {}
    virtual ~LongLineSummary() = default;
    // Lines longer than this are asked about.
    qsizetype keep() const { return m_keep; }
    // Whether the line may go on in pieces after `head`, its first characters;
    // asked once a line.
    virtual bool startPieces(std::span<const QChar> head) = 0;
    // The next piece after the head, without the line's end.
    virtual void take(std::span<const QChar> piece) = 0;
    // At the line's end: what stands for all the pieces; it holds no CR.
    virtual QString finish() = 0;

private:
    qsizetype m_keep;
};

// Reads a code page 932 text file line by line, streaming it in chunks so that
// memory stays flat however large the file is.
//
// A line ends at CR LF or at a lone CR; a lone LF is an ordinary character of its
// line (the files come from Windows programs that write bare LF inside values).
// The end of the file ends the last line, and a line end just before it does not
// start another, empty line: "a\r\n" is one line, an empty file none.
//
// It takes at most `maxBytes` bytes: a larger file fails at open, a pipe or a device
// once it has given more, so that a source that never ends still ends the read.
class LineReader {
public:
    explicit LineReader(const QString& path, qint64 maxBytes = kMaxTextFileSize);

    // Fails with a reason in Japanese: not found, a folder, access denied, too large.
    Status open();

    // The next line without its end, valid until the next call; nothing at the end
    // of the file or after a read error, which status() then reports.
    std::optional<QStringView> readLine();

    // The windows of the inline paths below, which take the short lines.
    // readLineForEdit(longLines, take) finds them from masks of the CRs of kMaskWidth
    // characters, one 64-bit word, so that one build serves several lines; a line that
    // ends in a mask is shorter than that, and both paths hold what they take to the
    // same bound, kShortLine. Longer lines take the long way.
    static constexpr qsizetype kMaskWidth = 64;
    static constexpr qsizetype kShortLine = kMaskWidth;
    // What `take` may read from a line's start (the line, its CR and what follows),
    // so that it may test one block of 16 characters (kernels::mask16) unchecked.
    static constexpr qsizetype kTakeReadable = 16;
    // A mask is built only with this many characters readable from its base, so that
    // every line that ends in it has kTakeReadable readable from its start.
    static constexpr qsizetype kMaskReadable = kMaskWidth + kTakeReadable;

    // Same line, writable in place, so that a caller that rewrites each line needs
    // no second copy of it (a single line can be as large as the file). With
    // `longLines`, a line longer than its keep() may come summarised.
    std::optional<std::span<QChar>> readLineForEdit(LongLineSummary* longLines = nullptr) {
        // Inline for the common case, a short line that is whole in the buffer right
        // after a CR: files of millions of short lines spend their time here.
        if (m_skipLineFeed && m_start < m_buffer.size() && m_status.ok()) {
            QChar* const data = m_buffer.data();
            const qsizetype start = m_start + (data[m_start] == u'\n');
            const qsizetype stop = std::min(m_buffer.size(), start + kShortLine);
            if (const qsizetype i = findCarriageReturnBefore(data, start, stop); i < stop) {
                m_start = m_scanned = i + 1;
                ++m_lineNumber;
                return std::span<QChar>(data + start, static_cast<std::size_t>(i - start));
            }
        }
        return readLongLineForEdit(longLines);
    }

    // Same, but the lines `take` accepts (it returns true) are consumed here and not
    // returned: a caller that only counts most of its lines then pays no return, and
    // keeps no reader state in memory, per line. `take` is offered only lines shorter
    // than kShortLine characters that are whole in the buffer with at least
    // kTakeReadable characters readable from their start, so that it may look at that
    // many at once; the rest come back as from readLineForEdit(longLines).
    template <typename Take>
    std::optional<std::span<QChar>> readLineForEdit(LongLineSummary* longLines, Take&& take) {
        if (m_skipLineFeed && m_status.ok() && m_start < m_buffer.size()) {
            QChar* const data = m_buffer.data();
            const qsizetype size = m_buffer.size();
            qsizetype next = m_start; // just past the last CR
            qsizetype lines = 0;
            // The CRs of kMaskWidth characters from `base`, bit k for base + k: short
            // lines are found from this mask, not each by a search of its own.
            qsizetype base = next;
            quint64 crs = 0;
            for (;;) {
                // The next CR is searched from `next`, not from past an LF there,
                // which is no CR: the LF's test stays off the chain from line to line.
                const qsizetype passed = next - base; // at most kMaskWidth
                quint64 ahead = passed < kMaskWidth ? crs >> passed : 0;
                if (ahead == 0) {
                    if (size - next < kMaskReadable)
                        break;
                    base = next;
                    ahead = crs = maskOf64(data + base, u'\r');
                }
                // next < size here: every CR taken has a character after it.
                const qsizetype start = next + (data[next] == u'\n');
                qsizetype end = -1;
                if (ahead != 0) {
                    end = next + std::countr_zero(ahead);
                } else {
                    // At most the one character past the mask that an LF at `next`
                    // lets a short line reach; kMaskReadable leaves a character after it.
                    end = findCarriageReturnFrom(data, next + kMaskWidth,
                                                 std::min(size, start + kShortLine));
                    if (end < 0) {
                        // A long line: no shorter search finds it.
                        m_start = m_scanned = next;
                        m_lineNumber += lines;
                        return readLongLineForEdit(longLines);
                    }
                    base = end + 1;
                    crs = 0;
                }
                ++lines;
                next = end + 1;
                const std::span<QChar> line(data + start, static_cast<std::size_t>(end - start));
                if (!take(line)) {
                    m_start = m_scanned = next;
                    m_lineNumber += lines;
                    return line;
                }
            }
            m_start = m_scanned = next;
            m_lineNumber += lines;
        }
        return readLineForEdit(longLines);
    }

    Status status() const { return m_status; }
    // What encodingWarnings says of the bytes read so far: once the file has been
    // read to its end, of the whole file.
    QStringList warnings() const {
        return encodingWarnings(m_file.fileName(), m_utf8, m_undecodableLine);
    }
    // What lineEndWarnings says of the file's start, for the readers of files whose
    // lines are records (scenarios, settings): once read to the end, of the file.
    QStringList lineEndWarnings() const {
        return nuberan::lineEndWarnings(m_file.fileName(), m_lineEnds, m_noCarriageReturn);
    }
    // The first bytes of the file, up to kHeadBytes, to tell what kind of file it is.
    const QByteArray& head() const { return m_head; }
    static constexpr qsizetype kHeadBytes = 4096;
    // Last modification of the opened file, in local time.
    QDateTime lastModified() const { return m_lastModified; }
    // Number of the line last returned, from 1.
    qsizetype lineNumber() const { return m_lineNumber; }

private:
    // The first CR in [from, stop), or stop. The CRs of the buffer are noted once, a
    // block at a time, so that a line costs a look at the next note; only when this
    // search first needs them, since the lines readLineForEdit(longLines, take) takes
    // are found from masks of their own. Searches never go back, so what lies before
    // `from` need not be noted.
    qsizetype findCarriageReturnBefore(const QChar* data, qsizetype from, qsizetype stop) {
        auto count = static_cast<qsizetype>(m_carriageReturns.size());
        while (m_nextCarriageReturn < count && m_carriageReturns[m_nextCarriageReturn] < from)
            ++m_nextCarriageReturn;
        // A span at a time, so that a search near the end of what was taken notes
        // no more than it needs.
        constexpr qsizetype kNoteSpan = 2048;
        while (m_nextCarriageReturn == count && m_notedTo < m_buffer.size()) {
            const qsizetype noteFrom = std::max(from, m_notedTo);
            if (noteFrom >= stop)
                break;
            m_notedTo = std::min(m_buffer.size(), noteFrom + kNoteSpan);
            noteCarriageReturns(data, noteFrom, m_notedTo);
            count = static_cast<qsizetype>(m_carriageReturns.size());
        }
        return m_nextCarriageReturn < count
                   ? std::min(stop, m_carriageReturns[m_nextCarriageReturn])
                   : stop;
    }
    // Appends the position of every CR in [from, to) to m_carriageReturns.
    void noteCarriageReturns(const QChar* data, qsizetype from, qsizetype to);
    // Bit k set where the character at p + k is `c`, for k below kMaskWidth.
    static_assert(kMaskWidth == 64, "one bit of a quint64 for each character");
    static quint64 maskOf64(const QChar* p, char16_t c) {
        Q_ASSERT(c == u'\r');
        Q_UNUSED(c);
        return kernels::mask64<u'\r'>(reinterpret_cast<const char16_t*>(p));
    }
    // The first CR in [from, stop), or -1.
    static qsizetype findCarriageReturnFrom(const QChar* data, qsizetype from, qsizetype stop) {
        const auto n = static_cast<std::size_t>(stop - from);
        const std::size_t at =
            kernels::findFirst(reinterpret_cast<const char16_t*>(data + from), n, u'\r');
        return at < n ? from + static_cast<qsizetype>(at) : -1;
    }
    std::optional<std::span<QChar>> readLongLineForEdit(LongLineSummary* longLines);
    bool fill();
    // Hands what lies past the kept start of a long line to m_pieces.
    void passPieces();
    // Start and length of the next line in m_buffer.
    std::optional<std::pair<qsizetype, qsizetype>> nextLine(LongLineSummary* longLines = nullptr);
    // The line has been returned: the next one starts afresh.
    void endLine();
    // The decoder wrote a U+FFFD at `at` in m_buffer (nothing for -1): the first one
    // of the file has its line found here, once, from the lines returned so far.
    void noteUndecodable(qsizetype at) {
        if (at >= 0 && m_undecodableLine == 0)
            m_undecodableLine = undecodableLine(at);
    }
    qsizetype undecodableLine(qsizetype at) const;
    // Counts the lone LFs and the CRs of the characters decoded from `from` on, within
    // the first kLineEndSample characters of the file.
    void noteLineEnds(qsizetype from);

    QFile m_file;
    qint64 m_maxBytes;
    qint64 m_bytesRead = 0;
    cp932::Decoder m_decoder;
    Utf8Scan m_utf8;
    qsizetype m_undecodableLine = 0; // the first line with a U+FFFD, from 1; 0 for none
    QByteArray m_chunk;
    QString m_buffer;
    qsizetype m_start = 0;                    // first character not yet returned
    qsizetype m_scanned = 0;                  // no CR before this position
    std::vector<qsizetype> m_carriageReturns; // positions in m_buffer, ascending
    qsizetype m_nextCarriageReturn = 0;       // the first that may lie at m_start or later
    qsizetype m_notedTo = 0;                  // every CR before this is noted, from m_start on
    LongLineSummary* m_pieces = nullptr;      // takes the current line past m_headEnd
    qsizetype m_headEnd = -1;
    bool m_askedAboutLine = false;
    qsizetype m_lineNumber = 0;
    bool m_atEnd = false;
    bool m_skipLineFeed = false;
    Status m_status = Status::success();
    QDateTime m_lastModified;
    // Last, so that the members the line paths use keep their places.
    LineEnds m_lineEnds;
    bool m_previousWasCarriageReturn = false;
    bool m_noCarriageReturn = false; // the file ended in its first line
    QByteArray m_head;
};

} // namespace nuberan
