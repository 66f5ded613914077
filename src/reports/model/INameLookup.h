#pragma once

#include "platform/Variant.h"

#include <QString>
#include <QStringList>

namespace QMR_Zadaru {

// Properties by name, for items, style sets and metadata. Names match
// without regard to letter case.
class INameLookup {
public:
    virtual ~INameLookup() = default;

    virtual bool HasKey(const QString &name) const = 0;
    // Every name answered, in the object's fixed order.
    virtual QStringList Keys() const = 0;
    // The value under the name, or `defaultValue` when the name is not answered
    // (a name answered with nil gives nil, not the default).
    virtual Variant Lookup(const QString &name, const Variant &defaultValue) const = 0;
    // KeyNotFoundException when the name is not answered.
    virtual Variant Value(const QString &name) const = 0;
};

}  // namespace QMR_Zadaru
