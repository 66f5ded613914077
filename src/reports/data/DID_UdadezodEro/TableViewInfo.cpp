#include "reports/data/DID_UdadezodEro/TableViewInfo.h"

#include "platform/Text.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/data/DID_UdadezodEro/Database.h"
#include "reports/data/DID_UdadezodEro/RecordJSON.h"
#include "reports/data/DID_UdadezodEro/ReportDataNotifier.h"
#include "reports/model/PreferencesModule.h"
#include "reports/model/mStrings.h"

#include <algorithm>

namespace DID_UdadezodEro {

TableViewInfo::TableViewInfo(const JSONItemRef &record)
{
    RecordJSON::RequireRecord(record, QStringLiteral("table or view"));
    Name = RecordJSON::Text(record, QStringLiteral("Name"));
    Type = RecordJSON::Integer(record, QStringLiteral("Type"), TableKind::Table);
    for (const auto &element : RecordJSON::Objects(record, QStringLiteral("aroFields")))
        aroFields.push_back(std::make_shared<FieldInfo>(element));
}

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
        if (info.IsFieldOkay(field->TableName, field->FieldName))
            aroFields.push_back(field);
    }
    GetDBMS(db);
}

void TableViewInfo::GetDBMS(Database &db)
{
    SortFieldList();
    if (db.IsSQLite())
        GetDBMS_SQLite(db);
}

void TableViewInfo::GetDBMS_SQLite(Database &db)
{
    QString quoted = Name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    const RecordSetRef rows = db.SQLSelect(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted));
    if (db.Error() || !rows)
        return;
    for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext())
        if (const auto field = FindField(rows->Field(QStringLiteral("Name")).StringValue()))
            field->DBMSType = rows->Field(QStringLiteral("Type")).StringValue();
}

void TableViewInfo::SortFieldList()
{
    const Variant pref = PreferencesModule::GetPref(QStringLiteral("DontSortFieldnames"));
    const QString text = pref.GetType() == Variant::Type::Boolean ? (pref.BooleanValue() ? QStringLiteral("True")
                                                                                          : QStringLiteral("False"))
                                                                   : pref.StringValue();
    if (TextEquals(text, QStringLiteral("True")))
        return;
    QStringList names;
    for (const auto &field : aroFields)
        names << field->FieldName;
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return TextCompare(a, b) < 0; });
    FieldList sorted;
    for (const QString &name : names)
        if (auto field = LookupField(name))
            sorted.push_back(field);
    aroFields = std::move(sorted);
}

JSONItemRef TableViewInfo::ToJSON(const QStringList &fieldNames, bool allFields) const
{
    auto item = JSONItem::NewObject();
    item->SetValue(QStringLiteral("Name"), Name);
    item->SetValue(QStringLiteral("Type"), Variant(qint64(Type)));
    auto fields = JSONItem::NewObject();
    for (const auto &field : aroFields)
        if (allFields || fieldNames.contains(field->FieldName, Qt::CaseInsensitive))
            fields->Append(Variant(field->ToJSON()));
    item->SetValue(QStringLiteral("aroFields"), Variant(fields));
    return item;
}

}  // namespace DID_UdadezodEro
