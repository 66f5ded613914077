#pragma once

#include "platform/RuntimeException.h"
#include "platform/Variant.h"
#include "reports/model/Base.h"
#include "reports/model/INameLookup.h"
#include "reports/model/Pair.h"
#include "reports/model/Rect.h"

#include <initializer_list>
#include <vector>

namespace QMR_Zadaru {

// A placed output element. A plain Item is no kind: it answers no name, and
// Bounds and Clone raise. The kinds give their box, their copy and their
// names; the engine writes the public fields directly.
class Item : public Base, public INameLookup {
public:
    Item();
    explicit Item(StyleSetRef style);
    ~Item() override;

    // The aggregate kind ("sum", "count", ...) whose result the item shows.
    QString Aggregate;
    // The data field the item shows.
    QString FieldName;
    // How the engine formats the aggregate's value into the item's text.
    QString Formatting;
    // Named values; replaced as a whole by AddMetadata, never changed in place.
    std::shared_ptr<IMetadata> Metadata;
    // The creator's own value (the engine keeps the design item's id here).
    Variant Tag;

    // Replaces Metadata with a new object holding its entries merged with the
    // pairs (a repeated name keeps its first place and takes the last value).
    // Copy on write: items sharing the old object keep it unchanged.
    // TypeMismatchException for a value CastValue refuses,
    // IllegalCastException when the old metadata answers no names; either
    // way Metadata stays as it was.
    void AddMetadata(const std::vector<Pair> &pairs);
    void AddMetadata(std::initializer_list<Pair> pairs);

    virtual QMR_Zadaru::Rect Bounds();
    // A new item of the same kind: own geometry copied, style set and
    // metadata shared.
    virtual ItemRef Clone() const;
    // Edges included. Tested positively, so a NaN coordinate or box holds no
    // point.
    virtual bool ContainsPoint(double x, double y);
    // The path from this item to the target, or nil when the target is
    // neither this item nor below it.
    virtual std::shared_ptr<Path> FindItem(const ItemRef &target);

    bool HasKey(const QString &name) const override;
    QStringList Keys() const override;
    Variant Lookup(const QString &name, const Variant &defaultValue) const override;
    Variant Value(const QString &name) const override;

    // Equal, or within one unit in the last place: the test every setter uses
    // to decide whether a value changed.
    static bool AlmostEqual(double a, double b);

protected:
    // With a tag, the copy carries that tag.
    struct CopyTag {
        const Variant *tag = nullptr;
    };
    // Shares the source's style set and metadata; copies nothing else.
    Item(const Item &source, CopyTag);

    // The kind's answer for one of its names; false (answer untouched) for
    // any other name.
    virtual bool LookupProperty(const QString &name, Variant &answer) const;
    // The setter rule: store and announce only a real change.
    void SetDouble(double &field, double value);
    // Name matching of the lookups: letter case ignored.
    static bool Is(const QString &name, const char *key);
    // The names every kind but the barcode answers: "metadata" and "style".
    bool LookupShared(const QString &name, Variant &answer) const;

    template <class T>
    static const T &Source(const std::shared_ptr<const T> &source)
    {
        if (!source)
            throw NilObjectException();
        return *source;
    }

private:
    static bool FindItemInContainer(const IContainer &container, const QMR_Zadaru::Item *target,
                                    std::vector<qint64> &indexes);
};

}  // namespace QMR_Zadaru
