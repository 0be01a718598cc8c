#pragma once

#include "core/status.h"

#include <QByteArrayView>
#include <QString>
#include <functional>

namespace nuberan {

// Replaces the file at `path` with `bytes` in one step: after a failure, the file
// that stood there before is left whole. Every write is checked, since a full disk
// can otherwise leave a truncated file that still commits. The temporary file this
// needs goes in the same folder, so a folder that cannot be written fails the save.
Status writeFileAtomically(const QString& path, QByteArrayView bytes);

// The same with the bytes in pieces: `next` gives each in turn and then an empty
// one, so that no whole copy of a large file need exist.
using ByteSource = std::function<QByteArrayView()>;
Status writeFileAtomically(const QString& path, const ByteSource& next);

// Writes what `next` gives as writeFileAtomically does, but tries nothing else: it
// never writes in place, and after the last piece `good` may still refuse it. Then,
// and after any failure, the file that stood there is left whole and false comes
// back, for the caller to write it its own way and explain what fails; so that
// bytes can be written while what decides whether they stand is still found out.
bool tryWriteFileAtomically(const QString& path, const ByteSource& next,
                            const std::function<bool()>& good);

// The same for output that can be made again at any time: where the folder takes no
// temporary file but the file itself may be written, it is written in place.
Status writeRegeneratedFile(const QString& path, QByteArrayView bytes);
Status writeRegeneratedFile(const QString& path, const ByteSource& next);

} // namespace nuberan
