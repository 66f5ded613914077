/*
 * Prepares bound SQL statements and their log text, lists and digests files, and keeps combo boxes
 * filled from the activities setting. The combo boxes share one registry: ListJobs enters a box
 * and rebuilds its rows, RefreshAllJobLists repeats that for each registered box, and
 * JobListClosed takes one out. A rebuild reads the shown id before clearing and restores it
 * through ShowActivity, so the selection survives a change of the activities. The code uses
 * unguarded globals and widgets, so those parts belong on the GUI thread.
 */
#include "core/data/modDuzuzaririr.h"

#include "core/engine/Engine.h"
#include "core/app/tbDuzuzaririr.h"
#include "platform/JSONItem.h"
#include "platform/RuntimeException.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SQLitePreparedStatement.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace modDuzuzaririr {

bool LogStatementsTBS = false;
bool RefreshingJobs = false;

namespace {
// QPointer turns null when its combo box is destroyed, so a box that never reached JobListClosed
// leaves a null entry here, not a dangling pointer.
QList<QPointer<QComboBox>> g_jobLists;

// known tells an unhandled type code apart from a value that renders as empty text, since both
// return an empty string.
QString RenderValue(qint64 type, const Variant &value, bool &known)
{
    known = true;
    switch (type) {
    case 1:
    case 2:
    case 101:
        return NumberText(value.DoubleValue());
    case 3:
    case 4:
        return QStringLiteral("\"") + QString(value.StringValue()).replace(QStringLiteral("\""), QStringLiteral("\"\""))
            + QStringLiteral("\"");
    case 5:
        return value.StringValue();
    case 100:
        return value.BooleanValue() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        known = false;
        return QString();
    }
}
}  // namespace

// Needs at least as many values as types, which CreateQueryTBS checks first. With "VALUES (?, ?)",
// types 3 and 1 and the values a? and 7, the first pass gives VALUES ("a?", ?) and the second
// VALUES ("a7", ?), so the result is for reading, not for running.
QString FillStatementText(const QString &sql, const QList<qint64> &types, const QList<Variant> &values)
{
    QString text = sql;
    for (qsizetype i = 0; i < types.size(); ++i) {
        bool known = false;
        const QString rendered = RenderValue(types.at(i), values.at(i), known);
        // An unknown code uses up no "?", so the next known value takes that place in the text.
        if (!known)
            continue;
        // Only the first "?" still present; a "?" inside a value passes to the
        // next value, as in the statement's log line it always has.
        const qsizetype at = text.indexOf(QLatin1Char('?'));
        if (at >= 0)
            text.replace(at, 1, rendered);
    }
    return text;
}

std::shared_ptr<SQLitePreparedStatement> CreateQueryTBS(const std::shared_ptr<SQLiteDatabase> &db,
                                                        const QString &sql, const QList<qint64> &types,
                                                        const QList<Variant> &values)
{
    if (!db)
        throw NilObjectException(QStringLiteral("CreateQueryTBS: no database"));
    // Checked before the loop indexes values by the position in types; surplus values are accepted
    // and stay unbound.
    if (values.size() < types.size())
        throw OutOfBoundsException(QStringLiteral("CreateQueryTBS: fewer values than bind types"));
    // A statement that cannot be prepared leaves the database's error set and
    // is reported by the caller like one that failed to run: a missing table or
    // a connection closed for the run must not end the operation with an
    // exception.
    std::shared_ptr<SQLitePreparedStatement> statement = db->Prepare(sql);
    for (qsizetype i = 0; statement && i < types.size(); ++i) {
        statement->BindType(int(i), int(types.at(i)));
        statement->Bind(int(i), values.at(i));
    }
    // Logged even when statement is null, so the text of a statement that failed to prepare can
    // still be found.
    if (LogStatementsTBS) {
        if (Engine *engine = App().Engine.get())
            engine->Log(QStringLiteral("APP"), QStringLiteral("[SQL] ") + FillStatementText(sql, types, values), false);
    }
    return statement;
}

// Dividing by 1000.0 keeps the milliseconds as a fraction, 1500 ms giving 1.5, so files made
// within the same second still sort apart.
double CreationSeconds(const QFileInfo &item)
{
    // Not every file system keeps a birth time; the modification time stands
    // in, which for a capture file written once is the same moment.
    QDateTime when = item.birthTime();
    if (!when.isValid())
        when = item.lastModified();
    return when.toMSecsSinceEpoch() / 1000.0;
}

QList<QFileInfo> SortChildren(const QFileInfo &folder, const QString &key, const QString &)
{
    enum Kind { CreationDate, Name, NameInt } kind;
    if (key.compare(QStringLiteral("CreationDate"), Qt::CaseInsensitive) == 0)
        kind = CreationDate;
    else if (key.compare(QStringLiteral("Name"), Qt::CaseInsensitive) == 0)
        kind = Name;
    else if (key.compare(QStringLiteral("NameInt"), Qt::CaseInsensitive) == 0)
        kind = NameInt;
    else {
        if (Engine *engine = App().Engine.get())
            engine->Log(QStringLiteral("APP"), QStringLiteral("Internal error: cannot sort by ") + key, false);
        return {};
    }
    // Subfolders, hidden and system entries are listed too. The directory's own sorting is off
    // because the order is made below.
    const QFileInfoList items = QDir(folder.absoluteFilePath())
                                    .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                   QDir::NoSort);
    // Holds each item's sort key, worked out once before sorting, so the comparison does not ask
    // the file system for times again.
    struct Keyed {
        QFileInfo item;
        double number;
        QString name;
    };
    QList<Keyed> keyed;
    keyed.reserve(items.size());
    for (const QFileInfo &item : items) {
        Keyed entry{item, 0, item.fileName()};
        if (kind == CreationDate)
            entry.number = CreationSeconds(item);
        else if (kind == NameInt)
            entry.number = std::trunc(Val(item.fileName()));
        keyed.append(entry);
    }
    // Equal numbers fall back to the name, compared as case-sensitive text: with the same creation
    // time, "10.png" comes before "9.png". NameInt puts 9 before 10.
    std::stable_sort(keyed.begin(), keyed.end(), [kind](const Keyed &a, const Keyed &b) {
        if (kind == Name)
            return a.name < b.name;
        if (a.number != b.number)
            return a.number < b.number;
        return a.name < b.name;
    });
    QList<QFileInfo> result;
    result.reserve(keyed.size());
    for (const Keyed &entry : keyed)
        result.append(entry.item);
    return result;
}

// Reads in blocks of at most 10000 bytes, so a large file is never held in memory whole. An empty
// file gives the digest of no data.
QString MD5Hash(const QFileInfo &file)
{
    QFile input(file.absoluteFilePath());
    if (!input.open(QIODevice::ReadOnly))
        throw IOException(QStringLiteral("Cannot open ") + file.absoluteFilePath() + QStringLiteral(" for reading"));
    QCryptographicHash hash(QCryptographicHash::Md5);
    while (!input.atEnd()) {
        const QByteArray block = input.read(10000);
        // An empty block alone is no failure; only the device's error state separates a failed
        // read from the end of the data. Without this test a partial digest could be returned.
        if (block.isEmpty() && input.error() != QFileDevice::NoError)
            throw IOException(QStringLiteral("Cannot read ") + file.absoluteFilePath());
        hash.addData(block);
    }
    return QString::fromLatin1(hash.result().toHex());
}

// Returns a separate list of live pointers, so a caller can loop over it while ListJobs changes
// the registry.
QList<QComboBox *> JobLists()
{
    QList<QComboBox *> result;
    for (const QPointer<QComboBox> &popup : g_jobLists)
        if (popup)
            result.append(popup.data());
    return result;
}

namespace {
// Marks the row that stands for an activity no longer in the setting.
constexpr int kRemovedActivityRole = Qt::UserRole + 1;

// Goes from the last row to the first, so removing a row does not shift the ones still to be
// checked.
void DropRemovedActivityRows(QComboBox *popup)
{
    for (int i = popup->count() - 1; i >= 0; --i)
        if (popup->itemData(i, kRemovedActivityRole).toBool())
            popup->removeItem(i);
}
}  // namespace

QString RemovedActivityRow() { return QStringLiteral("(removed activity)"); }

// A row without a tag, such as "Manage Activities...", counts as no activity, just like an empty
// selection.
qint64 ShownActivity(const QComboBox *popup)
{
    const int index = popup->currentIndex();
    if (index < 0)
        return 0;
    const QVariant tag = popup->itemData(index);
    return tag.isValid() ? tag.toLongLong() : 0;
}

// Old removed-activity rows go first, so at most one such row exists, and it disappears once a
// listed activity is shown.
void ShowActivity(QComboBox *popup, qint64 id)
{
    DropRemovedActivityRows(popup);
    if (id <= 0) {
        popup->setCurrentIndex(-1);
        return;
    }
    for (int i = 0; i < popup->count(); ++i) {
        const QVariant tag = popup->itemData(i);
        if (tag.isValid() && !popup->itemData(i, kRemovedActivityRole).toBool() && tag.toLongLong() == id) {
            popup->setCurrentIndex(i);
            return;
        }
    }
    // Before "Manage Activities...", which stays the last row.
    int at = popup->count();
    if (at > 0 && !popup->itemData(at - 1).isValid())
        --at;
    // With three activities and the untagged last row, count is 4 and at becomes 3: the new row
    // takes index 3 and "Manage Activities..." moves to 4.
    popup->insertItem(at, RemovedActivityRow(), QVariant::fromValue<qlonglong>(id));
    popup->setItemData(at, true, kRemovedActivityRole);
    popup->setItemData(at, QStringLiteral("Activity %1 is no longer in your activities").arg(id), Qt::ToolTipRole);
    popup->setCurrentIndex(at);
}

void ListJobs(QComboBox *popup)
{
    if (!popup)
        throw NilObjectException(QStringLiteral("ListJobs: no pop-up menu"));
    // Set before any row changes, because QComboBox signals index changes while it is cleared and
    // filled.
    FlagGuard refreshing(RefreshingJobs, true);
    Engine *engine = App().Engine.get();
    if (!engine)
        throw NilObjectException(QStringLiteral("ListJobs: no engine"));
    // Entries of destroyed boxes are pruned here, and the contains test keeps a box that is
    // refilled many times registered once.
    g_jobLists.removeAll(QPointer<QComboBox>());
    if (!g_jobLists.contains(QPointer<QComboBox>(popup)))
        g_jobLists.append(QPointer<QComboBox>(popup));
    const QString text = engine->GetActivities();
    JSONItemRef activities;
    if (text.trimmed().isEmpty()) {
        // Never saved (a first start): no activities yet, but the way to add some.
        activities = JSONItem::Parse(QStringLiteral("[]"));
    } else {
        try {
            activities = JSONItem::Parse(text);
        } catch (const RuntimeException &) {
            activities.reset();
        }
    }
    // Text that failed to parse arrives here as null and is treated like a non-array. Existing
    // rows stay; only an empty box gets its one fixed row.
    if (!activities || !activities->IsArray()) {
        if (popup->count() == 0)
            popup->addItem(QStringLiteral("Manage Activities..."));
        return;
    }
    // Must be read before clear(), which leaves no current row to read it from.
    const qint64 shown = ShownActivity(popup);
    popup->clear();
    for (int i = 0; i < activities->Count(); ++i) {
        const JSONItemRef activity = activities->ChildAt(i);
        popup->addItem(activity->Value(QStringLiteral("name")).StringValue(),
                       QVariant::fromValue<qlonglong>(activity->Value(QStringLiteral("id")).Int64Value()));
    }
    popup->addItem(QStringLiteral("Manage Activities..."));
    // Needed even when shown is 0: QComboBox selects the first row added to an empty box, and
    // ShowActivity sets the index back to -1.
    ShowActivity(popup, shown);
}

// Stops at the first match, which is enough because ListJobs registers a box once. The box itself
// is not deleted, and an unregistered one changes nothing.
void JobListClosed(QComboBox *popup)
{
    for (qsizetype i = 0; i < g_jobLists.size(); ++i) {
        if (g_jobLists.at(i) == popup) {
            g_jobLists.removeAt(i);
            return;
        }
    }
}

void RefreshAllJobLists()
{
    for (QComboBox *popup : JobLists())
        ListJobs(popup);
}

}  // namespace modDuzuzaririr
