/*
 * Turns application events into sets of form fields and posts them from one background thread. The
 * Add methods build a hit on the caller's thread and append it to a capped queue. The loop wakes,
 * lets a turn pass so that close hits gather, takes the whole queue and posts it hit by hit.
 * Queue, flags and locks live in a State shared by the object and its thread, so either may end
 * first. Run starts the thread, Quit tells it to stop without waiting, and Wait waits for its end.
 */
#include "services/LogToAnalytics.h"

#include "core/helpers/ParseParams.h"
#include "platform/CrashHandler.h"
#include "platform/HTTPClient.h"
#include "platform/SystemIdentity.h"
#include "platform/UnhandledException.h"
#include "services/AnalyticsHost.h"
#include "services/EngineAnalyticsHost.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QList>
#include <QLocale>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <condition_variable>

namespace {

const QString kFormContentType = QStringLiteral("application/x-www-form-urlencoded");

// What every hit of the run carries and what the client id is made of. None of
// it changes while the process runs, so it is read once.
struct Identity {
    QString appName;
    QString loginName;
    QString userID;
    QString locale;
    QString version;
    QString osMajor;
    QString executableName;
    bool developer = false;
};

} // namespace

// Held by shared_ptr from both the object and the thread's lambda, so a detached thread still
// finishing a post never touches freed memory.
struct LogToAnalytics::State {
    std::shared_ptr<AnalyticsHost> host;
    QString collectHost;
    // Empty when collectHost is empty or refused by CollectURL; PostData then drops each hit.
    QString collectURL;
    std::atomic<int> turnMilliseconds { kTurnMilliseconds };
    std::atomic<int> queueCap { kQueueCap };

    // The queue's lock: guards queue, fullLogged and the setting of done.
    std::mutex lock;
    std::condition_variable wake;
    QList<DictionaryRef> queue;
    bool fullLogged = false;
    // Set while both hostLock and lock are held, so code holding either one sees a steady value.
    // Atomic because the loop and CreateRequestDict also read it with neither held.
    std::atomic<bool> done { false };

    // Held around every call into the host and by Quit while it sets done, so
    // once Quit has returned no call into the host is under way or starts.
    std::mutex hostLock;

    // The post under way, for Quit to cancel.
    std::mutex clientLock;
    std::shared_ptr<HTTPClient> current;

    // Only the sender thread touches these.
    bool disabledLogged = false;
    bool hostRefusedLogged = false;
    bool outage = false;

    std::atomic<qint64> wakeUps { 0 };

    // Guards started and ended, apart from the queue's lock, so that waiting for the thread's end
    // does not hold up the queue.
    std::mutex endLock;
    std::condition_variable endedSignal;
    bool started = false;
    bool ended = false;

    std::once_flag identityOnce;
    Identity identity;

    // Runs `call` with the host unless the sender was told to quit; false then.
    template <typename Call> bool WithHost(Call &&call)
    {
        // The mutex is not recursive and stays held during the call, so a call that came back into
        // Quit on the same thread would deadlock.
        std::lock_guard guard(hostLock);
        if (done.load())
            return false;
        call(*host);
        return true;
    }

    void Loop();
    void PostData(const DictionaryRef &hit);
    void MarkEnded();
};

// ---------------------------------------------------------------- construction

LogToAnalytics::LogToAnalytics(std::shared_ptr<AnalyticsHost> host, const QString &collectHost)
    : m_state(std::make_shared<State>())
{
    m_state->host = std::move(host);
    m_state->collectHost = collectHost;
    m_state->collectURL = CollectURL(collectHost);
}

// Never blocks on a post: the thread is joined only if it has already reported its end, when just
// its last few steps can remain.
LogToAnalytics::~LogToAnalytics()
{
    Quit();
    std::lock_guard guard(m_threadLock);
    if (!m_thread.joinable())
        return;
    bool ended;
    {
        std::lock_guard end(m_state->endLock);
        ended = m_state->ended;
    }
    // A thread still finishing a post keeps the state it shares alive and
    // ends on its own; it is never waited for here.
    if (ended)
        m_thread.join();
    else
        m_thread.detach();
}

// The engine is held by reference, so it has to live until Quit has returned; after that no host
// call touches it.
std::shared_ptr<AnalyticsService> LogToAnalytics::ForEngine(Engine &engine)
{
    return std::make_shared<LogToAnalytics>(std::make_shared<EngineAnalyticsHost>(engine));
}

// ---------------------------------------------------------------- thread

void LogToAnalytics::Run()
{
    std::lock_guard guard(m_threadLock);
    {
        std::lock_guard end(m_state->endLock);
        // A second Run does nothing, even after the thread has ended: started is never cleared, so
        // a sender that has quit cannot be revived.
        if (m_state->started)
            return;
        m_state->started = true;
    }
    // The lambda captures this copy and not the object, which may be destroyed while the thread
    // still runs.
    std::shared_ptr<State> state = m_state;
    m_thread = std::thread([state] {
        const CrashHandler::ThreadStack crashStack;
        // An exception ends the sender, as it would any thread, and goes to the
        // application's unhandled-exception path; hits queued later stay
        // queued (up to the cap) unposted.
        UnhandledException::Guard([&] { state->Loop(); });
        state->MarkEnded();
    });
}

void LogToAnalytics::Quit()
{
    State &s = *m_state;
    {
        // Lock order is hostLock, then lock. Taking hostLock waits for a host call under way to
        // finish, which is what lets the host go away after Quit.
        std::lock_guard host(s.hostLock);
        std::lock_guard queue(s.lock);
        s.done = true;
        s.queue.clear();
    }
    s.wake.notify_all();
    // Comes after done is set. A post registered earlier is cancelled here; one not yet registered
    // finds done set under the same lock and never starts.
    std::lock_guard client(s.clientLock);
    if (s.current)
        s.current->Cancel();
}

// Does not ask the thread to stop, so Quit belongs before it. True means the thread has ended or
// was never started, false that the time ran out; a negative time counts as 0.
bool LogToAnalytics::Wait(int milliseconds)
{
    State &s = *m_state;
    {
        std::unique_lock end(s.endLock);
        if (!s.started)
            return true;
        if (!s.endedSignal.wait_for(
                end, std::chrono::milliseconds(qMax(0, milliseconds)), [&] { return s.ended; }))
            return false;
    }
    // Taken only after endLock is released, since Run takes m_threadLock first and endLock second.
    // The joinable test lets several callers wait, with just one of them joining.
    std::lock_guard guard(m_threadLock);
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

void LogToAnalytics::State::MarkEnded()
{
    {
        // Changed under the lock so that a Wait between testing ended and going to sleep cannot
        // miss the signal.
        std::lock_guard end(endLock);
        ended = true;
    }
    endedSignal.notify_all();
}

void LogToAnalytics::State::Loop()
{
    std::unique_lock queueLock(lock);
    for (;;) {
        // Idle: no timer, the thread sleeps until a hit or Quit arrives.
        wake.wait(queueLock, [&] { return done.load() || !queue.isEmpty(); });
        ++wakeUps;
        if (done.load())
            return;
        // The turn: hits queued close together go out as one batch. Quit
        // wakes the wait.
        const auto until
            = std::chrono::steady_clock::now() + std::chrono::milliseconds(turnMilliseconds.load());
        // New hits do not end this wait, because its predicate looks at done alone. With a turn of
        // 200 ms, hits queued at 0, 50 and 150 ms leave in one batch.
        wake.wait_until(queueLock, until, [&] { return done.load(); });
        ++wakeUps;
        if (done.load())
            return;

        // Released before the host is called: Quit takes hostLock first and lock second, so
        // holding lock while asking for hostLock could deadlock.
        queueLock.unlock();
        bool loaded = false;
        WithHost([&](AnalyticsHost &h) { loaded = h.SettingsLoaded(); });
        queueLock.lock();
        // Until the settings are read the analytics setting is not the
        // user's: the hits wait for the next turn.
        if (!loaded)
            continue;
        // Swapping empties the queue in one step, so callers can queue again while the batch is
        // posted. Clearing fullLogged lets the next overflow log its own line.
        QList<DictionaryRef> batch;
        batch.swap(queue);
        fullLogged = false;
        queueLock.unlock();

        for (const DictionaryRef &hit : batch) {
            if (done.load())
                break;
            if (hit)
                PostData(hit);
        }
        batch.clear();
        queueLock.lock();
    }
}

// ---------------------------------------------------------------- posting

void LogToAnalytics::State::PostData(const DictionaryRef &hit)
{
    // Posts one hit, or drops it for good when analytics is disabled, the system is offline or
    // there is no valid URL; nothing is put back in the queue.
    bool enabled = false;
    bool offline = false;
    if (!WithHost([&](AnalyticsHost &h) {
            enabled = h.GetAppAnalyticsEnabled();
            if (!enabled && !disabledLogged) {
                disabledLogged = true;
                h.Log(QStringLiteral("App analytics disabled"));
            }
            offline = enabled && h.SystemOffline();
        }))
        return;
    if (!enabled || offline)
        return;
    // An empty host means silently posting nothing; a malformed one is reported once per run.
    if (collectURL.isEmpty()) {
        if (!collectHost.isEmpty() && !hostRefusedLogged) {
            hostRefusedLogged = true;
            WithHost([&](AnalyticsHost &h) {
                h.Log(QStringLiteral("GA: the collection host \"") + collectHost
                    + QStringLiteral("\" is not a host name; hits are not posted"));
            });
        }
        return;
    }

    const QString logData = ParseParams::ToParamsString(hit);
    auto client = std::make_shared<HTTPClient>();
    client->SetRequestContent(FormEncode(hit), kFormContentType);
    {
        // Testing done and publishing the client under one lock leaves no gap in which Quit could
        // miss a post about to start.
        std::lock_guard guard(clientLock);
        if (done.load())
            return;
        current = client;
    }
    // Runs with no lock held, so callers can go on queueing and Quit can reach the client to
    // cancel it.
    const bool replied = client->Post(collectURL, kPostTimeoutSeconds);
    {
        std::lock_guard guard(clientLock);
        current.reset();
    }
    if (!replied) {
        // A cancelled post comes from Quit and is no outage. Three failures followed by a success
        // log one failure line and one result line.
        if (client->WasCancelled() || outage)
            return;
        // The hit is lost, as the service's hits always were; offline, every
        // post fails, so one line stands for the whole outage.
        outage = true;
        WithHost([&](AnalyticsHost &h) {
            h.Log(QStringLiteral("GA: ") + logData + QStringLiteral("; failed: ") + client->ErrorMessage()
                + QStringLiteral(" (further failures are not logged until a hit is posted again)"));
        });
        return;
    }
    outage = false;
    WithHost([&](AnalyticsHost &h) {
        h.Log(QStringLiteral("GA: ") + logData + QStringLiteral("; result: ") + CleanReply(client->Body()));
    });
}

// ---------------------------------------------------------------- hits

QString LogToAnalytics::UserID()
{
    State &s = *m_state;
    // Callers may be on any thread; a failure leaves the flag unset so the next
    // hit tries again.
    std::call_once(s.identityOnce, [&] {
        // Filled locally and stored only when complete, so an exception halfway leaves no partial
        // identity behind.
        Identity identity;
        s.WithHost([&](AnalyticsHost &h) { identity.appName = h.getMyAppName(); });
        const SystemIdentity &system = SystemIdentity::Instance();
        identity.loginName = system.UserName();
        // The parts and their order decide the client id: changing either gives every installation
        // a new one. The 20-byte SHA-1 digest becomes 28 Base64 characters.
        const QString joined = identity.appName + identity.loginName + system.HostName() + system.MachineID()
            + system.HardwareUUID();
        identity.userID = QString::fromLatin1(
            QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Sha1).toBase64());
        identity.locale = QLocale::system().name();
        // Keeps what precedes the first space: "7.4 beta" gives "7.4".
        identity.version = BuildSettings::ShortVersion().section(QLatin1Char(' '), 0, 0);
        identity.osMajor = QString::number(system.OSMajorVersion());
        identity.executableName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        for (const QString &developer : BuildSettings::AnalyticsDeveloperLogins())
            identity.developer
                = identity.developer || identity.loginName.compare(developer, Qt::CaseInsensitive) == 0;
        s.identity = identity;
    });
    return s.identity.userID;
}

// Builds the fields shared by every kind of hit. Returns null once Quit was called, and the Add
// methods then do nothing.
DictionaryRef LogToAnalytics::CreateRequestDict()
{
    if (m_state->done.load())
        return nullptr;
    // Has to come before identity is read: this call fills it on first use, and call_once makes
    // the finished values visible to the calling thread.
    const QString userID = UserID();
    const Identity &identity = m_state->identity;
    auto hit = std::make_shared<Dictionary>();
    hit->SetValue(QStringLiteral("v"), QStringLiteral("1"));
    hit->SetValue(QStringLiteral("tid"), BuildSettings::AnalyticsPropertyID());
    hit->SetValue(QStringLiteral("cid"), userID);
    hit->SetValue(QStringLiteral("ul"), identity.locale);
    hit->SetValue(QStringLiteral("an"), identity.appName);
    hit->SetValue(QStringLiteral("av"), identity.version);
    hit->SetValue(QStringLiteral("cd1"), identity.osMajor);
    hit->SetValue(QStringLiteral("cd2"),
        identity.developer ? QStringLiteral("development") : QStringLiteral("production"));
    return hit;
}

void LogToAnalytics::AddEvent(
    const QString &action, const QString &category, const QString &value, const QString &label)
{
    DictionaryRef hit = CreateRequestDict();
    if (!hit)
        return;
    hit->SetValue(QStringLiteral("t"), QStringLiteral("event"));
    hit->SetValue(QStringLiteral("ec"), category);
    hit->SetValue(QStringLiteral("ea"), action);
    if (!label.isEmpty())
        hit->SetValue(QStringLiteral("el"), label);
    if (!value.isEmpty())
        hit->SetValue(QStringLiteral("ev"), value);
    AddToQueue(hit);
}

void LogToAnalytics::AddPageView(const QString &page)
{
    DictionaryRef hit = CreateRequestDict();
    if (!hit)
        return;
    hit->SetValue(QStringLiteral("t"), QStringLiteral("pageview"));
    // The identity is already filled, since CreateRequestDict returned a hit. Executable "app" and
    // page "main" give "app/main".
    hit->SetValue(QStringLiteral("dp"), m_state->identity.executableName + QLatin1Char('/') + page);
    AddToQueue(hit);
}

void LogToAnalytics::AddTiming(
    const QString &category, const QString &variable, qint64 seconds, const QString &label)
{
    DictionaryRef hit = CreateRequestDict();
    if (!hit)
        return;
    hit->SetValue(QStringLiteral("t"), QStringLiteral("timing"));
    hit->SetValue(QStringLiteral("utc"), category);
    hit->SetValue(QStringLiteral("utv"), variable);
    // Wraps as the 64-bit product would rather than overflowing, which C++
    // leaves undefined.
    hit->SetValue(QStringLiteral("utt"), QString::number(qint64(quint64(seconds) * quint64(1000))));
    if (!label.isEmpty())
        hit->SetValue(QStringLiteral("utl"), label);
    AddToQueue(hit);
}

void LogToAnalytics::AddToQueue(const DictionaryRef &hit)
{
    State &s = *m_state;
    bool logFull = false;
    {
        std::lock_guard guard(s.lock);
        if (s.done.load())
            return;
        // A full queue refuses the newest hit and keeps the older ones. With a cap of 2, the third
        // and fourth hits are dropped and only the third causes a log line.
        if (s.queue.size() >= s.queueCap.load()) {
            logFull = !s.fullLogged;
            s.fullLogged = true;
        } else {
            s.queue.append(hit);
            // Only the first hit needs to wake the thread: it sleeps without a time limit just
            // while the queue is empty, and later hits join the turn already begun.
            if (s.queue.size() == 1)
                s.wake.notify_one();
        }
    }
    // Logged after lock is released, to keep the order hostLock before lock that Quit uses.
    if (logFull) {
        const int cap = s.queueCap.load();
        s.WithHost([cap](AnalyticsHost &h) {
            h.Log(QStringLiteral("GA: ") + QString::number(cap)
                + QStringLiteral(" hits are waiting to be posted; newer hits are dropped until they are"));
        });
    }
}

// ---------------------------------------------------------------- inspection

int LogToAnalytics::QueueCount() const
{
    // Counts waiting hits only; a batch already taken by the sender is not included.
    std::lock_guard guard(m_state->lock);
    return int(m_state->queue.size());
}

qint64 LogToAnalytics::WakeUps() const
{
    // An ordinary turn adds two, one for each wait in the loop; an idle sender adds none.
    return m_state->wakeUps.load();
}

void LogToAnalytics::SetTurnMilliseconds(int milliseconds)
{
    // Read at the start of each turn, so a turn under way keeps its old length.
    m_state->turnMilliseconds = qMax(0, milliseconds);
}

void LogToAnalytics::SetQueueCap(int hits)
{
    // At least 1, or no hit could ever be queued. Lowering the cap removes nothing already
    // waiting; it only refuses new hits until the queue is shorter.
    m_state->queueCap = qMax(1, hits);
}

// ---------------------------------------------------------------- encoding

QByteArray LogToAnalytics::FormEncode(const DictionaryRef &hit)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Works on UTF-8 bytes, not characters, so one character may give several escapes: "a b&é"
    // becomes "a+b%26%C3%A9". Keys and values both pass through it, so an "&" or "=" inside them
    // cannot be taken for a separator.
    auto append = [&](const QString &text) {
        const QByteArray utf8 = text.toUtf8();
        for (const char c : utf8) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
                || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
                out.append(c);
            } else if (byte == ' ') {
                out.append('+');
            } else {
                out.append('%');
                out.append(hex[byte >> 4]);
                out.append(hex[byte & 0x0F]);
            }
        }
    };
    if (!hit)
        return out;
    for (int i = 0; i < hit->Count(); ++i) {
        if (i > 0)
            out.append('&');
        append(hit->Key(i).StringValue());
        out.append('=');
        append(hit->ValueAt(i).StringValue());
    }
    return out;
}

// Makes a reply fit for one log line: line breaks become spaces and each unprintable run one "?".
// The bytes of "GIF89a" followed by 01 00 01 give "GIF89a?".
QString LogToAnalytics::CleanReply(const QByteArray &body)
{
    // Full code points, so a character outside the 16-bit range counts once against the cap.
    // Invalid UTF-8 decodes to U+FFFD, which the test below treats as unprintable.
    const QList<uint> codePoints = QString::fromUtf8(body).toUcs4();
    QString out;
    int characters = 0;
    bool inUnprintable = false;
    for (const uint codePoint : codePoints) {
        const bool printable = codePoint == '\n' || codePoint == '\r' || codePoint == '\f'
            || codePoint == '\t' || (codePoint != 0xFFFD && QChar::isPrint(char32_t(codePoint)));
        // Binary data (the service answers with a GIF) or bytes that are not
        // UTF-8: one mark for the whole run, never the bytes themselves.
        if (!printable && inUnprintable)
            continue;
        inUnprintable = !printable;
        // Reached only when a further character is due, so a reply of exactly kReplyLogCap
        // characters gets no ellipsis. The number is the whole body's size in bytes.
        if (characters == kReplyLogCap) {
            out += QStringLiteral("... (") + QString::number(body.size()) + QStringLiteral(" bytes)");
            break;
        }
        ++characters;
        if (!printable)
            out += QLatin1Char('?');
        else if (codePoint == '\n' || codePoint == '\r' || codePoint == '\f')
            out += QLatin1Char(' ');
        else
            out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&codePoint), 1);
    }
    return out;
}

// Accepts a bracketed IPv6-style address or a name that starts and ends with a letter or digit,
// each with an optional port of one to five digits. A scheme, path or space gives an empty string,
// so a setting cannot alter the rest of the URL.
QString LogToAnalytics::CollectURL(const QString &host)
{
    static const QRegularExpression valid(
        QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?)(:[0-9]{1,5})?$"));
    if (host.isEmpty() || !valid.match(host).hasMatch())
        return QString();
    return QStringLiteral("https://") + host + QStringLiteral("/collect");
}
