/*
 * Holds NumberPattern, which takes its pattern once and is then used for many numbers, against
 * Format, which is given the pattern at each call. Format is the reference throughout: results
 * must match it character by character, both directly and inside JSON text written with a double
 * pattern. One table of awkward and random values feeds both comparisons.
 */
#include "platform/JSONItem.h"
#include "platform/NumberPattern.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace {

// Values where rounding, carries, exponents and signs go wrong first.
std::vector<double> valueTable()
{
    std::vector<double> v = {0.0,
                             -0.0,
                             1,
                             -1,
                             0.5,
                             -0.5,
                             0.05,
                             0.95,
                             9.5,
                             99.95,
                             999.9999999999999,
                             0.9999999999999999,
                             1.005,
                             2.675,
                             -2.5,
                             0.125,
                             100,
                             1e-7,
                             -1e-7,
                             1e-16,
                             5e-17,
                             4.9e-17,
                             -5e-17,
                             1e-300,
                             123456789012345678.0,
                             1e20,
                             -1e22,
                             1.7976931348623157e308,
                             -1.7976931348623157e308,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::min(),
                             12345678.75,
                             0.1 + 0.2,
                             std::nan(""),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    // The fixed seed makes the generator give the same sequence on each run, so a mismatch can be
    // reproduced.
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> exponent(-20, 20);
    for (int i = 0; i < 1000; ++i) {
        // Decimal-looking numbers of every size, exact halves, and raw bit patterns.
        const double scaled = (unit(random) - 0.5) * std::pow(10.0, exponent(random));
        // The line after this rounds to four decimals and adds half a unit of the fourth, giving a
        // decimal tie as near as a double can hold it: 1.23456 becomes 1.2346 and then 1.23465.
        v.push_back(scaled);
        v.push_back(std::round(scaled * 1e4) / 1e4 + 0.00005);
        // Reinterprets 64 random bits as a double, which reaches exponents far outside the scaled
        // range. Infinities and NaNs are skipped because the table already has them.
        double raw = std::bit_cast<double>(random());
        if (std::isfinite(raw))
            v.push_back(raw);
    }
    return v;
}

}  // namespace

TEST(NumberPatternTest, GivesExactlyWhatFormatGivesForEveryPatternAndValue)
{
    const char *patterns[] = {
        // Plain digit patterns (the fast path), the report files' one first.
        "-0.0##############", "0.0##############", "0.00", "#.##", "-#", "#", "00", "0", "#0.0000000000", "##.0",
        "000.###", ".##", "#.", "0.0000000000000000000000000000000000000000",
        // Everything else goes through Format itself.
        "#,##0.00", "0%", "+0.0", "0.0;(0.0);zero", "$#0.00", "#0 (approx.)", "0.0.0", "-", "", "abc",
        "0.00-"};
    const std::vector<double> values = valueTable();
    for (const char *p : patterns) {
        const QString pattern = QString::fromLatin1(p);
        // Built once per pattern and used for all values, so anything one call left behind would
        // disturb the next result.
        const NumberPattern compiled(pattern);
        // Counts all mismatches but reports only the first five of a pattern, which keeps the
        // output readable when a whole pattern goes wrong. The check after the loop gives the
        // total.
        int mismatches = 0;
        for (double v : values) {
            const QString expected = Format(v, pattern);
            const QString got = compiled.Format(v);
            if (got != expected && ++mismatches <= 5)
                ADD_FAILURE() << "pattern " << p << " value " << NumberText(v).toStdString() << ": "
                              << got.toStdString() << " instead of " << expected.toStdString();
        }
        EXPECT_EQ(mismatches, 0) << p;
    }
}

TEST(NumberPatternTest, AppendsToWhatIsThere)
{
    // Starts with text already in place, to show that AppendTo adds to the string instead of
    // replacing it.
    QString out = QStringLiteral("[");
    const NumberPattern pattern(QStringLiteral("-0.0##"));
    pattern.AppendTo(out, 2.0049);
    out += QLatin1Char(',');
    pattern.AppendTo(out, -7);
    // 2.0049 rounds to the three decimals the pattern allows, and -7 keeps the one required
    // decimal. The leading minus of the pattern shows only for the negative number.
    EXPECT_EQ(out, QStringLiteral("[2.005,-7.0"));
}

TEST(NumberPatternTest, JSONWithAPatternWritesWhatFormatWrites)
{
    // The writer's text for a tree of every value equals the text put
    // together from Format and the writer's own rules.
    const std::vector<double> values = valueTable();
    const QString pattern = QStringLiteral("-0.0##############");
    JSONWriteOptions options;
    options.doublePattern = pattern;
    JSONItemRef list = JSONItem::NewArray();
    JSONItemRef object = JSONItem::NewObject();
    QString expectedList = QStringLiteral("[");
    QString expectedObject = QStringLiteral("{");
    for (size_t i = 0; i < values.size(); ++i) {
        list->Append(values[i]);
        // The name contains a slash and a quote to exercise escaping: the expected text below
        // escapes the quote and leaves the slash as it is.
        const QString name = QStringLiteral("k%1/\"").arg(i);
        object->SetValue(name, values[i]);
        // JSON has no NaN or infinity, so the writer is expected to put null there whatever the
        // pattern says.
        const QString text = std::isfinite(values[i]) ? Format(values[i], pattern) : QStringLiteral("null");
        expectedList += (i ? QStringLiteral(",") : QString()) + text;
        // Members are expected in the order they were set, so k2 comes before k10, unlike in a
        // sorted object.
        expectedObject += (i ? QStringLiteral(",") : QString()) + QStringLiteral("\"k%1/\\\"\":").arg(i) + text;
    }
    // Nesting the object in the list makes one ToString call cover array elements and object
    // members. The string after it shows that the pattern leaves text alone.
    list->Append(object);
    list->Append(QStringLiteral("tail"));
    expectedList += QLatin1Char(',') + expectedObject + QStringLiteral("},\"tail\"]");
    EXPECT_EQ(list->ToString(options), expectedList);
}
