#include "reports/designer/controller/ReportFileStamp.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

void Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Only what the file holds counts: the same bytes written again match, any
// other bytes do not, not even of the same length.
TEST(ReportFileStampTest, AFileMatchesWhileItHoldsTheRecordedBytes)
{
    const QString path
        = QDir(TestEnvironment::NewFolder(QStringLiteral("stamp"))).filePath("r.zadaru_report");
    const QByteArray recorded = R"({"FileVersion": 2, "Bands": []})";
    const ReportFileStamp stamp = ReportFileStamp::Of(recorded);
    const struct {
        const char *name;
        QByteArray onDisk; // null: no file
        bool matches;
    } cases[] = {
        { "the same bytes", recorded, true },
        { "the same length, one byte other", QByteArray(recorded).replace('2', '3'), false },
        { "longer", recorded + "\n", false },
        { "empty", QByteArray(""), false },
        { "gone", QByteArray(), false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        if (!c.onDisk.isNull()) {
            ASSERT_NO_FATAL_FAILURE(Write(path, c.onDisk));
        }
        EXPECT_EQ(stamp.StillMatches(path), c.matches);
    }
    // A report with no file yet has nothing recorded, which nothing matches.
    Write(path, recorded);
    EXPECT_FALSE(ReportFileStamp().IsRecorded());
    EXPECT_FALSE(ReportFileStamp().StillMatches(path));
    EXPECT_TRUE(stamp.IsRecorded());
}

} // namespace
