/*
 * Keeps names and values in two parallel lists, where one index serves both. The constructor and
 * AddMetadata fill them through merge, and every search by name goes through indexOf, which
 * ignores letter case. Adding leaves this object as it was and returns another.
 */
#include "reports/model/MetadataArray.h"

#include "platform/RuntimeException.h"
#include "reports/model/QMR_Zadaru.h"

namespace QMR_Zadaru {

MetadataArray::MetadataArray(const std::vector<Pair> &pairs)
{
    merge(pairs);
}

void MetadataArray::merge(const std::vector<Pair> &pairs)
{
    for (const Pair &pair : pairs) {
        const QString name = pair.Left.StringValue();
        Variant value;
        if (!CastValue(pair.Right, value))
            throw TypeMismatchException();
        const qsizetype at = indexOf(name);
        if (at < 0) {
            m_arsName.append(name);
            m_arvValue.append(value);
        } else {
            // The pairs A=1, b=2, a=3 end as A=3, b=2.
            m_arvValue[at] = value;
        }
    }
}

std::shared_ptr<IMetadata> MetadataArray::AddMetadata(const std::vector<Pair> &pairs) const
{
    // Merged into copies first, so a refused value leaves nothing half-built.
    auto merged = std::make_shared<MetadataArray>();
    // Qt's lists share their storage until one is written to, so these copies cost little, and
    // merge's writes detach them from this object's lists.
    merged->m_arsName = m_arsName;
    merged->m_arvValue = m_arvValue;
    merged->merge(pairs);
    return merged;
}

qsizetype MetadataArray::indexOf(const QString &name) const
{
    for (qsizetype i = 0; i < m_arsName.size(); ++i)
        if (m_arsName[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    // Tells merge to append, Lookup to return the default and Value to throw.
    return -1;
}

bool MetadataArray::HasKey(const QString &name) const
{
    return indexOf(name) >= 0;
}

QStringList MetadataArray::Keys() const
{
    QStringList copy = m_arsName;
    copy.detach();
    return copy;
}

Variant MetadataArray::Lookup(const QString &name, const Variant &defaultValue) const
{
    const qsizetype at = indexOf(name);
    return at < 0 ? defaultValue : m_arvValue[at];
}

Variant MetadataArray::Value(const QString &name) const
{
    const qsizetype at = indexOf(name);
    if (at < 0)
        throw KeyNotFoundException();
    return m_arvValue[at];
}

}  // namespace QMR_Zadaru
