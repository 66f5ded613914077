#include "core/BAHelper.h"

#include "core/NamedStrings.h"
#include "platform/MainThread.h"
#include "platform/MessageBox.h"
#include "platform/SystemLog.h"

#include <QMutex>
#include <QMutexLocker>

namespace BAHelper {

namespace {
QMutex g_seamLock;
std::function<void()> g_showLogWindow;
}  // namespace

QString GetStr(const NamedStrings &store, const QString &key)
{
    QString value;
    store.Get(key, value);
    return value;
}

void SetShowLogWindow(std::function<void()> showAndScrollToBottom)
{
    QMutexLocker lock(&g_seamLock);
    g_showLogWindow = std::move(showAndScrollToBottom);
}

void DebugLog(const QString &text, bool show)
{
    SystemLog::Write(text);
    if (!show)
        return;
    std::function<void()> showLogWindow;
    {
        QMutexLocker lock(&g_seamLock);
        showLogWindow = g_showLogWindow;
    }
    if (showLogWindow)
        MainThread::Run(showLogWindow);
    MessageBox(text);
}

QString AddSpaces(const QString &text)
{
    QString result;
    result.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            result += QLatin1Char(' ');
        result += c;
    }
    return result;
}

}  // namespace BAHelper
