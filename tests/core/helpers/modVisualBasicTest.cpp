/*
 * Exercises the modVisualBasic functions for number conversion, font lookup, text measuring and
 * waiting. TextHeight draws on a picture handed over beforehand through SetTempPic and kept
 * between calls, so the tests that measure install one first and clear it afterwards. Int and
 * DoesFontExist are checked with tables of accepted and refused input, Sleep with a queued timer.
 */
#include "core/helpers/modVisualBasic.h"

#include "platform/DialogRecorder.h"
#include "platform/RuntimeException.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>

TEST(modVisualBasic, IntTruncatesNumericTextsTowardZero)
{
    // A value outside the 32-bit range gives INT_MIN instead of an error, whether it arrives as
    // text, double or qint64. The text "-2147483648" is in range and gives the same number, so a
    // caller can't tell it from an overflow.
    const struct {
        Variant value;
        qint64 expected;
    } cases[] = {
        {QStringLiteral("12.9"), 12},
        {QStringLiteral("-3.7"), -3},
        {QStringLiteral("  42  "), 42},
        {QStringLiteral("0007"), 7},
        {QStringLiteral("1e3"), 1000},
        {QStringLiteral("2147483647"), 2147483647},
        {QStringLiteral("2147483648"), INT_MIN},
        {QStringLiteral("-2147483648"), INT_MIN},
        {QStringLiteral("-2147483649"), INT_MIN},
        {QStringLiteral("1e400"), INT_MIN},
        {3000000000.0, INT_MIN},
        {-7.99, -7},
        {qint64(123), 123},
        {qint64(5000000000LL), INT_MIN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(modVisualBasic::Int(c.value), c.expected) << c.value.StringValue().toStdString();
}

TEST(modVisualBasic, IntOfNonNumericTextRaisesTypeMismatch)
{
    // The whole text must be a number: "12pt" is refused, not read as 12. Empty text, blanks, an
    // empty Variant and a boolean raise as well and don't count as 0 or 1.
    for (const Variant &value : {Variant(QStringLiteral("abc")), Variant(QStringLiteral("12pt")), Variant(QString()),
                                 Variant(QStringLiteral("   ")), Variant(), Variant(true)}) {
        // A try block is used because the number and message of the exception are checked too, not
        // just its type.
        try {
            modVisualBasic::Int(value);
            ADD_FAILURE() << "no exception for " << value.StringValue().toStdString();
        } catch (const TypeMismatchException &e) {
            EXPECT_EQ(e.ErrorNumber(), 13);
            EXPECT_EQ(e.Message(), QStringLiteral("Type Mismatch"));
        }
    }
}

TEST(modVisualBasic, DoesFontExistComparesFamilyNamesExactly)
{
    const QStringList families = QFontDatabase::families();
    ASSERT_TRUE(families.contains(QStringLiteral("DejaVu Sans"))) << "fonts-dejavu-core is installed by the setup";
    EXPECT_TRUE(modVisualBasic::DoesFontExist(QStringLiteral("DejaVu Sans")));
    EXPECT_TRUE(modVisualBasic::DoesFontExist(QStringLiteral("Liberation Serif")));
    // Case and outer blanks count, so a name must match the family list character for character.
    for (const QString &name : {QStringLiteral("dejavu sans"), QStringLiteral(" DejaVu Sans"), QStringLiteral("DejaVu Sans "),
                                QStringLiteral("   "), QString(), QStringLiteral("No Such Font 123")})
        EXPECT_FALSE(modVisualBasic::DoesFontExist(name)) << name.toStdString();
}

// The picture outlives a single test, so TearDown replaces it with a null image and the next test
// starts without one.
class TextHeightTest : public ::testing::Test {
protected:
    void SetUp() override { modVisualBasic::SetTempPic(QImage(1024, 1024, QImage::Format_ARGB32)); }
    void TearDown() override { modVisualBasic::SetTempPic(QImage()); }
};

TEST_F(TextHeightTest, RefusedArgumentsAndBlankText)
{
    // Sizes 0 and 101 are both refused with -1, as is a blank font name. Blank text wins over a
    // bad font and size.
    const struct {
        QString text, font;
        qint64 size, expected;
    } cases[] = {
        {QStringLiteral("  \t\n"), QString(), 0, 0},      // blank text: 0 before the font is looked at
        {QStringLiteral("x"), QStringLiteral("DejaVu Sans"), 0, -1},
        {QStringLiteral("x"), QStringLiteral("DejaVu Sans"), 101, -1},
        {QStringLiteral("x"), QStringLiteral("  "), 12, -1},
        {QStringLiteral("x"), QString(), 12, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(modVisualBasic::TextHeight(c.text, 300, c.font, c.size), c.expected) << c.text.toStdString() << c.size;
}

TEST_F(TextHeightTest, WrappedTextGrowsByWholeLines)
{
    const QString font = QStringLiteral("DejaVu Sans");
    // The height of a single line is the unit for the checks below, so they don't depend on the
    // exact metrics of the font.
    const qint64 one = modVisualBasic::TextHeight(QStringLiteral("Enter a new value:"), 348, font, 12);
    ASSERT_GT(one, 10);
    ASSERT_LT(one, 25);  // pixel-sized: a 12 px font is not drawn a third larger
    const QString words = QStringLiteral("word ").repeated(60);
    const qint64 wrapped = modVisualBasic::TextHeight(words, 348, font, 12);
    EXPECT_GE(wrapped, 4 * one);
    // A remainder would mean that spacing or a margin is added to the line heights.
    EXPECT_EQ(wrapped % one, 0);
    // Three ends make four lines. Counting CR LF twice would give five.
    EXPECT_EQ(modVisualBasic::TextHeight(QStringLiteral("a\r\nb\rc\nd"), 348, font, 12), 4 * one);
    EXPECT_GT(modVisualBasic::TextHeight(words, 348, font, 24), wrapped);
    EXPECT_GT(modVisualBasic::TextHeight(words, 150, font, 12), wrapped);
}

TEST(modVisualBasic, SleepLetsTheEventLoopRun)
{
    bool fired = false;
    // A zero timer fires only when events are processed, so a Sleep that merely blocked the thread
    // would leave fired false.
    QTimer::singleShot(0, [&] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    modVisualBasic::Sleep(20);
    EXPECT_TRUE(fired);
    // One millisecond of slack, as the clock reports whole milliseconds.
    EXPECT_GE(clock.elapsed(), 19);
}

TEST(modVisualBasic, TextHeightWithoutTheScratchPictureTellsTheDeveloper)
{
    // The recorder has to exist before the call that raises the message, so that the message can
    // be read back from it.
    DialogRecorder recorder;
    modVisualBasic::SetTempPic(QImage());
    EXPECT_EQ(modVisualBasic::TextHeight(QStringLiteral("x"), 100, QStringLiteral("DejaVu Sans"), 12), -1);
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().message,
              QStringLiteral(" * IMPORTANT:You have not yet set the 'g_TempPic' equal to a new Window object."
                             "Put this lines in your project's 'App.Engine.Open' event:g_TempPic = New Window"
                             "g_TempPic.Visible = FalsePut this line in your project's 'App.Engine.Close' event:"
                             "g_TempPic = Nil"));
}
