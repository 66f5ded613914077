#pragma once

#include "bundles/tbBundleRecords.h"
#include "core/services/BundleManagerService.h"
#include "platform/Dictionary.h"
#include "platform/Variant.h"
#include "script/ScriptContextBase.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <unordered_map>
#include <memory>
#include <vector>

class JSONItem;
class tbBundleDevice;
class tbBundleScript;
class tbHttps;
struct tbBundleIter;

// What a caller binds to one hook run. The run takes these under its one-run
// guard, so a refused call never disturbs the run under way, and a run on a
// bundle thread keeps the values its caller had when it asked. Members left
// unset keep the bundle's own.
struct tbHookRun {
    tbBundleRecordsRef Records;
    DictionaryRef Params;
    // The settings the run sees (Setting, the HTTPS base addresses, the
    // destination's name). Unset: a copy of the bundle's settings taken as the
    // run starts.
    DictionaryRef Settings;
    bool ResetMsgBoxShown = false;
    // The caller acts on the exit code (publishing): a run that ends without
    // kNoError or kSilentError, a script that never calls ScriptComplete
    // included, has failed, and says so.
    bool ExitCodeDecides = false;
    // The caller's own cancel request (a bundle thread's), honoured from the
    // moment the run starts, so a cancel that came before it is not lost.
    const std::atomic<bool> *CancelRequested = nullptr;
    // Where the run, once admitted, stores its identifier (for Cancel(id)):
    // stored before CancelRequested is read, so a caller that sets its flag
    // and then reads the identifier cannot miss the run.
    std::atomic<quint64> *RunId = nullptr;
};

// How a hook run ended, for callers that must tell a refused run from one
// that ran and failed.
enum class tbHookStatus {
    Ran,       // the script ran (it may have failed: ScriptError, ExitCode)
    Cached,    // the cached result of an earlier clean run came back
    NoScript,  // the bundle has no script for the hook: params came back
    Refused,   // another run of the bundle is under way: nothing happened
    Skipped,   // the script could not be prepared (logged): params came back
};

struct tbHookOutcome {
    QString Result;
    tbHookStatus Status = tbHookStatus::NoScript;
    bool ScriptError = false;
    qint64 ExitCode = 1;
    bool MsgBoxShown = false;
    // The run was asked to stop (its cancel was set while it was under way).
    bool Cancelled = false;
    // The run did not do its work, as its last status line says ("failed").
    bool Failed = false;
    // Why the run failed, for the user: the script's error, else the first
    // request that failed, else a script that never reported its exit code;
    // empty when none of these happened.
    QString Failure;
    QString BundleName;
};

// One loaded bundle: what its manifest says, the state of the hook run under
// way or last done, and the handle tables through which its scripts reach
// dictionaries, JSON values, iterators, HTTPS connections and output devices.
// It is also the context object of its scripts: every operation below that a
// script may call is registered under its own name.
class tbBundle : public tbBundleBase, public ScriptContextBase {
public:
    // Handles above this are refused: a script-chosen handle would otherwise
    // grow a table without limit.
    static constexpr qint64 kMaxHandle = 9999;
    // Dictionaries nest no deeper than JSON text may: deeper, they could be
    // neither written nor safely walked.
    static constexpr int kMaxNesting = 512;
    // A script's log or status line is cut here, and one run logs no more
    // than kMaxRunLog characters: the log is kept in memory and shown.
    static constexpr qsizetype kMaxLogLine = 4096;
    static constexpr qint64 kMaxRunLog = qint64(4) << 20;
    // The status lines of all runs are kept for the progress windows, the
    // newest ones only: every run may add kMaxRunLog, and a window shows
    // them all.
    static constexpr qsizetype kMaxStatusLines = 10'000;
    static constexpr qsizetype kMaxStatusCharacters = qsizetype(4) << 20;
    // The longest JSON text JsonToString makes.
    static constexpr qsizetype kMaxJsonText = qsizetype(64) << 20;
    // A run on the GUI thread stops after this long (time spent waiting for
    // the user not counted): the interface would be frozen meanwhile.
    static constexpr qint64 kGuiRunMilliseconds = 10'000;
    qint64 GuiRunMilliseconds = kGuiRunMilliseconds;

    // manifestFile: the bundle folder's "info.plist".
    explicit tbBundle(const QString &manifestFile);
    ~tbBundle() override;

    // ---- manifest ----
    QString Name() const override { return m_name; }
    QString BundleUUID() const override { return UUID.trimmed(); }
    // For a caller that binds the bundle to a publish destination (or starts
    // a new destination's settings): a new dictionary holding the manifest's
    // defaults, so nothing of the destination bound before (its credentials
    // included) stays for the next one. The caller fills it and binds it
    // with BindSettings.
    DictionaryRef Settings() const override;
    // Swaps the filled settings in. The dictionary bound before is never
    // changed or cleared: a run started under it may still read it.
    void BindSettings(const DictionaryRef &settings) override;
    // The settings of the last binding; not changed once bound.
    DictionaryRef BoundSettings() const;
    QString ClassName() const override { return QStringLiteral("tbBundle"); }
    bool HasHook(const QString &hook) const;
    void SetSettings(const DictionaryRef &settings);

    QString BundleItem;   // the bundle folder
    QString UUID;
    bool Loaded = false;
    // Why Loaded is false, for the log: what is wrong with the manifest.
    QString LoadProblem;
    DictionaryRef Hooks;

    // ---- hook runs ----
    tbHookOutcome Run(const QString &hook, bool useCache, const QString &params, const tbHookRun &bind = {});
    QString RunHook(const QString &hook, bool useCache, const QString &params);
    // Keyed on the bound settings; for a run, on that run's own settings.
    QString GetHookCache(const QString &hook, bool useCache, const QString &params);
    QString GetHookCache(const QString &hook, bool useCache, const QString &params, const DictionaryRef &settings);
    // Asks the run under way to stop: the script, a request and a dialog it
    // waits for. Thread-safe.
    void Cancel();
    // The same, only when the run under way is the one with this identifier
    // (tbHookRun::RunId): a cancel meant for one run never stops another.
    void Cancel(quint64 runId);
    bool Running() const { return m_running.load(std::memory_order_acquire); }
    void ScriptComplete(qint64 code);
    QString Param(const QString &name) const;
    QString Param2(const QString &name, const QString &defaultValue) const;
    QString Setting(const QString &name) const;
    QString Setting2(const QString &name, const QString &defaultValue) const;

    tbBundleScript *ActiveScript() const { return m_activeScript.load(std::memory_order_acquire); }
    std::atomic<qint64> ExitCode{1};
    std::atomic<bool> MsgBoxShown{false};
    DictionaryRef Params;
    tbBundleRecordsRef Records;
    QString LastResult;

    // ---- entries, activities, time ----
    qint64 RecordCount() const;
    bool FirstRecord();
    bool NextRecord();
    QString FieldValue(const QString &name) const;
    QString GetActivity(qint64 activityId, const QString &fieldName);
    QString GetActivityEx(qint64 activityId, const QString &fieldName, bool useMapping);
    QString TranslateJob(qint64 activityId);
    QString TimeAdd(const QString &time, const QString &interval);
    bool TimeAddOverflowed() const { return m_TimeAddOverflowed; }

    // ---- dictionaries and Base64 ----
    qint64 DictionaryCreate(qint64 handle);
    qint64 DictionaryCreate(qint64 handle, const DictionaryRef &dictionary);
    DictionaryRef DictionaryLookup(qint64 handle) const;
    void DictionaryClose(qint64 handle);
    qint64 DictionaryCount(qint64 handle);
    QString DictionaryGetString(qint64 handle, const QString &key);
    void DictionarySetString(qint64 handle, const QString &key, const QString &value);
    qint64 DictionaryGetDictionary(qint64 handle, const QString &key);
    qint64 DictionaryGetDictionaryAt(qint64 handle, qint64 position);
    void DictionarySetDictionary(qint64 handle, const QString &key, qint64 valueHandle);
    void DictionaryRemoveAt(qint64 handle, qint64 position);
    static QByteArray Base64(const QByteArray &data);
    static QByteArray Base64_2(const QByteArray &data, qint64 lineWidth);
    static QByteArray Base64Decode(const QByteArray &text);

    // ---- iterators ----
    qint64 IterCreate(qint64 handle);
    qint64 IterCreateOverJson(qint64 handle, qint64 jsonHandle);
    std::shared_ptr<tbBundleIter> IterLookup(qint64 handle) const;
    void IterClose(qint64 handle);
    qint64 IterNext(qint64 handle);
    QString IterGetKey(qint64 handle);
    qint64 IterGetDictionary(qint64 handle);

    // ---- JSON values ----
    qint64 JsonCreate(qint64 handle);
    qint64 JsonCreate(qint64 handle, const std::shared_ptr<JSONItem> &item);
    std::shared_ptr<JSONItem> JsonLookup(qint64 handle) const;
    void JsonClose(qint64 handle);
    qint64 JsonParse(qint64 handle, const QString &text);
    QString JsonToString(qint64 handle);
    qint64 JsonType(qint64 handle);
    qint64 JsonTypeAt(qint64 handle, qint64 position);
    bool JsonIsArray(qint64 handle);
    qint64 JsonCount(qint64 handle);
    QString JsonGetString(qint64 handle, const QString &name);
    qint64 JsonGetNumber(qint64 handle, const QString &name);
    void JsonSetString(qint64 handle, const QString &name, const QString &value);
    void JsonSetNumber(qint64 handle, const QString &name, qint64 value);
    qint64 JsonGetElement(qint64 handle, const QString &name);
    qint64 JsonGetElementAt(qint64 handle, qint64 position);
    qint64 JsonToDictionary(qint64 handle);
    qint64 JsonGetDictionary(qint64 handle);
    qint64 DictionaryToJson(qint64 dictionaryHandle);

    // ---- HTTPS ----
    qint64 HttpCreateFromSetting(qint64 handle, const QString &settingName);
    std::shared_ptr<tbHttps> HttpLookup(qint64 handle) const;
    void HttpClose(qint64 handle);
    void HttpSetRequestHeader(qint64 handle, const QString &name, const QString &value);
    QString HttpDoGetRequest(qint64 handle, const QString &path, qint64 timeout);
    QString HttpDoPostRequest(qint64 handle, const QString &path, qint64 timeout, const QString &contentType,
                              const QString &body);

    // ---- output, devices and the user ----
    void MsgBox(const QString &text);
    qint64 MsgBox2(const QString &text);
    void PrintLn(const QString &text);
    qint64 Open(const QString &settingName, const QString &kind);
    qint64 NextHandle() const;
    qint64 WriteLn(qint64 handle, const QString &text);
    QString Input(qint64 handle, const QString &prompt);
    // "EOF" to scripts (the C library owns that name as a macro).
    bool EndOfFile(qint64 handle);
    qint64 Close(qint64 handle);

    // ---- log and status lines ----
    void Log(const QString &text);
    void Status(const QString &text);
    void Status2(const QString &label, const Variant &value = Variant());
    static QString EOL() { return QStringLiteral("\n"); }
    // Safe to read from another thread while a run appends.
    QStringList StatusLines() const;
    qsizetype StatusLineCount() const;
    // The kept lines from the one numbered first on (lines are numbered from
    // 0 over the bundle's life, so a reader that comes back later goes on
    // where it stopped), and in next the number of the line to come.
    QStringList StatusLinesFrom(qint64 first, qint64 *next) const;

    // The handle tables; one run at a time uses them.
    std::vector<std::shared_ptr<tbBundleDevice>> Devices;
    std::vector<DictionaryRef> Dictionaries;
    std::vector<std::shared_ptr<tbHttps>> HttpSockets;
    std::vector<std::shared_ptr<tbBundleIter>> Iters;
    std::vector<std::shared_ptr<JSONItem>> JSONItems;

private:
    // Bytes a stored entry costs beyond its texts.
    static constexpr qint64 kHostEntryBytes = 64;
    void ChargeHost(qint64 bytes);
    template <class T> qint64 Store(std::vector<T> &table, qint64 handle, T object, const char *kind);
    template <class T> static T Find(const std::vector<T> &table, qint64 handle);
    template <class T> static void Clear(std::vector<T> &table, qint64 handle);
    std::shared_ptr<tbBundleDevice> DeviceAt(qint64 handle) const;
    QString CacheKey(const QString &hook, const QString &params, const DictionaryRef &settings) const;
    DictionaryRef RunSettings() const;
    QString Request(qint64 handle, const QString &path, qint64 timeout, bool post, const QString &contentType,
                    const QString &body);
    void RegisterMethods();
    void RegisterJsonMethods();
    void EndRun();
    void HonourCancel();
    // The user chose "Stop Bundle" in one of the run's dialogs.
    void StopByUser();
    // Shows a failure of the run to the user in the bundle's own box.
    void Alert(const QString &message);
    // Runs a wait for the user, not charged to the run's time limit.
    template <class F> auto WaitForUser(F &&wait);
    // The text a script line is logged as: cut at kMaxLogLine, and nothing
    // once the run has logged kMaxRunLog (then one line says so).
    bool AdmitLogLine(QString &line);
    void AppendStatusLine(const QString &line);
    bool NestingAllowed(const DictionaryRef &target, const DictionaryRef &value);
    bool CancelLocked(quint64 runId);

    QString m_name;
    mutable QMutex m_settingsLock;
    DictionaryRef m_settings;
    DictionaryRef m_defaults;
    DictionaryRef m_runSettings;
    std::unique_ptr<tbBundleScript> m_script;
    // The same engine, for other threads (Cancel, the outcome of a run).
    std::atomic<tbBundleScript *> m_activeScript{nullptr};
    mutable QMutex m_cacheLock;
    DictionaryRef m_hookCache;
    mutable QMutex m_statusLock;
    QStringList m_statusLines;
    qint64 m_statusDropped = 0;  // lines gone from the front
    qsizetype m_statusCharacters = 0;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancel{false};
    // Orders Cancel against the start and end of a run. m_cancel is the
    // cancel of the run under way (m_runId) only: set for it, cleared as it
    // ends, and watched by its script, requests and dialogs.
    mutable QMutex m_cancelLock;
    quint64 m_runId = 0;
    bool m_TimeAddOverflowed = false;
    bool m_httpWarned = false;
    bool m_requestFailed = false;
    // The script itself reported kError (ScriptComplete 1) in this run.
    bool m_reportedError = false;
    // The script called ScriptComplete in this run.
    bool m_completed = false;
    QString m_requestFailure;
    // What the run under way has logged (characters), and whether the cut
    // was reported.
    qint64 m_runLogged = 0;
    bool m_runLogCut = false;
    // How deep below a root each nested dictionary may sit, as far as the
    // nestings made through DictionarySetDictionary tell (never less than it
    // is): a chain built top-down is then refused like one built bottom-up.
    struct NestingDepth {
        std::weak_ptr<Dictionary> dictionary;
        int depth = 0;
    };
    std::unordered_map<const Dictionary *, NestingDepth> m_nesting;
};

using tbBundleRef = std::shared_ptr<tbBundle>;
