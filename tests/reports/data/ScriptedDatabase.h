#pragma once

#include "reports/data/DID_UdadezodEro/Database.h"

#include <QStringList>
#include <optional>
#include <vector>

// A server connection the tests script: it records every statement with its
// bound values and answers each with the first scripted reply whose text the
// statement contains (rows, or an error in the error-flag style). A statement
// no reply matches fails, so a reader cannot pass by running something else.
class ScriptedDatabase : public DID_UdadezodEro::Database {
public:
    struct Call {
        QString sql;
        QList<Variant> values;
    };

    // Rows with the given column names; `types` are ColumnTypes codes.
    static RecordSetRef Rows(const QStringList &names, const std::vector<std::vector<Variant>> &values,
                             const QList<int> &types = {})
    {
        std::vector<std::vector<DatabaseField>> rows;
        for (const auto &row : values) {
            std::vector<DatabaseField> fields;
            for (int i = 0; i < names.size(); ++i)
                fields.emplace_back(names[i], i < int(row.size()) ? row[size_t(i)] : Variant());
            rows.push_back(std::move(fields));
        }
        return std::make_shared<RecordSet>(names, std::move(rows), types);
    }

    // Answers statements containing `part` with `rows` (nullptr: no row set).
    void Answer(const QString &part, RecordSetRef rows) { m_replies.push_back({part, std::move(rows), QString(), std::nullopt}); }
    void Fail(const QString &part, const QString &message) { m_replies.push_back({part, nullptr, message, std::nullopt}); }
    // Fails statements containing `part` whose first bound value is `bound`.
    void FailWhenBound(const QString &part, const Variant &bound, const QString &message)
    {
        m_replies.push_back({part, nullptr, message, bound});
    }

    bool IsSQLite() const override { return false; }
    bool Connect() override { return true; }
    bool IsConnected() const override { return true; }
    void Close() override {}
    bool Commit() override { return true; }
    bool Rollback() override { return true; }
    bool SQLExecute(const QString &sql) override
    {
        calls.push_back({sql, {}});
        return setError(QStringLiteral("no statements are executed here"));
    }
    RecordSetRef SQLSelect(const QString &sql, const QList<Variant> &values = {}) override
    {
        calls.push_back({sql, values});
        for (const auto &reply : m_replies)
            if (sql.contains(reply.part) && (!reply.bound || (!values.isEmpty() && values[0] == *reply.bound))) {
                if (!reply.error.isEmpty()) {
                    setError(reply.error);
                    return nullptr;
                }
                clearError();
                return reply.rows ? copy(*reply.rows) : nullptr;
            }
        setError(QStringLiteral("unscripted statement"));
        return nullptr;
    }
    RecordSetRef SelectReadOnly(const QString &sql, const std::atomic<bool> * = nullptr) override
    {
        return SQLSelect(sql);
    }
    std::shared_ptr<SQLitePreparedStatement> Prepare(const QString &) override { return nullptr; }
    RecordSetRef TableSchema() override { return SQLSelect(QStringLiteral("<table schema>")); }
    RecordSetRef FieldSchema(const QString &table) override
    {
        return SQLSelect(QStringLiteral("<field schema>"), {Variant(table)});
    }
    bool Error() const override { return !m_error.isEmpty(); }
    int ErrorCode() const override { return m_error.isEmpty() ? 0 : 1; }
    QString ErrorMessage() const override { return m_error; }
    QString DatabaseName() const override { return databaseName; }

    // The statements in order, without the schema services.
    QStringList Statements() const
    {
        QStringList out;
        for (const auto &c : calls)
            if (!c.sql.startsWith(QLatin1Char('<')))
                out << c.sql;
        return out;
    }

    std::vector<Call> calls;
    QString databaseName;

private:
    struct Reply {
        QString part;
        RecordSetRef rows;
        QString error;
        std::optional<Variant> bound;
    };
    static RecordSetRef copy(const RecordSet &rows) { return std::make_shared<RecordSet>(rows); }
    bool setError(const QString &message)
    {
        m_error = message;
        return false;
    }
    void clearError() { m_error.clear(); }

    std::vector<Reply> m_replies;
    QString m_error;
};
