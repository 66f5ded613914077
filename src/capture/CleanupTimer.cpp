#include "capture/CleanupTimer.h"

#include "capture/CaptureHost.h"
#include "capture/EngineCaptureHost.h"
#include "capture/ScreenshotStore.h"
#include "platform/Clock.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A folder descriptor that closes itself.
class Folder {
public:
    enum class Link { NotFollowed, Followed };

    Folder(int parent, const QString &name, Link link = Link::NotFollowed)
        : m_fd(::openat(parent, QFile::encodeName(name).constData(),
            O_RDONLY | O_DIRECTORY | O_CLOEXEC | (link == Link::NotFollowed ? O_NOFOLLOW : 0)))
    {
    }
    ~Folder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    // Every entry but "." and "..", hidden ones included: the emptiness test
    // must count what the walk sees.
    QStringList Entries() const
    {
        QStringList names;
        const int copy = ::dup(m_fd);
        if (copy < 0)
            return names;
        DIR *dir = ::fdopendir(copy);
        if (!dir) {
            ::close(copy);
            return names;
        }
        ::rewinddir(dir);
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.append(QFile::decodeName(entry->d_name));
        }
        ::closedir(dir);
        return names;
    }

private:
    int m_fd;
};

// A real folder, not a link to one.
bool IsFolder(int parent, const QString &name)
{
    struct stat st;
    return ::fstatat(parent, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
           && S_ISDIR(st.st_mode);
}

bool IsRegularFile(int parent, const QString &name)
{
    struct stat st;
    return ::fstatat(parent, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
           && S_ISREG(st.st_mode);
}

bool IsNumber(const QString &name)
{
    if (name.isEmpty() || name.size() > 9)
        return false;
    for (const QChar c : name) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The date of a day folder from the three folder names, or an invalid date.
QDate FolderDate(const QString &year, const QString &month, const QString &day)
{
    if (!IsNumber(year) || !IsNumber(month) || !IsNumber(day))
        return QDate();
    return QDate(year.toInt(), month.toInt(), day.toInt());
}

}  // namespace

CleanupTimer::CleanupTimer() : CleanupTimer(std::make_unique<EngineCaptureHost>()) {}

CleanupTimer::CleanupTimer(std::unique_ptr<CaptureHost> host) : m_host(std::move(host)) {}

CleanupTimer::~CleanupTimer() = default;

qint64 CleanupTimer::EffectiveDays(qint64 days)
{
    return days <= 0 ? kMinDays : days;
}

void CleanupTimer::Action()
{
    try {
        Run();
    } catch (...) {
        try {
            m_host->UnhandledException(std::current_exception());
        } catch (...) {
            // The last resort has failed too; the timer must keep running.
        }
    }
}

void CleanupTimer::Run()
{
    m_host->Log(QStringLiteral("CleanupTimer Action"));

    const qint64 setting = m_host->GetCleanupDays();
    const qint64 days = EffectiveDays(setting);
    if (days != setting)
        m_host->Log(QStringLiteral("Cleanup: a retention of ") + QString::number(setting)
                    + QStringLiteral(" days is taken as ") + QString::number(days));
    const QDateTime cutoff = Clock::Instance().NowDateTime().addDays(-days);
    if (!cutoff.isValid()) {
        m_host->Log(QStringLiteral("Cleanup: no cut-off date for a retention of ") + QString::number(days)
                    + QStringLiteral(" days, nothing deleted"));
        return;
    }
    const qint64 cutoffSeconds = cutoff.toSecsSinceEpoch();

    const QString root = ScreenshotStore::Root(m_host->DataFolder());
    const bool browserOpen = m_host->WindowIsOpen(QStringLiteral("tbBrowser"));
    bool deleted = false;

    // A store moved to a larger disk and linked back is still the store: the
    // captures are written through that link, so they are cleaned through it.
    // No link below it is followed.
    Folder rootFolder(AT_FDCWD, root, Folder::Link::Followed);
    if (!rootFolder.IsOpen())
        return;

    auto removeFolder = [&](int parent, const QString &name, const QString &path) {
        if (::unlinkat(parent, QFile::encodeName(name).constData(), AT_REMOVEDIR) != 0)
            m_host->Log(QStringLiteral("Cleanup: couldn't delete ") + path + QStringLiteral(": ")
                        + ErrnoText(errno));
    };
    auto removeWhenEmpty = [&](int parent, const QString &name, const QString &path) {
        Folder folder(parent, name);
        if (folder.IsOpen() && folder.Entries().isEmpty())
            removeFolder(parent, name, path);
    };
    auto openOrLog = [&](Folder &folder, const QString &path) {
        if (!folder.IsOpen())
            m_host->Log(QStringLiteral("Cleanup: couldn't read ") + path + QStringLiteral(": ") + ErrnoText(errno));
        return folder.IsOpen();
    };

    for (const QString &year : rootFolder.Entries()) {
        if (!IsNumber(year) || !IsFolder(rootFolder.Fd(), year))
            continue;
        const QString yearPath = root + QLatin1Char('/') + year;
        {
            Folder yearFolder(rootFolder.Fd(), year);
            if (!openOrLog(yearFolder, yearPath))
                continue;
            for (const QString &month : yearFolder.Entries()) {
                if (!IsNumber(month) || !IsFolder(yearFolder.Fd(), month))
                    continue;
                const QString monthPath = yearPath + QLatin1Char('/') + month;
                {
                    Folder monthFolder(yearFolder.Fd(), month);
                    if (!openOrLog(monthFolder, monthPath))
                        continue;
                    for (const QString &day : monthFolder.Entries()) {
                        if (!IsFolder(monthFolder.Fd(), day))
                            continue;
                        const QString dayPath = monthPath + QLatin1Char('/') + day;
                        const QDate date = FolderDate(year, month, day);
                        const bool old = date.isValid()
                                         && QDateTime(date, QTime(0, 0)).toSecsSinceEpoch() < cutoffSeconds;
                        if (!old) {
                            m_host->Log(QStringLiteral("Do not delete folder ") + dayPath);
                            continue;
                        }
                        m_host->Log(QStringLiteral("Cleanup: ** delete folder ") + dayPath);
                        deleted = true;
                        {
                            Folder dayFolder(monthFolder.Fd(), day);
                            if (!openOrLog(dayFolder, dayPath))
                                continue;
                            for (const QString &file : dayFolder.Entries()) {
                                if (!IsRegularFile(dayFolder.Fd(), file))
                                    continue;
                                if (::unlinkat(dayFolder.Fd(), QFile::encodeName(file).constData(), 0) != 0)
                                    m_host->Log(QStringLiteral("Cleanup: couldn't delete ") + dayPath
                                                + QLatin1Char('/') + file + QStringLiteral(": ") + ErrnoText(errno));
                            }
                        }
                        removeFolder(monthFolder.Fd(), day, dayPath);
                    }
                }
                removeWhenEmpty(yearFolder.Fd(), month, monthPath);
            }
        }
        removeWhenEmpty(rootFolder.Fd(), year, yearPath);
    }

    if (browserOpen && deleted)
        m_host->RefreshBrowserDateLists();
}
