// The bundle author's reference (docs/bundles.md) against the interpreter as
// built: every built-in function and every bundle API call a script can make
// has its heading there, and the reference names nothing a script cannot call.

#include "bundles/BundleTestSupport.h"
#include "script/ScriptBuiltins.h"
#include "script/ScriptMethodDeclaration.h"
#include "support/DocumentHeadings.h"

#include <QSet>

namespace {

using BundleReferenceTest = BundleTest;

QStringList Missing(const QStringList &wanted, const QStringList &have)
{
    QSet<QString> known;
    for (const QString &name : have)
        known.insert(name.toLower());
    QStringList missing;
    for (const QString &name : wanted) {
        if (!known.contains(name.toLower()) && !missing.contains(name))
            missing.append(name);
    }
    return missing;
}

TEST_F(BundleReferenceTest, EveryCallableFunctionHasItsHeadingAndNoOther)
{
    const QString text = DocumentHeadings::DocumentText(QStringLiteral("bundles.md"));
    ASSERT_FALSE(text.isEmpty()) << "docs/bundles.md is missing";
    const QStringList documented = DocumentHeadings::FunctionHeadings(text);

    QStringList builtins;
    for (const std::string &name : ScriptBuiltins::Names())
        builtins.append(QString::fromStdString(name));
    ASSERT_GE(builtins.size(), 40);

    WriteFile(Folder + QStringLiteral("/Any.tbbundle/info.plist"), Manifest(QStringLiteral("Any"), {}, {}));
    tbBundle bundle(Folder + QStringLiteral("/Any.tbbundle/info.plist"));
    QStringList api;
    for (const auto &method : bundle.methods())
        api.append(method->name);
    ASSERT_GE(api.size(), 70);

    EXPECT_EQ(Missing(builtins, documented), QStringList()) << "built-ins without a heading in docs/bundles.md";
    EXPECT_EQ(Missing(api, documented), QStringList()) << "bundle API calls without a heading in docs/bundles.md";
    EXPECT_EQ(Missing(documented, builtins + api), QStringList()) << "headings in docs/bundles.md no script can call";
    // One heading per name: a second would say something the first does not.
    QStringList seen;
    QStringList repeated;
    for (const QString &name : documented) {
        if (seen.contains(name, Qt::CaseInsensitive))
            repeated.append(name);
        seen.append(name);
    }
    EXPECT_EQ(repeated, QStringList());
}

}  // namespace
