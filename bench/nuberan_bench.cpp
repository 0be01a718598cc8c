// The benchmark driver that bench/run calls; each command prints one line of
// "key=value" pairs. Times are the best of five runs inside one process, so that
// process start and page-cache warm-up are not counted.
//
//   nuberan-bench gen SHAPE MIB FILE   write a generated file (shapes below)
//   nuberan-bench load FILE            LoadScenario
//   nuberan-bench fill FILE            readTemplate once, then FillTemplateChecked
//   nuberan-bench wiki FILE OUT        readTemplate, FillTemplateChecked, writeWikiFile
//   nuberan-bench copy FILE OUT        a plain read of the bytes and a write of them
#include "core/cp932.h"
#include "core/record.h"
#include "core/scenario.h"
#include "core/wiki.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <functional>

using namespace nuberan;

namespace {

// Written in pieces of about a megabyte, so that generating adds little memory.
class Writer {
public:
    explicit Writer(const QString& path)
        : m_file(path) {
        m_ok = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    void put(const QString& text) {
        m_pending += cp932::encode(text, cp932::Unmappable::question).bytes;
        if (m_pending.size() > (1 << 20))
            flush();
    }
    void putBytes(QByteArrayView bytes) {
        m_pending += bytes;
        if (m_pending.size() > (1 << 20))
            flush();
    }
    qint64 size() const { return m_file.size() + m_pending.size(); }
    bool finish() {
        flush();
        return m_ok;
    }

private:
    void flush() {
        m_ok = m_ok && m_file.write(m_pending) == m_pending.size();
        m_pending.clear();
    }
    QFile m_file;
    QByteArray m_pending;
    bool m_ok = false;
};

void realistic(Writer& w, qint64 target) {
    const auto put = [&w](const QString& line) { w.put(line + QStringLiteral("\r\n")); };
    put(QStringLiteral("// ベンチマーク用シナリオ"));
    put(QStringLiteral("Title:\"大規模テスト\""));
    put(QStringLiteral("StartYear:1560"));
    put(QStringLiteral("StartMonth:5"));
    put(QStringLiteral("ZENKOKU:全国"));
    put(QStringLiteral("ScenarioVer:3.5"));
    put(QStringLiteral("Opening {"));
    put(QStringLiteral("\t桶狭間の戦いの直前、尾張の国は揺れていた。"));
    put(QStringLiteral("\t今川義元：二万五千の大軍を率いて上洛の途にある。"));
    put(QStringLiteral("}"));
    const QStringList provinces = {QStringLiteral("尾張"), QStringLiteral("美濃"),
                                   QStringLiteral("三河"), QStringLiteral("駿河")};
    for (int block = 0; w.size() < target; ++block) {
        put(QStringLiteral("// 第%1ブロック").arg(block));
        put(QStringLiteral("Daimyou {"));
        for (int i = 0; i < 50; ++i)
            put(QStringLiteral("\t%1,\"織田家%1\",%2,清洲城,1200,800,友好,\"武田家\",0")
                    .arg(block * 50 + i)
                    .arg(provinces.at(i % provinces.size())));
        put(QStringLiteral("}"));
        put(QStringLiteral("Shiro {"));
        for (int i = 0; i < 100; ++i) {
            put(QStringLiteral("\t%1,城%1,%2,PLAIN,500,300,2000 &+")
                    .arg(block * 100 + i)
                    .arg(i % 7));
            put(QStringLiteral("\t\t,石垣,堀,天守"));
        }
        put(QStringLiteral("}"));
        put(QStringLiteral("Bushou {"));
        for (int i = 0; i < 200; ++i)
            put(QStringLiteral("\t%1,武将%1,%2,70,65,80,55,1534,\"織田家\",足軽大将")
                    .arg(block * 200 + i)
                    .arg(i % 11));
        put(QStringLiteral("}"));
        put(QString());
    }
}

void repeatLine(Writer& w, qint64 target, QByteArrayView line) {
    QByteArray piece;
    while (piece.size() < (1 << 16))
        piece += line;
    while (w.size() + piece.size() <= target)
        w.putBytes(piece);
    while (w.size() < target)
        w.putBytes(line);
}

bool generate(const QString& shape, qint64 target, const QString& path) {
    Writer w(path);
    if (shape == u"realistic") {
        realistic(w, target);
    } else if (shape == u"commas") {
        // Lines of commas only: every character is a field separator.
        repeatLine(w, target, QByteArray(998, ',') + "\r\n");
    } else if (shape == u"keys") {
        // Short key lines, each overwriting the last: a value per line.
        const QByteArray lines = cp932::encode(QStringLiteral("DAIMYOUKE:国主\r\nSHIRO:砦\r\n"
                                                              "BUSHOU:家臣\r\nStartMonth:1\r\n"),
                                               cp932::Unmappable::question)
                                     .bytes;
        repeatLine(w, target, lines);
    } else if (shape == u"words") {
        // Unit-word keys and near misses of the terrain words, all before commas.
        repeatLine(w, target,
                   QByteArray("DAIMYOUKE,SHIRO,BUSHOU,AREA,ARROW,FOUNTAIN,").repeated(20) + "\r\n");
    } else if (shape == u"longline") {
        // One line without a line end, with every character the line pipeline rewrites.
        w.putBytes("ZENKOKU:");
        repeatLine(
            w, target,
            cp932::encode(QStringLiteral("天下\t\"統一\":ab,"), cp932::Unmappable::question).bytes);
    } else if (shape == u"short") {
        // Millions of short record lines in one block.
        w.putBytes("Daimyou {\r\n");
        repeatLine(w, target, "1,a\r\n");
    } else if (shape == u"synopsis") {
        // One opening block as large as the file: the synopsis field holds it all.
        w.putBytes("Title:synopsis\r\nOpening {\r\n");
        repeatLine(
            w, target - 3,
            cp932::encode(QStringLiteral("\t尾張の国は揺れていた。\"今川\"の大軍が迫る。\r\n"),
                          cp932::Unmappable::question)
                .bytes);
        w.putBytes("}\r\n");
    } else if (shape == u"dashes") {
        // Every "-" of the start date becomes the long BC value.
        const qint64 half = target / 2;
        w.putBytes("BC,");
        repeatLine(w, half, "A");
        w.putBytes("\r\nStartYear,");
        repeatLine(w, target, "-");
    } else if (shape == u"template") {
        QFile source(QCoreApplication::applicationDirPath() + QStringLiteral("/template.wrt"));
        if (!source.open(QIODevice::ReadOnly))
            return false;
        repeatLine(w, target, source.readAll());
    } else {
        return false;
    }
    return w.finish();
}

// A record as an author would fill it, without any "#".
MemoryRecord benchRecord() {
    MemoryRecord r;
    const auto set = [&r](const char* name, const QString& value) {
        r.setValue(fieldByName(QString::fromLatin1(name))->key, value);
    };
    set("sinario_name", QStringLiteral("霧島三国志"));
    set("sakusya_name", QStringLiteral("霧島"));
    set("update", QStringLiteral("2026年12月22日"));
    set("kibo", QStringLiteral("全国"));
    set("start", QStringLiteral("1560年5月"));
    set("daimyo_name", QStringLiteral("国主"));
    set("siro_name", QStringLiteral("砦"));
    set("busyo_name", QStringLiteral("家臣"));
    set("daimyo_su", QStringLiteral("32"));
    set("siro_su", QStringLiteral("120"));
    set("busyo_su", QStringLiteral("845"));
    set("gaiyo", QStringLiteral("三つの国が霧の島を争う。\r\n史実にはない架空の戦国です。"));
    set("arasuji", QStringLiteral("霧島の北に鉄の国、南に塩の国があった。\r\n"));
    set("biko", QStringLiteral("SE版推奨。"));
    set("download_name", QStringLiteral("霧島工房"));
    set("download_url", QStringLiteral("http://example.jp/kirishima/"));
    set("kanren", QStringLiteral("霧島戦記"));
    set("version", QStringLiteral("1.02"));
    set("period_type", QStringLiteral("架空（日本）"));
    set("image", QStringLiteral("picture1.jpg"));
    return r;
}

double bestOfFive(const std::function<bool()>& run) {
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        if (!run())
            return -1;
        best = std::min(best, static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
    return best;
}

void print(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    if (command == u"gen" && args.size() == 4)
        return generate(args[1], args[2].toLongLong() * 1024 * 1024, args[3]) ? 0 : 1;

    if (command == u"load" && args.size() == 2) {
        QString message = QStringLiteral("ok");
        const double s = bestOfFive([&] {
            // A fresh record each time: "StartMonth" appends to what the last run left.
            MemoryRecord record;
            const Status status = LoadScenario(record, args[1]);
            if (!status)
                message = status.message().left(60);
            return true;
        });
        print(QStringLiteral("seconds=%1 result=%2").arg(s, 0, 'f', 4).arg(message));
        return 0;
    }
    if (command == u"fill" && args.size() == 2) {
        const TextResult templ = readTemplate(args[1]);
        if (!templ.status)
            return 1;
        const MemoryRecord record = benchRecord();
        qsizetype size = 0;
        const double s = bestOfFive([&] {
            const TextResult filled = FillTemplateChecked(templ.text, record);
            size = filled.text.size();
            return filled.status.ok();
        });
        print(QStringLiteral("seconds=%1 chars=%2").arg(s, 0, 'f', 4).arg(size));
        return s < 0;
    }
    if (command == u"wiki" && args.size() == 3) {
        const MemoryRecord record = benchRecord();
        const double s = bestOfFive([&] {
            const TextResult templ = readTemplate(args[1]);
            if (!templ.status)
                return false;
            const TextResult filled = FillTemplateChecked(templ.text, record);
            return filled.status.ok() && writeWikiFile(args[2], filled.text).ok();
        });
        print(QStringLiteral("seconds=%1").arg(s, 0, 'f', 4));
        return s < 0;
    }
    if (command == u"copy" && args.size() == 3) {
        const double s = bestOfFive([&] {
            QFile in(args[1]);
            QFile out(args[2]);
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
                return false;
            const QByteArray bytes = in.readAll();
            return out.write(bytes) == bytes.size();
        });
        print(QStringLiteral("seconds=%1").arg(s, 0, 'f', 4));
        return s < 0;
    }
    std::fprintf(stderr, "usage: see the comment at the top of bench/nuberan_bench.cpp\n");
    return 2;
}
