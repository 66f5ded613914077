#pragma once

#include "reports/model/IMetadata.h"
#include "reports/model/INameLookup.h"

#include <QList>

namespace QMR_Zadaru {

// Names with values, in the order the names first appeared; no two names
// equal without regard to letter case. Never changes after construction.
class MetadataArray : public IMetadata, public INameLookup {
public:
    MetadataArray() = default;
    // Each value passes CastValue (TypeMismatchException for a refused one);
    // a repeated name keeps its first spelling and place and takes the later
    // value.
    explicit MetadataArray(const std::vector<Pair> &pairs);
    MetadataArray(std::initializer_list<Pair> pairs) : MetadataArray(std::vector<Pair>(pairs)) {}

    // A new object holding these entries merged with the pairs.
    std::shared_ptr<IMetadata> AddMetadata(const std::vector<Pair> &pairs) const override;

    bool HasKey(const QString &name) const override;
    QStringList Keys() const override;
    Variant Lookup(const QString &name, const Variant &defaultValue) const override;
    Variant Value(const QString &name) const override;

private:
    void merge(const std::vector<Pair> &pairs);
    qsizetype indexOf(const QString &name) const;

    QStringList m_arsName;
    QList<Variant> m_arvValue;
};

}  // namespace QMR_Zadaru
