#include "GroupedRunFixture.h"

#include "platform/GraphicsSurface.h"
#include "reports/model/GroupItem.h"
#include "reports/model/ImageItem.h"
#include "reports/model/PictureBudget.h"
#include "reports/model/View.h"
#include "reports/model/renderers/GraphicsRenderer.h"
#include "reports/model/renderers/OutputTestSupport.h"
#include "reports/model/renderers/QMR_ZadaruDynaPDF.h"

#include <QBuffer>
#include <QDir>
#include <QSet>

namespace {

QByteArray PNG(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, "PNG"));
    return bytes;
}

QImage Picture(int width, int height, const QColor &colour)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

void CollectImages(const QMR_Zadaru::ItemList &items, std::vector<std::shared_ptr<QMR_Zadaru::ImageItem>> *found)
{
    for (const auto &item : items) {
        if (auto image = std::dynamic_pointer_cast<QMR_Zadaru::ImageItem>(item))
            found->push_back(image);
        else if (auto group = std::dynamic_pointer_cast<QMR_Zadaru::GroupItem>(item))
            CollectImages(group->Items(), found);
    }
}

// The image draws of a PDF as pdfimages lists them: one object number per
// draw (masks left out).
QStringList PdfImageObjects(const QString &pdf)
{
    QStringList objects;
    const QStringList lines = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(QLatin1Char('\n'));
    for (const QString &line : lines.mid(2)) {
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        if (columns.size() > 10 && columns[2] == QLatin1String("image"))
            objects << columns[10];
    }
    return objects;
}

QMR_Zadaru::View Plain()
{
    QMR_Zadaru::View view;
    view.Scale = 1;
    return view;
}

// The grouped report with a picture field beside each entry.
class PictureRowsTest : public GroupedRunFixture {
protected:
    static QString PictureDefinition()
    {
        QString definition = Definition();
        const QString body = QStringLiteral(R"({"type": "field", "uid": "E",)");
        EXPECT_TRUE(definition.contains(body));
        definition.replace(body, QStringLiteral(R"({"type": "field", "uid": "Pic", "FieldName": "entries.meta",
            "Alias": "entries.meta", "IsImage": true, "position": [240, 0, 40, 14]}, )") + body);
        return definition;
    }

    struct Output {
        std::vector<std::shared_ptr<QMR_Zadaru::ImageItem>> images;
        QStringList pdfObjects;
        std::shared_ptr<QMR_Zadaru::Document> document;
    };

    // Runs the report with the given picture budget and writes its PDF.
    Output RunAndExport(qint64 budget)
    {
        Output out;
        EngineProbe engine(designerWrapper(), Json(PictureDefinition()));
        engine.PictureBudgetBytes = budget;
        ReportQMR::PageArrayRef pages;
        const QStringList seen = run(engine, &pages);
        EXPECT_EQ(events(seen), (QStringList{QStringLiteral("Start"), QStringLiteral("Finished")}));
        if (!pages)
            return out;
        for (const auto &page : *pages)
            CollectImages(page->Items(), &out.images);
        out.document = DocumentOf(*pages);
        const QString pdf = QDir(TestEnvironment::NewFolder(QStringLiteral("pictures"))).filePath(QStringLiteral("run.pdf"));
        {
            QMR_ZadaruDynaPDF::Renderer renderer(pdf);
            out.document->Render(&renderer, Plain());
        }
        out.pdfObjects = PdfImageObjects(pdf);
        return out;
    }

    // Every page drawn as the preview draws it; the first page kept.
    static QImage DrawPages(QMR_Zadaru::Document &document)
    {
        QImage first;
        for (qint64 k = 0; k < document.PageCount(); ++k) {
            QImage image(400, 300, QImage::Format_RGB32);
            image.fill(Qt::white);
            {
                GraphicsSurface g(&image);
                QMR_Zadaru::GraphicsRenderer renderer(&g);
                document.Page(k)->Render(&renderer, Plain());
            }
            if (k == 0)
                first = image;
        }
        return first;
    }
};

}  // namespace

// One large picture on every row is scaled once for the PDF and once for
// the screen, however many rows and pages draw it; the PDF holds it once.
TEST_F(PictureRowsTest, OnePictureOnEveryRowIsScaledOncePerOutput)
{
    const QByteArray png = PNG(Picture(1600, 1200, QColor(Qt::darkGreen)));
    ASSERT_NO_FATAL_FAILURE(
        execute(QStringLiteral("UPDATE entries SET meta = X'%1'").arg(QString::fromLatin1(png.toHex()))));
    const Output out = RunAndExport(EngineProbe::MaxDecodedPictureBytes);
    ASSERT_EQ(out.images.size(), size_t(3 * kPerActivity));
    const auto budget = out.images.front()->Budget();
    ASSERT_TRUE(budget);
    for (const auto &image : out.images)
        EXPECT_EQ(image->Budget(), budget);

    EXPECT_EQ(out.pdfObjects.size(), 3 * kPerActivity);
    EXPECT_EQ(QSet<QString>(out.pdfObjects.begin(), out.pdfObjects.end()).size(), 1) << out.pdfObjects.join(' ').toStdString();
    EXPECT_EQ(budget->CopiesMade(), 1);

    const QImage page = DrawPages(*out.document);
    EXPECT_EQ(budget->CopiesMade(), 2);
    EXPECT_LE(budget->Used(), budget->Limit());
    // The first row's picture is on the page: 40 x 14 points hold it 18 x 14.
    ASSERT_FALSE(page.isNull());
    bool green = false;
    for (int y = 0; y < page.height() && !green; ++y)
        for (int x = 260; x < 300 && !green; ++x)
            green = page.pixelColor(x, y) == QColor(Qt::darkGreen);
    EXPECT_TRUE(green);
}

// A distinct picture on every row: what the run keeps stays within its
// budget. With room for a few copies the oldest give way; with none, every
// picture is still drawn, scaled on the way without a copy.
TEST_F(PictureRowsTest, ManyDistinctPicturesStayWithinTheRunsBudget)
{
    const int rows = 3 * kPerActivity;
    for (int id = 1; id <= rows; ++id) {
        // 60 x 20 pixels: 4,800 bytes decoded, 36,520 as fitted at 300 dpi.
        const QByteArray png = PNG(Picture(60, 20, QColor::fromHsv(id * 8, 255, 200)));
        ASSERT_NO_FATAL_FAILURE(execute(QStringLiteral("UPDATE entries SET meta = X'%1' WHERE id = (SELECT id FROM "
                                                       "entries ORDER BY id LIMIT 1 OFFSET %2)")
                                            .arg(QString::fromLatin1(png.toHex()))
                                            .arg(id - 1)));
    }
    constexpr qint64 kDecoded = 60 * 20 * 4;
    constexpr qint64 kCopy = 166 * 55 * 4;
    const struct {
        const char *name;
        qint64 limit;
        int copies;  // made for the PDF
    } cases[] = {
        {"room for five copies", 42 * kDecoded + 5 * kCopy, 42},
        {"room for none", 42 * kDecoded + kCopy / 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Output out = RunAndExport(c.limit);
        ASSERT_EQ(out.images.size(), size_t(rows));
        const auto budget = out.images.front()->Budget();
        ASSERT_TRUE(budget);
        EXPECT_EQ(budget->CopiesMade(), c.copies);
        EXPECT_LE(budget->Used(), c.limit);
        EXPECT_GE(budget->Used(), 42 * kDecoded);
        // Every row's picture is in the PDF, each its own.
        EXPECT_EQ(out.pdfObjects.size(), rows);
        EXPECT_EQ(QSet<QString>(out.pdfObjects.begin(), out.pdfObjects.end()).size(), rows);
        DrawPages(*out.document);
        EXPECT_LE(budget->Used(), c.limit);
    }
}
