#pragma once

#include "core/record.h"
#include "core/status.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QLockFile;

namespace nuberan {

// The window keeps the whole record in a recovery file while it runs, so that a crash,
// a kill or a power cut costs none of the author's typing: a settings file cannot
// hold every character, so this has a form of its own.
struct RecoveredInput {
    MemoryRecord record;
    QString fileInHand; // the file the dialogs started from
    QDateTime changed;  // the last change
};

// UTF-16LE with a byte order mark, which Notepad shows whatever the locale. A few lines
// in Japanese say what the file is and how to bring it back; then each field under a
// heading "【caption】name", its lines as they are, and an empty line. Inside a value,
// a "\", a CR or LF that is not part of a CR LF, and a "【" that starts a line are
// written "\\", "\r", "\n" and "\【". Every UTF-16 unit stays as it was, a lone
// surrogate included.
QByteArray recoveryBytes(const RecoveredInput& input);

// Nothing unless `bytes` is such a file (or one of the first version, a "name=value" line
// each, left by an older window). A field it lacks keeps its initial value.
std::optional<RecoveredInput> parseRecovery(QByteArrayView bytes);

// The time of a last change as the author reads it ("2026年12月24日 21:05", local time);
// "不明" without one.
QString changedText(const QDateTime& time);

// Whether the file is a recovery file, from its first bytes alone; a file kept aside
// is one too, and loads back as a whole.
bool isRecoveryFile(const QString& path);
// The input of such a file; nothing when it is none or cannot be read.
std::optional<RecoveredInput> readRecoveryFile(const QString& path);

// The folder of recovery files that every running window shares. Each window writes
// its own file and holds a lock beside it for as long as it runs; a file whose lock
// no running window holds was left by one that ended without closing.
class RecoveryFolder {
public:
    explicit RecoveryFolder(QString folder);
    ~RecoveryFolder(); // the own file stays: only a normal close removes it
    RecoveryFolder(const RecoveryFolder&) = delete;
    RecoveryFolder& operator=(const RecoveryFolder&) = delete;

    // Makes the folder; fails, naming it, when it cannot be written. This window's
    // lock is taken with its first write.
    Status open();
    QString folder() const { return m_folder; }

    // A file left by a window that no longer runs, locked by this one until it is
    // kept aside or discarded, so that no other window takes it meanwhile.
    struct Orphan {
        QString path;
        std::optional<RecoveredInput> input; // nothing when the file cannot be read
        std::shared_ptr<QLockFile> lock;
    };
    // Newest first.
    std::vector<Orphan> takeOrphans();

    // Replaces this window's own file in one step.
    Status write(const RecoveredInput& input);
    // The window closed normally.
    void removeOwn();

    // Renamed aside, never deleted: "not-restored-<date of the last change>.txt", which
    // Notepad opens and the window loads back. Earlier copies stay as they are.
    Status keepAside(const Orphan& orphan);
    // Its input is restored, and lives on in this window's own file.
    void discard(const Orphan& orphan);
    // Not chosen this time: left for the next start to offer again.
    void leave(const Orphan& orphan);

private:
    void release(const Orphan& orphan);
    QString unwritable() const;

    QString m_folder;
    QString m_id;
    bool m_usable = false;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace nuberan
