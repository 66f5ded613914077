#include "reports/data/DID_UdadezodEro/BandQuery.h"

#include "platform/RuntimeException.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintField.h"

namespace DID_UdadezodEro {

std::vector<BandQuery> BandQuery::Of(const std::vector<std::shared_ptr<DEZ_PrintKit::PrintBand>> &bands)
{
    std::vector<BandQuery> out;
    for (const auto &band : bands) {
        if (!band)
            throw NilObjectException(QStringLiteral("A band of the report is missing"));
        BandQuery q;
        q.BandType = band->BandType;
        q.GroupBy = band->GroupBy;
        q.OrderBy = band->OrderBy();
        q.Limit = band->Limit;
        for (const auto &field : band->ExtractPrintFields(&bands))
            q.FieldNames << field->FieldName;
        out.push_back(q);
    }
    return out;
}

}  // namespace DID_UdadezodEro
