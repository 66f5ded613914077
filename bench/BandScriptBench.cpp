// Band scripts and the script editor's menu, each beside its anchor in the
// same run:
// - one scripted body row (UID table, field table, cached compile, a 10-line
//   script with two field reads, a text and a style), with the run's one
//   context and with a context made per row, against copying the row's band
//   alone (which the engine does for every scripted row anyway);
// - the "Script" menu over 1,000 styles, 500 UIDs and 200 images, as a tree
//   and as the shown QMenu, against drawing the 1,000 style samples and
//   listing the images folder alone.

#include "platform/GraphicsSurface.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintStyle.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"
#include "reports/designer/scripteditor/ScriptArea.h"
#include "reports/engine/ScriptContext.h"
#include "reports/engine/ScriptMaster.h"
#include "reports/model/PreferencesModule.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace DEZ_PrintKit;

namespace {

const char *kScript =
    "Dim hours As Double = SC_GetFieldDoubleValue(\"duration\") / 60\n"
    "Dim note As String = SC_GetFieldStringValue(\"note\")\n"
    "If hours > 1 Then\n"
    "  SC_SetStyle(\"noteText\", \"Warning\")\n"
    "Else\n"
    "  SC_SetStyle(\"noteText\", \"Plain\")\n"
    "End If\n"
    "If note = \"\" Then note = \"(none)\"\n"
    "SC_SetTextItemValue(\"label\", note + \" \" + Str(hours))\n"
    "SC_SetStyle(\"box\", \"Frame\")\n";

// A body band as a report has it: fields, texts and a frame.
PrintBandRef bodyBand()
{
    auto band = std::make_shared<PrintBand>();
    band->BandType = QStringLiteral("Body");
    band->SetScript(QString::fromLatin1(kScript));
    // Each pair is the UID the script asks for, then the column name that rowFields uses as its
    // key. The script reads just the first two; the others make the band, and so its copy, a more
    // usual size.
    const char *fields[][2] = {{"duration", "entries.duration"}, {"note", "entries.note"}, {"when", "entries.dateTime"},
                               {"activity", "activities.name"}};
    for (const auto &f : fields) {
        auto item = std::make_shared<PrintField>();
        item->SetUIDUnchecked(QString::fromLatin1(f[0]));
        item->FieldName = QString::fromLatin1(f[1]);
        band->AppendItem(item);
    }
    // Of these, label gets a value and noteText a style from the script; title and sub are left
    // alone by it.
    for (const char *uid : {"label", "noteText", "title", "sub"}) {
        auto item = std::make_shared<PrintText>();
        item->SetUIDUnchecked(QString::fromLatin1(uid));
        band->AppendItem(item);
    }
    auto box = std::make_shared<PrintRect>();
    box->SetUIDUnchecked(QStringLiteral("box"));
    band->AppendItem(box);
    return band;
}

// The values for one row, keyed by column name as in the band's FieldName. They depend on the row
// number alone, so the scripted benchmarks see the same data for the same row.
DictionaryRef rowFields(int row)
{
    auto fields = std::make_shared<Dictionary>();
    fields->SetValue("entries.id", qint64(row));
    fields->SetValue("entries.dateTime", "2026-12-17 09:00:00");
    // Durations run from 0 to 179 and start over, so rows fall on both sides of the script's
    // one-hour test.
    fields->SetValue("entries.duration", double(row % 180));
    // Rows 3, 6, 9 and so on carry an empty note, so the script's replacement by (none) is part of
    // the measured mix.
    fields->SetValue("entries.note", row % 3 ? QStringLiteral("note") : QString());
    fields->SetValue("activities.name", "Code");
    fields->SetValue("entries.activityId", qint64(1));
    return fields;
}

void BM_Anchor_CopyBand(benchmark::State &state)
{
    const PrintBandRef band = bodyBand();
    for (auto _ : state)
        benchmark::DoNotOptimize(band->CloneBand());
}
BENCHMARK(BM_Anchor_CopyBand)->Unit(benchmark::kMicrosecond);

void BM_ScriptedRow(benchmark::State &state)
{
    const PrintBandRef band = bodyBand();
    ScriptMaster runner;
    // Made once outside the loop, so its construction is not timed and whatever it keeps carries
    // over from row to row.
    ScriptContext context;
    int row = 0;
    for (auto _ : state) {
        // The script changes styles and text in the band it is given, so each row works on its own
        // copy and the template stays as built. The copy is timed too; BM_Anchor_CopyBand shows
        // how much of the result it accounts for.
        const PrintBandRef copy = band->CloneBand();
        ++row;
        const QString entry = runner.ScriptRow(context, copy, rowFields(row), row);
        // A non-empty result is taken as a failure and reported as the benchmark's error, so a
        // broken script can't pass for a fast one.
        if (!entry.isEmpty())
            state.SkipWithError(entry.toUtf8().constData());
    }
}
BENCHMARK(BM_ScriptedRow)->Unit(benchmark::kMicrosecond);

// Differs from BM_ScriptedRow only in making and destroying the context inside the timed loop. The
// runner is still shared, so the gap between the two results is the price of a context per row.
void BM_ScriptedRowWithAContextPerRow(benchmark::State &state)
{
    const PrintBandRef band = bodyBand();
    ScriptMaster runner;
    int row = 0;
    for (auto _ : state) {
        const PrintBandRef copy = band->CloneBand();
        ScriptContext context;
        ++row;
        const QString entry = runner.ScriptRow(context, copy, rowFields(row), row);
        if (!entry.isEmpty())
            state.SkipWithError(entry.toUtf8().constData());
    }
}
BENCHMARK(BM_ScriptedRowWithAContextPerRow)->Unit(benchmark::kMicrosecond);

// The area both menu benchmarks share, made on the first call and kept until the process ends.
// That first call comes from a running benchmark, after main has made the QApplication.
ScriptArea &menuArea()
{
    static ScriptArea *area = [] {
        auto *a = new ScriptArea;
        a->EditorType = QStringLiteral("Script");
        for (int b = 0; b < 10; ++b) {
            auto band = std::make_shared<PrintBand>();
            for (int i = 0; i < 50; ++i) {
                auto item = std::make_shared<PrintText>();
                // Band and item number together keep the 500 UIDs distinct, from item_0_0 to
                // item_9_49.
                item->SetUIDUnchecked(QStringLiteral("item_%1_%2").arg(b).arg(i));
                band->AppendItem(item);
            }
            a->aroBand.push_back(band);
        }
        return a;
    }();
    return *area;
}

void BM_Anchor_DrawStyleSamplesAndListImages(benchmark::State &state)
{
    // The surfaces made in the loop hold a pointer to this image, so it is declared outside and
    // outlives them.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        GraphicsSurface measuring(&scratch);
        for (const DictStyles::Entry &e : DictStyles::Snapshot())
            benchmark::DoNotOptimize(e.second->Draw(&measuring));
        // Unsorted leaves the cost of ordering the names out of the anchor.
        benchmark::DoNotOptimize(QDir(PreferencesModule::AppImageDirectory()).entryList(QDir::Files, QDir::Unsorted));
    }
}
BENCHMARK(BM_Anchor_DrawStyleSamplesAndListImages)->Unit(benchmark::kMillisecond);

void BM_ScriptMenuTree(benchmark::State &state)
{
    ScriptArea &area = menuArea();
    for (auto _ : state) {
        const MenuItemRef base = MenuItem::New(QString());
        area.ScriptMenuBuild(base, QStringLiteral("<STYLE>"));
        // The count of 1000 has to agree with the number of styles main stores; change both
        // together. The check keeps an incomplete menu from being reported as a quick one.
        if (base->Count() != 1 || base->Child(0)->Count() != 1000)
            state.SkipWithError("the style menu is not complete");
    }
}
BENCHMARK(BM_ScriptMenuTree)->Unit(benchmark::kMillisecond);

void BM_ScriptMenuShown(benchmark::State &state)
{
    ScriptArea &area = menuArea();
    for (auto _ : state) {
        const MenuItemRef base = MenuItem::New(QString());
        area.ScriptMenuBuild(base, QStringLiteral("<STYLE>"));
        // The area is passed along with the tree, yet the menu is deleted at the end of each
        // iteration, so menus don't pile up during the run. Deleting it is therefore part of the
        // time. The callback is empty because no entry is chosen.
        std::unique_ptr<QMenu> menu(ScriptArea::MenuFromTree(base, &area, [](const MenuItemRef &) {}));
        benchmark::DoNotOptimize(menu.get());
    }
}
BENCHMARK(BM_ScriptMenuShown)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // Qt reads this variable when the application object is made, so it must be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    // Set before AppImageDirectory is first asked for below, so the images go to the temporary
    // folder, which is removed when main returns.
    PreferencesModule::SetApplicationDataFolder(home.path());
    for (int i = 0; i < 1000; ++i) {
        auto style = std::make_shared<PrintStyle>();
        style->Name = QStringLiteral("Style number %1").arg(i);
        // Sizes go from 10 to 23. As 14 is even, odd sizes are the bold ones: style 13 is 23 bold
        // and style 14 is 10 plain.
        style->TextSize = 10 + i % 14;
        style->Bold = i % 2;
        style->FillColor = Color(255, 250, 200, 0);
        DictStyles::Store(style->Name, style);
    }
    QImage logo(32, 32, QImage::Format_ARGB32);
    logo.fill(QColor(30, 120, 60));
    for (int i = 0; i < 200; ++i)
        logo.save(QDir(PreferencesModule::AppImageDirectory()).filePath(QStringLiteral("image%1.png").arg(i)));
    // The style table and the image folder must be filled by now, since the menu benchmarks read
    // both. QApplication has already taken its own options out of argc and argv, which leaves the
    // rest for the benchmark library.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
