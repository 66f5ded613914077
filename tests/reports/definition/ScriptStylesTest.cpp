// The band-script scan for SC_SetStyle calls.

#include "reports/definition/DictStyles.h"
#include "reports/definition/StyleExtraction.h"
#include "reports/definition/StyleTableFixture.h"

#include <gtest/gtest.h>

using namespace DEZ_PrintKit;

namespace {

// Starts each test with three text styles, Title, Body and Total, in the shared table. A script
// name counts as known when it is one of these in any casing.
class ScriptStylesTest : public StyleTableFixture {
protected:
    void SetUp() override
    {
        // The base set-up empties the shared table, so it has to run before the three styles are
        // stored, or they would be lost.
        StyleTableFixture::SetUp();
        for (const char *name : {"Title", "Body", "Total"})
            DictStyles::Store(QString::fromLatin1(name), style(QString::fromLatin1(name)));
    }
    // Scans and returns "collected keys | missing names".
    QString scan(const QString &script, const DictionaryRef &styles = std::make_shared<Dictionary>())
    {
        QStringList missing;
        // The brackets keep an empty missing name visible: a call with "" gives "[]", where a bare
        // empty string would look like no report.
        ExtractScriptStyles(script, styles, [&](const QString &name) { missing << QLatin1Char('[') + name + QLatin1Char(']'); });
        QStringList keys;
        for (const Variant &k : styles->Keys())
            keys << k.StringValue();
        return keys.join(QLatin1Char(',')) + QStringLiteral(" | ") + missing.join(QLatin1Char(','));
    }
};

TEST_F(ScriptStylesTest, FindsCallsAsThePatternDoesOnEveryKindOfLineEnd)
{
    struct Case {
        const char *script;
        const char *result;
    };
    // A match runs from the call's name to the nearest quoted text that has a comma before it and
    // a closing parenthesis after it, within one line. So (uid, name) // then x,"Body") yields
    // Body although the call itself closed earlier, and "Ti" + "tle" yields the single name Ti" +
    // "tle. Two calls on a line still count as two, and one behind a comment mark counts as well.
    const Case cases[] = {
        {R"(SC_SetStyle("a1","Title"))", "Title | "},
        {R"(sc_setstyle("a1","Body") : Sc_SetStyle("b2","Total"))", "Body,Total | "},
        {"SC_SetStyle(\"a1\",\n\"Title\")", " | "},
        // Blanks and tabs around the arguments do not hide a call.
        {R"(SC_SetStyle("a1", "Title"))", "Title | "},
        {"SC_SetStyle (\t\"a1\" ,  \"Body\" )", "Body | "},
        {R"(SC_SetStyle("a1", "Nope") : SC_SetStyle("b2","Total"))", "Total | [Nope]"},
        {R"(SC_SetStyle(uid, name))", " | "},
        {R"(SC_SetStyle(uid, name) // then x,"Body") here)", "Body | "},
        {R"(// SC_SetStyle("a1","Total"))", "Total | "},
        {R"(SC_SetStyle("a1","Ti" + "tle"))", R"( | [Ti" + "tle])"},
        {R"(SC_SetStyle("a1",""))", " | []"},
        {R"(SC_SetStyle("a1","Heading2"))", " | [Heading2]"},
        // Line ends: LF, CR and CR LF each end a line, none is crossed.
        {"SC_SetStyle(\"a\",\"Title\")\nSC_SetStyle(\"b\",\"Body\")", "Title,Body | "},
        {"SC_SetStyle(\"a\",\"Title\")\rSC_SetStyle(\"b\",\"Body\")", "Title,Body | "},
        {"SC_SetStyle(\"a\",\"Title\")\r\nSC_SetStyle(\"b\",\"Body\")", "Title,Body | "},
        {"SC_SetStyle(\"a\",\r\"Title\")", " | "},
        {"SC_SetStyle(\"a\",\r\n\"Title\")", " | "},
        {"SC_SetStyle(\"a\",\"Ti\rtle\")", " | "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        // The default argument is evaluated anew on each call, so every case collects into its own
        // empty dictionary.
        EXPECT_EQ(scan(QString::fromUtf8(c.script)), QString::fromUtf8(c.result));
    }
}

TEST_F(ScriptStylesTest, EachMissingCallIsReportedKnownStylesJoinOnceUnderTheirOwnName)
{
    // Three calls name unknown styles and three name Title in different casings. Unknown names are
    // reported per call as the script spells them, without merging "Gone" and "gone", while the
    // known ones fold into one key.
    const QString script = QStringLiteral(R"(SC_SetStyle("a","Gone")
SC_SetStyle("b","gone")
SC_SetStyle("c","Gone")
SC_SetStyle("d","TITLE")
SC_SetStyle("e","title")
SC_SetStyle("f","Title"))");
    auto styles = std::make_shared<Dictionary>();
    EXPECT_EQ(scan(script, styles), QStringLiteral("Title | [Gone],[gone],[Gone]"));
    // The collection holds the table's own record, keyed by its Name.
    EXPECT_EQ(styles->Key(0).StringValue(), QStringLiteral("Title"));
    // Both sides are shared pointers, so this checks that they are the same record, not merely
    // equal looks.
    EXPECT_EQ(styles->Value(QStringLiteral("Title")).ObjectAs<PrintStyle>(), DictStyles::Shared(QStringLiteral("Title")));
    EXPECT_EQ(MissingScriptStyleMessage(QStringLiteral("Heading2")),
              QStringLiteral("You have a script referencing a style named Heading2 which does not exist."));
    EXPECT_EQ(MissingScriptStyleMessage(QString()),
              QStringLiteral("You have a script referencing a style named  which does not exist."));
}

TEST_F(ScriptStylesTest, AnEntryAlreadyCollectedStays)
{
    auto styles = std::make_shared<Dictionary>();
    const PrintStyleRef earlier = style(QStringLiteral("Body"), QStringLiteral("Times"));
    // The entry sits under "body" with a record that is not the table's. Scanning "Body" finds it
    // regardless of case and leaves both the key's spelling and the record alone.
    styles->SetValue(QStringLiteral("body"), earlier);
    EXPECT_EQ(scan(QStringLiteral(R"(SC_SetStyle("x","Body"))"), styles), QStringLiteral("body | "));
    EXPECT_EQ(styles->Value(QStringLiteral("Body")).ObjectAs<PrintStyle>(), earlier);
    // Without a sink a missing name is passed over quietly.
    ExtractScriptStyles(QStringLiteral(R"(SC_SetStyle("x","Nope"))"), styles);
    EXPECT_EQ(styles->Count(), 1);
}

}  // namespace
