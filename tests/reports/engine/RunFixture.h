#pragma once

#include "EngineProbe.h"

#include "platform/RuntimeException.h"
#include "platform/SQLiteDatabase.h"
#include "platform/UnhandledException.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/engine/QMR_Thread.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

// A time database made for the test (the application's own tables) and a
// report run on the worker thread, recording what reaches the main thread.
class RunFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = QDir(TestEnvironment::NewFolder(QStringLiteral("timedb"))).filePath(QStringLiteral("time.db"));
        SQLiteDatabase db;
        db.SetDatabaseFile(path);
        ASSERT_TRUE(db.CreateDatabaseFile());
        ASSERT_TRUE(db.SQLExecute(QStringLiteral(
            "CREATE TABLE entries (id INTEGER PRIMARY KEY, dateTime TEXT, duration NUMERIC, activityId INTEGER, "
            "entry TEXT, tag INTEGER, meta TEXT, CONSTRAINT un_dateTime_2 UNIQUE (dateTime))")));
        ASSERT_TRUE(db.SQLExecute(QStringLiteral(
            "CREATE TABLE activities (id INTEGER PRIMARY KEY, name TEXT, publish INTEGER, mappings TEXT, tag INTEGER, "
            "meta TEXT)")));
        ASSERT_TRUE(db.SQLExecute(QStringLiteral(
            "INSERT INTO activities (id, name) VALUES (1, 'Admin'), (2, 'Build'), (3, 'Call')")));
        ASSERT_TRUE(db.SQLExecute(QStringLiteral(
            "INSERT INTO entries (id, dateTime, duration, activityId, entry) VALUES "
            "(1, '2026-01-05 09:00:00', 1.5, 1, 'mail'), (2, '2026-01-05 10:00:00', 2, 2, 'code'), "
            "(3, '2026-01-06 09:00:00', 3, 1, 'plan'), (4, '2026-01-06 11:00:00', 4, 2, 'test'), "
            "(5, '2026-01-07 09:00:00', 5, 3, 'talk')")));
        db.Close();
    }

    // Runs statements on the test's database file.
    void execute(const QString &sql) const
    {
        SQLiteDatabase db;
        db.SetDatabaseFile(path);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute(sql)) << db.ErrorMessage().toStdString();
        db.Close();
    }

    // The designer's wrapper: connected, schema read from the file.
    DID_UdadezodEro::DBWrapperRef designerWrapper() const
    {
        auto wrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
        wrapper->SetSQLiteDatabaseFile(path);
        EXPECT_TRUE(wrapper->Connect());
        wrapper->LoadSchema(nullptr, false);
        return wrapper;
    }

    // Runs the engine as the preview does: checks and copies on this thread,
    // the run on the worker; returns what the main thread saw ("msg=...",
    // "error=...", event names).
    QStringList run(ReportQMR &engine, ReportQMR::PageArrayRef *pages = nullptr, bool prepare = true)
    {
        if (prepare)
            engine.PrepareRun();
        QMR_Thread thread;
        QStringList seen;
        record(thread, seen);
        std::mutex lock;
        QStringList reported;
        UnhandledException::SetHandler([&](const UnhandledError &e) {
            std::lock_guard guard(lock);
            reported << e.className + ": " + e.message;
        });
        ReportQMR::PageArrayRef result;
        thread.SetRunHandler([&](QMR_Thread &t) { result = engine.CreateReport(engine.oDBWrapper, &t); });
        thread.Run();
        EXPECT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return seen.contains(QStringLiteral("Finished")); }));
        EXPECT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return thread.LiveWorkers() == 0; }));
        QCoreApplication::processEvents();
        UnhandledException::SetHandler(nullptr);
        EXPECT_TRUE(reported.isEmpty()) << reported.join(QStringLiteral("; ")).toStdString();
        if (pages)
            *pages = result;
        return seen;
    }

    // What a run delivers to the main thread, in the order it arrives:
    // event names and "key=value" for each update entry.
    static void record(QMR_Thread &thread, QStringList &seen)
    {
        QObject::connect(&thread, &QMR_Thread::HandleEvent, [&seen](const QString &name) { seen << name; });
        QObject::connect(&thread, &QMR_Thread::UIUpdate, [&seen](const DictionaryRef &update) {
            for (int i = 0; i < update->Count(); ++i)
                seen << update->Key(i).StringValue() + "=" + update->ValueAt(i).StringValue();
        });
    }

    struct KilledRun {
        QStringList seen;
        // The run ended by the stop (ThreadEndException), not by returning.
        bool unwoundByStop = false;
        bool returned = false;
    };
    // Runs the engine as the preview does and kills the run from the main
    // thread the moment `killAt` (an event name or a "key=value" update) has
    // been delivered; waits until the worker has ended.
    KilledRun runKilledAt(ReportQMR &engine, const QString &killAt)
    {
        engine.PrepareRun();
        QMR_Thread thread;
        KilledRun result;
        record(thread, result.seen);
        auto killIfDue = [&] {
            if (!result.seen.isEmpty() && result.seen.back() == killAt)
                thread.Kill();
        };
        QObject::connect(&thread, &QMR_Thread::HandleEvent, killIfDue);
        QObject::connect(&thread, &QMR_Thread::UIUpdate, killIfDue);
        std::atomic<bool> unwound{false}, returned{false};
        thread.SetRunHandler([&](QMR_Thread &t) {
            try {
                engine.CreateReport(engine.oDBWrapper, &t);
                returned = true;
            } catch (const ThreadEndException &) {
                unwound = true;
                throw;
            }
        });
        thread.Run();
        EXPECT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return result.seen.contains(QStringLiteral("Finished")); }));
        EXPECT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return thread.LiveWorkers() == 0; }));
        QCoreApplication::processEvents();
        result.unwoundByStop = unwound;
        result.returned = returned;
        return result;
    }

    // The thread interleaves its two queues: each kind keeps its own order.
    static QStringList events(const QStringList &seen)
    {
        QStringList result;
        for (const QString &s : seen)
            if (!s.contains(QLatin1Char('=')))
                result << s;
        return result;
    }
    static QStringList updates(const QStringList &seen)
    {
        QStringList result;
        for (const QString &s : seen)
            if (s.contains(QLatin1Char('=')))
                result << s;
        return result;
    }

    QString path;
};
