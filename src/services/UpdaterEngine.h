#pragma once

#include "core/services/UpdaterService.h"
#include "services/UpdateHTTPSocket.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class AppcastNode;
class HTTPClient;
class HTTPRequestWorker;
class QHostInfo;

// The software-update module: at start-up (from the second launch on, when
// automatic checks are on) and whenever the user asks, it fetches the update
// feed over HTTPS, reads it, and offers the first newer version in the
// update window, which downloads and verifies the installer.
//
// Linux has no updater framework of the platform, so the built-in check is
// the updater. Everything here runs on the main thread: the name lookup and
// the transfer run elsewhere and report back through the event loop, so no
// message box ever runs inside a transfer.
class UpdaterEngine : public QObject, public UpdaterService {
    Q_OBJECT

public:
    // Replaces the feed address given to Init for one run (a test or a trial
    // build pointed at a server of its own).
    static constexpr const char *kFeedVariable = "TB_UPDATE_FEED_URL";
    // Feed limits: a feed is small, and a stalled server must not keep a
    // check open for ever.
    static constexpr qint64 kMaxFeedBytes = 4 * 1024 * 1024;
    static constexpr int kFeedTimeoutSeconds = 60;
    // Both transfers end when fewer than kLowSpeedBytes arrive per second for
    // kLowSpeedSeconds in a row.
    static constexpr int kLowSpeedBytes = 64;
    static constexpr int kLowSpeedSeconds = 60;
    static constexpr int kConnectTimeoutSeconds = 10;
    static constexpr int kMaxRedirects = 3;

    UpdaterEngine();
    ~UpdaterEngine() override;

    // The engine registered as the application's updater, or null.
    static UpdaterEngine *Current();

    // ---- UpdaterService ----
    void SetAutomaticallyCheckForUpdates(bool on) override;
    bool AutomaticallyCheckForUpdates() override;
    void Init(const QString &feedURL, const QString &appName) override;
    void CheckForUpdates() override;

    // ---- stored values (per-application defaults) ----
    static QString LoadPrefValue(const QString &key);
    static void SavePrefValue(const QString &key, const QString &value);
    static QString LastUpdateVersion();
    static void SetLastUpdateVersion(const QString &version);
    static bool SecondLaunchFlag();
    static void SetSecondLaunchFlag(bool on);
    // The version the user chose to skip; nothing up to it is offered again.
    static QString SkippedVersion();
    static void SetSkippedVersion(const QString &version);
    // The file that holds them.
    static QString PrefsFile();

    // ---- the check ----
    // Starts one check; a user check reports its outcome, the automatic one
    // stays silent unless a newer version is found.
    void SearchUpdate(bool userAsked);
    bool CheckRunning() const { return m_checkRunning; }
    static QString FindDomainName(const QString &url);
    // The system's proxy for the address, without credentials.
    static void SetSocketProxy(UpdateHTTPSocket &socket, const QString &url);
    // The options every update transfer shares: HTTPS only (redirects
    // included), at most three redirects, a 10 s connect time-out, a
    // low-speed limit, the diagnostic trace, the proxy of `socket`.
    static void CURLConfigure(HTTPClient &client, const UpdateHTTPSocket &socket);
    // Writes a failed transfer's trace to "Updater.log" in the data folder.
    static void WriteUpdaterLog(const QByteArray &trace);
    static QString UpdaterLogPath();

    // ---- reading the feed ----
    // True when a newer version was offered (the update window opened).
    bool GotXML(const QByteArray &xml);
    static bool VersionIsNewer(const QString &mine, const QString &theirs);
    static QString GetTextChild(const AppcastNode &node);
    static QString FindDescriptionURL(const AppcastNode &item);

    QString URL() const { return m_url; }
    QString DomainName() const { return m_domainName; }
    QString AppName() const { return m_appname; }

    // ---- texts ----
    static QString kFailedToFindUpdate();
    static QString kLanguage();
    static QString kNoUpdate();
    static QString kCheckFailed();
    // A localizable text of `owner`, looked up under "owner.name", with the
    // English text as fallback.
    static QString Localized(const char *owner, const char *name, const QString &english);

    // ---- seams ----
    // The running version (default: the build's short version).
    static void SetRunningVersion(const QString &version);
    static QString RunningVersion();
    // The executable's file name used when Init is given no name.
    static void SetExecutableName(const QString &name);

private:
    void HostLookedUp(const QHostInfo &info);
    void CURLSearchUpdate();
    void CURLSearchUpdateFinished();
    void EndCheck(bool failed);
    bool WalkXML(const AppcastNode &document);
    bool WalkRSS(const AppcastNode &rss);
    bool WalkChannel(const AppcastNode &channel);
    bool walkItem(const AppcastNode &item);

    QString m_url;
    QString m_domainName;
    QString m_appname;
    UpdateHTTPSocket m_updatesocket;
    std::unique_ptr<HTTPRequestWorker> m_feed;
    bool m_checkRunning = false;
    bool m_userAsked = false;
    int m_lookupId = -1;
};
