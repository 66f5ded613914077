#pragma once

#include "platform/Dictionary.h"
#include "reports/definition/PrintStyle.h"

#include <QString>

#include <functional>

namespace DEZ_PrintKit {

// Told of each style name a band script sets that the shared table lacks.
// Called on the caller's thread with no lock held, so it may show a box.
using MissingStyleSink = std::function<void(const QString &name)>;

// The message the designer shows for such a name: "You have a script
// referencing a style named <name> which does not exist." in the current
// language.
QString MissingScriptStyleMessage(const QString &name);

// Collects the styles a band script sets with SC_SetStyle("<uid>","<style>")
// calls, found by the pattern (?Umi-s)SC_SetStyle\(.*,"(.*)"\) with CR, LF
// and CR LF all ending a line: each style the table holds joins `styles`
// (name to PrintStyle, the table's own record, keyed by its own Name) unless
// that name is already there; each name the table lacks goes to `missing`,
// once per call that names it. Main thread.
void ExtractScriptStyles(const QString &script, const DictionaryRef &styles, const MissingStyleSink &missing = {});

}  // namespace DEZ_PrintKit
