/*
 * Builds a small menu tree and reads it back, checking that appended rows keep their order, tag
 * and name, that a "-" caption makes a separator, and that a bad index throws.
 */
#include "platform/MenuItem.h"
#include "platform/RuntimeException.h"

#include <gtest/gtest.h>

namespace {

TEST(MenuItemTest, RowsKeepTheirOrderTagsAndNames)
{
    auto top = MenuItem::New(QStringLiteral("Fields"));
    auto shared = std::make_shared<MenuItem>();
    top->Append(MenuItem::New(QStringLiteral("-")));
    auto row = MenuItem::New(QStringLiteral("name"), Variant(shared));
    row->Name = QStringLiteral("t.name");
    top->Append(row);
    top->Append(MenuItem::New(QStringLiteral("x"), Variant(QStringLiteral("Integer"))));
    ASSERT_EQ(top->Count(), 3);
    EXPECT_TRUE(top->Child(0)->IsSeparator());
    EXPECT_FALSE(top->Child(1)->IsSeparator());
    // Compares addresses, so the tag must hand back the very object stored, not an equal copy.
    EXPECT_EQ(top->Child(1)->Tag.ObjectAs<MenuItem>().get(), shared.get());
    EXPECT_EQ(top->Child(1)->Name, QStringLiteral("t.name"));
    EXPECT_EQ(top->Child(2)->Tag.StringValue(), QStringLiteral("Integer"));
    EXPECT_TRUE(top->Child(2)->Name.isEmpty());
    // Three rows have indexes 0 to 2.
    EXPECT_THROW(top->Child(3), OutOfBoundsException);
    EXPECT_THROW(top->Child(-1), OutOfBoundsException);
}

}  // namespace
