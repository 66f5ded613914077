/*
 * Exercises the designer's editing commands on a connected report: undo and redo, the data filter
 * editor, the run-time cache, schema loading and rescanning. Undo works with snapshots that hold
 * layout, page and filter conditions together; a step is recorded before its change, and undoing
 * or redoing moves it between two lists. The undo and redo counts are the index of the newest
 * entry, so 0 means one entry and -1 an empty list. Tests that open an editor or expect a question
 * must prepare the answer first, because the command returns only after the dialog is done.
 */
#include "DesignerFixture.h"

#include "reports/data/DID_UdadezodEro/ForeignKey.h"
#include "reports/data/DID_UdadezodEro/QueryCondition.h"
#include "reports/designer/canvas/ReportUndo.h"
#include "reports/designer/relations/winDBFilter.h"
#include "reports/designer/relations/winDBRelations.h"

#include <QPushButton>

using DID_UdadezodEro::QueryCondition;

namespace {

// Builds the condition through the JSON constructor. Field and value are placed into the text
// unescaped, so they must not contain quotes or backslashes.
DID_UdadezodEro::QueryConditionRef Condition(const QString &field, const QString &value)
{
    return std::make_shared<QueryCondition>(JSONItem::Parse(
        QStringLiteral(R"({"field": "%1", "operator": "=", "value": "%2"})").arg(field, value)));
}

// Gives each condition as a short text such as "entries.duration=10". The equals sign is fixed
// here and does not show the condition's operator.
QStringList Values(const DID_UdadezodEro::QueryConditionList &conditions)
{
    QStringList values;
    for (const auto &condition : conditions)
        values << condition->Field + QLatin1Char('=') + condition->SerializeJSON()->LookupString(QStringLiteral("value"));
    return values;
}

}  // namespace

class DesignerEditTest : public DesignerFixture {
protected:
    // Returns a reference into the designer's current connection, so it may be used only while
    // oDBWrapper is set.
    DID_UdadezodEro::QueryConditionList &Conditions() { return designer->oDBWrapper->oDBInfo->aroQueryConditions; }
};

TEST_F(DesignerEditTest, UndoAndRedoCarryLayoutPageAndFilterBackAndForth)
{
    Connect();
    Conditions().push_back(Condition(QStringLiteral("entries.duration"), QStringLiteral("10")));
    Band("Body")->Items().clear();

    // The edit: a snapshot first, then the change.
    Canvas().UndoAdd(QStringLiteral("Resize Band"));
    Band("Body")->Height = 120;
    Conditions().push_back(Condition(QStringLiteral("entries.entry"), QStringLiteral("x")));
    Canvas().SetMargins(10, 20, 30, 40, true);
    Canvas().SetNewPageSize(792, 612, true);
    // The edits above may have reported changes of their own, so counting starts afresh and the 1
    // below belongs to Undo alone.
    undoChanges = 0;

    ASSERT_EQ(designer->UndoCount(), 1);
    EXPECT_EQ(designer->UndoText(1), QStringLiteral("Resize Band"));
    designer->Undo();
    EXPECT_EQ(undoChanges, 1);
    // One undo brings back everything the edit touched: height 120 to 50, two conditions to one,
    // page width 792 to 612, and the margins.
    EXPECT_EQ(Band("Body")->Height, 50);
    EXPECT_EQ(Values(Conditions()), QStringList({"entries.duration=10"}));
    EXPECT_EQ(Canvas().GetWidth(), 612);
    EXPECT_EQ(Canvas().GetLeftMargin(), 36);
    EXPECT_EQ(Canvas().GetTopMargin(), 72);
    EXPECT_EQ(designer->UndoCount(), 0);
    EXPECT_EQ(designer->RedoCount(), 0);
    EXPECT_EQ(designer->RedoText(0), QStringLiteral("Resize Band"));

    designer->Redo();
    EXPECT_EQ(Band("Body")->Height, 120);
    EXPECT_EQ(Values(Conditions()), QStringList({"entries.duration=10", "entries.entry=x"}));
    EXPECT_EQ(Canvas().GetWidth(), 792);
    EXPECT_EQ(Canvas().GetBottomMargin(), 40);
    EXPECT_EQ(designer->UndoCount(), 1);
    EXPECT_EQ(designer->UndoText(1), QStringLiteral("Resize Band"));
    // The only redo entry has been used, so its list is empty and the index falls from 0 to -1.
    EXPECT_EQ(designer->RedoCount(), -1);

    // Nothing to redo: nothing happens, nothing is told.
    undoChanges = 0;
    designer->Redo();
    EXPECT_EQ(undoChanges, 0);
    EXPECT_EQ(Band("Body")->Height, 120);

    // The restored layout shares nothing with the history.
    designer->Undo();
    // Changes the layout that Undo has just put back. If the history held the same objects, this 7
    // could turn up in a stored step.
    Band("Body")->Height = 7;
    designer->Redo();
    EXPECT_EQ(Band("Body")->Height, 120);
}

TEST_F(DesignerEditTest, TheHistoriesHoldAtMostTwentySixEntries)
{
    Connect();
    // Thirty steps are more than the list holds, so the oldest fall out and indexes 0 to 25
    // remain, with "Edit 30" at the top and "Edit 5" at the bottom.
    for (int i = 1; i <= 30; ++i)
        Canvas().UndoAdd(QStringLiteral("Edit %1").arg(i));
    EXPECT_EQ(designer->UndoCount(), 25);
    EXPECT_EQ(designer->UndoText(25), QStringLiteral("Edit 30"));
    // Each undo appends to the redo list, so "Edit 30" comes to lie at index 0 there. When "Late"
    // is added to the full list, that entry is dropped and "Edit 29" moves to the bottom.
    for (int i = 0; i < 26; ++i)
        designer->Undo();
    EXPECT_EQ(designer->UndoCount(), -1);
    EXPECT_EQ(designer->RedoCount(), 25);
    // A full redo list drops its oldest entry for a new one.
    const auto late = Canvas().UndoSetup();
    late->Action = QStringLiteral("Late");
    Canvas().RedoAdd(late);
    EXPECT_EQ(designer->RedoCount(), 25);
    EXPECT_EQ(designer->RedoText(25), QStringLiteral("Late"));
    EXPECT_EQ(designer->RedoText(0), QStringLiteral("Edit 29"));
}

TEST_F(DesignerEditTest, ANewEditAfterUndoEndsTheRedoListAndSurvivesRedo)
{
    Connect();
    Band("Body")->Items().clear();
    Canvas().UndoAdd(QStringLiteral("First"));
    Band("Body")->Height = 120;
    Canvas().UndoAdd(QStringLiteral("Second"));
    Band("Body")->Height = 130;
    // The heights run 50, 120, 130. Two undos lead back to 50 and leave "Second" at index 0 and
    // "First" at index 1 of the redo list, so the first redo takes "First" and gives 120.
    designer->Undo();
    designer->Undo();
    ASSERT_EQ(designer->RedoCount(), 1);
    ASSERT_EQ(Band("Body")->Height, 50);

    // Redo keeps the rest of the redo list: one step at a time.
    designer->Redo();
    EXPECT_EQ(Band("Body")->Height, 120);
    EXPECT_EQ(designer->RedoCount(), 0);
    EXPECT_EQ(designer->RedoText(0), QStringLiteral("Second"));

    // A new edit: its step ends what was left to redo.
    Canvas().UndoAdd(QStringLiteral("Third"));
    Band("Body")->Height = 200;
    EXPECT_EQ(designer->RedoCount(), -1);
    undoChanges = 0;
    // The new edit has emptied the redo list, so this call must leave the height at 200 and report
    // nothing.
    designer->Redo();
    EXPECT_EQ(undoChanges, 0);
    EXPECT_EQ(Band("Body")->Height, 200);
    EXPECT_EQ(designer->UndoText(designer->UndoCount()), QStringLiteral("Third"));

    designer->Undo();
    EXPECT_EQ(Band("Body")->Height, 120);
    designer->Redo();
    EXPECT_EQ(Band("Body")->Height, 200);
}

TEST_F(DesignerEditTest, CommandsThatNeedAConnectionSaySoWithoutOne)
{
    designer->oDBWrapper.reset();
    const std::function<void()> commands[] = {[this] { designer->EditConstants(); },
                                              [this] { designer->EditDataFilter(); },
                                              [this] { designer->EditRelations(); }};
    for (const auto &command : commands) {
        // A recorder for each command keeps the counts apart, so each must show exactly one
        // message of its own.
        DialogRecorder recorder;
        command();
        ASSERT_EQ(recorder.Count(), 1);
        EXPECT_EQ(recorder.Last().message, QStringLiteral("You are not connected to a database."));
    }
    EXPECT_EQ(designer->UndoCount(), 0);
}

TEST_F(DesignerEditTest, TheDataFilterEditorsOKIsOneUndoStepItsCancelNone)
{
    Connect();
    Conditions().push_back(Condition(QStringLiteral("entries.duration"), QStringLiteral("10")));
    // Keeps the address of the list and its first condition. Cancel must leave the same condition
    // object in place; OK may replace the contents, but the list itself must stay where it is so
    // that references to it remain valid.
    const auto *before = &Conditions();
    const auto first = Conditions().front();

    // The reaction has to be set up before the editor opens, since EditDataFilter blocks while it
    // is shown.
    WhenModalOpens([](QWidget *editor) { qobject_cast<QDialog *>(editor)->reject(); });
    designer->EditDataFilter();
    EXPECT_EQ(designer->UndoCount(), 0);
    EXPECT_EQ(Conditions().front(), first);

    WhenModalOpens([](QWidget *editor) {
        auto *filter = qobject_cast<winDBFilter *>(editor);
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->RowConditions().size(), 1u);
        DesignerWindows::Screenshot(filter, QStringLiteral("designer-data-filter"));
        // The return leaves the callback after the click, so the failure below is reached only
        // when no button is labelled OK.
        for (auto *button : filter->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("OK"))
                return button->click();
        ADD_FAILURE() << "no OK button";
    });
    designer->EditDataFilter();
    EXPECT_EQ(designer->UndoCount(), 1);
    EXPECT_EQ(designer->UndoText(1), QStringLiteral("Change Data Filter"));
    EXPECT_EQ(&Conditions(), before);
    ASSERT_EQ(Values(Conditions()), QStringList({"entries.duration=10"}));
}

TEST_F(DesignerEditTest, TheRunTimeCacheGivesBackTheConditionsOfTheRun)
{
    Connect();
    Conditions().push_back(Condition(QStringLiteral("entries.duration"), QStringLiteral("10")));
    const DictionaryRef cache = designer->RuntimeCache();
    EXPECT_TRUE(cache->Value(QStringLiteral("RuntimeCache")).BooleanValue());

    Conditions().front()->Tag = QStringLiteral("typed during the run");
    Conditions().push_back(Condition(QStringLiteral("entries.entry"), QStringLiteral("x")));
    designer->SetRuntimeCache(cache);
    // Applying the same cache a second time must not add the condition twice, and it shows that
    // the first use has not emptied the cache.
    designer->SetRuntimeCache(cache);
    ASSERT_EQ(Values(Conditions()), QStringList({"entries.duration=10"}));
    // The tag was set after the cache was made, so the restored condition comes without it.
    EXPECT_TRUE(Conditions().front()->Tag.IsNil());

    // Without the mark nothing changes.
    for (const Variant &mark : {Variant(false), Variant(QStringLiteral("True")), Variant()}) {
        // Only a boolean true counts as the mark; the text "True" does not. Cloning keeps the good
        // cache unchanged, and the list is cleared so that a wrongly accepted cache would show by
        // bringing the condition back.
        auto unmarked = cache->Clone();
        unmarked->SetValue(QStringLiteral("RuntimeCache"), mark);
        Conditions().clear();
        designer->SetRuntimeCache(unmarked);
        EXPECT_TRUE(Conditions().empty());
    }
    EXPECT_EQ(designer->UndoCount(), 0);
}

TEST_F(DesignerEditTest, TheSchemaLoaderAsksTheHostAndReportsProgress)
{
    QStringList statuses, askedTables, askedFields;
    QObject::connect(designer, &DesignerCC::LoadStatusUpdate, [&](const QString &text) { statuses << text; });
    // Returning true keeps the table out. Both checks must be set before Connect, because the
    // schema is loaded during that call.
    designer->TableViewAddCheck = [&](const QString &name) {
        askedTables << name;
        return name == QStringLiteral("activities");
    };
    designer->FieldAddCheck = [&](const QString &table, const QString &field) {
        askedFields << table + QLatin1Char('.') + field;
        return field == QStringLiteral("amount");
    };
    Connect();
    // The key from entries into the refused table is told of.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(QStringLiteral("activities"))) << notices[0].toStdString();
    EXPECT_EQ(askedTables, QStringList({"activities", "entries"}));
    // The fields of a refused table are not even offered to the host.
    EXPECT_FALSE(askedFields.contains(QStringLiteral("activities.name")));
    EXPECT_TRUE(askedFields.contains(QStringLiteral("entries.amount")));
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.first(), QStringLiteral("Processing Tables..."));
    // The last status is an empty text, which clears the progress display once loading is over.
    EXPECT_EQ(statuses.last(), QString());
    const auto tables = designer->oDBWrapper->ListTables();
    ASSERT_EQ(tables.size(), 1u);
}

TEST_F(DesignerEditTest, RescanningAsksBeforeDroppingRelationsEnteredByHand)
{
    Connect();
    auto manual = [&] {
        auto key = std::make_shared<DID_UdadezodEro::ForeignKey>(QStringLiteral("entries.entry -> activities.name"), true);
        key->ManualEntry = true;
        designer->oDBWrapper->ForeignKeysAppend(key);
    };
    auto manualCount = [&] {
        int count = 0;
        for (const auto &key : designer->oDBWrapper->ForeignKeys()->Items)
            count += key->ManualEntry ? 1 : 0;
        return count;
    };
    struct Case {
        int button;  // 0 action, 1 alternate, 2 cancel
        int kept;
    };
    // Answers 0 and 1 both keep the relation entered by hand, and only 2 drops it.
    for (const Case &c : {Case{0, 1}, Case{1, 1}, Case{2, 0}}) {
        // A relation kept by the previous case is discarded first with answer 2, using a recorder
        // of its own so that this question is not counted below.
        if (manualCount() > 0) {
            DialogRecorder discard;
            discard.PushAnswer(2);
            designer->RescanSchema(false);
        }
        ASSERT_EQ(manualCount(), 0);
        manual();
        DialogRecorder recorder;
        recorder.PushAnswer(c.button);
        designer->RescanSchema(false);
        ASSERT_EQ(recorder.Count(), 1);
        EXPECT_EQ(recorder.Last().message, QStringLiteral("Save Manual Relationship?"));
        EXPECT_EQ(recorder.Last().buttons, QStringList({"Save Manual Relationships", "Cancel", "Discard"}));
        EXPECT_EQ(manualCount(), c.kept) << c.button;
    }
    manual();
    DialogRecorder quiet;
    // With true the rescan asks nothing and keeps the relation.
    designer->RescanSchema(true);
    EXPECT_EQ(quiet.Count(), 0);
    EXPECT_EQ(manualCount(), 1);
}
