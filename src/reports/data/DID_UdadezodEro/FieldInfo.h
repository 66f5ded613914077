#pragma once

#include "platform/JSONItem.h"
#include "platform/Object.h"

#include <QString>
#include <memory>

namespace DID_UdadezodEro {

// One column of a table or view of the schema model.
class FieldInfo : public Object {
public:
    FieldInfo() = default;
    // From a stored field record; each of its four keys must be there.
    explicit FieldInfo(const JSONItemRef &record);

    // TableName + "." + FieldName, the full field name.
    QString GetFullName() const { return TableName + QLatin1Char('.') + FieldName; }
    JSONItemRef ToJSON() const;

    QString DBMSType;
    QString FieldName;
    QString TableName;
    QString XojoType;
};

using FieldInfoRef = std::shared_ptr<FieldInfo>;

}  // namespace DID_UdadezodEro
