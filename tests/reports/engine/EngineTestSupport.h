/*
 * Builds the inputs of the engine tests: record sets read from a real SQLite file, and bands,
 * fields, texts and value dictionaries made in memory with sensible defaults. The helpers set
 * members directly and do not go through the JSON loaders, so a fault in loading does not disturb
 * the tests that use them.
 */
#pragma once

#include "support/TestEnvironment.h"
#include "platform/SQLiteDatabase.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintConstant.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintText.h"

#include <QDir>
#include <gtest/gtest.h>

#include <memory>

namespace EngineTest {

// A real database file made for the test: `setup` runs on it, then `select`
// gives the record set.
inline RecordSetRef Query(const QString &setup, const QString &select, std::shared_ptr<SQLiteDatabase> *keep = nullptr)
{
    auto db = std::make_shared<SQLiteDatabase>();
    db->SetDatabaseFile(QDir(TestEnvironment::NewFolder(QStringLiteral("db"))).filePath(QStringLiteral("report.db")));
    // These checks are EXPECT and not ASSERT because ASSERT needs a function returning void.
    // Execution goes on after a failure and the result may be null, so callers test it themselves.
    EXPECT_TRUE(db->CreateDatabaseFile());
    EXPECT_TRUE(db->SQLExecute(setup)) << db->ErrorMessage().toStdString();
    RecordSetRef rows = db->SQLSelect(select);
    EXPECT_TRUE(rows) << db->ErrorMessage().toStdString();
    // Handing out the database lets a caller run further queries on the same tables.
    if (keep)
        *keep = db;
    return rows;
}

// The band is set visible explicitly; a test that needs a hidden one changes it afterwards.
inline DEZ_PrintKit::PrintBandRef Band(const QString &type, const QString &groupBy = QString(), double height = 20,
                                       qint64 index = 0)
{
    auto band = std::make_shared<DEZ_PrintKit::PrintBand>();
    band->BandType = type;
    band->GroupBy = groupBy;
    band->Height = height;
    band->Index = index;
    band->Visible = true;
    return band;
}

inline std::shared_ptr<DEZ_PrintKit::PrintField> Field(const QString &uid, const QString &fieldName,
                                                       const QString &aggregate = QString(), double left = 10,
                                                       double top = 2)
{
    auto field = std::make_shared<DEZ_PrintKit::PrintField>();
    field->SetUIDUnchecked(uid);
    field->FieldName = fieldName;
    field->Data = fieldName;
    field->Aggregate = aggregate;
    field->UpdateFieldName();
    field->Left = left;
    field->SetTop(top);
    field->Width = 100;
    field->Height = 14;
    return field;
}

inline std::shared_ptr<DEZ_PrintKit::PrintText> Text(const QString &uid, const QString &data, double left = 10,
                                                     double top = 2)
{
    auto text = std::make_shared<DEZ_PrintKit::PrintText>();
    text->SetUIDUnchecked(uid);
    text->Data = data;
    text->Left = left;
    text->SetTop(top);
    text->Width = 100;
    text->Height = 14;
    return text;
}

// Keys go in as written and in that order. The dictionary ignores case, so a later key that
// differs only in case overwrites the earlier value.
inline DictionaryRef Values(std::initializer_list<std::pair<const char *, Variant>> entries)
{
    auto d = std::make_shared<Dictionary>();
    for (const auto &[key, value] : entries)
        d->SetValue(QString::fromUtf8(key), value);
    return d;
}

}  // namespace EngineTest
