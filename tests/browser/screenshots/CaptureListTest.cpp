#include "browser/screenshots/CaptureList.h"
#include "browser/screenshots/CaptureTime.h"
#include "support/TestEnvironment.h"
#include "browser/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

struct NameCase {
    const char *name;
    bool accepted;
    const char *logged;  // expected log line, "" for none
    int hour, minute, second;
    qint64 display, x, y;
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.name;
}


class CaptureNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(CaptureNameTest, ParsesOrRefusesTheName)
{
    const NameCase &c = GetParam();
    QStringList log;
    CaptureList::File file;
    const bool ok = CaptureList::ParseName(QString::fromLatin1(c.name), file,
                                           [&](const QString &line) { log << line; });
    EXPECT_EQ(ok, c.accepted);
    if (*c.logged)
        EXPECT_EQ(log, QStringList{QString::fromLatin1(c.logged)});
    else
        EXPECT_TRUE(log.isEmpty());
    if (ok) {
        EXPECT_EQ(file.Hour, c.hour);
        EXPECT_EQ(file.Minute, c.minute);
        EXPECT_EQ(file.Second, c.second);
        EXPECT_EQ(file.Display, c.display);
        EXPECT_EQ(file.Position.x, c.x);
        EXPECT_EQ(file.Position.y, c.y);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, CaptureNameTest,
    ::testing::Values(
        NameCase{"14-3-27_disp-2_pos1920x0.jpg", true, "", 14, 3, 27, 2, 1920, 0},
        NameCase{"9-30-00_disp-1_pos0x0.JPG", true, "", 9, 30, 0, 1, 0, 0},
        NameCase{"9-30-00_disp-1_pos0x0.jpg.bak", true, "", 9, 30, 0, 1, 0, 0},
        NameCase{"x9-30-00_DISP-3_pos10x20_extra.jpg", true, "", 9, 30, 0, 3, 10, 20},
        NameCase{"9-30-00_disp-1_pos99999999999x0.jpg", true, "", 9, 30, 0, 1, -2147483648LL, 0},
        NameCase{"23-59-59_disp-12_pos3840x1080.jpg", true, "", 23, 59, 59, 12, 3840, 1080},
        NameCase{"99999999999-0-5_disp-99999999999_pos0x7.jpg", true, "", 2147483647, 0, 5, -2147483648LL, 0, 7},
        NameCase{"9-30-00_disp-1_pos0x0.jpeg", false, "", 0, 0, 0, 0, 0, 0},
        NameCase{"9-30-00_Disp-1_Pos0X0.jpg", true, "", 9, 30, 0, 1, 0, 0},
        NameCase{"9-30-00_disp-_pos0x0.jpg", false, "Incorrect filename format: 9-30-00_disp-_pos0x0.jpg",
                 0, 0, 0, 0, 0, 0},
        NameCase{"9-30-00_disp-1_pos-5x0.jpg", false,
                 "Incorrect filename format: 9-30-00_disp-1_pos-5x0.jpg", 0, 0, 0, 0, 0, 0},
        NameCase{"9-30_disp-1_pos0x0.jpg", false, "Incorrect filename format: 9-30_disp-1_pos0x0.jpg",
                 0, 0, 0, 0, 0, 0},
        // A ".jpg" without a display tag has no capture time: left out, quietly.
        NameCase{"holiday.jpg", false, "", 0, 0, 0, 0, 0, 0},
        NameCase{"9-30-00_disp-1_pos0x0.png", false, "", 0, 0, 0, 0, 0, 0}));

CaptureList::File TaggedFile(const char *name, qint64 createdMs)
{
    CaptureList::File file;
    EXPECT_TRUE(CaptureList::ParseName(QString::fromLatin1(name), file, {}));
    file.CreatedMs = createdMs;
    return file;
}

CaptureList::File UntaggedFile(const char *name)
{
    CaptureList::File file;
    file.Name = QString::fromLatin1(name);
    return file;
}

QStringList Names(const ImageSetList &list)
{
    QStringList out;
    for (size_t i = 1; i < list.size(); ++i)
        out << list.Names(i).join(QLatin1Char('+'));
    return out;
}

TEST(CaptureGroupTest, ConsecutiveFilesOfOneMomentFormOneSet)
{
    const QVector<CaptureList::File> files = {
        TaggedFile("9-30-00_disp-1_pos0x0.jpg", 1000), TaggedFile("9-30-00_disp-2_pos1920x0.jpg", 1001),
        TaggedFile("9-31-00_disp-1_pos0x0.jpg", 2000), TaggedFile("9-31-00_disp-2_pos1920x0.jpg", 2001)};
    const ImageSetList list = CaptureList::Group(files, 2024, 3, 5);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_FALSE(list[0].Time().has_value());
    EXPECT_EQ(list.Displays(1), (QVector<qint64>{1, 2}));
    EXPECT_EQ(list.Positions(1), (QVector<ImageSet::Point>{{0, 0}, {1920, 0}}));
    EXPECT_EQ(list[1].Time()->SQLDateTime(), QStringLiteral("2024-03-05 09:30:00"));
    EXPECT_EQ(list[2].Time()->SQLDateTime(), QStringLiteral("2024-03-05 09:31:00"));
    EXPECT_EQ(list[2].Minute() - list[1].Minute(), 1);
    EXPECT_EQ(list[1].Minute(), CaptureTime::Minute(*list[1].Time()));
}

TEST(CaptureGroupTest, GroupingFollowsOrderAndTimeText)
{
    struct Case {
        QVector<CaptureList::File> files;
        QStringList sets;
    } cases[] = {
        // A moment split by another moment forms two sets with equal times.
        {{TaggedFile("9-30-00_disp-1_pos0x0.jpg", 1), TaggedFile("9-31-00_disp-1_pos0x0.jpg", 2),
          TaggedFile("9-30-00_disp-2_pos9x0.jpg", 3)},
         {"9-30-00_disp-1_pos0x0.jpg", "9-31-00_disp-1_pos0x0.jpg", "9-30-00_disp-2_pos9x0.jpg"}},
        // Time texts compare as text.
        {{TaggedFile("9-5-0_disp-1_pos0x0.jpg", 1), TaggedFile("09-05-00_disp-2_pos9x0.jpg", 2)},
         {"9-5-0_disp-1_pos0x0.jpg", "09-05-00_disp-2_pos9x0.jpg"}},
        // A file without a display tag neither joins nor splits a moment.
        {{UntaggedFile("old.jpg"), TaggedFile("9-30-00_disp-1_pos0x0.jpg", 1), UntaggedFile("notes.jpg"),
          TaggedFile("9-30-00_disp-2_pos9x0.jpg", 2), UntaggedFile("last.jpg")},
         {"9-30-00_disp-1_pos0x0.jpg+9-30-00_disp-2_pos9x0.jpg"}},
        {{UntaggedFile("old.jpg")}, {}},
        {{}, {}},
        // The time text is the one in the name wherever it stands.
        {{TaggedFile("x9-30-00_DISP-1_pos0x0_copy.jpg", 1), TaggedFile("9-30-00_disp-2_pos9x0.jpg", 2),
          TaggedFile("a9-30-0_disp-3_pos0x0.jpg", 3)},
         {"x9-30-00_DISP-1_pos0x0_copy.jpg+9-30-00_disp-2_pos9x0.jpg", "a9-30-0_disp-3_pos0x0.jpg"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Names(CaptureList::Group(c.files, 2024, 3, 5)), c.sets);
}

TEST(CaptureGroupTest, SecondsBeyondTheMinuteShareTheCaptureMinute)
{
    const ImageSetList list = CaptureList::Group(
        {TaggedFile("9-30-00_disp-1_pos0x0.jpg", 1), TaggedFile("9-30-59_disp-1_pos0x0.jpg", 2)}, 2024,
        3, 5);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].Minute(), list[2].Minute());
    EXPECT_EQ(list[2].Seconds - list[1].Seconds, 59);
}

// The list outlives the files it is built from: it must hold no block of
// theirs and grow none afterwards, or freed file names would leave holes
// between its blocks (see ImageSetList).
TEST(CaptureGroupTest, TheListSharesNothingWithTheFilesAndHoldsNoSpareRoom)
{
    QVector<CaptureList::File> files;
    for (int m = 0; m < 50; ++m)
        for (int d = 1; d <= 3; ++d)
            files.append(TaggedFile(QStringLiteral("9-%1-0_disp-%2_pos%3x0.jpg").arg(m).arg(d).arg(d * 100)
                                        .toLatin1().constData(),
                                    m));
    const ImageSetList list = CaptureList::Group(files, 2024, 3, 5);
    ASSERT_EQ(list.size(), 51u);
    EXPECT_EQ(list.SpareRoom(), 0);
    for (size_t i = 1; i < list.size(); ++i) {
        ASSERT_EQ(list[i].FileCount, 3);
        for (int d = 0; d < 3; ++d) {
            EXPECT_EQ(list.Name(i, d), files[qsizetype((i - 1) * 3) + d].Name);
            // The files' names are their own still: the list took no share.
            EXPECT_TRUE(files[qsizetype((i - 1) * 3) + d].Name.isDetached());
            EXPECT_EQ(list.Display(i, d), d + 1);
        }
    }
}

TEST(CaptureOrderTest, TheNamesClockOrdersAndEqualTimesFallBackToDisplay)
{
    // Files written within one clock tick must not split a moment apart.
    QVector<CaptureList::File> files = {
        TaggedFile("10-0-10_disp-2_pos9x0.jpg", 500), TaggedFile("10-0-0_disp-2_pos9x0.jpg", 500),
        TaggedFile("10-0-10_disp-1_pos0x0.jpg", 500), TaggedFile("10-0-0_disp-1_pos0x0.jpg", 500),
        TaggedFile("9-59-50_disp-1_pos0x0.jpg", 400)};
    CaptureList::SortByMoment(files);
    QStringList order;
    for (const auto &f : files)
        order << f.Name;
    EXPECT_EQ(order, (QStringList{"9-59-50_disp-1_pos0x0.jpg", "10-0-0_disp-1_pos0x0.jpg",
                                  "10-0-0_disp-2_pos9x0.jpg", "10-0-10_disp-1_pos0x0.jpg",
                                  "10-0-10_disp-2_pos9x0.jpg"}));

    // A copied folder: created in another order than taken (here the
    // reverse), the captures still go by the clock of their names.
    QVector<CaptureList::File> copied = {TaggedFile("8-0-0_disp-1_pos0x0.jpg", 900),
                                         TaggedFile("17-2-30_disp-1_pos0x0.jpg", 100),
                                         TaggedFile("12-15-0_disp-1_pos0x0.jpg", 500)};
    CaptureList::SortByMoment(copied);
    order.clear();
    for (const auto &f : copied)
        order << f.Name;
    EXPECT_EQ(order, (QStringList{"8-0-0_disp-1_pos0x0.jpg", "12-15-0_disp-1_pos0x0.jpg",
                                  "17-2-30_disp-1_pos0x0.jpg"}));
}

// A name with a part beyond its range ("9-70-0" is 10:10) stands where its
// moment lies in the day, not among the names of its hour: the day's first
// and last moments are its ends (the timeline's range), and the browser's
// "last capture at or before a time" finds the captures after it.
TEST(CaptureOrderTest, ANameBeyondItsRangesTakesThePlaceOfItsMoment)
{
    const QStringList names = { "10-11-0_disp-1_pos0x0.jpg", "9-70-0_disp-1_pos0x0.jpg",
        "10-0-0_disp-1_pos0x0.jpg", "8-120-0_disp-1_pos0x0.jpg", "9-59-0_disp-1_pos0x0.jpg",
        "10-9-30_disp-1_pos0x0.jpg", "10-10-0_disp-1_pos0x0.jpg", "9-0-3600_disp-1_pos0x0.jpg" };
    const QStringList expected = { "2024-03-05 09:59:00 9-59-0_disp-1_pos0x0.jpg",
        "2024-03-05 10:00:00 8-120-0_disp-1_pos0x0.jpg", "2024-03-05 10:00:00 9-0-3600_disp-1_pos0x0.jpg",
        "2024-03-05 10:00:00 10-0-0_disp-1_pos0x0.jpg", "2024-03-05 10:09:30 10-9-30_disp-1_pos0x0.jpg",
        "2024-03-05 10:10:00 9-70-0_disp-1_pos0x0.jpg", "2024-03-05 10:10:00 10-10-0_disp-1_pos0x0.jpg",
        "2024-03-05 10:11:00 10-11-0_disp-1_pos0x0.jpg" };
    const auto listed = [](const ImageSetList &list) {
        QStringList out;
        for (size_t i = 1; i < list.size(); ++i)
            out << list[i].Time()->SQLDateTime() + QLatin1Char(' ') + list.Names(i).join(QLatin1Char('+'));
        return out;
    };
    const QString day = TestEnvironment::NewFolder(QStringLiteral("day"));
    for (const QString &name : names) {
        QFile f(day + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(listed(CaptureList::ListDay(day, 2024, 3, 5, {})), expected);
    // The captures a tick writes, taken in one by one, go the same way.
    QVector<CaptureList::File> files;
    for (const QString &name : names)
        files << TaggedFile(name.toLatin1().constData(), 0);
    CaptureList::SortByMoment(files);
    EXPECT_EQ(listed(CaptureList::Group(files, 2024, 3, 5)), expected);
}

TEST(CaptureFolderTest, ListsRealJpegFilesOfADayFolderInCreationOrder)
{
    const QString day = TestEnvironment::NewFolder(QStringLiteral("day"));
    QImage picture(16, 9, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QStringList written = {"8-0-0_disp-1_pos0x0.jpg", "8-0-0_disp-2_pos16x0.jpg",
                                 "8-0-10_disp-1_pos0x0.jpg", "notes.txt", "old.jpg",
                                 "8-0-10_disp-2_pos16x0.jpg"};
    for (const QString &name : written) {
        if (name.endsWith(QLatin1String(".jpg")))
            ASSERT_TRUE(picture.save(day + QLatin1Char('/') + name, "JPEG"));
        else {
            QFile f(day + QLatin1Char('/') + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    QDir().mkpath(day + QStringLiteral("/sub.jpg"));
    QStringList log;
    const ImageSetList list = CaptureList::ListDay(day, 2024, 3, 5, [&](const QString &l) { log << l; });
    EXPECT_EQ(Names(list), (QStringList{"8-0-0_disp-1_pos0x0.jpg+8-0-0_disp-2_pos16x0.jpg",
                                        "8-0-10_disp-1_pos0x0.jpg+8-0-10_disp-2_pos16x0.jpg"}));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list.SpareRoom(), 0);
    const ImageSetList missing = CaptureList::ListDay(day + QStringLiteral("/missing"), 2024, 3, 5, {});
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_FALSE(missing[0].Time().has_value());
}

// The timer's own names are read from the folder's bytes; any other name is
// decoded and goes through the pattern, as a name of the day always did.
TEST(CaptureFolderTest, NamesOfOtherFormsAreDecodedAndGroupedWithTheirMoment)
{
    const QString day = TestEnvironment::NewFolder(QStringLiteral("day"));
    const QStringList written = {QStringLiteral("9-30-00_disp-1_pos0x0.jpg"),
                                 QString::fromUtf8("Kopie von 9-30-00_disp-2_pos16x0 \u00e9t\u00e9.jpg"),
                                 QStringLiteral("9-30-10_disp-1_pos0x0.jpg"), QStringLiteral("9-30-10_disp-x.jpg"),
                                 QString::fromUtf8("\u00fcber.jpg")};
    for (const QString &name : written) {
        QFile f(day + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList log;
    const ImageSetList list = CaptureList::ListDay(day, 2024, 3, 5, [&](const QString &l) { log << l; });
    EXPECT_EQ(log, QStringList{QStringLiteral("Incorrect filename format: 9-30-10_disp-x.jpg")});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.Names(1), (QStringList{written[0], written[1]}));
    EXPECT_EQ(list.Names(2), (QStringList{written[2]}));
    EXPECT_EQ(list.Positions(1), (QVector<ImageSet::Point>{{0, 0}, {16, 0}}));
    EXPECT_EQ(list[2].Time()->SQLDateTime(), QStringLiteral("2024-03-05 09:30:10"));
}

// Every field of every moment of a list.
QStringList Described(const ImageSetList &list)
{
    QStringList out;
    for (size_t i = 0; i < list.size(); ++i) {
        QStringList files;
        for (qsizetype k = 0; k < list[i].FileCount; ++k)
            files << QStringLiteral("%1@%2:%3x%4")
                         .arg(list.Name(i, k))
                         .arg(list.Display(i, k))
                         .arg(list.Position(i, k).x)
                         .arg(list.Position(i, k).y);
        out << QStringLiteral("%1 %2 %3 [%4]")
                   .arg(list[i].Time() ? list[i].Time()->SQLDateTime() : QStringLiteral("-"))
                   .arg(list[i].Seconds)
                   .arg(list[i].Minute())
                   .arg(files.join(QLatin1Char(' ')));
    }
    return out;
}

// A day read from its folder is ordered and grouped as its names one by one
// would be: the listing keeps its moments, displays and names in three blocks
// and orders them by numbers of its own, which must agree with the name's
// parts however odd the names are.
TEST(CaptureFolderTest, ADayReadFromItsFolderIsOrderedAndGroupedAsItsNamesOneByOne)
{
    // Hundreds of positions: more than the reading or the list keep as few.
    QStringList manyPositions;
    for (int i = 0; i < 300; ++i)
        manyPositions << QStringLiteral("7-%1-%2_disp-%3_pos%4x%5.jpg")
                             .arg(i / 60)
                             .arg(i % 120 == 0 ? QStringLiteral("00") : QString::number(i % 60))
                             .arg(1 + i % 3)
                             .arg(i * 10)
                             .arg(i % 7);
    // A day's worth in no order at all, with crowded minutes (every second,
    // or every other, of more displays) beyond the few files a minute holds
    // as a rule.
    QStringList wholeDay;
    for (int t = 0; t < 24 * 3600; t += 37)
        for (int d = 1; d <= 2; ++d)
            wholeDay << QStringLiteral("%1-%2-%3_disp-%4_pos%5x0.jpg")
                            .arg(t / 3600)
                            .arg(t / 60 % 60)
                            .arg(t % 60 == 0 && t % 74 == 0 ? QStringLiteral("00") : QString::number(t % 60))
                            .arg(d)
                            .arg((d - 1) * 1920);
    for (int second = 0; second < 60; ++second)
        for (int d = 3; d <= 5; ++d)
            wholeDay << QStringLiteral("12-34-%1_disp-%2_pos%3x900.jpg").arg(second).arg(d).arg(d * 1000);
    for (int second = 0; second < 60; second += 2)
        for (int d = 3; d <= 4; ++d)
            wholeDay << QStringLiteral("13-10-%1_disp-%2_pos%3x900.jpg").arg(second).arg(d).arg(d * 1000);
    std::shuffle(wholeDay.begin(), wholeDay.end(), std::mt19937(41));
    const QStringList cases[] = {
        // Clock order, not text order; displays of one moment by number.
        {"10-0-0_disp-2_pos9x0.jpg", "10-0-0_disp-1_pos0x0.jpg", "9-59-50_disp-1_pos0x0.jpg",
         "10-0-10_disp-12_pos3840x0.jpg", "10-0-10_disp-2_pos1920x0.jpg", "10-0-10_disp-1_pos0x0.jpg"},
        // One moment written two ways: two sets, the name deciding between
        // files of the same display.
        {"9-5-0_disp-1_pos0x0.jpg", "09-05-00_disp-1_pos0x0.jpg", "9-5-0_disp-2_pos9x0.jpg",
         "09-05-00_disp-2_pos9x0.jpg", "9-05-0_disp-1_pos0x0.jpg"},
        // The timer's two spellings of second 0 are two moments.
        {"9-5-00_disp-1_pos0x0.jpg", "9-5-0_disp-1_pos0x0.jpg", "9-5-00_disp-2_pos9x0.jpg",
         "9-5-0_disp-2_pos-9x0.jpg", "9-5-1_disp-1_pos0x0.jpg"},
        // Numbers beyond 32 bits: the display becomes the lowest of all and
        // goes first, the hour the largest and goes last.
        {"8-0-0_disp-1_pos0x0.jpg", "8-0-0_disp-99999999999_pos0x0.jpg", "8-0-0_disp-2_pos0x99999999999.jpg",
         "99999999999-0-5_disp-1_pos0x7.jpg", "0-0-0_disp-2147483647_pos1x1.jpg"},
        // Other forms: through the pattern, wherever the time stands, in
        // any case, with letters beyond ASCII; what is no capture is left out.
        {"x9-30-00_DISP-1_pos0x0_copy.jpg", "9-30-00_disp-2_pos9x0.jpg", "9-30-00_disp-3_pos0x0.JPG",
         QString::fromUtf8("Kopie von 9-30-00_disp-4_pos16x0 \u00e9t\u00e9.jpg"), "a9-30-0_disp-1_pos0x0.jpg",
         "notes.txt", "holiday.jpg", "9-30-10_disp-x.jpg", QString::fromUtf8("\u00fcber 9-30-10_disp-1_pos0x0.jpg"),
         "9-30-10_disp-1_pos0x0.jpg.bak"},
        // One moment and display at two positions: name order, in which
        // "10" comes before "9".
        {"9-0-0_disp-1_pos9x0.jpg", "9-0-0_disp-1_pos10x0.jpg", "9-0-0_disp-1_pos10x5.jpg",
         "9-0-0_disp-2_pos9x0.jpg"},
        manyPositions,
        // Seconds and minutes beyond their ranges roll into the next.
        {"23-59-59_disp-1_pos0x0.jpg", "23-59-60_disp-1_pos0x0.jpg", "24-0-0_disp-1_pos0x0.jpg",
         "0-90-0_disp-1_pos0x0.jpg"},
        wholeDay,
        // Numbers at the edges of what the timer writes and a list's file
        // number holds, and just beyond them; zeros the timer does not write.
        {"23-59-59_disp-32767_pos2147483647x2147483647.jpg", "23-59-59_disp-32768_pos0x0.jpg",
         "23-59-59_disp-511_pos0x0.jpg", "23-59-59_disp-512_pos0x0.jpg", "23-59-58_disp-512_pos0x0.jpg",
         "0-0-0_disp-0_pos0x0.jpg", "0-0-00_disp-0_pos0x0.jpg", "07-0-0_disp-1_pos0x0.jpg", "7-00-0_disp-1_pos0x0.jpg",
         "7-0-000_disp-1_pos0x0.jpg", "7-0-05_disp-1_pos0x0.jpg", "7-0-5_disp-01_pos0x0.jpg",
         "7-0-5_disp-1_pos2147483648x0.jpg", "7-0-5_disp-1_pos0x00.jpg", "7-0-5_disp-1_pos0x21474836470.jpg",
         "7-59-59_disp-2_pos0x0.jpg", "7-60-0_disp-1_pos0x0.jpg", "7-0-60_disp-1_pos0x0.jpg",
         "7-0-5_disp-1_pos0x0.jpgx", "7-0-5_disp-1_pos0x0.jp", "7-0-5_disp-1_pos0x0", "7-0-5_disp-_pos0x0.jpg",
         "7-0-5_disp-1_posx0.jpg", "7-0-_disp-1_pos0x0.jpg", "-0-5_disp-1_pos0x0.jpg"},
        {},
    };
    for (const QStringList &names : cases) {
        SCOPED_TRACE(names.join(QLatin1Char(' ')).toStdString());
        const QString day = TestEnvironment::NewFolder(QStringLiteral("day"));
        for (const QString &name : names) {
            QFile f(day + QLatin1Char('/') + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        QStringList log;
        const ImageSetList read = CaptureList::ListDay(day, 2024, 3, 5, [&](const QString &l) { log << l; });
        QStringList oneByOneLog;
        QVector<CaptureList::File> files;
        for (const QString &name : names) {
            CaptureList::File file;
            if (CaptureList::ParseName(name, file, [&](const QString &l) { oneByOneLog << l; }))
                files.append(file);
        }
        CaptureList::SortByMoment(files);
        EXPECT_EQ(Described(read), Described(CaptureList::Group(files, 2024, 3, 5)));
        EXPECT_EQ(read.SpareRoom(), 0);
        log.sort();
        oneByOneLog.sort();
        EXPECT_EQ(log, oneByOneLog);
    }

    // The first case as it must come out.
    const QString day = TestEnvironment::NewFolder(QStringLiteral("day"));
    for (const QString &name : cases[0]) {
        QFile f(day + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(Described(CaptureList::ListDay(day, 2024, 3, 5, {})),
              (QStringList{"- 0 0 []",
                           "2024-03-05 09:59:50 3792477590 63207959 [9-59-50_disp-1_pos0x0.jpg@1:0x0]",
                           "2024-03-05 10:00:00 3792477600 63207960 [10-0-0_disp-1_pos0x0.jpg@1:0x0 "
                           "10-0-0_disp-2_pos9x0.jpg@2:9x0]",
                           "2024-03-05 10:00:10 3792477610 63207960 [10-0-10_disp-1_pos0x0.jpg@1:0x0 "
                           "10-0-10_disp-2_pos1920x0.jpg@2:1920x0 10-0-10_disp-12_pos3840x0.jpg@12:3840x0]"}));
}

}  // namespace
