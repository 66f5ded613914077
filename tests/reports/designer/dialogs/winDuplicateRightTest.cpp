// The duplicate-right field picker on the X server over a real report
// database: the column list, choosing by double-click and by dropped text,
// removing, and what OK, Cancel and the close box return.

#include "reports/designer/DesignerWindows.h"
#include "reports/data/ReportDataFixture.h"

#include "reports/params/ccOKCancel.h"
#include "reports/designer/dialogs/winDuplicateRight.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>

namespace {

using namespace DesignerWindows;

class winDuplicateRightTest : public ReportDataFixture {
protected:
    static QStringList rows(const QTreeWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0);
        return out;
    }
    static void pick(winDuplicateRight &dialog, QTreeWidget *list, const QString &text)
    {
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        list->setCurrentItem(found.first());
        emit list->itemDoubleClicked(found.first(), 0);
        (void)dialog;
    }
    // A drop on the list of names to add, as the window system delivers it.
    static bool drop(QTreeWidget *list, const QString *text)
    {
        QMimeData data;
        if (text)
            data.setText(*text);
        else
            data.setData(QStringLiteral("application/octet-stream"), "xyz");
        QWidget *viewport = list->viewport();
        const QPoint at(10, 10);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &dropped);
        return enter.isAccepted();
    }
};

TEST_F(winDuplicateRightTest, ListsEveryColumnTableByTableAndOKReturnsTheChosenNamesInOrder)
{
    auto wrapper = loaded();
    QStringList columns, chosen;
    bool textAccepted = false, otherAccepted = true;
    winDuplicateRight dialog;
    WhileOpen(&dialog, [&] {
        columns = rows(dialog.lbFields());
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
    QStringList expected;
    for (const auto &table : wrapper->ListTablesAndViews())
        for (const auto &field : table->ListFields())
            expected << table->Name + "." + field->FieldName;
    EXPECT_EQ(columns, expected);
    EXPECT_TRUE(columns.contains("customer_totals.total"));
    EXPECT_TRUE(columns.contains("customers.name"));
    EXPECT_EQ(columns.size(), 2 + 4 + 2 + 5 + 3);
    EXPECT_TRUE(textAccepted);
    EXPECT_FALSE(otherAccepted);
    EXPECT_EQ(chosen, (QStringList{"entries.duration", "entries.duration", "dropped.text"}));
    EXPECT_EQ(result, chosen);
    EXPECT_EQ(dialog.windowTitle(), "Create Multiple Fields on Right");
    EXPECT_EQ(dialog.lbFields()->headerItem()->text(0), "Report Fields");
    EXPECT_EQ(dialog.lbDupes()->headerItem()->text(0), "Fields to add");
}

TEST_F(winDuplicateRightTest, CancelTheCloseBoxAndAnEmptyListGiveNoNames)
{
    enum How { CancelButton, CloseBox, EmptyOK, NoConnection };
    for (const How how : {CancelButton, CloseBox, EmptyOK, NoConnection}) {
        SCOPED_TRACE(int(how));
        winDuplicateRight dialog;
        int columns = -1;
        WhileOpen(&dialog, [&] {
            columns = dialog.lbFields()->topLevelItemCount();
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

}  // namespace
