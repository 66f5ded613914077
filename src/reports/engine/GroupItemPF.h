#pragma once

#include "platform/Color.h"
#include "platform/Dictionary.h"
#include "platform/JSONItem.h"
#include "reports/engine/AggregateQMR.h"
#include "reports/model/GroupItem.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class RecordSet;
class RecordSetInterface;
namespace DEZ_PrintKit {
class PrintBand;
}

// The row group: one band instance of a generated report, its items placed
// relative to the group. Beside the items it keeps what laying the rows out
// needs of its band (type, grouping, flags, colours), the values of the record
// it was made from and the aggregates its band's fields ask for.
//
// A row, like the other items, is not to be used from two threads at once:
// asking for its values may make them.
class GroupItemPF : public QMR_Zadaru::GroupItem {
public:
    // Copies flags, type, grouping, index and parity, clones the children,
    // gives the copy its own values dictionary holding the same values, and
    // leaves its aggregate list empty. NilObjectException for nil.
    explicit GroupItemPF(const std::shared_ptr<const GroupItemPF> &other);
    // From one band's JSON: the band keys only, no items. NilObjectException
    // for nil.
    explicit GroupItemPF(const JSONItemRef &json);
    // From a band and a row of values (nil: no values). The values themselves
    // are shared, not copied. NilObjectException for a nil band.
    GroupItemPF(const std::shared_ptr<const DEZ_PrintKit::PrintBand> &band, const DictionaryRef &values);
    // From a band and the current record of a record set (nil: no values);
    // every field of the record, in field order, the cursor left where it is.
    GroupItemPF(const std::shared_ptr<const DEZ_PrintKit::PrintBand> &band, const RecordSetInterface *records);
    // The same for a query's record set, known as one.
    GroupItemPF(const std::shared_ptr<const DEZ_PrintKit::PrintBand> &band, const RecordSet *records);
    // The same, the row holding the record set: its values dictionary is
    // made only when asked for (most rows never are), from the record the
    // row was made from wherever the set stands by then.
    GroupItemPF(const std::shared_ptr<const DEZ_PrintKit::PrintBand> &band, std::shared_ptr<const RecordSet> records);

    QMR_Zadaru::ItemRef Clone() const override;
    std::shared_ptr<GroupItemPF> ClonePF() const;

    // Appends one aggregate per distinct pair of kind and field name, first
    // from the row's own text items, then from the band's aggregate fields
    // (nil band: the row's items only). Never removes.
    void CreateAggregates(const std::shared_ptr<const DEZ_PrintKit::PrintBand> &band);
    // An entry of the same kind whose field name is equal, case ignored.
    bool AggregateExists(const AggregateQMR &aggregate) const;

    // True when at least three children remain once texts with empty text
    // are left out (every row has a top spacer, most a height spacer too).
    // The row is not changed.
    bool HasItems() const;
    // The values of the record the row was made from, by field name (empty
    // for none). Made at the first call if not made with the row; from then
    // on the row hands out that one dictionary, changes made to it included.
    const DictionaryRef &RecordSetValues() const;
    // The value of a field as RecordSetValues()->Value(name) finds it, nullptr
    // when there is none, without making the dictionary; valid while the row
    // and its values stay as they are. `place` as Dictionary::Find keeps it:
    // one place serves every row of one query.
    const Variant *FindValue(const QString &name, Dictionary::KeyPlace &place) const;
    // The saved bytes of a BLOB field; nullopt when the field held no BLOB.
    std::optional<QByteArray> SavedBlob(const QString &name) const;
    // A field's text (not a constant's) that is not empty.
    bool FieldsHaveValue() const;
    bool HasGrowableItems() const;
    // Page headers and footers and the report header and footer.
    bool IsHeaderFooter() const;
    // Moves every horizontal row of children down by the growth of the texts
    // above it; afterwards the children run row by row from the top and no
    // text with empty text is left. `pushDown` is the distance of the topmost
    // row (0 from a caller), `handled` receives the children as they are
    // placed (nil accepted).
    void GetGroupHeight(double pushDown, QMR_Zadaru::ItemList *handled);
    // Moves one child down by `distance` (texts, pictures, lines, ovals and
    // both rectangle kinds; nothing for other kinds).
    void SetItemTop(const QMR_Zadaru::ItemRef &item, double distance);

    bool AlternateColors = false;
    AggregateList aroAggregates;
    bool BorderBottom = false;
    bool BorderTop = false;
    // The bytes of the record's BLOB fields by field name (case folded). The
    // values dictionary holds a BLOB as text, from which no picture reads
    // back; rows made later from the saved values (trailers, page headers
    // and footers) take these along so their image fields still show.
    QHash<QString, QByteArray> dictRecordSetBlobs;
    Color EvenColor = Color(0, 0, 0, 0);
    bool EvenRow = false;
    QString GroupByField;
    QString GroupType;
    qint64 Index = 0;
    Color OddColor = Color(0, 0, 0, 0);
    bool PageBreak = false;
    bool RepeatEachPage = false;
    bool Visible = false;

    // A row the walk coloured as soon as it was made: its height with the
    // background in (ApplyRowColoring), and whether a text of it may ask to
    // blank its duplicates. None for a row still to be coloured.
    struct Coloured {
        double height = 0;
        bool mayBlank = true;
    };
    const std::optional<Coloured> &ColouredWhenMade() const { return m_coloured; }
    void SetColouredWhenMade(const Coloured &coloured) { m_coloured = coloured; }

private:
    struct CopyFrom {};
    GroupItemPF(const GroupItemPF &other, CopyFrom);
    void copyBand(const DEZ_PrintKit::PrintBand &band);
    void takeRecord(const RecordSet &set);
    void takeBlobs(const RecordSet &set);
    void offerAggregate(const QString &aggregateText, const QString &fieldName);
    qint64 AggregateCount() const { return qint64(aroAggregates.size()); }

    // The values once made (nil until then), and until then the record set
    // and record they are made from (nil: no values).
    mutable DictionaryRef m_values;
    mutable std::shared_ptr<const RecordSet> m_records;
    int m_record = -1;
    std::optional<Coloured> m_coloured;
};

using GroupItemPFRef = std::shared_ptr<GroupItemPF>;
