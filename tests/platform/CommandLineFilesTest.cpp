/*
 * Runs a table of argument lists through CommandLineFiles::From and compares the files that come
 * out, in order, with the expected absolute paths. Relative names are resolved against the current
 * directory of the test process.
 */
#include "platform/CommandLineFiles.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// A file URL is decoded, %20 becoming a blank, while one that names a remote host yields no file:
// that case has two arguments but one result. Only the first -- ends the options; a second one is
// itself a file.
TEST(CommandLineFilesTest, FilesAreTheArgumentsThatAreNoOptionsMadeAbsolute)
{
    const QString here = QDir::currentPath();
    const struct {
        const char *name;
        QStringList arguments;  // after the program's name
        QStringList files;
    } cases[] = {
        {"none", {}, {}},
        {"absolute", {"/r/Hours.zadaru_report"}, {"/r/Hours.zadaru_report"}},
        {"relative", {"Hours.zadaru_report", "sub/../Week.zadaru_report"},
         {here + "/Hours.zadaru_report", here + "/Week.zadaru_report"}},
        {"options are left out", {"-style", "--verbose", "/r/a.zadaru_report"}, {"/r/a.zadaru_report"}},
        {"after -- everything is a file", {"--", "-odd.zadaru_report", "--"}, {here + "/-odd.zadaru_report", here + "/--"}},
        {"file URLs", {"file:///r/with%20blank.zadaru_report", "file://remote.example.org/x"},
         {"/r/with blank.zadaru_report"}},
        {"empty arguments are none", {"", "/r/a"}, {"/r/a"}},
        {"blanks and line breaks stay", {"/r/a b\nc.zadaru_report"}, {"/r/a b\nc.zadaru_report"}},
    };
    for (const auto &c : cases) {
        QStringList arguments = c.arguments;
        // From takes the whole argument list and must leave out this first entry.
        arguments.prepend(QStringLiteral("/usr/bin/tbDuzuzaririr"));
        QStringList expected;
        for (const QString &file : c.files)
            expected << (file.startsWith(QLatin1Char('/')) ? file : here + QLatin1Char('/') + file);
        EXPECT_EQ(CommandLineFiles::From(arguments), expected) << c.name;
    }
}

}  // namespace
