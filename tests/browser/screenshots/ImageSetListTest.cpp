#include "browser/screenshots/ImageSetList.h"

#include <gtest/gtest.h>

namespace {

struct AppendedMoment {
    qint64 seconds;
    bool hasTime;
    int files;
};

QString FieldsOfMoment(const ImageSet &set)
{
    return QStringLiteral("%1 %2 %3+%4")
        .arg(set.Seconds)
        .arg(set.HasTime ? QStringLiteral("timed") : QStringLiteral("untimed"))
        .arg(set.FirstFile)
        .arg(set.FileCount);
}

QStringList FieldsOfMoments(const ImageSetList &list)
{
    QStringList out;
    for (size_t i = 0; i < list.size(); ++i)
        out << FieldsOfMoment(list[i]);
    return out;
}

}  // namespace

// A list keeps its moments in a few bytes each, counted from its first timed
// moment; every moment must come back as it went in, however far from that
// one it lies, and whether it has a time or not.
TEST(ImageSetListTest, EveryMomentComesBackWithTheTimeAndFilesItWasAppendedWith)
{
    const qint64 first = 3792477600;  // 2024-03-05 10:00:00
    const qint64 wide = qint64(1) << 31;
    const AppendedMoment cases[] = {
        {first, true, 2},
        {first - 3600, true, 1},           // before the first
        {first + wide - 1, true, 1},       // the farthest a count from the first holds
        {first + wide, true, 3},           // one beyond
        {first + 1000 * wide, true, 1},
        {42, false, 1},                    // seconds without a time, as a list made by hand has
        {0, false, 0},
        {first + 10, true, 0},             // a moment without files between others
        {-5, true, 1},
        {first + 20, true, 2},
    };
    ImageSetList list = ImageSetList::WithPlaceholder();
    QStringList expected = {QStringLiteral("0 untimed 0+0")};
    qint32 files = 0;
    for (const AppendedMoment &c : cases) {
        ImageSet moment;
        moment.Seconds = c.seconds;
        moment.HasTime = c.hasTime;
        // What a moment says of its files is the list's to decide.
        moment.FirstFile = 99;
        moment.FileCount = 99;
        list.AppendSet(moment);
        for (int k = 0; k < c.files; ++k)
            list.AppendWrittenFile(false, k + 1, {k * 1920, 0});
        ImageSet set;
        set.Seconds = c.seconds;
        set.HasTime = c.hasTime;
        set.FirstFile = files;
        set.FileCount = c.files;
        expected << FieldsOfMoment(set);
        files += c.files;
    }
    EXPECT_EQ(FieldsOfMoments(list), expected);
    EXPECT_EQ(FieldsOfMoment(list.back()), expected.back());
    EXPECT_EQ(list.Displays(4), (QVector<qint64>{1, 2, 3}));

    // Another list takes them over after its own, from a first of its own.
    ImageSetList later = ImageSetList::WithPlaceholder();
    ImageSet own;
    own.Seconds = first + 5 * wide;
    own.HasTime = true;
    later.AppendSet(own);
    later.AppendWrittenFile(false, 1, {0, 0});
    later.AppendCaptures(list);
    later.Squeeze();
    EXPECT_EQ(later.SpareRoom(), 0);
    QStringList shifted = {expected[0], FieldsOfMoment(later[1])};
    for (qsizetype i = 1; i < expected.size(); ++i) {
        ImageSet set = list[size_t(i)];
        set.FirstFile += 1;
        shifted << FieldsOfMoment(set);
    }
    EXPECT_EQ(FieldsOfMoments(later), shifted);
    EXPECT_EQ(FieldsOfMoment(later[1]), QStringLiteral("%1 timed 0+1").arg(first + 5 * wide));
}
