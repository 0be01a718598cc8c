// The scenario rules read plainly: the whole file decoded at once, split into
// lines, and every line through every step of the line pipeline, as the rules
// are written. It shares with LoadScenario only what is no rule of the format:
// the opening of the file and its messages, the decoder, the encoding warnings
// and the texts of the failures.
#include "core/cp932.h"
#include "core/encodingcheck.h"
#include "core/limits.h"
#include "core/linereader.h"
#include "core/number.h"
#include "core/paths.h"
#include "core/scenario.h"

#include <QFile>
#include <algorithm>

namespace nuberan::reference {

namespace {

// Strips U+0020 alone: tabs and full-width spaces stay. The result is a view into the caller's
// text, so it lasts only as long as that text does. Text of nothing but spaces ends as an empty
// view, where both loops stop.
QStringView trimSpaces(QStringView s) {
    while (s.startsWith(u' '))
        s = s.sliced(1);
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

} // namespace

// The record is filled as the lines are read, not at the end: a failure part way leaves the fields
// already set, while the counts, synopsis, date and marks below are not yet written.
Status LoadScenario(IntroRecord& record, const QString& path) {
    record.setValue(lblPath(), path);
    for (const int i : {5, 6, 7})
        record.setValue(txtMain(i), QString());
    record.setValue(kOld, kMarkNone.toString());
    if (Status regular = checkRegularFile(path); !regular)
        return regular;
    LineReader opener(path); // its opening: the same messages and the same date
    if (Status opened = opener.open(); !opened)
        return opened;
    QFile file(path);
    // A failed open gives empty bytes here and is told from an empty file only by the error check
    // that follows.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (file.error() != QFileDevice::NoError) // LoadScenario names the line it read up to
        return Status::failure(
            QStringLiteral("ファイル「%1」を読み込めませんでした。").arg(displayPath(path)));

    const QString text = cp932::reference::decode(bytes);
    Utf8Scan scan;
    scanUtf8(scan, bytes);
    endUtf8(scan);
    const qsizetype bad = text.indexOf(u'\uFFFD');
    const qsizetype badLine = bad < 0 ? 0 : 1 + QStringView(text).first(bad).count(u'\r');
    // The line ends of the file's start: lone LFs and CRs, and the line of the first
    // lone LF.
    LineEnds ends;
    ends.sampled = std::min(text.size(), kLineEndSample);
    for (qsizetype i = 0; i < ends.sampled; ++i) {
        // The increment stands last in the condition below, so every lone LF in the sample is
        // counted but only the first one sets the line.
        if (text[i] == u'\r') {
            ++ends.carriageReturns;
        } else if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r') &&
                   ends.loneLineFeeds++ == 0) {
            ends.firstLoneLineFeedLine = 1 + QStringView(text).first(i).count(u'\r');
        }
    }
    const auto withWarnings = [&](Status status) {
        status.addWarnings(encodingWarnings(path, scan, badLine));
        status.addWarnings(lineEndWarnings(path, ends, !text.contains(u'\r')));
        return status;
    };
    bool keySeen = false;

    // The flags are independent: a block opened before the last one was closed leaves both on, and
    // a line then counts for both.
    bool inDaimyou = false, inShiro = false, inBushou = false, inOpening = false;
    bool eventSeen = false, terrainFound = false;
    qint64 daimyouCount = 0, shiroCount = 0, bushouCount = 0;
    QString openingText;
    QString bcPrefix = QStringLiteral("B.C.");
    qsizetype lineNumber = 0;
    // A line ends at CR LF or a lone CR; a line end just before the end starts no line.
    for (qsizetype from = 0; from < text.size();) {
        qsizetype end = text.indexOf(u'\r', from);
        if (end < 0)
            end = text.size();
        QString p = text.sliced(from, end - from);
        // The comparison adds 1 when an LF follows the CR. For "A", CR, LF, "B" the end is 1 and
        // the next line starts at 3; with a lone CR it starts at 2.
        from = end + 1 + (end + 1 < text.size() && text[end + 1] == u'\n');
        // Counted before blank and comment lines are skipped, so that a failure names the line as
        // it stands in the file.
        ++lineNumber;

        // Title:"X" becomes Title,X here. The views taken below point into p, so it must not
        // change again in this round.
        p.remove(u'\t').remove(u'"').replace(u':', u',');
        const QStringView trimmed = trimSpaces(p);
        if (trimmed.isEmpty() || trimmed.startsWith(u"//"))
            continue;
        if (p.contains(u"NARROW,") || p.contains(u"SEA,") || p.contains(u"MOUNTAIN,"))
            terrainFound = true;
        const QList<QStringView> fields = QStringView(p).split(u',');
        // Closing comes before the counts, so the "}" line itself is neither counted nor added to
        // the opening text. The field is compared untrimmed: a "}" with a space before it closes
        // nothing.
        if (fields[0] == u"}")
            inDaimyou = inShiro = inBushou = inOpening = false;
        // A line ending in "&+" is not counted, so an entry written as "a&+" and then "b" counts
        // once.
        if (!p.endsWith(u"&+")) {
            daimyouCount += inDaimyou;
            shiroCount += inShiro;
            bushouCount += inBushou;
        }
        if (inOpening)
            openingText.append(trimmed).append(QStringView(u"\r\n"));

        const QStringView key = trimSpaces(fields[0]);
        const QStringView keys[] = {
            u"Title",   u"StartYear", u"StartMonth", u"ZENKOKU",           u"DAIMYOUKE",
            u"SHIRO",   u"BUSHOU",    u"BC",         u"ScenarioVer",       u"Daimyou {",
            u"Shiro {", u"Bushou {",  u"Opening {",  u"ConditionalEvent {"};
        if (std::find(std::begin(keys), std::end(keys), key) != std::end(keys))
            keySeen = true;
        // The flags are set after the counting above, so the line that opens a block is not
        // counted: "Daimyou {", "a", "b", "}" gives 2.
        if (key == u"Daimyou {")
            inDaimyou = true;
        else if (key == u"Shiro {")
            inShiro = true;
        else if (key == u"Bushou {")
            inBushou = true;
        else if (key == u"Opening {")
            inOpening = true;
        else if (key == u"ConditionalEvent {")
            eventSeen = true;
        const QStringView valueKeys[] = {u"Title",   u"StartYear", u"StartMonth",
                                         u"ZENKOKU", u"DAIMYOUKE", u"SHIRO",
                                         u"BUSHOU",  u"BC",        u"ScenarioVer"};
        // Block openers stop here, having no value. Once a ConditionalEvent block has been seen,
        // later Title lines are ignored, even one without a value.
        if (std::find(std::begin(valueKeys), std::end(valueKeys), key) == std::end(valueKeys) ||
            (key == u"Title" && eventSeen))
            continue;
        // "Title" alone fails, while "Title," passes with an empty value.
        if (fields.size() < 2)
            return withWarnings(Status::failure(detail::missingValue(path, lineNumber, key)));
        const QStringView value = fields[1];
        // A repeated key overwrites, but StartMonth appends to what StartYear set: 1560 and 5 give
        // 1560年5月. A StartYear after the month replaces both.
        if (key == u"Title")
            record.setValue(kScenarioName, trimSpaces(value).toString());
        else if (key == u"StartYear")
            record.setValue(kStart, value.toString() + u'年');
        else if (key == u"StartMonth")
            record.setValue(kStart, record.value(kStart) + value.toString() + u'月');
        else if (key == u"ZENKOKU")
            record.setValue(kScale, value.toString());
        else if (key == u"DAIMYOUKE")
            record.setValue(kLordWord, value.toString());
        else if (key == u"SHIRO")
            record.setValue(kCastleWord, value.toString());
        else if (key == u"BUSHOU")
            record.setValue(kGeneralWord, value.toString());
        else if (key == u"BC")
            bcPrefix = value.toString();
        else // ScenarioVer
            record.setValue(kOld, (leadingNumber(value) > 4 ? kMarkNone : kMarkBest).toString());
    }

    record.setValue(kLordCount, QString::number(daimyouCount));
    record.setValue(kCastleCount, QString::number(shiroCount));
    record.setValue(kGeneralCount, QString::number(bushouCount));
    record.setValue(kSynopsis, openingText);
    record.setValue(kUpdate, formatUpdateDate(opener.lastModified().date()));
    record.setValue(kSe, (terrainFound ? kMarkBest : kMarkGood).toString());
    record.setValue(kFe, (terrainFound ? kMarkGood : kMarkBest).toString());
    QString start = record.value(kStart);
    // Each "-" gives way to the whole prefix, so "B.C." adds 3 characters a time. This waits until
    // all lines are read, since BC may come after StartYear.
    const qsizetype growth = start.count(u'-') * (bcPrefix.size() - 1);
    if (growth > kMaxGrowth)
        return withWarnings(Status::failure(detail::startTooLong(path, bcPrefix, growth)));
    record.setValue(kStart, start.replace(u'-', bcPrefix));
    // The default words also replace a value that was given but empty.
    if (record.value(kLordWord).isEmpty())
        record.setValue(kLordWord, QStringLiteral("大名"));
    if (record.value(kCastleWord).isEmpty())
        record.setValue(kCastleWord, QStringLiteral("城"));
    if (record.value(kGeneralWord).isEmpty())
        record.setValue(kGeneralWord, QStringLiteral("武将"));
    Status done = withWarnings(Status::success());
    // A file without a single known key still loads; it only gains a warning. The minimum keeps
    // the quoted head within a file shorter than kHeadBytes.
    if (!keySeen)
        done.addWarning(detail::notScenario(path, QByteArrayView(bytes).first(std::min<qsizetype>(
                                                      bytes.size(), LineReader::kHeadBytes))));
    return done;
}

} // namespace nuberan::reference
