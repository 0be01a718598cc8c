#pragma once

#include "core/record.h"
#include "core/recovery.h"
#include "window/windowplatform.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace nuberan::window {

// Keeps the author's input while the window runs: the record goes into a recovery file
// a while after each change, and at start what windows that ended without closing left
// is offered. It reads the record and asks through the platform; a restore is handed
// to `restore`, which runs it as one step of the window.
class RecoveryKeeper final : public QObject {
    Q_OBJECT

public:
    using Restore = std::function<void(const RecoveredInput&)>;

    RecoveryKeeper(const IntroRecord& record, WindowPlatform& platform, Restore restore,
                   QObject* parent = nullptr);
    ~RecoveryKeeper() override;

    // Keeps the record in `folder`, written `delay` after a change; without it nothing is
    // kept. A folder that cannot be used is told at offer().
    void keepIn(const QString& folder, std::chrono::milliseconds delay);
    bool keeping() const { return m_folder != nullptr; }

    // A field changed, or the file in hand (which the record is kept with).
    void changed(const QString& fileInHand);
    // At start: every leftover is either removed (nothing in it that the window does not
    // show), restored, or left or kept aside as the author chooses; none is deleted unseen.
    void offer();
    // Closed as the author chose: nothing is left to recover.
    void closedNormally();

    // The question and the list of offer(), for the leftovers newest first.
    static QString questionText(const std::vector<RecoveredInput>& leftovers);
    static QString itemText(const RecoveredInput& leftover);

private:
    bool write();
    void failed(const QString& reason);
    void keepAside(const RecoveryFolder::Orphan& orphan);

    const IntroRecord& m_record;
    WindowPlatform& m_platform;
    Restore m_restore;

    std::unique_ptr<RecoveryFolder> m_folder; // nothing when no file is kept
    QString m_problem;                        // why the folder cannot be used, until it is told
    QTimer m_timer;
    QString m_fileInHand;
    QDateTime m_lastChange;
    bool m_warned = false;
};

} // namespace nuberan::window
