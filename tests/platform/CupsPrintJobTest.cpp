/*
 * Sends PDFs through CupsPrintJob to a CUPS test server and compares what arrives with what was
 * set on the QPrinter. The fixture starts the server with a queue named tbtest; a job is then
 * built from a configured printer, submitted, and checked against the documents, options and
 * titles the server recorded. Without cupsd and lpadmin the tests are skipped.
 */
#include "CupsTestServer.h"

#include "platform/CupsPrintJob.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>

#include <gtest/gtest.h>

namespace {

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A PDF of `pages` pages to send.
QString MakePDF(int pages)
{
    const QString path
        = QDir(TestEnvironment::NewFolder(QStringLiteral("job"))).filePath(QStringLiteral("job.pdf"));
    QPdfWriter writer(path);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        // A QPdfWriter starts on its first page, so three pages take only two calls of newPage.
        if (page > 1)
            writer.newPage();
        painter.drawText(100, 100, QStringLiteral("page %1").arg(page));
    }
    // Ending the painter completes the PDF; before that the file cannot be read as a whole
    // document.
    painter.end();
    return path;
}

class CupsPrintJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CupsTestServer::Available())
            GTEST_SKIP() << "cupsd and lpadmin are not installed (scripts/setup.sh installs them)";
        ASSERT_TRUE(server.Start(QStringLiteral("tbtest"))) << server.Error().toStdString();
        // The tests look the queue up by name through Qt, so Qt has to see it before they run.
        ASSERT_TRUE(QPrinterInfo::availablePrinterNames().contains(QStringLiteral("tbtest")));
    }

    // GoogleTest builds a new fixture for each test, so the counts of jobs and documents start
    // afresh with each server.
    CupsTestServer server;
};

// What the print dialog leaves on the printer reaches the queue with the
// document, as one job: the sheet, two-sided printing, the copies and the
// dialog's own job options.
TEST_F(CupsPrintJobTest, TheDocumentGoesToTheQueueWithTheDialogsChoices)
{
    struct Case {
        const char *name;
        QPageSize::PageSizeId size;
        QPageLayout::Orientation orientation;
        QPrinter::DuplexMode duplex;
        int copies;
        QStringList dialogOptions;
        QStringList expected;
    };
    // DuplexAuto leaves the edge to the orientation: the landscape case expects the short edge,
    // while the last case asks for the long edge outright.
    const QList<Case> cases = {
        { "plain", QPageSize::A4, QPageLayout::Portrait, QPrinter::DuplexNone, 1, {},
            { "media=A4", "sides=one-sided", "copies=1" } },
        { "both sides, landscape, copies", QPageSize::Letter, QPageLayout::Landscape, QPrinter::DuplexAuto, 2,
            { "number-up", "2" },
            { "media=Letter", "sides=two-sided-short-edge", "copies=2", "Collate", "number-up=2" } },
        { "long edge", QPageSize::A5, QPageLayout::Portrait, QPrinter::DuplexLongSide, 1, {},
            { "media=A5", "sides=two-sided-long-edge" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QPrinter printer(QPrinterInfo::printerInfo(QStringLiteral("tbtest")), QPrinter::HighResolution);
        // QPrinter falls back to PDF output when it has no valid printer, and nothing would then
        // reach the queue.
        ASSERT_EQ(printer.outputFormat(), QPrinter::NativeFormat);
        printer.setPageSize(QPageSize(c.size));
        printer.setPageOrientation(c.orientation);
        printer.setDuplex(c.duplex);
        printer.setCopyCount(c.copies);
        printer.setCollateCopies(true);
        // The property is a flat list of names and values in turn: "number-up", "2" arrives as
        // number-up=2.
        if (!c.dialogOptions.isEmpty())
            printer.printEngine()->setProperty(CupsPrintJob::CupsOptionsKey, c.dialogOptions);
        const CupsPrintJob job(printer);
        EXPECT_EQ(job.Queue(), QStringLiteral("tbtest"));

        // Documents pile up over the cases, so the wait is for one more than before, and last() is
        // then the one just sent.
        const int before = int(server.Documents().size());
        const QString pdf = MakePDF(3);
        QString failure;
        EXPECT_GT(job.Submit(pdf, QStringLiteral("Weekly hours"), &failure), 0) << failure.toStdString();
        ASSERT_TRUE(server.WaitForDocuments(before + 1));
        EXPECT_EQ(ReadBytes(server.Documents().last()), ReadBytes(pdf));
        // Split into whole options, so that copies=1 is not found inside copies=10.
        const QStringList options = server.Options().last().split(QLatin1Char(' '));
        for (const QString &option : c.expected)
            EXPECT_TRUE(options.contains(option))
                << option.toStdString() << " in " << server.Options().last().toStdString();
    }
    // Three cases make three titles: the case with two copies is still a single job.
    EXPECT_EQ(server.JobTitles(), QStringList(3, QStringLiteral("Weekly hours")));
}

// A queue that has gone, or a printer that writes a file, sends nothing and
// says why.
TEST_F(CupsPrintJobTest, NoQueueSendsNothingAndSaysWhy)
{
    QPrinter gone(QPrinterInfo::printerInfo(QStringLiteral("tbtest")));
    // Built while the queue still exists. The queue is deleted below, so it is Submit that must
    // notice the loss and give the reason.
    const CupsPrintJob toGone(gone);
    QPrinter file;
    file.setOutputFormat(QPrinter::PdfFormat);
    file.setOutputFileName(QDir(TestEnvironment::NewFolder()).filePath(QStringLiteral("out.pdf")));
    const CupsPrintJob toFile(file);
    EXPECT_EQ(toFile.Queue(), QString());

    QProcess lpadmin;
    lpadmin.start(QStringLiteral("/usr/sbin/lpadmin"), { QStringLiteral("-x"), QStringLiteral("tbtest") });
    ASSERT_TRUE(lpadmin.waitForFinished(30000));
    ASSERT_EQ(lpadmin.exitCode(), 0);

    const QString pdf = MakePDF(1);
    for (const CupsPrintJob *job : { &toGone, &toFile }) {
        QString failure;
        // Submit returns 0 for a job that was not sent, and a number above 0 for one that was.
        EXPECT_EQ(job->Submit(pdf, QStringLiteral("Weekly hours"), &failure), 0);
        EXPECT_FALSE(failure.isEmpty());
    }
    EXPECT_EQ(server.JobCount(), 0);
    EXPECT_TRUE(server.Documents().isEmpty());
}

} // namespace
