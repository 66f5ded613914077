/*
 * Runs one short script and checks its joined output, 5 + 2 and then the loop's 1 to 3; recorded
 * errors are only printed.
 */
#include "script/ScriptTestEngine.h"
#include <gtest/gtest.h>
TEST(ScriptSmoke, Basics)
{
    ScriptTestEngine e;
    QString out = e.RunScript(QStringLiteral("Dim x As Integer = 5\nPrint Str(x + 2)\nFor i As Integer = 1 To 3\n  Print Str(i)\nNext\n"));
    for (auto &c : e.compileErrors) printf("CE %d:%d code %lld\n", c.line, c.column, c.code);
    for (auto &r : e.runtimeErrors) printf("RE %s %s\n", qPrintable(r.ClassName()), qPrintable(r.Message()));
    EXPECT_EQ(out, QStringLiteral("7\n1\n2\n3"));
}
