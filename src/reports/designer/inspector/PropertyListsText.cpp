/*
 * Builds the inspector rows of text items, in full through PrintText and in a shorter form through
 * PrintTextMultiple. PrintText also serves data fields, which it recognises by a cast. Its rows
 * follow the item's present state: border details need Border to be on, and the timestamp format
 * needs a "//" in Data and a header or footer band. After an edit to Border or Data the list must
 * therefore be built again to match the item.
 */
#include "platform/Text.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintText.h"
#include "reports/designer/inspector/CheckboxProperty.h"
#include "reports/designer/inspector/ColorProperty.h"
#include "reports/designer/inspector/DEZ_PropertyListKit.h"
#include "reports/designer/inspector/DateProperty.h"
#include "reports/designer/inspector/EnumProperty.h"
#include "reports/designer/inspector/MenuProperty.h"
#include "reports/designer/inspector/SectionProperty.h"
#include "reports/designer/inspector/PropertyRowMakers.h"
#include "reports/designer/inspector/TextProperty.h"

namespace DEZ_PropertyListKit {

using namespace RowMakers;

PropertyList PrintText(const DEZ_PrintKit::PrintText &item)
{
    static DictionaryRef oAlignmentDict;
    // Null for a plain text item, which then loses no rows. A field of type Checkbox goes without
    // Border, Underline, Alignment, CanGrow and WrapLines.
    const auto *field = dynamic_cast<const DEZ_PrintKit::PrintField *>(&item);
    const bool checkboxField = field && field->Type == DEZ_PrintKit::PrintField::Checkbox;

    PropertyList rows;
    rows.push_back(section("Appearance"));
    if (!checkboxField)
        rows.push_back(check("Border", item.Border));
    rows.push_back(color("ForeColor", item.ForeColor));
    rows.push_back(color("FillColor", item.FillColor));
    rows.push_back(check("Visible", item.Visible));
    // The item's stored flag is read here, so the detail rows appear only in a list built after
    // Border was turned on.
    if (item.Border) {
        rows.push_back(section("Border"));
        rows.push_back(std::make_shared<EnumProperty>(
            QStringLiteral("BorderType"), DEZ_PrintKit::PrintText::BorderTypes()->Lookup(item.BorderType, 0),
            DEZ_PrintKit::PrintText::BorderTypes()));
        rows.push_back(check("BorderDouble", item.BorderDouble));
        rows.push_back(color("BorderColor", item.BorderColor));
        rows.push_back(std::make_shared<TextProperty>(QStringLiteral("BorderWeight"), item.BorderWeight, false));
    }
    rows.push_back(section("Font"));
    rows.push_back(std::make_shared<MenuProperty>(QStringLiteral("TextFont"), item.TextFont, mnuFonts));
    // The size is held as text, and so is what the user types. ListItem's number check refuses
    // typed text that does not begin with a number.
    auto size = std::make_shared<TextProperty>(QStringLiteral("TextSize"), QString::number(item.TextSize), false);
    size->BlankAllowed = false;
    rows.push_back(size);
    rows.push_back(check("Bold", item.Bold));
    rows.push_back(check("Italic", item.Italic));
    if (!checkboxField) {
        rows.push_back(check("Underline", item.Underline));
        // Creates the dictionary on the first call, so it has to come before the Lookup that
        // dereferences it. A code the dictionary lacks is shown as "Default".
        refreshedAlignments(oAlignmentDict);
        rows.push_back(std::make_shared<EnumProperty>(
            QStringLiteral("Alignment"), oAlignmentDict->Lookup(item.Alignment, QStringLiteral("Default")),
            oAlignmentDict));
    }
    rows.push_back(section("Display Value"));
    auto data = std::make_shared<TextProperty>(QStringLiteral("Data"), item.Data, false);
    data->IsTextArea = true;
    rows.push_back(data);
    // Two slashes in a row anywhere in Data are enough, so "a//b" passes this test and "1/2" does
    // not.
    if (item.Data.contains(QStringLiteral("//"))) {
        // An item outside any band has no page header or footer to take the
        // report's date and time from.
        const DEZ_PrintKit::PrintBandRef band = item.Band();
        if (band && band->IsHeaderFooter()) {
            rows.push_back(section("Timestamp"));
            rows.push_back(std::make_shared<DateProperty>(QStringLiteral("Format"), item.Format, false));
        }
    }
    if (!checkboxField) {
        rows.push_back(section("Behavior"));
        rows.push_back(check("CanGrow", item.CanGrow));
        rows.push_back(check("WrapLines", item.WrapLines));
    }
    return rows;
}

// Returns the same rows in the same order whatever the item holds, unlike PrintText. The values
// shown come from the one item passed in, although an edit goes to every object in a row's
// PropertyObjects.
PropertyList PrintTextMultiple(const DEZ_PrintKit::PrintText &item)
{
    static DictionaryRef oAlignmentDict;
    PropertyList rows;
    rows.push_back(section("Appearance"));
    rows.push_back(color("ForeColor", item.ForeColor));
    rows.push_back(color("FillColor", item.FillColor));
    rows.push_back(check("Visible", item.Visible));
    rows.push_back(section("Font"));
    rows.push_back(std::make_shared<MenuProperty>(QStringLiteral("TextFont"), item.TextFont, mnuFonts));
    rows.push_back(std::make_shared<TextProperty>(QStringLiteral("TextSize"), QString::number(item.TextSize), false));
    rows.push_back(check("Bold", item.Bold));
    rows.push_back(check("Italic", item.Italic));
    rows.push_back(check("Underline", item.Underline));
    // This dictionary is separate from the one in PrintText, so it needs its own first fill before
    // the Lookup.
    refreshedAlignments(oAlignmentDict);
    rows.push_back(std::make_shared<EnumProperty>(
        QStringLiteral("Alignment"), oAlignmentDict->Lookup(item.Alignment, QStringLiteral("Default")),
        oAlignmentDict));
    rows.push_back(section("Behavior"));
    rows.push_back(check("CanGrow", item.CanGrow));
    return rows;
}

}  // namespace DEZ_PropertyListKit
