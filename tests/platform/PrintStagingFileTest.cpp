/*
 * Checks, by listing the folder that TMPDIR names, that a print staged through PrintStagingFile
 * never shows up there. The first test draws two pages in this process, reads them back through
 * the staging file's name and has pdfinfo count them. The second runs a separate program that
 * prints without end, waits for its third page and kills it, so no destructor can tidy up. TMPDIR
 * has to be set before the staging file is opened or the child is started.
 */
#include "platform/PrintStagingFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QStringList EntriesOf(const QString &folder)
{
    // Hidden and System are asked for so that dot files, sockets and broken links count as
    // leftovers too.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Points the temporary folder of this process at a new folder for the
// lifetime of the object.
class TemporaryFolder {
public:
    TemporaryFolder()
        : m_path(TestEnvironment::NewFolder(QStringLiteral("tmp")))
        , m_old(qgetenv("TMPDIR"))
    {
        // The initializer list has already saved the old value, which the destructor puts back.
        qputenv("TMPDIR", QFile::encodeName(m_path));
    }
    ~TemporaryFolder() { qputenv("TMPDIR", m_old); }
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;
    const QString &Path() const { return m_path; }

private:
    QString m_path;
    QByteArray m_old;
};

} // namespace

// A print drawn into the file reads back whole through its name, and the
// temporary folder holds nothing of it, neither during the print nor after.
TEST(PrintStagingFileTest, APrintReadsBackWholeAndLeavesTheTemporaryFolderEmpty)
{
    const TemporaryFolder temporary;
    QByteArray bytes;
    {
        PrintStagingFile staging;
        ASSERT_TRUE(staging.Open()) << staging.ErrorString().toStdString();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(staging.FileName());
        QPainter painter;
        ASSERT_TRUE(painter.begin(&printer));
        painter.drawText(100, 100, QStringLiteral("first"));
        printer.newPage();
        painter.drawText(100, 100, QStringLiteral("second"));
        // The end of the PDF is only written here, so this must come before the file is read back.
        painter.end();
        EXPECT_EQ(EntriesOf(temporary.Path()), QStringList());
        // Read while the staging object is still alive, since the name is its own.
        QFile printed(staging.FileName());
        ASSERT_TRUE(printed.open(QIODevice::ReadOnly)) << printed.errorString().toStdString();
        bytes = printed.readAll();
    }
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    const QString copy
        = QDir(TestEnvironment::NewFolder(QStringLiteral("copy"))).filePath(QStringLiteral("p.pdf"));
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), { copy });
    ASSERT_TRUE(info.waitForFinished(60000));
    // One newPage() between two texts makes two pages.
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
    EXPECT_EQ(EntriesOf(temporary.Path()), QStringList());
}

// A process killed (kill -9) while it draws a print leaves nothing behind in
// the temporary folder.
TEST(PrintStagingFileTest, APrintKilledHalfWayLeavesNothingBehind)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("killed"));
    QProcess printing;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), folder);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    printing.setProcessEnvironment(environment);
    printing.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    printing.start(QStringLiteral(TB_PRINT_KILL_PROBE), {});
    ASSERT_TRUE(printing.waitForStarted());
    QByteArray said;
    // The state check ends the loop if the program dies early; the assertion below then shows what
    // it had said.
    while (!said.contains("page 3\n") && printing.state() == QProcess::Running) {
        printing.waitForReadyRead(20000);
        said += printing.readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("page 3\n")) << said.toStdString();
    ::kill(pid_t(printing.processId()), SIGKILL);
    ASSERT_TRUE(printing.waitForFinished(20000));
    // QProcess reports a child ended by a signal as CrashExit.
    EXPECT_EQ(printing.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(EntriesOf(folder), QStringList());
}
