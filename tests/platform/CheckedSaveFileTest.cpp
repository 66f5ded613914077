#include "platform/CheckedSaveFile.h"
#include "support/FullDisk.h"
#include "support/ReadOnlyFileSystem.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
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

// A read-only file system is named as the reason, for a file there and for
// a new one, and the old file stays.
TEST(CheckedSaveFileTest, AReadOnlyFileSystemIsToldAsSuch)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("read-only"));
    const QString readOnly = QString::fromLocal8Bit(std::strerror(EROFS));
    struct Result {
        bool written = true;
        QString error;
        QByteArray kept;
        QStringList names;
    };
    Result existing, fresh;
    const int refused = ReadOnlyFileSystem::Run(folder, { { QStringLiteral("report.json"), "old" } }, [&] {
        existing.written = CheckedSaveFile::WriteWhole(folder + QStringLiteral("/report.json"), "new", &existing.error);
        existing.kept = readAll(folder + QStringLiteral("/report.json"));
        fresh.written = CheckedSaveFile::WriteWhole(folder + QStringLiteral("/other.json"), "new", &fresh.error);
        fresh.names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    });
    if (refused != 0)
        GTEST_SKIP() << "no read-only file system can be mounted here: " << std::strerror(refused);
    EXPECT_FALSE(existing.written);
    EXPECT_EQ(existing.error.toStdString(), readOnly.toStdString());
    EXPECT_EQ(existing.kept, QByteArray("old"));
    EXPECT_FALSE(fresh.written);
    EXPECT_EQ(fresh.error.toStdString(), readOnly.toStdString());
    EXPECT_EQ(fresh.names, QStringList { QStringLiteral("report.json") });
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

namespace {

// Files a user may keep beside a report, some named much like a save's new
// file: none of them is ever removed.
const QStringList &bystanders()
{
    static const QStringList names{QStringLiteral("report.zadaru_report.backup"),
                                   QStringLiteral(".report.zadaru_report.a1B2c3"),
                                   QStringLiteral(".tbDuzuzaririr-save-notahexnumber00"),
                                   QStringLiteral(".tbDuzuzaririr-save-0123456789ABCDEF"),
                                   QStringLiteral(".tbDuzuzaririr-save-0123456789abcdeX"),
                                   QStringLiteral("tbDuzuzaririr-save-0123456789abcdef")};
    return names;
}

void placeBystanders(const QString &folder)
{
    for (const QString &name : bystanders())
        writeFile(folder + QLatin1Char('/') + name, name.toUtf8());
}

void expectBystandersWhole(const QString &folder)
{
    for (const QString &name : bystanders())
        EXPECT_EQ(readAll(folder + QLatin1Char('/') + name), name.toUtf8()) << name.toStdString();
}

// What the folder holds beyond the report and the bystanders.
QStringList othersIn(const QString &folder, const QString &report)
{
    QStringList others;
    for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (name != report && !bystanders().contains(name))
            others << name;
    return others;
}

struct KillCase {
    const char *name;
    bool namedFilesOnly;
};

class CheckedSaveFileKillTest : public ::testing::TestWithParam<KillCase> {};

class NamedFilesOnly {
public:
    NamedFilesOnly() { CheckedSaveFile::SetNamedFilesOnly(true); }
    ~NamedFilesOnly() { CheckedSaveFile::SetNamedFilesOnly(false); }
    NamedFilesOnly(const NamedFilesOnly &) = delete;
    NamedFilesOnly &operator=(const NamedFilesOnly &) = delete;
};

}  // namespace

// A save cut by kill -9 at any moment leaves the old report or the new one,
// each whole: never a cut or empty file in its place. What the killed save
// leaves beside it (its new file, when it had a name) goes with the next
// save, and nothing else in the folder is touched.
TEST_P(CheckedSaveFileKillTest, AKillDuringASaveLeavesTheOldFileOrTheNewOneWholeAndTheNextSaveClearsUp)
{
    const KillCase c = GetParam();
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("killed"));
    const QString report = QStringLiteral("report.zadaru_report");
    const QString path = folder + QLatin1Char('/') + report;
    placeBystanders(folder);
    const QByteArray texts[2] = {"{\"Name\": \"first\"}\n", "{\"Name\": \"second, longer\"}\n"};
    int kills = 0;
    int leftBehind = 0;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        QProcess saver;
        saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{path, QString::fromLatin1(texts[0]), QString::fromLatin1(texts[1])};
        if (c.namedFilesOnly)
            arguments << QStringLiteral("named");
        saver.start(QStringLiteral(TB_SAVE_KILL_PROBE), arguments);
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
        // On a busy machine the killer can run the moment the saver says
        // its line, every round, before the save has made anything. Where the
        // new file has a name, every other kill waits until it is there, so
        // that kills inside the save are sure to be among them.
        if (c.namedFilesOnly && round % 2 == 1) {
            QElapsedTimer waited;
            waited.start();
            while (othersIn(folder, report).isEmpty() && saver.state() == QProcess::Running
                   && waited.elapsed() < 20000)
                QThread::yieldCurrentThread();
        }
        ::kill(pid_t(saver.processId()), SIGKILL);
        ASSERT_TRUE(saver.waitForFinished(20000));
        EXPECT_EQ(saver.exitStatus(), QProcess::CrashExit);
        ++kills;

        // At most the new file of the save just killed: whatever earlier
        // kills left went with this round's saves.
        const QStringList others = othersIn(folder, report);
        ASSERT_LE(others.size(), 1) << others.join(QLatin1Char(' ')).toStdString();
        for (const QString &name : others)
            EXPECT_TRUE(CheckedSaveFile::IsSaveFileName(name)) << name.toStdString();
        leftBehind += int(others.size());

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
    // Where the new file is named for the whole save, most kills leave it.
    if (c.namedFilesOnly) {
        EXPECT_GT(leftBehind, 0);
    }

    ASSERT_TRUE(CheckedSaveFile::WriteWhole(path, "last"));
    EXPECT_EQ(readAll(path), QByteArray("last"));
    EXPECT_EQ(othersIn(folder, report), QStringList());
    expectBystandersWhole(folder);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, CheckedSaveFileKillTest,
                         ::testing::Values(KillCase{"UnnamedFiles", false}, KillCase{"NamedFilesOnly", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Cleaning removes only files of a save that ended without its rename: a
// save still under way keeps its file and commits, and neither a user's file
// of a like name nor a link of the pattern's name is touched.
TEST(CheckedSaveFileTest, CleaningRemovesOnlyWhatEndedSavesLeft)
{
    const NamedFilesOnly named;
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("cleaning"));
    placeBystanders(folder);
    CheckedSaveFile live(folder + QStringLiteral("/other.json"));
    ASSERT_TRUE(live.Open());
    ASSERT_TRUE(live.Write("under way"));
    // Opened before the leftovers are there: its own cleaning finds none.
    const QStringList liveFiles = othersIn(folder, QString()).filter(QStringLiteral("other.json"));
    ASSERT_EQ(liveFiles.size(), 1);
    EXPECT_TRUE(CheckedSaveFile::IsSaveFileName(liveFiles.first()));

    const QString leftover = folder + QStringLiteral("/.tbDuzuzaririr-save-00000000deadbeef-report.zadaru_report");
    const QString leftoverShort = folder + QStringLiteral("/.tbDuzuzaririr-save-fedcba9876543210");
    writeFile(leftover, "cut");
    writeFile(leftoverShort, "cut");
    const QString link = folder + QStringLiteral("/.tbDuzuzaririr-save-1111111111111111-link");
    ASSERT_TRUE(QFile::link(folder + QLatin1Char('/') + bystanders().first(), link));

    EXPECT_EQ(CheckedSaveFile::CleanFolder(folder), 2);
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_FALSE(QFileInfo::exists(leftoverShort));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + liveFiles.first()));
    expectBystandersWhole(folder);

    ASSERT_TRUE(live.Commit());
    EXPECT_EQ(readAll(folder + QStringLiteral("/other.json")), QByteArray("under way"));
    QStringList expected{QStringLiteral("other.json"), QFileInfo(link).fileName()};
    QStringList left = othersIn(folder, QString());
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
}

// A save in a folder where a killed save left its file removes it first;
// the new file's name never outgrows what the file system takes.
TEST(CheckedSaveFileTest, ASaveClearsWhatAKilledSaveLeftAndTakesLongNames)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("next"));
    const QString leftover = folder + QStringLiteral("/.tbDuzuzaririr-save-0123456789abcdef-r.json");
    writeFile(leftover, "cut");
    ASSERT_TRUE(CheckedSaveFile::WriteWhole(folder + QStringLiteral("/r.json"), "new"));
    EXPECT_FALSE(QFileInfo::exists(leftover));

    const NamedFilesOnly named;
    const QString longName = QString(250, QLatin1Char('n')) + QStringLiteral(".json");
    const QString longPath = folder + QLatin1Char('/') + longName;
    ASSERT_TRUE(CheckedSaveFile::WriteWhole(longPath, "long")) ;
    ASSERT_TRUE(CheckedSaveFile::WriteWhole(longPath, "longer"));
    EXPECT_EQ(readAll(longPath), QByteArray("longer"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList({longName, QStringLiteral("r.json")}));
}

// The old file's permissions stay with the report; a symbolic link to a
// report stays a link and its target gets the new text.
TEST(CheckedSaveFileTest, PermissionsAndLinksStay)
{
    for (const bool namedOnly : {false, true}) {
        SCOPED_TRACE(namedOnly);
        CheckedSaveFile::SetNamedFilesOnly(namedOnly);
        const QString folder = TestEnvironment::NewFolder(QStringLiteral("modes"));
        const QString path = folder + QStringLiteral("/r.json");
        writeFile(path, "old");
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        const QString link = folder + QStringLiteral("/link.json");
        ASSERT_TRUE(QFile::link(path, link));
        ASSERT_TRUE(CheckedSaveFile::WriteWhole(link, "new"));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(readAll(path), QByteArray("new"));
        EXPECT_EQ(QFile::permissions(path),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                      | QFileDevice::ReadUser | QFileDevice::WriteUser);
    }
    CheckedSaveFile::SetNamedFilesOnly(false);
}

// A new-only save never takes the place of a file: not of one there before
// it opens (a link counts, wherever it points), nor of one that appears
// while it is written; a path that stays free gets the new file.
TEST(CheckedSaveFileTest, ANewOnlySaveReplacesNothing)
{
    for (const bool namedOnly : {false, true}) {
        SCOPED_TRACE(namedOnly);
        CheckedSaveFile::SetNamedFilesOnly(namedOnly);
        const QString folder = TestEnvironment::NewFolder(QStringLiteral("newonly"));
        const QString there = folder + QStringLiteral("/there.csv");
        writeFile(there, "theirs");
        const QString link = folder + QStringLiteral("/link.csv");
        ASSERT_TRUE(QFile::link(folder + QStringLiteral("/nowhere.csv"), link));
        for (const QString &taken : {there, link}) {
            CheckedSaveFile file(taken);
            file.SetNewOnly(true);
            EXPECT_FALSE(file.Open()) << taken.toStdString();
            EXPECT_FALSE(file.ErrorString().isEmpty());
        }
        EXPECT_EQ(readAll(there), QByteArray("theirs"));
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/nowhere.csv")));

        const QString late = folder + QStringLiteral("/late.csv");
        {
            CheckedSaveFile file(late);
            file.SetNewOnly(true);
            ASSERT_TRUE(file.Open());
            ASSERT_TRUE(file.Write("mine"));
            writeFile(late, "appeared meanwhile");
            EXPECT_FALSE(file.Commit());
            EXPECT_FALSE(file.ErrorString().isEmpty());
        }
        EXPECT_EQ(readAll(late), QByteArray("appeared meanwhile"));

        const QString free = folder + QStringLiteral("/free.csv");
        CheckedSaveFile file(free);
        file.SetNewOnly(true);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("mine"));
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(readAll(free), QByteArray("mine"));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList({QStringLiteral("free.csv"), QStringLiteral("late.csv"), QStringLiteral("link.csv"),
                               QStringLiteral("there.csv")}));
    }
    CheckedSaveFile::SetNamedFilesOnly(false);
}

// A file system with neither hard links nor a rename that refuses to
// replace (a Windows share): a new-only save still lands on a free name, and
// still takes the place of no file that appeared while it was written.
TEST(CheckedSaveFileTest, ANewOnlySaveLandsWhereNoLinksCanBeMade)
{
    CheckedSaveFile::SetNamedFilesOnly(true);
    CheckedSaveFile::SetNoLinks(true);
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("nolinks"));
    const QString free = folder + QStringLiteral("/free.csv");
    const QString late = folder + QStringLiteral("/late.csv");
    bool freeSaved = false;
    bool lateSaved = true;
    {
        CheckedSaveFile file(free);
        file.SetNewOnly(true);
        freeSaved = file.Open() && file.Write("mine") && file.Commit();
    }
    {
        CheckedSaveFile file(late);
        file.SetNewOnly(true);
        const bool writing = file.Open() && file.Write("mine");
        writeFile(late, "appeared meanwhile");
        lateSaved = writing && file.Commit();
    }
    CheckedSaveFile::SetNoLinks(false);
    CheckedSaveFile::SetNamedFilesOnly(false);
    EXPECT_TRUE(freeSaved);
    EXPECT_EQ(readAll(free), QByteArray("mine"));
    EXPECT_FALSE(lateSaved);
    EXPECT_EQ(readAll(late), QByteArray("appeared meanwhile"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList({QStringLiteral("free.csv"), QStringLiteral("late.csv")}));
}
