/*
 * Parses the whole argument list into steps first, then runs them in order against one record in
 * memory. Loads and --set change that record, while --json, --wiki and --save-settings read it as
 * it stands at their turn. A failed step does not end the run: it sets a flag that holds back
 * later wiki and settings writes and turns the exit status to 1. Standard output goes through one
 * object that remembers its first failure, and messages go to the error device.
 */
#include "cli/cli.h"

#include "core/json.h"
#include "core/paths.h"
#include "core/record.h"
#include "core/scenario.h"
#include "core/settings.h"
#include "core/wiki.h"

#include <QDir>
#include <QFileDevice>
#include <vector>

namespace nuberan {

using namespace Qt::StringLiterals;

namespace {

// Goes to standard output for --help and to standard error after a usage error. The text is kept
// by hand, so an option added to kActions must be added here too.
const QString kUsage = QStringLiteral(
    "使い方 / Usage:\n"
    "  nuberan-cli ACTION...\n"
    "  nuberan-cli --help | --version\n"
    "\n"
    "ACTION は書いた順に実行します / actions run in the order given:\n"
    "  --settings FILE       設定ファイル (*.pxk) を読み込む / load a settings file\n"
    "  --scenario FILE       シナリオファイル (*.snr) を読み込む / read a scenario file\n"
    "  --set NAME=VALUE      項目 NAME に VALUE を入れる / set a field (NAME: path, sinario_name, "
    "...)\n"
    "  --json                全項目を JSON で標準出力へ / print the record as JSON\n"
    "  --template FILE       以後の --wiki で使うテンプレート / template for the next --wiki\n"
    "  --wiki FILE           Wiki テキストを FILE に書く (- で標準出力) / write the wiki text\n"
    "  --save-settings FILE  設定ファイルを書く / write a settings file\n"
    "\n"
    "終了コード / exit status: 0 成功 / success, 1 失敗あり / an action failed, 2 使い方の誤り / "
    "usage error\n");

enum class Action { settings, scenario, set, json, templateFile, wiki, saveSettings };

// One parsed action. The argument stays empty for an option that takes none, and for --set it
// holds only the text after the equals sign.
struct Step {
    Action action;
    QString argument;
    FieldKey key; // for set
};

struct ActionName {
    QStringView option;
    Action action;
    bool takesArgument;
};

// Names are compared whole and case-sensitively, and an argument is a separate list element, so
// "--wiki=FILE" is an unknown option.
constexpr ActionName kActions[] = {
    {u"--settings", Action::settings, true},
    {u"--scenario", Action::scenario, true},
    {u"--set", Action::set, true},
    {u"--json", Action::json, false},
    {u"--template", Action::templateFile, true},
    {u"--wiki", Action::wiki, true},
    {u"--save-settings", Action::saveSettings, true},
};

// For standard error: when a message cannot be written, nothing is left to tell it.
void write(QIODevice& device, const QString& text) {
    device.write(text.toUtf8());
}

// Standard output: every write is checked and flushed at once, so that a full disk
// or a closed reader is seen at the action that met it. After the first failure
// nothing more is tried there; it is reported once.
class Output {
public:
    // Keeps a reference, so the device must outlive this object.
    explicit Output(QIODevice& device)
        : m_device(device) {}

    bool print(const QString& text) { return print(QByteArrayView(text.toUtf8())); }
    bool print(QByteArrayView bytes) {
        if (m_failed)
            return false;
        // Only file devices have a flush to check. For another device, such as a buffer in memory,
        // the cast gives null and the byte count alone decides.
        auto* file = qobject_cast<QFileDevice*>(&m_device);
        // A short write counts as a failure just like an error, and the flush is tried only once
        // the device took every byte.
        m_failed =
            m_device.write(bytes.data(), bytes.size()) != bytes.size() || (file && !file->flush());
        return !m_failed;
    }

    // Callers ask this before printing, to tell a new failure from one already reported.
    bool failed() const { return m_failed; }

private:
    QIODevice& m_device;
    bool m_failed = false;
};

const QString kOutputFailed =
    QStringLiteral("標準出力に書き込めませんでした。書き込み先の空き容量が足りないか、"
                   "書き込み先が閉じられています。");

// False when standard output took not all of it.
bool writeRecordJson(Output& out, const IntroRecord& record) {
    // The result of each print is dropped here because Output remembers a failure and then ignores
    // the rest. The answer is read once, after finish().
    JsonWriter json([&out](QByteArrayView bytes) { out.print(bytes); });
    json.put(u"{");
    bool first = true;
    for (const FieldInfo& f : fields()) {
        if (!first)
            json.put(u",");
        first = false;
        json.string(f.name);
        json.put(u":");
        json.string(record.value(f.key));
    }
    json.put(u"}\n");
    json.finish();
    return !out.failed();
}

// The steps count only while the error is empty; after an error they may hold the actions that
// came before it.
struct Parsed {
    std::vector<Step> steps;
    QString error; // empty when the arguments are fine
};

// Stops at the first error. Nothing is run or opened here, so a mistake in the last argument is
// found before the first action has any effect.
Parsed parse(const QStringList& arguments) {
    Parsed parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        const ActionName* found = nullptr;
        for (const ActionName& a : kActions) {
            if (a.option == arg)
                found = &a;
        }
        if (!found) {
            parsed.error = QStringLiteral("不明なオプションです / unknown option: %1").arg(arg);
            return parsed;
        }
        // The key is only a filler to complete the struct; --set replaces it below, and no other
        // action reads it.
        Step step{found->action, QString(), lblPath()};
        if (found->takesArgument) {
            // The next element is taken as it is, even when it looks like an option: "--scenario
            // --json" reads a scenario file named "--json".
            if (++i >= arguments.size()) {
                parsed.error =
                    QStringLiteral("%1 の後に引数がありません / missing argument").arg(arg);
                return parsed;
            }
            step.argument = arguments.at(i);
        }
        if (step.action == Action::set) {
            // Splits at the first equals sign, so the value may contain more of them: "path=a=b"
            // gives path the value "a=b", and "path=" empties it. Without any, eq is -1 and the
            // whole argument is reported as the unknown name.
            const qsizetype eq = step.argument.indexOf(u'=');
            const FieldInfo* field =
                eq < 0 ? nullptr : fieldByName(QStringView(step.argument).first(eq));
            if (!field) {
                parsed.error = QStringLiteral("--set: 項目名が不明です / unknown NAME: %1")
                                   .arg(eq < 0 ? step.argument : step.argument.first(eq));
                return parsed;
            }
            step.key = field->key;
            step.argument = step.argument.sliced(eq + 1);
        }
        parsed.steps.push_back(std::move(step));
    }
    // An empty argument list ends here, and so is a usage error.
    if (parsed.steps.empty())
        parsed.error = QStringLiteral("ACTION がありません / no action given");
    return parsed;
}

} // namespace

// --help and then --version are looked for anywhere in the list before parsing, so either one wins
// over all actions and over usage errors, even where it stands as another option's argument.
int runCli(const QStringList& arguments, QIODevice& out, QIODevice& err,
           const QString& programFolder) {
    const QString program = QStringLiteral("nuberan-cli");
    Output output(out);
    // Used before any step runs, so it turns a failed print straight into the exit status.
    const auto printOrFail = [&](const QString& text) {
        if (output.print(text))
            return exitOk;
        write(err, program + u": "_s + kOutputFailed + u'\n');
        return exitFailed;
    };
    if (arguments.contains(u"--help"))
        return printOrFail(kUsage);
    if (arguments.contains(u"--version"))
        return printOrFail(program + u' ' + QStringLiteral(NUBERAN_VERSION) + u'\n');
    // The first error ends the run with status 2 before any file is read or written.
    const Parsed parsed = parse(arguments);
    if (!parsed.error.isEmpty()) {
        write(err, program + u": "_s + parsed.error + u"\n\n"_s + kUsage);
        return exitUsage;
    }

    // Shared by all steps, so order matters: a --set before a load may be overwritten by it, and
    // one after it has the last word.
    MemoryRecord record;
    QString templatePath = QDir(programFolder).filePath(QStringLiteral("template.wrt"));
    // Goes to true at the first failure and is never reset, so a later success cannot hide it.
    bool failed = false;
    // A failure, then the warnings and the notes, which never change the exit status.
    const auto report = [&](const Status& status) {
        if (!status) {
            write(err, program + u": "_s + status.message() + u'\n');
            failed = true;
        }
        for (const QString& warning : status.warnings())
            write(err, program + u": 警告: "_s + warning + u'\n');
        for (const QString& note : status.notes())
            write(err, program + u": 注意: "_s + note + u'\n');
    };
    const auto print = [&](const QString& text) {
        // Once output has failed, later prints are skipped silently, since the failure was
        // reported when it happened and already decides the exit status.
        if (!output.failed() && !output.print(text))
            report(Status::failure(kOutputFailed));
    };
    // After a failure nothing more is written, so no file is made from a half-read record.
    const auto mayWrite = [&](const QString& target) {
        // With "--scenario a.snr --save-settings b.pxk", a failed load leaves b.pxk untouched and
        // this message tells why.
        if (failed)
            write(err,
                  program + u": "_s +
                      QStringLiteral("前の処理が失敗したため「%1」は書き込みません。")
                          .arg(target == u"-" ? QStringLiteral("標準出力") : displayPath(target)) +
                      u'\n');
        return !failed;
    };

    for (const Step& step : parsed.steps) {
        switch (step.action) {
        case Action::settings:
            report(LoadSettings(record, step.argument));
            break;
        case Action::scenario:
            report(LoadScenario(record, step.argument));
            break;
        case Action::set:
            record.setValue(step.key, step.argument);
            break;
        case Action::json:
            // The same rule as in print: only the action that meets the failure reports it.
            if (!output.failed() && !writeRecordJson(output, record))
                report(Status::failure(kOutputFailed));
            break;
        case Action::templateFile:
            // Only the path is kept. A template that cannot be read shows up at the --wiki that
            // uses it, and each --wiki reads it anew.
            templatePath = step.argument;
            break;
        case Action::wiki: {
            // Holds for "-" too, so a failed run prints no wiki text either.
            if (!mayWrite(step.argument))
                break;
            const TextResult templ = readTemplate(templatePath);
            if (!templ.status) {
                report(templ.status);
                break;
            }
            // The template's warnings come at the end of the action, as a load's do.
            Status outcome = Status::success();
            if (step.argument != u"-") {
                outcome = writeFilledWikiFile(step.argument, templ.text, record);
            } else if (const TextResult filled = FillTemplateChecked(templ.text, record);
                       !filled.status) {
                outcome = filled.status;
            } else {
                // Reports an output failure itself, so the outcome stays a success and the report
                // below adds only the template's messages.
                print(filled.text);
            }
            outcome.addWarnings(templ.status.warnings());
            outcome.addNotes(templ.status.notes());
            report(outcome);
            break;
        }
        case Action::saveSettings: {
            if (!mayWrite(step.argument))
                break;
            // Told before the file is written. These are warnings only: they go straight to the
            // error device, leave the failure flag alone and do not stop the save.
            for (const SettingsProblem& problem : settingsProblems(record)) {
                const FieldInfo& field = fieldInfo(problem.key);
                const auto warn = [&](const QString& what) {
                    write(err,
                          program + u": "_s +
                              QStringLiteral("警告: 「%1」(%2) ").arg(field.caption, field.name) +
                              what + u'\n');
                };
                if (problem.unencodable)
                    warn(QStringLiteral(
                        "にシフトJISで保存できない文字があり、「?」として保存します。"));
                // Tested apart from the check above, so one field can get both warnings.
                if (problem.lineBreak)
                    warn(problem.key.array == FieldArray::txtMain
                             ? QStringLiteral("の CR だけの改行は保存できないため、CR LF "
                                              "の改行として保存します。")
                             : QStringLiteral(
                                   "の改行 (CR) は保存できないため、取り除いて保存します。"));
            }
            report(writeSettings(record, step.argument));
            break;
        }
        }
    }
    return failed ? exitFailed : exitOk;
}

} // namespace nuberan
