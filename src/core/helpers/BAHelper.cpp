/*
 * Small text and logging helpers that work independently of each other. DebugLog writes to the
 * system log every time, and with show set it also runs the callback left by SetShowLogWindow,
 * then opens a message box. AddSpaces and KeyWords split joined names into words by different
 * rules.
 */
#include "core/helpers/BAHelper.h"

#include "core/helpers/NamedStrings.h"
#include "platform/MainThread.h"
#include "platform/MessageBox.h"
#include "platform/SystemLog.h"

#include <QMutex>
#include <QMutexLocker>

namespace BAHelper {

namespace {
QMutex g_seamLock;
std::function<void(Cause)> g_showLogWindow;
}  // namespace

QString GetStr(const NamedStrings &store, const QString &key)
{
    QString value;
    store.Get(key, value);
    return value;
}

void SetShowLogWindow(std::function<void(Cause)> showAndScrollToBottom)
{
    QMutexLocker lock(&g_seamLock);
    g_showLogWindow = std::move(showAndScrollToBottom);
}

void DebugLog(const QString &text, bool show, Cause cause)
{
    SystemLog::Write(text);
    if (!show)
        return;
    // Copied under the lock and called after its release: QMutex is not recursive, so a callback
    // that came back to DebugLog or SetShowLogWindow would otherwise deadlock.
    std::function<void(Cause)> showLogWindow;
    {
        QMutexLocker lock(&g_seamLock);
        showLogWindow = g_showLogWindow;
    }
    if (showLogWindow)
        MainThread::Run([&] { showLogWindow(cause); });
    MessageBox(text);
}

QString AddSpaces(const QString &text)
{
    QString result;
    result.reserve(text.size() * 2);
    for (const QChar c : text) {
        // Only A to Z count, and each gets a space, even the first: "MyURL" becomes " My U R L".
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            result += QLatin1Char(' ');
        result += c;
    }
    return result;
}

QString KeyWords(const QString &key)
{
    QString result;
    result.reserve(key.size() * 2);
    const auto upper = [](QChar c) { return c.isUpper(); };
    // Traced: "myHTTPKey2use_it" becomes "My HTTP Key2 use it".
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (c == QLatin1Char('_') || c == QLatin1Char('-') || c.isSpace()) {
            // A run of separators leaves one space, and leading ones leave none.
            if (!result.isEmpty() && !result.endsWith(QLatin1Char(' ')))
                result += QLatin1Char(' ');
            continue;
        }
        if (i > 0 && !result.isEmpty() && !result.endsWith(QLatin1Char(' '))) {
            const QChar before = key.at(i - 1);
            const bool next = i + 1 < key.size() && key.at(i + 1).isLower();
            // "aB" starts a word; so does the last capital of "ABc" (the
            // abbreviation ends before it), and a letter after digits.
            if ((upper(c) && (before.isLower() || before.isDigit() || (upper(before) && next)))
                || (c.isLetter() && before.isDigit()))
                result += QLatin1Char(' ');
        }
        result += c;
    }
    // A key of separators alone leaves nothing to capitalise.
    if (!result.isEmpty())
        result[0] = result.at(0).toUpper();
    return result.trimmed();
}

}  // namespace BAHelper
