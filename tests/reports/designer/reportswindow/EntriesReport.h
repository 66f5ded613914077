#pragma once

// A report definition over the engine's time.db, for the Reports window's
// tests. Header-only.

#include "platform/JSONItem.h"
#include "reports/designer/controller/SaveInfo.h"

#include <QByteArray>
#include <QString>

// A report on the time.db at `dbPath` listing its entries, with `script` as
// its body's script.
inline QByteArray EntriesReport(const QString &dbPath, const char *script)
{
    const JSONItemRef report = JSONItem::Parse(QStringLiteral(R"({"ZadaruVersion": "2.0.9", "Bands": [
      {"type": "Body", "index": 0, "top": 0, "height": 20, "Items": [
        {"type": "field", "uid": "What", "FieldName": "entries.entry", "position": [0, 0, 200, 14]}]}]})"));
    const JSONItemRef connection = JSONItem::NewObject();
    connection->SetValue(QStringLiteral("db"), QStringLiteral("SQLite"));
    connection->SetValue(
        QStringLiteral("dbFile"), QString::fromLatin1(SaveInfo::Of(dbPath).toUtf8().toBase64()));
    report->SetValue(QStringLiteral("Connection"), Variant(connection));
    report->Child(QStringLiteral("Bands"))
        ->ChildAt(0)
        ->SetValue(QStringLiteral("script"), QString::fromLatin1(script));
    return report->ToString().toUtf8();
}
