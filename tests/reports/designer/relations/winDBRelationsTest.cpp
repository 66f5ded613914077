// The relations editor on the X server over a real report database: what it
// lists under the limit and the filter, adding, deleting, OK, Cancel and the
// window manager's close.

#include "reports/designer/DesignerWindows.h"
#include "reports/data/ReportDataFixture.h"

#include "platform/DialogRecorder.h"
#include "reports/data/DEZ_PathKit/PathGraph.h"
#include "reports/data/DID_UdadezodEro/Relations.h"
#include "reports/params/ccOKCancel.h"
#include "reports/designer/relations/winDBRelations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

using namespace DesignerWindows;
using namespace DID_UdadezodEro;

// Works the relations editor by script and compares its list with the foreign keys of the
// connection. The editor edits its own list of keys, aroLocalForeignKeys, of which the visible
// rows may be just a part, and the connection gets the outcome when OK is pressed. The helpers
// turn rows, pop-up entries and keys into strings, so a whole state can be compared at once. As in
// the other window tests, the script goes to WhileOpen first and Display runs it.
class winDBRelationsTest : public ReportDataFixture {
protected:
    // The file's two keys, then one entered by hand whose column names an
    // order (for the filter).
    DBWrapperRef wrapperWithManualKey()
    {
        auto w = loaded();
        auto manual = std::make_shared<ForeignKey>();
        manual->Table = QStringLiteral("activities");
        manual->Column = QStringLiteral("order_id");
        manual->ForeignTable = QStringLiteral("customers");
        manual->ForeignColumn = QStringLiteral("id");
        manual->ManualEntry = true;
        // Called after the columns are set, because the name is made from them, as in
        // "orders.total = customers.name".
        manual->CreateName();
        w->ForeignKeysAppend(manual);
        return w;
    }

    // Joins the cells of a row with a bar, which gives "orders|customer_id|customers|id" for a key
    // from orders.customer_id to customers.id.
    static QStringList rows(const QTreeWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < list->columnCount(); ++c)
                cells << list->topLevelItem(i)->text(c);
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    static QStringList items(const QComboBox *popup)
    {
        QStringList out;
        for (int i = 0; i < popup->count(); ++i)
            out << popup->itemText(i);
        return out;
    }
    // Lists the connection's keys and marks the ones entered by hand, so a lost ManualEntry flag
    // shows up in the comparison.
    static QStringList keys(const DBWrapper &w)
    {
        QStringList out;
        for (const auto &k : w.ForeignKeys()->Items)
            out << k->Name + (k->ManualEntry ? QStringLiteral(" (manual)") : QString());
        return out;
    }
    // Chooses a table in a pop-up and a column in its list, as a user does.
    static void choose(QComboBox *popup, QTreeWidget *fields, const QString &table, const QString &column)
    {
        // The table has to be chosen first, since that is what fills the column list searched
        // next.
        popup->setCurrentIndex(popup->findText(table));
        const auto found = fields->findItems(column, Qt::MatchExactly);
        // A failed assertion leaves this helper but not the calling script, which goes on with its
        // next step.
        ASSERT_EQ(found.size(), 1) << column.toStdString();
        fields->setCurrentItem(found.first());
    }
    // Gives the row of the selected relation, or -1 when none is selected.
    static int selected(const QTreeWidget *list)
    {
        const auto s = list->selectedItems();
        return s.isEmpty() ? -1 : list->indexOfTopLevelItem(s.first());
    }
};

TEST_F(winDBRelationsTest, OpensLimitedToTheReportAndFiltersOnlyWhenUnlimited)
{
    auto wrapper = wrapperWithManualKey();
    const QStringList before = keys(*wrapper);
    winDBRelations w;
    WhileOpen(&w, [&] {
        Screenshot(&w, QStringLiteral("winDBRelations-opening"));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Table Relations"));
        EXPECT_EQ(w.size(), QSize(727, 594));
        EXPECT_TRUE(w.isModal());
        EXPECT_EQ(w.GroupBox1->title(), QStringLiteral("Table 1"));
        EXPECT_EQ(w.GroupBox2->title(), QStringLiteral("Table 2"));
        EXPECT_EQ(w.lbRelations->headerItem()->text(3), QStringLiteral("Related Key"));
        EXPECT_EQ(w.ccOKCancel1->pbLeft()->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(w.ccOKCancel1->pbRight()->text(), QStringLiteral("OK"));
        EXPECT_TRUE(w.cbLimit->isChecked());
        EXPECT_FALSE(w.btnAdd->isEnabled());
        EXPECT_FALSE(w.btnDelete->isEnabled());
        EXPECT_TRUE(w.btnFilter->isEnabled());
        // Only the report's tables, in schema order, nothing chosen, no fields.
        EXPECT_EQ(items(w.pmTable1), QStringList({"customers", "orders"}));
        EXPECT_EQ(items(w.pmTable2), items(w.pmTable1));
        EXPECT_EQ(w.pmTable1->currentIndex(), -1);
        EXPECT_EQ(w.pmTable2->currentIndex(), -1);
        EXPECT_EQ(w.lbFields1->topLevelItemCount(), 0);
        // Either side in the report is enough; the filter is not applied.
        w.txtFilter->setText(QStringLiteral("activ"));
        w.btnFilter->click();
        // "activ" does not occur in the first row, yet it is listed: the filter has no effect
        // under the limit. The third key, entries to activities, is missing because neither of its
        // tables is in the report.
        EXPECT_EQ(rows(w.lbRelations), QStringList({"orders|customer_id|customers|id",
                                                    "activities|order_id|customers|id"}));
        EXPECT_EQ(selected(w.lbRelations), -1);
        // Italics mark a key entered by hand; the key read from the file stays upright.
        EXPECT_TRUE(w.lbRelations->topLevelItem(1)->font(0).italic());
        EXPECT_FALSE(w.lbRelations->topLevelItem(0)->font(3).italic());

        // Unlimited: every table and view; the filter as typed once reloaded.
        w.txtFilter->setText(QStringLiteral("ORD"));
        w.cbLimit->click();
        EXPECT_EQ(items(w.pmTable1), QStringList({"customers", "orders", "activities", "entries", "customer_totals"}));
        // "ORD" finds the table orders in the first row and the column order_id in the second, so
        // case does not matter and columns count as well.
        EXPECT_EQ(rows(w.lbRelations), QStringList({"orders|customer_id|customers|id",
                                                    "activities|order_id|customers|id"}));
        w.txtFilter->setText(QStringLiteral("   "));
        EXPECT_EQ(w.lbRelations->topLevelItemCount(), 2);  // typing alone reloads nothing
        w.btnFilter->click();
        // A filter of blanks counts as no filter, so all three keys are listed.
        EXPECT_EQ(w.lbRelations->topLevelItemCount(), 3);
        // Matches the column activityId regardless of case, and no other relation contains that
        // text.
        w.txtFilter->setText(QStringLiteral("ACTIVITYid"));
        w.btnFilter->click();
        EXPECT_EQ(rows(w.lbRelations), QStringList({"entries|activityId|activities|id"}));
        Screenshot(&w, QStringLiteral("winDBRelations-unlimited-filter"));

        // The limit box after choices empties both field lists; Add waits.
        choose(w.pmTable1, w.lbFields1, QStringLiteral("orders"), QStringLiteral("total"));
        choose(w.pmTable2, w.lbFields2, QStringLiteral("customers"), QStringLiteral("id"));
        EXPECT_TRUE(w.btnAdd->isEnabled());
        w.cbLimit->click();
        EXPECT_EQ(w.lbFields1->topLevelItemCount(), 0);
        EXPECT_EQ(w.lbFields2->topLevelItemCount(), 0);
        EXPECT_FALSE(w.btnAdd->isEnabled());
        w.btnAdd->click();
        // A click on a disabled button does nothing. There are two rows again because the limit is
        // back on and the filter text still in the field is ignored.
        EXPECT_EQ(w.lbRelations->topLevelItemCount(), 2);
    });
    // "Customers" has a capital, yet the table customers was offered above: report names find
    // their tables regardless of case.
    EXPECT_FALSE(w.Display(wrapper, {QStringLiteral("orders"), QStringLiteral("Customers")}));
    EXPECT_EQ(keys(*wrapper), before);

    // A report without field items: nothing offered until the limit is off.
    winDBRelations empty;
    WhileOpen(&empty, [&] {
        EXPECT_EQ(empty.pmTable1->count(), 0);
        EXPECT_EQ(empty.lbRelations->topLevelItemCount(), 0);
        // Taking the limit off shows all five tables and views and all three keys, even though the
        // report names no table.
        empty.cbLimit->click();
        EXPECT_EQ(empty.pmTable2->count(), 5);
        EXPECT_EQ(empty.lbRelations->topLevelItemCount(), 3);
        empty.ccOKCancel1->pbLeft()->click();
    });
    EXPECT_FALSE(empty.Display(wrapper, {}));
    EXPECT_EQ(keys(*wrapper), before);
}

TEST_F(winDBRelationsTest, AddTwiceSwapDeleteAndOKWritesTheKeysAndTheChain)
{
    auto wrapper = loaded();
    winDBRelations w;
    WhileOpen(&w, [&] {
        EXPECT_EQ(rows(w.lbRelations), QStringList({"orders|customer_id|customers|id"}));
        choose(w.pmTable1, w.lbFields1, QStringLiteral("orders"), QStringLiteral("total"));
        // One side alone is not enough: Add needs a column on both.
        EXPECT_FALSE(w.btnAdd->isEnabled());
        choose(w.pmTable2, w.lbFields2, QStringLiteral("customers"), QStringLiteral("name"));
        EXPECT_TRUE(w.btnAdd->isEnabled());
        w.btnAdd->click();
        EXPECT_EQ(rows(w.lbRelations), QStringList({"orders|customer_id|customers|id", "orders|total|customers|name"}));
        EXPECT_EQ(selected(w.lbRelations), 1);
        EXPECT_TRUE(w.btnDelete->isEnabled());
        // Three keys behind two visible rows: the one from entries to activities is held but
        // hidden by the limit. The new key is appended, so it has index 2.
        ASSERT_EQ(w.aroLocalForeignKeys.size(), 3u);
        EXPECT_TRUE(w.aroLocalForeignKeys[2]->ManualEntry);
        EXPECT_EQ(w.aroLocalForeignKeys[2]->Name, QStringLiteral("orders.total = customers.name"));
        // The same pair again selects the listed row and adds nothing.
        w.lbRelations->clearSelection();
        EXPECT_FALSE(w.btnDelete->isEnabled());
        // Both choices are still in place, so this second click asks for the same pair.
        w.btnAdd->click();
        EXPECT_EQ(w.lbRelations->topLevelItemCount(), 2);
        EXPECT_EQ(selected(w.lbRelations), 1);
        // Swapped sides are another relation; the choices stay.
        choose(w.pmTable1, w.lbFields1, QStringLiteral("customers"), QStringLiteral("name"));
        choose(w.pmTable2, w.lbFields2, QStringLiteral("orders"), QStringLiteral("total"));
        // Direction matters when looking for duplicates: customers.name to orders.total differs
        // from the key added first.
        w.btnAdd->click();
        EXPECT_EQ(w.lbRelations->topLevelItemCount(), 3);
        EXPECT_EQ(selected(w.lbRelations), 2);
        EXPECT_EQ(w.pmTable1->currentText(), QStringLiteral("customers"));
        // The same table on both sides, even the same column, is accepted.
        choose(w.pmTable2, w.lbFields2, QStringLiteral("customers"), QStringLiteral("name"));
        w.btnAdd->click();
        EXPECT_EQ(rows(w.lbRelations).last(), QStringLiteral("customers|name|customers|name"));
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(w.lbRelations->topLevelItem(3)->font(c).italic());
        Screenshot(&w, QStringLiteral("winDBRelations-added-italic"));
        // The key read from the file goes; nothing is asked.
        w.lbRelations->setCurrentItem(w.lbRelations->topLevelItem(0));
        w.btnDelete->click();
        EXPECT_EQ(w.lbRelations->topLevelItemCount(), 3);
        EXPECT_EQ(selected(w.lbRelations), -1);
        EXPECT_FALSE(w.btnDelete->isEnabled());
        // Nothing reaches the connection before OK.
        EXPECT_EQ(keys(*wrapper).size(), 2);
        w.ccOKCancel1->pbRight()->click();
    });
    // Read before Display, so that a graph built anew can be told from the old one.
    const auto oldGraph = wrapper->ForeignKeys()->Graph();
    EXPECT_TRUE(w.Display(wrapper, {QStringLiteral("orders"), QStringLiteral("customers")}));
    // The hidden entries key survives in first place, the deleted key is gone, and the three new
    // ones follow in the order they were added.
    EXPECT_EQ(keys(*wrapper),
              QStringList({"entries.activityId = activities.id", "orders.total = customers.name (manual)",
                           "customers.name = orders.total (manual)", "customers.name = customers.name (manual)"}));
    EXPECT_TRUE(wrapper->HasForeignKeys);
    EXPECT_NE(wrapper->ForeignKeys()->Graph(), oldGraph);
    // The new chain is found at once, along the key entered by hand.
    Relations chain(wrapper->ForeignKeys());
    // The direct key between the two tables was deleted, so the join has to come from a new one,
    // and total with name shows that it does.
    ASSERT_TRUE(chain.LazyLoadRelation(QStringLiteral("customers"), QStringLiteral("orders")));
    EXPECT_EQ(chain.GetJoins()[0]->Column, QStringLiteral("total"));
    EXPECT_EQ(chain.GetJoins()[0]->ForeignColumn, QStringLiteral("name"));
}

TEST_F(winDBRelationsTest, CancelCloseAndAnUnchangedOKKeepWhatTheConnectionHad)
{
    auto wrapper = wrapperWithManualKey();
    const auto original = wrapper->ForeignKeys()->Items;
    const auto graph = wrapper->ForeignKeys()->Graph();
    const QStringList before = keys(*wrapper);
    // One deletion and one addition, so the three keys of the unlimited list become two and then
    // three again. The pop-up rows 0 and 1 are customers and orders, as the unlimited list follows
    // the schema order.
    auto edit = [](winDBRelations &w) {
        w.cbLimit->click();
        w.lbRelations->setCurrentItem(w.lbRelations->topLevelItem(0));
        w.btnDelete->click();
        w.pmTable1->setCurrentIndex(0);
        w.lbFields1->setCurrentItem(w.lbFields1->topLevelItem(0));
        w.pmTable2->setCurrentIndex(1);
        w.lbFields2->setCurrentItem(w.lbFields2->topLevelItem(0));
        w.btnAdd->click();
    };
    enum Close { CancelButton, Escape, WindowManager };
    for (Close how : {CancelButton, Escape, WindowManager}) {
        SCOPED_TRACE(int(how));
        winDBRelations w;
        WhileOpen(&w, [&] {
            edit(w);
            EXPECT_EQ(w.lbRelations->topLevelItemCount(), 3);
            if (how == CancelButton)
                w.ccOKCancel1->pbLeft()->click();
            else if (how == Escape)
                Press(w.txtFilter, Qt::Key_Escape);
            else
                w.close();
        });
        EXPECT_FALSE(w.Display(wrapper, {QStringLiteral("orders")}));
        // Compares the key objects themselves and not just their names, so even a replacement by
        // equal copies would fail here.
        EXPECT_EQ(wrapper->ForeignKeys()->Items, original);
        EXPECT_EQ(wrapper->ForeignKeys()->Graph(), graph);
        EXPECT_TRUE(wrapper->HasForeignKeys);
    }

    // OK without an edit: False, the keys replaced by equal copies.
    winDBRelations same;
    WhileOpen(&same, [&] { same.ccOKCancel1->pbRight()->click(); });
    EXPECT_FALSE(same.Display(wrapper, {QStringLiteral("orders")}));
    EXPECT_EQ(keys(*wrapper), before);
    // The names are the same but the objects are not: OK writes the editor's own keys back even
    // when nothing was edited. Callers must not hold on to the old key objects or the old graph.
    EXPECT_NE(wrapper->ForeignKeys()->Items[0], original[0]);
    EXPECT_NE(wrapper->ForeignKeys()->Graph(), graph);

    // OK on an emptied list: True, and no keys any more.
    winDBRelations none;
    WhileOpen(&none, [&] {
        // The limit has to go first; otherwise keys outside the report would stay hidden and
        // survive the loop.
        none.cbLimit->click();
        while (none.lbRelations->topLevelItemCount() > 0) {
            // Selected again on each pass, because deleting a row leaves nothing selected and
            // Delete switched off.
            none.lbRelations->setCurrentItem(none.lbRelations->topLevelItem(0));
            none.btnDelete->click();
        }
        none.ccOKCancel1->pbRight()->click();
    });
    EXPECT_TRUE(none.Display(wrapper, {}));
    EXPECT_TRUE(wrapper->ForeignKeys()->Items.empty());
    // The flag has to follow the list, so it goes to false with the last key.
    EXPECT_FALSE(wrapper->HasForeignKeys);
}

TEST_F(winDBRelationsTest, KeysIntoAMissingTableAreToldOnceEachAfterOK)
{
    auto wrapper = loaded();
    // Two keys into the same missing table, to show that the message comes once per key and not
    // once per table.
    for (const char *column : {"a", "b"}) {
        auto k = std::make_shared<ForeignKey>();
        k->Table = QStringLiteral("entries");
        k->Column = QString::fromLatin1(column);
        k->ForeignTable = QStringLiteral("gone");
        k->ForeignColumn = QStringLiteral("id");
        k->CreateName();
        wrapper->ForeignKeysAppend(k);
    }
    DialogRecorder recorder;
    winDBRelations w;
    WhileOpen(&w, [&] { w.ccOKCancel1->pbRight()->click(); });
    // The result does not matter here; the messages are what is checked.
    w.Display(wrapper, {QStringLiteral("entries")});
    ASSERT_EQ(recorder.Count(), 2);
    for (const DialogRecord &r : recorder.Records()) {
        EXPECT_EQ(r.message, QStringLiteral("This report uses a table named gone\nwhich is not present in the database schema."));
        EXPECT_TRUE(r.explanation.isEmpty());
        // The boxes have to come up on the main thread, where Qt allows widgets.
        EXPECT_TRUE(r.onMainThread);
    }
    // The graph was in place before the boxes: the other chains still join.
    EXPECT_EQ(wrapper->ForeignKeys()->Graph()->DijkstraPathTo(QStringLiteral("orders"), QStringLiteral("customers")),
              QStringList({"orders", "customers"}));
}

TEST_F(winDBRelationsTest, TheRelationListGrowsWithTheWindow)
{
    auto wrapper = loaded();
    winDBRelations w;
    WhileOpen(&w, [&] {
        // Positions are read before the resize, so the checks below compare movements and do not
        // depend on the exact layout.
        const QRect list = w.lbRelations->geometry(), box1 = w.GroupBox1->geometry(), box2 = w.GroupBox2->geometry();
        const QRect pane = w.ccOKCancel1->geometry(), del = w.btnDelete->geometry(), filter = w.txtFilter->geometry();
        // 100 more in each direction than the opening size of 727 by 594, hence the 100s in the
        // checks below.
        w.resize(827, 694);
        Settle();
        // Just the right and bottom edges move, so the list takes up all the added space.
        EXPECT_EQ(w.lbRelations->geometry(), list.adjusted(0, 0, 100, 100));
        EXPECT_EQ(w.GroupBox1->geometry(), box1);
        EXPECT_EQ(w.txtFilter->geometry(), filter);
        // Keeps its size and follows the right edge, while the first box stays where it is.
        EXPECT_EQ(w.GroupBox2->geometry(), box2.translated(100, 0));
        EXPECT_EQ(w.ccOKCancel1->geometry(), pane.translated(100, 100));
        // Moves down with the bottom edge but not sideways, so it stays below the left part of the
        // list.
        EXPECT_EQ(w.btnDelete->geometry(), del.translated(0, 100));
        Screenshot(&w, QStringLiteral("winDBRelations-larger"));
    });
    w.Display(wrapper, {QStringLiteral("orders")});
}

}  // namespace
