#pragma once

#include "platform/DialogRecorder.h"
#include "platform/MemorySecretBackend.h"
#include "platform/SecretStore.h"
#include "reports/model/PreferencesModule.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

// A keyring that can be told to refuse, and counts what it is asked.
class CountingSecretBackend : public MemorySecretBackend {
public:
    bool Write(const QString &key, const QString &secret) override
    {
        ++writes;
        return refuse ? false : MemorySecretBackend::Write(key, secret);
    }
    std::atomic<bool> refuse{false};
    std::atomic<int> writes{0};
};

// Each test: a fresh application-data folder, the executable named as the
// program is, an in-memory keyring, recorded dialogs and a store as at the
// start of a run.
class PreferencesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = TestEnvironment::NewFolder(QStringLiteral("appdata"));
        PreferencesModule::SetApplicationDataFolder(root);
        PreferencesModule::SetExecutableFile(QStringLiteral("/opt/tb/bin/tbDuzuzaririr"));
        PreferencesModule::Reset();
        secrets = std::make_shared<CountingSecretBackend>();
        SecretStore::SetBackend(secrets);
    }
    void TearDown() override
    {
        PreferencesModule::Reset();
        PreferencesModule::SetExecutableFile(QString());
        PreferencesModule::SetApplicationDataFolder(QString());
        SecretStore::SetBackend(nullptr);
    }

    QString folder() const { return root + QStringLiteral("/tbDuzuzaririr"); }
    QString file() const { return folder() + QStringLiteral("/tbDuzuzaririr Preferences.json"); }
    QByteArray fileBytes() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeFile(const QByteArray &bytes) const
    {
        QDir().mkpath(folder());
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A new run reading what the last one left.
    void nextRun() const
    {
        PreferencesModule::Reset();
        PreferencesModule::ReadPrefs();
    }

    QString root;
    std::shared_ptr<CountingSecretBackend> secrets;
    DialogRecorder dialogs;
};
