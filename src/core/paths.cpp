/*
 * Formats paths and byte counts for messages, the refusal from checkRegularFile() among them.
 */
#include "core/paths.h"

#include <QDir>
#include <QFileInfo>

namespace nuberan {

QString sizeText(qint64 bytes) {
    // Only whole multiples of 1 MiB are shortened: 8388608 gives "8 MiB", 1500000 stays a byte
    // count, and 0 gives "0 MiB".
    return bytes % (1 << 20) == 0 ? QStringLiteral("%1 MiB").arg(bytes >> 20)
                                  : QStringLiteral("%1 バイト").arg(bytes);
}

QString displayPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

Status checkRegularFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || info.isFile() || info.isDir())
        return Status::success();
    return Status::failure(
        QStringLiteral("「%1」はデバイスやパイプなどで、普通のファイルではないため読み込めません。"
                       "ファイルを指定してください。")
            .arg(displayPath(path)));
}

} // namespace nuberan
