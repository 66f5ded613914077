#include "RunFixture.h"

#include "reports/engine/DataArrayQMR.h"
#include "reports/model/mStrings.h"

namespace {

class RunErrorsTest : public RunFixture {};

const char *kBody = R"({"Bands": [{"type": "Body", "index": 0, "top": 0, "height": 20,
  "Items": [{"type": "field", "uid": "F", "FieldName": "%1", "Alias": "%1", "position": [0, 0, 100, 14]}]}],
  "WhereConditions": [{"field": "entries.activityId", "operator": "=", "value": "?", "isruntime": true,
                       "optionalselect": true}]})";

TEST_F(RunErrorsTest, ADatabaseWithoutAFileGivesOneErrorAndNoPages)
{
    auto memory = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
    ReportQMR engine(memory, Json(QString::fromUtf8(kBody).arg(QStringLiteral("entries.entry"))));
    ReportQMR::PageArrayRef pages;
    const QStringList seen = run(engine, &pages);
    EXPECT_EQ(events(seen), (QStringList{QStringLiteral("Start"), QStringLiteral("Finished")}));
    EXPECT_EQ(updates(seen), (QStringList{QStringLiteral("error=") + mStrings::Report_database_not_a_file()}));
    ASSERT_TRUE(pages);
    EXPECT_TRUE(pages->empty());
}

TEST_F(RunErrorsTest, AMissingColumnRunsNoQueryAndLeavesTheDesignersWrapperAlone)
{
    auto designer = designerWrapper();
    const auto conditions = designer->oDBInfo->aroQueryConditions;
    ReportQMR engine(designer, Json(QString::fromUtf8(kBody).arg(QStringLiteral("entries.nosuch"))));
    ASSERT_EQ(designer->oDBInfo->aroQueryConditions.size(), 1u);
    const auto condition = designer->oDBInfo->aroQueryConditions[0];
    ReportQMR::PageArrayRef pages;
    const QStringList seen = run(engine, &pages);
    EXPECT_EQ(events(seen), (QStringList{QStringLiteral("Start"), QStringLiteral("Finished")}));
    const QStringList said = updates(seen);
    ASSERT_EQ(said.size(), 1) << said.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("error="))) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains(QStringLiteral("entries.nosuch"))) << said[0].toStdString();
    EXPECT_EQ(engine.LastError(), said[0].mid(6));
    ASSERT_TRUE(pages);
    EXPECT_TRUE(pages->empty());
    // The run worked on its own copies: the designer's wrapper keeps its
    // connection, its condition objects and their answers.
    EXPECT_NE(engine.oDBWrapper, designer);
    EXPECT_FALSE(designer->Error());
    ASSERT_EQ(designer->oDBInfo->aroQueryConditions.size(), 1u);
    EXPECT_EQ(designer->oDBInfo->aroQueryConditions[0], condition);
    EXPECT_TRUE(designer->oDBInfo->aroQueryConditions[0]->Tag.IsNil());
    EXPECT_TRUE(designer->oDBInfo->sNameErr.isEmpty());
    auto rows = designer->SQLSelect(QStringLiteral("SELECT count(*) FROM entries"));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->IdxField(1).Int64Value(), 5);
}

TEST_F(RunErrorsTest, ADefinitionWithoutBandsGivesNoPagesAndSaysNothing)
{
    ReportQMR engine(designerWrapper(), Json(R"({"Styles": []})"));
    ReportQMR::PageArrayRef pages;
    EXPECT_EQ(run(engine, &pages), (QStringList{QStringLiteral("Start"), QStringLiteral("Finished")}));
    ASSERT_TRUE(pages);
    EXPECT_TRUE(pages->empty());
}

TEST_F(RunErrorsTest, AnEmptyDataArrayRunsNothing)
{
    ReportQMR engine(nullptr, Json(QString::fromUtf8(kBody).arg(QStringLiteral("t.a"))));
    auto data = std::make_shared<DataArrayQMR>();
    EXPECT_EQ(engine.CreateReport(data, nullptr), nullptr);
    EXPECT_TRUE(engine.Pages()->empty());
}

}  // namespace
