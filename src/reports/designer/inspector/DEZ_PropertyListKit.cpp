/*
 * Turns the current selection into the rows the inspector shows and ties each row to the objects
 * it edits. GetTemplate sends one object to GetTemplateSingle and several to GetTemplateMultiple;
 * both put the shared position rows first, append the rows of the item's kind, and fill
 * PropertyObjects last, once the list is complete. The menus, the field-type dictionary and the
 * connection are namespace globals, set before the kind's rows are built. A single-object listing
 * refreshes the connection and the schema menu, while a multiple one leaves them as they were.
 */
#include "reports/designer/inspector/DEZ_PropertyListKit.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintBarcode.h"
#include "reports/definition/items/PrintConstant.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"
#include "reports/designer/inspector/CheckboxProperty.h"
#include "reports/designer/inspector/SectionProperty.h"
#include "reports/designer/inspector/TextProperty.h"
#include "reports/model/PreferencesModule.h"

#include <QDir>
#include <QFontDatabase>

#include <algorithm>
#include <typeinfo>

namespace DEZ_PrintKit {
MenuItemRef mnuConstants;
}

namespace DEZ_PropertyListKit {

using namespace DEZ_PrintKit;

MenuItemRef mnuFonts;
DictionaryRef dictPrintFieldTypes;
DID_UdadezodEro::DBWrapperRef moDBWrapper;
MenuItemRef mnuSchema;

QString NumberToText(double value)
{
    return NumberText(value);
}

namespace {

void buildFontsMenu()
{
    // The guard keeps one menu for the whole run, so a font installed later does not appear until
    // a restart.
    if (mnuFonts)
        return;
    mnuFonts = MenuItem::New(QString());
    const QStringList families = QFontDatabase::families();
    for (qsizetype i = 0; i < families.size(); ++i)
        mnuFonts->Append(MenuItem::New(families.at(i)));
}

// A text row whose empty entry is refused.
ListItemRef noBlankText(const QString &caption, const Variant &value)
{
    // ListItem::Update drops an empty entry on such a row before it writes anything, so clearing
    // Left leaves the old position in place.
    auto row = std::make_shared<TextProperty>(caption, value, false);
    row->BlankAllowed = false;
    return row;
}

}  // namespace

// ---- shared menus and dictionaries ----

void BuildFieldTypesDictionary()
{
    dictPrintFieldTypes = std::make_shared<Dictionary>();
    dictPrintFieldTypes->SetValue(0, QStringLiteral("Text"));
    dictPrintFieldTypes->SetValue(1, QStringLiteral("Number"));
    dictPrintFieldTypes->SetValue(2, QStringLiteral("Image"));
    dictPrintFieldTypes->SetValue(3, QStringLiteral("Barcode"));
    dictPrintFieldTypes->SetValue(4, QStringLiteral("Checkbox"));
}

MenuItemRef BuildSchemaMenu()
{
    const MenuItemRef root = MenuItem::New(QString());
    if (!moDBWrapper)
        return root;
    for (const auto &table : moDBWrapper->oDBInfo->ListTablesAndViews()) {
        const MenuItemRef entry = MenuItem::New(table->Name);
        // The label is the bare field name and the tag the qualified one: field Total of table
        // Orders reads Total and carries Orders.Total.
        for (const auto &field : table->ListFields())
            entry->Append(MenuItem::New(field->FieldName, table->Name + QLatin1Char('.') + field->FieldName));
        root->Append(entry);
    }
    return root;
}

MenuItemRef GetImageNames()
{
    // The folder is read on each call, so a picture added while the program runs appears in the
    // next menu built.
    const MenuItemRef root = MenuItem::New(QString());
    const QDir folder(PreferencesModule::AppImageDirectory());
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                               QDir::Unsorted);
    for (const QString &name : names) {
        // Logo.PNG is listed as Logo, logo.jpeg not at all.
        if (name.size() >= 4 && name.right(4).compare(QLatin1String(".png"), Qt::CaseInsensitive) == 0)
            root->Append(MenuItem::New(name.left(name.size() - 4)));
    }
    return root;
}

// ---- selection to list ----

PropertyListRef GetTemplate(const PrintItemList &selection, const DID_UdadezodEro::DBWrapperRef &connection)
{
    buildFontsMenu();
    if (selection.size() == 1)
        return GetTemplateSingle(selection.front(), connection);
    if (selection.size() >= 2)
        return GetTemplateMultiple(selection, connection);
    // The grid's Update takes this null as an order to empty its list.
    return nullptr;
}

PropertyListRef GetTemplateSingle(const PrintItemRef &object, const DID_UdadezodEro::DBWrapperRef &connection)
{
    if (!object)
        throw NilObjectException(QStringLiteral("No object to list the properties of"));
    if (!dictPrintFieldTypes)
        BuildFieldTypesDictionary();
    // BuildSchemaMenu reads this global, so with these two lines swapped the menu would list the
    // tables of the previous connection.
    moDBWrapper = connection;
    mnuSchema = BuildSchemaMenu();

    // A band gets no shared rows here, so its list consists of PrintBand's rows alone.
    auto list = std::make_shared<PropertyList>(TemplateGlobals(*object));
    PropertyList kind;
    PrintItem *item = object.get();
    // The classes are spelled with their namespace because the row-building functions here bear
    // the same names. The order matters: constants and fields are also PrintText objects, so the
    // plain text test has to come after theirs or they would lose their own rows. An object
    // matching none of the classes keeps just the shared rows.
    if (auto *band = dynamic_cast<DEZ_PrintKit::PrintBand *>(item))
        kind = PrintBand(*band);
    else if (auto *constant = dynamic_cast<DEZ_PrintKit::PrintConstant *>(item))
        kind = PrintConstant(*constant);
    else if (auto *field = dynamic_cast<DEZ_PrintKit::PrintField *>(item))
        kind = PrintField(*field);
    else if (auto *image = dynamic_cast<DEZ_PrintKit::PrintImage *>(item))
        kind = PrintImage(*image);
    else if (auto *line = dynamic_cast<DEZ_PrintKit::PrintLine *>(item))
        kind = PrintLine(*line);
    else if (auto *oval = dynamic_cast<DEZ_PrintKit::PrintOval *>(item))
        kind = PrintOval(*oval);
    else if (auto *rect = dynamic_cast<DEZ_PrintKit::PrintRect *>(item))
        kind = PrintRect(*rect);
    else if (auto *text = dynamic_cast<DEZ_PrintKit::PrintText *>(item))
        kind = PrintText(*text);
    else if (auto *barcode = dynamic_cast<DEZ_PrintKit::PrintBarcode *>(item))
        kind = PrintBarcode(*barcode);
    list->insert(list->end(), kind.begin(), kind.end());
    // The kind builders leave PropertyObjects empty; a row without an object would accept an edit
    // and write it nowhere.
    for (const ListItemRef &row : *list)
        row->PropertyObjects.push_back(object);
    return list;
}

PropertyListRef GetTemplateMultiple(const PrintItemList &selection, const DID_UdadezodEro::DBWrapperRef &)
{
    std::vector<std::type_index> classes;
    bool lineSelected = false;
    bool anyLocked = false;
    PrintItemRef representative;
    for (const PrintItemRef &object : selection) {
        if (!object)
            throw NilObjectException(QStringLiteral("No object to list the properties of"));
        // The dynamic class is compared exactly, so a field and a text are two entries here and
        // are merged only by CountTypes.
        const std::type_index kind(typeid(*object));
        if (std::find(classes.begin(), classes.end(), kind) == classes.end()) {
            classes.push_back(kind);
            if (kind == typeid(DEZ_PrintKit::PrintLine))
                lineSelected = true;
        }
        // One locked object is enough to tick Locked for the whole selection.
        if (!anyLocked)
            anyLocked = object->Locked;
        // Overwritten on each pass, so the last item that is not a band supplies the values shown.
        if (kind != typeid(DEZ_PrintKit::PrintBand))
            representative = object;
    }
    auto list = std::make_shared<PropertyList>();
    // A selection of bands alone yields an empty list, not null.
    if (!representative)
        return list;
    *list = TemplateGlobalsMultiple(*representative, lineSelected, anyLocked);
    // With several kinds selected, the shared rows are all there is. With one, the representative
    // can stand for the rest, since every selected item other than a band is of its kind.
    if (CountTypes(classes) == 1) {
        PropertyList kind;
        PrintItem *item = representative.get();
        // Texts, fields and constants share PrintTextMultiple because CountTypes treats any mix of
        // them as one kind.
        const std::type_index exact(typeid(*item));
        if (exact == typeid(DEZ_PrintKit::PrintBarcode))
            kind = PrintBarcodeMultiple(static_cast<DEZ_PrintKit::PrintBarcode &>(*item));
        else if (exact == typeid(DEZ_PrintKit::PrintConstant) || exact == typeid(DEZ_PrintKit::PrintField)
                 || exact == typeid(DEZ_PrintKit::PrintText))
            kind = PrintTextMultiple(static_cast<DEZ_PrintKit::PrintText &>(*item));
        else if (exact == typeid(DEZ_PrintKit::PrintImage))
            kind = PrintImageMultiple(static_cast<DEZ_PrintKit::PrintImage &>(*item));
        else if (exact == typeid(DEZ_PrintKit::PrintLine))
            kind = PrintLineMultiple(static_cast<DEZ_PrintKit::PrintLine &>(*item));
        else if (exact == typeid(DEZ_PrintKit::PrintOval))
            kind = PrintOvalMultiple(static_cast<DEZ_PrintKit::PrintOval &>(*item));
        else if (exact == typeid(DEZ_PrintKit::PrintRect))
            kind = PrintRectMultiple(static_cast<DEZ_PrintKit::PrintRect &>(*item));
        list->insert(list->end(), kind.begin(), kind.end());
    }
    // Bands stay among the targets as well; ListItem::UpdatePropertyObject skips an object that
    // has no property named like the row.
    for (const ListItemRef &row : *list)
        row->PropertyObjects = selection;
    return list;
}

// Text, field and band give 1; text, constant and line give 2.
int CountTypes(const std::vector<std::type_index> &classes)
{
    int count = 0;
    bool textKindCounted = false;
    for (const std::type_index &kind : classes) {
        if (kind == typeid(DEZ_PrintKit::PrintBand))
            continue;
        const bool textKind = kind == typeid(DEZ_PrintKit::PrintField) || kind == typeid(DEZ_PrintKit::PrintText)
                              || kind == typeid(DEZ_PrintKit::PrintConstant);
        if (textKind) {
            if (!textKindCounted)
                ++count;
            textKindCounted = true;
        } else {
            ++count;
        }
    }
    return count;
}

PropertyList TemplateGlobals(const PrintItem &object)
{
    if (dynamic_cast<const DEZ_PrintKit::PrintBand *>(&object))
        return {};
    PropertyList rows;
    rows.push_back(std::make_shared<SectionProperty>(QStringLiteral("ID")));
    rows.push_back(std::make_shared<TextProperty>(QStringLiteral("UID"), object.UID(), false));
    const PrintBandRef band = object.Band();
    // The Band row needs the band's type, so an item outside any band cannot be listed and raises
    // an error naming its UID.
    if (!band)
        throw NilObjectException(QStringLiteral("The item \"%1\" lies in no band").arg(object.UID()));
    rows.push_back(std::make_shared<TextProperty>(QStringLiteral("Band"), band->BandType, true));
    rows.push_back(std::make_shared<SectionProperty>(QStringLiteral("Position")));
    rows.push_back(noBlankText(QStringLiteral("Left"), NumberToText(object.Left)));
    rows.push_back(noBlankText(QStringLiteral("Top"), NumberToText(object.Top())));
    // A line is described by its second point, so X2 and Y2 take the place of Width and Height.
    if (const auto *line = dynamic_cast<const DEZ_PrintKit::PrintLine *>(&object)) {
        rows.push_back(noBlankText(QStringLiteral("X2"), NumberToText(line->X2)));
        rows.push_back(noBlankText(QStringLiteral("Y2"), NumberToText(line->Y2)));
    } else {
        rows.push_back(noBlankText(QStringLiteral("Width"), NumberToText(object.Width)));
        rows.push_back(noBlankText(QStringLiteral("Height"), NumberToText(object.Height)));
    }
    rows.push_back(std::make_shared<CheckboxProperty>(QStringLiteral("Locked"), object.Locked));
    return rows;
}

PropertyList TemplateGlobalsMultiple(const PrintItem &representative, bool lineSelected, bool anyLocked)
{
    if (dynamic_cast<const DEZ_PrintKit::PrintBand *>(&representative))
        return {};
    PropertyList rows;
    rows.push_back(std::make_shared<SectionProperty>(QStringLiteral("Position")));
    // These are the representative's values, not common ones. With items at 10 and 40, the latter
    // last in the selection, the row shows 40; typing 10 writes 10 to both, while typing 40 again
    // changes nothing, because ListItem::Update stops at an equal value.
    rows.push_back(noBlankText(QStringLiteral("Left"), NumberToText(representative.Left)));
    rows.push_back(noBlankText(QStringLiteral("Top"), NumberToText(representative.Top())));
    // A single line in the selection removes both size rows, as a line is listed by X2 and Y2
    // instead.
    if (!lineSelected) {
        // The dash stands in for sizes that may differ; committing it untouched equals the row's
        // value, so no object is written.
        rows.push_back(noBlankText(QStringLiteral("Width"), QStringLiteral("-")));
        rows.push_back(noBlankText(QStringLiteral("Height"), QStringLiteral("-")));
    }
    rows.push_back(std::make_shared<CheckboxProperty>(QStringLiteral("Locked"), anyLocked));
    return rows;
}

}  // namespace DEZ_PropertyListKit
