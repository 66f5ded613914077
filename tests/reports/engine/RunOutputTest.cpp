#include "GroupedRunFixture.h"
#include "QStringPrinter.h"

#include "platform/RuntimeException.h"
#include "reports/engine/CSVRenderer.h"
#include "reports/model/RectItem.h"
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

// Body rows as they stand on their pages: each on exactly one background of
// its own colour (even and odd rows in turn) as high as its texts, a grown
// text included, the next row starting where it ends; and the activity,
// marked to blank its duplicates, shown by the first row of its group on each
// page only.
TEST_F(RunOutputTest, BodyRowsStandOnOneBackgroundAsHighAsTheirTexts)
{
    ASSERT_NO_FATAL_FAILURE(execute(QStringLiteral(
        "UPDATE entries SET entry = entry || ' with a note long enough to need more lines' WHERE id % 4 = 0")));
    QString definition = Definition();
    const QString body = QStringLiteral(R"("type": "Body", "index": 2, "top": 50, "height": 16,)");
    ASSERT_TRUE(definition.contains(body));
    definition.replace(body, body + QStringLiteral(R"( "alternate": true, "fillcolor": "&cF0F0F000",
                                                      "alternateColor": "&cFFE0E000",)"));
    const QString entry = QStringLiteral(R"("Alias": "entries.entry",)");
    ASSERT_TRUE(definition.contains(entry));
    definition.replace(entry, entry + QStringLiteral(R"( "canGrow": true,)"));
    const QString duration = QStringLiteral(R"({"type": "field", "uid": "D",)");
    ASSERT_TRUE(definition.contains(duration));
    definition.replace(duration, QStringLiteral(R"({"type": "field", "uid": "BA", "FieldName": "entries.activityId",
        "Alias": "entries.activityId", "SuppressDuplicates": true, "position": [240, 0, 30, 14]}, )") + duration);

    ReportQMR engine(designerWrapper(), Json(definition));
    ReportQMR::PageArrayRef pages;
    run(engine, &pages);
    ASSERT_TRUE(pages);
    ASSERT_GE(pages->size(), 3u);
    const double width = 400 - 20 - 20;
    int bodyRows = 0, grown = 0, even = 0, odd = 0;
    for (size_t p = 0; p < pages->size(); ++p) {
        SCOPED_TRACE(p);
        double nextTop = -1;
        QString shownActivity;
        for (const auto &item : (*pages)[p]->Items()) {
            const auto row = std::dynamic_pointer_cast<GroupItemPF>(item);
            if (!row || row->IsHeaderFooter())
                continue;
            if (row->GroupType != QLatin1String("Body")) {
                nextTop = -1;
                continue;
            }
            ++bodyRows;
            const QMR_Zadaru::ItemList children = row->Items();
            int backgrounds = 0;
            double bottom = 0;
            QString entryText, activity;
            for (const auto &child : children) {
                const auto rect = std::dynamic_pointer_cast<QMR_Zadaru::RectItem>(child);
                if (rect && rect->Width() == width) {
                    ++backgrounds;
                    continue;
                }
                const QMR_Zadaru::Rect box = child->Bounds();
                bottom = std::max(bottom, box.Top() + box.Height());
                if (const auto text = std::dynamic_pointer_cast<QMR_Zadaru::TextItem>(child)) {
                    if (text->Tag.StringValue() == QLatin1String("BA"))
                        activity = text->Text();
                    if (text->Tag.StringValue() == QLatin1String("E"))
                        entryText = text->Text();
                }
            }
            ASSERT_EQ(backgrounds, 1) << entryText.toStdString();
            const auto background = std::dynamic_pointer_cast<QMR_Zadaru::RectItem>(children.front());
            ASSERT_TRUE(background) << "the background stands first";
            EXPECT_EQ(background->Top(), 0);
            EXPECT_DOUBLE_EQ(background->Height(), bottom) << entryText.toStdString();
            const quint32 fill = background->Style()->FillColor().ToInteger();
            (row->EvenRow ? even : odd) += 1;
            EXPECT_EQ(fill, row->EvenRow ? 0xF0F0F0u : 0xFFE0E0u) << entryText.toStdString();
            if (entryText.contains(QStringLiteral("more lines")))
                grown += bottom > 16 + 1 ? 1 : 0;
            if (nextTop >= 0) {
                EXPECT_DOUBLE_EQ(row->Top(), nextTop) << entryText.toStdString();
            }
            nextTop = row->Top() + row->Bounds().Height();
            // Blanked below the group's first row on this page.
            const QString id = entryText.mid(1, 1);
            if (shownActivity == id) {
                EXPECT_EQ(activity, QString()) << entryText.toStdString();
            } else {
                EXPECT_EQ(activity, id) << entryText.toStdString();
                shownActivity = id;
            }
        }
    }
    EXPECT_EQ(bodyRows, 3 * kPerActivity);
    EXPECT_GT(grown, 3);
    EXPECT_GT(even, 0);
    EXPECT_GT(odd, 0);
}

}  // namespace
