/*
 * Looks up a combo box row by its whole text, ignoring case, and expects -1 for an empty box, a
 * mere prefix or a null box.
 */
#include "reports/designer/controls/IndexOf.h"

#include <QComboBox>
#include <gtest/gtest.h>

namespace {

TEST(IndexOfTest, FirstRowOfTheTextIgnoringCase)
{
    QComboBox popup;
    EXPECT_EQ(DID_UdadezodEro::IndexOf(&popup, QStringLiteral("x")), -1);
    popup.addItems({QStringLiteral("Time DB"), QStringLiteral("Sales"), QStringLiteral("sales")});
    // Rows 1 and 2 both match; the lower one wins.
    EXPECT_EQ(DID_UdadezodEro::IndexOf(&popup, QStringLiteral("SALES")), 1);
    EXPECT_EQ(DID_UdadezodEro::IndexOf(&popup, QStringLiteral("time db")), 0);
    EXPECT_EQ(DID_UdadezodEro::IndexOf(&popup, QStringLiteral("Sale")), -1);
    EXPECT_EQ(DID_UdadezodEro::IndexOf(nullptr, QStringLiteral("Sales")), -1);
}

}  // namespace
