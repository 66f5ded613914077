/*
 * Runs small bundle scripts and compares what they print and log with exact text, covering
 * handles, dictionaries, JSON, iterators, activities, times, records and output. RunCases takes a
 * table of scripts; tests that need files, records or dialogs run their bundle themselves. A log
 * mark taken before a run limits the search to lines logged since. Activities live in the shared
 * engine, so they are set before the scripts that read them. Expected strings often join answers
 * without separators, so -10 may be two answers, -1 and 0.
 */
#include "bundles/BundleTestSupport.h"
#include "bundles/tbBundleIter.h"
#include "bundles/tbHttps.h"
#include "platform/JSONItem.h"
#include "platform/RecordSet.h"
#include "platform/SQLiteDatabase.h"

namespace {

using BundleApiTest = BundleTest;

// printed is the whole output, with a newline after each Print. Inside the script text a doubled
// quote stands for one quote, in addition to the C++ escapes.
struct ScriptCase {
    const char *script;
    const char *printed;
    const char *logged;  // a line the log must hold, or nullptr
};

// Runs each script on one fresh bundle and compares what it printed.
void RunCases(BundleTest &test, const std::vector<ScriptCase> &cases,
              const QList<QPair<QString, QString>> &settings = {})
{
    for (const auto &c : cases) {
        tbBundleRef bundle;
        // Taken anew for each script, so a message logged by an earlier row cannot satisfy this
        // one.
        const auto mark = BundleTest::LogMark();
        const tbHookOutcome out = test.RunScriptFor(QString::fromUtf8(c.script), &bundle, settings);
        EXPECT_FALSE(out.ScriptError) << c.script << "\n" << BundleTest::LogFrom(mark).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(out.Result.toStdString(), c.printed) << c.script;
        if (c.logged) {
            EXPECT_TRUE(BundleTest::LogFrom(mark).contains(QString::fromUtf8(c.logged)))
                << c.script << "\n" << BundleTest::LogFrom(mark).join(QLatin1Char('\n')).toStdString();
        }
    }
}

// kAny, or -1, takes the lowest free handle: after 0, 1 and 2, closing 1 gives 1 again, and
// closing 0 and 2 gives those two, printed as 02. A number asked for is used as it is and does not
// move the search, so 5 is followed by 0, 1, 2 and 3. Handles outside 0 to 9999 are refused with
// -1 and a log line. Closing an unused handle is silent, while reading or writing through one is
// logged.
TEST_F(BundleApiTest, HandleTablesDictionariesAndBase64)
{
    // A nested dictionary is shared, not copied. With p = 0 and c = 1, two lookups of the child
    // return new handles 2 and 3; x written through 2 reads 1 through 3 and through c, which
    // prints 2311, and the child survives closing c. Keys ignore case. Removing at index 3 of
    // three items does nothing. Base64 breaks lines after 76 characters: 57 bytes fill 76 exactly,
    // 58 need 80 plus one line break, so 81.
    RunCases(*this, {
        {"Print Str(DictionaryCreate(kAny)) + Str(DictionaryCreate(kAny)) + Str(DictionaryCreate(kAny))\n"
         "DictionaryClose(1)\nPrint Str(DictionaryCreate(kAny))\nDictionaryClose(0)\nDictionaryClose(2)\n"
         "Print Str(DictionaryCreate(-1)) + Str(DictionaryCreate(-1))",
         "012\n1\n02\n", nullptr},
        {"Print Str(DictionaryCreate(5))\nPrint Str(DictionaryCreate(kAny)) + Str(DictionaryCreate(kAny)) + "
         "Str(DictionaryCreate(kAny)) + Str(DictionaryCreate(kAny))",
         "5\n0123\n", nullptr},
        {"Print Str(DictionaryCreate(10000))", "-1\n", "Refused dictionary handle outside 0 to 9999: 10000"},
        {"Print Str(DictionaryCreate(-7))", "-1\n", "Refused dictionary handle outside 0 to 9999: -7"},
        {"DictionaryClose(-7)\nDictionaryClose(99)\nPrint \"ok\"", "ok\n", nullptr},
        {"Print Str(DictionaryCount(3))", "0\n", "Tried to count on an invalid dictionary number: 3"},
        {"Print \"[\" + DictGetStr(-2, \"a\") + \"]\"", "[]\n", "Tried to get a key from an invalid dictionary number: -2"},
        {"DictSetStr(4, \"a\", \"b\")", "", "Tried to set a key on an invalid dictionary number: 4"},
        {"DictRemoveAt(4, 0)", "", "Tried to remove item from an invalid dictionary number: 4"},
        {"Print Str(DictGetDict(4, \"a\")) + Str(DictGetDictAt(4, 0))", "-1-1\n",
         "Tried to get a key from an invalid dictionary number: 4"},
        {"DictSetDict(4, \"a\", 9)", "", "Tried to set a key on an invalid dictionary number: 4"},
        {"Dim p As Integer = DictionaryCreate(kAny)\nDictSetDict(p, \"a\", 9)", "",
         "Tried to set a key on a dictionary to another dictionary with an invalid number: 9"},
        {"Dim p As Integer = DictionaryCreate(kAny)\nDim c As Integer = DictionaryCreate(kAny)\n"
         "DictSetDict(p, \"child\", c)\nDim a As Integer = DictGetDict(p, \"CHILD\")\n"
         "Dim b As Integer = DictionaryGetDictionary(p, \"child\")\nDictSetStr(a, \"x\", \"1\")\n"
         "Print Str(a) + Str(b) + DictGetStr(b, \"x\") + DictGetStr(c, \"X\")\n"
         "DictionaryClose(c)\nPrint DictGetStr(DictGetDictAt(p, 0), \"x\")\n"
         "Print Str(DictGetDictAt(p, -1)) + Str(DictGetDictAt(p, 1)) + Str(DictGetDict(p, \"none\"))",
         "2311\n1\n-1-1-1\n", nullptr},
        {"Dim d As Integer = DictionaryCreate(kAny)\nDictSetStr(d, \"a\", \"1\")\nDictSetStr(d, \"b\", \"\")\n"
         "DictSetStr(d, \"c\", \"3\")\nDictRemoveAt(d, 3)\nDictRemoveAt(d, 1)\n"
         "Print Str(DictionaryCount(d)) + DictGetStr(d, \"c\") + \"[\" + DictGetStr(d, \"b\") + DictGetStr(d, \"zz\") + \"]\"",
         "23[]\n", nullptr},
        {"Dim d As Dictionary = DictionaryLookup(DictionaryCreate(kAny))\n"
         "Dim h As Integer = DictionaryCreate(kAny, d)\nPrint Str(h)\nIf DictionaryLookup(77) Is Nil Then Print \"nil\"",
         "1\nnil\n", nullptr},
        {"Print Base64(\"\") + \"|\" + Base64(\"Man\") + \"|\" + Base64Decode(\"TWFu\") + \"|\" + Base64_2(\"abcdef\", 4)",
         "|TWFu|Man|YWJj\nZGVm\n", nullptr},
        {"Dim s As String = \"\"\nFor i As Integer = 1 To 57\n s = s + \"x\"\nNext\n"
         "Print Str(Len(Base64(s))) + \" \" + Str(Len(Base64(s + \"x\"))) + \" \" + Str(NextHandle())",
         "76 81 1\n", nullptr},
    });
}

// IterNext moves first and returns the new position, or -1 at the end, so a new iterator has no
// key and no dictionary until its first call. After the end the last key stays: 2c-1-1c is
// position 2, key c, two failed steps and c again. A plain value such as the 2 under b gives -1
// instead of a dictionary.
TEST_F(BundleApiTest, Iterators)
{
    // The second script closes the JSON handle before the loop, yet the iterator still reaches the
    // elements. Repeated IterGetDictionary calls hand out different handles to the same
    // dictionary, so seen, written through a, is read through b. Array elements have an empty key.
    // In the third script, failing on JSON handle 42 uses up no iterator handle: -10 is -1
    // followed by handle 0.
    RunCases(*this, {
        {"Dim j As Integer = JsonParse(kAny, \"{\"\"a\"\":{\"\"n\"\":\"\"1\"\"},\"\"b\"\":2,\"\"c\"\":{\"\"n\"\":\"\"3\"\"}}\")\n"
         "Dim it As Integer = IterCreateOverJson(kAny, j)\n"
         "Print \"[\" + IterGetKey(it) + \"]\" + Str(IterGetDictionary(it))\n"
         "Print Str(IterNext(it)) + IterGetKey(it) + DictGetStr(IterGetDictionary(it), \"n\")\n"
         "Print Str(IterNext(it)) + IterGetKey(it) + Str(IterGetDictionary(it))\n"
         "Print Str(IterNext(it)) + IterGetKey(it) + Str(IterNext(it)) + Str(IterNext(it)) + IterGetKey(it)",
         "[]-1\n0a1\n1b-1\n2c-1-1c\n", nullptr},
        {"Dim j As Integer = JsonParse(kAny, \"[{\"\"id\"\":7},{\"\"id\"\":8}]\")\n"
         "Dim it As Integer = IterCreateOverJson(kAny, j)\nJsonClose(j)\n"
         "While IterNext(it) >= 0\n"
         "  Dim a As Integer = IterGetDictionary(it)\n  Dim b As Integer = IterGetDictionary(it)\n"
         "  DictSetStr(a, \"seen\", \"y\")\n"
         "  Print \"[\" + IterGetKey(it) + \"]\" + DictGetStr(b, \"id\") + DictGetStr(b, \"seen\") + Str(a <> b)\n"
         "Wend",
         "[]7yTrue\n[]8yTrue\n", nullptr},
        {"Dim it As Integer = IterCreateOverJson(kAny, JsonCreate(kAny))\nPrint Str(it) + Str(IterNext(it))\n"
         "IterClose(it)\nPrint Str(IterCreateOverJson(kAny, 42)) + Str(IterCreateOverJson(kAny, JsonCreate(kAny)))",
         "0-1\n-10\n", nullptr},
        {"Print Str(IterNext(-1)) + Str(IterNext(5)) + \"[\" + IterGetKey(5) + \"]\" + Str(IterGetDictionary(5))\n"
         "IterClose(5)\nIterClose(-1)\nIf IterLookup(0) Is Nil Then Print \"nil\"",
         "-1-1[]-1\nnil\n", nullptr},
    });
}

// Reading what is not there gives a neutral answer instead of an error: an unknown name gives -1
// as an element, an empty string or the number 0, and an invalid handle gives -1, 0, False or an
// empty string. A null member also gives -1 as an element. Unparsable text and bare values such as
// 42 return -1, and the failed parse uses up no handle, so the next JsonCreate still gets 0.
TEST_F(BundleApiTest, JsonValues)
{
    // JsonType gives 43 for an object with members, 42 for an array and 0 for a newly created
    // item, which still prints as {}. So 42200 3 reads as type 42, count 2, 0 for the indexes 2
    // and -1, then 3 for the first element. Element handles share the parent's data: k set through
    // a shows through b and in the parent's text. Replacing a member keeps its place, and a
    // dictionary turned into JSON keeps the order of insertion.
    RunCases(*this, {
        {"Dim j As Integer = JsonCreate(kAny)\nPrint Str(j) + Str(JsonType(j)) + Str(JsonIsArray(j)) + Str(JsonCount(j)) + JsonToString(j)",
         "00False0{}\n", nullptr},
        {"Dim j As Integer = JsonCreate(kAny)\nJsonSetNumber(j, \"n\", 5)\nJsonSetString(j, \"url\", \"a/b \"\"q\"\"\")\n"
         "Print Str(JsonType(j)) + JsonToString(j)\nJsonSetString(j, \"n\", \"x\")\nPrint JsonToString(j)",
         "43{\"n\":5,\"url\":\"a\\/b \\\"q\\\"\"}\n{\"n\":\"x\",\"url\":\"a\\/b \\\"q\\\"\"}\n", nullptr},
        {"Dim j As Integer = JsonParse(kAny, \"[1,2]\")\nPrint Str(JsonType(j)) + Str(JsonCount(j)) + Str(JsonTypeAt(j, 2)) + "
         "Str(JsonTypeAt(j, -1)) + \" \" + Str(JsonTypeAt(j, 0))",
         "42200 3\n", nullptr},
        {"Dim j As Integer = JsonParse(kAny, \"[\"\"s\"\",1.5,true,null,{}]\")\n"
         "Print Str(JsonTypeAt(j, 0)) + \",\" + Str(JsonTypeAt(j, 1)) + \",\" + Str(JsonTypeAt(j, 2)) + \",\" + "
         "Str(JsonTypeAt(j, 3)) + \",\" + Str(JsonTypeAt(j, 4))",
         "8,5,11,0,9\n", nullptr},
        {"Print Str(JsonParse(kAny, \"not json\")) + Str(JsonCreate(kAny))", "-10\n", "Attempted JSON parse source: not json"},
        {"Print Str(JsonParse(kAny, \"42\")) + Str(JsonParse(kAny, \"\"\"text\"\"\"))", "-1-1\n", nullptr},
        {"Print Str(JsonParse(3, \"{}\")) + Str(JsonCreate(kAny))", "30\n", nullptr},
        {"Dim j As JSONItem = JsonLookup(JsonParse(kAny, \"[1,2,3]\"))\nDim h As Integer = JsonCreate(kAny, j)\n"
         "Print Str(h) + Str(JsonCount(h))\nIf JsonLookup(9) Is Nil Then Print \"nil\"",
         "13\nnil\n", nullptr},
        {"Print Str(HasHook(\"TEST:RUN\")) + Str(HasHook(\"entry:publish\")) + \"[\" + GetHookCache(\"test:run\", True, \"\") + \"]\"\n"
         "If HttpLookup(0) Is Nil Then Print \"no connection\"",
         "TrueFalse[]\nno connection\n", nullptr},
        {"Dim j As Integer = JsonParse(kAny, \"{\"\"o\"\":{\"\"k\"\":\"\"v\"\"},\"\"z\"\":null}\")\n"
         "Dim a As Integer = JsonGetElement(j, \"o\")\nDim b As Integer = JsonGetElement(j, \"o\")\n"
         "JsonSetString(a, \"k\", \"w\")\nPrint Str(a <> b) + JsonGetString(b, \"k\") + JsonToString(j)\n"
         "Print Str(JsonGetElement(j, \"none\")) + Str(JsonGetElement(j, \"z\")) + \"[\" + JsonGetString(j, \"none\") + \"]\" + "
         "Str(JsonGetNumber(j, \"none\"))",
         "Truew{\"o\":{\"k\":\"w\"},\"z\":null}\n-1-1[]0\n", nullptr},
        {"Dim j As Integer = JsonParse(kAny, \"[{\"\"a\"\":1},[2]]\")\nDim e As Integer = JsonGetElementAt(j, 1)\n"
         "Print Str(JsonIsArray(e)) + Str(JsonGetElementAt(j, 2)) + Str(JsonGetElementAt(j, -1)) + Str(JsonGetNumber(JsonGetElementAt(j, 0), \"a\"))",
         "True-1-11\n", nullptr},
        {"Print Str(JsonCount(9)) + Str(JsonToDictionary(9)) + Str(JsonGetElement(9, \"a\")) + Str(JsonGetElementAt(9, 0)) + "
         "Str(JsonType(9)) + Str(JsonTypeAt(9, 0)) + Str(JsonGetNumber(9, \"a\")) + Str(JsonIsArray(9)) + \"[\" + "
         "JsonGetString(9, \"a\") + JsonToString(9) + \"]\" + Str(JsonGetDictionary(123))",
         "-1-1-1-1000False[]0\n", nullptr},
        {"Dim j As Integer = JsonParse(kAny, \"{\"\"n\"\":7,\"\"s\"\":\"\"t\"\",\"\"o\"\":{\"\"x\"\":1}}\")\n"
         "Dim d As Integer = JsonToDictionary(j)\nPrint Str(DictionaryCount(d)) + DictGetStr(d, \"n\") + DictGetStr(d, \"s\")\n"
         "Print Str(DictionaryCount(JsonToDictionary(JsonParse(kAny, \"[1]\"))))",
         "37t\n0\n", nullptr},
        {"Dim d As Integer = DictionaryCreate(kAny)\nPrint JsonToString(DictionaryToJson(d))\n"
         "DictSetStr(d, \"b\", \"2\")\nDictSetStr(d, \"a\", \"1\")\nPrint JsonToString(DictionaryToJson(d))\n"
         "DictionaryClose(d)\nPrint Str(DictionaryToJson(d))",
         "{}\n{\"b\":\"2\",\"a\":\"1\"}\n-1\n", nullptr},
    });
}

// Unlike a missing member, using the wrong kind of item ends in a runtime error: an array asked by
// name, an object asked by index, and the number 1 asked for as an element.
TEST_F(BundleApiTest, JsonMisuseIsARuntimeErrorOfTheScript)
{
    for (const char *script : {"Dim j As Integer = JsonParse(kAny, \"[1]\")\nPrint JsonGetString(j, \"a\")",
                               "Dim j As Integer = JsonParse(kAny, \"{\"\"a\"\":1}\")\nPrint Str(JsonTypeAt(j, 0))",
                               "Dim j As Integer = JsonParse(kAny, \"{\"\"a\"\":1}\")\nPrint Str(JsonGetElement(j, \"a\"))"}) {
        const auto mark = LogMark();
        const tbHookOutcome out = RunScript(QString::fromUtf8(script));
        EXPECT_TRUE(out.ScriptError) << script;
        EXPECT_TRUE(LogHas(QStringLiteral("Script runtime error "), mark)) << script;
    }
}

TEST_F(BundleApiTest, LongUnparsableJsonIsLoggedCutShort)
{
    const QString text = QStringLiteral("{") + QString(5000, QLatin1Char('x'));
    tbBundleRef bundle = MakeBundle(QStringLiteral("Test"), {});
    const auto mark = LogMark();
    EXPECT_EQ(bundle->JsonParse(-1, text), -1);
    // The checks in the loop prove nothing if no line matches, so the flag makes a missing log
    // line fail.
    bool found = false;
    for (const QString &line : LogFrom(mark)) {
        if (line.startsWith(QStringLiteral("Attempted JSON parse source: "))) {
            found = true;
            EXPECT_LT(line.size(), 300);
            EXPECT_TRUE(line.endsWith(QStringLiteral("(5001 characters)")));
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(BundleApiTest, EntriesActivitiesAndTime)
{
    // Three kinds of activity: 7 is published and mapped, 8 is mapped but not published, 9 is
    // published but has no mapping.
    App().Engine->SetActivities(QStringLiteral(
        "[{\"id\":7,\"name\":\"Design\",\"publish\":true,\"mappings\":{\"Office:Test\":\"J-17\"}},"
        "{\"id\":8,\"name\":\"Admin\",\"publish\":false,\"mappings\":{\"Office:Test\":\"J-18\"}},"
        "{\"id\":9,\"name\":\"Other\",\"publish\":true}]"));
    // The part of the mapping key before the colon has to match this setting; with Home, further
    // down, activity 7 has no job.
    const QList<QPair<QString, QString>> office{{QStringLiteral("publishTargetName"), QStringLiteral("Office")}};
    // GetActivity answers name with the mapped job where there is one, so 8 gives J-18 though it
    // is not published, and 9 falls back to Other. TranslateJob needs both publish and a mapping,
    // and gives an empty string for 8 and 9. The False passed to GetActivityEx asks for the
    // activity's own name. An unknown id such as 6 gives an empty string.
    RunCases(*this, {
        {"Print GetActivity(7, \"name\") + \",\" + GetActivityEx(7, \"name\", False) + \",\" + TranslateJob(7) + \",[\" + "
         "GetActivity(6, \"name\") + \"]\"",
         "J-17,Design,J-17,[]\n", nullptr},
        {"Print \"[\" + TranslateJob(8) + \"]\" + GetActivity(8, \"name\") + \"[\" + TranslateJob(9) + \"]\" + GetActivity(9, \"name\")",
         "[]J-18[]Other\n", nullptr},
        {"Print GetActivity(7, \"publish\") + GetActivityEx(7, \"id\", True)", "True7\n", nullptr},
    }, office);
    RunCases(*this, {
        {"Print \"[\" + TranslateJob(7) + \"]\" + GetActivity(7, \"name\")", "[]Design\n", nullptr},
    }, {{QStringLiteral("publishTargetName"), QStringLiteral("Home")}});

    // Activities that cannot be parsed do not stop the script: both lookups answer empty and the
    // log names the id.
    App().Engine->SetActivities(QStringLiteral("not json"));
    RunCases(*this, {
        {"Print \"[\" + TranslateJob(7) + GetActivity(7, \"name\") + \"]\"", "[]\n",
         "Error trying to look up activityId 7 -- activities cannot be parsed"},
    }, office);

    // TimeAdd reads a number and a unit, ignoring the unit's case and the words after it.
    // Fractions work: 08:00:30 plus 1.5 minutes is 90 seconds more, 08:02:00. Results wrap at
    // midnight in either direction and set the overflow answer: 23:30 plus 45 minutes is 24:15,
    // shown as 00:15:00, and 00:10 less 15 minutes is 23:55:00. An unknown unit such as days is
    // logged and leaves the time unchanged.
    RunCases(*this, {
        {"Print TimeAdd(\"09:30\", \"1.5 hours\") + Str(TimeAddOverflowed())", "11:00:00False\n", nullptr},
        {"Print TimeAdd(\"08:00\", \"90 minutes\") + Str(TimeAddOverflowed())", "09:30:00False\n", nullptr},
        {"Print TimeAdd(\"08:00:30\", \"1.5 minutes\")", "08:02:00\n", nullptr},
        {"Print TimeAdd(\"08:00\", \"2 Hour\")", "10:00:00\n", nullptr},
        {"Print TimeAdd(\"08:00\", \"45 seconds extra words\")", "08:00:45\n", nullptr},
        {"Print TimeAdd(\"23:30\", \"45 minutes\") + Str(TimeAddOverflowed())", "00:15:00True\n", nullptr},
        {"Print TimeAdd(\"00:10\", \"-15 minutes\") + Str(TimeAddOverflowed())", "23:55:00True\n", nullptr},
        {"Print TimeAdd(\"08:00\", \"2 days\") + Str(TimeAddOverflowed())", "08:00:00False\n",
         "Invalid date interval from script: 2 days"},
    });
    // Without a destination bound, a mapping cannot be looked up.
    App().Engine->SetActivities(QStringLiteral("[{\"id\":7,\"name\":\"Design\"}]"));
    // An unknown unit was merely logged above, but a malformed time, an amount that is no number,
    // a missing unit and an unknown activity field each end the script with an error.
    for (const char *bad : {"Print TimeAdd(\"8 o'clock\", \"1 hour\")", "Print TimeAdd(\"08:00\", \"x hours\")",
                            "Print TimeAdd(\"08:00\", \"5\")", "Print GetActivity(7, \"name\")",
                            "Print TranslateJob(7)", "Print GetActivityEx(7, \"color\", False)"}) {
        EXPECT_TRUE(RunScript(QString::fromUtf8(bad)).ScriptError) << bad;
    }
}

TEST_F(BundleApiTest, RecordsHandedToTheRun)
{
    // FirstRecord and NextRecord return True when no record is left, so the loop runs while done
    // is False and its body is skipped for an empty set. One more NextRecord after the end stays
    // True. Field names ignore case, and an unknown name reads as an empty string.
    auto bundle = MakeBundle(QStringLiteral("Test"),
                             {{QStringLiteral("test:run"),
                               QStringLiteral("Print Str(RecordCount())\nDim done As Boolean = FirstRecord()\n"
                                              "While Not done\n  Print FieldValue(\"entry\") + \"/\" + FieldValue(\"DURATION\") + \"[\" + FieldValue(\"nope\") + \"]\"\n"
                                              "  done = NextRecord()\nWend\nPrint Str(NextRecord())")}});
    tbHookRun bind;
    bind.Records = std::make_shared<tbBundleRecords>(
        QStringList{QStringLiteral("id"), QStringLiteral("entry"), QStringLiteral("duration")},
        QList<QStringList>{{QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("15")},
                           {QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("30")},
                           {QStringLiteral("3"), QStringLiteral("c"), QStringLiteral("45")}});
    EXPECT_EQ(bundle->Run(QStringLiteral("test:run"), false, QString(), bind).Result,
              QStringLiteral("3\na/15[]\nb/30[]\nc/45[]\nTrue\n"));

    bind.Records = std::make_shared<tbBundleRecords>(QStringList{QStringLiteral("entry")}, QList<QStringList>{});
    // Writing to the bundle's folder replaces the script; the colon of test:run becomes an
    // underscore in the file name. The next run has to use the new text, not the one it ran
    // before.
    WriteFile(bundle->BundleItem + QStringLiteral("/test_run.script"), QStringLiteral("Print Str(FirstRecord())"));
    EXPECT_EQ(bundle->Run(QStringLiteral("test:run"), false, QString(), bind).Result, QStringLiteral("True\n"));
    auto none = MakeBundle(QStringLiteral("None"), {{QStringLiteral("test:run"), QStringLiteral("Print Str(RecordCount())")}});
    EXPECT_EQ(none->Run(QStringLiteral("test:run"), false, QString()).Result, QStringLiteral("0\n"));
}

TEST_F(BundleApiTest, TheWeekAsQueriedFromARealTimeDatabase)
{
    // The rows as the entry browser queries them: entries joined with their
    // activity, so id, tag, meta and publish appear more than once.
    SQLiteDatabase db;
    db.SetDatabaseFile(TestEnvironment::NewFolder(QStringLiteral("db")) + QStringLiteral("/time.db"));
    ASSERT_TRUE(db.CreateDatabaseFile());
    // The two tables share id, tag and meta with different values, for instance tag 1 on entry 11
    // and 7 on its activity, so a mix-up shows. Entries 12 and 13 add NULL, a fraction, a zero and
    // a non-ASCII text.
    ASSERT_TRUE(db.SQLExecute(QStringLiteral(
        "CREATE TABLE entries (id INTEGER PRIMARY KEY, dateTime TEXT, duration NUMERIC, activityId INTEGER, entry TEXT, "
        "tag INTEGER, meta TEXT);"
        "CREATE TABLE activities (id INTEGER PRIMARY KEY, name TEXT, publish INTEGER, mappings TEXT, tag INTEGER, meta TEXT);"
        "INSERT INTO activities VALUES (101, 'Design', 1, '{}', 7, 'a-meta');"
        "INSERT INTO activities VALUES (102, 'Admin', 0, '{}', 8, NULL);"
        "INSERT INTO entries VALUES (11, '2026-12-14 09:00:00', 30, 101, 'Plan', 1, 'e-meta');"
        "INSERT INTO entries VALUES (12, '2026-12-14 10:00:00', 15.5, 102, NULL, NULL, NULL);"
        "INSERT INTO entries VALUES (13, '2026-12-15 08:00:00', 0, 101, 'Büro', 3, NULL);")))
        << db.ErrorMessage().toStdString();
    const RecordSetRef week = db.SQLSelect(QStringLiteral(
        "SELECT *, activities.publish as publish FROM entries INNER JOIN activities ON activities.id = entries.activityId "
        "ORDER BY dateTime"));
    ASSERT_TRUE(week) << db.ErrorMessage().toStdString();
    // The caller's record set may stand anywhere; it stays where it is.
    week->MoveNext();
    week->MoveNext();

    const auto records = tbBundleRecords::FromRecordSet(*week);
    // Still 2 after the copy, which holds all three rows and not just those from the current
    // position on.
    EXPECT_EQ(week->Position(), 2);
    ASSERT_EQ(records->RecordCount(), 3);

    struct Row {
        const char *id, *entry, *duration, *name, *publish, *tag, *meta;
    };
    // A shared name answers with the entry's own column; NULL reads as "".
    const Row rows[] = {
        {"11", "Plan", "30", "Design", "1", "1", "e-meta"},
        {"12", "", "15.5", "Admin", "0", "", ""},
        {"13", "Büro", "0", "Design", "1", "3", ""},
    };
    EXPECT_FALSE(records->MoveFirst());
    for (const Row &row : rows) {
        const std::string at = row.id;
        EXPECT_EQ(records->Field(QStringLiteral("ID")), QString::fromUtf8(row.id)) << at;
        EXPECT_EQ(records->Field(QStringLiteral("entry")), QString::fromUtf8(row.entry)) << at;
        EXPECT_EQ(records->Field(QStringLiteral("duration")), QString::fromUtf8(row.duration)) << at;
        EXPECT_EQ(records->Field(QStringLiteral("name")), QString::fromUtf8(row.name)) << at;
        EXPECT_EQ(records->Field(QStringLiteral("publish")), QString::fromUtf8(row.publish)) << at;
        EXPECT_EQ(records->Field(QStringLiteral("tag")), QString::fromUtf8(row.tag)) << at;
        EXPECT_EQ(records->Field(QStringLiteral("meta")), QString::fromUtf8(row.meta)) << at;
        records->MoveNext();
    }
    EXPECT_TRUE(records->EndOfFile());

    // The copy outlives the connection: a run on a bundle thread may still
    // walk it after the window's database is gone.
    db.Close();
    auto bundle = MakeBundle(QStringLiteral("Test"),
                             {{QStringLiteral("test:run"),
                               QStringLiteral("Dim done As Boolean = FirstRecord()\nWhile Not done\n"
                                              "  Print FieldValue(\"id\") + \" \" + FieldValue(\"dateTime\") + \" \" + FieldValue(\"name\")\n"
                                              "  done = NextRecord()\nWend")}});
    tbHookRun bind;
    bind.Records = records;
    EXPECT_EQ(bundle->Run(QStringLiteral("test:run"), false, QString(), bind).Result,
              QStringLiteral("11 2026-12-14 09:00:00 Design\n12 2026-12-14 10:00:00 Admin\n13 2026-12-15 08:00:00 Design\n"));
}

TEST_F(BundleApiTest, OutputDevicesAndMessages)
{
    const QString target = TestEnvironment::NewFolder(QStringLiteral("saved")) + QStringLiteral("/export.txt");
    const QString existing = TestEnvironment::NewFolder(QStringLiteral("saved")) + QStringLiteral("/old.txt");
    WriteFile(existing, QStringLiteral("keep me"));
    UI->Answer(existing);  // refused, the dialog comes again
    UI->Answer(target);
    tbBundleRef bundle;
    const auto mark = LogMark();
    // The expected output reads line by line: 1 for the opened file and -1 for the printer; 1, 1
    // and -1 for the writes; True and an empty string for the written file as well as for the
    // unknown handle 7; 1, -1, -1 and next handle 1 around the closes; -1 for the second save,
    // which finds no prepared answer; 0 from MsgBox2. fileName names the setting whose value,
    // week.csv, the dialog proposes.
    const tbHookOutcome out = RunScript(
        QStringLiteral("Print Str(Open(\"fileName\", \"SaveAs\")) + Str(Open(\"fileName\", \"printer\"))\n"
                       "Print Str(WriteLn(1, \"a\")) + Str(WriteLn(1, \"ü\")) + Str(WriteLn(0, \"x\"))\n"
                       "Print Str(EOF(1)) + \"[\" + Input(1, \"?\") + \"]\" + Str(EOF(7)) + \"[\" + Input(7, \"?\") + \"]\"\n"
                       "Print Str(Close(1)) + Str(Close(1)) + Str(Close(0)) + Str(NextHandle())\n"
                       "Print Str(Open(\"fileName\", \"saveas\"))\n"
                       "MsgBox(\"Hello\")\nPrint Str(MsgBox2(\"Bye\"))"),
        &bundle, {{QStringLiteral("fileName"), QStringLiteral("week.csv")}});
    EXPECT_EQ(out.Result, QStringLiteral("1-1\n11-1\nTrue[]True[]\n1-1-11\n-1\n0\n"));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Text is written as UTF-8, where ü takes the two bytes c3 bc, with a bare line feed after
    // each line.
    EXPECT_EQ(saved.readAll(), QByteArray("a\n\xc3\xbc\n"));
    QFile old(existing);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("keep me"));
    const QStringList log = LogFrom(mark);
    EXPECT_TRUE(log.contains(QStringLiteral("File could not be created. \n\nBundle scripts are not allowed to replace "
                                            "files. Please try again and enter a new filename.")));
    for (const char *line : {"Tried to write to invalid handle: 0", "Tried to read status of invalid handle: 7",
                             "Tried to get input from invalid handle: 7", "Tried to close invalid handle: 1",
                             "Tried to close invalid handle: 0", "[Script] Hello", "[Script] Bye"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
    // Two of the three save dialogs belong to the first Open, refused and then accepted; the third
    // is the later save. The printer request shows none.
    EXPECT_EQ(UI->Dialogs(), (QStringList{QStringLiteral("SaveFile:Bundle 'Test':week.csv"),
                                          QStringLiteral("SaveFile:Bundle 'Test':week.csv"),
                                          QStringLiteral("SaveFile:Bundle 'Test':week.csv"),
                                          QStringLiteral("MsgBox:Hello"), QStringLiteral("MsgBox:Bye")}));
    EXPECT_EQ(UI->LastPrompt,
              QStringLiteral("The bundle 'Test' would like to save a file. Click Cancel to abort saving."));
    EXPECT_TRUE(bundle->MsgBoxShown.load());
    EXPECT_EQ(bundle->StatusLines().mid(0, 2), (QStringList{QStringLiteral("[Script] Hello"), QStringLiteral("[Script] Bye")}));
}

TEST_F(BundleApiTest, LogAndStatusLines)
{
    tbBundleRef bundle;
    const auto mark = LogMark();
    RunScript(QStringLiteral("Log(\"abc\")\nStatus(\"def\")\nStatus(\"\")\nStatus2(\"Jobs\", Nil)\nStatus2(\"Count\", 3)\n"
                             "Status2(\"\", Nil)\nStatus2(\"Flag\", True)"),
              &bundle);
    // Status prefixes its text with [Script], even an empty one, while Status2 writes the name
    // alone for Nil and name = value otherwise. The text given to Log is absent here, and the last
    // line comes from the end of the run.
    EXPECT_EQ(bundle->StatusLines(),
              (QStringList{QStringLiteral("[Script] def"), QStringLiteral("[Script] "), QStringLiteral("Jobs"),
                           QStringLiteral("Count = 3"), QString(), QStringLiteral("Flag = True"),
                           QStringLiteral("test:run done")}));
    const QStringList log = LogFrom(mark);
    for (const char *line : {"[Script] abc", "[Script] def", "Jobs", "Count = 3"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
    EXPECT_EQ(log.count(QStringLiteral("[Script] abc")), 1);
}

}  // namespace
