#include "CaptureFakes.h"

#include "capture/DayFolderIndex.h"

#include "capture/ScreenshotStore.h"
#include "platform/Date.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

namespace {

bool Put(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// The store's own way: a temporary file renamed into place.
bool Capture(const QString &folder, const QString &name)
{
    QString error;
    const unsigned char byte = 'x';
    return ScreenshotStore::WriteNewFile(folder + QLatin1Char('/') + name, &byte, 1, &error, false);
}

const std::vector<Date> kMoments{Date(2024, 3, 5, 14, 3, 27), Date(2024, 3, 5, 14, 3, 0), Date(2024, 3, 5, 14, 4, 10),
                                 Date(2024, 3, 5, 0, 0, 0),   Date(2024, 3, 5, 0, 0, 10), Date(2024, 3, 5, 23, 59, 59)};

struct Step {
    const char *what;
    std::function<bool(const QString &folder, const QString &elsewhere)> change;
};


// After each change to the folder, by the store or by another hand, the
// index answers as a fresh read of the folder does, for moments whose names
// are taken, free or taken in the other spelling of second 0.
TEST(DayFolderIndex, AnswersAsAReadOfTheFolderAfterEveryChange)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("day"));
    const QString elsewhere = TestEnvironment::NewFolder(QStringLiteral("elsewhere"));
    const std::vector<Step> steps{
        {"an empty folder", [](const QString &, const QString &) { return true; }},
        {"a capture by the store",
         [](const QString &f, const QString &) { return Capture(f, QStringLiteral("14-3-00_disp-1_pos0x0.jpg")); }},
        {"a capture written by another hand",
         [](const QString &f, const QString &) { return Put(f + QStringLiteral("/14-3-27_disp-2_pos0x0.jpg")); }},
        {"names that are no captures of those moments",
         [](const QString &f, const QString &) {
             return Put(f + QStringLiteral("/14-4-00.txt")) && Put(f + QStringLiteral("/14-4-001_disp-1_pos0x0.jpg"))
                    && Put(f + QStringLiteral("/14-04-10_disp-1_pos0x0.jpg"))
                    && Put(f + QStringLiteral("/14-4-010_disp-1_pos0x0.jpg"));
         }},
        {"second 0 in its one-digit form",
         [](const QString &f, const QString &) { return Capture(f, QStringLiteral("0-0-0_disp-1_pos0x0.jpg")); }},
        {"a capture removed",
         [](const QString &f, const QString &) { return QFile::remove(f + QStringLiteral("/14-3-27_disp-2_pos0x0.jpg")); }},
        {"a capture renamed to another moment",
         [](const QString &f, const QString &) {
             return QFile::rename(f + QStringLiteral("/14-3-00_disp-1_pos0x0.jpg"),
                                  f + QStringLiteral("/23-59-59_disp-1_pos0x0.jpg"));
         }},
        {"one of two captures of a moment removed",
         [](const QString &f, const QString &) {
             return Capture(f, QStringLiteral("0-0-10_disp-1_pos0x0.jpg"))
                    && Capture(f, QStringLiteral("0-0-10_disp-2_pos0x0.jpg"))
                    && QFile::remove(f + QStringLiteral("/0-0-10_disp-1_pos0x0.jpg"));
         }},
        {"a capture moved in from another folder",
         [](const QString &f, const QString &e) {
             return Put(e + QStringLiteral("/14-4-10_disp-1_pos0x0.jpg"))
                    && QFile::rename(e + QStringLiteral("/14-4-10_disp-1_pos0x0.jpg"),
                                     f + QStringLiteral("/14-4-10_disp-1_pos0x0.jpg"));
         }},
        {"a capture moved out to another folder",
         [](const QString &f, const QString &e) {
             return QFile::rename(f + QStringLiteral("/23-59-59_disp-1_pos0x0.jpg"),
                                  e + QStringLiteral("/23-59-59_disp-1_pos0x0.jpg"));
         }},
        {"the folder made anew with other captures",
         [](const QString &f, const QString &) {
             return QDir(f).removeRecursively() && QDir().mkpath(f)
                    && Put(f + QStringLiteral("/14-3-27_disp-1_pos0x0.jpg"))
                    && Put(f + QStringLiteral("/14-3-00_disp-1_pos0x0.jpg"));
         }},
        {"a capture after the folder was made anew",
         [](const QString &f, const QString &) { return Capture(f, QStringLiteral("14-4-0_disp-1_pos0x0.jpg")); }},
    };

    DayFolderIndex index;
    for (const Step &step : steps) {
        ASSERT_TRUE(step.change(folder, elsewhere)) << step.what;
        for (const Date &moment : kMoments) {
            for (const qint64 interval : {qint64(30), qint64(60)}) {
                EXPECT_EQ(index.ChooseTimeText(folder, moment, interval),
                          ScreenshotStore::ChooseTimeText(folder, moment, interval))
                    << "after " << step.what << ", at " << moment.SQLDateTime().toStdString() << " every "
                    << interval << " s";
            }
        }
    }
}

// Captures added, by the store or by another hand, are taken in from the
// watch; only what the watch cannot vouch for has the folder read again.
TEST(DayFolderIndex, ReadsTheFolderAgainOnlyWhenTheWatchCannotVouchForIt)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("day"));
    const QString other = TestEnvironment::NewFolder(QStringLiteral("other"));
    const Date moment(2024, 3, 5, 14, 3, 27);
    DayFolderIndex index;
    EXPECT_EQ(index.ChooseTimeText(folder, moment, 60), QStringLiteral("14-3-00"));
    EXPECT_EQ(index.FolderReads(), 1);

    ASSERT_TRUE(Capture(folder, QStringLiteral("14-3-00_disp-1_pos0x0.jpg")));
    ASSERT_TRUE(Capture(folder, QStringLiteral("14-3-00_disp-2_pos1920x0.jpg")));
    EXPECT_EQ(index.ChooseTimeText(folder, moment, 60), QStringLiteral("14-3-27"));
    ASSERT_TRUE(Put(folder + QStringLiteral("/14-3-27_disp-1_pos0x0.jpg")));
    EXPECT_EQ(index.ChooseTimeText(folder, moment, 60), std::nullopt);
    // Files that are no captures come and go unread.
    ASSERT_TRUE(Put(folder + QStringLiteral("/.capture-abcdef")));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/.capture-abcdef")));
    EXPECT_EQ(index.ChooseTimeText(folder, moment, 60), std::nullopt);
    EXPECT_EQ(index.FolderReads(), 1);

    // A capture that goes may leave its moment free.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/14-3-27_disp-1_pos0x0.jpg")));
    EXPECT_EQ(index.ChooseTimeText(folder, moment, 60), QStringLiteral("14-3-27"));
    EXPECT_EQ(index.FolderReads(), 2);
    EXPECT_EQ(index.ChooseTimeText(folder, moment, 60), QStringLiteral("14-3-27"));
    EXPECT_EQ(index.FolderReads(), 2);

    // Another day's folder is read, and so is the first one when it comes back.
    EXPECT_EQ(index.ChooseTimeText(other, moment, 60), QStringLiteral("14-3-00"));
    EXPECT_EQ(index.FolderReads(), 3);
    EXPECT_EQ(index.ChooseTimeText(folder, moment, 60), QStringLiteral("14-3-27"));
    EXPECT_EQ(index.FolderReads(), 4);

    // A folder that is not there holds nothing.
    const QString gone = other + QStringLiteral("/gone");
    EXPECT_EQ(index.ChooseTimeText(gone, moment, 60), QStringLiteral("14-3-00"));
    EXPECT_EQ(index.ChooseTimeText(gone, moment, 60), QStringLiteral("14-3-00"));
}

}  // namespace
