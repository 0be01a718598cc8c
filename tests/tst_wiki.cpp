/*
 * Checks how a record and a template become wiki text, from the filling of a single placeholder up
 * to the whole build. The lower tests call the fill, the template reader and the encoder directly
 * and compare several ways to the same result: one pass against steps, whole file against lines,
 * memory against file. The build tests then run BuildWikiText in a folder holding template.wrt and
 * look at wiki.txt, the clipboard and the editor, in the order the build reaches them.
 * RecordingPlatform takes the place of the desktop, so failures can be staged and requests read
 * back. Tests share one temporary directory but take a new numbered folder from it, so files of
 * one row don't reach another.
 */
#include "core/cp932.h"
#include "core/limits.h"
#include "core/paths.h"
#include "core/record.h"
#include "core/wiki.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <utility>

using namespace nuberan;
using namespace nuberan::test;
using namespace Qt::StringLiterals;

namespace {

// Field values by the field's name, on top of MemoryRecord's initial values.
using Values = QList<std::pair<QString, QString>>;

// Starts from a default record, so a row has to list just the fields that matter to it. The names
// are those fieldByName() knows, not the placeholders: "download_name" is a field, while
// "download" is none.
MemoryRecord recordWith(const Values& values) {
    MemoryRecord record;
    for (const auto& [name, value] : values) {
        const FieldInfo* field = fieldByName(name);
        // A misspelt name in a row ends the whole run instead of testing a record that lacks the
        // value. QVERIFY can't be used here, since it returns without a value and this function
        // has to return a record.
        if (!field)
            qFatal("no field named %s", qPrintable(name));
        record.setValue(field->key, value);
    }
    return record;
}

// Stands in for the desktop in BuildWikiText. With no flag set both calls succeed; a test sets a
// flag before the build and reads the request lists after it.
class RecordingPlatform final : public WikiPlatform {
public:
    bool clipboardFails = false;
    bool editorFails = false;
    bool editorSilent = false; // fails without a reason of its own

    QStringList clipboardRequests; // every text offered, also when it fails
    // Empty until a text was accepted, which tells "no text ever set" from "an empty text set".
    std::optional<QString> clipboard;
    QStringList editorRequests;

    Status setClipboardText(const QString& text) override {
        clipboardRequests.append(text);
        // The failure returns before clipboard is assigned, so a refused text shows up in
        // clipboardRequests and not in clipboard. buildFailures() relies on that difference.
        if (clipboardFails)
            return Status::failure(u"クリップボードは別のアプリが使っています。"_s);
        clipboard = text;
        return Status::success();
    }
    Status startEditor(const QString& path) override {
        editorRequests.append(path);
        // Tested before editorFails, so the silent failure wins if both flags are set. The empty
        // message makes the build put its own general sentence in place of a reason.
        if (editorSilent)
            return Status::failure(QString());
        if (editorFails)
            return Status::failure(u"テキストエディター「test-editor」を起動できませんでした。"_s);
        return Status::success();
    }
};

// What goes wrong in a build. The template and wiki.txt faults are set up on disk before the call;
// the last three are flags of RecordingPlatform.
enum class Fault {
    none,
    missingTemplate,
    templateIsFolder,
    wikiIsFolder,
    clipboard,
    editor,
    silentEditor
};
// What wiki.txt holds after a failed build: what was there before, or the newly filled text
// because the failure came after the save.
enum class WikiAfter { former, fresh };

} // namespace

// Lets the enums travel through the test tables' QVariant columns. The macro specialises a Qt
// template and so has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(WikiAfter)

class TestWiki : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest runs initTestCase() once before the tests, and before each test the slot of the same
    // name with "_data", which supplies its rows. A renamed test has to take its data slot along.
    void initTestCase();

    void placeholderFields_data();
    void placeholderFields();
    void fillRules_data();
    void fillRules();
    void fillOrder_data();
    void fillOrder();
    void fillGrowthLimit_data();
    void fillGrowthLimit();

    void readTemplate_data();
    void readTemplate();
    void readTemplateFailures_data();
    void readTemplateFailures();
    void templateWarnings_data();
    void templateWarnings();

    void wikiFileBytes_data();
    void wikiFileBytes();
    void filledFileAcrossBlocks();
    void filledFileRefusedLate();
    void filledFileOnFullDisk();

    void buildSuccess();
    void buildFailures_data();
    void buildFailures();
    void buildWarnings_data();
    void buildWarnings();
    void buildRefusesGrowth();
    void buildWriteFaults_data();
    void buildWriteFaults();
    void valuesDoNotSteer();

private:
    // Makes an empty folder for one test or row and returns its path, or an empty string if the
    // folder could not be made.
    QString newFolder();

    // Deletes itself and all folders made below it when the test object goes.
    QTemporaryDir m_dir;
    int m_folders = 0;
};

// If this check fails, QTest runs none of the other tests, so they may take the temporary
// directory for granted.
void TestWiki::initTestCase() {
    QVERIFY(m_dir.isValid());
}

// The counter is raised before use, so the folders are named 1, 2, 3 and so on. As the object
// lives through the whole run, no two calls share a folder.
QString TestWiki::newFolder() {
    const QString path = m_dir.filePath(QString::number(++m_folders));
    return QDir().mkpath(path) ? path : QString();
}

// One row for each placeholder alone. They show which placeholders copy a field and which build
// something from it: a cell prefix, a suffix, a link of two fields, or the edition drawn from
// three marks.
void TestWiki::placeholderFields_data() {
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<QString>("expected");

    // The record of placeholderFields(): every text field "v:<name>", distinct marks.
    QTest::addRow("type") << u"#type#"_s << u"架空"_s;
    QTest::addRow("image") << u"#image#"_s << u"space.jpg"_s;
    QTest::addRow("sinario_name") << u"#sinario_name#"_s << u"v:sinario_name"_s;
    QTest::addRow("sakusya_name") << u"#sakusya_name#"_s << u"v:sakusya_name"_s;
    // Both cells get the "RIGHT:" prefix because their values are not blank; the blank case is in
    // fillRules_data().
    QTest::addRow("version") << u"#version#"_s << u"RIGHT:v:version"_s;
    QTest::addRow("update") << u"#update#"_s << u"RIGHT:v:update"_s;
    QTest::addRow("se") << u"#se#"_s << u"◎"_s;
    QTest::addRow("fe") << u"#fe#"_s << u"×"_s;
    QTest::addRow("old") << u"#old#"_s << u"○"_s;
    QTest::addRow("kibo") << u"#kibo#"_s << u"v:kibo"_s;
    QTest::addRow("start") << u"#start#"_s << u"v:start"_s;
    QTest::addRow("daimyo_name") << u"#daimyo_name#"_s << u"v:daimyo_name"_s;
    QTest::addRow("siro_name") << u"#siro_name#"_s << u"v:siro_name"_s;
    QTest::addRow("busyo_name") << u"#busyo_name#"_s << u"v:busyo_name"_s;
    QTest::addRow("daimyo_su") << u"#daimyo_su#"_s << u"v:daimyo_su"_s;
    QTest::addRow("siro_su") << u"#siro_su#"_s << u"v:siro_su"_s;
    QTest::addRow("busyo_su") << u"#busyo_su#"_s << u"v:busyo_su"_s;
    QTest::addRow("gaiyo") << u"#gaiyo#"_s << u"v:gaiyo"_s;
    QTest::addRow("arasuji") << u"#arasuji#"_s << u"v:arasuji\r\n\r\n（ＯＰより）"_s;
    QTest::addRow("biko") << u"#biko#"_s << u"v:biko"_s;
    QTest::addRow("download") << u"#download#"_s << u"[[v:download_name>v:download_url]]"_s;
    QTest::addRow("capture") << u"#capture#"_s << u"[[v:capture_name>v:capture_url]]"_s;
    QTest::addRow("replay") << u"#replay#"_s << u"[[v:replay_name>v:replay_url]]"_s;
    QTest::addRow("kanren") << u"#kanren#"_s << u"[[v:kanren]]"_s;
    // Made from the marks of old, se and fe. Here se has ◎, fe has × and old has ○, and as ○ does
    // not count, the result is "SE".
    QTest::addRow("sefe") << u"#sefe#"_s << u"SE"_s;
    QTest::addRow("period_type") << u"#period_type#"_s << u"架空（宇宙）"_s;
}

void TestWiki::placeholderFields() {
    QFETCH(QString, placeholder);
    QFETCH(QString, expected);

    MemoryRecord record;
    // Each text field holds its own name, so a placeholder that reads the wrong field shows which
    // one it took. Fields outside txtMain keep their initial values here and are set one by one
    // below.
    for (const FieldInfo& field : fields()) {
        if (field.key.array == FieldArray::txtMain)
            record.setValue(field.key, u"v:"_s + field.name.toString());
    }
    // Going by the expected rows, index 0 feeds #period_type# and #type#, 1 #image#, 2 #se#, 3
    // #fe# and 4 #old#. The three marks differ so that a mix-up of the last three can't pass.
    record.setValue(cboMain(0), u"架空（宇宙）"_s);
    record.setValue(cboMain(1), u"space.jpg"_s);
    record.setValue(cboMain(2), u"◎"_s);
    record.setValue(cboMain(3), u"×"_s);
    record.setValue(cboMain(4), u"○"_s);

    // The angle brackets show that the text on both sides of the placeholder survives and that
    // nothing is added next to it.
    QCOMPARE(FillTemplate(u"<"_s + placeholder + u">"_s, record), u"<"_s + expected + u">"_s);
}

// The rules for single values: when a value counts as blank, what is put around it, and how the
// edition and the type are derived. The blank test differs by kind: cells and synopsis treat plain
// spaces as blank, links and pages ask only whether the value is empty.
void TestWiki::fillRules_data() {
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QString>("expected");

    const QString ideographicSpace = u"\u3000"_s;

    QTest::addRow("cell: empty") << u"#version#"_s << Values{{u"version"_s, QString()}}
                                 << u"CENTER:-"_s;
    QTest::addRow("cell: spaces only")
        << u"#update#"_s << Values{{u"update"_s, u"   "_s}} << u"CENTER:-"_s;
    // Only U+0020 counts as blank in a cell. U+3000, and the tab in the next row, are content and
    // get "RIGHT:".
    QTest::addRow("cell: ideographic space is not blank")
        << u"#version#"_s << Values{{u"version"_s, ideographicSpace}}
        << u"RIGHT:"_s + ideographicSpace;
    QTest::addRow("cell: tab is not blank")
        << u"#version#"_s << Values{{u"version"_s, u"\t"_s}} << u"RIGHT:\t"_s;
    QTest::addRow("cell: value untrimmed")
        << u"#update#"_s << Values{{u"update"_s, u" 2024/01/02 "_s}} << u"RIGHT: 2024/01/02 "_s;

    QTest::addRow("synopsis: text gets the suffix")
        << u"#arasuji#"_s << Values{{u"arasuji"_s, u"天下統一"_s}}
        << u"天下統一\r\n\r\n（ＯＰより）"_s;
    // The square brackets make an empty result visible, and show that neither the suffix nor its
    // line ends were left behind.
    QTest::addRow("synopsis: empty")
        << u"[#arasuji#]"_s << Values{{u"arasuji"_s, QString()}} << u"[]"_s;
    // Two spaces are blank, so the suffix is dropped, yet the value itself is still copied as it
    // is.
    QTest::addRow("synopsis: spaces kept without suffix")
        << u"[#arasuji#]"_s << Values{{u"arasuji"_s, u"  "_s}} << u"[  ]"_s;
    // The value is one CR LF and the suffix begins with two more, which makes three line ends
    // before the bracket.
    QTest::addRow("synopsis: a line end is not blank")
        << u"#arasuji#"_s << Values{{u"arasuji"_s, u"\r\n"_s}} << u"\r\n\r\n\r\n（ＯＰより）"_s;

    // Holds a space to show that the address is copied as typed and not percent-encoded.
    const QString url = u"http://example.com/a b"_s;
    QTest::addRow("link: neither")
        << u"[#download#]"_s
        << Values{{u"download_name"_s, QString()}, {u"download_url"_s, QString()}} << u"[]"_s;
    // Without a name the address stands in for it, so it appears on both sides of the ">".
    QTest::addRow("link: address only")
        << u"#download#"_s << Values{{u"download_name"_s, QString()}, {u"download_url"_s, url}}
        << u"[["_s + url + u">"_s + url + u"]]"_s;
    QTest::addRow("link: name only")
        << u"#capture#"_s << Values{{u"capture_name"_s, u"本家"_s}, {u"capture_url"_s, QString()}}
        << u"[[本家]]"_s;
    QTest::addRow("link: both") << u"#replay#"_s
                                << Values{{u"replay_name"_s, u"本家"_s}, {u"replay_url"_s, url}}
                                << u"[[本家>"_s + url + u"]]"_s;
    QTest::addRow("link: a space is a name")
        << u"#download#"_s << Values{{u"download_name"_s, u" "_s}, {u"download_url"_s, QString()}}
        << u"[[ ]]"_s;
    // The name is empty, so the address, one space, is used for both halves: "[[" + " " + ">" + "
    // " + "]]".
    QTest::addRow("link: a space is an address")
        << u"#download#"_s << Values{{u"download_name"_s, QString()}, {u"download_url"_s, u" "_s}}
        << u"[[ > ]]"_s;

    QTest::addRow("page: empty") << u"[#kanren#]"_s << Values{{u"kanren"_s, QString()}} << u"[]"_s;
    QTest::addRow("page: text") << u"#kanren#"_s << Values{{u"kanren"_s, u"関連"_s}}
                                << u"[[関連]]"_s;
    QTest::addRow("page: a space") << u"#kanren#"_s << Values{{u"kanren"_s, u" "_s}} << u"[[ ]]"_s;

    // Adds one row for #sefe#. The three marks come in the order old, se, fe, which is also the
    // order in which they matter: ◎ for old decides alone, before se and fe are looked at.
    const auto edition = [](const char* name, const QString& old, const QString& se,
                            const QString& fe, const QString& expected) {
        QTest::addRow("edition: %s", name)
            << u"#sefe#"_s << Values{{u"old"_s, old}, {u"se"_s, se}, {u"fe"_s, fe}} << expected;
    };
    const QString best = u"◎"_s;
    const QString good = u"○"_s;
    const QString none = u"×"_s;
    edition("old wins", best, best, none, u"旧"_s);
    edition("SE and FE", good, best, best, u"SE･FE"_s);
    edition("SE only", none, best, good, u"SE"_s);
    edition("FE only", none, none, best, u"FE"_s);
    // With ◎ on neither side the result is the same as with ◎ on both.
    edition("neither", none, good, good, u"SE･FE"_s);
    // A mark has to be exactly ◎. The trailing space disqualifies old and se, which leaves fe
    // alone and gives "FE".
    edition("mark with a space is no mark", u"◎ "_s, u"◎ "_s, best, u"FE"_s);

    // In this row and the next #type# gives the part before the full-width bracket, while
    // #period_type# gives the whole value.
    QTest::addRow("type of a listed name")
        << u"#type#/#period_type#"_s << Values{{u"period_type"_s, u"戦国時代（日本）"_s}}
        << u"戦国時代/戦国時代（日本）"_s;
    QTest::addRow("type of a fictional name")
        << u"#type#/#period_type#"_s << Values{{u"period_type"_s, u"架空（宇宙）"_s}}
        << u"架空/架空（宇宙）"_s;
    // The "#"s are found sixteen characters at a time: a placeholder at every place
    // around the blocks' borders.
    QString everyPlace;
    QString everyPlaceFilled;
    // Round i puts i letters before a four-character placeholder, so the placeholders start at
    // offsets 0, 5, 11, 18, 26 and so on, that is i * (i + 9) / 2. Over 33 rounds these offsets
    // reach every remainder modulo 16.
    for (int i = 0; i < 33; ++i) {
        everyPlace += QString(i, u'x') + u"#se#"_s;
        everyPlaceFilled += QString(i, u'x') + u"S"_s;
    }
    QTest::addRow("a placeholder at every place within sixteen")
        << everyPlace << Values{{u"se"_s, u"S"_s}} << everyPlaceFilled;
    // Characters with a meaning in wiki markup or HTML, and a lone LF, go into the text unchanged.
    QTest::addRow("values are not escaped")
        << u"#gaiyo#"_s << Values{{u"gaiyo"_s, u"|~[[<&>]]\n"_s}} << u"|~[[<&>]]\n"_s;
}

// Runs a row through four ways of filling: the checked fill, the steps one by one, the plain fill
// and the fill straight into a file. Each must give the expected text, so a shortcut in one of
// them can't change a result unnoticed.
void TestWiki::fillRules() {
    QFETCH(QString, templateText);
    QFETCH(Values, values);
    QFETCH(QString, expected);
    const MemoryRecord record = recordWith(values);
    const TextResult filled = FillTemplateChecked(templateText, record);
    QVERIFY2(filled.status.ok(), qPrintable(filled.status.message()));
    QCOMPARE(filled.text, expected);
    // The one-pass fill must give what the steps, one after another, give.
    QCOMPARE(detail::FillTemplateStepwise(templateText, record).text, expected);
    QCOMPARE(FillTemplate(templateText, record), expected);
    // The file made in pieces holds the same text.
    const QString path = QDir(newFolder()).filePath(u"wiki.txt"_s);
    QVERIFY(writeFilledWikiFile(path, templateText, record).ok());
    // The file's expected bytes come from wikiFileBytes(), which adds the closing CR LF. That
    // function has its own test with literal bytes, so it may serve as the measure here.
    QCOMPARE(readBytes(path), nuberan::wikiFileBytes(expected));
}

// The fill behaves as a fixed sequence of steps, one placeholder after another, each over the
// whole text. A value may therefore bring in or complete the placeholder of a later step, while
// one whose step is over stays as text. Any faster way of filling has to keep these results.
void TestWiki::fillOrder_data() {
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QString>("expected");

    QTest::addRow("later step fills a typed placeholder")
        << u"#gaiyo#"_s
        << Values{{u"gaiyo"_s, u"時代は#period_type#"_s}, {u"period_type"_s, u"幕末"_s}}
        << u"時代は幕末"_s;
    QTest::addRow("same step does not refill its value")
        << u"#sinario_name#"_s << Values{{u"sinario_name"_s, u"a#sinario_name#b"_s}}
        << u"a#sinario_name#b"_s;
    QTest::addRow("earlier step's placeholder stays")
        << u"#biko#"_s << Values{{u"biko"_s, u"#sinario_name#"_s}, {u"sinario_name"_s, u"x"_s}}
        << u"#sinario_name#"_s;
    // First #version# becomes "RIGHT:#update#", then the later step turns that into
    // "RIGHT:RIGHT:1".
    QTest::addRow("cell value naming a later cell")
        << u"#version#"_s << Values{{u"version"_s, u"#update#"_s}, {u"update"_s, u"1"_s}}
        << u"RIGHT:RIGHT:1"_s;
    QTest::addRow("page value naming the edition")
        << u"#kanren#"_s << Values{{u"kanren"_s, u"#sefe#"_s}, {u"se"_s, u"◎"_s}, {u"fe"_s, u"◎"_s}}
        << u"[[SE･FE]]"_s;
    QTest::addRow("synopsis containing itself")
        << u"#arasuji#"_s << Values{{u"arasuji"_s, u"#arasuji#"_s}}
        << u"#arasuji#\r\n\r\n（ＯＰより）"_s;
    // The first six characters become "kibo#", followed by the remaining "kibo#". That again
    // contains "#kibo#", but partly in front of the place where the search goes on, so it is left.
    QTest::addRow("search resumes after the inserted value")
        << u"#kibo#kibo#"_s << Values{{u"kibo"_s, u"kibo#"_s}} << u"kibo#kibo#"_s;
    // #type# becomes "#", which with the template's "kibo#" forms "#kibo#", and that step is still
    // to come.
    QTest::addRow("value joins template text into a later placeholder")
        << u"#type#kibo#"_s << Values{{u"period_type"_s, u"#"_s}, {u"kibo"_s, u"大"_s}} << u"大"_s;
    // Where the order of the steps, not the position, decides what is replaced.
    QTest::addRow("placeholders sharing a #, later one first")
        << u"#fe#se#"_s << Values{{u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}} << u"#fe◎"_s;
    // The se step comes before the fe step. Here it takes the shared "#" and leaves "fe#", in the
    // row before it leaves "#fe"; either way no #fe# remains to be filled.
    QTest::addRow("placeholders sharing a #, earlier one first")
        << u"#se#fe#"_s << Values{{u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}} << u"◎fe#"_s;
    // With the empty image gone, "#si" and "ro_su#" meet as "#siro_su#", which a later step fills
    // with 12.
    QTest::addRow("empty value joins its neighbours")
        << u"#si#image#ro_su#"_s << Values{{u"image"_s, QString()}, {u"siro_su"_s, u"12"_s}}
        << u"12"_s;
    QTest::addRow("name-only value joins its neighbours")
        << u"#daimyo#image#su#"_s << Values{{u"image"_s, u"_"_s}, {u"daimyo_su"_s, u"5"_s}}
        << u"5"_s;
    QTest::addRow("name-only value between other text")
        << u"|#image#|#kibo#|"_s << Values{{u"image"_s, u"abc"_s}, {u"kibo"_s, u"def"_s}}
        << u"|abc|def|"_s;
    // Removing #kanren# leaves "#kibo#", but the kibo step ran earlier, so the joined placeholder
    // stays in the text.
    QTest::addRow("join too late for an earlier step")
        << u"#ki#kanren#bo#"_s << Values{{u"kanren"_s, QString()}, {u"kibo"_s, u"x"_s}}
        << u"#kibo#"_s;
    // The "#" inside the address must not pair up with the one that opens #kibo#: the text between
    // them, "top]]", is no placeholder name.
    QTest::addRow("address with an anchor")
        << u"#download##kibo#"_s
        << Values{{u"download_url"_s, u"http://x/#top"_s}, {u"kibo"_s, u"k"_s}}
        << u"[[http://x/#top>http://x/#top]]k"_s;
    QTest::addRow("three times") << u"#kibo#-#kibo#\r\n#kibo#"_s << Values{{u"kibo"_s, u"中"_s}}
                                 << u"中-中\r\n中"_s;
    QTest::addRow("adjacent") << u"#se##se#"_s << Values{{u"se"_s, u"◎"_s}} << u"◎◎"_s;
    QTest::addRow("upper case left alone")
        << u"#TYPE# #Kibo#"_s << Values{{u"kibo"_s, u"x"_s}} << u"#TYPE# #Kibo#"_s;
    QTest::addRow("full-width number signs left alone")
        << u"＃type＃"_s << Values{} << u"＃type＃"_s;
    // "#siro" + "_name" + "#" makes "#siro_name#", so one placeholder is put together from
    // template text, a value and a single "#".
    QTest::addRow("name-only value joins a name and a # into a later placeholder")
        << u"#siro#kibo##"_s << Values{{u"kibo"_s, u"_name"_s}, {u"siro_name"_s, u"館"_s}}
        << u"館"_s;
    // These have the length, the beginning and the end of the real placeholders and differ just in
    // "xx" for "_n". Comparing only length and ends would take them for known ones.
    QTest::addRow("long placeholder with another middle left alone")
        << u"#sinarioxxame# #sakusyaxxame#"_s
        << Values{{u"sinario_name"_s, u"x"_s}, {u"sakusya_name"_s, u"y"_s}}
        << u"#sinarioxxame# #sakusyaxxame#"_s;
    QTest::addRow("unknown and broken placeholders left alone")
        << u"#foo# #type #kibo"_s << Values{{u"kibo"_s, u"x"_s}} << u"#foo# #type #kibo"_s;
}

// Works because QFETCH looks columns up by name in the current row. fillOrder_data() must
// therefore keep the column names and types of fillRules_data().
void TestWiki::fillOrder() {
    fillRules();
}

// Each field holds the placeholder of a later step twice, so every step doubles the text.
Values chainedValues() {
    // In the order of the fill's steps. A field listed too late would have its placeholder brought
    // in after its step had run, and the doubling would stop there.
    const QStringList chain{
        u"image"_s,        u"sinario_name"_s, u"sakusya_name"_s, u"version"_s,
        u"update"_s,       u"se"_s,           u"fe"_s,           u"old"_s,
        u"kibo"_s,         u"start"_s,        u"daimyo_name"_s,  u"siro_name"_s,
        u"busyo_name"_s,   u"daimyo_su"_s,    u"siro_su"_s,      u"busyo_su"_s,
        u"gaiyo"_s,        u"arasuji"_s,      u"biko"_s,         u"download_name"_s,
        u"capture_name"_s, u"replay_name"_s,  u"kanren"_s,       u"period_type"_s};
    // Maps a field to the placeholder that shows it. "download_name", "capture_name" and
    // "replay_name" lose "_name" because they appear through #download#, #capture# and #replay#;
    // other fields have a placeholder of their own name.
    const auto placeholderOf = [](const QString& field) {
        if (field.endsWith(u"_name"_s) && field != u"sinario_name"_s &&
            field != u"sakusya_name"_s && !field.startsWith(u"daimyo"_s) &&
            !field.startsWith(u"siro"_s) && !field.startsWith(u"busyo"_s))
            return u'#' + field.chopped(5) + u'#'; // the link of a site name
        return u'#' + field + u'#';
    };
    Values values;
    // Stops one short of the end, as each value needs a successor. The image field, for instance,
    // becomes "#sinario_name##sinario_name#".
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        values.append({chain[i], placeholderOf(chain[i + 1]).repeated(2)});
    // The last field ends the chain with plain text. With 24 fields there are 23 doublings, so
    // without a limit one #image# would grow to 8,388,608 copies of this.
    values.append({chain.last(), u"戦国"_s});
    return values;
}

// The limit is on growth over the template's length, checked at each step. In the row with #biko#,
// the gaiyo step adds 2000 × (9000 − 7) = 17,986,000 characters; the 210000 emptied #biko# would
// then take off 1,260,000, too late to rescue the fill.
void TestWiki::fillGrowthLimit_data() {
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QString>("named"); // the placeholder the message names; empty: fills

    // Which step hits the limit is left open here: the bare "#" is satisfied by whatever
    // placeholder the message names.
    QTest::addRow("chained values") << u"#image#"_s << chainedValues() << u"#"_s;
    // 2000 × 8000 characters stays within the limit, 2000 × 9000 does not.
    QTest::addRow("long value many times, within")
        << u"#gaiyo#"_s.repeated(2000) << Values{{u"gaiyo"_s, QString(8000, u'x')}} << QString();
    QTest::addRow("long value many times, beyond")
        << u"#gaiyo#"_s.repeated(2000) << Values{{u"gaiyo"_s, QString(9000, u'x')}} << u"#gaiyo#"_s;
    // Past the limit after one step, within it once later values shrink the text:
    // the limit holds at every step.
    QTest::addRow("beyond at one step, within at the end")
        << u"#gaiyo#"_s.repeated(2000) + u"#biko# "_s.repeated(210000)
        << Values{{u"gaiyo"_s, QString(9000, u'X')}, {u"biko"_s, QString()}} << u"#gaiyo#"_s;
    // #gaiyo# is seven characters long, so replacing it with kMaxGrowth + 7 characters adds
    // exactly kMaxGrowth. The limit itself is still allowed.
    QTest::addRow("growth of exactly the limit")
        << u"#gaiyo#"_s << Values{{u"gaiyo"_s, QString(kMaxGrowth + 7, u'X')}} << QString();
    // The leading "#" in the value could join with text after it to form a placeholder, so this
    // row covers the limit in the step-by-step fill.
    QTest::addRow("beyond, stepwise")
        << u"#gaiyo#"_s.repeated(2000) << Values{{u"gaiyo"_s, u"#"_s + QString(9000, u'x')}}
        << u"#gaiyo#"_s;
}

// A row either fills, and the file must then match the text, or it is refused, and then no text
// may come back and the file on disk must stay as it was.
void TestWiki::fillGrowthLimit() {
    QFETCH(QString, templateText);
    QFETCH(Values, values);
    QFETCH(QString, named);
    const TextResult filled = FillTemplateChecked(templateText, recordWith(values));
    if (named.isEmpty()) {
        QVERIFY2(filled.status.ok(), qPrintable(filled.status.message()));
        // Makes sure the row really tests a large fill: 2000 × 8000 alone gives 16,000,000
        // characters.
        QVERIFY(filled.text.size() > 10'000'000);
        const QString path = QDir(newFolder()).filePath(u"wiki.txt"_s);
        QVERIFY(writeFilledWikiFile(path, templateText, recordWith(values)).ok());
        QCOMPARE(readBytes(path), nuberan::wikiFileBytes(filled.text));
        return;
    }
    QVERIFY(!filled.status.ok());
    QVERIFY(filled.text.isEmpty());
    const QString message = filled.status.message();
    QVERIFY2(message.contains(u"「"_s + named) && message.contains(u"長く"_s), qPrintable(message));
    // FillTemplate() returns no status, so an empty text is how it shows a refused fill.
    QVERIFY(FillTemplate(templateText, recordWith(values)).isEmpty());
    // Filled straight into the file, it fails alike and leaves the former file.
    const QString path = QDir(newFolder()).filePath(u"wiki.txt"_s);
    QVERIFY(writeBytes(path, "former\r\n"));
    const Status written = writeFilledWikiFile(path, templateText, recordWith(values));
    QVERIFY(!written.ok());
    // Both ways must refuse with the same words, naming the same placeholder.
    QCOMPARE(written.message(), message);
    QCOMPARE(readBytes(path), QByteArray("former\r\n"));
}

// CR LF and a lone CR both end a line and come out as CR LF; a lone LF is an ordinary character. A
// last line without an end gets one, but an empty file stays empty. The binary row gives its
// length, 7, because the literal starts with a NUL; there a lead byte with an impossible second
// byte becomes U+FFFD and the second byte is kept.
void TestWiki::readTemplate_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::addRow("CR LF") << QByteArray("a\r\nb\r\n") << u"a\r\nb\r\n"_s;
    QTest::addRow("lone CR becomes CR LF") << QByteArray("a\rb\r") << u"a\r\nb\r\n"_s;
    // Neither LF ends a line, so the whole file is one line without an end and gets a CR LF after
    // its last LF.
    QTest::addRow("LF only file is one line") << QByteArray("a\nb\n") << u"a\nb\n\r\n"_s;
    QTest::addRow("no final line end") << QByteArray("a\r\nb") << u"a\r\nb\r\n"_s;
    QTest::addRow("empty file") << QByteArray() << QString();
    QTest::addRow("only a line end") << QByteArray("\r\n") << u"\r\n"_s;
    QTest::addRow("blank lines kept") << QByteArray("\r\n\r\nx") << u"\r\n\r\nx\r\n"_s;
    // Read as CR, CR LF, then CR and CR: two line ends after "a" and two after "b".
    QTest::addRow("lone CR before CR LF") << QByteArray("a\r\r\nb\r\r") << u"a\r\n\r\nb\r\n\r\n"_s;
    // Each lone CR takes one more character than it has bytes.
    QTest::addRow("only lone CRs") << QByteArray(5000, '\r') << u"\r\n"_s.repeated(5000);
    QTest::addRow("LF after the last CR LF") << QByteArray("a\r\n\n") << u"a\r\n\n\r\n"_s;
    QTest::addRow("code page 932") << QByteArray("\x82\xA0#type#\xB1\r\n\x81\x9D") // あ#type#ｱ / ◎
                                   << u"あ#type#ｱ\r\n◎\r\n"_s;
    // Binary bytes are text like any other: NULs kept, bad pairs as U+FFFD.
    QTest::addRow("binary") << QByteArray("\0\x81\r\xFF\x82\0#", 7)
                            << u"\0\uFFFD\r\n\uF8F3\uFFFD\0#\r\n"_s;
    // The whole file is read in pieces of 256 KiB and searched for lone CRs sixteen
    // characters at a time: line ends and pairs across both borders.
    QByteArray lone;
    QString loneText;
    // The lone CRs fall on the offsets 0, 5, 11, 18 and so on, as the placeholders do in
    // fillRules_data(), and so on every place within sixteen.
    for (int i = 0; i < 33; ++i) {
        lone += QByteArray(i, 'x') + "\ry\r\n";
        loneText += QString(i, u'x') + u"\r\ny\r\n"_s;
    }
    QTest::addRow("lone CRs at every place within sixteen") << lone << loneText;
    // Has to equal the piece size of the reader. If that changes and this doesn't, the rows below
    // still pass but no longer test the border.
    constexpr qsizetype kRead = 256 * 1024;
    // The CR is the last byte of the first piece and the LF the first of the second. Judging the
    // CR before seeing the next piece would produce two line ends.
    QTest::addRow("CR LF across a read")
        << QByteArray(kRead - 1, 'a') + "\r\nb" << QString(kRead - 1, u'a') + u"\r\nb\r\n"_s;
    QTest::addRow("lone CR at the end of a read")
        << QByteArray(kRead - 1, 'a') + "\rb" << QString(kRead - 1, u'a') + u"\r\nb\r\n"_s;
    // The two bytes of あ land in different pieces, so the lead byte has to be carried over to the
    // next one.
    QTest::addRow("pair across a read")
        << QByteArray(kRead - 1, 'a') + "\x82\xA0" << QString(kRead - 1, u'a') + u"あ\r\n"_s;
    // The lead byte is alone in the second piece with nothing after it; it must become U+FFFD and
    // not be dropped.
    QTest::addRow("lead byte at the end of the file")
        << QByteArray(kRead, 'a') + "\x82" << QString(kRead, u'a') + u"\uFFFD\r\n"_s;
}

void TestWiki::readTemplate() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QString path = QDir(newFolder()).filePath(u"template.wrt"_s);
    QVERIFY(writeBytes(path, bytes));
    // Qualified because the test slot of the same name hides the function inside this class. The
    // same goes for wikiFileBytes() elsewhere.
    const TextResult result = nuberan::readTemplate(path);
    QVERIFY2(result.status.ok(), qPrintable(result.status.message()));
    QCOMPARE(result.text, expected);
    // What reads a pipe reads the same.
    const TextResult byLines = detail::readTemplateByLines(path);
    QVERIFY2(byLines.status.ok(), qPrintable(byLines.status.message()));
    QCOMPARE(byLines.text, expected);
}

void TestWiki::readTemplateFailures_data() {
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("reason");

    QTest::addRow("missing") << false << u"見つかりません"_s;
    QTest::addRow("folder") << true << u"フォルダー"_s;
}

// In the "missing" case nothing is created, so the path simply does not exist. The message must
// name the template, the reason and the path in its display form.
void TestWiki::readTemplateFailures() {
    QFETCH(bool, folder);
    QFETCH(QString, reason);
    const QString path = QDir(newFolder()).filePath(u"template.wrt"_s);
    if (folder)
        QVERIFY(QDir().mkpath(path));
    const TextResult result = nuberan::readTemplate(path);
    QVERIFY(!result.status.ok());
    const QString message = result.status.message();
    QVERIFY2(message.contains(u"テンプレート"_s), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY2(message.contains(displayPath(path)), qPrintable(message));
}

// The template read whole and read by lines read and warn alike: plainly UTF-8, as
// UTF-8 with a note; else as code page 932, with a warning for UTF-8 or the first line
// with a byte code page 932 cannot decode, about the borders of the whole read too.
void TestWiki::templateWarnings_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("warnings"); // exact texts, "@" for the path
    QTest::addColumn<QStringList>("notes");
    // What is read; when empty, the bytes as code page 932 with the line ends made
    // CR LF (those rows hold no lone LF).
    QTest::addColumn<QString>("text");

    // Expected where the file is read as code page 932 although its bytes would pass as UTF-8: the
    // reader can't be sure, so it keeps the text and tells the user.
    const QString looksUtf8 = u"ファイル「@」は UTF-8 で保存されているようです。文字化けしている"
                              u"ときは、シフトJISで保存し直してから読み込んでください。メモ帳なら"
                              u"「名前を付けて保存」で文字コードを「ANSI」にします。"_s;
    const QStringList readAsUtf8{
        u"ファイル「@」は UTF-8 で保存されているため、UTF-8 として読み込みました。"_s};
    // Builds the expected warning for the first bad line, counted from 1. The "@" is replaced with
    // the real path in templateWarnings().
    const auto line = [](qsizetype n) {
        return QStringList{u"ファイル「@」の %1 行目に、シフトJISとして読めないバイトがあります"
                           u"（「\uFFFD」と表示されます）。"_s.arg(n)};
    };
    const QString heading = u"**基本情報\r\n|~作者|#sakusya_name#|\r\n"_s;
    QTest::addRow("clean code page 932") << QByteArray("\x82\xA0#type#\xB1\r\n\x81\x9D")
                                         << QStringList() << QStringList() << QString();
    // Pure ASCII reads the same in both encodings, so there is nothing to report.
    QTest::addRow("ASCII only") << QByteArray("*#sinario_name#\r\n") << QStringList()
                                << QStringList() << QString();
    // The byte order mark settles the encoding even where the rest is ASCII, and it doesn't appear
    // in the text.
    QTest::addRow("UTF-8 with BOM, ASCII only")
        << QByteArray("\xEF\xBB\xBF*#sinario_name#\r\n") << QStringList() << readAsUtf8
        << u"*#sinario_name#\r\n"_s;
    QTest::addRow("UTF-8 with BOM")
        << "\xEF\xBB\xBF" + heading.toUtf8() << QStringList() << readAsUtf8 << heading;
    QTest::addRow("UTF-8 without BOM")
        << heading.toUtf8() << QStringList() << readAsUtf8 << heading;
    // E3 81 82 E3 82 89 E3 81 99 E3 81 98 decodes cleanly as code page 932.
    QTest::addRow("UTF-8 kana that code page 932 decodes cleanly")
        << u"あらすじ"_s.toUtf8() << QStringList() << readAsUtf8 << u"あらすじ\r\n"_s;
    QTest::addRow("UTF-8 line ends as code page 932's")
        << u"概要\r備考\n\r\n末"_s.toUtf8() << QStringList() << readAsUtf8
        << u"概要\r\n備考\n\r\n末\r\n"_s;
    QTest::addRow("UTF-8 with a character code page 932 lacks")
        << u"**😀 #sinario_name#"_s.toUtf8() << QStringList() << readAsUtf8
        << u"**😀 #sinario_name#\r\n"_s;
    // ﾂゃあ in code page 932 is valid UTF-8 (U+0082 U+10A0): still code page 932.
    QTest::addRow("code page 932 that is valid UTF-8")
        << QByteArray("\xC2\x82\xE1\x82\xA0\r\n") << QStringList{looksUtf8} << QStringList()
        << u"ﾂゃあ\r\n"_s;
    // The bytes would also read as "é±" in UTF-8. Unlike the row before, which has a three-byte
    // sequence, this one is taken as code page 932 without any warning.
    QTest::addRow("half-width katakana that is two-byte UTF-8")
        << QByteArray("\xC3\xA9\xC2\xB1\r\n") << QStringList() << QStringList() << u"ﾃｩﾂｱ\r\n"_s;
    QTest::addRow("UTF-8, then a code page 932 line") << heading.toUtf8() + "\x82\xA0\r\n"
                                                      << line(1) << QStringList() << QString();
    QTest::addRow("undecodable byte on line 3")
        << QByteArray("a\r\nb\r\n\x85\x40\r\n") << line(3) << QStringList() << QString();
    QTest::addRow("lone CRs end lines")
        << QByteArray("a\rb\r\x82!") << line(3) << QStringList() << QString();
    QTest::addRow("lead byte at the end of the file")
        << QByteArray("a\r\n\x82") << line(2) << QStringList() << QString();
    constexpr qsizetype kRead = 256 * 1024;
    QByteArray lines;
    // Each line has 13 bytes, so 20164 whole lines and the 11 visible characters of the next fill
    // the 262143 bytes. The cut thus falls just before a CR LF.
    while (lines.size() < kRead - 1)
        lines += "|~x|#kibo#|\r\n";
    lines.truncate(kRead - 1);
    const QByteArray lead = lines + "\x82!\r\n";
    QTest::addRow("lead byte at the end of a read")
        << lead << line(1 + lines.count('\r')) << QStringList() << QString();
    const QByteArray later = lines + "\r\n" + QByteArray("|~y|\r\n").repeated(50) + "\x82!";
    QTest::addRow("in the second read")
        << later << line(later.first(later.size() - 2).count('\r') + 1) << QStringList()
        << QString();
    // A sequence split by the whole read's border and by the UTF-8 read's (64 KiB).
    const QByteArray split = QByteArray(kRead - 1, 'a') + u"霧"_s.toUtf8();
    QTest::addRow("UTF-8 across a read")
        << split << QStringList() << readAsUtf8 << QString(kRead - 1, u'a') + u"霧\r\n"_s;
    const QByteArray far = QByteArray(64 * 1024 - 2, 'a') + heading.toUtf8() + "\xFF";
    QTest::addRow("UTF-8, then one bad byte past a UTF-8 read")
        << far << line(1) << QStringList() << QString();
}

void TestWiki::templateWarnings() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, warnings);
    QFETCH(QStringList, notes);
    QFETCH(QString, text);
    const QString path = QDir(newFolder()).filePath(u"template.wrt"_s);
    QVERIFY(writeBytes(path, bytes));
    // The path is known only now, after the folder was made, so the "@" in the expected texts is
    // filled in here.
    for (QStringList* texts : {&warnings, &notes})
        for (QString& t : *texts)
            t.replace(u'@', displayPath(path));
    // Works out the expected text apart from the reader: every line end is first reduced to LF, CR
    // LF before lone CR so that none counts twice, then all are made CR LF.
    if (text.isEmpty()) {
        text = cp932::decode(bytes).replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
        text.replace(u'\n', u"\r\n"_s);
        if (!text.isEmpty() && !text.endsWith(u"\r\n"_s))
            text += u"\r\n"_s;
    }
    const TextResult whole = nuberan::readTemplate(path);
    const TextResult byLines = detail::readTemplateByLines(path);
    // Warnings and notes are compared as whole lists, so an extra one fails as well as a missing
    // one.
    for (const TextResult* read : {&whole, &byLines}) {
        QVERIFY2(read->status.ok(), qPrintable(read->status.message()));
        QCOMPARE(read->status.warnings(), warnings);
        QCOMPARE(read->status.notes(), notes);
        QCOMPARE(read->text, text);
    }
}

// The file gets one CR LF after the text, whatever the text ends with. A character code page 932
// lacks becomes a decimal reference, so nothing is lost or turned into "?".
void TestWiki::wikiFileBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::addRow("empty") << QString() << QByteArray("\r\n");
    QTest::addRow("one more line end") << u"a\r\n"_s << QByteArray("a\r\n\r\n");
    QTest::addRow("lone LF kept") << u"a\nb"_s << QByteArray("a\nb\r\n");
    QTest::addRow("code page 932") << u"あｱ◎"_s << QByteArray("\x82\xA0\xB1\x81\x9D\r\n");
    // The literal is split because "\xA5FE" would be read as a single hexadecimal escape.
    QTest::addRow("halfwidth middle dot") << u"SE･FE"_s
                                          << QByteArray("SE\xA5"
                                                        "FE\r\n");
    // 😀 is U+1F600, 128512 in decimal. Its two UTF-16 halves must give one reference, not two.
    QTest::addRow("emoji as numeric reference") << u"a😀b"_s << QByteArray("a&#128512;b\r\n");
    QTest::addRow("wave dash folded") << u"1\u301C2"_s
                                      << QByteArray("1\x81\x60"
                                                    "2\r\n");
    // The file is encoded in blocks of 64 Ki characters.
    const QString a(65535, u'a');
    // After 65535 letters the first half of the pair is the last character of the block and the
    // second half starts the next, yet one reference must come out.
    QTest::addRow("emoji across a block end")
        << a + u"😀b"_s << QByteArray(a.size(), 'a') + "&#128512;b\r\n";
    // A half without a partner is written as U+FFFD, 65533. Being last in the block, it can be
    // judged only once the "b" is seen.
    QTest::addRow("lone surrogate at a block end")
        << a + QChar(u'\xD800') + u"b"_s << QByteArray(a.size(), 'a') + "&#65533;b\r\n";
    // 200000 characters make three full blocks of 65536 and a short fourth.
    QTest::addRow("several blocks")
        << u"あ"_s.repeated(200000) << QByteArray("\x82\xA0").repeated(200000) + "\r\n";
}

void TestWiki::wikiFileBytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(nuberan::wikiFileBytes(text), bytes);
    const QString path = QDir(newFolder()).filePath(u"wiki.txt"_s);
    QVERIFY(writeWikiFile(path, text).ok());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

// wiki.txt is filled and encoded in blocks of 64 Ki characters: a pair from a value
// or from the template, or a lone surrogate, at every place around a block's end.
void TestWiki::filledFileAcrossBlocks() {
    // Four UTF-16 units: a whole pair, a letter and a lone first half. In the template an emoji
    // follows the first value, so the lone half is met by another first half and must not be
    // joined with it.
    const MemoryRecord record = recordWith({{u"gaiyo"_s, u"😀x\xD800"_s}});
    const QString path = QDir(newFolder()).filePath(u"wiki.txt"_s);
    // The value starts at offset n, so the block end at 65536 moves across the text before it,
    // each of its units and the emoji after it. At n = 65535 it splits the value's own pair. The
    // 30000 repeats add five units each and take the text over further block ends.
    for (qsizetype n = 65530; n < 65540; ++n) {
        const QString templateText =
            QString(n, u'a') + u"#gaiyo#😀\r\n"_s + u"あ#gaiyo#"_s.repeated(30000);
        const QString filled = FillTemplate(templateText, record);
        QVERIFY(writeFilledWikiFile(path, templateText, record).ok());
        QCOMPARE(readBytes(path), nuberan::wikiFileBytes(filled));
    }
}

// The one pass is written while each placeholder is checked: one refused after the
// first blocks were written (two placeholders sharing a "#") leaves the steps to
// decide, and no temporary file behind.
void TestWiki::filledFileRefusedLate() {
    const MemoryRecord record = recordWith({{u"se"_s, u"◎"_s}, {u"fe"_s, u"○"_s}});
    const QString folder = newFolder();
    const QString path = QDir(folder).filePath(u"wiki.txt"_s);
    QVERIFY(writeBytes(path, "former\r\n"));
    // Filled, the repeated part is 80000 characters, more than one block, so output has begun
    // before the placeholders sharing a "#" are reached.
    const QString templateText = u"#se#あ"_s.repeated(40000) + u"#se#fe#\r\n"_s;
    const QString filled = FillTemplate(templateText, record);
    QVERIFY(filled.endsWith(u"◎fe#\r\n"_s));
    QVERIFY(writeFilledWikiFile(path, templateText, record).ok());
    QCOMPARE(readBytes(path), nuberan::wikiFileBytes(filled));
    // Hidden entries are listed too, since a temporary file may have a name that starts with a
    // dot.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"wiki.txt"_s});
}

// A full disk met while the one pass is written: the message of the save, the
// former file kept, nothing left behind.
void TestWiki::filledFileOnFullDisk() {
    // Small enough to hold the 16 KiB former file but not 100 KiB of new text beside it.
    SmallTmpfs folder(64);
    if (!folder.mounted())
        QSKIP("needs permission to mount a small tmpfs");
    const QString path = folder.filePath(u"wiki.txt"_s);
    const QByteArray former(16 * 1024, 'o');
    QVERIFY(writeBytes(path, former));
    const Status written = writeFilledWikiFile(
        path, u"#gaiyo#\r\n"_s, recordWith({{u"gaiyo"_s, QString(100 * 1024, u'x')}}));
    QVERIFY(!written.ok());
    QVERIFY2(written.message().contains(u"空き容量"_s), qPrintable(written.message()));
    QVERIFY2(written.message().contains(displayPath(path)), qPrintable(written.message()));
    QCOMPARE(readBytes(path), former);
    QCOMPARE(folder.entries(), QStringList{u"wiki.txt"_s});
}

// The whole way through with nothing failing. File and clipboard differ on purpose: the file is
// code page 932 with one more line end, the clipboard has the Unicode text.
void TestWiki::buildSuccess() {
    const QString folder = newFolder();
    const QString wikiPath = QDir(folder).filePath(u"wiki.txt"_s);
    // ★#sinario_name# / |#sefe#| / #biko#, the last line without an end.
    QVERIFY(writeBytes(QDir(folder).filePath(u"template.wrt"_s),
                       "\x81\x9A#sinario_name#\r\n|#sefe#|\r\n#biko#"));
    // Longer than the new text, so bytes left over from the old file would show.
    QVERIFY(writeBytes(wikiPath, QByteArray(1000, 'o')));

    const MemoryRecord record = recordWith({{u"sinario_name"_s, u"あ😀\u301C"_s},
                                            {u"se"_s, u"◎"_s},
                                            {u"fe"_s, u"◎"_s},
                                            {u"biko"_s, u"ｱ"_s}});
    RecordingPlatform platform;
    const Status status = BuildWikiText(record, folder, platform);

    QVERIFY2(status.ok(), qPrintable(status.message()));
    QCOMPARE(readBytes(wikiPath), QByteArray("\x81\x9A\x82\xA0&#128512;\x81\x60\r\n"
                                             "|SE\xA5"
                                             "FE|\r\n"
                                             "\xB1\r\n\r\n"));
    // The clipboard keeps what the code page lacks and has no extra line end.
    QCOMPARE(platform.clipboard, std::optional(u"★あ😀\u301C\r\n|SE･FE|\r\nｱ\r\n"_s));
    QCOMPARE(platform.editorRequests, QStringList{wikiPath});
}

// The build reads the template, saves wiki.txt, sets the clipboard and starts the editor. Each row
// breaks one of these and states how far the build got: what was asked of the platform, what
// wiki.txt holds and where the message says the text can be found.
void TestWiki::buildFailures_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<WikiAfter>("wikiAfter");
    QTest::addColumn<bool>("clipboardAsked");
    QTest::addColumn<bool>("editorAsked");
    QTest::addColumn<QString>("named"); // file the message must name
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("kept"); // where the message says the text is, after its path

    const QString inFile = u"」に保存されています。"_s;
    const QString inBoth = u"」に保存され、クリップボードにも入っています。"_s;
    QTest::addRow("template missing")
        << Fault::missingTemplate << WikiAfter::former << false << false << u"template.wrt"_s
        << u"見つかりません"_s << QString();
    QTest::addRow("template is a folder")
        << Fault::templateIsFolder << WikiAfter::former << false << false << u"template.wrt"_s
        << u"フォルダー"_s << QString();
    // The last column is empty because the text was saved nowhere, so the message must not point
    // to a copy.
    QTest::addRow("wiki.txt not writable")
        << Fault::wikiIsFolder << WikiAfter::former << false << false << u"wiki.txt"_s
        << u"書き込めません"_s << QString();
    QTest::addRow("clipboard fails") << Fault::clipboard << WikiAfter::fresh << true << false
                                     << u"wiki.txt"_s << u"クリップボード"_s << inFile;
    // By then wiki.txt and the clipboard hold the text: the message says so.
    QTest::addRow("editor fails") << Fault::editor << WikiAfter::fresh << true << true
                                  << u"wiki.txt"_s << u"test-editor"_s << inBoth;
    QTest::addRow("editor fails without a reason")
        << Fault::silentEditor << WikiAfter::fresh << true << true << u"wiki.txt"_s
        << u"テキストエディターを起動できませんでした。"_s << inBoth;
}

void TestWiki::buildFailures() {
    QFETCH(Fault, fault);
    QFETCH(WikiAfter, wikiAfter);
    QFETCH(bool, clipboardAsked);
    QFETCH(bool, editorAsked);
    QFETCH(QString, named);
    QFETCH(QString, reason);
    QFETCH(QString, kept);

    const QString folder = newFolder();
    const QString templatePath = QDir(folder).filePath(u"template.wrt"_s);
    const QString wikiPath = QDir(folder).filePath(u"wiki.txt"_s);
    const QByteArray former("former wiki text\r\n");
    if (fault == Fault::templateIsFolder)
        QVERIFY(QDir().mkpath(templatePath));
    else if (fault != Fault::missingTemplate)
        QVERIFY(writeBytes(templatePath, "[#sinario_name#]\r\n"));
    // Root ignores permission bits, so a folder in the way is what makes wiki.txt unwritable.
    if (fault == Fault::wikiIsFolder)
        QVERIFY(QDir().mkpath(wikiPath));
    else
        QVERIFY(writeBytes(wikiPath, former));

    const MemoryRecord record = recordWith({{u"sinario_name"_s, u"新"_s}});
    RecordingPlatform platform;
    platform.clipboardFails = fault == Fault::clipboard;
    platform.editorFails = fault == Fault::editor;
    platform.editorSilent = fault == Fault::silentEditor;
    const Status status = BuildWikiText(record, folder, platform);

    QVERIFY(!status.ok());
    const QString message = status.message();
    QVERIFY2(message.startsWith(u"想定外エラー。残念。\r\n"_s), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    if (!named.isEmpty())
        QVERIFY2(message.contains(displayPath(QDir(folder).filePath(named))), qPrintable(message));
    // The message gives the absolute path in its display form, so the expected text is built the
    // same way.
    const QString wikiFull = displayPath(QFileInfo(wikiPath).absoluteFilePath());
    if (!kept.isEmpty())
        QVERIFY2(message.contains(u"テキストは「"_s + wikiFull + kept), qPrintable(message));
    // The clipboard is named as holding the text only once it does.
    QCOMPARE(message.contains(u"クリップボードにも"_s), kept.contains(u"クリップボード"_s));

    if (wikiAfter == WikiAfter::fresh)
        QCOMPARE(readBytes(wikiPath), QByteArray("[\x90V]\r\n\r\n")); // 新
    else if (fault == Fault::wikiIsFolder)
        QVERIFY(QFileInfo(wikiPath).isDir());
    else
        QCOMPARE(readBytes(wikiPath), former);
    // The clipboard is asked with the text as filled, ending in one CR LF, while wiki.txt above
    // ends in two.
    QCOMPARE(platform.clipboardRequests,
             clipboardAsked ? QStringList{u"[新]\r\n"_s} : QStringList());
    QCOMPARE(platform.editorRequests, editorAsked ? QStringList{wikiPath} : QStringList());
    // Nothing past the failed step ran.
    QCOMPARE(platform.clipboard.has_value(), clipboardAsked && fault != Fault::clipboard);
}

// The template's warnings and notes come back with the outcome, a success or any
// failure after the template was read; wiki.txt is code page 932 whatever the
// template's encoding, with a numeric reference for what it lacks.
void TestWiki::buildWarnings_data() {
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("warning"); // what the one warning says; none when empty
    QTest::addColumn<bool>("utf8Note");
    QTest::addColumn<QByteArray>("wiki"); // wiki.txt's bytes, where it is written

    const QByteArray utf8 = u"**基本情報 😀\r\n#sinario_name#\r\n"_s.toUtf8();
    // **基本情報 &#128512; / 新, and the one more CR LF.
    const QByteArray utf8Wiki("**\x8A\xEE\x96\x7B\x8F\xEE\x95\xF1 &#128512;\r\n\x90\x56\r\n\r\n");
    QTest::addRow("UTF-8 template") << utf8 << Fault::none << QString() << true << utf8Wiki;
    QTest::addRow("UTF-8 template, clipboard fails")
        << utf8 << Fault::clipboard << QString() << true << utf8Wiki;
    QTest::addRow("UTF-8 template, editor fails")
        << utf8 << Fault::editor << QString() << true << utf8Wiki;
    // The template was read before the save failed, so its note still comes back with the failure.
    // The empty last column means no bytes are compared.
    QTest::addRow("UTF-8 template, wiki.txt not writable")
        << utf8 << Fault::wikiIsFolder << QString() << true << QByteArray();
    // Read as code page 932, the five bytes are written back unchanged, which shows that the
    // doubtful reading lost nothing.
    QTest::addRow("code page 932 template that is valid UTF-8")
        << QByteArray("\xC2\x82\xE1\x82\xA0#sinario_name#\r\n") << Fault::none
        << u"UTF-8 で保存されているようです"_s << false
        << QByteArray("\xC2\x82\xE1\x82\xA0\x90\x56\r\n\r\n");
    // The bad byte turns into U+FFFD on reading, which code page 932 lacks, so it ends up in the
    // file as &#65533;. The "!" after it is kept.
    QTest::addRow("undecodable byte on line 2")
        << QByteArray("#sinario_name#\r\n\x82!\r\n") << Fault::none << u"の 2 行目"_s << false
        << QByteArray("\x90\x56\r\n&#65533;!\r\n\r\n");
    QTest::addRow("clean template") << QByteArray("#sinario_name#\r\n") << Fault::none << QString()
                                    << false << QByteArray("\x90\x56\r\n\r\n");
}

void TestWiki::buildWarnings() {
    QFETCH(QByteArray, templ);
    QFETCH(Fault, fault);
    QFETCH(QString, warning);
    QFETCH(bool, utf8Note);
    QFETCH(QByteArray, wiki);
    const QString folder = newFolder();
    const QString templatePath = QDir(folder).filePath(u"template.wrt"_s);
    const QString wikiPath = QDir(folder).filePath(u"wiki.txt"_s);
    QVERIFY(writeBytes(templatePath, templ));
    if (fault == Fault::wikiIsFolder)
        QVERIFY(QDir().mkpath(wikiPath));
    RecordingPlatform platform;
    platform.clipboardFails = fault == Fault::clipboard;
    platform.editorFails = fault == Fault::editor;
    const Status status =
        BuildWikiText(recordWith({{u"sinario_name"_s, u"新"_s}}), folder, platform);
    // Warnings and notes do not make a build fail; only the staged faults do.
    QCOMPARE(status.ok(), fault == Fault::none);
    QCOMPARE(status.warnings().size(), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty())
        QVERIFY2(status.warnings()[0].contains(warning) &&
                     status.warnings()[0].contains(displayPath(templatePath)),
                 qPrintable(status.warnings()[0]));
    QCOMPARE(status.notes(),
             utf8Note ? QStringList{u"ファイル「%1」は UTF-8 で保存されているため、UTF-8 として"
                                    u"読み込みました。"_s.arg(displayPath(templatePath))}
                      : QStringList());
    if (!wiki.isEmpty())
        QCOMPARE(readBytes(wikiPath), wiki);
}

// A fill that would grow without bound writes nothing and delivers nothing.
void TestWiki::buildRefusesGrowth() {
    const QString folder = newFolder();
    const QString wikiPath = QDir(folder).filePath(u"wiki.txt"_s);
    QVERIFY(writeBytes(QDir(folder).filePath(u"template.wrt"_s), "#image#\r\n"));
    QVERIFY(writeBytes(wikiPath, "former\r\n"));
    RecordingPlatform platform;
    const Status status = BuildWikiText(recordWith(chainedValues()), folder, platform);
    QVERIFY(!status.ok());
    QVERIFY2(status.message().startsWith(u"想定外エラー。残念。\r\n"_s),
             qPrintable(status.message()));
    QCOMPARE(readBytes(wikiPath), QByteArray("former\r\n"));
    QCOMPARE(platform.clipboardRequests, QStringList());
    QCOMPARE(platform.editorRequests, QStringList());
    // template.wrt and wiki.txt; a temporary file left over from the fill would be a third.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// wiki.txt cannot be written where it lives: a clear message, the former file
// whole, no temporary file left, and nothing delivered.
void TestWiki::buildWriteFaults_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("reason");
    QTest::addRow("program folder read-only") << true << u"書き込"_s;
    QTest::addRow("disk full") << false << u"空き容量"_s;
}

// The text has 100 KiB, too much to fit beside the former wiki.txt. In the read-only case the
// files have to be written first and the folder locked after that.
void TestWiki::buildWriteFaults() {
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);
    SmallTmpfs folder(64);
    if (!folder.mounted())
        QSKIP("needs permission to mount a small tmpfs");
    const QByteArray former(16 * 1024, 'o');
    QVERIFY(writeBytes(folder.filePath(u"template.wrt"_s), "#gaiyo#\r\n"));
    QVERIFY(writeBytes(folder.filePath(u"wiki.txt"_s), former));
    if (readOnly)
        QVERIFY(folder.makeReadOnly());
    // Taken after the set-up, so the comparison at the end finds whatever the failed build added
    // or removed.
    const QStringList entries = folder.entries();

    RecordingPlatform platform;
    const Status status = BuildWikiText(recordWith({{u"gaiyo"_s, QString(100 * 1024, u'x')}}),
                                        folder.path(), platform);
    QVERIFY(!status.ok());
    QVERIFY2(status.message().contains(reason), qPrintable(status.message()));
    QVERIFY2(status.message().contains(displayPath(folder.filePath(u"wiki.txt"_s))),
             qPrintable(status.message()));
    QCOMPARE(readBytes(folder.filePath(u"wiki.txt"_s)), former);
    QCOMPARE(folder.entries(), entries);
    QCOMPARE(platform.clipboardRequests, QStringList());
    QCOMPARE(platform.editorRequests, QStringList());
}

// Whatever the values hold, the text goes to wiki.txt in the program folder and the
// editor gets that path; no other file is made, nothing is run. (That the editor
// gets the path as one argument is editorGetsPathAsOneArgument.)
void TestWiki::valuesDoNotSteer() {
    const QString folder = newFolder();
    const QString wikiPath = QDir(folder).filePath(u"wiki.txt"_s);
    QVERIFY(writeBytes(QDir(folder).filePath(u"template.wrt"_s),
                       "#sinario_name# #download# #kanren# #image# #period_type#\r\n"));
    // A file that would appear if any of the values below were run as a command.
    const QString marker = QDir(folder).filePath(u"ran"_s);
    // Mixes a closing quote, backquotes, $( ), a path leading upwards and a line end, so that it
    // would break out of several kinds of quoting or file naming.
    const QString hostile = u"\"; touch "_s + marker + u"; `touch "_s + marker + u"` $(touch "_s +
                            marker + u") ..\\..\\evil.txt\r\nnotepad.exe "_s + marker;
    Values values;
    // Includes "path", a field the template doesn't show, because its name suggests it might
    // decide where something is written.
    for (const char* name : {"path", "sinario_name", "download_name", "download_url", "kanren",
                             "image", "period_type"})
        values.append({QString::fromLatin1(name), hostile});
    RecordingPlatform platform;
    const Status status = BuildWikiText(recordWith(values), folder, platform);
    QVERIFY2(status.ok(), qPrintable(status.message()));
    QCOMPARE(platform.editorRequests, QStringList{wikiPath});
    // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{u"template.wrt"_s, u"wiki.txt"_s}));
    // Proves the values did reach the file, without which the other checks would say little.
    QVERIFY(readBytes(wikiPath).contains("touch"));

    QVERIFY(!QFileInfo::exists(marker));
}

// Runs without a display, which is enough because the clipboard and the editor are
// RecordingPlatform's. The moc file has to be included below since the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWiki)
#include "tst_wiki.moc"
