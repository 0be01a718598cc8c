#include "core/filewrite.h"

#include "core/paths.h"

#include <QFileInfo>
#include <QSaveFile>

namespace nuberan {

namespace {

// Every piece `next` gives, then a flush: false as soon as the disk takes less than
// it was given. Unbuffered files report there what really reached the disk.
bool writeAll(QSaveFile& file, const ByteSource& next) {
    for (QByteArrayView bytes = next(); !bytes.isEmpty(); bytes = next()) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const qint64 n = file.write(bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return false;
            done += static_cast<qsizetype>(n);
        }
    }
    return file.flush() && file.error() == QFileDevice::NoError;
}

// Drops what was written: the file that stood there stays as it was.
void discard(QSaveFile& file) {
    file.cancelWriting();
    file.commit();
}

Status writeFile(const QString& path, const ByteSource& next, bool inPlaceFallback) {
    const auto failure = [&path](const QString& why) {
        return Status::failure(
            QStringLiteral("ファイル「%1」に書き込めませんでした。%2").arg(displayPath(path), why));
    };
    const QFileInfo info(path);
    if (info.isDir())
        return failure(QStringLiteral("同じ名前のフォルダーがあります。"));
    const QFileInfo folder(info.absolutePath());
    // Qt writes in place only where the folder refuses the temporary file.
    const bool inPlace = inPlaceFallback && folder.isDir() && !folder.isWritable();

    QSaveFile file(path);
    file.setDirectWriteFallback(inPlaceFallback);
    // Unbuffered, so that each write reports what really reached the disk.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const QString folderName = displayPath(folder.filePath());
        if (!folder.isDir())
            return failure(QStringLiteral("フォルダー「%1」が見つかりません。").arg(folderName));
        if (inPlaceFallback && info.exists())
            return failure(QStringLiteral("書き込みの権限がありません。"));
        if (inPlaceFallback)
            return failure(QStringLiteral("フォルダー「%1」に書き込めません。").arg(folderName));
        return failure(
            QStringLiteral("フォルダー「%1」に書き込めません。保存では同じフォルダーに一時"
                           "ファイルを作ってから置き換えるため、フォルダーに書き込める"
                           "必要があります。")
                .arg(folderName));
    }
    if (!writeAll(file, next)) {
        discard(file);
        return failure(
            QStringLiteral("ディスクの空き容量が足りないか、書き込み中にエラーが発生しました。") +
            (inPlace ? QStringLiteral("ファイルは途中までしか書かれていないことがあります。")
                     : QStringLiteral("元のファイルはそのまま残っています。")));
    }
    if (!file.commit())
        return failure(QStringLiteral(
            "ファイルを置き換えられませんでした。元のファイルはそのまま残っています。"));
    return Status::success();
}

// `bytes` as a source of one piece.
ByteSource once(QByteArrayView bytes) {
    return [bytes, given = false]() mutable -> QByteArrayView {
        if (given)
            return {};
        given = true;
        return bytes;
    };
}

} // namespace

bool tryWriteFileAtomically(const QString& path, const ByteSource& next,
                            const std::function<bool()>& good) {
    if (QFileInfo(path).isDir())
        return false;
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (!writeAll(file, next) || !good()) {
        discard(file);
        return false;
    }
    return file.commit();
}

Status writeFileAtomically(const QString& path, QByteArrayView bytes) {
    return writeFile(path, once(bytes), false);
}

Status writeFileAtomically(const QString& path, const ByteSource& next) {
    return writeFile(path, next, false);
}

Status writeRegeneratedFile(const QString& path, QByteArrayView bytes) {
    return writeFile(path, once(bytes), true);
}

Status writeRegeneratedFile(const QString& path, const ByteSource& next) {
    return writeFile(path, next, true);
}

} // namespace nuberan
