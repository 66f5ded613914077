#pragma once

#include "platform/Dictionary.h"
#include "platform/MenuItem.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/definition/items/PrintItem.h"
#include "reports/designer/inspector/ListItem.h"

#include <typeindex>
#include <vector>

namespace DEZ_PrintKit {
class PrintBarcode;
class PrintConstant;
class PrintField;
class PrintImage;
class PrintLine;
class PrintOval;
class PrintRect;
class PrintText;
}  // namespace DEZ_PrintKit

// The property lists of the inspector: which rows a selection on the design
// canvas shows, with their values, choices and the objects each row edits,
// and the menus and dictionaries the rows share. Every call builds new rows;
// only the shared menus outlive it. Main thread only.
namespace DEZ_PropertyListKit {

// ---- selection to list ----
// The rows for the selected objects, in selection order: one object's full
// list, or what several share; nullptr for an empty selection. Builds the
// fonts menu on its first call.
PropertyListRef GetTemplate(const DEZ_PrintKit::PrintItemList &selection,
                            const DID_UdadezodEro::DBWrapperRef &connection);
PropertyListRef GetTemplateSingle(const DEZ_PrintKit::PrintItemRef &object,
                                  const DID_UdadezodEro::DBWrapperRef &connection);
PropertyListRef GetTemplateMultiple(const DEZ_PrintKit::PrintItemList &selection,
                                    const DID_UdadezodEro::DBWrapperRef &connection);
// The kinds among the distinct classes of a selection: bands do not count,
// texts, fields and constants count as one kind together.
int CountTypes(const std::vector<std::type_index> &classes);
PropertyList TemplateGlobals(const DEZ_PrintKit::PrintItem &object);
PropertyList TemplateGlobalsMultiple(const DEZ_PrintKit::PrintItem &representative, bool lineSelected,
                                     bool anyLocked);

// ---- the kinds' rows (empty PropertyObjects; the caller fills them) ----
PropertyList PrintBand(const DEZ_PrintKit::PrintBand &band);
PropertyList PrintBarcode(const DEZ_PrintKit::PrintBarcode &item);
PropertyList PrintBarcodeMultiple(const DEZ_PrintKit::PrintBarcode &item);
PropertyList PrintConstant(const DEZ_PrintKit::PrintConstant &item);
PropertyList PrintField(const DEZ_PrintKit::PrintField &item);
PropertyList PrintImage(const DEZ_PrintKit::PrintImage &item);
PropertyList PrintImageMultiple(const DEZ_PrintKit::PrintImage &item);
PropertyList PrintLine(const DEZ_PrintKit::PrintLine &item);
PropertyList PrintLineMultiple(const DEZ_PrintKit::PrintLine &item);
PropertyList PrintOval(const DEZ_PrintKit::PrintOval &item);
PropertyList PrintOvalMultiple(const DEZ_PrintKit::PrintOval &item);
PropertyList PrintRect(const DEZ_PrintKit::PrintRect &item);
PropertyList PrintRectMultiple(const DEZ_PrintKit::PrintRect &item);
PropertyList PrintText(const DEZ_PrintKit::PrintText &item);
PropertyList PrintTextMultiple(const DEZ_PrintKit::PrintText &item);

// ---- shared menus and dictionaries ----
void BuildFieldTypesDictionary();
// One submenu per table or view of moDBWrapper, one entry per field tagged
// "table.field"; an empty root without a connection.
MenuItemRef BuildSchemaMenu();
// One entry per ".png" file (any letter case) of the image library, named
// without the ending.
MenuItemRef GetImageNames();

// One entry per installed font, built by the first GetTemplate of the run.
extern MenuItemRef mnuFonts;
// 0 "Text" .. 4 "Checkbox": the names of a field item's types.
extern DictionaryRef dictPrintFieldTypes;
// The connection and schema menu of the last single-object list.
extern DID_UdadezodEro::DBWrapperRef moDBWrapper;
extern MenuItemRef mnuSchema;
// The one number-to-text conversion of the inspector's rows.
QString NumberToText(double value);

}  // namespace DEZ_PropertyListKit

namespace DEZ_PrintKit {
// The constants menu of the last constant's list: the inspector replaces it
// each time it lists a constant item.
extern MenuItemRef mnuConstants;
}  // namespace DEZ_PrintKit
