/*
 * Checks that ToParamsString writes a Dictionary as key="value" pairs with one blank between them,
 * in the order the keys were set, and that a nil dictionary raises instead of giving empty text.
 */
#include "core/helpers/ParseParams.h"

#include "platform/RuntimeException.h"

#include <gtest/gtest.h>

TEST(ParseParams, WritesQuotedPairsInKeyOrder)
{
    // The values are C++ literals, so BackslashBeforeQuote holds two characters, a backslash and a
    // quote. Each gets its own backslash, which makes four characters between the outer quotes.
    const struct {
        const char *name;
        QList<std::pair<Variant, Variant>> entries;
        QString expected;
    } cases[] = {
        {"Empty", {}, QString()},
        {"One", {{QStringLiteral("v"), QStringLiteral("1")}}, QStringLiteral("v=\"1\"")},
        {"Order", {{QStringLiteral("z"), QStringLiteral("a")}, {QStringLiteral("a"), qint64(12)}, {QStringLiteral("m"), 0.5}},
         QStringLiteral("z=\"a\" a=\"12\" m=\"0.5\"")},
        {"Quote", {{QStringLiteral("dt"), QStringLiteral("say \"hi\"")}}, QStringLiteral("dt=\"say \\\"hi\\\"\"")},
        {"Backslash", {{QStringLiteral("p"), QStringLiteral("a\\b")}}, QStringLiteral("p=\"a\\\\b\"")},
        {"BackslashBeforeQuote", {{QStringLiteral("p"), QStringLiteral("\\\"")}}, QStringLiteral("p=\"\\\\\\\"\"")},
        {"TrailingBlankInValue", {{QStringLiteral("a"), QStringLiteral("x ")}, {QStringLiteral("b"), QString()}},
         QStringLiteral("a=\"x \" b=\"\"")},
    };
    for (const auto &c : cases) {
        auto d = std::make_shared<Dictionary>();
        for (const auto &[k, v] : c.entries)
            d->SetValue(k, v);
        const QString text = ParseParams::ToParamsString(d);
        EXPECT_EQ(text, c.expected) << c.name;
        // No separator may follow the last pair. A blank that belongs to a value stays inside the
        // quotes.
        EXPECT_FALSE(text.endsWith(QLatin1Char(' '))) << c.name;
    }
}

TEST(ParseParams, NilDictionaryRaises)
{
    EXPECT_THROW(ParseParams::ToParamsString(nullptr), NilObjectException);
}
