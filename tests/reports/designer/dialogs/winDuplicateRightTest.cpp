// The duplicate-right field picker on the X server over a real report
// database: the column list, choosing by double-click and by dropped text,
// removing, the keyboard's way to both, and what OK, Cancel and the close box
// return.

#include "reports/designer/DesignerWindows.h"
#include "reports/data/ReportDataFixture.h"

#include "reports/params/ccOKCancel.h"
#include "reports/designer/dialogs/winDuplicateRight.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

using namespace DesignerWindows;

// Each test hands its steps to WhileOpen before calling Setup, and they run while Setup holds the
// dialog open. What the steps see is copied into locals and checked once Setup has returned.
class winDuplicateRightTest : public ReportDataFixture {
protected:
    // Reads the first column of the top-level rows from top to bottom, so a comparison with the
    // result covers order and duplicates as well as content.
    static QStringList rows(const QTreeWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0);
        return out;
    }
    // Emits the double-click signal itself instead of sending mouse events, so a row scrolled out
    // of sight can be picked too. When the text is missing, the assertion leaves only this helper
    // and the calling test runs on with the failure recorded.
    static void pick(winDuplicateRight &dialog, QTreeWidget *list, const QString &text)
    {
        // findItems looks in column 0 by default. With duplicates in the list, the first match is
        // the one acted on.
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        list->setCurrentItem(found.first());
        emit list->itemDoubleClicked(found.first(), 0);
        (void)dialog;
    }
    // A drop on the list of names to add, as the window system delivers it.
    static bool drop(QTreeWidget *list, const QString *text)
    {
        // Both events keep only a pointer to this data, so it has to outlive them. sendEvent
        // delivers at once, which makes a local variable enough.
        QMimeData data;
        // A null text stands for a payload without text, which the list is expected to refuse.
        if (text)
            data.setText(*text);
        else
            data.setData(QStringLiteral("application/octet-stream"), "xyz");
        // Item views receive drag and drop through their viewport, so the events go there and not
        // to the tree widget itself.
        QWidget *viewport = list->viewport();
        const QPoint at(10, 10);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        // The drop is sent even when the enter event was refused, which a real drag would not do.
        // That way the list's rows also show that a refused payload adds nothing. The return value
        // speaks for the enter event alone.
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &dropped);
        return enter.isAccepted();
    }
};

TEST_F(winDuplicateRightTest, ListsEveryColumnTableByTableAndOKReturnsTheChosenNamesInOrder)
{
    auto wrapper = loaded();
    QStringList columns, chosen;
    // Both start as the opposite of what is expected, so the checks fail if the steps never run.
    bool textAccepted = false, otherAccepted = true;
    winDuplicateRight dialog;
    WhileOpen(&dialog, [&] {
        columns = rows(dialog.lbFields());
        // The same column is picked twice because repeats must be kept. The list grows to
        // entries.duration, customer_totals.total, entries.duration, then dropped.text; taking out
        // the second leaves three names, two of them equal.
        pick(dialog, dialog.lbFields(), "entries.duration");
        pick(dialog, dialog.lbFields(), "customer_totals.total");
        pick(dialog, dialog.lbFields(), "entries.duration");
        const QString dropped = QStringLiteral("dropped.text");
        textAccepted = drop(dialog.lbDupes(), &dropped);
        otherAccepted = drop(dialog.lbDupes(), nullptr);
        pick(dialog, dialog.lbDupes(), "customer_totals.total");  // a double-click removes it
        chosen = rows(dialog.lbDupes());
        Screenshot(&dialog, QStringLiteral("winDuplicateRight"));
        dialog.ccOKCancel1()->pbRight()->click();
    });
    const QStringList result = dialog.Setup(wrapper);
    // Rebuilt from the wrapper in its own order, each name being the table's, a dot and the
    // field's. Equality with the dialog's list therefore checks the grouping by table and the
    // order within each table.
    QStringList expected;
    for (const auto &table : wrapper->ListTablesAndViews())
        for (const auto &field : table->ListFields())
            expected << table->Name + "." + field->FieldName;
    EXPECT_EQ(columns, expected);
    EXPECT_TRUE(columns.contains("customer_totals.total"));
    EXPECT_TRUE(columns.contains("customers.name"));
    // The comparison above would also hold if both lists lacked the same columns, so the total of
    // 16 is fixed here separately.
    EXPECT_EQ(columns.size(), 2 + 4 + 2 + 5 + 3);
    EXPECT_TRUE(textAccepted);
    EXPECT_FALSE(otherAccepted);
    EXPECT_EQ(chosen, (QStringList{"entries.duration", "entries.duration", "dropped.text"}));
    // Setup must return what the list showed just before OK was clicked, with the dropped name in
    // it although no table has such a column.
    EXPECT_EQ(result, chosen);
    EXPECT_EQ(dialog.windowTitle(), "Create Multiple Fields on Right");
    EXPECT_EQ(dialog.lbFields()->headerItem()->text(0), "Report Fields");
    EXPECT_EQ(dialog.lbDupes()->headerItem()->text(0), "Fields to add");
}

TEST_F(winDuplicateRightTest, CancelTheCloseBoxAndAnEmptyListGiveNoNames)
{
    enum How { CancelButton, CloseBox, EmptyOK, NoConnection };
    // Each case has a dialog of its own, so no name is carried over from the case before.
    for (const How how : {CancelButton, CloseBox, EmptyOK, NoConnection}) {
        SCOPED_TRACE(int(how));
        winDuplicateRight dialog;
        // A row count cannot be negative, so -1 fails both checks below if the steps never run.
        int columns = -1;
        WhileOpen(&dialog, [&] {
            columns = dialog.lbFields()->topLevelItemCount();
            // All cases but the empty one hold a name when they close. An empty result after
            // Cancel or the close box thus means the name was thrown away, not that there was
            // none.
            if (how != EmptyOK) {
                const QString text = QStringLiteral("some.name");
                drop(dialog.lbDupes(), &text);
            }
            if (how == CancelButton)
                dialog.ccOKCancel1()->pbLeft()->click();
            else if (how == CloseBox)
                dialog.close();
            else
                dialog.ccOKCancel1()->pbRight()->click();
        });
        // A null wrapper must still open the dialog: it lists no columns, yet a dropped name comes
        // back through OK.
        const QStringList result = dialog.Setup(how == NoConnection ? nullptr : loaded());
        if (how == NoConnection) {
            EXPECT_EQ(columns, 0);
            EXPECT_EQ(result, QStringList{"some.name"});
        } else {
            EXPECT_GT(columns, 0);
            EXPECT_TRUE(result.isEmpty());
        }
    }
}

// Without the mouse: Space or Insert on a column adds it as the double-click
// does, Delete or Backspace on a chosen name removes it, and Return in a list
// is still the dialog's OK.
TEST_F(winDuplicateRightTest, TheKeyboardAddsAndRemovesNamesAsTheDoubleClicksDo)
{
    // The keypad modifier must not stop Insert from adding, while Ctrl and Alt must. Delete
    // belongs to the other list and does nothing on this one.
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool adds;
    } keys[] = {
        { "Space", Qt::Key_Space, Qt::NoModifier, true },
        { "Insert", Qt::Key_Insert, Qt::NoModifier, true },
        { "Insert of the keypad", Qt::Key_Insert, Qt::KeypadModifier, true },
        { "Ctrl+Space", Qt::Key_Space, Qt::ControlModifier, false },
        { "Alt+Insert", Qt::Key_Insert, Qt::AltModifier, false },
        { "Delete", Qt::Key_Delete, Qt::NoModifier, false },
    };
    auto wrapper = loaded();
    QStringList afterKeys, afterRemoving;
    winDuplicateRight dialog;
    WhileOpen(&dialog, [&] {
        QTreeWidget *fields = dialog.lbFields();
        for (const auto &key : keys) {
            // Counted afresh for each key, so one wrong key does not spoil the checks of those
            // after it.
            const int before = dialog.lbDupes()->topLevelItemCount();
            // The row the keyboard is on, not yet selected, as Tab leaves it.
            fields->clearSelection();
            // NoUpdate moves the current row without selecting it. A handler that went by the
            // selection would find nothing to add here.
            fields->setCurrentItem(fields->findItems("entries.duration", Qt::MatchExactly).first(), 0,
                QItemSelectionModel::NoUpdate);
            QTest::keyClick(fields, key.key, key.modifiers);
            EXPECT_EQ(dialog.lbDupes()->topLevelItemCount(), before + (key.adds ? 1 : 0)) << key.name;
        }
        afterKeys = rows(dialog.lbDupes());
        QTreeWidget *dupes = dialog.lbDupes();
        // Down moves on from entries.duration, so Space adds a different, fourth name. Delete and
        // Backspace then each take the top row: four names become three, then two, leaving one
        // entries.duration and the name from the row below.
        QTest::keyClick(fields, Qt::Key_Down);
        QTest::keyClick(fields, Qt::Key_Space);
        // Delete has to work on a current row that is not selected, whereas the Backspace below
        // meets one that is both current and selected.
        dupes->setCurrentItem(dupes->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
        QTest::keyClick(dupes, Qt::Key_Delete);
        dupes->setCurrentItem(dupes->topLevelItem(0));
        QTest::keyClick(dupes, Qt::Key_Backspace);
        QTest::keyClick(dupes, Qt::Key_Space); // adds nothing here
        afterRemoving = rows(dupes);
        QTest::keyClick(dupes, Qt::Key_Return);
    });
    const QStringList result = dialog.Setup(wrapper);
    EXPECT_EQ(afterKeys, (QStringList { "entries.duration", "entries.duration", "entries.duration" }));
    // Asserted, not just expected, because first() and last() must not be called on an empty list.
    ASSERT_EQ(afterRemoving.size(), 2);
    EXPECT_EQ(afterRemoving.first(), "entries.duration");
    EXPECT_NE(afterRemoving.last(), "entries.duration") << "the row below, added by Space";
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(result, afterRemoving);
}

}  // namespace
