#pragma once

#include <QString>
#include <functional>
#include <memory>

class RecordSet;
class SQLiteDatabase;

namespace modDuzuzaririr {

// Writes, deletes and reads rows of the `entries` table of the time database,
// keyed by the SQL date-and-time text of the entry's moment. Nothing here begins
// or ends a transaction but WriteTogether: the windows that save run "COMMIT"
// themselves. Database failures are logged (and shown), never raised.
class TimeEntries {
public:
    // db: the engine's time database connection.
    explicit TimeEntries(std::shared_ptr<SQLiteDatabase> db);

    // Inserts the entry, or replaces activity, text and duration (hours) of the
    // row with that dateTime; true when it was written.
    bool SetEntry(const QString &dateTime, qint64 activityId, const QString &entry, double duration);
    bool DeleteEntry(const QString &dateTime);
    // Run by a write of more than one statement before its first (each write
    // here runs it too): the time database is the file at its path again
    // when it was taken away (Engine::KeepTimeDatabaseInPlace). False, with
    // the refusal logged and told as a write's is, when it cannot be.
    bool WritableInPlace();
    // Runs work (which begins and ends no transaction itself) in one
    // immediate transaction, so that what it reads is what it writes over:
    // no other connection writes in between. Committed when work gives true,
    // rolled back otherwise; false then or when the transaction was refused.
    // A refusal inside is told once the transaction is over, so no box waits
    // while the file is held for writing.
    bool WriteTogether(const std::function<bool()> &work);
    // The entries of the seven calendar days that begin on the local date of
    // `start` (total seconds of Date's scale), joined to their activity, in time
    // order; null when the query failed. A read that another program's lock
    // keeps out, or a file put in place of time.db while the program ran that
    // is no time database, is told in one box (not the log window) until a
    // week reads again.
    std::shared_ptr<RecordSet> GetEntries(qint64 start);
    // The same week's entries with those whose activity is 0 or no longer
    // exists (their activity's fields are null), so they can be seen and mended;
    // "hasActivity" is 1 for the rows GetEntries also gives. Publishing keeps
    // GetEntries: a bundle relies on every row having its activity's fields.
    std::shared_ptr<RecordSet> GetAllEntries(qint64 start);

    // Logs the failed write's "Error: " line and tells the user: a refusal
    // of the file or the disk (another program's lock, a data folder that
    // cannot be written, a full disk) gets a box that says so, anything else
    // the log window as well.
    static void ReportDatabaseError(const std::shared_ptr<SQLiteDatabase> &db);
    // Runs the work with refused writes logged, not told in their box: a
    // window going away asks the user itself what becomes of the edit, and
    // its question names the cause (LastRefusal).
    static void WithoutRefusalBox(const std::function<void()> &work);

    // Why a write was refused, in the user's words: what happened to the
    // file, and when a held edit can be written after all.
    struct Refusal {
        QString Why; // "the disk that holds the time database is full"
        QString WhenSaved; // "once there is room on the disk again"
        // Only a later start of the program can write them: the time
        // database is not one it can use for the rest of this run.
        bool AtNextStart = false;
    };
    // The cause of a refusal with that SQLite result code (0: the time
    // database is not usable at all); the message goes into the text of a
    // cause that has no words of its own.
    static Refusal RefusalFor(int code, const QString &message);
    // The cause of the last refused write of an entry, which a question about
    // edits still held names.
    static Refusal LastRefusal();

private:
    static bool s_refusalBoxShown;
    static Refusal s_lastRefusal;
    // A week read kept out by another program's lock, or by a file put in
    // place of time.db that is no time database, has been told since the
    // last week that read.
    static bool s_refusedReadTold;

    // The first refusal met inside WriteTogether, told at its end.
    struct Deferred {
        bool Deferring = false;
        int Code = 0;
        QString Message;
    };
    static Deferred s_deferred;

    // Notes the refusal for LastRefusal.
    static void NoteRefusal(int code, const QString &message);
    static void ReportRefusal(int code, const QString &message);
    // False, with the refusal logged, when the time database is not one to
    // write into; what: what did not happen.
    bool Usable(const QString &what);

    std::shared_ptr<RecordSet> QueryWeek(const QString &sql, qint64 start);

    std::shared_ptr<SQLiteDatabase> m_db;
};

}  // namespace modDuzuzaririr
