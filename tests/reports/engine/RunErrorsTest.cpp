/*
 * Runs whole reports against a small SQLite time database and checks both outputs: the pages, and
 * the stream of events and updates that reaches the main thread. Most tests build an engine from a
 * JSON definition and pass it to the fixture's run(), which prepares it on this thread and calls
 * CreateReport on a worker; events() and updates() then split what was recorded. The first group
 * covers runs that produce no pages, the second the content, order and page numbering of finished
 * reports, and the last a run stopped in the middle of a query. The empty-array test calls
 * CreateReport directly without a thread, and the stop test drives its own thread so that it can
 * kill it.
 */
#include "RunFixture.h"

#include <QRegularExpression>

#include "reports/engine/DataArrayQMR.h"
#include "reports/model/mStrings.h"

namespace {

class RunErrorsTest : public RunFixture {};

// One arg() call fills both %1 places, because QString::arg replaces every occurrence of the
// lowest marker, so FieldName and Alias always name the same column. The tests choose a valid or
// an invalid column this way and share the single runtime condition.
const char *kBody = R"({"Bands": [{"type": "Body", "index": 0, "top": 0, "height": 20,
  "Items": [{"type": "field", "uid": "F", "FieldName": "%1", "Alias": "%1", "position": [0, 0, 100, 14]}]}],
  "WhereConditions": [{"field": "entries.activityId", "operator": "=", "value": "?", "isruntime": true,
                       "optionalselect": true}]})";

// The wrapper is never given a file or connected. The failure has to arrive as an ordinary update
// between Start and Finished, since run() also expects that nothing reached the unhandled
// exception handler.
TEST_F(RunErrorsTest, ADatabaseWithoutAFileGivesOneErrorAndNoPages)
{
    auto memory = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
    ReportQMR engine(memory, Json(QString::fromUtf8(kBody).arg(QStringLiteral("entries.entry"))));
    ReportQMR::PageArrayRef pages;
    const QStringList seen = run(engine, &pages);
    EXPECT_EQ(events(seen), (QStringList{QStringLiteral("Start"), QStringLiteral("Finished")}));
    // Comparing with a one-element list also rules out a second error and any page count.
    EXPECT_EQ(updates(seen), (QStringList{QStringLiteral("error=") + mStrings::Report_database_not_a_file()}));
    ASSERT_TRUE(pages);
    EXPECT_TRUE(pages->empty());
}

// The column is absent from the schema, so the run has to end with one error that names it. The
// second half checks that the failure left no trace on the wrapper the engine was built from.
TEST_F(RunErrorsTest, AMissingColumnRunsNoQueryAndLeavesTheDesignersWrapperAlone)
{
    auto designer = designerWrapper();
    const auto conditions = designer->oDBInfo->aroQueryConditions;
    ReportQMR engine(designer, Json(QString::fromUtf8(kBody).arg(QStringLiteral("entries.nosuch"))));
    // Building the engine has already put the definition's condition into the designer's wrapper,
    // before anything is prepared or run.
    ASSERT_EQ(designer->oDBInfo->aroQueryConditions.size(), 1u);
    // Kept so that the check after the run can compare identity: the wrapper must still hold this
    // same object, not an equal copy.
    const auto condition = designer->oDBInfo->aroQueryConditions[0];
    ReportQMR::PageArrayRef pages;
    const QStringList seen = run(engine, &pages);
    EXPECT_EQ(events(seen), (QStringList{QStringLiteral("Start"), QStringLiteral("Finished")}));
    const QStringList said = updates(seen);
    // An assertion rather than an expectation, because the next lines index said[0] and an empty
    // list would be read out of range.
    ASSERT_EQ(said.size(), 1) << said.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("error="))) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains(QStringLiteral("entries.nosuch"))) << said[0].toStdString();
    // mid(6) drops the six characters of "error=", so the text sent to the main thread must equal
    // the one the engine keeps.
    EXPECT_EQ(engine.LastError(), said[0].mid(6));
    ASSERT_TRUE(pages);
    EXPECT_TRUE(pages->empty());
    // The run worked on its own copies: the designer's wrapper keeps its
    // connection, its condition objects and their answers.
    EXPECT_NE(engine.oDBWrapper, designer);
    EXPECT_FALSE(designer->Error());
    ASSERT_EQ(designer->oDBInfo->aroQueryConditions.size(), 1u);
    EXPECT_EQ(designer->oDBInfo->aroQueryConditions[0], condition);
    // A nil Tag means that the run stored no answer in the designer's condition.
    EXPECT_TRUE(designer->oDBInfo->aroQueryConditions[0]->Tag.IsNil());
    EXPECT_TRUE(designer->oDBInfo->sNameErr.isEmpty());
    // A real query shows that the connection is still open and usable; the fixture inserted five
    // entries. The result's only column is read with index 1, so IdxField counts from one.
    auto rows = designer->SQLSelect(QStringLiteral("SELECT count(*) FROM entries"));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->IdxField(1).Int64Value(), 5);
}

// The whole recorded list is compared, not just its events, so an error or a page count would fail
// the test. The page array must exist even though it is empty.
TEST_F(RunErrorsTest, ADefinitionWithoutBandsGivesNoPagesAndSaysNothing)
{
    ReportQMR engine(designerWrapper(), Json(R"({"Styles": []})"));
    ReportQMR::PageArrayRef pages;
    EXPECT_EQ(run(engine, &pages), (QStringList{QStringLiteral("Start"), QStringLiteral("Finished")}));
    ASSERT_TRUE(pages);
    EXPECT_TRUE(pages->empty());
}

// There is no wrapper, no PrepareRun and no worker here: the array given to CreateReport is the
// data source, and the call runs on the test's own thread.
TEST_F(RunErrorsTest, AnEmptyDataArrayRunsNothing)
{
    ReportQMR engine(nullptr, Json(QString::fromUtf8(kBody).arg(QStringLiteral("t.a"))));
    auto data = std::make_shared<DataArrayQMR>();
    // Unlike the database runs above, which return an empty array, this call returns null, while
    // Pages() can still be dereferenced and is empty.
    EXPECT_EQ(engine.CreateReport(data, nullptr), nullptr);
    EXPECT_TRUE(engine.Pages()->empty());
}

}  // namespace

#include "platform/Clock.h"
#include "reports/engine/GroupItemPF.h"
#include "reports/model/Page.h"
#include "reports/model/TextItem.h"

namespace {

// The expected totals follow from the fixture's five entries: activity 1 has 1.5 + 3 = 4.5,
// activity 2 has 2 + 4 = 6 and activity 3 has 5, which makes 15.5 for the whole report. Changing
// the fixture's data changes these numbers.
class RunTest : public RunFixture {};

// Every text of the data rows, page by page, as "type:text".
QStringList texts(const ReportQMR::PageArray &pages)
{
    QStringList result;
    for (const auto &page : pages) {
        // The marker goes in before the page's rows, so page boundaries stay visible in the flat
        // list and a page without text still leaves an entry.
        result << QStringLiteral("--");
        for (const auto &item : page->Items()) {
            // Page items that are not group rows carry no band type and are left out.
            auto row = std::dynamic_pointer_cast<GroupItemPF>(item);
            if (!row)
                continue;
            for (const auto &child : row->Items())
                if (auto text = std::dynamic_pointer_cast<QMR_Zadaru::TextItem>(child))
                    result << row->GroupType + QLatin1Char(':') + text->Text();
        }
    }
    return result;
}

// Small pages (a few rows each) over the fixture's entries: a header with
// page tokens, a group per activity with a sum trailer.
const char *smallGroupedPagesDefinition()
{
    // The margins leave 160 - 20 = 140 for rows. The fixture's entries give 3 group, 5 body and 3
    // trailer rows; with one header that is 12 * 15 = 180, so even the unextended data needs a
    // second page. In the header text, #### becomes the page number and %%%% the page count.
    return R"J({"Styles": [],
      "PageLayout": {"PageWidth": 300, "PageHeight": 160, "PageLeftMargin": 10, "PageRightMargin": 10,
                     "PageTopMargin": 10, "PageBottomMargin": 10},
      "Bands": [
        {"type": "Header", "index": 0, "top": 0, "height": 15,
         "Items": [{"type": "text", "uid": "P", "data": "Page #### of %%%%", "position": [0, 0, 200, 14]}]},
        {"type": "Break", "index": 1, "top": 20, "height": 15, "groupBy": "entries.activityId",
         "Items": [{"type": "field", "uid": "A", "FieldName": "entries.activityId", "Alias": "entries.activityId",
                    "position": [0, 0, 100, 14]}]},
        {"type": "Body", "index": 2, "top": 40, "height": 15,
         "Items": [{"type": "field", "uid": "E", "FieldName": "entries.entry", "Alias": "entries.entry",
                    "position": [0, 0, 100, 14]},
                   {"type": "field", "uid": "D", "FieldName": "entries.duration", "Alias": "entries.duration",
                    "Format": "#,##0.00", "position": [100, 0, 80, 14]}]},
        {"type": "Trailing", "index": 3, "top": 60, "height": 15, "groupBy": "entries.activityId",
         "Items": [{"type": "field", "uid": "S", "FieldName": "entries.duration", "Alias": "sum(entries.duration)",
                    "Aggregate": "sum", "position": [100, 0, 80, 14]}]}]})J";
}

TEST_F(RunTest, GroupsBodiesTotalsAndPageTokensOnATimeDatabase)
{
    const char *definition = smallGroupedPagesDefinition();
    ReportQMR engine(designerWrapper(), Json(QString::fromUtf8(definition)));
    ASSERT_TRUE(engine.ReportCanRun());
    // Every page's count, however fast the pages come.
    engine.PageProgressIntervalUs = 0;
    ReportQMR::PageArrayRef pages;
    const QStringList seen = run(engine, &pages);
    EXPECT_EQ(events(seen), (QStringList{QStringLiteral("Start"), QStringLiteral("Finished")}));
    ASSERT_TRUE(pages);
    ASSERT_GE(pages->size(), 2u);
    // The progress messages count pages from 0, while the printed page tokens count from 1: the
    // first page sends "Page 0" and shows "Page 1 of ...".
    QStringList progress;
    for (int i = 0; i < int(pages->size()); ++i)
        progress << QStringLiteral("msg=Page %1").arg(i);
    EXPECT_EQ(updates(seen), progress);
    const QStringList shown = texts(*pages);
    const QString pageCount = QString::number(pages->size());
    // count() matches whole strings, so "Page 1 of 12" is not confused with "Page 11 of 12".
    // Checking the first and the last page covers both ends of the numbering.
    EXPECT_EQ(shown.count(QStringLiteral("Header:Page 1 of ") + pageCount), 1) << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(shown.count(QStringLiteral("Header:Page ") + pageCount + QStringLiteral(" of ") + pageCount), 1);
    // Headers and page markers are dropped, so the comparison below does not depend on where the
    // pages break.
    QStringList data;
    for (const QString &s : shown)
        if (!s.startsWith(QStringLiteral("Header")) && s != QStringLiteral("--"))
            data << s;
    // The table holds mail, code, plan, test, talk in that order; the output has them regrouped by
    // activity. Body durations use the "#,##0.00" format and show 1.50 and 3.00, while the trailer
    // has no format and shows their sum as 4.5.
    EXPECT_EQ(data, (QStringList{"Break:1", "Body:mail", "Body:1.50", "Body:plan", "Body:3.00", "Trailing:4.5",
                                 "Break:2", "Body:code", "Body:2.00", "Body:test", "Body:4.00", "Trailing:6",
                                 "Break:3", "Body:talk", "Body:5.00", "Trailing:5"}))
        << shown.join(QStringLiteral(" | ")).toStdString();
}


// The page counts while the pages are laid out: the first always, then at
// most one per interval on the clock in force, and the last count always, so
// the label ends on the count it ended on when every page sent one. The
// test's clock stands still: within one interval nothing between first and
// last goes.
TEST_F(RunTest, PageCountsGoAtMostOncePerIntervalAndTheLastAlways)
{
    // Enough entries for several pages.
    for (int i = 0; i < 24; ++i)
        ASSERT_NO_FATAL_FAILURE(execute(QStringLiteral("INSERT INTO entries (dateTime, duration, activityId, entry) "
                                                       "VALUES ('2026-02-%1 09:00:00', 1, %2, 'more')")
                                            .arg(i + 1, 2, 10, QLatin1Char('0'))
                                            .arg(1 + i % 3)));
    FakeClock clock;
    clock.Install();
    struct Case {
        // The LL suffix on the largest case matters: one hour is 3,600,000,000 microseconds, which
        // does not fit a 32-bit int.
        qint64 intervalUs;
        // True only for the zero interval. With the clock standing still no time passes between
        // pages, which satisfies an interval of 0 but not even one of 1 microsecond.
        bool everyPage;
    } cases[] = {{0, true}, {1, false}, {100000, false}, {3600LL * 1000000, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.intervalUs);
        // Each case gets a new wrapper and engine, so no progress state carries over from the case
        // before.
        ReportQMR engine(designerWrapper(), Json(QString::fromUtf8(smallGroupedPagesDefinition())));
        ASSERT_TRUE(engine.ReportCanRun());
        engine.PageProgressIntervalUs = c.intervalUs;
        ReportQMR::PageArrayRef pages;
        const QStringList seen = run(engine, &pages);
        ASSERT_TRUE(pages);
        // With only two pages the first and the last would be all of them, and a limited run would
        // look the same as an unlimited one.
        ASSERT_GE(pages->size(), 3u);
        const int last = int(pages->size()) - 1;
        // For five pages, last is 4: the zero interval expects Page 0 to Page 4, the other cases
        // only Page 0 and Page 4.
        QStringList progress;
        for (int i = 0; i <= last; ++i)
            if (c.everyPage || i == 0 || i == last)
                progress << QStringLiteral("msg=Page %1").arg(i);
        EXPECT_EQ(updates(seen), progress);
        EXPECT_EQ(events(seen), (QStringList{QStringLiteral("Start"), QStringLiteral("Finished")}));
    }
}

// The page tokens of every kind of header and footer row, wherever the
// layout put it: the report header on the first page, a page header and
// footer on each page, the report footer on the last; each shows its own
// page's number and the count of pages.
TEST_F(RunTest, EveryHeaderAndFooterShowsItsOwnPageAndTheCount)
{
    // dateTime is UNIQUE in the table, so every added row needs its own day; the padding gives
    // 2026-03-01 to 2026-03-12. Together with the fixture's five entries this makes 17 body rows.
    for (int i = 0; i < 12; ++i)
        ASSERT_NO_FATAL_FAILURE(execute(QStringLiteral("INSERT INTO entries (dateTime, duration, activityId, entry) "
                                                       "VALUES ('2026-03-%1 09:00:00', 1, 1, 'row')")
                                            .arg(i + 1, 2, 10, QLatin1Char('0'))));
    // Of the 140 between the margins, the page header and footer take 30 and leave 110 for the
    // body. The 17 body rows need 255, more than two pages can hold.
    const char *definition = R"J({"Styles": [],
      "PageLayout": {"PageWidth": 300, "PageHeight": 160, "PageLeftMargin": 10, "PageRightMargin": 10,
                     "PageTopMargin": 10, "PageBottomMargin": 10},
      "Bands": [
        {"type": "ReportHeader", "index": 0, "top": 0, "height": 15,
         "Items": [{"type": "text", "uid": "R", "data": "R #### of %%%%", "position": [0, 0, 200, 14]}]},
        {"type": "Header", "index": 1, "top": 20, "height": 15,
         "Items": [{"type": "text", "uid": "H", "data": "H #### of %%%%", "position": [0, 0, 200, 14]}]},
        {"type": "Body", "index": 2, "top": 40, "height": 15,
         "Items": [{"type": "field", "uid": "E", "FieldName": "entries.entry", "Alias": "entries.entry",
                    "position": [0, 0, 100, 14]}]},
        {"type": "Footer", "index": 3, "top": 60, "height": 15,
         "Items": [{"type": "text", "uid": "F", "data": "F #### of %%%%", "position": [0, 0, 200, 14]}]},
        {"type": "ReportFooter", "index": 4, "top": 80, "height": 15,
         "Items": [{"type": "text", "uid": "X", "data": "X #### of %%%%", "position": [0, 0, 200, 14]}]}]})J";
    ReportQMR engine(designerWrapper(), Json(QString::fromUtf8(definition)));
    ASSERT_TRUE(engine.ReportCanRun());
    ReportQMR::PageArrayRef pages;
    const QStringList seen = run(engine, &pages);
    EXPECT_EQ(events(seen), (QStringList{QStringLiteral("Start"), QStringLiteral("Finished")}));
    ASSERT_TRUE(pages);
    const int count = int(pages->size());
    // Three pages guarantee a middle one, which must show neither the report header nor the report
    // footer.
    ASSERT_GE(count, 3);
    QStringList expected;
    for (int p = 1; p <= count; ++p) {
        const QString of = QStringLiteral(" %1 of %2").arg(p).arg(count);
        expected << QStringLiteral("--");
        if (p == 1)
            expected << QStringLiteral("ReportHeader:R") + of;
        expected << QStringLiteral("Header:H") + of;
        // The report footer is expected above the page footer, although its band comes after it in
        // the definition.
        if (p == count)
            expected << QStringLiteral("ReportFooter:X") + of;
        expected << QStringLiteral("Footer:F") + of;
    }
    // Only body rows are removed. The page markers stay, so a header or footer placed on the wrong
    // page breaks the comparison.
    QStringList shown;
    for (const QString &s : texts(*pages))
        if (!s.startsWith(QStringLiteral("Body:")))
            shown << s;
    EXPECT_EQ(shown, expected) << shown.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(RunTest, AReportFooterAfterTheLastRecordShowsItsTotal)
{
    // Every new layout of the designer has a report footer; its row is made
    // once the walk has gone past the last record.
    const char *definition = R"J({"Styles": [],
      "PageLayout": {"PageWidth": 300, "PageHeight": 400, "PageLeftMargin": 10, "PageRightMargin": 10,
                     "PageTopMargin": 10, "PageBottomMargin": 10},
      "Bands": [
        {"type": "ReportHeader", "index": 0, "top": 0, "height": 15,
         "Items": [{"type": "text", "uid": "T", "data": "Report Title", "position": [0, 0, 200, 14]}]},
        {"type": "Body", "index": 1, "top": 20, "height": 15,
         "Items": [{"type": "field", "uid": "E", "FieldName": "entries.entry", "Alias": "entries.entry",
                    "position": [0, 0, 100, 14]}]},
        {"type": "ReportFooter", "index": 2, "top": 40, "height": 15,
         "Items": [{"type": "field", "uid": "S", "FieldName": "entries.duration", "Alias": "sum(entries.duration)",
                    "Aggregate": "sum", "position": [100, 0, 80, 14]},
                   {"type": "field", "uid": "L", "FieldName": "entries.entry", "Alias": "entries.entry",
                    "position": [0, 0, 100, 14]}]}]})J";
    ReportQMR engine(designerWrapper(), Json(QString::fromUtf8(definition)));
    ASSERT_TRUE(engine.ReportCanRun());
    ReportQMR::PageArrayRef pages;
    const QStringList seen = run(engine, &pages);
    EXPECT_EQ(events(seen), (QStringList{QStringLiteral("Start"), QStringLiteral("Finished")}))
        << seen.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(pages);
    const QStringList shown = texts(*pages);
    EXPECT_EQ(shown.count(QStringLiteral("ReportHeader:Report Title")), 1) << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(shown.count(QStringLiteral("Body:mail")), 1);
    // The footer's sum covers all records: 1.5 + 2 + 3 + 4 + 5 = 15.5. The band also holds a plain
    // field, so both kinds are worked out after the walk.
    EXPECT_EQ(shown.count(QStringLiteral("ReportFooter:15.5")), 1) << shown.join(QStringLiteral(" | ")).toStdString();
}

// A file may put a group band below the body band (the designer keeps them
// above it). The body reads every record first; the group band below then
// finds none and opens no group: the run ends with the body's rows instead
// of failing on a field read past the last record.
TEST_F(RunTest, AGroupBandBelowTheBodyMakesTheBodysRowsAndNoError)
{
    const char *definition = R"J({"Styles": [],
      "PageLayout": {"PageWidth": 300, "PageHeight": 400, "PageLeftMargin": 10, "PageRightMargin": 10,
                     "PageTopMargin": 10, "PageBottomMargin": 10},
      "Bands": [
        {"type": "Body", "index": 0, "top": 0, "height": 15,
         "Items": [{"type": "field", "uid": "E", "FieldName": "entries.entry", "Alias": "entries.entry",
                    "position": [0, 0, 100, 14]}]},
        {"type": "Break", "index": 1, "top": 20, "height": 15, "groupBy": "entries.activityId",
         "Items": [{"type": "field", "uid": "A", "FieldName": "entries.activityId", "Alias": "entries.activityId",
                    "position": [0, 0, 100, 14]}]}]})J";
    ReportQMR engine(designerWrapper(), Json(QString::fromUtf8(definition)));
    ReportQMR::PageArrayRef pages;
    const QStringList seen = run(engine, &pages);
    EXPECT_EQ(events(seen), (QStringList{QStringLiteral("Start"), QStringLiteral("Finished")}))
        << seen.join(QStringLiteral(" | ")).toStdString();
    // events() filters out updates, so an error would not show in the check above; LastError() has
    // to be looked at separately.
    EXPECT_TRUE(engine.LastError().isEmpty()) << engine.LastError().toStdString();
    ASSERT_TRUE(pages);
    const QStringList shown = texts(*pages);
    // The anchored pattern counts rows by band type: five body rows for the five entries, and no
    // group row.
    EXPECT_EQ(shown.filter(QRegularExpression(QStringLiteral("^Body:"))).size(), 5)
        << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(shown.filter(QRegularExpression(QStringLiteral("^Break:"))).size(), 0);
}

}  // namespace

namespace {

class RunStopTest : public RunFixture {};

// The kill has to take effect inside one database call, because this query never hands back a row
// between which the engine could look for a stop.
TEST_F(RunStopTest, AKillInAnEndlessQueryEndsTheRunWithKilledAndFinishedOnly)
{
    // The recursion counts 1, 2, 3 and so on without a limit, and x < 0 matches none of these
    // values, so the select keeps working without giving a row.
    ASSERT_NO_FATAL_FAILURE(execute(QStringLiteral(
        "CREATE VIEW endless AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
        "SELECT x FROM n WHERE x < 0")));
    // The wrapper reads the schema as it is made, so the view must exist by now for endless.x to
    // be found.
    auto designer = designerWrapper();
    ReportQMR engine(designer, Json(R"({"Styles": [], "Bands": [{"type": "Body", "index": 0, "top": 0, "height": 20,
      "Items": [{"type": "field", "uid": "X", "FieldName": "endless.x", "Alias": "endless.x", "position": [0, 0, 50, 14]}]}]})"));
    engine.PrepareRun();
    QMR_Thread thread;
    QStringList seen;
    // Connected before Run(), otherwise the Start event could be missed.
    record(thread, seen);
    // Both flags are written on the worker and read on the main thread, hence atomic.
    std::atomic<bool> querying{false};
    std::atomic<bool> unwoundByStop{false};
    thread.SetRunHandler([&](QMR_Thread &t) {
        // Set just before CreateReport is called: it tells that the worker has entered the
        // handler, not that the SQL has already begun.
        querying = true;
        try {
            engine.CreateReport(engine.oDBWrapper, &t);
        } catch (const ThreadEndException &) {
            unwoundByStop = true;
            // The stop is passed on to QMR_Thread. Swallowing it here would make the handler look
            // as if it had returned normally.
            throw;
        }
    });
    thread.Run();
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return seen.contains(QStringLiteral("Start")) && querying; }));
    thread.Kill();
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return seen.contains(QStringLiteral("Finished")); }));
    // The handler holds references to the engine, the flags and the thread's locals in this
    // function, so the worker must be gone before they are read for the last time and destroyed.
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return thread.LiveWorkers() == 0; }));
    // One more pass delivers what is still queued, so a surplus event would show up in the exact
    // comparison below.
    QCoreApplication::processEvents();
    // The full list is compared, updates included: an interrupted query must not be reported as a
    // database error.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Start"), QStringLiteral("Killed"), QStringLiteral("Finished")}));
    EXPECT_TRUE(unwoundByStop);
    EXPECT_TRUE(engine.Killed());
    // The designer's connection is still its own and reads.
    auto rows = designer->SQLSelect(QStringLiteral("SELECT count(*) FROM entries"));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->IdxField(1).Int64Value(), 5);
}

}  // namespace
