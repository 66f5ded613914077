/*
 * Builds a repeatable SQLite database and a JSON report definition that reads it.
 * BenchListDatabase writes and closes the file; BenchListReport then opens the same path, so the
 * database has to exist first. The schema it reads there, completed with the link between the two
 * tables, travels inside the report as DBInfo. Building the report also fills the shared style
 * table, so a caller gets more than the returned object. Failures in opening, connecting or the
 * fixed statements end the process through qFatal.
 */
#pragma once

// The list report the engine benchmarks run over a time database: a Letter
// page, header and footer with tokens, a group per activity with a sum
// trailer, five body fields (a short date, a number pattern, a growing text)
// on alternating colours; about 230 pages for 10,000 entries. Its styles are
// put in the designer's style table, where items find them by name.

#include "platform/JSONItem.h"
#include "platform/SQLiteDatabase.h"
#include "platform/Variant.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintStyle.h"

#include <QString>
#include <QStringList>

#include <memory>

// Runs one fixed statement and aborts with its text if it fails. The text is read as Latin-1, so
// keep it to plain ASCII. Passing it through the %s format keeps a percent sign in the SQL from
// being read as a format.
inline void BenchExec(SQLiteDatabase &db, const char *sql)
{
    if (!db.SQLExecute(QString::fromLatin1(sql)))
        qFatal("%s", sql);
}

// The time database it runs over: `activities` activities and `entries`
// entries 17 minutes apart, every seventh note long enough to wrap.
inline void BenchListDatabase(const QString &path, int activities, int entries)
{
    SQLiteDatabase db;
    db.SetDatabaseFile(path);
    if (!db.CreateDatabaseFile())
        qFatal("cannot make the bench database");
    // dateTime is unique, so the times generated below must not repeat. No foreign key is declared
    // on activityId, which is why BenchListReport adds that link by hand.
    BenchExec(db, "CREATE TABLE entries (id INTEGER PRIMARY KEY, dateTime TEXT, duration NUMERIC, activityId INTEGER, "
             "entry TEXT, tag INTEGER, meta TEXT, CONSTRAINT un_dateTime_2 UNIQUE (dateTime))");
    BenchExec(db, "CREATE TABLE activities (id INTEGER PRIMARY KEY, name TEXT, publish INTEGER, mappings TEXT, "
             "tag INTEGER, meta TEXT)");
    // One transaction around all the inserts; without it SQLite would commit each row separately,
    // which is far slower for thousands of entries.
    BenchExec(db, "BEGIN");
    // Ids start at 1 to match the activityId computed for the entries. The two-digit number makes
    // names sort in numeric order up to 99.
    for (int a = 1; a <= activities; ++a)
        db.SQLExecute(QStringLiteral("INSERT INTO activities (id, name) VALUES (?, ?)"),
                      {Variant(qint64(a)), Variant(QStringLiteral("Activity %1").arg(a, 2, 10, QLatin1Char('0')))});
    const QStringList words = {QStringLiteral("review"), QStringLiteral("plan"), QStringLiteral("call"),
                               QStringLiteral("write"),  QStringLiteral("test"), QStringLiteral("mail")};
    for (int i = 0; i < entries; ++i) {
        QString text = words[i % words.size()] + QStringLiteral(" item %1").arg(i);
        // As 6 and 7 share no factor, the long notes go through all the words: entry 0 is a
        // review, 7 a plan, 14 a call.
        if (i % 7 == 0)
            text += QStringLiteral(" with a longer note that needs a second line in the report");
        const qint64 minutes = qint64(i) * 17;
        // Months are 28 days long here, so every date is valid. Entry 100 lies at minute 1700,
        // which is one day, 4 hours and 20 minutes: 2026-01-02 04:20:00. The calendar wraps after
        // 336 days, so entry 28462 is back at 2026-01-01 00:14:00. Times still differ, since 17
        // shares no factor with the 483,840 minutes of that span; the first repeat would be entry
        // 483,840.
        const QString when = QStringLiteral("2026-%1-%2 %3:%4:00")
                                 .arg(1 + (minutes / (60 * 24 * 28)) % 12, 2, 10, QLatin1Char('0'))
                                 .arg(1 + (minutes / (60 * 24)) % 28, 2, 10, QLatin1Char('0'))
                                 .arg((minutes / 60) % 24, 2, 10, QLatin1Char('0'))
                                 .arg(minutes % 60, 2, 10, QLatin1Char('0'));
        // Durations go from 0.25 to 7.75 in quarters, which a double holds exactly, so group sums
        // gain no rounding error. Activities take turns: with 10 of them, entry 9 belongs to
        // activity 10 and entry 10 to activity 1, so date order is not group order. The modulo
        // needs at least one activity whenever there are entries.
        db.SQLExecute(QStringLiteral("INSERT INTO entries (id, dateTime, duration, activityId, entry) "
                                     "VALUES (?, ?, ?, ?, ?)"),
                      {Variant(qint64(i + 1)), Variant(when), Variant(0.25 + (i % 31) * 0.25),
                       Variant(qint64(i % activities + 1)), Variant(text)});
    }
    BenchExec(db, "COMMIT");
    // Closed before BenchListReport opens the same file through its own connection.
    db.Close();
}

inline JSONItemRef BenchListReport(const QString &path)
{
    auto wrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
    wrapper->SetSQLiteDatabaseFile(path);
    if (!wrapper->Connect())
        qFatal("cannot connect");
    wrapper->LoadSchema(nullptr, false);
    // Taken while the wrapper is still connected; from here on the report needs just this JSON
    // description, and the connection can be closed.
    JSONItemRef info = wrapper->oDBInfo->ToJSON(nullptr, true);
    wrapper->Close();
    JSONItemRef keys = info->Child(QStringLiteral("aroForeignKeys"));
    if (!keys) {
        info->SetValue(QStringLiteral("aroForeignKeys"), Variant(JSONItem::NewArray()));
        // Fetched again from info, so that the append below goes to the array info holds.
        keys = info->Child(QStringLiteral("aroForeignKeys"));
    }
    // The report shows activities.name beside columns of entries, and this entry is what relates
    // the two tables.
    keys->Append(Variant(JSONItem::Parse(QStringLiteral(
        R"({"ManualEntry": true, "Table": "entries", "Column": "activityId", "ForeignTable": "activities",
            "ForeignColumn": "id", "name": "entries_activities"})"))));

    // The J delimiter is needed because the text contains a closing parenthesis followed by a
    // quote, in the alias of the sum, which would end a plain raw string. Page width less both
    // margins is 612 - 72 = 540, and the note field ends exactly there at 270 + 270; widening a
    // column means shifting those after it. The sum shares position 120 and width 60 with the
    // duration it totals. Break and Trailing must name the same groupBy column to enclose the same
    // group.
    JSONItemRef report = JSONItem::Parse(QStringLiteral(R"J({"FileVersion": 2,
      "Styles": [{"Name": "DefaultStyle", "TextFont": "Liberation Sans", "TextSize": 9},
                 {"Name": "Body", "TextFont": "Liberation Sans", "TextSize": 8},
                 {"Name": "Small", "TextFont": "Liberation Sans", "TextSize": 7},
                 {"Name": "Warn", "TextFont": "Liberation Sans", "TextSize": 8, "Bold": true, "TextColor": "&cC00000"},
                 {"Name": "Group", "TextFont": "Liberation Sans", "TextSize": 10, "Bold": true}],
      "PageLayout": {"PageWidth": 612, "PageHeight": 792, "PageLeftMargin": 36, "PageRightMargin": 36,
                     "PageTopMargin": 36, "PageBottomMargin": 36},
      "Bands": [
        {"type": "Header", "index": 0, "top": 0, "height": 16,
         "Items": [{"type": "text", "uid": "printed", "data": "Printed: //", "style": "Body",
                    "position": [0, 0, 300, 12]}]},
        {"type": "Break", "index": 1, "top": 20, "height": 16, "groupBy": "entries.activityId",
         "Items": [{"type": "field", "uid": "act", "FieldName": "activities.name", "Alias": "activities.name",
                    "style": "Group", "position": [0, 0, 300, 14]}]},
        {"type": "Body", "index": 2, "top": 40, "height": 13, "alternate": true,
         "fillcolor": "&cF0F0F000", "alternateColor": "&cFFFFFF00",
         "Items": [{"type": "field", "uid": "id", "FieldName": "entries.id", "Alias": "entries.id",
                    "style": "Body", "position": [0, 0, 40, 12]},
                   {"type": "field", "uid": "when", "FieldName": "entries.dateTime", "Alias": "entries.dateTime",
                    "Format": "D_ShortNone", "style": "Body", "position": [45, 0, 70, 12]},
                   {"type": "field", "uid": "dur", "FieldName": "entries.duration", "Alias": "entries.duration",
                    "Format": "#,##0.00", "style": "Body", "position": [120, 0, 60, 12]},
                   {"type": "field", "uid": "actname", "FieldName": "activities.name", "Alias": "activities.name",
                    "style": "Body", "position": [185, 0, 80, 12]},
                   {"type": "field", "uid": "note", "FieldName": "entries.entry", "Alias": "entries.entry",
                    "canGrow": true, "style": "Body", "position": [270, 0, 270, 12]}]},
        {"type": "Trailing", "index": 3, "top": 60, "height": 16, "groupBy": "entries.activityId",
         "Items": [{"type": "text", "uid": "totlabel", "data": "Total", "style": "Group",
                    "position": [0, 0, 100, 14]},
                   {"type": "field", "uid": "sum", "FieldName": "entries.duration",
                    "Alias": "sum(entries.duration)", "Aggregate": "sum", "Format": "#,##0.00",
                    "style": "Group", "position": [120, 0, 60, 14]}]},
        {"type": "Footer", "index": 4, "top": 80, "height": 14,
         "Items": [{"type": "text", "uid": "pageno", "data": "Page #### of %%%%", "style": "Body",
                    "position": [400, 0, 140, 12]}]}]})J"));
    // Added after parsing because it comes from the database at run time; by now it includes the
    // link appended above.
    report->SetValue(QStringLiteral("DBInfo"), Variant(info));
    // The designer's style table holds the open report's styles.
    const JSONItemRef styles = report->Child(QStringLiteral("Styles"));
    // Each style is stored under the name items use in their style entry, so an item's style has
    // to be listed in Styles above. The table outlives this call.
    for (int i = 0; i < styles->Count(); ++i) {
        auto style = std::make_shared<DEZ_PrintKit::PrintStyle>(styles->ChildAt(i));
        DEZ_PrintKit::DictStyles::Store(styles->ChildAt(i)->Value(QStringLiteral("Name")).StringValue(), style);
    }
    return report;
}
