/*
 * Saves the form's input for recovery after an unclean end, and offers what earlier runs left
 * behind. Each change starts a timer unless one is running; when it fires, the record as it stands
 * then is written through the folder object. That object doubles as the on/off switch: while it is
 * null, changes, writes and offers do nothing, so keepIn() has to come before them. A folder that
 * fails to open is remembered as a message until offer() can show it.
 */
#include "window/recoverykeeper.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace nuberan::window {

namespace {

const QString kOneLeft = u"保存されていない入力内容が残っています。\n"
                         u"ぬべらんライターのウィンドウが閉じられずに終わったときのものです。\n\n"
                         u"%1\n\n"
                         u"復元してもよろしいですか？\n"
                         u"（復元しないときは、入力内容の控えがファイル「not-restored-日付.txt」"
                         u"として残り、あとから「設定読込」で戻せます。）"_s;
const QString kSomeLeft = u"保存されていない入力内容が %1 件残っています（新しい順）。\n"
                          u"ぬべらんライターのウィンドウが閉じられずに終わったときのものです。\n"
                          u"復元するものを一つ選んでください。\n"
                          u"（選ばなかったものは、入力内容の控えがファイル「not-restored-日付.txt」"
                          u"として残り、あとから「設定読込」で戻せます。）"_s;
const QString kFailed = u"入力内容の控えを保存できません。%1\n"
                        u"このまま使えますが、プログラムが異常終了したときに、"
                        u"保存していない入力内容を復元できません。"_s;
// Counts UTF-16 units, not words.
constexpr qsizetype kOverviewWords = 30;

// The page as the author knows it: its name, else the file it came from.
QString pageName(const RecoveredInput& input) {
    if (const QString name = input.record.value(kScenarioName).trimmed(); !name.isEmpty())
        return name;
    // The path stored in the record is used only when no file is in hand. Backslashes become
    // slashes first, because QFileInfo splits at them only on Windows: `C:\a\b.txt` gives `b.txt`
    // everywhere.
    for (const QString& file : {input.fileInHand, input.record.value(lblPath())}) {
        if (!file.isEmpty())
            return QFileInfo(QString(file).replace(u'\\', u'/')).fileName();
    }
    return u"（名前のない入力）"_s;
}

// The first words of 概要, on one line.
QString overviewStart(const RecoveredInput& input) {
    QString text = input.record.value(kOverview).simplified();
    if (text.isEmpty())
        return u"（なし）"_s;
    if (text.size() > kOverviewWords)
        text = text.first(kOverviewWords) + u'…';
    return text;
}

} // namespace

RecoveryKeeper::RecoveryKeeper(const IntroRecord& record, WindowPlatform& platform, Restore restore,
                               QObject* parent)
    : QObject(parent)
    , m_record(record)
    , m_platform(platform)
    , m_restore(std::move(restore)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RecoveryKeeper::write);
}

RecoveryKeeper::~RecoveryKeeper() = default;

void RecoveryKeeper::keepIn(const QString& folder, std::chrono::milliseconds delay) {
    m_folder = std::make_unique<RecoveryFolder>(folder);
    m_timer.setInterval(delay);
    if (const Status opened = m_folder->open(); !opened) {
        m_problem = opened.message();
        m_folder.reset();
    }
}

// With a delay of 5 s, changes at 0, 3 and 4 s give one write at 5 s, holding the latest values
// and the time of the last change.
void RecoveryKeeper::changed(const QString& fileInHand) {
    if (!m_folder)
        return;
    m_fileInHand = fileInHand;
    m_lastChange = QDateTime::currentDateTimeUtc();
    // Not restarted by every key: a long stretch of typing is kept as it goes.
    if (!m_timer.isActive())
        m_timer.start();
}

bool RecoveryKeeper::write() {
    if (!m_folder)
        return false;
    // The record is copied here rather than in changed(), so edits made while the timer ran are
    // included.
    const Status written = m_folder->write({MemoryRecord(m_record), m_fileInHand, m_lastChange});
    if (!written)
        failed(written.message());
    return written.ok();
}

// Told once: the window works on without its recovery file.
void RecoveryKeeper::failed(const QString& reason) {
    if (m_warned)
        return;
    m_warned = true;
    m_platform.warn(kFailed.arg(reason));
}

void RecoveryKeeper::keepAside(const RecoveryFolder::Orphan& orphan) {
    if (const Status kept = m_folder->keepAside(orphan); !kept)
        m_platform.warn(kept.message());
}

QString RecoveryKeeper::itemText(const RecoveredInput& leftover) {
    // The three-argument arg() replaces all places in one pass, so a `%2` typed by the author
    // stays as text.
    return u"%1　（最後の変更：%2）\n　　概要：%3"_s.arg(
        pageName(leftover), changedText(leftover.changed), overviewStart(leftover));
}

QString RecoveryKeeper::questionText(const std::vector<RecoveredInput>& leftovers) {
    if (leftovers.size() == 1) {
        const RecoveredInput& one = leftovers.front();
        return kOneLeft.arg(u"　シナリオ：%1\n　最後の変更：%2\n　概要：%3"_s.arg(
            pageName(one), changedText(one.changed), overviewStart(one)));
    }
    return kSomeLeft.arg(leftovers.size());
}

void RecoveryKeeper::offer() {
    if (!m_problem.isEmpty()) {
        failed(m_problem);
        m_problem.clear();
    }
    if (!m_folder)
        return;
    std::vector<RecoveryFolder::Orphan> offered;
    std::vector<RecoveredInput> inputs;
    for (RecoveryFolder::Orphan& orphan : m_folder->takeOrphans()) {
        if (!orphan.input) {
            keepAside(orphan); // not ours to read, but not ours to delete
        } else if (orphan.input->record == MemoryRecord(m_record)) {
            m_folder->discard(orphan); // nothing in it that the window does not show
        } else {
            // Copied before the move below empties the orphan. Both lists grow together, so an
            // index into the items shown is also an index into `offered`.
            inputs.push_back(*orphan.input);
            offered.push_back(std::move(orphan));
        }
    }
    if (offered.empty())
        return;
    QStringList items;
    for (const RecoveredInput& input : inputs)
        items.append(itemText(input));
    const RestoreAnswer answer = m_platform.askRestore(questionText(inputs), items);
    const int count = static_cast<int>(offered.size());
    // No answer or an index past the end becomes -1, which matches no entry: the loop then leaves
    // or keeps aside every leftover, and nothing is restored.
    const int chosen = answer.restore && *answer.restore < count ? *answer.restore : -1;
    for (int i = 0; i < count; ++i) {
        if (i == chosen)
            continue;
        if (answer.askAgain)
            m_folder->leave(offered[std::size_t(i)]);
        else
            keepAside(offered[std::size_t(i)]);
    }
    if (chosen < 0)
        return;
    const RecoveryFolder::Orphan& restored = offered[std::size_t(chosen)];
    m_restore(*restored.input);
    // Kept in this window's own file before the leftover goes; where it cannot be, the
    // leftover stays for the next start.
    m_timer.stop();
    // The restored input counts as changed now, and is written at once instead of after the delay.
    m_lastChange = QDateTime::currentDateTimeUtc();
    if (write())
        m_folder->discard(restored);
    else
        m_folder->leave(restored);
}

void RecoveryKeeper::closedNormally() {
    // Stopped first, or a pending write could create the file again after its removal.
    m_timer.stop();
    if (m_folder)
        m_folder->removeOwn();
}

} // namespace nuberan::window
