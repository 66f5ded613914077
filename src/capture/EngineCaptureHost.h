#pragma once

#include "capture/CaptureHost.h"

#include <QPointer>

#include <functional>

class Engine;
class QMessageBox;

// The timers' view of the running system: App().Engine for the settings, the
// log and the capture bookkeeping, its analytics sender, the log window, and
// the application's unhandled-exception path.
class EngineCaptureHost : public CaptureHost {
public:
    EngineCaptureHost();
    ~EngineCaptureHost() override;

    void Log(const QString &message) override;
    qint64 GetInterval() override;
    qint64 GetQuality() override;
    qint64 GetCleanupDays() override;
    Date GetLastScreenshotAt() override;
    void SetLastScreenshotAt(const Date &time) override;
    qint64 ScreenshotCount() override;
    void SetScreenshotCount(qint64 count) override;
    QString DataFolder() override;
    void AddEvent(const QString &action, const QString &category, const QString &value,
                  const QString &label) override;
    bool WindowIsOpen(const QString &name) override;
    void RefreshBrowserDateLists() override;
    void ShowNewCaptures(const QString &dayFolder, const QStringList &fileNames) override;
    void ShowLogAndAlert(const QString &text) override;
    void UnhandledException(std::exception_ptr error) override;

    // How the screenshot browser rebuilds its date lists; the browser's side
    // installs it at start-up (the cleanup knows nothing of the viewer).
    static void SetBrowserRefresh(std::function<void()> refresh);
    // How the screenshot browser takes in the files of one capture.
    using NewCapturesHandler = std::function<void(const QString &dayFolder, const QStringList &fileNames)>;
    static void SetBrowserNewCaptures(NewCapturesHandler handler);

private:
    // The engine; raises NilObjectException while there is none.
    ::Engine &Engine();

    QPointer<QMessageBox> m_alert;
};
