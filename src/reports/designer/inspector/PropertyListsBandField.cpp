/*
 * Turns a band, barcode, constant or data field into the ordered rows the inspector shows for it.
 * The functions read the object's current values into new rows; which rows appear depends on the
 * band type, the field type and the column's database type. A caption is also the property name an
 * edit writes to, so changing one redirects the edit. Nothing here fills Parent or
 * PropertyObjects, so a row reaches no object until its user supplies them. The functions share
 * their names with the item classes, hence the DEZ_PrintKit qualifiers on the types.
 */
#include "platform/Text.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintBarcode.h"
#include "reports/definition/items/PrintConstant.h"
#include "reports/definition/items/PrintField.h"
#include "reports/designer/inspector/CheckboxProperty.h"
#include "reports/designer/inspector/ColorProperty.h"
#include "reports/designer/inspector/DEZ_PropertyListKit.h"
#include "reports/designer/inspector/DateProperty.h"
#include "reports/designer/inspector/EnumProperty.h"
#include "reports/designer/inspector/MenuProperty.h"
#include "reports/designer/inspector/SectionProperty.h"
#include "reports/designer/inspector/PropertyRowMakers.h"
#include "reports/designer/inspector/TextProperty.h"
#include "reports/model/BarcodeItem.h"

namespace DEZ_PropertyListKit {

namespace {

using namespace RowMakers;

// Returns the concrete TextProperty, not a ListItemRef, so that callers can still set ReadOnly,
// IsTextArea or BlankAllowed on the row.
std::shared_ptr<TextProperty> text(const char *caption, const Variant &value, bool readOnly = false)
{
    return std::make_shared<TextProperty>(QString::fromLatin1(caption), value, readOnly);
}

// The format's name for `code`, "Code 39" for a code the table lacks; the
// row's choices are a table of its own.
ListItemRef barcodeFormatRow(qint64 code)
{
    const Variant shown = QMR_Zadaru::BarcodeItem::Formats()->Lookup(code, 8);
    return std::make_shared<EnumProperty>(QStringLiteral("BarcodeFormat"), shown, QMR_Zadaru::BarcodeItem::Formats());
}

// An empty type, as PrintField passes when there is no connection, matches none of the four names
// and gives false.
bool isDateColumn(const QString &columnType)
{
    for (const char *kind : {"DateTime", "Date", "Time", "TimeStamp"})
        if (TextEquals(columnType, QLatin1String(kind)))
            return true;
    return false;
}

}  // namespace

// The band type decides the rows. A "Body" band gets Alternate, both borders, Limit and OrderBy; a
// "Header" gets neither Alternate nor BorderTop; a "Break" alone gets RepeatEachPage and GroupBy.
PropertyList PrintBand(const DEZ_PrintKit::PrintBand &band)
{
    const auto is = [&](const char *type) { return TextEquals(band.BandType, QLatin1String(type)); };
    PropertyList rows;
    rows.push_back(section("Position"));
    auto height = text("Height", NumberToText(band.Height));
    height->ReadOnly = true;
    rows.push_back(height);
    rows.push_back(section("Appearance"));
    rows.push_back(color("FillColor", band.FillColor));
    if (!is("Header") && !is("Footer")) {
        rows.push_back(check("Alternate", band.Alternate));
        rows.push_back(color("AlternateColor", band.AlternateColor));
    }
    rows.push_back(check("Visible", band.Visible));
    if (!is("Header"))
        rows.push_back(check("BorderTop", band.BorderTop));
    if (!is("Footer"))
        rows.push_back(check("BorderBottom", band.BorderBottom));
    rows.push_back(section("Behavior"));
    if (is("Break") || is("ReportHeader"))
        rows.push_back(check("PageBreak", band.PageBreak));
    if (is("Break"))
        rows.push_back(check("RepeatEachPage", band.RepeatEachPage));
    auto script = text("Script", band.Script());
    // Set from the start, so the row carries the "..." mark even when the script is short enough
    // to fit on one line.
    script->IsTextArea = true;
    rows.push_back(script);
    rows.push_back(text("BandType", band.BandType, true));
    if (is("Break")) {
        auto groupBy = text("GroupBy", band.GroupBy);
        groupBy->ReadOnly = true;
        rows.push_back(groupBy);
    }
    if (is("Body"))
        rows.push_back(text("Limit", band.Limit));
    if (is("Break") || is("Body"))
        rows.push_back(std::make_shared<MenuProperty>(QStringLiteral("OrderBy"), band.OrderBy(), mnuSchema));
    return rows;
}

PropertyList PrintBarcode(const DEZ_PrintKit::PrintBarcode &item)
{
    return {section("Barcode"), text("BarcodeText", item.BarcodeText), barcodeFormatRow(item.BarcodeFormat)};
}

// Offers the format but no BarcodeText row, so no edit through this list can write one text into
// several barcodes.
PropertyList PrintBarcodeMultiple(const DEZ_PrintKit::PrintBarcode &item)
{
    return {section("Barcode"), barcodeFormatRow(item.BarcodeFormat)};
}

PropertyList PrintConstant(const DEZ_PrintKit::PrintConstant &item)
{
    // Lives across calls and is shared with the Alignment rows built from it, so a change to its
    // entries shows in rows handed out earlier.
    static DictionaryRef oAlignmentDict;
    PropertyList rows;
    rows.push_back(section("Appearance"));
    rows.push_back(color("ForeColor", item.ForeColor));
    rows.push_back(color("FillColor", item.FillColor));
    rows.push_back(check("Visible", item.Visible));
    rows.push_back(section("Font"));
    rows.push_back(std::make_shared<MenuProperty>(QStringLiteral("TextFont"), item.TextFont, mnuFonts));
    auto size = text("TextSize", QString::number(item.TextSize));
    size->BlankAllowed = false;
    rows.push_back(size);
    rows.push_back(check("Bold", item.Bold));
    rows.push_back(check("Italic", item.Italic));
    rows.push_back(check("Underline", item.Underline));
    // Must run before the Lookup below, because on the first call the dictionary is still null and
    // is created here. Code 2 then shows "Center", and a code outside 0 to 4 shows "Default".
    refreshedAlignments(oAlignmentDict);
    rows.push_back(std::make_shared<EnumProperty>(
        QStringLiteral("Alignment"), oAlignmentDict->Lookup(item.Alignment, QStringLiteral("Default")), oAlignmentDict));
    rows.push_back(section("Display Value"));

    // The report's constants as they stand now; a report whose constants table
    // was never made (or a designer without a connection) offers none, and the
    // table is not made here.
    DEZ_PrintKit::mnuConstants = MenuItem::New(QString());
    // When either pointer is null the new menu stays empty, and the ConstantKey row is then drawn
    // without its drop-down mark.
    if (moDBWrapper && moDBWrapper->oDBInfo) {
        const DictionaryRef constants = moDBWrapper->oDBInfo->dictConstants;
        // The null test sits in the loop condition, so a missing table simply means no passes.
        for (int i = 0; constants && i < constants->Count(); ++i)
            DEZ_PrintKit::mnuConstants->Append(MenuItem::New(constants->Key(i).StringValue()));
    }
    // The row takes the menu just assigned; a ConstantKey row built earlier keeps the menu it was
    // given then.
    rows.push_back(std::make_shared<MenuProperty>(QStringLiteral("ConstantKey"), item.ConstantKey,
                                                  DEZ_PrintKit::mnuConstants));
    rows.push_back(section("Behavior"));
    rows.push_back(check("CanGrow", item.CanGrow));
    return rows;
}

PropertyList PrintField(const DEZ_PrintKit::PrintField &item)
{
    using Field = DEZ_PrintKit::PrintField;
    // Asked once and used twice: a type that is not empty adds the DBMS_Type row, and a date type
    // also decides the kind of Format row further down.
    const QString columnType = moDBWrapper ? moDBWrapper->GetDBMSDataType(item.FieldName) : QString();
    const bool dateColumn = isDateColumn(columnType);
    const bool textType = item.IsTextType();

    PropertyList rows;
    rows.push_back(section("Field Type"));
    rows.push_back(std::make_shared<EnumProperty>(QStringLiteral("Type"), dictPrintFieldTypes->Lookup(item.Type, 0),
                                                  dictPrintFieldTypes));
    if (item.Type == Field::Checkbox) {
        rows.push_back(section("Checkbox"));
        rows.push_back(text("CheckTrue", item.CheckTrue));
        rows.push_back(text("CheckFalse", item.CheckFalse));
    }
    if (textType || item.Type == Field::Checkbox) {
        // The field goes in as its PrintText base, and PrintText casts it back to leave out the
        // rows a checkbox field does not use. Only the shared pointers are copied, not the rows.
        const PropertyList textRows = PrintText(item);
        rows.insert(rows.end(), textRows.begin(), textRows.end());
    }
    if (item.Type == Field::Barcode) {
        rows.push_back(section("Barcode"));
        rows.push_back(barcodeFormatRow(item.BarcodeFormat));
    }
    rows.push_back(section("DataField"));
    rows.push_back(std::make_shared<MenuProperty>(QStringLiteral("FieldName"), item.FieldName, mnuSchema));
    if (!columnType.isEmpty()) {
        auto type = text("DBMS_Type", columnType);
        type->ReadOnly = true;
        rows.push_back(type);
    }
    rows.push_back(text("Alias", item.Alias, true));
    if (textType)
        rows.push_back(std::make_shared<MenuProperty>(QStringLiteral("Aggregate"), item.Aggregate,
                                                      DID_UdadezodEro::BuildAggregateMenu()));
    // The column's type is tested before the field's. A barcode field on a "Date" column therefore
    // still gets a date Format row, while a barcode field on a column of another type gets no
    // Format row from this choice.
    if (dateColumn)
        rows.push_back(std::make_shared<DateProperty>(QStringLiteral("Format"), item.Format, false));
    else if (textType)
        rows.push_back(text("Format", item.Format));
    rows.push_back(check("SuppressDuplicates", item.SuppressDuplicates));
    return rows;
}

}  // namespace DEZ_PropertyListKit
