#include "reports/data/DID_UdadezodEro/DBInfo.h"

#include "platform/Date.h"
#include "platform/MainThread.h"
#include "platform/RuntimeException.h"
#include "platform/ScopeGuard.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"
#include "reports/data/DEZ_PathKit/PathGraph.h"
#include "reports/data/DID_UdadezodEro/RecordJSON.h"
#include "reports/data/DID_UdadezodEro/ReportDataNotifier.h"
#include "reports/data/SQLGeneratorQMR/Generator.h"
#include "reports/model/mStrings.h"

#include <QHash>
#include <QRegularExpression>
#include <functional>
#include <optional>

namespace DID_UdadezodEro {

namespace {

struct NameParts {
    QString table;
    QString field;
    bool dotted = false;
};

// table = text before the first ".", field = text between the first and the
// second "."; without "." the whole text is the table.
NameParts splitReference(const QString &reference)
{
    const QStringList parts = reference.split(QLatin1Char('.'));
    NameParts out;
    out.table = parts.value(0);
    out.field = parts.value(1);
    out.dotted = parts.size() > 1;
    return out;
}

// Lists handed out are new lists of the model's own records.
TableViewList filterTables(const TableViewList &all, std::optional<eType> kind)
{
    TableViewList out;
    for (const auto &t : all)
        if (!kind || t->Type == *kind)
            out.push_back(t);
    return out;
}

QStringList fieldNamesOf(const Variant &value)
{
    if (value.IsNil())
        return {};
    const auto list = value.IsObject() ? value.ObjectAs<JSONItem>() : nullptr;
    if (!list)
        throw TypeMismatchException(QStringLiteral("The report schema holds a value that is not a list of names"));
    QStringList names;
    for (int i = 0; i < list->Count(); ++i) {
        const Variant name = list->ValueAt(i);
        if (!name.IsText())
            throw TypeMismatchException(QStringLiteral("The report schema holds a value that is not a list of names"));
        names << name.StringValue();
    }
    return names;
}

}  // namespace

struct LiveSchemaCache {
    struct Column {
        QString xojoType;
        QString dbmsType;
    };
    using Columns = QHash<QString, Column>;
    const Database *db = nullptr;
    QString stamp;  // schema version and file of the main database
    QHash<QString, std::optional<Columns>> tables;
};

// Looks names of a report up: in the live database when the model's
// connection is open (a report may name what the stored description lacks),
// otherwise in the model. Remembers the first unknown name as its message.
class SchemaNameCheck {
public:
    using Column = LiveSchemaCache::Column;

    SchemaNameCheck(const DBInfo &model, DatabaseRef db, LiveSchemaCache &live)
        : m_model(model), m_db(std::move(db)), m_cache(m_local)
    {
        m_live = m_db && m_db->IsConnected();
        if (!m_live)
            return;
        // Reading every table's columns for every build is most of its cost;
        // they are read again only when the schema or the file changed.
        const RecordSetRef stamp = m_db->SQLSelect(QStringLiteral(
            "SELECT (SELECT schema_version FROM pragma_schema_version) || '|' || "
            "(SELECT file FROM pragma_database_list WHERE name = 'main')"));
        if (lockedOut())
            return;
        const QString text = stamp && !stamp->IsEOF() ? stamp->IdxField(1).StringValue() : QString();
        if (text.isEmpty() || live.db != m_db.get() || live.stamp != text) {
            live.tables.clear();
            live.db = m_db.get();
            live.stamp = text;
        }
        if (!text.isEmpty())
            m_cache = std::ref(live.tables);
    }

    // The column, or nothing (with the message set when it is the first).
    std::optional<Column> Check(const QString &table, const QString &field, const QString &fullName)
    {
        if (table.isEmpty()) {
            if (auto column = anyTableField(field))
                return column;
            fail(mStrings::The_Field_Does_Not_Exist(QString()), fullName);
            return std::nullopt;
        }
        const auto *columns = tableColumns(table);
        if (!columns) {
            fail(mStrings::The_Table_or_VIew_Does_Not_Exist(QString()), fullName);
            return std::nullopt;
        }
        const auto it = columns->find(field.toCaseFolded());
        if (it == columns->end()) {
            fail(mStrings::The_Field_Does_Not_Exist(QString()), fullName);
            return std::nullopt;
        }
        return *it;
    }

    QString firstError;
    // Another program held the database: the names were looked up in the
    // model from then on, and nothing says they are right.
    bool locked = false;

private:
    using Columns = LiveSchemaCache::Columns;

    // Each statement on a locked file waits out the busy timeout and tells
    // nothing: the model answers the rest, and no table is taken for missing.
    bool lockedOut()
    {
        if (!m_db->Locked())
            return false;
        locked = true;
        m_live = false;
        m_cache = std::ref(m_local);
        return true;
    }

    void fail(const QString &text, const QString &fullName)
    {
        if (firstError.isEmpty())
            firstError = QString(text).replace(QStringLiteral("%1"), fullName);
    }

    const Columns *tableColumns(const QString &table)
    {
        const QString key = table.toCaseFolded();
        auto &cache = m_cache.get();
        auto it = cache.find(key);
        if (it == cache.end()) {
            std::optional<Columns> columns;
            if (m_live) {
                const RecordSetRef rows = m_db->FieldSchema(table);
                if (lockedOut())
                    return tableColumns(table);
                if (rows && !m_db->Error() && rows->RecordCount() > 0) {
                    columns.emplace();
                    for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext()) {
                        const QString declared = rows->HasField(QStringLiteral("DeclaredType"))
                                                     ? rows->Field(QStringLiteral("DeclaredType")).StringValue()
                                                     : QString();
                        columns->insert(rows->Field(QStringLiteral("ColumnName")).StringValue().toCaseFolded(),
                                        {TableViewInfo::GetFieldType(rows->Field(QStringLiteral("FieldType")).Int64Value()),
                                         declared});
                    }
                }
            } else if (const auto info = m_model.LookupTableView(table)) {
                columns.emplace();
                for (const auto &f : info->ListFields())
                    if (!columns->contains(f->FieldName.toCaseFolded()))
                        columns->insert(f->FieldName.toCaseFolded(), {f->XojoType, f->DBMSType});
            }
            it = cache.insert(key, columns);
        }
        return it->has_value() ? &**it : nullptr;
    }

    std::optional<Column> anyTableField(const QString &field)
    {
        if (field.isEmpty())
            return std::nullopt;
        QStringList tables;
        const RecordSetRef rows = m_live
            ? m_db->SQLSelect(QStringLiteral(
                "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY rowid"))
            : nullptr;
        if (m_live && !lockedOut()) {
            if (rows)
                for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext())
                    tables << rows->IdxField(1).StringValue();
        } else {
            for (const auto &t : m_model.ListTablesAndViews())
                tables << t->Name;
        }
        for (const QString &table : tables)
            if (const auto *columns = tableColumns(table)) {
                const auto it = columns->find(field.toCaseFolded());
                if (it != columns->end())
                    return *it;
            }
        return std::nullopt;
    }

    const DBInfo &m_model;
    DatabaseRef m_db;
    bool m_live = false;
    QHash<QString, std::optional<Columns>> m_local;
    std::reference_wrapper<QHash<QString, std::optional<Columns>>> m_cache;
};

DBInfo::DBInfo() : m_keys(std::make_shared<ForeignKeyList>()), m_liveCache(std::make_shared<LiveSchemaCache>())
{
}

// ---- lists and lookups ----

TableViewList DBInfo::ListTables() const
{
    std::lock_guard lock(m_keys->Mutex());
    return filterTables(aroTablesViews, TableKind::Table);
}

TableViewList DBInfo::ListTablesAndViews() const
{
    std::lock_guard lock(m_keys->Mutex());
    return filterTables(aroTablesViews, std::nullopt);
}

TableViewList DBInfo::ListViews() const
{
    std::lock_guard lock(m_keys->Mutex());
    return filterTables(aroTablesViews, TableKind::View);
}

TableViewInfoRef DBInfo::LookupTableView(const QString &name, TableViewInfoRef fallback) const
{
    std::lock_guard lock(m_keys->Mutex());
    for (const auto &t : aroTablesViews)
        if (TextEquals(t->Name, name))
            return t;
    return fallback;
}

bool DBInfo::HasManualForeignKeys() const
{
    std::lock_guard lock(m_keys->Mutex());
    for (const auto &k : m_keys->Items)
        if (k->ManualEntry)
            return true;
    return false;
}

bool DBInfo::IsSchemaLoaded() const
{
    std::lock_guard lock(m_keys->Mutex());
    return !aroTablesViews.empty();
}

bool DBInfo::IsFieldOkay(const QString &table, const QString &field) const
{
    return OkayToAddField ? OkayToAddField(table, field) : false;
}

bool DBInfo::okayToAddTableView(const QString &name) const
{
    return OkayToAddTableView ? OkayToAddTableView(name) : false;
}

void DBInfo::raiseMessage(const QString &text) const
{
    if (Message)
        Message(text);
}

bool DBInfo::IsOkayToUse(const QString &name)
{
    if (TextEquals(name.left(4), QStringLiteral("SSD_")))
        return false;
    if (TextEquals(name.left(7), QStringLiteral("sqlite_")))
        return false;
    return true;
}

qint64 DBInfo::FindBindType(const QString &table, const QString &field) const
{
    const auto info = LookupTableView(table);
    if (!info)
        return -1;
    return info->FindBindType(field, mDB.get());
}

bool DBInfo::HasDynamicVariables() const
{
    for (const auto &c : aroQueryConditions)
        if (c && c->bIsRuntime)
            return true;
    return false;
}

bool DBInfo::HaveDynamicOptionalPopup(QueryConditionList &conditions) const
{
    for (const auto &c : aroQueryConditions)
        if (c && c->bIsRuntime && c->bOptionalSelect)
            conditions.push_back(c);
    return !conditions.empty();
}

// ---- loading from the database ----

void DBInfo::SchemaLoad(DatabaseRef db, bool keepManualKeys)
{
    mDB = db;
    m_loadLocked = false;
    if (!db)
        return;
    if (!db->Connect()) {
        m_loadLocked = db->Locked();
        raiseMessage(m_loadLocked ? LockedMessage() : QStringLiteral("Couldnt not connect to the database."));
        return;
    }
    std::vector<ForeignKeyRef> kept;
    if (keepManualKeys) {
        std::lock_guard lock(m_keys->Mutex());
        for (const auto &k : m_keys->Items)
            if (k->ManualEntry)
                kept.push_back(k->Clone());
    }
    TableViewList tables;
    std::vector<ForeignKeyRef> keys;
    {
        // Whatever happens below, the model ends with what was read, unless
        // another program held the file: what it had read before stays
        // rather than an empty or partial schema.
        ScopeGuard swapIn([&] {
            if (m_loadLocked)
                return;
            std::lock_guard lock(m_keys->Mutex());
            aroTablesViews = tables;
            m_keys->Items = keys;
            aroRelations.clear();
        });
        raiseMessage(QStringLiteral("Processing Tables..."));
        GetTables(*db, tables);
        m_loadLocked = db->Locked();
        if (!m_loadLocked) {
            raiseMessage(QStringLiteral("Processing Views..."));
            GetViews(*db, tables);
            m_loadLocked = db->Locked();
        }
        if (!m_loadLocked) {
            raiseMessage(QStringLiteral("Processing Foreign Keys..."));
            GetForeignKeys(*db, keys);
            m_loadLocked = db->Locked();
        }
        if (keepManualKeys)
            for (const auto &k : kept)
                keys.push_back(k->Clone());
    }
    if (m_loadLocked) {
        raiseMessage(LockedMessage());
        return;
    }
    raiseMessage(QStringLiteral("Calculating Relationship Paths..."));
    for (const QString &warning : BuildPathingCells())
        ReportDataNotifier::Notify(warning, QString(), warning);
    raiseMessage(QString());
}

void DBInfo::GetTables(Database &db, TableViewList &tables)
{
    const RecordSetRef rows = db.TableSchema();
    if (db.Error() || !rows)
        return;
    for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext()) {
        const QString name = rows->IdxField(1).StringValue();
        raiseMessage(QStringLiteral("Processing ") + name);
        if (!IsOkayToUse(name))
            continue;
        if (!okayToAddTableView(name))
            continue;
        auto info = std::make_shared<TableViewInfo>();
        info->Type = TableKind::Table;
        info->Name = name;
        info->GetFieldSchema(db, *this);
        if (db.Locked())
            return;
        tables.push_back(info);
    }
}

void DBInfo::GetViews(Database &db, TableViewList &tables)
{
    if (!db.IsSQLite())
        return;
    readViews(db, QStringLiteral("select name, sql from sqlite_master where type = 'view'"), QStringLiteral("name"),
              tables);
}

void DBInfo::readViews(Database &db, const QString &sql, const QString &nameColumn, TableViewList &tables)
{
    const RecordSetRef rows = db.SQLSelect(sql);
    if (db.Error() || !rows)
        return;
    for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext()) {
        const QString name =
            (nameColumn.isEmpty() ? rows->IdxField(1) : rows->Field(nameColumn)).StringValue();
        if (!okayToAddTableView(name))
            continue;
        auto info = std::make_shared<TableViewInfo>();
        info->Type = TableKind::View;
        info->Name = name;
        info->GetFieldSchema(db, *this);
        if (db.Locked())
            return;
        tables.push_back(info);
    }
}

void DBInfo::GetViews_Informix(Database &db, TableViewList &tables)
{
    readViews(db,
              QStringLiteral("select unique sysviews.tabid, systables.tabname from systables, sysviews where "
                             "systables.tabid=sysviews.tabid order by systables.tabname"),
              QStringLiteral("tabname"), tables);
}

void DBInfo::GetViews_MySQL(Database &db, TableViewList &tables)
{
    readViews(db, QStringLiteral("SHOW FULL TABLES WHERE TABLE_TYPE LIKE 'VIEW';"), QString(), tables);
}

void DBInfo::GetViews_ODBC(Database &db, TableViewList &tables)
{
    readViews(db, QStringLiteral("SELECT  name FROM    sys.objects WHERE   type = 'V' order by name"),
              QStringLiteral("name"), tables);
}

void DBInfo::GetViews_Postgres(Database &db, TableViewList &tables)
{
    readViews(db,
              QStringLiteral("select viewname, definition from pg_catalog.pg_views where schemaname NOT IN "
                             "('pg_catalog', 'information_schema') order by viewname;"),
              QStringLiteral("viewname"), tables);
}

void DBInfo::GetForeignKeys(Database &db, std::vector<ForeignKeyRef> &keys)
{
    if (!db.IsSQLite())
        return;
    ScopeGuard kind([this] { m_databaseType = SQLGeneratorQMR::DatabaseKind::SQLite; });
    const RecordSetRef tables = db.TableSchema();
    if (db.Error() || !tables)
        return;
    for (tables->MoveFirst(); !tables->IsEOF(); tables->MoveNext()) {
        const QString t = tables->Field(QStringLiteral("tablename")).StringValue();
        QString literal = t;
        literal.replace(QLatin1Char('\''), QLatin1String("''"));
        const RecordSetRef rows = db.SQLSelect(QStringLiteral("PRAGMA foreign_key_list('%1')").arg(literal));
        if (db.Error())
            return;
        if (!rows)
            continue;
        for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext()) {
            auto key = std::make_shared<ForeignKey>();
            key->Table = t;
            key->Column = rows->Field(QStringLiteral("From")).StringValue();
            key->ForeignTable = rows->Field(QStringLiteral("table")).StringValue();
            key->ForeignColumn = rows->Field(QStringLiteral("to")).StringValue();
            if (key->ForeignColumn.isEmpty()) {
                // "REFERENCES parent" names the parent's primary key: take
                // it when the parent has exactly one primary-key column.
                const RecordSetRef parent = db.FieldSchema(key->ForeignTable);
                QStringList primary;
                if (parent && !db.Error())
                    for (parent->MoveFirst(); !parent->IsEOF(); parent->MoveNext())
                        if (parent->Field(QStringLiteral("IsPrimary")).BooleanValue())
                            primary << parent->Field(QStringLiteral("ColumnName")).StringValue();
                if (primary.size() == 1)
                    key->ForeignColumn = primary.first();
            }
            key->Name = t + QLatin1Char('.') + key->Column + QStringLiteral(" = ") + key->ForeignTable + QLatin1Char('.') +
                        key->ForeignColumn;
            keys.push_back(key);
        }
    }
}

void DBInfo::GetForeignKeys_MSSQL(Database &db, std::vector<ForeignKeyRef> &keys)
{
    static const QString sql = QStringLiteral(
        "Select PKTABLE_QUALIFIER = CONVERT(SYSNAME,DB_NAME()),  PKTABLE_OWNER = CONVERT(SYSNAME,SCHEMA_NAME("
        "O1.SCHEMA_ID)),  TABLE_NAME = CONVERT(SYSNAME,O1.NAME),  COLUMN_NAME = CONVERT(SYSNAME,C1.NAME),  FK"
        "TABLE_QUALIFIER = CONVERT(SYSNAME,DB_NAME()), FKTABLE_OWNER = CONVERT(SYSNAME,SCHEMA_NAME(O2.SCHEMA_"
        "ID)),  FOREIGN_TABLE_NAME = CONVERT(SYSNAME,O2.NAME),   FOREIGN_COLUMN_NAME = CONVERT(SYSNAME,C2.NAM"
        "E),  UPDATE_RULE = CONVERT(SMALLINT,Case  OBJECTPROPERTY(F.OBJECT_ID,'CnstIsUpdateCascade')    WHEN "
        "1 Then 0   Else 1     End),     DELETE_RULE = CONVERT(SMALLINT,Case  OBJECTPROPERTY(F.OBJECT_ID,'Cns"
        "tIsDeleteCascade')      WHEN 1 Then 0     Else 1       End),       FK_NAME = CONVERT(SYSNAME,OBJECT_"
        "NAME(F.OBJECT_ID)),       PK_NAME = CONVERT(SYSNAME,I.NAME),       DEFERRABILITY = CONVERT(SMALLINT,"
        "7)       FROM   SYS.ALL_OBJECTS O1,       SYS.ALL_OBJECTS O2,       SYS.ALL_COLUMNS C1,       SYS.AL"
        "L_COLUMNS C2,       SYS.FOREIGN_KEYS F       INNER Join SYS.FOREIGN_KEY_COLUMNS K       ON (K.CONSTR"
        "AINT_OBJECT_ID = F.OBJECT_ID)       INNER Join SYS.INDEXES I       ON (F.REFERENCED_OBJECT_ID = I.OB"
        "JECT_ID       And F.KEY_INDEX_ID = I.INDEX_ID)       WHERE  O1.OBJECT_ID = F.REFERENCED_OBJECT_ID   "
        "    And O2.OBJECT_ID = F.PARENT_OBJECT_ID       And C1.OBJECT_ID = F.REFERENCED_OBJECT_ID       And "
        "C2.OBJECT_ID = F.PARENT_OBJECT_ID       And C1.COLUMN_ID = K.REFERENCED_COLUMN_ID      And C2.COLUMN"
        "_ID = K.PARENT_COLUMN_ID ");
    const RecordSetRef rows = db.SQLSelect(sql);
    if (db.Error() || !rows)
        return;
    for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext())
        keys.push_back(std::make_shared<ForeignKey>(*rows));
}

std::vector<ForeignKeyRef> DBInfo::MySQLForeignKeys(Database &db, const QString &schema)
{
    const RecordSetRef rows = db.SQLSelect(
        QStringLiteral("SELECT CONCAT(table_name, '.', column_name, ' -> ', referenced_table_name, '.', "
                       "referenced_column_name) AS list_of_fks FROM information_schema.KEY_COLUMN_USAGE "
                       "WHERE REFERENCED_TABLE_SCHEMA = ? AND REFERENCED_TABLE_NAME IS NOT NULL "
                       "ORDER BY TABLE_NAME, COLUMN_NAME"),
        {Variant(schema)});
    std::vector<ForeignKeyRef> keys;
    if (db.Error() || !rows)
        return keys;
    for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext())
        keys.push_back(std::make_shared<ForeignKey>(rows->Field(QStringLiteral("list_of_fks")).StringValue(), false));
    return keys;
}

void DBInfo::GetForeignKeys_MySQL(Database &db, std::vector<ForeignKeyRef> &keys)
{
    for (auto &key : MySQLForeignKeys(db, db.DatabaseName()))
        keys.push_back(std::move(key));
}

void DBInfo::GetForeignKeys_PostgreSQL(Database &db, std::vector<ForeignKeyRef> &keys)
{
    const RecordSetRef tables = db.TableSchema();
    if (db.Error() || !tables)
        return;
    for (tables->MoveFirst(); !tables->IsEOF(); tables->MoveNext()) {
        const RecordSetRef rows = db.SQLSelect(
            QStringLiteral("SELECT tc.constraint_name, tc.table_name, kcu.column_name, ccu.table_name AS "
                           "foreign_table_name, ccu.column_name AS foreign_column_name "
                           "FROM information_schema.table_constraints AS tc "
                           "JOIN information_schema.key_column_usage AS kcu ON tc.constraint_name = kcu.constraint_name "
                           "JOIN information_schema.constraint_column_usage AS ccu ON ccu.constraint_name = "
                           "tc.constraint_name WHERE tc.constraint_type = 'FOREIGN KEY' AND tc.table_name = ?"),
            {Variant(tables->Field(QStringLiteral("TableName")).StringValue())});
        if (db.Error())
            return;
        if (!rows)
            continue;
        for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext())
            keys.push_back(std::make_shared<ForeignKey>(*rows));
    }
}

QStringList DBInfo::BuildPathingCells()
{
    QStringList names;
    std::vector<ForeignKeyRef> keys;
    {
        std::lock_guard lock(m_keys->Mutex());
        for (const auto &t : aroTablesViews)
            names << t->Name;
        keys = m_keys->Items;
    }
    QStringList warnings;
    auto graph = std::make_shared<const DEZ_PathKit::PathGraph>(DEZ_PathKit::PathGraph::Build(names, keys, &warnings));
    m_keys->SetGraph(std::move(graph));
    return warnings;
}

// ---- the stored description ----

void DBInfo::FromJSON(const JSONItemRef &description)
{
    if (!description)
        throw NilObjectException(QStringLiteral("No stored database description"));
    TableViewList tables;
    for (const auto &e : RecordJSON::Objects(description, QStringLiteral("aroTablesViews")))
        tables.push_back(std::make_shared<TableViewInfo>(e));
    std::vector<ForeignKeyRef> keys;
    for (const auto &e : RecordJSON::Objects(description, QStringLiteral("aroForeignKeys")))
        keys.push_back(std::make_shared<ForeignKey>(e));
    std::vector<RelationsRef> relations;
    for (const auto &e : RecordJSON::Objects(description, QStringLiteral("aroRelations")))
        relations.push_back(std::make_shared<Relations>(e, m_keys));
    auto constants = std::make_shared<Dictionary>();
    for (const auto &e : RecordJSON::Objects(description, QStringLiteral("Constants"))) {
        const QString key = Trim(RecordJSON::Text(e, QStringLiteral("key")));
        const QString value = Trim(RecordJSON::Text(e, QStringLiteral("value")));
        if (!key.isEmpty())
            constants->SetValue(key, value);
    }
    {
        std::lock_guard lock(m_keys->Mutex());
        aroTablesViews = std::move(tables);
        m_keys->Items = std::move(keys);
        aroRelations = std::move(relations);
        dictConstants = constants;
    }
    for (const QString &warning : BuildPathingCells())
        ReportDataNotifier::Notify(warning, QString(), warning);
}

void DBInfo::ConvertFromVersion_0(const JSONItemRef &definition)
{
    if (!definition)
        throw NilObjectException(QStringLiteral("No report definition"));
    TableViewList converted;
    for (const auto &[key, kind] : {std::pair{QStringLiteral("Tables"), TableKind::Table},
                                    std::pair{QStringLiteral("View"), TableKind::View}}) {
        const Variant value = definition->Lookup(key, Variant());
        if (value.IsNil())
            continue;
        const auto object = value.IsObject() ? value.ObjectAs<JSONItem>() : nullptr;
        if (!object || (object->Count() > 0 && !object->IsObject()))
            throw IllegalCastException(QStringLiteral("The value of \"%1\" is not an object").arg(key));
        for (const QString &tableName : object->Names()) {
            const Variant fieldsValue = object->Value(tableName);
            const auto fields = fieldsValue.IsObject() ? fieldsValue.ObjectAs<JSONItem>() : nullptr;
            if (!fields || (fields->Count() > 0 && !fields->IsObject()))
                throw IllegalCastException(QStringLiteral("The value of \"%1\" in \"%2\" is not an object").arg(tableName, key));
            auto info = std::make_shared<TableViewInfo>();
            info->Name = tableName;
            info->Type = kind;
            for (const QString &fieldName : fields->Names()) {
                auto field = std::make_shared<FieldInfo>();
                field->TableName = tableName;
                field->FieldName = fieldName;
                field->XojoType = RecordJSON::Text(fields, fieldName);
                field->DBMSType = field->XojoType;
                info->ManualAddField(field);
            }
            converted.push_back(info);
        }
    }
    std::vector<ForeignKeyRef> keys;
    for (const auto &e : RecordJSON::Objects(definition, QStringLiteral("Relations")))
        keys.push_back(std::make_shared<ForeignKey>(e));
    std::lock_guard lock(m_keys->Mutex());
    aroTablesViews.insert(aroTablesViews.end(), converted.begin(), converted.end());
    m_keys->Items.insert(m_keys->Items.end(), keys.begin(), keys.end());
}

JSONItemRef DBInfo::SaveWhereConditions() const
{
    auto list = JSONItem::NewObject();
    for (const auto &condition : aroQueryConditions)
        if (condition)
            list->Append(Variant(condition->SerializeJSON()));
    return list;
}

JSONItemRef DBInfo::ToJSON(DictionaryRef reportSchema, bool wholeSchema)
{
    mdictReportSchema = reportSchema ? std::move(reportSchema) : std::make_shared<Dictionary>();
    TableViewList tables;
    std::vector<ForeignKeyRef> keys;
    std::vector<RelationsRef> relations;
    DictionaryRef constants;
    {
        std::lock_guard lock(m_keys->Mutex());
        tables = aroTablesViews;
        keys = m_keys->Items;
        relations = aroRelations;
        constants = dictConstants;
    }
    auto tablesJSON = JSONItem::NewObject();
    for (const auto &t : tables) {
        if (!wholeSchema && !mdictReportSchema->HasKey(t->Name))
            continue;
        const QStringList names = fieldNamesOf(mdictReportSchema->Value(t->Name, Variant()));
        tablesJSON->Append(Variant(t->ToJSON(names, wholeSchema)));
    }
    auto keysJSON = JSONItem::NewObject();
    for (const auto &k : keys) {
        if (!wholeSchema) {
            if (!mdictReportSchema->HasKey(k->Table))
                continue;
            if (!fieldNamesOf(mdictReportSchema->Value(k->Table, Variant())).contains(k->Column, Qt::CaseInsensitive))
                continue;
        }
        keysJSON->Append(Variant(k->ToJSON()));
    }
    auto relationsJSON = JSONItem::NewObject();
    for (const auto &r : relations)
        relationsJSON->Append(Variant(r->ToJSON()));
    Variant constantsJSON;
    if (constants) {
        auto list = JSONItem::NewObject();
        for (int i = 0; i < constants->Count(); ++i) {
            const QString key = constants->Key(i).StringValue();
            auto record = JSONItem::NewObject();
            record->SetValue(QStringLiteral("key"), key);
            record->SetValue(QStringLiteral("value"), constants->Value(key).StringValue());
            list->Append(Variant(record));
        }
        constantsJSON = Variant(list);
    }
    auto item = JSONItem::NewObject();
    item->SetValue(QStringLiteral("aroTablesViews"), Variant(tablesJSON));
    item->SetValue(QStringLiteral("aroForeignKeys"), Variant(keysJSON));
    item->SetValue(QStringLiteral("aroRelations"), Variant(relationsJSON));
    item->SetValue(QStringLiteral("Constants"), constantsJSON);
    return item;
}

// ---- joins ----

// The relation between the base table and one joined table, taken from those
// this build already loaded or loaded now, and listed (again) in aroRelations;
// nil (with sErr set) when the keys give none. The caller holds the key list's lock.
RelationsRef DBInfo::relationFor(const QString &baseTable, const QString &table)
{
    const QString name = baseTable + QLatin1Char('_') + table;
    RelationsRef relation;
    for (const auto &r : aroRelations)
        if (TextEquals(r->Name, name)) {
            relation = r;
            break;
        }
    if (!relation) {
        relation = std::make_shared<Relations>(m_keys);
        relation->Name = name;
        if (!relation->LazyLoadRelation(baseTable, table)) {
            sErr = QStringLiteral("Could not find relation info for ") + baseTable + QStringLiteral(" and ") + table;
            return nullptr;
        }
    }
    aroRelations.push_back(relation);
    return relation;
}

SQLGeneratorQMR::JoinInfoListRef DBInfo::BuildJoinInfoArray(const QString &baseTable, const QStringList &tables)
{
    std::lock_guard lock(m_keys->Mutex());
    aroRelations.clear();
    auto result = std::make_shared<SQLGeneratorQMR::JoinInfoList>();
    for (const QString &table : tables) {
        if (TextEquals(table, baseTable))
            continue;
        const RelationsRef relation = relationFor(baseTable, table);
        if (!relation)
            return result;
        for (const auto &step : relation->GetJoins()) {
            step->DatabaseType = m_databaseType;
            const auto info = step->GetJoinInfo();
            if (!info)
                continue;
            bool same = false;
            for (const auto &existing : *result)
                if (existing->Field1->Operator_Compare(info->Field1.get()) == 0 &&
                    existing->Field2->Operator_Compare(info->Field2.get()) == 0) {
                    same = true;
                    break;
                }
            if (!same)
                result->push_back(info);
        }
    }
    return result;
}

QString DBInfo::BuildJoins(const QString &baseTable, const QStringList &tables)
{
    std::lock_guard lock(m_keys->Mutex());
    aroRelations.clear();
    QStringList lines;
    QStringList seen;
    for (const QString &table : tables) {
        const RelationsRef relation = relationFor(baseTable, table);
        if (!relation)
            return lines.join(EndOfLine());
        for (const auto &step : relation->GetJoins()) {
            const QString stepTable = step->GetTable();
            if (seen.contains(stepTable, Qt::CaseInsensitive))
                continue;
            seen << stepTable;
            const QString text = step->GetJoin();
            if (!seen.contains(text, Qt::CaseInsensitive)) {
                seen << text;
                lines << QStringLiteral(" Inner Join ") + text;
            }
        }
    }
    return lines.join(EndOfLine());
}

QStringList DBInfo::BuildJoinArray(QStringList &tables) const
{
    std::lock_guard lock(m_keys->Mutex());
    QStringList result;
    while (tables.size() >= 2) {
        const QString a = tables[0];
        const QString b = tables[1];
        for (const auto &k : m_keys->Items) {
            if (TextEquals(k->Table, a) && TextEquals(k->ForeignTable, b)) {
                result << k->ForeignTable + QStringLiteral(" On ") + k->Name;
                break;
            }
            if (TextEquals(k->Table, b) && TextEquals(k->ForeignTable, a)) {
                result << k->Table + QStringLiteral(" On ") + k->ForeignTable + QLatin1Char('.') + k->ForeignColumn +
                              QStringLiteral(" = ") + k->Table + QLatin1Char('.') + k->Column;
                break;
            }
        }
        tables.removeFirst();
    }
    return result;
}

// ---- the report query ----

namespace {

SQLGeneratorQMR::eClauseOp clauseOf(const QString &op)
{
    static const QList<QPair<QString, SQLGeneratorQMR::eClauseOp>> table = {
        {QStringLiteral("="), 0},           {QStringLiteral("LIKE"), 1},        {QStringLiteral("Contains"), 1},
        {QStringLiteral(">"), 2},           {QStringLiteral(">="), 3},          {QStringLiteral("<"), 4},
        {QStringLiteral("<="), 5},          {QStringLiteral("<>"), 6},          {QStringLiteral("Starts With"), 7},
        {QStringLiteral("Ends With"), 8},   {QStringLiteral("Is Null"), 9},     {QStringLiteral("Is Not Null"), 10}};
    for (const auto &[text, code] : table)
        if (TextEquals(op, text))
            return code;
    return 0;
}

bool isComparison(const QString &op)
{
    for (const char *text : {"=", "<>", "<", "<=", ">", ">="})
        if (op == QLatin1String(text))
            return true;
    return false;
}

// A date-only answer ("YYYY-MM-DD") against a text column means the whole
// day, also where the column holds date-time text: text order puts
// "2026-11-30 09:00:00" after "2026-11-30", so "<=" would leave out the day
// and ">" would take it in. The comparisons that would cut the day are made
// against the next day instead, "=" takes every text of the day and "<>"
// every text of the other days.
void wholeDay(SQLGeneratorQMR::eClauseOp &op, QString &value)
{
    static const QRegularExpression dateOnly(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!dateOnly.match(value).hasMatch())
        return;
    Date day;
    if (!day.SetSQLDate(value))
        return;
    if (op == SQLGeneratorQMR::ClauseOp::LessOrEqual || op == SQLGeneratorQMR::ClauseOp::Greater) {
        day.SetDay(day.Day() + 1);
        value = day.SQLDate();
        op = op == SQLGeneratorQMR::ClauseOp::LessOrEqual ? SQLGeneratorQMR::ClauseOp::Less
                                                          : SQLGeneratorQMR::ClauseOp::GreaterOrEqual;
    } else if (op == SQLGeneratorQMR::ClauseOp::Equals) {
        op = SQLGeneratorQMR::ClauseOp::StartsWith;
    } else if (op == SQLGeneratorQMR::ClauseOp::NotEqual) {
        op = SQLGeneratorQMR::ClauseOp::NotStartsWith;
    }
}

// A numeric text as the number it says: whole numbers that fit stay exact.
Variant numberOf(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^\\s*[-+]?\\d+\\s*$"));
    if (whole.match(text).hasMatch()) {
        bool ok = false;
        const qint64 n = text.trimmed().toLongLong(&ok);
        if (ok)
            return Variant(n);
    }
    return Variant(Val(text));
}

struct GroupNode {
    int condition = -1;  // a leaf; -1 for a group
    std::vector<GroupNode> children;
    bool leftOut = false;
};

bool wholyLeftOut(const GroupNode &node, const std::vector<bool> &out)
{
    if (node.condition >= 0)
        return out[size_t(node.condition)];
    for (const auto &child : node.children)
        if (!wholyLeftOut(child, out))
            return false;
    return true;
}

void setAll(const GroupNode &node, int value, std::vector<int> &neutral)
{
    if (node.condition >= 0) {
        neutral[size_t(node.condition)] = value;
        return;
    }
    for (const auto &child : node.children)
        setAll(child, value, neutral);
}

// Gives each left-out condition a constant term so that leaving it out means
// what the user expects: a term of an AND chain that keeps another term
// becomes true; a chain left out entirely becomes false, so that the OR it
// stands in adds no rows; when nothing at all is kept, everything is true.
void assignNeutral(const std::vector<GroupNode> &items, const std::vector<QString> &connective,
                   const std::vector<bool> &out, std::vector<int> &neutral)
{
    auto firstCondition = [](const GroupNode &node) {
        const GroupNode *n = &node;
        while (n->condition < 0 && !n->children.empty())
            n = &n->children.front();
        return n->condition;
    };
    bool anyKept = false;
    for (const auto &item : items)
        anyKept = anyKept || !wholyLeftOut(item, out);
    if (!anyKept) {
        for (const auto &item : items)
            setAll(item, 1, neutral);
        return;
    }
    size_t start = 0;
    while (start < items.size()) {
        size_t end = start + 1;
        while (end < items.size()) {
            const int c = firstCondition(items[end]);
            if (c >= 0 && TextEquals(connective[size_t(c)], QStringLiteral("or")))
                break;
            ++end;
        }
        bool chainKept = false;
        for (size_t i = start; i < end; ++i)
            chainKept = chainKept || !wholyLeftOut(items[i], out);
        for (size_t i = start; i < end; ++i) {
            if (!chainKept)
                setAll(items[i], 0, neutral);
            else if (wholyLeftOut(items[i], out))
                setAll(items[i], 1, neutral);
            else if (items[i].condition < 0)
                assignNeutral(items[i].children, connective, out, neutral);
        }
        start = end;
    }
}

}  // namespace

void DBInfo::AddWhereConditions(SQLGeneratorQMR::Generator &generator, SchemaNameCheck &check)
{
    const QueryConditionList &conditions = aroQueryConditions;
    std::vector<bool> out;
    std::vector<QString> connective;
    std::vector<qint64> leading, trailing;
    for (const auto &c : conditions) {
        out.push_back(c->bIsRuntime && c->bOptionalSelect && c->Tag.IsNil());
        connective.push_back(c->AndOr);
        leading.push_back(c->Leading);
        trailing.push_back(c->Trailing);
    }
    std::vector<int> neutral(conditions.size(), -1);
    if (std::find(out.begin(), out.end(), true) != out.end()) {
        const bool nests = SQLGeneratorQMR::Generator::GroupingNests(leading, trailing);
        // The conditions as a tree of groups (flat when the counts do not nest).
        std::vector<GroupNode> root;
        std::vector<std::vector<GroupNode> *> stack{&root};
        for (size_t i = 0; i < conditions.size(); ++i) {
            for (qint64 n = nests ? std::max<qint64>(0, leading[i]) : 0; n > 0; --n) {
                stack.back()->push_back(GroupNode{});
                stack.push_back(&stack.back()->back().children);
            }
            stack.back()->push_back(GroupNode{int(i), {}, false});
            for (qint64 n = nests ? std::max<qint64>(0, trailing[i]) : 0; n > 0 && stack.size() > 1; --n)
                stack.pop_back();
        }
        assignNeutral(root, connective, out, neutral);
    }

    for (size_t i = 0; i < conditions.size(); ++i) {
        const auto &c = conditions[i];
        const QStringList parts = c->Field.split(QLatin1Char('.'));
        QString table, field;
        if (parts.size() == 1)
            field = parts[0];
        else if (parts.size() == 2) {
            table = parts[0];
            field = parts[1];
        }
        const auto column = check.Check(table, field, c->Field);
        SQLGeneratorQMR::eClauseOp op = clauseOf(c->Operator);
        const SQLGeneratorQMR::eWhereClauseLogic logic = TextEquals(c->AndOr, QStringLiteral("or")) ? 1 : 0;
        // The answer given for the run counts for this statement only; the
        // stored value stays what the report file says.
        QString value = c->Value;
        if (c->bIsRuntime) {
            const QString answer = QueryCondition::TagText(c->Tag);
            if (!answer.isEmpty())
                value = answer;
        }
        const bool numericColumn = column && (TextEquals(column->xojoType, QStringLiteral("Integer"))
                                              || TextEquals(column->xojoType, QStringLiteral("Double")));
        if (isComparison(c->Operator) && !numericColumn)
            wholeDay(op, value);
        Variant literal(value);
        // A quoted number never equals a number in a column without text
        // affinity (a view's sum): compare numbers as numbers.
        if (column && isComparison(c->Operator) && IsNumeric(value) &&
            (numericColumn || column->dbmsType.trimmed().isEmpty()))
            literal = numberOf(value);
        const auto term = generator.AddSimpleWhere(table, field, literal, op, logic);
        term->Leading = c->Leading;
        term->Trailing = c->Trailing;
        term->Neutral = neutral[i];
    }
}

QString DBInfo::UpdateSQLFromBands(const std::vector<BandQuery> &bands)
{
    sErr.clear();
    sNameErr.clear();
    SchemaNameCheck check(*this, mDB, *m_liveCache);
    SQLGeneratorQMR::Generator generator(mDB);
    AddWhereConditions(generator, check);
    QString base;
    for (const BandQuery &band : bands) {
        if (band.FieldNames.isEmpty())
            continue;
        auto addSort = [&](const QString &term, bool allowDescending) {
            const NameParts parts = splitReference(Trim(term));
            QString column = Trim(parts.field);
            bool descending = false;
            const int at = column.indexOf(QStringLiteral(" DESC"), 0, Qt::CaseInsensitive);
            if (at >= 0) {
                column = Trim(column.left(at) + column.mid(at + 5));
                descending = allowDescending;
            }
            const QString table = Trim(parts.table);
            check.Check(parts.dotted ? table : QString(), parts.dotted ? column : table,
                        parts.dotted ? table + QLatin1Char('.') + column : table);
            generator.AddOrderBy(table, column, descending);
        };
        if (!band.OrderBy.isEmpty()) {
            for (const QString &term : band.OrderBy.split(QLatin1Char(',')))
                addSort(term, true);
        } else if (TextEquals(band.BandType, QStringLiteral("Break"))) {
            addSort(band.GroupBy, false);
        }
        if (band.Limit > 0)
            generator.AddLimit(band.Limit);
        for (const QString &fieldName : band.FieldNames) {
            const NameParts parts = splitReference(fieldName);
            if (base.isEmpty())
                base = parts.table;
            if (parts.dotted)
                check.Check(parts.table, parts.field, fieldName);
            else
                check.Check(QString(), parts.table, fieldName);
            generator.AddField(parts.table, parts.field, fieldName, QString());
        }
    }
    const QStringList tables = generator.GetTables();
    const auto joins = BuildJoinInfoArray(base, tables);
    for (const auto &join : *joins)
        for (const auto &side : {join->Field1, join->Field2})
            check.Check(side->TableName, side->FieldName, side->TableName + QLatin1Char('.') + side->FieldName);
    generator.SetJoinArray(joins);
    sNameErr = check.locked ? LockedMessage() : check.firstError;
    m_buildLocked = check.locked;
    const QString sql = generator.SQL();
    if (!sErr.isEmpty())
        notifyChainError();
    return sql;
}

QString DBInfo::LockedMessage()
{
    return QStringLiteral("The database is busy: another program holds it locked. "
                          "Let that program finish, then try again.");
}

void DBInfo::notifyChainError()
{
    if (m_notifiedChainErrors.contains(sErr))
        return;
    m_notifiedChainErrors.insert(sErr);
    if (MainThread::IsMainThread())
        SystemLog::Write(sErr);
    ReportDataNotifier::Notify(sErr, QString(), sErr);
}

// ---- copies ----

DBInfoRef DBInfo::Clone() const
{
    auto copy = std::make_shared<DBInfo>();
    {
        std::lock_guard lock(m_keys->Mutex());
        copy->aroTablesViews = aroTablesViews;
        for (const auto &k : m_keys->Items)
            copy->m_keys->Items.push_back(k->Clone());
        for (const auto &r : aroRelations)
            copy->aroRelations.push_back(std::make_shared<Relations>(r->ToJSON(), copy->m_keys));
        copy->dictConstants = dictConstants ? dictConstants->Clone() : nullptr;
    }
    for (const auto &c : aroQueryConditions)
        copy->aroQueryConditions.push_back(c->Clone());
    copy->m_databaseType = m_databaseType;
    copy->mdictReportSchema = mdictReportSchema;
    // A run's copy tells of keys into missing tables in the log only.
    for (const QString &warning : copy->BuildPathingCells())
        SystemLog::Write(warning);
    return copy;
}

}  // namespace DID_UdadezodEro
