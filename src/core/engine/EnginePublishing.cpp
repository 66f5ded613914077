// Activity rows of the time database and the binding of a publish destination
// to its bundle.
#include "core/engine/Engine.h"

#include "core/data/TimeEntries.h"
#include "core/data/modDuzuzaririr.h"
#include "core/engine/PublishTargetSecrets.h"
#include "core/helpers/BAHelper.h"
#include "core/services/BundleManagerService.h"
#include "core/windows/CoreDialogs.h"
#include "core/windows/tbLog.h"
#include "platform/Dictionary.h"
#include "platform/JSONItem.h"
#include "platform/RecordSet.h"
#include "platform/RuntimeException.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SQLitePreparedStatement.h"

#include <QHash>

#include <algorithm>

namespace {

// A diagnostic message: always to the system log; a shown one also brings up the
// log window and a message box. It does not enter the application log.
void DebugLog(const QString &message, bool show)
{
    BAHelper::DebugLog(message, show);
}

// "Workspace Id" → "workspaceId", "Project" → "project", "userName" stays.
QString MemberName(const QString &settingName)
{
    QString derived = settingName;
    derived.remove(QLatin1Char(' '));
    if (!settingName.startsWith(QLatin1Char(' ')) && !derived.isEmpty())
        derived[0] = derived[0].toLower();
    return derived;
}

// The uuid a stored destination recorded for its bundle; empty when it has none.
QString StoredBundleUuid(const JSONItem &target)
{
    const Variant value = target.Lookup(Engine::DestinationUuidKey(), Variant());
    return value.IsText() ? value.StringValue().trimmed() : QString();
}

}  // namespace

QString Engine::DestinationUuidKey()
{
    return QStringLiteral("bundleUuid");
}

JSONWriteOptions Engine::PublishTargetsWriteOptions()
{
    JSONWriteOptions options;
    options.escapeSlash = true;
    options.wholeDoublesWithPoint = true;
    return options;
}

QList<KnownBundle> Engine::DestinationBundles() const
{
    QList<KnownBundle> known;
    const QString targets = GetPublishTargets();
    if (targets.isEmpty())
        return known;
    try {
        const JSONItemRef list = JSONItem::Parse(targets);
        for (int i = 0; list->IsArray() && i < list->Count(); ++i) {
            const Variant element = list->ValueAt(i);
            const auto target = element.IsObject() ? element.ObjectAs<JSONItem>() : nullptr;
            if (!target)
                continue;
            const Variant tag = target->Lookup(QStringLiteral("tag"), Variant());
            const QString uuid = StoredBundleUuid(*target);
            if (tag.IsText() && !tag.StringValue().isEmpty() && !uuid.isEmpty())
                known.append({tag.StringValue(), uuid});
        }
    } catch (const RuntimeException &error) {
        DebugLog(error.Message(), false);
    }
    return known;
}

QString Engine::KeepDestinationUuids(const QString &text) const
{
    // A writer that read the destinations before a uuid was recorded (an
    // open Preferences window) would drop it, and the next binding would
    // again take whichever bundle carries the name: a destination of the same
    // name and bundle name keeps the uuid stored for it.
    const QString stored = GetPublishTargets();
    if (stored.isEmpty() || text.isEmpty())
        return text;
    try {
        const JSONItemRef before = JSONItem::Parse(stored);
        const JSONItemRef after = JSONItem::Parse(text);
        if (!before->IsArray() || !after->IsArray())
            return text;
        const auto objectAt = [](const JSONItem &list, int i) {
            const Variant element = list.ValueAt(i);
            return element.IsObject() ? element.ObjectAs<JSONItem>() : nullptr;
        };
        const auto textOf = [](const JSONItem &target, const QString &member) {
            const Variant value = target.Lookup(member, Variant());
            return value.IsText() ? value.StringValue() : QString();
        };
        bool kept = false;
        for (int i = 0; i < after->Count(); ++i) {
            const auto target = objectAt(*after, i);
            if (!target || target->HasName(DestinationUuidKey()))
                continue;
            for (int j = 0; j < before->Count(); ++j) {
                const auto old = objectAt(*before, j);
                if (!old || StoredBundleUuid(*old).isEmpty()
                    || textOf(*old, QStringLiteral("name")).compare(textOf(*target, QStringLiteral("name")),
                                                                    Qt::CaseInsensitive) != 0
                    || textOf(*old, QStringLiteral("tag")).compare(textOf(*target, QStringLiteral("tag")),
                                                                   Qt::CaseInsensitive) != 0)
                    continue;
                target->SetValue(DestinationUuidKey(), StoredBundleUuid(*old));
                kept = true;
                break;
            }
        }
        return kept ? after->ToString(PublishTargetsWriteOptions()) : text;
    } catch (const RuntimeException &) {
        return text;
    }
}

bool Engine::SetActivityName(qint64 id, const QString &name, bool publish, const QString &mappings, qint64,
                             const QString &)
{
    const qint64 flag = publish ? 1 : 0;
    if (!m_timeDatabaseUsable) {
        Log(QStringLiteral("APP"), QStringLiteral("Activity Set Error: the time database is not usable"), false);
        Log(QStringLiteral("APP"), QStringLiteral("Reporting may be incorrect or fail to work"), false);
        return false;
    }
    auto statement = modDuzuzaririr::CreateQueryTBS(
        TimeDB,
        QStringLiteral("INSERT INTO activities (id, name, publish, mappings) VALUES (?, ?, ?, ?) ON CONFLICT (id) DO "
                       "UPDATE SET name = ?, publish = ?, mappings = ?"),
        {1, 3, 1, 3, 3, 1, 3}, {id, name, flag, mappings, name, flag, mappings});
    if (statement)
        statement->SQLExecute();
    if (!TimeDB->Error())
        return true;
    Log(QStringLiteral("APP"),
        QStringLiteral("Activity Set Error: ") + QString::number(TimeDB->ErrorCode()) + QStringLiteral(" - ")
            + TimeDB->ErrorMessage(),
        false);
    Log(QStringLiteral("APP"), QStringLiteral("Reporting may be incorrect or fail to work"), false);
    return false;
}

bool Engine::SetActivityRows(const QList<ActivityRow> &rows)
{
    const auto writeAll = [&] {
        for (const ActivityRow &row : rows) {
            if (!SetActivityName(row.Id, row.Name, row.Publish, row.Mappings, 0, QString()))
                return false;
        }
        return true;
    };
    if (!m_timeDatabaseUsable) {
        // Told at start, and no later try can do better; each row logs its
        // refusal as it did.
        writeAll();
        return false;
    }
    // Nothing to write, nothing to wait for.
    if (rows.isEmpty()) {
        m_activityRowsBehind = false;
        return true;
    }
    const auto tell = [this](const QString &why) {
        m_activityRowsBehind = true;
        CoreDialogs::Alert(QStringLiteral("The activities could not be written to the time database: ") + why
            + QStringLiteral(".\n\nNone of them was changed there. Your change is kept in Preferences "
                             "and written again when you next change the activities or close the "
                             "Preferences window; until then, publishing and reports see the "
                             "activities as they were."));
        return false;
    };
    if (!KeepTimeDatabaseInPlace())
        return tell(m_timeDatabaseMovedWhy);
    const bool begun = TimeDB->SQLExecute(QStringLiteral("BEGIN IMMEDIATE"));
    bool failedRow = false;
    if (begun) {
        failedRow = !writeAll();
        if (!failedRow && TimeDB->SQLExecute(QStringLiteral("COMMIT"))) {
            m_activityRowsBehind = false;
            return true;
        }
    }
    // Taken before the rollback clears them.
    const int code = TimeDB->ErrorCode();
    const QString message = TimeDB->ErrorMessage();
    if (begun)
        TimeDB->SQLExecute(QStringLiteral("ROLLBACK"));
    if (!failedRow) {
        // A failed row has logged its own lines.
        Log(QStringLiteral("APP"),
            QStringLiteral("Activity Set Error: ") + QString::number(code) + QStringLiteral(" - ") + message,
            false);
        Log(QStringLiteral("APP"), QStringLiteral("Reporting may be incorrect or fail to work"), false);
    }
    const QString error = QStringLiteral("Error: ") + QString::number(code) + QStringLiteral(" - ") + message;
    QString why = modDuzuzaririr::TimeEntries::RefusalFor(code, message).Why;
    if (!why.contains(error))
        why += QStringLiteral(" (") + error + QStringLiteral(")");
    return tell(why);
}

void Engine::CatchUpActivityRows()
{
    QList<ActivityRow> rows;
    try {
        const JSONItemRef list = JSONItem::Parse(GetActivities());
        JSONWriteOptions options;
        options.escapeSlash = true;
        for (int i = 0; i < list->Count(); ++i) {
            const JSONItemRef element = list->ChildAt(i);
            const JSONItemRef mappings = element->HasName(QStringLiteral("mappings"))
                ? element->Child(QStringLiteral("mappings"))
                : nullptr;
            rows.append(
                { element->LookupInteger(QStringLiteral("id")), element->LookupString(QStringLiteral("name")),
                    element->LookupBoolean(QStringLiteral("publish"), true),
                    mappings ? mappings->ToString(options) : QStringLiteral("{}") });
        }
    } catch (const RuntimeException &) {
        // A setting that does not read is told, and kept aside, when
        // Preferences shows it; the table is not written from a guess.
        return;
    }
    if (rows.isEmpty())
        return;
    const RecordSetRef table
        = TimeDB->SQLSelect(QStringLiteral("SELECT id, name, publish, mappings FROM activities"));
    if (!table)
        return;
    QHash<qint64, ActivityRow> stored;
    while (!table->AfterLastRow()) {
        stored.insert(table->IdxField(1).Int64Value(),
            { table->IdxField(1).Int64Value(), table->IdxField(2).StringValue(),
                table->IdxField(3).Int64Value() != 0, table->IdxField(4).StringValue() });
        table->MoveNext();
    }
    table->Close();
    const bool behind = std::any_of(rows.begin(), rows.end(), [&](const ActivityRow &row) {
        const auto found = stored.constFind(row.Id);
        return found == stored.constEnd() || found->Name != row.Name || found->Publish != row.Publish
            || found->Mappings != row.Mappings;
    });
    if (!behind)
        return;
    Log(QStringLiteral("APP"),
        QStringLiteral("The activities of time.db differ from those of the preferences; writing them again"),
        false);
    SetActivityRows(rows);
}

std::shared_ptr<tbBundleBase> Engine::GetPublishBundle(const QString &name)
{
    const QString targets = GetPublishTargets();
    if (targets.isEmpty()) {
        DebugLog(QStringLiteral("Error getting Publish Targets Data, cannot load publish bundles"), true);
        return nullptr;
    }
    DebugLog(QStringLiteral("Loading Publish Targets Data:"), false);

    JSONItemRef list;
    JSONItemRef destination;
    JSONItemRef settings;
    QString tag;
    QString storedName;
    QString storedUuid;
    try {
        list = JSONItem::Parse(targets);
        for (int i = 0; i < list->Count(); ++i) {
            const JSONItemRef target = list->ChildAt(i);
            if (target->Value(QStringLiteral("name")).StringValue().compare(name, Qt::CaseInsensitive) == 0) {
                settings = target->HasName(QStringLiteral("settings")) ? target->Child(QStringLiteral("settings"))
                                                                        : JSONItem::NewObject();
                tag = target->LookupString(QStringLiteral("tag"));
                storedName = target->Value(QStringLiteral("name")).StringValue();
                storedUuid = StoredBundleUuid(*target);
                destination = target;
                break;
            }
        }
    } catch (const RuntimeException &error) {
        DebugLog(error.Message(), false);
        DebugLog(QStringLiteral("Error loading publish destination preferences. Please check settings and try again."),
                 true);
        return nullptr;
    }
    if (!settings || tag.isEmpty()) {
        DebugLog(QStringLiteral("Error locating the selected publish bundle. Please check settings and try again."), true);
        return nullptr;
    }
    std::shared_ptr<tbBundleBase> bundle = BundleManager ? BundleManager->BundleNamed(tag) : nullptr;
    if (!bundle) {
        QString message = QStringLiteral("Could not locate bundle named ") + tag + QStringLiteral(".");
        const QStringList unloaded = BundleManager ? BundleManager->UnloadedBundles() : QStringList();
        if (unloaded.isEmpty()) {
            DebugLog(message, true);
            return nullptr;
        }
        // A bundle whose manifest is broken is most likely the one missing:
        // the user is told which and why, and the log window, which opens
        // now, ends with it (the start-up line is long out of sight).
        message += unloaded.size() == 1
            ? QStringLiteral("\n\nA bundle could not be loaded: ") + unloaded.first()
            : QStringLiteral("\n\nThese bundles could not be loaded:\n") + unloaded.join(QLatin1Char('\n'));
        Log(QStringLiteral("APP"), message, false);
        BAHelper::DebugLog(message, true, BAHelper::Cause::Told);
        return nullptr;
    }
    // The bundle found by name gets the destination's credentials: another
    // bundle calling itself by that name must not.
    const QString bundleUuid = bundle->BundleUUID();
    if (!storedUuid.isEmpty() && !SameBundleUUID(storedUuid, bundleUuid)) {
        Log(QStringLiteral("APP"),
            QStringLiteral("Refused to publish to ") + storedName + QStringLiteral(" through the bundle named ") + tag
                + QStringLiteral(" of uuid ") + (bundleUuid.isEmpty() ? QStringLiteral("(none)") : bundleUuid)
                + QStringLiteral(": the destination was made with the bundle of uuid ") + storedUuid
                + QStringLiteral("."),
            true);
        return nullptr;
    }
    // A new binding is filled aside and then swapped in: a run started under
    // the one bound before may still be reading it.
    const DictionaryRef bundleSettings = bundle->Settings();
    if (!bundleSettings)
        throw NilObjectException(QStringLiteral("The bundle has no settings"));
    // The names as they are now; entries set or removed below do not change the walk.
    const QList<Variant> names = bundleSettings->Keys();
    for (const Variant &key : names) {
        const QString settingName = key.StringValue();
        if (settingName.isEmpty()) {
            DebugLog(QStringLiteral("Error locating the selected publish bundle named ") + tag
                         + QStringLiteral(". Please check settings and try again. Node name is null."),
                     true);
            return nullptr;
        }
        const QString member = MemberName(settingName);
        if (settings->HasName(member) && PublishTargetSecrets::IsReference(settings->Value(member))) {
            // The file holds only a reference: the run gets the secret itself,
            // and never the reference in its place.
            const std::optional<QString> secret = PublishTargetSecrets::Load(storedName, member);
            if (!secret) {
                DebugLog(QStringLiteral("The setting ") + member + QStringLiteral(" of the publish destination ")
                             + storedName
                             + QStringLiteral(" could not be read from the secret store. Please enter it again in "
                                              "Preferences."),
                         true);
                return nullptr;
            }
            bundleSettings->SetValue(member, *secret);
        } else if (settings->HasName(member))
            bundleSettings->SetValue(member, settings->Value(member));
        else if (bundleSettings->HasKey(member))
            bundleSettings->Remove(member);
    }
    bundleSettings->SetValue(QStringLiteral("publishTargetName"), name);
    bundle->BindSettings(bundleSettings);
    if (storedUuid.isEmpty() && !bundleUuid.isEmpty()) {
        // A destination stored before bundles were told apart: the bundle it
        // has just been bound to is the one it keeps.
        destination->SetValue(DestinationUuidKey(), bundleUuid);
        SetPublishTargets(list->ToString(PublishTargetsWriteOptions()));
        Log(QStringLiteral("APP"),
            QStringLiteral("The publish destination ") + storedName + QStringLiteral(" keeps the bundle ") + tag
                + QStringLiteral(" of uuid ") + bundleUuid + QStringLiteral(" from now on."),
            false);
    }
    return bundle;
}
