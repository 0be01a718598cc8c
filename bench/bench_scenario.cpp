// Times LoadScenario on a generated scenario file of 64 MiB (or the size given in
// MiB as the first argument) beside `iconv -f CP932 -t UTF-16LE` on the same file,
// and reports the peak resident memory of the whole run.
#include "core/cp932.h"
#include "core/record.h"
#include "core/scenario.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

using namespace nuberan;

namespace {

// Written in small pieces, so generating the file adds nothing to the peak memory.
bool generate(const QString& path, qint64 targetBytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Encodes and writes one line at a time with a CR LF end, so only that line is held in memory
    // as text; `file` is captured by reference and must outlive the lambda.
    const auto put = [&file](const QString& line) {
        const QByteArray bytes =
            cp932::encode(line + QStringLiteral("\r\n"), cp932::Unmappable::question).bytes;
        return file.write(bytes) == bytes.size();
    };
    // The header comes once, before the blocks: single keys first, then one short `Opening` block
    // whose text lines start with a tab.
    put(QStringLiteral("// ベンチマーク用シナリオ"));
    put(QStringLiteral("Title:\"大規模テスト\""));
    put(QStringLiteral("StartYear:1560"));
    put(QStringLiteral("StartMonth:5"));
    put(QStringLiteral("ZENKOKU:全国"));
    put(QStringLiteral("ScenarioVer:3.5"));
    put(QStringLiteral("Opening {"));
    put(QStringLiteral("\t桶狭間の戦いの直前、尾張の国は揺れていた。"));
    put(QStringLiteral("\t今川義元：二万五千の大軍を率いて上洛の途にある。"));
    put(QStringLiteral("\t織田信長はわずかな手勢で迎え撃つ。"));
    put(QStringLiteral("}"));
    const QStringList provinces = {QStringLiteral("尾張"), QStringLiteral("美濃"),
                                   QStringLiteral("三河"), QStringLiteral("駿河"),
                                   QStringLiteral("近江")};
    // The size is tested only between blocks, so a file runs past the target by up to one block of
    // 458 lines. With a target of 0 the header alone is already larger, and no block follows.
    for (int block = 0; file.size() < targetBytes; ++block) {
        put(QStringLiteral("// 第%1ブロック").arg(block));
        put(QStringLiteral("Daimyou {"));
        // Numbers run on across blocks: block 2 with `i` = 3 gives 2 * 50 + 3 = 103, and the
        // province is item 3 % 5 = 3, 駿河. `%1` appears twice in the pattern, and one `arg` call
        // fills both places.
        for (int i = 0; i < 50; ++i)
            put(QStringLiteral("\t%1,\"織田家%1\",%2,清洲城,1200,800,友好,\"武田家\",0")
                    .arg(block * 50 + i)
                    .arg(provinces.at(i % provinces.size())));
        put(QStringLiteral("}"));
        put(QStringLiteral("Shiro {"));
        // Each of these records takes two lines: the first ends in `&+`, and the remaining fields
        // follow on the next, starting with a comma. The loader therefore meets split records as
        // well as whole ones.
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
    return file.flush();
}

double seconds(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char* argv[]) {
    // The argument counts in MiB; text that is not a number converts to 0, which leaves a file
    // with the header only.
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 64;
    QTextStream out(stdout);
    // Removes the directory and the generated file when `main` returns, on the failure paths too,
    // so `path` is valid only while `dir` lives.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.snr"));
    if (!generate(path, mib * 1024 * 1024)) {
        out << "cannot write " << path << Qt::endl;
        return 1;
    }
    // Rates use megabytes of 1e6 bytes, while the argument is in MiB: the default 64 MiB shows as
    // about 67.1 MB.
    const double megabytes = static_cast<double>(QFile(path).size()) / 1e6;
    out << "file: " << QString::number(megabytes, 'f', 1) << " MB" << Qt::endl;

    // Warm the page cache so both readers see the same conditions.
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            // Reads 1 MiB at a time and drops each piece, so that warming the cache does not put
            // the whole file into the peak measured at the end.
            while (!f.read(1 << 20).isEmpty()) {
            }
        }
    }

    // Starts above any real run time, so the first run always replaces it; the fastest of three
    // runs is the one least disturbed by other load.
    double best = 1e9;
    MemoryRecord record;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        const Status status = LoadScenario(record, path);
        best = std::min(best, seconds(t));
        if (!status) {
            out << "LoadScenario failed: " << status.message() << Qt::endl;
            return 1;
        }
    }
    // The three counts from the record show that the load really found the generated blocks, not
    // just that it returned quickly.
    out << "LoadScenario: " << QString::number(best, 'f', 3) << " s, "
        << QString::number(megabytes / best, 'f', 1) << " MB/s (daimyo " << record.value(txtMain(8))
        << ", siro " << record.value(txtMain(9)) << ", busyo " << record.value(txtMain(10)) << ")"
        << Qt::endl;

    // Without `iconv` on the search path the comparison is left out, and the memory figure is
    // still printed.
    const QString iconv = QStandardPaths::findExecutable(QStringLiteral("iconv"));
    if (!iconv.isEmpty()) {
        double bestIconv = 1e9;
        for (int run = 0; run < 3; ++run) {
            QProcess p;
            // The output goes to the null device; otherwise `QProcess` would collect the converted
            // text in this process and raise its peak memory.
            p.setStandardOutputFile(QProcess::nullDevice());
            QElapsedTimer t;
            t.start();
            p.start(iconv, {QStringLiteral("-f"), QStringLiteral("CP932"), QStringLiteral("-t"),
                            QStringLiteral("UTF-16LE"), path});
            // -1 turns off the default limit of 30 s, which a large file could exceed. The time
            // measured here includes starting the process, which `LoadScenario` does not have.
            p.waitForFinished(-1);
            bestIconv = std::min(bestIconv, seconds(t));
            if (p.exitCode() != 0)
                out << "iconv exited with " << p.exitCode() << Qt::endl;
        }
        out << "iconv:        " << QString::number(bestIconv, 'f', 3) << " s, "
            << QString::number(megabytes / bestIconv, 'f', 1) << " MB/s" << Qt::endl;
        // Below 1 means `LoadScenario` was faster: 0.6 s against 0.5 s gives 1.20.
        out << "ratio LoadScenario/iconv: " << QString::number(best / bestIconv, 'f', 2)
            << " (goal: at most 1.5)" << Qt::endl;
    }

#ifdef Q_OS_WIN
    // Windows reports the peak in bytes, so it is divided once here to match the KiB of the other
    // branch.
    PROCESS_MEMORY_COUNTERS memory{};
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    const double peakKiB = static_cast<double>(memory.PeakWorkingSetSize) / 1024.0;
#else
    // `RUSAGE_SELF` leaves out child processes, so the memory of `iconv` is not counted. Linux
    // gives `ru_maxrss` in KiB.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakKiB = static_cast<double>(usage.ru_maxrss);
#endif
    out << "peak resident memory: " << QString::number(peakKiB / 1024.0, 'f', 1)
        << " MiB (goal: under 64 MiB)" << Qt::endl;
    return 0;
}
