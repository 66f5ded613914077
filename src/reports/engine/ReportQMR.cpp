#include "reports/engine/ReportQMR.h"

#include "platform/Clock.h"
#include "platform/DateFormatLocale.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "platform/ScopeGuard.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/definition/items/ImageLibrary.h"
#include "reports/definition/items/PrintBarcode.h"
#include "reports/definition/items/PrintConstant.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"
#include "reports/engine/DataArrayQMR.h"
#include "reports/engine/GroupItemPF.h"
#include "reports/engine/QMR_Thread.h"
#include "reports/engine/ScriptMaster.h"
#include "reports/model/BarcodeItem.h"
#include "reports/model/Page.h"
#include "reports/model/MetadataArray.h"
#include "reports/model/ImageItem.h"
#include "reports/model/ItemBlocks.h"
#include "reports/model/ItemConstants.h"
#include "reports/model/PictureBudget.h"
#include "reports/model/LineItem.h"
#include "reports/model/OvalItem.h"
#include "reports/model/QMR_Zadaru.h"
#include "reports/model/RectItem.h"
#include "reports/model/RoundRectItem.h"
#include "reports/model/StyleSet.h"
#include "reports/model/TextItem.h"
#include "reports/model/mStrings.h"
#include "platform/SystemLog.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <typeinfo>

using DEZ_PrintKit::PrintBand;
using DEZ_PrintKit::PrintBandRef;
using DEZ_PrintKit::PrintBarcode;
using DEZ_PrintKit::PrintConstant;
using DEZ_PrintKit::PrintField;
using DEZ_PrintKit::PrintImage;
using DEZ_PrintKit::PrintItemRef;
using DEZ_PrintKit::PrintLine;
using DEZ_PrintKit::PrintRect;
using DEZ_PrintKit::PrintShape;
using DEZ_PrintKit::PrintText;
using DID_UdadezodEro::DBWrapperRef;

struct ReportQMR::StopState {
    std::atomic<bool> killed{false};
    std::mutex lock;
    ScriptMasterRef runner;

    void Kill()
    {
        killed.store(true, std::memory_order_release);
        std::lock_guard guard(lock);
        if (runner)
            runner->Cancel();
    }

    void SetRunner(ScriptMasterRef next)
    {
        next->SetStopFlag(&killed);
        std::lock_guard guard(lock);
        runner = std::move(next);
    }
};

// What a design text of a band without a script makes, kept from its
// first row: the item as it stands before the row's value (each row gets
// a copy, sharing the style set as the items made afresh do) and the
// kind of its format. A row's text costs more to make from the design
// (two style look-ups, its fill asked by name, the format's kind told
// from its text) than to copy. The item holds while the style table in
// use and its own style set stand as they were. The design item is held,
// so no other comes to stand at its address. A few per band: found by
// address in a short list, forgotten whole when full.
struct ReportQMR::DesignText {
    DEZ_PrintKit::PrintItemRef design;
    DictionaryRef styleTable;
    std::shared_ptr<const QMR_Zadaru::TextItem> made;
    quint64 styleRevision = 0;
    int formatKind = -1;
    // A field whose rows need nothing but the copy and its value's text (no
    // picture, code, check box, aggregate or duplicate blanking), with its
    // column in the record set it was last read from (held): its later rows
    // of that record set are made from these alone.
    RecordSetRef columnsOf;
    int column = -1;
    // The kept item's style set (the item holds it; nothing gives that
    // item another).
    const QMR_Zadaru::StyleSet *style = nullptr;
    // What those rows' copies carry besides: the field's UID as its tag,
    // the mark of its format and its field name, with the very strings they
    // were taken from (a design item given another UID, format or field name
    // is kept afresh).
    QString uid;
    QString format;
    QString fieldName;
    Variant tag;
    std::shared_ptr<const QMR_Zadaru::TextItem> marked;

    // The very characters (held, or static): an empty text shares no data.
    static bool SameCharacters(const QString &a, const QString &b)
    {
        return a.size() == b.size() && a.constData() == b.constData();
    }
    bool TakenFrom(const DEZ_PrintKit::PrintField &field) const
    {
        return SameCharacters(field.UID(), uid) && SameCharacters(field.Format, format) &&
               SameCharacters(field.FieldName, fieldName);
    }

    bool Holds(const DictionaryRef &table) const
    {
        return made && styleTable == table && style->Revision() == styleRevision;
    }
};

struct ReportQMR::RunCache {
    // Whether the metadata objects last asked about ask for their
    // duplicates to be blanked, held so no other object takes their
    // addresses: the texts of a column share one metadata object, and
    // metadata never changes in place. Forgotten whole when full.
    std::vector<std::pair<std::shared_ptr<QMR_Zadaru::IMetadata>, bool>> suppressing;
    static constexpr size_t kKeptMetadata = 16;
    // Whether any text of the run was marked to blank its duplicates.
    bool madeSuppressing = false;
    // Resolved names of the style table the run built; a table put in its
    // place is looked up afresh. Held, so no other table can take its address.
    DictionaryRef styleTable;
    QHash<QString, QMR_Zadaru::StyleSetRef> styles;
    // The default set, and the last name asked for as the very string asked
    // with (held, so no other text takes its place): every item of every row
    // asks for the default and for its own style by its design item's name.
    QMR_Zadaru::StyleSetRef defaultStyle;
    QString lastName;
    QMR_Zadaru::StyleSetRef lastStyle;

    void ForgetStyles()
    {
        styles.clear();
        defaultStyle.reset();
        lastName = QString();
        lastStyle.reset();
        designTexts.clear();
    }
    std::vector<DesignText> designTexts;
    static constexpr size_t kKeptDesigns = 256;
    // The list a row's design items put their output in, kept for the next
    // row while no row is being made.
    QMR_Zadaru::ItemList rowItems;

    // A row asks for its band's texts in the same order every time, each
    // maybe more than once: the one after the last found and the last found
    // are tried first.
    size_t lastDesign = 0;

    DesignText &DesignTextOf(const PrintItemRef &item)
    {
        const size_t count = designTexts.size();
        const DEZ_PrintKit::PrintItem *const wanted = item.get();
        if (lastDesign + 1 < count && designTexts[lastDesign + 1].design.get() == wanted)
            return designTexts[++lastDesign];
        if (lastDesign < count && designTexts[lastDesign].design.get() == wanted)
            return designTexts[lastDesign];
        for (size_t at = 0; at < count; ++at)
            if (designTexts[at].design.get() == item.get()) {
                lastDesign = at;
                return designTexts[at];
            }
        if (designTexts.size() >= kKeptDesigns)
            designTexts.clear();
        designTexts.emplace_back().design = item;
        lastDesign = designTexts.size() - 1;
        return designTexts.back();
    }
    std::optional<NumberSeparators> separators;
    // Positions of columns by name in one record set (held for the same
    // reason); -1 for a name it lacks.
    RecordSetRef columnsOf;
    QHash<QString, int> columns;
    QHash<quint32, QMR_Zadaru::StyleSetRef> fills;
    // The few colours of one report's rows, asked for by every row: compared
    // before the table is hashed.
    std::vector<std::pair<quint32, QMR_Zadaru::StyleSetRef>> recentFills;
    static constexpr size_t kRecentFills = 8;
    // Date format codes as written, to their place in the table of codes.
    QHash<QString, int> dateCodes;
    std::vector<std::pair<QString, int>> recentDateCodes;
    // The metadata of an item that had none and now names its format: one
    // object per format, shared as copied items share theirs.
    QHash<QString, std::shared_ptr<QMR_Zadaru::IMetadata>> formatMarks;
    std::vector<std::pair<QString, std::shared_ptr<QMR_Zadaru::IMetadata>>> recentMarks;
    static constexpr size_t kRecentFormats = 16;
    // Pictures of image fields by the hash of their encoded bytes: a picture
    // repeated on every row is decoded once and shared (198 rows of one PNG
    // once took 9 GB), and what all pictures of the run take once decoded
    // is bounded.
    QHash<QByteArray, QImage> pictures;
    // Pictures of the picture library by name, missing ones too: every row's
    // picture item asks for its picture, and one too large for the library's
    // cache was read and decoded afresh for each row, every copy kept by its
    // page (a 4500 x 4500 picture over 4,000 rows took 22 GB).
    QHash<QString, QImage> libraryPictures;
    // Texts already made this run: numbers by format and value, dates by
    // code and the reading the code shows (the day for a date-only code, the
    // second otherwise). A column repeats its amounts and days row after
    // row, and every page's header shows the run's one time; a number or
    // date format costs more than the look-up. Bounded: forgotten whole
    // when full.
    QHash<QPair<int, quint64>, QString> numberTexts;
    // Number formats as written, each with the small number its texts are
    // kept under (two numbers hash for less than a format's text); the
    // formats asked lately, as the very strings (held), answer first.
    QHash<QString, int> numberFormats;
    std::vector<std::pair<QString, int>> recentNumberFormats;
    static constexpr qsizetype kKeptFormats = 256;

    int NumberFormatId(const QString &format)
    {
        for (const auto &[asked, id] : recentNumberFormats)
            if (asked.isSharedWith(format))
                return id;
        auto found = numberFormats.constFind(format);
        if (found == numberFormats.constEnd()) {
            // Ids start again with the texts kept under them.
            if (numberFormats.size() >= kKeptFormats) {
                numberFormats.clear();
                recentNumberFormats.clear();
                numberTexts.clear();
            }
            found = numberFormats.insert(format, int(numberFormats.size()));
        }
        if (recentNumberFormats.size() >= kRecentFormats)
            recentNumberFormats.clear();
        recentNumberFormats.emplace_back(format, *found);
        return *found;
    }
    QHash<QPair<int, qint64>, QString> dateTexts;
    // The last of them, asked again by the next rows of the same day.
    int lastDateCode = -1;
    qint64 lastDateReading = 0;
    QString lastDateText;
    static constexpr qsizetype kKeptTexts = 8192;
    bool pictureBudgetTold = false;
    // Made with the cache, so every item of one run shares one budget.
    std::shared_ptr<QMR_Zadaru::PictureBudget> pictureBudget;

    const NumberSeparators &Separators()
    {
        if (!separators)
            separators = ::DateFormatLocale::CurrentSeparators();
        return *separators;
    }

    // The record set's own rule: the first column of that name, letter case
    // ignored.
    // The names last asked for, as the very strings asked with (held):
    // a row asks for each of its fields by its design item's alias, the
    // same few strings row after row, and comparing them costs less than
    // hashing them.
    std::vector<std::pair<QString, int>> recentColumns;
    static constexpr size_t kRecentColumns = 16;

    int Column(const RecordSetRef &records, const QString &name)
    {
        if (records != columnsOf) {
            columnsOf = records;
            columns.clear();
            recentColumns.clear();
        }
        for (const auto &[asked, at] : recentColumns)
            if (asked.isSharedWith(name))
                return at;
        const auto found = columns.constFind(name);
        if (found != columns.constEnd()) {
            if (recentColumns.size() < kRecentColumns)
                recentColumns.emplace_back(name, *found);
            return *found;
        }
        const QStringList names = records->FieldNames();
        int at = -1;
        for (int i = 0; i < names.size(); ++i) {
            if (names[i].compare(name, Qt::CaseInsensitive) == 0) {
                at = i;
                break;
            }
        }
        columns.insert(name, at);
        return at;
    }
};

ReportQMR::RunCache &ReportQMR::makeRunCache() const
{
    auto cache = std::make_shared<RunCache>();
    cache->pictureBudget = std::make_shared<QMR_Zadaru::PictureBudget>(PictureBudgetBytes);
    const_cast<ReportQMR *>(this)->m_runCache = std::move(cache);
    return *m_runCache;
}

std::shared_ptr<QMR_Zadaru::PictureBudget> ReportQMR::RunPictureBudget() const
{
    return runCache().pictureBudget;
}

// Spacers and row backgrounds of one colour share one style set, as items
// of one named style do; nothing changes these sets once made.
QMR_Zadaru::StyleSetRef ReportQMR::PlainFill(const Color &colour) const
{
    RunCache &cache = runCache();
    const quint32 key = colour.ToInteger();
    for (const auto &[asked, set] : cache.recentFills)
        if (asked == key)
            return set;
    QMR_Zadaru::StyleSetRef &set = cache.fills[key];
    if (!set) {
        set = std::make_shared<QMR_Zadaru::StyleSet>();
        set->SetLineWidth(0);
        set->SetLineColor(colour);
        set->SetFillColor(colour);
    }
    if (cache.recentFills.size() >= RunCache::kRecentFills)
        cache.recentFills.clear();
    cache.recentFills.emplace_back(key, set);
    return set;
}

// Every output item of a formatted text notes the format ("DateFormat").
// Metadata is replaced, never changed in place, so items may share it.
void ReportQMR::AddFormatMark(QMR_Zadaru::Item &item, const QString &format) const
{
    if (item.Metadata) {
        item.AddMetadata({QMR_Zadaru::Pair{QStringLiteral("DateFormat"), format}});
        return;
    }
    item.Metadata = FormatMark(format);
}

std::shared_ptr<QMR_Zadaru::IMetadata> ReportQMR::FormatMark(const QString &format) const
{
    // Each row asks with its design texts' own format strings: those asked
    // lately, as the very strings (held), answer before the table is hashed.
    RunCache &cache = runCache();
    for (const auto &[asked, mark] : cache.recentMarks)
        if (format.isSharedWith(asked))
            return mark;
    std::shared_ptr<QMR_Zadaru::IMetadata> &shared = cache.formatMarks[format];
    if (!shared)
        shared = std::make_shared<QMR_Zadaru::MetadataArray>(
            std::vector<QMR_Zadaru::Pair>{QMR_Zadaru::Pair{QStringLiteral("DateFormat"), format}});
    if (cache.recentMarks.size() >= RunCache::kRecentFormats)
        cache.recentMarks.clear();
    cache.recentMarks.emplace_back(format, shared);
    return shared;
}

namespace {

// The no-fill colour of report styles; opaque white draws nothing either.
const Color kNoFill = Color::FromInteger(0xFFFFFFFF);
const char *const kSuppressDuplicates = "SuppressDuplicates";
// Larger than any page a renderer can make; refuses what a broken file holds.
constexpr double kLargestMeasure = 1.0e6;

bool TextIs(const QString &text, const char *name)
{
    return text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

bool HasFill(const Color &colour)
{
    return colour != kNoFill && colour != Color(255, 255, 255, 0);
}

// A key the definition holds as an object or array; anything else reads as
// absent, so the loader given it does nothing.
JSONItemRef ChildOrNil(const JSONItemRef &json, const QString &key)
{
    if (!json || !json->IsObject())
        return nullptr;
    return json->Child(key);
}

double NumberOf(const Variant &value, const QString &key)
{
    double number = 0;
    if (value.IsNil())
        return 0;
    if (value.IsText()) {
        const QString text = value.StringValue().trimmed();
        if (!text.isEmpty() && !IsNumeric(text))
            throw TypeMismatchException(QStringLiteral("\"%1\" is not a number").arg(key));
        number = Val(text);
    } else if (value.IsNumber()) {
        number = value.DoubleValue();
    } else {
        throw TypeMismatchException(QStringLiteral("\"%1\" is not a number").arg(key));
    }
    return number;
}

double LayoutNumber(const JSONItem &layout, const QString &key)
{
    const double number = NumberOf(layout.Lookup(key, Variant()), key);
    if (!std::isfinite(number) || number < 0 || number > kLargestMeasure)
        throw OutOfBoundsException(QStringLiteral("\"PageLayout\": \"%1\" is out of range").arg(key));
    return number;
}

QString StyleText(const JSONItem &style, const QString &key, const QString &fallback)
{
    const Variant value = style.Lookup(key, Variant());
    if (value.IsNil())
        return fallback;
    return value.StringValue();
}

bool StyleFlag(const JSONItem &style, const QString &key)
{
    const Variant value = style.Lookup(key, Variant());
    return !value.IsNil() && value.BooleanValue();
}

Color StyleColor(const JSONItem &style, const QString &key, const Color &fallback)
{
    const Variant value = style.Lookup(key, Variant());
    if (value.IsNil())
        return fallback;
    if (value.IsText()) {
        const auto colour = Color::FromText(value.StringValue());
        return colour ? *colour : fallback;
    }
    if (value.GetType() == Variant::Type::Color)
        return value.ColorValue();
    const double number = NumberOf(value, key);
    if (!std::isfinite(number) || number < 0 || number > double(0xFFFFFFFFu))
        throw OutOfBoundsException(QStringLiteral("Style member \"%1\" is out of range").arg(key));
    return Color::FromInteger(quint32(number));
}

double StyleReal(const JSONItem &style, const QString &key, double fallback)
{
    const Variant value = style.Lookup(key, Variant());
    if (value.IsNil())
        return fallback;
    const double number = NumberOf(value, key);
    if (!std::isfinite(number) || std::fabs(number) > kLargestMeasure)
        throw OutOfBoundsException(QStringLiteral("Style member \"%1\" is out of range").arg(key));
    return number;
}

qint64 StyleWhole(const JSONItem &style, const QString &key, qint64 fallback)
{
    const Variant value = style.Lookup(key, Variant());
    if (value.IsNil())
        return fallback;
    const auto whole = TryToInt64(NumberOf(value, key));
    if (!whole || *whole < -qint64(kLargestMeasure) || *whole > qint64(kLargestMeasure))
        throw OutOfBoundsException(QStringLiteral("Style member \"%1\" is out of range").arg(key));
    return *whole;
}

std::optional<QMR_Zadaru::TextAlignment> AlignmentOf(const QString &text)
{
    using QMR_Zadaru::TextAlignment;
    if (TextIs(text, "Left"))
        return TextAlignment::Left;
    if (TextIs(text, "Center"))
        return TextAlignment::Center;
    if (TextIs(text, "Right"))
        return TextAlignment::Right;
    if (TextIs(text, "Justify"))
        return TextAlignment::Justify;
    return std::nullopt;
}

bool Present(const PrintBandRef &band)
{
    return band && band->Visible;
}

// Whole points toward zero; a position that no whole number holds cannot be
// laid out.
qint64 WholePoints(double y)
{
    const auto whole = TryToInt64(y);
    if (!whole)
        throw OutOfBoundsException(QStringLiteral("A row position is out of range"));
    return *whole;
}

enum class FormatKind { Plain, DateCode, Number };

FormatKind FormatKindOf(const QString &format)
{
    if (format.isEmpty())
        return FormatKind::Plain;
    for (const char *prefix : {"T_", "D_", "TS_", "SQL_"})
        if (format.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return FormatKind::DateCode;
    return FormatKind::Number;
}

// The number a value's text reads back as (Val of ValueText), without
// writing the text: a finite double other than zero is written in the
// shortest form that reads back exactly, and a whole number up to 2^53 reads
// back as itself. Anything else (zeros and their sign, infinities, larger
// whole numbers, texts, truth values) goes through its text: nullopt.
std::optional<double> NumberReadBack(const Variant &value)
{
    constexpr qint64 kExactWhole = qint64(1) << 53;
    switch (value.GetType()) {
    case Variant::Type::Double: {
        const double number = value.DoubleValue();
        if (std::isfinite(number) && number != 0)
            return number;
        return std::nullopt;
    }
    case Variant::Type::Int32:
    case Variant::Type::Int64: {
        const qint64 whole = value.Int64Value();
        if (whole >= -kExactWhole && whole <= kExactWhole)
            return double(whole);
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

// A whole number's digits as the value's own text writes them (no locale,
// no grouping), written straight into the text: a column of ids is written
// on every row, and the general number writer costs several times this.
QString WholeText(qint64 whole)
{
    char16_t digits[21];
    int at = 21;
    // Unsigned, so the most negative number has a magnitude too.
    quint64 magnitude = whole < 0 ? 0 - quint64(whole) : quint64(whole);
    do {
        digits[--at] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (whole < 0)
        digits[--at] = u'-';
    return QString(reinterpret_cast<const QChar *>(digits + at), 21 - at);
}

// The text without the white space around it, as trimmed() gives it; a
// value mostly has none, and then the text itself is handed on.
QString Trimmed(QString &&text)
{
    // at(), not front(): read without making the text its own copy first.
    if (text.isEmpty() || (!text.at(0).isSpace() && !text.at(text.size() - 1).isSpace()))
        return std::move(text);
    return std::move(text).trimmed();
}

// NULL reads as the empty text; a picture or an object has no text form.
QString ValueText(const Variant &value)
{
    switch (value.GetType()) {
    case Variant::Type::Nil:
    case Variant::Type::Picture:
    case Variant::Type::Object: return QString();
    case Variant::Type::Int32:
    case Variant::Type::Int64: return WholeText(value.Int64Value());
    default: return value.StringValue();
    }
}

// NULL, empty text and any text that is neither "True" nor a non-zero number
// read as False.
bool ValueIsTrue(const Variant &value)
{
    switch (value.GetType()) {
    case Variant::Type::Nil:
    case Variant::Type::Picture:
    case Variant::Type::Object:
    case Variant::Type::Color:
    case Variant::Type::Date: return false;
    case Variant::Type::String: {
        const QString text = value.StringValue().trimmed();
        if (TextIs(text, "True"))
            return true;
        return IsNumeric(text) && Val(text) != 0;
    }
    default: return value.BooleanValue();
    }
}

std::optional<Date> ValueDate(const Variant &value)
{
    if (value.GetType() == Variant::Type::Date)
        return value.DateValue();
    if (value.IsText())
        return Date::FromSQLText(value.StringValue().trimmed());
    return std::nullopt;
}

// The design's field behind an item, or nil; a design text, or nullptr.
// Asked of every design item for every row: the items' exact classes answer
// the common cases without a dynamic cast.
std::shared_ptr<PrintField> AsField(const PrintItemRef &item)
{
    if (item && typeid(*item) == typeid(PrintField))
        return std::static_pointer_cast<PrintField>(item);
    return std::dynamic_pointer_cast<PrintField>(item);
}

// As AsField, without sharing the item.
const PrintField *FieldOf(const DEZ_PrintKit::PrintItem *item)
{
    if (item && typeid(*item) == typeid(PrintField))
        return static_cast<const PrintField *>(item);
    return dynamic_cast<const PrintField *>(item);
}

const PrintText *AsText(const DEZ_PrintKit::PrintItem *item)
{
    if (!item)
        return nullptr;
    const std::type_info &kind = typeid(*item);
    if (kind == typeid(PrintField) || kind == typeid(PrintText) || kind == typeid(PrintConstant))
        return static_cast<const PrintText *>(item);
    return dynamic_cast<const PrintText *>(item);
}

enum class TextKind { Field, Text, Constant, None };

// Which of the design's text kinds an item is, as its class name tells,
// the three classes themselves told by their exact class.
TextKind TextKindOf(const DEZ_PrintKit::PrintItem &item)
{
    const std::type_info &kind = typeid(item);
    if (kind == typeid(PrintField))
        return TextKind::Field;
    if (kind == typeid(PrintText))
        return TextKind::Text;
    if (kind == typeid(PrintConstant))
        return TextKind::Constant;
    const QString name = item.ClassName();
    if (name == QLatin1String("DEZ_PrintKit.PrintField"))
        return TextKind::Field;
    if (name == QLatin1String("DEZ_PrintKit.PrintText"))
        return TextKind::Text;
    if (name == QLatin1String("DEZ_PrintKit.PrintConstant"))
        return TextKind::Constant;
    return TextKind::None;
}

bool IsSuppressing(const QMR_Zadaru::TextItem &text)
{
    const auto *names = dynamic_cast<const QMR_Zadaru::INameLookup *>(text.Metadata.get());
    if (!names)
        return false;
    // Asked of every text of every row as the rows go onto pages.
    static const QString key = QString::fromLatin1(kSuppressDuplicates);
    return names->Lookup(key, Variant(false)).BooleanValue();
}

}  // namespace

ReportQMR::ReportQMR(DBWrapperRef wrapper, JSONItemRef definition)
    : oDBWrapper(std::move(wrapper)), oReportJSON(std::move(definition)), aroPage(std::make_shared<PageArray>()),
      m_stop(std::make_shared<StopState>()),
      m_killed(&m_stop->killed)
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
    m_stop->Kill();
}

void ReportQMR::WatchThread(QMR_Thread *thread)
{
    moReportThread = thread;
    if (!thread)
        return;
    // The action may run after this engine is gone: it holds the stop state,
    // not the engine.
    thread->OnKill([stop = m_stop] { stop->Kill(); });
}

const std::atomic<bool> *ReportQMR::StopFlag() const
{
    return &m_stop->killed;
}

void ReportQMR::throwKilled()
{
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
    PrintBand::CheckReportSize(bands);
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
    DID_UdadezodEro::QueryConditionList read;
    for (int i = 0; i < conditions->Count(); ++i)
        read.push_back(std::make_shared<DID_UdadezodEro::QueryCondition>(conditions->ChildAt(i)));
    DID_UdadezodEro::QueryCondition::CheckGrouping(read);
    auto &list = oDBWrapper->oDBInfo->aroQueryConditions;
    list.insert(list.end(), read.begin(), read.end());
}

void ReportQMR::LoadReportLayout(const JSONItemRef &layout)
{
    if (!layout)
        return;
    // Read everything before storing anything: a refused value leaves the
    // page as it was.
    const auto read = [&](const char *key) { return LayoutNumber(*layout, QString::fromLatin1(key)); };
    const double width = read("PageWidth");
    const double height = read("PageHeight");
    double left = read("PageLeftMargin");
    double right = read("PageRightMargin");
    double top = read("PageTopMargin");
    double bottom = read("PageBottomMargin");
    const double leftRight = read("PageLeftRightMargin");
    const double topBottom = read("PageTopBottomMargin");
    if (left == 0 && right == 0 && top == 0 && bottom == 0) {
        left = right = leftRight;
        top = bottom = topBottom;
    }
    dPageWidthPt = width;
    dPageHeightPt = height;
    dLeftMarginPt = left;
    dRightMarginPt = right;
    dTopMarginPt = top;
    dBottomMarginPt = bottom;
}

void ReportQMR::ExtractBandInfo(const JSONItemRef &bands)
{
    if (!bands)
        return;
    for (int i = 0; i < bands->Count(); ++i) {
        CheckKilled();
        PrintBandRef band = PrintBand::FromJSON(bands->ChildAt(i), nullptr, nullptr);
        const QString &type = band->BandType;
        if (TextIs(type, "Header"))
            oPageHeader = band;
        else if (TextIs(type, "Footer"))
            oPageFooter = band;
        else if (TextIs(type, "ReportHeader"))
            oReportHeader = band;
        else if (TextIs(type, "ReportFooter") || TextIs(type, "Grand Summary Trailing"))
            oReportFooter = band;
        else
            aroBands.push_back(band);
    }
    for (const PrintBandRef &band : aroBands) {
        if (!TextIs(band->BandType, "Break"))
            continue;
        // A group without a trailer is linked to nothing: the walk needs no
        // trailer to close the group.
        const PrintBandRef trailer = PrintBand::GetTrailingBand(aroBands, *band);
        if (!trailer || !trailer->Visible || !trailer->HasAggregates())
            continue;
        band->oTrailingBand = trailer;
        if (band->Visible && band->HasAggregates())
            trailer->oHeaderBand = band;
    }
    PrintBand::SortBandsByTop(aroBands);
}

void ReportQMR::SetupZadaruStyles(const JSONItemRef &styles)
{
    if (!dictZadaruStyles)
        dictZadaruStyles = std::make_shared<Dictionary>();
    const QString defaultName = QStringLiteral("DefaultStyle");
    if (styles) {
        for (int i = 0; i < styles->Count(); ++i) {
            CheckKilled();
            const JSONItemRef style = styles->ChildAt(i);
            if (!style || !style->IsObject())
                throw TypeMismatchException(QStringLiteral("Style %1 of \"Styles\" is not an object").arg(i));
            auto set = std::make_shared<QMR_Zadaru::StyleSet>();
            set->SetTextFont(StyleText(*style, QStringLiteral("TextFont"), QStringLiteral("Arial")));
            set->SetTextColor(StyleColor(*style, QStringLiteral("TextColor"), Color(0, 0, 0, 0)));
            set->SetTextSize(double(StyleWhole(*style, QStringLiteral("TextSize"), 12)));
            set->SetTextBold(StyleFlag(*style, QStringLiteral("Bold")));
            set->SetTextItalic(StyleFlag(*style, QStringLiteral("Italic")));
            set->SetTextUnderline(StyleFlag(*style, QStringLiteral("Underline")));
            if (const auto align = AlignmentOf(StyleText(*style, QStringLiteral("TextAlign"), mStrings::Left())))
                set->SetTextAlign(*align);
            set->SetLineColor(StyleColor(*style, QStringLiteral("LineColor"), Color(0, 0, 0, 0)));
            set->SetFillColor(StyleColor(*style, QStringLiteral("FillColor"), kNoFill));
            set->SetLineWidth(StyleReal(*style, QStringLiteral("LineWidth"), 1.0));
            QString name = defaultName;
            if (style->HasName(QStringLiteral("Name")))
                name = style->Value(QStringLiteral("Name")).StringValue();
            else if (style->HasName(QStringLiteral("name")))
                name = style->Value(QStringLiteral("name")).StringValue();
            dictZadaruStyles->SetValue(name, Variant(std::static_pointer_cast<Object>(set)));
        }
    }
    if (!dictZadaruStyles->HasKey(defaultName)) {
        auto set = std::make_shared<QMR_Zadaru::StyleSet>();
        set->SetTextFont(QStringLiteral("Arial"));
        set->SetTextColor(Color(0, 0, 0, 0));
        set->SetTextSize(12);
        set->SetTextBold(false);
        set->SetTextItalic(false);
        set->SetTextUnderline(false);
        set->SetTextAlign(QMR_Zadaru::TextAlignment::Left);
        set->SetLineColor(Color(0, 0, 0, 0));
        set->SetFillColor(kNoFill);
        set->SetLineWidth(1);
        dictZadaruStyles->SetValue(defaultName, Variant(std::static_pointer_cast<Object>(set)));
    }
    runCache().styleTable = dictZadaruStyles;
    runCache().ForgetStyles();
}

void ReportQMR::Reset()
{
    aroBands.clear();
    aroPage->clear();
    arsScriptError.clear();
    dtReport = Date::Now();
    oScriptRunner = std::make_shared<ScriptMaster>();
    m_stop->SetRunner(oScriptRunner);
    // Looked-up styles, separators, columns and date formatters belong to one
    // run: the next one finds them again in its own definition and locale.
    m_runCache.reset();
    m_walk.reset();
}

QMR_Zadaru::StyleSetRef ReportQMR::StyleNamed(const QString &name) const
{
    if (!dictZadaruStyles)
        throw NilObjectException(QStringLiteral("The report has no style table"));
    RunCache &cache = runCache();
    const bool cached = cache.styleTable == dictZadaruStyles;
    if (cached) {
        if (name.isEmpty() && cache.defaultStyle)
            return cache.defaultStyle;
        if (!name.isEmpty() && name.isSharedWith(cache.lastName))
            return cache.lastStyle;
        const auto found = cache.styles.constFind(name);
        if (found != cache.styles.constEnd()) {
            if (!name.isEmpty()) {
                cache.lastName = name;
                cache.lastStyle = *found;
            }
            return *found;
        }
    }
    const auto styleSet = [this](const QString &key) {
        const Variant value = dictZadaruStyles->Value(key);
        auto set = value.IsObject() ? value.ObjectAs<QMR_Zadaru::StyleSet>() : nullptr;
        if (!set)
            throw IllegalCastException(QStringLiteral("Style \"%1\" is not a style set").arg(key));
        return set;
    };
    const QString defaultName = QStringLiteral("DefaultStyle");
    auto resolved = styleSet(defaultName);
    if (!name.isEmpty() && dictZadaruStyles->HasKey(name))
        resolved = styleSet(name);
    if (cached) {
        cache.styles.insert(name, resolved);
        if (name.isEmpty())
            cache.defaultStyle = resolved;
    }
    return resolved;
}

QMR_Zadaru::ItemList ReportQMR::CreateItems(const PrintItemRef &item, const PrintBandRef &band)
{
    QMR_Zadaru::ItemList items;
    MakeItems(item, band, items, nullptr);
    return items;
}

void ReportQMR::MakeItems(const PrintItemRef &item, const PrintBandRef &band, QMR_Zadaru::ItemList &items,
                          DesignText **keptOut)
{
    using namespace QMR_Zadaru;
    const size_t start = items.size();
    const TextKind textKind = item ? TextKindOf(*item) : TextKind::None;
    // A constant's text comes from the report's metadata, asked each time.
    DesignText *kept = nullptr;
    if ((textKind == TextKind::Field || textKind == TextKind::Text) && band && band->Script().isEmpty()) {
        RunCache &cache = runCache();
        // As the style look-ups below: kept only while the run's own table
        // is the one in use.
        if (cache.styleTable && cache.styleTable == dictZadaruStyles) {
            kept = &cache.DesignTextOf(item);
            if (keptOut)
                *keptOut = kept;
            if (kept->Holds(dictZadaruStyles)) {
                items.push_back(ItemBlocks::Make<TextItem>(kept->made));
                return;
            }
        }
    }
    // Asked on every call: a table without "DefaultStyle" fails every item.
    const StyleSetRef defaultStyle = StyleNamed(QString());
    if (!item)
        return;
    if (textKind != TextKind::None) {
        auto text = std::static_pointer_cast<PrintText>(item);
        if (textKind == TextKind::Field) {
            const qint64 type = static_cast<const PrintField &>(*text).Type;
            if (type == PrintField::Image || type == PrintField::Barcode)
                return;
        }
        QString shown = text->Data;
        if (textKind == TextKind::Constant && dictMetadata) {
            const QString key = static_cast<const PrintConstant &>(*text).ConstantKey.trimmed();
            shown = dictMetadata->HasKey(key) ? dictMetadata->Value(key).StringValue() : QString();
        }
        // Made with its style: a text item made without one makes a style of
        // its own only to drop it.
        auto out = std::make_shared<TextItem>(shown, text->Left, text->Top(), text->Width, text->Height,
                                              text->ZadaruStyle.isEmpty() ? defaultStyle
                                                                          : StyleNamed(text->ZadaruStyle));
        out->SetWrapLines(text->WrapLines);
        if (text->CanGrow) {
            out->SetAutoAdjustHeight(true);
            out->SetWrapLines(true);
        }
        const Color fill = out->Style()->FillColor();
        if (HasFill(fill)) {
            auto background = std::make_shared<RectItem>(text->Left, text->Top(), text->Width, out->Bounds().Height());
            StyleSetRef own = out->Style()->Clone();
            own->SetLineWidth(0);
            own->SetLineColor(fill);
            background->SetStyle(own);
            out->oBackgroundRect = background;
            items.push_back(background);
        }
        ProcessTextBorderItems(text, items);
        items.push_back(out);
        // A lone text: one with a background or borders is made afresh.
        if (kept && items.size() - start == 1) {
            kept->made = std::make_shared<TextItem>(std::const_pointer_cast<const TextItem>(out));
            kept->styleTable = dictZadaruStyles;
            kept->style = kept->made->Style().get();
            kept->styleRevision = kept->style->Revision();
        }
        return;
    }
    const QString kind = item->ClassName();
    if (kind == QLatin1String("DEZ_PrintKit.PrintLine")) {
        const auto &line = static_cast<const PrintLine &>(*item);
        auto out = std::make_shared<LineItem>(line.Left, line.Top(), line.X2, line.Y2);
        out->Style()->SetLineColor(line.LineColor);
        out->Style()->SetLineWidth(line.LineWidth);
        items.push_back(out);
        return;
    }
    if (kind == QLatin1String("DEZ_PrintKit.PrintRect") || kind == QLatin1String("DEZ_PrintKit.PrintOval")) {
        const auto &shape = static_cast<const PrintShape &>(*item);
        auto style = std::make_shared<StyleSet>();
        style->SetLineWidth(shape.LineWidth);
        style->SetLineColor(shape.LineColor);
        style->SetFillColor(shape.FillColor);
        ItemRef out;
        if (kind == QLatin1String("DEZ_PrintKit.PrintOval")) {
            out = std::make_shared<OvalItem>(shape.Left, shape.Top(), shape.Width, shape.Height);
        } else {
            const auto &rect = static_cast<const PrintRect &>(*item);
            if (rect.CornerWidth != 0 || rect.CornerHeight != 0)
                out = std::make_shared<RoundRectItem>(rect.Left, rect.Top(), rect.Width, rect.Height, rect.CornerWidth,
                                                      rect.CornerHeight);
            else
                out = std::make_shared<RectItem>(rect.Left, rect.Top(), rect.Width, rect.Height);
        }
        out->SetStyle(style);
        items.push_back(out);
        return;
    }
    if (kind == QLatin1String("DEZ_PrintKit.PrintBarcode")) {
        const auto &code = static_cast<const PrintBarcode &>(*item);
        auto out = std::make_shared<BarcodeItem>(code.Left, code.Top(), code.Width, code.Height);
        out->SetBarcodeFormat(code.BarcodeFormat);
        out->SetText(code.BarcodeText);
        items.push_back(out);
    }
    return;
}

QMR_Zadaru::ItemList ReportQMR::CreateItems(const PrintItemRef &item, const PrintBandRef &band, const DictionaryRef &row)
{
    QMR_Zadaru::ItemList items;
    FillItems(item, band, SavedValue(item, row, nullptr), items);
    return items;
}

ReportQMR::RowValue ReportQMR::SavedValue(const PrintItemRef &item, const DictionaryRef &row, const GroupItemPF *source)
{
    RowValue value;
    value.present = bool(row);
    if (row && item) {
        if (const auto field = AsField(item)) {
            value.value = row->Value(field->Alias, Variant());
            // The saved text of a BLOB is no picture: its bytes are.
            if (source && field->Type == PrintField::Image) {
                if (const auto bytes = source->SavedBlob(field->Alias))
                    value.field = DatabaseField(field->Alias, value.value, *bytes, true);
            }
        }
    }
    return value;
}

QMR_Zadaru::ItemList ReportQMR::CreateItems(const PrintItemRef &item, const PrintBandRef &band, const RecordSetRef &row)
{
    QMR_Zadaru::ItemList items;
    // Handed out as made, whichever way: a row gives the tag and format mark.
    if (AppendItems(item, band, row, items))
        for (const QMR_Zadaru::ItemRef &m : items) {
            m->Tag = Variant();
            m->Metadata.reset();
        }
    return items;
}

bool ReportQMR::AppendItems(const PrintItemRef &item, const PrintBandRef &band, const RecordSetRef &row,
                            QMR_Zadaru::ItemList &items)
{
    const bool present = row && !row->IsEOF() && !row->IsBOF();
    // A field of a band without a script, its text kept from an earlier row
    // of this record set: the copy and its value's text are all it makes.
    RunCache &cache = runCache();
    const bool keepable = present && item && typeid(*item) == typeid(PrintField) && band &&
                          band->Script().isEmpty() && cache.styleTable && cache.styleTable == dictZadaruStyles;
    if (keepable) {
        DesignText &kept = cache.DesignTextOf(item);
        const auto &field = static_cast<const PrintField &>(*item);
        if (kept.columnsOf == row && kept.Holds(dictZadaruStyles) && kept.TakenFrom(field)) {
            items.push_back(QMR_Zadaru::ItemBlocks::Make<QMR_Zadaru::TextItem>(
                kept.marked, kept.tag, FieldText(field, row->ValueAt(kept.column), kept.formatKind)));
            return true;
        }
        // Its format's kind is told afresh as well.
        if (kept.columnsOf && !DesignText::SameCharacters(field.Format, kept.format))
            kept.formatKind = -1;
    }
    RowValue value;
    value.present = present;
    int column = -1;
    if (value.present && item) {
        if (const PrintField *const field = FieldOf(item.get())) {
            column = cache.Column(row, field->Alias);
            if (column >= 0) {
                value.cell = &row->ValueAt(column);
                // Only a BLOB's bytes are more than its value.
                if (row->IsBlobAt(column))
                    value.field = row->ColumnAt(column);
            }
        }
    }
    const size_t start = items.size();
    FillItems(item, band, value, items);
    if (!keepable || column < 0)
        return false;
    const auto &field = static_cast<const PrintField &>(*item);
    DesignText &kept = cache.DesignTextOf(item);
    // Made from the kept item (a lone text), and nothing more than its text
    // set: the next rows may take the short way.
    if (items.size() - start == 1 && kept.Holds(dictZadaruStyles) && kept.formatKind >= 0 &&
        field.Type != PrintField::Image && field.Type != PrintField::Barcode && field.Type != PrintField::Checkbox &&
        !field.SuppressDuplicates && field.Aggregate.isEmpty()) {
        kept.columnsOf = row;
        kept.column = column;
        kept.uid = field.UID();
        // What every row's copy carries besides its text, kept uncounted.
        kept.tag = Variant(QMR_Zadaru::ItemConstants::Text(kept.uid));
        kept.format = field.Format;
        kept.fieldName = field.FieldName;
        auto marked = std::make_shared<QMR_Zadaru::TextItem>(kept.made);
        marked->FieldName = QMR_Zadaru::ItemConstants::Text(field.FieldName);
        if (!field.Format.isEmpty())
            marked->Metadata = QMR_Zadaru::ItemConstants::Mark(QStringLiteral("DateFormat"), field.Format);
        kept.marked = std::move(marked);
    }
    return false;
}

void ReportQMR::FillItems(const PrintItemRef &item, const PrintBandRef &band, const RowValue &row,
                          QMR_Zadaru::ItemList &items)
{
    using namespace QMR_Zadaru;
    const size_t start = items.size();
    const TextKind textKind = item ? TextKindOf(*item) : TextKind::None;
    if (item && textKind == TextKind::None && item->ClassName() == QLatin1String("DEZ_PrintKit.PrintImage")) {
        // Touches the style table like every other item, so a broken table
        // fails the same way whatever the item.
        StyleNamed(QString());
        const auto &image = static_cast<const PrintImage &>(*item);
        QHash<QString, QImage> &library = runCache().libraryPictures;
        auto found = library.constFind(image.Name);
        if (found == library.constEnd())
            found = library.insert(image.Name, DEZ_PrintKit::ImageLibrary::ResolveImage(image.Name));
        const QImage picture = *found;
        if (picture.isNull())
            return;
        auto out = std::make_shared<ImageItem>(picture, image.Left, image.Top(), image.Width, image.Height);
        out->SetRetainAspectRatio(image.RetainAspectRatio);
        out->SetBudget(runCache().pictureBudget);
        items.push_back(out);
        return;
    }
    DesignText *kept = nullptr;
    MakeItems(item, band, items, &kept);
    if (textKind != TextKind::Field)
        return;
    const auto &field = static_cast<const PrintField &>(*item);
    // A missing row reads as NULL, except where the design text stands.
    const Variant &value = row.Value();
    if (field.Type == PrintField::Image) {
        const QImage picture = row.field ? DBFieldToPicture(*row.field) : DBFieldToPicture(value);
        if (!picture.isNull()) {
            auto out = std::make_shared<ImageItem>(picture, field.Left, field.Top(), field.Width, field.Height);
            out->SetBudget(runCache().pictureBudget);
            items.push_back(out);
        }
        return;
    }
    if (field.Type == PrintField::Barcode) {
        auto code = std::make_shared<BarcodeItem>(field.Left, field.Top(), field.Width, field.Height);
        code->SetBarcodeFormat(field.BarcodeFormat);
        code->SetText(ValueText(value));
        items.push_back(code);
        return;
    }
    if (items.size() == start)
        return;
    TextItem *const target = TextItem::Of(items.back().get());
    if (!target)
        return;
    if (field.SuppressDuplicates) {
        target->AddMetadata({Pair{Variant(QString::fromLatin1(kSuppressDuplicates)), Variant(true)}});
        runCache().madeSuppressing = true;
    }
    if (field.Type == PrintField::Checkbox) {
        target->SetText(ValueIsTrue(value) ? field.CheckTrue : field.CheckFalse);
        target->FieldName = field.FieldName;
        return;
    }
    if (!field.Aggregate.isEmpty()) {
        target->SetText(QString());
        target->FieldName = field.FieldName;
        target->Aggregate = field.Aggregate;
        target->Formatting = field.Format;
        return;
    }
    FormatKind kind;
    if (kept && kept->formatKind >= 0) {
        kind = FormatKind(kept->formatKind);
    } else {
        kind = FormatKindOf(field.Format);
        if (kept)
            kept->formatKind = int(kind);
    }
    SetFieldText(*target, field, value, row.present, int(kind));
}

void ReportQMR::SetFieldText(QMR_Zadaru::TextItem &target, const PrintField &field, const Variant &value, bool present,
                             int formatKind)
{
    // Plain and number fields of a missing row keep the design text; a date
    // field shows its (NULL) value's text.
    if (!present && FormatKind(formatKind) != FormatKind::DateCode)
        return;
    target.SetText(FieldText(field, value, formatKind));
    if (!DesignText::SameCharacters(target.FieldName, field.FieldName))
        target.FieldName = field.FieldName;
}

QString ReportQMR::FieldText(const PrintField &field, const Variant &value, int formatKind)
{
    switch (FormatKind(formatKind)) {
    case FormatKind::Plain:
        return Trimmed(QMR_Zadaru::BuildEncoding(ValueText(value)));
    case FormatKind::DateCode: {
        QString text = ValueText(value);
        if (text.isEmpty())
            return QString();
        // A text value is read from the text at hand (ValueDate's reading),
        // trimmed as Trimmed would, without a copy of a text that needs none.
        std::optional<Date> date;
        if (!value.IsText())
            date = ValueDate(value);
        else if (text.at(0).isSpace() || text.at(text.size() - 1).isSpace())
            date = Date::FromSQLText(text.trimmed());
        else
            date = Date::FromSQLText(text);
        if (date)
            return DateFormatLocale(field.Format, date);
        // A text that is no date prints as it stands.
        return text;
    }
    case FormatKind::Number: {
        const std::optional<double> exact = NumberReadBack(value);
        const double number = exact ? *exact : Val(Trimmed(QMR_Zadaru::BuildEncoding(ValueText(value))));
        RunCache &cache = runCache();
        quint64 bits;
        std::memcpy(&bits, &number, sizeof bits);
        const QPair<int, quint64> key(cache.NumberFormatId(field.Format), bits);
        auto kept = cache.numberTexts.constFind(key);
        if (kept == cache.numberTexts.constEnd()) {
            if (cache.numberTexts.size() >= RunCache::kKeptTexts)
                cache.numberTexts.clear();
            kept = cache.numberTexts.insert(key, ::Format(number, field.Format, cache.Separators()));
        }
        return *kept;
    }
    }
    return QString();
}

namespace {
void CutRowAbove(GroupItemPF &row, double limit);
void CutRowBelow(const GroupItemPF &row, double top);
} // namespace

QMR_Zadaru::PageRef ReportQMR::CreateNewPage(double &y, double &rowLimit, qint64 rowIndex, bool firstPage)
{
    auto page = std::make_shared<QMR_Zadaru::Page>(dPageWidthPt, dPageHeightPt, StyleNamed(QString()));
    y = dTopMarginPt;
    GroupItemPFRef reportHeader;
    if (firstPage && oReportHeaderRow && oReportHeaderRow->Visible) {
        ApplyRowColoring(oReportHeaderRow);
        oReportHeaderRow->SetTop(dTopMarginPt);
        oReportHeaderRow->SetLeft(dLeftMarginPt);
        PlaceRow(page, oReportHeaderRow);
        if (oReportHeaderRow->PageBreak) {
            CutRowAbove(*oReportHeaderRow, dPageHeightPt - dBottomMarginPt);
            aroPage->push_back(page);
            return CreateNewPage(y, rowLimit, rowIndex, false);
        }
        y = dTopMarginPt + (oReportHeader ? oReportHeader->Height : 0);
        reportHeader = oReportHeaderRow;
    }
    GroupItemPFRef header;
    if (Present(oPageHeader)) {
        header = CreateRowFromSaved(aroRows.empty() ? nullptr : RowAt(rowIndex), oPageHeader, false);
        if (!firstPage)
            y = dTopMarginPt;
        header->SetLeft(dLeftMarginPt);
        header->SetTop(y);
        y = y + oPageHeader->Height + 1;
        ApplyRowColoring(header);
        PlaceRow(page, header);
    }
    rowLimit = RowLimit();
    for (const GroupItemPFRef &above : { reportHeader, header })
        if (above)
            CutRowAbove(*above, rowLimit);
    return page;
}

double ReportQMR::RowLimit() const
{
    double limit = dPageHeightPt - dTopMarginPt - dBottomMarginPt;
    // Rows stop at the larger margin: measured from the top margin alone
    // they ran over a page footer whenever the bottom margin was larger.
    if (Present(oPageHeader))
        limit = dPageHeightPt - std::max(dTopMarginPt, dBottomMarginPt);
    if (Present(oPageFooter))
        limit -= oPageFooter->Height;
    return limit;
}

bool ReportQMR::LaterPagesHoldRows() const
{
    const double top = dTopMarginPt + (Present(oPageHeader) ? oPageHeader->Height + 1 : 0);
    return RowLimit() > top;
}

void ReportQMR::AppendPageFooter(const QMR_Zadaru::PageRef &page, qint64 rowIndex)
{
    GroupItemPFRef footer = CreatePageFooter(rowIndex);
    if (!footer)
        return;
    footer->SetLeft(dLeftMarginPt);
    footer->SetTop(dPageHeightPt - dBottomMarginPt - oPageFooter->Height);
    ApplyRowColoring(footer);
    CutRowAbove(*footer, dPageHeightPt - dBottomMarginPt);
    CutRowBelow(*footer, dTopMarginPt);
    PlaceRow(page, footer);
}

GroupItemPFRef ReportQMR::CreatePageFooter(qint64 rowIndex)
{
    if (!Present(oPageFooter))
        return nullptr;
    return CreateRowFromSaved(aroRows.size() >= 2 ? RowAt(rowIndex) : nullptr, oPageFooter, false);
}

double ReportQMR::ApplyRowColoring(const GroupItemPFRef &row)
{
    if (!row)
        throw NilObjectException(QStringLiteral("No row to colour"));
    const double width = dPageWidthPt - dLeftMarginPt - dRightMarginPt;
    const std::optional<QMR_Zadaru::GroupItem::Edges> edges = row->ChildEdges();
    const double height = edges ? edges->bottom - edges->top : 0;
    Color colour;
    if (row->AlternateColors) {
        colour = row->EvenRow ? row->EvenColor : row->OddColor;
    } else {
        colour = row->EvenColor;
        if (!HasFill(colour))
            return height;
    }
    row->Insert(0, QMR_Zadaru::ItemBlocks::Make<QMR_Zadaru::RectItem>(0, 0, std::max(0.0, width), height, PlainFill(colour)));
    // The background stands first in the row, from (0, 0) down to `height`:
    // the row's box takes it in as its union would, the background winning
    // ties (an edge that is not a number makes `height` none either way).
    // Asking every child again for the row's place cost as much as the
    // union itself.
    if (!edges)
        return row->Bounds().Height();
    const double backgroundBottom = 0.0 + height;
    const double top = edges->top < 0.0 ? edges->top : 0.0;
    const double bottom = edges->bottom > backgroundBottom ? edges->bottom : backgroundBottom;
    return bottom - top;
}

namespace {

// The rows were all made before any is laid out, so each is long out of the
// cache when its turn comes, and its walk (the children's boxes, the texts'
// heights) waits on one piece of memory after another. Asking for the
// memory of the rows a few places ahead lets those waits overlap: the row
// itself eight ahead, its list of children four ahead (the row is in by
// then), its children two ahead (as much as a text takes, the largest of
// them), the texts' characters (their heights are looked up by them) one
// ahead. Only hints: nothing is read that the walk would not read itself.
void PrefetchRows(const std::vector<GroupItemPFRef> &rows, size_t next)
{
    const auto lines = [](const void *start, size_t bytes) {
        const char *const p = static_cast<const char *>(start);
        for (size_t offset = 0; offset < bytes; offset += 64)
            __builtin_prefetch(p + offset);
    };
    const auto row = [&](size_t ahead) -> const GroupItemPF * {
        return next + ahead < rows.size() ? rows[next + ahead].get() : nullptr;
    };
    // A row coloured where it was made is placed by its own fields alone.
    const auto uncoloured = [&](size_t ahead) -> const GroupItemPF * {
        const GroupItemPF *const r = row(ahead);
        return r && !r->ColouredWhenMade() ? r : nullptr;
    };
    if (const GroupItemPF *r = row(8))
        lines(r, sizeof(GroupItemPF));
    if (const GroupItemPF *r = uncoloured(4))
        lines(r->Children().data(), r->Children().size() * sizeof(QMR_Zadaru::ItemRef));
    if (const GroupItemPF *r = uncoloured(2))
        for (const QMR_Zadaru::ItemRef &child : r->Children())
            lines(child.get(), sizeof(QMR_Zadaru::TextItem));
    if (const GroupItemPF *r = uncoloured(1))
        for (const QMR_Zadaru::ItemRef &child : r->Children())
            if (const QMR_Zadaru::TextItem *text = QMR_Zadaru::TextItem::Of(child.get()))
                lines(text->Text().constData(), size_t(text->Text().size()) * sizeof(QChar));
}

// A row too tall for a page of its own is cut where the page's room for
// rows ends: below that it was drawn over the page footer and past the
// sheet's edge, where no one could read it anyway. A growing text keeps the
// whole lines that fit; its text stays as it was, so an export of the texts
// (CSV) still holds all of it. What lies wholly below the cut keeps no
// height and is not drawn.
void CutRowAt(const GroupItemPF &row, double room)
{
    for (const QMR_Zadaru::ItemRef &child : row.Children()) {
        QMR_Zadaru::Item *const item = child.get();
        if (QMR_Zadaru::TextItem *const text = QMR_Zadaru::TextItem::Of(item)) {
            const double top = text->Top();
            if (top + text->Bounds().Height() <= room)
                continue;
            double kept = 0;
            if (room > top) {
                const double line
                    = QMR_Zadaru::TextLayout::Layout(text->OwnFont(), text->Width(), text->Text())
                          ->LineHeight;
                kept = line > 0 ? std::floor((room - top) / line) * line : room - top;
            }
            text->SetAutoAdjustHeight(false);
            text->SetTop(std::min(top, room));
            text->SetHeight(kept);
        } else if (auto *const box = dynamic_cast<QMR_Zadaru::BoxItem *>(item)) {
            if (box->Top() + box->Height() <= room)
                continue;
            box->SetHeight(std::max(0.0, room - box->Top()));
            box->SetTop(std::min(box->Top(), room));
        } else if (auto *const line = dynamic_cast<QMR_Zadaru::LineItem *>(item)) {
            line->SetY1(std::min(line->Y1(), room));
            line->SetY2(std::min(line->Y2(), room));
        }
    }
}

// A band that the page lays out itself (a page header or footer, a repeated
// group header, the report header or footer) is not moved on when it does not
// fit: one grown past `limit` on its page is cut there as a too tall row is.
void CutRowAbove(GroupItemPF &row, double limit)
{
    const std::optional<QMR_Zadaru::GroupItem::Edges> edges = row.ChildEdges();
    if (edges && row.Top() + edges->bottom > limit)
        CutRowAt(row, limit - row.Top());
}

// A page footer designed taller than the page begins above the top margin,
// where the bottom margin puts it: what it holds above the margin is not
// drawn, as a row's part below its page's limit is not. Shapes and lines
// begin at the margin; a text that begins above it keeps no height (its lines
// are laid out from its top), its text kept as a cut row keeps it.
void CutRowBelow(const GroupItemPF &row, double top)
{
    const double start = top - row.Top();
    for (const QMR_Zadaru::ItemRef &child : row.Children()) {
        QMR_Zadaru::Item *const item = child.get();
        if (QMR_Zadaru::TextItem *const text = QMR_Zadaru::TextItem::Of(item)) {
            if (text->Top() >= start)
                continue;
            text->SetAutoAdjustHeight(false);
            text->SetTop(start);
            text->SetHeight(0);
        } else if (auto *const box = dynamic_cast<QMR_Zadaru::BoxItem *>(item)) {
            if (box->Top() >= start)
                continue;
            box->SetHeight(std::max(0.0, box->Top() + box->Height() - start));
            box->SetTop(start);
        } else if (auto *const line = dynamic_cast<QMR_Zadaru::LineItem *>(item)) {
            line->SetY1(std::max(line->Y1(), start));
            line->SetY2(std::max(line->Y2(), start));
        }
    }
}

// The copies of the headers repeated on a new page end where the row that did
// not fit has to begin to stand whole, at the top when it is taller than the
// page: a header grown past the page took all the room, and each of its rows
// went on to a new page where the header again left it none.
double RepeatLimit(qint64 top, double rowHeight, double rowLimit)
{
    return rowLimit - std::clamp(rowHeight, 0.0, std::max(0.0, rowLimit - double(top)));
}

}  // namespace

void ReportQMR::ApplyRowsToPage()
{
    auto lastValues = std::make_shared<Dictionary>();
    auto repeats = std::make_shared<Dictionary>();
    m_progressSentUs.reset();
    m_progressWaiting.reset();
    m_tokenRows.clear();
    SendPageProgress();
    double y = 0;
    double rowLimit = 0;
    QMR_Zadaru::PageRef page = CreateNewPage(y, rowLimit, 0, true);
    // On pages without room for rows a new page shows no more of them than
    // this one: a break would only add a page with nothing of its row on it.
    const bool newPages = LaterPagesHoldRows();
    bool breakSeen = false;
    const qint64 count = qint64(aroRows.size());
    for (qint64 i = 0; i < count; ++i) {
        CheckKilled();
        PrefetchRows(aroRows, size_t(i));
        const GroupItemPFRef &row = aroRows[size_t(i)];
        if (!row || !row->Visible)
            continue;
        if (breakSeen && row->PageBreak && newPages) {
            AppendPageFooter(page, i);
            aroPage->push_back(page);
            page = CreateNewPage(y, rowLimit, i, false);
            lastValues->Clear();
        }
        if (!breakSeen && TextIs(row->GroupType, "Break"))
            breakSeen = true;
        const auto &coloured = row->ColouredWhenMade();
        double height = coloured ? coloured->height : ApplyRowColoring(row);
        if (row->RepeatEachPage)
            repeats->SetValue(row->Index, Variant(CloneRow(row)));
        row->SetLeft(dLeftMarginPt);
        if (y + height > rowLimit && newPages) {
            AppendPageFooter(page, i);
            aroPage->push_back(page);
            SendPageProgress();
            page = CreateNewPage(y, rowLimit, i, false);
            lastValues->Clear();
            const qint64 top = WholePoints(y);
            y = RepeatEachPage(page, row->Index, top, repeats, RepeatLimit(top, height, rowLimit));
        }
        // Still too tall on a page of its own.
        if (y + height > rowLimit) {
            CutRowAt(*row, rowLimit - y);
            height = std::max(0.0, rowLimit - y);
        }
        row->SetTop(y);
        y += height;
        PlaceRow(page, row);
        SuppressDuplicates(row, *lastValues);
    }
    const qint64 last = count - 1;
    if (oReportFooter && oReportFooter->Visible) {
        GroupItemPFRef footer = CreateRowFromSaved(aroRows.empty() ? nullptr : aroRows.back(), oReportFooter, false);
        footer->SetLeft(dLeftMarginPt);
        if (y + oReportFooter->Height > rowLimit && newPages) {
            AppendPageFooter(page, last);
            aroPage->push_back(page);
            page = CreateNewPage(y, rowLimit, last, false);
        }
        footer->SetTop(y);
        ApplyRowColoring(footer);
        CutRowAbove(*footer, rowLimit);
        PlaceRow(page, footer);
    }
    AppendPageFooter(page, last);
    aroPage->push_back(page);
    FlushPageProgress();
}

void ReportQMR::PlaceRow(const QMR_Zadaru::PageRef &page, const GroupItemPFRef &row)
{
    page->Append(row);
    if (!row)
        return;
    if (m_placedType.isNull() || !row->GroupType.isSharedWith(m_placedType)) {
        m_placedType = row->GroupType;
        m_placedTypeHasTokens = row->IsHeaderFooter();
    }
    if (m_placedTypeHasTokens)
        m_tokenRows.push_back({aroPage->size(), row});
}

void ReportQMR::SuppressDuplicates(const GroupItemPFRef &row, Dictionary &lastValues)
{
    // Nothing kept to compare with, and no text of the row asking to be
    // kept: its children (one cold piece of memory each) are left alone.
    const auto &coloured = row->ColouredWhenMade();
    if (coloured && !coloured->mayBlank && lastValues.Count() == 0)
        return;
    RunCache &cache = runCache();
    for (const QMR_Zadaru::ItemRef &child : row->Children()) {
        QMR_Zadaru::Item *const item = child.get();
        if (!item)
            continue;
        // Nothing kept to compare with and nothing to keep: most items of
        // most rows, told by their metadata before their kind is asked.
        const bool nothingKept = lastValues.Count() == 0;
        const std::shared_ptr<QMR_Zadaru::IMetadata> &metadata = item->Metadata;
        if (nothingKept && !metadata)
            continue;
        auto known = cache.suppressing.end();
        if (metadata) {
            known = std::find_if(cache.suppressing.begin(), cache.suppressing.end(),
                                 [&](const auto &entry) { return entry.first == metadata; });
            if (nothingKept && known != cache.suppressing.end() && !known->second)
                continue;
        }
        auto *text = QMR_Zadaru::TextItem::Of(item);
        if (!text)
            continue;
        bool keeps = false;
        if (known != cache.suppressing.end()) {
            keeps = known->second;
        } else if (metadata) {
            keeps = IsSuppressing(*text);
            if (cache.suppressing.size() >= RunCache::kKeptMetadata)
                cache.suppressing.clear();
            cache.suppressing.emplace_back(metadata, keeps);
        }
        if (!keeps && nothingKept)
            continue;
        const QString shown = text->Text();
        if (!nothingKept && lastValues.HasKey(text->FieldName)
            && TextEquals(lastValues.Value(text->FieldName).StringValue(), shown))
            text->SetText(QString());
        if (keeps)
            lastValues.SetValue(text->FieldName, shown);
    }
}

double ReportQMR::RepeatEachPage(
    const QMR_Zadaru::PageRef &page, qint64 bandIndex, qint64 top, const DictionaryRef &repeats, double limit)
{
    qint64 y = top;
    for (qint64 i = 0; i < bandIndex; ++i) {
        CheckKilled();
        if (!repeats)
            throw NilObjectException(QStringLiteral("No table of repeated rows"));
        if (!repeats->HasKey(i))
            continue;
        auto stored = repeats->Value(i).ObjectAs<GroupItemPF>();
        if (!stored)
            throw IllegalCastException(QStringLiteral("A repeated row is not a row group"));
        if (!page)
            throw NilObjectException(QStringLiteral("No page for repeated rows"));
        // Nothing of it would show.
        if (double(y) >= limit)
            break;
        // Each page gets a copy of its own: one object on several pages would
        // stand wherever it was placed last on all of them.
        GroupItemPFRef h = CloneRow(stored);
        h->SetTop(double(y));
        h->SetLeft(dLeftMarginPt);
        CutRowAbove(*h, limit);
        PlaceRow(page, h);
        y = WholePoints(double(y) + h->Bounds().Height());
    }
    return double(y);
}

ReportQMR::PageArrayRef ReportQMR::CreateReport(const DBWrapperRef &wrapper, QMR_Thread *thread)
{
    WatchThread(thread);
    Reset();
    // The run works on copies, so that nothing it does (a schema reload, the
    // query's conditions, its connection) reaches the designer's objects.
    DBWrapperRef run = m_runWrapper;
    if (!run || (wrapper && wrapper != oDBWrapper && wrapper != m_runWrapper)) {
        if (!wrapper)
            throw NilObjectException(QStringLiteral("The report has no database wrapper"));
        run = wrapper->Clone();
    }
    JSONItemRef definition = RunDefinition();
    if (run->SQLiteDatabaseFile().isEmpty()) {
        sLastError = mStrings::Report_database_not_a_file();
        UpdateUI(QStringLiteral("error"), sLastError);
        return aroPage;
    }
    if (!run->Connect()) {
        CheckKilled();
        TellDatabaseError(*run);
        return aroPage;
    }
    ScopeGuard closeConnection([run] { run->Close(); });
    if (!run->LoadFromJSON(definition))
        run->LoadSchema(nullptr, false);
    oDBWrapper = run;
    dictMetadata = run->Constants();
    if (!PrepareDefinition(definition))
        return aroPage;

    const QString sql = run->oDBInfo->UpdateSQL(AllBands());
    if (!run->oDBInfo->sNameErr.isEmpty()) {
        sLastError = run->oDBInfo->sNameErr;
        UpdateUI(QStringLiteral("error"), sLastError);
        ClearBandReferences();
        return aroPage;
    }
    const QString chainError = run->oDBInfo->sErr;
    // Optional run-time conditions left without an answer are already
    // neutral terms in the statement; nothing is patched here.
    SetupReportHeaderFooterAggregates();
    CheckKilled();
    RecordSetRef records = run->SQLSelect(sql, StopFlag());
    CheckKilled();
    if (run->Error() || !records) {
        TellDatabaseError(*run);
        return aroPage;
    }
    // A report header's script counts its runs like every other band's.
    dictCounter = std::make_shared<Dictionary>();
    if (oReportHeader)
        oReportHeaderRow = CreateRow(records, oReportHeader, false);
    StartRecordWalk();
    auto groupValues = std::make_shared<Dictionary>();
    qint64 position = 0;
    do {
        CheckKilled();
        position = CreateRows(records, position, groupValues, dictAggregates);
    } while (position != -1);
    if (oReportFooter)
        oReportFooterGroup = CreateRow(records, oReportFooter, false);
    // The rows are all made: the record set may go with the run's end.
    runCache().columnsOf.reset();
    FinishRun(chainError);
    return aroPage;
}

ReportQMR::PageArrayRef ReportQMR::CreateReport(const DataArrayQMRRef &data, QMR_Thread *thread)
{
    WatchThread(thread);
    if (!data)
        throw NilObjectException(QStringLiteral("No data array to run on"));
    if (data->RecordCount() < 1)
        return nullptr;
    oDBWrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("sqlite"));
    Reset();
    if (!PrepareDefinition(RunDefinition()))
        return aroPage;
    SetupReportHeaderFooterAggregates();
    dictCounter = std::make_shared<Dictionary>();
    if (oReportHeader)
        oReportHeaderRow = CreateRow(data->CurrentRecord(), oReportHeader, false);
    StartRecordWalk();
    auto groupValues = std::make_shared<Dictionary>();
    qint64 position = 0;
    do {
        CheckKilled();
        position = CreateRows(data, position, groupValues, dictAggregates);
    } while (position != -1);
    if (oReportFooter)
        oReportFooterGroup = CreateRow(data->CurrentRecord(), oReportFooter, false);
    FinishRun(QString());
    return aroPage;
}

JSONItemRef ReportQMR::RunDefinition() const
{
    if (m_runJSON)
        return m_runJSON;
    if (!oReportJSON)
        throw NilObjectException(QStringLiteral("The report has no definition"));
    return JSONItem::Parse(oReportJSON->ToString(false));
}

bool ReportQMR::PrepareDefinition(const JSONItemRef &definition)
{
    // A definition without "Styles" runs with the default style alone.
    JSONItemRef styles = ChildOrNil(definition, QStringLiteral("Styles"));
    SetupZadaruStyles(styles);
    LoadReportLayout(ChildOrNil(definition, QStringLiteral("PageLayout")));
    JSONItemRef bands = ChildOrNil(definition, QStringLiteral("Bands"));
    if (!bands)
        return false;
    ExtractBandInfo(bands);
    return true;
}

void ReportQMR::StartRecordWalk()
{
    dictAggregates = std::make_shared<Dictionary>();
    dictSkipTrailingBand = std::make_shared<Dictionary>();
    dictCounter = std::make_shared<Dictionary>();
    iHighestBreak = -1;
    for (const PrintBandRef &band : aroBands) {
        if (TextIs(band->BandType, "Break")) {
            iHighestBreak = band->Index;
            break;
        }
    }
}

void ReportQMR::FinishRun(const QString &chainError)
{
    ApplyRowsToPage();
    // The header and footer rows the layout noted: the same rows a walk over
    // every page finds (ProcessHeadersFooters), without the walk.
    ReplacePageTokens(m_tokenRows);
    m_tokenRows.clear();
    if (!chainError.isEmpty())
        UpdateUI(QStringLiteral("error"), chainError);
    if (!arsScriptError.isEmpty())
        UpdateUI(QStringLiteral("error"), QStringLiteral("Script Error: ") + arsScriptError.join(QStringLiteral(", ")));
    if (!sLastError.isEmpty())
        UpdateUI(QStringLiteral("error"), sLastError);
    ClearBandReferences();
}

void ReportQMR::UpdateUI(const QString &key, const QString &value)
{
    if (!moReportThread)
        return;
    auto update = std::make_shared<Dictionary>();
    update->SetValue(key, value);
    moReportThread->UpdateUI(update);
}

void ReportQMR::TellDatabaseError(const DID_UdadezodEro::DBWrapper &run)
{
    sLastError = run.ErrorMessage();
    if (!moReportThread)
        return;
    auto update = std::make_shared<Dictionary>();
    update->SetValue(QStringLiteral("error"), sLastError);
    // A lock that came after the designer's own check: the host words it as
    // that check does, not as SQLite's "database is locked".
    const DID_UdadezodEro::DatabaseRef db = run.GetDB();
    if (db && db->Locked())
        update->SetValue(QStringLiteral("locked"), true);
    moReportThread->UpdateUI(update);
}

void ReportQMR::SendPageProgress()
{
    const qint64 count = qint64(aroPage->size());
    const qint64 now = Clock::Instance().Microseconds();
    if (m_progressSentUs && now - *m_progressSentUs < PageProgressIntervalUs) {
        m_progressWaiting = count;
        return;
    }
    m_progressSentUs = now;
    m_progressWaiting.reset();
    SendPageCount(count);
}

void ReportQMR::SendPageCount(qint64 count)
{
    UpdateUI(QStringLiteral("msg"), mStrings::Page() + QLatin1Char(' ') + QString::number(count));
    if (PageCountSent)
        PageCountSent(count);
}

void ReportQMR::FlushPageProgress()
{
    if (!m_progressWaiting)
        return;
    const qint64 count = *m_progressWaiting;
    m_progressWaiting.reset();
    SendPageCount(count);
}

GroupItemPFRef ReportQMR::CloneRow(const GroupItemPFRef &row)
{
    if (!row)
        throw NilObjectException(QStringLiteral("No row to copy"));
    return row->ClonePF();
}

const GroupItemPFRef &ReportQMR::RowAt(qint64 index) const
{
    if (index < 0 || index >= qint64(aroRows.size()))
        throw OutOfBoundsException(QStringLiteral("Row %1 of %2").arg(index).arg(aroRows.size()));
    return aroRows[size_t(index)];
}

// ---- record walk, rows, aggregates and tokens ----

#include "platform/DateFormatLocale.h"
#include "platform/Text.h"
#include "reports/engine/AggregateQMR.h"
#include "reports/engine/DataArrayQMR.h"
#include "reports/engine/GroupItemPF.h"
#include "reports/engine/ScriptContext.h"
#include "reports/engine/ScriptMaster.h"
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
    // One script context serves every scripted row of the run: declaring its
    // calls costs more than a row's script.
    ScriptContext scriptContext;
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
            // 11. Group header. One that a file puts below the body band
            // comes after the body has read every record: there is no group
            // left to open.
            if (source.IsEOF())
                return -1;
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
    const GroupItemPFRef trailer = CreateRowFromSaved(header, band, evenRow);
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
    // The groups' fields and values, as the headers above left them: nothing
    // a body row's making runs changes them, so they are read once per band.
    struct GroupCheck {
        QString field;
        int column;  // in `records`, -1: found by name
        Variant value;
    };
    std::vector<GroupCheck> groups;
    const bool byColumn = records && records.get() == &source;
    if (dictGroupValues) {
        groups.reserve(size_t(dictGroupValues->Count()));
        for (int i = 0; i < dictGroupValues->Count(); ++i) {
            QString field = dictGroupValues->Key(i).StringValue();
            const int column = byColumn ? runCache().Column(records, field) : -1;
            groups.push_back({std::move(field), column, dictGroupValues->ValueAt(i)});
        }
    }
    // Likewise the groups' running aggregates.
    const std::vector<AggregateListRef> groupAggregates = aggregateLists(dictGroupAggregates);
    // Likewise the body's count, stored whenever the walk leaves the band.
    qint64 counted = counterValue(*dictEvenOddCounter, p);
    const auto storeCount = [&] { dictEvenOddCounter->SetValue(p, counted); };
    try {
        for (;;) {
            CheckKilled();
            if (source.IsEOF()) {
                storeCount();
                return p + 1;
            }
            qint64 changed = -1;
            for (size_t i = groups.size(); i-- > 0;) {
                CheckKilled();
                const GroupCheck &group = groups[i];
                const bool same = group.column >= 0 && !source.IsBOF()
                                      ? sameGroupValue(records->ValueAt(group.column), group.value)
                                      : sameGroupValue(groupFieldValue(source, records, group.field), group.value);
                if (!same)
                    changed = qint64(i);
            }
            if (changed != -1) {
                iLastGroupChange = changed;
                FindTrailersToSkip();
                storeCount();
                return p + 1;
            }
            iLastGroupChange = 0;
            // No trailer is skipped after a body row; an empty table says so as
            // well as a new one.
            if (!dictSkipTrailingBand || dictSkipTrailingBand->Count() > 0)
                dictSkipTrailingBand = std::make_shared<Dictionary>();
            const bool evenRow = counted % 2 == 0;
            // The next record's texts are on their way while this row is made.
            if (byColumn)
                records->Prefetch(records->Position() + 1);
            const GroupItemPFRef row = walkRow(records, memory, band, evenRow);
            if (!row->HasItems()) {
                mbGroupHadNoData = true;
                storeCount();
                return p + 1;
            }
            ProcessReportHeaderFooterAggregates(row);
            foldGroupAggregates(*row, groupAggregates);
            // A body row is final once made: coloured now, while its items
            // are still in the cache, its layout needs only its height (made
            // first and coloured on its page, every item of every row was
            // fetched from memory a second time). Only the run's own field
            // texts carry the mark that blanks duplicates, so a row made
            // before any such text has none.
            if (row->Visible)
                row->SetColouredWhenMade({ApplyRowColoring(row), runCache().madeSuppressing});
            aroRows.push_back(row);
            ++counted;
            mbGroupHadNoData = false;
            source.MoveNext();
        }
    } catch (...) {
        storeCount();
        throw;
    }
}

// The value of a group field in the current record, as Field finds it: a
// query's columns by the run's column table, without making a field.
Variant ReportQMR::groupFieldValue(const RecordSetInterface &source, const RecordSetRef &records, const QString &name)
{
    if (records && records.get() == &source && !records->IsEOF() && !records->IsBOF()) {
        const int column = runCache().Column(records, name);
        if (column >= 0)
            return records->ValueAt(column);
    }
    return source.Field(name).Value();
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
                    [&](const PrintBandRef &b) { return QMR_Zadaru::ItemBlocks::Make<GroupItemPF>(b, records); },
                    [&](const DEZ_PrintKit::PrintItemRef &item, const PrintBandRef &b, QMR_Zadaru::ItemList &items) {
                        return AppendItems(item, b, records, items);
                    });
}

GroupItemPFRef ReportQMR::CreateRow(const DictionaryRef &values, const PrintBandRef &band, bool evenRow)
{
    return buildRow(band, evenRow, [&](const PrintBandRef &b) { return ProcessBandScript(values, b); },
                    [&](const PrintBandRef &b) { return QMR_Zadaru::ItemBlocks::Make<GroupItemPF>(b, values); },
                    [&](const DEZ_PrintKit::PrintItemRef &item, const PrintBandRef &b, QMR_Zadaru::ItemList &items) {
                        FillItems(item, b, SavedValue(item, values, nullptr), items);
                        return false;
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
    // An item for each design item, the two spacers, the row's background
    // (ApplyRowColoring) and border lines (7., 8.): what a row holds unless
    // its texts bring backgrounds or borders of their own.
    group->Reserve(qint64(band->Items().size()) + 3 + (group->BorderTop ? 1 : 0) + (group->BorderBottom ? 1 : 0));
    // 3. Hidden texts take the colour of the row's background (made only
    // for a row that has one).
    QMR_Zadaru::StyleSetRef hidden;
    auto hiddenStyle = [&] {
        if (!hidden) {
            hidden = std::make_shared<QMR_Zadaru::StyleSet>();
            hidden->SetTextColor(band->FillColor);
            if (band->Alternate && !evenRow)
                hidden->SetTextColor(band->AlternateColor);
        }
        return hidden;
    };
    // 4.
    const QMR_Zadaru::StyleSetRef spacerFill = PlainFill(band->FillColor);
    auto spacer = [&](double height) {
        group->Append(QMR_Zadaru::ItemBlocks::Make<QMR_Zadaru::RectItem>(0, 0, 0, height, spacerFill));
    };
    spacer(1);
    // 5.
    // One list takes each design item's output in turn: the run's, handed
    // from row to row (a row made while another is, if ever, makes its own).
    QMR_Zadaru::ItemList items = std::move(runCache().rowItems);
    items.clear();
    items.reserve(4);
    for (const DEZ_PrintKit::PrintItemRef &design : band->Items()) {
        CheckKilled();
        if (!design)
            continue;
        items.clear();
        // A kept field's copy comes with its tag and format mark.
        const bool carried = makeItems(design, band, items);
        const auto *text = carried ? nullptr : AsText(design.get());
        // Each item is handed on to the row, not shared with the list.
        for (QMR_Zadaru::ItemRef &m : items) {
            if (!m)
                continue;
            if (!carried) {
                m->Tag = design->UID();
                if (text && !text->Format.isEmpty())
                    AddFormatMark(*m, text->Format);
            }
            if (design->Visible) {
                group->Append(std::move(m));
            } else if (QMR_Zadaru::TextItem::Of(m.get())) {
                m->SetStyle(hiddenStyle());
                group->Append(std::move(m));
            }
        }
    }
    items.clear();
    runCache().rowItems = std::move(items);
    // 6.
    if (band->Height > 0)
        spacer(band->Height);
    // 7., 8.
    const double width = dPageWidthPt - dLeftMarginPt - dRightMarginPt;
    auto border = [&](double y) {
        auto line = std::make_shared<QMR_Zadaru::LineItem>(0, y, width, y);
        line->Style()->SetLineWidth(1);
        line->Style()->SetLineColor(Color::FromInteger(0x00000000));
        group->Append(std::move(line));
    };
    if (group->BorderTop)
        border(0);
    if (group->BorderBottom)
        border(group->Bounds().Height() - 1);
    return group;
}

// ---- text borders and database pictures ----

// A row made from the values an earlier row saved (nil: no values), its
// BLOB fields' bytes included, which the new row keeps in turn.
GroupItemPFRef ReportQMR::CreateRowFromSaved(const GroupItemPFRef &source, const PrintBandRef &band, bool evenRow)
{
    const DictionaryRef values = source ? source->RecordSetValues() : DictionaryRef();
    const GroupItemPF *from = source.get();
    return buildRow(band, evenRow, [&](const PrintBandRef &b) { return ProcessBandScript(values, b); },
                    [&](const PrintBandRef &b) {
                        auto group = std::make_shared<GroupItemPF>(b, values);
                        if (from)
                            group->dictRecordSetBlobs = from->dictRecordSetBlobs;
                        return group;
                    },
                    [&](const DEZ_PrintKit::PrintItemRef &item, const PrintBandRef &b, QMR_Zadaru::ItemList &items) {
                        FillItems(item, b, SavedValue(item, values, from), items);
                        return false;
                    });
}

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
    auto picture = [this](const QByteArray &bytes) { return DecodePicture(bytes); };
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

QImage ReportQMR::DecodePicture(const QByteArray &bytes) const
{
    if (bytes.isEmpty())
        return QImage();
    RunCache &cache = runCache();
    const QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    if (const auto found = cache.pictures.constFind(key); found != cache.pictures.constEnd())
        return *found;
    // The size is read from the header before anything is decoded: a small
    // file may stand for a picture of gigabytes.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    const qint64 decoded = size.isValid() ? qint64(size.width()) * size.height() * 4 : 0;
    QImage image;
    if (decoded > 0 && cache.pictureBudget->ChargeDecoded(decoded)) {
        image = reader.read();
        cache.pictureBudget->AdjustDecoded(image.sizeInBytes() - decoded);
    } else if (decoded > 0 && !cache.pictureBudgetTold) {
        cache.pictureBudgetTold = true;
        SystemLog::Write(QStringLiteral("Report run: the pictures of image fields take more than %1 MB once "
                                        "decoded; the rest are left empty")
                             .arg(cache.pictureBudget->Limit() / (1024 * 1024)));
    }
    // Refused and unreadable pictures are remembered too, so they are not
    // tried again on every row.
    cache.pictures.insert(key, image);
    return image;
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

namespace {

// The value of an aggregate's field in a row's values, as Value(FieldName)
// finds it (a row without the field fails as it always did), read without
// making the row's dictionary. The place the name was found in is kept with
// the aggregate: every row of one query shares its names, and finding the
// name anew cost more than the fold. The value is the row's own, not a copy.
const Variant &fieldValue(const GroupItemPF &row, const AggregateQMRRef &aggregate)
{
    if (!aggregate)
        throw NilObjectException();
    if (const Variant *value = row.FindValue(aggregate->FieldName, aggregate->FieldPlace))
        return *value;
    // Not there: the dictionary's own look-up says so as it always did.
    row.RecordSetValues()->Value(aggregate->FieldName);
    throw KeyNotFoundException(QStringLiteral("Key not found: %1").arg(aggregate->FieldName));
}

}  // namespace

void ReportQMR::ProcessGroupAggregates(const GroupItemPFRef &row, const DictionaryRef &table)
{
    if (!table)
        return;
    if (!row)
        throw NilObjectException();
    foldGroupAggregates(*row, aggregateLists(table));
}

std::vector<AggregateListRef> ReportQMR::aggregateLists(const DictionaryRef &table)
{
    std::vector<AggregateListRef> lists;
    if (!table)
        return lists;
    for (int i = 0; i < table->Count(); ++i)
        if (auto list = table->ValueAt(i).ObjectAs<AggregateListObject>())
            lists.push_back(std::move(list));
    return lists;
}

void ReportQMR::foldGroupAggregates(const GroupItemPF &row, const std::vector<AggregateListRef> &lists)
{
    for (const AggregateListRef &list : lists) {
        for (const AggregateQMRRef &aggregate : list->Items) {
            CheckKilled();
            ProcessAggregate(fieldValue(row, aggregate), aggregate);
        }
    }
}

void ReportQMR::ProcessReportHeaderFooterAggregates(const GroupItemPFRef &row)
{
    if (!row)
        throw NilObjectException();
    for (const AggregateQMRRef &aggregate : aroReportHeaderFooterAggregates) {
        CheckKilled();
        ProcessAggregate(fieldValue(*row, aggregate), aggregate);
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
    if (!oScriptRunner) {
        oScriptRunner = std::make_shared<ScriptMaster>();
        oScriptRunner->SetStopFlag(StopFlag());
    }
    // A script that does not compile leaves the band as designed and adds its
    // error once; one that fails while running keeps what it changed.
    ScriptMaster::AddErrorEntry(arsScriptError,
                                oScriptRunner->ScriptRow(walkState().scriptContext, band, fields, count));
    CheckKilled();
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
    std::vector<TokenRow> rows;
    // The rows of one band share their type's text, so the last answer
    // holds for the same text.
    QString lastType;
    bool lastIsHeaderFooter = false;
    for (size_t p = 0; p < aroPage->size(); ++p) {
        const QMR_Zadaru::PageRef &page = (*aroPage)[p];
        if (!page)
            throw NilObjectException();
        for (const QMR_Zadaru::ItemRef &item : page->Children()) {
            CheckKilled();
            QMR_Zadaru::Item *const placed = item.get();
            GroupItemPF *const row = placed && typeid(*placed) == typeid(GroupItemPF)
                                         ? static_cast<GroupItemPF *>(placed)
                                         : dynamic_cast<GroupItemPF *>(placed);
            if (!row)
                continue;
            if (lastType.isNull() || !row->GroupType.isSharedWith(lastType)) {
                lastType = row->GroupType;
                lastIsHeaderFooter = row->IsHeaderFooter();
            }
            if (lastIsHeaderFooter)
                rows.push_back({p, GroupItemPFRef(item, row)});
        }
    }
    ReplacePageTokens(rows);
}

void ReportQMR::ReplacePageTokens(const std::vector<TokenRow> &rows)
{
    if (!aroPage)
        return;
    const QString pageCount = QString::number(aroPage->size());
    // The report's date in each code asked for: every page's header asks
    // again, and each answer was formatted afresh (most of this walk's
    // time). The date and the locale stand while the pages are walked.
    std::vector<std::pair<QString, QString>> reportDates;
    const auto reportDate = [&](const QString &code) -> QString {
        for (const auto &known : reportDates)
            if (known.first == code)
                return known.second;
        QString text = DateFormatLocale(code, dtReport);
        reportDates.emplace_back(code, std::move(text));
        return reportDates.back().second;
    };
    for (const TokenRow &placed : rows) {
        CheckKilled();
        const size_t p = placed.page;
        // Nothing below adds or removes a child.
        for (const QMR_Zadaru::ItemRef &child : placed.row->Children()) {
            CheckKilled();
            QMR_Zadaru::TextItem *const text = QMR_Zadaru::TextItem::Of(child.get());
            if (!text)
                continue;
            if (!text->Aggregate.isEmpty()) {
                if (const AggregateQMRRef aggregate =
                        GetHeaderFooterAggregate(std::shared_ptr<QMR_Zadaru::TextItem>(child, text)))
                    text->SetText(aggregate->GetReportValue(text->Formatting));
                continue;
            }
            QString s = text->Text();
            if (s.contains(QLatin1String("//"))) {
                QString code = QStringLiteral("TS_ZadarUhort");
                if (const auto metadata = std::dynamic_pointer_cast<QMR_Zadaru::MetadataArray>(text->Metadata))
                    code = metadata->Lookup(QStringLiteral("DateFormat"), code).StringValue();
                replaceFirst(s, QStringLiteral("//"), reportDate(code));
            }
            replaceFirst(s, QStringLiteral("??"), GetQueryParameters());
            replaceFirst(s, QStringLiteral("####"), QString::number(p + 1));
            replaceFirst(s, QStringLiteral("%%%%"), pageCount);
            text->SetText(s);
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
    static const struct {
        const char *code;
        Style date, time;
    } kCodes[] = {
        // The SQL forms first; their styles are not used.
        {"SQL_Date", Style::kNone, Style::kNone},            {"SQL_Time", Style::kNone, Style::kNone},
        {"SQL_Timestamp", Style::kNone, Style::kNone},
        {"TS_FullMedium", Style::kFull, Style::kMedium},     {"TS_FullShort", Style::kFull, Style::kShort},
        {"D_FullNone", Style::kFull, Style::kNone},          {"TS_LongMedium", Style::kLong, Style::kMedium},
        {"TS_LongShort", Style::kLong, Style::kShort},       {"D_LongNone", Style::kLong, Style::kNone},
        {"TS_MediumMedium", Style::kMedium, Style::kMedium}, {"TS_MediumShort", Style::kMedium, Style::kShort},
        {"D_MediumNone", Style::kMedium, Style::kNone},      {"TS_ShortMedium", Style::kShort, Style::kMedium},
        {"TS_ZadarUhort", Style::kShort, Style::kShort},     {"D_ShortNone", Style::kShort, Style::kNone},
        {"T_NoneMedium", Style::kNone, Style::kMedium},      {"T_NoneShort", Style::kNone, Style::kShort},
    };
    // Which code a text names is found once per run: a date field asks for
    // every row.
    // The codes asked lately, as the very strings (held), answer first.
    RunCache &cache = runCache();
    int which = -2;
    for (const auto &[asked, at] : cache.recentDateCodes)
        if (code.isSharedWith(asked)) {
            which = at;
            break;
        }
    if (which == -2) {
        QHash<QString, int> &known = cache.dateCodes;
        auto found = known.constFind(code);
        if (found == known.constEnd()) {
            int at = -1;
            for (int i = 0; i < int(std::size(kCodes)); ++i) {
                if (TextEquals(code, QLatin1String(kCodes[i].code))) {
                    at = i;
                    break;
                }
            }
            found = known.insert(code, at);
        }
        which = *found;
        if (cache.recentDateCodes.size() >= RunCache::kRecentFormats)
            cache.recentDateCodes.clear();
        cache.recentDateCodes.emplace_back(code, which);
    }
    switch (which) {
    case -1: return QString();
    case 0: return date.SQLDate();
    case 1: return date.SQLDateTime().right(8);
    case 2: return date.SQLDateTime();
    default: break;
    }
    // One set of formatters per run, made at first need, in the locale
    // current then.
    WalkState &state = walkState();
    if (!state.dateFormats)
        state.dateFormats = std::make_unique<::DateFormatLocale>();
    const auto &c = kCodes[which];
    // A date holds whole local seconds, which is all a code with a time
    // shows; a date-only code shows the day alone: whole days of local
    // seconds are one calendar day each (floor division: days before the
    // epoch count down).
    const qint64 seconds = date.TotalSecondsInteger();
    const qint64 reading = c.time != Style::kNone ? seconds : seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
    if (which == cache.lastDateCode && reading == cache.lastDateReading)
        return cache.lastDateText;
    QHash<QPair<int, qint64>, QString> &texts = cache.dateTexts;
    const QPair<int, qint64> key(which, reading);
    auto kept = texts.constFind(key);
    if (kept == texts.constEnd()) {
        if (texts.size() >= RunCache::kKeptTexts)
            texts.clear();
        kept = texts.insert(key, state.dateFormats->Format(date, c.date, c.time));
    }
    cache.lastDateCode = which;
    cache.lastDateReading = reading;
    cache.lastDateText = *kept;
    return *kept;
}

// ---- end of record walk ----
