// The install as a desktop sees it: the build installed into a temporary
// prefix (through DESTDIR) and checked with the freedesktop.org tools made for
// each file.
#include "core/app/BuildSettings.h"
#include "packaging/ToolRun.h"
#include "platform/AutostartEntry.h"
#include "platform/DesktopIdentity.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

QString ReadText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class InstallTest : public ::testing::Test {
protected:
    // One install for all cases: it copies the whole program.
    static void SetUpTestSuite()
    {
        s_root = TestEnvironment::NewFolder(QStringLiteral("destdir"));
        s_install = Install(QStringLiteral("/opt/tarrowby"), s_root);
        s_prefix = s_root + QStringLiteral("/opt/tarrowby");
        // Taken before any case builds the databases in the tree itself.
        s_mimeFolder = QDir(Share(QStringLiteral("mime"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    // `cmake --install` of the build into the prefix, through DESTDIR when one
    // is given (as a package is made) or else straight into it.
    // A stripped install is the one a package is made from.
    static ToolRun Install(const QString &prefix, const QString &destdir = QString(), bool strip = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DESTDIR"));
        if (!destdir.isEmpty())
            environment.insert(QStringLiteral("DESTDIR"), destdir);
        QStringList arguments { QStringLiteral("--install"), QStringLiteral(TB_BUILD_DIR),
            QStringLiteral("--prefix"), prefix };
        if (strip)
            arguments.append(QStringLiteral("--strip"));
        return RunTool(QStringLiteral(TB_CMAKE_COMMAND), arguments, environment);
    }

    static QString Share(const QString &path) { return s_prefix + QStringLiteral("/share/") + path; }
    static QString AppId() { return DesktopIdentity::FileId(); }
    static QString DesktopFile() { return Share(QStringLiteral("applications/") + AppId() + QStringLiteral(".desktop")); }

    // The desktop's view of the prefix alone: its data folders, no desktop
    // environment to ask, an empty user folder.
    static QProcessEnvironment DesktopEnvironment(const QString &share = Share(QString()))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                 "KDE_SESSION_VERSION", "XDG_CONFIG_DIRS"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), share);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), TestEnvironment::NewFolder(QStringLiteral("data-home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), TestEnvironment::NewFolder(QStringLiteral("config-home")));
        return environment;
    }

    // A data folder that holds the system's index of the hicolor theme (the
    // theme's own package installs it) and no icon: an icon can only be found
    // in the prefix. Empty when the system has no index to copy.
    static QString ThemeIndexFolder()
    {
        const QString folder = TestEnvironment::NewFolder(QStringLiteral("theme-index"));
        QDir().mkpath(folder + QStringLiteral("/icons/hicolor"));
        if (!QFile::copy(QStringLiteral("/usr/share/icons/hicolor/index.theme"),
                folder + QStringLiteral("/icons/hicolor/index.theme")))
            return QString();
        return folder;
    }

    void SetUp() override { ASSERT_EQ(s_install.exitCode, 0) << s_install.output.toStdString(); }

    static QString s_root;
    static QString s_prefix;
    static ToolRun s_install;
    static QStringList s_mimeFolder;
};

QString InstallTest::s_root;
QString InstallTest::s_prefix;
ToolRun InstallTest::s_install;
QStringList InstallTest::s_mimeFolder;

// What a desktop with only that data folder makes of a report file: its type
// and the program that opens it.
void ExpectReportFilesOpenWithTheProgram(const QProcessEnvironment &desktop)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("reports"));
    // A report is JSON: the declared type, a kind of JSON, must win over it
    // by the file's name.
    const QString report = folder + QStringLiteral("/Hours per week.zadaru_report");
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"Connection\":{\"Type\":\"SQLite\"}}\n");
    file.close();
    const ToolRun type = RunTool(
        QStringLiteral("xdg-mime"), { QStringLiteral("query"), QStringLiteral("filetype"), report }, desktop);
    EXPECT_EQ(type.exitCode, 0) << type.output.toStdString();
    EXPECT_EQ(type.output.trimmed().toStdString(), TB_REPORT_MIME_TYPE);

    const ToolRun handler = RunTool(QStringLiteral("xdg-mime"),
        { QStringLiteral("query"), QStringLiteral("default"), QStringLiteral(TB_REPORT_MIME_TYPE) }, desktop);
    EXPECT_EQ(handler.exitCode, 0) << handler.output.toStdString();
    EXPECT_EQ(handler.output.trimmed().toStdString(),
        (DesktopIdentity::FileId() + QStringLiteral(".desktop")).toStdString());
}

TEST_F(InstallTest, EverythingLandsUnderTheDestdirAndPrefix)
{
    const QFileInfo executable(s_prefix + QStringLiteral("/bin/tbDuzuzaririr"));
    EXPECT_TRUE(executable.isFile());
    EXPECT_TRUE(executable.isExecutable());
    const QStringList files = {
        QStringLiteral("applications/") + AppId() + QStringLiteral(".desktop"),
        QStringLiteral("metainfo/") + AppId() + QStringLiteral(".metainfo.xml"),
        QStringLiteral("mime/packages/") + AppId() + QStringLiteral(".xml"),
        QStringLiteral("icons/hicolor/scalable/apps/") + AppId() + QStringLiteral(".svg"),
        QStringLiteral("doc/tbduzuzaririr/copyright"),
        QStringLiteral("doc/tbduzuzaririr/changelog.gz"),
    };
    for (const QString &file : files)
        EXPECT_TRUE(QFileInfo(Share(file)).isFile()) << file.toStdString();
    EXPECT_TRUE(QFileInfo(Share(QStringLiteral("tbDuzuzaririr/Bundles"))).isDir());
    // Nothing outside the prefix.
    EXPECT_EQ(QDir(s_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("opt")});
    // Installed for a package, no MIME database built from the type's file
    // comes along: it would clash with the system's own.
    EXPECT_EQ(s_mimeFolder.join(QLatin1Char(' ')).toStdString(), "packages");
}

TEST_F(InstallTest, AStrippedInstallKeepsNeitherSymbolsNorCompilerNotes)
{
    const QString root = TestEnvironment::NewFolder(QStringLiteral("stripped"));
    const ToolRun install = Install(QStringLiteral("/usr"), root, true);
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
    const QString program = root + QStringLiteral("/usr/bin/tbDuzuzaririr");
    const ToolRun sections
        = RunTool(QStringLiteral("readelf"), { QStringLiteral("-S"), QStringLiteral("-W"), program });
    ASSERT_EQ(sections.exitCode, 0) << sections.output.toStdString();
    EXPECT_TRUE(sections.output.contains(QStringLiteral(" .text "))) << sections.output.toStdString();
    for (const QString &section : { QStringLiteral(" .symtab "), QStringLiteral(" .comment ") })
        EXPECT_FALSE(sections.output.contains(section)) << section.toStdString();
}

TEST_F(InstallTest, TheManualPageRendersWithoutWarnings)
{
    const QString page = s_prefix + QStringLiteral("/share/man/man1/tbDuzuzaririr.1.gz");
    ASSERT_TRUE(QFileInfo(page).isFile()) << page.toStdString();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const ToolRun man = RunTool(
        QStringLiteral("man"), { QStringLiteral("--warnings"), QStringLiteral("-l"), page }, environment);
    EXPECT_EQ(man.exitCode, 0) << man.output.toStdString();
    EXPECT_FALSE(man.output.contains(QStringLiteral("warning"))) << man.output.toStdString();
    // Filled in from the build: no placeholder is left.
    EXPECT_FALSE(man.output.contains(QLatin1Char('@'))) << man.output.toStdString();
    EXPECT_TRUE(man.output.contains(QStringLiteral("tbDuzuzaririr ") + BuildSettings::ShortVersion()))
        << man.output.toStdString();
    EXPECT_TRUE(man.output.contains(QStringLiteral("prefix/share/tbDuzuzaririr/Bundles")))
        << man.output.toStdString();
}

TEST_F(InstallTest, TheDesktopEntryValidatesAndNamesTheProgramItsTypeAndItsWindows)
{
    const ToolRun validate = RunTool(QStringLiteral("desktop-file-validate"), {DesktopFile()});
    EXPECT_EQ(validate.exitCode, 0) << validate.output.toStdString();
    EXPECT_EQ(validate.output, QString()) << validate.output.toStdString();

    const QString text = ReadText(DesktopFile());
    const struct {
        const char *line;
    } lines[] = {
        {"Type=Application"},
        {"Name=Tarrowby Zizazoduvud"},
        {"Exec=tbDuzuzaririr %F"},
        {"MimeType=" TB_REPORT_MIME_TYPE ";"},
        {"StartupWMClass=tbDuzuzaririr"},
        {"Categories=Office;ProjectManagement;"},
    };
    for (const auto &line : lines)
        EXPECT_TRUE(text.contains(QLatin1Char('\n') + QString::fromUtf8(line.line) + QLatin1Char('\n')))
            << line.line << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=") + AppId() + QLatin1Char('\n'))) << text.toStdString();
    // The launch-at-login entry carries the same id.
    EXPECT_EQ(QFileInfo(DesktopFile()).fileName(), QFileInfo(AutostartEntry().FilePath()).fileName());
}

TEST_F(InstallTest, TheAppStreamFileValidatesAndDescribesThisVersion)
{
    const QString metainfo = Share(QStringLiteral("metainfo/") + AppId() + QStringLiteral(".metainfo.xml"));
    const ToolRun validate = RunTool(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                                 QStringLiteral("--no-color"), metainfo});
    EXPECT_EQ(validate.exitCode, 0) << validate.output.toStdString();
    const QString text = ReadText(metainfo);
    EXPECT_TRUE(text.contains(QStringLiteral("<launchable type=\"desktop-id\">") + AppId()
                              + QStringLiteral(".desktop</launchable>")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<release version=\"") + BuildSettings::ShortVersion() + QLatin1Char('"')))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<id>") + AppId() + QStringLiteral("</id>")));
}

TEST_F(InstallTest, AReportFileIsOfTheDeclaredTypeAndOpensWithTheProgram)
{
    const ToolRun mime = RunTool(QStringLiteral("update-mime-database"), {Share(QStringLiteral("mime"))});
    ASSERT_EQ(mime.exitCode, 0) << mime.output.toStdString();
    const ToolRun applications = RunTool(QStringLiteral("update-desktop-database"), {Share(QStringLiteral("applications"))});
    ASSERT_EQ(applications.exitCode, 0) << applications.output.toStdString();

    ExpectReportFilesOpenWithTheProgram(DesktopEnvironment());

    // The database says what the type is.
    const QString declared = ReadText(Share(QStringLiteral("mime/")) + QStringLiteral(TB_REPORT_MIME_TYPE) + QStringLiteral(".xml"));
    EXPECT_TRUE(declared.contains(QStringLiteral("<sub-class-of type=\"application/json\"/>"))) << declared.toStdString();
    EXPECT_TRUE(declared.contains(QStringLiteral("<glob pattern=\"*.zadaru_report\"/>"))) << declared.toStdString();
}

TEST_F(InstallTest, InstalledStraightIntoAPrefixAReportFileOpensWithTheProgramAtOnce)
{
    // As `sudo cmake --install build` puts it under /usr/local: no package
    // installer comes after it to build the MIME database.
    const QString prefix
        = TestEnvironment::NewFolder(QStringLiteral("system")) + QStringLiteral("/usr/local");
    const ToolRun install = Install(prefix);
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
    ExpectReportFilesOpenWithTheProgram(DesktopEnvironment(prefix + QStringLiteral("/share")));
}

TEST_F(InstallTest, AReportWithoutItsExtensionIsKnownByItsContent)
{
    const ToolRun mime = RunTool(QStringLiteral("update-mime-database"), { Share(QStringLiteral("mime")) });
    ASSERT_EQ(mime.exitCode, 0) << mime.output.toStdString();
    QFile oldest(
        TestEnvironment::SourceFolder() + QStringLiteral("/reports/definition/fixtures/report-v1.json"));
    ASSERT_TRUE(oldest.open(QIODevice::ReadOnly)) << oldest.fileName().toStdString();
    const struct {
        const char *name;
        QByteArray content;
        bool report;
    } files[] = {
        // As Save As and Save write it.
        { "compact",
            R"({"FileVersion":2,"ZadaruVersion":"2.0.9","Name":"Hours per week.zadaru_report","SQL":""})",
            true },
        { "indented", "{\n  \"FileVersion\": 2,\n  \"ZadaruVersion\": \"2.0.9\",\n  \"Name\": \"\"\n}\n",
            true },
        { "oldest version", oldest.readAll(), true },
        { "other JSON", R"({"Connection": {"db": ""}, "Version": "2.0.9"})", false },
    };
    const QProcessEnvironment desktop = DesktopEnvironment();
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("attachments"));
    for (const auto &entry : files) {
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(entry.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(entry.content);
        file.close();
        const ToolRun type = RunTool(QStringLiteral("xdg-mime"),
            { QStringLiteral("query"), QStringLiteral("filetype"), path }, desktop);
        EXPECT_EQ(type.exitCode, 0) << entry.name << ": " << type.output.toStdString();
        EXPECT_EQ(type.output.trimmed() == QStringLiteral(TB_REPORT_MIME_TYPE), entry.report)
            << entry.name << ": " << type.output.toStdString();
    }
}

TEST_F(InstallTest, TheInstalledProgramsWindowsCarryItsIcon)
{
    const QString index = ThemeIndexFolder();
    ASSERT_FALSE(index.isEmpty());
    QProcessEnvironment environment = TestEnvironment::ProgramEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), Share(QString()) + QLatin1Char(':') + index);
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("reports"));
    // Named uniquely: other tests' programs show their windows on the same
    // display.
    const QString name = QFileInfo(folder).fileName() + QStringLiteral(".zadaru_report");
    QFile file(folder + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"Connection\": {\"db\": \"\"}}\n");
    file.close();

    // A Reports window, which sets no icon of its own, as the menu entry
    // opens a report.
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setStandardOutputFile(folder + QStringLiteral("/program.log"));
    program.setStandardErrorFile(folder + QStringLiteral("/program.log"), QIODevice::Append);
    program.start(s_prefix + QStringLiteral("/bin/tbDuzuzaririr"), { file.fileName() });
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString window = TestEnvironment::WaitForWindow(QStringLiteral(" - ") + name);
    const QString icon = window.isEmpty()
        ? QString()
        : TestEnvironment::WindowProperty(window, QStringLiteral("_NET_WM_ICON"));
    program.kill();
    program.waitForFinished(10000);
    ASSERT_FALSE(window.isEmpty()) << ReadText(folder + QStringLiteral("/program.log")).toStdString();
    // The theme's picture, in the sizes Qt picks for the task bar and the
    // window switcher.
    EXPECT_TRUE(icon.startsWith(QStringLiteral("_NET_WM_ICON(CARDINAL) = \tIcon (")))
        << icon.left(200).toStdString();
}

TEST_F(InstallTest, TheIconIsInTheHicolorThemeAtEverySize)
{
    const int sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
    for (const int size : sizes) {
        const QString path = Share(QStringLiteral("icons/hicolor/%1x%1/apps/").arg(size)) + AppId() + QStringLiteral(".png");
        QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_EQ(image.size(), QSize(size, size)) << size;
        // Drawn: a clear corner, the light camera body on the dark tile in the middle.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
        const QRgb centre = image.pixel(size / 2, size / 2);
        EXPECT_EQ(qAlpha(centre), 255) << size;
        const QRgb body = image.pixel(size / 2, size * 3 / 10);
        EXPECT_GT(qGray(body), 200) << size;
    }
    // The theme lookup a desktop does by the entry's Icon= name. The theme's
    // index comes from the system (the hicolor theme's own package), in a
    // folder of its own, so the icon can only be found in the prefix.
    const QString index = ThemeIndexFolder();
    ASSERT_FALSE(index.isEmpty());
    const QStringList paths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    QIcon::setThemeSearchPaths({ Share(QStringLiteral("icons")), index + QStringLiteral("/icons") });
    QIcon::setThemeName(QStringLiteral("hicolor"));
    // Asked before the theme is put back: an icon looks itself up again then.
    const QIcon icon = QIcon::fromTheme(AppId());
    const bool found = !icon.isNull();
    const QList<QSize> available = icon.availableSizes();
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(theme);
    EXPECT_TRUE(found);
    EXPECT_TRUE(available.contains(QSize(48, 48))) << available.size();
}

}  // namespace
