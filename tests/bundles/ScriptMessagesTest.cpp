/*
 * Checks the sentences given for script error codes and how named details are put into them.
 * ErrorCodeToString chooses a text by code and fills it from a map, while Substitute is also
 * tested alone with small texts. A code without a sentence gives the word Error and its number.
 * The last test asks for a text from several threads at once.
 */
#include "bundles/XojoScriptMessages.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Details = QMap<QString, QString>;

TEST(ScriptMessages, CodesGiveTheirSentencesWithDetailsFilledIn)
{
    // Details the sentence does not use are ignored, and missing ones leave a gap, as in "Expected
    // , but got .". Inserted values are not scanned again, so a Name of "%Name" or a trailing
    // percent sign comes out unchanged.
    const struct {
        qint64 code;
        Details details;
        const char *text;
    } cases[] = {
        {1, {}, "Syntax error."},
        {1, {{"Name", "x"}}, "Syntax error."},
        {2, {{"FirstType", "Integer"}, {"SecondType", "String"}},
         "Type mismatch error.  Expected Integer, but got String."},
        {2, {}, "Type mismatch error.  Expected , but got ."},
        {22, {{"Path", "LIMIT"}}, "Redefined identifier. This name is already defined by LIMIT."},
        {92, {{"1", "Get"}, {"2", "Set"}}, "This Get accessor must end with \"End Get\", not \"End Set\"."},
        {104, {{"BlockType", "For"}, {"Reason", "exit"}}, "There is no For block to exit here."},
        {150, {{"Message", "custom 100%"}}, "custom 100%"},
        {150, {}, ""},
        {194, {{"ArgCount", "3"}, {"ParamCount", "2"}}, "Too many arguments: got 3, expected only 2."},
        {4, {{"TypeName", "M"}, {"Name", "%Name"}, {"ExistingName", "x"}},
         "Can't import \"M\" because its member \"%Name\" would conflict with the \"x\" that is already defined in "
         "this block."},
        {137, {}, "Illegal explicit interface method implementation.  The class does not claim to implement this "
                  "interface."},
        {165, {}, "Declares directly into the runtime via Lib \" are no longer allowed."},
        {26, {}, "Error 26"},
        {119, {}, "Error 119"},
        {193, {}, "Error 193"},
        {0, {}, "Error 0"},
        {-1, {}, "Error -1"},
        {210, {{"Message", "x"}}, "Error 210"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(XojoScriptMessages::ErrorCodeToString(c.code, c.details).toStdString(), c.text) << c.code;
    }
}

TEST(ScriptMessages, SharedAndForbiddenConstructTexts)
{
    EXPECT_EQ(XojoScriptMessages::ErrorCodeToString(45, {}), XojoScriptMessages::ErrorCodeToString(46, {}));
    EXPECT_EQ(XojoScriptMessages::ErrorCodeToString(105, {}), XojoScriptMessages::ErrorCodeToString(106, {}));
    for (qint64 code : {132, 133, 134, 155, 156, 163})
        EXPECT_TRUE(XojoScriptMessages::ErrorCodeToString(code, {}).contains(QStringLiteral("script"))) << code;

    // Every code from 1 to 209 but the eight gaps has a sentence of its own.
    int texts = 0;
    // 209 codes less 8 gaps give 201. The fallback is recognised by its beginning, so a real
    // sentence that started with "Error " would be counted as a gap.
    for (qint64 code = 1; code <= 209; ++code) {
        if (!XojoScriptMessages::ErrorCodeToString(code, {}).startsWith(QStringLiteral("Error ")))
            ++texts;
    }
    EXPECT_EQ(texts, 201);
}

TEST(ScriptMessages, PlaceholdersFollowTheirRules)
{
    const Details details{{"Name", "n"}, {"A1", "x"}, {"A", "y"}};
    // A doubled percent sign gives one and starts no placeholder. The name runs as far as letters
    // and digits go: %A1 is not %A followed by 1, and the underscore ends it. An unknown name
    // vanishes, while a percent sign without a name stays.
    const struct {
        const char *text;
        const char *result;
    } cases[] = {
        {"100%% sure", "100% sure"},
        {"%%Name stays", "%Name stays"},
        {"a % b", "a % b"},
        {"end %", "end %"},
        {"50%.", "50%."},
        {"%Name.%Name", "n.n"},
        {"%A1_%A", "x_y"},
        {"%Missing!", "!"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(XojoScriptMessages::Substitute(QString::fromUtf8(c.text), details).toStdString(), c.result) << c.text;
}

TEST(ScriptMessages, FirstUseFromTwoThreadsAtOnce)
{
    // The vector has its full size before the threads start, and each thread writes its own
    // element, so no lock is needed. The results are read after every thread has been joined.
    std::vector<QString> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = XojoScriptMessages::ErrorCodeToString(68, {}); });
    for (auto &t : threads)
        t.join();
    for (const QString &text : seen)
        EXPECT_EQ(text, QStringLiteral("End quote missing."));
}

}  // namespace
