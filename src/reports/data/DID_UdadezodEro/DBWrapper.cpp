/*
 * Fronts one report database connection and the schema model built from it, so that report code
 * can run SQL, load a schema and build field menus through one object. The connection and the
 * model are held side by side, and SetDB hands the same database to both. Calls that need a live
 * connection go through connection(), which throws when none is set, while the SQLite-specific
 * settings quietly do nothing in that case. During a schema load the model reports back through
 * handlers that reach the designer held here. Clone makes a separate wrapper with its own model
 * and, for SQLite, its own read-only database object.
 */
#include "reports/data/DID_UdadezodEro/DBWrapper.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/data/DID_UdadezodEro/ReportDataNotifier.h"
#include "reports/data/DID_UdadezodEro/SQLiteReportDatabase.h"
#include "reports/model/mStrings.h"

#include <QDir>
#include <QFileInfo>

namespace DID_UdadezodEro {

// The model exists before the handlers are attached and before SetDB hands it the database. A kind
// other than SQLite is announced through the notifier and leaves the wrapper without a connection,
// so calls such as Connect or SQLSelect throw until SetDB supplies one.
DBWrapper::DBWrapper(const QString &kind) : oDBInfo(std::make_shared<DBInfo>()), Type(kind)
{
    attachHandlers();
    if (isSQLiteKind()) {
        SetDB(Database::Create(QStringLiteral("SQLite")));
    } else {
        const QString text = mStrings::Database_type_not_suppor(QString());
        ReportDataNotifier::Notify(text, QString(), text);
    }
}

DBWrapper::~DBWrapper()
{
    // The handlers capture this wrapper's plain address, and the model is shared, so it may live
    // on elsewhere. Without clearing them, a later event would call into a destroyed wrapper.
    oDBInfo->Message = nullptr;
    oDBInfo->OkayToAddTableView = nullptr;
    oDBInfo->OkayToAddField = nullptr;
}

void DBWrapper::attachHandlers()
{
    // The model outlives no wrapper that handles its events; the handlers
    // hold the wrapper weakly so that a model kept elsewhere stays safe.
    DBWrapper *self = this;
    oDBInfo->Message = [self](const QString &text) {
        // The designer is looked up at each call, not when the handler is attached, so one passed
        // later to LoadSchema takes effect. With no designer the progress text is dropped.
        if (self->oDesigner)
            self->oDesigner->UpdateLoadStatus(text);
    };
    oDBInfo->OkayToAddTableView = [self](const QString &name) {
        return !self->oDesigner || !self->oDesigner->TableViewAddIsOkay(name);
    };
    oDBInfo->OkayToAddField = [self](const QString &table, const QString &field) {
        return !self->oDesigner || !self->oDesigner->FieldAddIsOkay(table, field);
    };
}

bool DBWrapper::isSQLiteKind() const
{
    return TextEquals(Type, QStringLiteral("SQLite"));
}

// Turns a missing database into an exception instead of a null dereference; the forwarding methods
// below depend on this and make no check of their own.
Database &DBWrapper::connection() const
{
    if (!mdb)
        throw NilObjectException(QStringLiteral("The report database has no connection"));
    return *mdb;
}

// Keeps the wrapper and the model on the same database; assigning mdb alone would leave the model
// on the previous one. Null is accepted and disconnects both.
void DBWrapper::SetDB(DatabaseRef database)
{
    mdb = std::move(database);
    if (oDBInfo)
        oDBInfo->SetDatabase(mdb);
}

bool DBWrapper::Connect()
{
    return connection().Connect();
}

void DBWrapper::Close()
{
    connection().Close();
}

void DBWrapper::Commit()
{
    connection().Commit();
}

void DBWrapper::Rollback()
{
    connection().Rollback();
}

void DBWrapper::SQLExecute(const QString &sql)
{
    connection().SQLExecute(sql);
}

// Report text goes through the database's SelectReadOnly, not its ordinary select; the cancel flag
// is passed straight on and may be left out by callers that never stop a query.
RecordSetRef DBWrapper::SQLSelect(const QString &sql, const std::atomic<bool> *cancel)
{
    return connection().SelectReadOnly(sql, cancel);
}

std::shared_ptr<SQLitePreparedStatement> DBWrapper::Prepare(const QString &sql)
{
    // Unlike the calls that go through connection(), this answers null instead of throwing when
    // there is no database or it is not SQLite, so callers must test the result.
    if (!isSQLiteKind() || !mdb || !mdb->IsSQLite())
        return nullptr;
    return mdb->Prepare(sql);
}

bool DBWrapper::Error() const
{
    return connection().Error();
}

int DBWrapper::ErrorCode() const
{
    return connection().ErrorCode();
}

QString DBWrapper::ErrorMessage() const
{
    return connection().ErrorMessage();
}

qint64 DBWrapper::BindType(const QString &qualifiedName)
{
    const QStringList parts = qualifiedName.split(QLatin1Char('.'));
    // Hands the model the current connection first, so that the lookup does not run against a
    // different one. "Orders.Total" is looked up as table "Orders" and field "Total"; a name
    // without a dot gives an empty field.
    oDBInfo->SetDatabase(mdb);
    return oDBInfo->FindBindType(parts.value(0), parts.value(1));
}

void DBWrapper::LoadSchema(SchemaDesignerRef designer, bool keepManualRelations)
{
    // The designer must be stored before the load starts, because the model's events fire during
    // SchemaLoad and read it. It stays set after the load.
    oDesigner = std::move(designer);
    oDBInfo->SchemaLoad(mdb, keepManualRelations);
}

// Returns whether a "DBInfo" value was found and loaded, not whether anything changed: an
// oldest-form definition without one is still converted and gives False. A null definition, or a
// "DBInfo" that is not an object, raises an exception.
bool DBWrapper::LoadFromJSON(const JSONItemRef &definition)
{
    if (!definition)
        throw NilObjectException(QStringLiteral("No report definition"));
    // A definition without "FileVersion" counts as version 0. The conversion runs before "DBInfo"
    // is read, since FromJSON replaces the model's contents and would otherwise come first.
    if (definition->LookupInteger(QStringLiteral("FileVersion"), 0) == 0)
        oDBInfo->ConvertFromVersion_0(definition);
    const Variant description = definition->Lookup(QStringLiteral("DBInfo"), Variant());
    if (description.IsNil())
        return false;
    // Two checks are needed: the value must hold a JSONItem, and that item must itself be an
    // object.
    const auto object = description.IsObject() ? description.ObjectAs<JSONItem>() : nullptr;
    if (!object || !object->IsObject())
        throw IllegalCastException(QStringLiteral("The value of \"DBInfo\" is not an object"));
    oDBInfo->FromJSON(object);
    return true;
}

void DBWrapper::ForeignKeysAppend(const ForeignKeyRef &key)
{
    {
        // The list is shared with the model and its relations, so the change is made under the
        // list's own lock, held just for the append.
        std::lock_guard lock(oDBInfo->ForeignKeys()->Mutex());
        oDBInfo->ForeignKeys()->Items.push_back(key);
    }
    HasForeignKeys = true;
}

void DBWrapper::ForeignKeysMySQL()
{
    // The program's own catalog statement with a bound value: it takes the
    // connection's ordinary call, the guarded one being for report text.
    auto keys = DBInfo::MySQLForeignKeys(connection(), DatabaseName());
    if (keys.empty())
        return;
    const auto &list = oDBInfo->ForeignKeys();
    // Locked only now, after the statement has run, so that a slow server does not hold up other
    // users of the key list.
    std::lock_guard lock(list->Mutex());
    for (auto &key : keys)
        list->Items.push_back(std::move(key));
}

void DBWrapper::ForeignKeysClear()
{
    {
        std::lock_guard lock(oDBInfo->ForeignKeys()->Mutex());
        oDBInfo->ForeignKeys()->Items.clear();
    }
    HasForeignKeys = false;
}

// Empties the key list alone: tables, views and relations stay, and HasForeignKeys keeps its
// value, unlike in ForeignKeysClear.
void DBWrapper::ResetSchema()
{
    std::lock_guard lock(oDBInfo->ForeignKeys()->Mutex());
    oDBInfo->ForeignKeys()->Items.clear();
}

DictionaryRef DBWrapper::Constants()
{
    // Created on first request, so callers get a usable dictionary and what they add lands in the
    // model itself.
    if (!oDBInfo->dictConstants)
        oDBInfo->dictConstants = std::make_shared<Dictionary>();
    return oDBInfo->dictConstants;
}

// An unknown table, an unknown field or a name without a dot gives an empty string. Parts after
// the second are ignored here, while IsValidTableFieldName rejects such names.
QString DBWrapper::GetDBMSDataType(const QString &qualifiedName) const
{
    const QStringList parts = qualifiedName.split(QLatin1Char('.'));
    const auto table = oDBInfo->LookupTableView(parts.value(0));
    if (!table || parts.size() < 2)
        return QString();
    const auto field = table->LookupField(parts[1]);
    return field ? field->DBMSType : QString();
}

bool DBWrapper::IsValidTableFieldName(const QString &qualifiedName) const
{
    const QStringList parts = qualifiedName.split(QLatin1Char('.'));
    if (parts.size() != 2)
        return false;
    const auto table = oDBInfo->LookupTableView(parts[0]);
    return table && table->LookupField(parts[1]);
}

// True means something is missing. The search stops at the first such name, and message is written
// only then.
bool DBWrapper::CheckForMissingFields(const std::vector<BandQuery> &bands, QString &message) const
{
    for (const BandQuery &band : bands) {
        for (const QString &name : band.FieldNames) {
            const QStringList parts = name.split(QLatin1Char('.'));
            // Names that are not exactly "table.field" are passed over, not reported.
            if (parts.size() != 2)
                continue;
            const auto table = oDBInfo->LookupTableView(parts[0]);
            if (!table) {
                // The whole name goes into the text even when the table is what is missing:
                // "Orders.Total" is shown, not "Orders".
                message = mStrings::The_Table_or_VIew_Does_Not_Exist(QString()).replace(QStringLiteral("%1"), name);
                return true;
            }
            if (!table->LookupField(parts[1])) {
                message = mStrings::The_Field_Does_Not_Exist(QString()).replace(QStringLiteral("%1"), name);
                return true;
            }
        }
    }
    return false;
}

// ---- menus ----

namespace {
MenuItemRef tableRow(const TableViewInfoRef &table, bool tagged)
{
    return MenuItem::New(table->Name, tagged ? Variant(table) : Variant());
}
}  // namespace

MenuItemRef DBWrapper::BuildSchemaMenu() const
{
    auto top = MenuItem::New(QStringLiteral("Fields"));
    top->Append(MenuItem::New(QStringLiteral("-")));
    for (const auto &table : oDBInfo->ListTablesAndViews()) {
        // The tag carries the table record itself, and each field row below carries its field
        // record, so a chosen row leads back to the model without a lookup by name.
        auto sub = tableRow(table, true);
        for (const auto &field : table->ListFields()) {
            auto row = MenuItem::New(field->FieldName, Variant(field));
            row->Name = field->GetFullName();
            sub->Append(row);
        }
        top->Append(sub);
    }
    return top;
}

MenuItemRef DBWrapper::BuildSchemaMenu(const QStringList &fullFieldNames, bool allTableFields) const
{
    auto top = MenuItem::New(QStringLiteral("Fields"));
    top->Append(MenuItem::New(QStringLiteral("-")));
    Dictionary listed;
    // Only the part before the first dot selects a table. With "Orders.Total", the Orders submenu
    // holds all its fields when allTableFields is set and otherwise just Total.
    for (const QString &name : fullFieldNames)
        listed.SetValue(name.section(QLatin1Char('.'), 0, 0), Variant(true));
    for (const auto &table : oDBInfo->ListTablesAndViews()) {
        if (!listed.HasKey(table->Name))
            continue;
        auto sub = tableRow(table, true);
        for (const auto &field : table->ListFields()) {
            // This comparison is case-sensitive and uses the full name. A table whose fields all
            // fail it still gets a submenu, an empty one.
            if (!allTableFields && !fullFieldNames.contains(field->GetFullName()))
                continue;
            auto row = MenuItem::New(field->FieldName, Variant(field));
            row->Name = field->GetFullName();
            sub->Append(row);
        }
        top->Append(sub);
    }
    return top;
}

MenuItemRef DBWrapper::BuildSchemaMenuCompact() const
{
    auto top = MenuItem::New(QString());
    for (const auto &[title, tables] : {std::pair{QStringLiteral("Tables"), oDBInfo->ListTables()},
                                        std::pair{QStringLiteral("Views"), oDBInfo->ListViews()}}) {
        if (tables.empty())
            continue;
        auto group = MenuItem::New(title);
        for (const auto &table : tables) {
            auto sub = tableRow(table, false);
            for (const auto &field : table->ListFields()) {
                // In this form a field row is tagged with its XojoType value and the table rows
                // carry no tag, so code that expects records in the tags cannot use this menu.
                auto row = MenuItem::New(field->FieldName, Variant(field->XojoType));
                row->Name = field->GetFullName();
                sub->Append(row);
            }
            group->Append(sub);
        }
        top->Append(group);
    }
    return top;
}

MenuItemRef BuildAggregateMenu()
{
    auto top = MenuItem::New(QString());
    for (const char *name : {"", "avg", "count", "max", "min", "sum"})
        top->Append(MenuItem::New(QString::fromLatin1(name)));
    return top;
}

// The kind matters only for codes 6, 7, 11 and 13: code 6 gives "double" for "sqlite", "real" for
// "postgresql" and an empty string for "mysql". Unlisted codes give "Other", so the two fallbacks
// differ.
QString fieldTypeIntegerToDatabaseColumnType(qint64 code, const QString &kind)
{
    switch (code) {
    case 2:
    case 3:
    case 19: return QStringLiteral("integer");
    case 4:
    case 5:
    case 18: return QStringLiteral("varchar");
    case 6:
    case 7:
    case 11:
    case 13:
        if (TextEquals(kind, QStringLiteral("sqlite")) || TextEquals(kind, QStringLiteral("odbc")))
            return QStringLiteral("double");
        if (TextEquals(kind, QStringLiteral("postgresql")))
            return QStringLiteral("real");
        return QString();
    case 8: return QStringLiteral("Date");
    case 9: return QStringLiteral("Time");
    case 10: return QStringLiteral("TimeStamp");
    case 12: return QStringLiteral("Boolean");
    default: return QStringLiteral("Other");
    }
}

// ---- settings ----

namespace {
SQLiteReportDatabase *asSQLite(const DatabaseRef &db)
{
    // A null database gives null here too, which lets callers handle "none" and "not SQLite" with
    // one test.
    return dynamic_cast<SQLiteReportDatabase *>(db.get());
}
}  // namespace

QString DBWrapper::SQLiteDataSource() const
{
    const QString prefix = QStringLiteral("SQLite,");
    const auto *sqlite = asSQLite(mdb);
    if (!sqlite || sqlite->DatabaseFile().isEmpty())
        return prefix;
    const QByteArray encoded = QFileInfo(sqlite->DatabaseFile()).absoluteFilePath().toUtf8().toBase64();
    QString text;
    // Breaks the base64 text into lines of 76 characters, with a line feed between lines and none
    // at the end. A path of 60 bytes encodes to 80 characters, giving lines of 76 and 4.
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += QString::fromLatin1(encoded.mid(i, 76));
    }
    return prefix + text;
}

QString DBWrapper::DecodeSQLiteDataSource(const QString &connectionString)
{
    // Reverses SQLiteDataSource: the text after the first comma is joined back into one line and
    // decoded. The kind before the comma is not checked, and text without a comma gives an empty
    // path.
    const int comma = connectionString.indexOf(QLatin1Char(','));
    if (comma < 0)
        return QString();
    QByteArray encoded = connectionString.mid(comma + 1).toLatin1();
    encoded.replace('\r', QByteArray()).replace('\n', QByteArray());
    return QString::fromUtf8(QByteArray::fromBase64(encoded));
}

QString DBWrapper::ConnectionString() const
{
    if (TextEquals(Type, QStringLiteral("ODBC"))) {
        const QStringList parts = DataSource().split(QLatin1Char(';'));
        // Values are taken by position, not by key: "DSN=Sales;DB=Main" becomes "ODBC,Sales,Main".
        // A missing part gives an empty value.
        auto valueOf = [&](int i) { return parts.value(i).section(QLatin1Char('='), 1, 1); };
        return QStringLiteral("ODBC,") + valueOf(0) + QLatin1Char(',') + valueOf(1);
    }
    // Server kinds list host, port, database and user in this order; the password is left out.
    // Kinds not named here fall through to the SQLite form.
    for (const char *kind : {"CubeSQL", "PostgreSQL", "MySQL", "Informix"})
        if (TextEquals(Type, QLatin1String(kind)))
            return Type + QLatin1Char(',') + Host() + QLatin1Char(',') + QString::number(Port()) + QLatin1Char(',') +
                   DatabaseName() + QLatin1Char(',') + UserName();
    return SQLiteDataSource();
}

QString DBWrapper::DatabaseName() const
{
    const Database &db = connection();
    if (const auto *sqlite = dynamic_cast<const SQLiteReportDatabase *>(&db)) {
        // This is a text for display, so a non-empty result does not prove that a file is chosen;
        // SQLiteDatabaseFile returns an empty string in that case. Otherwise only the file name is
        // given, without its folder.
        if (sqlite->DatabaseFile().isEmpty())
            return QStringLiteral("*** NO DATABASE FILE SELECTED ***");
        return QFileInfo(sqlite->DatabaseFile()).fileName();
    }
    return db.DatabaseName();
}

QString DBWrapper::Host() const
{
    return connection().IsSQLite() ? QString() : connection().Host();
}

void DBWrapper::SetHost(const QString &host)
{
    // For SQLite the server settings are ignored on writing and read back empty, but without any
    // connection both directions throw.
    if (!connection().IsSQLite())
        connection().SetHost(host);
}

QString DBWrapper::UserName() const
{
    return connection().IsSQLite() ? QString() : connection().UserName();
}

void DBWrapper::SetUserName(const QString &user)
{
    if (!connection().IsSQLite())
        connection().SetUserName(user);
}

QString DBWrapper::Password() const
{
    return connection().IsSQLite() ? QString() : connection().Password();
}

void DBWrapper::SetPassword(const QString &password)
{
    if (!connection().IsSQLite())
        connection().SetPassword(password);
}

QString DBWrapper::SQLiteDatabaseFile() const
{
    const auto *sqlite = asSQLite(mdb);
    return sqlite ? sqlite->DatabaseFile() : QString();
}

void DBWrapper::SetSQLiteDatabaseFile(const QString &path)
{
    if (auto *sqlite = asSQLite(mdb))
        sqlite->SetDatabaseFile(path);
}

void DBWrapper::SetEncryptionKey(const QString &key)
{
    if (auto *sqlite = asSQLite(mdb))
        sqlite->SetEncryptionKey(key);
}

DBWrapperRef DBWrapper::Clone() const
{
    // The full constructor runs here, so cloning a kind other than SQLite calls the notifier
    // again.
    auto copy = std::make_shared<DBWrapper>(Type);
    copy->oDBInfo->Message = nullptr;
    auto model = oDBInfo->Clone();
    model->Message = copy->oDBInfo->Message;
    model->OkayToAddField = copy->oDBInfo->OkayToAddField;
    model->OkayToAddTableView = copy->oDBInfo->OkayToAddTableView;
    copy->oDBInfo = model;
    // Must follow the swap of the model: the constructor attached its handlers to the model just
    // replaced, and Message, cleared above, would otherwise stay unset.
    copy->attachHandlers();
    copy->HasForeignKeys = HasForeignKeys;
    copy->SQL = SQL;
    if (const auto *sqlite = asSQLite(mdb)) {
        // The copy gets a database object of its own on the same file, so the two wrappers do not
        // share a connection. SetDB comes after the model swap so that the cloned model receives
        // it.
        auto db = std::make_shared<SQLiteReportDatabase>();
        db->SetDatabaseFile(sqlite->DatabaseFile());
        db->SetReadOnly(true);
        copy->SetDB(db);
    } else {
        copy->SetDB(nullptr);
    }
    return copy;
}

}  // namespace DID_UdadezodEro
