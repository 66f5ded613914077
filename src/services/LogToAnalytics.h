#pragma once

#include "core/services/AnalyticsService.h"
#include "core/app/BuildSettings.h"
#include "platform/Dictionary.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <thread>

class AnalyticsHost;
class Engine;

// The usage-analytics sender: the hit builders queue hits (Measurement
// Protocol v1 fields, in the order the service's reports expect) on the
// caller's thread, and a thread of the sender's own posts them as HTTPS form
// posts to "https://" + collection host + "/collect", one post per hit.
//
// Posting rules: nothing is posted before the user's settings are loaded; at
// posting time, hits that meet analytics turned off are dropped ("App
// analytics disabled" once per run) and hits that meet SystemOffline are
// dropped silently; without a collection host nothing is posted at all. A
// reply is logged as "GA: " + the hit's parameters + "; result: " + the
// reply's printable text; failed posts are logged once per outage.
//
// Threads: the builders may be called on any thread; the queue has one lock,
// held only to append, to swap the queue for a batch and to stop. After Quit
// nothing is posted, a post under way is cancelled, and the host is not
// touched again (the engine may be going away).
class LogToAnalytics : public AnalyticsService {
public:
    // The idle sender waits this long after the first hit of a turn, so the
    // hits queued together go out together.
    static constexpr int kTurnMilliseconds = 500;
    // A hit that has not been posted by then is given up.
    static constexpr int kPostTimeoutSeconds = 10;
    // Hits waiting beyond this (a sender that has ended, a host that never
    // loads its settings) are dropped, the newest first.
    static constexpr int kQueueCap = 1000;
    // Characters of a reply that go into the log line.
    static constexpr int kReplyLogCap = 200;

    explicit LogToAnalytics(std::shared_ptr<AnalyticsHost> host,
        const QString &collectHost = BuildSettings::AnalyticsCollectHost());
    ~LogToAnalytics() override;
    LogToAnalytics(const LogToAnalytics &) = delete;
    LogToAnalytics &operator=(const LogToAnalytics &) = delete;

    // The sender the engine owns, seeing the engine through EngineAnalyticsHost.
    static std::shared_ptr<AnalyticsService> ForEngine(Engine &engine);

    void AddEvent(
        const QString &action, const QString &category, const QString &value, const QString &label) override;
    void AddPageView(const QString &page) override;
    void AddTiming(
        const QString &category, const QString &variable, qint64 seconds, const QString &label) override;
    void Run() override;
    void Quit() override;
    bool Wait(int milliseconds) override;

    // The client id: Base64 of the SHA-1 of the application name, login name,
    // host name, machine id and hardware UUID joined; computed once.
    QString UserID();
    // Hits waiting to be taken by the thread.
    int QueueCount() const;
    // How often the thread has woken up from waiting.
    qint64 WakeUps() const;
    // Tests shorten the turn and lower the cap.
    void SetTurnMilliseconds(int milliseconds);
    void SetQueueCap(int hits);

    // The request body: name=value pairs in the hit's key order joined by
    // "&"; A–Z a–z 0–9 - . _ ~ as they are, space as "+", every other byte
    // of the UTF-8 text as %XX in upper-case hexadecimal.
    static QByteArray FormEncode(const DictionaryRef &hit);
    // A reply as the log line shows it: line feeds, carriage returns and form
    // feeds become one blank each, every run of characters that cannot be
    // printed (binary data, invalid UTF-8) becomes one "?", and the text is
    // cut at kReplyLogCap characters.
    static QString CleanReply(const QByteArray &body);
    // "https://" + host + "/collect", or empty when host is empty or not a
    // plain host name or address with an optional port.
    static QString CollectURL(const QString &host);

private:
    struct State;

    // A new hit holding the eight common fields; null once Quit was called.
    DictionaryRef CreateRequestDict();
    void AddToQueue(const DictionaryRef &hit);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
    std::mutex m_threadLock;
};
