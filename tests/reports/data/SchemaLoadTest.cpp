/*
 * Loads real SQLite files through DBWrapper and DBInfo and checks the model that results: tables,
 * views, fields, foreign keys, progress messages and failure notices. A load connects, asks the
 * designer about tables and fields, then reads views and keys, telling its status along the way.
 * The tests start from the file at the fixture's path, mostly through a wrapper that loaded() has
 * already filled, and then reload, lock or damage that file. Notifier handler, preferences and
 * secret backend are shared by the whole process, so a test that changes them affects whatever
 * runs after it.
 */
#include "ReportDataFixture.h"

#include "core/DatabaseLockedElsewhere.h"
#include "platform/DialogRecorder.h"

#include "platform/MemorySecretBackend.h"
#include "platform/SecretStore.h"
#include "platform/Text.h"
#include "reports/data/DID_UdadezodEro/SQLiteReportDatabase.h"
#include "reports/model/PreferencesModule.h"

#include <QCoreApplication>
#include <QThread>
#include <functional>
#include <optional>
#include <sys/stat.h>

using namespace DID_UdadezodEro;

namespace {

class SchemaLoad : public ReportDataFixture {};

// Keeps the order of the list, so comparing the result checks the order as well as the names.
QStringList namesOf(const TableViewList &list)
{
    QStringList out;
    for (const auto &t : list)
        out << t->Name;
    return out;
}

// Gives name:XojoType:DBMSType for each field. A column without a declared type keeps its last
// colon, as in "total:Unknown:".
QStringList fieldsOf(const TableViewInfoRef &t)
{
    QStringList out;
    for (const auto &f : t->ListFields())
        out << f->FieldName + QLatin1Char(':') + f->XojoType + QLatin1Char(':') + f->DBMSType;
    return out;
}

// One full load with a designer that answers every question. The lookup of "ENTRIES" finds the
// table "entries", so table names are matched without regard to case.
TEST_F(SchemaLoad, MessagesListsAndKeysOfARealFile)
{
    DBWrapper w(QStringLiteral("SQLite"));
    w.SetSQLiteDatabaseFile(path);
    QStringList messages;
    struct Designer : SchemaDesigner {
        QStringList *messages;
        void UpdateLoadStatus(const QString &text) override { *messages << text; }
        // Despite the name, true leaves the field out: "note" is the one name answered with true,
        // and it is the one missing from entries below.
        bool FieldAddIsOkay(const QString &, const QString &field) override { return field == QLatin1String("note"); }
        // False keeps the table, as for fields above.
        bool TableViewAddIsOkay(const QString &) override { return false; }
    };
    auto designer = std::make_shared<Designer>();
    designer->messages = &messages;
    w.LoadSchema(designer, false);
    // The order of the phases is part of the check: tables, views, keys, paths. The empty text
    // comes last and clears the status.
    EXPECT_EQ(messages, QStringList({"Processing Tables...", "Processing customers", "Processing orders",
                                     "Processing activities", "Processing sqlite_sequence", "Processing entries",
                                     "Processing Views...", "Processing Foreign Keys...",
                                     "Calculating Relationship Paths...", ""}));
    // sqlite_sequence was announced above but is not listed. The designer refused no table, so the
    // loader itself drops it.
    EXPECT_EQ(namesOf(w.ListTables()), QStringList({"customers", "orders", "activities", "entries"}));
    EXPECT_EQ(namesOf(w.ListViews()), QStringList({"customer_totals"}));
    // Tables come first, views after them.
    EXPECT_EQ(namesOf(w.ListTablesAndViews()),
              QStringList({"customers", "orders", "activities", "entries", "customer_totals"}));
    // Sorted by name; the designer left "note" out; declared types as written.
    EXPECT_EQ(fieldsOf(w.oDBInfo->LookupTableView(QStringLiteral("ENTRIES"))),
              QStringList({"activityId:Integer:INTEGER", "dateTime:String:TEXT", "duration:Double:REAL",
                           "id:Integer:INTEGER"}));
    EXPECT_EQ(fieldsOf(w.oDBInfo->LookupTableView(QStringLiteral("activities"))),
              QStringList({"id:Integer:INTEGER", "name:String:VARCHAR(20)"}));
    // The view's sum has no declared type.
    EXPECT_EQ(fieldsOf(w.oDBInfo->LookupTableView(QStringLiteral("customer_totals"))),
              QStringList({"id:Integer:INTEGER", "name:String:TEXT", "total:Unknown:"}));
    QStringList keys;
    for (const auto &k : w.ForeignKeys()->Items)
        keys << k->Name;
    // "REFERENCES activities" is read as the parent's one primary-key column.
    EXPECT_EQ(keys, QStringList({"orders.customer_id = customers.id", "entries.activityId = activities.id"}));
    EXPECT_EQ(w.oDBInfo->DatabaseType(), 3);
    EXPECT_TRUE(takeNotices().isEmpty());
}

TEST_F(SchemaLoad, WithoutHandlersNothingIsTakenAndARefusedConnectionKeepsTheModel)
{
    auto db = std::make_shared<SQLiteReportDatabase>();
    db->SetDatabaseFile(path);
    DBInfo bare;
    QStringList messages;
    // Only Message is set. The handlers that decide on tables and fields stay empty, which is the
    // case under test.
    bare.Message = [&](const QString &m) { messages << m; };
    bare.SchemaLoad(db, false);
    EXPECT_FALSE(bare.IsSchemaLoaded());
    // Foreign keys are read from the file even though no table was taken, so the two results do
    // not depend on each other.
    EXPECT_EQ(bare.ForeignKeys()->Items.size(), 2u);

    auto w = loaded();
    ASSERT_TRUE(w->oDBInfo->IsSchemaLoaded());
    messages.clear();
    w->oDBInfo->Message = [&](const QString &m) { messages << m; };
    auto missing = std::make_shared<SQLiteReportDatabase>();
    // Nothing creates this file, so connecting fails before there is anything to read.
    missing->SetDatabaseFile(folder + QStringLiteral("/missing.db"));
    w->oDBInfo->SchemaLoad(missing, false);
    EXPECT_EQ(messages, QStringList({"Couldnt not connect to the database."}));
    // The four tables of the earlier load are still there: a failed connection must not empty the
    // model.
    EXPECT_EQ(w->ListTables().size(), 4u);
    messages.clear();
    // A null database ends the load without even the connection message.
    w->oDBInfo->SchemaLoad(nullptr, false);
    EXPECT_TRUE(messages.isEmpty());
}

// The file holds two foreign keys and the test adds one by hand, so the count must be three after
// each reload that keeps manual keys, and two after one that does not.
TEST_F(SchemaLoad, ManualKeysAreKeptOnceAcrossReloads)
{
    auto w = loaded();
    auto manual = std::make_shared<ForeignKey>();
    manual->Table = QStringLiteral("entries");
    manual->Column = QStringLiteral("note");
    manual->ForeignTable = QStringLiteral("customers");
    manual->ForeignColumn = QStringLiteral("name");
    manual->ManualEntry = true;
    // Called once the tables and columns are set, since it takes no arguments and can only work
    // from what the key already holds.
    manual->CreateName();
    w->ForeignKeysAppend(manual);
    EXPECT_TRUE(w->HasForeignKeys);
    // The second pass is the one that would show a kept key being added again: two from the file
    // plus one by hand must stay three, not become four.
    for (int i = 0; i < 2; ++i) {
        w->LoadSchema(nullptr, true);
        ASSERT_EQ(w->ForeignKeys()->Items.size(), 3u);
        const auto &kept = w->ForeignKeys()->Items.back();
        // The reload puts a new object with the same name in the list, so a pointer held from
        // before the load no longer refers to the model's key.
        EXPECT_NE(kept.get(), manual.get());
        EXPECT_EQ(kept->Name, manual->Name);
        EXPECT_TRUE(w->oDBInfo->HasManualForeignKeys());
    }
    // With false as the second argument the manual key is dropped and only the file's own two
    // remain.
    w->LoadSchema(nullptr, false);
    EXPECT_EQ(w->ForeignKeys()->Items.size(), 2u);
    EXPECT_FALSE(w->oDBInfo->HasManualForeignKeys());
}

TEST_F(SchemaLoad, DontSortFieldnamesKeepsTheDatabaseOrder)
{
    // Backend and folder are replaced before ReadPrefs, so the test neither reads nor changes the
    // settings of the person running it.
    SecretStore::SetBackend(std::make_shared<MemorySecretBackend>());
    PreferencesModule::SetApplicationDataFolder(TestEnvironment::NewFolder(QStringLiteral("prefs")));
    PreferencesModule::Reset();
    PreferencesModule::ReadPrefs();
    struct Case {
        const char *type;
        Variant value;
        QStringList fields;
    };
    // The text "true" counts the same as the Boolean. With the setting off the fields are sorted
    // by name, so customer_id moves ahead of id; with it on, id stays first as in the table.
    const std::vector<Case> cases = {
        {"Boolean", Variant(true), {"id", "customer_id", "placed", "total"}},
        {"String", Variant(QStringLiteral("true")), {"id", "customer_id", "placed", "total"}},
        {"Boolean", Variant(false), {"customer_id", "id", "placed", "total"}},
    };
    for (const auto &c : cases) {
        // Set before loaded(), so each case is a complete load under its own setting.
        PreferencesModule::SetPref(QStringLiteral("DontSortFieldnames"), QString::fromLatin1(c.type), c.value);
        auto w = loaded();
        QStringList names;
        for (const auto &f : w->oDBInfo->LookupTableView(QStringLiteral("orders"))->ListFields())
            names << f->FieldName;
        EXPECT_EQ(names, c.fields) << c.type;
    }
    // Puts the process-wide state back for later tests. The loop uses EXPECT rather than ASSERT,
    // so a failed case still reaches these lines.
    PreferencesModule::Reset();
    PreferencesModule::SetApplicationDataFolder(QString());
    SecretStore::SetBackend(nullptr);
}

// A view whose table has gone: its columns cannot be read.
void AddBrokenView(const QString &path)
{
    SQLiteDatabase db;
    db.SetDatabaseFile(path);
    // A failed ASSERT only leaves this helper, not the test, which is why callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(db.Connect());
    // SQLite lets a table be dropped while a view still names it. The view stays in the schema and
    // fails only when its columns are asked for.
    ASSERT_TRUE(db.SQLExecute(
        QStringLiteral("CREATE TABLE gone (a); CREATE VIEW broken AS SELECT a FROM gone; DROP TABLE gone;")));
}

TEST_F(SchemaLoad, AnUnreadableViewIsToldOnceAndStillListed)
{
    ASSERT_NO_FATAL_FAILURE(AddBrokenView(path));
    // The default notifier: a log line on a worker thread. The test's handler
    // stands in for both; the thread decides the text it is handed.
    std::vector<bool> onMain;
    for (bool worker : {false, true}) {
        DBWrapperRef w;
        if (worker) {
            // The whole load runs on the worker. wait() returns only after w has been assigned, so
            // reading it afterwards needs no lock.
            QThread *t = QThread::create([&] { w = loaded(); });
            t->start();
            t->wait();
            delete t;
        } else {
            w = loaded();
        }
        const auto broken = w->oDBInfo->LookupTableView(QStringLiteral("broken"));
        ASSERT_TRUE(broken);
        // The view is kept in the model with no fields, rather than being left out.
        EXPECT_TRUE(broken->ListFields().empty());
        const QStringList notices = takeNotices();
        // Exactly one per pass: takeNotices also empties the list, so the first pass leaves
        // nothing behind for the second.
        ASSERT_EQ(notices.size(), 1) << notices.join('\n').toStdString();
        EXPECT_EQ(notices[0], QStringLiteral("Error Reading Schema|broken: no such table: main.gone|"
                                             "Error Reading Schema.  broken: no such table: main.gone"));
    }
}

// Without a handler of the designer's: on the main thread the failure becomes
// a message box queued until the load has returned; on a worker it becomes one
// line of the system log and no box.
TEST_F(SchemaLoad, AnUnreadableViewByDefaultGetsAQueuedBoxOnMainAndALogLineElsewhere)
{
    ASSERT_NO_FATAL_FAILURE(AddBrokenView(path));
    // Removes the fixture's handler so that the default notifier runs.
    ReportDataNotifier::SetHandler(nullptr);
    DialogRecorder recorder;

    // The log line goes to stderr, so capturing it shows which of the two ways the failure was
    // told.
    testing::internal::CaptureStderr();
    DBWrapperRef w = loaded();
    const QString mainLog = QString::fromStdString(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(w->oDBInfo->LookupTableView(QStringLiteral("broken")));
    // Nothing shown while the load ran: the box waits for the event loop.
    EXPECT_EQ(recorder.Count(), 0);
    EXPECT_FALSE(mainLog.contains(QStringLiteral("Error Reading Schema"))) << mainLog.toStdString();
    // The queued box appears only when events are processed. The second call gives anything queued
    // during the first its turn too.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().kind, QStringLiteral("MessageDialog"));
    EXPECT_EQ(recorder.Last().message, QStringLiteral("Error Reading Schema"));
    EXPECT_EQ(recorder.Last().explanation, QStringLiteral("broken: no such table: main.gone"));
    EXPECT_TRUE(recorder.Last().onMainThread);

    testing::internal::CaptureStderr();
    DBWrapperRef fromWorker;
    QThread *t = QThread::create([&] { fromWorker = loaded(); });
    t->start();
    t->wait();
    delete t;
    // Gives a wrongly queued box the chance to appear before the count is checked below.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QString workerLog = QString::fromStdString(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(fromWorker && fromWorker->oDBInfo->LookupTableView(QStringLiteral("broken")));
    // Still the one box from the load on the main thread.
    EXPECT_EQ(recorder.Count(), 1);
    EXPECT_EQ(workerLog.count(QStringLiteral("Error Reading Schema.  broken: no such table: main.gone")), 1)
        << workerLog.toStdString();
    EXPECT_TRUE(takeNotices().isEmpty());
}

// Locks the file at three different moments and expects the same outcome each time: the earlier
// model stays whole, one message is given, and a later load works again.
TEST_F(SchemaLoad, AFileAnotherProgramHoldsKeepsTheSchemaReadBeforeAndSaysSoOnce)
{
    enum When { BeforeConnecting, WhileConnected, BetweenTwoTables };
    const struct {
        const char *name;
        When when;
    } cases[] = { { "locked before the connection opens", BeforeConnecting },
        { "locked with the connection open", WhileConnected },
        { "locked after the first table was read", BetweenTwoTables } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = loaded();
        const auto connection = std::dynamic_pointer_cast<SQLiteReportDatabase>(w->GetDB())->Connection();
        // Closing first makes the load open the file again, and so meet the lock while connecting.
        if (c.when == BeforeConnecting)
            w->Close();
        // Optional, so that the lock can be taken at the moment each case needs and released with
        // reset().
        std::optional<DatabaseLockedElsewhere> other;
        struct Designer : SchemaDesigner {
            std::function<void(const QString &)> table;
            QStringList messages;
            void UpdateLoadStatus(const QString &text) override { messages << text; }
            bool FieldAddIsOkay(const QString &, const QString &) override { return false; }
            bool TableViewAddIsOkay(const QString &name) override
            {
                table(name);
                return false;
            }
        };
        auto designer = std::make_shared<Designer>();
        bool taken = false;
        designer->table = [&](const QString &name) {
            // By the time "orders" is asked about, "customers" has been read. The designer is used
            // again for the load after the release, and without the taken flag that load would
            // lock the file once more.
            if (c.when == BetweenTwoTables && name == QLatin1String("orders") && !taken) {
                taken = true;
                other.emplace(connection, DatabaseLockedElsewhere::ReadsToo);
            }
        };
        if (c.when != BetweenTwoTables)
            other.emplace(connection, DatabaseLockedElsewhere::ReadsToo);
        w->LoadSchema(designer, false);
        EXPECT_TRUE(w->oDBInfo->LastLoadLocked());
        // Even when one table was already read again, the old model is kept complete, never a mix
        // of old and new.
        EXPECT_EQ(namesOf(w->ListTables()), QStringList({ "customers", "orders", "activities", "entries" }));
        EXPECT_EQ(fieldsOf(w->oDBInfo->LookupTableView(QStringLiteral("orders"))).size(), 4);
        EXPECT_EQ(w->ForeignKeys()->Items.size(), 2u);
        // One word of it, at the end, where the load's progress is told; no
        // box per table, and nothing more is read from a locked file.
        ASSERT_FALSE(designer->messages.isEmpty());
        // The locked message stands where a normal load ends with the empty text.
        EXPECT_EQ(designer->messages.last(), DBInfo::LockedMessage());
        EXPECT_FALSE(designer->messages.contains(QStringLiteral("Processing Views...")))
            << designer->messages.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(takeNotices().isEmpty()) << takeNotices().join(QLatin1Char('\n')).toStdString();

        // Once the other program lets go, the file is read as ever.
        other.reset();
        designer->messages.clear();
        w->LoadSchema(designer, false);
        EXPECT_FALSE(w->oDBInfo->LastLoadLocked());
        EXPECT_EQ(designer->messages.last(), QString());
        EXPECT_EQ(namesOf(w->ListTables()), QStringList({ "customers", "orders", "activities", "entries" }));
    }
}

TEST_F(SchemaLoad, ConnectTwiceAFifoAndNoFile)
{
    // The three spellings "sqlite", "SQLITE" and "SQLite" are all accepted as the database type in
    // this test.
    DBWrapper w(QStringLiteral("sqlite"));
    EXPECT_EQ(w.DatabaseName(), QStringLiteral("*** NO DATABASE FILE SELECTED ***"));
    // No file: an empty private database, so a new wrapper loads an empty
    // schema instead of failing.
    EXPECT_TRUE(w.Connect());
    w.LoadSchema(nullptr, false);
    // A load that finds no tables counts as not loaded, though connecting succeeded.
    EXPECT_FALSE(w.oDBInfo->IsSchemaLoaded());

    DBWrapper f(QStringLiteral("SQLITE"));
    f.SetSQLiteDatabaseFile(path);
    EXPECT_EQ(f.DatabaseName(), QStringLiteral("report.db"));
    EXPECT_TRUE(f.Connect());
    // Connecting again while already connected succeeds, and the query below still works.
    EXPECT_TRUE(f.Connect());
    auto rows = f.SQLSelect(QStringLiteral("SELECT count(*) AS n FROM customers"));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->Field(QStringLiteral("n")).Int64Value(), 3);

    const QString fifo = folder + QStringLiteral("/pipe.db");
    // Opening a pipe for reading can block until a writer appears, so Connect has to refuse it
    // rather than hang. It reports 14, SQLite's code for a file it cannot open, the same as for
    // the missing file below.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    DBWrapper p(QStringLiteral("SQLite"));
    p.SetSQLiteDatabaseFile(fifo);
    EXPECT_FALSE(p.Connect());
    EXPECT_EQ(p.ErrorCode(), 14);

    DBWrapper m(QStringLiteral("SQLite"));
    m.SetSQLiteDatabaseFile(folder + QStringLiteral("/missing.db"));
    EXPECT_FALSE(m.Connect());
    EXPECT_EQ(m.ErrorCode(), 14);
    // SQLite can create a file that is not there. Connect must not, or a mistyped path would turn
    // into an empty database.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/missing.db")));

    const QString text = folder + QStringLiteral("/notes.db");
    QFile out(text);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Plain text without SQLite's header. SQLite reads the header only on first use, so Connect
    // has to read from the file to notice, and then reports 26, the code for a file that is not a
    // database.
    out.write(QByteArray(4096, 'x'));
    out.close();
    DBWrapper n(QStringLiteral("SQLite"));
    n.SetSQLiteDatabaseFile(text);
    EXPECT_FALSE(n.Connect());
    EXPECT_EQ(n.ErrorCode(), 26);
}

}  // namespace
