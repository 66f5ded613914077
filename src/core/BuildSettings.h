#pragma once

#include <QString>

// Values the build fixes: the version shown in the banner and the About window,
// and the vendor's addresses.
namespace BuildSettings {

inline QString ShortVersion() { return QStringLiteral("1.0.0"); }
inline qint64 NonReleaseVersion() { return 1; }
inline QString SupportWebAddress() { return QStringLiteral("https://tarrowby.example.org/support"); }
inline QString SupportEmail() { return QStringLiteral("support@tarrowby.example.org"); }
inline QString ProductWebSite() { return QStringLiteral("https://tarrowby.example.org/"); }
inline QString UpdateFeedAddress() { return QStringLiteral("https://updates.tarrowby.example.org/releases/duzuzaririr.xml"); }

}  // namespace BuildSettings
