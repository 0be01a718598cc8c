#pragma once

// Small helpers shared by the test suites.

#include "core/record.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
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

// A record with something in every field that a load may or may not touch. The
// start date holds "-", which a scenario load turns into the BC prefix where it keeps it.
inline MemoryRecord before() {
    MemoryRecord r;
    for (const FieldInfo& f : fields())
        r.setValue(f.key, QStringLiteral("前の") + f.name.toString());
    r.setValue(txtMain(4), QStringLiteral("前-開始-"));
    return r;
}

// A small tmpfs of its own, for a full disk or a read-only folder: the one fault
// test of every writer. Mounting needs root, so callers skip when mounted() is false.
class SmallTmpfs {
public:
    explicit SmallTmpfs(int kilobytes) {
        m_mounted =
            m_dir.isValid() &&
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=%1k").arg(kilobytes), QStringLiteral("tmpfs"),
                               m_dir.path()}) == 0;
    }
    ~SmallTmpfs() {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_dir.path()});
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // What the folder holds, hidden files included: a temporary file left behind shows.
    QStringList entries() const {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    bool makeReadOnly() {
        return QProcess::execute(
                   QStringLiteral("mount"),
                   {QStringLiteral("-o"), QStringLiteral("remount,ro"), m_dir.path()}) == 0;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

#ifndef Q_OS_WIN
// A named pipe, and a writer for it in a process of its own (opening a pipe waits for
// the other end): either one file's bytes, or a line and CR again and again until the
// reader goes, a source that never ends.
class Fifo {
public:
    explicit Fifo(const QString& path)
        : m_path(path) {
        m_made = QProcess::execute(QStringLiteral("mkfifo"), {path}) == 0;
    }
    ~Fifo() {
        if (m_writer.state() != QProcess::NotRunning) {
            m_writer.kill();
            m_writer.waitForFinished();
        }
        QFile::remove(m_path);
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    bool made() const { return m_made; }
    QString path() const { return m_path; }
    void feedFile(const QString& file) { write(QStringLiteral("exec cat \"$1\" >\"$0\""), file); }
    void feedForever(const QString& line) {
        write(QStringLiteral("exec yes \"$1\" >\"$0\""), line + u'\r');
    }

private:
    void write(const QString& script, const QString& argument) {
        m_writer.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, m_path, argument});
        m_writer.waitForStarted();
    }

    QString m_path;
    bool m_made = false;
    QProcess m_writer;
};
#endif

} // namespace nuberan::test
