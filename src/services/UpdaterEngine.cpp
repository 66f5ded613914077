/*
 * Runs the update check as a chain of steps on the event loop. Init or CheckForUpdates starts
 * SearchUpdate, which looks up the feed's host; HostLookedUp picks the proxy and starts the
 * transfer, and CURLSearchUpdateFinished hands the body to GotXML, which walks the feed down to an
 * item and opens the update window. The steps share m_checkRunning, which admits one check at a
 * time, and m_userAsked, which records whether somebody waits for an answer; both must be reset
 * when a check ends. Preferences are kept in an INI file that is opened anew for every read and
 * write.
 */
#include "services/UpdaterEngine.h"

#include "core/app/BuildSettings.h"
#include "core/services/CoreServices.h"
#include "core/engine/Engine.h"
#include "core/app/tbDuzuzaririr.h"
#include "platform/CheckedSaveFile.h"
#include "platform/HTTPRequestWorker.h"
#include "platform/MessageBox.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "services/AppcastNode.h"
#include "services/UpdateWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>

namespace {

// Empty means not set: RunningVersion then falls back to the build's version, and Init to the file
// name of the running program.
QString s_runningVersion;
QString s_executableName;

// Without an engine the line is dropped, so this can be called before the engine exists or after
// it is gone.
void LogLine(const QString &message)
{
    if (App().Engine)
        App().Engine->Log(QStringLiteral("APP"), message, false);
}

// The digit runs of a version text, each without its leading zeros ("0"
// for a run of zeros), so that runs of any length compare exactly.
QStringList DigitRuns(const QString &version)
{
    // Traced for "v1.02.0b3": "v" closes nothing, "1" is kept, "02" becomes "2", "0" stays "0" and
    // "3" follows the letter, which gives 1, 2, 0, 3.
    QStringList runs;
    QString run;
    bool inRun = false;
    auto close = [&] {
        if (!inRun)
            return;
        qsizetype first = 0;
        // Stops one short of the end so that a run of zeros keeps its last digit: "000" becomes
        // "0", not an empty text.
        while (first < run.size() - 1 && run.at(first) == QLatin1Char('0'))
            ++first;
        runs.append(run.mid(first));
        run.clear();
        inRun = false;
    };
    for (const QChar c : version) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            run.append(c);
            inRun = true;
        } else {
            close();
        }
    }
    // A version normally ends in a digit, so the last run is still open here and would be lost
    // without this call.
    close();
    return runs;
}

// Compares two runs without leading zeros as numbers.
int CompareRuns(const QString &a, const QString &b)
{
    // With no leading zeros the longer run is the larger number, so "9" sorts before "10". Runs of
    // equal length compare digit by digit, which is also their order as numbers. Nothing is
    // converted, so no run can overflow.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

}  // namespace

UpdaterEngine::UpdaterEngine() = default;

// A lookup still pending would otherwise go on for an object that is gone. The id is -1 except
// between the start of a lookup and its result.
UpdaterEngine::~UpdaterEngine()
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
}

// The cast gives null when no updater is registered and also when the registered one is of another
// class, so callers have to test the result.
UpdaterEngine *UpdaterEngine::Current()
{
    return dynamic_cast<UpdaterEngine *>(CoreServices::Instance().Updater.get());
}

// ---- stored values ----

QString UpdaterEngine::PrefsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/tbDuzuzaririr/Updater.conf");
}

QString UpdaterEngine::LoadPrefValue(const QString &key)
{
    const QSettings settings(PrefsFile(), QSettings::IniFormat);
    // A missing key gives an invalid variant, which the type test below turns into "" as well. An
    // unquoted comma in an INI file makes QSettings read the value as a list, which is how a
    // non-text can get here.
    const QVariant value = settings.value(key);
    // Only a text counts; a list or anything else another writer left reads "".
    if (value.typeId() != QMetaType::QString)
        return QString();
    return value.toString();
}

// Syncs before returning, so the value reaches the file at once and the next LoadPrefValue, which
// opens its own QSettings, sees it.
void UpdaterEngine::SavePrefValue(const QString &key, const QString &value)
{
    QSettings settings(PrefsFile(), QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
}

QString UpdaterEngine::LastUpdateVersion()
{
    return LoadPrefValue(QStringLiteral("LastUpdateVersion"));
}

void UpdaterEngine::SetLastUpdateVersion(const QString &version)
{
    SavePrefValue(QStringLiteral("LastUpdateVersion"), version);
}

bool UpdaterEngine::SecondLaunchFlag()
{
    return TextEquals(LoadPrefValue(QStringLiteral("SecondLaunchFlag")), QStringLiteral("true"));
}

void UpdaterEngine::SetSecondLaunchFlag(bool on)
{
    SavePrefValue(QStringLiteral("SecondLaunchFlag"), on ? QStringLiteral("true") : QStringLiteral("false"));
}

QString UpdaterEngine::SkippedVersion()
{
    return LoadPrefValue(QStringLiteral("SkippedVersion"));
}

void UpdaterEngine::SetSkippedVersion(const QString &version)
{
    SavePrefValue(QStringLiteral("SkippedVersion"), version);
}

// ---- UpdaterService ----

void UpdaterEngine::SetAutomaticallyCheckForUpdates(bool on)
{
    SavePrefValue(QStringLiteral("automaticallyChecksForUpdates"),
                  on ? QStringLiteral("true") : QStringLiteral("false"));
}

// On unless "false" is stored: a missing or unknown value counts as on, the opposite of
// SecondLaunchFlag, where only "true" counts.
bool UpdaterEngine::AutomaticallyCheckForUpdates()
{
    return !TextEquals(LoadPrefValue(QStringLiteral("automaticallyChecksForUpdates")), QStringLiteral("false"));
}

// Sets the address and the name that the rest of the class uses, so it has to come before any
// check.
void UpdaterEngine::Init(const QString &feedURL, const QString &appName)
{
    const QString replaced = qEnvironmentVariable(kFeedVariable);
    m_url = replaced.isEmpty() ? feedURL : replaced;
    m_domainName = FindDomainName(m_url);
    m_appname = appName;
    if (m_appname.isEmpty()) {
        m_appname = s_executableName.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                               : s_executableName;
        // Each suffix is tried once, in this order and in any letter case: "tool.exe.debug" loses
        // ".exe" first and ".debug" after it, leaving "tool".
        for (const QString &suffix : {QStringLiteral(".exe"), QStringLiteral(".app"), QStringLiteral(".debug")}) {
            const qsizetype at = m_appname.indexOf(suffix, 0, Qt::CaseInsensitive);
            if (at >= 0)
                m_appname.remove(at, suffix.size());
        }
    }
    // The flag is read before it is set below. With the order reversed the very first launch would
    // already start an automatic check.
    if (SecondLaunchFlag() && AutomaticallyCheckForUpdates())
        SearchUpdate(false);
    SetSecondLaunchFlag(true);
}

void UpdaterEngine::CheckForUpdates()
{
    // An offer already on screen is brought to the front; a new check could only lead to the same
    // window.
    if (UpdateWindow *window = UpdateWindow::Existing()) {
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    if (m_checkRunning) {
        // The check under way now reports its outcome to the user.
        m_userAsked = true;
        return;
    }
    SearchUpdate(true);
}

// ---- the check ----

QString UpdaterEngine::FindDomainName(const QString &url)
{
    const qsizetype slashes = url.indexOf(QStringLiteral("//"));
    if (slashes < 0)
        return QString();
    const qsizetype start = slashes + 2;
    const qsizetype end = url.indexOf(QLatin1Char('/'), start);
    return end < 0 ? url.mid(start) : url.mid(start, end - start);
}

void UpdaterEngine::SearchUpdate(bool userAsked)
{
    if (m_checkRunning) {
        // One check at a time: a second would set up the feed's transfer
        // while it runs on its thread. The one under way answers for both.
        m_userAsked = m_userAsked || userAsked;
        return;
    }
    // Set before the lookup starts, so a second request made while the lookup is pending takes the
    // branch above.
    m_checkRunning = true;
    m_userAsked = userAsked;
    // Only the bare host is looked up (no port, no user part), and without
    // blocking: a machine that is offline may take long to say so.
    const QString host = QUrl(m_url).host();
    if (host.isEmpty()) {
        QHostInfo failed;
        failed.setError(QHostInfo::HostNotFound);
        failed.setErrorString(QStringLiteral("No host in the update feed address"));
        // Queued rather than called directly, so a failure arrives through the event loop as a
        // real lookup's result does, after the caller (Init, for one) has returned. With this
        // object as context the call is dropped if the object is destroyed first.
        QMetaObject::invokeMethod(this, [this, failed] { HostLookedUp(failed); }, Qt::QueuedConnection);
        return;
    }
    m_lookupId = QHostInfo::lookupHost(host, this, &UpdaterEngine::HostLookedUp);
}

void UpdaterEngine::HostLookedUp(const QHostInfo &info)
{
    // The lookup is over, so the destructor has nothing left to abort.
    m_lookupId = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        // The check ends as a transfer that could not resolve its host would
        // (result 6): the reason goes to "Updater.log".
        WriteUpdaterLog("* Could not resolve host: " + QUrl(m_url).host().toUtf8() + " ("
                        + info.errorString().toUtf8() + ")\n");
        EndCheck(true);
        return;
    }
    // Starts from a fresh socket because SetSocketProxy writes only what it finds: a proxy from an
    // earlier check would otherwise stay in use after the system stopped naming one.
    m_updatesocket = UpdateHTTPSocket();
    SetSocketProxy(m_updatesocket, m_url);
    CURLSearchUpdate();
}

void UpdaterEngine::SetSocketProxy(UpdateHTTPSocket &socket, const QString &url)
{
    // The system's proxy for this address: the proxy variables of the
    // environment, or the desktop's settings where Qt reads them. Only an
    // HTTP proxy is used, and never its user name or password.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(url)));
    // The first HTTP entry decides, even if it lacks a host name or a port; the missing part keeps
    // the value the socket already has.
    for (const QNetworkProxy &proxy : proxies) {
        if (proxy.type() != QNetworkProxy::HttpProxy)
            continue;
        if (!proxy.hostName().isEmpty())
            socket.HTTPProxyAddress = proxy.hostName();
        if (proxy.port() > 0)
            socket.HTTPProxyPort = proxy.port();
        break;
    }
}

// Both proxy branches set the client explicitly, since m_feed keeps the same client from one check
// to the next and the proxy can differ between them.
void UpdaterEngine::CURLConfigure(HTTPClient &client, const UpdateHTTPSocket &socket)
{
    client.SetAllowedProtocols(QStringLiteral("https"));
    client.SetMaxRedirects(kMaxRedirects);
    client.SetConnectTimeout(kConnectTimeoutSeconds);
    client.SetLowSpeedLimit(kLowSpeedBytes, kLowSpeedSeconds);
    client.SetTraceEnabled(true);
    const QString proxy = socket.ProxyText();
    if (proxy.isEmpty())
        client.SetNoProxy();
    else
        client.SetProxy(proxy);
}

void UpdaterEngine::CURLSearchUpdate()
{
    // The worker is made and connected once and then reused. Connecting again for each check would
    // run the finish handler several times for one transfer.
    if (!m_feed) {
        m_feed = std::make_unique<HTTPRequestWorker>();
        connect(m_feed.get(), &HTTPRequestWorker::Finished, this, &UpdaterEngine::CURLSearchUpdateFinished);
    }
    HTTPClient &client = m_feed->Client();
    CURLConfigure(client, m_updatesocket);
    // Limits of the feed alone, on top of the shared options: 60 seconds, and a body of 4 * 1024 *
    // 1024 = 4194304 bytes.
    client.SetTotalTimeout(true);
    client.SetMaxBodySize(kMaxFeedBytes);
    m_feed->StartGet(m_url, kFeedTimeoutSeconds);
}

void UpdaterEngine::CURLSearchUpdateFinished()
{
    HTTPClient &client = m_feed->Client();
    // Both tests are needed: a server that answers 404 completes its transfer without an error
    // code. Such an answer is logged and ends the check as failed.
    if (client.ErrorCode() == 0 && client.Status() == 200) {
        const QByteArray body = client.TakeBody();
        // The transfer is over, so a new check may start from here on. m_userAsked stays set until
        // GotXML has used it to decide whether "no update" is worth a message.
        m_checkRunning = false;
        GotXML(body);
        m_userAsked = false;
        return;
    }
    WriteUpdaterLog(client.Trace());
    EndCheck(true);
}

// The flag is copied and both fields are cleared before the message box, which comes last: a check
// started while the box is open then keeps the state it sets.
void UpdaterEngine::EndCheck(bool failed)
{
    const bool tell = m_userAsked;
    m_checkRunning = false;
    m_userAsked = false;
    if (tell)
        MessageBox(failed ? kCheckFailed() : kNoUpdate());
}

QString UpdaterEngine::UpdaterLogPath()
{
    const QString folder = App().Engine ? App().Engine->DataFolder() : Engine::DefaultDataFolder();
    return folder + QStringLiteral("/Updater.log");
}

void UpdaterEngine::WriteUpdaterLog(const QByteArray &trace)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // next call. Latin-1 then maps each byte to one character, so the trace is still written.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(trace);
    if (utf8.hasError())
        text = QString::fromLatin1(trace);
    // Pairs first, then lone returns: "a\r\nb\rc" becomes three lines. The other order would turn
    // each pair into two line ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QString path = UpdaterLogPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written whole or not at all; a failure to write it is not reported.
    (void)CheckedSaveFile::WriteWhole(path, text.toUtf8());
}

// ---- reading the feed ----

bool UpdaterEngine::GotXML(const QByteArray &xml)
{
    // Ends the check in every case. True means the window is open and answers the user by itself;
    // an exception on the walk is logged and counts as a failed check; a walk that offers nothing
    // counts as "no update".
    AppcastNode document;
    QString error;
    if (!AppcastNode::Parse(xml, document, error)) {
        m_userAsked = false;
        MessageBox(kFailedToFindUpdate());
        return false;
    }
    try {
        if (WalkXML(document)) {
            m_userAsked = false;
            return true;
        }
    } catch (const RuntimeException &e) {
        LogLine(QStringLiteral("Update exception: ") + e.Message());
        EndCheck(true);
        return false;
    } catch (const std::exception &e) {
        LogLine(QStringLiteral("Update exception: ") + QString::fromUtf8(e.what()));
        EndCheck(true);
        return false;
    }
    EndCheck(false);
    return false;
}

// The three walkers descend from rss to channel to item in document order and stop at the first
// item that walkItem offers. With 1.3 running and items 1.4 and 1.6 in that order, 1.4 is offered,
// so the feed's order matters.
bool UpdaterEngine::WalkXML(const AppcastNode &document)
{
    for (const AppcastNode &child : document.Children) {
        if (TextEquals(child.LocalName, QStringLiteral("rss")) && WalkRSS(child))
            return true;
    }
    return false;
}

bool UpdaterEngine::WalkRSS(const AppcastNode &rss)
{
    for (const AppcastNode &child : rss.Children) {
        if (TextEquals(child.LocalName, QStringLiteral("channel")) && WalkChannel(child))
            return true;
    }
    return false;
}

bool UpdaterEngine::WalkChannel(const AppcastNode &channel)
{
    for (const AppcastNode &child : channel.Children) {
        if (TextEquals(child.LocalName, QStringLiteral("item")) && walkItem(child))
            return true;
    }
    return false;
}

// False means "not this item", and the walk goes on with the next one. That covers an item without
// an enclosure, one that is not newer, and one the user skipped.
bool UpdaterEngine::walkItem(const AppcastNode &item)
{
    const AppcastNode *enclosure = item.FindChild(QStringLiteral("enclosure"));
    const QString notes = FindDescriptionURL(item);
    if (!enclosure) {
        LogLine(QStringLiteral("Update exception: the item has no enclosure"));
        return false;
    }
    const QString url = enclosure->GetAttribute(QStringLiteral("urlWin64"));
    QString version = enclosure->GetAttribute(QStringLiteral("sparkle:version"));
    const QString length = enclosure->GetAttribute(QStringLiteral("lengthWin64"));
    const QString checkSum = enclosure->GetAttribute(QStringLiteral("MD5Win64"));

    const QString mine = RunningVersion();
    if (TextEquals(mine, version))
        return false;
    if (!VersionIsNewer(mine, version))
        return false;
    const QString shortVersion = enclosure->GetAttribute(QStringLiteral("sparkle:shortVersionString"));
    // Replaced only after the comparison with the running version, which uses sparkle:version. The
    // skip test, the stored version and the window use the short text when there is one.
    if (!shortVersion.isEmpty())
        version = shortVersion;
    // A version the user skipped, and anything up to it, is not offered again.
    const QString skipped = SkippedVersion();
    // With "2.4" skipped, "2.3" and "2.4" are passed over and "2.5" is offered.
    if (!skipped.isEmpty() && (TextEquals(skipped, version) || !VersionIsNewer(skipped, version)))
        return false;

    SetLastUpdateVersion(version);
    // A length beyond any file (or no number at all) reads 0, so the
    // download fails its length check rather than the conversion.
    const qint64 bytes = TryToInt64(Val(length)).value_or(0);
    UpdateWindow::Instance().Init(version, notes, url, bytes, checkSum, m_appname);
    return true;
}

// Pads the shorter list with zeros and lets the first differing number decide: "1.9" against
// "1.10" compares 9 with 10, so the second is newer. The counts are taken before the padding
// because the tie rule at the end needs them. Two texts without digits are not newer than each
// other.
bool UpdaterEngine::VersionIsNewer(const QString &mine, const QString &theirs)
{
    QStringList a = DigitRuns(mine);
    QStringList b = DigitRuns(theirs);
    const qsizetype mineCount = a.size();
    const qsizetype theirCount = b.size();
    while (a.size() < b.size())
        a.append(QStringLiteral("0"));
    while (b.size() < a.size())
        b.append(QStringLiteral("0"));
    for (qsizetype i = 0; i < a.size(); ++i) {
        const int order = CompareRuns(a.at(i), b.at(i));
        if (order != 0)
            return order < 0;
    }
    // Equal numbers: the longer list is the newer ("1.3" < "1.3.0").
    return mineCount < theirCount;
}

QString UpdaterEngine::GetTextChild(const AppcastNode &node)
{
    return node.HasText ? node.FirstText : QString();
}

// Returns the first link that has no language or has the user's. Failing that, the first link of
// another language is used: with "de" and "fr" in the item and "en" wanted, the "de" link is
// returned. Without any link the result is empty.
QString UpdaterEngine::FindDescriptionURL(const AppcastNode &item)
{
    QString remembered;
    // A flag of its own, because the first link's text may be empty and must still keep its place.
    bool haveRemembered = false;
    const QString language = kLanguage();
    for (const AppcastNode &child : item.Children) {
        if (!TextEquals(child.LocalName, QStringLiteral("releaseNotesLink")))
            continue;
        const QString lang = child.GetAttribute(QStringLiteral("xml:lang"));
        if (lang.isEmpty() || TextEquals(lang, language))
            return GetTextChild(child);
        if (!haveRemembered) {
            remembered = GetTextChild(child);
            haveRemembered = true;
        }
    }
    return remembered;
}

// ---- texts ----

QString UpdaterEngine::Localized(const char *owner, const char *name, const QString &english)
{
    // Qt returns the key itself when it finds no translation. For "kNoUpdate" without one, the
    // result equals the name and the English text is used.
    const QString found = QCoreApplication::translate(owner, name);
    return found == QLatin1String(name) ? english : found;
}

QString UpdaterEngine::kFailedToFindUpdate()
{
    return Localized("UpdaterEngine", "kFailedToFindUpdate",
                     QStringLiteral("An error occurred in retrieving update information. Please try again later."));
}

QString UpdaterEngine::kLanguage()
{
    // Without a translation the language is "?", which stands for no language, so
    // FindDescriptionURL falls back on untagged links or the first one.
    return Localized("UpdaterEngine", "kLanguage", QStringLiteral("?"));
}

QString UpdaterEngine::kNoUpdate()
{
    return Localized("UpdaterEngine", "kNoUpdate", QStringLiteral("You have the latest version."));
}

QString UpdaterEngine::kCheckFailed()
{
    return Localized("UpdaterEngine", "kCheckFailed",
                     QStringLiteral("The update check failed. Please try again later."));
}

// ---- seams ----

void UpdaterEngine::SetRunningVersion(const QString &version)
{
    s_runningVersion = version;
}

QString UpdaterEngine::RunningVersion()
{
    return s_runningVersion.isEmpty() ? BuildSettings::ShortVersion() : s_runningVersion;
}

// Has an effect only when called before Init, and only if Init is given an empty name.
void UpdaterEngine::SetExecutableName(const QString &name)
{
    s_executableName = name;
}
