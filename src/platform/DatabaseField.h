#pragma once

#include "platform/Date.h"
#include "platform/Variant.h"

#include <QByteArray>
#include <QString>
#include <optional>

// One field of the current record of a RecordSet: its column name and value.
// SQLite's storage classes arrive as Variants: INTEGER as Int64, REAL as
// Double, TEXT as String, NULL as nil; a BLOB arrives as its bytes (BlobValue)
// and, for the text readers, as those bytes read as UTF-8.
class DatabaseField {
public:
    DatabaseField() = default;
    DatabaseField(const QString &name, const Variant &value, const QByteArray &blob = QByteArray(), bool isBlob = false)
        : m_name(name), m_value(value), m_blob(blob), m_isBlob(isBlob) {}

    QString Name() const { return m_name; }
    Variant Value() const { return m_value; }
    bool IsNull() const { return m_value.IsNil(); }
    bool IsBlob() const { return m_isBlob; }

    // The framework's conversions (Variant): null reads as "", 0 and False;
    // text read as a number goes through Val.
    QString StringValue() const { return m_value.StringValue(); }
    qint32 IntegerValue() const { return m_value.IntegerValue(); }
    qint64 Int64Value() const { return m_value.Int64Value(); }
    double DoubleValue() const { return m_value.DoubleValue(); }
    bool BooleanValue() const { return m_value.BooleanValue(); }
    // A SQL date or date-and-time text as a Date; nullopt for null or any
    // other content.
    std::optional<Date> DateValue() const;
    QByteArray BlobValue() const { return m_isBlob ? m_blob : m_value.StringValue().toUtf8(); }

private:
    QString m_name;
    Variant m_value;
    QByteArray m_blob;
    bool m_isBlob = false;
};
