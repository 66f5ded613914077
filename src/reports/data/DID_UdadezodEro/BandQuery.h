#pragma once

#include <QString>
#include <QStringList>

namespace DID_UdadezodEro {

// What the report query reads of one band: its type, group field, sort list,
// row limit and the full field names of the field items ExtractPrintFields
// gives for it.
struct BandQuery {
    QString BandType;
    QString GroupBy;
    QString OrderBy;
    qint64 Limit = 0;
    QStringList FieldNames;
};

}  // namespace DID_UdadezodEro
