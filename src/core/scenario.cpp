#include "core/scenario.h"

#include "core/textfile.h"

#include <QDate>
#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

namespace nuberan {

namespace {

QStringView trimSpaces(QStringView s) {
    // Only U+0020: the ideographic space is part of the text, as everywhere else.
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin] == u' ')
        ++begin;
    while (end > begin && s[end - 1] == u' ')
        --end;
    return s.sliced(begin, end - begin);
}

// TABs and double quotes go, ":" becomes ",": a key and its value may be separated
// by either, and quotes protect nothing.
void processLine(QStringView line, QString& out) {
    out.resize(line.size());
    QChar* dst = out.data();
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'"')
            continue;
        *dst++ = u == u':' ? QChar(u',') : c;
    }
    out.truncate(dst - out.constData());
}

enum class Key {
    none,
    title,
    startYear,
    startMonth,
    zenkoku,
    daimyouke,
    shiro,
    bushou,
    bc,
    scenarioVer,
    daimyouBlock,
    shiroBlock,
    bushouBlock,
    openingBlock,
    eventBlock,
};

struct KeyName {
    QStringView text;
    Key key;
};

constexpr KeyName kKeys[] = {
    {u"Title", Key::title},
    {u"StartYear", Key::startYear},
    {u"StartMonth", Key::startMonth},
    {u"ZENKOKU", Key::zenkoku},
    {u"DAIMYOUKE", Key::daimyouke},
    {u"SHIRO", Key::shiro},
    {u"BUSHOU", Key::bushou},
    {u"BC", Key::bc},
    {u"ScenarioVer", Key::scenarioVer},
    {u"Daimyou {", Key::daimyouBlock},
    {u"Shiro {", Key::shiroBlock},
    {u"Bushou {", Key::bushouBlock},
    {u"Opening {", Key::openingBlock},
    {u"ConditionalEvent {", Key::eventBlock},
};

Key keyOf(QStringView text) {
    for (const KeyName& k : kKeys) {
        if (k.text == text)
            return k.key;
    }
    return Key::none;
}

struct ReaderState {
    bool inDaimyouBlock = false;
    bool inShiroBlock = false;
    bool inBushouBlock = false;
    bool inOpeningBlock = false;
    bool eventSeen = false;
    bool terrainFound = false;
    // Wider than the game's own counters, so that no file can make them wrap.
    qint64 daimyouCount = 0;
    qint64 shiroCount = 0;
    qint64 bushouCount = 0;
    QString openingText;
    QString bcPrefix = QStringLiteral("B.C.");
};

// Same as searching for "NARROW,", "SEA," and "MOUNTAIN," anywhere, but one pass
// that looks back from each comma instead of three substring searches per line.
bool containsTerrainWord(QStringView line) {
    static constexpr QStringView words[] = {u"SEA", u"NARROW", u"MOUNTAIN"};
    const char16_t* const begin = line.utf16();
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (begin[i] != u',')
            continue;
        for (const QStringView word : words) {
            if (i >= word.size() && std::equal(word.begin(), word.end(), begin + i - word.size()))
                return true;
        }
    }
    return false;
}

QString missingValue(const QString& path, qsizetype lineNumber, QStringView key) {
    return QStringLiteral("シナリオファイル「%1」の %2 行目: "
                          "「%3」の後に値がありません（「:」か「,」で区切って値を書きます）。")
        .arg(displayPath(path))
        .arg(lineNumber)
        .arg(key);
}

} // namespace

QString formatUpdateDate(const QDate& date) {
    return QStringLiteral("%1年%2月%3日")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month())
        .arg(date.day());
}

double leadingNumber(QStringView text) {
    std::string s;
    for (const QChar c : text) {
        if (c != u' ')
            s.push_back(c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '\x7f');
    }
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i - from;
    };
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    const std::size_t mantissaFrom = i;
    std::size_t mantissaDigits = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0)
        return 0.0;
    std::size_t end = i;
    bool negativeExponent = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            negativeExponent = s[i++] == '-';
        if (digits() > 0)
            end = i;
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(s.data() + mantissaFrom, s.data() + end, value);
    Q_UNUSED(ptr);
    if (ec == std::errc::result_out_of_range)
        value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -value : value;
}

Status LoadScenario(IntroRecord& record, const QString& path) {
    record.setValue(lblPath(), path);
    record.setValue(txtMain(5), QString());
    record.setValue(txtMain(6), QString());
    record.setValue(txtMain(7), QString());
    ReaderState st;
    record.setValue(cboMain(4), kMarkNone.toString());

    LineReader reader(path);
    if (Status opened = reader.open(); !opened)
        return opened;

    QString processed;
    while (const std::optional<QStringView> line = reader.readLine()) {
        processLine(*line, processed);
        const QStringView p = processed;
        const QStringView trimmed = trimSpaces(p);
        if (trimmed.isEmpty() || trimmed.startsWith(u"//"))
            continue;

        if (!st.terrainFound && containsTerrainWord(p))
            st.terrainFound = true;

        const qsizetype firstComma = p.indexOf(u',');
        const QStringView firstField = firstComma < 0 ? p : p.first(firstComma);

        // The block end comes before counting and collecting, so "}" is never a record.
        if (firstField == u"}")
            st.inDaimyouBlock = st.inShiroBlock = st.inBushouBlock = st.inOpeningBlock = false;

        // A line ending in "&+" continues on the next one: the record counts once, at its end.
        if (!p.endsWith(u"&+")) {
            st.daimyouCount += st.inDaimyouBlock;
            st.shiroCount += st.inShiroBlock;
            st.bushouCount += st.inBushouBlock;
        }
        if (st.inOpeningBlock) {
            st.openingText += trimmed;
            st.openingText += u"\r\n";
        }

        const QStringView keyText = trimSpaces(firstField);
        const Key key = keyOf(keyText);
        switch (key) {
        case Key::none:
            continue;
        case Key::daimyouBlock:
            st.inDaimyouBlock = true;
            continue;
        case Key::shiroBlock:
            st.inShiroBlock = true;
            continue;
        case Key::bushouBlock:
            st.inBushouBlock = true;
            continue;
        case Key::openingBlock:
            st.inOpeningBlock = true;
            continue;
        case Key::eventBlock:
            st.eventSeen = true;
            continue;
        default:
            break;
        }
        // Titles inside or after the events belong to event texts, not the scenario.
        if (key == Key::title && st.eventSeen)
            continue;
        if (firstComma < 0)
            return Status::failure(missingValue(path, reader.lineNumber(), keyText));
        const QStringView rest = p.sliced(firstComma + 1);
        const qsizetype secondComma = rest.indexOf(u',');
        const QStringView value = secondComma < 0 ? rest : rest.first(secondComma);

        switch (key) {
        case Key::title:
            record.setValue(txtMain(0), trimSpaces(value).toString());
            break;
        case Key::startYear:
            record.setValue(txtMain(4), value.toString() + QStringLiteral("年"));
            break;
        case Key::startMonth:
            record.setValue(txtMain(4),
                            record.value(txtMain(4)) + value.toString() + QStringLiteral("月"));
            break;
        case Key::zenkoku:
            record.setValue(txtMain(3), value.toString());
            break;
        case Key::daimyouke:
            record.setValue(txtMain(5), value.toString());
            break;
        case Key::shiro:
            record.setValue(txtMain(6), value.toString());
            break;
        case Key::bushou:
            record.setValue(txtMain(7), value.toString());
            break;
        case Key::bc:
            st.bcPrefix = value.toString();
            break;
        case Key::scenarioVer:
            record.setValue(cboMain(4),
                            (leadingNumber(value) > 4.0 ? kMarkNone : kMarkBest).toString());
            break;
        default:
            break;
        }
    }
    if (Status read = reader.status(); !read)
        return read;

    record.setValue(txtMain(8), QString::number(st.daimyouCount));
    record.setValue(txtMain(9), QString::number(st.shiroCount));
    record.setValue(txtMain(10), QString::number(st.bushouCount));
    record.setValue(txtMain(12), st.openingText);
    record.setValue(txtMain(2), formatUpdateDate(reader.lastModified().date()));
    record.setValue(cboMain(2), (st.terrainFound ? kMarkBest : kMarkGood).toString());
    record.setValue(cboMain(3), (st.terrainFound ? kMarkGood : kMarkBest).toString());
    record.setValue(txtMain(4), record.value(txtMain(4)).replace(u'-', st.bcPrefix));
    const struct {
        FieldKey key;
        QStringView fallback;
    } unitWords[] = {{txtMain(5), u"大名"}, {txtMain(6), u"城"}, {txtMain(7), u"武将"}};
    for (const auto& [key, fallback] : unitWords) {
        if (record.value(key).isEmpty())
            record.setValue(key, fallback.toString());
    }
    return Status::success();
}

} // namespace nuberan
