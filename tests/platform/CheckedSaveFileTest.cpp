#include "platform/CheckedSaveFile.h"
#include "support/FullDisk.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

struct FullDiskCase {
    const char *name;
    bool buffered;
    int pieces;     // written in this many pieces
    int pieceSize;  // of this many bytes each
};

class CheckedSaveFileFullDiskTest : public ::testing::TestWithParam<FullDiskCase> {};

}  // namespace

// Small files wait whole in the write buffer until the commit, large ones
// meet the full disk on the way; either way the old file stays, no
// temporary file is left beside it, and the failure is told.
TEST_P(CheckedSaveFileFullDiskTest, AFullDiskKeepsTheOldFileAndSaysWhy)
{
    const FullDiskCase c = GetParam();
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("checked"));
    const QString path = folder + QStringLiteral("/report.json");
    const QByteArray old(100, 'o');
    writeFile(path, old);

    bool committed = true;
    QString error;
    {
        const FullDisk disk(64);
        CheckedSaveFile file(path);
        ASSERT_TRUE(file.Open(c.buffered));
        for (int i = 0; i < c.pieces; ++i)
            file.Device()->write(QByteArray(c.pieceSize, 'n'));
        committed = file.Commit();
        error = file.ErrorString();
    }
    EXPECT_FALSE(committed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.json")});
}

INSTANTIATE_TEST_SUITE_P(Sizes, CheckedSaveFileFullDiskTest,
                         ::testing::Values(FullDiskCase{"BufferedSmall", true, 10, 100},
                                           FullDiskCase{"BufferedManyPieces", true, 2000, 100},
                                           FullDiskCase{"BufferedOneLarge", true, 1, 100000},
                                           FullDiskCase{"UnbufferedSmall", false, 1, 1000},
                                           FullDiskCase{"UnbufferedLarge", false, 1, 100000}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CheckedSaveFileTest, WriteWholeReplacesTheFileOrKeepsItAndSaysWhy)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("whole"));
    const QString path = folder + QStringLiteral("/prefs.json");
    ASSERT_TRUE(CheckedSaveFile::WriteWhole(path, "first"));
    EXPECT_EQ(readAll(path), QByteArray("first"));

    QString error;
    {
        const FullDisk disk(3);
        EXPECT_FALSE(CheckedSaveFile::WriteWhole(path, "second, longer", &error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("first"));

    EXPECT_TRUE(CheckedSaveFile::WriteWhole(path, "third"));
    EXPECT_EQ(readAll(path), QByteArray("third"));

    // A folder that cannot be written to: told at once, nothing appears.
    EXPECT_FALSE(CheckedSaveFile::WriteWhole(folder + QStringLiteral("/missing/x.json"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(CheckedSaveFileTest, LeftWithoutACommitTheOldFileStays)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("abandoned"));
    const QString path = folder + QStringLiteral("/r.json");
    writeFile(path, "old");
    {
        CheckedSaveFile file(path);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("new, never committed"));
    }
    EXPECT_EQ(readAll(path), QByteArray("old"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("r.json")});
}

// A save cut by kill -9 at any moment leaves the old report or the new one,
// each whole: never a cut or empty file in its place.
TEST(CheckedSaveFileTest, AKillDuringASaveLeavesTheOldFileOrTheNewOneWhole)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("killed"));
    const QString path = folder + QStringLiteral("/report.zadaru_report");
    const QByteArray texts[2] = {"{\"Name\": \"first\"}\n", "{\"Name\": \"second, longer\"}\n"};
    int kills = 0;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        QProcess saver;
        saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        saver.start(QStringLiteral(TB_SAVE_KILL_PROBE),
                    {path, QString::fromLatin1(texts[0]), QString::fromLatin1(texts[1])});
        ASSERT_TRUE(saver.waitForStarted());
        // Aimed at the start of a different save each round; where within
        // that save the kill lands is up to the scheduler.
        const QByteArray aim = "saving " + QByteArray::number(round % 3 + 1) + "\n";
        QByteArray said;
        while (!said.contains(aim) && saver.state() == QProcess::Running) {
            saver.waitForReadyRead(20000);
            said += saver.readAllStandardOutput();
        }
        ASSERT_TRUE(said.contains(aim)) << said.toStdString();
        ::kill(pid_t(saver.processId()), SIGKILL);
        ASSERT_TRUE(saver.waitForFinished(20000));
        EXPECT_EQ(saver.exitStatus(), QProcess::CrashExit);
        ++kills;
        // A killed save leaves its unfinished file beside the report (never
        // in its place); cleared here so a hundred of them do not pile up.
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            if (folder + QLatin1Char('/') + name != path)
                QFile::remove(folder + QLatin1Char('/') + name);

        if (!QFileInfo::exists(path))
            continue;  // killed during the very first save
        const QByteArray content = readAll(path);
        bool whole = false;
        for (const QByteArray &text : texts) {
            if (content.isEmpty() || content.size() % text.size() != 0 || content.size() < (1 << 20))
                continue;
            whole = whole || content == text.repeated(content.size() / text.size());
        }
        ASSERT_TRUE(whole) << content.size() << " bytes: " << content.left(80).toStdString();
    }
    EXPECT_EQ(kills, 100);
    EXPECT_TRUE(QFileInfo::exists(path));
}
