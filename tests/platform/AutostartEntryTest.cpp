#include "platform/AutostartEntry.h"
#include "support/FullDisk.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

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
    ASSERT_TRUE(before.contains("Name=Old\n"));

    // The entry is a few hundred bytes: all of it waits in the write buffer
    // until the commit, where the full disk refuses it.
    int result = 0;
    {
        const FullDisk disk(16);
        result = entry.Install(QStringLiteral("New"), QStringLiteral("/usr/bin/new"));
    }
    EXPECT_NE(result, 0);
    EXPECT_EQ(readAll(entry.FilePath()), before);
    EXPECT_EQ(QDir(QFileInfo(entry.FilePath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("cut-short-test.desktop")});

    EXPECT_EQ(entry.Install(QStringLiteral("New"), QStringLiteral("/usr/bin/new")), 0);
    EXPECT_TRUE(readAll(entry.FilePath()).contains("Name=New\n"));
    EXPECT_EQ(entry.Remove(), 0);
}
