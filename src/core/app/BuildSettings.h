#pragma once

#include <QString>
#include <QtGlobal>
#include <QStringList>

// Values the build fixes: the version shown in the banner and the About window,
// the vendor's addresses, and where usage statistics go.
namespace BuildSettings {

inline QString ShortVersion() { return QStringLiteral("1.0.0"); }
inline qint64 NonReleaseVersion() { return 1; }
inline QString SupportWebAddress() { return QStringLiteral("https://tarrowby.example.org/support"); }
inline QString SupportEmail() { return QStringLiteral("support@tarrowby.example.org"); }
inline QString ProductWebSite() { return QStringLiteral("https://tarrowby.example.org/"); }
// The report designer's help page (Help ▸ Report Designer Help), on the same site.
inline QString ReportDesignerHelpAddress() { return ProductWebSite() + QStringLiteral("help/report-designer.html"); }
inline QString UpdateFeedAddress() { return QStringLiteral("https://updates.tarrowby.example.org/releases/duzuzaririr.xml"); }

inline QString LongVersion() { return QStringLiteral("Tarrowby Zizazoduvud ") + ShortVersion(); }
inline QString PackageInfo() { return QStringLiteral("tbDuzuzaririr ") + ShortVersion(); }
// Where bug reports are posted; TB_BUGREPORT_URL replaces it for one run.
inline QString BugReportEndpoint()
{
    const QString override = qEnvironmentVariable("TB_BUGREPORT_URL");
    return override.isEmpty() ? QStringLiteral("https://bugs.tarrowby.example.org/bugreporter.php") : override;
}
// The host (and port, "host:port") of the usage-statistics collection endpoint,
// "https://" + host + "/collect". There is no built-in host: the public
// endpoint of the hit format stopped accepting hits, so nothing is posted until
// one is set for a run through TB_ANALYTICS_HOST.
inline QString AnalyticsCollectHost() { return qEnvironmentVariable("TB_ANALYTICS_HOST").trimmed(); }
// The analytics property the hits are counted under.
inline QString AnalyticsPropertyID() { return QStringLiteral("UA-000000-0"); }
// Login names of the developers: their hits are marked "development".
inline QStringList AnalyticsDeveloperLogins() { return {QStringLiteral("tbdeveloper"), QStringLiteral("tbbuild")}; }

}  // namespace BuildSettings
