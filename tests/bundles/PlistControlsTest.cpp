// Control state kept in a property-list node and given back to real widgets.

#include "PlistTestHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace PlistTest;

namespace {

// Gives each test an empty tree. Opening a path that does not exist sets the error flag, so the
// constructor clears it and a later error belongs to the step under test.
struct Doc {
    Doc() : doc(TestEnvironment::NewFolder() + QStringLiteral("/c.plist")) { doc.error = false; }
    plistDict &root() { return *doc.root; }
    plist doc;
};

// The boxes share one object name, so a saved box and a fresh one meet under the same key. The
// caller owns the box, and the box owns its items.
std::unique_ptr<QTableWidget> ListBox(const QList<QStringList> &rows, int columns)
{
    auto box = std::make_unique<QTableWidget>(0, columns);
    box->setObjectName(QStringLiteral("lbJobs"));
    for (const QStringList &cells : rows) {
        const int row = box->rowCount();
        box->insertRow(row);
        // Cells beyond the last column are dropped, and a row with too few cells leaves null
        // items, which Rows reads as empty text.
        for (int c = 0; c < cells.size() && c < columns; ++c)
            box->setItem(row, c, new QTableWidgetItem(cells.at(c)));
    }
    return box;
}

QList<QStringList> Rows(const QTableWidget &box)
{
    QList<QStringList> rows;
    for (int r = 0; r < box.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < box.columnCount(); ++c)
            cells << (box.item(r, c) ? box.item(r, c)->text() : QString());
        rows << cells;
    }
    return rows;
}

}  // namespace

TEST(PlistControls, SimpleControlsAreStoredUnderTheirNameAndGivenBack)
{
    Doc d;
    QCheckBox check;
    check.setObjectName(QStringLiteral("chkAutoClose"));
    QRadioButton radio;
    radio.setObjectName(QStringLiteral("rbWeekly"));
    QLineEdit edit;
    edit.setObjectName(QStringLiteral("efUser"));
    QLabel label;
    label.setObjectName(QStringLiteral("stStatus"));

    // Nothing stored yet: the controls' present state becomes the stored one.
    check.setChecked(true);
    edit.setText(QStringLiteral("anna"));
    // The keys are missing, so each getter stores what its control shows and leaves the control
    // alone.
    d.root().GetCheckbox(&check);
    d.root().GetEditField(&edit);
    EXPECT_TRUE(check.isChecked());
    EXPECT_EQ(edit.text(), QStringLiteral("anna"));

    check.setChecked(false);
    radio.setChecked(true);
    edit.setText(QStringLiteral("bob"));
    label.setText(QStringLiteral("Ready"));
    d.root().SetCheckbox(&check);
    d.root().SetRadio(&radio);
    d.root().SetEditField(&edit);
    d.root().SetStaticText(&label);
    // The first two keys were created by the getters above and keep their places when overwritten;
    // the radio button and the label are new and follow behind them in call order.
    EXPECT_EQ(Render(d.root()), QStringLiteral("chkAutoClose:boolean=false;efUser:string=bob;rbWeekly:boolean=true;"
                                               "stStatus:string=Ready;"));

    // Each control is moved off its stored value, so a getter that does nothing would be noticed.
    check.setChecked(true);
    radio.setChecked(false);
    edit.clear();
    label.clear();
    d.root().GetCheckbox(&check);
    d.root().GetRadio(&radio);
    d.root().GetEditField(&edit);
    d.root().GetStaticText(&label);
    EXPECT_FALSE(check.isChecked());
    EXPECT_TRUE(radio.isChecked());
    EXPECT_EQ(edit.text(), QStringLiteral("bob"));
    EXPECT_EQ(label.text(), QStringLiteral("Ready"));

    // A stored value of the wrong type gives the getter's fallback.
    QCheckBox wrong;
    // efUser holds the string bob, which is no boolean. The box starts checked so that the
    // unchecked fallback shows as a change.
    wrong.setObjectName(QStringLiteral("efUser"));
    wrong.setChecked(true);
    d.root().GetCheckbox(&wrong);
    EXPECT_FALSE(wrong.isChecked());
    EXPECT_EQ(d.doc.errorMessage, QStringLiteral("Type Mismatch: efUser is a string"));
}

TEST(PlistControls, ListBoxRowsAreSavedAndRestoredWithTheSelection)
{
    const QList<QStringList> one{{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("c")}};
    const QList<QStringList> two{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}};
    // B and b differ only in case. Row 2 is saved as the default b, and restoring has to end on
    // row 2 again, not on row 1.
    const QList<QStringList> dup{{QStringLiteral("x")}, {QStringLiteral("B")}, {QStringLiteral("b")}};
    // A row of a one-column box is stored as a plain string, a row of a wider box as an array of
    // its cells. restoreColumns may differ from columns: three stored cells lose the third in a
    // two-column box, and a plain string fills the first column and leaves the second empty.
    // selectedAfter is -1 where no row becomes current.
    const struct {
        const char *label;
        QList<QStringList> rows;
        int columns;
        int selected;
        bool select;
        int restoreColumns;
        const char *stored;
        QList<QStringList> restored;
        int selectedAfter;
    } cases[] = {
        {"oneColumn", one, 1, 1, true, 1, "default:string=b;elements:array[0:string=a;1:string=b;2:string=c;];", one, 1},
        {"noSelect", one, 1, 1, false, 1, "default:string=b;elements:array[0:string=a;1:string=b;2:string=c;];", one, -1},
        {"lastMatchWins", dup, 1, 2, true, 1, "default:string=b;elements:array[0:string=x;1:string=B;2:string=b;];",
         dup, 2},
        {"twoColumns", two, 2, 1, true, 2,
         "default:string=b;elements:array[0:array[0:string=a;1:string=1;];1:array[0:string=b;1:string=2;];];", two, 1},
        {"threeCellsIntoTwoColumns",
         {{QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("x")}}, 3, 0, true, 2,
         "default:string=a;elements:array[0:array[0:string=a;1:string=1;2:string=x;];];",
         {{QStringLiteral("a"), QStringLiteral("1")}}, 0},
        {"singleStringsIntoTwoColumns", one, 1, 0, true, 2,
         "default:string=a;elements:array[0:string=a;1:string=b;2:string=c;];",
         {{QStringLiteral("a"), QString()}, {QStringLiteral("b"), QString()}, {QStringLiteral("c"), QString()}}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Doc d;
        auto saved = ListBox(c.rows, c.columns);
        saved->setCurrentCell(c.selected, 0);
        d.root().SetListbox(saved.get());
        // The second save has to replace the first. If it appended, the elements would run a, b,
        // c, a, b, c.
        d.root().SetListbox(saved.get());
        EXPECT_EQ(d.root().count(), 1);
        EXPECT_EQ(Render(*d.root().child(QStringLiteral("lbJobs.0"))), QString::fromLatin1(c.stored));

        auto restored = ListBox({}, c.restoreColumns);
        d.root().GetListbox(restored.get(), c.select);
        EXPECT_EQ(Rows(*restored), c.restored);
        EXPECT_EQ(restored->currentRow(), c.selectedAfter);
    }
}

TEST(PlistControls, RestoringAMissingListBoxStoresItsRowsWithoutAddingThemAgain)
{
    Doc d;
    auto box = ListBox({{QStringLiteral("a")}, {QStringLiteral("b")}}, 1);
    // The property sets the number at the end of the key, lbJobs.2 here; the boxes without it are
    // filed under lbJobs.0.
    box->setProperty("controlIndex", 2);
    // Nothing is stored yet, so the box's two rows go into the tree. Filling the box from that new
    // entry afterwards would show a, b, a, b. No cell was made current, so the default is empty.
    d.root().GetListbox(box.get(), true);
    EXPECT_EQ(Rows(*box), (QList<QStringList>{{QStringLiteral("a")}, {QStringLiteral("b")}}));
    EXPECT_EQ(Render(*d.root().child(QStringLiteral("lbJobs.2"))),
              QStringLiteral("default:string=;elements:array[0:string=a;1:string=b;];"));
}

TEST(PlistControls, PopupItemsAreSavedAndRestoredWithTheSelection)
{
    Doc d;
    QComboBox popup;
    popup.setObjectName(QStringLiteral("pmActivity"));
    popup.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    popup.setCurrentIndex(1);
    d.root().SetPopup(&popup);
    EXPECT_EQ(Render(*d.root().child(QStringLiteral("pmActivity.0"))),
              QStringLiteral("default:string=b;elements:array[0:string=a;1:string=b;2:string=c;];"));

    QComboBox selected;
    selected.setObjectName(QStringLiteral("pmActivity"));
    d.root().GetPopup(&selected, true);
    EXPECT_EQ(selected.count(), 3);
    EXPECT_EQ(selected.currentIndex(), 1);

    QComboBox kept;
    kept.setObjectName(QStringLiteral("pmActivity"));
    kept.addItem(QStringLiteral("first"));
    kept.setCurrentIndex(0);
    // Restored items go in beside the one already there: 1 + 3 = 4. Without selecting, the index
    // stays at 0 although the stored default is b.
    d.root().GetPopup(&kept, false);
    EXPECT_EQ(kept.count(), 4);
    EXPECT_EQ(kept.currentIndex(), 0);

    QComboBox missing;
    missing.setObjectName(QStringLiteral("pmOther"));
    missing.addItem(QStringLiteral("only"));
    // pmOther has no entry, so the popup's single item must not come back a second time.
    d.root().GetPopup(&missing, true);
    EXPECT_EQ(missing.count(), 1);

    d.root().AddArray(QStringLiteral("arr"));
    d.root().child(QStringLiteral("arr"))->AppendPopup(&popup);
    // Even inside an array the popup is found under its name and number, as it is in a dictionary.
    EXPECT_TRUE(d.root().child(QStringLiteral("arr"))->Exists(QStringLiteral("pmActivity.0")));
}
