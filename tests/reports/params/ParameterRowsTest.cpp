// The parameter rows: what each shows from its condition, which entries it
// refuses (and how it tells the user), and what it writes back.

#include "ParamsTestSupport.h"

#include "platform/Clock.h"
#include "platform/DialogRecorder.h"
#include "platform/RuntimeException.h"
#include "reports/data/ReportDataFixture.h"
#include "reports/params/ccDate.h"
#include "reports/params/ccDynamicBoolean.h"
#include "reports/params/ccDynamicDateTime.h"
#include "reports/params/ccDynamicNumeric.h"
#include "reports/params/ccDynamicQueryList.h"
#include "reports/params/ccDynamicStrings.h"
#include "reports/params/ccDynamicUserList.h"
#include "reports/params/ccTime.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using namespace ParamsTestSupport;
using DID_UdadezodEro::QueryConditionRef;

// Loads a row the way the prompt does: Tag from Value first.
template <class Row>
void load(Row &row, const QueryConditionRef &c, const DID_UdadezodEro::DBWrapperRef &connection = nullptr)
{
    // Save overwrites Tag, while Value keeps the stored text; tests rely on this to check that
    // Value is left alone.
    c->Tag = c->Value;
    row.Load(c, connection);
    // A query list reads on a worker: the prompt shows it filled once read.
    if constexpr (requires { row.IsReading(); }) {
        // The worker's result arrives through the event loop, so events have to run here. A failed
        // ASSERT leaves only this helper, not the calling test, and it needs the void return type.
        // Rows without IsReading skip the branch at compile time.
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return !row.IsReading(); }));
    }
}

// Type names count without regard to case. A Boolean column gets a boolean and the words true or
// false; a Byte column gets the integer 1 or 0 and the matching digit.
TEST(ParameterRowsTest, TheBooleanRowWritesBooleansOnlyForBooleanColumns)
{
    struct Case {
        const char *type;
        bool checked;
        Variant tag;
        const char *shown;
    };
    const Case cases[] = {
        { "Boolean", true, true, "true" },       { "Boolean", false, false, "false" },
        { "boolean", true, true, "true" },       { "BOOLEAN", false, false, "false" },
        { "Byte", true, qint64(1), "1" },         { "Byte", false, qint64(0), "0" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // The stored "x" is no boolean text. The box is set by hand below, so its start state
        // doesn't matter, and the last check finds "x" still in Value.
        auto condition = Condition("Default", c.type, "Paid?", "x");
        ccDynamicBoolean row;
        load(row, condition);
        EXPECT_EQ(row.chkDynamic()->text(), "Paid?");
        row.chkDynamic()->setChecked(c.checked);
        EXPECT_TRUE(row.Validate());
        row.Save();
        // The type is compared apart from the value, so that an integer 1 can't pass for true,
        // whatever Variant's equality makes of mixed types.
        EXPECT_EQ(condition->Tag.GetType(), c.tag.GetType());
        EXPECT_EQ(condition->Tag, c.tag);
        EXPECT_EQ(condition->TagHumanReadable.StringValue(), c.shown);
        EXPECT_EQ(condition->Value, "x");
    }
    // No "|" at all: written like a Byte column.
    auto bare = Condition("Default", "Boolean");
    // Replaces the type text that Condition built with the bare name.
    bare->Type = "Boolean";
    ccDynamicBoolean row;
    // Calls Load directly because the load helper would first copy Value into Tag, and this case
    // needs Tag left nil.
    row.Load(bare, nullptr);  // nil Tag: the box stays unchecked
    EXPECT_FALSE(row.chkDynamic()->isChecked());
    row.Save();
    EXPECT_EQ(bare->Tag, Variant(qint64(0)));
    EXPECT_EQ(bare->TagHumanReadable.StringValue(), "0");
}

// Both the words and the digits are understood as a start value, and "True" shows that capitals
// don't matter. An empty prompt leaves the box without a caption rather than with a substitute.
TEST(ParameterRowsTest, TheBooleanRowStartsFromTheStoredText)
{
    for (const auto &[stored, checked] : { std::pair { "True", true }, std::pair { "false", false },
                                           std::pair { "1", true }, std::pair { "0", false } }) {
        ccDynamicBoolean row;
        load(row, Condition("Default", "Boolean", "", stored));
        EXPECT_EQ(row.chkDynamic()->isChecked(), checked) << stored;
        EXPECT_EQ(row.chkDynamic()->text(), "");
    }
}

TEST(ParameterRowsTest, TheTextRowSavesTheTextAsTyped)
{
    auto condition = Condition("Default", "String", "Note", "stored");
    ccDynamicStrings row;
    // Before Load the label carries its own default, which the prompt of the condition then
    // replaces.
    EXPECT_EQ(row.lblPrompt()->text(), "Untitled");
    load(row, condition);
    EXPECT_EQ(row.lblPrompt()->text(), "Note");
    EXPECT_EQ(row.txtData()->text(), "stored");
    // The text is 40010 characters long, beyond the 32767 that a QLineEdit takes by default, so
    // the row has to raise that limit or the end would be cut off. The outer spaces show that
    // nothing is trimmed.
    const QString typed = QStringLiteral("  spaced  ") + QString(40000, QLatin1Char('x'));
    row.txtData()->setText(typed);
    EXPECT_TRUE(row.Validate());
    row.Save();
    EXPECT_EQ(condition->Tag.StringValue(), typed);
    EXPECT_EQ(condition->TagHumanReadable.StringValue(), typed);
    row.txtData()->clear();
    row.Save();
    // An emptied field saves as empty text, which is not the same as nil.
    EXPECT_TRUE(condition->Tag.IsText());
    EXPECT_EQ(condition->Tag.StringValue(), "");
    EXPECT_EQ(condition->Value, "stored");
}

TEST(ParameterRowsTest, APromptFromTheFileIsShownAsText)
{
    // Markup in a prompt is the author's text: read as rich text, an <img>
    // of a device or a pipe would block the dialog for good.
    const QString markup = QStringLiteral("<img src=\"/nonexistent/x.png\" width=\"3000\"><b>Note</b>");
    auto condition = Condition("Default", "String", markup.toUtf8().constData(), "stored");
    ccDynamicStrings row;
    load(row, condition);
    EXPECT_EQ(row.lblPrompt()->text(), markup);
    // Plain text format keeps QLabel from guessing that the prompt is markup. Were the tag
    // interpreted, the picture's width of 3000 would push the size hint up to that, which the last
    // check rules out.
    EXPECT_EQ(row.lblPrompt()->textFormat(), Qt::PlainText);
    EXPECT_LT(row.lblPrompt()->sizeHint().width(), 3000);
}

TEST(ParameterRowsTest, TheNumericRowChecksTheLimitsAsTheColumnCounts)
{
    struct Case {
        const char *type, *min, *max, *typed;
        bool valid;
        const char *explanation;  // "" when accepted
        bool marked;
    };
    const Case cases[] = {
        { "Double", "1.5", "", "1.5", true, "", false },
        { "double", "1.5", "", "1.49", false, "The value entered is less than the minimum value (1.5)", true },
        { "Integer", "1.5", "", "1", true, "", false },
        { "Integer", "-1.5", "", "-1", true, "", false },
        { "Integer", "-1.5", "", "-2", false, "The value entered is less than the minimum value (-1.5)", true },
        { "Integer", "", "10", "10", true, "", false },
        { "Integer", "", "10", "11", false, "The value entered is greater than the maximum value (10)", true },
        { "Integer", "05", "", "4", false, "The value entered is less than the minimum value (05)", true },
        { "Integer", "", "", "abc", false, "What you entered is not a numeric value.", false },
        { "Integer", "", "", "1e30", false, "What you entered is not a numeric value.", false },
        { "Double", "", "", "-7.25", true, "", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.typed);
        auto condition = Condition("Default", c.type);
        condition->sMin = c.min;
        condition->sMax = c.max;
        ccDynamicNumeric row;
        load(row, condition);
        row.txtData()->setText(c.typed);
        // Created after load and anew for each case, so the counts below cover just the dialogs
        // that Validate raises.
        DialogRecorder recorder;
        EXPECT_EQ(row.Validate(), c.valid);
        EXPECT_EQ(row.bError(), c.marked);
        if (c.valid) {
            EXPECT_EQ(recorder.Count(), 0);
        } else {
            ASSERT_EQ(recorder.Count(), 1);
            EXPECT_EQ(Said(recorder), "Validation Error / " + QString(c.explanation));
        }
    }
}

TEST(ParameterRowsTest, TheNumericRowShowsItsLimitsAndSavesTheNumber)
{
    struct Limits {
        const char *min, *max, *line;
    };
    // The line names the limits that are present and leaves out a missing one, label included.
    // With neither limit it is empty.
    for (const Limits &l : { Limits { "1", "10", "Minimum Value: 1 Maximum Value: 10" },
                             Limits { "", "10", "Maximum Value: 10" }, Limits { "1", "", "Minimum Value: 1" },
                             Limits { "", "", "" } }) {
        auto condition = Condition("Default", "Integer", "Count", "7");
        condition->sMin = l.min;
        condition->sMax = l.max;
        ccDynamicNumeric row;
        load(row, condition);
        EXPECT_EQ(row.lblMinMax()->text(), l.line);
        EXPECT_EQ(row.txtData()->text(), "7");
        EXPECT_FALSE(row.bDouble);
    }
    struct Save {
        const char *type, *typed;
        Variant tag;
    };
    // An Integer column cuts the fraction off rather than rounding, so -2.7 is saved as -2, not
    // -3. The readable text stays as typed, so it can differ from the saved number: "-2.7" beside
    // -2, and "2.50" beside 2.5.
    for (const Save &s : { Save { "Integer", "-2.7", qint64(-2) }, Save { "Double", "2.50", 2.5 } }) {
        auto condition = Condition("Default", s.type);
        ccDynamicNumeric row;
        load(row, condition);
        row.txtData()->setText(s.typed);
        ASSERT_TRUE(row.Validate());
        row.Save();
        EXPECT_EQ(condition->Tag.GetType(), s.tag.GetType()) << s.typed;
        EXPECT_EQ(condition->Tag, s.tag);
        EXPECT_EQ(condition->TagHumanReadable.StringValue(), s.typed);
    }
    // A refused number leaves the mark; a text that is no number clears it.
    auto condition = Condition("Default", "Integer");
    condition->sMax = "3";
    ccDynamicNumeric row;
    load(row, condition);
    DialogRecorder recorder;
    // 4 is above the maximum of 3, which sets the mark. The following "four" fails before any
    // limit is compared, and that path resets it.
    row.txtData()->setText("4");
    EXPECT_FALSE(row.Validate());
    EXPECT_TRUE(row.bError());
    row.txtData()->setText("four");
    EXPECT_FALSE(row.Validate());
    EXPECT_FALSE(row.bError());
}

TEST(ParameterRowsTest, TheUserListOffersTheAuthorsPairs)
{
    auto condition = Condition("User", "String", "Who", "B");
    // Each pair is the name shown and the tag saved. Names and tags both repeat here, so neither
    // identifies an entry by itself. The stored "B" finds the tag "b", so the search ignores case.
    condition->aroUserValues = { { "Ann", "a" }, { "Bob", "b" }, { "Bobby", "b" }, { "Ann", "c" } };
    ccDynamicUserList row;
    load(row, condition);
    ASSERT_EQ(row.pmList()->count(), 4);
    EXPECT_EQ(row.pmList()->itemText(3), "Ann");
    EXPECT_EQ(row.pmList()->currentIndex(), 1);  // the upper of the two "b" tags
    // Index 2 shares its tag with index 1. Saving must take the name from the chosen entry, giving
    // Bobby, and not look it up again by tag, which would give Bob.
    row.pmList()->setCurrentIndex(2);
    EXPECT_TRUE(row.Validate());
    row.Save();
    EXPECT_EQ(condition->Tag.StringValue(), "b");
    EXPECT_EQ(condition->TagHumanReadable.StringValue(), "Bobby");
    EXPECT_EQ(condition->Value, "B");

    // A stored value no tag equals: no selection, refused until one is made.
    condition->Value = "zzz";
    // Loads the same row a second time, so the entries and the selection of the first load must be
    // replaced.
    load(row, condition);
    EXPECT_EQ(row.pmList()->count(), 4);  // loaded again, not appended
    EXPECT_EQ(row.pmList()->currentIndex(), -1);
    DialogRecorder recorder;
    EXPECT_FALSE(row.Validate());
    EXPECT_TRUE(row.bError());
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(Said(recorder), "Validation Error / The popup has no selection.");
    // Index 3 is a valid choice, but the mark stays until Validate runs again and accepts it.
    row.pmList()->setCurrentIndex(3);
    EXPECT_TRUE(row.bError());  // a choice does not clear it
    EXPECT_TRUE(row.Validate());
    EXPECT_FALSE(row.bError());
}

// Adds nothing to the fixture; it gives the query tests a suite name of their own.
class QueryListTest : public ReportDataFixture {};

// An optional query list puts "ALL" in front of the records, so three activities make four
// entries. With ids 1 to 3 in order, an entry's index equals its id here. The chosen id is saved
// as a 64-bit integer for the Integer column, and the name becomes the readable text.
TEST_F(QueryListTest, TheRecordsOfTheQueryWithALLWhenOptional)
{
    auto connection = loaded();
    auto condition = Condition("Query", "Integer", "Activity", "3");
    condition->sQuery = "SELECT name, id FROM activities ORDER BY id";
    condition->bOptionalSelect = true;
    ccDynamicQueryList row;
    load(row, condition, connection);
    ASSERT_EQ(row.pmList()->count(), 4);
    EXPECT_EQ(row.pmList()->itemText(0), "ALL");
    // A name containing quotes and SQL words is shown unchanged, as data.
    EXPECT_EQ(row.pmList()->itemText(3), "x' OR '1'='1");
    EXPECT_EQ(row.pmList()->currentIndex(), 3);  // the record whose id is 3
    EXPECT_FALSE(row.lblOptional()->isHidden());
    row.pmList()->setCurrentIndex(2);
    EXPECT_TRUE(row.Validate());
    row.Save();
    EXPECT_EQ(condition->Tag.GetType(), Variant::Type::Int64);
    EXPECT_EQ(condition->Tag, Variant(qint64(2)));
    EXPECT_EQ(condition->TagHumanReadable.StringValue(), "Mail");
    // "ALL", or nothing chosen: no value.
    for (int choice : { 0, -1 }) {
        row.pmList()->setCurrentIndex(choice);
        EXPECT_TRUE(row.Validate());
        row.Save();
        EXPECT_TRUE(condition->Tag.IsNil());
        EXPECT_EQ(condition->TagHumanReadable.StringValue(), "ALL");
    }
}

// Without the optional flag there is no "ALL" entry, so the three records stand alone and a
// selection is required. The stored text matches no id, which leaves the list unselected until the
// test picks a record.
TEST_F(QueryListTest, ARequiredChoiceAndQueriesThatFail)
{
    auto connection = loaded();
    auto condition = Condition("Query", "String", "Activity", "nothing like it");
    condition->sQuery = "SELECT name, id FROM activities";
    ccDynamicQueryList row;
    load(row, condition, connection);
    EXPECT_EQ(row.pmList()->count(), 3);
    EXPECT_EQ(row.pmList()->currentIndex(), -1);
    EXPECT_TRUE(row.lblOptional()->isHidden());
    DialogRecorder recorder;
    EXPECT_FALSE(row.Validate());
    EXPECT_TRUE(row.bError());
    EXPECT_EQ(Said(recorder), "Validation Error / The popup has no selection.");
    row.pmList()->setCurrentIndex(0);
    EXPECT_TRUE(row.Validate());
    EXPECT_FALSE(row.bError());

    // A query the database refuses, and one that would write: nothing to
    // choose, no message until OK, the note shown, the file unchanged.
    const QByteArray before = fileChecksum();
    for (const char *sql : { "SELECT nope FROM nowhere", "DELETE FROM activities" }) {
        SCOPED_TRACE(sql);
        auto failing = Condition("Query", "String", "Activity", "1");
        failing->sQuery = sql;
        ccDynamicQueryList other;
        // The recorder already holds the earlier dialog, so the test compares with the count
        // before loading instead of with zero.
        const int shown = recorder.Count();
        load(other, failing, connection);
        EXPECT_EQ(other.pmList()->count(), 0);
        EXPECT_FALSE(other.lblOptional()->isHidden());
        // The row says why the list is empty.
        EXPECT_TRUE(other.lblOptional()->text().startsWith("The list could not be read: "))
            << other.lblOptional()->text().toStdString();
        // Longer than the bare prefix means that some reason follows it. The wording of that
        // reason is left open.
        EXPECT_GT(other.lblOptional()->text().size(), QString("The list could not be read: ").size());
        EXPECT_EQ(recorder.Count(), shown);
        // The empty list offers nothing to select, so a failed read can't be confirmed with OK.
        EXPECT_FALSE(other.Validate());
    }
    EXPECT_EQ(fileChecksum(), before);
}

// Stops the clock at 2026-01-05 09:41:27. Rows with neither a usable stored value nor a minimum
// start from this moment, so expected dates can be written out as constants.
class DateTimeRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.SetNow(QDateTime(QDate(2026, 1, 5), QTime(9, 41, 27)));
        clock.Install();
    }
    FakeClock clock;
};

TEST_F(DateTimeRowTest, ADateRowKeepsWithinWholeDaysOfItsLimits)
{
    auto condition = Condition("Default", "Date", "Day", "");
    condition->sMin = "2024-03-01";
    condition->sMax = "2024-03-31";
    ccDynamicDateTime row;
    load(row, condition);
    EXPECT_TRUE(row.ccTime1()->isHidden());
    // For a Date column the minimum starts at midnight and the maximum runs to the last second of
    // its day. Both limit days are therefore allowed whole.
    EXPECT_EQ(row.lblInstructions()->text(), "Min Value: 2024-03-01 00:00:00, Max Value: 2024-03-31 23:59:59");
    // No stored value: the calendar opens on the minimum's day.
    EXPECT_EQ(row.ccDate1()->PickedDate->SQLDate(), "2024-03-01");
    struct Case {
        int month, day;
        const char *explanation;
    };
    const Case cases[] = {
        { 3, 1, "" },
        { 3, 31, "" },
        { 2, 29, "The value entered is less than the minimum value (2024-03-01)" },
        { 4, 1, "The value entered is greater than the maximum value (2024-03-31)" },
    };
    for (const Case &c : cases) {
        Date &picked = *row.ccDate1()->PickedDate;
        // The late time tests the edges. March 31 at 23:59:59 is exactly the upper limit and
        // passes, while February 29, a real day in 2024, ends one second before the lower limit
        // and is refused.
        picked.Set(2024, c.month, c.day, 23, 59, 59);
        DialogRecorder recorder;
        EXPECT_EQ(row.Validate(), QString(c.explanation).isEmpty()) << c.month << "-" << c.day;
        if (*c.explanation) {
            EXPECT_EQ(Said(recorder), "Validation Error / " + QString(c.explanation));
        }
    }
    // The time of 10:00 must vanish on saving: a Date column stores the day as text, not as a date
    // value.
    row.ccDate1()->PickedDate->Set(2024, 3, 15, 10, 0, 0);
    row.Save();
    EXPECT_EQ(condition->Tag, Variant("2024-03-15"));
    EXPECT_TRUE(condition->Tag.IsText());
    EXPECT_EQ(condition->TagHumanReadable.StringValue(), "2024-03-15");
}

// The start day is the stored value if it can be read, otherwise the minimum, otherwise today by
// the fixed clock. "not a date" with no minimum thus opens on 2026-01-05, without an error.
TEST_F(DateTimeRowTest, WhereADateRowOpens)
{
    struct Case {
        const char *stored, *min, *opens;
    };
    for (const Case &c : { Case { "2023-07-14", "", "2023-07-14" }, Case { "not a date", "", "2026-01-05" },
                           Case { "", "2024-02-02", "2024-02-02" }, Case { "", "", "2026-01-05" } }) {
        auto condition = Condition("Default", "Date", "", c.stored);
        condition->sMin = c.min;
        ccDynamicDateTime row;
        load(row, condition);
        EXPECT_EQ(row.ccDate1()->PickedDate->SQLDate(), c.opens) << c.stored;
        EXPECT_EQ(row.lblPrompt()->text(), "");
    }
}

TEST_F(DateTimeRowTest, ADateTimeRowAddsTheTimePickersHourAndMinute)
{
    for (const char *type : { "DateTime", "Timestamp", "TimeStamp" }) {
        SCOPED_TRACE(type);
        // The stored 07:30 lies before the minimum of 08:00. Load still shows it unchanged; the
        // limit is applied when Validate runs.
        auto condition = Condition("Default", type, "When", "2024-03-01 07:30:00");
        condition->sMin = "2024-03-01 08:00:00";
        ccDynamicDateTime row;
        load(row, condition);
        EXPECT_FALSE(row.ccTime1()->isHidden());
        EXPECT_EQ(row.lblInstructions()->text(), "Min Value: 2024-03-01 08:00:00");
        qint64 hour = 0, minute = 0;
        row.ccTime1()->GetTime(hour, minute);
        EXPECT_EQ(hour, 7);
        EXPECT_EQ(minute, 30);
        DialogRecorder recorder;
        row.ccTime1()->SetTime(7, 59, false);
        EXPECT_FALSE(row.Validate());
        EXPECT_EQ(Said(recorder),
                  "Validation Error / The value entered is less than the minimum value (2024-03-01 08:00:00)");
        // Exactly the minimum is accepted. The stored value has 0 seconds, so the comparison is
        // with 08:00:00.
        row.ccTime1()->SetTime(8, 0, false);
        EXPECT_TRUE(row.Validate());
        row.ccTime1()->SetTime(20, 15, false);
        row.Save();
        ASSERT_EQ(condition->Tag.GetType(), Variant::Type::Date);
        // The day comes from the calendar and the hour and minute from the time picker. Unlike a
        // Date row, this one saves a real date value, and the readable text uses its short date
        // and time forms.
        EXPECT_EQ(condition->Tag.DateValue().SQLDateTime(), "2024-03-01 20:15:00");
        const Date saved = condition->Tag.DateValue();
        EXPECT_EQ(condition->TagHumanReadable.StringValue(), saved.ShortDate() + " " + saved.ShortTime());
    }
}

TEST_F(DateTimeRowTest, TheSecondsOfTheStartValueStayInTheComparison)
{
    // Started from now (seconds 27): 10:00 on the day of the maximum is past it.
    auto condition = Condition("Default", "DateTime", "When", "");
    condition->sMax = "2024-03-01 10:00:00";
    ccDynamicDateTime row;
    load(row, condition);
    // The picker gives hour and minute, while the seconds come from PickedDate. The row therefore
    // compares 10:00:27 with a maximum of 10:00:00 and refuses it, although both read 10:00 to the
    // minute.
    row.ccDate1()->PickedDate->Set(2024, 3, 1, 0, 0, 27);
    row.ccTime1()->SetTime(10, 0, false);
    DialogRecorder recorder;
    EXPECT_FALSE(row.Validate());
}

// A limit must be written year first, as in 2024-01-31, for both kinds of column. Anything else
// raises an exception out of Load, before the user can enter a value, rather than being ignored.
TEST_F(DateTimeRowTest, ALimitNotInItsSQLFormIsRefusedAtLoad)
{
    for (const auto &[type, min] : { std::pair { "Date", "31/01/2024" }, std::pair { "DateTime", "31.01.2024 10:00" } }) {
        auto condition = Condition("Default", type);
        condition->sMin = min;
        ccDynamicDateTime row;
        EXPECT_THROW(load(row, condition), TypeMismatchException) << type;
    }
}

}  // namespace

TEST_F(QueryListTest, AQueryThatDoesNotEndLeavesTheWindowFreeAndStopsWithTheRow)
{
    auto connection = loaded();
    // The recursion has no end condition, so count(*) can't produce its single row.
    auto condition = Condition("Query", "Integer", "Activity", "1");
    // Counts for ever: only a cancel (or the time limit) ends it.
    condition->sQuery = "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT 'n', count(*) FROM r";
    // Held by pointer so that the test can destroy the row while its query is still running.
    auto row = std::make_unique<ccDynamicQueryList>();
    // Does the first steps of the load helper by hand. The helper itself would wait for the
    // reading to finish, which doesn't happen here.
    condition->Tag = condition->Value;
    row->Load(condition, connection);
    // Load came back while the query runs: the row says so and refuses OK.
    EXPECT_TRUE(row->IsReading());
    EXPECT_FALSE(row->pmList()->isEnabled());
    EXPECT_EQ(row->pmList()->placeholderText(), "Reading the list...");
    // Running pending events must not make the row look finished: Validate still refuses
    // afterwards, and with a message other than the one for a missing selection.
    QCoreApplication::processEvents();
    DialogRecorder recorder;
    EXPECT_FALSE(row->Validate());
    EXPECT_EQ(Said(recorder), "Validation Error / The list is still being read.");
    // Closing the prompt cancels the query; the connection serves the next one.
    row.reset();
    auto next = Condition("Query", "Integer", "Activity", "2");
    next->sQuery = "SELECT name, id FROM activities ORDER BY id";
    ccDynamicQueryList other;
    // Uses the same connection right after the cancel, so a query left running or a lasting
    // interrupt would show up here. The stored 2 selects index 1, because the list has no "ALL"
    // entry and starts with id 1.
    load(other, next, connection);
    EXPECT_EQ(other.pmList()->count(), 3);
    EXPECT_EQ(other.pmList()->currentIndex(), 1);
    EXPECT_TRUE(other.pmList()->isEnabled());
}
