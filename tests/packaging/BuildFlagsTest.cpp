// Which build of the source tree gets Debian's hardening: the commands a
// fresh configure of each kind of build would run for the program.
#include "packaging/ToolRun.h"
#include "support/TestEnvironment.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The first command of the program's build that holds every one of the marks.
QString CommandWith(const QStringList &commands, const QStringList &marks)
{
    // Marks are plain substrings and may occur in any order. An empty result means that no command
    // has them all, so callers have to check for it.
    for (const QString &command : commands) {
        if (std::all_of(marks.begin(), marks.end(),
                [&command](const QString &mark) { return command.contains(mark); }))
            return command;
    }
    return QString();
}

// Configures each kind of build in its own folder, asks Ninja for the commands it would run, and
// searches the program's compile and link lines for the flags. Nothing is compiled.
TEST(BuildFlags, OnlyTheOptimisedUnsanitizedBuildsAreHardened)
{
    const struct {
        const char *buildType;
        QStringList options;
        bool hardened;
    } cases[] = {
        { "Release", {}, true },
        { "RelWithDebInfo", {}, true },
        { "MinSizeRel", {}, true },
        // No optimisation for _FORTIFY_SOURCE to work with.
        { "Debug", {}, false },
        // _FORTIFY_SOURCE's checked functions slip past ASan.
        { "Release", { QStringLiteral("-DTB_SANITIZE=ON") }, false },
    };
    // These belong on the compile line and those below on the link line, so each group is looked
    // for in its own command.
    const QStringList compileFlags { QStringLiteral("-D_FORTIFY_SOURCE=2"),
        QStringLiteral("-fstack-protector-strong"), QStringLiteral("-Wformat"),
        QStringLiteral("-Werror=format-security") };
    const QStringList linkFlags { QStringLiteral("-Wl,-z,relro"), QStringLiteral("-Wl,-z,now") };
    for (const auto &c : cases) {
        const QString label
            = QString::fromLatin1(c.buildType) + QLatin1Char(' ') + c.options.join(QLatin1Char(' '));
        // A new folder for each row keeps cached CMake settings, such as the sanitizer option,
        // from reaching the next one.
        const QString build = TestEnvironment::NewFolder(QStringLiteral("configured"));
        const ToolRun configure = RunTool(QStringLiteral(TB_CMAKE_COMMAND),
            QStringList { QStringLiteral("-S"), QStringLiteral(TB_SOURCE_DIR), QStringLiteral("-B"), build,
                QStringLiteral("-G"), QStringLiteral("Ninja"),
                QStringLiteral("-DCMAKE_BUILD_TYPE=") + QString::fromLatin1(c.buildType),
                QStringLiteral("-DTB_BUILD_TESTS=OFF") }
                + c.options);
        ASSERT_EQ(configure.exitCode, 0) << label.toStdString() << configure.output.toStdString();
        // The commands tool of Ninja prints what building the target would run, one command per
        // line, without running it.
        const ToolRun listed = RunTool(QStringLiteral("ninja"),
            { QStringLiteral("-C"), build, QStringLiteral("-t"), QStringLiteral("commands"),
                QStringLiteral("tbDuzuzaririr") });
        ASSERT_EQ(listed.exitCode, 0) << label.toStdString() << listed.output.toStdString();
        const QStringList commands = listed.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);

        const QString compile
            = CommandWith(commands, { QStringLiteral(" -c "), QStringLiteral("src/app/main.cpp") });
        // The blank after the name keeps a longer file name with the same start from matching.
        const QString link = CommandWith(commands, { QStringLiteral("-o tbDuzuzaririr ") });
        // An empty command contains no flags, so the unhardened rows would pass without having
        // tested anything.
        ASSERT_FALSE(compile.isEmpty()) << label.toStdString() << listed.output.toStdString();
        ASSERT_FALSE(link.isEmpty()) << label.toStdString() << listed.output.toStdString();
        // Comparing with hardened checks both ways: a flag must be there in hardened builds and
        // absent from the others.
        for (const QString &flag : compileFlags)
            EXPECT_EQ(compile.contains(flag), c.hardened)
                << label.toStdString() << ": " << flag.toStdString();
        for (const QString &flag : linkFlags)
            EXPECT_EQ(link.contains(flag), c.hardened) << label.toStdString() << ": " << flag.toStdString();
        // The warnings stay on in every build.
        EXPECT_TRUE(compile.contains(QStringLiteral("-Wall -Wextra"))) << label.toStdString();
    }
}

} // namespace
