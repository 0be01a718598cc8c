#include "core/recovery.h"

#include "core/filewrite.h"
#include "core/paths.h"
#include "core/scenario.h"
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

// The first version wrote "name=value" lines; a window of today still reads what an
// older one left behind.
const QString kHeaderV1 = u"nuberan-writer recovery 1"_s;
const QString kHeader = u"ぬべらんライター　入力内容の控え（nuberan-writer recovery 2）"_s;
const QString kAbout =
    u"ぬべらんライターのウィンドウが閉じられずに終わったとき（異常終了・強制終了・停電など）の入力"
    u"内容です。\r\n"
    u"元に戻すには、ぬべらんライターの「設定読込」でこのファイルを開くか、このファイルをウィンドウ"
    u"にドロップしてください。"
    u"すべての項目がこの内容になり、Ctrl+Z で読み込む前に戻せます。\r\n"
    u"「【」で始まる行は項目の見出しです。見出しを書き換えると、その項目は戻りません。\r\n"_s;
const QString kChangedKey = u"changed"_s;
const QString kChangedCaption = u"最後の変更"_s;
const QString kFileKey = u"file"_s;
const QString kFileCaption = u"最後に扱ったファイル"_s;
const QString kSuffix = u".recovery"_s;
const QString kLockSuffix = u".lock"_s;
// Plain text files, so that an author can open them by hand; never offered again.
const QString kAsidePrefix = u"not-restored-"_s;
const QString kAsideSuffix = u".txt"_s;
const QString kLineBreak = u"\r\n"_s;

QString byteOrderMark() {
    return QString(QChar(QChar::ByteOrderMark));
}

// One line of a value: a backslash, a CR or LF that is no line break, and a heading's
// mark at its start are escaped, so that every value reads back exactly.
QString escaped(QStringView line) {
    QString out;
    out.reserve(line.size() + 1);
    if (line.startsWith(u'【'))
        out += u'\\';
    for (const QChar c : line) {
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
        else if (next == u'\\' || next == u'【')
            out += next;
        else
            out += value.sliced(i - 1, 2); // never written: kept as it stands
    }
    return out;
}

// Sets `key` of `input` from its value as written; false for a key this file does not know.
bool setFromFile(RecoveredInput& input, QStringView key, const QString& value) {
    if (key == kChangedKey)
        input.changed = QDateTime::fromString(value, Qt::ISODateWithMs);
    else if (key == kFileKey)
        input.fileInHand = value;
    else if (const FieldInfo* field = fieldByName(key))
        input.record.setValue(field->key, value);
    else
        return false;
    return true;
}

RecoveredInput parseV1(QStringView body) {
    RecoveredInput input;
    for (const QStringView line : body.split(kLineBreak)) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0)
            setFromFile(input, line.first(equals), unescaped(line.sliced(equals + 1)));
    }
    return input;
}

// The key of a heading line "【caption】key"; nothing for any other line.
std::optional<QStringView> headingKey(QStringView line) {
    if (!line.startsWith(u'【'))
        return std::nullopt;
    const qsizetype close = line.indexOf(u'】');
    if (close < 0)
        return std::nullopt;
    const QStringView key = line.sliced(close + 1);
    if (key != kChangedKey && key != kFileKey && !fieldByName(key))
        return std::nullopt;
    return key;
}

RecoveredInput parseV2(QStringView body) {
    RecoveredInput input;
    QList<QStringView> lines = body.split(kLineBreak);
    if (body.endsWith(kLineBreak))
        lines.removeLast();
    std::optional<QStringView> key;
    QStringList value;
    const auto finish = [&] {
        // The empty line after each value is the file's, not the value's.
        if (!value.isEmpty() && value.constLast().isEmpty())
            value.removeLast();
        if (key)
            setFromFile(input, *key, value.join(kLineBreak));
        value.clear();
    };
    for (const QStringView line : std::as_const(lines)) {
        if (const std::optional<QStringView> next = headingKey(line)) {
            finish();
            key = next;
        } else if (key) {
            value.append(unescaped(line));
        }
    }
    finish();
    return input;
}

// The first line of the text after its byte order mark.
QStringView firstLine(QStringView text) {
    if (!text.startsWith(QChar(QChar::ByteOrderMark)))
        return {};
    const qsizetype end = text.indexOf(kLineBreak);
    return end < 0 ? QStringView() : text.sliced(1, end - 1);
}

QString fromUtf16Le(QByteArrayView bytes) {
    if (bytes.size() < 2)
        return {}; // an empty file's bytes may be no memory at all
    QString text(bytes.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes.data(), text.size(), text.data());
    return text;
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
    QString text = byteOrderMark() + kHeader + kLineBreak + kAbout + kChangedCaption + u'：' +
                   changedText(input.changed) + kLineBreak + kLineBreak;
    const auto field = [&text](QStringView caption, QStringView key, const QString& value) {
        text += u'【';
        text += caption;
        text += u'】';
        text += key;
        text += kLineBreak;
        for (const QStringView line : QStringView(value).split(kLineBreak))
            text += escaped(line) + kLineBreak;
        text += kLineBreak;
    };
    field(kChangedCaption, kChangedKey, input.changed.toUTC().toString(Qt::ISODateWithMs));
    field(kFileCaption, kFileKey, input.fileInHand);
    for (const FieldInfo& f : fields())
        field(f.caption, f.name, input.record.value(f.key));
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

std::optional<RecoveredInput> parseRecovery(QByteArrayView bytes) {
    if (bytes.isEmpty() || bytes.size() % 2 != 0)
        return std::nullopt;
    const QString text = fromUtf16Le(bytes);
    const QStringView header = firstLine(text);
    const QStringView body = QStringView(text).sliced(std::min(text.size(), header.size() + 3));
    if (header == kHeader)
        return parseV2(body);
    if (header == kHeaderV1)
        return parseV1(body);
    return std::nullopt;
}

QString changedText(const QDateTime& time) {
    if (!time.isValid())
        return u"不明"_s;
    const QDateTime local = time.toLocalTime();
    return formatUpdateDate(local.date()) + u' ' + local.time().toString(u"H:mm"_s);
}

namespace {

// Opens the file and tells from its first bytes alone whether it is a recovery file.
bool openedAsRecovery(QFile& file) {
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The byte order mark and the longer header, with its line break.
    const QByteArray head = file.read(2 * (kHeader.size() + 3));
    if (head.size() % 2 != 0)
        return false;
    const QString text = fromUtf16Le(head);
    const QStringView header = firstLine(text);
    return header == kHeader || header == kHeaderV1;
}

} // namespace

bool isRecoveryFile(const QString& path) {
    QFile file(path);
    return openedAsRecovery(file);
}

std::optional<RecoveredInput> readRecoveryFile(const QString& path) {
    QFile file(path);
    if (!openedAsRecovery(file) || !file.seek(0))
        return std::nullopt;
    return parseRecovery(file.readAll());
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
    // Stays false after a failure, which makes takeOrphans() return nothing and write() fail.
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
    // An unreadable file has no time and goes last.
    std::stable_sort(orphans.begin(), orphans.end(), [](const Orphan& a, const Orphan& b) {
        const QDateTime ta = a.input ? a.input->changed : QDateTime();
        const QDateTime tb = b.input ? b.input->changed : QDateTime();
        return ta > tb;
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
    // Without the lock, no write got as far as making a file, so there is nothing to remove.
    if (m_lock)
        QFile::remove(QDir(m_folder).filePath(m_id + kSuffix));
}

// Named by the last change (or, unreadable, by when the file was last written), in
// local time as the author thinks of it; a second one of the same minute gets a number.
Status RecoveryFolder::keepAside(const Orphan& orphan) {
    const QDir dir(m_folder);
    const QDateTime changed = orphan.input && orphan.input->changed.isValid()
                                  ? orphan.input->changed
                                  : QFileInfo(orphan.path).lastModified();
    const QString stem = kAsidePrefix + changed.toLocalTime().toString(u"yyyy-MM-dd-HHmm"_s);
    QString aside = dir.filePath(stem + kAsideSuffix);
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = dir.filePath(stem + u'-' + QString::number(n) + kAsideSuffix);
    const bool renamed = QFile::rename(orphan.path, aside);
    release(orphan);
    if (!renamed)
        return Status::failure(QStringLiteral("ファイル「%1」を「%2」に移せませんでした。")
                                   .arg(displayPath(orphan.path), displayPath(aside)));
    return Status::success();
}

void RecoveryFolder::discard(const Orphan& orphan) {
    // Deleted while still locked; the other way round, a window starting in between could take the
    // same input as an orphan.
    QFile::remove(orphan.path);
    release(orphan);
}

void RecoveryFolder::leave(const Orphan& orphan) {
    release(orphan);
}

// Copies of an Orphan share one lock, so this frees it for all of them.
void RecoveryFolder::release(const Orphan& orphan) {
    if (orphan.lock)
        orphan.lock->unlock();
}

} // namespace nuberan
