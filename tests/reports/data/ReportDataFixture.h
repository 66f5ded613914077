/*
 * Gives every test its own SQLite file with known rows and a record of the notices raised while it
 * runs. SetUp writes the file, closes its connection and installs the notice handler; loaded()
 * then opens the file through a wrapper of its own, as often as a test needs. The notices are
 * shared between the handler and takeNotices(), so both go through the mutex.
 */
#pragma once

#include "platform/SQLiteDatabase.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/data/DID_UdadezodEro/ReportDataNotifier.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include <mutex>

// A real report database: customers and their orders, the time tracker's
// activities and entries (activities with AUTOINCREMENT, so sqlite_sequence
// exists), a view with a sum and a key written "REFERENCES activities"
// without its column.
class ReportDataFixture : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp at once, and GoogleTest then skips the test body but still runs
    // TearDown.
    void SetUp() override
    {
        folder = TestEnvironment::NewFolder(QStringLiteral("reportdata"));
        path = folder + QStringLiteral("/report.db");
        SQLiteDatabase db;
        db.SetDatabaseFile(path);
        ASSERT_TRUE(db.CreateDatabaseFile());
        // Expected rows elsewhere rest on these figures. Order totals add up to 5 for Ann, 12.5
        // for Bob and 3 for Cy. The third activity's name contains quotes and has no entry.
        ASSERT_TRUE(db.SQLExecute(QStringLiteral(
            "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT);"
            "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers(id), "
            "placed TEXT, total REAL);"
            "CREATE TABLE activities (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(20));"
            "CREATE TABLE entries (id INTEGER PRIMARY KEY, activityId INTEGER REFERENCES activities, "
            "dateTime TEXT, duration REAL, note TEXT);"
            "CREATE VIEW customer_totals AS SELECT customers.id AS id, customers.name AS name, "
            "sum(orders.total) AS total FROM customers JOIN orders ON orders.customer_id = customers.id "
            "GROUP BY customers.id;"
            "INSERT INTO customers VALUES (1, 'Ann'), (2, 'Bob'), (3, 'Cy');"
            "INSERT INTO orders VALUES (1, 1, '2026-01-01', 5), (2, 1, '2026-01-03', 0), (3, 2, '2026-01-02', 12.5),"
            " (4, 3, '2026-01-04', 3);"
            "INSERT INTO activities (name) VALUES ('Code'), ('Mail'), ('x'' OR ''1''=''1');"
            "INSERT INTO entries VALUES (1, 1, '2026-01-01 09:00:00', 60, 'a'), (2, 2, '2026-01-01 10:00:00', 30, 'b'),"
            " (3, 1, '2026-01-02 09:00:00', 90, 'c');")))
            << db.ErrorMessage().toStdString();
        db.Close();
        // The handler captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        DID_UdadezodEro::ReportDataNotifier::SetHandler(
            [this](const QString &message, const QString &explanation, const QString &logLine) {
                std::lock_guard lock(noticesMutex);
                notices << message + QLatin1Char('|') + explanation + QLatin1Char('|') + logLine;
            });
    }

    void TearDown() override { DID_UdadezodEro::ReportDataNotifier::SetHandler(nullptr); }

    // A wrapper on the fixture file with the schema loaded.
    DID_UdadezodEro::DBWrapperRef loaded()
    {
        // The file must be set before the schema is loaded from it.
        auto w = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
        w->SetSQLiteDatabaseFile(path);
        w->LoadSchema(nullptr, false);
        return w;
    }

    // An unreadable file gives an empty array, which differs from any SHA-256 result.
    QByteArray fileChecksum() const
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
    QStringList folderListing() const { return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

    // Hands over the notices and empties the list, so a second call returns only what came in
    // between.
    QStringList takeNotices()
    {
        std::lock_guard lock(noticesMutex);
        QStringList out = notices;
        notices.clear();
        return out;
    }

    QString folder;
    QString path;
    std::mutex noticesMutex;
    QStringList notices;
};
