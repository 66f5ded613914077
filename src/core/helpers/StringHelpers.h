#pragma once

#include <QString>

// Line counting, line-end normalisation and the text of a Boolean, shared by
// the log window, the settings and the parameter rows.
namespace StringHelpers {

// The platform line end: a line feed.
QString PlatformLineEnd();

// Every line end (CR LF as one, a lone CR, a lone LF) replaced by lineEnd.
QString ReplaceLineEndings(const QString &text, const QString &lineEnd);
QString ReplaceLineEndings(const QString &text);

// Number of line ends plus one: a trailing line end counts an empty last
// line, and the empty text counts as one line.
qint64 LineCount(const QString &text);

// "true" or "false", lower case.
QString Str(bool value);
QString Str(const QString &text);

}  // namespace StringHelpers
