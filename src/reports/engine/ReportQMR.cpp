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

qint64 ReportQMR::CreateRows(const RecordSetRef &, qint64, const DictionaryRef &, const DictionaryRef &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

qint64 ReportQMR::CreateRows(const DataArrayQMRRef &, qint64, const DictionaryRef &, const DictionaryRef &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

void ReportQMR::FindTrailersToSkip()
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

GroupItemPFRef ReportQMR::CreateRow(const DictionaryRef &, const PrintBandRef &, bool)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

GroupItemPFRef ReportQMR::CreateRow(const RecordSetRef &, const PrintBandRef &, bool)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

void ReportQMR::ProcessTextBorderItems(const std::shared_ptr<DEZ_PrintKit::PrintText> &, QMR_Zadaru::ItemList &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

QImage ReportQMR::DBFieldToPicture(const DatabaseField &) const
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

QImage ReportQMR::DBFieldToPicture(const Variant &) const
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

void ReportQMR::ProcessAggregate(const Variant &, const AggregateQMRRef &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

void ReportQMR::SetupAggregatesDictionary(const PrintBandRef &, DictionaryRef &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

void ReportQMR::SetupReportHeaderFooterAggregates()
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

void ReportQMR::ProcessGroupAggregates(const GroupItemPFRef &, const DictionaryRef &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

void ReportQMR::ProcessReportHeaderFooterAggregates(const GroupItemPFRef &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

void ReportQMR::ReplaceAggregateData(const GroupItemPFRef &, const std::vector<AggregateQMRRef> &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

AggregateQMRRef ReportQMR::GetHeaderFooterAggregate(const std::shared_ptr<QMR_Zadaru::TextItem> &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

PrintBandRef ReportQMR::ProcessBandScript(const DictionaryRef &, const PrintBandRef &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

PrintBandRef ReportQMR::ProcessBandScript(const RecordSetRef &, const PrintBandRef &)
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

void ReportQMR::ProcessHeadersFooters()
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

QString ReportQMR::GetQueryParameters() const
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

QString ReportQMR::DateFormatLocale(const QString &, const std::optional<Date> &) const
{
    throw RuntimeException(QStringLiteral("not built yet"));
}

// ---- end of record walk ----
