/*
 * Carries one report band from its JSON form through editing, querying and drawing, and back to
 * JSON. FromJSON makes the band in a shared pointer, stores the report details and runs readJSON,
 * which reads the plain values first and then hands the "Items" array to DeserializeItems; a later
 * paste can enter there directly. The item list maroItems is the state that writing, copying,
 * field extraction, measuring and drawing all walk, and its order is the drawing order. In the
 * designer DrawPass1 must run before DrawPass2, because it sets the Left and Width that the second
 * pass clips to.
 */
#include "reports/definition/bands/PrintBand.h"

#include "platform/GraphicsSurface.h"
#include "platform/MainThread.h"
#include "platform/MessageBox.h"
#include "platform/RuntimeException.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"
#include "reports/definition/DesignCanvas.h"
#include "reports/definition/items/ItemJSON.h"
#include "reports/definition/items/PrintBarcode.h"
#include "reports/definition/items/PrintConstant.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"
#include "reports/model/mStrings.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <cmath>

namespace DEZ_PrintKit {

namespace {

// Passed as the fallback for both colour keys in readJSON. DrawPass1 leaves the background alone
// for this colour and for kOpaqueWhite, so a band in either white shows the page behind it.
const Color kInvisibleWhite(255, 255, 255, 255);
const Color kOpaqueWhite(255, 255, 255, 0);

// Picks the item class from the JSON "type" and lets its constructor read the rest of the object.
// A kind added here also needs a NewOfSameKind that works, or CopyOf leaves such items out of the
// copy. An empty or unknown type throws, and DeserializeItems adds the item's position to the
// failure.
PrintItemRef newItemOfKind(const QString &type, const JSONItemRef &json, DesignCanvas *canvas)
{
    const auto is = [&](const char *name) { return TextEquals(type, QLatin1String(name)); };
    if (is("field"))
        return std::make_shared<PrintField>(json, canvas);
    if (is("text"))
        return std::make_shared<PrintText>(json, canvas);
    if (is("image"))
        return std::make_shared<PrintImage>(json, canvas);
    if (is("rect"))
        return std::make_shared<PrintRect>(json, canvas);
    if (is("oval"))
        return std::make_shared<PrintOval>(json, canvas);
    if (is("line"))
        return std::make_shared<PrintLine>(json, canvas);
    if (is("constant"))
        return std::make_shared<PrintConstant>(json, canvas);
    if (is("barcode"))
        return std::make_shared<PrintBarcode>(json, canvas);
    throw NilObjectException(QStringLiteral("unknown item \"type\" \"%1\"").arg(type));
}

}  // namespace

PrintBand::PrintBand(DesignCanvas *canvas) : PrintItem(canvas) {}

PrintBand::~PrintBand() = default;

// ---- loading ----

void PrintBand::CheckReportSize(const JSONItemRef &bands)
{
    // The band count is tested before the loop, so an oversized list is refused without walking
    // it. The limits themselves are allowed: 10000 bands pass, 10001 throw.
    if (!bands)
        return;
    if (bands->Count() > MaxBandsPerReport)
        throw OutOfBoundsException(QStringLiteral("The report holds %1 bands; a report holds at most %2")
                                       .arg(bands->Count())
                                       .arg(MaxBandsPerReport));
    // Summed in 64 bits, since the int counts of up to 10000 bands could together exceed 32 bits.
    qint64 items = 0;
    for (int i = 0; i < bands->Count(); ++i) {
        const JSONItemRef band = bands->ChildAt(i);
        // Malformed bands are only passed over for the count; FromJSON is where they are refused.
        if (!band || !band->IsObject())
            continue;
        if (const JSONItemRef list = band->Child(QStringLiteral("Items")))
            items += list->Count();
    }
    if (items > MaxItemsPerReport)
        throw OutOfBoundsException(
            QStringLiteral("The report holds %1 items; a report holds at most %2").arg(items).arg(MaxItemsPerReport));
}

// The band must be created in a shared pointer before it reads anything, because DeserializeItems
// takes the items' back link from weak_from_this. The details are stored first as well, since
// shiftOldItem consults them for each item while the file loads. When reading throws, the
// half-built band is released with the local pointer.
PrintBandRef PrintBand::FromJSON(const JSONItemRef &json, DesignCanvas *canvas, const DictionaryRef &details)
{
    auto band = std::make_shared<PrintBand>(canvas);
    band->dDetails = details;
    if (!json)
        throw NilObjectException(QStringLiteral("No band object to read"));
    if (!json->IsObject())
        throw TypeMismatchException(QStringLiteral("A band must be a JSON object"));
    // Named by what can be read of it, for the message of a failure.
    QString place = QStringLiteral("band");
    // A "type" or "index" that cannot be read is ignored here, so that readJSON meets it again
    // inside WithContext and reports it with the place. A band of type Header with index 3 is
    // named: band "Header" (index 3).
    try {
        const QString type = json->Lookup(QStringLiteral("type"), Variant()).IsText()
                                 ? json->Value(QStringLiteral("type")).StringValue()
                                 : QString();
        const Variant index = json->Lookup(QStringLiteral("index"), Variant());
        place = QStringLiteral("band \"%1\"").arg(type);
        if (index.IsNumber())
            place += QStringLiteral(" (index %1)").arg(NumberText(index.DoubleValue()));
    } catch (const RuntimeException &) {
    }
    ItemJSON::WithContext(place, [&] { band->readJSON(json); });
    return band;
}

// Reads the plain values first and the items last. The setters are used for the order and the
// script, so a script from a file gets the same trimming and quote handling as one typed in.
void PrintBand::readJSON(const JSONItemRef &json)
{
    const JSONItem &j = *json;
    BandType = ItemJSON::ReadString(j, QStringLiteral("type"));
    Left = ItemJSON::ReadInt32(j, QStringLiteral("left"), 0);
    SetTop(ItemJSON::ReadInt32(j, QStringLiteral("top"), 0));
    Width = ItemJSON::ReadInt32(j, QStringLiteral("width"), 100);
    Height = ItemJSON::ReadInt32(j, QStringLiteral("height"), 40);
    BorderTop = ItemJSON::ReadBoolean(j, QStringLiteral("borderTop"), false);
    BorderBottom = ItemJSON::ReadBoolean(j, QStringLiteral("borderBottom"), false);
    FillColor = ItemJSON::ReadColor(j, QStringLiteral("fillcolor"), kInvisibleWhite);
    Alternate = ItemJSON::ReadBoolean(j, QStringLiteral("alternate"), false);
    AlternateColor = ItemJSON::ReadColor(j, QStringLiteral("alternateColor"), kInvisibleWhite);
    GroupBy = ItemJSON::ReadString(j, QStringLiteral("groupBy"));
    SetOrderBy(ItemJSON::ReadString(j, QStringLiteral("orderBy")));
    Locked = ItemJSON::ReadBoolean(j, QStringLiteral("Locked"), false);
    Visible = ItemJSON::ReadBoolean(j, QStringLiteral("visible"), true);
    PageBreak = ItemJSON::ReadBoolean(j, QStringLiteral("pageBreak"), false);
    RepeatEachPage = ItemJSON::ReadBoolean(j, QStringLiteral("repeatEachPage"), false);
    // An absent index gives -1, whereas a band made directly by the constructor starts at 0.
    Index = ItemJSON::ReadInt32(j, QStringLiteral("index"), -1);
    SetScript(ItemJSON::ReadString(j, QStringLiteral("script")));
    Limit = ItemJSON::ReadInt64(j, QStringLiteral("limit"), 0);

    const Variant items = j.Lookup(QStringLiteral("Items"), Variant());
    if (items.IsNil())
        return;
    // A text or a number under "Items" leaves the pointer null and ends in the type error below,
    // as does a non-empty object that is not an array.
    const JSONItemRef array = items.IsObject() ? items.ObjectAs<JSONItem>() : nullptr;
    if (!array || !array->IsArray()) {
        // An empty {} is how the writer spells an empty item list too.
        if (array && array->Count() == 0)
            return;
        throw TypeMismatchException(QStringLiteral("key \"Items\": an array of item objects is expected"));
    }
    // Raised only for the call below, since DeserializeItems also serves later pastes, whose items
    // must not be shifted by the old margin.
    m_loadingFromFile = true;
    // Lowers the flag when the scope ends, also when an item throws, so that the band cannot stay
    // in loading mode.
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_loadingFromFile};
    DeserializeItems(array, Designer, 0, false);
}

// Builds, places, names and appends one item at a time. When item 3 fails, the exception leaves
// with items 0 to 2 already in the band; FromJSON drops the whole band then, but a caller working
// on a living band still has those items.
void PrintBand::DeserializeItems(const JSONItemRef &items, DesignCanvas *canvas, qint64 offset, bool select)
{
    if (!items)
        return;
    // An empty object passes this test and the loop below simply does not run.
    if (!items->IsArray() && items->Count() > 0)
        throw TypeMismatchException(QStringLiteral("An array of item objects is expected"));
    const PrintBandRef self = weak_from_this().lock();
    std::optional<DesignCanvas::UIDBatch> names;
    bool inCanvas = false;
    // A single item needs no batch, as there is no later item in the call whose name has to take
    // it into account.
    if (canvas && items->Count() > 1) {
        names.emplace(*canvas);
        inCanvas = std::find(canvas->Bands.begin(), canvas->Bands.end(), self) != canvas->Bands.end();
    }
    for (int i = 0; i < items->Count(); ++i) {
        ItemJSON::WithContext(QStringLiteral("item %1").arg(i), [&] {
            const JSONItemRef element = items->ChildAt(i);
            if (!element || !element->IsObject())
                throw TypeMismatchException(QStringLiteral("an item must be a JSON object"));
            const QString type = ItemJSON::ReadString(*element, QStringLiteral("type"));
            // The item gets the band's own Designer; the `canvas` parameter serves only for the
            // name checks, and may be null while Designer is set.
            const PrintItemRef item = newItemOfKind(type, element, Designer);
            item->SetBand(self);
            // Zero and negative offsets move nothing. A line keeps its second end apart in X2 and
            // Y2, so both ends must move or the line would change its length and slope: with
            // offset 10, a line from (20, 5) to (80, 5) goes to (30, 15) and (90, 15).
            if (offset > 0) {
                item->SetTop(item->Top() + double(offset));
                item->Left += double(offset);
                if (auto *line = dynamic_cast<PrintLine *>(item.get())) {
                    line->X2 += double(offset);
                    line->Y2 += double(offset);
                }
            }
            item->Selected = select;
            // Without a canvas the UID is kept as it was read, duplicates included.
            if (canvas && !canvas->IsUniqueName(item.get(), item->UID()))
                item->SetUID(canvas->GetUniqueName(item.get(), item->UID()));
            if (m_loadingFromFile)
                shiftOldItem(*item);
            maroItems.push_back(item);
            // Only this band's items in the canvas count for later names.
            if (names && inCanvas)
                names->Added(item.get());
        });
    }
}

// Takes the old left margin off an item's horizontal position when the report is older than
// version 2. With version 1 and a margin of 18, an item at Left 30 moves to 12, and a line's X2 of
// 90 moves to 72. Vertical positions stay.
void PrintBand::shiftOldItem(PrintItem &item) const
{
    if (!dDetails)
        return;
    // Details without a version count as version 2, so nothing is shifted.
    const double version = dDetails->Value(QStringLiteral("ZadaruVersion"), 2).DoubleValue();
    // Written as a negated comparison so that a version that is not a number also counts as
    // current.
    if (!(version < 2))
        return;
    // An old report without its margin is refused, because its items could not be placed correctly
    // by guessing.
    if (!dDetails->HasKey(QStringLiteral("OldLeftMargin")))
        throw KeyNotFoundException(QStringLiteral("The report details hold no \"OldLeftMargin\""));
    const double margin = dDetails->Value(QStringLiteral("OldLeftMargin")).DoubleValue();
    item.Left -= margin;
    if (auto *line = dynamic_cast<PrintLine *>(&item))
        line->X2 -= margin;
}

// ---- writing ----

JSONItemRef PrintBand::SerializeJSON() const
{
    // The keys must match those in readJSON. The width is not among them: a band read back gets
    // 100 until DrawPass1 derives it from the canvas.
    const JSONItemRef json = JSONItem::NewObject();
    const JSONItemRef items = JSONItem::NewArray();
    json->SetValue(QStringLiteral("type"), BandType);
    json->SetValue(QStringLiteral("index"), Index);
    json->SetValue(QStringLiteral("left"), Left);
    json->SetValue(QStringLiteral("top"), Top());
    json->SetValue(QStringLiteral("height"), Height);
    json->SetValue(QStringLiteral("borderTop"), BorderTop);
    json->SetValue(QStringLiteral("borderBottom"), BorderBottom);
    json->SetValue(QStringLiteral("fillcolor"), FillColor.ToCText());
    json->SetValue(QStringLiteral("alternate"), Alternate);
    json->SetValue(QStringLiteral("alternateColor"), AlternateColor.ToCText());
    json->SetValue(QStringLiteral("groupBy"), GroupBy);
    json->SetValue(QStringLiteral("orderBy"), OrderBy());
    json->SetValue(QStringLiteral("Locked"), Locked);
    // A band without items is written as not visible whatever its flag says, and therefore reads
    // back with Visible false.
    json->SetValue(QStringLiteral("visible"), Visible && !maroItems.empty());
    json->SetValue(QStringLiteral("pageBreak"), PageBreak);
    json->SetValue(QStringLiteral("repeatEachPage"), RepeatEachPage);
    json->SetValue(QStringLiteral("script"), Script());
    json->SetValue(QStringLiteral("limit"), Limit);
    for (const PrintItemRef &item : maroItems)
        items->Append(item->SerializeJSON());
    json->SetValue(QStringLiteral("Items"), items);
    return json;
}

// ---- copying ----

PrintBandRef PrintBand::CopyOf(const PrintBand &source)
{
    // Copies the base part first, then the band's own fields one by one, so a new field of the
    // class must be added here too. Details, Parent and the header and trailing links keep their
    // initial values.
    auto band = std::make_shared<PrintBand>(source.Designer);
    band->PrintItem::Clone(source);
    band->Designer = source.Designer;
    band->AlternateColor = source.AlternateColor;
    band->Alternate = source.Alternate;
    band->BandType = source.BandType;
    band->BorderBottom = source.BorderBottom;
    band->BorderTop = source.BorderTop;
    band->PageBreak = source.PageBreak;
    band->RepeatEachPage = source.RepeatEachPage;
    band->GroupBy = source.GroupBy;
    band->SetOrderBy(source.OrderBy());
    band->Index = source.Index;
    band->MinimumHeight = source.MinimumHeight;
    band->SetScript(source.Script());
    band->Limit = source.Limit;
    band->Locked = source.Locked;
    band->maroItems.reserve(source.maroItems.size());
    for (const PrintItemRef &item : source.maroItems) {
        if (!item)
            throw NilObjectException(QStringLiteral("The band holds a missing item"));
        PrintItemRef copy;
        // Only an item kind that cannot make a copy of itself is skipped; the copy then has fewer
        // items than the source, and later ones move up an index. Any other exception ends the
        // whole copy.
        try {
            copy = item->NewOfSameKind(band->Designer);
        } catch (const UnsupportedOperationException &) {
            // The report thread shows no box; there the item is only logged.
            const QString message = QStringLiteral("Unknown object DEZ_PrintKit.PrintBand.Constructor");
            if (MainThread::IsMainThread())
                MessageBox(message);
            else
                SystemLog::Write(message);
            continue;
        }
        // The contents are copied before the item is appended, because AppendItem sets the band
        // link last and so leaves the copy pointing at the new band.
        copy->Clone(*item);
        band->AppendItem(copy);
    }
    return band;
}

// ---- items ----

void PrintBand::AppendItem(const PrintItemRef &item)
{
    // Adds the item at the end, in front of the others when drawn. Neither its UID nor its
    // membership in another band is looked at.
    if (!item)
        throw NilObjectException(QStringLiteral("No item to append"));
    maroItems.push_back(item);
    item->SetBand(weak_from_this().lock());
}

// Valid indexes run from 0 to the item count minus 1, so an empty band refuses every index.
PrintItemRef PrintBand::ItemAtIndex(qint64 index) const
{
    if (index < 0 || index >= qint64(maroItems.size()))
        throw OutOfBoundsException(QStringLiteral("Item index %1 is out of bounds (0 to %2)")
                                       .arg(index)
                                       .arg(qint64(maroItems.size()) - 1));
    return maroItems[size_t(index)];
}

// Finds the item by pointer identity, not by content. Only the list entry goes: the item keeps its
// link to this band, and false means it was not in the list.
bool PrintBand::RemoveItem(const PrintItemRef &item)
{
    const auto it = std::find(maroItems.begin(), maroItems.end(), item);
    if (it == maroItems.end())
        return false;
    maroItems.erase(it);
    return true;
}

// ---- accessors ----

void PrintBand::SetScript(const QString &script)
{
    // ExtractScriptStyles looks for straight quotes around a style name, so a call pasted with
    // curly ones would go unnoticed without the replacements. Only the two double quotes are
    // changed; curly single quotes stay.
    QString text = script.trimmed();
    text.replace(QChar(0x201C), QLatin1Char('"'));
    text.replace(QChar(0x201D), QLatin1Char('"'));
    mScript = text;
}

// Gives the smallest item top, for example 5 for tops 12 and 5. The search starts at 10000, which
// is also the answer for a band without items.
int PrintBand::PaddingTop() const
{
    double smallest = 10000;
    for (const PrintItemRef &item : maroItems)
        smallest = std::min(smallest, item->Top());
    return CheckedToInt32(smallest);
}

// Returns the whole band height as an integer, not the gap below the lowest item.
int PrintBand::PaddingBottom() const { return CheckedToInt32(Height); }

// Finds the lowest item edge, but never goes under 10: an item at 30 with height 12 gives 42, an
// empty band gives 10. The value is not kept up to date, so call this again after items move or
// change size.
void PrintBand::UpdateMinimumHeight()
{
    MinimumHeight = 10;
    for (const PrintItemRef &item : maroItems)
        MinimumHeight = std::max(MinimumHeight, double(CheckedToInt32(item->Top() + item->Height)));
}

bool PrintBand::IsHeaderFooter() const
{
    for (const char *type : {"Header", "ReportHeader", "Footer", "ReportFooter"}) {
        if (TextEquals(BandType, QLatin1String(type)))
            return true;
    }
    return false;
}

// Tells equal from different only. Two differing bands give -1 in both directions, so the result
// cannot drive a sort; SortBandsByTop does the ordering.
int PrintBand::Operator_Compare(const PrintBand *other) const
{
    if (!other)
        return -1;
    const bool equal = TextEquals(BandType, other->BandType) && TextEquals(GroupBy, other->GroupBy) &&
                       TextEquals(OrderBy(), other->OrderBy());
    return equal ? 0 : -1;
}

// ---- fields and tables ----

std::vector<PrintFieldRef> PrintBand::GetAggregateFields() const
{
    std::vector<PrintFieldRef> fields;
    for (const PrintItemRef &item : maroItems) {
        if (auto field = std::dynamic_pointer_cast<PrintField>(item); field && !field->Aggregate.isEmpty())
            fields.push_back(field);
    }
    return fields;
}

// Returns the band's own fields, and for a Break band also its group column and the fields of its
// trailing band, in that order. The band list is needed only for a Break band, where a null one
// throws.
std::vector<PrintFieldRef> PrintBand::ExtractPrintFields(const std::vector<PrintBandRef> *bands) const
{
    std::vector<PrintFieldRef> fields;
    for (const PrintItemRef &item : maroItems) {
        if (auto field = std::dynamic_pointer_cast<PrintField>(item))
            fields.push_back(field);
    }
    if (!TextEquals(BandType, QStringLiteral("Break")))
        return fields;
    if (!GroupBy.isEmpty()) {
        // Looks at this band's items alone, before the trailing band's fields join, so a group
        // column shown only there still gets its own field here.
        const bool shown = std::any_of(fields.begin(), fields.end(),
                                       [&](const PrintFieldRef &f) { return TextEquals(f->FieldName, GroupBy); });
        if (!shown) {
            // Made here for the query only: the group column must be fetched
            // even when no item shows it.
            auto groupField = std::make_shared<PrintField>(nullptr);
            // The alias is the second part between dots: a group of orders.city gets the alias
            // city.
            groupField->FieldName = GroupBy;
            groupField->Alias = NthField(GroupBy, QStringLiteral("."), 2);
            fields.push_back(groupField);
        }
    }
    if (!bands)
        throw NilObjectException(QStringLiteral("No band list to find the trailing band in"));
    if (const PrintBandRef trailing = GetTrailingBand(*bands, *this)) {
        for (const PrintItemRef &item : trailing->maroItems) {
            if (auto field = std::dynamic_pointer_cast<PrintField>(item))
                fields.push_back(field);
        }
    }
    return fields;
}

// Builds one select entry for each field item. With field total and alias t, the forms are
// SUM(total) "t" for an aggregate, GetAs(total, 'FILE') "t" for an image when imageForm is set,
// total t with bareAlias, and total "t" otherwise. The first form that applies wins, so an
// aggregate is written the same way for every database.
QStringList PrintBand::ExtractFieldNamesFromBand(bool imageForm, bool bareAlias, QStringList *list) const
{
    // Works on a copy of the caller's list and stores it back at the end, so entries from earlier
    // bands take part in the duplicate test.
    QStringList result = list ? *list : QStringList();
    const QString quote = QStringLiteral("\"");
    for (const PrintItemRef &item : maroItems) {
        const auto *field = dynamic_cast<const PrintField *>(item.get());
        if (!field)
            continue;
        QString text;
        if (!field->Aggregate.isEmpty())
            text = field->Aggregate + QLatin1Char('(') + field->FieldName + QStringLiteral(") ") + quote + field->Alias + quote;
        else if (imageForm && field->Type == PrintField::Image)
            text = QStringLiteral("GetAs(") + field->FieldName + QStringLiteral(", 'FILE')") + QLatin1Char(' ') + quote +
                   field->Alias + quote;
        else if (bareAlias)
            text = field->FieldName + QLatin1Char(' ') + field->Alias;
        else
            text = field->FieldName + QLatin1Char(' ') + quote + field->Alias + quote;
        if (!result.contains(text))
            result << text;
    }
    const bool grouped = TextEquals(BandType, QStringLiteral("Break")) || TextEquals(BandType, QStringLiteral("Trailing"));
    // The test compares whole entries, so a group column already listed with an alias does not
    // count: group city with the entry city "c" gives city, then city "c".
    if (grouped && !GroupBy.isEmpty() && !result.contains(GroupBy))
        result.prepend(GroupBy);
    if (list)
        *list = result;
    return result;
}

// Chooses the two flags from the database kind: ODBC gets the GetAs form for images, Informix gets
// aliases without quotes, and every other kind gets plain fields with quoted aliases.
QStringList PrintBand::ExtractFieldNamesFromBand(const QString &databaseKind, QStringList *list) const
{
    return ExtractFieldNamesFromBand(TextEquals(databaseKind, QStringLiteral("ODBC")),
                                     TextEquals(databaseKind, QStringLiteral("Informix")), list);
}

// Collects each word that stands directly before a dot, in order of first appearance. The text
// orders.city = customers.id gives orders and customers. Comparison is exact, so names differing
// only in case are listed separately, and leaveOut must match in case too.
QStringList PrintBand::ExtractTablesFromBand(const QStringList *texts, const QString &leaveOut, const QString &extra)
{
    if (!texts)
        throw NilObjectException(QStringLiteral("No texts to extract tables from"));
    static const QRegularExpression pattern(QStringLiteral("\\b(\\w*?)\\."),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::MultilineOption |
                                                QRegularExpression::UseUnicodePropertiesOption);
    QStringList tables;
    // The extra text is searched last, so tables named only there come at the end.
    QStringList all = *texts;
    all << extra;
    for (const QString &text : all) {
        auto matches = pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QString word = matches.next().captured(1);
            if (word != leaveOut && !tables.contains(word))
                tables << word;
        }
    }
    return tables;
}

// Returns the first Trailing band with the same grouping, or null. Empty entries are skipped, and
// two empty groupings count as the same.
PrintBandRef PrintBand::GetTrailingBand(const std::vector<PrintBandRef> &bands, const PrintBand &band)
{
    for (const PrintBandRef &candidate : bands) {
        if (candidate && TextEquals(candidate->BandType, QStringLiteral("Trailing")) &&
            TextEquals(candidate->GroupBy, band.GroupBy))
            return candidate;
    }
    return nullptr;
}

// Reads every key before changing the list, so a missing band or a top out of range throws with
// the order untouched. The sort is stable: for tops 40, 0 and 40 the second band comes first and
// the other two keep their order.
void PrintBand::SortBandsByTop(std::vector<PrintBandRef> &bands)
{
    std::vector<std::pair<qint32, PrintBandRef>> keyed;
    keyed.reserve(bands.size());
    for (const PrintBandRef &band : bands) {
        if (!band)
            throw NilObjectException(QStringLiteral("The band list holds a missing band"));
        keyed.emplace_back(CheckedToInt32(band->Top()), band);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t i = 0; i < bands.size(); ++i)
        bands[i] = keyed[i].second;
}

// Without a list no alias exists. A missing entry throws only if it comes before a match.
bool PrintBand::AliasExists(const QString &alias, const std::vector<PrintFieldRef> *fields) const
{
    if (!fields)
        return false;
    for (const PrintFieldRef &field : *fields) {
        if (!field)
            throw NilObjectException(QStringLiteral("The field list holds a missing field"));
        if (TextEquals(field->Alias, alias))
            return true;
    }
    return false;
}

// ---- sizes ----

void PrintBand::CalcHeight(GraphicsSurface &g)
{
    // Fits the band to its items: Top starts far down and is pulled up to the highest item, and
    // Height is the distance from there to the lowest edge. Items at 10 and 30 with heights 15 and
    // 20 give Top 10, bottom 50 and Height 40. The band needs at least one item, as the start
    // value would otherwise remain.
    SetTop(100000);
    qint32 bottom = 0;
    for (const PrintItemRef &item : maroItems) {
        SetTop(std::min(Top(), item->Top()));
        Left = std::min(Left, item->Left);
        // The text height must be fitted before the bottom edge is taken, or the band would be
        // measured with the old height.
        if (auto *text = dynamic_cast<PrintText *>(item.get()))
            text->Height = double(text->FittedHeight(g));
        bottom = std::max(bottom, CheckedToInt32(item->Top() + item->Height));
    }
    Height = double(bottom) - Top();
}

// Starts Left afresh, so unlike in CalcHeight it can also move right. Items spanning 20 to 70 and
// 50 to 120 give Left 20 and Width 100. As there, the band must hold an item.
void PrintBand::CalcWidth()
{
    Left = 10000;
    qint32 right = 0;
    for (const PrintItemRef &item : maroItems) {
        Left = std::min(item->Left, Left);
        right = std::max(right, CheckedToInt32(item->Right()));
    }
    Width = double(right) - Left;
}

// Lists the group column first, then the plain fields, without regard to case when looking for
// repeats. Group city with fields City, name and an aggregate gives city,name; aggregates are left
// out because they are computed over the group.
QString PrintBand::CheckGroupByFields() const
{
    QStringList names{GroupBy};
    for (const PrintItemRef &item : maroItems) {
        const auto *field = dynamic_cast<const PrintField *>(item.get());
        if (!field || !field->Aggregate.isEmpty())
            continue;
        if (!names.contains(field->FieldName, Qt::CaseInsensitive))
            names << field->FieldName;
    }
    return names.join(QLatin1Char(','));
}

// ---- designer drawing ----

void PrintBand::DrawPass1(GraphicsSurface &g, double scale, bool offsetByIndex)
{
    // Paints the band's background and fixes its horizontal extent between the page margins.
    // DrawPass2 relies on both values.
    PrintItem::Draw(g, scale);
    if (!Designer)
        throw NilObjectException(QStringLiteral("The band has no design canvas"));
    Left = Designer->dLeftMargin;
    Width = Designer->GetWidth() - Designer->dLeftMargin - Designer->dRightMargin;
    // Each band has a 10 high label strip below its body, so the band with index 3 is moved down
    // by 30 to make room for the strips above it.
    const double offset = offsetByIndex ? double(Index) * 10 : 0;
    // Taken before the clip is set, because the width and height read afterwards bound the
    // painting inside the band.
    const double visible = double(g.Width()) - Left;
    g.PushClip(Left, Top() + offset, Width, DesignHeight() + 10);
    const int w = g.Width();
    const int h = g.Height();
    // One background wins: hatching for a hidden band, then the selection colour, then the fill.
    // All three stop 10 above the bottom and leave the strip to DrawPass2.
    if (!Visible) {
        g.SetForeColor(Color(0xD0, 0xD7, 0xFF).ToQColor());
        // Hatching stops at the visible part of the page.
        const int last = visible <= 0 ? 0 : int(std::min<double>(w, std::min(visible, 1e9)));
        // Two sets of diagonals form crosses 20 wide. With h at 50, one line runs from (0, 0) to
        // (20, 40) and its partner from (20, 0) to (0, 40).
        for (int x = 0; x <= last; x += 20)
            g.DrawLine(x, 0, x + 20, h - 10);
        for (int x = 20; x <= last + 20; x += 20)
            g.DrawLine(x, 0, x - 20, h - 10);
    } else if (Selected) {
        g.SetForeColor(Color(0xEF, 0xED, 0xFF).ToQColor());
        g.FillRect(0, 0, w, h - 10);
    } else if (!(FillColor == kInvisibleWhite) && !(FillColor == kOpaqueWhite)) {
        g.SetForeColor(FillColor.ToQColor());
        g.FillRect(0, 0, w, h - 10);
    }
    g.PopClip();
}

// Draws borders, label strip and items over the background. The vertical offset must be computed
// as in DrawPass1, or the contents would leave their background.
void PrintBand::DrawPass2(GraphicsSurface &g, double scale, bool offsetByIndex)
{
    PrintItem::Draw(g, scale);
    if (!Designer)
        throw NilObjectException(QStringLiteral("The band has no design canvas"));
    const double offset = offsetByIndex ? double(Index) * 10 : 0;
    // Measured on the page surface, as the marker is placed on the strip.
    g.SetFont(GraphicsSurface::MakeFont(QStringLiteral("System"), 10));
    const QString marker = QStringLiteral("(") + mStrings::Band_Script(QString()).toLower() + QStringLiteral(")");
    const double markerWidth = std::trunc(g.TextWidth(marker));
    g.PushClip(Left, Top() + offset, Width, DesignHeight() + 10);
    // An item may throw while drawing; the clip is removed before the exception goes on, or
    // everything drawn later would stay confined to this band.
    try {
        const int w = g.Width();
        const int h = g.Height();
        const QColor black = Color(0, 0, 0).ToQColor();
        g.SetPenSize(1);
        if (BorderTop) {
            g.SetForeColor(black);
            g.DrawLine(0, 0, w, 0);
        }
        g.SetFont(GraphicsSurface::MakeFont(QStringLiteral("System"), 10));
        g.SetForeColor(Color(0xD2, 0xB4, 0x8C).ToQColor());
        g.FillRect(0, DesignHeight(), w, 10);
        g.SetForeColor(black);
        const bool grouped =
            TextEquals(BandType, QStringLiteral("Break")) || TextEquals(BandType, QStringLiteral("Trailing"));
        // Grouped bands show their column as well, for example Break (orders.city).
        QString label = grouped ? BandType + QStringLiteral(" (") + GroupBy + QStringLiteral(")") : BandType;
        // The hatching alone does not say that the band will not print.
        if (!Visible)
            label += QStringLiteral(" (hidden: not printed)");
        // The page surface is not scaled: ScaleY is 1.
        const double baseline = h - 1;
        g.DrawString(label, 4, baseline);
        // The script marker ends at the right edge of the strip and appears only when there is a
        // script.
        if (!mScript.isEmpty())
            g.DrawString(marker, w - markerWidth, baseline);
        if (BorderBottom)
            g.DrawLine(0, DesignHeight() - 1, w, DesignHeight() - 1);
        // Drawn in list order after the strip, so later items cover earlier ones, and an item
        // reaching below the body lies over the label.
        for (const PrintItemRef &item : maroItems) {
            if (item->Visible || Designer->ShowInvisibleItems)
                item->Draw(g, scale);
        }
    } catch (...) {
        g.PopClip();
        throw;
    }
    g.PopClip();
}

// ---- properties by name ----

QStringList PrintBand::PropertyNames() const
{
    // A new stored property has to be added here, in GetProperty and in SetProperty. The two
    // paddings can be read by name but are not listed, as they are computed.
    return PrintItem::PropertyNames()
           << QStringLiteral("Alternate") << QStringLiteral("AlternateColor") << QStringLiteral("BandType")
           << QStringLiteral("BorderBottom") << QStringLiteral("BorderTop") << QStringLiteral("GroupBy")
           << QStringLiteral("Index") << QStringLiteral("Limit") << QStringLiteral("MinimumHeight")
           << QStringLiteral("OrderBy") << QStringLiteral("PageBreak") << QStringLiteral("RepeatEachPage")
           << QStringLiteral("Script");
}

// The band's own names are tried first; what is left goes to the item base class.
Variant PrintBand::GetProperty(const QString &name) const
{
    const auto is = [&](const char *n) { return TextEquals(name, QLatin1String(n)); };
    if (is("Alternate"))
        return Alternate;
    if (is("AlternateColor"))
        return AlternateColor;
    if (is("BandType"))
        return BandType;
    if (is("BorderBottom"))
        return BorderBottom;
    if (is("BorderTop"))
        return BorderTop;
    if (is("GroupBy"))
        return GroupBy;
    if (is("Index"))
        return Index;
    if (is("Limit"))
        return Limit;
    if (is("MinimumHeight"))
        return MinimumHeight;
    if (is("OrderBy"))
        return OrderBy();
    if (is("PageBreak"))
        return PageBreak;
    if (is("RepeatEachPage"))
        return RepeatEachPage;
    if (is("Script"))
        return Script();
    if (is("PaddingTop"))
        return PaddingTop();
    if (is("PaddingBottom"))
        return PaddingBottom();
    return PrintItem::GetProperty(name);
}

// Order and script pass through their setters, so a script set by name is trimmed and its quotes
// straightened. The result is true for a band property; for other names, the paddings included,
// the base class decides.
bool PrintBand::SetProperty(const QString &name, const Variant &value)
{
    const auto is = [&](const char *n) { return TextEquals(name, QLatin1String(n)); };
    if (is("Alternate"))
        Alternate = value.BooleanValue();
    else if (is("AlternateColor"))
        AlternateColor = value.ColorValue();
    else if (is("BandType"))
        BandType = value.StringValue();
    else if (is("BorderBottom"))
        BorderBottom = value.BooleanValue();
    else if (is("BorderTop"))
        BorderTop = value.BooleanValue();
    else if (is("GroupBy"))
        GroupBy = value.StringValue();
    else if (is("Index"))
        Index = value.Int64Value();
    else if (is("Limit"))
        Limit = value.Int64Value();
    else if (is("MinimumHeight"))
        MinimumHeight = value.DoubleValue();
    else if (is("OrderBy"))
        SetOrderBy(value.StringValue());
    else if (is("PageBreak"))
        PageBreak = value.BooleanValue();
    else if (is("RepeatEachPage"))
        RepeatEachPage = value.BooleanValue();
    else if (is("Script"))
        SetScript(value.StringValue());
    else
        return PrintItem::SetProperty(name, value);
    return true;
}

}  // namespace DEZ_PrintKit
