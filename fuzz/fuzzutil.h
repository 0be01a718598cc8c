#pragma once

// Helpers shared by the fuzz targets.

#include "core/cp932.h"
#include "core/record.h"
#include "core/tuning.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace nuberan::fuzz {

// A broken property is a crash, so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// A file of this process's own, rewritten for every input.
inline QString scratchPath(const char* name) {
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("nuberan-fuzz-%1-%2")
                      .arg(QCoreApplication::applicationPid())
                      .arg(QString::fromLatin1(name)));
}

inline QString writeScratch(const char* name, const uint8_t* data, size_t size) {
    const QString path = scratchPath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

// The readers' tuning from the input's first two bytes, for the whole input: the
// bytes a read takes and the length from which a scenario line is read in pieces,
// each 0 for the product's value. So one build reaches both the fast paths that need
// large reads and the borders of small ones. The bytes after them are the input.
inline void takeTuning(const uint8_t*& data, size_t& size) {
    ReaderTuning tuning;
    if (size >= 2) {
        if (data[0] != 0)
            tuning.chunkSize = data[0];
        if (data[1] != 0)
            tuning.longLineKeep = data[1];
        data += 2;
        size -= 2;
    }
    readerTuning() = tuning;
}

inline bool sameRecord(const IntroRecord& a, const IntroRecord& b) {
    for (const FieldInfo& f : fields()) {
        if (a.value(f.key) != b.value(f.key))
            return false;
    }
    return true;
}

// Splits bytes at NUL into record values, decoded as code page 932, in field order.
inline MemoryRecord recordFromBytes(QByteArrayView bytes) {
    MemoryRecord record;
    qsizetype from = 0;
    for (const FieldInfo& f : fields()) {
        if (from > bytes.size())
            break;
        qsizetype end = bytes.indexOf('\0', from);
        if (end < 0)
            end = bytes.size();
        record.setValue(f.key, cp932::decode(bytes.sliced(from, end - from)));
        from = end + 1;
    }
    return record;
}

} // namespace nuberan::fuzz
