#pragma once

#include "platform/DatabaseField.h"

// One field of a data array's current row: a column name and its value, with
// the typed views of a database field and a setter for each. A row without
// the column gives a field whose value is nil.
class DataArrayFieldQMR : public DatabaseField {
public:
    DataArrayFieldQMR() = default;
    DataArrayFieldQMR(const QString &name, const Variant &value) : DatabaseField(name, value) {}

    // The value as the Variant converts it (nil: NilObjectException).
    ::Date DateValue() const { return Value().DateValue(); }
    // The value in units of 1/10,000, as a fixed-point currency holds it.
    qint64 CurrencyValue() const;

    void SetBooleanValue(bool value) { setValue(value); }
    void SetCurrencyValue(qint64 tenThousandths) { setValue(double(tenThousandths) / 10000.0); }
    void SetDateValue(const ::Date &value) { setValue(value); }
    void SetDoubleValue(double value) { setValue(value); }
    void SetInt64Value(qint64 value) { setValue(value); }
    void SetIntegerValue(qint64 value) { setValue(value); }
    void SetStringValue(const QString &value) { setValue(value); }
    void SetValue(const Variant &value) { setValue(value); }
    void SetName(const QString &name) { static_cast<DatabaseField &>(*this) = DatabaseField(name, Value()); }

private:
    void setValue(const Variant &value) { static_cast<DatabaseField &>(*this) = DatabaseField(Name(), value); }
};
