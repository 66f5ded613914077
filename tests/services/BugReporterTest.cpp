#include "services/BugReporter.h"

#include "core/QStringPrinter.h"
#include "platform/CrashHandler.h"
#include "platform/EscapedException.h"
#include "platform/HTTPClient.h"
#include "platform/HTTPClientTestServer.h"
#include "platform/RuntimeException.h"
#include "platform/UnhandledException.h"
#include "services/BugReporterTestSupport.h"
#include "services/BugReporterWindow.h"
#include "support/ResidentMemory.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

namespace {

QString formField(const QString &body, const QString &name)
{
    for (const QString &pair : body.split(QLatin1Char('&'))) {
        if (pair.startsWith(name + QLatin1Char('='))) {
            QString value = pair.mid(name.size() + 1);
            value.replace(QLatin1Char('+'), QLatin1Char(' '));
            return QUrl::fromPercentEncoding(value.toLatin1());
        }
    }
    return QStringLiteral("<missing>");
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

}  // namespace

// ---------------------------------------------------------------- entry points

TEST_F(BugReporterTest, BugReportAndFeatureRequestModes)
{
    QString reason, reasonText, heading;
    QStringList report;
    respond = [&](BugReporterWindow &w) {
        reason = w.Reason()->text();
        reasonText = w.ReasonText;
        heading = w.StaticText4()->text();
        report = w.MakeReport();
        EXPECT_EQ(w.SendButton()->text(), QStringLiteral("Send"));
        EXPECT_TRUE(w.HaveInternet);
    };
    BugReporter reporter;
    reporter.showBugReport();
    EXPECT_EQ(reason, BugReporter::kReasonBugReport());
    EXPECT_EQ(reasonText, QString());
    EXPECT_EQ(report.first(), QStringLiteral("Reason: Please enter your bug report in this form:"));
    const qsizetype details = report.indexOf(QStringLiteral("Details:"));
    ASSERT_GT(details, 0);
    // The details open with the (empty) short reason and the date.
    EXPECT_EQ(report.at(details + 1), QString());
    EXPECT_TRUE(report.at(details + 3).startsWith(QLatin1String("Current date: ")));

    reporter.showFeatureRequest();
    EXPECT_EQ(reason, BugReporter::kReasonFeature());
    EXPECT_EQ(reasonText, QStringLiteral("Feature Request"));
    EXPECT_EQ(heading, QStringLiteral("Feature request:"));
    EXPECT_EQ(report.at(report.indexOf(QStringLiteral("Steps:")) + 1), QStringLiteral("n/a"));
    EXPECT_EQ(windowsShown, 2);
    EXPECT_TRUE(exits.isEmpty());
}

struct QuitCase {
    int answer;  // 0 Quit, 1 Continue
    QList<int> exits;
};

TEST_F(BugReporterTest, OurExceptionsAskToQuitOrContinue)
{
    for (const QuitCase &c : {QuitCase{1, {}}, QuitCase{0, {1}}}) {
        exits.clear();
        recorder.PushAnswer(c.answer);
        QString reason, reasonText;
        QStringList report;
        respond = [&](BugReporterWindow &w) {
            reason = w.Reason()->text();
            reasonText = w.ReasonText;
            report = w.MakeReport();
        };
        const int before = recorder.Count();
        EXPECT_TRUE(BugReporter().UnhandledException(NilObjectException(QStringLiteral("no object"), 3)));
        EXPECT_EQ(reason, BugReporter::kReasonException() + QStringLiteral(" NilObjectException"));
        EXPECT_EQ(reasonText, QStringLiteral("NilObjectException"));
        EXPECT_TRUE(report.contains(QStringLiteral("Exception Type: NilObjectException")));
        EXPECT_TRUE(report.contains(QStringLiteral("Message: no object")));
        EXPECT_TRUE(report.contains(QStringLiteral("Error Number: 3")));
        const qsizetype stack = report.indexOf(QStringLiteral("Vellum Backtrace:"));
        ASSERT_GT(stack, 0);
        EXPECT_FALSE(report.at(stack + 1).isEmpty());
        ASSERT_EQ(recorder.Count(), before + 1);
        const DialogRecord asked = recorder.Last();
        EXPECT_EQ(asked.kind, QStringLiteral("MessageDialog"));
        EXPECT_EQ(asked.message, BugReporter::kContinueQuestion());
        EXPECT_EQ(asked.explanation, BugReporter::kContinueExplanation());
        EXPECT_EQ(asked.buttons, (QStringList{QStringLiteral("Quit"), QStringLiteral("Continue")}));
        EXPECT_EQ(asked.icon, 1);
        EXPECT_EQ(exits, c.exits);
    }
}

TEST_F(BugReporterTest, ForeignExceptionsTakeTheNativeModeAndEnd)
{
    const UnhandledError described = UnhandledException::Describe(std::make_exception_ptr(std::bad_alloc()));
    ASSERT_TRUE(described.native);
    QString reason, reasonText;
    QStringList backtrace, report;
    respond = [&](BugReporterWindow &w) {
        reason = w.Reason()->text();
        reasonText = w.ReasonText;
        backtrace = w.BackTraceLines;
        report = w.MakeReport();
    };
    EXPECT_TRUE(BugReporter().UnhandledException(EscapedException(described)));
    EXPECT_EQ(reason, BugReporter::kReasonException() + QStringLiteral("C++ exception"));
    EXPECT_EQ(reasonText, QStringLiteral("C++ exception"));
    EXPECT_FALSE(backtrace.isEmpty());
    EXPECT_TRUE(report.contains(QStringLiteral("Exception Type: std::bad_alloc")));
    EXPECT_TRUE(report.contains(QStringLiteral("System Backtrace:")));
    // No quit-or-continue question: the process ends.
    EXPECT_EQ(recorder.Count(), 0);
    EXPECT_EQ(exits, QList<int>{1});
}

TEST_F(BugReporterTest, ShowExceptionReporterWithoutBacktraceTakesTheStackHere)
{
    QStringList report;
    respond = [&](BugReporterWindow &w) { report = w.MakeReport(); };
    BugReporter::ShowExceptionReporter(QStringLiteral("C++ exception"), QStringList());
    EXPECT_TRUE(report.contains(QStringLiteral("Message: Dummy Exception to get stack trace.")));
    EXPECT_FALSE(report.contains(QStringLiteral("System Backtrace:")));
    BugReporter::ShowExceptionReporter(QStringLiteral("Signal 11 on Linux"), {QStringLiteral("frame")});
    EXPECT_FALSE(report.contains(QStringLiteral("Message: Dummy Exception to get stack trace.")));
    EXPECT_EQ(report.at(report.indexOf(QStringLiteral("System Backtrace:")) + 1), QStringLiteral("frame"));
    EXPECT_TRUE(exits.isEmpty());
}

TEST_F(BugReporterTest, AFailureInsideTheReporterOpensNoSecondReporter)
{
    BugReporter reporter;
    respond = [&](BugReporterWindow &) {
        EXPECT_TRUE(BugReporter::ReportOpen());
        EXPECT_TRUE(reporter.UnhandledException(IOException(QStringLiteral("inner failure"))));
    };
    reporter.showBugReport();
    EXPECT_EQ(windowsShown, 1);
    EXPECT_FALSE(BugReporter::ReportOpen());
    EXPECT_TRUE(AppLog().last().endsWith(QLatin1String("Error inside the bug reporter: IOException: inner failure")));
    EXPECT_EQ(recorder.Count(), 0);
}

TEST_F(BugReporterTest, ExceptionsOfWorkersAreReportedLaterOnTheMainThreadOnceForTheLast)
{
    QStringList reasons;
    respond = [&](BugReporterWindow &w) { reasons << w.ReasonText; };
    recorder.PushAnswer(1);
    BugReporter reporter;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        reporter.UnhandledException(KeyNotFoundException(QStringLiteral("first")));
        reporter.UnhandledException(OutOfBoundsException(QStringLiteral("second")));
        returned = true;
    });
    worker.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(windowsShown, 0);
    ASSERT_TRUE(RunEventsUntil([&] { return recorder.Count() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(reasons, QStringList{QStringLiteral("OutOfBoundsException")});
    EXPECT_TRUE(recorder.Last().onMainThread);
}

// ---------------------------------------------------------------- crash files

TEST_F(BugReporterTest, TheNewestCrashFileIsOfferedOnceAndDeleted)
{
    const QString folder = BugReporter::CrashFolder();
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/tbDuzuzaririr-dir.crash")));
    writeFile(folder + QStringLiteral("/tbDuzuzaririr-20260101T000000Z-1.crash"), "Reason: first\n");
    writeFile(folder + QStringLiteral("/tbDuzuzaririr-20260102T000000Z-2.crash"), "Reason: second\n");
    writeFile(folder + QStringLiteral("/other-20260103T000000Z-3.crash"), "Reason: other\n");
    writeFile(folder + QStringLiteral("/.tbDuzuzaririr-20260104T000000Z-4.crash"), "Reason: hidden\n");
    writeFile(folder + QStringLiteral("/tbDuzuzaririr-notes.txt"), "not a crash\n");
    QStringList reasons, details;
    respond = [&](BugReporterWindow &w) {
        reasons << w.Reason()->text();
        const QStringList report = w.MakeReport();
        const qsizetype at = report.indexOf(QRegularExpression(QStringLiteral("Crashreport: .*")));
        details << (at > 0 ? report.at(at) + QLatin1Char('|') + report.at(at + 1) : QString());
    };
    BugReporter::CheckForCrashes();
    BugReporter::CheckForCrashes();
    BugReporter::CheckForCrashes();
    EXPECT_EQ(reasons, (QStringList{BugReporter::kReasonCrash(), BugReporter::kReasonCrash()}));
    EXPECT_EQ(details, (QStringList{QStringLiteral("Crashreport: tbDuzuzaririr-20260102T000000Z-2.crash|Reason: second"),
                                    QStringLiteral("Crashreport: tbDuzuzaririr-20260101T000000Z-1.crash|Reason: first")}));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral(".tbDuzuzaririr-20260104T000000Z-4.crash"),
                           QStringLiteral("other-20260103T000000Z-3.crash"), QStringLiteral("tbDuzuzaririr-dir.crash"),
                           QStringLiteral("tbDuzuzaririr-notes.txt")}));
}

TEST_F(BugReporterTest, ANameInOtherLetterCaseStillCounts)
{
    const QString folder = BugReporter::CrashFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + QStringLiteral("/TBDUZUZARIRIR-20260101T000000Z-1.CRASH"), "x\n");
    BugReporter::CheckForCrashes();
    EXPECT_EQ(windowsShown, 1);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/TBDUZUZARIRIR-20260101T000000Z-1.CRASH")));
}

TEST_F(BugReporterTest, InitKeepsAFewCrashFilesAndMakesNoFolder)
{
    const QString folder = BugReporter::CrashFolder();
    BugReporter().init();
    EXPECT_FALSE(QFileInfo::exists(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int day = 1; day <= 8; ++day)
        writeFile(folder + QStringLiteral("/tbDuzuzaririr-202601%1T000000Z-1.crash").arg(day, 2, 10, QLatin1Char('0')),
                  "x\n");
    BugReporter().init();
    const QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(left.size(), BugReporter::kCrashFilesKept);
    EXPECT_EQ(left.first(), QStringLiteral("tbDuzuzaririr-20260104T000000Z-1.crash"));
    EXPECT_EQ(left.last(), QStringLiteral("tbDuzuzaririr-20260108T000000Z-1.crash"));
    EXPECT_EQ(windowsShown, 0);
    // The suite keeps the sanitizer's own crash reports.
    EXPECT_FALSE(CrashHandler::Installed());
}

// The crash reserve is address space set aside, not memory held all day: its
// pages are only touched once a report needs them.
TEST_F(BugReporterTest, TheCrashReserveIsNotResidentWhileUnused)
{
    BugReporter().init();
    long least = -1;
    // Each init replaces the reserve; the smallest growth of a few rounds
    // leaves out whatever else the process touched meanwhile.
    for (int round = 0; round < 3; ++round) {
        const long before = ProcessStatusKiB("RssAnon");
        BugReporter().init();
        const long grown = ProcessStatusKiB("RssAnon") - before;
        least = least < 0 ? grown : std::min(least, grown);
    }
    ASSERT_GE(ProcessStatusKiB("RssAnon"), 0);
    EXPECT_LT(least, 256) << "KiB resident after making a 1,024 KiB reserve";
}

// ---------------------------------------------------------------- sending

class BugReporterSendTest : public BugReporterTest {
protected:
    void SetUp() override
    {
        BugReporterTest::SetUp();
        ASSERT_TRUE(server.Start()) << server.Error().toStdString();
        HTTPClient::SetDefaultCAFile(server.CAFile());
        SetEndpoint(server.BaseURL() + QStringLiteral("/bugreporter.php"));
    }
    void TearDown() override
    {
        HTTPClient::SetDefaultCAFile(QString());
        qunsetenv("TB_BUGREPORT_URL");
        BugReporterTest::TearDown();
    }
    static void SetEndpoint(const QString &url) { qputenv("TB_BUGREPORT_URL", url.toUtf8()); }

    // Sends from a new bug report; `after` sees the window once the post ended.
    void SendAndWait(const std::function<void(BugReporterWindow &)> &after = nullptr)
    {
        respond = [&](BugReporterWindow &w) {
            w.iDescription()->setPlainText(QStringLiteral("the report"));
            w.SendButton()->click();
            sendDisabledWhilePosting = w.Posting() && !w.SendButton()->isEnabled();
            ASSERT_TRUE(RunEventsUntil([&] { return !w.Posting(); }));
            if (w.isVisible()) {
                EXPECT_TRUE(w.SendButton()->isEnabled());
                if (after)
                    after(w);
            }
        };
        BugReporter().showBugReport();
    }

    HTTPClientTestServer server;
    bool sendDisabledWhilePosting = false;
};

TEST_F(BugReporterSendTest, AnOkReplyClosesTheWindowAfterTheUserSawTheText)
{
    for (const char *body : {"OK", "ok", "Ok, received"}) {
        server.Route(QStringLiteral("/bugreporter.php"), 500, QString::fromLatin1(body));
        const int before = int(server.Requests().size());
        bool stillOpen = false;
        SendAndWait([&](BugReporterWindow &) { stillOpen = true; });
        EXPECT_FALSE(stillOpen) << body;
        EXPECT_TRUE(sendDisabledWhilePosting);
        const QList<QJsonObject> requests = server.Requests();
        ASSERT_EQ(requests.size(), before + 1) << body;
        const QJsonObject request = requests.last();
        EXPECT_EQ(request.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        EXPECT_EQ(request.value(QStringLiteral("headers")).toObject().value(QStringLiteral("content-type")).toString(),
                  QStringLiteral("application/x-www-form-urlencoded"));
        const QString posted = request.value(QStringLiteral("body")).toString();
        const DialogRecord preview = recorder.Records().at(recorder.Count() - 1);
        EXPECT_EQ(preview.kind, QStringLiteral("ReportPreview"));
        // What was posted is exactly what the user was shown; no line end after the last line.
        EXPECT_EQ(formField(posted, QStringLiteral("text")), preview.message);
        EXPECT_TRUE(preview.message.startsWith(QLatin1String("Reason: Please enter your bug report in this form:\n")));
        EXPECT_TRUE(preview.message.contains(QLatin1String("\nDescription:\nthe report\n")));
        // The report's last line is empty: one line end before it, none after it.
        EXPECT_TRUE(preview.message.endsWith(QLatin1Char('\n')));
        EXPECT_FALSE(preview.message.endsWith(QLatin1String("\n\n")));
        EXPECT_EQ(formField(posted, QStringLiteral("reason")), QString());
    }
}

TEST_F(BugReporterSendTest, ADeclinedPreviewPostsNothing)
{
    recorder.PushAnswer(2);
    bool stillOpen = false;
    respond = [&](BugReporterWindow &w) {
        w.SendButton()->click();
        stillOpen = w.isVisible() && !w.Posting();
    };
    BugReporter().showBugReport();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(server.Requests().isEmpty());
}

TEST_F(BugReporterSendTest, RefusalsAreLoggedAndOfferSaving)
{
    for (const char *body : {"", "O", "NO", "Error: database down"}) {
        server.Route(QStringLiteral("/bugreporter.php"), 200, QString::fromLatin1(body));
        recorder.PushTextAnswer(QString());  // the save dialog is cancelled
        const int before = recorder.Count();
        QString status;
        SendAndWait([&](BugReporterWindow &w) { status = w.Status()->text(); });
        EXPECT_EQ(status, QStringLiteral("Page Received: 200")) << body;
        const QStringList log = AppLog();
        ASSERT_GE(log.size(), 2);
        EXPECT_TRUE(log.at(log.size() - 2).endsWith(QLatin1String("] Bad response from bug reporting system")));
        EXPECT_TRUE(log.last().endsWith(QStringLiteral("] ") + QString::fromLatin1(body))) << body;
        const QList<DialogRecord> records = recorder.Records().mid(before);
        ASSERT_EQ(records.size(), 3) << body;
        EXPECT_EQ(records.at(0).kind, QStringLiteral("ReportPreview"));
        EXPECT_EQ(records.at(1).message, QStringLiteral("Automated reporting system returned an error.\n\nPlease "
                                                        "click OK to save the report to a local file then send it to "
                                                        "us manually."));
        EXPECT_EQ(records.at(2).kind, QStringLiteral("SaveFileDialog"));
    }
}

TEST_F(BugReporterSendTest, AnUnresolvableHostTurnsSendIntoSave)
{
    SetEndpoint(QStringLiteral("https://bugs.invalid/bugreporter.php"));
    recorder.PushTextAnswer(QString());
    QString caption;
    bool haveInternet = true;
    SendAndWait([&](BugReporterWindow &w) {
        caption = w.SendButton()->text();
        haveInternet = w.HaveInternet;
    });
    EXPECT_EQ(caption, QStringLiteral("Save..."));
    EXPECT_FALSE(haveInternet);
    const QList<DialogRecord> records = recorder.Records();
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records.at(1).message, BugReporter::kInternetTrouble());
    EXPECT_EQ(records.at(2).kind, QStringLiteral("SaveFileDialog"));
}

TEST_F(BugReporterSendTest, OtherFailuresShowTheirCodeThenOfferSaving)
{
    const QString path = TestEnvironment::NewFolder() + QStringLiteral("/Report.txt");
    struct Case {
        QString endpoint;
        QString status;
    };
    const Case cases[] = {
        {QStringLiteral("https://127.0.0.1:1/bugreporter.php"), QStringLiteral("Error: 7")},
        {QStringLiteral("http://127.0.0.1:1/bugreporter.php"), QStringLiteral("Error: 1")},
    };
    for (const Case &c : cases) {
        SetEndpoint(c.endpoint);
        recorder.PushTextAnswer(QString());
        const int before = recorder.Count();
        QString status;
        SendAndWait([&](BugReporterWindow &w) { status = w.Status()->text(); });
        EXPECT_EQ(status, c.status) << c.endpoint.toStdString();
        const QList<DialogRecord> records = recorder.Records().mid(before);
        ASSERT_EQ(records.size(), 3);
        EXPECT_EQ(records.at(1).message,
                  QStringLiteral("An error was encountered connecting to the automated reporting system.\n\nPlease "
                                 "click OK to save the report to a local file then send it to us manually."));
        EXPECT_EQ(records.at(2).kind, QStringLiteral("SaveFileDialog"));
    }
    EXPECT_TRUE(server.Requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(BugReporterSendTest, CancelAbortsAHangingPost)
{
    server.Route(QStringLiteral("/bugreporter.php"), 200, QStringLiteral("OK"), {}, true);
    std::atomic<bool> hanging{false};
    std::thread watcher([&] {
        server.WaitForHang();
        hanging = true;
    });
    bool closed = false;
    respond = [&](BugReporterWindow &w) {
        w.SendButton()->click();
        ASSERT_TRUE(RunEventsUntil([&] { return hanging.load(); }));
        EXPECT_TRUE(w.Posting());
        w.CancelButton()->click();
        closed = !w.isVisible();
    };
    BugReporter().showBugReport();
    watcher.join();
    EXPECT_TRUE(closed);
    EXPECT_EQ(recorder.Count(), 1);  // the preview only: no message, no save dialog
    EXPECT_EQ(server.Requests().size(), 1);
}
