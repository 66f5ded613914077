/*
 * Constructs engines from small JSON definitions and checks what the constructor alone leaves
 * behind: the bands kept, and the conditions put into the DBInfo of a wrapper that two engines
 * share. No report is run. The last test covers the stop flag and an exception that must get past
 * handlers for runtime errors.
 */
#include "platform/JSONItem.h"
#include "platform/RuntimeException.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/engine/ReportQMR.h"

#include <gtest/gtest.h>

using DID_UdadezodEro::DBWrapper;

namespace {

JSONItemRef json(const QString &text)
{
    return JSONItem::Parse(text);
}

const char *kTwoBands = R"({"Bands": [
  {"type": "Body", "index": 1, "top": 40, "height": 20, "visible": false,
   "Items": [{"type": "field", "uid": "F", "FieldName": "entries.text", "position": [0, 0, 50, 14]}]},
  {"type": "Break", "index": 0, "top": 10, "height": 20, "groupBy": "entries.activityId",
   "Items": [{"type": "text", "uid": "T", "data": "x", "position": [0, 0, 50, 14]}]}],
 "WhereConditions": [{"field": "entries.activityId", "operator": "=", "value": "1"}]})";

TEST(ReportLoadingTest, ConstructionKeepsVisibleBandsInDefinitionOrder)
{
    ReportQMR engine(nullptr, json(kTwoBands));
    // The Body band is listed first but has visible set to false, so of two bands the Break one
    // remains.
    ASSERT_EQ(engine.Bands().size(), 1u);
    EXPECT_EQ(engine.Bands()[0]->BandType, QStringLiteral("Break"));
    EXPECT_FALSE(engine.ReportCanRun());
    EXPECT_EQ(engine.oDBWrapper, nullptr);
}

TEST(ReportLoadingTest, ConditionsAreReadOnlyIntoAnEmptyList)
{
    auto wrapper = std::make_shared<DBWrapper>(QStringLiteral("SQLite"));
    ReportQMR first(wrapper, json(kTwoBands));
    ASSERT_EQ(wrapper->oDBInfo->aroQueryConditions.size(), 1u);
    EXPECT_EQ(wrapper->oDBInfo->aroQueryConditions[0]->Field, QStringLiteral("entries.activityId"));
    // The shared list already holds one entry; appending the same definition's condition
    // regardless would make its size 2.
    ReportQMR second(wrapper, json(kTwoBands));
    EXPECT_EQ(wrapper->oDBInfo->aroQueryConditions.size(), 1u);
}

TEST(ReportLoadingTest, ThreadEndIsNoRuntimeException)
{
    ReportQMR engine(nullptr, json("{}"));
    EXPECT_TRUE(engine.Bands().empty());
    engine.Kill();
    bool asRuntime = false;
    bool asStop = false;
    try {
        // If the exception derived from RuntimeException, the inner handler would take it and the
        // outer one would not see it.
        try {
            throw ThreadEndException();
        } catch (const RuntimeException &) {
            asRuntime = true;
        }
    } catch (const ThreadEndException &) {
        asStop = true;
    }
    EXPECT_FALSE(asRuntime);
    EXPECT_TRUE(asStop);
    EXPECT_TRUE(engine.Killed());
}

}  // namespace
