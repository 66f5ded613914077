// The designer preference store: folders, typed records, the file format,
// the password in the keyring, bad files and failed writes.

#include "PreferencesFixture.h"

#include "platform/JSONItem.h"
#include "platform/RuntimeException.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <thread>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ---- application name and folders ----

TEST_F(PreferencesFixture, TheApplicationNameDropsExeDebugAndALeadingDebug)
{
    struct Case {
        const char *exe, *name;
    };
    // The folder is cut off first, as in "x/REPORTS.EXE". The ".exe" and ".debug" parts go in any
    // case and also from the middle, so "My.Debug.exe.tool" gives "My.tool". A leading "debug"
    // goes even when it is part of a longer word, so "debugger" gives "ger".
    const Case cases[] = {
        {"DebugReports.exe", "Reports"},   {"Reports.debug", "Reports"},   {"/usr/bin/Reports", "Reports"},
        {"x/REPORTS.EXE", "REPORTS"},      {"debugger", "ger"},            {"My.Debug.exe.tool", "My.tool"},
        {"tbDuzuzaririr", "tbDuzuzaririr"}, {"Reports.exe.debug", "Reports"}, {"Debug.exe", ""},
    };
    for (const Case &c : cases) {
        // A computed name is kept, so without this reset a later case would be answered with the
        // name of an earlier one.
        PreferencesModule::Reset();
        PreferencesModule::SetExecutableFile(QString::fromUtf8(c.exe));
        EXPECT_EQ(PreferencesModule::AppName(), QString::fromUtf8(c.name)) << c.exe;
    }
    // An empty name is not kept; a computed one is, until the next run.
    PreferencesModule::SetExecutableFile(QStringLiteral("Later"));
    // The last case, "Debug.exe", gave an empty name. As that was not kept, the new executable
    // takes effect here without a reset.
    EXPECT_EQ(PreferencesModule::AppName(), QStringLiteral("Later"));
    PreferencesModule::SetExecutableFile(QStringLiteral("Other"));
    EXPECT_EQ(PreferencesModule::AppName(), QStringLiteral("Later"));
    PreferencesModule::Reset();
    EXPECT_EQ(PreferencesModule::AppName(), QStringLiteral("Other"));
}

TEST_F(PreferencesFixture, FoldersAreCreatedWhenMissingAndAFileInTheirPlaceIsKept)
{
    // Asking for the path is what creates the folder; nothing in SetUp makes it.
    EXPECT_EQ(PreferencesModule::AppDataDirectory(), folder());
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_EQ(PreferencesModule::AppImageDirectory(), folder() + QStringLiteral("/Images"));
    EXPECT_TRUE(QFileInfo(folder() + QStringLiteral("/Images")).isDir());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &st), 0);
    // The mask drops the file type bits. What is left must be access for the owner alone, as the
    // folder holds the user's settings.
    EXPECT_EQ(st.st_mode & 0777, mode_t(0700));

    // A file named "Images": refused, and left as it was.
    QDir(folder() + QStringLiteral("/Images")).removeRecursively();
    {
        // The inner scope closes the file, so its bytes are written out before AppImageDirectory
        // runs into it.
        QFile f(folder() + QStringLiteral("/Images"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("picture notes");
    }
    EXPECT_THROW(PreferencesModule::AppImageDirectory(), IOException);
    QFile f(folder() + QStringLiteral("/Images"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("picture notes"));

    // A file where the designer's own folder belongs.
    QDir(folder()).removeRecursively();
    // The temporary QFile closes at the end of the statement and leaves an empty file under the
    // folder's name.
    QFile(folder()).open(QIODevice::WriteOnly);
    EXPECT_THROW(PreferencesModule::AppDataDirectory(), IOException);
    // The image folder lies inside the designer's folder, so it fails along with it.
    EXPECT_THROW(PreferencesModule::AppImageDirectory(), IOException);
    EXPECT_TRUE(QFileInfo(folder()).isFile());

    PreferencesModule::SetApplicationDataFolder(QString());
    // With no data folder set there is no path to build, which raises a different exception from a
    // path that cannot be used.
    EXPECT_THROW(PreferencesModule::AppDataDirectory(), NilObjectException);
    EXPECT_THROW(PreferencesModule::AppImageDirectory(), NilObjectException);
}

TEST_F(PreferencesFixture, ThePreferenceFileIsNamedAfterTheApplicationAndAMissingDataFolderIsToldEachTime)
{
    EXPECT_EQ(PreferencesModule::GetPreferencesFile(), file());
    // The lookup creates the folder but not the file, which first appears with a write.
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_EQ(dialogs.Count(), 0);

    // This folder does not exist. It is not created on the way; each lookup returns an empty path
    // and shows one more message.
    PreferencesModule::SetApplicationDataFolder(root + QStringLiteral("/gone"));
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(PreferencesModule::GetPreferencesFile(), QString());
        ASSERT_EQ(dialogs.Count(), i);
        EXPECT_EQ(dialogs.Last().message, QStringLiteral("System Error\n\nApplicationData directory is missing."));
    }
    // The store still works in memory; writing reports the failure, and no
    // second message follows the first.
    PreferencesModule::ReadPrefs();
    // ReadPrefs looks the file up as well, which makes the third message. The table still counts
    // as loaded afterwards, or the SetPref below would raise.
    EXPECT_EQ(dialogs.Count(), 3);
    PreferencesModule::SetPref(QStringLiteral("ServerAddress"), QStringLiteral("String"), QStringLiteral("mail"));
    const auto result = PreferencesModule::WritePrefs();
    EXPECT_FALSE(result.ok);
    // This flag tells the missing folder apart from a file that could not be written. The lookup
    // inside WritePrefs has already shown its message, so the count rises by one, from 3 to 4, and
    // not by two.
    EXPECT_TRUE(result.systemError);
    EXPECT_EQ(dialogs.Count(), 4);
    EXPECT_EQ(dialogs.Last().message, QStringLiteral("System Error\n\nApplicationData directory is missing."));
    EXPECT_EQ(PreferencesModule::GetPref(QStringLiteral("ServerAddress")).StringValue(), QStringLiteral("mail"));
}

// ---- the table ----

TEST_F(PreferencesFixture, BeforeTheTableIsReadReadsGiveNilAndChangesRaise)
{
    // SetUp ends with a reset store, so no table exists until ReadPrefs is called. Readers may
    // come too early and get Nil, but a change without a table would be lost and therefore raises.
    EXPECT_FALSE(PreferencesModule::IsLoaded());
    EXPECT_TRUE(PreferencesModule::GetPref(QStringLiteral("ServerAddress")).IsNil());
    EXPECT_THROW(PreferencesModule::SetPref(QStringLiteral("a"), QStringLiteral("String"), 1), NilObjectException);
    EXPECT_THROW(PreferencesModule::WritePrefs(), NilObjectException);
    PreferencesModule::ReadPrefs();
    EXPECT_TRUE(PreferencesModule::IsLoaded());
    EXPECT_FALSE(QFileInfo::exists(file()));  // reading creates no file
}

TEST_F(PreferencesFixture, RecordsKeepTheirFirstNameAndTagAndConvertByTag)
{
    PreferencesModule::ReadPrefs();
    EXPECT_TRUE(PreferencesModule::GetPref(QStringLiteral("never")).IsNil());
    // A tag the store has no conversion for does not stop the record from being kept: it reads as
    // Nil, yet it is counted among the records written below.
    PreferencesModule::SetPref(QStringLiteral("Odd"), QStringLiteral("Color"), QStringLiteral("red"));
    EXPECT_TRUE(PreferencesModule::GetPref(QStringLiteral("Odd")).IsNil());

    PreferencesModule::SetPref(QStringLiteral("ConnectionType"), QStringLiteral("Integer"), 5);
    // The name matches the record above in another case, so only the value is taken. The "String"
    // tag is ignored, and the text "3" is converted by the first tag, Integer.
    PreferencesModule::SetPref(QStringLiteral("CONNECTIONTYPE"), QStringLiteral("String"), QStringLiteral("3"));
    const Variant v = PreferencesModule::GetPref(QStringLiteral("connectiontype"));
    EXPECT_EQ(v.GetType(), Variant::Type::Int64);
    EXPECT_EQ(v.Int64Value(), 3);

    // Tags are matched without regard to case, but written back as first given, as the last check
    // of this test shows.
    PreferencesModule::SetPref(QStringLiteral("Flag"), QStringLiteral("boolean"), true);
    EXPECT_EQ(PreferencesModule::GetPref(QStringLiteral("FLAG")).GetType(), Variant::Type::Boolean);
    PreferencesModule::SetPref(QStringLiteral("List"), QStringLiteral("Array"), QStringLiteral("a,1||b,2"));
    // An Array record is handed out as its plain text; splitting it at the separators is left to
    // the caller.
    EXPECT_EQ(PreferencesModule::GetPref(QStringLiteral("List")).StringValue(), QStringLiteral("a,1||b,2"));
    PreferencesModule::SetPref(QStringLiteral("Text"), QStringLiteral("String"), true);
    EXPECT_EQ(PreferencesModule::GetPref(QStringLiteral("Text")).StringValue(), QStringLiteral("True"));

    PreferencesModule::WritePrefs();
    const JSONItemRef json = JSONItem::Parse(QString::fromUtf8(fileBytes()));
    ASSERT_TRUE(json->IsArray());
    // The five are Odd, ConnectionType, Flag, List and Text. The second spelling of ConnectionType
    // added none.
    ASSERT_EQ(json->Count(), 5);
    // Records are written in the order they were first set, so index 1 is the second name set, in
    // its first spelling and with its first tag.
    EXPECT_EQ(json->ChildAt(1)->Value(QStringLiteral("name")).StringValue(), QStringLiteral("ConnectionType"));
    EXPECT_EQ(json->ChildAt(1)->Value(QStringLiteral("type")).StringValue(), QStringLiteral("Integer"));
    EXPECT_EQ(json->ChildAt(2)->Value(QStringLiteral("type")).StringValue(), QStringLiteral("boolean"));
}

TEST_F(PreferencesFixture, TextsConvertToBooleansAndIntegersByTheirOwnRules)
{
    PreferencesModule::ReadPrefs();
    struct BoolCase {
        Variant value;
        bool expected;
    };
    // Only the word "true", in any case, gives true. There is no trimming, so " True" with a
    // leading space is false, and neither "1" nor "yes" counts. A real boolean passes through
    // unchanged.
    const BoolCase bools[] = {{QStringLiteral("True"), true},  {QStringLiteral("true"), true},
                              {QStringLiteral("TRUE"), true},  {QStringLiteral("False"), false},
                              {QStringLiteral("1"), false},    {QStringLiteral("yes"), false},
                              {QStringLiteral(""), false},     {QStringLiteral(" True"), false},
                              {true, true},                    {false, false}};
    for (const BoolCase &c : bools) {
        // All cases reuse one record: the tag is fixed by the first call and each later call
        // replaces the value only.
        PreferencesModule::SetPref(QStringLiteral("b"), QStringLiteral("Boolean"), c.value);
        const Variant v = PreferencesModule::GetPref(QStringLiteral("b"));
        EXPECT_EQ(v.GetType(), Variant::Type::Boolean);
        EXPECT_EQ(v.BooleanValue(), c.expected) << c.value.StringValue().toStdString();
    }
    struct IntCase {
        Variant value;
        std::optional<qint64> expected;
    };
    // Texts are trimmed and read up to the first character that does not fit, so "12pt" gives 12
    // and "abc" gives 0. Fractions are cut off, not rounded: 2.75 gives 2. 9007199254740993 is
    // 2^53 + 1, which a double cannot hold, so it must not be converted by way of one. The
    // smallest 64-bit value is still in range.
    const IntCase ints[] = {{QStringLiteral("42"), 42},
                            {QStringLiteral(" -7 "), -7},
                            {QStringLiteral("9007199254740993"), 9007199254740993LL},
                            {QStringLiteral("-9223372036854775808"), std::numeric_limits<qint64>::min()},
                            {QStringLiteral("12pt"), 12},
                            {QStringLiteral("3.9"), 3},
                            {QStringLiteral("abc"), 0},
                            {QStringLiteral("1e30"), std::nullopt},
                            {QStringLiteral("99999999999999999999"), std::nullopt},
                            {true, 1},
                            {2.75, 2}};
    for (const IntCase &c : ints) {
        PreferencesModule::SetPref(QStringLiteral("i"), QStringLiteral("Integer"), c.value);
        const Variant v = PreferencesModule::GetPref(QStringLiteral("i"));
        if (!c.expected) {
            // A number beyond 64 bits reads as Nil instead of being clamped or wrapped to some
            // other value.
            EXPECT_TRUE(v.IsNil()) << c.value.StringValue().toStdString();
        } else {
            EXPECT_EQ(v.GetType(), Variant::Type::Int64) << c.value.StringValue().toStdString();
            EXPECT_EQ(v.Int64Value(), *c.expected) << c.value.StringValue().toStdString();
        }
    }
}

// ---- the file ----

TEST_F(PreferencesFixture, ABooleanIsWrittenAsTrueAndComesBackAsTextTrue)
{
    PreferencesModule::ReadPrefs();
    PreferencesModule::SetPref(QStringLiteral("EMailSecureConnection"), QStringLiteral("boolean"), true);
    PreferencesModule::SetPref(QStringLiteral("ConnectionType"), QStringLiteral("Integer"), qint64(4));
    ASSERT_TRUE(PreferencesModule::WritePrefs().ok);
    // The whole text is compared, so indentation, member order and the missing final newline are
    // part of the format. Values set in this run keep their JSON type: true and 4 stand without
    // quotes.
    EXPECT_EQ(fileBytes(), QByteArray("[\n  {\n    \"name\": \"EMailSecureConnection\",\n    \"type\": \"boolean\",\n"
                                      "    \"data\": true\n  },\n  {\n    \"name\": \"ConnectionType\",\n"
                                      "    \"type\": \"Integer\",\n    \"data\": 4\n  }\n]"));

    nextRun();
    // The type of the result comes from the record's tag, whatever form the data had in the file.
    const Variant secure = PreferencesModule::GetPref(QStringLiteral("EMailSecureConnection"));
    EXPECT_EQ(secure.GetType(), Variant::Type::Boolean);
    EXPECT_TRUE(secure.BooleanValue());
    EXPECT_EQ(PreferencesModule::GetPref(QStringLiteral("ConnectionType")).Int64Value(), 4);
    ASSERT_TRUE(PreferencesModule::WritePrefs().ok);
    // Values loaded from the file are held as text, so a write without any SetPref in between puts
    // them in quotes: true becomes "True" and 4 becomes "4".
    const QByteArray again = fileBytes();
    EXPECT_TRUE(again.contains("\"data\": \"True\"")) << again.constData();
    EXPECT_TRUE(again.contains("\"data\": \"4\"")) << again.constData();
    nextRun();
    // The quoted form must read the same as the bare one, because a file passes from one to the
    // other after a single run.
    EXPECT_EQ(PreferencesModule::GetPref(QStringLiteral("ConnectionType")).Int64Value(), 4);
}

TEST_F(PreferencesFixture, AnEmptyTableIsWrittenAsAnEmptyObjectAndReadBackEmpty)
{
    PreferencesModule::ReadPrefs();
    ASSERT_TRUE(PreferencesModule::WritePrefs().ok);
    // With no records the store writes an object, not an empty array. The reader has to accept
    // this form as good, or the next write would keep the file aside as a bad one.
    EXPECT_EQ(fileBytes(), QByteArray("{}"));
    nextRun();
    EXPECT_TRUE(PreferencesModule::GetPref(QStringLiteral("anything")).IsNil());
    ASSERT_TRUE(PreferencesModule::WritePrefs().ok);
    // A good file is never kept aside, and no temporary file stays.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{QStringLiteral("tbDuzuzaririr Preferences.json")});
}

TEST_F(PreferencesFixture, TheFirstRecordOfANameWinsWhateverItsCase)
{
    // SetPref never makes two names that differ only in case, but a file may hold them. The search
    // stops at the first match, so port 25 hides 587.
    writeFile(R"([{"name":"ServerPort","type":"String","data":"25"},
                  {"name":"SERVERPORT","type":"String","data":"587"},
                  {"name":"Other","type":"String","data":null}])");
    PreferencesModule::ReadPrefs();
    EXPECT_EQ(PreferencesModule::GetPref(QStringLiteral("serverport")).StringValue(), QStringLiteral("25"));
    // A null value still makes a record: it reads as empty text, while Nil would mean that the
    // name is unknown.
    EXPECT_EQ(PreferencesModule::GetPref(QStringLiteral("Other")).StringValue(), QString());
    EXPECT_FALSE(PreferencesModule::GetPref(QStringLiteral("Other")).IsNil());
}

TEST_F(PreferencesFixture, BadFilesGiveTheirGoodRecordsAndAreKeptAsideBeforeTheNextWrite)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        QStringList good;  // names that load
    };
    // A file that does not parse as a whole gives nothing, even if its first record is complete,
    // as in "cut short". In a proper array each element is judged alone: under "members missing",
    // the first lacks its data and the second its name, so only B loads. A value that is itself an
    // object also drops its record.
    const Case cases[] = {
        {"not JSON", "[{\"name\":\"A\",\"type\":\"String\",\"data\":\"1\"}, {\"na", {}},
         {"a bare text", "\"ServerAddress\"", {}},
         {"an object with members", R"({"name":"A","type":"String","data":"1"})", {}},
         {"elements not objects", R"([1, "x", null, [], {"name":"A","type":"String","data":"1"}])", {"A"}},
         {"members missing", R"([{"name":"A","type":"String"}, {"type":"String","data":"2"},
                                 {"name":"B","type":"String","data":"2"}])", {"B"}},
         {"a nested value", R"([{"name":"A","type":"String","data":{"x":1}}, {"name":"B","type":"Integer","data":7}])",
          {"B"}},
         {"an empty name", R"([{"name":"","type":"String","data":"1"}, {"name":"C","type":"boolean","data":false}])",
          {"C"}},
         {"cut short", "[\n  {\n    \"name\": \"A\",\n    \"type\": \"String\",\n    \"data\": \"x\"\n  },\n  {\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the folder removes the copy kept by the previous case; otherwise this case's
        // copy would get a numbered name.
        QDir(folder()).removeRecursively();
        writeFile(c.bytes);
        PreferencesModule::Reset();
        PreferencesModule::ReadPrefs();
        // All three names are asked for in each case, so a record that should have been dropped is
        // noticed as well as one that is missing.
        for (const QString &name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
            EXPECT_EQ(!PreferencesModule::GetPref(name).IsNil(), c.good.contains(name)) << name.toStdString();
        // Nothing is touched by reading.
        EXPECT_EQ(fileBytes(), c.bytes);
        PreferencesModule::SetPref(QStringLiteral("New"), QStringLiteral("String"), QStringLiteral("n"));
        // This is the first write after the bad read, and the moment when the old bytes are put
        // aside, before the good file takes their place.
        ASSERT_TRUE(PreferencesModule::WritePrefs().ok);
        QFile aside(file() + QStringLiteral(".unreadable"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.bytes);
        const JSONItemRef json = JSONItem::Parse(QString::fromUtf8(fileBytes()));
        // The new file holds the records that loaded plus "New", so a file without good records
        // leaves exactly one.
        EXPECT_EQ(json->Count(), c.good.size() + 1);
        // Kept once: the next write replaces the now good file only.
        ASSERT_TRUE(PreferencesModule::WritePrefs().ok);
        // The two are the preference file and the copy kept aside; keeping the now good file as
        // well would make three.
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 2);
    }
    // A second bad file does not overwrite the first one kept.
    writeFile("garbage");
    PreferencesModule::Reset();
    PreferencesModule::ReadPrefs();
    ASSERT_TRUE(PreferencesModule::WritePrefs().ok);
    // The folder was not cleared after the last case, so ".unreadable" is taken and the new copy
    // gets the suffix "-2".
    QFile second(file() + QStringLiteral(".unreadable-2"));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), QByteArray("garbage"));
    // Bad files are dealt with silently; the copy kept aside is the only sign of them.
    EXPECT_EQ(dialogs.Count(), 0);
}

// ---- failed writes ----

TEST_F(PreferencesFixture, AFailedWriteIsReturnedAndToldOncePerStreak)
{
    PreferencesModule::ReadPrefs();
    PreferencesModule::SetPref(QStringLiteral("ServerAddress"), QStringLiteral("String"), QStringLiteral("smtp.example"));
    QDir().mkpath(file());  // a folder where the file belongs: nothing can replace it
    // All three writes fail and say so in their result, but only the first one shows a dialog.
    for (int i = 0; i < 3; ++i) {
        const auto result = PreferencesModule::WritePrefs();
        EXPECT_FALSE(result.ok);
        // The designer's folder exists here, so this is an ordinary write failure and not the
        // missing data folder.
        EXPECT_FALSE(result.systemError);
        EXPECT_EQ(result.file, file());
        EXPECT_FALSE(result.reason.isEmpty());
    }
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(dialogs.Last().message, QStringLiteral("The designer preferences could not be saved."));
    EXPECT_TRUE(dialogs.Last().explanation.startsWith(file() + QLatin1Char('\n'))) << dialogs.Last().explanation.toStdString();
    EXPECT_EQ(dialogs.Last().icon, 0);
    // The caller that tells the user itself gets no message from the store.
    EXPECT_FALSE(PreferencesModule::WritePrefs(PreferencesModule::FailureNotice::None).ok);
    EXPECT_EQ(dialogs.Count(), 1);

    // The table kept its value; after a success a new failure is told again.
    QDir(file()).removeRecursively();
    // A write that succeeds ends the streak. The value set before the failures is saved now
    // without being set again.
    ASSERT_TRUE(PreferencesModule::WritePrefs().ok);
    EXPECT_TRUE(fileBytes().contains("smtp.example"));
    // The good file has to go first, since no folder can be made under a name that is in use.
    QFile::remove(file());
    QDir().mkpath(file());
    EXPECT_FALSE(PreferencesModule::WritePrefs().ok);
    EXPECT_EQ(dialogs.Count(), 2);
}

// ---- the password ----

TEST_F(PreferencesFixture, ThePasswordGoesToTheKeyringOnlyAndOnlyWhenChanged)
{
    PreferencesModule::ReadPrefs();
    PreferencesModule::SetPref(QStringLiteral("ServerPassword"), QStringLiteral("String"), QStringLiteral("c2VjcmV0"));
    PreferencesModule::SetPref(QStringLiteral("ServerUserName"), QStringLiteral("String"), QStringLiteral("me"));
    ASSERT_TRUE(PreferencesModule::WritePrefs().ok);
    // Neither the value nor the record's name may show in the file.
    EXPECT_FALSE(fileBytes().contains("ServerPassword"));
    EXPECT_FALSE(fileBytes().contains("c2VjcmV0"));
    EXPECT_EQ(secrets->Read(PreferencesModule::PasswordKey()), QStringLiteral("c2VjcmV0"));
    EXPECT_EQ(secrets->Keys(), QStringList{PreferencesModule::PasswordKey()});
    // The backend counts each attempt. The second write below must leave the count at 1, because
    // the password has not changed since the keyring took it.
    EXPECT_EQ(secrets->writes, 1);
    ASSERT_TRUE(PreferencesModule::WritePrefs().ok);
    EXPECT_EQ(secrets->writes, 1);

    nextRun();
    // The file has no such record, so after the restart the value can only come from the keyring.
    EXPECT_EQ(PreferencesModule::GetPref(QStringLiteral("ServerPassword")).StringValue(), QStringLiteral("c2VjcmV0"));
    ASSERT_TRUE(PreferencesModule::WritePrefs().ok);
    // A password loaded from the keyring does not count as changed, so writing does not send it
    // back.
    EXPECT_EQ(secrets->writes, 1);
    // The password is recognised in any case, so this spelling changes the same record and goes to
    // the keyring too.
    PreferencesModule::SetPref(QStringLiteral("serverpassword"), QStringLiteral("String"), QStringLiteral("bmV3"));
    ASSERT_TRUE(PreferencesModule::WritePrefs().ok);
    EXPECT_EQ(secrets->writes, 2);
    EXPECT_EQ(secrets->Read(PreferencesModule::PasswordKey()), QStringLiteral("bmV3"));
}

TEST_F(PreferencesFixture, AnOlderFilesPasswordIsReadAndLeavesTheFileOnlyOnceTheKeyringHoldsIt)
{
    writeFile(R"([{"name":"ServerAddress","type":"String","data":"smtp"},
                  {"name":"ServerPassword","type":"String","data":"b2xk"}])");
    PreferencesModule::ReadPrefs();
    EXPECT_EQ(PreferencesModule::GetPref(QStringLiteral("ServerPassword")).StringValue(), QStringLiteral("b2xk"));

    // The keyring refuses: the file keeps the record as it was, nothing is lost.
    secrets->refuse = true;
    // A second, ordinary change shows that the file is still written when the keyring refuses.
    PreferencesModule::SetPref(QStringLiteral("ServerAddress"), QStringLiteral("String"), QStringLiteral("smtp2"));
    const auto refused = PreferencesModule::WritePrefs();
    // The result is a failure although the file was saved, because the password did not reach the
    // place where it belongs.
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.reason.contains(QStringLiteral("keyring")));
    // The old record has to stay: dropping it now would lose the only stored copy of the password.
    EXPECT_TRUE(fileBytes().contains("\"b2xk\""));
    EXPECT_TRUE(fileBytes().contains("smtp2"));
    EXPECT_EQ(dialogs.Count(), 1);

    // A new password typed meanwhile never reaches the file.
    PreferencesModule::SetPref(QStringLiteral("ServerPassword"), QStringLiteral("String"), QStringLiteral("bmV3"));
    // The new password lives in memory only while the keyring refuses. The file goes on holding
    // the one it was read with, so a crash now would bring back the old password, not an empty
    // one.
    EXPECT_FALSE(PreferencesModule::WritePrefs().ok);
    EXPECT_FALSE(fileBytes().contains("bmV3"));
    EXPECT_TRUE(fileBytes().contains("\"b2xk\""));

    secrets->refuse = false;
    // Once the keyring has taken the password, the same call also drops the old record from the
    // file.
    ASSERT_TRUE(PreferencesModule::WritePrefs().ok);
    EXPECT_FALSE(fileBytes().contains("ServerPassword"));
    EXPECT_EQ(secrets->Read(PreferencesModule::PasswordKey()), QStringLiteral("bmV3"));
    nextRun();
    EXPECT_EQ(PreferencesModule::GetPref(QStringLiteral("ServerPassword")).StringValue(), QStringLiteral("bmV3"));
}

TEST_F(PreferencesFixture, TheKeyringsPasswordWinsOverAnOlderFilesAndTheFileDropsIt)
{
    // This goes through the counting backend and accounts for the single write expected at the
    // end.
    ASSERT_TRUE(secrets->Write(PreferencesModule::PasswordKey(), QStringLiteral("a2V5")));
    // The odd "Array" tag on the password makes no difference: the record is still recognised by
    // its name and dropped.
    writeFile(R"([{"name":"ServerPassword","type":"Array","data":"b2xk"}])");
    PreferencesModule::ReadPrefs();
    EXPECT_EQ(PreferencesModule::GetPref(QStringLiteral("ServerPassword")).StringValue(), QStringLiteral("a2V5"));
    ASSERT_TRUE(PreferencesModule::WritePrefs().ok);
    // The password was the only record, so the file becomes the empty-table form.
    EXPECT_EQ(fileBytes(), QByteArray("{}"));
    EXPECT_EQ(secrets->writes, 1);  // only the test's own
}

// ---- threads and crashes ----

TEST_F(PreferencesFixture, AWorkerReadsWhileTheMainThreadChangesAndWrites)
{
    PreferencesModule::ReadPrefs();
    // The record must exist before the worker starts, or an early read would give Nil and be
    // counted as bad.
    PreferencesModule::SetPref(QStringLiteral("DontSortFieldnames"), QStringLiteral("boolean"), false);
    std::atomic<bool> stop{false};
    // The counters and the stop flag are shared between both threads, hence atomic.
    std::atomic<int> reads{0}, bad{0};
    std::thread worker([&] {
        while (!stop) {
            const Variant v = PreferencesModule::GetPref(QStringLiteral("DontSortFieldnames"));
            if (v.GetType() != Variant::Type::Boolean)
                ++bad;
            // These names are being added by the main thread meanwhile, so the search runs over a
            // growing table. The result is ignored, since Nil is a proper answer until a name is
            // set.
            PreferencesModule::GetPref(QStringLiteral("Name%1").arg(reads % 50));
            ++reads;
        }
    });
    for (int i = 0; i < 200; ++i) {
        // The first 50 rounds add Name0 to Name49; the other 150 replace their values.
        PreferencesModule::SetPref(QStringLiteral("Name%1").arg(i % 50), QStringLiteral("String"), QString::number(i));
        // The value flips on each round but stays a boolean, so the worker can check the type
        // without knowing which value is current.
        PreferencesModule::SetPref(QStringLiteral("DontSortFieldnames"), QStringLiteral("boolean"), i % 2 == 0);
        // This writes at 0, 20 and so on up to 180, ten times in all, while the worker keeps
        // reading.
        if (i % 20 == 0) {
            EXPECT_TRUE(PreferencesModule::WritePrefs().ok);
        }
    }
    stop = true;
    worker.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(bad, 0);
    const JSONItemRef json = JSONItem::Parse(QString::fromUtf8(fileBytes()));
    // All 50 names exist from round 49 on, so the last write, at round 180, holds them and
    // DontSortFieldnames: 51 records.
    EXPECT_EQ(json->Count(), 51);
}

// The table is written again and again by a forked child, which tells the
// parent through a pipe after each whole write; the parent kills it (SIGKILL)
// after a varying number of writes, so the kill lands at any point of the
// next one. Forking (rather than starting a process) keeps 100 rounds quick.
TEST_F(PreferencesFixture, KilledDuringWritesTheFileIsAlwaysWhole)
{
    PreferencesModule::ReadPrefs();
    // With 100 records of 200 characters the file is over 20,000 bytes long, which gives the kill
    // more of a write to land in.
    const QString filler(200, QLatin1Char('x'));
    for (int i = 0; i < 100; ++i)
        PreferencesModule::SetPref(QStringLiteral("Record%1").arg(i), QStringLiteral("String"), filler);
    // The fixed seed repeats the same series of write counts in each run of the test; only the
    // exact moment of the kill varies.
    QRandomGenerator random(18);
    for (int round = 0; round < 100; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // The child gets a copy of the loaded table and changes only that. The parent never sets
        // Counter, so each child starts with the 100 records and counts from 1.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            // The loop has no end. The child leaves by the kill or by _exit, which skips the test
            // framework's clean-up and TearDown; those belong to the parent.
            for (qint64 n = 1;; ++n) {
                PreferencesModule::SetPref(QStringLiteral("Counter"), QStringLiteral("Integer"), n);
                if (!PreferencesModule::WritePrefs(PreferencesModule::FailureNotice::None).ok)
                    ::_exit(1);
                const char c = 'w';
                // The byte is sent only after WritePrefs has returned, so each byte the parent
                // reads stands for a finished write.
                if (::write(fds[1], &c, 1) != 1)
                    ::_exit(2);
            }
        }
        ::close(fds[1]);
        // This gives 1 to 4 writes. At least one is needed, so that the file on disk comes from
        // this round's child.
        const int writes = 1 + int(random.bounded(4));
        int seen = 0;
        char c;
        // The parent has closed its own writing end, so if the child dies early the read returns 0
        // and the loop ends instead of waiting for ever.
        while (seen < writes && ::read(fds[0], &c, 1) == 1)
            ++seen;
        ::kill(pid, SIGKILL);
        int status = 0;
        // The child must be gone before the file is read, or it could still replace the file in
        // the middle of the checks. Waiting also keeps 100 ended processes from piling up.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ::close(fds[0]);
        ASSERT_EQ(seen, writes) << "the child stopped writing in round " << round;
        // A child that gave up by itself would have exited with 1 or 2. Only one ended by a signal
        // shows that the kill struck while it was still writing.
        ASSERT_TRUE(WIFSIGNALED(status));

        const JSONItemRef json = JSONItem::Parse(QString::fromUtf8(fileBytes()));
        ASSERT_TRUE(json->IsArray());
        // The 100 filler records and Counter make 101; a file cut short would fail to parse or
        // hold fewer.
        ASSERT_EQ(json->Count(), 101) << "after round " << round;
        // At least every write the child reported is on disk.
        qint64 counter = 0;
        for (int i = 0; i < json->Count(); ++i)
            if (json->ChildAt(i)->Value(QStringLiteral("name")).StringValue() == QStringLiteral("Counter"))
                counter = json->ChildAt(i)->Value(QStringLiteral("data")).Int64Value();
        // The child runs on until the kill arrives, so the number may be higher than the count
        // read: after 3 reported writes the file may hold 3, 4 or more, but never 2.
        EXPECT_GE(counter, seen);
    }
}

}  // namespace
