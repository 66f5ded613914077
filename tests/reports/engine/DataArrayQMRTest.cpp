/*
 * Checks an in-memory record array that is used like a database cursor, together with the field
 * object it hands out. The array works on a list shared with the caller, so deleting a row or
 * changing the source can be seen from outside. The tests walk the cursor past both ends, because
 * the results there differ for no list, an empty list and a list with rows. Reading fields needs a
 * current row.
 */
#include "platform/RuntimeException.h"
#include "reports/engine/DataArrayQMR.h"

#include <gtest/gtest.h>

namespace {

DictionaryRef row(const QString &name, const Variant &value)
{
    auto d = std::make_shared<Dictionary>();
    d->SetValue(QStringLiteral("first"), name);
    d->SetValue(QStringLiteral("value"), value);
    return d;
}

// The list is returned as a shared pointer, so a test can compare rows by identity and see what
// the array does to the list itself.
DataArrayQMR::RecordListRef threeRows()
{
    return std::make_shared<DataArrayQMR::RecordList>(
        DataArrayQMR::RecordList{row(QStringLiteral("a"), 1), row(QStringLiteral("b"), 2), row(QStringLiteral("c"), 3)});
}

}  // namespace

TEST(DataArrayQMRTest, CursorStates)
{
    // With no list at all, both ends are reported at once. An empty list set later in this test
    // reports only the end.
    DataArrayQMR empty;
    EXPECT_EQ(empty.RecordCount(), 0);
    EXPECT_TRUE(empty.IsBOF());
    EXPECT_TRUE(empty.IsEOF());
    EXPECT_EQ(empty.CurrentRecord(), nullptr);

    const auto rows = threeRows();
    DataArrayQMR data(rows);
    EXPECT_FALSE(data.IsBOF());
    EXPECT_FALSE(data.IsEOF());
    EXPECT_EQ(data.CurrentRecord(), (*rows)[0]);

    data.MoveLast();
    EXPECT_EQ(data.CurrentRecord(), (*rows)[2]);
    // One step past the last row is a valid position: there is no record, and a step back returns
    // to the last row.
    data.MoveNext();
    EXPECT_TRUE(data.IsEOF());
    EXPECT_FALSE(data.IsBOF());
    EXPECT_EQ(data.CurrentRecord(), nullptr);
    data.MovePrevious();
    EXPECT_EQ(data.CurrentRecord(), (*rows)[2]);

    data.MoveFirst();
    // Before the first row both ends are reported, and the record is null. One more step back goes
    // further out, and reading the record then throws.
    data.MovePrevious();
    EXPECT_TRUE(data.IsBOF());
    EXPECT_TRUE(data.IsEOF());
    EXPECT_EQ(data.CurrentRecord(), nullptr);
    data.MovePrevious();
    EXPECT_THROW(data.CurrentRecord(), OutOfBoundsException);

    DataArrayQMR emptied;
    emptied.SetDataSource(std::make_shared<DataArrayQMR::RecordList>());
    EXPECT_FALSE(emptied.IsBOF());
    EXPECT_TRUE(emptied.IsEOF());
    EXPECT_EQ(emptied.CurrentRecord(), nullptr);
    // An empty list has no last row, so this puts the cursor before the start.
    emptied.MoveLast();
    EXPECT_TRUE(emptied.IsBOF());
}

TEST(DataArrayQMRTest, AppendAndDelete)
{
    DataArrayQMR data;
    const auto a = row(QStringLiteral("a"), 1), b = row(QStringLiteral("b"), 2);
    // The first row appended becomes the current one. Later rows go to the end and leave the
    // cursor where it is.
    data.Append(a);
    EXPECT_EQ(data.CurrentRecord(), a);
    data.Append(b);
    EXPECT_EQ(data.CurrentRecord(), a);
    EXPECT_EQ(data.RecordCount(), 2);

    const auto rows = threeRows();
    DataArrayQMR three(rows);
    const DictionaryRef second = (*rows)[1];
    // The cursor keeps its position, so the row after the deleted one becomes current. Deleting
    // the last row therefore leaves the cursor past the end, where another delete throws and
    // removes nothing.
    three.DeleteRecord();
    EXPECT_EQ(three.RecordCount(), 2);
    EXPECT_EQ(rows->size(), 2u);  // the caller's list itself
    EXPECT_EQ(three.CurrentRecord(), second);
    three.MoveLast();
    three.DeleteRecord();
    EXPECT_TRUE(three.IsEOF());
    EXPECT_THROW(three.DeleteRecord(), OutOfBoundsException);
    EXPECT_EQ(three.RecordCount(), 1);
}

TEST(DataArrayQMRTest, Fields)
{
    DataArrayQMR data(threeRows());
    // Field names are found in any letter case. A name that is not there gives a nil field
    // carrying the name asked for, while a wrong index throws.
    EXPECT_EQ(data.Field(QStringLiteral("VALUE")).Value().IntegerValue(), 1);
    const DatabaseField missing = data.Field(QStringLiteral("nothing"));
    EXPECT_TRUE(missing.Value().IsNil());
    EXPECT_EQ(missing.Name(), QStringLiteral("nothing"));
    EXPECT_EQ(missing.StringValue(), QString());
    EXPECT_EQ(data.FieldCount(), 2);
    EXPECT_EQ(data.IdxField(0).Name(), QStringLiteral("first"));
    EXPECT_EQ(data.IdxField(0).StringValue(), QStringLiteral("a"));
    EXPECT_EQ(data.IdxField(1).Value().IntegerValue(), 1);
    EXPECT_THROW(data.IdxField(2), OutOfBoundsException);
    EXPECT_THROW(data.IdxField(-1), OutOfBoundsException);
    EXPECT_EQ(data.ColumnType(5), 0);
    // Three steps from the first of three rows end just past the last one, where there is no
    // record to read from.
    data.MoveNext();
    data.MoveNext();
    data.MoveNext();
    EXPECT_THROW(data.Field(QStringLiteral("first")), NilObjectException);
    EXPECT_THROW(data.IdxField(0), NilObjectException);
    EXPECT_THROW(data.FieldCount(), NilObjectException);
}

TEST(DataArrayQMRTest, FieldViewsAndSetters)
{
    DataArrayFieldQMR field(QStringLiteral("when"), QStringLiteral("2026-12-16 21:05:07"));
    EXPECT_EQ(field.DateValue(), Date(2026, 12, 16, 21, 5, 7));
    field.SetDoubleValue(2.5);
    EXPECT_EQ(field.IntegerValue(), 2);
    EXPECT_EQ(field.Int64Value(), 2);
    // Currency values are whole numbers of ten-thousandths: 2.5 gives 25000, and setting 12345
    // below reads back as 1.2345.
    EXPECT_EQ(field.CurrencyValue(), 25000);
    EXPECT_EQ(field.StringValue(), QStringLiteral("2.5"));
    field.SetBooleanValue(true);
    EXPECT_TRUE(field.BooleanValue());
    field.SetCurrencyValue(12345);
    EXPECT_DOUBLE_EQ(field.DoubleValue(), 1.2345);
    field.SetName(QStringLiteral("other"));
    EXPECT_EQ(field.Name(), QStringLiteral("other"));
    EXPECT_DOUBLE_EQ(field.DoubleValue(), 1.2345);
    field.SetValue(Variant());
    EXPECT_THROW(field.DateValue(), NilObjectException);
}

// Handing the held list in again keeps its rows.
TEST(DataArrayQMRTest, SameListAgainKeepsItsRows)
{
    const auto rows = threeRows();
    DataArrayQMR data(rows);
    // The cursor leaves the first row so that the check below can show that setting the source
    // moves it back.
    data.MoveNext();
    data.SetDataSource(rows);
    EXPECT_EQ(data.RecordCount(), 3);
    EXPECT_EQ(data.CurrentRecord(), (*rows)[0]);
    // Another list empties the one held until then.
    data.SetDataSource(std::make_shared<DataArrayQMR::RecordList>());
    // The caller's own list has been emptied, so anyone who still needs the rows must copy them
    // before setting another source.
    EXPECT_TRUE(rows->empty());
}
