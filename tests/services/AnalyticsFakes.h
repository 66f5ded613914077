#pragma once

// The sender's surroundings for a test: a host that records what the sender
// tells it and answers the settings questions as the test sets them, and a
// fixed system identity.

#include "platform/SystemIdentity.h"
#include "services/AnalyticsHost.h"

#include <QRegularExpression>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class RecordingAnalyticsHost : public AnalyticsHost {
public:
    std::atomic<bool> loaded { true };
    std::atomic<bool> enabled { true };
    std::atomic<bool> offline { false };
    // Every call the sender made into the host; how often it asked whether
    // analytics are on (once for each hit it posts or drops) and offline.
    std::atomic<int> calls { 0 };
    std::atomic<int> enabledAsked { 0 };
    std::atomic<int> offlineAsked { 0 };
    // Run on the sender's thread when it asks about analytics for the n-th
    // time (from 1), before it posts that hit.
    std::function<void(int)> onEnabledAsked;

    bool SettingsLoaded() override
    {
        ++calls;
        return loaded.load();
    }
    bool GetAppAnalyticsEnabled() override
    {
        ++calls;
        const int asked = ++enabledAsked;
        if (onEnabledAsked)
            onEnabledAsked(asked);
        return enabled.load();
    }
    bool SystemOffline() override
    {
        ++calls;
        ++offlineAsked;
        return offline.load();
    }
    void Log(const QString &message) override
    {
        ++calls;
        {
            std::lock_guard guard(m_lock);
            m_lines.append(message);
        }
        m_changed.notify_all();
    }
    QString getMyAppName() override
    {
        ++calls;
        return QStringLiteral("tbDuzuzaririr");
    }

    // Waits (bounded) until the sender has asked about analytics `count` times.
    static bool WaitFor(const std::atomic<int> &counter, int count)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (counter.load() < count) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    QStringList Lines() const
    {
        std::lock_guard guard(m_lock);
        return m_lines;
    }
    // Waits (bounded, for a broken sender) until `count` lines start with `prefix`.
    bool WaitForLines(const QString &prefix, int count, int timeoutMs = 30000)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return m_lines
                       .filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(prefix)))
                       .size()
                >= count;
        });
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    QStringList m_lines;
};

class FixedIdentity : public SystemIdentity {
public:
    QString user = QStringLiteral("alice");
    QString host = QStringLiteral("desk.example");
    QString machine = QStringLiteral("0123456789abcdef0123456789abcdef");
    QString uuid = QStringLiteral("4C4C4544-0042-3510-8051-B4C04F4A4B32");
    qint64 version = 120304;
    mutable std::atomic<int> userNameCalls { 0 };

    FixedIdentity() { SystemIdentity::SetInstance(this); }
    ~FixedIdentity() override { SystemIdentity::SetInstance(nullptr); }

    QString UserName() const override
    {
        ++userNameCalls;
        return user;
    }
    QString HostName() const override { return host; }
    QString MachineID() const override { return machine; }
    QString HardwareUUID() const override { return uuid; }
    qint64 OSVersionNumber() const override { return version; }
};
