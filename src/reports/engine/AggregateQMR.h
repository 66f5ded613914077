#pragma once

#include "platform/Dictionary.h"
#include "platform/Object.h"
#include "platform/Variant.h"

#include <QString>
#include <memory>
#include <vector>

// One running aggregate of a report run: a sum, count, average, minimum or
// maximum over one data column. It is never reset: wherever a new running
// value is needed a new object is made, and the lists that hold it share it
// by reference (a group's row and the engine's group table see one object).
class AggregateQMR : public Object {
public:
    // Plain values rather than an enum class: a kind outside 0 to 4 can be
    // stored and reads as no kind at all.
    enum eAggregateType : qint64 { kSum = 0, kCount = 1, kAverage = 2, kMinimum = 3, kMaximum = 4 };

    qint64 AggregateType = kSum;
    qint64 Count = 0;
    QString FieldName;
    // Nil until the first value is folded in, a Double from then on.
    Variant Value;
    // The last value folded in, exactly as passed.
    Variant vLastValue;
    // Where FieldName was found in the last row dictionary read for this
    // aggregate: the rows of one query share their names.
    Dictionary::KeyPlace FieldPlace;

    // "sum", "count", "avg", "min", "max"; empty for any other kind.
    virtual QString GetAggregateType() const;
    // The result as text: through the number pattern when `format` is not
    // empty, else the plain number text. Reading changes nothing.
    virtual QString GetReportValue(const QString &format) const;

    // Folds one value in. A value that does not convert to a number leaves
    // Value and Count as they were (vLastValue already holds it) and throws.
    void Fold(const Variant &value);

    // The kind a design text selects, letter case ignored: "Sum", "Avg",
    // "Min", "Max", "Count"; any other text selects a sum.
    static qint64 TypeFromText(const QString &aggregateText);
};

using AggregateQMRRef = std::shared_ptr<AggregateQMR>;
using AggregateList = std::vector<AggregateQMRRef>;

// A list of aggregates as one object, so that it can be stored in a
// Dictionary (the engine's group-aggregate table) and shared from there.
class AggregateListObject : public Object {
public:
    AggregateListObject() = default;
    explicit AggregateListObject(AggregateList items) : Items(std::move(items)) {}
    AggregateList Items;
};

using AggregateListRef = std::shared_ptr<AggregateListObject>;
