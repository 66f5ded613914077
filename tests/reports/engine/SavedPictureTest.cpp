#include "QStringPrinter.h"
#include "RunFixture.h"

#include "platform/GraphicsSurface.h"
#include "reports/engine/GroupItemPF.h"
#include "reports/model/ImageItem.h"
#include "reports/model/Page.h"
#include "reports/model/QMR_Zadaru.h"
#include "reports/model/View.h"
#include "reports/model/renderers/GraphicsRenderer.h"

#include <QBuffer>
#include <QImage>

namespace {

// Each entry carries a picture of its activity's colour as a BLOB. Rows made
// from saved values (trailers, page header and footer) must show the same
// picture as the group header made from the record itself.
class SavedPictureTest : public RunFixture {
protected:
    void SetUp() override
    {
        RunFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(execute(QStringLiteral("ALTER TABLE entries ADD COLUMN picture BLOB")));
        for (int activity = 1; activity <= 3; ++activity) {
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(colours[activity - 1]);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(picture.save(&buffer, "PNG"));
            ASSERT_NO_FATAL_FAILURE(execute(QStringLiteral("UPDATE entries SET picture = X'%1' WHERE activityId = %2")
                                                .arg(QString::fromLatin1(png.toHex()))
                                                .arg(activity)));
        }
    }

    const QColor colours[3] = {QColor(220, 0, 0), QColor(0, 180, 0), QColor(0, 0, 230)};
};

QString BandWithPicture(const char *type, int index, int top, const char *extra)
{
    return QStringLiteral(R"({"type": "%1", "index": %2, "top": %3, "height": 20 %4,
        "Items": [{"type": "field", "uid": "Pic%2", "FieldName": "entries.picture", "Alias": "entries.picture",
                   "IsImage": true, "position": [200, 2, 16, 16]}]})")
        .arg(QString::fromLatin1(type))
        .arg(index)
        .arg(top)
        .arg(QString::fromLatin1(extra));
}

TEST_F(SavedPictureTest, TrailersAndPageBandsShowTheBlobPictureOfTheirRow)
{
    const QString definition = QStringLiteral(R"({"Styles": [],
      "PageLayout": {"PageWidth": 300, "PageHeight": 400, "PageLeftMargin": 10, "PageRightMargin": 10,
                     "PageTopMargin": 10, "PageBottomMargin": 10},
      "Bands": [%1, %2,
        {"type": "Body", "index": 2, "top": 50, "height": 15,
         "Items": [{"type": "field", "uid": "E", "FieldName": "entries.entry", "Alias": "entries.entry",
                    "position": [0, 0, 100, 14]}]},
        %3, %4]})")
                                  .arg(BandWithPicture("Header", 0, 0, ""),
                                       BandWithPicture("Break", 1, 25, R"(, "groupBy": "entries.activityId")"),
                                       BandWithPicture("Trailing", 3, 70, R"(, "groupBy": "entries.activityId")"),
                                       BandWithPicture("Footer", 4, 95, ""));
    ReportQMR engine(designerWrapper(), Json(definition));
    ReportQMR::PageArrayRef pages;
    const QStringList seen = run(engine, &pages);
    EXPECT_EQ(events(seen), (QStringList{QStringLiteral("Start"), QStringLiteral("Finished")}));
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 1u) << updates(seen).join(QStringLiteral(" | ")).toStdString();

    // The page as the viewer draws it at 100 %.
    const QMR_Zadaru::PageRef page = pages->front();
    QImage drawn(300, 400, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        GraphicsSurface surface(&drawn);
        QMR_Zadaru::GraphicsRenderer renderer(&surface);
        QMR_Zadaru::View view;
        view.Scale = 1;
        QMR_Zadaru::Render(page, &renderer, view);
    }
    // Every row with a picture field, in page order, with the colour drawn at
    // the centre of its 16-point box.
    QStringList shown;
    for (const auto &item : page->Items()) {
        auto row = std::dynamic_pointer_cast<GroupItemPF>(item);
        if (!row || row->GroupType == QLatin1String("Body"))
            continue;
        const QPoint centre(int(row->Left()) + 200 + 8, int(row->Top()) + 2 + 8);
        const QColor colour = drawn.pixelColor(centre);
        int which = 0;
        for (int i = 0; i < 3; ++i)
            if (colour == colours[i])
                which = i + 1;
        shown << row->GroupType + QLatin1Char(':') + QString::number(which);
    }
    // The page header takes the first row's values, the footer the last
    // row's (the trailer of activity 3); each trailer its group's.
    EXPECT_EQ(shown, (QStringList{"Header:1", "Break:1", "Trailing:1", "Break:2", "Trailing:2", "Break:3",
                                  "Trailing:3", "Footer:3"}))
        << shown.join(QStringLiteral(" | ")).toStdString();
}

}  // namespace
