#pragma once

#include "core/record.h"
#include "core/status.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace nuberan {

struct TextResult {
    QString text;
    Status status = Status::success();
};

// The template as one working text: every line followed by CR LF (a lone CR
// becomes CR LF, a last line without an end gets one, an empty file gives "").
// Its status carries the file's encoding warnings (encodingWarnings), read or not. A
// regular file that is plainly UTF-8 (plainUtf8Text) is read as UTF-8 instead, with
// a note that says so and no warning.
TextResult readTemplate(const QString& path);

// Replaces the 26 placeholders in their fixed order. Each step scans the whole
// text, values inserted by earlier steps included, so a placeholder typed into a
// value is filled only when its step comes later. Pure: no platform use.
//
// Fails, naming the placeholder, when a step would make the text longer than the
// template by more than kMaxGrowth characters (values that hold placeholders can
// double the text at every step); real pages never come near it.
TextResult FillTemplateChecked(QStringView templateText, const IntroRecord& record);

// FillTemplateChecked's text: empty when it fails.
QString FillTemplate(QStringView templateText, const IntroRecord& record);

namespace detail {
// readTemplate's text read line by line through LineReader: what reads a pipe or a
// device and explains a failure, and what the tests and fuzzing hold the read of the
// whole file to.
TextResult readTemplateByLines(const QString& path);

// The steps applied one by one, as the rule reads; FillTemplateChecked takes a
// single pass where that gives the same text. For tests and fuzzing.
TextResult FillTemplateStepwise(QStringView templateText, const IntroRecord& record);
} // namespace detail

// wiki.txt's bytes: the text, one more CR LF, code page 932; a character the code
// page lacks becomes a numeric character reference, which the wiki renders.
QByteArray wikiFileBytes(QStringView text);

// Writes wikiFileBytes atomically, or in place where the folder takes no temporary file.
Status writeWikiFile(const QString& path, QStringView text);

// The template filled and written as writeWikiFile writes it, in pieces as they are
// made, so that neither the filled text nor its bytes exist whole. A failure of the
// fill comes back as FillTemplateChecked's, and then nothing is written.
Status writeFilledWikiFile(const QString& path, QStringView templateText,
                           const IntroRecord& record);

// What the delivery needs of the desktop; the window implements it with Qt, the
// tests with recorders.
class WikiPlatform {
public:
    virtual ~WikiPlatform() = default;
    virtual Status setClipboardText(const QString& text) = 0;
    virtual Status startEditor(const QString& path) = 0;

protected:
    WikiPlatform() = default;
    WikiPlatform(const WikiPlatform&) = default;
    WikiPlatform& operator=(const WikiPlatform&) = default;
};

// "テキスト作成": reads template.wrt from the program folder, fills it, writes
// wiki.txt there, sets the clipboard and starts the editor. The first failure
// stops it and comes back as the message to show ("想定外エラー。残念。", CR LF,
// what went wrong, and once wiki.txt is written, where the text is kept); it shows
// nothing itself. What earlier steps did stays done. The template's encoding
// warnings and notes come back with the outcome, a success or a failure.
Status BuildWikiText(const IntroRecord& record, const QString& programFolder,
                     WikiPlatform& platform);

} // namespace nuberan
