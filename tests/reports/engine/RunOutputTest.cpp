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
#include <QImage>

#include <algorithm>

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
    // The run of `definition`, its PDF written to `pdf` in a new folder.
    std::shared_ptr<QMR_Zadaru::Document> RunToPDF(
        const QString &definition, const QString &folder, QString *pdf)
    {
        ReportQMR engine(designerWrapper(), Json(definition));
        ReportQMR::PageArrayRef pages;
        run(engine, &pages);
        if (!pages)
            return nullptr;
        const auto document = DocumentOf(*pages);
        *pdf = QDir(TestEnvironment::NewFolder(folder)).filePath(QStringLiteral("run.pdf"));
        QMR_ZadaruDynaPDF::Renderer renderer(*pdf);
        document->Render(&renderer, Plain());
        return document;
    }
    // Page `k` of `pdf` as pdftoppm draws it at 72 dpi.
    static QImage SheetOf(const QString &pdf, qint64 k)
    {
        const QString prefix = QFileInfo(pdf).dir().filePath(QStringLiteral("page%1").arg(k));
        RunTool(QStringLiteral("pdftoppm"),
            { QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QString::number(k),
                QStringLiteral("-l"), QString::number(k), QStringLiteral("-png"),
                QStringLiteral("-singlefile"), pdf, prefix });
        return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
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

// An entry whose note of several thousand characters grows its row past a
// whole page: the row gets a page of its own and is cut where the page's
// room for rows ends, at a whole line. Read back from the PDF as pdftoppm
// draws it and as pdftotext places its words: below that limit stand only
// the page footer's words, and the bottom margin is blank, on every page;
// the note shows its first lines in order, up to the last line that fits.
// The CSV keeps the whole note.
TEST_F(RunOutputTest, ARowTallerThanAPageIsCutAboveThePageFooter)
{
    constexpr int kWords = 800;
    ASSERT_NO_FATAL_FAILURE(
        execute(QStringLiteral("UPDATE entries SET entry = (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                               "SELECT i + 1 FROM n WHERE i < %1) "
                               "SELECT group_concat(printf('w%04d', i), ' ') FROM n) WHERE entry = 'e2-05'")
                    .arg(kWords)));
    QString definition = Definition();
    const QString entry = QStringLiteral(R"("Alias": "entries.entry",)");
    ASSERT_TRUE(definition.contains(entry));
    definition.replace(entry, entry + QStringLiteral(R"( "canGrow": true,)"));
    const QString body = QStringLiteral(R"("type": "Body", "index": 2, "top": 50, "height": 16,)");
    ASSERT_TRUE(definition.contains(body));
    definition.replace(body, body + QStringLiteral(R"( "fillcolor": "&cF0F0F000",)"));
    ASSERT_TRUE(definition.endsWith(QStringLiteral("]}]}")));
    definition.chop(2);
    definition += QStringLiteral(R"(, {"type": "Footer", "index": 4, "top": 100, "height": 20,
        "Items": [{"type": "text", "uid": "F", "data": "Footer", "position": [0, 0, 100, 14]}]}]})");
    // 300 high, margins 20, a footer 20 high: rows end at 260 at the latest,
    // the footer stands from 260 to 280.
    constexpr int kRowLimit = 260, kFooterBottom = 280;

    QString pdf;
    const auto document = RunToPDF(definition, QStringLiteral("tall"), &pdf);
    ASSERT_TRUE(document);
    const QString folder = QFileInfo(pdf).path();
    const qint64 n = document->PageCount();
    ASSERT_GE(n, 4);
    const QRegularExpression wordBox(QStringLiteral(
        R"X(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)X"));
    QStringList noteWords;
    QString whole;
    for (qint64 k = 1; k <= n; ++k) {
        SCOPED_TRACE(k);
        const QString boxes = RunTool(QStringLiteral("pdftotext"),
            { QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(k), QStringLiteral("-l"),
                QString::number(k), pdf, QStringLiteral("-") });
        const QImage sheet = SheetOf(pdf, k);
        ASSERT_EQ(sheet.size(), QSize(400, 300));
        QList<QRect> footerWords;
        int footers = 0;
        for (auto it = wordBox.globalMatch(boxes); it.hasNext();) {
            const QRegularExpressionMatch word = it.next();
            const QString text = word.captured(5);
            whole += text + QLatin1Char(' ');
            const double bottom = word.captured(4).toDouble();
            if (text.startsWith(QLatin1Char('w'))) {
                // The line the cut goes through is in the PDF, clipped away:
                // the pixels below tell whether anything of it shows.
                if (bottom <= kRowLimit)
                    noteWords << text;
            } else if (text == QLatin1String("Footer")) {
                ++footers;
                footerWords << QRect(
                    QPoint(int(word.captured(1).toDouble()) - 1, int(word.captured(2).toDouble()) - 1),
                    QPoint(int(word.captured(3).toDouble()) + 1, int(word.captured(4).toDouble()) + 1));
            } else {
                EXPECT_LE(bottom, kRowLimit) << text.toStdString();
            }
        }
        EXPECT_EQ(footers, 1);
        // Below the rows: the footer's word on white, then the blank margin.
        // (A box ending on the limit has its outline on the limit's line.)
        int marks = 0;
        for (int y = kRowLimit + 1; y < sheet.height(); ++y)
            for (int x = 0; x < sheet.width(); ++x)
                if (sheet.pixel(x, y) != qRgb(255, 255, 255)
                    && !(y < kFooterBottom
                        && std::any_of(footerWords.begin(), footerWords.end(),
                            [&](const QRect &r) { return r.contains(x, y); })))
                    ++marks;
        EXPECT_EQ(marks, 0);
    }
    // The note's first lines, in order and none left out, up to a cut at a
    // line's end (three or four words a line: at least ten lines fit).
    ASSERT_GE(noteWords.size(), 30);
    ASSERT_LT(noteWords.size(), kWords);
    for (qsizetype i = 0; i < noteWords.size(); ++i)
        EXPECT_EQ(noteWords[i], QStringLiteral("w%1").arg(i + 1, 4, 10, QLatin1Char('0')));
    // Every other entry is printed, the one after the note on a later page.
    for (const QStringList &row : ExpectedRows()) {
        if (!row[0].startsWith(QLatin1Char('w'))) {
            EXPECT_TRUE(whole.contains(row[0] + QLatin1Char(' '))) << row[0].toStdString();
        }
    }

    const QString csv = QDir(folder).filePath(QStringLiteral("run.csv"));
    {
        CSVRenderer renderer(csv);
        document->Render(&renderer, Plain());
    }
    const QString text = QString::fromUtf8(ReadAll(csv));
    EXPECT_TRUE(text.contains(QStringLiteral("w0001 w0002")));
    EXPECT_TRUE(text.contains(QStringLiteral("w0799 w0800")));
}

// A band that the page lays out itself (a page header or footer, a copy of a
// group header repeated on a new page, the report header and footer), grown
// by a text of several hundred words past a whole page: read back from the
// PDF as pdftoppm draws it, every page ends at its bottom margin and shows
// nothing between the room for rows and the bottom margin but the page
// footer's word, or the grown page footer itself.
TEST_F(RunOutputTest, ABandTallerThanAPageStaysInsideThePrintableArea)
{
    QStringList words;
    for (int i = 1; i <= 800; ++i)
        words << QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0'));
    const QString tall = QStringLiteral(R"({"type": "text", "uid": "Tall", "canGrow": true, "data": "%1",
        "position": [0, 0, 100, 14]})")
                             .arg(words.join(QLatin1Char(' ')));
    const QString footer = QStringLiteral(R"({"type": "Footer", "index": 4, "top": 100, "height": 20,
        "Items": [{"type": "text", "uid": "F", "data": "Footer", "position": [250, 0, 100, 14]}]})");
    // 300 high, margins 20, a footer 20 high: rows end at 260 at the latest,
    // the footer stands from 260 to 280.
    constexpr int kRowLimit = 260, kFooterBottom = 280;
    const struct {
        const char *band;
        // Where the tall text goes: into the band of this index, or into a
        // band of its own of this type.
        int index;
        const char *type;
    } cases[] = {
        { "page header", 0, nullptr },
        { "repeated group header", 1, nullptr },
        { "group footer", 3, nullptr },
        { "page footer", 4, nullptr },
        { "report header", -1, "ReportHeader" },
        { "report footer", -1, "ReportFooter" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.band);
        QString definition = Definition();
        ASSERT_TRUE(definition.endsWith(QStringLiteral("]}]}")));
        definition.chop(2);
        definition += QStringLiteral(", ") + footer;
        if (c.type)
            definition
                += QStringLiteral(R"(, {"type": "%1", "index": 5, "top": 130, "height": 20, "Items": [%2]})")
                       .arg(QLatin1String(c.type), tall);
        definition += QStringLiteral("]}");
        if (c.index >= 0) {
            const QString opening = QStringLiteral(R"("index": %1,)").arg(c.index);
            const qsizetype band = definition.indexOf(opening);
            ASSERT_GE(band, 0);
            const QString items = QStringLiteral(R"("Items": [)");
            const qsizetype list = definition.indexOf(items, band);
            ASSERT_GE(list, 0);
            definition.insert(list + items.size(), tall + QStringLiteral(", "));
        }

        QString pdf;
        const auto document = RunToPDF(definition, QStringLiteral("band"), &pdf);
        ASSERT_TRUE(document);
        EXPECT_TRUE(RunTool(QStringLiteral("pdftotext"), { pdf, QStringLiteral("-") })
                        .contains(QStringLiteral("w0001")));
        const bool grownFooter = c.index == 4;
        const QRegularExpression footerWord(QStringLiteral(
            R"X(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">Footer</word>)X"));
        const qint64 n = document->PageCount();
        for (qint64 k = 1; k <= n; ++k) {
            SCOPED_TRACE(k);
            const QString page = QString::number(k);
            QList<QRect> footerWords;
            const QString boxes = RunTool(QStringLiteral("pdftotext"),
                { QStringLiteral("-bbox"), QStringLiteral("-f"), page, QStringLiteral("-l"), page, pdf,
                    QStringLiteral("-") });
            for (auto it = footerWord.globalMatch(boxes); it.hasNext();) {
                const QRegularExpressionMatch word = it.next();
                footerWords << QRect(
                    QPoint(int(word.captured(1).toDouble()) - 1, int(word.captured(2).toDouble()) - 1),
                    QPoint(int(word.captured(3).toDouble()) + 1, int(word.captured(4).toDouble()) + 1));
            }
            const QImage sheet = SheetOf(pdf, k);
            ASSERT_EQ(sheet.size(), QSize(400, 300));
            int marks = 0;
            for (int y = kRowLimit + 1; y < sheet.height(); ++y)
                for (int x = 0; x < sheet.width(); ++x)
                    if (sheet.pixel(x, y) != qRgb(255, 255, 255)
                        && !(y < kFooterBottom
                            && (grownFooter
                                || std::any_of(footerWords.begin(), footerWords.end(),
                                    [&](const QRect &r) { return r.contains(x, y); }))))
                        ++marks;
            EXPECT_EQ(marks, 0);
        }
    }
}

// The repeated group header designed 400 points high on pages of 300 (rows
// from 41 to 280 below the page header): it stands once on a page of its
// own, cut at the limit; every later page shows its copy cut to leave the
// row that did not fit its room, and that row, as pdftoppm draws the PDF.
// Before, the copy took the whole page and the row kept no height: a page of
// header alone for every row of the group.
TEST_F(RunOutputTest, ARepeatedGroupHeaderTallerThanAPageLeavesEachLaterPageARow)
{
    QString definition = Definition();
    const QString header = QStringLiteral(R"("type": "Break", "index": 1, "top": 25, "height": 18,)");
    ASSERT_TRUE(definition.contains(header));
    definition.replace(header, QStringLiteral(R"("type": "Break", "index": 1, "top": 25, "height": 400,)"));
    const QString label = QStringLiteral(R"({"type": "text", "uid": "AL",)");
    ASSERT_TRUE(definition.contains(label));
    definition.replace(label,
        QStringLiteral(
            R"({"type": "rect", "uid": "Frame", "LineWidth": 1, "position": [250, 0, 100, 400]}, )")
            + label);

    QString pdf;
    const auto document = RunToPDF(definition, QStringLiteral("tall-header"), &pdf);
    ASSERT_TRUE(document);
    const qint64 n = document->PageCount();
    // Where a data row's first text stands (left of the header's frame), in
    // the lower part of the page that a copy of the header leaves it.
    const QRect rowTexts(40, 150, 150, 130);
    int headerPages = 0;
    int rowPages = 0;
    QString whole;
    for (qint64 k = 2; k <= n; ++k) {
        SCOPED_TRACE(k);
        const QString page = QString::number(k);
        const QString text = RunTool(QStringLiteral("pdftotext"),
            { QStringLiteral("-f"), page, QStringLiteral("-l"), page, pdf, QStringLiteral("-") });
        whole += text;
        const QImage sheet = SheetOf(pdf, k);
        ASSERT_EQ(sheet.size(), QSize(400, 300));
        int marks = 0;
        for (int y = rowTexts.top(); y <= rowTexts.bottom(); ++y)
            for (int x = rowTexts.left(); x <= rowTexts.right(); ++x)
                marks += sheet.pixel(x, y) != qRgb(255, 255, 255);
        if (marks > 0) {
            ++rowPages;
        } else {
            // The group's own header, on its own page.
            ++headerPages;
            EXPECT_TRUE(text.contains(QStringLiteral("Activity"))) << text.toStdString();
        }
    }
    // Fourteen entries and a sum per activity, each on a page of its own.
    EXPECT_EQ(headerPages, 3);
    EXPECT_EQ(rowPages, 3 * (kPerActivity + 1));
    EXPECT_EQ(n, 1 + headerPages + rowPages);
    for (const QStringList &row : ExpectedRows())
        EXPECT_TRUE(whole.contains(row[0])) << row[0].toStdString();
}

// A page footer designed 400 points high on pages of 300: the bottom margin
// puts its top 120 points above the sheet. Read back as pdftoppm draws it,
// nothing of it reaches into the top margin or above it; what it holds
// below the margin shows.
TEST_F(RunOutputTest, APageFooterTallerThanAPageLeavesTheTopMarginBlank)
{
    QString definition = Definition();
    ASSERT_TRUE(definition.endsWith(QStringLiteral("]}]}")));
    definition.chop(2);
    definition += QStringLiteral(R"(, {"type": "Footer", "index": 4, "top": 100, "height": 400,
        "Items": [{"type": "rect", "uid": "Frame", "LineWidth": 2, "FillColor": "&cC0C0C000",
                   "LineColor": "&c00000000", "position": [0, 0, 360, 400]},
                  {"type": "line", "uid": "Rule", "LineWidth": 2, "position": [100, 0, 100, 400]},
                  {"type": "text", "uid": "F", "data": "Footer", "position": [200, 0, 100, 14]},
                  {"type": "text", "uid": "M", "data": "Margin", "position": [200, 125, 100, 14]},
                  {"type": "text", "uid": "L", "data": "Lower", "position": [200, 300, 100, 14]}]}]})");
    constexpr int kTopMargin = 20;

    QString pdf;
    const auto document = RunToPDF(definition, QStringLiteral("tall-footer"), &pdf);
    ASSERT_TRUE(document);
    const qint64 n = document->PageCount();
    ASSERT_GE(n, 1);
    for (qint64 k = 1; k <= std::min<qint64>(n, 3); ++k) {
        SCOPED_TRACE(k);
        const QString page = QString::number(k);
        const QString text = RunTool(QStringLiteral("pdftotext"),
            { QStringLiteral("-f"), page, QStringLiteral("-l"), page, pdf, QStringLiteral("-") });
        EXPECT_TRUE(text.contains(QStringLiteral("Lower"))) << text.toStdString();
        const QImage sheet = SheetOf(pdf, k);
        ASSERT_EQ(sheet.size(), QSize(400, 300));
        // (An outline or a line's end on the margin has half its width
        // above it.)
        int marks = 0;
        for (int y = 0; y < kTopMargin - 1; ++y)
            for (int x = 0; x < sheet.width(); ++x)
                marks += sheet.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_EQ(marks, 0);
        // The frame and the rule (darker than the fill) go on below the
        // margin.
        EXPECT_NE(sheet.pixel(200, kTopMargin + 60), qRgb(255, 255, 255));
        EXPECT_LT(qGray(sheet.pixel(120, kTopMargin + 2)), 100);
    }
}

// A page footer taller than the page leaves no page any room for rows: the
// run made a page for each of them with nothing of it on it. It is one page
// now, and the CSV still holds every row.
TEST_F(RunOutputTest, PagesWithoutRoomForRowsAreOnePageThatKeepsEveryRow)
{
    QString definition = Definition();
    ASSERT_TRUE(definition.endsWith(QStringLiteral("]}]}")));
    definition.chop(2);
    definition += QStringLiteral(R"(, {"type": "Footer", "index": 4, "top": 100, "height": 400,
        "Items": [{"type": "text", "uid": "F", "data": "Footer", "position": [200, 300, 100, 14]}]}]})");
    ReportQMR engine(designerWrapper(), Json(definition));
    ReportQMR::PageArrayRef pages;
    run(engine, &pages);
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->size(), 1u);

    const QString csv
        = QDir(TestEnvironment::NewFolder(QStringLiteral("out"))).filePath(QStringLiteral("run.csv"));
    {
        CSVRenderer renderer(csv);
        DocumentOf(*pages)->Render(&renderer, Plain());
    }
    const QString text = QString::fromUtf8(ReadAll(csv));
    QList<QStringList> rows;
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        rows << line.split(QLatin1Char(','));
    EXPECT_EQ(rows, ExpectedRows()) << text.toStdString();
}

}  // namespace
