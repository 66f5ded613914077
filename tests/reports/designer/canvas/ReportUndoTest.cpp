/*
 * Checks that undo and redo give a report layout back exactly, on a canvas prepared by the
 * fixture. A snapshot of the layout is taken before an edit and joins the undo list under the
 * edit's name; undo() and redo() then move steps between the two lists, and the tests compare list
 * contents, item order or the saved report text. Undo and redo put copies of the bands into the
 * canvas, so the fixture's header, body and footer pointers go stale after either one. Code that
 * continues after an undo has to look up items by UID or take the bands from canvas->Bands again.
 */
#include "CanvasEditsFixture.h"

#include "reports/designer/canvas/ReportClipboard.h"
#include "reports/model/mStrings.h"

using namespace DEZ_PrintKit;

namespace {

class ReportUndoTest : public CanvasEditsFixture {
protected:
    // A layout with every item kind and some of their own settings.
    void fillLayout()
    {
        auto t = add<PrintText>(header, QStringLiteral("Title"), 10, 5, 200, 20);
        t->Data = QStringLiteral("Weekly hours");
        t->Bold = true;
        t->Alignment = 2;
        auto f = add<PrintField>(body, QStringLiteral("Field1"), 10, 10, 120, 14);
        f->FieldName = QStringLiteral("entries.duration");
        f->Aggregate = QStringLiteral("sum");
        f->UpdateFieldName();
        auto c = add<PrintConstant>(body, QStringLiteral("Constants1"), 140, 10, 80, 14);
        c->ConstantKey = QStringLiteral("Company");
        add<PrintRect>(body, QStringLiteral("Rect1"), 230, 5, 40, 30)->FillColor = Color(200, 220, 255, 0);
        add<PrintOval>(body, QStringLiteral("Oval1"), 280, 5, 30, 30);
        add<PrintBarcode>(body, QStringLiteral("Barcode1"), 320, 5, 85, 40)->BarcodeText = QStringLiteral("12345");
        add<PrintImage>(footer, QStringLiteral("Image1"), 10, 5, 50, 25)->Name = QStringLiteral("logo.png");
        addLine(footer, QStringLiteral("Line1"), 70, 5, 300, 5.5)->LineWidth = 2;
    }
    // Searches the bands that are in the canvas now, so it also finds the copies an undo or redo
    // has put there. The first match wins and an unknown UID gives null; callers use the result
    // without a check, so the UID they ask for must exist.
    PrintItemRef item(const QString &uid) const
    {
        for (const auto &b : canvas->Bands)
            for (const auto &i : b->Items())
                if (i->UID() == uid)
                    return i;
        return nullptr;
    }
};

TEST_F(ReportUndoTest, EachListKeepsTheNewest26)
{
    // The names run from Step 0 to Step 26, one more than a list holds, so the last addition
    // pushes Step 0 out at the front.
    for (int i = 0; i < 27; ++i)
        canvas->UndoAdd(QStringLiteral("Step %1").arg(i));
    // The event is raised for each addition, including the one that drops the oldest step.
    EXPECT_EQ(undoEvents, 27);
    ASSERT_EQ(canvas->aroUndo.size(), 26u);
    EXPECT_EQ(canvas->aroUndo.front()->Action, QStringLiteral("Step 1"));
    EXPECT_EQ(canvas->aroUndo.back()->Action, QStringLiteral("Step 26"));

    // Undoing takes the newest step first and appends it to the redo list under the same name, so
    // Step 26 ends at the front there and Step 1 at the back.
    for (int i = 0; i < 26; ++i)
        undo();
    EXPECT_TRUE(canvas->aroUndo.empty());
    ASSERT_EQ(canvas->aroRedo.size(), 26u);
    EXPECT_EQ(canvas->aroRedo.front()->Action, QStringLiteral("Step 26"));
    auto extra = std::make_shared<ReportUndo>();
    extra->Action = QStringLiteral("extra");
    // The redo list is full at this point, so it follows the same rule: Step 26 leaves at the
    // front and the new entry goes to the back.
    canvas->RedoAdd(extra);
    ASSERT_EQ(canvas->aroRedo.size(), 26u);
    EXPECT_EQ(canvas->aroRedo.front()->Action, QStringLiteral("Step 25"));
    EXPECT_EQ(canvas->aroRedo.back()->Action, QStringLiteral("extra"));

    // A new step after an Undo drops what could be redone: redoing it would
    // put back a layout that never saw the new step.
    canvas->UndoAdd(QString());
    EXPECT_TRUE(canvas->aroRedo.empty());
    ASSERT_EQ(canvas->aroUndo.size(), 1u);
    // An empty name is still a step; it is stored with an empty Action.
    EXPECT_EQ(canvas->aroUndo.back()->Action, QString());

    // Taking a snapshot alone adds nothing and says nothing.
    const int events = undoEvents;
    const ReportUndoRef alone = canvas->UndoSetup();
    EXPECT_TRUE(alone->Action.isEmpty());
    EXPECT_EQ(undoEvents, events);
    EXPECT_EQ(canvas->aroUndo.size(), 1u);
}

TEST_F(ReportUndoTest, ASnapshotIsACopyThatLaterEditsDoNotReach)
{
    fillLayout();
    canvas->oDBWrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
    auto condition = std::make_shared<DID_UdadezodEro::QueryCondition>();
    condition->Field = QStringLiteral("entries.tag");
    condition->Operator = QStringLiteral("=");
    condition->aroUserValues = {{QStringLiteral("a"), QStringLiteral("1")}};
    canvas->oDBWrapper->oDBInfo->aroQueryConditions.push_back(condition);

    // The text is saved in the same state as the snapshot, before any edit, so it can serve as the
    // expected result of the undo below.
    const ReportUndoRef snapshot = canvas->UndoSetup();
    const QString before = layoutText();
    ASSERT_EQ(snapshot->Bands.size(), 3u);
    // Different pointers for the band and its item show a deep copy. The copied item still belongs
    // to the live canvas, but its Band() is the copied band, not the one it was copied from.
    EXPECT_NE(snapshot->Bands[1], body);
    EXPECT_NE(snapshot->Bands[1]->Items()[0], body->Items()[0]);
    EXPECT_EQ(snapshot->Bands[1]->Items()[0]->Designer, canvas.get());
    EXPECT_EQ(snapshot->Bands[1]->Items()[0]->Band(), snapshot->Bands[1]);
    ASSERT_EQ(snapshot->QueryConditions.size(), 1u);
    EXPECT_NE(snapshot->QueryConditions[0], condition);
    EXPECT_EQ(snapshot->PageWidth, 612);
    EXPECT_EQ(snapshot->TopMargin, 72);

    // The edits go to the live objects after the snapshot. The value inside aroUserValues is
    // changed too, because a copy that shared the list would pass the check on Field and still
    // show 2 here.
    item(QStringLiteral("Field1"))->Left = 300;
    condition->aroUserValues[0].second = QStringLiteral("2");
    condition->Field = QStringLiteral("entries.meta");
    EXPECT_EQ(snapshot->Bands[1]->Items()[0]->Left, 10);
    EXPECT_EQ(snapshot->QueryConditions[0]->Field, QStringLiteral("entries.tag"));
    EXPECT_EQ(snapshot->QueryConditions[0]->aroUserValues[0].second, QStringLiteral("1"));

    // Adding a snapshot taken earlier records the state at its taking, not at the call: the field
    // is at 300 now, and the undo brings it back to 10.
    canvas->UndoAdd(snapshot);
    undo();
    EXPECT_EQ(layoutText(), before);
    ASSERT_EQ(canvas->oDBWrapper->oDBInfo->aroQueryConditions.size(), 1u);
    EXPECT_EQ(canvas->oDBWrapper->oDBInfo->aroQueryConditions[0]->Field, QStringLiteral("entries.tag"));
    // Restoring copies again: the stored step stays usable.
    redo();
    // The value 300 was never in the snapshot. It comes back because undoing first keeps the
    // layout it is about to replace for the redo.
    EXPECT_EQ(item(QStringLiteral("Field1"))->Left, 300);

    // Without a connection a snapshot carries no conditions.
    canvas->oDBWrapper = nullptr;
    EXPECT_TRUE(canvas->UndoSetup()->QueryConditions.empty());
}

// Every editing command records the layout it changes: undoing each step
// gives back, byte for byte, the report text saved before it, and redoing
// gives back the text after it.
TEST_F(ReportUndoTest, EveryEditUndoesAndRedoesToTheSavedTextExactly)
{
    fillLayout();
    // Holds one text more than there are names: step i, counted from 1, turns texts[i - 1] into
    // texts[i] and is called names[i - 1].
    std::vector<QString> texts{layoutText()};
    std::vector<QString> names;
    // Comparing the whole name list proves that the edit recorded exactly one step. The text must
    // also differ from the one before, otherwise an edit that did nothing would pass the undo and
    // redo checks below.
    const auto step = [&](const QString &name, const std::function<void()> &edit) {
        edit();
        names.push_back(name);
        texts.push_back(layoutText());
        EXPECT_EQ(undoNames(), names) << name.toStdString();
        EXPECT_NE(texts.back(), texts[texts.size() - 2]) << name.toStdString();
    };
    step(QStringLiteral("Move Item(s)"), [&] {
        // A mouse drag: the snapshot at the press, added at the release.
        selectItems({item(QStringLiteral("Field1")), item(QStringLiteral("Line1"))});
        canvas->moDragUndo = canvas->UndoSetup();
        canvas->moDragUndo->Action = QStringLiteral("Move Item(s)");
        // Both drag movements end up in one step, since only the release adds a snapshot.
        canvas->DragItems(0, 0, 7, 3);
        canvas->DragItems(0, 0, 2, 90);  // the field into the footer
        canvas->UndoAdd(canvas->moDragUndo);
        canvas->moDragUndo = nullptr;
    });
    step(QStringLiteral("Resize Item(s)"), [&] {
        canvas->SelectItem(item(QStringLiteral("Rect1")));
        const ReportUndoRef u = canvas->UndoSetup();
        u->Action = QStringLiteral("Resize Item(s)");
        canvas->ResizeItemRight(QStringLiteral("LowerRight"), 12, 9);
        canvas->UndoAdd(u);
    });
    step(QStringLiteral("Nudge Left"), [&] {
        // Given a name, UndoAdd takes its snapshot at once, so it has to run before the nudge;
        // NudgeItems itself records nothing.
        canvas->UndoAdd(mStrings::Nudge_Left());
        canvas->NudgeItems(QStringLiteral("left"));
    });
    // The body pointer is still current here because nothing has been undone yet.
    step(QStringLiteral("Move To Back"), [&] { canvas->HandleMoveToBack(item(QStringLiteral("Barcode1")), body->Items()); });
    step(QStringLiteral("Duplicate"), [&] {
        selectItems({item(QStringLiteral("Title")), item(QStringLiteral("Oval1"))});
        canvas->DuplicateItems();
    });
    step(QStringLiteral("Paste"), [&] {
        canvas->SelectItem(item(QStringLiteral("Constants1")));
        // Copying adds no step of its own; only the paste shows up in the names.
        canvas->HandleEditCopy();
        canvas->SelectBand(header);
        canvas->HandleEditPaste();
    });
    step(QStringLiteral("Page Size"), [&] { canvas->SetNewPageSize(792, 612, false); });
    step(QStringLiteral("Margins"), [&] { canvas->SetMargins(20, 20, 40, 20, false); });
    step(QStringLiteral("Minimize Band Size"), [&] {
        canvas->oMouseInBand = footer;
        canvas->MinimizeBandSize();
    });
    step(QStringLiteral("Delete Items"), [&] {
        selectItems({item(QStringLiteral("Image1"))});
        // Cutting is recorded under the name of the deletion.
        canvas->HandleEditCut();
    });

    // Only the page-size step had to pull the field back into its band.
    EXPECT_EQ(dialogs.Count(), 1);
    // With ten steps there are eleven texts. The first pass undoes names[9] and expects texts[9];
    // the last undoes names[0] and expects the untouched layout in texts[0].
    for (size_t i = texts.size() - 1; i > 0; --i) {
        undo();
        EXPECT_EQ(layoutText(), texts[i - 1]) << "undoing " << names[i - 1].toStdString();
    }
    EXPECT_TRUE(canvas->aroUndo.empty());
    for (size_t i = 1; i < texts.size(); ++i) {
        redo();
        EXPECT_EQ(layoutText(), texts[i]) << "redoing " << names[i - 1].toStdString();
    }
    // Putting steps back never confines anything (nor says so).
    EXPECT_EQ(dialogs.Count(), 1);
}

TEST_F(ReportUndoTest, StackingOrderCommandsRecordOnlyWhenThereIsSomewhereToGo)
{
    struct Case {
        const char *command;
        const char *item;
        const char *order;  // after the command
        bool recorded;
    };
    // Items are listed from back to front, so moving B forward in ABCD swaps it with C and gives
    // ACBD. Moving to the front or back records a step even for an item already there, while a
    // single step forward or backward at the end records none.
    const Case cases[] = {
        {"Move Forward", "B", "ACBD", true},  {"Move Backward", "C", "ACBD", true}, {"Move To Front", "B", "ACDB", true},
        {"Move To Back", "C", "CABD", true},  {"Move To Front", "D", "ABCD", true}, {"Move To Back", "A", "ABCD", true},
        {"Move Forward", "D", "ABCD", false}, {"Move Backward", "A", "ABCD", false},
    };
    for (const Case &c : cases) {
        // Undo puts copies of the bands back: take the body anew each time.
        body = canvas->Bands[1];
        // Each case starts from ABCD with an empty undo list, so the names checked below come from
        // this case alone.
        body->Items().clear();
        canvas->aroUndo.clear();
        for (const char *uid : {"A", "B", "C", "D"})
            add<PrintRect>(body, QString::fromLatin1(uid), 0, 0, 10, 10);
        const PrintItemRef moving = item(QString::fromLatin1(c.item));
        const QString command = QString::fromLatin1(c.command);
        if (command == QLatin1String("Move Forward"))
            canvas->HandleMoveForward(moving, body->Items());
        else if (command == QLatin1String("Move Backward"))
            canvas->HandleMoveBackward(moving, body->Items());
        else if (command == QLatin1String("Move To Front"))
            canvas->HandleMoveToFront(moving, body->Items());
        else
            canvas->HandleMoveToBack(moving, body->Items());
        QString order;
        for (const auto &i : body->Items())
            order += i->UID();
        EXPECT_EQ(order, QString::fromLatin1(c.order)) << c.command << " " << c.item;
        EXPECT_EQ(undoNames(), c.recorded ? std::vector<QString>{command} : std::vector<QString>{}) << c.command;
        if (c.recorded) {
            undo();
            order.clear();
            // Reads the band from the canvas, because body still points to the replaced band with
            // the moved order.
            for (const auto &i : canvas->Bands[1]->Items())
                order += i->UID();
            EXPECT_EQ(order, QStringLiteral("ABCD")) << c.command << " " << c.item;
        }
    }
    // An item of another band: nothing changes and nothing is recorded.
    body = canvas->Bands[1];
    // The undos above replaced this band as well; with the old pointer, X would go into a band the
    // canvas no longer holds.
    header = canvas->Bands[0];
    auto other = add<PrintRect>(header, QStringLiteral("X"), 0, 0, 10, 10);
    canvas->aroUndo.clear();
    canvas->HandleMoveToFront(other, body->Items());
    EXPECT_TRUE(canvas->aroUndo.empty());
    EXPECT_EQ(header->Items().back(), other);
}

}  // namespace
