#pragma once

// What the update tests share: an engine of their own (log, data folder,
// quit confirmation), the loopback HTTPS server trusted for every client,
// the recording seam for modal boxes, fresh update preferences, a recorder in
// place of the desktop's services, and a way to let the event loop run until
// the asynchronous steps of a check are done.

#include "core/EngineTestHelper.h"
#include "platform/DesktopServices.h"
#include "platform/DialogRecorder.h"
#include "platform/HTTPClient.h"
#include "platform/HTTPClientTestServer.h"
#include "services/UpdateWindow.h"
#include "services/UpdaterEngine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(UpdaterEngine::PrefsFile());
        EngineTestHelper::Start();
        ASSERT_TRUE(m_server.Start()) << m_server.Error().toStdString();
        HTTPClient::SetDefaultCAFile(m_server.CAFile());
        UpdaterEngine::SetRunningVersion(QStringLiteral("1.3.3"));
        UpdaterEngine::SetExecutableName(QStringLiteral("tbDuzuzaririr"));
        DesktopServices::SetOpener([this](const QUrl &url) {
            m_opened.append(url.toString());
            return m_desktopTakes;
        });
    }

    void TearDown() override
    {
        if (UpdateWindow *window = UpdateWindow::Existing())
            window->close();
        // Let closed windows finish their transfers and go.
        EXPECT_TRUE(WaitUntil([] { return LiveWindows() == 0; }));
        HTTPClient::SetDefaultCAFile(QString());
        UpdaterEngine::SetRunningVersion(QString());
        UpdaterEngine::SetExecutableName(QString());
        DesktopServices::SetOpener({});
        EngineTestHelper::Stop();
    }

    // Runs the event loop until `done` holds; false when it did not within the
    // bound (which only keeps a broken build from hanging the suite).
    static bool WaitUntil(const std::function<bool()> &done, int boundMs = 60000)
    {
        QDeadlineTimer deadline(boundMs);
        while (!done()) {
            if (deadline.hasExpired()) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    }

    // Update windows still alive, open or closed.
    static int LiveWindows()
    {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += qobject_cast<UpdateWindow *>(widget) ? 1 : 0;
        return count;
    }

    // Runs one check of `engine` to its end.
    bool RunCheck(UpdaterEngine &engine, bool userAsked)
    {
        engine.SearchUpdate(userAsked);
        return WaitUntil([&] { return !engine.CheckRunning(); });
    }

    QStringList Shown() const
    {
        QStringList messages;
        for (const DialogRecord &record : m_dialogs.Records())
            messages.append(record.message);
        return messages;
    }

    QString URL(const QString &path) const { return m_server.BaseURL() + path; }

    static QString MD5(const QByteArray &data)
    {
        return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
    }

    // One feed item; empty attributes are left out.
    static QString Item(const QString &version, const QString &url = QString(), const QString &length = QString(),
                        const QString &md5 = QString(), const QString &notes = QString(),
                        const QString &shortVersion = QString())
    {
        QString enclosure = QStringLiteral("<enclosure url=\"ignored\" sparkle:version=\"%1\"").arg(version);
        if (!shortVersion.isEmpty())
            enclosure += QStringLiteral(" sparkle:shortVersionString=\"%1\"").arg(shortVersion);
        if (!url.isEmpty())
            enclosure += QStringLiteral(" urlWin64=\"%1\"").arg(url);
        if (!length.isEmpty())
            enclosure += QStringLiteral(" lengthWin64=\"%1\"").arg(length);
        if (!md5.isEmpty())
            enclosure += QStringLiteral(" MD5Win64=\"%1\"").arg(md5);
        enclosure += QStringLiteral("/>");
        QString links;
        if (!notes.isEmpty())
            links = QStringLiteral("<sparkle:releaseNotesLink>%1</sparkle:releaseNotesLink>").arg(notes);
        return QStringLiteral("<item><title>Version %1</title>%2%3</item>").arg(version, links, enclosure);
    }

    static QString Feed(const QString &items)
    {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<rss version=\"2.0\" xmlns:sparkle=\"https://updates.example.org/appcast\">"
                              "<channel><title>Updates</title>%1</channel></rss>")
            .arg(items);
    }

    HTTPClientTestServer m_server;
    DialogRecorder m_dialogs;
    // What was handed to the desktop, as URLs.
    QStringList m_opened;
    bool m_desktopTakes = true;
};
