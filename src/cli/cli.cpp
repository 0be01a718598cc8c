#include "cli/cli.h"

#include "core/paths.h"
#include "core/record.h"
#include "core/scenario.h"
#include "core/settings.h"
#include "core/wiki.h"

#include <QDir>
#include <QFileDevice>
#include <QtEndian>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// MSVC defines no __SSE2__, but every x86-64 processor has SSE2.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace nuberan {

using namespace Qt::StringLiterals;

namespace {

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
    explicit Output(QIODevice& device)
        : m_device(device) {}

    bool print(const QString& text) { return print(QByteArrayView(text.toUtf8())); }
    bool print(QByteArrayView bytes) {
        if (m_failed)
            return false;
        auto* file = qobject_cast<QFileDevice*>(&m_device);
        m_failed =
            m_device.write(bytes.data(), bytes.size()) != bytes.size() || (file && !file->flush());
        return !m_failed;
    }

    bool failed() const { return m_failed; }

private:
    QIODevice& m_device;
    bool m_failed = false;
};

const QString kOutputFailed =
    QStringLiteral("標準出力に書き込めませんでした。書き込み先の空き容量が足りないか、"
                   "書き込み先が閉じられています。");

bool needsEscape(char16_t c) {
    return c < 0x20 || c == u'"' || c == u'\\';
}

// The record as JSON, written in blocks as it is made: a field can be as large as
// the file it came from, and no whole copy of it, escaped or in UTF-8, is needed.
// It is turned into UTF-8 here, straight into the block, as QString::toUtf8 would:
// a surrogate without its other half becomes "?".
class JsonWriter {
public:
    explicit JsonWriter(Output& out)
        : m_out(out)
        , m_block(kBlock + kSlack, Qt::Uninitialized)
        , m_data(m_block.data()) {}

    void string(QStringView text) {
        put(u"\"");
        encode<true>(text.utf16(), text.utf16() + text.size());
        put(u"\"");
    }
    // Text that needs no escaping.
    void put(QStringView text) { encode<false>(text.utf16(), text.utf16() + text.size()); }
    void finish() {
        if (m_used > 0)
            m_out.print(QByteArrayView(m_data, m_used));
    }

private:
    static constexpr qsizetype kBlock = 64 * 1024;
    // Room past the block for what eight characters can add, and the bytes beyond
    // the last that whole stores write.
    static constexpr qsizetype kSlack = 32;

    // Escaping and UTF-8 in one pass: in Japanese text an escape comes every few
    // characters, too often for runs to be looked for first.
    template <bool Escaped> void encode(const char16_t* p, const char16_t* const end) {
        char* const data = m_data;
        while (p < end) {
            if (m_used >= kBlock)
                flush();
            qsizetype used = m_used;
#if defined(__SSE2__) || defined(_M_X64)
            if constexpr (Escaped)
                p = encodeEights(p, end, used);
#endif
            // One character at a time until the next eight or the end of the block.
            for (const char16_t* const stop = std::min(end, p + 8); p < stop && used < kBlock;) {
                const char16_t c = *p++;
                if (c >= 0x800 && (c < 0xD800 || c >= 0xE000)) {
                    // One store of four bytes, the fourth overwritten next.
                    const std::uint32_t bytes = (0xE0u | (c >> 12)) |
                                                ((0x80u | ((c >> 6) & 0x3Fu)) << 8) |
                                                ((0x80u | (c & 0x3Fu)) << 16);
                    const std::uint32_t stored = qToLittleEndian(bytes);
                    std::memcpy(data + used, &stored, sizeof stored);
                    used += 3;
                } else if (c < 0x80) {
                    if (Escaped && needsEscape(c)) {
                        m_used = used;
                        escape(c);
                        used = m_used;
                    } else {
                        data[used++] = static_cast<char>(c);
                    }
                } else if (c < 0x800) {
                    data[used] = static_cast<char>(0xC0 | (c >> 6));
                    data[used + 1] = static_cast<char>(0x80 | (c & 0x3F));
                    used += 2;
                } else if (c < 0xDC00 && p < end && *p >= 0xDC00 && *p < 0xE000) {
                    const char32_t u = QChar::surrogateToUcs4(c, *p++);
                    data[used] = static_cast<char>(0xF0 | (u >> 18));
                    data[used + 1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
                    data[used + 2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                    data[used + 3] = static_cast<char>(0x80 | (u & 0x3F));
                    used += 4;
                } else {
                    data[used++] = '?';
                }
            }
            m_used = used;
        }
    }

#if defined(__SSE2__) || defined(_M_X64)
    // Escaped UTF-8 of eight characters at a time, while the block has room, until
    // eight that hold a surrogate or a control character other than CR, LF and tab,
    // which the loop above takes one by one. Every character is made into the up to
    // four bytes of its UTF-8 or escape in the lanes of two registers; eight of
    // ASCII and eight of three bytes each are stored as whole registers, a mix a
    // character at a time, each store of four bytes advancing by its length.
    const char16_t* encodeEights(const char16_t* p, const char16_t* const end, qsizetype& used) {
        const auto splat = [](int unit) { return _mm_set1_epi16(static_cast<short>(unit)); };
        const __m128i zero = _mm_setzero_si128();
        const __m128i ones = _mm_cmpeq_epi16(zero, zero);
        const __m128i low6 = splat(0x3F);
        const __m128i trail = splat(0x80);
        char* const data = m_data;
        while (end - p >= 8 && used < kBlock) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i top5 = _mm_and_si128(v, splat(0xF800));
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, splat(0xFF80)), zero);
            const __m128i small = _mm_cmpeq_epi16(top5, zero); // below U+0800
            const __m128i lf = _mm_cmpeq_epi16(v, splat(u'\n'));
            const __m128i cr = _mm_cmpeq_epi16(v, splat(u'\r'));
            const __m128i tab = _mm_cmpeq_epi16(v, splat(u'\t'));
            const __m128i named = _mm_or_si128(lf, _mm_or_si128(cr, tab));
            const __m128i escaped =
                _mm_or_si128(named, _mm_or_si128(_mm_cmpeq_epi16(v, splat(u'"')),
                                                 _mm_cmpeq_epi16(v, splat(u'\\'))));
            // Signed: within ASCII the compare is exact.
            const __m128i control = _mm_and_si128(ascii, _mm_cmplt_epi16(v, splat(0x20)));
            const __m128i slow = _mm_or_si128(_mm_cmpeq_epi16(top5, splat(0xD800)),
                                              _mm_andnot_si128(named, control));
            const int asciiMask = _mm_movemask_epi8(ascii);
            const int escapedMask = _mm_movemask_epi8(escaped);
            if (_mm_movemask_epi8(slow) != 0)
                break;
            if (asciiMask == 0xFFFF && escapedMask == 0) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(data + used), _mm_packus_epi16(v, v));
                used += 8;
                p += 8;
                continue;
            }
            // The three bytes of each character from U+0800 on: the first two in the
            // low half of its lane, the third in `third`.
            const __m128i third = _mm_or_si128(_mm_and_si128(v, low6), trail);
            const __m128i lead3 = _mm_or_si128(_mm_srli_epi16(v, 12), splat(0xE0));
            const __m128i second3 = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 6), low6), trail);
            const __m128i first3 = _mm_or_si128(lead3, _mm_slli_epi16(second3, 8));
            if (asciiMask == 0 && _mm_movemask_epi8(small) == 0) {
                // Eight of three bytes: four-byte lanes made into six-byte halves.
                const __m128i low24 = _mm_set1_epi64x(0xFFFFFF);
                for (const __m128i words :
                     {_mm_unpacklo_epi16(first3, third), _mm_unpackhi_epi16(first3, third)}) {
                    const __m128i pairs =
                        _mm_or_si128(_mm_and_si128(words, low24),
                                     _mm_andnot_si128(low24, _mm_srli_epi64(words, 8)));
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(data + used), pairs);
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(data + used + 6),
                                     _mm_unpackhi_epi64(pairs, pairs));
                    used += 12;
                }
                p += 8;
                continue;
            }
            const __m128i first2 = _mm_or_si128(_mm_or_si128(_mm_srli_epi16(v, 6), splat(0xC0)),
                                                _mm_slli_epi16(third, 8));
            // An escape: a backslash, then the character or the letter that names it.
            const __m128i letter = _mm_add_epi16(
                v, _mm_or_si128(_mm_and_si128(lf, splat(u'n' - u'\n')),
                                _mm_or_si128(_mm_and_si128(cr, splat(u'r' - u'\r')),
                                             _mm_and_si128(tab, splat(u't' - u'\t')))));
            const __m128i pair = _mm_or_si128(splat(u'\\'), _mm_slli_epi16(letter, 8));
            const auto select = [](__m128i mask, __m128i a, __m128i b) {
                return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
            };
            const __m128i first =
                select(ascii, select(escaped, pair, v), select(small, first2, first3));
            // 1, plus 1 unless plain ASCII, plus 1 from U+0800 on.
            const __m128i lengths = _mm_sub_epi16(
                _mm_sub_epi16(splat(1), _mm_or_si128(_mm_xor_si128(ascii, ones), escaped)),
                _mm_xor_si128(small, ones));
            alignas(16) std::uint32_t words[8];
            alignas(16) std::uint16_t sizes[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(words), _mm_unpacklo_epi16(first, third));
            _mm_store_si128(reinterpret_cast<__m128i*>(words + 4),
                            _mm_unpackhi_epi16(first, third));
            _mm_store_si128(reinterpret_cast<__m128i*>(sizes), lengths);
            for (int i = 0; i < 8; ++i) {
                std::memcpy(data + used, &words[i], sizeof words[i]);
                used += sizes[i];
            }
            p += 8;
        }
        return p;
    }
#endif

    // Room for it is left past the block.
    void escape(char16_t c) {
        const auto add = [this](QLatin1StringView s) {
            for (const char a : s)
                m_data[m_used++] = a;
        };
        switch (c) {
        case u'"':
            add("\\\""_L1);
            break;
        case u'\\':
            add("\\\\"_L1);
            break;
        case u'\n':
            add("\\n"_L1);
            break;
        case u'\r':
            add("\\r"_L1);
            break;
        case u'\t':
            add("\\t"_L1);
            break;
        default: {
            constexpr char kHex[] = "0123456789abcdef";
            add("\\u00"_L1);
            m_data[m_used++] = kHex[c >> 4];
            m_data[m_used++] = kHex[c & 0xF];
        }
        }
    }
    void flush() {
        m_out.print(QByteArrayView(m_data, m_used));
        m_used = 0;
    }

    Output& m_out;
    QByteArray m_block;
    char* m_data;
    qsizetype m_used = 0;
};

// False when standard output took not all of it.
bool writeRecordJson(Output& out, const IntroRecord& record) {
    JsonWriter json(out);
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

struct Parsed {
    std::vector<Step> steps;
    QString error; // empty when the arguments are fine
};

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
        Step step{found->action, QString(), lblPath()};
        if (found->takesArgument) {
            if (++i >= arguments.size()) {
                parsed.error =
                    QStringLiteral("%1 の後に引数がありません / missing argument").arg(arg);
                return parsed;
            }
            step.argument = arguments.at(i);
        }
        if (step.action == Action::set) {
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
    if (parsed.steps.empty())
        parsed.error = QStringLiteral("ACTION がありません / no action given");
    return parsed;
}

} // namespace

int runCli(const QStringList& arguments, QIODevice& out, QIODevice& err,
           const QString& programFolder) {
    const QString program = QStringLiteral("nuberan-cli");
    Output output(out);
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
    const Parsed parsed = parse(arguments);
    if (!parsed.error.isEmpty()) {
        write(err, program + u": "_s + parsed.error + u"\n\n"_s + kUsage);
        return exitUsage;
    }

    MemoryRecord record;
    QString templatePath = QDir(programFolder).filePath(QStringLiteral("template.wrt"));
    bool failed = false;
    // A failure, then the warnings, which never change the exit status.
    const auto report = [&](const Status& status) {
        if (!status) {
            write(err, program + u": "_s + status.message() + u'\n');
            failed = true;
        }
        for (const QString& warning : status.warnings())
            write(err, program + u": 警告: "_s + warning + u'\n');
    };
    const auto print = [&](const QString& text) {
        if (!output.failed() && !output.print(text))
            report(Status::failure(kOutputFailed));
    };
    // After a failure nothing more is written, so no file is made from a half-read record.
    const auto mayWrite = [&](const QString& target) {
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
            if (!output.failed() && !writeRecordJson(output, record))
                report(Status::failure(kOutputFailed));
            break;
        case Action::templateFile:
            templatePath = step.argument;
            break;
        case Action::wiki: {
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
                print(filled.text);
            }
            outcome.addWarnings(templ.status.warnings());
            report(outcome);
            break;
        }
        case Action::saveSettings: {
            if (!mayWrite(step.argument))
                break;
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
