/*
 * Takes a stored version 1 report through its whole life: reading the JSON, loading the bands,
 * painting a page, saving and loading again. The fixture registers the report's styles and writes
 * a logo file before each test. Two paths lead into PrintBand::FromJSON: the designer's passes a
 * canvas and a details dictionary, which shifts old item positions, while the engine's passes null
 * for both and leaves them as stored. The tests also expect that no dialog is raised on either
 * path.
 */
#include "ItemFixture.h"

#include "platform/RecordingSurface.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/items/ImageLibrary.h"
#include "reports/definition/items/PrintText.h"
#include "reports/model/PreferencesModule.h"

#include <QDir>
#include <QFile>
#include <QPainter>

using namespace DEZ_PrintKit;

namespace {

class ReportFixtureTest : public ItemFixture {
protected:
    void SetUp() override
    {
        ItemFixture::SetUp();
        // Emptied so that a picture cached by an earlier test cannot stand in for the logo written
        // below.
        ImageLibrary::ClearCache();
        QFile file(TestEnvironment::SourceFolder() + QStringLiteral("/reports/definition/fixtures/report-v1.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        report = JSONItem::Parse(QString::fromUtf8(file.readAll()));
        // The report's styles go into the table before its bands load.
        ASSERT_EQ(AddReportStyles(report->Child(QStringLiteral("Styles"))), 0);
        QImage logo(40, 20, QImage::Format_ARGB32);
        logo.fill(QColor(30, 120, 60));
        // The left half becomes gold and the right half stays green, which lets the paint test
        // tell the sides apart. The temporary painter ends with this statement, so the image is
        // free again before it is saved.
        QPainter(&logo).fillRect(0, 0, 20, 20, QColor(200, 160, 0));
        ASSERT_TRUE(logo.save(QDir(PreferencesModule::AppImageDirectory()).filePath(QStringLiteral("logo.png"))));
    }

    // The designer's load: one details dictionary for the report.
    static void load(const JSONItemRef &bands, DesignCanvas &onto, double version)
    {
        auto details = std::make_shared<Dictionary>();
        details->SetValue(QStringLiteral("ZadaruVersion"), version);
        // Version 1 positions include this margin: with 36, a stored 236 becomes 200 on the
        // canvas.
        details->SetValue(QStringLiteral("OldLeftMargin"), onto.dLeftMargin);
        for (int i = 0; i < bands->Count(); ++i)
            onto.Bands.push_back(PrintBand::FromJSON(bands->ChildAt(i), &onto, details));
    }
    static QString save(const DesignCanvas &from)
    {
        const JSONItemRef bands = JSONItem::NewArray();
        for (const PrintBandRef &band : from.Bands)
            bands->Append(band->SerializeJSON());
        return reportText(bands);
    }

    JSONItemRef report;
};

TEST_F(ReportFixtureTest, LoadsOntoACanvasAndPaintsThePage)
{
    load(report->Child(QStringLiteral("Bands")), canvas, report->LookupDouble(QStringLiteral("ZadaruVersion")));
    // A fatal check, because the lines below index into the bands.
    ASSERT_EQ(canvas.Bands.size(), 7u);
    EXPECT_EQ(dialogs.Count(), 0);
    // Version 1: item positions lose the old left margin.
    EXPECT_EQ(canvas.Bands[0]->Items()[0]->Left, 200);
    EXPECT_EQ(canvas.Bands[2]->Script(), QStringLiteral("if me.Value(\"entries.duration\") > 3600 then me.Style = \"Amount\""));

    RecordingSurface page(612, 792);
    canvas.Draw(page);
    const QImage &image = page.Image();
    ASSERT_TRUE(image.save(TestEnvironment::HomeFolder() + QStringLiteral("/report-v1.png")));
    // An unset variable gives null and the extra copy is skipped.
    if (const char *keep = std::getenv("TB_KEEP_SHOTS"))
        image.save(QString::fromLocal8Bit(keep) + QStringLiteral("/report-v1.png"));

    // Stacked under the 36-point top margin, each band Index x 10 lower.
    const double heights[] = {40, 30, 50};
    // Each body starts after the previous one and its 10-point strip: 36 + 40 + 10 = 86, then 86 +
    // 30 + 10 = 126.
    const double bodies[] = {36, 86, 126};
    for (int i = 0; i < 3; ++i) {
        const PrintBand &band = *canvas.Bands[size_t(i)];
        EXPECT_EQ(band.Index, i);
        EXPECT_EQ(band.Height, heights[i]);
        // Top leaves out the strips, so 10 points for each earlier band are added to get the
        // painted position.
        EXPECT_EQ(band.Top() + double(band.Index) * 10, bodies[i]);
        EXPECT_EQ(band.Left, 36);
        // The page width less both margins: 612 - 36 - 36 = 540.
        EXPECT_EQ(band.Width, 540);
    }
    // Strips at 76, 116 and 176, tan across the page between the margins.
    for (int strip : {76, 116, 176}) {
        // Strips start where bodies end, at 36 + 40 = 76 for the first. One pixel below that must
        // be tan, and two above still belongs to the body.
        EXPECT_EQ(image.pixelColor(300, strip + 1), QColor(0xD2, 0xB4, 0x8C)) << strip;
        EXPECT_NE(image.pixelColor(300, strip - 2), QColor(0xD2, 0xB4, 0x8C)) << strip;
    }
    EXPECT_EQ(image.pixelColor(20, 80), QColor(Qt::white));  // left margin stays white
    const QStringList strings = page.CallsOf(QStringLiteral("DrawString"));
    const auto drawn = [&](const QString &text) {
        // The text has to end the recorded call and follow a space, so a longer string that merely
        // contains it does not count.
        return std::any_of(strings.begin(), strings.end(), [&](const QString &s) { return s.endsWith(QLatin1Char(' ') + text); });
    };
    EXPECT_TRUE(drawn(QStringLiteral("Break (entries.activityId)"))) << strings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(drawn(QStringLiteral("(band script)")));
    EXPECT_TRUE(drawn(QStringLiteral("ReportHeader")));
    EXPECT_TRUE(drawn(QStringLiteral("Trailing (entries.activityId)")));
    EXPECT_TRUE(drawn(QStringLiteral("Time by activity")));
    // The break band's own fill, the logo's two colours at its box's corner.
    EXPECT_EQ(image.pixelColor(300, 100), QColor(0xF0, 0xF0, 0xF0));
    const PrintItem &logo = *canvas.Bands[0]->Items()[1];
    const int lx = int(36 + logo.Left), ly = int(36 + logo.Top());
    EXPECT_EQ(image.pixelColor(lx + 2, ly + 2), QColor(200, 160, 0));
    // The file is only 40 pixels wide, so finding its green half 55 pixels in means that the logo
    // was enlarged to fit its box.
    EXPECT_EQ(image.pixelColor(lx + 55, ly + 2), QColor(30, 120, 60));
    // The hidden Header band is hatched in pale blue.
    const PrintBand &hidden = *canvas.Bands[4];
    EXPECT_FALSE(hidden.Visible);
    bool hatched = false;
    // Hatching colours only some of the pixels, so the row is searched until one matches.
    for (int x = 40; x < 600 && !hatched; ++x)
        hatched = image.pixelColor(x, int(hidden.Top() + double(hidden.Index) * 10 + 5)) == QColor(0xD0, 0xD7, 0xFF);
    EXPECT_TRUE(hatched);
}

TEST_F(ReportFixtureTest, SaveLoadSaveGivesTheSameTextByteForByte)
{
    load(report->Child(QStringLiteral("Bands")), canvas, 1);
    RecordingSurface page(612, 792);
    canvas.Draw(page);
    const QString first = save(canvas);

    DesignCanvas again;
    // The saved text already holds shifted positions. Loading it as version 1 would take the
    // margin off a second time.
    load(JSONItem::Parse(first), again, 2);
    RecordingSurface page2(612, 792);
    again.Draw(page2);
    const QString second = save(again);
    EXPECT_EQ(second, first);
    // Equal text alone could hide a value that is painted but not saved, so the pages are compared
    // too.
    EXPECT_EQ(page2.Image(), page.Image());

    // Without painting on either side too.
    DesignCanvas third;
    load(JSONItem::Parse(first), third, 2);
    DesignCanvas fourth;
    load(JSONItem::Parse(save(third)), fourth, 2);
    EXPECT_EQ(save(fourth), save(third));
    EXPECT_EQ(dialogs.Count(), 0);
}

TEST_F(ReportFixtureTest, TheEngineLoadsAndCopiesOnItsThreadWithoutAnyDialog)
{
    const JSONItemRef bands = report->Child(QStringLiteral("Bands"));
    QString engineText;
    onWorker([&] {
        std::vector<PrintBandRef> run;
        // With no canvas and no details the bands load without the margin shift, which the
        // position check at the end relies on.
        for (int i = 0; i < bands->Count(); ++i)
            run.push_back(PrintBand::FromJSON(bands->ChildAt(i), nullptr, nullptr));
        // Per-row script copies, with an item whose UID is blank.
        run[2]->Items()[0]->SetUIDUnchecked(QString());
        // Blank UIDs are set on both the source item and its copies, and twenty rounds must pass
        // without raising a dialog from the worker.
        for (int row = 0; row < 20; ++row) {
            const PrintBandRef copy = run[2]->CloneBand();
            copy->Items()[0]->SetUID(QString());
        }
        const JSONItemRef out = JSONItem::NewArray();
        for (const PrintBandRef &band : run)
            out->Append(band->SerializeJSON());
        // Read after onWorker returns, so the worker has to be finished by then.
        engineText = reportText(out);
    });
    EXPECT_EQ(dialogs.Count(), 0);
    // Unshifted: the engine reads positions as stored.
    EXPECT_TRUE(engineText.contains(QStringLiteral(R"("position":[236.0,8.0,240.0,24.0])"))) << engineText.toStdString();
}

}  // namespace
