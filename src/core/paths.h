#pragma once

#include "core/status.h"

#include <QString>

namespace nuberan {

// How messages name files and sizes, and the one check made of a path before it is read.

// The path as the user knows it, for messages.
QString displayPath(const QString& path);

// A size limit for messages: "8 MiB", or a count of bytes.
QString sizeText(qint64 bytes);

// Fails, without opening it, when `path` names something that exists but is neither
// a regular file nor a folder: a device or a pipe may never end, and opening a pipe
// waits for a writer. What the window reads goes through here first; a missing file
// or a folder passes, for the reader to explain.
Status checkRegularFile(const QString& path);

} // namespace nuberan
