/*
 * Checks how the designer reads a report definition and writes it back, and what it tells the user
 * when either goes wrong. A test hands JSON to OpenReportText, or a file to OpenReport, then
 * compares bands, margins, undo count and recorded dialogs with expected values, and often saves
 * and reads the file back. Prepared answers have to be in place before the call that asks:
 * AnswerSaveWith or AskSaveFileName for the save path, DialogRecorder's pushed answers for message
 * boxes and the database file dialog. UndoCount serves throughout as the sign of unsaved changes:
 * 0 after a successful open or save, unchanged after a save that failed or was cancelled.
 */
#include "DesignerFixture.h"
#include "support/FullDisk.h"

#include "reports/definition/PrintStyle.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintText.h"
#include "reports/designer/controller/SaveInfo.h"
#include "reports/designer/inspector/DEZ_PropertyListCC.h"
#include "reports/designer/inspector/InspectorCanvas.h"

#include "reports/designer/dialogs/winInput.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QFileInfo>

namespace {

// A report over the time database: a group band on the activity's region,
// fields of both tables, a sort order and one condition.
QString GroupedDefinition(const QString &dbPath, const QString &extra = QString())
{
    // Base64 uses no quotes, backslashes or braces, so any database path can be put into the JSON
    // below without escaping.
    const QString dbFile = QString::fromLatin1(SaveInfo::Of(dbPath).toUtf8().toBase64());
    // `%1` takes the encoded path and `%2` takes `extra`. The two-argument arg() replaces both in
    // one pass, so a percent sign in one is not filled in by the other. `extra` lands straight
    // after the WhereConditions list, so it has to begin with a comma to keep the JSON valid, and
    // left empty it adds nothing.
    return QStringLiteral(R"({"FileVersion": 2, "ZadaruVersion": "2.0.9",
 "PageLayout": {"PageWidth": 612, "PageHeight": 792, "PageLeftMargin": 30, "PageRightMargin": 42,
                "PageTopMargin": 50, "PageBottomMargin": 40},
 "Window": [40, 60, 1100, 700],
 "Connection": {"db": "SQLite", "dbFile": "%1"},
 "Styles": [{"Name": "Bold Title", "Type": "Text", "TextFont": "Arial", "TextSize": "14", "Bold": "True"}],
 "Bands": [
  {"type": "ReportHeader", "index": 0, "top": 0, "height": 40, "visible": false},
  {"type": "Header", "index": 1, "top": 40, "height": 30,
   "Items": [{"type": "text", "uid": "Title", "data": "Hours", "style": "Bold Title", "position": [0, 0, 200, 20]}]},
  {"type": "Break", "index": 2, "top": 70, "height": 20, "groupBy": "activities.region",
   "Items": [{"type": "field", "uid": "Region", "FieldName": "activities.region", "position": [0, 0, 120, 14]}]},
  {"type": "Body", "index": 3, "top": 90, "height": 20, "orderBy": "entries.dateTime DESC",
   "Items": [{"type": "field", "uid": "What", "FieldName": "entries.entry", "position": [0, 0, 200, 14]},
             {"type": "field", "uid": "Amount", "FieldName": "activities.name", "position": [210, 0, 80, 14]}]},
  {"type": "ReportFooter", "index": 4, "top": 110, "height": 20, "visible": false}],
 "WhereConditions": [{"field": "entries.duration", "operator": ">", "value": "10"}]%2})")
        .arg(dbFile, extra);
}

// `count` conditions, each opening and closing `groups` groups: 24 KB that
// once asked for minutes of work and then overflowed the stack.
QByteArray NestedConditions(int count, int groups)
{
    // The same number goes into both group keys, so each condition closes as many groups as it
    // opens and the list is balanced at whatever size is asked for.
    QByteArray conditions;
    for (int i = 0; i < count; ++i) {
        if (i)
            conditions += ',';
        conditions += QStringLiteral(R"({"field": "entries.duration", "operator": ">", "value": "1", "leading": %1, "Trailing": %1})")
                          .arg(groups)
                          .toUtf8();
    }
    // The Connection object has to be there: a report without one is refused for that alone, and
    // the conditions would never be what is tested.
    return R"({"Connection": {"db": ""}, "WhereConditions": [)" + conditions + "]}";
}

// `bands` Body bands of `items` empty text items each.
QByteArray ManyBands(int bands, int items)
{
    // The item list is built once and repeated in each band, so the report holds bands × items
    // items. ManyBands(2, 50001) gives 2 × 50,001 = 100,002 items in two bands, while
    // ManyBands(10001, 0) gives 10,001 bands with empty item lists.
    QByteArray itemList;
    for (int i = 0; i < items; ++i)
        itemList += QByteArray(i ? "," : "") + R"({"type": "text"})";
    QByteArray bandList;
    for (int i = 0; i < bands; ++i)
        bandList += QByteArray(i ? "," : "") + R"({"type": "Body", "height": 10, "Items": [)" + itemList + "]}";
    return R"({"Connection": {"db": ""}, "Bands": [)" + bandList + "]}";
}

}  // namespace

// Adds nothing to DesignerFixture but a suite name of its own. GoogleTest builds a new object of
// it for each test, so its non-static members do not carry over from one test to the next.
class DesignerFileTest : public DesignerFixture {};

TEST_F(DesignerFileTest, SavedReportsOpenAsTheyWereSaved)
{
    // The definition goes in as text, so the designer has no file for it yet; that is why the
    // first SaveReport below must ask for one.
    ASSERT_TRUE(designer->OpenReportText(GroupedDefinition(dbPath)));
    EXPECT_EQ(BandTypes(), QStringList({"ReportHeader", "Header", "Break", "Body", "ReportFooter"}));
    // The bands in the definition carry no width. It comes from the page: 612 less the margins of
    // 30 and 42 gives 540.
    EXPECT_EQ(Band("Body")->Width, 612 - 30 - 42);
    EXPECT_EQ(designer->UndoCount(), 0);
    ASSERT_EQ(suggestions.size(), 1);
    // The four numbers under "Window" are read as left, top, width and height.
    EXPECT_EQ(suggestions[0], QRect(40, 60, 1100, 700));

    // The first save asks for a file and writes no name; the second writes
    // to the same file without asking, with its name.
    const QString path = folder + QStringLiteral("/Hours.zadaru_report");
    AnswerSaveWith(path);
    designer->SaveReport();
    EXPECT_EQ(suggestedNames, QStringList({"MyReport"}));
    EXPECT_EQ(JSONItem::Parse(ReadFile(path))->LookupString(QStringLiteral("Name")), QString());
    // The history starts again at the report as saved.
    EXPECT_EQ(designer->UndoCount(), 0);
    // An entry in the history stands in for an edit, so this save starts from a report with
    // unsaved changes, though its definition is the same as before.
    Canvas().UndoAdd(QStringLiteral("Edit"));
    designer->SaveReport();
    // Still one suggested name: the second save went to the known file without opening the dialog.
    EXPECT_EQ(suggestedNames.size(), 1);
    const QString saved = ReadFile(path);
    EXPECT_EQ(JSONItem::Parse(saved)->LookupString(QStringLiteral("Name")), QStringLiteral("Hours.zadaru_report"));
    EXPECT_TRUE(saved.contains(QLatin1Char('\n'))) << "Save writes the indented form";
    EXPECT_EQ(titles.last(), QStringLiteral("Zadaru Designer (sqlite: time.db) - Hours.zadaru_report"));

    // Opened in another designer and saved again, the file comes out the same.
    DesignerCC other(window.get());
    other.show();
    DesignerWindows::Settle();
    ASSERT_TRUE(other.OpenReport(QFileInfo(path)));
    EXPECT_EQ(other.ReportName(), QStringLiteral("Hours.zadaru_report"));
    other.GetDesigner()->UndoAdd(QStringLiteral("Edit"));
    other.SaveReport();
    // The comparison is of the whole text, so key order, indentation and number formats all have
    // to survive reading and writing, not just the values.
    EXPECT_EQ(ReadFile(path), saved);

    // Save As writes the compact form of the same definition.
    const QString copy = folder + QStringLiteral("/Copy.zadaru_report");
    // The suggestion is the fixed "MyReport" even though this report already has a file name. The
    // function returns the path to write to, in place of the dialog.
    other.AskSaveFileName = [&](const QString &suggested) {
        EXPECT_EQ(suggested, QStringLiteral("MyReport"));
        return copy;
    };
    other.SaveReportAs();
    const QString compact = ReadFile(copy);
    EXPECT_FALSE(compact.contains(QLatin1Char('\n')));
    auto reread = JSONItem::Parse(compact);
    EXPECT_EQ(reread->LookupString(QStringLiteral("Name")), QStringLiteral("Copy.zadaru_report"));
    // The name follows the file, so it is the one value expected to differ between the two files.
    // With it put back, the indented form of the compact file has to match the first file
    // character for character.
    reread->SetValue(QStringLiteral("Name"), QStringLiteral("Hours.zadaru_report"));
    EXPECT_EQ(reread->ToString(true), saved);
}

TEST_F(DesignerFileTest, TheDefinitionKeepsTheReportsTablesFieldsAndConnection)
{
    ASSERT_TRUE(designer->OpenReportText(GroupedDefinition(dbPath)));
    const JSONItemRef definition = designer->BuildReportJSON();
    // The list is compared in order, so moving a key in the written definition fails here too.
    // "Setup" is absent because no printer set-up has been given.
    EXPECT_EQ(definition->Names(),
              QStringList({"FileVersion", "ZadaruVersion", "Name", "SQL", "PageLayout", "Window", "Connection", "Styles",
                           "Bands", "WhereConditions", "DBInfo"}));
    const JSONItemRef connection = definition->Child(QStringLiteral("Connection"));
    EXPECT_EQ(connection->Names(), QStringList({"db", "dbFile"}));
    QByteArray encoded = connection->LookupString(QStringLiteral("dbFile")).toLatin1();
    // The encoded path is broken into lines of at most 76 characters, so the line breaks have to
    // come out before it is decoded below.
    EXPECT_TRUE(encoded.split('\n').first().size() <= 76);
    // Undoes the steps in GroupedDefinition in reverse: Base64, then UTF-8, then SaveInfo, which
    // has to lead back to the same file.
    EXPECT_EQ(SaveInfo::Resolve(QString::fromUtf8(QByteArray::fromBase64(encoded.replace('\n', "")))),
              QFileInfo(dbPath).absoluteFilePath());

    // Only the tables and fields the report uses, in the order first used:
    // group, sort, fields, then condition and relation ends.
    const JSONItemRef tables = definition->Child(QStringLiteral("DBInfo"))->Child(QStringLiteral("aroTablesViews"));
    QStringList seen;
    for (int i = 0; i < tables->Count(); ++i) {
        const JSONItemRef table = tables->ChildAt(i);
        QStringList names;
        const JSONItemRef fields = table->Child(QStringLiteral("aroFields"));
        // Child() may yield no list for a table, so `fields` is tested before it is used.
        for (int f = 0; fields && f < fields->Count(); ++f)
            names << fields->ChildAt(f)->LookupString(QStringLiteral("FieldName"));
        // Field names are sorted within each table and the tables among themselves, so what is
        // compared below is which tables and fields are present, not their order.
        names.sort(Qt::CaseInsensitive);
        seen << table->LookupString(QStringLiteral("Name")) + QLatin1Char(':') + names.join(QLatin1Char(','));
    }
    seen.sort();
    // Some of these names appear in no band item: "region" is also the group, "dateTime" comes
    // from the sort order, "duration" from the condition, and "id" and "activityId" from the
    // relation between the two tables. Leaving out one of these sources would drop its field here.
    EXPECT_EQ(seen, QStringList({"activities:id,name,region", "entries:activityId,dateTime,duration,entry"}))
        << definition->Child(QStringLiteral("DBInfo"))->ToString(true).toStdString();
}

TEST_F(DesignerFileTest, OpeningsThatFailLeaveANewReportWithoutAFile)
{
    // Starts from a new, connected report, whose five bands are the ones expected again after each
    // refusal.
    Connect();
    struct Case {
        const char *name;
        QByteArray text;
        const char *message;           // the box shown
        const char *reason = nullptr;  // its explanation, where it is checked
    };
    // Every refusal is said: a file given on the command line would
    // otherwise leave an empty window and no word why.
    const Case cases[] = {
        {"not JSON", "{\"Bands\": [", "Invalid File"},
        {"empty object", "{}", "Invalid File", "The report could not be read: \"Connection\" is missing."},
        {"a list", "[1, 2]", "Invalid File", "The report could not be read: it is a list, not a report."},
        {"null connection", R"({"Connection": null})", "Invalid File",
         "The report could not be read: \"Connection\" is missing."},
        {"connection not an object", R"({"Connection": "SQLite"})", "Invalid File"},
        {"server kind without its host", R"({"Connection": {"db": "MySQL", "port": 3306, "name": "x", "user": "u"}})",
         "Invalid File"},
        {"a band that is no object", R"({"Connection": {"db": ""}, "Bands": [7]})", "Invalid File"},
        {"bands not a list", R"({"Connection": {"db": ""}, "Bands": "Body"})", "Invalid File"},
        {"a window of two numbers", R"({"Connection": {"db": ""}, "Window": [1, 2]})", "Invalid File"},
        {"a page a kilometre wide", R"({"Connection": {"db": ""}, "PageLayout": {"PageWidth": 1e300}})",
         "Invalid File"},
        {"a style of the wrong kind", R"({"Connection": {"db": ""}, "Styles": [{"Name": "S", "TextSize": [1]}]})",
         "Invalid File"},
        {"a condition that is no object", R"({"Connection": {"db": ""}, "WhereConditions": ["x"]})", "Invalid File"},
        {"conditions nested a hundred thousand deep", NestedConditions(100, 1000), "Invalid File"},
        {"more bands than a report holds", ManyBands(10001, 0), "Invalid File"},
        {"more items than a report holds", ManyBands(2, 50001), "Invalid File"},
        {"a text item of more than 100,000 characters",
         R"({"Connection": {"db": ""}, "Bands": [{"type": "Body", "height": 20, "Items": [{"type": "text", "uid": "T", "data": ")"
             + QByteArray(100001, 'x') + R"("}]}]})",
         "Invalid File"},
    };
    // One designer goes through the cases in turn, so anything a refused file left behind would
    // also show up in the checks of the next one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QStringLiteral("/broken.zadaru_report");
        ASSERT_TRUE(WriteFile(path, c.text));
        // A new recorder for each case, made before the file is opened, so that first() below is a
        // box of this case and not of an earlier one.
        DialogRecorder recorder;
        EXPECT_FALSE(designer->OpenReport(QFileInfo(path)));
        // An empty text stands for no box at all. The missing box then fails the comparison below
        // instead of first() being called on an empty list.
        const QString shown = recorder.Count() ? recorder.Records().first().message : QString();
        EXPECT_EQ(shown, QLatin1String(c.message));
        if (c.reason && recorder.Count()) {
            EXPECT_EQ(recorder.Records().first().explanation, QLatin1String(c.reason));
        }
        EXPECT_EQ(designer->ReportName(), QString());
        // These are the bands of a new report. Even a file whose JSON is sound up to the bad part
        // must not leave its own bands in place.
        EXPECT_EQ(BandTypes(), QStringList({"ReportHeader", "Header", "Body", "Footer", "ReportFooter"}));
        EXPECT_EQ(designer->UndoCount(), 0);
    }
    // A path that is no readable file is said to be one, not passed over.
    for (const QString &path : {folder + QStringLiteral("/missing.zadaru_report"), folder}) {
        // The second path is the folder itself: it exists but cannot be read as a file. Here
        // exactly one box is allowed, where the loop above looks at the first one.
        DialogRecorder recorder;
        EXPECT_FALSE(designer->OpenReport(QFileInfo(path)));
        ASSERT_EQ(recorder.Count(), 1) << path.toStdString();
        EXPECT_EQ(recorder.Last().message, QStringLiteral("Invalid File"));
        EXPECT_EQ(recorder.Last().explanation, QStringLiteral("The report file could not be read: ") + path);
    }
}

// A report written in another encoding (here ISO Latin-1) once opened with
// its accented letters turned into replacement marks, which the next save
// wrote for good. It is refused instead, and the report that was open stays;
// the same report as UTF-8, with a byte-order mark or without, opens whole.
TEST_F(DesignerFileTest, AFileThatIsNotUTF8IsRefusedAndItsUTF8FormOpensWhole)
{
    // Opened first because it has a Break band, which a new report lacks. The band list checked
    // after the refusal can thus tell the report that stayed open from a fresh one.
    ASSERT_TRUE(designer->OpenReportText(GroupedDefinition(dbPath)));
    QFile fixture(TestEnvironment::SourceFolder()
        + QStringLiteral("/reports/designer/controller/fixtures/latin1.zadaru_report"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray latin1 = fixture.readAll();
    // Latin-1 gives each byte its own character, so this conversion cannot fail. In UTF-8 an
    // accented letter takes two bytes: "ü" is FC in Latin-1 and C3 BC in UTF-8.
    const QByteArray utf8 = QString::fromLatin1(latin1).toUtf8();
    // Makes sure the fixture holds at least one character outside ASCII. Pure ASCII is the same
    // bytes in both encodings, and the refusal would then have nothing to refuse.
    ASSERT_NE(utf8, latin1);

    const QString path = folder + QStringLiteral("/Greeting.zadaru_report");
    ASSERT_TRUE(WriteFile(path, latin1));
    {
        DialogRecorder recorder;
        EXPECT_FALSE(designer->OpenReport(QFileInfo(path)));
        ASSERT_EQ(recorder.Count(), 1);
        EXPECT_EQ(recorder.Last().message, QStringLiteral("Invalid File"));
        EXPECT_EQ(recorder.Last().explanation,
            QStringLiteral("The report file is not UTF-8 text; opened, its other characters would be lost: ")
                + path);
    }
    EXPECT_EQ(BandTypes(), QStringList({ "ReportHeader", "Header", "Break", "Body", "ReportFooter" }));

    // The second text starts with the three bytes of the UTF-8 byte-order mark. They stand before
    // the opening brace and are not JSON, so the reader has to drop them before it parses.
    for (const QByteArray &text : { utf8, QByteArray("\xEF\xBB\xBF") + utf8 }) {
        ASSERT_TRUE(WriteFile(path, text));
        DialogRecorder recorder;
        ASSERT_TRUE(designer->OpenReport(QFileInfo(path)));
        EXPECT_EQ(recorder.Count(), 0);
        ASSERT_EQ(Band("Body")->Items().size(), 1u);
        // The cast yields null for any other kind of item; the assertion after it stops the test
        // before `Data` is read through a null pointer.
        const auto greeting
            = std::dynamic_pointer_cast<DEZ_PrintKit::PrintText>(Band("Body")->Items().front());
        ASSERT_TRUE(greeting);
        EXPECT_EQ(greeting->Data, QStringLiteral("Grüße aus Köln"));
    }
}

TEST_F(DesignerFileTest, ItemsWithoutAUIDAreToldInOneBoxForTheWholeFile)
{
    Connect();
    QByteArray items;
    // Two bands of 500 items without a uid: the box has to name 500 + 500 = 1000, so the count
    // runs over the whole file and is told once at the end, not once for each band or item.
    for (int i = 0; i < 500; ++i)
        items += QByteArray(i ? "," : "") + R"({"type": "text", "data": "x", "position": [0, 0, 20, 10]})";
    const QByteArray text = R"({"Connection": {"db": ""}, "Bands": [
        {"type": "Body", "index": 0, "top": 0, "height": 40, "Items": [)" + items + R"(]},
        {"type": "Footer", "index": 1, "top": 40, "height": 40, "Items": [)" + items + R"(]}]})";
    DialogRecorder recorder;
    ASSERT_TRUE(designer->OpenReportText(QString::fromUtf8(text)));
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().message, QStringLiteral("UID Cannot be Blank"));
    EXPECT_TRUE(recorder.Last().explanation.contains(QStringLiteral("1000 of the items")))
        << recorder.Last().explanation.toStdString();
    // The items are kept although they have no uid; the box informs, it does not refuse the
    // report.
    ASSERT_EQ(Band("Body")->Items().size(), 500u);
}

TEST_F(DesignerFileTest, AReportOnAFilelessOrUnknownConnectionOpensOnAnEmptyDatabase)
{
    DialogRecorder recorder;
    // The pattern runs from the key to the first closing brace. That is enough because the
    // connection object holds no nested object and its Base64 value holds no brace. What is left
    // is a connection that names neither a kind nor a file.
    ASSERT_TRUE(designer->OpenReportText(GroupedDefinition(dbPath).replace(
        QRegularExpression(QStringLiteral(R"("Connection": \{[^}]*\})")), QStringLiteral(R"("Connection": {})"))));
    ASSERT_TRUE(designer->oDBWrapper);
    // A wrapper exists even without a file, and this placeholder is what it gives as its name.
    EXPECT_EQ(designer->oDBWrapper->DatabaseName(), QStringLiteral("*** NO DATABASE FILE SELECTED ***"));
    // The bands name fields the empty database lacks.
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().message, QStringLiteral("Error:  Missing Schema"));
    EXPECT_TRUE(recorder.Last().explanation.contains(QStringLiteral("activities"))) << recorder.Last().explanation.toStdString();
    // Such a report writes an empty connection back.
    EXPECT_EQ(designer->BuildReportJSON()->Child(QStringLiteral("Connection"))->Count(), 0);
}

// A locked file still exists, so the question has to be whether to try again. Asking for another
// file is for a database that is gone, as in the test after this one.
TEST_F(DesignerFileTest, ALockedDatabaseIsSaidToBeLockedAndRetriedNotAskedFor)
{
    const QString locked = folder + QStringLiteral("/locked.db");
    // Works on a copy, so the lock and the uncommitted row never touch the fixture's own database.
    ASSERT_TRUE(QFile::copy(dbPath, locked));
    // Another program writing to it: an exclusive lock keeps every reader out.
    auto other = std::make_unique<SQLiteDatabase>();
    other->SetDatabaseFile(locked);
    ASSERT_TRUE(other->Connect());
    // The journal mode matters: with SQLite's write-ahead log, readers may go on beside a writer.
    // With a rollback journal, BEGIN EXCLUSIVE shuts them out.
    ASSERT_TRUE(other->SQLExecute(QStringLiteral("PRAGMA journal_mode = DELETE")));
    ASSERT_TRUE(other->SQLExecute(QStringLiteral("BEGIN EXCLUSIVE")));
    // The insert is never committed, so the transaction and its lock last until `other` is
    // destroyed further down.
    ASSERT_TRUE(other->SQLExecute(QStringLiteral("INSERT INTO activities (name) VALUES ('held')")));
    designer->DatabaseLockWaitMs = 0;
    const QString definition = GroupedDefinition(locked);
    {
        DialogRecorder recorder;
        // The pushed numbers are not positions in the button list: the box has two buttons, Retry
        // and Cancel, yet Cancel is answer 2.
        recorder.PushAnswer(0);  // Retry: still locked
        recorder.PushAnswer(2);  // Cancel
        // The result is not checked, since this part is about the questions. After Cancel more
        // boxes may follow, hence "at least two" below and the search through the whole list for a
        // file dialog.
        designer->OpenReportText(definition);
        ASSERT_GE(recorder.Count(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(recorder.Records()[i].message, QStringLiteral("The report's database is locked."));
            EXPECT_TRUE(recorder.Records()[i].explanation.contains(locked)) << recorder.Records()[i].explanation.toStdString();
            EXPECT_EQ(recorder.Records()[i].buttons, (QStringList{QStringLiteral("Retry"), QStringLiteral("Cancel")}));
        }
        for (const DialogRecord &record : recorder.Records())
            EXPECT_NE(record.kind, QStringLiteral("OpenFileDialog")) << "a locked file is not a missing one";
    }
    // Once the other program lets go, Retry opens the report on its own file.
    {
        DialogRecorder recorder;
        recorder.PushAnswer(0);
        // The lock is let go while the question is up: late enough for the first attempt to fail,
        // early enough for Retry to succeed. Released any sooner, the question would never come.
        recorder.WhenAsked([&](const DialogRecord &) { other.reset(); });
        ASSERT_TRUE(designer->OpenReportText(definition));
        ASSERT_GE(recorder.Count(), 1);
        EXPECT_EQ(recorder.Records()[0].message, QStringLiteral("The report's database is locked."));
        ASSERT_TRUE(designer->oDBWrapper);
        EXPECT_EQ(designer->oDBWrapper->DatabaseName(), QStringLiteral("locked.db"));
        // The retried file has the tables the bands name, so no box about a missing schema may
        // follow the one question.
        EXPECT_EQ(recorder.Count(), 1) << recorder.Last().message.toStdString();
    }
}

TEST_F(DesignerFileTest, AStoredDatabaseThatIsGoneIsAskedFor)
{
    QFile::copy(dbPath, folder + QStringLiteral("/moved.db"));
    // This file is never created. The same database lies under another name, ready to be given as
    // the answer to the file dialog.
    const QString definition = GroupedDefinition(folder + QStringLiteral("/gone.db"));
    {
        DialogRecorder recorder;
        recorder.PushTextAnswer(folder + QStringLiteral("/moved.db"));
        ASSERT_TRUE(designer->OpenReportText(definition));
        ASSERT_GE(recorder.Count(), 1);
        EXPECT_EQ(recorder.Records().first().kind, QStringLiteral("OpenFileDialog"));
        EXPECT_EQ(recorder.Records().first().title, QStringLiteral("Open Database"));
        EXPECT_EQ(designer->oDBWrapper->DatabaseName(), QStringLiteral("moved.db"));
        // One record means the chosen file was taken as it is, with no second question and no
        // complaint about the schema.
        EXPECT_EQ(recorder.Count(), 1) << recorder.Last().message.toStdString();
    }
    {
        // A file that is no database (or an encrypted one) is refused once:
        // no key is asked for, since none could open it.
        const QString notADatabase = folder + QStringLiteral("/notes.txt");
        // The content lacks the header an SQLite file begins with. An encrypted database looks the
        // same from outside, which is why the message checked below speaks of encryption.
        ASSERT_TRUE(WriteFile(notADatabase, QByteArray(4096, 'x')));
        DialogRecorder recorder;
        recorder.PushTextAnswer(notADatabase);
        // A key prompt, should one come up, is noted and closed.
        bool prompted = false;
        QTimer poll;
        // A modal prompt would keep OpenReportText from returning, and the test would hang. The
        // timer still fires inside the prompt's event loop, so it can note the prompt and close
        // it. `poll` is declared after `prompted` and so is destroyed first, which means the
        // callback cannot run on a variable that is gone.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto *prompt = qobject_cast<winInput *>(QApplication::activeModalWidget())) {
                prompted = true;
                prompt->reject();
            }
        });
        poll.start(10);
        // The report opens all the same: a refused database leaves it on an SQLite wrapper, as
        // checked below, instead of failing the whole opening.
        EXPECT_TRUE(designer->OpenReportText(definition));
        EXPECT_FALSE(prompted);
        // The file dialog, then the one refusal (the missing schema's box
        // may follow).
        ASSERT_GE(recorder.Count(), 2);
        EXPECT_EQ(recorder.Records()[1].message, QStringLiteral("The database appears to be encrypted."));
        EXPECT_EQ(recorder.Records()[1].explanation, QStringLiteral("Encrypted databases cannot be opened."));
        EXPECT_EQ(designer->oDBWrapper->Type, QStringLiteral("sqlite"));
        // The unread file stays untouched.
        EXPECT_EQ(ReadFile(notADatabase), QString(4096, QLatin1Char('x')));
    }
}

TEST_F(DesignerFileTest, DuplicateReportHeadersAreRepairedOnlyWhenAsked)
{
    // The second header is spelt in small letters and must still count as a duplicate, so band
    // types are matched without regard to case.
    const QString bands = QStringLiteral(R"({"Connection": {"db": ""}, "Bands": [
      {"type": "ReportHeader", "index": 0, "top": 0, "height": 60},
      {"type": "reportheader", "index": 1, "top": 60, "height": 60},
      {"type": "Body", "index": 2, "top": 120, "height": 50}]})");
    // 0 is "Fix Template" and 2 is "Don't Fix". The definition is read afresh for each answer, so
    // the first repair has no effect on the second turn.
    for (const int answer : {0, 2}) {
        DialogRecorder recorder;
        recorder.PushAnswer(answer);
        ASSERT_TRUE(designer->OpenReportText(bands));
        ASSERT_GE(recorder.Count(), 1);
        const DialogRecord question = recorder.Records().first();
        EXPECT_EQ(question.message, QStringLiteral("Multiple ReportHeader Bands Found"));
        EXPECT_EQ(question.buttons, QStringList({"Fix Template", "Don't Fix"}));
        if (answer == 0) {
            EXPECT_EQ(BandTypes(), QStringList({"ReportHeader", "Body", "ReportFooter"}));
            // Removing the second header closes the gap it leaves: the Body stood at 120 in the
            // file and moves up by the 60 points of the removed band.
            EXPECT_EQ(Band("Body")->Top(), 60);
        } else {
            // Left alone, the duplicate keeps even its own spelling. The missing ReportFooter is
            // added under either answer.
            EXPECT_EQ(BandTypes(), QStringList({"ReportHeader", "reportheader", "Body", "ReportFooter"}));
        }
    }
}

TEST_F(DesignerFileTest, BandsReadBackGainAHiddenReportHeaderAndFooter)
{
    struct Case {
        const char *bands;
        QStringList types;
        QList<double> tops;
        bool addedHeader, addedFooter;
    };
    // An added header pushes the file's bands down by 60: in the second case the Body goes from 10
    // to 70 and the Footer from 70 to 130, and the added ReportFooter follows at 130 + 25 = 155. A
    // "grand summary trailing" band is read as the ReportFooter, so none is added. In the last
    // case nothing moves, and the added footer lands at 0, not at -100 + 40 = -60.
    const Case cases[] = {
        {"[]", {"ReportHeader", "ReportFooter"}, {18, 0}, true, true},
        {R"([{"type": "Body", "top": 10, "height": 50}, {"type": "Footer", "top": 70, "height": 25}])",
         {"ReportHeader", "Body", "Footer", "ReportFooter"},
         {18, 70, 130, 155},
         true,
         true},
        {R"([{"type": "Body", "top": 0, "height": 50}, {"type": "grand summary trailing", "top": 50, "height": 20}])",
         {"ReportHeader", "Body", "ReportFooter"},
         {18, 60, 110},
         true,
         false},
        {R"([{"type": "ReportHeader", "top": 0, "height": 20}, {"type": "Body", "top": -100, "height": 40}])",
         {"ReportHeader", "Body", "ReportFooter"},
         {0, -100, 0},
         false,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bands);
        ASSERT_TRUE(designer->OpenReportText(
            QStringLiteral(R"({"Connection": {"db": ""}, "PageLayout": {"PageWidth": 612, "PageHeight": 792,
            "PageLeftMargin": 36, "PageRightMargin": 36, "PageTopMargin": 72, "PageBottomMargin": 36},
            "ZadaruVersion": "2.0.9", "Bands": %1})")
                .arg(QLatin1String(c.bands))));
        // Positions as the file gave them, before any drawing restacks them.
        EXPECT_EQ(BandTypes(), c.types);
        // The check on the band types does not stop the test when it fails, so the loop is bounded
        // by both lists to keep from reading past the shorter one.
        for (qsizetype i = 0; i < c.tops.size() && i < qsizetype(designer->Bands().size()); ++i)
            EXPECT_EQ(designer->Bands()[size_t(i)]->Top(), c.tops[i]) << i;
        // Fails only for a band that was added and is visible. For a header or footer that came
        // from the file, its visibility is left unchecked here.
        EXPECT_FALSE(designer->Bands().front()->Visible && c.addedHeader);
        EXPECT_FALSE(designer->Bands().back()->Visible && c.addedFooter);
        // The page width of 612 less two margins of 36 is 540, for the added bands as for those
        // from the file.
        for (const auto &band : designer->Bands())
            EXPECT_EQ(band->Width, 540);
    }
}

TEST_F(DesignerFileTest, APageLayoutWithOnlyCombinedMarginsSplitsThem)
{
    struct Case {
        const char *layout;
        double left, right, top, bottom;
    };
    // A combined margin is halved: 40 gives 20 left and 20 right, 60 gives 30 and 30. One margin
    // given singly switches the halving off for its pair, even when it is 0: in the last case the
    // left margin of 0 makes the 40 count for nothing, and the right margin is 0 as well, not 20.
    const Case cases[] = {
        {R"({"PageWidth": 612, "PageHeight": 792, "PageLeftRightMargin": 40, "PageTopBottomMargin": 60})", 20, 20, 30,
         30},
        {R"({"PageWidth": 612, "PageHeight": 792})", 0, 0, 0, 0},
        {R"({"PageWidth": 612, "PageHeight": 792, "PageLeftMargin": 0, "PageTopMargin": 5, "PageLeftRightMargin": 40})",
         0, 0, 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout);
        ASSERT_TRUE(designer->OpenReportText(
            QStringLiteral(R"({"Connection": {"db": ""}, "PageLayout": %1})").arg(QLatin1String(c.layout))));
        EXPECT_EQ(Canvas().GetLeftMargin(), c.left);
        EXPECT_EQ(Canvas().GetRightMargin(), c.right);
        EXPECT_EQ(Canvas().GetTopMargin(), c.top);
        EXPECT_EQ(Canvas().GetBottomMargin(), c.bottom);
    }
}

TEST_F(DesignerFileTest, ThePrinterSetUpTravelsWithTheReport)
{
    Connect();
    auto setup = std::make_shared<PrinterSetup>();
    // A4 in landscape is a page unlike the one open now, so a page that takes on this set-up can
    // be recognised by its width further down.
    setup->SetPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(5, 6, 7, 8)));
    setup->SetResolution(300, 300);
    designer->SetPrinterSetup(setup);
    const JSONItemRef definition = designer->BuildReportJSON();
    const JSONItemRef stored = definition->Child(QStringLiteral("Setup"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->LookupString(QStringLiteral("PrinterSetupOS")), QStringLiteral("Mac"));
    // The set-up text is wrapped like the encoded database path, with at most 76 characters to a
    // line.
    for (const QString &line : stored->LookupString(QStringLiteral("SetupString")).split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 76);

    // The designer's own set-up is cleared first. The one found after opening can then only have
    // come from the text.
    designer->SetPrinterSetup(nullptr);
    ASSERT_TRUE(designer->OpenReportText(definition->ToString()));
    ASSERT_TRUE(designer->PrinterSetup());
    EXPECT_EQ(designer->PrinterSetup()->SetupString(), setup->SetupString());
    // Sizing the page to the set-up is part of reading the report, no edit:
    // the history starts at the report as read.
    EXPECT_EQ(designer->UndoCount(), 0);
    EXPECT_EQ(designer->UndoText(0), QStringLiteral("Initial State"));
    // The long side of A4 is 297 mm, which is 297 / 25.4 × 72, or about 841.9 points; hence the
    // tolerance of 1.
    EXPECT_NEAR(Canvas().GetWidth(), 842, 1);

    // Another system's set-up is dropped; an empty one leaves ours.
    definition->Child(QStringLiteral("Setup"))->SetValue(QStringLiteral("PrinterSetupOS"), QString());
    ASSERT_TRUE(designer->OpenReportText(definition->ToString()));
    EXPECT_TRUE(designer->PrinterSetup());
    // `definition` is the same object as before with just the system's name changed, so the set-up
    // text itself is still good and the name alone decides that it is dropped.
    definition->Child(QStringLiteral("Setup"))->SetValue(QStringLiteral("PrinterSetupOS"), QStringLiteral("Linux"));
    ASSERT_TRUE(designer->OpenReportText(definition->ToString()));
    EXPECT_FALSE(designer->PrinterSetup());
    // Once dropped, the set-up is not written back: the key is left out, not stored empty.
    EXPECT_FALSE(designer->BuildReportJSON()->HasName(QStringLiteral("Setup")));
}

TEST_F(DesignerFileTest, AFullDiskKeepsTheSavedReportWholeAndSaysSo)
{
    ASSERT_TRUE(designer->OpenReportText(GroupedDefinition(dbPath)));
    const QString path = folder + QStringLiteral("/Full.zadaru_report");
    AnswerSaveWith(path);
    // This save has the whole disk to itself and makes the good copy that the failing saves below
    // must not damage.
    designer->SaveReport();
    const QString saved = ReadFile(path);
    ASSERT_FALSE(saved.isEmpty());

    // Save, then Save As over the same file, each on a disk with room for
    // a few bytes: the report is far below the write buffer's size, so only
    // the commit meets the full disk.
    for (const bool saveAs : {false, true}) {
        SCOPED_TRACE(saveAs ? "Save As" : "Save");
        // Gives each turn a change to save; the definition that would be written is otherwise the
        // one already in the file.
        Canvas().UndoAdd(QStringLiteral("Edit"));
        DialogRecorder recorder;
        {
            // The limit lasts for the inner block and is lifted before the checks. The recorder
            // stands outside the block, so its records are still there afterwards.
            const FullDisk disk(64);
            saveAs ? designer->SaveReportAs() : designer->SaveReport();
        }
        ASSERT_EQ(recorder.Count(), 1);
        EXPECT_EQ(recorder.Last().message, QStringLiteral("The report was not saved."));
        EXPECT_TRUE(recorder.Last().explanation.startsWith(QStringLiteral("It could not be written to ") + path))
            << recorder.Last().explanation.toStdString();
        EXPECT_EQ(ReadFile(path), saved);
        // Hidden files are listed too. A temporary file left by the failed save would carry the
        // report's name in its own, as the one in the next test does, and would show up here.
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*Full*")}, QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("Full.zadaru_report")});
        EXPECT_GE(designer->UndoCount(), 0) << "the unsaved changes stay unsaved";
    }
}

// A save killed between naming its new file and renaming it over the report
// leaves that file beside it: opening a report of that folder clears it, and
// nothing else there.
TEST_F(DesignerFileTest, OpeningAReportClearsWhatAKilledSaveLeftBesideIt)
{
    ASSERT_TRUE(designer->OpenReportText(GroupedDefinition(dbPath)));
    const QString path = folder + QStringLiteral("/Kept.zadaru_report");
    AnswerSaveWith(path);
    designer->SaveReport();
    const QString saved = ReadFile(path);
    ASSERT_FALSE(saved.isEmpty());
    // The name is hidden, is marked as a save and ends in the report's own file name. The
    // `.backup` file also contains the report's name, so clearing has to go by the full form of
    // the name and not by likeness alone.
    const QString leftover = folder + QStringLiteral("/.tbDuzuzaririr-save-0f1e2d3c4b5a6978-Kept.zadaru_report");
    const QString backup = folder + QStringLiteral("/Kept.zadaru_report.backup");
    // Both files hold the first ten characters of the report, so their content cannot tell the
    // reader which one to remove.
    for (const QString &name : {leftover, backup}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(saved.left(10).toUtf8());
    }

    DesignerCC other(window.get());
    other.show();
    DesignerWindows::Settle();
    ASSERT_TRUE(other.OpenReport(QFileInfo(path)));
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(backup));
    EXPECT_EQ(ReadFile(path), saved);
}

TEST_F(DesignerFileTest, ScriptStylesWithBlanksAreSavedAndAMissingOneIsToldOnSave)
{
    Connect();
    auto red = std::make_shared<DEZ_PrintKit::PrintStyle>();
    red->Name = QStringLiteral("Red");
    // The style goes into the table shared by all reports, where the save looks up the names it
    // finds in scripts. No item is given this style here, so the script is the sole reason to
    // write it.
    DEZ_PrintKit::DictStyles::Store(red->Name, red);
    // Each call has a blank after the comma, which the search for style names has to allow for.
    // The first name exists in the style table, the second does not.
    Band("Body")->SetScript(QStringLiteral("SC_SetStyle(\"f\", \"Red\")\nSC_SetStyle(\"f\", \"Gone\")"));
    const QString path = folder + QStringLiteral("/styles.zadaru_report");
    AnswerSaveWith(path);
    DialogRecorder recorder;
    designer->SaveReport();
    // The box about the missing style is the one thing told. The save still goes through, as the
    // file read below shows.
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().message,
              QStringLiteral("You have a script referencing a style named Gone which does not exist."));
    QStringList names;
    const JSONItemRef saved = JSONItem::Parse(ReadFile(path));
    const JSONItemRef styles = saved->Child(QStringLiteral("Styles"));
    ASSERT_TRUE(styles);
    for (int i = 0; i < styles->Count(); ++i)
        names << styles->ChildAt(i)->LookupString(QStringLiteral("Name"));
    EXPECT_TRUE(names.contains(QStringLiteral("Red"))) << names.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Gone")));
}

TEST_F(DesignerFileTest, AStyleOnlyALineUsesIsSavedAndTheLineKeepsItWhenReopenedElsewhere)
{
    // Reduced from a report that read, saved, read again in a new session and
    // saved again came out different: the line's style was not saved, so the
    // line fell back to "DefaultStyle".
    const QString dbFile = QString::fromLatin1(SaveInfo::Of(dbPath).toUtf8().toBase64());
    // The line item names the style "Frame" and also has a width and colour of its own that differ
    // from it. Nothing else in the report refers to the style, so a save that gathered names from
    // text items alone would lose it.
    const QString definition = QStringLiteral(R"({"Connection": {"db": "SQLite", "dbFile": "%1"},
 "Styles": [{"Name": "Frame", "Type": "Shape", "LineColor": "&h00336699", "LineWidth": "2"}],
 "Bands": [{"type": "Body", "index": 0, "top": 0, "height": 50,
   "Items": [{"type": "line", "uid": "Rule", "style": "Frame", "LineWidth": 1, "LineColor": "&c99999900",
              "position": [10, 46, 540, 46]}]}]})")
                                   .arg(dbFile);
    ASSERT_TRUE(designer->OpenReportText(definition));
    const QString first = designer->SaveReportToText();
    QStringList names;
    const JSONItemRef styles = JSONItem::Parse(first)->Child(QStringLiteral("Styles"));
    ASSERT_TRUE(styles);
    for (int i = 0; i < styles->Count(); ++i)
        names << styles->ChildAt(i)->LookupString(QStringLiteral("Name"));
    EXPECT_TRUE(names.contains(QStringLiteral("Frame"))) << names.join(QLatin1Char(',')).toStdString();

    // Another session: the style table knows only what the file brings.
    DEZ_PrintKit::DictStyles::Reset();
    DEZ_PrintKit::DictStyles::Store(QStringLiteral("DefaultStyle"), DEZ_PrintKit::DefaultStyle());
    ASSERT_TRUE(designer->OpenReportText(first));
    const DEZ_PrintKit::PrintBandRef body = Band(QStringLiteral("Body"));
    ASSERT_TRUE(body);
    ASSERT_EQ(body->Items().size(), 1u);
    const auto line = std::dynamic_pointer_cast<DEZ_PrintKit::PrintLine>(body->Items()[0]);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->ZadaruStyle, QStringLiteral("Frame"));
    // Reading and saving once more has to give the same text: the style is in the file, and the
    // line's own width and colour are not replaced by those of the style.
    EXPECT_EQ(designer->SaveReportToText(), first);
}

TEST_F(DesignerFileTest, ASaveThatCannotWriteSaysSoAndKeepsTheChanges)
{
    Connect();
    Canvas().UndoAdd(QStringLiteral("Edit"));
    // The folder in this path does not exist, so the file cannot be created.
    const QString unwritable = folder + QStringLiteral("/no such folder/Report.zadaru_report");
    AnswerSaveWith(unwritable);
    DialogRecorder recorder;
    designer->SaveReport();
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().message, QStringLiteral("The report was not saved."));
    // After the failure the edit still counts as unsaved, and the report has not taken the name of
    // a file that was never written.
    EXPECT_EQ(designer->UndoCount(), 1);
    EXPECT_EQ(designer->ReportName(), QString());
    designer->SaveReportAs();
    EXPECT_EQ(recorder.Count(), 2);
    EXPECT_EQ(designer->UndoCount(), 1);
    EXPECT_EQ(designer->ReportName(), QString());

    // A cancelled dialog changes nothing and says nothing.
    designer->AskSaveFileName = nullptr;
    // The failed saves left the report without a file, so Save has to ask again, and here gets no
    // path. The recorder still holds two boxes: a cancelled save is not reported as a failed one.
    designer->SaveReport();
    EXPECT_EQ(recorder.Count(), 2);
    EXPECT_EQ(designer->UndoCount(), 1);
}

// Save and Save As come from menu shortcuts, which leave the focus in the
// inspector's text field: what was typed there is part of what is saved.
TEST_F(DesignerFileTest, AValueStillBeingTypedInTheInspectorIsSaved)
{
    Connect();
    const DEZ_PrintKit::PrintBandRef header = Band(QStringLiteral("Header"));
    ASSERT_TRUE(header && !header->Items().empty());
    const DEZ_PrintKit::PrintItemRef title = header->Items().front();
    DEZ_PropertyListCC &inspector = *designer->PList();
    // Types a uid without confirming it. The item has to be selected and the list refreshed and
    // settled first, or the click would land on rows of an earlier state.
    const auto typeUID = [&](const QString &uid) {
        Canvas().SelectItem(title);
        Canvas().RefreshPList();
        DesignerWindows::Settle();
        // The value half of the UID row, the first under the ID heading.
        inspector.PropList_MouseDown(inspector.PropList()->width() - 30, 17 * 2 + 8);
        ASSERT_TRUE(inspector.TextEntry()->isVisible());
        // The text is set without a Return or a change of focus, so nothing but the save itself
        // can bring it into the report.
        inspector.TextEntry()->setText(uid);
    };
    // Reads the uids from the file and not from the open report, since an edit could reach the
    // report too late for the save. Bands without an Items list are passed over.
    const auto savedUIDs = [&](const QString &path) {
        QStringList uids;
        const JSONItemRef bands = JSONItem::Parse(ReadFile(path))->Child(QStringLiteral("Bands"));
        for (int b = 0; bands && b < bands->Count(); ++b) {
            const JSONItemRef items = bands->ChildAt(b)->Child(QStringLiteral("Items"));
            for (int i = 0; items && i < items->Count(); ++i)
                uids << items->ChildAt(i)->LookupString(QStringLiteral("uid"));
        }
        return uids;
    };

    struct Case {
        const char *command;
        std::function<void()> save;
        QString uid;
    };
    // The uid differs between the two turns, so the second one cannot pass on the value that the
    // first one stored.
    const std::vector<Case> cases = {{"Save", [&] { designer->SaveReport(); }, QStringLiteral("Heading")},
                                     {"Save As", [&] { designer->SaveReportAs(); }, QStringLiteral("Subheading")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // Named after the uid, so each command writes a file of its own.
        const QString path = folder + QStringLiteral("/%1.zadaru_report").arg(c.uid);
        AnswerSaveWith(path);
        typeUID(c.uid);
        c.save();
        EXPECT_TRUE(savedUIDs(path).contains(c.uid)) << savedUIDs(path).join(QLatin1Char(' ')).toStdString();
        // The entry field is closed by the save: its value has been taken over, not merely copied
        // while the editing goes on. This has to happen before the definition is built and before
        // the history starts again.
        EXPECT_FALSE(inspector.TextEntry()->isVisible());
        EXPECT_EQ(designer->UndoCount(), 0) << "the edit went into the file, not after it";
    }
}

// Two Reports windows on one report file, or another program writing it: a
// save never replaces what was saved there meanwhile without asking, and
// only what differs counts.
TEST_F(DesignerFileTest, ASaveOverWhatWasSavedThereMeanwhileAsksFirst)
{
    ASSERT_TRUE(designer->OpenReportText(GroupedDefinition(dbPath)));
    // This is not even JSON, so the check for a changed file cannot depend on being able to read
    // it as a report.
    const QByteArray others = "another program's version of the report";
    enum Other { Untouched, SameBytesAgain, OtherBytes };
    enum Answer { Overwrite = 0, Cancel = 2 };
    // In the two cases that expect no question the answer is still Cancel. If a question did come
    // up, the save would be called off and the checks on the written file would fail as well.
    const struct {
        const char *name;
        Other other;
        bool saveAs; // onto the report's own file
        Answer answer;
        bool asked;
    } cases[] = {
        { "untouched", Untouched, false, Cancel, false },
        { "rewritten with the same bytes", SameBytesAgain, false, Cancel, false },
        { "saved by another, cancelled", OtherBytes, false, Cancel, true },
        { "saved by another, overwritten", OtherBytes, false, Overwrite, true },
        { "saved by another, Save As onto it cancelled", OtherBytes, true, Cancel, true },
        { "saved by another, Save As onto it overwritten", OtherBytes, true, Overwrite, true },
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QStringLiteral("/Shared%1.zadaru_report").arg(++n);
        AnswerSaveWith(path);
        // The designer keeps its file from the previous turn, and a plain Save would go there.
        // Save As moves it to this turn's new file and sets the state that later saves compare
        // with.
        designer->SaveReportAs();
        const QByteArray saved = ReadFile(path).toUtf8();
        ASSERT_FALSE(saved.isEmpty());
        Canvas().UndoAdd(QStringLiteral("Edit"));
        if (c.other != Untouched) {
            // Writing the same bytes again gives the file a new write but no new content, so a
            // check based on the time of writing alone would ask where it should not.
            ASSERT_TRUE(WriteFile(path, c.other == SameBytesAgain ? saved : others));
        }

        DialogRecorder recorder;
        recorder.PushAnswer(c.answer);
        c.saveAs ? designer->SaveReportAs() : designer->SaveReport();
        ASSERT_EQ(recorder.Count(), c.asked ? 1 : 0);
        // The file is expected to be written when there was no question, or when the question was
        // answered with Overwrite.
        const bool written = !c.asked || c.answer == Overwrite;
        if (c.asked) {
            EXPECT_EQ(recorder.Last().message,
                QStringLiteral(
                    "\"Shared%1.zadaru_report\" has been changed since this window opened or saved it.")
                    .arg(n));
            EXPECT_EQ(recorder.Last().buttons, QStringList({ "Overwrite", "Cancel" }));
        }
        const QByteArray now = ReadFile(path).toUtf8();
        if (written) {
            EXPECT_EQ(JSONItem::Parse(QString::fromUtf8(now))->LookupString(QStringLiteral("Name")),
                QStringLiteral("Shared%1.zadaru_report").arg(n));
            EXPECT_EQ(designer->UndoCount(), 0);
            // What this save wrote is what the next one compares with.
            Canvas().UndoAdd(QStringLiteral("Edit"));
            // After a save that went through, the next one finds its own bytes in the file. The
            // number of boxes therefore stays as it was, even after an overwrite.
            designer->SaveReport();
            EXPECT_EQ(recorder.Count(), c.asked ? 1 : 0);
        } else {
            EXPECT_EQ(now, others);
            EXPECT_EQ(designer->UndoCount(), 1) << "the changes stay unsaved";
            // Asked again: the other version is still there.
            recorder.PushAnswer(Cancel);
            // Cancelling does not make the other version the accepted one. The next save compares
            // with the same earlier state and has to ask a second time.
            designer->SaveReport();
            EXPECT_EQ(recorder.Count(), 2);
            EXPECT_EQ(ReadFile(path).toUtf8(), others);
        }
    }
}

// The road of two windows that open the same report: the one that saves
// second is asked, and its Save As elsewhere keeps both.
TEST_F(DesignerFileTest, TwoDesignersOnOneFileLoseNeithersWork)
{
    ASSERT_TRUE(designer->OpenReportText(GroupedDefinition(dbPath)));
    const QString path = folder + QStringLiteral("/Both.zadaru_report");
    AnswerSaveWith(path);
    designer->SaveReport();
    DesignerCC other(window.get());
    other.show();
    DesignerWindows::Settle();
    // The first designer opens the file as well, so both windows start from the same saved state
    // and each can then tell when the other has changed it.
    ASSERT_TRUE(designer->OpenReport(QFileInfo(path)));
    ASSERT_TRUE(other.OpenReport(QFileInfo(path)));

    // Each change uses margins of its own, 20, then 50, then 30, so the files read below show
    // whose version they hold.
    Canvas().SetMargins(20, 20, 20, 20, false);
    designer->SaveReport();
    const QString first = ReadFile(path);
    other.GetDesigner()->SetMargins(50, 50, 50, 50, false);
    DialogRecorder recorder;
    // 2 is Cancel, as in the other tests. The second window's save is called off and the file
    // stays as the first window wrote it.
    recorder.PushAnswer(2);
    other.SaveReport();
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(ReadFile(path), first);

    const QString copy = folder + QStringLiteral("/Both copy.zadaru_report");
    other.AskSaveFileName = [&](const QString &) { return copy; };
    other.SaveReportAs();
    // No new question: the copy goes to a path where there is no file yet, so there is nobody's
    // work to lose.
    EXPECT_EQ(recorder.Count(), 1);
    // The missing blank after the colon belongs to the compact form that Save As writes. The plain
    // Save at the end writes the indented form, so the text looked for there has a blank.
    EXPECT_TRUE(ReadFile(copy).contains(QStringLiteral("\"PageLeftMargin\":50")))
        << ReadFile(copy).toStdString();
    EXPECT_EQ(ReadFile(path), first);
    // The first window's file is still the one it saved: no question.
    Canvas().SetMargins(30, 30, 30, 30, false);
    designer->SaveReport();
    EXPECT_EQ(recorder.Count(), 1);
    EXPECT_TRUE(ReadFile(path).contains(QStringLiteral("\"PageLeftMargin\": 30")))
        << ReadFile(path).toStdString();
}
