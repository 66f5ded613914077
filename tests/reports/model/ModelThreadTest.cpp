// The report worker builds and measures a document while the main thread
// draws another one: the shared measuring cache and the kinds' name lists
// are the only state the two touch together. Run under ThreadSanitizer
// (scripts/tsan-test.sh) this shows any race; under the other builds it
// checks that both sides get the same answers as a single thread does.

#include "ModelTestSupport.h"

#include "reports/model/Page.h"
#include "reports/model/StyleSet.h"
#include "reports/model/TextLayout.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace QMR_Zadaru;

namespace {

// Does what a drawing renderer does with a text: resolves its font through
// the style stack and lays it out.
class MeasuringRenderer : public ModelTest::RecordingRenderer {
public:
    std::vector<StyleSetRef> stack;
    double total = 0;

    void BeginPage(IPage &page, const View &view) override
    {
        stack.push_back(page.Style());
        RecordingRenderer::BeginPage(page, view);
    }
    void EndPage(IPage &page, const View &view) override
    {
        stack.pop_back();
        RecordingRenderer::EndPage(page, view);
    }
    void BeginGroup(GroupItem &group, const View &view) override
    {
        stack.push_back(group.Style());
        RecordingRenderer::BeginGroup(group, view);
    }
    void EndGroup(GroupItem &group, const View &view) override
    {
        stack.pop_back();
        RecordingRenderer::EndGroup(group, view);
    }
    void PlainText(TextItem &item, const View &view) override
    {
        const auto layout = TextLayout::Layout(TextLayout::Resolve(item.Style(), &stack), item.Width(), item.Text());
        total += layout->Height() + item.Bounds().Height();
        RecordingRenderer::PlainText(item, view);
    }
};

PageRef BuildPage(int rows, int seed)
{
    auto style = std::make_shared<StyleSet>();
    style->SetTextFont(QStringLiteral("Liberation Sans"));
    auto page = std::make_shared<Page>(595, 842, style);
    for (int r = 0; r < rows; ++r) {
        auto row = std::make_shared<GroupItem>(0, r * 20.0);
        row->Style()->SetTextSize(9 + (r + seed) % 4);
        auto text = std::make_shared<TextItem>(QStringLiteral("Row %1 of the report, entry %2").arg(r).arg(seed), 0, 0,
                                               60 + r % 50, 10);
        text->SetAutoAdjustHeight(r % 2 == 0);
        text->oBackgroundRect = std::make_shared<RectItem>(0, 0, 60, 10);
        row->Append(text->oBackgroundRect);
        row->Append(text);
        row->Append(std::make_shared<LineItem>(0, 12, 100, 12));
        page->Append(row);
    }
    return page;
}

double WorkerPass(int seed)
{
    // What the engine's worker does: build, take boxes, look up names.
    const PageRef page = BuildPage(60, seed);
    double sum = 0;
    for (const ItemRef &item : page->Items()) {
        sum += item->Bounds().Height();
        for (const ItemRef &child : std::static_pointer_cast<GroupItem>(item)->Items())
            if (child->HasKey(QStringLiteral("Metadata")) && child->Keys().size() > 5)
                sum += child->Lookup(QStringLiteral("height"), 0).DoubleValue();
    }
    return sum;
}

double MainPass(int seed)
{
    MeasuringRenderer renderer;
    View view;
    view.Scale = 1;
    BuildPage(60, seed)->Render(&renderer, view);
    return renderer.total;
}

TEST(ModelThreadTest, AWorkerMeasuresWhileTheMainThreadDraws)
{
    // Texts new to the shared cache on both sides, so that both threads
    // measure and store while the other reads.
    std::atomic<bool> go{false};
    double workerTogether = 0;
    std::thread worker([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int seed = 100; seed < 104; ++seed)
            workerTogether = WorkerPass(seed);
    });
    go.store(true);
    double mainTogether = 0;
    for (int seed = 200; seed < 204; ++seed)
        mainTogether = MainPass(seed);
    worker.join();
    // The same answers as one thread alone gives.
    EXPECT_DOUBLE_EQ(workerTogether, WorkerPass(103));
    EXPECT_DOUBLE_EQ(mainTogether, MainPass(203));
    EXPECT_GT(workerTogether, 0);
}

}  // namespace
