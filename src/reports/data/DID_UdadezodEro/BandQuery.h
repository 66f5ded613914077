#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace DEZ_PrintKit {
class PrintBand;
}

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

    // What the query reads of each band, in band order; a missing band is a
    // NilObjectException.
    static std::vector<BandQuery> Of(const std::vector<std::shared_ptr<DEZ_PrintKit::PrintBand>> &bands);
};

}  // namespace DID_UdadezodEro
