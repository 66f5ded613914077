#pragma once

#include "reports/definition/PrintStyle.h"

#include <QString>

namespace DEZ_PrintKit {

// The fallback style: "DefaultStyle", Helvetica 11, type "Text", the rest as
// a new record. A new record on every call; never stored by this function.
PrintStyleRef DefaultStyle();

// What StylesLoad found wrong with the style library.
struct StylesLoadResult {
    bool ok = true;
    QString path;    // the library file, when a folder was found
    QString reason;  // why it could not be used
    // The user's message (mStrings.Style_library_unreadable with path and
    // reason), for the window to log and show once per process.
    QString Message() const;
};

// The name of the style library inside the designer's data folder.
QString StyleLibraryFileName();

// Adds the styles of the library file "Styles" in the designer's data folder
// to the shared table, each only when its name is missing (the first of a
// name wins; the table wins over the file). Without a library it stores the
// Arial 10 "DefaultStyle" (empty type), again only when that name is
// missing, so an edited or loaded "DefaultStyle" survives a later opening.
//
// A library that cannot be read, is not JSON or not an array (or no data
// folder) is treated as no library, and the result says where and why.
// Elements that are not objects, have no name or do not read are skipped and
// written to the system log. Writes no file and runs no event loop.
StylesLoadResult StylesLoad();

// Adds a report definition's "Styles" (nil: none) to the shared table: each
// element read with the style JSON reader and stored only when its name is
// missing, so a style already in the table (library, editor, a report opened
// earlier) keeps its look. Elements that are not objects, have no name or do
// not read are skipped and logged. Then DefaultStyle() when "DefaultStyle" is
// still missing. Returns how many elements were skipped.
int AddReportStyles(const JSONItemRef &styles);

}  // namespace DEZ_PrintKit
