/*
 * Checks how the shared style table is filled from two sources, the style library on disk through
 * StylesLoad and a report's JSON through AddReportStyles. In both, a name already in the table
 * wins regardless of case, so the order of the calls decides which look survives. Unusable
 * elements are skipped, while an unusable library is reported and replaced by a default style. The
 * tests mostly compare the whole table as text, order included.
 */
#include "platform/JSONItem.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/StyleTableFixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace DEZ_PrintKit;

namespace {

// name:font:size of every entry, in table order.
QStringList tableLooks()
{
    // The type comes last, so a style without one ends in a bare colon, as in
    // "DefaultStyle:Arial:10:".
    QStringList looks;
    for (const auto &[key, s] : DictStyles::Snapshot())
        looks << QStringLiteral("%1:%2:%3:%4").arg(key, s->TextFont).arg(s->TextSize).arg(s->Type);
    return looks;
}

}  // namespace

using StylesLoadTest = StyleTableFixture;

TEST_F(StylesLoadTest, WithoutALibraryStoresTheArialDefaultOnlyWhenMissing)
{
    // A fresh table: the library default appears.
    StylesLoadResult r = StylesLoad();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(tableLooks(), QStringList{QStringLiteral("DefaultStyle:Arial:10:")});

    // An edited "DefaultStyle" survives the next opening of a Reports window.
    DictStyles::Store(QStringLiteral("DefaultStyle"), style(QStringLiteral("DefaultStyle"), "Courier", 20));
    DictStyles::Store(QStringLiteral("Other"), style(QStringLiteral("Other")));
    r = StylesLoad();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(tableLooks(),
              (QStringList{QStringLiteral("DefaultStyle:Courier:20:Text"), QStringLiteral("Other:Arial:12:Text")}));
}

TEST_F(StylesLoadTest, LibraryStylesAreAddedFirstOfANameWinsAndTheTableWins)
{
    DictStyles::Store(QStringLiteral("Heading"), style(QStringLiteral("Heading"), "Courier", 30));
    // Title and title are one name, so the Times entry stays. Heading is already in the table as
    // Courier 30 and beats the library's. The last element shows that a lower-case "name" is read
    // too and that missing fields fall back to Arial 12.
    writeLibrary(R"([
        {"Name":"Title","TextFont":"Times","TextSize":"20","Type":"Text"},
        {"Name":"title","TextFont":"Helvetica","TextSize":"8"},
        {"Name":"Heading","TextFont":"Times"},
        {"name":"Notes"}
    ])");
    const StylesLoadResult r = StylesLoad();
    EXPECT_TRUE(r.ok) << r.reason.toStdString();
    EXPECT_EQ(tableLooks(), (QStringList{QStringLiteral("Heading:Courier:30:Text"),
                                         QStringLiteral("Title:Times:20:Text"), QStringLiteral("Notes:Arial:12:")}));
    // A library without "DefaultStyle" adds none.
    EXPECT_FALSE(DictStyles::HasKey(QStringLiteral("DefaultStyle")));
}

TEST_F(StylesLoadTest, AnEmptyLibraryAddsNothing)
{
    writeLibrary("[]");
    // An empty array is a valid library, unlike a missing file, so the load succeeds and no
    // default style is added.
    EXPECT_TRUE(StylesLoad().ok);
    EXPECT_EQ(DictStyles::Count(), 0);
}

TEST_F(StylesLoadTest, BadElementsAreSkippedAndTheRestLoaded)
{
    // An element is dropped if it is not an object, has no usable name, or has a field of the
    // wrong kind or size, such as a number for Bold or 1e300 for TextSize. The text "1e999" for
    // LineWidth is milder: the element stays and the width is 1.0.
    writeLibrary(R"([
        {"Name":"First"},
        "a text",
        [1, 2],
        {"TextFont":"Times"},
        {"Name":"","name":""},
        {"Name":"Typed","Bold":5},
        {"Name":"Huge","TextSize":1e300},
        {"Name":"Last","LineWidth":"1e999"}
    ])");
    const StylesLoadResult r = StylesLoad();
    // Skipped elements do not make the load fail; ok concerns the library as a whole.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(DictStyles::Keys(), (QStringList{QStringLiteral("First"), QStringLiteral("Last")}));
    EXPECT_EQ(DictStyles::Shared(QStringLiteral("Last"))->LineWidth, 1.0);
}

TEST_F(StylesLoadTest, AnUnreadableLibraryIsReportedAndTreatedAsNone)
{
    struct Case {
        const char *what;
        std::function<void()> make;
    };
    // Each action runs later, in the loop, once the remains of the previous case are gone. The
    // last one puts a folder where the file should be, so the path exists but cannot be read as a
    // file.
    const Case cases[] = {
        {"not JSON", [&] { writeLibrary("[{\"Name\":\"Broken\""); }},
        {"an object", [&] { writeLibrary(R"({"Name":"Alone"})"); }},
        {"empty file", [&] { writeLibrary(""); }},
        {"a folder", [&] { QDir().mkpath(libraryFile()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The default is stored only when missing, so one left from the previous case would hide a
        // load that failed to add it.
        DictStyles::Reset();
        // Both removals are needed, since the path may hold a file or a folder and QFile::remove
        // does not delete a folder.
        QFile::remove(libraryFile());
        QDir(libraryFile()).removeRecursively();
        c.make();
        const StylesLoadResult r = StylesLoad();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.path, libraryFile());
        EXPECT_FALSE(r.reason.isEmpty());
        EXPECT_TRUE(r.Message().contains(libraryFile())) << r.Message().toStdString();
        EXPECT_TRUE(r.Message().startsWith(QStringLiteral("The style library "))) << r.Message().toStdString();
        EXPECT_EQ(tableLooks(), QStringList{QStringLiteral("DefaultStyle:Arial:10:")});
    }
}

TEST_F(StylesLoadTest, NoDataFolderIsReportedAndTreatedAsNoLibrary)
{
    // With an empty data folder there is no place to look for a library. That is a failure with a
    // reason, but the default style is still stored.
    PreferencesModule::SetApplicationDataFolder(QString());
    const StylesLoadResult r = StylesLoad();
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.reason.isEmpty());
    EXPECT_EQ(tableLooks(), QStringList{QStringLiteral("DefaultStyle:Arial:10:")});
}

TEST_F(StylesLoadTest, InAFreshProcessTheLibraryDefaultBeatsAReportsOwn)
{
    // No library exists here, so this stores the Arial 10 default. The report's Times 14 style of
    // the same name then comes too late.
    StylesLoad();
    const JSONItemRef report = JSONItem::Parse(QStringLiteral(
        R"([{"Name":"DefaultStyle","TextFont":"Times","TextSize":"14","Type":"Text"},)"
        R"({"Name":"Arial_10_Left_&h00000000","TextFont":"Arial","TextSize":"10","Type":"Text"}])"));
    // The result counts bad elements. A style that loses to one already in the table is not among
    // them, so this is 0.
    EXPECT_EQ(AddReportStyles(report), 0);
    EXPECT_EQ(tableLooks(), (QStringList{QStringLiteral("DefaultStyle:Arial:10:"),
                                         QStringLiteral("Arial_10_Left_&h00000000:Arial:10:Text")}));
}

TEST_F(StylesLoadTest, AReportOpenedAfterAnotherTakesTheEarlierSameNamedLook)
{
    const JSONItemRef first = JSONItem::Parse(
        QStringLiteral(R"([{"Name":"Title","TextFont":"Times","TextSize":"20","TextColor":"&h00FF0000"}])"));
    const JSONItemRef second = JSONItem::Parse(
        QStringLiteral(R"([{"Name":"TITLE","TextFont":"Courier","TextSize":"9"},{"Name":"Body"}])"));
    // The first load stores Title and, finding no default, the fallback after it. The second
    // load's TITLE meets the existing name and is ignored, and Body goes to the end.
    AddReportStyles(first);
    AddReportStyles(second);
    const PrintStyleRef title = DictStyles::Lookup(QStringLiteral("title"), nullptr);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->TextFont, QStringLiteral("Times"));
    // In &h00FF0000 the first two digits are the fourth colour component and the next two are red,
    // which gives 255, 0, 0.
    EXPECT_EQ(title->TextColor, Color(255, 0, 0));
    // After any report load the table holds a "DefaultStyle": the Helvetica
    // fallback when nothing stored one before.
    EXPECT_EQ(tableLooks(), (QStringList{QStringLiteral("Title:Times:20:"), QStringLiteral("DefaultStyle:Helvetica:11:Text"),
                                         QStringLiteral("Body:Arial:12:")}));
}

TEST_F(StylesLoadTest, AReportsBadStylesAreSkipped)
{
    const JSONItemRef report =
        JSONItem::Parse(QStringLiteral(R"([{"TextFont":"Times"}, 7, {"Name":"Ok"}, {"Name":"Bad","TextSize":[]}])"));
    // Three elements are bad: one without a name, the number 7, and one whose TextSize is an
    // array. "Ok" is loaded although it stands between them.
    EXPECT_EQ(AddReportStyles(report), 3);
    EXPECT_EQ(DictStyles::Keys(), (QStringList{QStringLiteral("Ok"), QStringLiteral("DefaultStyle")}));
    DictStyles::Reset();
    // A null report is accepted: nothing is counted as bad, and the fallback default is stored all
    // the same.
    EXPECT_EQ(AddReportStyles(nullptr), 0);
    EXPECT_EQ(DictStyles::Keys(), QStringList{QStringLiteral("DefaultStyle")});
}
