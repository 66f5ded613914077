#include "services/BugReportComposer.h"

#include "core/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

BugReportComposer::Fields someFields()
{
    BugReportComposer::Fields f;
    f.reason = QStringLiteral("Please enter your bug report in this form:");
    f.name = QStringLiteral("Ada");
    f.company = QStringLiteral("");
    f.email = QStringLiteral("ada@example.org");
    f.computer = QStringLiteral("box");
    f.product = QStringLiteral("Tarrowby Zizazoduvud 1.0.0");
    f.classification = QStringLiteral("Crash");
    f.description = QStringLiteral("one\r\ntwo");
    f.steps = QStringLiteral("n/a");
    f.comment = QString();
    f.details = QStringLiteral("reason\n\nCurrent date: x");
    return f;
}

}  // namespace

TEST(BugReportComposer, ReportLayoutLineByLine)
{
    const QStringList log{QStringLiteral("[2026-01-05 09:00:00] first"),
                          QStringLiteral("[2026-01-05 09:00:01] second\nstill second")};
    const QStringList expected{
        QStringLiteral("Reason: Please enter your bug report in this form:"),
        QStringLiteral("Name: Ada"),
        QStringLiteral("Company: "),
        QStringLiteral("Email: ada@example.org"),
        QStringLiteral("Computer: box"),
        QStringLiteral("Product: Tarrowby Zizazoduvud 1.0.0"),
        QStringLiteral("Classification: Crash"),
        QString(),
        QStringLiteral("Description:"),
        QStringLiteral("one"),
        QStringLiteral("two"),
        QString(),
        QStringLiteral("Steps:"),
        QStringLiteral("n/a"),
        QString(),
        QStringLiteral("Comment:"),
        QString(),
        QStringLiteral("Details:"),
        QStringLiteral("reason"),
        QString(),
        QStringLiteral("Current date: x"),
        QString(),
        QStringLiteral("Log: "),
        QStringLiteral("[2026-01-05 09:00:00] first"),
        QStringLiteral("[2026-01-05 09:00:01] second\nstill second"),
        QString(),
    };
    EXPECT_EQ(BugReportComposer::MakeReport(someFields(), log), expected);
}

TEST(BugReportComposer, EmptyFieldsKeepTheirLabelsAndAnEmptyLogClosesTheReport)
{
    const QStringList report = BugReportComposer::MakeReport(BugReportComposer::Fields(), QStringList());
    ASSERT_GE(report.size(), 3);
    EXPECT_EQ(report.mid(0, 7), (QStringList{QStringLiteral("Reason: "), QStringLiteral("Name: "),
                                             QStringLiteral("Company: "), QStringLiteral("Email: "),
                                             QStringLiteral("Computer: "), QStringLiteral("Product: "),
                                             QStringLiteral("Classification: ")}));
    EXPECT_EQ(report.at(report.size() - 2), QStringLiteral("Log: "));
    EXPECT_EQ(report.last(), QString());
}

struct SplitCase {
    const char *text;
    QStringList lines;
};

TEST(BugReportComposer, LineEndsTable)
{
    const SplitCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n", {"a", ""}},
        {"\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}},
    };
    for (const SplitCase &c : cases)
        EXPECT_EQ(BugReportComposer::SplitLines(QString::fromLatin1(c.text)), c.lines) << c.text;
}

struct RedactCase {
    const char *line;
    const char *expected;
};

TEST(BugReportComposer, SecretsLeaveTheLogLinesAndTheRestStays)
{
    const RedactCase cases[] = {
        {"[t] GET https://api.example.org/v1/items?token=abc123&x=1 took 3 ms",
         "[t] GET https://api.example.org/v1/items took 3 ms"},
        {"[t] fetch https://user:pass@example.org:8443/path#frag failed",
         "[t] fetch https://example.org:8443/path failed"},
        {"[t] proxy user:pass@proxy.local:3128 in use", "[t] proxy <redacted>@proxy.local:3128 in use"},
        {"[t] login password=hunter2 user=ada", "[t] login password=<redacted> user=ada"},
        {"[t] settings: api_key=XYZ; timeout=5", "[t] settings: api_key=<redacted>; timeout=5"},
        {"[t] header Authorization: Bearer eyJhbGci rest", "[t] header Authorization: Bearer <redacted> rest"},
        {"[t] json {\"password\":\"s3cret\",\"name\":\"ada\"}",
         "[t] json {\"password\":\"<redacted>\",\"name\":\"ada\"}"},
        {"[t] Password: letmein", "[t] Password: <redacted>"},
        {"[t] client_secret=abc&grant=x", "[t] client_secret=<redacted>&grant=x"},
        {"[t] nothing secret here: 5 entries", "[t] nothing secret here: 5 entries"},
        {"[t] mail to ada@example.org sent", "[t] mail to ada@example.org sent"},
        {"[t] Version: 1.0.0        (build 1)", "[t] Version: 1.0.0        (build 1)"},
        {"[t] SQL: SELECT * FROM entries WHERE id=4", "[t] SQL: SELECT * FROM entries WHERE id=4"},
    };
    for (const RedactCase &c : cases)
        EXPECT_EQ(BugReportComposer::RedactLogLine(QString::fromUtf8(c.line)), QString::fromUtf8(c.expected))
            << c.line;
}

TEST(BugReportComposer, ALargeLogIsCopiedWholeAndRedacted)
{
    QStringList log;
    log.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        log << (i % 1000 == 7 ? QStringLiteral("[t] line %1 https://h.example/p?token=t%1").arg(i)
                              : QStringLiteral("[t] line %1 of the log").arg(i));
    }
    const QStringList report = BugReportComposer::MakeReport(BugReportComposer::Fields(), log);
    const qsizetype start = report.indexOf(QStringLiteral("Log: "));
    ASSERT_GT(start, 0);
    ASSERT_EQ(report.size() - start - 2, 100000);
    EXPECT_EQ(report.at(start + 1), QStringLiteral("[t] line 0 of the log"));
    EXPECT_EQ(report.at(start + 8), QStringLiteral("[t] line 7 https://h.example/p"));
    EXPECT_EQ(report.at(start + 100000), QStringLiteral("[t] line 99999 of the log"));
    for (qsizetype i = start + 1; i < report.size(); ++i)
        ASSERT_FALSE(report.at(i).contains(QLatin1String("token="))) << i;
}
