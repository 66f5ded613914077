#pragma once

#include "reports/definition/PrintStyle.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace DEZ_PrintKit {

// The shared style table: one per process, style name (case ignored, first
// spelling kept) to record, in the order names were first stored, which is
// the order in which a text item looks for an equal style.
//
// It exists from start-up and is never replaced (Reset empties it in place),
// because the report worker reads it while the main thread may be storing: a
// table created on first use would be created by whichever thread came first.
// One mutex guards the table and the fields of the records in it. Only the
// main thread writes (Store*, Remove, Reset, Assign); a worker reads through
// Lookup, which hands out a copy made under the lock. The main thread may
// read the records of Shared/Snapshot directly, since no other thread writes
// them. No operation holds the lock while it calls out (a dialog, a sink).
class DictStyles {
public:
    using Entry = std::pair<QString, PrintStyleRef>;

    static bool HasKey(const QString &name);
    static int Count();

    // A copy of the record under `name`, or `fallback` itself when the table
    // has no such name. The only look-up a worker may use.
    static PrintStyleRef Lookup(const QString &name, const PrintStyleRef &fallback);
    // The table's own record under `name`, or nullptr (main thread).
    static PrintStyleRef Shared(const QString &name);
    // True when the entry under `name` is this very record.
    static bool IsEntry(const QString &name, const PrintStyleRef &style);

    // Stores a record under a name, replacing any record of that name.
    static void Store(const QString &name, const PrintStyleRef &style);
    // Stores the record only when the name is missing; true when stored.
    static bool StoreIfMissing(const QString &name, const PrintStyleRef &style);
    // The record under `name` when there is one; otherwise `make()` stored
    // there and returned. One locked step, so two callers never both store.
    static PrintStyleRef FindOrStore(const QString &name, const std::function<PrintStyleRef()> &make);
    // False when the name is missing.
    static bool Remove(const QString &name);
    // Empties the table in place.
    static void Reset();

    // Copies every property of `values` (its name included) into `target`,
    // under the lock: the editor's Save writes into a record the table holds.
    static void Assign(const PrintStyleRef &target, const PrintStyle &values);

    // The keys, and the (key, record) pairs, in table order (main thread: the
    // records are the table's own).
    static QStringList Keys();
    static QList<Entry> Snapshot();
};

}  // namespace DEZ_PrintKit
