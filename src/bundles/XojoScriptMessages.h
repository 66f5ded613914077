#pragma once

#include <QMap>
#include <QString>

// The English sentences of the script compiler's error codes, with their
// placeholders ("%Name", "%%") filled from the details the compiler reports.
namespace XojoScriptMessages {

// The sentence for the code; "Error " and the code for a code without one.
QString ErrorCodeToString(qint64 code, const QMap<QString, QString> &details);

// Fills every "%Key" (the longest run of ASCII letters and digits) from the
// details, or with nothing when they lack it; "%%" gives "%".
QString Substitute(const QString &text, const QMap<QString, QString> &details);

}  // namespace XojoScriptMessages
