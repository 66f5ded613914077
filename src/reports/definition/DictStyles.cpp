/*
 * Keeps one process-wide dictionary of style records behind a mutex, which each public operation
 * holds while it touches the table. Lookup hands out a copy, whereas Shared, FindOrStore and
 * Snapshot hand out the stored records themselves, so a change made through one of those is a
 * change to the table's record. The mutex is not recursive, so code running under it must not call
 * another public operation.
 */
#include "reports/definition/DictStyles.h"

#include "platform/Dictionary.h"
#include "platform/RuntimeException.h"

#include <mutex>

namespace DEZ_PrintKit {

namespace {

struct Table {
    std::mutex mutex;
    Dictionary styles;
};

// Made during static initialisation, before main and before any worker.
Table &table()
{
    static Table t;
    return t;
}
// The comma expression calls table() for its effect, and true merely gives the constant a value.
const bool s_madeAtStartUp = (table(), true);

// The caller must already hold the mutex. A missing name is answered here and does not reach
// Value.
PrintStyleRef recordAt(const Dictionary &d, const QString &name)
{
    if (!d.HasKey(name))
        return nullptr;
    return d.Value(name).ObjectAs<PrintStyle>();
}

}  // namespace

bool DictStyles::HasKey(const QString &name)
{
    Table &t = table();
    std::lock_guard lock(t.mutex);
    return t.styles.HasKey(name);
}

int DictStyles::Count()
{
    Table &t = table();
    std::lock_guard lock(t.mutex);
    return t.styles.Count();
}

PrintStyleRef DictStyles::Lookup(const QString &name, const PrintStyleRef &fallback)
{
    Table &t = table();
    std::lock_guard lock(t.mutex);
    // The copy is finished before the lock is released, so an Assign cannot change the fields
    // halfway through it.
    if (const PrintStyleRef found = recordAt(t.styles, name))
        return std::make_shared<PrintStyle>(*found);
    return fallback;
}

PrintStyleRef DictStyles::Shared(const QString &name)
{
    Table &t = table();
    std::lock_guard lock(t.mutex);
    return recordAt(t.styles, name);
}

bool DictStyles::IsEntry(const QString &name, const PrintStyleRef &style)
{
    Table &t = table();
    std::lock_guard lock(t.mutex);
    // Compares identity, not content: a copy obtained from Lookup is not the entry, and a null
    // style does not match a missing name.
    const PrintStyleRef found = recordAt(t.styles, name);
    return found && found == style;
}

void DictStyles::Store(const QString &name, const PrintStyleRef &style)
{
    if (!style)
        throw NilObjectException(QStringLiteral("No style to store"));
    Table &t = table();
    std::lock_guard lock(t.mutex);
    t.styles.SetValue(name, style);
}

bool DictStyles::StoreIfMissing(const QString &name, const PrintStyleRef &style)
{
    if (!style)
        throw NilObjectException(QStringLiteral("No style to store"));
    Table &t = table();
    std::lock_guard lock(t.mutex);
    // Test and store share one lock; separate calls to HasKey and Store would leave a gap between
    // them.
    if (t.styles.HasKey(name))
        return false;
    t.styles.SetValue(name, style);
    return true;
}

PrintStyleRef DictStyles::FindOrStore(const QString &name, const std::function<PrintStyleRef()> &make)
{
    Table &t = table();
    std::lock_guard lock(t.mutex);
    if (const PrintStyleRef found = recordAt(t.styles, name))
        return found;
    // This runs with the mutex held, so make must not call back into DictStyles. If it throws or
    // returns null, nothing is stored.
    PrintStyleRef made = make();
    if (!made)
        throw NilObjectException(QStringLiteral("No style to store"));
    t.styles.SetValue(name, made);
    return made;
}

bool DictStyles::Remove(const QString &name)
{
    Table &t = table();
    std::lock_guard lock(t.mutex);
    if (!t.styles.HasKey(name))
        return false;
    t.styles.Remove(name);
    return true;
}

void DictStyles::Reset()
{
    Table &t = table();
    std::lock_guard lock(t.mutex);
    t.styles.Clear();
}

void DictStyles::Assign(const PrintStyleRef &target, const PrintStyle &values)
{
    if (!target)
        throw NilObjectException(QStringLiteral("No style to save into"));
    Table &t = table();
    // Writing into the existing object lets every holder of the record see the new values. The
    // table key stays as it was, even when values carries another Name.
    std::lock_guard lock(t.mutex);
    *target = values;
}

QStringList DictStyles::Keys()
{
    Table &t = table();
    std::lock_guard lock(t.mutex);
    QStringList keys;
    keys.reserve(t.styles.Count());
    for (int i = 0; i < t.styles.Count(); ++i)
        keys.append(t.styles.Key(i).StringValue());
    return keys;
}

QList<DictStyles::Entry> DictStyles::Snapshot()
{
    Table &t = table();
    std::lock_guard lock(t.mutex);
    QList<Entry> entries;
    entries.reserve(t.styles.Count());
    // Key and record are read by position under one lock, so both belong to the same entry.
    for (int i = 0; i < t.styles.Count(); ++i)
        entries.append({t.styles.Key(i).StringValue(), t.styles.ValueAt(i).ObjectAs<PrintStyle>()});
    return entries;
}

}  // namespace DEZ_PrintKit
