/*
 * Runs the report engine's loading and setup steps one at a time through EngineProbe. A test
 * builds an engine from a short JSON definition, calls the step under test and checks the state it
 * leaves: page geometry, the sorted band list with its group links, the style table, the pre-run
 * checks, and the moment, script runner and stop flag of a run. Steps that raise on bad input are
 * also checked for what was stored before the error, because layout loading is all or nothing
 * while bands and styles keep the elements read before the bad one.
 */
#include "EngineProbe.h"

#include "reports/engine/DataArrayQMR.h"

#include "platform/RuntimeException.h"
#include "reports/model/StyleSet.h"

#include <gtest/gtest.h>

#include <cmath>

using QMR_Zadaru::StyleSet;
using QMR_Zadaru::TextAlignment;

namespace {

// One layout text and the six values expected from it. The cases are filled by position, so
// swapping two of the doubles still compiles and merely tests the wrong thing.
struct LayoutCase {
    const char *layout;
    double width, height, left, right, top, bottom;
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Loads the layout into an engine with an empty definition, so each value read back comes from the
// layout text or from a default. The comparison is exact, which works because the sizes used,
// 792.5 included, have exact binary forms.
TEST_P(LayoutTest, PageSizeAndMargins)
{
    const LayoutCase &c = GetParam();
    EngineProbe engine(nullptr, Json("{}"));
    engine.LoadReportLayout(Json(QString::fromUtf8(c.layout)));
    EXPECT_EQ(engine.GetPageWidth(), c.width);
    EXPECT_EQ(engine.GetPageHeight(), c.height);
    EXPECT_EQ(engine.dLeftMarginPt, c.left);
    EXPECT_EQ(engine.dRightMarginPt, c.right);
    EXPECT_EQ(engine.dTopMarginPt, c.top);
    EXPECT_EQ(engine.dBottomMarginPt, c.bottom);
}

// In the third case PageTopMargin is 5, so neither combined key applies: left and right stay 0
// although PageLeftRightMargin is 20, and bottom stays 0 although PageTopBottomMargin is 10. One
// single side is enough to switch off both combined keys. The last case shows that missing keys
// give 0 and do not raise.
INSTANTIATE_TEST_SUITE_P(
    Keys, LayoutTest,
    ::testing::Values(
        LayoutCase{R"({"PageWidth": 612, "PageHeight": 792.5, "PageLeftMargin": 36, "PageRightMargin": 30,
                       "PageTopMargin": 18, "PageBottomMargin": 24})", 612, 792.5, 36, 30, 18, 24},
        // Older files: the combined keys count only when every single side is 0.
        LayoutCase{R"({"PageWidth": 612, "PageHeight": 792, "PageLeftRightMargin": 20, "PageTopBottomMargin": 10})",
                   612, 792, 20, 20, 10, 10},
        LayoutCase{R"({"PageWidth": 612, "PageHeight": 792, "PageTopMargin": 5, "PageLeftRightMargin": 20,
                       "PageTopBottomMargin": 10})", 612, 792, 0, 0, 5, 0},
        // Numbers written as text read as numbers.
        LayoutCase{R"({"PageWidth": "595", "PageHeight": "842"})", 595, 842, 0, 0, 0, 0},
        LayoutCase{R"({})", 0, 0, 0, 0, 0, 0}));

// The last two bad layouts carry a valid PageWidth of 612, yet the width must still read 100
// afterwards. The loader therefore has to check all the geometry before it stores any of it;
// assigning key by key would leave 612 behind.
TEST(LayoutRefusalTest, GeometryThatCannotBeAPageRaisesAndKeepsTheOldValues)
{
    for (const char *bad : {R"({"PageWidth": -1, "PageHeight": 792})", R"({"PageWidth": 1e300, "PageHeight": 792})",
                            R"({"PageWidth": 612, "PageHeight": "nan"})", R"({"PageWidth": 612, "PageTopMargin": [1]})"}) {
        // A new engine for each bad text keeps one refusal from influencing the next.
        EngineProbe engine(nullptr, Json("{}"));
        engine.LoadReportLayout(Json(R"({"PageWidth": 100, "PageHeight": 200})"));
        EXPECT_ANY_THROW(engine.LoadReportLayout(Json(QString::fromUtf8(bad)))) << bad;
        EXPECT_EQ(engine.GetPageWidth(), 100) << bad;
        EXPECT_EQ(engine.GetPageHeight(), 200) << bad;
    }
    // A nil layout is not an error, unlike a malformed one: the call returns and the width reads
    // 0.
    EngineProbe engine(nullptr, Json("{}"));
    engine.LoadReportLayout(nullptr);
    EXPECT_EQ(engine.GetPageWidth(), 0);
}

// The array order, the "index" values and the "top" values all differ, so a test can tell which of
// them decides the order. Two entries end up as report footer, "Grand Summary Trailing" and the
// lower-case "reportfooter". The second Break has no Trailing band with its groupBy, and "Mystery"
// is a type with no slot of its own.
const char *kBands = R"([
  {"type": "Body", "index": 3, "top": 300, "height": 20,
   "Items": [{"type": "field", "uid": "F", "FieldName": "entries.text", "position": [0, 0, 50, 14]}]},
  {"type": "Trailing", "index": 4, "top": 400, "height": 20, "groupBy": "entries.activityId",
   "Items": [{"type": "field", "uid": "S", "FieldName": "entries.duration", "Aggregate": "sum", "position": [0, 0, 50, 14]}]},
  {"type": "Break", "index": 2, "top": 200, "height": 20, "groupBy": "entries.activityId",
   "Items": [{"type": "field", "uid": "H", "FieldName": "entries.duration", "Aggregate": "count", "position": [0, 0, 50, 14]}]},
  {"type": "Header", "index": 1, "top": 100, "height": 20, "visible": false},
  {"type": "Footer", "index": 6, "top": 600, "height": 20},
  {"type": "ReportHeader", "index": 0, "top": 0, "height": 20},
  {"type": "Grand Summary Trailing", "index": 5, "top": 500, "height": 20},
  {"type": "reportfooter", "index": 7, "top": 700, "height": 20},
  {"type": "Break", "index": 8, "top": 250, "height": 20, "groupBy": "entries.tag"},
  {"type": "Mystery", "index": 9, "top": 50, "height": 20}
])";

// Ten bands go in. Header, footer, report header and report footer leave the list for their own
// members, and the other five stay in the list, the unknown type among them.
TEST(ExtractBandInfoTest, SlotsOrderAndLinks)
{
    EngineProbe engine(nullptr, Json("{}"));
    engine.Reset();
    engine.ExtractBandInfo(Json(QString::fromUtf8(kBands)));
    ASSERT_TRUE(engine.oPageHeader && engine.oPageFooter && engine.oReportHeader && engine.oReportFooter);
    EXPECT_FALSE(engine.oPageHeader->Visible);  // placed whatever its visibility
    EXPECT_EQ(engine.oReportFooter->Index, 7);  // a later footer replaces an earlier one
    // Index serves as an identity tag here. The tops 50, 200, 250, 300 and 400 belong to the
    // indexes 9, 2, 8, 3 and 4.
    QList<qint64> order;
    for (const auto &band : engine.Bands())
        order << band->Index;
    EXPECT_EQ(order, (QList<qint64>{9, 2, 8, 3, 4}));  // sorted by Top
    // These positions are those after sorting: place 1 is the Break with top 200 and place 4 the
    // Trailing band with top 400. They share the groupBy entries.activityId, and the link is held
    // on both sides.
    const auto &breakBand = engine.Bands()[1];
    const auto &trailer = engine.Bands()[4];
    EXPECT_EQ(breakBand->oTrailingBand.lock(), trailer);
    EXPECT_EQ(trailer->oHeaderBand.lock(), breakBand);
    // A group without a trailer is linked to nothing.
    EXPECT_EQ(engine.Bands()[2]->oTrailingBand.lock(), nullptr);
    // The sorted list comes first, then the page header, page footer, report header and report
    // footer. The total is 9 and not 10 because the replaced report footer is gone.
    const auto all = engine.AllBands();
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all[5], engine.oPageHeader);
    EXPECT_EQ(all[6], engine.oPageFooter);
    EXPECT_EQ(all[7], engine.oReportHeader);
    EXPECT_EQ(all[8], engine.oReportFooter);
    // Clearing removes the links in both directions while the bands themselves stay in the list.
    engine.ClearBandReferences();
    for (const auto &band : engine.Bands()) {
        EXPECT_EQ(band->oTrailingBand.lock(), nullptr);
        EXPECT_EQ(band->oHeaderBand.lock(), nullptr);
    }
}

// The two directions have different conditions. A break gets its trailer when the trailer is
// visible and has an aggregate, whatever the state of the break. The trailer gets its header when,
// in addition, the break is visible and has an aggregate. The group names are written t.a and T.A,
// so the match must ignore case.
TEST(ExtractBandInfoTest, LinksNeedVisibleBandsWithAggregates)
{
    // The trailer's flags come first here although the Break is the first band in the JSON below.
    // The markers %1 and %2 take the break's values, %3 and %4 the trailer's.
    struct Case {
        bool trailerVisible, trailerAggregate, breakVisible, breakAggregate, trailingLink, headerLink;
    };
    for (const Case &c : {Case{true, true, true, true, true, true}, Case{true, true, false, true, true, false},
                          Case{true, true, true, false, true, false}, Case{false, true, true, true, false, false},
                          Case{true, false, true, true, false, false}}) {
        const QString text = QStringLiteral(R"([
          {"type": "Break", "index": 0, "top": 0, "visible": %1, "groupBy": "t.a", "Items": [%2]},
          {"type": "Trailing", "index": 1, "top": 10, "visible": %3, "groupBy": "T.A", "Items": [%4]}])")
                                 .arg(c.breakVisible ? "true" : "false",
                                      c.breakAggregate ? R"({"type": "field", "FieldName": "t.b", "Aggregate": "sum"})" : "",
                                      c.trailerVisible ? "true" : "false",
                                      c.trailerAggregate ? R"({"type": "field", "FieldName": "t.b", "Aggregate": "sum"})" : "");
        EngineProbe engine(nullptr, Json("{}"));
        engine.ExtractBandInfo(Json(text));
        // Stops the test before the indexing below if a band was lost.
        ASSERT_EQ(engine.Bands().size(), 2u);
        EXPECT_EQ(bool(engine.Bands()[0]->oTrailingBand.lock()), c.trailingLink) << text.toStdString();
        EXPECT_EQ(bool(engine.Bands()[1]->oHeaderBand.lock()), c.headerLink) << text.toStdString();
    }
}

// The first band is complete, the second raises, and the third is never reached although it is
// valid. A band therefore joins the list as soon as it has been read, not when the whole array is
// done.
TEST(ExtractBandInfoTest, ABrokenBandEndsTheLoaderKeepingEarlierBands)
{
    EngineProbe engine(nullptr, Json("{}"));
    EXPECT_ANY_THROW(engine.ExtractBandInfo(
        Json(R"([{"type": "Body", "top": 0}, {"type": "Body", "top": "x", "Items": 5}, {"type": "Body"}])")));
    EXPECT_EQ(engine.Bands().size(), 1u);
}

// Finds a style by name, whatever its case, and raises when the entry holds no StyleSet, so a
// missing style fails the test instead of dereferencing null. The result refers to an object held
// by the engine's table, so use it while the engine lives and before that style is replaced.
StyleSet &styleOf(EngineProbe &engine, const QString &name)
{
    auto set = engine.dictZadaruStyles->Value(name).ObjectAs<StyleSet>();
    if (!set)
        throw NilObjectException(name);
    return *set;
}

// The table is never left empty: with no styles given it still holds one entry, found here under a
// lower-case name. The values below are what a report without styles is drawn with, so changing
// one changes such reports.
TEST(StyleTableTest, EmptyArrayGivesTheDefaultSet)
{
    EngineProbe engine(nullptr, Json("{}"));
    engine.SetupZadaruStyles(Json("[]"));
    ASSERT_EQ(engine.dictZadaruStyles->Count(), 1);
    StyleSet &d = styleOf(engine, QStringLiteral("defaultstyle"));
    EXPECT_EQ(d.TextFont(), QStringLiteral("Arial"));
    EXPECT_EQ(d.TextSize(), 12);
    EXPECT_EQ(d.TextColor(), Color(0, 0, 0, 0));
    EXPECT_FALSE(d.TextBold() || d.TextItalic() || d.TextUnderline());
    EXPECT_EQ(d.TextAlign(), TextAlignment::Left);
    EXPECT_EQ(d.LineColor(), Color(0, 0, 0, 0));
    EXPECT_EQ(d.FillColor(), Color::FromInteger(0xFFFFFFFF));
    EXPECT_EQ(d.LineWidth(), 1);
    // No "Styles" at all runs as an empty array.
    EngineProbe bare(nullptr, Json("{}"));
    bare.SetupZadaruStyles(nullptr);
    EXPECT_EQ(bare.dictZadaruStyles->Count(), 1);
}

// Four elements give four entries: Amount and AMOUNT are one name, which leaves three, and
// DefaultStyle is added. Title has both "Name" and "name", and the capitalised key wins. Sizes,
// widths and flags may be text or real JSON values.
TEST(StyleTableTest, ValuesNamesAndAlignment)
{
    EngineProbe engine(nullptr, Json("{}"));
    engine.SetupZadaruStyles(Json(R"([
      {"Name": "Title", "name": "ignored", "TextFont": "DejaVu Sans", "TextSize": "16", "Bold": "True",
       "Italic": true, "TextAlign": "center", "TextColor": "&h00203060", "FillColor": "&h00FFFFFF",
       "LineColor": "&h00336699", "LineWidth": "2.5"},
      {"name": "Amount", "TextSize": 9, "TextAlign": "Centre"},
      {"name": "AMOUNT", "TextAlign": "Right", "Underline": "True"},
      {"name": "Plain"}])"));
    EXPECT_EQ(engine.dictZadaruStyles->Count(), 4);  // Title, Amount, Plain, DefaultStyle
    StyleSet &title = styleOf(engine, QStringLiteral("title"));
    EXPECT_EQ(title.TextFont(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(title.TextSize(), 16);
    EXPECT_TRUE(title.TextBold());
    EXPECT_TRUE(title.TextItalic());
    EXPECT_EQ(title.TextAlign(), TextAlignment::Center);
    // The text &h00203060 splits into the bytes 00, 20, 30 and 60. The last three become the first
    // three arguments of Color, and the leading byte becomes the fourth.
    EXPECT_EQ(title.TextColor(), Color(0x20, 0x30, 0x60, 0));
    EXPECT_EQ(title.FillColor(), Color(255, 255, 255, 0));
    EXPECT_EQ(title.LineColor(), Color(0x33, 0x66, 0x99, 0));
    EXPECT_EQ(title.LineWidth(), 2.5);
    // The later element replaces the earlier one whole and is not merged into it: the size 9 given
    // first is gone and the size reads as the default 12.
    StyleSet &amount = styleOf(engine, QStringLiteral("Amount"));
    EXPECT_EQ(amount.TextAlign(), TextAlignment::Right);  // the later style of that name
    EXPECT_TRUE(amount.TextUnderline());
    EXPECT_EQ(amount.TextSize(), 12);
    StyleSet &plain = styleOf(engine, QStringLiteral("Plain"));
    EXPECT_EQ(plain.TextAlign(), TextAlignment::Left);
    EXPECT_EQ(plain.FillColor(), Color::FromInteger(0xFFFFFFFF));
    EXPECT_EQ(plain.TextFont(), QStringLiteral("Arial"));

    // An alignment word that is not recognised is not stored at all. The key stays absent, so a
    // reader falls back to the default alignment.
    EngineProbe misspelt(nullptr, Json("{}"));
    misspelt.SetupZadaruStyles(Json(R"([{"name": "X", "TextAlign": "Centre"}])"));
    EXPECT_FALSE(styleOf(misspelt, QStringLiteral("X")).HasKey(QStringLiteral("TextAlign")));
}

// A nameless style is filed as DefaultStyle, and the built-in default is then neither added beside
// it nor written over it, hence the count of 1 and the size 20.
TEST(StyleTableTest, AStyleWithoutANameIsTheDefault)
{
    EngineProbe engine(nullptr, Json("{}"));
    engine.SetupZadaruStyles(Json(R"([{"TextFont": "Courier", "TextSize": 20}])"));
    ASSERT_EQ(engine.dictZadaruStyles->Count(), 1);
    EXPECT_EQ(styleOf(engine, QStringLiteral("DefaultStyle")).TextFont(), QStringLiteral("Courier"));
    EXPECT_EQ(styleOf(engine, QStringLiteral("DefaultStyle")).TextSize(), 20);
}

// Elements are stored one by one, so A is in the table when the 5 raises, and B is never reached.
// A number too large for a text size raises as well.
TEST(StyleTableTest, AnElementThatIsNoObjectRaisesKeepingEarlierStyles)
{
    EngineProbe engine(nullptr, Json("{}"));
    EXPECT_ANY_THROW(engine.SetupZadaruStyles(Json(R"([{"name": "A"}, 5, {"name": "B"}])")));
    EXPECT_TRUE(engine.dictZadaruStyles->HasKey(QStringLiteral("A")));
    EXPECT_FALSE(engine.dictZadaruStyles->HasKey(QStringLiteral("B")));
    EngineProbe huge(nullptr, Json("{}"));
    EXPECT_ANY_THROW(huge.SetupZadaruStyles(Json(R"([{"name": "A", "TextSize": 1e300}])")));
}

// A report can run when at least one visible Body or Break band holds a field. Band types match in
// any case, fields in other bands do not count, and neither do items of other kinds in a Body.
TEST(RunChecksTest, ReportCanRunLooksForFieldsInVisibleBodyAndBreakBands)
{
    struct Case {
        const char *bands;
        bool canRun;
    };
    // The field is itself hidden, so the cases that expect true show that the band's visibility
    // matters and the field's does not.
    const char *field = R"({"type": "field", "FieldName": "t.a", "visible": false})";
    for (const Case &c : {
             Case{R"([{"type": "Trailing", "Items": [@F@]}, {"type": "Header", "Items": [@F@]}, {"type": "ReportFooter", "Items": [@F@]}])", false},
             Case{R"([{"type": "break", "Items": [@F@]}, {"type": "Body"}])", true},
             Case{R"([{"type": "Body", "visible": false, "Items": [@F@]}])", false},
             Case{R"([{"type": "BODY", "Items": [@F@]}])", true},
             Case{R"([{"type": "Body", "Items": [{"type": "text"}, {"type": "constant"}, {"type": "rect"}, {"type": "oval"},
                      {"type": "line"}, {"type": "image"}, {"type": "barcode"}]}])", false},
             Case{R"([])", false}}) {
        const QString bands = QString::fromUtf8(c.bands).replace(QStringLiteral("@F@"), QString::fromUtf8(field));
        EngineProbe engine(nullptr, Json(QStringLiteral(R"({"Bands": %1})").arg(bands)));
        EXPECT_EQ(engine.ReportCanRun(), c.canRun) << c.bands;
    }
    // A definition with no Bands key gives false and does not raise.
    EngineProbe none(nullptr, Json(R"({"Styles": []})"));
    EXPECT_FALSE(none.ReportCanRun());
}

// Without a database wrapper the question cannot be answered and raises, instead of returning
// false. With one, a single condition marked isruntime is enough, even when a fixed condition
// comes before it.
TEST(RunChecksTest, HasDynamicVariablesAsksTheWrappersConditions)
{
    EngineProbe noWrapper(nullptr, Json("{}"));
    EXPECT_THROW(noWrapper.HasDynamicVariables(), NilObjectException);
    struct Case {
        const char *conditions;
        bool dynamic;
    };
    for (const Case &c : {Case{"[]", false}, Case{R"([{"field": "t.a", "operator": "=", "value": "1"}])", false},
                          Case{R"([{"field": "t.a", "operator": "=", "value": "1"},
                                   {"field": "t.b", "operator": "=", "value": "?", "isruntime": true}])", true}}) {
        auto wrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
        EngineProbe engine(wrapper, Json(QStringLiteral(R"({"WhereConditions": %1})").arg(QString::fromUtf8(c.conditions))));
        EXPECT_EQ(engine.HasDynamicVariables(), c.dynamic) << c.conditions;
    }
}

// An engine with no thread attached must accept progress messages quietly, because the run steps
// may be called directly, as these tests do.
TEST(RunChecksTest, UpdateUIWithoutAThreadSendsNothing)
{
    EngineProbe engine(nullptr, Json("{}"));
    EXPECT_NO_THROW(engine.UpdateUI(QStringLiteral("msg"), QStringLiteral("Page 0")));
}

}  // namespace

#include "platform/Clock.h"
#include "reports/engine/ScriptMaster.h"

#include <thread>

namespace {

// Time comes from the fake clock, so the report moment can be compared exactly: 90 seconds after
// 8:30:00 is 8:31:30. The band list is empty after Reset although the definition holds bands,
// since filling it is a separate step.
TEST(ResetTest, EachRunHasItsOwnMomentAndScriptRunner)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 1), QTime(8, 30, 0)));
    clock.Install();
    EngineProbe engine(nullptr, Json(kBands));
    engine.Reset();
    ASSERT_TRUE(engine.dtReport);
    EXPECT_EQ(engine.dtReport->ToQDateTime(), QDateTime(QDate(2026, 3, 1), QTime(8, 30, 0)));
    const ScriptMasterRef first = engine.oScriptRunner;
    ASSERT_TRUE(first);
    EXPECT_TRUE(engine.Bands().empty());
    clock.AdvanceSeconds(90);
    engine.Reset();
    EXPECT_EQ(engine.dtReport->ToQDateTime(), QDateTime(QDate(2026, 3, 1), QTime(8, 31, 30)));
    EXPECT_NE(engine.oScriptRunner, first);
}

// Kill is called from a second thread while Run blocks this one, so the killer thread has to be
// started before Run.
TEST(ResetTest, KillStopsTheRunnersScriptAndEveryYieldPoint)
{
    EngineProbe engine(nullptr, Json("{}"));
    engine.Reset();
    // A script that never ends on its own: the kill is its only way out.
    engine.oScriptRunner->SetSource(QStringLiteral("While True\nWend"));
    ASSERT_TRUE(engine.oScriptRunner->Precompile(0));
    // Waiting for the Running state makes sure that the kill meets a script in progress and not
    // one that has yet to start.
    std::thread killer([&] {
        while (engine.oScriptRunner->State() != ScriptEngine::Running)
            std::this_thread::yield();
        engine.Kill();
    });
    EXPECT_THROW(engine.oScriptRunner->Run(), ThreadEndException);
    killer.join();
    EXPECT_TRUE(engine.Killed());
    EXPECT_TRUE(engine.StopFlag()->load());
    // Nil arguments are reported as such even on a killed engine: the expected exception is
    // NilObjectException, not ThreadEndException.
    EXPECT_THROW(engine.CreateReport(DataArrayQMRRef(), nullptr), NilObjectException);
}

}  // namespace
