#pragma once

#include <QString>
#include <QtGlobal>

// Values the build fixes: the version shown in the banner and the About window,
// and the vendor's addresses.
namespace BuildSettings {

inline QString ShortVersion() { return QStringLiteral("1.0.0"); }
inline qint64 NonReleaseVersion() { return 1; }
inline QString SupportWebAddress() { return QStringLiteral("https://tarrowby.example.org/support"); }
inline QString SupportEmail() { return QStringLiteral("support@tarrowby.example.org"); }
inline QString ProductWebSite() { return QStringLiteral("https://tarrowby.example.org/"); }
inline QString UpdateFeedAddress() { return QStringLiteral("https://updates.tarrowby.example.org/releases/duzuzaririr.xml"); }

inline QString LongVersion() { return QStringLiteral("Tarrowby Zizazoduvud ") + ShortVersion(); }
inline QString PackageInfo() { return QStringLiteral("tbDuzuzaririr ") + ShortVersion(); }
// Where bug reports are posted; TB_BUGREPORT_URL replaces it for one run.
inline QString BugReportEndpoint()
{
    const QString override = qEnvironmentVariable("TB_BUGREPORT_URL");
    return override.isEmpty() ? QStringLiteral("https://bugs.tarrowby.example.org/bugreporter.php") : override;
}

}  // namespace BuildSettings
