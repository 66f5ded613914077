#include "GroupedRunFixture.h"
#include "QStringPrinter.h"

#include "platform/RuntimeException.h"
#include "reports/engine/CSVRenderer.h"
#include "reports/model/View.h"
#include "reports/model/renderers/OutputTestSupport.h"
#include "reports/model/renderers/QMR_ZadaruDynaPDF.h"

#include <QDir>
#include <QFileInfo>

namespace {

class RunOutputTest : public GroupedRunFixture {
protected:
    // The run's document, as the preview hands it to the exports.
    std::shared_ptr<QMR_Zadaru::Document> RunToDocument()
    {
        ReportQMR engine(designerWrapper(), Json(Definition()));
        ReportQMR::PageArrayRef pages;
        const QStringList seen = run(engine, &pages);
        EXPECT_EQ(events(seen), (QStringList{QStringLiteral("Start"), QStringLiteral("Finished")}));
        EXPECT_TRUE(pages);
        return pages ? DocumentOf(*pages) : nullptr;
    }
    static QMR_Zadaru::View Plain()
    {
        QMR_Zadaru::View view;
        view.Scale = 1;
        return view;
    }
};

TEST_F(RunOutputTest, ThePDFOfAGroupedRunReadsBackPageByPage)
{
    const auto document = RunToDocument();
    ASSERT_TRUE(document);
    const qint64 n = document->PageCount();
    ASSERT_GE(n, 3) << "the report is meant to need several pages";
    const QString pdf = QDir(TestEnvironment::NewFolder(QStringLiteral("out"))).filePath(QStringLiteral("run.pdf"));
    {
        QMR_ZadaruDynaPDF::Renderer renderer(pdf);
        document->Render(&renderer, Plain());
    }
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(n)))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("400 x 300 pts"))) << info.toStdString();

    QString whole;
    int activityLines = 0;
    for (qint64 k = 1; k <= n; ++k) {
        SCOPED_TRACE(k);
        const QString text = RunTool(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(k),
                                      QStringLiteral("-l"), QString::number(k), pdf, QStringLiteral("-")});
        EXPECT_EQ(text.count(QStringLiteral("Page %1 of %2").arg(k).arg(n)), 1) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("Printed: ") + RunDate()), 1) << text.toStdString();
        // Each page's rows start under a group header, repeated or new.
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const qsizetype firstEntry = lines.indexOf(QRegularExpression(QStringLiteral("^\\s*e\\d-\\d\\d\\s")));
        const qsizetype firstHeader = lines.indexOf(QRegularExpression(QStringLiteral("^\\s*Activity\\s+\\d")));
        ASSERT_GE(firstHeader, 0) << text.toStdString();
        EXPECT_TRUE(firstEntry < 0 || firstHeader < firstEntry) << text.toStdString();
        activityLines += int(text.count(QRegularExpression(QStringLiteral("Activity\\s+\\d"))));
        whole += text;
    }
    // Group totals and every entry, read back from the page text.
    for (const QStringList &row : ExpectedRows()) {
        const QString pattern = QRegularExpression::escape(row[0]) + QStringLiteral("\\s+")
                                + QRegularExpression::escape(row[1]) + QStringLiteral("\\b");
        EXPECT_TRUE(whole.contains(QRegularExpression(pattern))) << row.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_GT(activityLines, 3) << "groups continued on a new page repeat their header";
}

TEST_F(RunOutputTest, TheCSVOfAGroupedRunHoldsHeadersBodiesTotalsAndRepeats)
{
    const auto document = RunToDocument();
    ASSERT_TRUE(document);
    const QString csv = QDir(TestEnvironment::NewFolder(QStringLiteral("out"))).filePath(QStringLiteral("run.csv"));
    {
        CSVRenderer renderer(csv);
        document->Render(&renderer, Plain());
    }
    const QString text = QString::fromUtf8(ReadAll(csv));
    ASSERT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    QList<QStringList> rows;
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        rows << line.split(QLatin1Char(','));
    // No page header line: "Printed" and "Page k of n" leave no trace.
    EXPECT_FALSE(text.contains(QStringLiteral("Printed"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral(" of "))) << text.toStdString();

    int repeats = 0;
    EXPECT_EQ(WithoutRepeats(rows, &repeats), ExpectedRows()) << text.toStdString();
    // One repeated header for every page that opens inside a group: the page
    // before it does not end with a group's total.
    int pagesOpeningInAGroup = 0;
    for (qint64 p = 0; p + 1 < document->PageCount(); ++p) {
        QString lastType;
        for (const auto &item : document->Page(p)->Items())
            if (const auto row = std::dynamic_pointer_cast<GroupItemPF>(item); row && !row->IsHeaderFooter())
                lastType = row->GroupType;
        pagesOpeningInAGroup += lastType == QLatin1String("Trailing") ? 0 : 1;
    }
    EXPECT_GT(repeats, 0);
    EXPECT_EQ(repeats, pagesOpeningInAGroup);
}

TEST_F(RunOutputTest, AnExportIntoAFolderThatCannotBeWrittenRaisesAndLeavesNothing)
{
    const auto document = RunToDocument();
    ASSERT_TRUE(document);
    for (const bool pdf : {true, false}) {
        for (const QString &target : UnwritablePaths(pdf ? QStringLiteral("run.pdf") : QStringLiteral("run.csv"))) {
            SCOPED_TRACE(target.toStdString());
            const QDir folder = QFileInfo(target).absoluteDir();
            const QStringList before = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            if (pdf) {
                QMR_ZadaruDynaPDF::Renderer renderer(target);
                EXPECT_THROW(document->Render(&renderer, Plain()), IOException);
            } else {
                CSVRenderer renderer(target);
                EXPECT_THROW(document->Render(&renderer, Plain()), IOException);
            }
            EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        }
    }
}

}  // namespace
