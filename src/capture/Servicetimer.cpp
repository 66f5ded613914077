#include "capture/Servicetimer.h"

#include "capture/CaptureHost.h"
#include "capture/DayFolderIndex.h"
#include "capture/EngineCaptureHost.h"
#include "capture/ScreenshotStore.h"
#include "core/app/BuildSettings.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/DisplayCapture.h"
#include "platform/JpegEncoder.h"
#include "platform/RuntimeException.h"
#include "platform/ScopeGuard.h"
#include "platform/ScreenSaver.h"

#include <QFile>
#include <QImage>
#include <QSize>

#include <algorithm>
#include <atomic>
#include <vector>

#include <sys/stat.h>

namespace {

// One line per process is enough to say why nothing is captured.
std::atomic<bool> g_waylandLogged{false};

}  // namespace

Servicetimer::Servicetimer()
    : Servicetimer(std::make_unique<EngineCaptureHost>(), std::make_unique<DisplayCapture>(),
                   std::make_unique<ScreenSaver>())
{
}

Servicetimer::Servicetimer(std::unique_ptr<CaptureHost> host, std::unique_ptr<DisplayCapture> displays,
                           std::unique_ptr<ScreenSaver> screenSaver)
    : m_host(std::move(host)),
      m_displays(std::move(displays)),
      m_screenSaver(std::move(screenSaver)),
      m_encoder(std::make_unique<JpegEncoder>()),
      m_dayIndex(std::make_unique<DayFolderIndex>())
{
}

Servicetimer::~Servicetimer() = default;

qint64 Servicetimer::ClampedInterval(qint64 seconds)
{
    return std::clamp(seconds, kMinInterval, kMaxInterval);
}

void Servicetimer::SetPeriod(qint64 milliseconds)
{
    EngineTimer::SetPeriod(std::clamp(milliseconds, kMinInterval * 1000, kMaxInterval * 1000));
}

void Servicetimer::Action()
{
    // The alert below does not block, but anything that turns the event loop
    // inside a tick must not start a second one.
    if (m_inTick)
        return;
    FlagGuard inTick(m_inTick);
    try {
        try {
            Capture();
            m_alertShownThisStreak = false;
        } catch (const NilObjectException &error) {
            HandleNilObject(error.Message());
        }
    } catch (...) {
        try {
            m_host->UnhandledException(std::current_exception());
        } catch (...) {
            // The last resort has failed too; the timer must keep running.
        }
    }
}

void Servicetimer::HandleNilObject(const QString &errorMessage)
{
    ++errorCount;
    // No call stack travels with a C++ exception, so the stack part stays empty.
    const QString stack;
    const QString message = QStringLiteral("ERROR at line -1, error message = '") + errorMessage
                            + QStringLiteral("'\n\nStack:\n") + stack;
    m_host->Log(message);
    m_host->AddEvent(QStringLiteral("ServiceTimer:Error"), QStringLiteral("App"), message,
                     QStringLiteral("ServiceTimer"));
    // From the second error on the user is told, once per run of failing
    // ticks: an alert every minute would only pile up.
    if (errorCount > 1 && !m_alertShownThisStreak) {
        m_alertShownThisStreak = true;
        m_host->ShowLogAndAlert(
            QStringLiteral("tbDuzuzaririr encountered an unexpected error. Please send the contents of the log "
                           "window to ")
            + BuildSettings::SupportEmail());
    }
}

void Servicetimer::Capture()
{
    // The X server answers the list of displays while the tick logs, names
    // its folder and asks about the screen saver, instead of the tick waiting
    // for the answer after them.
    if (!m_screenSaverWasOn)
        m_displays->AskForDisplays();
    m_host->Log(QStringLiteral("ServiceTimer Action"));

    const qint64 interval = ClampedInterval(m_host->GetInterval());
    if (Period() != interval * 1000) {
        m_host->Log(QStringLiteral("(Quick timer run, reset interval)"));
        SetPeriod(interval * 1000);
    }

    if (DisplayCapture::IsWaylandSession()) {
        if (!g_waylandLogged.exchange(true))
            m_host->Log(QStringLiteral("Screen capture needs an X11 session; this is a Wayland session, so no "
                                       "screenshots are taken"));
        return;
    }

    // One reading of the clock names every folder and file of this tick.
    const Date moment = Clock::Instance().Now();
    const QString dataFolder = m_host->DataFolder();
    const QString dayFolder = ScreenshotStore::DayFolder(ScreenshotStore::Root(dataFolder), moment);
    QString error;
    // The folders down to the day are made once a day; while the day folder
    // stays, one look at it stands in for the checks of every level.
    struct stat st;
    if (dayFolder != m_madeDayFolder || ::stat(QFile::encodeName(dayFolder).constData(), &st) != 0
        || !S_ISDIR(st.st_mode)) {
        m_madeDayFolder.clear();
        if (!ScreenshotStore::MakeDayFolder(dataFolder, moment, &error)) {
            m_host->Log(QStringLiteral("ERROR: Couldn't create folder ") + error);
            return;
        }
        m_madeDayFolder = dayFolder;
    }

    m_screenSaverWasOn = m_screenSaver->IsActive();
    if (m_screenSaverWasOn) {
        // The ticks while it runs ask nothing, so the list asked for above
        // would be taken when it ends.
        m_displays->DropAskedDisplays();
        return;
    }

    const std::vector<DisplayCapture::Monitor> displays = m_displays->ActiveDisplays();
    if (displays.empty()) {
        m_host->Log(QStringLiteral("No displays found, is computer asleep?"));
        const QString why = m_displays->LastError();
        if (!why.isEmpty() && why != m_lastDisplayError)
            m_host->Log(QStringLiteral("Display capture: ") + why);
        m_lastDisplayError = why;
        return;
    }
    m_lastDisplayError.clear();
    const QString skipped = m_displays->SkippedScreens();
    if (!skipped.isEmpty() && skipped != m_lastSkippedScreens)
        m_host->Log(QStringLiteral("Display capture: ") + skipped);
    m_lastSkippedScreens = skipped;

    std::vector<QRect> bounds;
    bounds.reserve(displays.size());
    for (const auto &display : displays)
        bounds.push_back(display.Bounds);
    const QPoint offset = ScreenshotStore::Offsets(bounds);

    const std::optional<QString> timeText = m_dayIndex->ChooseTimeText(dayFolder, moment, interval);
    if (!timeText) {
        m_host->Log(QStringLiteral("Capture skipped: screenshots of ") + ScreenshotStore::TimeText(moment, false)
                    + QStringLiteral(" already exist in ") + dayFolder);
        return;
    }

    const int quality = int(std::clamp<qint64>(m_host->GetQuality(), 0, 100));
    QStringList written;
    int n = 1;
    for (const auto &display : displays) {
        const QString name = ScreenshotStore::FileName(*timeText, n, qint64(display.Bounds.left()) + offset.x(),
                                                       qint64(display.Bounds.top()) + offset.y());
        const QString path = dayFolder + QLatin1Char('/') + name;
        ++n;  // a display that fails still uses up its number
        // The display comes a band of rows at a time straight into the
        // encoder: no picture of the whole display is made or kept.
        bool encoderFailed = false;
        const bool taken = m_displays->GrabBands(display, [&](const QImage &rows, int top, const QSize &size) {
            if (top == 0 && !m_encoder->Begin(size.width(), size.height(), rows.format(), quality)) {
                encoderFailed = true;
                return false;
            }
            encoderFailed = !m_encoder->AddRows(rows);
            return !encoderFailed;
        });
        if (!taken && !encoderFailed) {
            m_encoder->Abort();
            m_host->Log(QStringLiteral("ERROR: Couldn't capture display ") + QString::number(n - 1)
                        + QStringLiteral(" for ") + path + QStringLiteral(": ") + m_displays->LastError());
            continue;
        }
        if (encoderFailed || !m_encoder->Finish()) {
            error = m_encoder->LastError();
        } else if (ScreenshotStore::WriteNewFile(path, m_encoder->Data(), m_encoder->Size(), &error, m_syncWrites)) {
            written.append(name);
            continue;
        }
        m_host->Log(QStringLiteral("ERROR: Couldn't save image ") + path);
        m_host->Log(QStringLiteral("Save error: ") + error);
    }

    // The pictures are written: their pages are not kept until the next tick.
    m_displays->EmptyBuffers();
    // Only the day of the month is compared, as the count always has been.
    if (m_host->GetLastScreenshotAt().Day() != moment.Day())
        m_host->SetScreenshotCount(0);
    const qint64 count = m_host->ScreenshotCount() + 1;
    m_host->SetScreenshotCount(count);

    const qint64 displayCount = qint64(displays.size());
    if (count == 2 || lastDisplayCount != displayCount) {
        lastDisplayCount = displayCount;
        m_host->AddEvent(QStringLiteral("Displays"), QStringLiteral("App"), QString::number(displayCount),
                         QStringLiteral("ServiceTimer"));
    }

    m_host->SetLastScreenshotAt(Clock::Instance().Now());
    // An open browser shows the new captures without being opened again.
    if (m_host->WindowIsOpen(QStringLiteral("tbBrowser")))
        m_host->ShowNewCaptures(dayFolder, written);
}
