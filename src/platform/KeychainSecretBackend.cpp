/*
 * Stores, reads and deletes secrets in the desktop keyring by turning asynchronous keyring jobs
 * into blocking calls. Write, Read and Delete each build a job inside MainThread::Run, and runJob
 * spins a local event loop until the job finishes or the timeout passes. Results travel back
 * through locals captured by reference, which works because the caller waits for the main thread
 * to be done.
 */
#include "platform/KeychainSecretBackend.h"

#include "platform/MainThread.h"
#include "platform/SystemLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

constexpr int kJobTimeoutMs = 30000;

// Starts the job and waits for it in a local event loop; false when it did
// not finish in time (the job then deletes itself when it ends).
bool runJob(QKeychain::Job *job)
{
    // The caller still reads the error and data after the job ends, so it owns the job and deletes
    // it, but only when this returns true.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kJobTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // A quit sent before exec has no effect, so a job that finished inside start() must skip the
    // loop.
    if (!finished)
        loop.exec();
    if (!finished) {
        job->setAutoDelete(true);
        // The lambda refers to locals of this call, so a late finish must not reach it.
        QObject::disconnect(job, nullptr, &loop, nullptr);
        SystemLog::Write(QStringLiteral("Keyring did not answer in time"));
    }
    return finished;
}

}  // namespace

KeychainSecretBackend::KeychainSecretBackend(const QString &service) : m_service(service)
{
}

bool KeychainSecretBackend::SecretServiceRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

bool KeychainSecretBackend::Write(const QString &key, const QString &secret)
{
    bool ok = false;
    MainThread::Run([&] {
        auto *job = new QKeychain::WritePasswordJob(m_service);
        job->setKey(key);
        job->setTextData(secret);
        if (runJob(job)) {
            ok = job->error() == QKeychain::NoError;
            if (!ok)
                SystemLog::Write(QStringLiteral("Keyring refused to store a secret: %1").arg(job->errorString()));
            delete job;
        }
    });
    return ok;
}

std::optional<QString> KeychainSecretBackend::Read(const QString &key)
{
    // Stays empty for a missing entry, a refusal and a timeout alike; a missing entry is not
    // logged.
    std::optional<QString> result;
    MainThread::Run([&] {
        auto *job = new QKeychain::ReadPasswordJob(m_service);
        job->setKey(key);
        if (runJob(job)) {
            if (job->error() == QKeychain::NoError)
                result = job->textData();
            else if (job->error() != QKeychain::EntryNotFound)
                SystemLog::Write(QStringLiteral("Keyring refused to give a secret: %1").arg(job->errorString()));
            delete job;
        }
    });
    return result;
}

bool KeychainSecretBackend::Delete(const QString &key)
{
    bool ok = false;
    MainThread::Run([&] {
        auto *job = new QKeychain::DeletePasswordJob(m_service);
        job->setKey(key);
        if (runJob(job)) {
            // An entry that was not there counts as deleted, so repeating a delete succeeds.
            ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
            delete job;
        }
    });
    return ok;
}
