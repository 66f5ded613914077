/*
 * Builds the inspector rows of images, lines, ovals and rectangles. Private helpers hold the rows
 * that the lists of one shape have in common, and the public functions return them as they are or
 * add rows before or after. Captions name the object properties that edits write to, and the order
 * in the list is the order on screen.
 */
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/designer/inspector/CheckboxProperty.h"
#include "reports/designer/inspector/ColorProperty.h"
#include "reports/designer/inspector/DEZ_PropertyListKit.h"
#include "reports/designer/inspector/MenuProperty.h"
#include "reports/designer/inspector/SectionProperty.h"
#include "reports/designer/inspector/TextProperty.h"

namespace DEZ_PropertyListKit {

namespace {

// Shared by both image lists. PrintImage adds the Name row with its menu, while PrintImageMultiple
// stops here, so its list cannot write one name into several images.
PropertyList pictureRows(const DEZ_PrintKit::PrintImage &item)
{
    return {std::make_shared<SectionProperty>(QStringLiteral("Appearance")),
            std::make_shared<CheckboxProperty>(QStringLiteral("Visible"), item.Visible),
            std::make_shared<CheckboxProperty>(QStringLiteral("RetainAspectRatio"), item.RetainAspectRatio)};
}

PropertyList lineRows(const DEZ_PrintKit::PrintLine &item)
{
    return {std::make_shared<SectionProperty>(QStringLiteral("Appearance")),
            std::make_shared<CheckboxProperty>(QStringLiteral("Visible"), item.Visible),
            std::make_shared<ColorProperty>(QStringLiteral("LineColor"), item.LineColor),
            std::make_shared<TextProperty>(QStringLiteral("LineWidth"), item.LineWidth, false)};
}

// The ellipse's rows, which the rectangle's begin with.
PropertyList outlinedRows(const DEZ_PrintKit::PrintShape &item)
{
    // The parameter is the common PrintShape base, so ovals and rectangles both fit. A row added
    // here shows up in all four of their lists.
    return {std::make_shared<SectionProperty>(QStringLiteral("Appearance")),
            std::make_shared<CheckboxProperty>(QStringLiteral("Visible"), item.Visible),
            std::make_shared<ColorProperty>(QStringLiteral("LineColor"), item.LineColor),
            std::make_shared<ColorProperty>(QStringLiteral("FillColor"), item.FillColor),
            std::make_shared<TextProperty>(QStringLiteral("LineWidth"), item.LineWidth, false)};
}

ListItemRef endPoint(const char *caption, double value)
{
    auto row = std::make_shared<TextProperty>(QString::fromLatin1(caption), NumberToText(value), false);
    // Cleared while the row is still typed as TextProperty; the ListItemRef returned has no such
    // member.
    row->BlankAllowed = false;
    return row;
}

}  // namespace

PropertyList PrintImage(const DEZ_PrintKit::PrintImage &item)
{
    PropertyList rows = pictureRows(item);
    rows.push_back(std::make_shared<SectionProperty>(QStringLiteral("Image")));
    // The menu is requested on every call; this function keeps none between selections.
    rows.push_back(std::make_shared<MenuProperty>(QStringLiteral("Name"), item.Name, GetImageNames()));
    return rows;
}

PropertyList PrintImageMultiple(const DEZ_PrintKit::PrintImage &item)
{
    return pictureRows(item);
}

PropertyList PrintLine(const DEZ_PrintKit::PrintLine &item)
{
    return lineRows(item);
}

PropertyList PrintLineMultiple(const DEZ_PrintKit::PrintLine &item)
{
    // The end points go ahead of the Appearance title, so the list reads X2, Y2, Appearance,
    // Visible, LineColor, LineWidth.
    PropertyList rows{endPoint("X2", item.X2), endPoint("Y2", item.Y2)};
    const PropertyList rest = lineRows(item);
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

PropertyList PrintOval(const DEZ_PrintKit::PrintOval &item)
{
    return outlinedRows(item);
}

PropertyList PrintOvalMultiple(const DEZ_PrintKit::PrintOval &item)
{
    return outlinedRows(item);
}

PropertyList PrintRect(const DEZ_PrintKit::PrintRect &item)
{
    PropertyList rows = outlinedRows(item);
    // Added behind the five outlined rows, which makes seven and leaves the corner sizes under the
    // Appearance title.
    rows.push_back(std::make_shared<TextProperty>(QStringLiteral("CornerWidth"), item.CornerWidth, false));
    rows.push_back(std::make_shared<TextProperty>(QStringLiteral("CornerHeight"), item.CornerHeight, false));
    return rows;
}

PropertyList PrintRectMultiple(const DEZ_PrintKit::PrintRect &item)
{
    // Calls the function above, not a constructor, so the two rectangle lists cannot drift apart.
    return PrintRect(item);
}

}  // namespace DEZ_PropertyListKit
