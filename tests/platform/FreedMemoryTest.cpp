#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The probe's "name KiB" lines.
QMap<QString, long> RunProbe(const QString &mode)
{
    QProcess probe;
    probe.start(QStringLiteral(TB_FREED_MEMORY_PROBE), {mode});
    QMap<QString, long> values;
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        ADD_FAILURE() << "probe " << mode.toStdString() << " failed: " << probe.readAllStandardError().toStdString();
        return values;
    }
    for (const QString &line : QString::fromLocal8Bit(probe.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() == 2)
            values.insert(parts[0], parts[1].toLong());
    }
    return values;
}

constexpr long kFilledKiB = 64 * 1024;

struct Case {
    const char *mode;
    // The step after which the freed pages must be gone, and the one (if
    // any) at which they must still be held.
    const char *returnedAt;
    const char *stillHeldAt;
};

}  // namespace

// 64 MB of small blocks are freed while the newest stays in use at the top of
// the heap: free() alone keeps the pages, the return hands them back.
TEST(FreedMemory, FreedHeapPagesGoBackToTheSystem)
{
    const Case cases[] = {
        {"now", "returned", nullptr},
        {"soon", "returned", "asked"},               // from the event loop, not before
        {"soon-without-app", "returned", nullptr},  // no event loop: at once
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        const QMap<QString, long> kib = RunProbe(QString::fromLatin1(c.mode));
        ASSERT_TRUE(kib.contains(QStringLiteral("filled")) && kib.contains(QStringLiteral("freed"))
                    && kib.contains(QString::fromLatin1(c.returnedAt)));
        const long filled = kib.value(QStringLiteral("filled"));
        // The fault being mended: freeing alone leaves the pages resident.
        EXPECT_GT(kib.value(QStringLiteral("freed")), filled - kFilledKiB / 10);
        if (c.stillHeldAt) {
            EXPECT_GT(kib.value(QString::fromLatin1(c.stillHeldAt)), filled - kFilledKiB / 10);
        }
        EXPECT_LT(kib.value(QString::fromLatin1(c.returnedAt)), filled - kFilledKiB * 9 / 10);
    }
}

// Sixteen 1 MiB blocks freed under a small block that outlives them, after a
// large block was freed: by default they lie in the heap and stay resident;
// kept out of it, each goes back as it is freed.
TEST(FreedMemory, LargeBlocksKeptOutOfTheHeapGoBackWhenFreed)
{
    constexpr long kPicturesKiB = 16 * 1024;
    const struct {
        const char *mode;
        bool returned;
    } cases[] = {{"large-default", false}, {"large-kept-out", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        const QMap<QString, long> kib = RunProbe(QString::fromLatin1(c.mode));
        ASSERT_TRUE(kib.contains(QStringLiteral("filled")) && kib.contains(QStringLiteral("freed")));
        const long released = kib.value(QStringLiteral("filled")) - kib.value(QStringLiteral("freed"));
        if (c.returned) {
            EXPECT_GT(released, kPicturesKiB * 9 / 10);
        } else {
            EXPECT_LT(released, kPicturesKiB / 10);
        }
    }
}

// While a PDF is written its two 10 MB page buffers are reused from the heap
// page after page (mapped afresh each time they tripled the write); once the
// writing ends they go back, and later large blocks are mapped again.
TEST(FreedMemory, APdfWritersBuffersStayInTheHeapOnlyWhileItWrites)
{
    constexpr long kBufferKiB = 10 * 1024;
    const QMap<QString, long> kib = RunProbe(QStringLiteral("writer-scope"));
    ASSERT_TRUE(kib.contains(QStringLiteral("start")) && kib.contains(QStringLiteral("after-later")));
    const long start = kib.value(QStringLiteral("start"));
    EXPECT_FALSE(kib.contains(QStringLiteral("moved")));
    EXPECT_EQ(kib.value(QStringLiteral("active-inside"), -1), 1);  // a nested one ending leaves it on
    EXPECT_EQ(kib.value(QStringLiteral("active-after"), -1), 0);
    EXPECT_GT(kib.value(QStringLiteral("freed-in-scope")), start + kBufferKiB * 9 / 10);
    EXPECT_LT(kib.value(QStringLiteral("after-scope")), start + kBufferKiB / 10);
    EXPECT_LT(kib.value(QStringLiteral("after-later")), start + kBufferKiB / 10);
}

// What a worker thread made (a report run's pages), freed after the thread
// has ended: in the thread's own arena the freed blocks end in that arena's
// top, which the return cannot give back; with one heap for all threads it
// goes back like the main thread's.
TEST(FreedMemory, WhatAWorkerThreadMadeGoesBackOnceFreed)
{
    const struct {
        const char *mode;
        bool returned;
    } cases[] = {{"worker-default", false}, {"worker-one-heap", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        const QMap<QString, long> kib = RunProbe(QString::fromLatin1(c.mode));
        ASSERT_TRUE(kib.contains(QStringLiteral("start")) && kib.contains(QStringLiteral("filled"))
                    && kib.contains(QStringLiteral("returned")));
        const long start = kib.value(QStringLiteral("start"));
        const long grown = kib.value(QStringLiteral("filled")) - start;
        ASSERT_GT(grown, 40 * 1024);
        if (c.returned) {
            EXPECT_LT(kib.value(QStringLiteral("returned")) - start, grown / 10);
        } else {
            EXPECT_GT(kib.value(QStringLiteral("returned")) - start, grown / 2);
        }
    }
}
