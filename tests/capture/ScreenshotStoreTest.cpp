#include "CaptureFakes.h"

#include "capture/ScreenshotStore.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

#include <ostream>

namespace {

enum class Before { Nothing, File, Link, Folder };

struct WriteCase {
    const char *what;
    Before before;
    bool written;
};

void PrintTo(const WriteCase &c, std::ostream *out) { *out << c.what; }

class WriteCapture : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteCapture, WritesANewFileOrNothingAndNeverReplaces)
{
    const WriteCase &c = GetParam();
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("day"));
    const QString target = TestEnvironment::NewFolder(QStringLiteral("target")) + QStringLiteral("/precious.txt");
    const QString path = folder + QStringLiteral("/9-0-00_disp-1_pos0x0.jpg");
    {
        QFile precious(target);
        ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
        precious.write("precious");
    }
    switch (c.before) {
    case Before::Nothing:
        break;
    case Before::File: {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old capture");
        break;
    }
    case Before::Link:
        ASSERT_TRUE(QFile::link(target, path));
        break;
    case Before::Folder:
        ASSERT_TRUE(QDir().mkpath(path));
        break;
    }

    QString error;
    EXPECT_EQ(ScreenshotStore::WriteCapture(Filled(40, 30), path, 70, &error), c.written) << c.what;
    if (c.written) {
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        EXPECT_EQ(reader.read().size(), QSize(40, 30));
    } else {
        EXPECT_FALSE(error.isEmpty());
    }
    QFile old(c.before == Before::Link ? target : path);
    if (c.before == Before::File || c.before == Before::Link) {
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), c.before == Before::File ? QByteArray("old capture") : QByteArray("precious"));
    }
    // Never a leftover of the write, whichever way it went.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("9-0-00_disp-1_pos0x0.jpg")});
}

INSTANTIATE_TEST_SUITE_P(Targets, WriteCapture,
                         ::testing::Values(WriteCase{"a free name", Before::Nothing, true},
                                           WriteCase{"a capture of that name", Before::File, false},
                                           WriteCase{"a link of that name", Before::Link, false},
                                           WriteCase{"a folder of that name", Before::Folder, false}));

TEST(WriteCaptureFailure, AFolderThatIsNotThereLeavesNothingAndSaysWhy)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("day"));
    QString error;
    EXPECT_FALSE(ScreenshotStore::WriteCapture(Filled(8, 8), folder + QStringLiteral("/gone/9-0-00_disp-1_pos0x0.jpg"),
                                               70, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ScreenshotStore::WriteCapture(QImage(), folder + QStringLiteral("/9-0-00_disp-1_pos0x0.jpg"), 70,
                                               &error));
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST(TemporaryNames, AreNeverTakenForCaptures)
{
    const QString prefix = ScreenshotStore::TemporaryPrefix() + QStringLiteral("a1B2c3");
    EXPECT_FALSE(prefix.contains(QLatin1String(".jpg"), Qt::CaseInsensitive));
    EXPECT_FALSE(prefix.contains(QLatin1String("disp-"), Qt::CaseInsensitive));
}

}  // namespace
