/*
 * Checks that one laid-out page looks the same on paper and on screen. A report run yields a page
 * array, which becomes a single document; that document is rendered to a PDF and rasterised by
 * pdftoppm, and also shown in a live viewer widget and grabbed. Both pictures are cut to the bare
 * 400 x 300 page and reduced to ink rows and an ink total, which tolerate small differences in
 * glyph drawing that a pixel comparison would not.
 */
#include "reports/designer/DesignerWindows.h"
#include "reports/engine/GroupedRunFixture.h"

#include "reports/designer/viewer/QMR_ZadaruViewer.h"
#include "reports/model/View.h"
#include "reports/model/renderers/OutputTestSupport.h"
#include "reports/model/renderers/QMR_ZadaruDynaPDF.h"

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace {

class EngineRunViewerTest : public GroupedRunFixture {};

// The rows of the picture that hold ink, as runs [first, last]: the text
// lines and rules of the page.
QList<QPair<int, int>> InkRuns(const QImage &image)
{
    QList<QPair<int, int>> runs;
    int start = -1;
    // Goes one row past the picture, where no pixel is read and ink stays false, so a run touching
    // the bottom is closed too: ink in rows 298 and 299 of 300 is stored at y = 300 as [298, 299].
    for (int y = 0; y <= image.height(); ++y) {
        bool ink = false;
        for (int x = 0; y < image.height() && x < image.width() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 128;
        if (ink && start < 0)
            start = y;
        if (!ink && start >= 0) {
            runs << qMakePair(start, y - 1);
            start = -1;
        }
    }
    return runs;
}

int InkCount(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}

// Page 1 of a real run as poppler draws its PDF at 72 dpi and as the viewer
// draws it at 100 %: the same text lines at the same heights, about the same
// ink.
TEST_F(EngineRunViewerTest, PageOneOfTheRunsPDFMatchesTheViewersPicture)
{
    ReportQMR engine(designerWrapper(), Json(Definition()));
    ReportQMR::PageArrayRef pages;
    run(engine, &pages);
    ASSERT_TRUE(pages);
    ASSERT_GE(pages->size(), 2u);
    const auto document = DocumentOf(*pages);

    const QString pdf = QDir(TestEnvironment::NewFolder(QStringLiteral("out"))).filePath(QStringLiteral("run.pdf"));
    {
        // The inner block destroys the renderer before pdftoppm opens the file.
        QMR_ZadaruDynaPDF::Renderer renderer(pdf);
        QMR_Zadaru::View view;
        view.Scale = 1;
        document->Render(&renderer, view);
    }
    const QString prefix = QFileInfo(pdf).path() + QStringLiteral("/page1");
    // With -singlefile the output is exactly prefix.png, without a page number; at 72 dpi one
    // point is one pixel.
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
                                         QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix});
    const QImage printed = QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(printed.size(), QSize(400, 300));

    QWidget window;
    window.resize(640, 420);
    auto *viewer = new QMR_ZadaruViewer(&window);
    viewer->setGeometry(0, 0, 640, 420);
    window.show();
    ASSERT_TRUE(DesignerWindows::WaitForExposed(&window));
    viewer->SetDocument(document);
    viewer->SetScale(1.0);
    // Read before Update, so that only a later paint ends the wait.
    const int before = viewer->PaintCount();
    viewer->Update();
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return viewer->PaintCount() > before; }));
    DesignerWindows::Screenshot(&window, QStringLiteral("engine-run-viewer-page1"));
    ASSERT_TRUE(viewer->View());
    const QMR_Zadaru::View view = *viewer->View();
    const QRect page(int(view.ViewXFromX(0)), int(view.ViewYFromY(0)), 400, 300);
    const QImage shot = viewer->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // QImage::copy fills whatever lies outside the source with 0, which would count as black ink.
    ASSERT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(page)) << page.x() << "," << page.y();
    const QImage shown = shot.copy(page);

    const auto printedRuns = InkRuns(printed), shownRuns = InkRuns(shown);
    // Page header, group header and thirteen entries at least.
    ASSERT_GE(printedRuns.size(), 15);
    // Must stop the test on a mismatch, since the loop indexes both lists.
    ASSERT_EQ(shownRuns.size(), printedRuns.size());
    for (int i = 0; i < printedRuns.size(); ++i) {
        EXPECT_LE(std::abs(shownRuns[i].first - printedRuns[i].first), 2) << "line " << i;
        EXPECT_LE(std::abs(shownRuns[i].second - printedRuns[i].second), 2) << "line " << i;
    }
    const int printedInk = InkCount(printed), shownInk = InkCount(shown);
    // Allows a difference below a third of the larger count: 3000 against 2001 passes, 3000
    // against 2000 does not.
    EXPECT_LT(std::abs(printedInk - shownInk), std::max(printedInk, shownInk) / 3) << printedInk << " " << shownInk;
}

}  // namespace
