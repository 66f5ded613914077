// The data connection of DesignerCC: making and replacing it, restoring the
// one a report file names, reading the schema, and the report's "Connection"
// object and schema selection (see DesignerCC.h for why the class spans
// several files).

#include "reports/designer/controller/DesignerCC.h"

#include "platform/OpenFileDialog.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/data/DID_UdadezodEro/SQLiteReportDatabase.h"
#include "reports/definition/items/PrintField.h"
#include "reports/designer/canvas/DesignCanvasWidget.h"
#include "reports/designer/connection/winDBConnection.h"
#include "reports/designer/controller/DefinitionReader.h"
#include "reports/designer/controller/SaveInfo.h"
#include "reports/designer/workspace/ccDEZ_Scroller.h"
#include "reports/model/mDesignerStrings.h"
#include "reports/model/mStrings.h"
#include "reports/model/modGlobals.h"

using DID_UdadezodEro::DBWrapper;
using DID_UdadezodEro::DBWrapperRef;

namespace {

// One list serves several spellings of a group of kinds, so reading and writing a connection
// branch through the same test. A kind that matches none of the names falls through to the
// caller's next branch.
bool kindIs(const QString &kind, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (TextEquals(kind, QLatin1String(name)))
            return true;
    return false;
}

// A field of a text split at `separator`, counted from 1; "" beyond the last.
QString field(const QString &text, QChar separator, int number)
{
    // For "a=b" split at '=', field 1 is "a" and field 2 is "b"; field 3 lies past the end and
    // gives "", so nested calls need no check of their own.
    const QStringList parts = text.split(separator);
    return number >= 1 && number <= parts.size() ? parts[number - 1] : QString();
}

// A key that a connection of its kind cannot do without.
QString required(const JSONItemRef &connection, const QString &key)
{
    // A key that is absent and one stored as nil are refused alike, while an empty text passes.
    // The exception ends RestoreConnection before it has touched oDBWrapper.
    if (!connection->HasName(key) || connection->Value(key).IsNil())
        throw KeyNotFoundException(QStringLiteral("The report's connection has no \"%1\".").arg(key));
    const Variant value = connection->Value(key);
    // Plain values such as the port number are accepted and turned into text; only nested objects
    // are refused.
    if (value.IsObject())
        throw TypeMismatchException(QStringLiteral("The report's connection \"%1\" is not a text.").arg(key));
    return value.StringValue();
}

}  // namespace

// ---- the schema loader's questions ----

bool DesignerCC::FieldAddIsOkay(const QString &table, const QString &column)
{
    // The answer is a veto: false, also given when no handler is set, leaves the column in.
    return FieldAddCheck ? FieldAddCheck(table, column) : false;
}

bool DesignerCC::TableViewAddIsOkay(const QString &name)
{
    return TableViewAddCheck ? TableViewAddCheck(name) : false;
}

void DesignerCC::UpdateLoadStatus(const QString &message)
{
    emit LoadStatusUpdate(message);
}

// ---- making a connection ----

void DesignerCC::NewConnection(const DBWrapperRef &wrapper)
{
    if (!wrapper)
        return;
    if (oDBWrapper) {
        // The old connection is closed before the new one is taken over, so the designer never
        // holds two open at once through this path.
        oDBWrapper->Close();
        oDBWrapper.reset();
    }
    oDBWrapper = wrapper;
    auto *canvas = GetDesigner();
    // The canvas must follow every change of the designer's wrapper: BuildReportConnection reads
    // the designer's reference, BuildSchemaDict the canvas's.
    canvas->oDBWrapper = wrapper;
    // The wait is shortened before the schema is read, since that reading already runs statements
    // on the main thread.
    shortenLockWait(wrapper);
    wrapper->LoadSchema(m_schemaCallbacks, false);
    // The object list comes after LoadSchema so that it is filled from the new connection's
    // schema.
    m_Scroller->LoadObjectList();
    // Without name and path the new report has no file, so a later save cannot land on the
    // previous report's file.
    canvas->ReportName.clear();
    canvas->ReportPath.clear();
    UpdateWindowTitle(QString());
    Init();
}

void DesignerCC::NewConnection(const QString &connection)
{
    // The dialog is finished before anything is closed; a null result therefore leaves the present
    // connection and report as they were.
    const DBWrapperRef wrapper = askConnection(connection);
    if (!wrapper)
        return;
    NewConnection(wrapper);
}

void DesignerCC::shortenLockWait(const DBWrapperRef &wrapper) const
{
    // Accepts a missing wrapper and one without a database, and then does nothing.
    if (wrapper && wrapper->GetDB())
        wrapper->GetDB()->SetBusyTimeout(DatabaseLockWaitMs);
}

DBWrapperRef DesignerCC::askConnection(const QString &connection)
{
    // A host's function replaces the built-in dialog altogether; wDBConnect is then left
    // untouched. Either way the result may be null.
    if (ConnectionDialog)
        return ConnectionDialog(connection);
    wDBConnect = std::make_shared<winDBConnection>();
    wDBConnect->LockWaitMs = DatabaseLockWaitMs;
    return wDBConnect->Connect(connection);
}

// Sets oDBWrapper only; the name, path and history of the report are not handled here. For server
// and data source kinds a cancelled dialog leaves oDBWrapper null, so the caller has to test it.
void DesignerCC::RestoreConnection(const JSONItemRef &connection)
{
    const QString kind = DefinitionReader::Text(connection, QStringLiteral("db"));
    if (kindIs(kind, {"CubeSQL", "PostgreSQL", "MySQL"})) {
        // The dialog receives the kind and then the values in this fixed order, for example
        // "MySQL,localhost,3306,sales,ann". No password is part of it.
        const QString text = kind + QLatin1Char(',') + required(connection, QStringLiteral("host")) + QLatin1Char(',')
                             + required(connection, QStringLiteral("port")) + QLatin1Char(',')
                             + required(connection, QStringLiteral("name")) + QLatin1Char(',')
                             + required(connection, QStringLiteral("user"));
        oDBWrapper = askConnection(text);
    } else if (kindIs(kind, {"odbc", "informix"})) {
        const QString text = kind + QLatin1Char(',') + required(connection, QStringLiteral("dsn")) + QLatin1Char(',')
                             + required(connection, QStringLiteral("user"));
        oDBWrapper = askConnection(text);
    } else if (kindIs(kind, {"sqlite"})) {
        // Reverses what BuildReportConnection writes: the line breaks go first, then Base64 is
        // decoded to UTF-8, and SaveInfo::Resolve turns the result into the path to open.
        QByteArray encoded = required(connection, QStringLiteral("dbFile")).toLatin1();
        encoded.replace('\r', QByteArray()).replace('\n', QByteArray());
        ConnectSQLite(SaveInfo::Resolve(QString::fromUtf8(QByteArray::fromBase64(encoded))));
    } else {
        // No kind this designer knows: the report opens on an empty database
        // held in memory, so that it can still be looked at.
        oDBWrapper = std::make_shared<DBWrapper>(QStringLiteral("SQLite"));
        oDBWrapper->SQLExecute(QStringLiteral("PRAGMA cache_size = 10000"));
        oDBWrapper->oDBInfo->SchemaLoad(oDBWrapper->GetDB(), false);
    }
}

// The designer's wrapper is replaced at once, but the canvas follows only in
// ConnectSQLiteDatabase. When the user cancels or the chosen file fails, oDBWrapper is a new
// wrapper that was given no database here, and the canvas still has its earlier one.
void DesignerCC::ConnectSQLite(const QString &file)
{
    oDBWrapper = std::make_shared<DBWrapper>(QStringLiteral("sqlite"));
    // A report file may name any file at all: it is opened for reading only,
    // so nothing a report does can change it.
    auto database = std::make_shared<DID_UdadezodEro::SQLiteReportDatabase>();
    database->SetReadOnly(true);
    database->SetDatabaseFile(file);
    database->Connection()->SetBusyTimeout(DatabaseLockWaitMs);
    if (!file.isEmpty()) {
        // Codes 5 and 6 are SQLite's SQLITE_BUSY and SQLITE_LOCKED. Only these lead to the Retry
        // question; any other failure, also one met after a Retry, goes on to the file dialog
        // below.
        bool connected = database->Connect();
        // Locked by another program (one writing to it, or holding it for
        // itself): the file is there and is the report's own. Asking for
        // another file would open the report on the wrong data or none.
        while (!connected && (database->ErrorCode() == 5 || database->ErrorCode() == 6)) {
            const int answer = modGlobals::Alert(
                modGlobals::Caution, QStringLiteral("The report's database is locked."),
                QStringLiteral("Another program is using ") + file
                    + QStringLiteral(". Let it finish or close it there, then choose Retry."),
                QStringLiteral("Retry"), mStrings::Cancel(QString()), QString(), window());
            // Anything but Retry ends the whole method, so no other file is asked for.
            if (answer != 1)
                return;
            connected = database->Connect();
        }
        if (connected) {
            ConnectSQLiteDatabase(database);
            return;
        }
    }
    const QString chosen = OpenFileDialog::Ask(mStrings::Open_Database(QString()),
                                               mDesignerStrings::Select_SQLite_Database(QString()), QString(), window());
    if (chosen.isEmpty())
        return;
    database->SetDatabaseFile(chosen);
    // The chosen file gets a single attempt; the Retry loop covers only the file the report names.
    if (database->Connect()) {
        ConnectSQLiteDatabase(database);
        return;
    }
    // SQLite reports 26 (SQLITE_NOTADB) for a file without a readable database header, which is
    // how an encrypted file looks to it; 21 is SQLITE_MISUSE.
    const int code = database->ErrorCode();
    if (code == 21 || code == 26) {
        // Taken as an encrypted file. No cipher library can sit beside SQLite
        // in this process, so no key would ever open it: the user is told
        // once, and the report keeps the unopened file as its database.
        modGlobals::MessageBox(mStrings::The_database_appears_to(QString()),
                               QStringLiteral("Encrypted databases cannot be opened."), window());
        ConnectSQLiteDatabase(database);
        return;
    }
    modGlobals::ErrorBox(mStrings::connection_error(QString()), QString());
}

void DesignerCC::ConnectSQLiteDatabase(const DID_UdadezodEro::DatabaseRef &database)
{
    // The database goes into the wrapper first, so the canvas receives a wrapper that already has
    // it.
    oDBWrapper->SetSQLiteDB(database);
    GetDesigner()->oDBWrapper = oDBWrapper;
}

void DesignerCC::RescanSchema(bool keepManual)
{
    if (!oDBWrapper)
        return;
    // Without the question, keepManual decides alone. With it, answer 1 carries the relations
    // over, 2 drops them, and 3 returns before the schema is touched.
    bool carry = keepManual;
    if (!keepManual && oDBWrapper->oDBInfo->HasManualForeignKeys()) {
        const int answer = modGlobals::Alert(
            modGlobals::Caution, QStringLiteral("Save Manual Relationship?"),
            QStringLiteral("You are rescanning the database schema.  Do you want to save any manual relationships "
                           "you have created?"),
            QStringLiteral("Save Manual Relationships"), QStringLiteral("Discard"), QStringLiteral("Cancel"),
            window());
        if (answer == 3)
            return;
        carry = answer == 1;
    }
    oDBWrapper->LoadSchema(m_schemaCallbacks, carry);
    m_Scroller->LoadObjectList();
}

// ---- the definition's connection and schema selection ----

JSONItemRef DesignerCC::BuildReportConnection() const
{
    // Null means no connection at all; an SQLite connection without a file gives an empty object
    // instead, without even the "db" set below.
    if (!oDBWrapper)
        return nullptr;
    auto json = JSONItem::NewObject();
    const QString kind = oDBWrapper->Type;
    json->SetValue(QStringLiteral("db"), kind);
    if (kindIs(kind, {"CubeSQL", "PostgreSQL", "MySQL"})) {
        json->SetValue(QStringLiteral("host"), oDBWrapper->Host());
        json->SetValue(QStringLiteral("port"), qint64(oDBWrapper->Port()));
        json->SetValue(QStringLiteral("name"), oDBWrapper->DatabaseName());
        json->SetValue(QStringLiteral("user"), oDBWrapper->UserName());
    } else if (kindIs(kind, {"ODBC"})) {
        const QString source = oDBWrapper->DataSource();
        // The source is read by position, not by key: "DSN=sales;UID=ann" gives "sales" from the
        // first part and "ann" from the second.
        json->SetValue(QStringLiteral("dsn"), field(field(source, QLatin1Char(';'), 1), QLatin1Char('='), 2));
        json->SetValue(QStringLiteral("user"), field(field(source, QLatin1Char(';'), 2), QLatin1Char('='), 2));
    } else if (kindIs(kind, {"SQLite"})) {
        const QString file = oDBWrapper->SQLiteDatabaseFile();
        if (file.isEmpty())
            return JSONItem::NewObject();
        QByteArray encoded = SaveInfo::Of(file).toUtf8().toBase64();
        QString text;
        // Breaks the text into lines of 76 characters: 200 encoded characters become lines of 76,
        // 76 and 48, with no break after the last.
        for (qsizetype at = 0; at < encoded.size(); at += 76) {
            if (at > 0)
                text += QLatin1Char('\n');
            text += QString::fromLatin1(encoded.mid(at, 76));
        }
        json->SetValue(QStringLiteral("dbFile"), text);
    } else if (kindIs(kind, {"Informix"})) {
        // The part after the first colon is stored: "stores:prod" gives "prod", a name without a
        // colon gives "".
        json->SetValue(QStringLiteral("dsn"), field(oDBWrapper->DatabaseName(), QLatin1Char(':'), 2));
        json->SetValue(QStringLiteral("user"), oDBWrapper->UserName());
    }
    return json;
}

// Maps each table to the columns the report uses, gathered from bands, their field items, query
// conditions and relations. Without a connection only the bands contribute.
DictionaryRef DesignerCC::BuildSchemaDict() const
{
    auto selection = std::make_shared<Dictionary>();
    const auto *canvas = GetDesigner();
    for (const auto &band : canvas->Bands) {
        if (!band->GroupBy.isEmpty())
            AddTableField(selection, band->GroupBy);
        if (!band->OrderBy().isEmpty())
            AddTableField(selection, band->OrderBy());
        for (const auto &item : band->Items())
            if (const auto *fieldItem = dynamic_cast<const DEZ_PrintKit::PrintField *>(item.get()))
                AddTableField(selection, fieldItem->FieldName);
    }
    if (const auto &wrapper = canvas->oDBWrapper) {
        for (const auto &condition : wrapper->oDBInfo->aroQueryConditions)
            AddTableField(selection, condition->Field);
        const auto &keys = wrapper->ForeignKeys();
        std::vector<DID_UdadezodEro::ForeignKeyRef> items;
        {
            // Only the references are copied under the lock; the loop then runs on the copy and
            // does not hold the mutex while it builds the selection.
            std::lock_guard lock(keys->Mutex());
            items = keys->Items;
        }
        for (const auto &key : items) {
            AddTableField(selection, key->Table + QLatin1Char('.') + key->Column);
            AddTableField(selection, key->ForeignTable + QLatin1Char('.') + key->ForeignColumn);
        }
    }
    return selection;
}

// "Orders.Date DESC, Orders.Id" adds "Date" and "Id" under "Orders". An empty text, such as an
// item without a field name, has no dot and adds nothing.
void DesignerCC::AddTableField(const DictionaryRef &selection, const QString &text)
{
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QStringList pieces = part.trimmed().split(QLatin1Char('.'));
        if (pieces.size() != 2)
            return;
        const QString &table = pieces[0];
        // Sort terms may end in a direction; the column is what the schema
        // must keep.
        QString column = pieces[1];
        for (const QString &direction : {QStringLiteral(" DESC"), QStringLiteral(" ASC")})
            if (column.endsWith(direction, Qt::CaseInsensitive))
                column.chop(direction.size());
        // The schema writer reads each table's names as a JSON list.
        JSONItemRef fields = selection->Value(table, Variant()).ObjectAs<JSONItem>();
        if (!fields) {
            // The list is stored while still empty and filled through `fields` afterwards, so the
            // dictionary and this reference must share one object.
            fields = JSONItem::NewArray();
            selection->SetValue(table, fields);
        }
        // A column often turns up more than once, say as a printed field and in a relation; it is
        // listed the first time only.
        bool known = false;
        for (int i = 0; i < fields->Count() && !known; ++i)
            known = TextEquals(fields->ValueAt(i).StringValue(), column);
        if (!known)
            fields->Append(column);
    }
}
