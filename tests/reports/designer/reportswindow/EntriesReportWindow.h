#pragma once

// A Reports window on a time.db holding one entry, with report files over
// it, for the Reports window's tests. Header-only.

#include "EntriesReport.h"
#include "core/EngineTestHelper.h"
#include "platform/DialogRecorder.h"
#include "reports/designer/DesignerWindows.h"
#include "reports/designer/reportswindow/tbReports.h"
#include "reports/model/PreferencesModule.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

class EntriesReportWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestHelper::Start();
        PreferencesModule::SetApplicationDataFolder(TestEnvironment::NewFolder(QStringLiteral("appdata")));
        App().Engine->TimeDB->SQLExecute(QStringLiteral(
            "INSERT INTO entries (dateTime, duration, entry) VALUES ('2026-12-01 09:00:00', 30, 'one')"));
        folder = TestEnvironment::NewFolder(QStringLiteral("reports"));
        window = std::make_unique<tbReports>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        DesignerWindows::WaitForExposed(window.get());
    }
    void TearDown() override
    {
        window.reset();
        PreferencesModule::Reset();
        EngineTestHelper::Stop();
    }

    // A report file named `name` listing the entries, with `script` as its
    // body's script.
    QString Write(const char *name, const char *script) const
    {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(EntriesReport(App().Engine->TimeDB->DatabaseFile(), script));
        return path;
    }

    // File ▸ Open, the open dialog answered with `path`.
    void Open(const QString &path)
    {
        DialogRecorder recorder;
        recorder.PushTextAnswer(path);
        window->MenuItem(QStringLiteral("FileOpen"))->trigger();
        ASSERT_EQ(recorder.Count(), 1) << recorder.Last().explanation.toStdString();
    }

    void Run()
    {
        window->Event_EnableMenuItems();
        window->MenuItem(QStringLiteral("ReportRun"))->trigger();
    }

    QString folder;
    std::unique_ptr<tbReports> window;
};
