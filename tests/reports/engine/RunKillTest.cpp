#include "GroupedRunFixture.h"
#include "QStringPrinter.h"

#include "reports/data/DID_UdadezodEro/QueryCondition.h"

#include <chrono>
#include <thread>

namespace {

class RunKillTest : public GroupedRunFixture {
protected:
    // "Start", the updates sent before the kill, then "Killed" and
    // "Finished" and nothing else (the two queues keep their own orders).
    static void ExpectKilledAfter(const QStringList &seen, const QStringList &updatesBefore)
    {
        EXPECT_EQ(events(seen), (QStringList{"Start", "Killed", "Finished"})) << seen.join(" | ").toStdString();
        EXPECT_EQ(updates(seen), updatesBefore) << seen.join(" | ").toStdString();
        EXPECT_EQ(seen.mid(seen.size() - 2), (QStringList{"Killed", "Finished"})) << seen.join(" | ").toStdString();
    }

    // The designer's side of a run: its wrapper and its definition, which
    // holds a condition every entry passes (the engine puts it into the
    // wrapper's list), and what they held before the run.
    struct Designer {
        DID_UdadezodEro::DBWrapperRef wrapper;
        JSONItemRef definition;
        QString definitionText;
        DID_UdadezodEro::QueryConditionRef condition;
        QString conditionText;
    };
    Designer MakeDesigner(int scriptBand = -1, const QString &script = QString())
    {
        Designer d;
        d.wrapper = designerWrapper();
        d.definition = Json(Definition());
        d.definition->SetValue(QStringLiteral("WhereConditions"),
                               Variant(Json(QStringLiteral(
                                   R"([{"field": "entries.duration", "operator": ">=", "value": "0"}])"))));
        if (scriptBand >= 0)
            d.definition->Child(QStringLiteral("Bands"))->ChildAt(scriptBand)->SetValue(QStringLiteral("script"), script);
        d.definitionText = d.definition->ToString(false);
        return d;
    }
    // Called once the engine has loaded the condition.
    static void NoteCondition(Designer &d)
    {
        ASSERT_EQ(d.wrapper->oDBInfo->aroQueryConditions.size(), 1u);
        d.condition = d.wrapper->oDBInfo->aroQueryConditions[0];
        d.conditionText = d.condition->SerializeJSON()->ToString(false);
    }

    // What the designer holds stays as it was, whatever the run did.
    static void ExpectDesignerUnchanged(const Designer &d)
    {
        EXPECT_EQ(d.definition->ToString(false), d.definitionText);
        ASSERT_EQ(d.wrapper->oDBInfo->aroQueryConditions.size(), 1u);
        EXPECT_EQ(d.wrapper->oDBInfo->aroQueryConditions[0], d.condition);
        EXPECT_EQ(d.condition->SerializeJSON()->ToString(false), d.conditionText);
        EXPECT_TRUE(d.condition->Tag.IsNil());
        EXPECT_FALSE(d.wrapper->Error());
        EXPECT_TRUE(d.wrapper->oDBInfo->sNameErr.isEmpty());
        auto rows = d.wrapper->SQLSelect(QStringLiteral("SELECT count(*) FROM entries"));
        ASSERT_TRUE(rows);
        EXPECT_GT(rows->IdxField(1).Int64Value(), 0);
    }
};

// A long layout (3,000 rows, over 200 pages) killed as the second page's
// progress arrives: the pages announced before, then "Killed" and "Finished";
// the run unwound mid-layout.
TEST_F(RunKillTest, AKillDuringLayoutEndsTheRunAfterWhatCameBefore)
{
    ASSERT_NO_FATAL_FAILURE(AddEntries(3000, QStringLiteral("2026-01-01"), QStringLiteral("row")));
    Designer designer = MakeDesigner();
    ReportQMR engine(designer.wrapper, designer.definition);
    // Every page's count, however fast the pages come: the kill waits for
    // the second one.
    engine.PageProgressIntervalUs = 0;
    // The run waits at that count until the kill, as a busy machine can
    // keep the main thread from answering while the worker lays out most
    // of the pages. Bounded, so a kill that never comes fails the test
    // rather than hanging it.
    engine.PageCountSent = [&engine](qint64 pages) {
        for (int i = 0; pages == 1 && i < 60000 && !engine.Killed(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    ASSERT_NO_FATAL_FAILURE(NoteCondition(designer));
    const KilledRun result = runKilledAt(engine, QStringLiteral("msg=Page 1"));
    ExpectKilledAfter(result.seen, {"msg=Page 0", "msg=Page 1"});
    EXPECT_TRUE(result.unwoundByStop);
    EXPECT_FALSE(result.returned);
    EXPECT_TRUE(engine.Killed());
    // Stopped within the layout: past the first page, at the next check of
    // the kill, well before the 200 and more pages the rows need.
    ASSERT_TRUE(engine.Pages());
    EXPECT_GE(engine.Pages()->size(), 1u);
    EXPECT_LE(engine.Pages()->size(), 3u);
    ExpectDesignerUnchanged(designer);
}

// An endless band script, plain and inside Try, stopped by the kill: in the
// page header of the second page (made during layout) and in a body row
// (made during the record walk).
TEST_F(RunKillTest, AKillInsideAnEndlessBandScriptEndsTheRun)
{
    const QString loop = QStringLiteral("If SC_GetCounter() >= 2 Then\n  While True\n  Wend\nEnd If\n");
    const QString loopInTry = QStringLiteral(
        "If SC_GetCounter() >= 2 Then\n  Try\n    Do\n    Loop\n  Catch e As RuntimeException\n"
        "    SC_SetTextItemValue(\"P\", \"caught\")\n  End Try\n  While True\n  Wend\nEnd If\n");
    struct Case {
        int band;  // index in "Bands"
        QString script;
        QString killAt;
        QStringList updatesBefore;
    } cases[] = {
        {0, loop, "msg=Page 1", {"msg=Page 0", "msg=Page 1"}},
        {0, loopInTry, "msg=Page 1", {"msg=Page 0", "msg=Page 1"}},
        {2, loop, "Start", {}},
        {2, loopInTry, "Start", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("band %1, %2").arg(c.band).arg(c.script).toStdString());
        Designer designer = MakeDesigner(c.band, c.script);
        ReportQMR engine(designer.wrapper, designer.definition);
        engine.PageProgressIntervalUs = 0;
        ASSERT_NO_FATAL_FAILURE(NoteCondition(designer));
        // The script never ends by itself: only the stop lets the worker end.
        const KilledRun result = runKilledAt(engine, c.killAt);
        ExpectKilledAfter(result.seen, c.updatesBefore);
        EXPECT_TRUE(result.unwoundByStop);
        EXPECT_FALSE(result.returned);
        ExpectDesignerUnchanged(designer);
    }
}

}  // namespace
