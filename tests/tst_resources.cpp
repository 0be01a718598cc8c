// Windows only: the resources of the built programs read back as Windows reads them, the
// version Explorer shows in a file's properties and the manifest the loader applies, both
// against the project's version.

#include <QFileInfo>
#include <QList>
#include <QTest>
#include <QVersionNumber>
#include <QXmlStreamReader>
#include <QtEndian>
#include <cstring>
#include <optional>
#include <utility>
#include <windows.h>

using namespace Qt::StringLiterals;

namespace {

struct Program {
    QString path;
    QString fileName;
    QString description;
};

const QList<Program>& programs() {
    static const QList<Program> list{
        {QStringLiteral(NUBERAN_WRITER), u"nuberan-writer"_s, u"ぬべらんライター"_s},
        {QStringLiteral(NUBERAN_CLI), u"nuberan-cli"_s, u"ぬべらんライター（コマンドライン版）"_s},
    };
    return list;
}

// The version resource of `path`, as GetFileVersionInfo gives it to Explorer.
QByteArray versionInfo(const QString& path) {
    const auto* name = reinterpret_cast<const wchar_t*>(path.utf16());
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(name, &ignored);
    QByteArray data(static_cast<qsizetype>(size), '\0');
    if (size == 0 || !GetFileVersionInfoW(name, 0, size, data.data()))
        return {};
    return data;
}

// The value at `query` in `info` and its length: in bytes for the numbers, in UTF-16 units
// (the closing zero included) for a text.
std::pair<const void*, UINT> queryValue(const QByteArray& info, const QString& query) {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.constData(), reinterpret_cast<const wchar_t*>(query.utf16()), &value,
                        &length))
        return {nullptr, 0};
    return {value, length};
}

QByteArray queryBytes(const QByteArray& info, const QString& query) {
    const auto [value, length] = queryValue(info, query);
    return QByteArray(static_cast<const char*>(value), static_cast<qsizetype>(length));
}

// A text, which must end with its zero where its length says.
std::optional<QString> queryText(const QByteArray& info, const QString& query) {
    const auto [value, length] = queryValue(info, query);
    const auto* text = static_cast<const wchar_t*>(value);
    if (!text || length == 0 || text[length - 1] != L'\0')
        return std::nullopt;
    return QString::fromWCharArray(text, static_cast<qsizetype>(length - 1));
}

// The manifest an executable carries for the loader: resource 1 of RT_MANIFEST.
QByteArray manifest(const QString& path) {
    HMODULE module = LoadLibraryExW(reinterpret_cast<const wchar_t*>(path.utf16()), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return {};
    QByteArray text;
    if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
        if (HGLOBAL loaded = LoadResource(module, found)) {
            text = QByteArray(static_cast<const char*>(LockResource(loaded)),
                              static_cast<qsizetype>(SizeofResource(module, found)));
        }
    }
    FreeLibrary(module);
    return text;
}

// What the manifest says, element by element, with its namespaces left out.
struct ManifestFacts {
    QString identityName;
    QString identityVersion;
    QStringList supportedOs;
    QString executionLevel;
    QString dpiAware;
    QString dpiAwareness;
    QStringList dependencies; // name and version of each dependent assembly
};

ManifestFacts readManifest(const QByteArray& xml, QString* error) {
    ManifestFacts facts;
    QXmlStreamReader reader(xml);
    QStringList path;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement()) {
            path.removeLast();
            continue;
        }
        if (!reader.isStartElement())
            continue;
        path.append(reader.name().toString());
        const QString where = path.join(u'/');
        const QXmlStreamAttributes attributes = reader.attributes();
        if (where == u"assembly/assemblyIdentity") {
            facts.identityName = attributes.value(u"name"_s).toString();
            facts.identityVersion = attributes.value(u"version"_s).toString();
        } else if (where == u"assembly/compatibility/application/supportedOS") {
            facts.supportedOs.append(attributes.value(u"Id"_s).toString());
        } else if (where.endsWith(u"requestedPrivileges/requestedExecutionLevel")) {
            facts.executionLevel = attributes.value(u"level"_s).toString();
        } else if (where == u"assembly/application/windowsSettings/dpiAware") {
            facts.dpiAware = reader.readElementText();
            path.removeLast();
        } else if (where == u"assembly/application/windowsSettings/dpiAwareness") {
            facts.dpiAwareness = reader.readElementText();
            path.removeLast();
        } else if (where == u"assembly/dependency/dependentAssembly/assemblyIdentity") {
            facts.dependencies.append(attributes.value(u"name"_s).toString() + u' ' +
                                      attributes.value(u"version"_s).toString());
        }
    }
    if (reader.hasError())
        *error = reader.errorString();
    return facts;
}

} // namespace

class TestResources : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void versionStrings_data();
    void versionStrings();
    void versionNumbers_data();
    void versionNumbers();
    void applicationManifest_data();
    void applicationManifest();
    void windowIcon();
};

// Each text Explorer shows, in the Japanese block that the translation table names.
void TestResources::versionStrings_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QString version = QStringLiteral(NUBERAN_VERSION);
    for (const Program& program : programs()) {
        const auto row = [&](const char* name, const QString& expected) {
            QTest::addRow("%s %s", qPrintable(program.fileName), name)
                << program.path << QString::fromLatin1(name) << expected;
        };
        row("FileDescription", program.description);
        row("FileVersion", version);
        row("ProductName", u"ぬべらんライター"_s);
        row("ProductVersion", version);
        row("LegalCopyright", u"Copyright © 2026 ぬべらんライター開発者"_s);
        row("OriginalFilename", program.fileName + u".exe"_s);
        row("InternalName", program.fileName);
    }
}

void TestResources::versionStrings() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QByteArray info = versionInfo(path);
    QVERIFY2(!info.isEmpty(), qPrintable(path));
    // One block: Japanese (0x0411) in UTF-16 (code page 1200).
    const QByteArray translation = queryBytes(info, u"\\VarFileInfo\\Translation"_s);
    QCOMPARE(translation.size(), 4);
    QCOMPARE(qFromLittleEndian<quint16>(translation.constData()), quint16(0x0411));
    QCOMPARE(qFromLittleEndian<quint16>(translation.constData() + 2), quint16(1200));
    const std::optional<QString> text = queryText(info, u"\\StringFileInfo\\041104B0\\"_s + name);
    QVERIFY2(text, qPrintable(name));
    QCOMPARE(*text, expected);
}

// The numbers that Windows compares (an installer, the compatibility database) and Explorer
// shows as the file version.
void TestResources::versionNumbers_data() {
    QTest::addColumn<QString>("path");
    for (const Program& program : programs())
        QTest::addRow("%s", qPrintable(program.fileName)) << program.path;
}

void TestResources::versionNumbers() {
    QFETCH(QString, path);
    const QByteArray info = versionInfo(path);
    const QByteArray fixed = queryBytes(info, u"\\"_s);
    QCOMPARE(fixed.size(), qsizetype(sizeof(VS_FIXEDFILEINFO)));
    VS_FIXEDFILEINFO numbers;
    std::memcpy(&numbers, fixed.constData(), sizeof numbers);
    QCOMPARE(numbers.dwSignature, DWORD(0xFEEF04BD));
    const QVersionNumber version = QVersionNumber::fromString(QStringLiteral(NUBERAN_VERSION));
    const auto part = [&](int index) { return DWORD(version.segmentAt(index)); };
    const DWORD high = part(0) << 16 | part(1);
    const DWORD low = part(2) << 16 | part(3);
    QCOMPARE(numbers.dwFileVersionMS, high);
    QCOMPARE(numbers.dwFileVersionLS, low);
    QCOMPARE(numbers.dwProductVersionMS, high);
    QCOMPARE(numbers.dwProductVersionLS, low);
    QCOMPARE(numbers.dwFileType, DWORD(VFT_APP));
}

void TestResources::applicationManifest_data() {
    versionNumbers_data();
}

// Windows 10 and 11, the user's own rights, the DPI awareness Qt sets itself, and the common
// controls of version 6.
void TestResources::applicationManifest() {
    QFETCH(QString, path);
    const QByteArray xml = manifest(path);
    QVERIFY2(!xml.isEmpty(), qPrintable(path));
    QString error;
    const ManifestFacts facts = readManifest(xml, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString fileName = QFileInfo(path).completeBaseName();
    QCOMPARE(facts.identityName, u"nuberan-writer."_s + fileName);
    QVersionNumber version = QVersionNumber::fromString(QStringLiteral(NUBERAN_VERSION));
    QCOMPARE(facts.identityVersion, u"%1.%2.%3.%4"_s.arg(version.segmentAt(0))
                                        .arg(version.segmentAt(1))
                                        .arg(version.segmentAt(2))
                                        .arg(version.segmentAt(3)));
    QCOMPARE(facts.supportedOs, QStringList{u"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"_s});
    QCOMPARE(facts.executionLevel, u"asInvoker"_s);
    // Left to Qt, which would take an awareness set before it for a refusal.
    QCOMPARE(facts.dpiAware, QString());
    QCOMPARE(facts.dpiAwareness, QString());
    QCOMPARE(facts.dependencies, QStringList{u"Microsoft.Windows.Common-Controls 6.0.0.0"_s});
}

// The icon Qt gives the window's class, which Explorer also shows for the file.
void TestResources::windowIcon() {
    HMODULE module =
        LoadLibraryExW(reinterpret_cast<const wchar_t*>(programs().front().path.utf16()), nullptr,
                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    QVERIFY(module);
    const bool found = FindResourceW(module, L"IDI_ICON1", RT_GROUP_ICON) != nullptr;
    FreeLibrary(module);
    QVERIFY(found);
}

QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
