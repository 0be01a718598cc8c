#pragma once

// Small helpers shared by the test suites.

#include "core/record.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QTest>

namespace nuberan::test {

// Field name → expected text.
using Fields = QMap<QString, QString>;

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Compares every field: those in `expected` with it, all others with `start`.
inline void compareRecord(const IntroRecord& actual, const IntroRecord& start,
                          const Fields& expected) {
    for (const FieldInfo& f : fields()) {
        const QString name = f.name.toString();
        const QString want = expected.contains(name) ? expected.value(name) : start.value(f.key);
        if (actual.value(f.key) != want) {
            QFAIL(qPrintable(QStringLiteral("%1: got \"%2\", expected \"%3\"")
                                 .arg(name, actual.value(f.key), want)));
        }
    }
}

} // namespace nuberan::test
