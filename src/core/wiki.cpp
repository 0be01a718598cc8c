#include "core/wiki.h"

#include "core/cp932.h"
#include "core/filewrite.h"
#include "core/paths.h"
#include "core/placeholders.h"
#include "core/templatefill.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace nuberan {

using namespace wikitext;

namespace {

// Characters of wiki.txt encoded and written at a time.
constexpr qsizetype kWikiBlock = 64 * 1024;

} // namespace

QByteArray wikiFileBytes(QStringView text) {
    QByteArray bytes = cp932::encode(text, cp932::Unmappable::numericReference).bytes;
    bytes.append("\r\n");
    return bytes;
}

Status writeWikiFile(const QString& path, QStringView text) {
    // Encoded block by block straight into the file, so that no whole encoded copy
    // exists; a surrogate pair stays in one block, so that it is encoded whole. Made
    // again by every build, so a folder that takes no temporary file need not stop it.
    qsizetype at = 0;
    bool ended = false;
    QByteArray block;
    return writeRegeneratedFile(path, [&]() -> QByteArrayView {
        if (at < text.size()) {
            qsizetype n = std::min(kWikiBlock, text.size() - at);
            if (at + n < text.size() && text[at + n - 1].isHighSurrogate())
                --n;
            block = cp932::encode(text.sliced(at, n), cp932::Unmappable::numericReference).bytes;
            at += n;
            return block;
        }
        if (ended)
            return {};
        ended = true;
        return "\r\n";
    });
}

namespace {

// The filled text for the save, a block at a time: filled, encoded and written; a
// high surrogate at the end of a full block waits for the next, so that a pair is
// encoded whole.
ByteSource filledBlocks(OnePassFill& fill) {
    struct Blocks {
        QString block{kWikiBlock, Qt::Uninitialized};
        QByteArray bytes;
        qsizetype carried = 0;
        bool ended = false;
    };
    return [&fill, blocks = std::make_shared<Blocks>()]() -> QByteArrayView {
        Blocks& b = *blocks;
        QChar* const data = b.block.data();
        const qsizetype n = b.carried + fill.fill(data + b.carried, kWikiBlock - b.carried);
        if (n == 0) {
            if (b.ended || fill.refused())
                return {};
            b.ended = true;
            return "\r\n";
        }
        const bool carry = n == kWikiBlock && data[n - 1].isHighSurrogate();
        b.bytes =
            cp932::encode(QStringView(data, n - carry), cp932::Unmappable::numericReference).bytes;
        b.carried = carry;
        if (carry)
            data[0] = data[n - 1];
        return b.bytes;
    };
}

} // namespace

Status writeFilledWikiFile(const QString& path, QStringView templateText,
                           const IntroRecord& record) {
    const StepValues values = stepValues(record);
    // First the one pass checked as it goes, written while it is made: where it is
    // refused (rarely), or anything else goes wrong, the file is left as it was and
    // the way below, which checks first, decides and explains.
    {
        OnePassRules rules(templateText, values);
        rules.boundAsItGoes();
        if (rules.valuesAllow()) {
            OnePassFill fill(templateText, values, &rules);
            qsizetype size = 0;
            const auto good = [&] {
                const std::optional<Status> bound = rules.bound(&size);
                return !fill.refused() && bound && bound->ok();
            };
            if (tryWriteFileAtomically(path, filledBlocks(fill), good))
                return Status::success();
        }
    }
    qsizetype size = 0;
    const std::optional<Status> onePass = checkOnePass(templateText, values, &size);
    if (!onePass) {
        const TextResult filled = fillStepwise(templateText, values);
        if (!filled.status)
            return filled.status;
        return writeWikiFile(path, filled.text);
    }
    if (!*onePass)
        return *onePass;
    OnePassFill fill(templateText, values);
    return writeRegeneratedFile(path, filledBlocks(fill));
}

Status BuildWikiText(const IntroRecord& record, const QString& programFolder,
                     WikiPlatform& platform) {
    const QDir folder(programFolder);
    const QString templatePath = folder.filePath(QStringLiteral("template.wrt"));
    const QString wikiPath = folder.filePath(QStringLiteral("wiki.txt"));

    const TextResult read = readTemplate(templatePath);
    // Whatever comes of it, the template's warnings and notes come with it.
    const auto done = [&read](Status status) {
        status.addWarnings(read.status.warnings());
        status.addNotes(read.status.notes());
        return status;
    };
    const auto fail = [&done](const QString& description) {
        return done(Status::failure(QStringLiteral("想定外エラー。残念。\r\n") + description));
    };
    if (!read.status)
        return fail(read.status.message());
    const TextResult filled = FillTemplateChecked(read.text, record);
    if (!filled.status)
        return fail(filled.status.message());
    const QString& text = filled.text;

    if (const Status written = writeWikiFile(wikiPath, text); !written)
        return fail(written.message());

    // From here on the text is safe: the message says where, so that nothing is lost.
    const QString shownPath = displayPath(QFileInfo(wikiPath).absoluteFilePath());
    if (const Status copied = platform.setClipboardText(text); !copied)
        return fail(u"クリップボードにテキストを設定できませんでした。テキストは「"_s + shownPath +
                    u"」に保存されています。"_s + copied.message());

    if (const Status started = platform.startEditor(wikiPath); !started) {
        const QString why = started.message().isEmpty()
                                ? u"テキストエディターを起動できませんでした。"_s
                                : started.message();
        return fail(why + u"テキストは「"_s + shownPath +
                    u"」に保存され、クリップボードにも入っています。"_s);
    }
    return done(Status::success());
}

} // namespace nuberan
