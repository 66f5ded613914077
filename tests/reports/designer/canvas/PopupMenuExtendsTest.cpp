// Rows of pop-up menus and menu items that carry a hidden value: appending
// with a tag, and selecting the row that carries a value.

#include "platform/MenuItem.h"
#include "platform/RuntimeException.h"
#include "reports/params/modPopupMenuExtends.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

// Rows are appended in call order, and a row's position is the only link between its text and its
// tag, so each is read back by index.
TEST(PopupMenuExtendsTest, MenuItemRowsKeepTheirOrderAndTagsUnchanged)
{
    auto parent = MenuItem::New(QStringLiteral("Formats"));
    AddRowAndTag(parent, QStringLiteral("Short"), Variant(QStringLiteral("d/m/y")));
    // An empty text with a nil tag still takes up row 1; were it dropped, "Number" would move up
    // to that index.
    AddRowAndTag(parent, QString(), Variant());
    AddRowAndTag(parent, QStringLiteral("Number"), Variant(qint64(7)));
    ASSERT_EQ(parent->Count(), 3);
    EXPECT_EQ(parent->Child(0)->Text, QStringLiteral("Short"));
    EXPECT_EQ(parent->Child(0)->Tag.StringValue(), QStringLiteral("d/m/y"));
    EXPECT_TRUE(parent->Child(1)->Text.isEmpty());
    EXPECT_TRUE(parent->Child(1)->Tag.IsNil());
    EXPECT_EQ(parent->Child(2)->Tag, Variant(qint64(7)));
    // A null menu reference is refused with an exception and is not quietly ignored.
    EXPECT_THROW(AddRowAndTag(MenuItemRef(), QStringLiteral("x"), Variant(1)), NilObjectException);
}

TEST(PopupMenuExtendsTest, SetFromTagPicksTheFirstEqualTagOrClearsTheSelection)
{
    QComboBox menu;
    // With no rows there is nothing to match, so the index stays at -1.
    SetFromTag(&menu, Variant(1));
    EXPECT_EQ(menu.currentIndex(), -1);

    // Hours shown as "12", "1", "2" tagged 0, 1, 2; a repeated tag later.
    AddRowAndTag(&menu, QStringLiteral("12"), Variant(0));
    AddRowAndTag(&menu, QStringLiteral("1"), Variant(1));
    AddRowAndTag(&menu, QStringLiteral("2"), Variant(2));
    // Tag 1 now sits on rows 1 and 3; looking it up must give row 1.
    AddRowAndTag(&menu, QStringLiteral("again"), Variant(1));
    AddRowAndTag(&menu, QStringLiteral("Text"), Variant(QStringLiteral("Popup Menu")));
    struct Case {
        Variant tag;
        int row;
    };
    // "popup menu" finds the row tagged "Popup Menu", so text tags match whatever their case. Tag
    // 9 matches nothing and must clear row 4 left by the case before; tag 2 then selects again
    // from that cleared state.
    const Case cases[] = {{Variant(0), 0}, {Variant(1), 1}, {Variant(QStringLiteral("popup menu")), 4}, {Variant(9), -1},
                          {Variant(2), 2}};
    for (const Case &c : cases) {
        SetFromTag(&menu, c.tag);
        EXPECT_EQ(menu.currentIndex(), c.row) << c.tag.StringValue().toStdString();
    }
    EXPECT_THROW(SetFromTag(nullptr, Variant(1)), NilObjectException);
}

}  // namespace
