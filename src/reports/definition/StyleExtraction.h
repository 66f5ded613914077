#pragma once

#include "platform/Dictionary.h"
#include "reports/definition/PrintStyle.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace DEZ_PrintKit {

class PrintBand;
class PrintItem;
class PrintOval;
class PrintRect;
class PrintText;

// Told of each style name a band script sets that the shared table lacks.
// Called on the caller's thread with no lock held, so it may show a box.
using MissingStyleSink = std::function<void(const QString &name)>;

// The message the designer shows for such a name: "You have a script
// referencing a style named <name> which does not exist." in the current
// language.
QString MissingScriptStyleMessage(const QString &name);

// Collects the styles a band script sets with SC_SetStyle("<uid>","<style>")
// calls, found by the pattern (?Umi-s)SC_SetStyle\(.*,"(.*)"\) (blanks and
// tabs allowed around the arguments) with CR, LF and CR LF all ending a line: each style the table holds joins `styles`
// (name to PrintStyle, the table's own record, keyed by its own Name) unless
// that name is already there; each name the table lacks goes to `missing`,
// once per call that names it. Main thread.
void ExtractScriptStyles(const QString &script, const DictionaryRef &styles, const MissingStyleSink &missing = {});

// Gives every text, field, constant, rectangle and oval item of the bands
// whose style name the table lacks a style derived from its own look,
// registered in the table, and renames the item to it. Items whose name the
// table holds keep it. `reset` first empties the table. Absent bands: only
// the reset. Main thread.
//
// A text name is built from the look (font_size_align[_Bold][_Italic]
// [_Underline]_colour[_fill], "_Black" for opaque black text); shape names
// count up from "ShapeStyle_Rect_1" / "ShapeStyle_Oval_1" to the first free
// one. A derived text name that the table already gives to a style of
// another look is not taken over: the item gets the first of name + "_2",
// "_3", ... that is free or holds an equal look.
void BuildStyles(const std::vector<std::shared_ptr<PrintBand>> *bands, bool reset);

// The builders BuildStyles uses: a new style of the item's look, named as
// above (before any clash is resolved), the item renamed to it. The shape
// builders read the table for a free name; none registers its style.
PrintStyleRef BuildStyleText(PrintText &item);
PrintStyleRef BuildStyleRect(PrintRect &item);
PrintStyleRef BuildStyleOval(PrintOval &item);

// The styles a report uses, for its definition's "Styles": "DefaultStyle"
// (the table's, else a new DefaultStyle()), then band by band the styles its
// script sets (ExtractScriptStyles, `missing` told of unknown names) and the
// styles of its items. A text item joins the first table style of its look,
// else gets a derived name (colour always as "&hAARRGGBB") registered in the
// table; a rectangle or oval keeps a name the table holds, else is named
// "ShapeStyle_<n>" with one counter for the whole walk (its style only in the
// collection); a line brings the table's style it names, when there is one,
// and is never renamed. Derived names clash as for BuildStyles, against the table and
// the collection. Returns name to style, in the order added. Main thread.
DictionaryRef ExtractReportStyles(const std::vector<std::shared_ptr<PrintBand>> *bands,
                                  const MissingStyleSink &missing = {});

// For a copy of `items` (as their JSON, which names a text item's style and
// nothing more of its look): for each text item (text, field, constant) whose
// look its style, applied, would not give back (the inspector changed it), the
// name of a style of that look, found or registered in the table as
// ExtractReportStyles does; an empty name for every other item. The items keep
// their names. Main thread.
QStringList CopyStyleNames(const std::vector<std::shared_ptr<PrintItem>> &items);

}  // namespace DEZ_PrintKit
