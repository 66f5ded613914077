/*
 * Tests the desktop entry that starts the program at login by writing real files at the path
 * AutostartEntry reports and reading them back. It covers a write that fails, the default file
 * name, the fallback to a file under an older name, and the TryExec line. The tests share one
 * autostart folder, and the first one expects to find nothing but its own file there, so a test
 * that writes entries must also remove them.
 */
#include "platform/AutostartEntry.h"
#include "platform/DesktopIdentity.h"
#include "support/FullDisk.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// A file that can't be opened reads as empty, the same as an empty file, so a caller has to check
// for content before it compares two results.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(AutostartEntryTest, AWriteCutShortIsAnErrorAndKeepsTheOldEntry)
{
    const AutostartEntry entry(QStringLiteral("cut-short-test.desktop"));
    ASSERT_EQ(entry.Install(QStringLiteral("Old"), QStringLiteral("/usr/bin/old")), 0);
    const QByteArray before = readAll(entry.FilePath());
    // Proves that the entry was really read: two failed reads would both be empty and pass the
    // comparison below.
    ASSERT_TRUE(before.contains("Name=Old\n"));

    // The entry is a few hundred bytes: all of it waits in the write buffer
    // until the commit, where the full disk refuses it.
    int result = 0;
    {
        // Lives only in this block, so the disk is no longer full when the checks run and the
        // second Install has to succeed.
        const FullDisk disk(16);
        result = entry.Install(QStringLiteral("New"), QStringLiteral("/usr/bin/new"));
    }
    EXPECT_NE(result, 0);
    EXPECT_EQ(readAll(entry.FilePath()), before);
    // Hidden files are listed too, so a temporary file left behind by the failed write would show
    // up even with a dot in front of its name.
    EXPECT_EQ(QDir(QFileInfo(entry.FilePath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("cut-short-test.desktop")});

    EXPECT_EQ(entry.Install(QStringLiteral("New"), QStringLiteral("/usr/bin/new")), 0);
    EXPECT_TRUE(readAll(entry.FilePath()).contains("Name=New\n"));
    EXPECT_EQ(entry.Remove(), 0);
}

namespace {

// Writes an entry by hand, without Install, to set up files under either name and with keys of the
// test's choice. The extra text follows the Exec line, so it belongs to the same group. A failed
// ASSERT here leaves only this helper; the test that called it goes on.
void WriteEntry(const QString &path, const QByteArray &extra)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Desktop Entry]\nType=Application\nExec=tbDuzuzaririr\n" + extra);
}

}  // namespace

TEST(AutostartEntryTest, TheEntryIsNamedAfterTheDesktopFileId)
{
    EXPECT_EQ(AutostartEntry::DefaultFileName(), DesktopIdentity::FileId() + QStringLiteral(".desktop"));
    // Spelled out, because the comparison above would still hold if the id itself changed.
    EXPECT_EQ(DesktopIdentity::FileId(), QStringLiteral("org.example.tarrowby.Zizazoduvud"));
    EXPECT_EQ(QFileInfo(AutostartEntry().FilePath()).fileName(), AutostartEntry::DefaultFileName());
}

TEST(AutostartEntryTest, AnEntryUnderTheOlderNameIsStillReadAndGivesWayToTheNewOne)
{
    const AutostartEntry entry;
    const QString older = QFileInfo(entry.FilePath()).absolutePath() + QStringLiteral("/tbDuzuzaririr.desktop");
    const struct {
        const char *name;
        // Null and empty differ here: "" still writes a file, with just the lines WriteEntry puts
        // into each entry, while QByteArray() writes none.
        QByteArray olderText;  // null: no file under the older name
        QByteArray currentText;  // null: no file under the current name
        bool exists;
        bool enabled;
    } cases[] = {
        {"older only, on", "", QByteArray(), true, true},
        {"older only, off", "Hidden=true\n", QByteArray(), true, false},
        {"current only, on", QByteArray(), "", true, true},
        {"both: the current one counts", "", "X-GNOME-Autostart-enabled=false\n", true, false},
        {"neither", QByteArray(), QByteArray(), false, false},
    };
    for (const auto &c : cases) {
        // Both names are cleared first, or a file from the case before would count in this one.
        // Removing a file that isn't there does no harm.
        QFile::remove(older);
        QFile::remove(entry.FilePath());
        if (!c.olderText.isNull())
            WriteEntry(older, c.olderText);
        if (!c.currentText.isNull())
            WriteEntry(entry.FilePath(), c.currentText);
        EXPECT_EQ(entry.Exists(), c.exists) << c.name;
        EXPECT_EQ(entry.Enabled(), c.enabled) << c.name;
        // The current name wins over the older one, and with neither file the path is empty. In
        // the case with both, the older file is on and the current one off, so Enabled shows which
        // of them was read.
        EXPECT_EQ(entry.ExistingFilePath(), !c.currentText.isNull() ? entry.FilePath()
                                            : !c.olderText.isNull() ? older
                                                                    : QString())
            << c.name;
    }

    // Writing it moves it to the current name: no second start at login.
    QFile::remove(entry.FilePath());
    WriteEntry(older, "");
    ASSERT_EQ(entry.Install(QStringLiteral("Tarrowby Zizazoduvud"), QStringLiteral("/usr/bin/tbDuzuzaririr")), 0);
    EXPECT_TRUE(QFile::exists(entry.FilePath()));
    EXPECT_FALSE(QFile::exists(older));

    // Removing it takes it away under every name.
    WriteEntry(older, "");
    // Both files exist at this point, the current one from Install and the older one just written,
    // so a Remove that stopped after the first would be caught below.
    EXPECT_EQ(entry.Remove(), 0);
    EXPECT_FALSE(QFile::exists(entry.FilePath()));
    EXPECT_FALSE(QFile::exists(older));
    EXPECT_FALSE(entry.Exists());
}

// Where the program is not (uninstalled, moved), the session skips the entry:
// TryExec names the program as Exec starts it, in the format's own escapes.
TEST(AutostartEntryTest, TheEntryIsSkippedOnceItsProgramIsGone)
{
    const AutostartEntry entry(QStringLiteral("try-exec-test.desktop"));
    // A space stays as it is, without quotes, while a backslash is doubled: the last path holds
    // one backslash and its line in the file two.
    const struct {
        const char *path;
        const char *tryExec;
    } cases[] = {
        {"/usr/bin/tbDuzuzaririr", "TryExec=/usr/bin/tbDuzuzaririr\n"},
        {"/opt/my apps/tb", "TryExec=/opt/my apps/tb\n"},
        {"/opt/odd\\dir/tb", "TryExec=/opt/odd\\\\dir/tb\n"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(entry.Install(QStringLiteral("Test"), QString::fromUtf8(c.path)), 0) << c.path;
        const QByteArray text = readAll(entry.FilePath());
        EXPECT_TRUE(text.contains(QByteArray("\n") + c.tryExec)) << text.toStdString();
        // The quote in the second pattern keeps it from matching inside the TryExec line, whose
        // path has no quotes. If the Exec line were missing, the search would give -1 and the
        // check would fail as well.
        EXPECT_LT(text.indexOf("TryExec="), text.indexOf("Exec=\""));
    }
    // Runs only where the tool is installed. Each Install above replaced the same file, so the
    // tool sees the last entry, the one with the backslash.
    if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {entry.FilePath()});
        ASSERT_TRUE(validate.waitForFinished(30000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
        // Output counts as a failure even when the exit code is 0.
        EXPECT_TRUE(validate.readAllStandardOutput().trimmed().isEmpty());
    }
    EXPECT_EQ(entry.Remove(), 0);
}
