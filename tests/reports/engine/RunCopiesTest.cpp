#include "GroupedRunFixture.h"
#include "QStringPrinter.h"

#include "reports/data/DID_UdadezodEro/QueryCondition.h"

#include <atomic>

namespace {

// While a run works, the designer stays usable: the user edits the report's
// definition, its conditions and constants, and the schema is read again, all
// on the main thread. The run sees none of it (it works on the copies taken
// when it was prepared), and nothing is shared unguarded between the two
// threads (run under ThreadSanitizer too).
class RunCopiesTest : public GroupedRunFixture {};

TEST_F(RunCopiesTest, TheDesignerEditsItsObjectsWhileARunWorksOnItsCopies)
{
    // More rows, so that the run is at work for a good while.
    ASSERT_NO_FATAL_FAILURE(AddEntries(300, QStringLiteral("2026-02-20"), QStringLiteral("x")));
    auto designer = designerWrapper();
    const JSONItemRef definition = Json(Definition());
    definition->SetValue(QStringLiteral("WhereConditions"),
                         Variant(Json(QStringLiteral(
                             R"([{"field": "entries.activityId", "operator": "<>", "value": "2"}])"))));
    ReportQMR engine(designer, definition);
    ASSERT_EQ(designer->oDBInfo->aroQueryConditions.size(), 1u);
    engine.PrepareRun();

    QMR_Thread thread;
    QStringList seen;
    record(thread, seen);
    ReportQMR::PageArrayRef pages;
    // The run begins only once the first edits are made: had it used the
    // objects it was prepared from, its pages would show them. How far the
    // edits go on overlapping it is up to the threads' speeds.
    constexpr int kEditsBeforeTheRun = 16;
    std::atomic<int> turnsWhileRunning{0};
    thread.SetRunHandler([&](QMR_Thread &t) {
        while (turnsWhileRunning.load() < kEditsBeforeTheRun)
            t.Yield();
        pages = engine.CreateReport(engine.oDBWrapper, &t);
    });
    thread.Run();

    int turn = 0;
    const JSONItemRef bands = definition->Child(QStringLiteral("Bands"));
    const auto editOnce = [&] {
        const int n = turn++;
        switch (n % 8) {
        case 0:
            bands->ChildAt(0)->Child(QStringLiteral("Items"))->ChildAt(1)->SetValue(QStringLiteral("data"),
                                                                                     QStringLiteral("Edited ####"));
            break;
        case 1:
            definition->Child(QStringLiteral("PageLayout"))->SetValue(QStringLiteral("PageHeight"), 500 + n % 100);
            break;
        case 2:
            if (bands->Count() > 4)
                bands->RemoveAt(4);
            else
                bands->Append(Variant(Json(QStringLiteral(R"({"type": "Body", "index": 9, "top": 99, "height": 5})"))));
            break;
        case 3:
            definition->SetValue(QStringLiteral("Styles"),
                                 Variant(Json(QStringLiteral(R"([{"name": "DefaultStyle", "TextSize": "%1"}])")
                                                  .arg(8 + n % 20))));
            break;
        case 4: {
            const auto condition = designer->oDBInfo->aroQueryConditions.front();
            condition->Value = QString::number(n % 3);
            condition->Operator = n % 2 ? QStringLiteral("=") : QStringLiteral("<>");
            condition->Tag = Variant(qint64(n));
            break;
        }
        case 5: {
            auto &conditions = designer->oDBInfo->aroQueryConditions;
            if (conditions.size() > 1)
                conditions.pop_back();
            else
                conditions.push_back(conditions.front()->Clone());
            break;
        }
        case 6: designer->Constants()->SetValue(QStringLiteral("Edited"), qint64(n)); break;
        case 7: designer->LoadSchema(nullptr, false); break;
        }
    };
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] {
        if (seen.contains(QStringLiteral("Finished")))
            return true;
        editOnce();
        ++turnsWhileRunning;
        return false;
    }));
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return thread.LiveWorkers() == 0; }));
    EXPECT_GE(turnsWhileRunning.load(), kEditsBeforeTheRun);

    // The run reflects the definition and condition as they were prepared.
    EXPECT_EQ(events(seen), (QStringList{QStringLiteral("Start"), QStringLiteral("Finished")}));
    ASSERT_TRUE(pages);
    ASSERT_GE(pages->size(), 2u);
    QList<QStringList> expected;
    bool inGroupTwo = false;
    for (const QStringList &row : ExpectedRows()) {
        if (row.value(0) == QLatin1String("Activity"))
            inGroupTwo = row.value(1) == QLatin1String("2");
        if (!inGroupTwo)
            expected << row;
    }
    int repeats = 0;
    EXPECT_EQ(WithoutRepeats(RowTexts(*pages), &repeats), expected);
    const QString count = QString::number(pages->size());
    for (size_t p = 0; p < pages->size(); ++p) {
        const auto &page = (*pages)[p];
        EXPECT_EQ(page->Height(), 300);
        bool numbered = false;
        for (const auto &item : page->Items())
            if (const auto row = std::dynamic_pointer_cast<GroupItemPF>(item); row && row->GroupType == "Header")
                for (const auto &child : row->Items())
                    if (const auto text = std::dynamic_pointer_cast<QMR_Zadaru::TextItem>(child))
                        numbered = numbered || text->Text() == QStringLiteral("Page %1 of %2").arg(p + 1).arg(count);
        EXPECT_TRUE(numbered) << "page " << p + 1;
    }
}

}  // namespace
