#include "platform/SQLiteDatabase.h"

#include "platform/Clock.h"
#include "platform/ColumnTypes.h"
#include "platform/SQLiteConnectionState.h"
#include "platform/SQLitePreparedStatement.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <sqlite3.h>

namespace {

// Prepares the first statement of `sql`; `tail` gets where the rest begins.
// A text with no statement at all (blank or only comments) gives nullptr with rc OK.
int prepare(sqlite3 *db, const QByteArray &utf8, int offset, sqlite3_stmt **stmt, int *tailOffset)
{
    const char *start = utf8.constData() + offset;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, start, int(utf8.size() - offset), stmt, &tail);
    if (tailOffset)
        *tailOffset = tail ? int(tail - utf8.constData()) : int(utf8.size());
    return rc;
}

// Starts a call on the connection: clears the last error and reports a
// closed connection as one. The caller holds the state's mutex.
bool beginCall(SQLiteConnectionState &state)
{
    state.ClearError();
    if (state.db)
        return true;
    state.SetError(SQLITE_MISUSE, QStringLiteral("The database is not connected"));
    return false;
}

struct StatementHolder {
    sqlite3_stmt *stmt = nullptr;
    ~StatementHolder() { sqlite3_finalize(stmt); }
};

// The reading-only rule of outside queries.
int readOnlyAuthorizer(void *, int action, const char *arg1, const char *arg2, const char *, const char *)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_PRAGMA: {
        // Only the PRAGMAs that describe the schema (their argument names a
        // table or an index); any other PRAGMA may set something.
        (void)arg2;
        if (arg1 == nullptr)
            return SQLITE_DENY;
        static const char *const readable[] = {"table_info", "table_xinfo", "index_list", "index_info",
                                               "index_xinfo", "foreign_key_list"};
        for (const char *name : readable)
            if (sqlite3_stricmp(arg1, name) == 0)
                return SQLITE_OK;
        return SQLITE_DENY;
    }
    default:
        return SQLITE_DENY;
    }
}

struct ProgressContext {
    qint64 deadlineUs = 0;  // 0: none
    const std::atomic<bool> *cancel = nullptr;
    bool timedOut = false;
    bool cancelled = false;
};

int progress(void *p)
{
    auto *ctx = static_cast<ProgressContext *>(p);
    if (ctx->cancel && ctx->cancel->load(std::memory_order_relaxed)) {
        ctx->cancelled = true;
        return 1;
    }
    if (ctx->deadlineUs && Clock::Instance().Microseconds() >= ctx->deadlineUs) {
        ctx->timedOut = true;
        return 1;
    }
    return 0;
}

// SQLite's own wait for a lock (as sqlite3_busy_timeout waits: short sleeps
// at first, then 100 ms ones, until the timeout), telling the caller as the
// wait begins.
int waitForLock(void *p, int count)
{
    auto &state = *static_cast<SQLiteConnectionState *>(p);
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kSteps = int(std::size(kDelays));
    int waited = 0;
    for (int i = 0; i < std::min(count, kSteps); ++i)
        waited += kDelays[i];
    if (count > kSteps)
        waited += (count - kSteps) * kDelays[kSteps - 1];
    if (waited >= state.busyTimeoutMs)
        return 0;
    if (count == 0 && state.waitStarted) {
        // Called back from inside SQLite: nothing may be thrown through it,
        // and the wait goes on whatever the caller met.
        try {
            state.waitStarted();
        } catch (...) {
        }
    }
    sqlite3_sleep(std::min(count < kSteps ? kDelays[count] : kDelays[kSteps - 1], state.busyTimeoutMs - waited));
    return 1;
}

}  // namespace

SQLiteDatabase::SQLiteDatabase() : m_state(std::make_shared<SQLiteConnectionState>())
{
}

SQLiteDatabase::~SQLiteDatabase()
{
    Close();
}

bool SQLiteDatabase::open(int flags)
{
    std::lock_guard lock(m_state->mutex);
    m_state->ClearError();
    if (m_state->db)
        return true;
    QByteArray path;
    if (m_file.isEmpty()) {
        if (!m_inMemory) {
            m_state->SetError(SQLITE_MISUSE, QStringLiteral("No database file is set"));
            return false;
        }
        path = ":memory:";
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY;
    } else {
        const QFileInfo info(m_file);
        // Opening a FIFO or a device blocks or reads what is no database;
        // only a regular file (or one still to be created) is opened.
        if (info.exists() && !info.isFile()) {
            m_state->SetError(SQLITE_CANTOPEN, QStringLiteral("unable to open database file: not a regular file"));
            return false;
        }
        path = info.absoluteFilePath().toUtf8();
    }
    sqlite3 *db = nullptr;
    // Every call on the connection holds the state's own lock (a statement
    // read to its end holds it throughout), so SQLite's lock, taken again
    // by each step and each cell read, is left out.
    const int rc = sqlite3_open_v2(path.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        m_state->SetError(rc & 0xff, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_busy_handler(db, waitForLock, m_state.get());
    sqlite3_extended_result_codes(db, 0);
    // SQLite opens lazily: read the schema now so that a file that is not a
    // database fails here rather than at the first query.
    char *message = nullptr;
    const int check = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &message);
    if (check != SQLITE_OK) {
        m_state->SetError(check & 0xff, QString::fromUtf8(message ? message : sqlite3_errstr(check)));
        sqlite3_free(message);
        sqlite3_close_v2(db);
        return false;
    }
    m_state->db = db;
    return true;
}

void SQLiteDatabase::SetBusyTimeout(int milliseconds)
{
    std::lock_guard lock(m_state->mutex);
    m_state->busyTimeoutMs = milliseconds;
}

void SQLiteDatabase::SetWaitStarted(std::function<void()> started)
{
    std::lock_guard lock(m_state->mutex);
    m_state->waitStarted = std::move(started);
}

bool SQLiteDatabase::CreateDatabaseFile()
{
    if (m_readOnly) {
        std::lock_guard lock(m_state->mutex);
        m_state->SetError(SQLITE_READONLY, QStringLiteral("A read-only connection cannot create a database file"));
        return false;
    }
    return open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

bool SQLiteDatabase::Connect()
{
    return open(m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
}

bool SQLiteDatabase::IsConnected() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->db != nullptr;
}

void SQLiteDatabase::Close()
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->db) {
        // close_v2: statements still alive keep the connection as a zombie
        // until they are finalized; they refuse to run meanwhile.
        sqlite3_close_v2(m_state->db);
        m_state->db = nullptr;
    }
}

bool SQLiteDatabase::FileMoved() const
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->db)
        return false;
    int moved = 0;
    if (sqlite3_file_control(m_state->db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK)
        return false;
    return moved != 0;
}

bool SQLiteDatabase::InTransaction() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->db && sqlite3_get_autocommit(m_state->db) == 0;
}

bool SQLiteDatabase::SQLExecute(const QString &sql)
{
    return SQLExecute(sql, {});
}

bool SQLiteDatabase::SQLExecute(const QString &sql, const QList<Variant> &values)
{
    std::lock_guard lock(m_state->mutex);
    if (!beginCall(*m_state))
        return false;
    const QByteArray utf8 = sql.toUtf8();
    int offset = 0;
    bool first = true;
    while (offset < utf8.size()) {
        StatementHolder h;
        int next = 0;
        const int rc = prepare(m_state->db, utf8, offset, &h.stmt, &next);
        if (rc != SQLITE_OK) {
            m_state->SetErrorFromDb(rc);
            return false;
        }
        if (!h.stmt)
            break;  // only blanks or comments remain
        if (first) {
            for (int i = 0; i < values.size(); ++i)
                if (!m_state->BindValue(h.stmt, i, values[i], 0))
                    return false;
            first = false;
        }
        if (!m_state->Run(h.stmt))
            return false;
        offset = next;
    }
    return true;
}

RecordSetRef SQLiteDatabase::SQLSelect(const QString &sql)
{
    return SQLSelect(sql, {});
}

RecordSetRef SQLiteDatabase::SQLSelect(const QString &sql, const QList<Variant> &values)
{
    std::lock_guard lock(m_state->mutex);
    if (!beginCall(*m_state))
        return nullptr;
    StatementHolder h;
    const int rc = prepare(m_state->db, sql.toUtf8(), 0, &h.stmt, nullptr);
    if (rc != SQLITE_OK) {
        m_state->SetErrorFromDb(rc);
        return nullptr;
    }
    if (!h.stmt) {
        m_state->SetError(SQLITE_MISUSE, QStringLiteral("The SQL text holds no statement"));
        return nullptr;
    }
    for (int i = 0; i < values.size(); ++i)
        if (!m_state->BindValue(h.stmt, i, values[i], 0))
            return nullptr;
    return m_state->ReadRows(h.stmt);
}

std::shared_ptr<SQLitePreparedStatement> SQLiteDatabase::Prepare(const QString &sql)
{
    std::lock_guard lock(m_state->mutex);
    if (!beginCall(*m_state))
        return nullptr;
    sqlite3_stmt *stmt = nullptr;
    const int rc = prepare(m_state->db, sql.toUtf8(), 0, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        m_state->SetErrorFromDb(rc);
        sqlite3_finalize(stmt);
        return nullptr;
    }
    if (!stmt) {
        m_state->SetError(SQLITE_MISUSE, QStringLiteral("The SQL text holds no statement"));
        return nullptr;
    }
    return std::make_shared<SQLitePreparedStatement>(m_state, m_state->db, stmt);
}

qint64 SQLiteDatabase::LastRowID() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->db ? sqlite3_last_insert_rowid(m_state->db) : 0;
}

RecordSetRef SQLiteDatabase::FieldSchema(const QString &table)
{
    RecordSetRef info;
    {
        QString quoted = table;
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        info = SQLSelect(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted));
    }
    if (!info)
        return nullptr;
    const QStringList names{QStringLiteral("ColumnName"), QStringLiteral("FieldType"),   QStringLiteral("IsPrimary"),
                            QStringLiteral("NotNull"),    QStringLiteral("Length"),      QStringLiteral("DeclaredType"),
                            QStringLiteral("DefaultValue")};
    std::vector<std::vector<DatabaseField>> rows;
    for (info->MoveFirst(); !info->AfterLastRow(); info->MoveNext()) {
        const QString declared = info->Field(QStringLiteral("type")).StringValue();
        rows.push_back({
            DatabaseField(names[0], info->Field(QStringLiteral("name")).Value()),
            DatabaseField(names[1], Variant(ColumnTypes::FromDeclaredType(declared))),
            DatabaseField(names[2], Variant(info->Field(QStringLiteral("pk")).Int64Value() > 0)),
            DatabaseField(names[3], Variant(info->Field(QStringLiteral("notnull")).Int64Value() != 0)),
            DatabaseField(names[4], Variant(0)),
            DatabaseField(names[5], Variant(declared)),
            DatabaseField(names[6], info->Field(QStringLiteral("dflt_value")).Value()),
        });
    }
    const QList<int> types{ColumnTypes::Text, ColumnTypes::Int64, ColumnTypes::Boolean, ColumnTypes::Boolean,
                           ColumnTypes::Int64, ColumnTypes::Text, ColumnTypes::Text};
    return std::make_shared<RecordSet>(names, std::move(rows), types);
}

RecordSetRef SQLiteDatabase::TableSchema()
{
    return SQLSelect(QStringLiteral(
        "SELECT name AS TableName FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "ORDER BY name"));
}

RecordSetRef SQLiteDatabase::SelectReadOnly(const QString &sql, const QList<Variant> &values,
                                            const ReadOnlyQueryLimits &limits)
{
    std::lock_guard lock(m_state->mutex);
    if (!beginCall(*m_state))
        return nullptr;
    sqlite3 *db = m_state->db;
    ProgressContext ctx;
    ctx.cancel = limits.cancel;
    if (limits.timeLimitMs > 0)
        ctx.deadlineUs = Clock::Instance().Microseconds() + limits.timeLimitMs * 1000;
    // The authorizer is checked when the statement compiles (and again if
    // SQLite recompiles it while stepping), so it stays on until the end.
    sqlite3_set_authorizer(db, readOnlyAuthorizer, nullptr);
    sqlite3_progress_handler(db, 1000, progress, &ctx);
    // Defensive mode refuses what could corrupt the file even through a
    // reading statement; an untrusted schema keeps functions with side
    // effects out of views and triggers that the report file's SQL reaches.
    int defensive = 0;
    int trusted = 1;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    struct Restore {
        sqlite3 *db;
        int defensive;
        int trusted;
        ~Restore()
        {
            sqlite3_progress_handler(db, 0, nullptr, nullptr);
            sqlite3_set_authorizer(db, nullptr, nullptr);
            sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, defensive, nullptr);
            sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, trusted, nullptr);
        }
    } restore{db, defensive, trusted};

    StatementHolder h;
    const int rc = prepare(db, sql.toUtf8(), 0, &h.stmt, nullptr);
    if (rc != SQLITE_OK) {
        m_state->SetErrorFromDb(rc);
        return nullptr;
    }
    if (!h.stmt) {
        m_state->SetError(SQLITE_MISUSE, QStringLiteral("The SQL text holds no statement"));
        return nullptr;
    }
    if (!sqlite3_stmt_readonly(h.stmt)) {
        m_state->SetError(SQLITE_AUTH, QStringLiteral("Only statements that read are allowed here"));
        return nullptr;
    }
    for (int i = 0; i < values.size(); ++i)
        if (!m_state->BindValue(h.stmt, i, values[i], 0))
            return nullptr;
    RecordSetRef rows = m_state->ReadRows(h.stmt, limits.maxBytes);
    if (!rows && (ctx.timedOut || ctx.cancelled)) {
        m_state->SetError(SQLITE_INTERRUPT, ctx.cancelled
                                                ? QStringLiteral("The query was cancelled")
                                                : QStringLiteral("The query took longer than %1 ms").arg(limits.timeLimitMs));
    }
    return rows;
}

bool SQLiteDatabase::IsKeyword(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    return sqlite3_keyword_check(utf8.constData(), int(utf8.size())) != 0;
}

bool SQLiteDatabase::Error() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->error;
}

int SQLiteDatabase::ErrorCode() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->errorCode;
}

QString SQLiteDatabase::ErrorMessage() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->errorMessage;
}
