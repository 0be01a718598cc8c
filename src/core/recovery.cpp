#include "core/recovery.h"

#include "core/filewrite.h"
#include "core/paths.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSet>
#include <QSysInfo>
#include <QUuid>
#include <QtEndian>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace nuberan {

namespace {

const QString kHeader = u"nuberan-writer recovery 1"_s;
const QString kChangedKey = u"changed"_s;
const QString kFileKey = u"file"_s;
const QString kSuffix = u".recovery"_s;
const QString kLockSuffix = u".lock"_s;
// Plain text files, so that an author can open them by hand; never offered again.
const QString kAside = u"not-restored.txt"_s;
const QString kAsideOlder = u"not-restored-older.txt"_s;

QString escaped(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\\')
            out += u"\\\\"_s;
        else if (c == u'\r')
            out += u"\\r"_s;
        else if (c == u'\n')
            out += u"\\n"_s;
        else
            out += c;
    }
    return out;
}

QString unescaped(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        if (next == u'r')
            out += u'\r';
        else if (next == u'n')
            out += u'\n';
        else if (next == u'\\')
            out += u'\\';
        else
            out += QStringView(value).sliced(i - 1, 2); // never written: kept as it stands
    }
    return out;
}

// The lock files this process holds, whichever RecoveryFolder took them: a lock naming
// this process is a leftover only when it is none of these. Never destroyed, so that a
// folder outliving the statics still finds it.
class HeldLocks {
public:
    static HeldLocks& instance() {
        static HeldLocks& held = *new HeldLocks;
        return held;
    }
    void add(const QString& path) {
        const QMutexLocker locker(&m_mutex);
        m_paths.insert(key(path));
    }
    void remove(const QString& path) {
        const QMutexLocker locker(&m_mutex);
        m_paths.remove(key(path));
    }
    bool contains(const QString& path) {
        const QMutexLocker locker(&m_mutex);
        return m_paths.contains(key(path));
    }

private:
    static QString key(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

    QMutex m_mutex;
    QSet<QString> m_paths;
};

// A process counts as started after a lock only by more than this: file times and start
// times differ by a second or two (FAT keeps a file's time in steps of 2 s, Linux gives
// the boot time in whole seconds).
constexpr qint64 kStartSlackSeconds = 3;

// Whether the lock's owner, found running by QLockFile's own check (a process of that
// id and name), can be this machine's process of that id after all. Not when the id
// is this process's own and this process does not hold the lock: a window killed under
// Wine, or in a PID namespace, left it, and its restart got the same id. Not either when
// the process started after the lock was written: it had to run to write it.
bool ownerRuns(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return true;
    // QLockFile's lines: process id, its name, host name, machine id, boot id.
    const QByteArray pidLine = file.readLine().trimmed();
    file.readLine();
    const QByteArray hostName = file.readLine().trimmed();
    const QByteArray hostId = file.readLine().trimmed();
    bool ok = false;
    const qint64 pid = pidLine.toLongLong(&ok);
    if (!ok || pid <= 0)
        return true;
    // As QLockFile tells the machine: by its id when both have one, else by its name
    // (which QLockFile takes from %COMPUTERNAME% on Windows, hence without case).
    const QByteArray ourId = QSysInfo::machineUniqueId();
    const bool here =
        !hostId.isEmpty() && !ourId.isEmpty()
            ? hostId == ourId
            : hostName.isEmpty() || QString::fromUtf8(hostName).compare(QSysInfo::machineHostName(),
                                                                        Qt::CaseInsensitive) == 0;
    if (!here)
        return true;
    if (pid == QCoreApplication::applicationPid())
        return HeldLocks::instance().contains(path);
    const std::optional<QDateTime> started = platform::processStartTime(pid);
    const QDateTime written = QFileInfo(path).lastModified();
    return !started || !written.isValid() || *started <= written.addSecs(kStartSlackSeconds);
}

// The lock of another window, taken when that window no longer runs; nothing while it
// does. Held by this process until the last copy of the pointer goes. A lock wrongly
// judged stale still stays its live owner's: QLockFile cannot remove a lock file that
// its owner holds open (Windows) or locked (flock, on local disks).
std::shared_ptr<QLockFile> takeLeftoverLock(const QString& path) {
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0);
    bool taken = lock->tryLock(0);
    if (!taken && lock->error() == QLockFile::LockFailedError && !ownerRuns(path)) {
        // As QLockFile does it: one remover at a time, judging again once alone, and
        // here holding on until the new lock is written.
        QLockFile remover(path + u".rmlock"_s);
        taken = remover.tryLock(0) && !ownerRuns(path) && lock->removeStaleLockFile() &&
                lock->tryLock(0);
    }
    if (!taken)
        return nullptr;
    HeldLocks::instance().add(path);
    return std::shared_ptr<QLockFile>(lock.release(), [](QLockFile* held) {
        const QString name = held->fileName();
        delete held;
        HeldLocks::instance().remove(name);
    });
}

} // namespace

QByteArray recoveryBytes(const RecoveredInput& input) {
    QString text = QChar(QChar::ByteOrderMark) + kHeader + u"\r\n"_s;
    const auto line = [&text](const QString& key, const QString& value) {
        text += key + u'=' + escaped(value) + u"\r\n"_s;
    };
    line(kChangedKey, input.changed.toUTC().toString(Qt::ISODateWithMs));
    line(kFileKey, input.fileInHand);
    for (const FieldInfo& f : fields())
        line(f.name.toString(), input.record.value(f.key));
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

std::optional<RecoveredInput> parseRecovery(QByteArrayView bytes) {
    if (bytes.isEmpty() || bytes.size() % 2 != 0)
        return std::nullopt;
    QString text(bytes.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes.data(), text.size(), text.data());
    const QString start = QChar(QChar::ByteOrderMark) + kHeader + u"\r\n"_s;
    if (!text.startsWith(start))
        return std::nullopt;
    RecoveredInput input;
    for (const QStringView line : QStringView(text).sliced(start.size()).split(u"\r\n"_s)) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QStringView key = line.first(equals);
        const QString value = unescaped(line.sliced(equals + 1));
        if (key == kChangedKey)
            input.changed = QDateTime::fromString(value, Qt::ISODateWithMs);
        else if (key == kFileKey)
            input.fileInHand = value;
        else if (const FieldInfo* field = fieldByName(key))
            input.record.setValue(field->key, value);
    }
    return input;
}

RecoveryFolder::RecoveryFolder(QString folder)
    : m_folder(std::move(folder))
    , m_id(u"window-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

RecoveryFolder::~RecoveryFolder() {
    if (!m_lock)
        return;
    const QString path = m_lock->fileName();
    m_lock.reset(); // released before it is forgotten, so that no one takes it meanwhile
    HeldLocks::instance().remove(path);
}

QString RecoveryFolder::unwritable() const {
    return QStringLiteral("フォルダー「%1」に書き込めません。").arg(displayPath(m_folder));
}

// Nothing is written yet: the lock would cost a start the flush to disk that QLockFile
// makes, and a window that is closed unchanged needs none.
Status RecoveryFolder::open() {
    if (m_folder.isEmpty())
        return Status::failure(u"入力内容の控えを置くフォルダーが見つかりません。"_s);
    m_usable = QDir().mkpath(m_folder) && QFileInfo(m_folder).isWritable();
    return m_usable ? Status::success() : Status::failure(unwritable());
}

std::vector<RecoveryFolder::Orphan> RecoveryFolder::takeOrphans() {
    std::vector<Orphan> orphans;
    if (!m_usable)
        return orphans;
    const QDir dir(m_folder);
    const QStringList names = dir.entryList(QDir::Files);
    for (const QString& name : names) {
        if (name.endsWith(kLockSuffix)) {
            // The lock of a window that ended before it had anything to keep.
            const QString id = name.chopped(kLockSuffix.size());
            if (id == m_id || names.contains(id + kSuffix))
                continue;
            (void)takeLeftoverLock(dir.filePath(name)); // and let go at once
            continue;
        }
        if (!name.endsWith(kSuffix))
            continue;
        const QString id = name.chopped(kSuffix.size());
        if (id == m_id)
            continue;
        // Age tells nothing here: a window may run for days. Only an owner that no
        // longer runs frees the lock.
        std::shared_ptr<QLockFile> lock = takeLeftoverLock(dir.filePath(id + kLockSuffix));
        if (!lock)
            continue;
        QFile file(dir.filePath(name));
        std::optional<RecoveredInput> input;
        if (file.open(QIODevice::ReadOnly))
            input = parseRecovery(file.readAll());
        orphans.push_back({file.fileName(), std::move(input), std::move(lock)});
    }
    std::stable_sort(orphans.begin(), orphans.end(), [](const Orphan& a, const Orphan& b) {
        const QDateTime ta = a.input ? a.input->changed : QDateTime();
        const QDateTime tb = b.input ? b.input->changed : QDateTime();
        return ta < tb;
    });
    return orphans;
}

// The lock first, so that no window starting meanwhile takes the file for a leftover.
Status RecoveryFolder::write(const RecoveredInput& input) {
    if (!m_usable)
        return Status::failure(unwritable());
    if (!m_lock) {
        auto lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(m_id + kLockSuffix));
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            return Status::failure(unwritable());
        HeldLocks::instance().add(lock->fileName());
        m_lock = std::move(lock);
    }
    return writeFileAtomically(QDir(m_folder).filePath(m_id + kSuffix), recoveryBytes(input));
}

void RecoveryFolder::removeOwn() {
    if (m_lock)
        QFile::remove(QDir(m_folder).filePath(m_id + kSuffix));
}

Status RecoveryFolder::keepAside(const Orphan& orphan) {
    const QDir dir(m_folder);
    const QString aside = dir.filePath(kAside);
    const QString older = dir.filePath(kAsideOlder);
    if (QFile::exists(aside)) {
        QFile::remove(older);
        QFile::rename(aside, older);
    }
    const bool renamed = QFile::rename(orphan.path, aside);
    release(orphan);
    if (!renamed)
        return Status::failure(QStringLiteral("ファイル「%1」を「%2」に移せませんでした。")
                                   .arg(displayPath(orphan.path), displayPath(aside)));
    return Status::success();
}

void RecoveryFolder::discard(const Orphan& orphan) {
    QFile::remove(orphan.path);
    release(orphan);
}

void RecoveryFolder::release(const Orphan& orphan) {
    if (orphan.lock)
        orphan.lock->unlock();
}

} // namespace nuberan
