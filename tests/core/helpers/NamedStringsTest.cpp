/*
 * Checks a store of named texts that converts typed values on the way in and out and keeps them in
 * a file of key, TAB, value lines. Tests put raw text in through Items() where Set would refuse or
 * remove it, then see what the typed Get calls make of it. Because TAB and line ends structure the
 * file, values containing them are a recurring case. The last tests make saving fail and check
 * that the old file survives and that the user is told once. Reading or saving with a file also
 * sets the file that a later Save() without one uses.
 */
#include "core/helpers/NamedStrings.h"

#include "platform/DialogRecorder.h"
#include "support/FullDisk.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Gives a path only; the file does not exist until a test writes or saves it.
QString NewFilePath(const QString &name = QStringLiteral("test.preferences"))
{
    return TestEnvironment::NewFolder(QStringLiteral("prefs")) + QLatin1Char('/') + name;
}

// Opened without the Text flag, so CR and LF reach the disk exactly as given, which the line end
// cases rely on.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    // The marker keeps a file that can't be opened from passing as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

// The store's entries as "key=value" lines in enumeration order; a value's
// TABs shown as "|" so a table row stays readable.
QString Dump(NamedStrings &store)
{
    QStringList lines;
    const DictionaryRef items = store.Items();
    for (int i = 0; i < items->Count(); ++i)
        lines << items->Key(i).StringValue() + QLatin1Char('=')
                     + items->ValueAt(i).StringValue().replace(QLatin1Char('\t'), QLatin1Char('|'));
    return lines.join(QLatin1Char(';'));
}

// Passed as the default to Get, it tells a missing key from a key stored with an empty value.
const QString kAbsent = QStringLiteral("<absent>");

}  // namespace

// ---- the list rule, through the String() setter ----

struct ListCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique within the table.
    const char *name;
    QStringList items;
    QString stored;  // kAbsent: the key is removed
};

// GoogleTest finds this by the argument's type and prints the short name in place of the raw
// content of the case.
void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << c.name;
}

class NamedStringsListRule : public ::testing::TestWithParam<ListCase> {};

TEST_P(NamedStringsListRule, StoresByPosition)
{
    const ListCase &c = GetParam();
    NamedStrings store;
    // An old value is stored first, so a case that expects kAbsent proves that the key was removed
    // and not merely never written.
    store.Set(QStringLiteral("k"), QStringLiteral("old"));
    store.Set(QStringLiteral("k"), c.items);
    EXPECT_EQ(store.Get(QStringLiteral("k"), kAbsent), c.stored);
}

// An item holding a TAB or a line end is left out together with its separator, and a kept item
// writes a TAB in front unless its index is 0. So {"a\tb", "c"} gives "\tc", and {"a", "b\rc",
// "d"} gives "a\td". An empty list or one empty item removes the key, but a list with both items
// left out stays as an empty value.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedStringsListRule,
    ::testing::Values(
        ListCase{"TabItemFirst", {QStringLiteral("a\tb"), QStringLiteral("c")}, QStringLiteral("\tc")},
        ListCase{"CarriageReturnInMiddle", {QStringLiteral("a"), QStringLiteral("b\rc"), QStringLiteral("d")}, QStringLiteral("a\td")},
        ListCase{"LineFeedLast", {QStringLiteral("a"), QStringLiteral("b\nc")}, QStringLiteral("a")},
        ListCase{"TwoEmpty", {QString(), QString()}, QStringLiteral("\t")},
        ListCase{"EmptyList", {}, kAbsent},
        ListCase{"OneEmpty", {QString()}, kAbsent},
        ListCase{"AllLeftOut", {QStringLiteral("\t"), QStringLiteral("\r\n")}, QString()},
        ListCase{"Plain", {QStringLiteral("x"), QString(), QStringLiteral("z")}, QStringLiteral("x\t\tz")}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- typed encodings: what Set stores ----

TEST(NamedStrings, TypedSetStoresTheirTextForms)
{
    // Whole doubles are stored without a decimal point, so 60.0 becomes "60". A color takes two
    // hex digits for each of red, green and blue, padded with zero: 1, 2, 171 gives 0102AB. Lists
    // join their items with TABs.
    NamedStrings s;
    s.Set(QStringLiteral("d60"), 60.0);
    s.Set(QStringLiteral("dNeg"), -3.0);
    s.Set(QStringLiteral("dFrac"), 0.1);
    s.Set(QStringLiteral("i"), qint64(1234567));
    s.Set(QStringLiteral("bTrue"), true);
    s.Set(QStringLiteral("color"), Color(255, 128, 0));
    s.Set(QStringLiteral("colorLow"), Color(1, 2, 171));
    s.Set(QStringLiteral("date"), Date(2026, 3, 4, 5, 6, 7));
    s.Set(QStringLiteral("doubles"), QList<double>{1.5, -2.0, 0.0});
    s.Set(QStringLiteral("ints"), QList<qint64>{100, 44, 800, 600});
    s.Set(QStringLiteral("singles"), QList<float>{0.5f, 3.0f});
    s.Set(QStringLiteral("text"), QStringLiteral("a b"));

    const struct {
        const char *key;
        QString stored;
    } expected[] = {
        {"d60", QStringLiteral("60")},
        {"dNeg", QStringLiteral("-3")},
        {"dFrac", QStringLiteral("0.1")},
        {"i", QStringLiteral("1234567")},
        {"bTrue", QStringLiteral("true")},
        {"color", QStringLiteral("FF8000")},
        {"colorLow", QStringLiteral("0102AB")},
        {"date", QStringLiteral("2026-03-04 05:06:07")},
        {"doubles", QStringLiteral("1.5\t-2\t0")},
        {"ints", QStringLiteral("100\t44\t800\t600")},
        {"singles", QStringLiteral("0.5\t3")},
        {"text", QStringLiteral("a b")},
    };
    for (const auto &e : expected)
        EXPECT_EQ(s.Get(QString::fromUtf8(e.key), kAbsent), e.stored) << e.key;
}

TEST(NamedStrings, RemovingSetsDropTheKey)
{
    NamedStrings s;
    for (const char *k : {"b", "date", "file", "text", "cleared"})
        s.Set(QString::fromUtf8(k), QStringLiteral("x"));
    // False is stored as no key at all. A caller that wants false back must therefore start its
    // variable at false.
    s.Set(QStringLiteral("b"), false);
    s.Set(QStringLiteral("date"), std::optional<Date>());
    s.Set(QStringLiteral("file"), std::optional<QFileInfo>());
    s.Set(QStringLiteral("text"), QString());
    s.Clear(QStringLiteral("cleared"));
    EXPECT_EQ(s.Items()->Count(), 0) << Dump(s).toStdString();

    // A removed Boolean leaves the caller's variable as it was.
    bool b = true;
    s.Get(QStringLiteral("b"), b);
    EXPECT_TRUE(b);
}

// ---- typed encodings: what Get makes of stored texts ----

struct IntegerCase {
    QString stored;  // kAbsent: no key
    qint64 expected;
};

TEST(NamedStrings, IntegerGetTruncatesAndLeavesAloneWhenAbsentOrEmpty)
{
    // The leading number is read and cut towards zero, so "-2.7" gives -2 and "15min" gives 15;
    // text without a number gives 0. Empty and absent values leave the variable at 99, and so does
    // 1e30, which does not fit in 64 bits.
    const IntegerCase cases[] = {
        {QStringLiteral("2.7"), 2},       {QStringLiteral("-2.7"), -2},   {QStringLiteral("abc"), 0},
        {QStringLiteral("15min"), 15},    {QStringLiteral(" 42"), 42},    {QString(), 99},
        {kAbsent, 99},                    {QStringLiteral("1e30"), 99},   {QStringLiteral("-9e18"), -9000000000000000000LL},
    };
    for (const IntegerCase &c : cases) {
        NamedStrings s;
        // Set would remove the key for an empty text, so the raw value goes in through the
        // dictionary.
        if (c.stored != kAbsent)
            s.Items()->SetValue(QStringLiteral("k"), c.stored);
        qint64 v = 99;
        s.Get(QStringLiteral("k"), v);
        EXPECT_EQ(v, c.expected) << c.stored.toStdString();
        int small = 99;
        s.Get(QStringLiteral("k"), small);
        // The int overload must leave its variable alone when the number fits 64 bits but not an
        // int. For "-9e18" the wide variable gets the value and the small one stays at 99.
        const qint64 expectedSmall = (c.expected >= INT_MIN && c.expected <= INT_MAX) ? c.expected : 99;
        EXPECT_EQ(small, expectedSmall) << c.stored.toStdString();
    }
}

TEST(NamedStrings, BooleanGetReadsTrueInAnyCaseOnly)
{
    // Text other than "true" reads as false, even "1" and "yes". Where Get has to write, start is
    // the opposite of expected, so a Get that did nothing would fail.
    const struct {
        QString stored;
        bool start, expected;
    } cases[] = {
        {QStringLiteral("true"), false, true},  {QStringLiteral("TRUE"), false, true},
        {QStringLiteral("1"), true, false},     {QStringLiteral("yes"), true, false},
        {QString(), true, true},                {kAbsent, true, true},
    };
    for (const auto &c : cases) {
        NamedStrings s;
        if (c.stored != kAbsent)
            s.Items()->SetValue(QStringLiteral("k"), c.stored);
        bool v = c.start;
        s.Get(QStringLiteral("k"), v);
        EXPECT_EQ(v, c.expected) << c.stored.toStdString();
    }
}

TEST(NamedStrings, DoubleGetReadsTheLeadingNumber)
{
    // Reading stops where the number ends: "2.0.9" gives 2 at the second point, and "x" gives 0.
    // Empty and absent values keep the starting 7.25.
    const struct {
        QString stored;
        double expected;
    } cases[] = {
        {QStringLiteral("60"), 60}, {QStringLiteral("0.1"), 0.1}, {QStringLiteral("-1.5e3"), -1500},
        {QStringLiteral("2.0.9"), 2}, {QStringLiteral("x"), 0}, {QString(), 7.25}, {kAbsent, 7.25},
    };
    for (const auto &c : cases) {
        NamedStrings s;
        if (c.stored != kAbsent)
            s.Items()->SetValue(QStringLiteral("k"), c.stored);
        double v = 7.25;
        s.Get(QStringLiteral("k"), v);
        EXPECT_EQ(v, c.expected) << c.stored.toStdString();
    }
}

TEST(NamedStrings, ColorGetNeedsSixHexDigits)
{
    const Color start(1, 2, 3, 200);
    // Length alone is not enough: "#FF800" and "FF80G0" have six characters but not six hex
    // digits. Cases that expect start show that a rejected text leaves the caller's color as it
    // was.
    const struct {
        QString stored;
        Color expected;
    } cases[] = {
        {QStringLiteral("FF8000"), Color(255, 128, 0)},
        {QStringLiteral("ff8000"), Color(255, 128, 0)},
        {QStringLiteral("0a0B0c"), Color(10, 11, 12)},
        {QStringLiteral("FF80"), start},
        {QStringLiteral("FF80G0"), start},
        {QStringLiteral("FF80000"), start},
        {QStringLiteral("#FF800"), start},
        {QString(), start},
        {kAbsent, start},
    };
    for (const auto &c : cases) {
        NamedStrings s;
        if (c.stored != kAbsent)
            s.Items()->SetValue(QStringLiteral("k"), c.stored);
        Color v = start;
        s.Get(QStringLiteral("k"), v);
        EXPECT_EQ(v, c.expected) << c.stored.toStdString();
    }
}

TEST(NamedStrings, ListGetsSplitAtEveryTab)
{
    NamedStrings s;
    // The two TABs in a row enclose an empty item. It must keep its place, as 0 in a number list
    // and as an empty text in a text list.
    s.Items()->SetValue(QStringLiteral("ints"), QStringLiteral("1\t\t3"));
    s.Items()->SetValue(QStringLiteral("mixed"), QStringLiteral("2.5\tx\t-7.9"));
    s.Items()->SetValue(QStringLiteral("empty"), QString());

    // Starts with an item in it, to show that Get replaces the list and does not append to it.
    QList<qint64> ints{9};
    s.Get(QStringLiteral("ints"), ints);
    EXPECT_EQ(ints, (QList<qint64>{1, 0, 3}));

    QList<double> doubles;
    s.Get(QStringLiteral("mixed"), doubles);
    EXPECT_EQ(doubles, (QList<double>{2.5, 0, -7.9}));
    QList<qint64> truncated;
    s.Get(QStringLiteral("mixed"), truncated);
    EXPECT_EQ(truncated, (QList<qint64>{2, 0, -7}));

    QStringList texts{QStringLiteral("keep")};
    s.Get(QStringLiteral("ints"), texts);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("1"), QString(), QStringLiteral("3")}));

    // For lists an empty value counts like a missing key, and the caller's list stays as it is.
    for (const char *key : {"empty", "absent"}) {
        QStringList t{QStringLiteral("keep")};
        QList<double> d{4.5};
        QList<qint64> i{4};
        s.Get(QString::fromUtf8(key), t);
        s.Get(QString::fromUtf8(key), d);
        s.Get(QString::fromUtf8(key), i);
        EXPECT_EQ(t, QStringList{QStringLiteral("keep")}) << key;
        EXPECT_EQ(d, QList<double>{4.5}) << key;
        EXPECT_EQ(i, QList<qint64>{4}) << key;
    }
}

TEST(NamedStrings, TextGetsTakeAnEmptyValue)
{
    NamedStrings s;
    // Unlike numbers and lists, a text takes over an existing empty value. Only a missing key
    // keeps the variable or yields the default.
    s.Items()->SetValue(QStringLiteral("empty"), QString());
    QString v = QStringLiteral("was");
    s.Get(QStringLiteral("empty"), v);
    EXPECT_EQ(v, QString());
    EXPECT_EQ(s.Get(QStringLiteral("empty"), QStringLiteral("default")), QString());

    QString w = QStringLiteral("was");
    s.Get(QStringLiteral("absent"), w);
    EXPECT_EQ(w, QStringLiteral("was"));
    EXPECT_EQ(s.Get(QStringLiteral("absent"), QStringLiteral("default")), QStringLiteral("default"));
}

TEST(NamedStrings, DateGetChangesTheCallersDateOrCreatesOne)
{
    NamedStrings s;
    s.Set(QStringLiteral("at"), Date(2025, 12, 31, 23, 59, 58));

    // One overload needs an existing date and changes it; the optional one can also create a date
    // where there was none.
    Date existing(2000, 1, 1);
    s.Get(QStringLiteral("at"), existing);
    EXPECT_EQ(existing.SQLDateTime(), QStringLiteral("2025-12-31 23:59:58"));

    std::optional<Date> nil;
    s.Get(QStringLiteral("at"), nil);
    ASSERT_TRUE(nil.has_value());
    EXPECT_EQ(nil->SQLDateTime(), QStringLiteral("2025-12-31 23:59:58"));

    std::optional<Date> untouched;
    // A text that is no date must not create one, so the optional stays empty just as for the
    // absent key.
    s.Items()->SetValue(QStringLiteral("bad"), QStringLiteral("yesterday"));
    s.Get(QStringLiteral("bad"), untouched);
    s.Get(QStringLiteral("absent"), untouched);
    EXPECT_FALSE(untouched.has_value());
}

TEST(NamedStrings, FileReferenceRoundTripsThroughBase64)
{
    // The file need not exist to be referred to. The name has a letter outside ASCII, which shows
    // that the path is turned into UTF-8 before the Base64 step.
    const QString path = TestEnvironment::NewFolder() + QStringLiteral("/not yet there ä.txt");
    NamedStrings s;
    s.Set(QStringLiteral("f"), std::optional<QFileInfo>(QFileInfo(path)));
    const QString stored = s.Get(QStringLiteral("f"), kAbsent);
    EXPECT_EQ(QByteArray::fromBase64(stored.toLatin1()), path.toUtf8());
    // A line break inside the Base64 text would split the entry when it is saved as one line.
    EXPECT_FALSE(stored.contains(QLatin1Char('\n')));

    std::optional<QFileInfo> back;
    s.Get(QStringLiteral("f"), back);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->absoluteFilePath(), path);

    // The second text is valid Base64 but holds a relative path, which is refused as well.
    for (const QString &garbage : {QStringLiteral("***"), QString::fromLatin1(QByteArray("relative/path").toBase64())}) {
        s.Items()->SetValue(QStringLiteral("f"), garbage);
        // Starts with a file so that the empty result proves a reset. Bad references clear the
        // variable, whereas a bad date leaves it alone.
        std::optional<QFileInfo> v = QFileInfo(path);
        s.Get(QStringLiteral("f"), v);
        EXPECT_FALSE(v.has_value()) << garbage.toStdString();
    }
}

TEST(NamedStrings, KeysIgnoreCaseAndKeepTheirFirstSpelling)
{
    const QString path = NewFilePath();
    NamedStrings s;
    s.Set(QStringLiteral("entryRoundTo"), 5.0);
    // Replaces the value under the key already there; the file written below therefore shows the
    // first spelling with the new 15.
    s.Set(QStringLiteral("EntryRoundTo"), 15.0);
    EXPECT_EQ(Dump(s), QStringLiteral("entryRoundTo=15"));
    qint64 v = 0;
    s.Get(QStringLiteral("ENTRYROUNDTO"), v);
    EXPECT_EQ(v, 15);
    ASSERT_TRUE(s.Save(QFileInfo(path)));
    EXPECT_EQ(ReadBytes(path), QByteArray("entryRoundTo\t15\n"));
}

TEST(NamedStrings, ClearLetsGoOfTheDictionary)
{
    NamedStrings s;
    s.Set(QStringLiteral("a"), QStringLiteral("1"));
    // Holds on to the dictionary across Clear(). The store has to switch to a new one and not
    // empty this one, so its single entry survives for whoever still refers to it.
    const DictionaryRef before = s.Items();
    s.Clear();
    s.Set(QStringLiteral("b"), QStringLiteral("2"));
    EXPECT_NE(s.Items(), before);
    EXPECT_EQ(before->Count(), 1);
    EXPECT_EQ(Dump(s), QStringLiteral("b=2"));
}

// ---- the file ----

struct ReadCase {
    const char *name;
    QByteArray file;
    QString entries;  // Dump() of the store after Read
};

void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

class NamedStringsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(NamedStringsRead, TakesInTheLines)
{
    const ReadCase &c = GetParam();
    const QString path = NewFilePath();
    WriteBytes(path, c.file);
    NamedStrings s;
    // Read starts from an empty store, so this entry must not show up among those from the file.
    s.Set(QStringLiteral("stale"), QStringLiteral("gone after Read"));
    EXPECT_TRUE(s.Read(QFileInfo(path)));
    EXPECT_EQ(Dump(s), c.entries);
    ASSERT_TRUE(s.LastFileUsed.has_value());
    EXPECT_EQ(s.LastFileUsed->filePath(), path);
}

// Only the first TAB divides key from value, so further TABs belong to the value. Blank lines, an
// empty key and the key "#" alone are skipped, while "#x" is an ordinary key. Lines apply in
// order: one without a TAB or with an empty value removes an earlier entry, and a repeat in other
// case replaces the value but keeps the first spelling.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedStringsRead,
    ::testing::Values(
        ReadCase{"LineFeeds", "a\t1\nb\t2\n", QStringLiteral("a=1;b=2")},
        ReadCase{"CarriageReturns", "a\t1\rb\t2\r", QStringLiteral("a=1;b=2")},
        ReadCase{"MixedLineEnds", "a\t1\r\nb\t2\rc\t3\n", QStringLiteral("a=1;b=2;c=3")},
        ReadCase{"LastLineWithoutEnd", "a\t1\nb\t2", QStringLiteral("a=1;b=2")},
        ReadCase{"SkippedLines", "\n\n#\tcomment\n\tno key\n#x\tv\n\r\n", QStringLiteral("#x=v")},
        ReadCase{"LineWithoutTabRemoves", "a\t1\na\n", QString()},
        ReadCase{"LaterLineInOtherCaseReplaces", "Key\t1\nKEY\t2\n", QStringLiteral("Key=2")},
        ReadCase{"EmptyValueRemoves", "a\t1\nb\t2\nA\t\n", QStringLiteral("b=2")},
        ReadCase{"ListValueKept", "l\tx\t\ty\t\n", QStringLiteral("l=x||y|")},
        ReadCase{"ValueStartingWithTab", "l\t\tz\n", QStringLiteral("l=|z")},
        ReadCase{"Utf8", "n\tgr\xc3\xbc\xc3\x9f\n", QStringLiteral("n=grüß")},
        ReadCase{"EmptyFile", "", QString()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(NamedStrings, ReadFailuresLeaveTheStoreEmpty)
{
    const QString folder = TestEnvironment::NewFolder();
    const std::optional<QFileInfo> cases[] = {
        std::nullopt,
        QFileInfo(folder + QStringLiteral("/missing.preferences")),
        QFileInfo(folder),
    };
    for (const std::optional<QFileInfo> &file : cases) {
        NamedStrings s;
        s.Set(QStringLiteral("a"), QStringLiteral("1"));
        // Set beforehand to show that a failed Read with nil also clears the last file, while a
        // named file leaves one set.
        s.LastFileUsed = QFileInfo(folder + QStringLiteral("/earlier"));
        EXPECT_FALSE(s.Read(file));
        EXPECT_EQ(s.Items()->Count(), 0);
        EXPECT_EQ(s.LastFileUsed.has_value(), file.has_value());
    }
    NamedStrings constructed{QFileInfo(folder + QStringLiteral("/missing.preferences"))};
    EXPECT_EQ(constructed.Items()->Count(), 0);
}

TEST(NamedStrings, SaveWritesEntryLinesInOrderAndReadsBack)
{
    const QString path = NewFilePath();
    NamedStrings s;
    s.Set(QStringLiteral("interval"), qint64(60));
    s.Set(QStringLiteral("activities"), QStringList{QStringLiteral("1"), QStringLiteral("Work"), QString()});
    s.Set(QStringLiteral("color"), Color(0, 255, 16));
    s.Set(QStringLiteral("name"), QStringLiteral("Grüße"));
    // The next two keys can be written but are skipped on reading. Together with the value that
    // has a TAB, which is saved as empty and so removed on reading, three of the seven entries do
    // not come back.
    s.Items()->SetValue(QStringLiteral(""), QStringLiteral("empty key"));
    s.Items()->SetValue(QStringLiteral("#"), QStringLiteral("number sign"));
    s.Set(QStringLiteral("broken"), QStringLiteral("has\ta tab"));

    ASSERT_TRUE(s.Save(QFileInfo(path)));
    // The literal is split before the e because that letter is a hex digit and would otherwise be
    // taken as part of the escape.
    EXPECT_EQ(ReadBytes(path), QByteArray("interval\t60\nactivities\t1\tWork\t\ncolor\t00FF10\nname\tGr\xc3\xbc\xc3\x9f" "e\n"
                                          "\tempty key\n#\tnumber sign\nbroken\t\n"));

    // The braces matter: with round brackets this line would declare a function instead of
    // building a store from the file.
    NamedStrings back{QFileInfo(path)};
    EXPECT_EQ(Dump(back), QStringLiteral("interval=60;activities=1|Work|;color=00FF10;name=Grüße"));
}

TEST(NamedStrings, SaveWithoutFileUsesTheLastOne)
{
    const QString first = NewFilePath(QStringLiteral("first"));
    const QString second = NewFilePath(QStringLiteral("second"));
    WriteBytes(first, "a\t1\n");
    NamedStrings s{QFileInfo(first)};
    s.Set(QStringLiteral("b"), QStringLiteral("2"));
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(ReadBytes(first), QByteArray("a\t1\nb\t2\n"));

    // A save to a named file makes that file the target of the next Save(), so the third entry
    // reaches second and first stays unchanged.
    ASSERT_TRUE(s.Save(QFileInfo(second)));
    s.Set(QStringLiteral("c"), QStringLiteral("3"));
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(ReadBytes(second), QByteArray("a\t1\nb\t2\nc\t3\n"));
    EXPECT_EQ(ReadBytes(first), QByteArray("a\t1\nb\t2\n"));
}

TEST(NamedStrings, SaveOfNothingAndOfAnEmptyStore)
{
    NamedStrings nowhere;
    nowhere.Set(QStringLiteral("a"), QStringLiteral("1"));
    // With no file given and none remembered there is nowhere to write, so Save reports failure.
    EXPECT_FALSE(nowhere.Save());
    EXPECT_FALSE(nowhere.LastFileUsed.has_value());

    const QString path = NewFilePath();
    WriteBytes(path, "old\tcontent\n");
    NamedStrings empty;
    // An empty store is still saved: the old content is replaced by a file of zero bytes.
    EXPECT_TRUE(empty.Save(QFileInfo(path)));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(ReadBytes(path), QByteArray());
}

TEST(NamedStrings, WindowPositionStoresFourNumbersAndRestoresOnlyTheCorner)
{
    QWidget window;
    window.setGeometry(100, 44, 800, 600);
    NamedStrings s;
    s.SetWindowPos(QStringLiteral("browser"), &window);
    EXPECT_EQ(s.Get(QStringLiteral("browser_LeftTopWidthHeight"), kAbsent), QStringLiteral("100\t44\t800\t600"));

    // Width and height of 10 are stored to show that they are ignored; the window moves to 30, 40
    // and stays 800 by 600.
    s.Items()->SetValue(QStringLiteral("browser_LeftTopWidthHeight"), QStringLiteral("30\t40\t10\t10"));
    s.GetWindowPos(QStringLiteral("BROWSER"), &window);
    EXPECT_EQ(window.geometry(), QRect(30, 40, 800, 600));

    // With one number only the left edge is known, so the top keeps its 40.
    s.Items()->SetValue(QStringLiteral("browser_LeftTopWidthHeight"), QStringLiteral("70"));
    s.GetWindowPos(QStringLiteral("browser"), &window);
    EXPECT_EQ(window.geometry(), QRect(70, 40, 800, 600));

    s.Clear(QStringLiteral("browser_LeftTopWidthHeight"));
    s.GetWindowPos(QStringLiteral("browser"), &window);
    EXPECT_EQ(window.geometry(), QRect(70, 40, 800, 600));

    // A null window is ignored both ways. The browser entry was cleared above, so a count of zero
    // shows that nothing was stored here.
    s.SetWindowPos(QStringLiteral("none"), nullptr);
    s.GetWindowPos(QStringLiteral("none"), nullptr);
    EXPECT_EQ(s.Items()->Count(), 0);
}

// ---- failed saves ----

TEST(NamedStrings, AFailedSaveIsShownOncePerStreak)
{
    DialogRecorder recorder;
    const QString folder = TestEnvironment::NewFolder();
    const QString bad = folder + QStringLiteral("/no such folder/test.preferences");
    const QString good = folder + QStringLiteral("/test.preferences");
    NamedStrings s;
    s.Set(QStringLiteral("interval"), qint64(60));

    // Three failures in a row make up one streak and bring up one box.
    EXPECT_FALSE(s.Save(QFileInfo(bad)));
    EXPECT_FALSE(s.Save());
    EXPECT_FALSE(s.Save(QFileInfo(bad)));
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().message, QStringLiteral("Can't create the text file \"") + bad + QStringLiteral("\""));
    EXPECT_FALSE(QFileInfo::exists(bad));

    // A successful save ends the streak without a box, so the failure after it is reported afresh.
    EXPECT_TRUE(s.Save(QFileInfo(good)));
    EXPECT_EQ(recorder.Count(), 1);
    EXPECT_FALSE(s.Save(QFileInfo(bad)));
    EXPECT_EQ(recorder.Count(), 2) << "a new streak of failures is shown again";
}

TEST(NamedStrings, AWriteCutShortLeavesTheOldFileWhole)
{
    DialogRecorder recorder;
    const QString folder = TestEnvironment::NewFolder();
    const QString path = folder + QStringLiteral("/test.preferences");
    NamedStrings s;
    s.Set(QStringLiteral("interval"), qint64(60));
    ASSERT_TRUE(s.Save(QFileInfo(path)));
    const QByteArray before = ReadBytes(path);

    // Far larger than the limit of 4096 bytes set below, so the write is bound to be cut short.
    s.Set(QStringLiteral("big"), QString(200000, QLatin1Char('x')));
    // A disk that fills up mid-write: the file size limit makes the write fail
    // (EFBIG) the way a full disk does (ENOSPC).
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. When it is ignored, the write returns an
    // error that Save can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, since an unprivileged process could not raise a lowered hard
    // limit again.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because the limit holds for the whole process and has
    // to be lifted before anything else writes a file.
    const bool saved = s.Save();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadBytes(path), before);
    // Hidden files are listed too, so a leftover with a leading dot would be noticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("test.preferences")})
        << "no temporary file is left behind";
    EXPECT_EQ(recorder.Count(), 1);
}

TEST(NamedStrings, ASmallWriteCutShortIsNotReportedAsSaved)
{
    // Small settings fit the file's write buffer: the bytes reach the disk
    // only when the save is committed, and that is where the disk is full.
    DialogRecorder recorder;
    const QString folder = TestEnvironment::NewFolder();
    const QString path = folder + QStringLiteral("/test.preferences");
    NamedStrings s;
    s.Set(QStringLiteral("interval"), qint64(60));
    ASSERT_TRUE(s.Save(QFileInfo(path)));
    const QByteArray before = ReadBytes(path);

    s.Set(QStringLiteral("note"), QString(3000, QLatin1Char('x')));
    bool saved = true;
    {
        // The block ends the shortage before the checks below read the file and before the second
        // save needs room.
        const FullDisk disk(64);
        saved = s.Save();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("test.preferences")});
    EXPECT_EQ(recorder.Count(), 1);
    // With room again the same settings are saved whole.
    ASSERT_TRUE(s.Save());
    EXPECT_TRUE(ReadBytes(path).contains(QString(3000, QLatin1Char('x')).toUtf8()));
}
