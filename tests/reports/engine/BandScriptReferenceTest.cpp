// The report guide (docs/reports.md) names every call a band script can make
// on its row, and no other.

#include "reports/engine/ScriptContext.h"
#include "script/ScriptMethodDeclaration.h"
#include "support/DocumentHeadings.h"

#include <gtest/gtest.h>

namespace {

TEST(BandScriptReferenceTest, TheGuideHeadsEveryBandScriptCall)
{
    const QString text = DocumentHeadings::DocumentText(QStringLiteral("reports.md"));
    ASSERT_FALSE(text.isEmpty()) << "docs/reports.md is missing";
    QStringList documented = DocumentHeadings::FunctionHeadings(text);
    documented.sort();

    ScriptContext context;
    QStringList calls;
    for (const auto &method : context.methods())
        calls.append(method->name);
    calls.sort();
    ASSERT_EQ(calls.size(), 8);
    EXPECT_EQ(documented, calls);
}

}  // namespace
