#pragma once

#include <QString>
#include <utility>

namespace nuberan {

// Outcome of an operation that can fail: success, or a failure with a reason
// written for the user (Japanese, naming the file and, where it applies, the line).
class [[nodiscard]] Status {
public:
    static Status success() { return Status(); }
    static Status failure(QString message) { return Status(std::move(message)); }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const QString& message() const { return m_message; }

private:
    Status() = default;
    explicit Status(QString message)
        : m_failed(true)
        , m_message(std::move(message)) {}

    bool m_failed = false;
    QString m_message;
};

} // namespace nuberan
