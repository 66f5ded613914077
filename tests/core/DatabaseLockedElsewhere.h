#pragma once

// Another program holding a SQLite file: a connection of its own with a
// write transaction open (as "sqlite3 time.db 'BEGIN IMMEDIATE;'" holds it;
// with ReadsToo, as 'BEGIN EXCLUSIVE;' does, which keeps readers out as well)
// until Release() or the end of the scope. Meanwhile the connection under
// test waits for nothing: it gets "database is locked" at once instead of
// after SQLite's busy wait.
//
// Header-only: any test executable that links tb_core can include it.

#include "platform/SQLiteDatabase.h"

#include <QString>
#include <memory>

#include <gtest/gtest.h>

class DatabaseLockedElsewhere {
public:
    enum Held { WritesOnly, ReadsToo };
    explicit DatabaseLockedElsewhere(std::shared_ptr<SQLiteDatabase> tested, Held held = WritesOnly)
        : m_tested(std::move(tested))
    {
        m_other.SetDatabaseFile(m_tested->DatabaseFile());
        EXPECT_TRUE(m_other.Connect());
        EXPECT_TRUE(m_other.SQLExecute(held == ReadsToo ? QStringLiteral("BEGIN EXCLUSIVE")
                                                        : QStringLiteral("BEGIN IMMEDIATE")));
        m_tested->SetBusyTimeout(0);
    }
    ~DatabaseLockedElsewhere() { Release(); }
    DatabaseLockedElsewhere(const DatabaseLockedElsewhere &) = delete;
    DatabaseLockedElsewhere &operator=(const DatabaseLockedElsewhere &) = delete;

    // The other program lets go; the tested connection waits as it did.
    void Release()
    {
        if (!m_held)
            return;
        m_held = false;
        EXPECT_TRUE(m_other.SQLExecute(QStringLiteral("ROLLBACK")));
        m_other.Close();
        m_tested->SetBusyTimeout(5000);
    }

private:
    std::shared_ptr<SQLiteDatabase> m_tested;
    SQLiteDatabase m_other;
    bool m_held = true;
};
