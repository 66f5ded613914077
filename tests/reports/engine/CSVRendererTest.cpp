/*
 * Renders small documents to CSV files and compares the bytes read back. Builders make rows that
 * carry a band type but no band, put them on pages and export the document to a new folder. The
 * cases fix which bands and items give output, how values are quoted, and where lines end. The
 * remaining tests cover an existing file, paths that cannot be written, and a text drawn before
 * the document has begun.
 */
#include "reports/engine/CSVRenderer.h"

#include "platform/JSONItem.h"
#include "platform/RuntimeException.h"
#include "reports/engine/GroupItemPF.h"
#include "reports/model/BarcodeItem.h"
#include "reports/model/Document.h"
#include "reports/model/GroupItem.h"
#include "reports/model/ImageItem.h"
#include "reports/model/Page.h"
#include "reports/model/RectItem.h"
#include "reports/model/TextItem.h"
#include "reports/model/View.h"
#include "reports/model/renderers/OutputTestSupport.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace QMR_Zadaru;

// With extras, a rectangle comes first and an image and a barcode follow each text. None of them
// may add a column to the output.
std::shared_ptr<GroupItemPF> Row(const QString &type, const QStringList &texts, bool extras = false)
{
    // The type is pasted into the JSON as it stands, so it must not contain quotes or backslashes.
    auto row = std::make_shared<GroupItemPF>(JSONItem::Parse(QStringLiteral(R"({"type": "%1"})").arg(type)));
    row->GroupType = type;
    double x = 0;
    if (extras)
        row->Append(std::make_shared<RectItem>(0, 0, 10, 10));
    for (const QString &text : texts) {
        row->Append(std::make_shared<TextItem>(text, x, 0, 50, 12));
        // Each text starts 60 units further right and is 50 wide, so texts never overlap and their
        // order on the page is their order in the list.
        x += 60;
        if (extras) {
            row->Append(std::make_shared<ImageItem>(QImage(4, 4, QImage::Format_RGB32), x, 0, 4, 4));
            row->Append(std::make_shared<BarcodeItem>(x, 0.0, 40.0, 20.0));
        }
    }
    return row;
}

std::shared_ptr<Document> DocumentOf(const std::vector<std::vector<ItemRef>> &pages)
{
    auto document = std::make_shared<Document>();
    for (const auto &items : pages) {
        auto page = std::make_shared<Page>(612, 792);
        for (const auto &item : items)
            page->Append(item);
        document->AppendPage(page);
    }
    return document;
}

// The file is read while the renderer still exists, so it must be complete when Render returns and
// not only once the renderer is destroyed.
QByteArray Export(Document &document, const QString &path)
{
    CSVRenderer renderer(path);
    View view;
    view.Scale = 1.0;
    document.Render(&renderer, view);
    QFile file(path);
    // ASSERT_TRUE needs a function that returns void, so a failed open is only recorded here.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

TEST(CSVRendererTest, RowsOfTextPerBandInstance)
{
    struct Case {
        const char *name;
        std::vector<std::vector<ItemRef>> pages;
        QByteArray csv;
    };
    // A value with a comma or quote is quoted and its quotes are doubled: say "hi" becomes "say
    // ""hi""". An empty text still takes its column, hence the two commas before "end". Header and
    // footer types are skipped in any letter case and leave no blank line.
    const std::vector<Case> cases = {
        { "headers and footers only",
            { { Row("Header", { "h" }), Row("ReportHeader", { "rh" }), Row("footer", { "f" }),
                Row("REPORTFOOTER", { "rf" }) } },
            "" },
        { "three texts, a rectangle, pictures and barcodes",
            { { Row("Body", { "a", "b", "c" }, true), Row("Break", { "x" }), Row("Trailing", { "9" }) } },
            "a,b,c\r\nx\r\n9\r\n" },
        // A quote is quoted and doubled too, as the CSV table writes it, so
        // the file reads back as written.
        { "comma and quote quoted, blanks trimmed, empty text keeps its column",
            { { Row("Body", { "one, two", "say \"hi\"", "  padded  ", "", "end" }) } },
            "\"one, two\",\"say \"\"hi\"\"\",padded,,end\r\n" },
        { "rows run on over pages; headers leave gaps, not lines",
            { { Row("Header", { "Page head" }), Row("Body", { "p1" }) },
                { Row("Header", { "Page head" }), Row("Body", { "p2" }), Row("Footer", { "Page 2 of 2" }) } },
            "p1\r\np2\r\n" },
        { "a text outside any group joins the current row",
            { { Row("Body", { "r" }), std::make_shared<TextItem>(QStringLiteral("loose"), 0, 0, 10, 10) } },
            "r,loose\r\n" },
        { "a plain group takes no band type",
            { { std::make_shared<GroupItem>(
                0.0, 0.0, ItemList { std::make_shared<TextItem>(QStringLiteral("g"), 0, 0, 9, 9) }) } },
            "g\r\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = TestEnvironment::NewFolder("csv") + "/export.csv";
        auto document = DocumentOf(c.pages);
        EXPECT_EQ(Export(*document, path), c.csv);
        // This matters for the case with headers and footers only: a document without rows must
        // still produce a file, though an empty one.
        EXPECT_TRUE(QFileInfo::exists(path));
    }
}

TEST(CSVRendererTest, AnExistingFileIsReplaced)
{
    const QString path = TestEnvironment::NewFolder("csv") + "/export.csv";
    {
        // The inner block closes the old file before the export. Its content is longer than the
        // new row, so a file that was overwritten but not cut short would show leftover bytes.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old,row\r\nanother\r\n");
    }
    auto document = DocumentOf({ { Row("Body", { "new" }) } });
    EXPECT_EQ(Export(*document, path), "new\r\n");
}

TEST(CSVRendererTest, AFileThatCannotBeWrittenRaisesAndLeavesNothing)
{
    auto document = DocumentOf({ { Row("Body", { "x" }) } });
    for (const QString &path : UnwritablePaths("export.csv")) {
        SCOPED_TRACE(path.toStdString());
        // The folder is listed before and after the failed export, so a partial or temporary file
        // left beside the target would be noticed too.
        const QStringList before = QDir(QFileInfo(path).absolutePath()).entryList();
        CSVRenderer renderer(path);
        View view;
        view.Scale = 1.0;
        EXPECT_THROW(document->Render(&renderer, view), IOException);
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(), before);
    }
}

TEST(CSVRendererTest, NoFileNameRaises)
{
    auto document = DocumentOf({ { Row("Body", { "x" }) } });
    // Braces are needed here: with parentheses the line would declare a function that returns a
    // CSVRenderer.
    CSVRenderer renderer { QString() };
    View view;
    EXPECT_THROW(document->Render(&renderer, view), IOException);
}

TEST(CSVRendererTest, TextBeforeTheDocumentBeganRaisesNilObject)
{
    CSVRenderer renderer(TestEnvironment::NewFolder("csv") + "/x.csv");
    TextItem text(QStringLiteral("t"), 0, 0, 5, 5);
    View view;
    // PlainText is called directly, so nothing has started the document and there is no output to
    // add to. It must raise instead of dropping the text.
    EXPECT_THROW(renderer.PlainText(text, view), NilObjectException);
}
