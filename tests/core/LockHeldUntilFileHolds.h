#pragma once

// Another program holding a SQLite file for writing (as "sqlite3 time.db
// 'BEGIN IMMEDIATE;'" holds it), from a thread of its own, until another
// file holds a text: then it lets go. The connection under test meanwhile
// waits for the lock as it would for a real program's, and whatever it does
// while waiting can be seen from outside, as a kill at that moment would
// find it. The holder gives up after a bound, for a subject that never
// writes the text.
//
// Header-only: any test executable that links tb_core can include it.

#include "platform/SQLiteDatabase.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

class LockHeldUntilFileHolds {
public:
    LockHeldUntilFileHolds(const QString &database, const QString &file, const QByteArray &text)
    {
        std::atomic<int> held { 0 };
        m_thread = std::thread([this, database, file, text, &held] {
            SQLiteDatabase other;
            other.SetDatabaseFile(database);
            const bool locked = other.Connect() && other.SQLExecute(QStringLiteral("BEGIN IMMEDIATE"));
            held = locked ? 1 : -1;
            if (!locked)
                return;
            const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < bound) {
                QFile journal(file);
                if (journal.open(QIODevice::ReadOnly)) {
                    const QByteArray bytes = journal.readAll();
                    if (bytes.contains(text)) {
                        m_seen = bytes;
                        break;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            other.SQLExecute(QStringLiteral("ROLLBACK"));
            other.Close();
        });
        while (held == 0)
            std::this_thread::yield();
        EXPECT_EQ(held, 1) << "the lock was not taken";
    }
    ~LockHeldUntilFileHolds() { Join(); }
    LockHeldUntilFileHolds(const LockHeldUntilFileHolds &) = delete;
    LockHeldUntilFileHolds &operator=(const LockHeldUntilFileHolds &) = delete;

    // Waits until the holder has let go.
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // What the file held when it first held the text while the lock was
    // held; empty when it never did. Read after Join.
    QByteArray Seen() const { return m_seen; }

private:
    std::thread m_thread;
    QByteArray m_seen;
};
