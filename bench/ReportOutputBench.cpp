// Report output: 10,000 rows (200 pages of 50 rows, each five texts and a
// rule) written as PDF into memory, as CSV and as 200 HTML pages, and one
// paint of a dense A4 page (250 wrapped or justified texts) at scale 1 and 2.
// Each beside its anchor: the same marks made straight through Qt (PDF,
// paint) or the same bytes written straight to files (CSV, HTML).

#include "platform/GraphicsSurface.h"
#include "reports/model/Document.h"
#include "reports/model/LineItem.h"
#include "reports/model/Page.h"
#include "reports/model/QMR_Zadaru.h"
#include "reports/model/StyleSet.h"
#include "reports/model/TextItem.h"
#include "reports/model/View.h"
#include "reports/model/renderers/GraphicsRenderer.h"
#include "reports/model/renderers/HTMLRenderer.h"
#include "reports/model/renderers/QMR_CSVDocument.h"
#include "reports/model/renderers/QMR_ZadaruDynaPDF.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace QMR_Zadaru;

namespace {

// Benchmarks run in pairs, a plain anchor beside the report code it is compared with. RowsDocument
// and DensePage build their input once and keep it, and the benchmarks fetch it before their
// loops, so building pages is not timed. The row texts come from CellText on both sides, which
// keeps content equal. File output goes through ShmFile into one temporary folder, while PDF bytes
// and painted pixels stay in memory. main must create the QGuiApplication before a benchmark runs,
// since fonts and painting depend on it.
constexpr int kPages = 200;
constexpr int kRows = 50;
constexpr int kColumns = 5;

// Rows count on across pages from zero, so the first cell of the second page reads "Row 50 entry
// 0".
QString CellText(int row, int column)
{
    return QStringLiteral("Row %1 entry %2").arg(row).arg(column);
}

View Unit()
{
    View v;
    v.Scale = 1;
    return v;
}

std::shared_ptr<Document> RowsDocument()
{
    // Later callers get this same document, so a benchmark must not change it.
    static std::shared_ptr<Document> doc;
    if (doc)
        return doc;
    doc = std::make_shared<Document>();
    auto style = std::make_shared<StyleSet>();
    style->SetTextFont(QStringLiteral("Liberation Sans"));
    style->SetTextSize(9);
    int row = 0;
    for (int p = 0; p < kPages; ++p) {
        auto page = std::make_shared<Page>(595, 842, style);
        for (int r = 0; r < kRows; ++r, ++row) {
            // The last row, r = 49, has its top at 804 and its rule at 819, inside the page height
            // of 842.
            const double top = 20 + r * 16;
            for (int c = 0; c < kColumns; ++c)
                page->Append(std::make_shared<TextItem>(CellText(row, c), 20 + c * 110, top, 105, 14));
            page->Append(std::make_shared<LineItem>(20, top + 15, 575, top + 15));
        }
        doc->AppendPage(page);
    }
    return doc;
}

// Anchor: the same texts and rules drawn straight on a PDF writer.
void BM_PdfMarksStraightThroughQt(benchmark::State &state)
{
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, so the coordinates of RowsDocument
        // can be used unchanged.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSize(595, 842), QPageSize::Point, QString(), QPageSize::ExactMatch));
        // Without margins the painter's origin is the page corner. Size and margins are set before
        // the painter begins, so the first page already has them.
        writer.setPageMargins(QMarginsF());
        QPainter p(&writer);
        p.setFont(GraphicsSurface::MakeFont(QStringLiteral("Liberation Sans"), 9));
        int row = 0;
        for (int page = 0; page < kPages; ++page) {
            // Beginning the painter opens the first page. Calling newPage for page 0 too would
            // leave a blank page in front.
            if (page > 0)
                writer.newPage();
            for (int r = 0; r < kRows; ++r, ++row) {
                const double top = 20 + r * 16;
                // drawText at a point takes the baseline, hence top + 9, where TextItem is given
                // the top of its box.
                for (int c = 0; c < kColumns; ++c)
                    p.drawText(QPointF(20 + c * 110, top + 9), CellText(row, c));
                p.drawLine(QPointF(20, top + 15), QPointF(575, top + 15));
            }
        }
        // Ending the painter completes the PDF, so the size is read only afterwards.
        p.end();
        benchmark::DoNotOptimize(bytes.size());
        state.counters["pdf_bytes"] = double(bytes.size());
    }
}
BENCHMARK(BM_PdfMarksStraightThroughQt)->Unit(benchmark::kMillisecond);

void BM_PdfTenThousandRowsInMemory(benchmark::State &state)
{
    auto doc = RowsDocument();
    for (auto _ : state) {
        // A new renderer for each pass keeps one pass's output out of the next one's byte count.
        QMR_ZadaruDynaPDF::Renderer pdf;
        doc->Render(&pdf, Unit());
        benchmark::DoNotOptimize(pdf.m_sBuffer.size());
        state.counters["pdf_bytes"] = double(pdf.m_sBuffer.size());
    }
}
BENCHMARK(BM_PdfTenThousandRowsInMemory)->Unit(benchmark::kMillisecond);

// Gives a path only and creates no file. The folder is made on the first call and removed with its
// contents at exit. /dev/shm is held in memory on Linux, which keeps disk speed out of the
// figures; without it the system's temporary folder is used.
QString ShmFile(const QString &name)
{
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/tb-bench-XXXXXX")
                                                                         : QDir::tempPath() + QStringLiteral("/tb-bench-XXXXXX"));
    return QDir(folder.path()).filePath(name);
}

// Anchor: the same CSV bytes joined and written with one QFile.
void BM_CsvBytesStraightToAFile(benchmark::State &state)
{
    const QString path = ShmFile(QStringLiteral("anchor.csv"));
    for (auto _ : state) {
        QStringList lines;
        for (int r = 0; r < kPages * kRows; ++r) {
            QStringList cells;
            for (int c = 0; c < kColumns; ++c)
                cells << CellText(r, c);
            lines << cells.join(QLatin1Char(','));
        }
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // join puts breaks only between lines, so the last row's line end is added here.
        f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }
}
BENCHMARK(BM_CsvBytesStraightToAFile)->Unit(benchmark::kMillisecond);

void BM_CsvTenThousandRows(benchmark::State &state)
{
    const QString path = ShmFile(QStringLiteral("rows.csv"));
    for (auto _ : state) {
        // Filling the 50,000 cells is timed along with the export, as the anchor also builds its
        // texts inside the loop.
        QMR_CSVDocument csv;
        for (int r = 0; r < kPages * kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                csv.SetCell(r, c, CellText(r, c));
        benchmark::DoNotOptimize(csv.ExportFile(path, true));
    }
}
BENCHMARK(BM_CsvTenThousandRows)->Unit(benchmark::kMillisecond);

// Anchor: 200 files of the pages' size written straight.
void BM_HtmlSizedFilesStraight(benchmark::State &state)
{
    // Made once outside the loop, so the passes time naming, opening, writing and closing. The
    // page_bytes counter of BM_HtmlTwoHundredPages shows how near 64 KiB comes to a real page.
    const QByteArray page(64 * 1024, 'x');
    for (auto _ : state)
        for (int p = 0; p < kPages; ++p) {
            QFile f(ShmFile(QStringLiteral("anchor_%1.html").arg(p)));
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(page);
        }
}
BENCHMARK(BM_HtmlSizedFilesStraight)->Unit(benchmark::kMillisecond);

void BM_HtmlTwoHundredPages(benchmark::State &state)
{
    auto doc = RowsDocument();
    qint64 bytes = 0;
    for (auto _ : state)
        for (int p = 0; p < kPages; ++p) {
            // Pads the number to three digits: page 7 goes to page_007.html.
            const QString file = ShmFile(QStringLiteral("page_%1.html").arg(p, 3, 10, QLatin1Char('0')));
            HTMLRenderer html(file);
            std::shared_ptr<IPage> page = doc->Page(p);
            Render(page, &html, Unit());
            if (p == 0)
                bytes = QFileInfo(file).size();
        }
    state.counters["page_bytes"] = double(bytes);
}
BENCHMARK(BM_HtmlTwoHundredPages)->Unit(benchmark::kMillisecond);

// At size 7 these 100 characters are far wider than the 108 unit boxes, so each text has to wrap.
const char *kLongText =
    "Entries gathered per day and activity are published weekly as one report for the whole team to read.";

PageRef DensePage()
{
    static PageRef page;
    if (page)
        return page;
    auto style = std::make_shared<StyleSet>();
    style->SetTextFont(QStringLiteral("Liberation Sans"));
    style->SetTextSize(7);
    page = std::make_shared<Page>(595, 842, style);
    for (int i = 0; i < 250; ++i) {
        // Five columns, filled row by row: i = 7 is column 2 of row 1, at left 244 and top 36. The
        // last, i = 249, ends at 576 by 820, still on the page.
        auto text = std::make_shared<TextItem>(QString::fromLatin1(kLongText), 20 + (i % 5) * 112, 20 + (i / 5) * 16, 108, 16);
        text->SetWrapLines(true);
        // Every odd text gets a StyleSet of its own in which only the alignment is set; font and
        // size are set on the page's style alone.
        if (i % 2) {
            auto justify = std::make_shared<StyleSet>();
            justify->SetTextAlign(TextAlignment::Justify);
            text->SetStyle(justify);
        }
        page->Append(text);
    }
    return page;
}

// Anchor: the same 250 texts drawn straight with QPainter, wrapped by Qt.
void BM_DensePageStraightThroughQt(benchmark::State &state)
{
    const double scale = double(state.range(0));
    QImage image(int(595 * scale), int(842 * scale), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        // Filled before scaling because image.rect() is already in pixels, 1190 by 1684 at scale
        // 2.
        p.fillRect(image.rect(), Qt::white);
        p.scale(scale, scale);
        p.setFont(GraphicsSurface::MakeFont(QStringLiteral("Liberation Sans"), 7));
        // All texts are left aligned here; the justifying of the odd ones is work only the report
        // page asks for.
        for (int i = 0; i < 250; ++i)
            p.drawText(QRectF(20 + (i % 5) * 112, 20 + (i / 5) * 16, 108, 16), Qt::TextWordWrap, QString::fromLatin1(kLongText));
    }
}
BENCHMARK(BM_DensePageStraightThroughQt)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_DensePagePaint(benchmark::State &state)
{
    const double scale = double(state.range(0));
    QImage image(int(595 * scale), int(842 * scale), QImage::Format_ARGB32_Premultiplied);
    std::shared_ptr<IPage> page = DensePage();
    View view;
    // The zoom travels in the view, not in a painter transform as in the anchor.
    view.Scale = scale;
    for (auto _ : state) {
        // The renderer holds a pointer to the surface, so it is declared second and destroyed
        // first.
        GraphicsSurface g(&image);
        GraphicsRenderer renderer(&g);
        Render(page, &renderer, view);
    }
}
BENCHMARK(BM_DensePagePaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // Must precede the application object, which picks its platform plugin when constructed.
    // Offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
