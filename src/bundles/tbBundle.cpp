#include "bundles/tbBundle.h"

#include "bundles/plist/plist.h"
#include "bundles/tbHookFile.h"
#include "bundles/tbBundleDevice.h"
#include "bundles/tbBundleEngine.h"
#include "bundles/tbBundleIter.h"
#include "bundles/tbBundleScript.h"
#include "bundles/tbBundleUI.h"
#include "bundles/tbHttps.h"
#include "bundles/tbTextDevice.h"
#include "platform/JSONItem.h"
#include "platform/MainThread.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

// The object a value holds when it holds one of that kind; none for a
// plain value (asking a plain value for its object would raise).
template <class T> std::shared_ptr<T> AsObject(const Variant &value)
{
    return value.IsObject() ? value.ObjectAs<T>() : nullptr;
}

// The scalar entries of a manifest dictionary ("settings", "hooks"), as
// texts; a missing entry, or one that is not a dictionary, gives none.
DictionaryRef ScalarEntries(const plistDictRef &root, const QString &key)
{
    auto out = std::make_shared<Dictionary>();
    if (!root || root->types.Lookup(key).compare(QLatin1String("dict"), Qt::CaseInsensitive) != 0)
        return out;
    try {
        const plistDictRef node = root->child(key);
        const auto &values = node->values;
        for (int i = 0; i < values.Count(); ++i)
            out->SetValue(values.Key(i), values.ValueAt(i));
    } catch (const RuntimeException &) {
        // A plain value under the key: no entries.
    }
    return out;
}

QString JsonValueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return NumberText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QString();
    }
}

qint64 JsonInteger(const QJsonValue &value)
{
    if (value.isDouble())
        return TryToInt64(value.toDouble()).value_or(0);
    if (value.isString())
        return TryToInt64(Val(value.toString())).value_or(0);
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    return 0;
}

bool JsonBoolean(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isString())
        return value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
            || Val(value.toString()) != 0;
    if (value.isDouble())
        return value.toDouble() != 0;
    return false;
}

QString ValueText(const Variant &value)
{
    if (value.IsNil())
        return QString();
    if (value.IsObject()) {
        if (auto json = AsObject<JSONItem>(value))
            return json->ToString();
        return QString();
    }
    return value.StringValue();
}

// Why a manifest names no bundle, starting with the file's name.
QString ManifestProblem(const plist &manifest, const QString &fileName)
{
    if (!manifest.readProblem.isEmpty())
        return fileName + QLatin1Char(' ') + manifest.readProblem;
    const QString key = QStringLiteral("name");
    const QString type = manifest.root ? manifest.root->types.Lookup(key) : QString();
    if (type.isEmpty())
        return fileName + QStringLiteral(" has no \"name\"");
    if (type.compare(QLatin1String("dict"), Qt::CaseInsensitive) == 0
        || type.compare(QLatin1String("array"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("the \"name\" in ") + fileName + QStringLiteral(" is a <") + type
            + QStringLiteral(">, not a text");
    return QStringLiteral("the \"name\" in ") + fileName + QStringLiteral(" is empty");
}

// An address as a log line or message shows it: without user name, query and
// fragment (they carry tokens), and cut where a line would be too long.
QString ShownAddress(const QString &address)
{
    QString shown = HTTPClient::RedactURL(address);
    if (shown.size() > tbBundle::kMaxLogLine)
        shown = shown.left(tbBundle::kMaxLogLine) + QStringLiteral(" [cut]");
    return shown;
}

// Settings are kept as typed, blanks around them too. A blank before an
// address makes it no http address, one after it ends up in every request's
// path; the address itself, shown alone, looks right. Empty when neither.
QString BlankAroundAddress(const QString &setting, const QString &address)
{
    const bool before = !address.isEmpty() && address.front().isSpace();
    const bool after = !address.isEmpty() && address.back().isSpace();
    if (!before && !after)
        return QString();
    const QString where = before && after ? QStringLiteral("blanks before and after")
        : before                          ? QStringLiteral("a blank before")
                                          : QStringLiteral("a blank after");
    return QStringLiteral("the setting \"%1\" has %2 its address \"%3\"")
        .arg(setting, where, ShownAddress(address.trimmed()));
}

}  // namespace

template <class F> auto tbBundle::WaitForUser(F &&wait)
{
    QElapsedTimer waited;
    waited.start();
    struct Credit {
        tbBundle *bundle;
        QElapsedTimer &waited;
        ~Credit()
        {
            if (bundle->m_script)
                bundle->m_script->CreditTime(waited.elapsed());
        }
    } credit{this, waited};
    return wait();
}

tbBundle::tbBundle(const QString &manifestFile)
{
    BundleItem = QFileInfo(manifestFile).absolutePath();
    Params = std::make_shared<Dictionary>();
    plist manifest(manifestFile);
    const plistDictRef root = manifest.root;
    if (root) {
        // Only a scalar "name" names a bundle; a dictionary or array does not.
        m_name = root->values.Lookup(QStringLiteral("name"));
        UUID = root->values.Lookup(QStringLiteral("uuid"));
    }
    m_defaults = ScalarEntries(root, QStringLiteral("settings"));
    m_settings = m_defaults->Clone();
    Hooks = ScalarEntries(root, QStringLiteral("hooks"));
    Loaded = !m_name.isEmpty();
    if (!Loaded)
        LoadProblem = ManifestProblem(manifest, QFileInfo(manifestFile).fileName());
    Devices.push_back(nullptr);
    RegisterMethods();
}

tbBundle::~tbBundle() = default;

DictionaryRef tbBundle::Settings() const
{
    return m_defaults->Clone();
}

void tbBundle::BindSettings(const DictionaryRef &settings)
{
    DictionaryRef bound = settings ? settings : m_defaults->Clone();
    QMutexLocker lock(&m_settingsLock);
    m_settings.swap(bound);
}

DictionaryRef tbBundle::BoundSettings() const
{
    QMutexLocker lock(&m_settingsLock);
    return m_settings;
}

bool tbBundle::HasHook(const QString &hook) const
{
    return Hooks->HasKey(hook);
}

void tbBundle::SetSettings(const DictionaryRef &settings)
{
    // Only the run's own copy changes: the shared settings stay the
    // destination's, and the next run starts from them again.
    if (settings)
        m_runSettings = settings;
}

DictionaryRef tbBundle::RunSettings() const
{
    return m_runSettings ? m_runSettings : BoundSettings();
}

// ---------------------------------------------------------------- hook runs

QString tbBundle::CacheKey(const QString &hook, const QString &params, const DictionaryRef &settings) const
{
    QString key = hook + QLatin1Char('=')
        + QString::fromLatin1(QCryptographicHash::hash(params.toUtf8(), QCryptographicHash::Md5).toHex());
    // Destinations of one bundle speak to different accounts: their results
    // must not be shared.
    const QString target = ValueText(settings->Value(QStringLiteral("publishTargetName"), Variant()));
    if (!target.isEmpty())
        key += QLatin1Char('@') + target;
    return key;
}

QString tbBundle::GetHookCache(const QString &hook, bool useCache, const QString &params)
{
    return GetHookCache(hook, useCache, params, BoundSettings());
}

QString tbBundle::GetHookCache(const QString &hook, bool useCache, const QString &params,
                               const DictionaryRef &settings)
{
    const QString key = CacheKey(hook, params, settings ? settings : BoundSettings());
    QMutexLocker lock(&m_cacheLock);
    if (!m_hookCache)
        m_hookCache = std::make_shared<Dictionary>();
    if (!HasHook(hook) || !useCache)
        return QString();
    return ValueText(m_hookCache->Value(key, Variant()));
}

QString tbBundle::RunHook(const QString &hook, bool useCache, const QString &params)
{
    return Run(hook, useCache, params).Result;
}

void tbBundle::Cancel()
{
    if (CancelLocked(0))
        MainThread::WakeWaiting();
}

void tbBundle::Cancel(quint64 runId)
{
    if (runId != 0 && CancelLocked(runId))
        MainThread::WakeWaiting();
}

bool tbBundle::CancelLocked(quint64 runId)
{
    // A cancel belongs to the run under way: one that arrives between runs
    // must not stop the next, and one meant for an earlier run (or for a
    // caller whose run was refused) must not stop the one under way. The
    // script watches m_cancel itself, so nothing is left set in its engine.
    QMutexLocker lock(&m_cancelLock);
    if (m_runId == 0 || (runId != 0 && runId != m_runId))
        return false;
    m_cancel.store(true);
    return true;
}

void tbBundle::EndRun()
{
    // Connections hold headers with credentials: they do not outlive the run.
    for (auto &socket : HttpSockets)
        socket.reset();
    // A file a run opened is finished with the run: a later run, or a
    // script that never closes it, cannot keep writing to it.
    for (size_t i = 1; i < Devices.size(); ++i) {
        if (Devices[i])
            Devices[i]->Close();
    }
    Devices.resize(1);
    m_runSettings.reset();
    QMutexLocker lock(&m_cancelLock);
    m_runId = 0;
    m_cancel.store(false);
    m_running.store(false, std::memory_order_release);
}

tbHookOutcome tbBundle::Run(const QString &hook, bool useCache, const QString &params, const tbHookRun &bind)
{
    tbHookOutcome out;
    bool admitted = false;
    {
        // Admission and the run's identifier are one step for Cancel: a
        // cancel never finds a run under way without its identifier. The
        // lock is only held for this step, so a refused call returns at once.
        static std::atomic<quint64> lastRunId{0};
        QMutexLocker lock(&m_cancelLock);
        bool idle = false;
        admitted = m_running.compare_exchange_strong(idle, true, std::memory_order_acq_rel);
        if (admitted) {
            m_runId = ++lastRunId;
            if (bind.RunId)
                bind.RunId->store(m_runId);
            m_cancel.store(bind.CancelRequested && bind.CancelRequested->load());
        }
    }
    if (!admitted) {
        // The user is to wait for the run under way, not to report a fault.
        tbBundleEngine::Tell(QStringLiteral("Error: Script is already running for bundle '") + m_name
                             + QStringLiteral("', cannot run another one until complete."));
        out.Status = tbHookStatus::Refused;
        out.ExitCode = ExitCode.load();
        out.MsgBoxShown = MsgBoxShown.load();
        return out;
    }
    // Whatever this thread asks of the main thread for the run (a dialog, a
    // log line shown) gives up when the run is cancelled; also at the run's
    // end, where a file that could not be saved is told.
    const MainThread::CancelScope cancelScope(&m_cancel);
    struct RunEnd {
        tbBundle *bundle;
        ~RunEnd() { bundle->EndRun(); }
    } runEnd{this};

    QString prepared;
    QString scriptPath;
    bool scriptMissing = false;
    try {
        {
            QMutexLocker lock(&m_cacheLock);
            if (!m_hookCache)
                m_hookCache = std::make_shared<Dictionary>();
        }
        if (bind.Records)
            Records = bind.Records;
        if (bind.Params)
            Params = bind.Params;
        m_runSettings = bind.Settings ? bind.Settings : m_settings->Clone();
        if (bind.ResetMsgBoxShown)
            MsgBoxShown.store(false);
        m_httpWarned = false;
        m_requestFailed = false;
        m_requestFailure.clear();
        m_reportedError = false;
        m_completed = false;
        m_runLogged = 0;
        m_runLogCut = false;
        // Until a script runs, nothing is done: no exit code of an earlier
        // run may pass for this one's.
        out.ExitCode = 1;

        if (!HasHook(hook)) {
            out.Result = params;
            return out;
        }
        const QString path = ValueText(Hooks->Value(hook));
        scriptPath = path;
        const QString key = CacheKey(hook, params, m_runSettings);
        if (useCache) {
            QMutexLocker lock(&m_cacheLock);
            if (m_hookCache->HasKey(key)) {
                out.Result = ValueText(m_hookCache->Value(key));
                out.Status = tbHookStatus::Cached;
                out.ExitCode = ExitCode.load();
                return out;
            }
        }
        if (path.isEmpty()) {
            out.Result = params;
            return out;
        }
        LastResult = params;
        // A manifest is outside input: only a plain file inside the bundle is read.
        const QString text = tbHookFile::Read(BundleItem, path, &scriptMissing);
        if (!m_script) {
            m_script = std::make_unique<tbBundleScript>();
            m_script->CancelFlag = &m_cancel;
            m_script->SetCancelFlag(&m_cancel);
            m_script->StopRun = [this] { StopByUser(); };
            m_activeScript.store(m_script.get(), std::memory_order_release);
        }
        prepared = tbBundleScript::Prepare(text);
    } catch (const std::exception &error) {
        const auto *runtime = dynamic_cast<const RuntimeException *>(&error);
        const QString why = runtime ? runtime->ClassName() + QStringLiteral(" ") + runtime->Message()
                                    : QString::fromUtf8(error.what());
        tbBundleEngine::Log(QStringLiteral("Could not prepare the script of bundle '") + m_name
                            + QStringLiteral("' for hook ") + hook + QStringLiteral(": ") + why);
        out.Result = params;
        out.Status = tbHookStatus::Skipped;
        out.Failed = true;
        // Nothing ran, so nothing was done: an exit code left by an earlier
        // clean run must not make a publish look delivered.
        ExitCode.store(1);
        out.ExitCode = 1;
        out.BundleName = m_name;
        out.Failure = QStringLiteral("Could not prepare the script for hook ") + hook + QStringLiteral(": ") + why;
        return out;
    }

    // The script really starts: until it reports otherwise, it failed.
    ExitCode.store(1);
    Log(m_name + QLatin1Char('[') + hook + QStringLiteral("] BEGIN"));
    tbBundleScript &script = *m_script;
    script.Result.clear();
    script.BundleName = m_name;
    script.ScriptError = false;
    script.ErrorMessage.clear();
    script.SetContext(this);
    script.SetSource(prepared);
    // The budget counts statements, not time: on the GUI thread a few slow
    // statements would freeze the interface. A bundle thread has Cancel.
    script.SetTimeLimit(MainThread::IsMainThread() ? GuiRunMilliseconds : 0);
    bool threw = false;
    bool ended = false;
    try {
        if (!m_cancel.load())
            ended = script.Run();
    } catch (const std::exception &error) {
        // The engine turns context errors into run-time errors; anything that
        // still arrives here is logged as one.
        threw = true;
        script.ScriptError = true;
        tbBundleEngine::Log(QStringLiteral("Script runtime error ") + QString::fromUtf8(error.what())
                            + QStringLiteral(" at "));
    }
    // What the run itself reports from here on is not the script's to cut.
    m_runLogCut = false;
    m_runLogged = 0;
    const bool cancelled = m_cancel.load();
    // Stopped by the user: whatever the script reported after its waits and
    // requests were cut short, it did not finish its work.
    if (cancelled)
        ExitCode.store(-1);
    const qint64 exitCode = ExitCode.load();
    // For a caller that acts on the exit code, a script that ends without
    // setting one has the errors outcome; the log says why, since the user
    // is sent there.
    QString unreported;
    if (bind.ExitCodeDecides && ended && !cancelled && !threw && !script.ScriptError && !m_completed) {
        unreported = scriptMissing
            ? QStringLiteral("the script file \"") + scriptPath + QStringLiteral("\" is missing")
            : QStringLiteral("the script ended without calling ScriptComplete");
        Status(QStringLiteral("Bundle ") + m_name + QStringLiteral(" for hook ") + hook + QStringLiteral(": ")
            + unreported + QStringLiteral(", which counts as an error (exit code 1)."));
    }
    // Only a clean run is a result worth keeping: a failed request, an error,
    // a kError the script reported, a cancel or a script that never got to its
    // end would otherwise stand until the application restarts.
    if (useCache && ended && !script.ScriptError && !cancelled && !threw && !m_requestFailed && !m_reportedError) {
        QMutexLocker lock(&m_cacheLock);
        m_hookCache->SetValue(CacheKey(hook, params, m_runSettings), script.Result);
    }
    if (script.ScriptError) {
        Status(QStringLiteral("[ScriptError] There were one or more errors running a script from bundle ") + m_name
               + QStringLiteral(" for hook ") + hook + QStringLiteral(".") + EOL() + EOL()
               + QStringLiteral("See application log for details on the error."));
    }
    // The last word of the run says how it went, as its caller will judge
    // it: a window that shows it must not say "done" for a list that never
    // came, nor for a week its caller reports as not published, nor "failed"
    // for one reported complete.
    const bool unfinished = script.ScriptError || threw || !ended;
    const bool failed = bind.ExitCodeDecides ? unfinished || (exitCode != 0 && exitCode != -1)
                                             : unfinished || m_requestFailed || m_reportedError;
    Status2(hook
        + (cancelled                                   ? QStringLiteral(" cancelled")
                : failed                               ? QStringLiteral(" failed")
                : bind.ExitCodeDecides && exitCode < 0 ? QStringLiteral(" stopped")
                                                       : QStringLiteral(" done")));
    Log(m_name + QLatin1Char('[') + hook + QStringLiteral("] END"));

    out.Result = script.Result;
    out.Status = tbHookStatus::Ran;
    out.ScriptError = script.ScriptError;
    out.ExitCode = ExitCode.load();
    out.MsgBoxShown = MsgBoxShown.load();
    out.Cancelled = cancelled;
    out.Failed = failed;
    out.BundleName = m_name;
    if (script.ScriptError && !script.ErrorMessage.isEmpty())
        out.Failure = script.ErrorMessage;
    else if (m_requestFailed)
        out.Failure = m_requestFailure;
    else
        out.Failure = unreported;
    return out;
}

void tbBundle::ScriptComplete(qint64 code)
{
    // The last call counts: a script that reports kError and then kNoError
    // has done its work.
    ExitCode.store(code);
    m_reportedError = code == 1;
    m_completed = true;
}

QString tbBundle::Param(const QString &name) const
{
    return Param2(name, QString());
}

QString tbBundle::Param2(const QString &name, const QString &defaultValue) const
{
    if (Params && Params->HasKey(name))
        return ValueText(Params->Value(name));
    return defaultValue;
}

QString tbBundle::Setting(const QString &name) const
{
    return Setting2(name, QString());
}

QString tbBundle::Setting2(const QString &name, const QString &defaultValue) const
{
    const QString value = ValueText(RunSettings()->Value(name, Variant()));
    return value.isEmpty() ? defaultValue : value;
}

// ------------------------------------------------- entries, activities, time

qint64 tbBundle::RecordCount() const
{
    return Records ? Records->RecordCount() : 0;
}

bool tbBundle::FirstRecord()
{
    if (!Records)
        throw NilObjectException(QStringLiteral("No records were handed to this run"));
    return Records->MoveFirst();
}

bool tbBundle::NextRecord()
{
    if (!Records)
        throw NilObjectException(QStringLiteral("No records were handed to this run"));
    return Records->MoveNext();
}

QString tbBundle::FieldValue(const QString &name) const
{
    if (!Records)
        throw NilObjectException(QStringLiteral("No records were handed to this run"));
    return Records->Field(name);
}

QString tbBundle::GetActivity(qint64 activityId, const QString &fieldName)
{
    return GetActivityEx(activityId, fieldName, true);
}

QString tbBundle::GetActivityEx(qint64 activityId, const QString &fieldName, bool useMapping)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(tbBundleEngine::GetActivities().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return QString();
    for (const QJsonValue &element : document.array()) {
        const QJsonObject activity = element.toObject();
        if (JsonInteger(activity.value(QStringLiteral("id"))) != activityId)
            continue;
        const QJsonObject mappings = activity.value(QStringLiteral("mappings")).toObject();
        if (useMapping && fieldName.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0) {
            const DictionaryRef settings = RunSettings();
            if (!settings->HasKey(QStringLiteral("publishTargetName")))
                throw KeyNotFoundException(QStringLiteral("No publish destination is bound: publishTargetName"));
            const QString key = ValueText(settings->Value(QStringLiteral("publishTargetName"))) + QLatin1Char(':') + m_name;
            if (mappings.contains(key))
                return JsonValueText(mappings.value(key));
        }
        if (!activity.contains(fieldName))
            throw KeyNotFoundException(QStringLiteral("The activity has no member ") + fieldName);
        return JsonValueText(activity.value(fieldName));
    }
    return QString();
}

QString tbBundle::TranslateJob(qint64 activityId)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(tbBundleEngine::GetActivities().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        tbBundleEngine::Log(QStringLiteral("Error trying to look up activityId ") + QString::number(activityId)
                            + QStringLiteral(" -- activities cannot be parsed"));
        return QString();
    }
    for (const QJsonValue &element : document.array()) {
        const QJsonObject activity = element.toObject();
        if (JsonInteger(activity.value(QStringLiteral("id"))) != activityId)
            continue;
        if (!activity.contains(QStringLiteral("publish")))
            throw KeyNotFoundException(QStringLiteral("The activity has no member publish"));
        if (!JsonBoolean(activity.value(QStringLiteral("publish"))))
            return QString();
        const QString key = Setting(QStringLiteral("publishTargetName")) + QLatin1Char(':') + m_name;
        const QJsonObject mappings = activity.value(QStringLiteral("mappings")).toObject();
        if (mappings.contains(key))
            return JsonValueText(mappings.value(key));
    }
    return QString();
}

QString tbBundle::TimeAdd(const QString &time, const QString &interval)
{
    m_TimeAddOverflowed = false;
    static const QRegularExpression timeOfDay(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const auto clock = timeOfDay.match(time.trimmed());
    if (!clock.hasMatch() || clock.captured(1).toInt() > 23 || clock.captured(2).toInt() > 59
        || clock.captured(3).toInt() > 59)
        throw TypeMismatchException(QStringLiteral("Not a time of day: ") + time);
    const qint64 start = clock.captured(1).toLongLong() * 3600 + clock.captured(2).toLongLong() * 60
        + clock.captured(3).toLongLong();

    const QStringList words = interval.split(QLatin1Char(' '));
    if (words.size() < 2)
        throw OutOfBoundsException(QStringLiteral("Interval without a unit: ") + interval);
    static const QRegularExpression fixedPoint(QStringLiteral("^-?\\d{1,12}(\\.\\d*)?$"));
    const QString amountText = words.at(0);
    if (!fixedPoint.match(amountText).hasMatch())
        throw TypeMismatchException(QStringLiteral("Not a number: ") + amountText);
    // Four places after the point, as the amount is read.
    const double amount = std::round(amountText.toDouble() * 10000.0) / 10000.0;
    QString unit = words.at(1).toLower();
    if (!unit.endsWith(QLatin1Char('s')))
        unit += QLatin1Char('s');
    const bool fraction = amountText.contains(QLatin1Char('.'));

    qint64 seconds = 0;
    if (unit == QLatin1String("hours"))
        seconds = fraction ? qint64(std::llround(amount * 60)) * 60 : qint64(amount) * 3600;
    else if (unit == QLatin1String("minutes"))
        seconds = fraction ? qint64(std::llround(amount * 60)) : qint64(amount) * 60;
    else if (unit == QLatin1String("seconds"))
        seconds = qint64(std::llround(amount));
    else
        tbBundleEngine::Log(QStringLiteral("Invalid date interval from script: ") + interval);

    const qint64 sum = start + seconds;
    constexpr qint64 day = 24 * 3600;
    if (sum < 0 || sum >= day)
        m_TimeAddOverflowed = true;
    const qint64 ofDay = ((sum % day) + day) % day;
    return QStringLiteral("%1:%2:%3")
        .arg(ofDay / 3600, 2, 10, QLatin1Char('0'))
        .arg((ofDay / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(ofDay % 60, 2, 10, QLatin1Char('0'));
}

// ----------------------------------------------------------- handle tables

template <class T> qint64 tbBundle::Store(std::vector<T> &table, qint64 handle, T object, const char *kind)
{
    if (handle == -1) {
        handle = qint64(table.size());
        for (size_t i = 0; i < table.size(); ++i) {
            if (!table[i]) {
                handle = qint64(i);
                break;
            }
        }
    }
    if (handle < 0 || handle > kMaxHandle) {
        tbBundleEngine::Log(QStringLiteral("Refused %1 handle outside 0 to %2: ").arg(QLatin1String(kind)).arg(kMaxHandle)
                            + QString::number(handle));
        return -1;
    }
    if (qint64(table.size()) <= handle)
        table.resize(size_t(handle) + 1);
    table[size_t(handle)] = std::move(object);
    return handle;
}

template <class T> T tbBundle::Find(const std::vector<T> &table, qint64 handle)
{
    if (handle < 0 || handle >= qint64(table.size()))
        return T();
    return table[size_t(handle)];
}

template <class T> void tbBundle::Clear(std::vector<T> &table, qint64 handle)
{
    if (handle >= 0 && handle < qint64(table.size()))
        table[size_t(handle)] = T();
}

// The JSON values and iterators live in their own file.
template qint64 tbBundle::Store(std::vector<std::shared_ptr<JSONItem>> &, qint64, std::shared_ptr<JSONItem>, const char *);
template qint64 tbBundle::Store(std::vector<std::shared_ptr<tbBundleIter>> &, qint64, std::shared_ptr<tbBundleIter>,
                                const char *);
template std::shared_ptr<JSONItem> tbBundle::Find(const std::vector<std::shared_ptr<JSONItem>> &, qint64);
template std::shared_ptr<tbBundleIter> tbBundle::Find(const std::vector<std::shared_ptr<tbBundleIter>> &, qint64);
template void tbBundle::Clear(std::vector<std::shared_ptr<JSONItem>> &, qint64);
template void tbBundle::Clear(std::vector<std::shared_ptr<tbBundleIter>> &, qint64);

// ------------------------------------------------------------ dictionaries

qint64 tbBundle::DictionaryCreate(qint64 handle)
{
    ChargeHost(kHostEntryBytes);
    return DictionaryCreate(handle, std::make_shared<Dictionary>());
}

qint64 tbBundle::DictionaryCreate(qint64 handle, const DictionaryRef &dictionary)
{
    return Store(Dictionaries, handle, dictionary, "dictionary");
}

DictionaryRef tbBundle::DictionaryLookup(qint64 handle) const
{
    return Find(Dictionaries, handle);
}

void tbBundle::DictionaryClose(qint64 handle)
{
    Clear(Dictionaries, handle);
}

qint64 tbBundle::DictionaryCount(qint64 handle)
{
    const auto dictionary = DictionaryLookup(handle);
    if (!dictionary) {
        tbBundleEngine::Log(QStringLiteral("Tried to count on an invalid dictionary number: ") + QString::number(handle));
        return 0;
    }
    return dictionary->Count();
}

QString tbBundle::DictionaryGetString(qint64 handle, const QString &key)
{
    const auto dictionary = DictionaryLookup(handle);
    if (!dictionary) {
        tbBundleEngine::Log(QStringLiteral("Tried to get a key from an invalid dictionary number: ")
                            + QString::number(handle));
        return QString();
    }
    return ValueText(dictionary->Value(key, Variant()));
}

void tbBundle::ChargeHost(qint64 bytes)
{
    // What a run parks in its handles lives until the run ends: it counts
    // against the same limit as the script's own strings and arrays.
    if (m_script && !m_script->ChargeHostMemory(bytes))
        throw OutOfMemoryException(QStringLiteral("The script used more memory than it may"));
}

void tbBundle::DictionarySetString(qint64 handle, const QString &key, const QString &value)
{
    const auto dictionary = DictionaryLookup(handle);
    if (!dictionary) {
        tbBundleEngine::Log(QStringLiteral("Tried to set a key on an invalid dictionary number: ")
                            + QString::number(handle));
        return;
    }
    ChargeHost(kHostEntryBytes + 2 * (qint64(key.size()) + value.size()));
    dictionary->SetValue(key, value);
}

qint64 tbBundle::DictionaryGetDictionary(qint64 handle, const QString &key)
{
    const auto dictionary = DictionaryLookup(handle);
    if (!dictionary) {
        tbBundleEngine::Log(QStringLiteral("Tried to get a key from an invalid dictionary number: ")
                            + QString::number(handle));
        return -1;
    }
    const auto nested = AsObject<Dictionary>(dictionary->Value(key, Variant()));
    return nested ? DictionaryCreate(-1, nested) : -1;
}

qint64 tbBundle::DictionaryGetDictionaryAt(qint64 handle, qint64 position)
{
    const auto dictionary = DictionaryLookup(handle);
    if (!dictionary) {
        tbBundleEngine::Log(QStringLiteral("Tried to get a key from an invalid dictionary number: ")
                            + QString::number(handle));
        return -1;
    }
    if (position < 0 || position >= dictionary->Count())
        return -1;
    const auto nested = AsObject<Dictionary>(dictionary->ValueAt(int(position)));
    return nested ? DictionaryCreate(-1, nested) : -1;
}

void tbBundle::DictionarySetDictionary(qint64 handle, const QString &key, qint64 valueHandle)
{
    const auto dictionary = DictionaryLookup(handle);
    if (!dictionary) {
        tbBundleEngine::Log(QStringLiteral("Tried to set a key on an invalid dictionary number: ")
                            + QString::number(handle));
        return;
    }
    const auto value = DictionaryLookup(valueHandle);
    if (!value) {
        tbBundleEngine::Log(QStringLiteral("Tried to set a key on a dictionary to another dictionary with an invalid number: ")
                            + QString::number(valueHandle));
        return;
    }
    if (!NestingAllowed(dictionary, value))
        return;
    ChargeHost(kHostEntryBytes + 2 * qint64(key.size()));
    dictionary->SetValue(key, value);
}

bool tbBundle::NestingAllowed(const DictionaryRef &target, const DictionaryRef &value)
{
    // The containers below the value, walked without recursion: each once,
    // children listed, in an order where every container comes after all
    // that hold it (reversed post-order of a depth-first walk).
    struct Node {
        ObjectRef object;
        std::vector<size_t> children;
    };
    std::vector<Node> nodes;
    std::unordered_map<const Object *, size_t> index;
    enum class Mark { Open, Done };
    std::vector<Mark> marks;
    std::vector<size_t> postOrder;
    const auto childrenOf = [](const Object *object) {
        std::vector<ObjectRef> out;
        const auto add = [&out](const Variant &v) {
            if (!v.IsObject())
                return;
            ObjectRef ref = v.ObjectValue();
            if (dynamic_cast<const Dictionary *>(ref.get()) || dynamic_cast<const JSONItem *>(ref.get()))
                out.push_back(std::move(ref));
        };
        if (const auto *dictionary = dynamic_cast<const Dictionary *>(object)) {
            for (int i = 0; i < dictionary->Count(); ++i) {
                add(dictionary->Key(i));
                add(dictionary->ValueAt(i));
            }
        } else if (const auto *json = dynamic_cast<const JSONItem *>(object)) {
            for (int i = 0; i < json->Count(); ++i)
                add(json->ValueAt(i));
        }
        return out;
    };
    const auto refuse = [&](const QString &why) {
        tbBundleEngine::Log(QStringLiteral("Refused to set a key on a dictionary to another dictionary: ") + why);
        return false;
    };
    constexpr size_t kMaxWalk = 1'000'000;
    struct Frame {
        size_t node;
        std::vector<ObjectRef> pending;
    };
    std::vector<Frame> stack;
    const auto visit = [&](const ObjectRef &object) -> std::optional<size_t> {
        const auto found = index.find(object.get());
        if (found != index.end())
            return found->second;
        index.emplace(object.get(), nodes.size());
        nodes.push_back({object, {}});
        marks.push_back(Mark::Open);
        stack.push_back({nodes.size() - 1, childrenOf(object.get())});
        return std::nullopt;
    };
    visit(value);
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.pending.empty()) {
            marks[frame.node] = Mark::Done;
            postOrder.push_back(frame.node);
            stack.pop_back();
            continue;
        }
        const ObjectRef child = std::move(frame.pending.back());
        frame.pending.pop_back();
        const size_t parent = frame.node;
        if (child.get() == target.get())
            return refuse(QStringLiteral("it would hold itself"));
        if (const auto seen = visit(child)) {
            if (marks[*seen] == Mark::Open)
                return refuse(QStringLiteral("it would hold itself"));
            nodes[parent].children.push_back(*seen);
        } else {
            nodes[parent].children.push_back(nodes.size() - 1);
        }
        if (nodes.size() > kMaxWalk)
            return refuse(QStringLiteral("the dictionary holds too many others"));
    }
    if (value == target)
        return refuse(QStringLiteral("it would hold itself"));

    // Heights (the longest chain below each container), post-order.
    std::vector<int> height(nodes.size(), 0);
    for (const size_t n : postOrder) {
        for (const size_t c : nodes[n].children)
            height[n] = std::max(height[n], height[c] + 1);
    }
    const auto depthOf = [this](const Dictionary *dictionary) {
        const auto found = m_nesting.find(dictionary);
        return found != m_nesting.end() && !found->second.dictionary.expired() ? found->second.depth : 0;
    };
    const int base = depthOf(target.get()) + 1;
    if (base + height[0] > kMaxNesting)
        return refuse(QStringLiteral("it would nest more than %1 levels deep").arg(kMaxNesting));

    // Each dictionary below now sits at least this deep.
    std::vector<int> distance(nodes.size(), 0);
    for (auto it = postOrder.rbegin(); it != postOrder.rend(); ++it) {
        for (const size_t c : nodes[*it].children)
            distance[c] = std::max(distance[c], distance[*it] + 1);
    }
    if (m_nesting.size() > 4096 && m_nesting.size() > 2 * nodes.size()) {
        std::erase_if(m_nesting, [](const auto &entry) { return entry.second.dictionary.expired(); });
    }
    for (size_t n = 0; n < nodes.size(); ++n) {
        const auto dictionary = std::dynamic_pointer_cast<Dictionary>(nodes[n].object);
        if (!dictionary)
            continue;
        NestingDepth &entry = m_nesting[dictionary.get()];
        if (entry.dictionary.expired()) {
            // A new dictionary, or one that took the place of a released one.
            entry.depth = 0;
            entry.dictionary = dictionary;
        }
        entry.depth = std::max(entry.depth, base + distance[n]);
    }
    return true;
}

void tbBundle::DictionaryRemoveAt(qint64 handle, qint64 position)
{
    const auto dictionary = DictionaryLookup(handle);
    if (!dictionary) {
        tbBundleEngine::Log(QStringLiteral("Tried to remove item from an invalid dictionary number: ")
                            + QString::number(handle));
        return;
    }
    if (position < 0 || position >= dictionary->Count())
        return;
    dictionary->Remove(dictionary->Key(int(position)));
}

QByteArray tbBundle::Base64(const QByteArray &data)
{
    return Base64_2(data, 76);
}

QByteArray tbBundle::Base64_2(const QByteArray &data, qint64 lineWidth)
{
    const QByteArray encoded = data.toBase64();
    if (lineWidth <= 0 || encoded.size() <= lineWidth)
        return encoded;
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / lineWidth + 1);
    for (qsizetype at = 0; at < encoded.size(); at += lineWidth) {
        if (at > 0)
            out.append('\n');
        out.append(encoded.mid(at, lineWidth));
    }
    return out;
}

QByteArray tbBundle::Base64Decode(const QByteArray &text)
{
    // Line breaks and anything outside the alphabet are skipped.
    return QByteArray::fromBase64(text);
}

// ----------------------------------------------------------------- devices

std::shared_ptr<tbBundleDevice> tbBundle::DeviceAt(qint64 handle) const
{
    if (handle <= 0 || handle >= qint64(Devices.size()))
        return nullptr;
    return Devices[size_t(handle)];
}

qint64 tbBundle::NextHandle() const
{
    for (size_t i = 1; i < Devices.size(); ++i) {
        if (!Devices[i])
            return qint64(i);
    }
    return std::max<qint64>(1, qint64(Devices.size()));
}

qint64 tbBundle::Open(const QString &settingName, const QString &kind)
{
    if (kind.toLower() != QLatin1String("saveas"))
        return -1;
    const qint64 handle = NextHandle();
    if (handle > kMaxHandle) {
        tbBundleEngine::Log(QStringLiteral("Refused device handle outside 1 to %1: ").arg(kMaxHandle)
                            + QString::number(handle));
        return -1;
    }
    auto device = std::make_shared<tbTextDevice>();
    const bool opened = WaitForUser([&] { return device->Open(Setting(settingName), m_name, &m_cancel); });
    if (device->StopRequested)
        StopByUser();
    HonourCancel();
    if (!opened)
        return -1;
    if (handle >= qint64(Devices.size()))
        Devices.resize(size_t(handle) + 1);
    Devices[size_t(handle)] = device;
    return handle;
}

qint64 tbBundle::WriteLn(qint64 handle, const QString &text)
{
    const auto device = DeviceAt(handle);
    if (!device) {
        tbBundleEngine::Log(QStringLiteral("Tried to write to invalid handle: ") + QString::number(handle));
        return -1;
    }
    return device->WriteLn(text) ? handle : -1;
}

QString tbBundle::Input(qint64 handle, const QString &prompt)
{
    const auto device = DeviceAt(handle);
    if (!device) {
        tbBundleEngine::Log(QStringLiteral("Tried to get input from invalid handle: ") + QString::number(handle));
        return QString();
    }
    return device->Input(prompt);
}

bool tbBundle::EndOfFile(qint64 handle)
{
    const auto device = DeviceAt(handle);
    if (!device) {
        tbBundleEngine::Log(QStringLiteral("Tried to read status of invalid handle: ") + QString::number(handle));
        return true;
    }
    return device->EndOfFile();
}

qint64 tbBundle::Close(qint64 handle)
{
    const auto device = DeviceAt(handle);
    if (!device) {
        tbBundleEngine::Log(QStringLiteral("Tried to close invalid handle: ") + QString::number(handle));
        return -1;
    }
    const bool saved = device->Close();
    Devices[size_t(handle)].reset();
    return saved ? handle : -1;
}

// --------------------------------------------------------- output and user

void tbBundle::MsgBox(const QString &text)
{
    Status(text);
    MsgBoxShown.store(true);
    tbBundleUI::Ask ask;
    ask.bundleName = m_name;
    ask.cancel = &m_cancel;
    WaitForUser([&] { tbBundleUI::Current()->ScriptMsgBox(text, ask); });
    if (ask.stop)
        StopByUser();
    HonourCancel();
}

void tbBundle::StopByUser()
{
    tbBundleEngine::Log(QStringLiteral("[Script] ") + m_name + QStringLiteral(": stopped by the user (Stop Bundle)"));
    Cancel();
    HonourCancel();
}

void tbBundle::Alert(const QString &message)
{
    tbBundleUI::Ask ask;
    ask.bundleName = m_name;
    ask.cancel = &m_cancel;
    WaitForUser([&] { tbBundleUI::Current()->ScriptAlert(message, ask); });
    if (ask.stop)
        StopByUser();
    HonourCancel();
}

void tbBundle::HonourCancel()
{
    // A cancel that came while the script waited (or before its engine had
    // started) must still stop it.
    if (m_cancel.load() && m_script)
        m_script->Cancel();
}

qint64 tbBundle::MsgBox2(const QString &text)
{
    MsgBox(text);
    return 0;
}

void tbBundle::PrintLn(const QString &text)
{
    if (m_script)
        m_script->AppendResult(text);
}

// --------------------------------------------------------- log and status

bool tbBundle::AdmitLogLine(QString &line)
{
    if (m_runLogCut)
        return false;
    if (line.size() > kMaxLogLine) {
        // A copy of the kept part: cutting the line in place would keep the
        // whole text's storage alive in every status line and log line.
        line = line.left(kMaxLogLine) + QStringLiteral(" [cut: %1 characters]").arg(line.size());
    }
    m_runLogged += line.size();
    if (m_runLogged > kMaxRunLog) {
        m_runLogCut = true;
        tbBundleEngine::Log(QStringLiteral("[Script] log truncated: bundle '") + m_name
                            + QStringLiteral("' logged more than %1 MB in this run").arg(kMaxRunLog >> 20));
        return false;
    }
    return true;
}

void tbBundle::Log(const QString &text)
{
    QString line = QStringLiteral("[Script] ") + text;
    if (AdmitLogLine(line))
        tbBundleEngine::Log(line);
}

void tbBundle::Status(const QString &text)
{
    QString line = QStringLiteral("[Script] ") + text;
    if (!AdmitLogLine(line))
        return;
    tbBundleEngine::Log(line);
    AppendStatusLine(line);
}

void tbBundle::Status2(const QString &label, const Variant &value)
{
    QString line = value.IsNil() ? label : label + QStringLiteral(" = ") + ValueText(value);
    if (!AdmitLogLine(line))
        return;
    tbBundleEngine::Log(line);
    AppendStatusLine(line);
}

void tbBundle::AppendStatusLine(const QString &line)
{
    QMutexLocker lock(&m_statusLock);
    m_statusLines.append(line);
    m_statusCharacters += line.size();
    while (m_statusLines.size() > kMaxStatusLines
           || (m_statusCharacters > kMaxStatusCharacters && m_statusLines.size() > 1)) {
        m_statusCharacters -= m_statusLines.first().size();
        m_statusLines.removeFirst();
        ++m_statusDropped;
    }
}

QStringList tbBundle::StatusLinesFrom(qint64 first, qint64 *next) const
{
    QMutexLocker lock(&m_statusLock);
    const qint64 from = std::max<qint64>(first - m_statusDropped, 0);
    if (next)
        *next = m_statusDropped + m_statusLines.size();
    if (from >= m_statusLines.size())
        return QStringList();
    // Copies, for the reason StatusLines gives.
    return QStringList(m_statusLines.cbegin() + from, m_statusLines.cend());
}

QStringList tbBundle::StatusLines() const
{
    QMutexLocker lock(&m_statusLock);
    // A list of the caller's own, not one sharing this list's storage: the
    // caller lets go of its copy on its thread after the lock, and the run,
    // seeing the storage no longer shared, grows it in place; nothing orders
    // the two.
    return QStringList(m_statusLines.cbegin(), m_statusLines.cend());
}

qsizetype tbBundle::StatusLineCount() const
{
    QMutexLocker lock(&m_statusLock);
    return m_statusLines.size();
}

// ------------------------------------------------------------------- HTTPS

qint64 tbBundle::HttpCreateFromSetting(qint64 handle, const QString &settingName)
{
    auto socket = std::make_shared<tbHttps>();
    socket->BaseURL = Setting(settingName);
    socket->SettingName = settingName;
    socket->RequestHeadersCache = std::make_shared<Dictionary>();
    const qint64 used = Store(HttpSockets, handle, socket, "HTTPS");
    if (used < 0)
        return -1;
    if (socket->BaseURL.left(4).toLower() != QLatin1String("http")) {
        HttpClose(used);
        QString message
            = QStringLiteral("Invalid resource provided to Http object:") + ShownAddress(socket->BaseURL);
        const QString blanks = BlankAroundAddress(settingName, socket->BaseURL);
        if (!blanks.isEmpty())
            message += QLatin1Char('\n') + blanks.front().toUpper() + blanks.mid(1) + QLatin1Char('.');
        Alert(message);
        return -1;
    }
    return used;
}

std::shared_ptr<tbHttps> tbBundle::HttpLookup(qint64 handle) const
{
    return Find(HttpSockets, handle);
}

void tbBundle::HttpClose(qint64 handle)
{
    Clear(HttpSockets, handle);
}

void tbBundle::HttpSetRequestHeader(qint64 handle, const QString &name, const QString &value)
{
    if (const auto socket = HttpLookup(handle)) {
        ChargeHost(kHostEntryBytes + 2 * (qint64(name.size()) + value.size()));
        socket->RequestHeadersCache->SetValue(name, value);
    }
}

QString tbBundle::HttpDoGetRequest(qint64 handle, const QString &path, qint64 timeout)
{
    return Request(handle, path, timeout, false, QString(), QString());
}

QString tbBundle::HttpDoPostRequest(qint64 handle, const QString &path, qint64 timeout, const QString &contentType,
                                    const QString &body)
{
    return Request(handle, path, timeout, true, contentType, body);
}

QString tbBundle::Request(qint64 handle, const QString &path, qint64 timeout, bool post, const QString &contentType,
                          const QString &body)
{
    const auto socket = HttpLookup(handle);
    if (!socket)
        return QString();
    const QString url = socket->BaseURL + QLatin1Char('/') + path;
    socket->ClearRequestHeaders();
    const auto &headers = socket->RequestHeadersCache;
    for (int i = 0; i < headers->Count(); ++i)
        socket->SetRequestHeader(ValueText(headers->Key(i)), ValueText(headers->ValueAt(i)));

    // Query strings and user names carry tokens: logs never see them.
    const QString logged = HTTPClient::RedactURL(url);
    const QString method = post ? QStringLiteral("POST") : QStringLiteral("GET");
    // The log tells the wait the request really gets, not the one asked for:
    // 0 means the default and a longer wait is capped.
    const int seconds
        = HTTPClient::EffectiveTimeout(int(std::clamp<qint64>(timeout, -1, HTTPClient::kMaxTimeout)));
    Log(QStringLiteral("Sending ") + method + QStringLiteral(" request to: [") + logged
        + QStringLiteral("] with timeout: ") + QString::number(seconds));
    Status2(post ? QStringLiteral("Post Request") : QStringLiteral("Get Request"), logged);
    if (!m_httpWarned && url.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)) {
        m_httpWarned = true;
        Log(QStringLiteral("Warning: bundle '") + m_name
            + QStringLiteral("' sends requests without encryption (http): ") + logged);
    }
    if (post)
        socket->SetRequestContent(body.toUtf8(), contentType);
    socket->SetCancelCheck([this] { return m_cancel.load(); });
    const bool answered = post ? socket->Post(url, seconds) : socket->Get(url, seconds);
    socket->SetCancelCheck({});
    HonourCancel();
    // The request went elsewhere than the line above says: the log tells
    // where, since the week may now be at another host.
    if (socket->RedirectCount() > 0)
        Log(method + QStringLiteral(" request to [") + logged + QStringLiteral("] was redirected to [")
            + HTTPClient::RedactURL(socket->EffectiveURL()) + QLatin1Char(']'));
    // A failure names a blank around the address: the address looks right
    // where it is shown alone.
    const QString blanks = BlankAroundAddress(socket->SettingName, socket->BaseURL);
    const QString because = blanks.isEmpty() ? QString() : QStringLiteral(" (") + blanks + QLatin1Char(')');
    QString failure;
    if (!answered) {
        const QString reason = socket->TimedOut()
            ? QStringLiteral("timed out after %1 seconds").arg(seconds)
            : socket->ErrorMessage();
        failure = method + QStringLiteral(" request to [") + logged + QStringLiteral("] failed: ") + reason
            + because;
        Log(failure);
        Status2(QStringLiteral("Request failed"), reason);
    } else if (socket->Status() >= 400) {
        failure = method + QStringLiteral(" request to [") + logged
            + QStringLiteral("] returned HTTP status ") + QString::number(socket->Status()) + because;
        Log(failure);
        Status2(QStringLiteral("HTTP Status"), qint64(socket->Status()));
    }
    // The first failure is the cause; what follows it often fails because of it.
    if (!failure.isEmpty() && !m_requestFailed) {
        m_requestFailed = true;
        m_requestFailure = failure;
    }
    return QString::fromUtf8(socket->Body());
}
