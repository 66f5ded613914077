#pragma once

// What the Preferences window tests share: an engine on a fresh data folder
// (preferences file, "time.db"), secrets kept in memory, every dialog
// recorded and answered from a queue, the usage hits of the analytics
// stand-in, and bundles written as real folders into the data folder's
// "Bundles" and loaded by a real bundle manager.

#include "bundles/BundleTestSupport.h"
#include "bundles/tbBundleManager.h"
#include "core/services/StandIns.h"
#include "platform/MemorySecretBackend.h"
#include "platform/SecretStore.h"
#include "settings/tbPreferences.h"
#include "settings/tbPublishTranslation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

class PreferencesTest : public ::testing::Test {
public:
    void SetUp() override
    {
        EngineTestHelper::Start();
        Secrets = std::make_shared<MemorySecretBackend>();
        SecretStore::SetBackend(Secrets);
        UI = std::make_shared<RecordingBundleUI>();
        tbBundleUI::SetCurrent(UI);
        tbPreferences::WebSiteOpener() = [this](const QString &address) { Opened.append(address); };
    }

    void TearDown() override
    {
        CloseWindow();
        tbBundleUI::SetCurrent(nullptr);
        SecretStore::SetBackend(nullptr);
        EngineTestHelper::Stop();
    }

    static Engine &TheEngine() { return *App().Engine; }

    // Opens the window as the status menu does.
    static tbPreferences &Open() { return tbPreferences::Instance(); }

    static void CloseWindow()
    {
        if (tbPreferences *window = tbPreferences::Existing())
            window->close();
        Settle();
    }

    // Lets queued work (deferred deletes, queued signals) run.
    static void Settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs the event loop until the condition holds or 20 s have gone (a
    // bound, not a wait for time to pass).
    template <class Condition> static bool RunUntil(Condition condition)
    {
        QElapsedTimer bound;
        bound.start();
        while (!condition()) {
            if (bound.elapsed() > 20000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    QStringList Hits() const
    {
        auto *analytics = dynamic_cast<AnalyticsStandIn *>(TheEngine().GA.get());
        return analytics ? analytics->Hits() : QStringList();
    }
    qsizetype HitMark() const { return Hits().size(); }
    QStringList HitsFrom(qsizetype mark) const { return Hits().mid(mark); }

    static QByteArray PrefsBytes()
    {
        QFile file(TheEngine().PrefsFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void FocusOut(QWidget *widget)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(widget, &out);
    }

    // Types into a number field and leaves it.
    static void TypeAndLeave(QLineEdit *field, const QString &text)
    {
        field->setText(text);
        FocusOut(field);
    }

    static QStringList Rows(const QListWidget *list)
    {
        QStringList rows;
        for (int i = 0; i < list->count(); ++i)
            rows.append(list->item(i)->text());
        return rows;
    }

    // Writes a bundle into the data folder's "Bundles" and loads every
    // bundle there afresh.
    tbBundleManager &InstallBundle(const QString &name, const QList<QPair<QString, QString>> &scripts,
                                   const QList<QPair<QString, QString>> &settings = {})
    {
        BundleTest::WriteBundle(TheEngine().DataFolder() + QStringLiteral("/Bundles"), name + QStringLiteral(".tbbundle"),
                                name, scripts, settings);
        return ReloadBundles();
    }

    tbBundleManager &ReloadBundles()
    {
        auto manager = std::make_unique<tbBundleManager>(TestEnvironment::HomeFolder() + QStringLiteral("/bin/tbDuzuzaririr"),
                                                         TheEngine().DataFolder());
        Manager = manager.get();
        TheEngine().BundleManager = std::move(manager);
        return *Manager;
    }

    // The application log's messages (without their date) from a mark on.
    static QStringList LogFrom(qsizetype mark) { return BundleTest::LogFrom(mark); }
    static qsizetype LogMark() { return TheEngine().AppLogCount(); }

    std::shared_ptr<MemorySecretBackend> Secrets;
    std::shared_ptr<RecordingBundleUI> UI;
    DialogRecorder Dialogs;
    QStringList Opened;
    tbBundleManager *Manager = nullptr;
};
