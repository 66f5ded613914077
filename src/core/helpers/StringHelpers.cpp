/*
 * Normalises line ends and counts lines on top of the platform text functions.
 */
#include "core/helpers/StringHelpers.h"

#include "platform/Text.h"

namespace StringHelpers {

QString PlatformLineEnd()
{
    return EndOfLine();
}

QString ReplaceLineEndings(const QString &text, const QString &lineEnd)
{
    // The leading :: picks the platform function of the same name, not this one.
    return ::ReplaceLineEndings(text, lineEnd);
}

QString ReplaceLineEndings(const QString &text)
{
    return StringHelpers::ReplaceLineEndings(text, PlatformLineEnd());
}

qint64 LineCount(const QString &text)
{
    // Line ends are unified first, so "a CR LF b" holds one and counts as two lines.
    return ReplaceLineEndings(text).count(PlatformLineEnd()) + 1;
}

QString Str(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString Str(const QString &text)
{
    return text;
}

}  // namespace StringHelpers
