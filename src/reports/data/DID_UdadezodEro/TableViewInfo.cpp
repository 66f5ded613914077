/*
 * Holds the fields of one table or view and fills them from a live schema or a stored record.
 * Loading from a database takes two passes: the first creates the fields with a general type in
 * XojoType, asking DBInfo whether each one is wanted, and the second adds the declared type in
 * DBMSType. The second pass finds its fields by name through FindField, so it must run after the
 * first and skips columns that were refused. GetFieldSchema runs both passes for SQLite, while the
 * server kinds have separate readers for them.
 */
#include "reports/data/DID_UdadezodEro/TableViewInfo.h"

#include "platform/SystemLog.h"
#include "platform/Text.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/data/DID_UdadezodEro/Database.h"
#include "reports/data/DID_UdadezodEro/RecordJSON.h"
#include "reports/data/DID_UdadezodEro/ReportDataNotifier.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/model/QMR_Database.h"
#include "reports/model/PreferencesModule.h"
#include "reports/model/mStrings.h"

#include <algorithm>

namespace DID_UdadezodEro {

// A record without a "Type" is read as a table, not as a view.
TableViewInfo::TableViewInfo(const JSONItemRef &record)
{
    RecordJSON::RequireRecord(record, QStringLiteral("table or view"));
    Name = RecordJSON::Text(record, QStringLiteral("Name"));
    Type = RecordJSON::Integer(record, QStringLiteral("Type"), TableKind::Table);
    for (const auto &element : RecordJSON::Objects(record, QStringLiteral("aroFields")))
        aroFields.push_back(std::make_shared<FieldInfo>(element));
}

// Several codes share one name, so a name cannot be turned back into its code: 2, 3 and 19 all
// give "Integer". GetFieldSchema_Informix sends its translated codes through here too, and
// FindBindType compares against these exact names.
QString TableViewInfo::GetFieldType(qint64 code)
{
    switch (code) {
    case 0: return QStringLiteral("Null");
    case 1: return QStringLiteral("Byte");
    case 2:
    case 3:
    case 19: return QStringLiteral("Integer");
    case 4:
    case 5:
    case 18: return QStringLiteral("String");
    case 6:
    case 7:
    case 11:
    case 13: return QStringLiteral("Double");
    case 8: return QStringLiteral("Date");
    case 9: return QStringLiteral("Time");
    case 10: return QStringLiteral("Timestamp");
    case 12: return QStringLiteral("Boolean");
    case 14: return QStringLiteral("Binary");
    case 15:
    case 16: return QStringLiteral("Blob");
    case 17: return QStringLiteral("MacPICT");
    default: return QStringLiteral("Unknown");
    }
}

// Returns the first match in list order, or nullptr; callers must test the result.
FieldInfoRef TableViewInfo::FindField(const QString &name) const
{
    for (const auto &field : aroFields)
        if (TextEquals(field->FieldName, name))
            return field;
    return nullptr;
}

FieldInfoRef TableViewInfo::LookupField(const QString &name, FieldInfoRef fallback) const
{
    if (auto found = FindField(name))
        return found;
    return fallback;
}

// An unknown field gives -1 even without a database, because it is tested first. A known field
// gives 0 when there is no database or it is not SQLite. On SQLite, types not named here, such as
// "String" or "Date", all fall through to 3.
qint64 TableViewInfo::FindBindType(const QString &fieldName, const Database *db) const
{
    const auto field = FindField(fieldName);
    if (!field)
        return -1;
    if (!db || !db->IsSQLite())
        return 0;
    if (TextEquals(field->XojoType, QStringLiteral("Integer")))
        return 101;
    if (TextEquals(field->XojoType, QStringLiteral("Double")))
        return 2;
    if (TextEquals(field->XojoType, QStringLiteral("Boolean")))
        return 100;
    return 3;
}

void TableViewInfo::GetFieldSchema(Database &db, DBInfo &info)
{
    const RecordSetRef rows = db.FieldSchema(Name);
    // A file another program holds is no schema error: the load says so once.
    if (db.Locked())
        return;
    // A missing record set counts as a failure even when no error is flagged. The method then ends
    // with no field added and without the declared-type pass.
    if (db.Error() || !rows) {
        const QString detail = Name + QStringLiteral(": ") + db.ErrorMessage();
        ReportDataNotifier::Notify(mStrings::Error_Reading_Schema(QString()), detail,
                                   QStringLiteral("Error Reading Schema.  ") + detail);
        return;
    }
    for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext()) {
        auto field = std::make_shared<FieldInfo>();
        field->TableName = Name;
        field->FieldName = rows->Field(QStringLiteral("ColumnName")).StringValue();
        field->XojoType = GetFieldType(rows->Field(QStringLiteral("FieldType")).Int64Value());
        // True keeps the field here, while SchemaDesigner documents True from FieldAddIsOkay as a
        // request to leave it out.
        if (info.IsFieldOkay(field->TableName, field->FieldName))
            aroFields.push_back(field);
    }
    GetDBMS(db);
}

// Sorting applies to every database kind; the declared types are read here for SQLite only.
void TableViewInfo::GetDBMS(Database &db)
{
    SortFieldList();
    if (db.IsSQLite())
        GetDBMS_SQLite(db);
}

void TableViewInfo::GetDBMS_SQLite(Database &db)
{
    // The name becomes part of the statement text, so quotes inside it are doubled: a"b is written
    // as "a""b".
    QString quoted = Name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    const RecordSetRef rows = db.SQLSelect(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted));
    // Declared types are an addition to a field list that is already usable, so a failure leaves
    // DBMSType as it was and raises no notice.
    if (db.Error() || !rows)
        return;
    for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext())
        if (const auto field = FindField(rows->Field(QStringLiteral("Name")).StringValue()))
            field->DBMSType = rows->Field(QStringLiteral("Type")).StringValue();
}

// ---- readers of the server kinds ----

namespace {

// The inner QString copy is needed because replace changes the string in place.
QString quotedIdentifier(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

}  // namespace

// Shared second pass of the catalog readers. The statement must have exactly one placeholder,
// which receives `bound`, and must return columns labelled `nameColumn` and `typeColumn`. Rows
// without a matching field are skipped, and a failed query changes nothing.
void TableViewInfo::applyDeclaredTypes(Database &db, const QString &sql, const QString &bound,
                                       const QString &nameColumn, const QString &typeColumn)
{
    const RecordSetRef rows = db.SQLSelect(sql, {Variant(bound)});
    if (db.Error() || !rows)
        return;
    for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext())
        if (const auto field = FindField(rows->Field(nameColumn).StringValue()))
            field->DBMSType = rows->Field(typeColumn).StringValue();
}

// coltype is the same numeric code that GetFieldSchema_Informix decodes; here it is stored
// undecoded, flags included.
void TableViewInfo::GetDBMS_Informix(Database &db)
{
    applyDeclaredTypes(db,
                       QStringLiteral("SELECT syscolumns.colname, syscolumns.coltype FROM syscolumns "
                                      "JOIN systables ON syscolumns.tabid = systables.tabid "
                                      "WHERE systables.tabname = ? ORDER BY syscolumns.colno"),
                       Name, QStringLiteral("colname"), QStringLiteral("coltype"));
}

// DATABASE() limits the search to the current schema, so a table of the same name elsewhere adds
// no rows. column_type carries the length as well, as in varchar(40).
void TableViewInfo::GetDBMS_MySQL(Database &db)
{
    applyDeclaredTypes(db,
                       QStringLiteral("SELECT column_name, column_type FROM information_schema.columns "
                                      "WHERE table_schema = DATABASE() AND table_name = ? ORDER BY ordinal_position"),
                       Name, QStringLiteral("column_name"), QStringLiteral("column_type"));
}

// format_type combines type and modifier into text such as character varying(40). System columns
// have an attnum below 1, and dropped columns keep a row in pg_attribute, so both are filtered
// out.
void TableViewInfo::GetDBMS_PostgreSQL(Database &db)
{
    // regclass reads its text as SQL names, so the bound text is the quoted
    // identifier: a name with capitals, blanks or quotes finds its table.
    const QString sql = QStringLiteral(
        "SELECT attname AS column_name, format_type(atttypid, atttypmod) AS \"Type\" FROM pg_attribute "
        "WHERE attrelid = CAST(? AS regclass) AND attnum > 0 AND NOT attisdropped ORDER BY attnum");
    applyDeclaredTypes(db, sql, quotedIdentifier(Name), QStringLiteral("column_name"), QStringLiteral("Type"));
}

void TableViewInfo::GetDBMS_ODBC(Database &db)
{
    // A table name cannot be a bound value: it goes in as a quoted identifier.
    const RecordSetRef rows = db.SQLSelect(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(quotedIdentifier(Name)));
    if (db.Error())
        return;
    if (rows) {
        // The result has no rows: names and types come from its columns.
        const QStringList names = rows->FieldNames();
        // The counter starts at 1 but both lookups are zero-based, hence i - 1. QStringList::value
        // gives an empty name instead of failing if the list is shorter than FieldCount.
        for (int i = 1; i <= rows->FieldCount(); ++i) {
            const QString name = names.value(i - 1);
            SystemLog::Write(name);
            const QString type = fieldTypeIntegerToDatabaseColumnType(rows->ColumnType(i - 1), QStringLiteral("ODBC"));
            if (const auto field = FindField(name))
                field->DBMSType = type;
        }
    }
    SystemLog::Write(QStringLiteral("-------------------"));
}

// First-pass step shared by the Informix and PostgreSQL readers: `valueType` must already be one
// of the general type names, and DBMSType stays unset.
void TableViewInfo::appendCatalogField(DBInfo &info, const QString &fieldName, const QString &valueType)
{
    auto field = std::make_shared<FieldInfo>();
    field->TableName = Name;
    field->FieldName = fieldName;
    field->XojoType = valueType;
    if (info.IsFieldOkay(field->TableName, field->FieldName))
        aroFields.push_back(field);
}

// Fields stay in colno order, as no sorting follows here. GetDBMS_Informix can add the declared
// types only after this has filled the list.
void TableViewInfo::GetFieldSchema_Informix(Database &db, DBInfo &info)
{
    const RecordSetRef rows =
        db.SQLSelect(QStringLiteral("SELECT colname, coltype FROM syscolumns JOIN systables ON syscolumns.tabid = "
                                    "systables.tabid WHERE systables.tabname = ? ORDER BY colno"),
                     {Variant(Name)});
    if (db.Error() || !rows)
        return;
    for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext()) {
        // Informix adds flags above the low six bits (256: not null).
        qint64 code = 255;
        // A not-null column of type 2 arrives as 258; 258 & 63 is 2, which becomes code 3 and so
        // "Integer".
        switch (rows->Field(QStringLiteral("coltype")).Int64Value() & 63) {
        case 0:
        case 15:
        case 40:
        case 43: code = 4; break;
        case 1: code = 2; break;
        case 2:
        case 6: code = 3; break;
        case 3:
        case 4: code = 6; break;
        case 5: code = 13; break;
        case 7: code = 8; break;
        case 8: code = 11; break;
        case 9: code = 0; break;
        case 10: code = 10; break;
        case 11: code = 1; break;
        case 12: code = 18; break;
        case 13:
        case 16: code = 5; break;
        case 17:
        case 18: code = 19; break;
        case 41:
        case 45: code = 12; break;
        // An unlisted type keeps 255, which GetFieldType turns into "Unknown", so the column still
        // appears in the list.
        default: break;
        }
        appendCatalogField(info, rows->Field(QStringLiteral("colname")).StringValue(), GetFieldType(code));
    }
}

void TableViewInfo::GetFieldSchema_Postgres(Database &db, DBInfo &info)
{
    const RecordSetRef rows = QMR_Database::SQLSelectRaiseOnError(
        db, QStringLiteral("SELECT column_name, data_type FROM information_schema.columns WHERE table_name = ?"),
        {Variant(Name)});
    if (!rows)
        return;
    // data_type is a type name and not a number, so it needs its own mapping in place of
    // GetFieldType.
    for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext())
        appendCatalogField(info, rows->Field(QStringLiteral("column_name")).StringValue(),
                           GetFieldType_Postgres(rows->Field(QStringLiteral("data_type")).StringValue()));
}

QString TableViewInfo::GetFieldType_Postgres(const QString &typeName)
{
    // Apart from "double precision", an entry must be a single word, because the name is cut at
    // its first blank before the search.
    static const struct {
        const char *result;
        std::initializer_list<const char *> names;
    } table[] = {
        {"Boolean", {"boolean", "bool"}},
        {"Date", {"date"}},
        {"Double", {"double precision", "float8", "decimal", "numeric"}},
        {"Double", {"money"}},
        {"Integer", {"bigint", "int8", "bigserial", "serial8", "int64"}},
        {"Integer", {"integer", "int", "smallint", "in2", "smallserial", "serial2", "serial", "serial4"}},
        {"Double", {"real", "float4"}},
        {"String", {"character", "json", "text", "uuid", "xml"}},
        {"Time", {"time"}},
        {"Timestamp", {"timestamp"}},
    };
    // The first word is enough for most long names: "timestamp without time zone" becomes
    // "timestamp" and "character varying" becomes "character", so "String". "double precision" is
    // kept whole, since "double" alone is not in the table.
    const QString name = TextEquals(typeName, QStringLiteral("double precision")) ? typeName
                                                                                  : typeName.section(QLatin1Char(' '), 0, 0);
    for (const auto &row : table)
        for (const char *candidate : row.names)
            if (TextEquals(name, QLatin1String(candidate)))
                return QLatin1String(row.result);
    return QStringLiteral("Unknown");
}

void TableViewInfo::SortFieldList()
{
    // The preference may be stored as a Boolean or as text; turning a Boolean into "True" or
    // "False" lets one comparison serve both.
    const Variant pref = PreferencesModule::GetPref(QStringLiteral("DontSortFieldnames"));
    const QString text = pref.GetType() == Variant::Type::Boolean ? (pref.BooleanValue() ? QStringLiteral("True")
                                                                                          : QStringLiteral("False"))
                                                                   : pref.StringValue();
    // With the preference set, the fields keep the order in which the database reported them.
    if (TextEquals(text, QStringLiteral("True")))
        return;
    QStringList names;
    for (const auto &field : aroFields)
        names << field->FieldName;
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return TextCompare(a, b) < 0; });
    FieldList sorted;
    // Each sorted name is turned back into its field by a lookup, which relies on field names
    // being distinct under TextEquals.
    for (const QString &name : names)
        if (auto field = LookupField(name))
            sorted.push_back(field);
    // Only the order changes: the new list holds the same FieldInfo objects, so references held
    // elsewhere stay valid.
    aroFields = std::move(sorted);
}

JSONItemRef TableViewInfo::ToJSON(const QStringList &fieldNames, bool allFields) const
{
    auto item = JSONItem::NewObject();
    item->SetValue(QStringLiteral("Name"), Name);
    item->SetValue(QStringLiteral("Type"), Variant(qint64(Type)));
    auto fields = JSONItem::NewObject();
    // The output follows the order of aroFields, not that of fieldNames. Letter case is ignored, a
    // requested name without a field is passed over, and allFields makes fieldNames irrelevant.
    for (const auto &field : aroFields)
        if (allFields || fieldNames.contains(field->FieldName, Qt::CaseInsensitive))
            fields->Append(Variant(field->ToJSON()));
    item->SetValue(QStringLiteral("aroFields"), Variant(fields));
    return item;
}

}  // namespace DID_UdadezodEro
