#pragma once

#include "reports/data/ReportDataFixture.h"
#include "reports/designer/DesignerWindows.h"

#include "platform/DialogRecorder.h"
#include "platform/JSONItem.h"
#include "reports/designer/preview/PreviewCC.h"
#include "reports/designer/viewer/QMR_ZadaruViewer.h"
#include "reports/engine/QMR_Thread.h"
#include "reports/model/Document.h"
#include "reports/model/GroupItem.h"
#include "reports/model/Page.h"
#include "reports/model/StyleSet.h"
#include "reports/model/TextItem.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

// A pane whose runs take their pages from the test while the engine's own
// record walk is not there to make them: the same worker, queue, timers and
// controls as a real run.
class TestPane : public PreviewCC {
public:
    using Source = std::function<PageArrayRef(QMR_Thread &thread)>;

    TestPane() = default;
    ~TestPane() override { StopWorkers(); }

    Source source;
    std::atomic<int> runs { 0 };
    // Called on the worker before the run's pages are made.
    std::function<void()> beforeRun;

protected:
    PageArrayRef RunOverDatabase(ReportQMR &report, QMR_Thread &thread) override
    {
        ++runs;
        return source ? source(thread) : PreviewCC::RunOverDatabase(report, thread);
    }
    PageArrayRef RunOverData(
        ReportQMR &report, const std::shared_ptr<DataArrayQMR> &data, QMR_Thread &thread) override
    {
        ++runs;
        if (beforeRun)
            beforeRun();
        return source ? source(thread) : PreviewCC::RunOverData(report, data, thread);
    }
};

// Letter pages of rows "<tag> page p row r", three text cells a row.
inline PreviewCC::PageArrayRef RowPages(const QString &tag, int pages, int rowsPerPage = 5)
{
    using namespace QMR_Zadaru;
    auto out = std::make_shared<std::vector<PageRef>>();
    auto style = std::make_shared<StyleSet>();
    style->SetValue(QStringLiteral("TextFont"), QStringLiteral("DejaVu Sans"));
    style->SetValue(QStringLiteral("TextSize"), 12.0);
    for (int p = 1; p <= pages; ++p) {
        auto page = std::make_shared<Page>(612, 792, style);
        auto title
            = std::make_shared<TextItem>(QStringLiteral("%1 page %2").arg(tag).arg(p), 36, 36, 400, 20);
        page->Append(title);
        for (int r = 1; r <= rowsPerPage; ++r) {
            ItemList cells;
            cells.push_back(std::make_shared<TextItem>(
                QStringLiteral("%1 p%2 r%3").arg(tag).arg(p).arg(r), 0, 0, 150, 16));
            cells.push_back(std::make_shared<TextItem>(QString::number(p * 100 + r), 160, 0, 60, 16));
            cells.push_back(std::make_shared<TextItem>(QStringLiteral("a, b"), 230, 0, 80, 16));
            page->Append(std::make_shared<GroupItem>(36.0, 60.0 + 20 * r, cells));
        }
        out->push_back(page);
    }
    return out;
}

// A text cell that notes where it was freed.
struct Frees {
    std::atomic<int> total { 0 };
    std::atomic<int> onMainThread { 0 };
};

class WatchedText : public QMR_Zadaru::TextItem {
public:
    WatchedText(const QString &text, std::shared_ptr<Frees> frees)
        : TextItem(text, 36, 700, 200, 16)
        , m_frees(std::move(frees))
    {
    }
    ~WatchedText() override
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++m_frees->onMainThread;
        ++m_frees->total;
    }

private:
    // Shared: a failed check may leave the pages to outlive the test body.
    std::shared_ptr<Frees> m_frees;
};

// A body band showing one column of the fixture's entries.
inline JSONItemRef BodyReport(bool withField = true)
{
    const QString field = withField
        ? QStringLiteral(
            R"({"type": "field", "uid": "Note", "data": "entries.note", "FieldName": "entries.note",
            "Alias": "entries.note", "position": [46, 4, 120, 14]})")
        : QStringLiteral(
            R"({"type": "text", "uid": "Note", "data": "static", "position": [46, 4, 120, 14]})");
    return JSONItem::Parse(QStringLiteral(R"({"Bands": [{"type": "Body", "index": 0, "left": 36, "top": 0,
        "height": 24, "Items": [%1]}]})")
                               .arg(field));
}

// The host side of a pane: what it raised, in order.
struct HostEvents {
    QStringList seen;
    explicit HostEvents(PreviewCC &pane)
    {
        QObject::connect(
            &pane, &PreviewCC::ReportError, [this](const QString &m) { seen << "ReportError:" + m; });
        QObject::connect(&pane, &PreviewCC::ReportCancelled, [this] { seen << "ReportCancelled"; });
        QObject::connect(&pane, &PreviewCC::ReportFinished, [this] { seen << "ReportFinished"; });
    }
    int Count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &s : seen)
            n += s.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

class PreviewFixture : public ReportDataFixture {
protected:
    void SetUp() override
    {
        ReportDataFixture::SetUp();
        // An export of an earlier test in this process is not this test's.
        PreviewCC::ForgetLastExportFolder();
        window = std::make_unique<QWidget>();
        window->resize(852, 792);
        pane = new TestPane();
        pane->setParent(window.get());
        pane->move(0, 0);
        pane->Opener = [this](const QString &path) { opened << path; };
        host = std::make_unique<HostEvents>(*pane);
    }
    void TearDown() override
    {
        host.reset();
        window.reset();
        ReportDataFixture::TearDown();
    }
    void Show()
    {
        window->show();
        ASSERT_TRUE(DesignerWindows::WaitForExposed(window.get()));
        DesignerWindows::Settle();
    }
    // Runs the loop until the host heard `count` ReportFinished.
    bool WaitFinished(int count = 1)
    {
        return TestEnvironment::ProcessEventsUntil([&] { return host->Count("ReportFinished") >= count; });
    }
    std::shared_ptr<QMR_Zadaru::Document> Shown() const { return pane->ctlViewer()->Document(); }

    std::unique_ptr<QWidget> window;
    TestPane *pane = nullptr;
    std::unique_ptr<HostEvents> host;
    QStringList opened;
};
