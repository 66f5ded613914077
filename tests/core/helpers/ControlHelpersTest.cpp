/*
 * Checks the row searches in a combo box, one by visible text and one by the tag attached to a
 * row. Both give the first matching row, counted from zero, or -1 when nothing matches. The menus
 * hold near duplicates on purpose, so a wrong comparison rule shows up as a wrong row number.
 */
#include "core/helpers/ControlHelpers.h"

#include "platform/RuntimeException.h"

#include <QComboBox>

#include <gtest/gtest.h>

TEST(ControlHelpers, ListFindFindsTheFirstRowWhateverItsCase)
{
    QComboBox menu;
    menu.addItems({QStringLiteral("2024"), QStringLiteral("Work"), QStringLiteral("WORK"), QStringLiteral("Stra\u00dfe")});
    // Case is ignored with either value of exact, so WORK gives row 1 and not row 2. Part of a
    // text, a trailing blank, or SS for the sharp s does not match.
    const struct {
        QString text;
        bool exact;
        qint64 row;
    } cases[] = {
        {QStringLiteral("2024"), true, 0},  {QStringLiteral("work"), true, 1},  {QStringLiteral("wORk"), false, 1},
        {QStringLiteral("WORK"), true, 1},  {QStringLiteral("Wor"), true, -1},  {QStringLiteral("Work "), false, -1},
        {QString(), true, -1},              {QStringLiteral("STRASSE"), true, -1},
        {QStringLiteral("stra\u00dfe"), false, 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ControlHelpers::ListFind(&menu, c.text, c.exact), c.row) << c.text.toStdString() << c.exact;

    QComboBox empty;
    EXPECT_EQ(ControlHelpers::ListFind(&empty, QStringLiteral("x"), true), -1);
    EXPECT_THROW(ControlHelpers::ListFind(nullptr, QStringLiteral("x"), true), NilObjectException);
}

TEST(ControlHelpers, ListFindTagComparesValuesOrLowerCasedTexts)
{
    QComboBox menu;
    menu.addItem(QStringLiteral("none"));                             // no tag: nil
    menu.addItem(QStringLiteral("seven"), 7);                         // int
    menu.addItem(QStringLiteral("text"), QStringLiteral("Alpha"));    // text
    menu.addItem(QStringLiteral("wide"), qint64(5000000000LL));       // 64-bit
    menu.addItem(QStringLiteral("half"), 2.5);                        // double
    // A tag may also be a Variant wrapped in a QVariant, and it has to compare like a plain text.
    menu.addItem(QStringLiteral("ours"), QVariant::fromValue(Variant(QStringLiteral("Beta"))));
    menu.addItem(QStringLiteral("seven text"), QStringLiteral("7"));

    // With exact set, numbers match across types but not against text: "7" skips the integer in
    // row 1 and finds row 6. Without it both sides are compared as lower-cased text, so "7" stops
    // at row 1. An empty Variant matches the row without a tag.
    const struct {
        Variant value;
        bool exact;
        qint64 row;
    } cases[] = {
        {Variant(7), true, 1},
        {Variant(qint64(7)), true, 1},
        {Variant(7.0), true, 1},
        {Variant(QStringLiteral("7")), true, 6},
        {Variant(QStringLiteral("7")), false, 1},
        {Variant(QStringLiteral("alpha")), true, 2},
        {Variant(QStringLiteral("ALPHA")), false, 2},
        {Variant(qint64(5000000000LL)), true, 3},
        {Variant(2.5), true, 4},
        {Variant(QStringLiteral("2.5")), false, 4},
        {Variant(QStringLiteral("beta")), true, 5},
        {Variant(), true, 0},
        {Variant(8), true, -1},
        {Variant(8), false, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ControlHelpers::ListFindTag(&menu, c.value, c.exact), c.row)
            << c.value.StringValue().toStdString() << " exact " << c.exact;

    QComboBox empty;
    EXPECT_EQ(ControlHelpers::ListFindTag(&empty, Variant(1), true), -1);
}
