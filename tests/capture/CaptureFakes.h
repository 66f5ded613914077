#pragma once

#include "capture/CaptureHost.h"
#include "platform/Date.h"
#include "platform/DisplayCapture.h"
#include "platform/RuntimeException.h"
#include "platform/ScreenSaver.h"

#include <QImage>
#include <QStringList>

#include <functional>
#include <optional>
#include <ostream>
#include <vector>

// Readable failure messages.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

// The engine's side of the timers, recorded.
struct RecordingHost : CaptureHost {
    struct State {
        QStringList log;
        qint64 interval = 60;
        qint64 quality = 70;
        qint64 cleanupDays = 45;
        Date lastScreenshotAt{2024, 3, 5, 8, 0, 0};
        qint64 lastScreenshotSets = 0;
        qint64 screenshotCount = 0;
        QString dataFolder;
        QStringList events;  // "action|category|value|label"
        bool browserOpen = false;
        int browserRefreshes = 0;
        // What each capture told the browser: "dayFolder|name+name".
        QStringList browserCaptures;
        QStringList alerts;
        QStringList unhandled;
    };
    explicit RecordingHost(State &state) : s(state) {}
    State &s;

    void Log(const QString &message) override { s.log.append(message); }
    qint64 GetInterval() override { return s.interval; }
    qint64 GetQuality() override { return s.quality; }
    qint64 GetCleanupDays() override { return s.cleanupDays; }
    Date GetLastScreenshotAt() override { return s.lastScreenshotAt; }
    void SetLastScreenshotAt(const Date &time) override
    {
        s.lastScreenshotAt = time;
        ++s.lastScreenshotSets;
    }
    qint64 ScreenshotCount() override { return s.screenshotCount; }
    void SetScreenshotCount(qint64 count) override { s.screenshotCount = count; }
    QString DataFolder() override { return s.dataFolder; }
    void AddEvent(const QString &action, const QString &category, const QString &value,
                  const QString &label) override
    {
        s.events.append(action + QLatin1Char('|') + category + QLatin1Char('|') + value + QLatin1Char('|') + label);
    }
    bool WindowIsOpen(const QString &name) override { return name == QLatin1String("tbBrowser") && s.browserOpen; }
    void RefreshBrowserDateLists() override { ++s.browserRefreshes; }
    void ShowNewCaptures(const QString &dayFolder, const QStringList &fileNames) override
    {
        ++s.browserRefreshes;
        s.browserCaptures.append(dayFolder + QLatin1Char('|') + fileNames.join(QLatin1Char('+')));
    }
    void ShowLogAndAlert(const QString &text) override { s.alerts.append(text); }
    void UnhandledException(std::exception_ptr error) override
    {
        try {
            std::rethrow_exception(error);
        } catch (const RuntimeException &e) {
            s.unhandled.append(e.ClassName() + QStringLiteral(": ") + e.Message());
        } catch (const std::exception &e) {
            s.unhandled.append(QString::fromUtf8(e.what()));
        } catch (...) {
            s.unhandled.append(QStringLiteral("?"));
        }
    }
};

// Displays that exist only in the test: each has bounds and the picture a
// grab returns (a null picture makes the grab fail); `onGrab` lets a test act
// in the middle of a tick.
struct FakeDisplays : DisplayCapture {
    struct Fake {
        QRect bounds;
        QImage picture;
    };
    std::vector<Fake> *displays;
    std::function<void(int index)> onGrab;
    // Lists asked for ahead, kept as the real source keeps them: the number
    // the test gave the moment of the ask (askMoment), taken by the next list
    // and dropped by anything else. Each list records the moment its asked
    // list was asked at, or -1 when it asked anew.
    int askMoment = 0;
    std::optional<int> asked;
    std::vector<int> listsAskedAt;

    explicit FakeDisplays(std::vector<Fake> &list) : displays(&list) {}

    void AskForDisplays() override { asked = askMoment; }
    void DropAskedDisplays() override { asked.reset(); }

    std::vector<Monitor> ActiveDisplays() override
    {
        listsAskedAt.push_back(asked.value_or(-1));
        asked.reset();
        std::vector<Monitor> result;
        for (size_t i = 0; i < displays->size(); ++i)
            result.push_back({(*displays)[i].bounds, QString::number(i)});
        return result;
    }
    QImage Grab(const Monitor &display) override
    {
        asked.reset();
        const int index = display.Name.toInt();
        if (onGrab)
            onGrab(index);
        const QImage &picture = (*displays)[size_t(index)].picture;
        if (picture.isNull())
            SetLastError(QStringLiteral("the display went away"));
        return picture;
    }
    bool GrabBands(const Monitor &display, const BandSink &sink) override
    {
        return HandOverInBands(Grab(display), display.Bounds.size(), sink);
    }
};

struct FakeScreenSaver : ScreenSaver {
    bool *active;
    std::function<void()> onAsk;
    explicit FakeScreenSaver(bool &flag) : active(&flag) {}
    bool IsActive() override
    {
        if (onAsk)
            onAsk();
        return *active;
    }
};

// A picture of one colour of the given size.
inline QImage Filled(int width, int height, QRgb colour = qRgb(40, 120, 200))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}
