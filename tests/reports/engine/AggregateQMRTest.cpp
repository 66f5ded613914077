#include "platform/DateFormatLocale.h"
#include "platform/RuntimeException.h"
#include "platform/ScopeGuard.h"
#include "reports/engine/AggregateQMR.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

AggregateQMR folded(qint64 kind, const QList<Variant> &values)
{
    AggregateQMR a;
    a.AggregateType = kind;
    for (const Variant &v : values)
        a.Fold(v);
    return a;
}

}  // namespace

// The values 2, 4, nil, 9 folded in that order, format empty.
TEST(AggregateQMRTest, WorkedExample)
{
    const QList<Variant> values{2, 4, Variant(), 9};
    const struct {
        qint64 kind;
        QList<double> running;
        QString text;
    } cases[] = {
        {AggregateQMR::kSum, {2, 6, 6, 15}, QStringLiteral("15")},
        {AggregateQMR::kCount, {2, 2, 2, 2}, QStringLiteral("4")},
        {AggregateQMR::kAverage, {2, 6, 6, 15}, QStringLiteral("3.75")},
        {AggregateQMR::kMinimum, {2, 2, 0, 0}, QStringLiteral("0")},
        {AggregateQMR::kMaximum, {2, 4, 4, 9}, QStringLiteral("9")},
    };
    for (const auto &c : cases) {
        AggregateQMR a;
        a.AggregateType = c.kind;
        EXPECT_TRUE(a.Value.IsNil());
        for (int i = 0; i < values.size(); ++i) {
            a.Fold(values[i]);
            EXPECT_EQ(a.Value.DoubleValue(), c.running[i]) << a.GetAggregateType().toStdString() << " step " << i;
            EXPECT_EQ(a.Value.GetType(), Variant::Type::Double);
        }
        EXPECT_EQ(a.Count, 4);
        EXPECT_EQ(a.GetReportValue(QString()), c.text) << a.GetAggregateType().toStdString();
        EXPECT_EQ(a.vLastValue.GetType(), Variant::Type::Int32);
        EXPECT_EQ(a.vLastValue.IntegerValue(), 9);
    }
    // Without the nil: count 3, average 5, minimum 2.
    EXPECT_EQ(folded(AggregateQMR::kCount, {2, 4, 9}).GetReportValue(QString()), QStringLiteral("3"));
    EXPECT_EQ(folded(AggregateQMR::kAverage, {2, 4, 9}).GetReportValue(QString()), QStringLiteral("5"));
    EXPECT_EQ(folded(AggregateQMR::kMinimum, {2, 4, 9}).GetReportValue(QString()), QStringLiteral("2"));
}

TEST(AggregateQMRTest, EdgeCases)
{
    // Nothing folded: 0 for count, sum, minimum, maximum; the average is 0/0.
    for (qint64 kind : {AggregateQMR::kSum, AggregateQMR::kCount, AggregateQMR::kMinimum, AggregateQMR::kMaximum})
        EXPECT_EQ(folded(kind, {}).GetReportValue(QString()), QStringLiteral("0")) << kind;
    EXPECT_EQ(folded(AggregateQMR::kAverage, {}).GetReportValue(QString()), QStringLiteral("NAN"));
    // The first value seeds minimum and maximum.
    EXPECT_EQ(folded(AggregateQMR::kMinimum, {5, 7}).GetReportValue(QString()), QStringLiteral("5"));
    EXPECT_EQ(folded(AggregateQMR::kMinimum, {-3, 2}).GetReportValue(QString()), QStringLiteral("-3"));
    EXPECT_EQ(folded(AggregateQMR::kMaximum, {-3, 2}).GetReportValue(QString()), QStringLiteral("2"));
    // 1, nil, nil: count 3, sum 1, average a third.
    EXPECT_EQ(folded(AggregateQMR::kCount, {1, Variant(), Variant()}).GetReportValue(QString()), QStringLiteral("3"));
    EXPECT_EQ(folded(AggregateQMR::kSum, {1, Variant(), Variant()}).GetReportValue(QString()), QStringLiteral("1"));
    EXPECT_EQ(folded(AggregateQMR::kAverage, {1, Variant(), Variant()}).GetReportValue(QStringLiteral("0.0000")),
              QStringLiteral("0.3333"));
    // A count with a pattern is formatted as the Double of its count.
    EXPECT_EQ(folded(AggregateQMR::kCount, {1, 2}).GetReportValue(QStringLiteral("0.00")), QStringLiteral("2.00"));
    // A pattern of spaces is a pattern.
    EXPECT_EQ(folded(AggregateQMR::kSum, {1.5}).GetReportValue(QStringLiteral(" ")), QStringLiteral(" "));  // not "1.5"
    // Reading twice changes nothing.
    AggregateQMR a = folded(AggregateQMR::kAverage, {1, 2});
    EXPECT_EQ(a.GetReportValue(QString()), QStringLiteral("1.5"));
    EXPECT_EQ(a.GetReportValue(QString()), QStringLiteral("1.5"));
    EXPECT_EQ(a.Count, 2);
    // A kind outside 0 to 4 has no text and no result.
    AggregateQMR odd = folded(7, {1});
    EXPECT_EQ(odd.GetAggregateType(), QString());
    EXPECT_EQ(odd.GetReportValue(QString()), QString());
    EXPECT_EQ(odd.GetReportValue(QStringLiteral("0")), QString());
}

TEST(AggregateQMRTest, FailedConversionKeepsTheRunningValue)
{
    AggregateQMR a = folded(AggregateQMR::kSum, {3});
    auto object = std::make_shared<AggregateListObject>();
    EXPECT_THROW(a.Fold(Variant(object)), TypeMismatchException);
    EXPECT_EQ(a.Count, 1);
    EXPECT_EQ(a.Value.DoubleValue(), 3);
    EXPECT_TRUE(a.vLastValue.IsObject());
}

TEST(AggregateQMRTest, KindTexts)
{
    const struct {
        const char *text;
        qint64 kind;
        const char *name;
    } cases[] = {{"Sum", AggregateQMR::kSum, "sum"},       {"avg", AggregateQMR::kAverage, "avg"},
                 {"MIN", AggregateQMR::kMinimum, "min"},   {"Max", AggregateQMR::kMaximum, "max"},
                 {"count", AggregateQMR::kCount, "count"}, {"Total", AggregateQMR::kSum, "sum"},
                 {"", AggregateQMR::kSum, "sum"}};
    for (const auto &c : cases) {
        AggregateQMR a;
        a.AggregateType = AggregateQMR::TypeFromText(QString::fromLatin1(c.text));
        EXPECT_EQ(a.AggregateType, c.kind) << c.text;
        EXPECT_EQ(a.GetAggregateType(), QString::fromLatin1(c.name)) << c.text;
    }
}

// A pattern prints the current locale's separators, like every other number
// pattern of a report.
TEST(AggregateQMRTest, PatternTakesTheLocaleSeparators)
{
    ScopeGuard reset([] { DateFormatLocale::SetCurrentLocale(QString()); });
    DateFormatLocale::SetCurrentLocale(QStringLiteral("de_DE"));
    EXPECT_EQ(folded(AggregateQMR::kSum, {1000, 234.5}).GetReportValue(QStringLiteral("#,##0.00")),
              QStringLiteral("1.234,50"));
    EXPECT_EQ(folded(AggregateQMR::kSum, {1000, 234.5}).GetReportValue(QString()), QStringLiteral("1234.5"));
    DateFormatLocale::SetCurrentLocale(QStringLiteral("en_US"));
    EXPECT_EQ(folded(AggregateQMR::kSum, {1000, 234.5}).GetReportValue(QStringLiteral("#,##0.00")),
              QStringLiteral("1,234.50"));
}

// Durations are hours with up to four decimals; their sum and average come
// out as the decimals they add up to, not with the binary rounding of each
// term (0.1 + 0.2 is 0.30000000000000004 in a double). Whole results and the
// values that minimum and maximum pick stay as they are.
TEST(AggregateQMRTest, TotalsOfHourFractionsShowTheirDecimals)
{
    const struct {
        qint64 kind;
        QList<Variant> values;
        const char *text;
    } cases[] = {
        {AggregateQMR::kSum, {0.1, 0.2}, "0.3"},
        {AggregateQMR::kSum, {1.25, 0.1, 0.35}, "1.7"},
        {AggregateQMR::kSum, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, "1"},
        {AggregateQMR::kSum, {0.7, 0.1}, "0.8"},
        {AggregateQMR::kSum, {-0.1, -0.2}, "-0.3"},
        {AggregateQMR::kSum, {0.3333, 0.3333, 0.3333}, "0.9999"},
        {AggregateQMR::kSum, {1e-7, 2e-7}, "3e-07"},
        {AggregateQMR::kAverage, {0.1, 0.2}, "0.15"},
        {AggregateQMR::kAverage, {1, 1, 0}, "0.666666666666667"},
        {AggregateQMR::kSum, {9007199254740992.0, 0}, "9007199254740992"},
        {AggregateQMR::kMaximum, {0.30000000000000004, 0.1}, "0.30000000000000004"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(folded(c.kind, c.values).GetReportValue(QString()), QString::fromLatin1(c.text))
            << folded(c.kind, c.values).GetAggregateType().toStdString() << " of " << c.values.size() << " values";
}
