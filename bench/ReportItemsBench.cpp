// Report items and bands, each beside its anchor in the same run:
// - copying a band of 20 mixed items (the undo snapshot and the engine's
//   per-row script copy) against making 20 bare items;
// - loading 50 bands x 40 items from text (parsing included, no canvas; and
//   onto a canvas, which checks every UID against every item) against parsing
//   the same text alone, against nlohmann::json parsing it and against the
//   platform's previous reader; writing them against writing the parsed tree
//   alone;
// - painting 10 bands with 200 texts, 10 images and 30 shapes offscreen
//   against drawing the same 200 strings with a bare QPainter.

#include "platform/GraphicsSurface.h"
#include "platform/JSONItem.h"
#include "reports/definition/DesignCanvas.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintBarcode.h"
#include "reports/definition/items/PrintConstant.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"
#include "reports/model/PreferencesModule.h"
#include "support/NlohmannJSONTree.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace DEZ_PrintKit;

namespace {

// Measures copying, loading, writing and painting of report items on generated bands. mixedItem()
// and mixedBand() make the items, fiftyBandsText() turns 50 such bands into JSON text, and the
// parse, load and write benchmarks all start from that text, so their times can be compared
// directly. The painting pair uses its own canvas from fillPaintCanvas(). Input is prepared ahead
// of each timing loop, and main() must have set up the data folder, default style and logo picture
// before any benchmark runs.
QString reportText(const JSONItemRef &item)
{
    JSONWriteOptions options;
    // The input text and both write benchmarks get their number format here, so a change to the
    // pattern shifts all of them together.
    options.doublePattern = QStringLiteral("-0.0##############");
    return item->ToString(options);
}

// Item `i` of a band: texts, fields and constants most, then shapes, lines,
// images and barcodes.
PrintItemRef mixedItem(int i, DesignCanvas *canvas)
{
    PrintItemRef item;
    // The pattern repeats every ten items: three texts, two fields, and one each of constant,
    // rectangle, line, image and barcode. A band of 40 therefore holds 12 texts, 8 fields and 4 of
    // each other kind.
    switch (i % 10) {
    case 0:
    case 1:
    case 2: {
        auto t = std::make_shared<PrintText>(canvas);
        t->Data = QStringLiteral("Text number %1 of the band").arg(i);
        item = t;
        break;
    }
    case 3:
    case 4: {
        auto f = std::make_shared<PrintField>(canvas);
        f->FieldName = QStringLiteral("entries.field%1").arg(i);
        // Called after FieldName is assigned, since it has to work from the new name.
        f->UpdateFieldName();
        item = f;
        break;
    }
    case 5: {
        auto c = std::make_shared<PrintConstant>(canvas);
        c->ConstantKey = QStringLiteral("Company");
        item = c;
        break;
    }
    case 6: item = std::make_shared<PrintRect>(0, 0, 40, 20, canvas); break;
    case 7: item = std::make_shared<PrintLine>(0, 0, 200, 0, canvas); break;
    case 8: {
        auto image = std::make_shared<PrintImage>(canvas);
        image->Name = QStringLiteral("logo");
        item = image;
        break;
    }
    default: item = std::make_shared<PrintBarcode>(canvas); break;
    }
    item->SetUIDUnchecked(QStringLiteral("Item%1").arg(i));
    // Five items to a row, 100 apart, with rows 16 apart: item 7 lands at Left 210 and top 18.
    item->Left = 10 + (i % 5) * 100;
    item->SetTop(2 + (i / 5) * 16);
    return item;
}

// Builds one "Body" band whose items carry UIDs counted from uidBase. Callers that put several
// bands into one report must space the bases by at least the item count, or UIDs repeat between
// bands.
PrintBandRef mixedBand(int items, DesignCanvas *canvas, int uidBase = 0)
{
    auto band = std::make_shared<PrintBand>(canvas);
    band->BandType = QStringLiteral("Body");
    // Grows with the rows of five: 20 items give 84, while their last row starts at 50.
    band->Height = 20 + (items / 5) * 16;
    for (int i = 0; i < items; ++i) {
        PrintItemRef item = mixedItem(i, canvas);
        // Replaces the UID that mixedItem() gave, which counts from zero in every band. With
        // uidBase 80, item 5 becomes Item85.
        item->SetUIDUnchecked(QStringLiteral("Item%1").arg(uidBase + i));
        band->AppendItem(item);
    }
    return band;
}

void BM_Anchor_Make20BareItems(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<PrintItemRef> items;
        // Keeps the vector from growing inside the loop, so the time goes to the items and not to
        // moving pointers. Destroying the 20 items at the end of each pass is still counted.
        items.reserve(20);
        for (int i = 0; i < 20; ++i)
            items.push_back(std::make_shared<PrintBarcode>(nullptr));
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_Anchor_Make20BareItems)->Unit(benchmark::kMicrosecond);

void BM_CopyBandOf20MixedItems(benchmark::State &state)
{
    // Built once outside the loop. Each pass then pays for one clone and for releasing it.
    const PrintBandRef band = mixedBand(20, nullptr);
    for (auto _ : state) {
        PrintBandRef copy = band->CloneBand();
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyBandOf20MixedItems)->Unit(benchmark::kMicrosecond);

// Serializes real bands instead of using a fixed sample, so the text follows whatever
// SerializeJSON() writes. It holds 2000 items, and the base of b * 40 gives them the distinct UIDs
// Item0 to Item1999.
QString fiftyBandsText()
{
    const JSONItemRef bands = JSONItem::NewArray();
    for (int b = 0; b < 50; ++b)
        bands->Append(mixedBand(40, nullptr, b * 40)->SerializeJSON());
    return reportText(bands);
}

void BM_Anchor_Parse50Bands(benchmark::State &state)
{
    const QString text = fiftyBandsText();
    for (auto _ : state) {
        JSONItemRef json = JSONItem::Parse(text);
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_Anchor_Parse50Bands)->Unit(benchmark::kMillisecond);

// Anchor that no change here moves: the same text's UTF-8 parsed by
// nlohmann::json into its own document (what the platform's reader went
// through before it read the text itself).
void BM_Anchor_LibraryParse50Bands(benchmark::State &state)
{
    // The conversion to UTF-8 happens before timing, so only the library's own parsing is
    // measured.
    const std::string text = fiftyBandsText().toStdString();
    for (auto _ : state) {
        auto json = nlohmann::ordered_json::parse(text);
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_Anchor_LibraryParse50Bands)->Unit(benchmark::kMillisecond);

// Anchor: the same text read the way the platform read it before (UTF-8 copy,
// nlohmann's document, then the item tree).
void BM_Anchor_PreviousReaderParse50Bands(benchmark::State &state)
{
    const QString text = fiftyBandsText();
    for (auto _ : state) {
        // Takes the QString itself, so unlike in the library anchor above, the UTF-8 copy is part
        // of the measured time.
        auto json = NlohmannJSONTree::Parse(text);
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_Anchor_PreviousReaderParse50Bands)->Unit(benchmark::kMillisecond);

void BM_Load50BandsOf40Items(benchmark::State &state)
{
    const QString text = fiftyBandsText();
    for (auto _ : state) {
        // Parsed again in each pass on purpose: subtracting the time of BM_Anchor_Parse50Bands
        // leaves the cost of building bands and items from the tree.
        const JSONItemRef json = JSONItem::Parse(text);
        std::vector<PrintBandRef> bands;
        for (int i = 0; i < json->Count(); ++i)
            bands.push_back(PrintBand::FromJSON(json->ChildAt(i), nullptr, nullptr));
        benchmark::DoNotOptimize(bands);
    }
}
BENCHMARK(BM_Load50BandsOf40Items)->Unit(benchmark::kMillisecond);

void BM_Load50BandsOf40ItemsOntoACanvas(benchmark::State &state)
{
    const QString text = fiftyBandsText();
    for (auto _ : state) {
        // A fresh canvas for each pass. A kept one would still hold the previous pass's bands,
        // whose 2000 UIDs are the same as those about to be loaded.
        DesignCanvas canvas;
        const JSONItemRef json = JSONItem::Parse(text);
        // A band joins canvas.Bands only after FromJSON() has returned, so the work of checking
        // grows as the load proceeds: the last band is read while the canvas already holds 49
        // bands with 1960 items.
        for (int i = 0; i < json->Count(); ++i)
            canvas.Bands.push_back(PrintBand::FromJSON(json->ChildAt(i), &canvas, nullptr));
        benchmark::DoNotOptimize(canvas.Bands);
    }
}
BENCHMARK(BM_Load50BandsOf40ItemsOntoACanvas)->Unit(benchmark::kMillisecond);

// The same with one UID batch over the whole load, as a canvas loading a
// report opens it: each band's items join the index as the band is appended.
void BM_Load50BandsOf40ItemsOntoACanvasOneBatch(benchmark::State &state)
{
    const QString text = fiftyBandsText();
    for (auto _ : state) {
        DesignCanvas canvas;
        // Declared after the canvas it refers to, so it is destroyed first. It stays open over the
        // whole loop below, and closing it falls within the timed pass.
        DesignCanvas::UIDBatch names(canvas);
        const JSONItemRef json = JSONItem::Parse(text);
        for (int i = 0; i < json->Count(); ++i) {
            canvas.Bands.push_back(PrintBand::FromJSON(json->ChildAt(i), &canvas, nullptr));
            // Must follow the push_back, because it reads the band just added from the end of the
            // list. Without this call the open batch would not be told of the band's items.
            names.AddedBand(*canvas.Bands.back());
        }
        benchmark::DoNotOptimize(canvas.Bands);
    }
}
BENCHMARK(BM_Load50BandsOf40ItemsOntoACanvasOneBatch)->Unit(benchmark::kMillisecond);

void BM_Anchor_WriteParsedTree(benchmark::State &state)
{
    // The tree is parsed once and only turned into text in the loop, which is the share of writing
    // that involves no bands or items.
    const JSONItemRef json = JSONItem::Parse(fiftyBandsText());
    for (auto _ : state) {
        QString text = reportText(json);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_Anchor_WriteParsedTree)->Unit(benchmark::kMillisecond);

void BM_Write50BandsOf40Items(benchmark::State &state)
{
    const JSONItemRef json = JSONItem::Parse(fiftyBandsText());
    std::vector<PrintBandRef> bands;
    for (int i = 0; i < json->Count(); ++i)
        bands.push_back(PrintBand::FromJSON(json->ChildAt(i), nullptr, nullptr));
    for (auto _ : state) {
        // Each pass builds a new tree from the bands and then writes it. The difference from
        // BM_Anchor_WriteParsedTree is thus the cost of SerializeJSON() and of putting the tree
        // together.
        const JSONItemRef out = JSONItem::NewArray();
        for (const PrintBandRef &band : bands)
            out->Append(band->SerializeJSON());
        QString text = reportText(out);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_Write50BandsOf40Items)->Unit(benchmark::kMillisecond);

// 10 bands: 200 texts (20 each), 10 images (1 each), 30 shapes (3 each).
void fillPaintCanvas(DesignCanvas &canvas)
{
    for (int b = 0; b < 10; ++b) {
        auto band = std::make_shared<PrintBand>(&canvas);
        // One band of the ten has another type, so the canvas does not consist of "Body" bands
        // alone.
        band->BandType = b == 3 ? QStringLiteral("Break") : QStringLiteral("Body");
        band->Height = 60;
        // Bands are 60 high and start 70 apart, which leaves a gap of 10. The last one spans 630
        // to 690 and so stays on the 792 high page.
        band->SetTop(b * 70);
        // Odd bands get a script and even ones an empty string, so both kinds are on the canvas.
        band->SetScript(b % 2 ? QStringLiteral("x") : QString());
        for (int i = 0; i < 20; ++i) {
            auto t = std::make_shared<PrintText>(&canvas);
            t->Data = QStringLiteral("Entry %1 of band %2, a text that needs its box").arg(i).arg(b);
            // Four columns and five rows: text 7 sits at Left 394 and top 11, and the last row
            // ends at 55, inside the band's height of 60.
            t->Left = 4 + (i % 4) * 130;
            t->SetTop((i / 4) * 11);
            t->Width = 125;
            t->Height = 11;
            band->AppendItem(t);
        }
        auto image = std::make_shared<PrintImage>(&canvas);
        // Has to match the file name of the logo.png that main() saves.
        image->Name = QStringLiteral("logo");
        // The logo is 400 by 200 and the box is square, so keeping the proportions means the
        // picture cannot fill its box.
        image->RetainAspectRatio = true;
        image->Left = 480;
        image->Width = 50;
        image->Height = 50;
        band->AppendItem(image);
        band->AppendItem(std::make_shared<PrintRect>(2, 2, 530, 56, &canvas));
        band->AppendItem(std::make_shared<PrintOval>(440, 5, 30, 30, &canvas));
        band->AppendItem(std::make_shared<PrintLine>(2, 58, 530, 58, &canvas));
        canvas.Bands.push_back(band);
    }
}

// Uses the same page size, column spacing and row spacing as the canvas, but runs the rows on
// without bands: the last string is drawn at 394, 559. The painter is opened and closed in each
// pass, as the surface is in the benchmark below.
void BM_Anchor_PainterDraws200Strings(benchmark::State &state)
{
    QImage page(612, 792, QImage::Format_ARGB32_Premultiplied);
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(11);
    for (auto _ : state) {
        QPainter p(&page);
        p.fillRect(page.rect(), Qt::white);
        p.setFont(font);
        for (int i = 0; i < 200; ++i)
            p.drawText(4 + (i % 4) * 130, 20 + (i / 4) * 11, QStringLiteral("Entry %1 of band, a text that needs its box").arg(i));
    }
}
BENCHMARK(BM_Anchor_PainterDraws200Strings)->Unit(benchmark::kMillisecond);

void BM_Paint10Bands200Texts10Images30Shapes(benchmark::State &state)
{
    DesignCanvas canvas;
    // The canvas is filled once, so the loop measures drawing alone and not the making of items.
    fillPaintCanvas(canvas);
    QImage page(612, 792, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        GraphicsSurface g(&page);
        canvas.Draw(g);
    }
}
BENCHMARK(BM_Paint10Bands200Texts10Images30Shapes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, which is when Qt chooses its platform
    // plugin. It lets the benchmarks run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    // Points the application data at a temporary folder, so the run does not touch the user's own.
    // This comes before AppImageDirectory() is asked for below, and home must live until the
    // benchmarks have finished.
    PreferencesModule::SetApplicationDataFolder(home.path());
    DictStyles::Store(QStringLiteral("DefaultStyle"), DefaultStyle());
    QImage logo(400, 200, QImage::Format_ARGB32);
    logo.fill(QColor(30, 120, 60));
    logo.save(QDir(PreferencesModule::AppImageDirectory()).filePath(QStringLiteral("logo.png")));
    // Runs after QApplication has taken its own options out of argv, leaving the rest for the
    // benchmark library.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
