#include "reports/engine/GroupItemPF.h"

#include "platform/RecordSet.h"
#include "platform/RecordSetInterface.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintField.h"
#include "reports/model/ImageItem.h"
#include "reports/model/LineItem.h"
#include "reports/model/OvalItem.h"
#include "reports/model/RectItem.h"
#include "reports/model/RoundRectItem.h"
#include "reports/model/TextItem.h"

#include <algorithm>
#include <limits>

using QMR_Zadaru::ItemList;
using QMR_Zadaru::ItemRef;
using QMR_Zadaru::TextItem;

namespace {

template <class T>
const T &required(const std::shared_ptr<T> &object)
{
    if (!object)
        throw NilObjectException();
    return *object;
}

void copyValues(Dictionary &target, const Dictionary &source)
{
    for (int i = 0; i < source.Count(); ++i)
        target.SetValue(source.Key(i).StringValue(), source.ValueAt(i));
}

// A row's own dictionary of the same values, filed under their names as
// texts. Names that are texts already: a copy sharing the source's keys.
DictionaryRef ownValues(const Dictionary *source)
{
    if (!source)
        return std::make_shared<Dictionary>();
    for (int i = 0; i < source->Count(); ++i) {
        if (!source->Key(i).IsText()) {
            auto values = std::make_shared<Dictionary>();
            copyValues(*values, *source);
            return values;
        }
    }
    return source->Clone();
}

}  // namespace

GroupItemPF::GroupItemPF(const std::shared_ptr<const GroupItemPF> &other) : GroupItemPF(required(other), CopyFrom()) {}

GroupItemPF::GroupItemPF(const GroupItemPF &other, CopyFrom)
    : QMR_Zadaru::GroupItem(other, CopyTag()),
      AlternateColors(other.AlternateColors),
      BorderBottom(other.BorderBottom),
      BorderTop(other.BorderTop),
      dictRecordSetBlobs(other.dictRecordSetBlobs),
      EvenColor(other.EvenColor),
      EvenRow(other.EvenRow),
      GroupByField(other.GroupByField),
      GroupType(other.GroupType),
      Index(other.Index),
      OddColor(other.OddColor),
      PageBreak(other.PageBreak),
      RepeatEachPage(other.RepeatEachPage),
      Visible(other.Visible),
      // Values not made yet are made alike from the same record, each copy
      // its own.
      m_values(other.m_values ? ownValues(other.m_values.get()) : DictionaryRef()),
      m_records(other.m_values ? nullptr : other.m_records),
      m_record(other.m_record),
      m_coloured(other.m_coloured)
{
}

GroupItemPF::GroupItemPF(const JSONItemRef &json)
{
    const JSONItem &band = required(json);
    GroupType = band.Lookup(QStringLiteral("type"), QString()).StringValue();
    GroupByField = band.Lookup(QStringLiteral("groupBy"), QString()).StringValue();
    AlternateColors = band.Lookup(QStringLiteral("alternate"), false).BooleanValue();
    EvenColor = band.Lookup(QStringLiteral("fillcolor"), qint64(0xFFFFFFFF)).ColorValue();
    OddColor = band.Lookup(QStringLiteral("alternateColor"), qint64(0xFFFFFFFF)).ColorValue();
    PageBreak = band.Lookup(QStringLiteral("pageBreak"), false).BooleanValue();
    RepeatEachPage = band.Lookup(QStringLiteral("repeatEachPage"), false).BooleanValue();
    Index = band.Lookup(QStringLiteral("index"), qint64(-1)).Int64Value();
    BorderBottom = band.Lookup(QStringLiteral("borderBottom"), false).BooleanValue();
    BorderTop = band.Lookup(QStringLiteral("borderTop"), false).BooleanValue();
    Visible = band.Lookup(QStringLiteral("visible"), false).BooleanValue();
}

GroupItemPF::GroupItemPF(const std::shared_ptr<const DEZ_PrintKit::PrintBand> &band, const DictionaryRef &values)
{
    copyBand(required(band));
    m_values = ownValues(values.get());
}

GroupItemPF::GroupItemPF(const std::shared_ptr<const DEZ_PrintKit::PrintBand> &band, const RecordSetInterface *records)
{
    copyBand(required(band));
    // The report footer's row is made after the walk, with the set past its
    // last record: there is no record to read then, and the footer's figures
    // come from its aggregates, not from a row.
    if (!records || records->IsEOF() || records->IsBOF())
        return;
    if (const auto *set = dynamic_cast<const RecordSet *>(records)) {
        takeRecord(*set);
        return;
    }
    m_values = std::make_shared<Dictionary>();
    for (int i = 1; i <= records->FieldCount(); ++i) {
        const DatabaseField field = records->IdxField(i);
        m_values->SetValue(field.Name(), field.Value());
        // A later field of the same name replaces an earlier one, bytes too.
        if (field.IsBlob())
            dictRecordSetBlobs.insert(field.Name().toCaseFolded(), field.BlobValue());
        else if (!dictRecordSetBlobs.isEmpty())
            dictRecordSetBlobs.remove(field.Name().toCaseFolded());
    }
}

GroupItemPF::GroupItemPF(const std::shared_ptr<const DEZ_PrintKit::PrintBand> &band, const RecordSet *records)
{
    copyBand(required(band));
    if (!records || records->IsEOF() || records->IsBOF())
        return;
    takeRecord(*records);
}

GroupItemPF::GroupItemPF(const std::shared_ptr<const DEZ_PrintKit::PrintBand> &band,
                         std::shared_ptr<const RecordSet> records)
{
    copyBand(required(band));
    if (!records || records->IsEOF() || records->IsBOF())
        return;
    // The cells never change, and the set lives while a row holds it.
    m_record = records->Position();
    takeBlobs(*records);
    m_records = std::move(records);
}

// A query's rows: every row's dictionary shares the set's field names.
void GroupItemPF::takeRecord(const RecordSet &set)
{
    m_values = set.RowDictionary();
    takeBlobs(set);
}

// The bytes of the current record's BLOB fields, which the values cannot
// give back.
void GroupItemPF::takeBlobs(const RecordSet &set)
{
    if (!set.HasBlobs())
        return;
    for (int i = 0; i < set.FieldCount(); ++i) {
        // A later field of the same name replaces an earlier one, bytes too.
        const QString name = set.FieldNames()[i].toCaseFolded();
        if (set.IsBlobAt(i))
            dictRecordSetBlobs.insert(name, set.ColumnAt(i).BlobValue());
        else if (!dictRecordSetBlobs.isEmpty())
            dictRecordSetBlobs.remove(name);
    }
}

const DictionaryRef &GroupItemPF::RecordSetValues() const
{
    if (!m_values) {
        m_values = m_records ? m_records->RowDictionary(m_record) : std::make_shared<Dictionary>();
        m_records.reset();
    }
    return m_values;
}

const Variant *GroupItemPF::FindValue(const QString &name, Dictionary::KeyPlace &place) const
{
    if (m_values)
        return m_values->Find(name, place);
    if (m_records)
        return m_records->FindValue(m_record, name, place);
    return nullptr;
}

std::optional<QByteArray> GroupItemPF::SavedBlob(const QString &name) const
{
    const auto at = dictRecordSetBlobs.constFind(name.toCaseFolded());
    if (at == dictRecordSetBlobs.constEnd())
        return std::nullopt;
    return *at;
}

void GroupItemPF::copyBand(const DEZ_PrintKit::PrintBand &band)
{
    GroupType = band.BandType;
    GroupByField = band.GroupBy;
    AlternateColors = band.Alternate;
    EvenColor = band.FillColor;
    OddColor = band.AlternateColor;
    PageBreak = band.PageBreak;
    RepeatEachPage = band.RepeatEachPage;
    Index = band.Index;
    BorderBottom = band.BorderBottom;
    BorderTop = band.BorderTop;
    Visible = band.Visible;
}

ItemRef GroupItemPF::Clone() const
{
    return ClonePF();
}

std::shared_ptr<GroupItemPF> GroupItemPF::ClonePF() const
{
    return std::shared_ptr<GroupItemPF>(new GroupItemPF(*this, CopyFrom()));
}

void GroupItemPF::CreateAggregates(const std::shared_ptr<const DEZ_PrintKit::PrintBand> &band)
{
    for (const ItemRef &child : Items()) {
        if (child && !child->FieldName.isEmpty() && !child->Aggregate.isEmpty() &&
            TextItem::Of(child.get()))
            offerAggregate(child->Aggregate, child->FieldName);
    }
    if (!band)
        return;
    for (const DEZ_PrintKit::PrintFieldRef &field : band->GetAggregateFields()) {
        if (!field->FieldName.isEmpty() && !field->Aggregate.isEmpty())
            offerAggregate(field->Aggregate, field->FieldName);
    }
}

void GroupItemPF::offerAggregate(const QString &aggregateText, const QString &fieldName)
{
    auto candidate = std::make_shared<AggregateQMR>();
    candidate->AggregateType = AggregateQMR::TypeFromText(aggregateText);
    candidate->FieldName = fieldName;
    if (!AggregateExists(*candidate))
        aroAggregates.push_back(std::move(candidate));
}

bool GroupItemPF::AggregateExists(const AggregateQMR &aggregate) const
{
    return std::any_of(aroAggregates.begin(), aroAggregates.end(), [&](const AggregateQMRRef &entry) {
        return entry && entry->AggregateType == aggregate.AggregateType &&
               TextEquals(entry->FieldName, aggregate.FieldName);
    });
}

namespace {

const TextItem *asText(const ItemRef &item)
{
    return TextItem::Of(item.get());
}

}  // namespace

bool GroupItemPF::HasItems() const
{
    // Asked of every row made: the answer is known at the third child kept.
    int kept = 0;
    for (const ItemRef &child : Children()) {
        const TextItem *text = asText(child);
        if ((!text || !text->Text().isEmpty()) && ++kept > 2)
            return true;
    }
    return false;
}

bool GroupItemPF::FieldsHaveValue() const
{
    for (const ItemRef &child : Items()) {
        const TextItem *text = asText(child);
        if (text && !text->FieldName.isEmpty() && !text->Text().isEmpty())
            return true;
    }
    return false;
}

bool GroupItemPF::HasGrowableItems() const
{
    for (const ItemRef &child : Children()) {
        const TextItem *text = asText(child);
        if (text && text->AutoAdjustHeight())
            return true;
    }
    return false;
}

bool GroupItemPF::IsHeaderFooter() const
{
    for (const char *type : {"Header", "ReportHeader", "Footer", "ReportFooter"})
        if (GroupType.compare(QLatin1String(type), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void GroupItemPF::SetItemTop(const ItemRef &item, double distance)
{
    QMR_Zadaru::Item *child = item.get();
    if (!child)
        throw NilObjectException();
    // Kinds in a fixed order: a barcode is a box too but never moves, nor do
    // nested groups.
    if (auto *text = TextItem::Of(child))
        text->SetTop(text->Top() + distance);
    else if (auto *image = dynamic_cast<QMR_Zadaru::ImageItem *>(child))
        image->SetTop(image->Top() + distance);
    else if (auto *line = dynamic_cast<QMR_Zadaru::LineItem *>(child))
        line->SetTop(line->Top() + distance);
    else if (auto *oval = dynamic_cast<QMR_Zadaru::OvalItem *>(child))
        oval->SetTop(oval->Top() + distance);
    else if (auto *rect = dynamic_cast<QMR_Zadaru::RectItem *>(child))
        rect->SetTop(rect->Top() + distance);
    else if (auto *roundRect = dynamic_cast<QMR_Zadaru::RoundRectItem *>(child))
        roundRect->SetTop(roundRect->Top() + distance);
}

void GroupItemPF::GetGroupHeight(double pushDown, ItemList *handled)
{
    ItemList own;
    ItemList &done = handled ? *handled : own;
    // One pass per horizontal row of children, from the top. A loop, not a
    // call per row: a report file may hold any number of rows.
    for (;;) {
        double top = 10000;
        for (qint64 n = 0; n <= Ubound(); ++n)
            top = std::min(top, Item(n)->Bounds().Top());
        double growth = 0;
        bool found = false;
        for (qint64 n = Ubound(); n >= 0; --n) {
            const ItemRef child = Item(n);
            if (child->Bounds().Top() != top)
                continue;
            found = true;
            if (pushDown > 0)
                SetItemTop(child, pushDown);
            if (auto *text = TextItem::Of(child.get()); text && text->AutoAdjustHeight()) {
                if (!text->Text().isEmpty())
                    growth = std::max(growth, text->Bounds().Height() - text->Height());
                else
                    growth = -text->Height();
            }
            done.push_back(child);
            Remove(n);
        }
        // Children that all lie below 10000 points (or whose top is NaN) are
        // never found as a row: they stay where they are instead of being
        // searched for without end.
        if (Ubound() < 0 || !found) {
            ItemList rest = Items();
            for (qint64 n = Ubound(); n >= 0; --n)
                Remove(n);
            for (const ItemRef &child : done) {
                const TextItem *text = asText(child);
                if (!text || !text->Text().isEmpty())
                    Append(child);
            }
            for (const ItemRef &child : rest)
                Append(child);
            return;
        }
        pushDown += growth;
    }
}
