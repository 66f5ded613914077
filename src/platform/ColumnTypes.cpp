/*
 * Maps a column to a numeric type code, from its declared type or, for an expression, from the
 * value itself. The declared type is searched for words inside it, so "varchar(20)" is found by
 * its "CHAR". The first match wins, which makes the order of the tests part of the result.
 */
#include "platform/ColumnTypes.h"

int ColumnTypes::FromDeclaredType(const QString &declaredType)
{
    const QString t = declaredType.trimmed().toUpper();
    if (t.isEmpty())
        return Unknown;
    if (t.contains(QLatin1String("BOOL")))
        return Boolean;
    // Must stay ahead of the "INT" test, which both of these words would also pass.
    if (t.contains(QLatin1String("SMALLINT")) || t.contains(QLatin1String("TINYINT")))
        return SmallInt;
    if (t.contains(QLatin1String("INT")))
        return Int64;
    // "DATETIME" contains "DATE" and "TIME", and "TIMESTAMP" contains "TIME", so both come before
    // the shorter words.
    if (t.contains(QLatin1String("DATETIME")) || t.contains(QLatin1String("TIMESTAMP")))
        return TimeStamp;
    if (t.contains(QLatin1String("DATE")))
        return Date;
    if (t.contains(QLatin1String("TIME")))
        return Time;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")) ||
        t.contains(QLatin1String("STRING")))
        return Text;
    if (t.contains(QLatin1String("BLOB")))
        return LongVarBinary;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return Double;
    if (t.contains(QLatin1String("CURRENCY")) || t.contains(QLatin1String("MONEY")))
        return Currency;
    if (t.contains(QLatin1String("NUMERIC")) || t.contains(QLatin1String("DECIMAL")))
        return Decimal;
    return Unknown;
}

int ColumnTypes::FromValue(const Variant &value, bool isBlob)
{
    if (isBlob)
        return LongVarBinary;
    switch (value.GetType()) {
    case Variant::Type::Nil: return Null;
    case Variant::Type::Boolean: return Boolean;
    case Variant::Type::Int32:
    case Variant::Type::Int64: return Int64;
    case Variant::Type::Double: return Double;
    case Variant::Type::String: return Text;
    default: return Unknown;
    }
}
