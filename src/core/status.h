#pragma once

#include <QString>
#include <QStringList>
#include <utility>

namespace nuberan {

// Outcome of an operation that can fail: success, or a failure with a reason
// written for the user (Japanese, naming the file and, where it applies, the line).
// Either may carry warnings: notes for the user, in the same style, about what went
// through but may not be what the user meant (a file that looks saved as UTF-8).
// They never make an operation fail; the caller shows them beside the outcome.
// Notes tell of what went as the user meant but not as it usually goes (a template
// read as UTF-8): shown as plain text, never in a warning box.
class [[nodiscard]] Status {
public:
    static Status success() { return Status(); }
    static Status failure(QString message) { return Status(std::move(message)); }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const QString& message() const { return m_message; }

    const QStringList& warnings() const { return m_warnings; }
    void addWarning(QString warning) { m_warnings.append(std::move(warning)); }
    void addWarnings(const QStringList& warnings) { m_warnings.append(warnings); }

    const QStringList& notes() const { return m_notes; }
    void addNote(QString note) { m_notes.append(std::move(note)); }
    void addNotes(const QStringList& notes) { m_notes.append(notes); }

private:
    Status() = default;
    explicit Status(QString message)
        : m_failed(true)
        , m_message(std::move(message)) {}

    bool m_failed = false;
    QString m_message;
    QStringList m_warnings;
    QStringList m_notes;
};

} // namespace nuberan
