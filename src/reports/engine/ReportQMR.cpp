#include "reports/engine/ReportQMR.h"

#include "platform/RuntimeException.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/definition/items/PrintField.h"

using DEZ_PrintKit::PrintBand;
using DEZ_PrintKit::PrintBandRef;
using DID_UdadezodEro::DBWrapperRef;

namespace {

// A key the definition holds as an object or array; anything else reads as
// absent, so the loader given it does nothing.
JSONItemRef ChildOrNil(const JSONItemRef &json, const QString &key)
{
    if (!json || !json->IsObject())
        return nullptr;
    return json->Child(key);
}

}  // namespace

ReportQMR::ReportQMR(DBWrapperRef wrapper, JSONItemRef definition)
    : oDBWrapper(std::move(wrapper)), oReportJSON(std::move(definition)), aroPage(std::make_shared<PageArray>())
{
    LoadReportBands(ChildOrNil(oReportJSON, QStringLiteral("Bands")));
    if (!oDBWrapper)
        return;
    if (oDBWrapper->oDBInfo && oDBWrapper->oDBInfo->aroQueryConditions.empty())
        LoadReportWhereConditions(ChildOrNil(oReportJSON, QStringLiteral("WhereConditions")));
}

ReportQMR::~ReportQMR() = default;

void ReportQMR::Kill()
{
    mbKilled.store(true, std::memory_order_release);
}

void ReportQMR::CheckKilled() const
{
    if (mbKilled.load(std::memory_order_acquire))
        throw ThreadEndException();
}

void ReportQMR::PrepareRun()
{
    if (oDBWrapper)
        m_runWrapper = oDBWrapper->Clone();
    if (oReportJSON)
        m_runJSON = JSONItem::Parse(oReportJSON->ToString(false));
}

bool ReportQMR::ReportCanRun() const
{
    for (const PrintBandRef &band : aroBands) {
        if (!band)
            continue;
        const QString type = band->BandType;
        if (type.compare(QLatin1String("Body"), Qt::CaseInsensitive) != 0
            && type.compare(QLatin1String("Break"), Qt::CaseInsensitive) != 0)
            continue;
        for (const auto &item : band->Items())
            if (std::dynamic_pointer_cast<DEZ_PrintKit::PrintField>(item))
                return true;
    }
    return false;
}

bool ReportQMR::HasDynamicVariables() const
{
    if (!oDBWrapper || !oDBWrapper->oDBInfo)
        throw NilObjectException();
    return oDBWrapper->oDBInfo->HasDynamicVariables();
}

std::vector<PrintBandRef> ReportQMR::AllBands() const
{
    std::vector<PrintBandRef> all = aroBands;
    for (const PrintBandRef &band : {oPageHeader, oPageFooter, oReportHeader, oReportFooter})
        if (band)
            all.push_back(band);
    return all;
}

void ReportQMR::ClearBandReferences()
{
    for (const PrintBandRef &band : aroBands) {
        if (!band)
            continue;
        band->oTrailingBand.reset();
        band->oHeaderBand.reset();
    }
}

void ReportQMR::LoadReportBands(const JSONItemRef &bands)
{
    if (!bands)
        return;
    for (int i = 0; i < bands->Count(); ++i) {
        PrintBandRef band = PrintBand::FromJSON(bands->ChildAt(i), nullptr, nullptr);
        if (band->Visible)
            aroBands.push_back(band);
    }
}

void ReportQMR::LoadReportWhereConditions(const JSONItemRef &conditions)
{
    if (!conditions)
        return;
    if (!oDBWrapper || !oDBWrapper->oDBInfo)
        throw NilObjectException();
    for (int i = 0; i < conditions->Count(); ++i)
        oDBWrapper->oDBInfo->aroQueryConditions.push_back(
            std::make_shared<DID_UdadezodEro::QueryCondition>(conditions->ChildAt(i)));
}

void ReportQMR::LoadReportLayout(const JSONItemRef &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

void ReportQMR::ExtractBandInfo(const JSONItemRef &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

void ReportQMR::SetupZadaruStyles(const JSONItemRef &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

void ReportQMR::Reset()
{
    aroBands.clear();
    aroPage->clear();
    arsScriptError.clear();
    dtReport = Date::Now();
}

ReportQMR::PageArrayRef ReportQMR::CreateReport(const DBWrapperRef &, QMR_Thread *)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

ReportQMR::PageArrayRef ReportQMR::CreateReport(const DataArrayQMRRef &, QMR_Thread *)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

QMR_Zadaru::PageRef ReportQMR::CreateNewPage(double &, double &, qint64, bool)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

void ReportQMR::AppendPageFooter(const QMR_Zadaru::PageRef &, qint64)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

GroupItemPFRef ReportQMR::CreatePageFooter(qint64)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

void ReportQMR::ApplyRowColoring(const GroupItemPFRef &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

void ReportQMR::ApplyRowsToPage()
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

double ReportQMR::RepeatEachPage(const QMR_Zadaru::PageRef &, qint64, qint64, const DictionaryRef &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

QMR_Zadaru::ItemList ReportQMR::CreateItems(const DEZ_PrintKit::PrintItemRef &, const PrintBandRef &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

QMR_Zadaru::ItemList ReportQMR::CreateItems(const DEZ_PrintKit::PrintItemRef &, const PrintBandRef &,
                                            const DictionaryRef &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

QMR_Zadaru::ItemList ReportQMR::CreateItems(const DEZ_PrintKit::PrintItemRef &, const PrintBandRef &,
                                            const RecordSetRef &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

void ReportQMR::UpdateUI(const QString &, const QString &)
{
}

// ---- record walk, rows, aggregates and tokens ----

#include "platform/DateFormatLocale.h"
#include "platform/Text.h"
#include "reports/engine/AggregateQMR.h"
#include "reports/engine/DataArrayQMR.h"
#include "reports/engine/GroupItemPF.h"
#include "reports/definition/items/PrintText.h"
#include "reports/model/LineItem.h"
#include "reports/model/MetadataArray.h"
#include "reports/model/Page.h"
#include "reports/model/RectItem.h"
#include "reports/model/StyleSet.h"
#include "reports/model/TextItem.h"

#include <algorithm>
#include <cmath>

struct ReportQMR::WalkState {
    // Group field (letter case ignored) to the newest "Break" row kept for it.
    Dictionary newestHeaderRows;
    // The run's date formatters, made at first need in the locale current then.
    std::unique_ptr<::DateFormatLocale> dateFormats;
};

ReportQMR::WalkState &ReportQMR::walkState() const
{
    if (!m_walk)
        const_cast<ReportQMR *>(this)->m_walk = std::make_shared<WalkState>();
    return *m_walk;
}

namespace {

// The change test of the walk: Variant equality, except that NaN equals NaN
// (nil already equals nil): a NaN group value would otherwise restart its
// group for ever.
bool sameGroupValue(const Variant &a, const Variant &b)
{
    if (a.GetType() == Variant::Type::Double && b.GetType() == Variant::Type::Double && std::isnan(a.DoubleValue()) &&
        std::isnan(b.DoubleValue()))
        return true;
    return a == b;
}

bool isBandType(const DEZ_PrintKit::PrintBand &band, const char *type)
{
    return TextEquals(band.BandType, QLatin1String(type));
}

qint64 counterValue(const Dictionary &counters, qint64 key)
{
    return counters.Value(key, qint64(0)).Int64Value();
}

}  // namespace

qint64 ReportQMR::CreateRows(const RecordSetRef &records, qint64 iBandIndex, const DictionaryRef &dictGroupValues,
                             const DictionaryRef &dictGroupAggregates)
{
    if (!records)
        throw NilObjectException();
    return walkRows(*records, records, nullptr, iBandIndex, dictGroupValues, dictGroupAggregates);
}

qint64 ReportQMR::CreateRows(const DataArrayQMRRef &data, qint64 iBandIndex, const DictionaryRef &dictGroupValues,
                             const DictionaryRef &dictGroupAggregates)
{
    if (!data)
        throw NilObjectException();
    return walkRows(*data, nullptr, data, iBandIndex, dictGroupValues, dictGroupAggregates);
}

// Header and body rows: from the record set, or from the data array's own
// row dictionary.
GroupItemPFRef ReportQMR::walkRow(const RecordSetRef &records, const DataArrayQMRRef &memory,
                                  const PrintBandRef &band, bool evenRow)
{
    if (memory)
        return CreateRow(memory->CurrentRecord(), band, evenRow);
    return CreateRow(records, band, evenRow);
}

bool ReportQMR::hasBodyBand() const
{
    return std::any_of(aroBands.begin(), aroBands.end(),
                       [](const PrintBandRef &b) { return b && isBandType(*b, "Body"); });
}

// One call visits one band and returns the position of the next. A run of
// group header bands is walked in this one call, outermost first (a loop
// where each header used to call the walk for the band below it: report
// files may nest groups without limit).
qint64 ReportQMR::walkRows(RecordSetInterface &source, const RecordSetRef &records, const DataArrayQMRRef &memory,
                           qint64 p, DictionaryRef dictGroupValues, const DictionaryRef &dictGroupAggregates)
{
    DictionaryRef groupAggregates = dictGroupAggregates;
    for (;;) {
        // 1. Script counters of the bands after the outermost group header
        // start again.
        if (iHighestBreak != -1 && dictCounter) {
            for (const Variant &key : dictCounter->Keys()) {
                CheckKilled();
                if (key.Int64Value() > iHighestBreak)
                    dictCounter->SetValue(key, qint64(0));
            }
        }
        // 2.
        if (p < 0)
            return -1;
        // 3. Past the last band: the end of the walk or a new pass.
        if (p > qint64(aroBands.size()) - 1) {
            if (source.IsEOF())
                return -1;
            // An empty body row left its record unread; a layout without a
            // body band reads one record per pass, as a hidden body does.
            if (mbGroupHadNoData || !hasBodyBand()) {
                source.MoveNext();
                if (source.IsEOF())
                    return -1;
            }
            return 0;
        }
        // A pass never starts without a record: a query without rows makes
        // no group, and so no trailer of nothing.
        if (p == 0 && source.IsEOF())
            return -1;
        // 4.
        const PrintBandRef band = aroBands[size_t(p)];
        if (!band)
            throw NilObjectException();
        // 5.
        if (!dictEvenOddCounter)
            dictEvenOddCounter = std::make_shared<Dictionary>();
        // 6. Jump to the header band of the outermost changed group.
        if (p == 0 && iLastGroupChange != 0)
            return iLastGroupChange;
        // 7.
        if (dictSkipTrailingBand && dictSkipTrailingBand->HasKey(p))
            return p + 1;
        // 8. Hidden bands make no row.
        if (!band->Visible) {
            if (isBandType(*band, "Break")) {
                SetupAggregatesDictionary(band, groupAggregates);
            } else if (isBandType(*band, "Body")) {
                source.MoveNext();
            }
            return p + 1;
        }
        // 9.
        if (!dictEvenOddCounter->HasKey(p))
            dictEvenOddCounter->SetValue(p, qint64(0));
        const bool evenRow = counterValue(*dictEvenOddCounter, p) % 2 == 0;
        // 10.
        if (isBandType(*band, "Break")) {
            // 11. Group header.
            if (!dictGroupValues)
                dictGroupValues = std::make_shared<Dictionary>();
            SetupAggregatesDictionary(band, groupAggregates);
            dictGroupValues->SetValue(band->GroupBy, source.Field(band->GroupBy).Value());
            const GroupItemPFRef row = walkRow(records, memory, band, evenRow);
            if (row->HasItems()) {
                aroRows.push_back(row);
                dictEvenOddCounter->SetValue(p, counterValue(*dictEvenOddCounter, p) + 1);
                walkState().newestHeaderRows.SetValue(row->GroupByField, row);
            }
            ++p;  // the band below, in this same call
            continue;
        }
        if (isBandType(*band, "Trailing"))
            return walkTrailer(band, p, evenRow, dictGroupAggregates);
        if (isBandType(*band, "Body"))
            return walkBody(source, records, memory, band, p, dictGroupValues, dictGroupAggregates);
        sLastError = QStringLiteral("Unknown bandtype found: ") + band->BandType;
        return -1;
    }
}

// The newest group header row of a group field, as a search of the rows
// from the last one back would find it: the walk notes each header row it
// keeps, so a trailer costs one look-up however many rows came before.
GroupItemPFRef ReportQMR::findGroupHeaderRow(const QString &groupBy) const
{
    return walkState().newestHeaderRows.Value(groupBy, Variant()).ObjectAs<GroupItemPF>();
}

// 12. Group trailer: made from the values of the record that opened its
// group.
qint64 ReportQMR::walkTrailer(const PrintBandRef &band, qint64 p, bool evenRow,
                              const DictionaryRef &dictGroupAggregates)
{
    const GroupItemPFRef header = findGroupHeaderRow(band->GroupBy);
    const GroupItemPFRef trailer = CreateRow(header ? header->dictRecordSetValues : DictionaryRef(), band, evenRow);
    if (band->HasAggregates() && dictGroupAggregates && dictGroupAggregates->HasKey(band->GroupBy)) {
        const auto list = dictGroupAggregates->Value(band->GroupBy).ObjectAs<AggregateListObject>();
        const AggregateList aggregates = list ? list->Items : AggregateList();
        ReplaceAggregateData(trailer, aggregates);
        // The header row receives its group's results only now, in place.
        if (!band->oHeaderBand.expired() && header)
            ReplaceAggregateData(header, aggregates);
        dictGroupAggregates->Remove(band->GroupBy);
    }
    aroRows.push_back(trailer);
    dictEvenOddCounter->SetValue(p, counterValue(*dictEvenOddCounter, p) + 1);
    return p + 1;
}

// 13. Body rows until the data ends, a group changes or a row is empty.
qint64 ReportQMR::walkBody(RecordSetInterface &source, const RecordSetRef &records, const DataArrayQMRRef &memory,
                           const PrintBandRef &band, qint64 p, const DictionaryRef &dictGroupValues,
                           const DictionaryRef &dictGroupAggregates)
{
    for (;;) {
        CheckKilled();
        if (source.IsEOF())
            return p + 1;
        if (dictGroupValues && dictGroupValues->Count() > 0) {
            qint64 changed = -1;
            for (int i = dictGroupValues->Count() - 1; i >= 0; --i) {
                CheckKilled();
                const QString key = dictGroupValues->Key(i).StringValue();
                if (!sameGroupValue(source.Field(key).Value(), dictGroupValues->ValueAt(i)))
                    changed = i;
            }
            if (changed != -1) {
                iLastGroupChange = changed;
                FindTrailersToSkip();
                return p + 1;
            }
        }
        iLastGroupChange = 0;
        dictSkipTrailingBand = std::make_shared<Dictionary>();
        const bool evenRow = counterValue(*dictEvenOddCounter, p) % 2 == 0;
        const GroupItemPFRef row = walkRow(records, memory, band, evenRow);
        if (!row->HasItems()) {
            mbGroupHadNoData = true;
            return p + 1;
        }
        ProcessReportHeaderFooterAggregates(row);
        ProcessGroupAggregates(row, dictGroupAggregates);
        aroRows.push_back(row);
        dictEvenOddCounter->SetValue(p, counterValue(*dictEvenOddCounter, p) + 1);
        mbGroupHadNoData = false;
        source.MoveNext();
    }
}

void ReportQMR::FindTrailersToSkip()
{
    if (!dictSkipTrailingBand)
        dictSkipTrailingBand = std::make_shared<Dictionary>();
    for (qint64 n = iLastGroupChange - 1; n >= 0; --n) {
        CheckKilled();
        if (n >= qint64(aroBands.size()) || !aroBands[size_t(n)])
            continue;
        const DEZ_PrintKit::PrintBand &header = *aroBands[size_t(n)];
        const PrintBandRef trailer = header.oTrailingBand.lock();
        if (!trailer)
            continue;
        const auto at = std::find(aroBands.begin(), aroBands.end(), trailer);
        if (at != aroBands.end())
            dictSkipTrailingBand->SetValue(qint64(at - aroBands.begin()), header.GroupBy);
    }
}

// ---- rows ----

GroupItemPFRef ReportQMR::CreateRow(const RecordSetRef &records, const PrintBandRef &band, bool evenRow)
{
    return buildRow(band, evenRow, [&](const PrintBandRef &b) { return ProcessBandScript(records, b); },
                    [&](const PrintBandRef &b) { return std::make_shared<GroupItemPF>(b, records.get()); },
                    [&](const DEZ_PrintKit::PrintItemRef &item, const PrintBandRef &b) {
                        return CreateItems(item, b, records);
                    });
}

GroupItemPFRef ReportQMR::CreateRow(const DictionaryRef &values, const PrintBandRef &band, bool evenRow)
{
    return buildRow(band, evenRow, [&](const PrintBandRef &b) { return ProcessBandScript(values, b); },
                    [&](const PrintBandRef &b) { return std::make_shared<GroupItemPF>(b, values); },
                    [&](const DEZ_PrintKit::PrintItemRef &item, const PrintBandRef &b) {
                        return CreateItems(item, b, values);
                    });
}

template <class Script, class Group, class Items>
GroupItemPFRef ReportQMR::buildRow(PrintBandRef band, bool evenRow, Script runScript, Group makeGroup,
                                   Items makeItems)
{
    if (!band)
        throw NilObjectException();
    // 1. A script works on a copy of the band; the design band never changes.
    if (!band->Script().isEmpty())
        band = runScript(band->CloneBand());
    // 2.
    const GroupItemPFRef group = makeGroup(band);
    group->EvenRow = evenRow;
    // 3. Hidden texts take the colour of the row's background.
    auto hidden = std::make_shared<QMR_Zadaru::StyleSet>();
    hidden->SetTextColor(band->FillColor);
    if (band->Alternate && !evenRow)
        hidden->SetTextColor(band->AlternateColor);
    // 4.
    auto spacer = [&](double height) {
        auto rect = std::make_shared<QMR_Zadaru::RectItem>(0, 0, 0, height);
        rect->Style()->SetLineWidth(0);
        rect->Style()->SetLineColor(band->FillColor);
        rect->Style()->SetFillColor(band->FillColor);
        group->Append(rect);
    };
    spacer(1);
    // 5.
    for (const DEZ_PrintKit::PrintItemRef &design : band->Items()) {
        CheckKilled();
        if (!design)
            continue;
        const QMR_Zadaru::ItemList items = makeItems(design, band);
        const auto *text = dynamic_cast<const DEZ_PrintKit::PrintText *>(design.get());
        for (const QMR_Zadaru::ItemRef &m : items) {
            if (!m)
                continue;
            m->Tag = design->UID();
            if (text && !text->Format.isEmpty())
                m->AddMetadata({QMR_Zadaru::Pair{QStringLiteral("DateFormat"), text->Format}});
            if (design->Visible) {
                group->Append(m);
            } else if (dynamic_cast<QMR_Zadaru::TextItem *>(m.get())) {
                m->SetStyle(hidden);
                group->Append(m);
            }
        }
    }
    // 6.
    if (band->Height > 0)
        spacer(band->Height);
    // 7., 8.
    const double width = dPageWidthPt - dLeftMarginPt - dRightMarginPt;
    auto border = [&](double y) {
        auto line = std::make_shared<QMR_Zadaru::LineItem>(0, y, width, y);
        line->Style()->SetLineWidth(1);
        line->Style()->SetLineColor(Color::FromInteger(0x00000000));
        group->Append(line);
    };
    if (group->BorderTop)
        border(0);
    if (group->BorderBottom)
        border(group->Bounds().Height() - 1);
    return group;
}

// ---- text borders and database pictures ----

void ReportQMR::ProcessTextBorderItems(const std::shared_ptr<DEZ_PrintKit::PrintText> &item, QMR_Zadaru::ItemList &items)
{
    if (!item)
        throw NilObjectException();
    const DEZ_PrintKit::PrintText &text = *item;
    if (!text.Border)
        return;
    auto style = std::make_shared<QMR_Zadaru::StyleSet>();
    style->SetFillColor(Color::FromInteger(0xFFFFFFFF));
    style->SetLineColor(text.BorderColor);
    style->SetLineWidth(double(text.BorderWeight));
    const double l = text.Left, t = text.Top(), w = text.Width, h = text.Height, r = text.Right(), b = text.Bottom();
    switch (text.BorderType) {
    case 0:
        items.push_back(std::make_shared<QMR_Zadaru::LineItem>(l - 1, t - 1, r + 1, t - 1, style));
        if (text.BorderDouble)
            items.push_back(std::make_shared<QMR_Zadaru::LineItem>(l - 1, t - 3, r + 1, t - 3, style));
        break;
    case 1:
        items.push_back(std::make_shared<QMR_Zadaru::LineItem>(l - 1, b + 1, r + 1, b + 1, style));
        if (text.BorderDouble)
            items.push_back(std::make_shared<QMR_Zadaru::LineItem>(l - 1, b + 3, r + 1, b + 3, style));
        break;
    case 2:
        items.push_back(std::make_shared<QMR_Zadaru::RectItem>(l - 1, t - 1, w + 1, h + 1, style));
        if (text.BorderDouble)
            items.push_back(std::make_shared<QMR_Zadaru::RectItem>(l - 3, t - 3, w + 5, h + 5, style));
        break;
    default: break;
    }
}

QImage ReportQMR::DBFieldToPicture(const DatabaseField &field) const
{
    if (!oDBWrapper)
        throw NilObjectException();
    const QString kind = oDBWrapper->Type;
    auto picture = [](const QByteArray &bytes) { return bytes.isEmpty() ? QImage() : QImage::fromData(bytes); };
    if (TextEquals(kind, QStringLiteral("SQLite")) || TextEquals(kind, QStringLiteral("ODBC"))) {
        if (field.Value().GetType() == Variant::Type::Picture)
            return field.Value().PictureValue();
        return field.IsNull() ? QImage() : picture(field.BlobValue());
    }
    if (TextEquals(kind, QStringLiteral("CubeSQL"))) {
        const QString text = field.StringValue();
        if (text.isEmpty())
            return QImage();
        return picture(QByteArray::fromBase64(text.toLatin1()));
    }
    if (TextEquals(kind, QStringLiteral("PostgreSQL"))) {
        const QString text = field.StringValue();
        if (text.isEmpty())
            return QImage();
        return picture(QByteArray::fromHex(text.toLatin1()));
    }
    return QImage();
}

QImage ReportQMR::DBFieldToPicture(const Variant &value) const
{
    // A row dictionary keeps a record's values: read them as that record's
    // field would be read (a picture value is taken as it is).
    if (value.GetType() == Variant::Type::Picture) {
        if (!oDBWrapper)
            throw NilObjectException();
        return value.PictureValue();
    }
    return DBFieldToPicture(DatabaseField(QString(), value));
}

// ---- aggregates ----

void ReportQMR::ProcessAggregate(const Variant &value, const AggregateQMRRef &aggregate)
{
    if (!aggregate)
        throw NilObjectException();
    aggregate->Fold(value);
}

void ReportQMR::SetupAggregatesDictionary(const PrintBandRef &band, DictionaryRef &table)
{
    if (!band)
        throw NilObjectException();
    if (!table)
        table = std::make_shared<Dictionary>();
    GroupItemPF group(band, std::make_shared<Dictionary>());
    group.CreateAggregates(band->oTrailingBand.lock());
    table->SetValue(band->GroupBy, std::make_shared<AggregateListObject>(group.aroAggregates));
}

void ReportQMR::SetupReportHeaderFooterAggregates()
{
    for (const PrintBandRef &band : {oReportHeader, oReportFooter}) {
        if (!band || !band->Visible)
            continue;
        for (const DEZ_PrintKit::PrintFieldRef &field : band->GetAggregateFields()) {
            CheckKilled();
            auto aggregate = std::make_shared<AggregateQMR>();
            aggregate->AggregateType = AggregateQMR::TypeFromText(field->Aggregate);
            aggregate->FieldName = field->FieldName;
            aroReportHeaderFooterAggregates.push_back(aggregate);
        }
    }
}

void ReportQMR::ProcessGroupAggregates(const GroupItemPFRef &row, const DictionaryRef &table)
{
    if (!table)
        return;
    if (!row)
        throw NilObjectException();
    for (int i = 0; i < table->Count(); ++i) {
        const auto list = table->ValueAt(i).ObjectAs<AggregateListObject>();
        if (!list)
            continue;
        for (const AggregateQMRRef &aggregate : list->Items) {
            CheckKilled();
            ProcessAggregate(row->dictRecordSetValues->Value(aggregate->FieldName), aggregate);
        }
    }
}

void ReportQMR::ProcessReportHeaderFooterAggregates(const GroupItemPFRef &row)
{
    if (!row)
        throw NilObjectException();
    for (const AggregateQMRRef &aggregate : aroReportHeaderFooterAggregates) {
        CheckKilled();
        ProcessAggregate(row->dictRecordSetValues->Value(aggregate->FieldName), aggregate);
    }
}

namespace {

bool matchesAggregate(const QMR_Zadaru::Item &item, const AggregateQMR &aggregate)
{
    return TextEquals(item.Aggregate, aggregate.GetAggregateType()) && TextEquals(item.FieldName, aggregate.FieldName);
}

}  // namespace

void ReportQMR::ReplaceAggregateData(const GroupItemPFRef &row, const std::vector<AggregateQMRRef> &aggregates)
{
    if (!row)
        throw NilObjectException();
    const QMR_Zadaru::ItemList children = row->Items();
    for (const AggregateQMRRef &aggregate : aggregates) {
        if (!aggregate)
            throw NilObjectException();
        for (const QMR_Zadaru::ItemRef &child : children) {
            CheckKilled();
            auto *text = dynamic_cast<QMR_Zadaru::TextItem *>(child.get());
            if (text && matchesAggregate(*text, *aggregate))
                text->SetText(aggregate->GetReportValue(text->Formatting));
        }
    }
}

AggregateQMRRef ReportQMR::GetHeaderFooterAggregate(const std::shared_ptr<QMR_Zadaru::TextItem> &item)
{
    if (!item)
        throw NilObjectException();
    for (const AggregateQMRRef &aggregate : aroReportHeaderFooterAggregates)
        if (aggregate && matchesAggregate(*item, *aggregate))
            return aggregate;
    return nullptr;
}

// ---- band scripts ----


// The row count a band's script sees: one more for every row of bands of
// that index, the script empty or not.
qint64 ReportQMR::countScriptRow(const DEZ_PrintKit::PrintBand &band)
{
    // The report header row is built before the driver makes the run's
    // counters; its script must still find a table to count in.
    if (!dictCounter)
        dictCounter = std::make_shared<Dictionary>();
    const qint64 k = band.Index;
    dictCounter->SetValue(k, counterValue(*dictCounter, k) + 1);
    return counterValue(*dictCounter, k);
}

PrintBandRef ReportQMR::ProcessBandScript(const RecordSetRef &records, const PrintBandRef &band)
{
    if (!band)
        throw NilObjectException();
    const qint64 count = countScriptRow(*band);
    if (band->Script().isEmpty())
        return band;
    auto fields = std::make_shared<Dictionary>();
    if (records && !records->IsEOF() && !records->IsBOF()) {
        for (int i = 1; i <= records->FieldCount(); ++i) {
            CheckKilled();
            const DatabaseField field = records->IdxField(i);
            fields->SetValue(field.Name(), field.Value());
        }
    }
    return runBandScript(band, fields, count);
}

PrintBandRef ReportQMR::ProcessBandScript(const DictionaryRef &values, const PrintBandRef &band)
{
    if (!band)
        throw NilObjectException();
    const qint64 count = countScriptRow(*band);
    if (band->Script().isEmpty())
        return band;
    auto fields = std::make_shared<Dictionary>();
    if (values) {
        for (int i = 0; i < values->Count(); ++i) {
            CheckKilled();
            fields->SetValue(values->Key(i).StringValue(), values->ValueAt(i));
        }
    }
    return runBandScript(band, fields, count);
}

PrintBandRef ReportQMR::runBandScript(const PrintBandRef &band, const DictionaryRef &fields, qint64 count)
{
    Q_UNUSED(fields);
    Q_UNUSED(count);
    return band;
}

// ---- header and footer tokens ----

namespace {

void replaceFirst(QString &text, const QString &token, const QString &value)
{
    const qsizetype at = text.indexOf(token);
    if (at >= 0)
        text.replace(at, token.size(), value);
}

}  // namespace

void ReportQMR::ProcessHeadersFooters()
{
    if (!aroPage)
        return;
    const QString pageCount = QString::number(aroPage->size());
    for (size_t p = 0; p < aroPage->size(); ++p) {
        const QMR_Zadaru::PageRef &page = (*aroPage)[p];
        if (!page)
            throw NilObjectException();
        for (const QMR_Zadaru::ItemRef &item : page->Items()) {
            CheckKilled();
            const auto row = std::dynamic_pointer_cast<GroupItemPF>(item);
            if (!row || !row->IsHeaderFooter())
                continue;
            for (const QMR_Zadaru::ItemRef &child : row->Items()) {
                CheckKilled();
                const auto text = std::dynamic_pointer_cast<QMR_Zadaru::TextItem>(child);
                if (!text)
                    continue;
                if (!text->Aggregate.isEmpty()) {
                    if (const AggregateQMRRef aggregate = GetHeaderFooterAggregate(text))
                        text->SetText(aggregate->GetReportValue(text->Formatting));
                    continue;
                }
                QString s = text->Text();
                if (s.contains(QLatin1String("//"))) {
                    QString code = QStringLiteral("TS_ZadarUhort");
                    if (const auto metadata = std::dynamic_pointer_cast<QMR_Zadaru::MetadataArray>(text->Metadata))
                        code = metadata->Lookup(QStringLiteral("DateFormat"), code).StringValue();
                    replaceFirst(s, QStringLiteral("//"), DateFormatLocale(code, dtReport));
                }
                replaceFirst(s, QStringLiteral("??"), GetQueryParameters());
                replaceFirst(s, QStringLiteral("####"), QString::number(p + 1));
                replaceFirst(s, QStringLiteral("%%%%"), pageCount);
                text->SetText(s);
            }
        }
    }
}

QString ReportQMR::GetQueryParameters() const
{
    QStringList parts;
    // A run over an in-memory source has no conditions to name.
    if (!oDBWrapper || !oDBWrapper->oDBInfo)
        return QString();
    for (const auto &condition : oDBWrapper->oDBInfo->aroQueryConditions) {
        if (condition && condition->bIsRuntime)
            parts.append(condition->sUserLabel + QStringLiteral(": ") + condition->TagHumanReadable.StringValue());
    }
    return parts.join(QStringLiteral(", "));
}

// ---- date format codes ----

QString ReportQMR::DateFormatLocale(const QString &code, const std::optional<Date> &when) const
{
    using Style = ::DateFormatLocale::Style;
    if (!when)
        throw NilObjectException();
    const Date &date = *when;
    if (TextEquals(code, QStringLiteral("SQL_Date")))
        return date.SQLDate();
    if (TextEquals(code, QStringLiteral("SQL_Time")))
        return date.SQLDateTime().right(8);
    if (TextEquals(code, QStringLiteral("SQL_Timestamp")))
        return date.SQLDateTime();
    static const struct {
        const char *code;
        Style date, time;
    } kCodes[] = {
        {"TS_FullMedium", Style::kFull, Style::kMedium},     {"TS_FullShort", Style::kFull, Style::kShort},
        {"D_FullNone", Style::kFull, Style::kNone},          {"TS_LongMedium", Style::kLong, Style::kMedium},
        {"TS_LongShort", Style::kLong, Style::kShort},       {"D_LongNone", Style::kLong, Style::kNone},
        {"TS_MediumMedium", Style::kMedium, Style::kMedium}, {"TS_MediumShort", Style::kMedium, Style::kShort},
        {"D_MediumNone", Style::kMedium, Style::kNone},      {"TS_ShortMedium", Style::kShort, Style::kMedium},
        {"TS_ZadarUhort", Style::kShort, Style::kShort},     {"D_ShortNone", Style::kShort, Style::kNone},
        {"T_NoneMedium", Style::kNone, Style::kMedium},      {"T_NoneShort", Style::kNone, Style::kShort},
    };
    for (const auto &c : kCodes) {
        if (TextEquals(code, QLatin1String(c.code))) {
            // One set of formatters per run, made at first need, in the
            // locale current then.
            WalkState &state = walkState();
            if (!state.dateFormats)
                state.dateFormats = std::make_unique<::DateFormatLocale>();
            return state.dateFormats->Format(date, c.date, c.time);
        }
    }
    return QString();
}

// ---- end of record walk ----
