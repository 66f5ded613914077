#pragma once

#include "platform/Variant.h"

#include <QString>

// The platform's column-type codes, as the schema listing ("FieldType" of
// FieldSchema) and RecordSetInterface::ColumnType give them.
class ColumnTypes {
public:
    enum Code {
        Null = 0,
        Byte = 1,
        SmallInt = 2,
        Integer = 3,
        Char = 4,
        Text = 5,
        Float = 6,
        Double = 7,
        Date = 8,
        Time = 9,
        TimeStamp = 10,
        Currency = 11,
        Boolean = 12,
        Decimal = 13,
        Binary = 14,
        LongText = 15,
        LongVarBinary = 16,
        MacPICT = 17,
        String = 18,
        Int64 = 19,
        Unknown = 255,
    };

    // The code of an SQLite declared column type, by SQLite's own affinity
    // rules refined for the kinds the codes tell apart: "INTEGER"/"BIGINT"
    // -> Int64, "SMALLINT" -> SmallInt, "BOOLEAN" -> Boolean, "DATETIME" and
    // "TIMESTAMP" -> TimeStamp, "DATE" -> Date, "TIME" -> Time, text kinds
    // -> Text, "REAL"/"DOUBLE"/"FLOAT" -> Double, "NUMERIC"/"DECIMAL" ->
    // Decimal, "BLOB" -> LongVarBinary; no declared type or anything else ->
    // Unknown.
    static int FromDeclaredType(const QString &declaredType);
    // The code of a value whose column has no declared type (an expression).
    static int FromValue(const Variant &value, bool isBlob);
};
