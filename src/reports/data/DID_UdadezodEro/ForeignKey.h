#pragma once

#include "platform/JSONItem.h"
#include "platform/Object.h"
#include "platform/RecordSet.h"

#include <QString>
#include <memory>

namespace DID_UdadezodEro {

class ForeignKey;
using ForeignKeyRef = std::shared_ptr<ForeignKey>;

// One relation Table.Column = ForeignTable.ForeignColumn, read from the
// database or entered by hand.
class ForeignKey : public Object {
public:
    ForeignKey() = default;
    // From a stored key record (missing keys keep their defaults).
    explicit ForeignKey(const JSONItemRef &record);
    // From the current row of a key query: table_name, column_name,
    // foreign_table_name, foreign_column_name.
    explicit ForeignKey(const RecordSet &row);
    // From "table.column -> table.column"; OutOfBoundsException for a text
    // of another form. The flag has no effect.
    ForeignKey(const QString &text, bool manual);

    ForeignKeyRef Clone() const;
    void CreateName();
    JSONItemRef ToJSON() const;

    QString Column;
    QString ForeignColumn;
    QString ForeignTable;
    bool ManualEntry = false;
    QString Name;
    QString Table;
};

}  // namespace DID_UdadezodEro
