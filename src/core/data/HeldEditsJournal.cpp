#include "core/data/HeldEditsJournal.h"

#include "core/app/tbDuzuzaririr.h"
#include "core/data/TimeEntries.h"
#include "core/engine/Engine.h"
#include "core/windows/CoreDialogs.h"
#include "platform/CheckedSaveFile.h"
#include "platform/JSONItem.h"
#include "platform/RecordSet.h"
#include "platform/RuntimeException.h"
#include "platform/SQLiteDatabase.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <optional>

namespace modDuzuzaririr {

namespace {

const QString kApp = QStringLiteral("APP");

JSONItemRef FieldsObject(const HeldEditsJournal::Fields &fields)
{
    const JSONItemRef object = JSONItem::NewObject();
    object->SetValue(QStringLiteral("activityId"), fields.ActivityId);
    object->SetValue(QStringLiteral("entry"), fields.Entry);
    object->SetValue(QStringLiteral("duration"), fields.Duration);
    return object;
}

// The member's value when it is of the kind wanted; raises otherwise, so a
// file that is not what this class wrote is never half read.
Variant Member(const JSONItem &object, const QString &name, bool text)
{
    const Variant value = object.Lookup(name, Variant());
    if (text ? !value.IsText() : !value.IsNumber())
        throw RuntimeException(QStringLiteral("\"") + name + QStringLiteral("\" is missing or not a ")
            + (text ? QStringLiteral("text") : QStringLiteral("number")));
    return value;
}

HeldEditsJournal::Fields ReadFields(const JSONItem &object)
{
    return { Member(object, QStringLiteral("activityId"), false).Int64Value(),
        Member(object, QStringLiteral("entry"), true).StringValue(),
        Member(object, QStringLiteral("duration"), false).DoubleValue() };
}

// The row stored under the key, an empty one when there is none; nothing
// when the database could not be read.
std::optional<HeldEditsJournal::Fields> StoredRow(SQLiteDatabase &db, const QString &key, bool &exists)
{
    const RecordSetRef rows = db.SQLSelect(
        QStringLiteral("SELECT activityId, entry, duration FROM entries WHERE dateTime = ?"), { key });
    if (!rows || db.Error())
        return std::nullopt;
    exists = rows->RecordCount() > 0;
    if (!exists)
        return HeldEditsJournal::Fields {};
    rows->MoveFirst();
    return HeldEditsJournal::Fields { rows->ColumnAt(0).Int64Value(), rows->ColumnAt(1).StringValue(),
        rows->ColumnAt(2).DoubleValue() };
}

// Durations are kept to four decimals: a row that holds more (written by
// another program) is the same entry as the edit saw it.
bool SameFields(const HeldEditsJournal::Fields &a, const HeldEditsJournal::Fields &b)
{
    return a.ActivityId == b.ActivityId && a.Entry == b.Entry
        && std::llround(a.Duration * 10000) == std::llround(b.Duration * 10000);
}

QString Described(const HeldEditsJournal::Edit &edit)
{
    return edit.WriteAs + QStringLiteral(" (activity ") + QString::number(edit.Now.ActivityId)
        + QStringLiteral(", duration ") + QString::number(edit.Now.Duration) + QStringLiteral(", entry \"")
        + edit.Now.Entry + QStringLiteral("\")");
}

// One state folder serves every data folder (XDG_DATA_HOME may differ from
// one start to the next): the kept file is named for the one it belongs to.
QString FolderCode(const QString &folder)
{
    const QByteArray path = QFileInfo(folder).absoluteFilePath().toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex().left(16));
}

} // namespace

std::function<void()> HeldEditsJournal::s_beforeHeldWrite;

HeldEditsJournal::HeldEditsJournal(const QString &folder)
    : m_path(folder + QLatin1Char('/') + FileName())
    , m_fallbackPath(
          FallbackFolder() + QStringLiteral("/held-edits-") + FolderCode(folder) + QStringLiteral(".json"))
{
}

QString HeldEditsJournal::FallbackFolder()
{
    // The XDG state folder: what is to outlast a restart but is not the
    // user's data itself.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/tbDuzuzaririr");
}

void HeldEditsJournal::SetHeld(const QString &owner, const QList<Edit> &edits)
{
    // The same set again is written all the same while the last write of
    // the file failed (a full disk, a folder gone): it may go through now.
    if (m_held.value(owner) == edits && !m_writeFailed)
        return;
    if (edits.isEmpty())
        m_held.remove(owner);
    else
        m_held.insert(owner, edits);
    Rewrite();
}

void HeldEditsJournal::Watch(const QString &owner, const void *window, std::function<QList<Edit>()> held,
    std::function<QList<Edit>()> typed)
{
    m_watched.insert(owner, { window, std::move(held), std::move(typed) });
}

void HeldEditsJournal::Unwatch(const QString &owner, const void *window)
{
    const auto watched = m_watched.constFind(owner);
    if (watched != m_watched.constEnd() && watched->Window == window)
        m_watched.remove(owner);
}

void HeldEditsJournal::Refresh()
{
    // A copy: a window may go while it is asked.
    const auto watched = m_watched;
    for (auto window = watched.cbegin(); window != watched.cend(); ++window)
        SetHeld(window.key(), window->Held());
}

void HeldEditsJournal::KeepTyped(Engine &engine)
{
    // No box waits for an answer (TellSuperseded), and no lock for long.
    engine.SystemShuttingDown = true;
    const auto watched = m_watched;
    QList<Edit> superseded;
    for (auto window = watched.cbegin(); window != watched.cend(); ++window) {
        const QList<Edit> typed = window->Typed ? window->Typed() : window->Held();
        QList<Edit> left;
        TimeEntries::WithoutRefusalBox([&] {
            for (const Edit &edit : typed) {
                bool stale = false;
                if (!engine.TimeDB || !engine.TimeEntries || !engine.TimeDatabaseUsable()
                    || !WriteOne(engine, edit, stale))
                    left.append(edit);
                else if (stale)
                    superseded.append(edit);
            }
        });
        SetHeld(window.key(), left);
    }
    TellSuperseded(engine, superseded, false);
}

QList<HeldEditsJournal::Edit> HeldEditsJournal::AllHeld() const
{
    QList<Edit> all;
    for (const QList<Edit> &edits : m_held)
        all.append(edits);
    return all;
}

void HeldEditsJournal::Rewrite()
{
    const QList<Edit> all = AllHeld();
    Engine *engine = App().Engine.get();
    if (all.isEmpty()) {
        m_onDisk.clear();
        m_writeFailed = false;
        m_inFallback = false;
        m_notOnDiskWhy.clear();
        for (const QString &path : { m_path, m_fallbackPath })
            if (QFile::exists(path) && !QFile::remove(path) && engine)
                engine->Log(kApp,
                    QStringLiteral("Could not remove ") + path + QStringLiteral(" though no edit is held"),
                    false);
        return;
    }
    const JSONItemRef list = JSONItem::NewArray();
    for (const Edit &edit : all) {
        const JSONItemRef object = JSONItem::NewObject();
        object->SetValue(QStringLiteral("key"), edit.Key);
        object->SetValue(QStringLiteral("writeAs"), edit.WriteAs);
        object->SetValue(QStringLiteral("was"), FieldsObject(edit.Was));
        object->SetValue(QStringLiteral("now"), FieldsObject(edit.Now));
        list->Append(object);
    }
    const JSONItemRef root = JSONItem::NewObject();
    root->SetValue(QStringLiteral("heldEdits"), list);
    const QByteArray bytes = root->ToString(true).toUtf8();
    // Kept elsewhere, the edits go back beside time.db at the first chance.
    if (bytes == m_onDisk && !m_inFallback)
        return;
    QString error;
    m_writeFailed = !CheckedSaveFile::WriteWhole(m_path, bytes, &error);
    if (!m_writeFailed) {
        m_onDisk = bytes;
        m_inFallback = false;
        m_notOnDiskWhy.clear();
        // The copy kept elsewhere would otherwise come back at the next start.
        if (QFile::exists(m_fallbackPath) && !QFile::remove(m_fallbackPath) && engine)
            engine->Log(kApp, QStringLiteral("Could not remove ") + m_fallbackPath, false);
        return;
    }
    if (m_inFallback && bytes == m_onDisk)
        return;
    // A data folder that takes no writes (a read-only mount, a full disk)
    // must not take the edits along at a logout: they are kept where the
    // user's own files can still be written, and the next start reads them
    // from there.
    QString fallbackError;
    const QString fallbackFolder = QFileInfo(m_fallbackPath).absolutePath();
    const bool folderMade = QDir().mkpath(fallbackFolder);
    if (folderMade)
        QFile::setPermissions(
            fallbackFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    else
        fallbackError = fallbackFolder + QStringLiteral(" cannot be made");
    if (folderMade && CheckedSaveFile::WriteWhole(m_fallbackPath, bytes, &fallbackError)) {
        if (!m_inFallback && engine)
            engine->Log(kApp,
                QStringLiteral("The edits held for time.db could not be written to ") + m_path
                    + QStringLiteral(": ") + error + QStringLiteral("; they are kept in ") + m_fallbackPath
                    + QStringLiteral(" until then"),
                false);
        m_onDisk = bytes;
        m_inFallback = true;
        m_notOnDiskWhy.clear();
        return;
    }
    m_notOnDiskWhy = error;
    if (engine)
        engine->Log(kApp,
            QStringLiteral("The edits held for time.db could not be written to ") + m_path
                + QStringLiteral(": ") + error + QStringLiteral(", nor to ") + m_fallbackPath
                + QStringLiteral(": ") + fallbackError + QStringLiteral("; they are still held in memory"),
            false);
}

void HeldEditsJournal::Load()
{
    // Of the two places, the one written last: a file beside time.db that
    // could not be removed while the data folder took no writes is older
    // than the edits kept meanwhile.
    const QFileInfo own(m_path);
    const QFileInfo fallback(m_fallbackPath);
    m_inFallback = fallback.exists() && (!own.exists() || fallback.lastModified() >= own.lastModified());
    const QString path = m_inFallback ? m_fallbackPath : m_path;
    QFile file(path);
    if (!file.exists())
        return;
    Engine *engine = App().Engine.get();
    QList<Edit> edits;
    QString why;
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        file.close();
        try {
            const JSONItemRef root = JSONItem::Parse(QString::fromUtf8(bytes));
            const Variant list
                = root->IsObject() ? root->Lookup(QStringLiteral("heldEdits"), Variant()) : Variant();
            if (!list.IsObject())
                throw RuntimeException(QStringLiteral("\"heldEdits\" is missing"));
            const JSONItemRef items = root->Child(QStringLiteral("heldEdits"));
            if (!items->IsArray())
                throw RuntimeException(QStringLiteral("\"heldEdits\" is not a list"));
            for (int i = 0; i < items->Count(); ++i) {
                const JSONItemRef item = items->ChildAt(i);
                if (!item || !item->IsObject())
                    throw RuntimeException(QStringLiteral("an edit is not an object"));
                const Variant was = item->Lookup(QStringLiteral("was"), Variant());
                const Variant now = item->Lookup(QStringLiteral("now"), Variant());
                if (!was.IsObject() || !now.IsObject())
                    throw RuntimeException(QStringLiteral("an edit lacks \"was\" or \"now\""));
                edits.append({ Member(*item, QStringLiteral("key"), true).StringValue(),
                    Member(*item, QStringLiteral("writeAs"), true).StringValue(),
                    ReadFields(*item->Child(QStringLiteral("was"))),
                    ReadFields(*item->Child(QStringLiteral("now"))) });
            }
            m_onDisk = bytes;
        } catch (const RuntimeException &error) {
            why = error.Message();
            edits.clear();
        }
    }
    if (why.isEmpty()) {
        if (!edits.isEmpty())
            m_held.insert(QString::fromLatin1(kRecovered), edits);
        if (engine)
            engine->Log(kApp,
                QString::number(edits.size())
                    + QStringLiteral(" edits of time entries held from the last run"),
                false);
        return;
    }
    // Kept whole for whoever can read it; the next held edit starts a new file.
    m_inFallback = false;
    const QString stamp = path + QStringLiteral(".unread-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stamp + QLatin1Char('-') + QString::number(n);
    const bool moved = QFile::rename(path, aside);
    if (engine)
        engine->Log(kApp,
            QStringLiteral("The edits held from the last run could not be read from ") + path
                + QStringLiteral(" (") + why + QStringLiteral("); ")
                + (moved ? QStringLiteral("the file is kept as ") + aside
                         : QStringLiteral("the file could not be renamed and is left as it is")),
            false);
}

bool HeldEditsJournal::WriteOne(Engine &engine, const Edit &edit, bool &superseded)
{
    SQLiteDatabase &db = *engine.TimeDB;
    superseded = false;
    bool writtenBefore = false;
    // The rows are read from the file they are written to, in the
    // transaction that writes them.
    const bool written = engine.TimeEntries->WriteTogether([&] {
        bool exists = false;
        const std::optional<Fields> stored = StoredRow(db, edit.Key, exists);
        const bool moved = edit.WriteAs != edit.Key;
        bool targetExists = false;
        const std::optional<Fields> target
            = !stored || !moved ? stored : StoredRow(db, edit.WriteAs, targetExists);
        if (!target) {
            TimeEntries::ReportDatabaseError(engine.TimeDB);
            return false;
        }
        // Written before the run ended, only not known to be.
        writtenBefore = moved ? (!exists && targetExists && SameFields(*target, edit.Now))
                              : SameFields(*stored, edit.Now);
        superseded
            = !writtenBefore && ((exists && !SameFields(*stored, edit.Was)) || (moved && targetExists));
        if (writtenBefore || superseded)
            return false;
        if (s_beforeHeldWrite)
            s_beforeHeldWrite();
        // As the week view moves an entry: the new key and the removal of
        // the old one stand or fall together.
        return engine.TimeEntries->SetEntry(
                   edit.WriteAs, edit.Now.ActivityId, edit.Now.Entry, edit.Now.Duration)
            && (!moved || !exists || engine.TimeEntries->DeleteEntry(edit.Key));
    });
    return written || writtenBefore || superseded;
}

bool HeldEditsJournal::WriteRecovered(Engine &engine, bool tellRefusal)
{
    const QString recovered = QString::fromLatin1(kRecovered);
    if (!HasRecovered())
        return true;
    if (!engine.TimeDB || !engine.TimeEntries || !engine.TimeDatabaseUsable())
        return false;
    QList<Edit> left = m_held.value(recovered);
    QList<Edit> superseded;
    bool refused = false;
    TimeEntries::WithoutRefusalBox([&] {
        while (!left.isEmpty()) {
            bool stale = false;
            if (!WriteOne(engine, left.first(), stale)) {
                refused = true;
                break;
            }
            const Edit done = left.takeFirst();
            if (stale) {
                superseded.append(done);
            } else {
                engine.Log(kApp,
                    QStringLiteral("A held edit from the last run was written: ") + Described(done), false);
            }
        }
    });
    if (left.isEmpty())
        m_held.remove(recovered);
    else
        m_held.insert(recovered, left);
    Rewrite();
    TellSuperseded(engine, superseded, true);
    if (refused && tellRefusal) {
        const TimeEntries::Refusal refusal = TimeEntries::LastRefusal();
        CoreDialogs::Alert(
            QStringLiteral("Edits of time entries that could not be saved before the program last "
                           "ended could not be saved now either: ")
            + refusal.Why + QStringLiteral(".\n\nThey are kept and written ") + refusal.WhenSaved
            + QStringLiteral(", when you next leave an entry or close a window, or when the program quits."));
    }
    return left.isEmpty();
}

HeldEditsJournal::Check HeldEditsJournal::CheckHeld(Engine &engine, const Edit &edit)
{
    Check check;
    bool exists = false;
    const std::optional<Fields> stored = StoredRow(*engine.TimeDB, edit.Key, exists);
    if (!stored) {
        TimeEntries::ReportDatabaseError(engine.TimeDB);
        return check;
    }
    check.Read = true;
    check.Stored = *stored;
    check.Superseded = exists && !SameFields(*stored, edit.Was) && !SameFields(*stored, edit.Now);
    return check;
}

HeldEditsJournal::Check HeldEditsJournal::WriteHeld(
    Engine &engine, const Edit &edit, const std::function<bool()> &write)
{
    Check check;
    const bool written = engine.TimeEntries->WriteTogether([&] {
        check = CheckHeld(engine, edit);
        if (!check.Read || check.Superseded)
            return false;
        if (s_beforeHeldWrite)
            s_beforeHeldWrite();
        return write();
    });
    check.Written = written;
    return check;
}

void HeldEditsJournal::TellSuperseded(Engine &engine, const QList<Edit> &edits, bool lastRun)
{
    if (edits.isEmpty())
        return;
    QStringList keys;
    for (const Edit &edit : edits) {
        engine.Log(kApp,
            (lastRun ? QStringLiteral("A held edit from the last run was not written: the entry of ")
                     : QStringLiteral("A held edit was not written: the entry of "))
                + edit.Key + QStringLiteral(" has changed in time.db since. The edit was ") + Described(edit),
            false);
        keys.append(edit.Key);
    }
    // A session that ends has nobody to answer a box, and must not wait for
    // one; the log has every edit.
    if (engine.SystemShuttingDown.load())
        return;
    CoreDialogs::Alert((lastRun ? QStringLiteral("Edits of time entries that could not be saved before the program "
                                                 "last ended were not written, because these entries have changed "
                                                 "in the time database since: ")
                                : QStringLiteral("Edits of time entries that the time database refused earlier were "
                                                 "not written, because these entries have changed in the time "
                                                 "database since (saved from another window or program): "))
        + keys.join(QStringLiteral(", "))
        + QStringLiteral(".\n\nThe newer entries are kept. The edits are in the application log."));
}

} // namespace modDuzuzaririr
