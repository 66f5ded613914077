/*
 * Drives the preview pane from request to shown pages and checks what the user sees and what the
 * host is told. A test sets pane->source, the function the worker runs, then calls LoadReportJSON,
 * which makes its checks, arms a start timer and returns. Progress travels from worker to pane as
 * dictionaries given to UpdateUI, and the returned pages become the viewer's document before the
 * done timer leads to ReportFinished. The events collect in host->seen, so tests that load more
 * than once clear it in between. Flags shared with the worker are atomics, and the tests wait by
 * pumping events, since timers and updates need the event loop.
 */
#include "reports/designer/preview/PreviewFixture.h"

#include "platform/RuntimeException.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/model/mStrings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// A run that works (at its yield points) until it is stopped.
PreviewCC::PageArrayRef Endless(QMR_Thread &thread, std::atomic<bool> *working = nullptr)
{
    // The lambda is called on the spot, so UpdateUI receives a finished dictionary. It goes out
    // before the flag is set, so a test that sees the flag knows the message was already handed
    // over.
    thread.UpdateUI([] {
        auto d = std::make_shared<Dictionary>();
        d->SetValue("msg", "Page 0");
        return d;
    }());
    if (working)
        *working = true;
    // The loop has no exit and the function no return statement, so the run can end only by Yield
    // throwing once the thread is stopped.
    for (;;)
        thread.Yield();
}

// Tells the page face from the progress face. It says nothing about a document: after a failed run
// the viewer is back with no pages and this still holds.
bool PagesFace(PreviewCC &pane)
{
    return pane.ctlViewer()->isVisible() && !pane.cvsMessage()->isVisible();
}

} // namespace

// Pins the layout before any run, then again after the pane grows by 100 in both directions, to
// show which controls stretch, slide or stay.
TEST_F(PreviewFixture, FirstFaceAndAResizeBy100)
{
    Show();
    EXPECT_TRUE(pane->lblNoDocument()->isVisible());
    EXPECT_EQ(pane->lblNoDocument()->text(), "(no document)");
    EXPECT_EQ(pane->lblNoDocument()->geometry(), QRect(0, 0, 244, 20));
    EXPECT_FALSE(pane->cvsPageControls()->isVisible());
    EXPECT_TRUE(pane->Label3()->isVisible());
    EXPECT_EQ(pane->Label3()->text(), "Scale:");
    EXPECT_EQ(pane->pmSize()->geometry(), QRect(721, 2, 130, 21));
    // No row is chosen yet. The first finished run picks 100% only because of this; a row the user
    // chose is kept.
    EXPECT_EQ(pane->pmSize()->currentIndex(), -1);
    QStringList rows;
    for (int i = 0; i < pane->pmSize()->count(); ++i)
        rows << pane->pmSize()->itemText(i);
    EXPECT_EQ(rows, (QStringList { "25%", "50%", "75%", "100%", "200%", "Fit Width", "Fit Page" }));
    // The progress panel is there but above the top edge.
    EXPECT_LT(pane->cvsMessage()->geometry().bottom(), 0);
    EXPECT_EQ(pane->ctlViewer()->geometry(), QRect(0, 25, 852, 768));
    // Both timers must be idle, as an active one would mean that a run is pending or about to be
    // reported as finished.
    EXPECT_FALSE(pane->tmrStartReport()->isActive());
    EXPECT_FALSE(pane->tmrReportDone()->isActive());
    // Opened: the window's fill colour, not the laid-out white.
    EXPECT_TRUE(pane->autoFillBackground());
    EXPECT_EQ(pane->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    // The bars belong to the viewer now, which hides them without a page.
    EXPECT_EQ(pane->ctlViewer()->VerticalScrollbar(), pane->vScroll());
    EXPECT_EQ(pane->ctlViewer()->HorizontalScrollbar(), pane->hScroll());
    DesignerWindows::Screenshot(window.get(), "preview-first-face");

    // Taken before the resize, because the panel is parked above the top edge and must slide
    // sideways by 100 without coming down into view.
    const QRect message = pane->cvsMessage()->geometry();
    window->resize(952, 892);
    pane->resize(952, 892);
    DesignerWindows::Settle();
    // The viewer takes up the whole growth: 852 + 100 = 952 wide and 768 + 100 = 868 high, with
    // its top still at 25.
    EXPECT_EQ(pane->ctlViewer()->geometry(), QRect(0, 25, 952, 868));
    EXPECT_EQ(pane->Label3()->geometry(), QRect(743, 2, 66, 19));
    // Anchored to the right: 721 + 100 = 821, with the size unchanged. The page strip and the
    // no-document label on the left keep their places.
    EXPECT_EQ(pane->pmSize()->geometry(), QRect(821, 2, 130, 21));
    EXPECT_EQ(pane->cvsMessage()->geometry(), message.translated(100, 0));
    EXPECT_EQ(pane->lblNoDocument()->geometry(), QRect(0, 0, 244, 20));
    EXPECT_EQ(pane->cvsPageControls()->geometry(), QRect(0, 0, 245, 27));
    // The panel's children move with it.
    EXPECT_EQ(pane->ProgressWheel1()->geometry(), QRect(96, 10, 32, 32));
    EXPECT_EQ(pane->Label2()->geometry(), QRect(0, 45, 224, 25));
    EXPECT_EQ(pane->lblMsg()->geometry(), QRect(0, 63, 224, 20));
}

// Follows one run through both faces. The source waits on a flag, so the progress face can be
// checked for as long as needed before the pages arrive.
TEST_F(PreviewFixture, ARunShowsItsPagesWithStripZoomAndFocus)
{
    Show();
    // Written by the test and read by the worker, hence atomic.
    std::atomic<bool> release { false };
    pane->source = [&](QMR_Thread &thread) {
        auto d = std::make_shared<Dictionary>();
        d->SetValue("msg", "Page 4");
        thread.UpdateUI(d);
        // Yield inside the wait keeps the run stoppable should the test end early.
        while (!release)
            thread.Yield();
        return RowPages("Run", 5);
    };
    pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
    EXPECT_TRUE(pane->tmrStartReport()->isActive());
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return pane->lblMsg()->text() == "Page 4"; }));
    // The panel sits centred where the viewer was.
    EXPECT_EQ(pane->cvsMessage()->geometry(), QRect((852 - 224) / 2, (792 - 83) / 2, 224, 83));
    // The panel replaces the viewer while a run works. Its centred corner is (852 - 224) / 2 = 314
    // and (792 - 83) / 2 = 354, the half dropped by integer division.
    EXPECT_FALSE(pane->ctlViewer()->isVisible());
    EXPECT_TRUE(pane->cvsMessage()->isVisible());
    DesignerWindows::Screenshot(window.get(), "preview-running");
    release = true;
    ASSERT_TRUE(WaitFinished());
    // Compares the whole list, so a second ReportFinished or a stray error would fail here too.
    EXPECT_EQ(host->seen, QStringList { "ReportFinished" });
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Shown()->PageCount(), 5);
    EXPECT_TRUE(PagesFace(*pane));
    EXPECT_TRUE(pane->cvsPageControls()->isVisible());
    EXPECT_FALSE(pane->lblNoDocument()->isVisible());
    EXPECT_EQ(pane->txtPageNumber()->text(), "1");
    EXPECT_EQ(pane->lblMaxPages()->text(), "/5");
    // With the focus in the field and its text selected, a typed number replaces the old one at
    // once.
    EXPECT_TRUE(pane->txtPageNumber()->hasFocus());
    EXPECT_EQ(pane->txtPageNumber()->selectedText(), "1");
    // The last progress text stays in the label after the run. A later run therefore has to clear
    // it.
    EXPECT_EQ(pane->lblMsg()->text(), "Page 4");
    // No row was chosen: the run chose 100%.
    EXPECT_EQ(pane->pmSize()->currentIndex(), 3);
    EXPECT_DOUBLE_EQ(pane->ctlViewer()->Scale(), 1.0);
    DesignerWindows::Screenshot(window.get(), "preview-pages");
}

// Checks how typed page numbers are read and where the buttons stop, on a document of five pages.
TEST_F(PreviewFixture, PageFieldAndButtons)
{
    Show();
    pane->source = [](QMR_Thread &) { return RowPages("Nav", 5); };
    pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
    ASSERT_TRUE(WaitFinished());
    // The typed text counts pages from 1, while startPage and page count from 0 as the viewer
    // does.
    struct Case {
        QString typed;
        int key;
        qint64 startPage;
        qint64 page;
    };
    // The results fit taking one off and then dropping the fraction: "2.9" gives 1.9 and page 1,
    // "0.5" gives -0.5 and page 0. "0" gives -1 and "7" gives 6, both outside 0 to 4, so the page
    // stays. Text that is no number, and 1e400, which is too large for a double, leave the page
    // alone as well.
    const std::vector<Case> cases = {
        { "3", Qt::Key_Return, 0, 2 },
        { "7", Qt::Key_Return, 1, 1 },
        { "0", Qt::Key_Return, 1, 1 },
        { "2.9", Qt::Key_Return, 0, 1 },
        { "0.5", Qt::Key_Enter, 3, 0 },
        { "abc", Qt::Key_Enter, 2, 2 },
        { "", Qt::Key_Return, 2, 2 },
        { "1e400", Qt::Key_Return, 4, 4 },
        { "-1e400", Qt::Key_Return, 4, 4 },
        { "5", Qt::Key_Enter, 0, 4 },
        { "4", Qt::Key_A, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Each row starts from its own page, so a refused entry shows as staying there and not as
        // a jump to the first page.
        pane->ctlViewer()->GotoPage(c.startPage);
        pane->txtPageNumber()->setText(c.typed);
        DesignerWindows::Press(pane->txtPageNumber(), c.key, c.key == Qt::Key_A ? "a" : "\r");
        EXPECT_EQ(pane->ctlViewer()->CurrentPage(), c.page);
        // Return and Enter rewrite the field with the page really shown, even after a refused
        // entry. The plain letter commits nothing, so its text is checked after the loop.
        if (c.key != Qt::Key_A) {
            EXPECT_EQ(pane->txtPageNumber()->text(), QString::number(c.page + 1));
            EXPECT_EQ(pane->txtPageNumber()->selectedText(), QString::number(c.page + 1));
        }
    }
    // Letters are not filtered: the key went into the field.
    EXPECT_TRUE(pane->txtPageNumber()->text().endsWith("a"));

    // At the first page the previous button does nothing, and at index 4, the last of five, the
    // next button does nothing.
    pane->ctlViewer()->GotoPage(0);
    pane->pbPrev()->click();
    EXPECT_EQ(pane->ctlViewer()->CurrentPage(), 0);
    EXPECT_EQ(pane->txtPageNumber()->text(), "1");
    pane->pbNext()->click();
    EXPECT_EQ(pane->txtPageNumber()->text(), "2");
    pane->ctlViewer()->GotoPage(4);
    pane->pbNext()->click();
    EXPECT_EQ(pane->ctlViewer()->CurrentPage(), 4);
    EXPECT_EQ(pane->txtPageNumber()->text(), "5");
    // The buttons stay enabled at the ends, so the limit has to be kept by the click handling and
    // not by greying them out.
    EXPECT_TRUE(pane->pbPrev()->isEnabled());
    EXPECT_TRUE(pane->pbNext()->isEnabled());
}

// After a scale is picked, the paging keys must page and not walk through the box's rows. Keys are
// sent to whichever widget has the focus, since that is the thing under test.
TEST_F(PreviewFixture, AScaleChosenInTheBoxHandsTheKeysToThePageArea)
{
    Show();
    // QApplication::focusWidget() is null unless one of the application's windows is active, so
    // the focus checks need the activation first.
    window->activateWindow();
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return window->isActiveWindow(); }));
    pane->source = [](QMR_Thread &) { return RowPages("Focus", 4); };
    pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
    ASSERT_TRUE(WaitFinished());
    // A key goes where the focus is, as typed keys do.
    const auto type = [](int key) {
        // Looked up anew for each key, because the focus moves during the test. With no focus
        // widget the result is false and the caller's check fails.
        QWidget *focus = QApplication::focusWidget();
        return focus && DesignerWindows::Press(focus, key);
    };

    struct Choice {
        const char *how;
        int row;
        double scale;
    };
    // The order matters: the popup leaves the box on row 1 (50%), and a single Down from there
    // reaches row 2 (75%).
    const Choice choices[] = {{"popup", 1, 0.5}, {"arrow key", 2, 0.75}};
    for (const Choice &choice : choices) {
        SCOPED_TRACE(choice.how);
        QComboBox *box = pane->pmSize();
        // The previous round left the focus in the page area, so the box has to take it again
        // before it can receive the arrow key.
        box->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return QApplication::focusWidget() == box; }));
        if (QLatin1String(choice.how) == QLatin1String("popup")) {
            // Clicked open, a row picked with the keys in the list.
            const QPointF centre(box->width() / 2.0, box->height() / 2.0);
            // A real mouse press is sent so that the box opens its list by its own code, as it
            // does for a click.
            QMouseEvent press(QEvent::MouseButtonPress, centre, box->mapToGlobal(centre), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &press);
            ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return box->view()->isVisible(); }));
            box->view()->setCurrentIndex(box->model()->index(choice.row, 0));
            DesignerWindows::Press(box->view(), Qt::Key_Return, QStringLiteral("\r"));
        } else {
            // Down on the closed box changes the row directly, which is the second way a user can
            // choose a scale.
            ASSERT_TRUE(type(Qt::Key_Down));
        }
        EXPECT_EQ(box->currentIndex(), choice.row);
        EXPECT_DOUBLE_EQ(pane->ctlViewer()->Scale(), choice.scale);
        // Once the box has settled, the page area is the window's focus.
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil(
            [&] { return window->focusWidget() == pane->ctlViewer() && !box->view()->isVisible(); }));
        // The offscreen platform hands the activation to the popup and keeps
        // it on the hidden popup; a desktop leaves it with the window, which
        // is what is given back here.
        if (!window->isActiveWindow()) {
            window->activateWindow();
            ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return window->isActiveWindow(); }));
        }
        // Lets late focus changes play out, so the next check sees where the focus stays and not
        // where it passes through.
        DesignerWindows::Settle();
        EXPECT_EQ(QApplication::focusWidget(), pane->ctlViewer());

        struct Step {
            int key;
            qint64 page;
        };
        // There are four pages, so End lands on index 3. Starting with Home makes the steps
        // independent of the page the previous round ended on.
        const Step steps[] = {{Qt::Key_Home, 0}, {Qt::Key_PageDown, 1}, {Qt::Key_End, 3}, {Qt::Key_PageUp, 2},
                              {Qt::Key_Home, 0}};
        for (const Step &step : steps) {
            EXPECT_TRUE(type(step.key)) << step.key;
            EXPECT_EQ(pane->ctlViewer()->CurrentPage(), step.page) << step.key;
        }
        // The paging keys never reached the box.
        EXPECT_EQ(box->currentIndex(), choice.row);
        EXPECT_DOUBLE_EQ(pane->ctlViewer()->Scale(), choice.scale);
    }
}

// Sends the paging keys to the page area itself and checks that the page field follows while the
// scale stays put.
TEST_F(PreviewFixture, ThePageAreaPagesWithPageUpPageDownHomeAndEndAndTheScaleStays)
{
    Show();
    pane->source = [](QMR_Thread &) { return RowPages("Keys", 4); };
    pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
    ASSERT_TRUE(WaitFinished());
    pane->pmSize()->setCurrentIndex(3);
    // setCurrentIndex alone does not emit activated, which Qt keeps for a choice made by the user,
    // so the test emits it to apply the scale.
    emit pane->pmSize()->activated(3);
    // The page area takes the focus when clicked.
    EXPECT_EQ(pane->ctlViewer()->focusPolicy(), Qt::ClickFocus);
    struct Case {
        int key;
        qint64 page;
    };
    // The rows build on each other, each starting where the last one ended. PageDown at index 3
    // and PageUp at index 0 check that paging stops at the ends and does not wrap.
    const Case cases[] = {{Qt::Key_PageDown, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_End, 3}, {Qt::Key_PageDown, 3},
                          {Qt::Key_PageUp, 2},   {Qt::Key_Home, 0},     {Qt::Key_PageUp, 0}};
    for (const Case &c : cases) {
        EXPECT_TRUE(DesignerWindows::Press(pane->ctlViewer(), c.key)) << c.key;
        EXPECT_EQ(pane->ctlViewer()->CurrentPage(), c.page) << c.key;
        EXPECT_EQ(pane->txtPageNumber()->text(), QString::number(c.page + 1)) << c.key;
    }
    // The keys page; they never reach the scale.
    EXPECT_EQ(pane->pmSize()->currentIndex(), 3);
    EXPECT_DOUBLE_EQ(pane->ctlViewer()->Scale(), 1.0);
}

// A run leaves the focus in the page field: the page keys page from there
// too, and the field goes on showing the page, ready for a number.
TEST_F(PreviewFixture, ThePageFieldPagesWithPageUpAndPageDownAndKeepsHomeAndEndForItsText)
{
    Show();
    pane->source = [](QMR_Thread &) { return RowPages("Keys", 3); };
    pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
    ASSERT_TRUE(WaitFinished());
    QLineEdit *field = pane->txtPageNumber();
    // The precondition for the rest: the finished run itself put the focus here, without any click
    // by the test.
    ASSERT_TRUE(field->hasFocus());
    struct Case {
        int key;
        qint64 page;
    };
    // With three pages the third PageDown stays at index 2 and the last PageUp at 0. These
    // repeated keys must still be taken and leave the field selected and focused.
    const Case cases[] = {{Qt::Key_PageDown, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 2},
                          {Qt::Key_PageUp, 1},   {Qt::Key_PageUp, 0},   {Qt::Key_PageUp, 0}};
    for (const Case &c : cases) {
        EXPECT_TRUE(DesignerWindows::Press(field, c.key)) << c.key;
        EXPECT_EQ(pane->ctlViewer()->CurrentPage(), c.page) << c.key;
        EXPECT_EQ(field->text(), QString::number(c.page + 1)) << c.key;
        EXPECT_EQ(field->selectedText(), field->text()) << c.key;
        EXPECT_TRUE(field->hasFocus()) << c.key;
    }
    // Home and End move within the typed number, as in any text field.
    field->setText(QStringLiteral("23"));
    DesignerWindows::Press(field, Qt::Key_Home);
    EXPECT_EQ(field->cursorPosition(), 0);
    DesignerWindows::Press(field, Qt::Key_End);
    EXPECT_EQ(field->cursorPosition(), 2);
    EXPECT_EQ(pane->ctlViewer()->CurrentPage(), 0);
}

// Checks the scale behind each row of the box, first without a document and then with one.
TEST_F(PreviewFixture, ZoomRowsAndFits)
{
    Show();
    // Without a document the fits change nothing; the percentages apply.
    pane->pmSize()->setCurrentIndex(6);
    emit pane->pmSize()->activated(6);
    // Fit Page has no page to measure, so the scale keeps the 0.0 it had before any row was
    // applied.
    EXPECT_DOUBLE_EQ(pane->ctlViewer()->Scale(), 0.0);
    pane->pmSize()->setCurrentIndex(4);
    emit pane->pmSize()->activated(4);
    EXPECT_DOUBLE_EQ(pane->ctlViewer()->Scale(), 2.0);

    // The run starts with 200% already chosen, which it must keep where a box without a choice
    // would be set to 100%.
    pane->source = [](QMR_Thread &) { return RowPages("Zoom", 2); };
    pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
    ASSERT_TRUE(WaitFinished());
    // A row the user chose stays chosen across runs.
    EXPECT_EQ(pane->pmSize()->currentIndex(), 4);
    EXPECT_DOUBLE_EQ(pane->ctlViewer()->Scale(), 2.0);
    // In the order of the box's first five rows. The two fits at rows 5 and 6 depend on the
    // viewer's size and are worked out below.
    const double rows[] = { 0.25, 0.5, 0.75, 1.0, 2.0 };
    for (int i = 0; i < 5; ++i) {
        pane->pmSize()->setCurrentIndex(i);
        emit pane->pmSize()->activated(i);
        EXPECT_DOUBLE_EQ(pane->ctlViewer()->Scale(), rows[i]);
    }
    pane->pmSize()->setCurrentIndex(5);
    emit pane->pmSize()->activated(5);
    // Held as a double so that the divisions below keep their fraction.
    const double width = pane->ctlViewer()->width();
    // The 72s cancel out, leaving width / 612 - 0.15. A viewer 852 wide gives about 1.392 - 0.15 =
    // 1.242.
    EXPECT_NEAR(pane->ctlViewer()->Scale(), width * 72 / (612 * 72) - 0.15, 1e-9);
    pane->pmSize()->setCurrentIndex(6);
    emit pane->pmSize()->activated(6);
    const double height = pane->ctlViewer()->height();
    // The smaller of the two fits wins, so the whole page shows. For a viewer of 852 by 768 the
    // height gives 768 / 792 - 0.05, about 0.920, which is below the 1.242 of the width.
    EXPECT_NEAR(pane->ctlViewer()->Scale(),
        std::min(width * 72 / (612 * 72) - 0.15, height * 72 / (792 * 72) - 0.05), 1e-9);
    DesignerWindows::Screenshot(window.get(), "preview-fit-page");
}

// Each request lacks one thing a run needs and is otherwise complete, so the message shows which
// check refused it.
TEST_F(PreviewFixture, RequestsThatStartNothing)
{
    Show();
    struct Case {
        const char *name;
        std::function<void()> call;
        QStringList events;
    };
    const std::vector<Case> cases = {
        { "nil definition", [&] { pane->LoadReportJSON(loaded(), nullptr, nullptr); },
            { "ReportError:Report JSON was nil" } },
        { "no field", [&] { pane->LoadReportJSON(loaded(), BodyReport(false), nullptr); },
            { "ReportError:The report has no data to run with. Place a database field in any break band or "
              "the body to "
              "run this report." } },
        { "no connection", [&] { pane->LoadReportJSON(nullptr, BodyReport(), nullptr); },
            { "ReportError:The report has no database connection." } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host->seen.clear();
        c.call();
        // Checked before any events are pumped: the error has to be reported within the call
        // itself.
        EXPECT_EQ(host->seen, c.events);
        EXPECT_FALSE(pane->tmrStartReport()->isActive());
        // Gives a run started by mistake the chance to show its progress panel before the next
        // check.
        DesignerWindows::Settle();
        // Visible alone would be no fault, because the idle panel is parked above the top edge.
        // Only a panel that is both visible and at y 0 or below counts as showing.
        EXPECT_FALSE(pane->cvsMessage()->isVisible() && pane->cvsMessage()->y() >= 0);
    }
    // The counter is already 1 while the first run's source works, so zero means that no request
    // got that far.
    EXPECT_EQ(pane->runs.load(), 0);
}

// Replaces the prompt by a function and runs the same report twice, cancelled and then answered.
TEST_F(PreviewFixture, RunTimeValuesAreAskedAndCancelStartsNothing)
{
    Show();
    // The same wrapper serves both loads, so the condition added here is met again by the second
    // one.
    auto wrapper = loaded();
    auto condition = std::make_shared<DID_UdadezodEro::QueryCondition>();
    condition->Field = "entries.note";
    condition->Operator = "=";
    condition->bIsRuntime = true;
    wrapper->oDBInfo->aroQueryConditions.push_back(condition);
    int asked = 0;
    bool answer = false;
    // The return value stands for the user's choice: false cancels the report and true lets it
    // run. The answer travels back through the conditions themselves.
    pane->ParameterDialog = [&](const DID_UdadezodEro::QueryConditionList &conditions,
                                const DID_UdadezodEro::DBWrapperRef &w, QWidget *parent) {
        ++asked;
        EXPECT_EQ(conditions.size(), 1u);
        EXPECT_EQ(conditions[0], condition); // the live objects, not copies
        EXPECT_EQ(w, wrapper);
        EXPECT_EQ(parent, window.get());
        if (answer)
            conditions[0]->Tag = QStringLiteral("a");
        return answer;
    };
    pane->source = [](QMR_Thread &) { return RowPages("Asked", 1); };
    pane->LoadReportJSON(wrapper, BodyReport(), nullptr);
    // Asked before LoadReportJSON returns. Cancelling is told to the host as ReportCancelled
    // alone, with no ReportFinished after it.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(host->seen, QStringList { "ReportCancelled" });
    EXPECT_FALSE(pane->tmrStartReport()->isActive());

    answer = true;
    host->seen.clear();
    pane->LoadReportJSON(wrapper, BodyReport(), nullptr);
    // The values are asked for again on every load, not remembered from the time before.
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(host->seen, QStringList { "ReportFinished" });
    // The answer is still in the caller's condition after the run, as the prompt was given that
    // very object.
    EXPECT_EQ(condition->Tag.StringValue(), "a");
}

// A failing source must be reported with its type and message, end the run as usual and take the
// previous document away.
TEST_F(PreviewFixture, AFailingRunReportsThreeLinesThenNoDocument)
{
    Show();
    struct Case {
        const char *name;
        std::function<void()> fail;
        QString type;
        QString message;
    };
    // One exception type of the program and one of the standard library, which have to be named in
    // the same three-line form. For std::bad_alloc the type name and the message are the same
    // text.
    const std::vector<Case> cases = {
        { "ours", [] { throw NilObjectException("the band is gone"); }, "NilObjectException",
            "the band is gone" },
        { "out of memory", [] { throw std::bad_alloc(); }, "std::bad_alloc", "std::bad_alloc" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A document from an earlier run must go.
        pane->source = [](QMR_Thread &) { return RowPages("Before", 1); };
        host->seen.clear();
        pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
        ASSERT_TRUE(WaitFinished());
        ASSERT_TRUE(Shown());
        host->seen.clear();
        // The return type is spelled out because the lambda's only return is nullptr, from which
        // the page array type could not be deduced.
        pane->source = [&c](QMR_Thread &) -> PreviewCC::PageArrayRef {
            c.fail();
            return nullptr;
        };
        pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
        ASSERT_TRUE(WaitFinished());
        // An assertion, so that the indexing below is not reached with a shorter list. On failure
        // it prints the events received.
        ASSERT_EQ(host->seen.size(), 2) << host->seen.join("|").toStdString();
        EXPECT_EQ(host->seen[0],
            "ReportError:There was an error generated by this report.\nType of Exception: " + c.type
                + "\nMessage: " + c.message);
        // A failure still ends in ReportFinished, after the error, so a host waiting for the end
        // gets it either way.
        EXPECT_EQ(host->seen[1], "ReportFinished");
        EXPECT_FALSE(Shown());
        EXPECT_TRUE(pane->lblNoDocument()->isVisible());
        EXPECT_FALSE(pane->cvsPageControls()->isVisible());
        EXPECT_TRUE(PagesFace(*pane));
    }
    DesignerWindows::Screenshot(window.get(), "preview-failed-run");
}

// The worker reports a script error but still returns pages. While the host's box is open, its
// nested event loop must neither deliver the document nor arm the done timer.
TEST_F(PreviewFixture, AnErrorBoxHeldOpenDelaysTheDoneTimerAndOneFinishedFollows)
{
    Show();
    pane->source = [](QMR_Thread &thread) {
        auto d = std::make_shared<Dictionary>();
        // The "error" key is what turns this update into a ReportError, where "msg" only changes
        // the progress label.
        d->SetValue("error", "Script Error: Body\nSyntax does not make sense. Line (3)");
        thread.UpdateUI(d);
        return RowPages("Scripted", 2);
    };
    // Both start as true, the wrong answer, so the test also fails if the handler is never called.
    bool timerArmedInBox = true;
    bool documentArrivedInBox = true;
    QObject::connect(pane, &PreviewCC::ReportError, pane, [&] {
        // What the host's modal box does: a loop of its own while the user
        // reads, long enough for the worker to be done.
        timerArmedInBox = pane->tmrReportDone()->isActive();
        // Waits for the worker first, so that its result is ready to be delivered while the box is
        // still open. Without that the loop below could run too early to prove anything.
        pane->rptThread()->WaitForEnd(20000);
        for (int i = 0; i < 50; ++i)
            QApplication::processEvents(QEventLoop::AllEvents);
        documentArrivedInBox = Shown() != nullptr;
    });
    pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
    ASSERT_TRUE(WaitFinished());
    EXPECT_FALSE(timerArmedInBox);
    EXPECT_FALSE(documentArrivedInBox);
    // Let a second, wrong ReportFinished show if one were coming.
    QTimer later;
    later.setSingleShot(true);
    bool done = false;
    QObject::connect(&later, &QTimer::timeout, [&] { done = true; });
    // Longer than the second the done timer waits, so a repeated ReportFinished would have arrived
    // by then.
    later.start(1200);
    TestEnvironment::ProcessEventsUntil([&] { return done; });
    EXPECT_EQ(host->seen,
        (QStringList {
            "ReportError:Script Error: Body\nSyntax does not make sense. Line (3)", "ReportFinished" }));
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Shown()->PageCount(), 2);
    EXPECT_EQ(pane->lblMaxPages()->text(), "/2");
}

// A second request while the first run works must replace it: one ReportFinished and only the
// second run's pages.
TEST_F(PreviewFixture, ARestartMidRunShowsOnlyTheSecondRunsPages)
{
    Show();
    std::atomic<bool> firstWorking { false };
    pane->source = [&](QMR_Thread &thread) -> PreviewCC::PageArrayRef {
        // The run counter selects the behaviour: 1 during the first run, which never ends by
        // itself, and higher for the one that replaces it.
        if (pane->runs == 1)
            return Endless(thread, &firstWorking);
        return RowPages("Second", 3);
    };
    pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
    // Without this wait the second request could come before the first run has begun, and nothing
    // would be interrupted.
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return firstWorking.load(); }));
    pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
    ASSERT_TRUE(WaitFinished());
    DesignerWindows::Settle();
    EXPECT_EQ(host->seen, QStringList { "ReportFinished" });
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Shown()->PageCount(), 3);
    EXPECT_TRUE(pane->ctlViewer()->Document()->Search("Second page 1").size() == 1);
    EXPECT_TRUE(pane->ctlViewer()->Document()->Search("Second page 1").size() == 1);
    // The replaced worker leaves at its next yield point, which may come after the second run has
    // finished, so its end is waited for.
    EXPECT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return pane->rptThread()->LiveWorkers() == 0; }));
}

TEST_F(PreviewFixture, ARunStartedJustAfterTheLastOnesPagesIsNotTakenForFinished)
{
    Show();
    pane->source = [](QMR_Thread &) { return RowPages("First", 2); };
    pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
    // The first run's pages are there; its done timer waits its second.
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return Shown() != nullptr; }));
    // This is the gap the test needs: the pages are shown but the end is not yet reported. If the
    // timer had already fired, the steps below would prove nothing.
    ASSERT_TRUE(pane->tmrReportDone()->isActive());

    // The next run at once, as the window's Run starts it.
    std::atomic<bool> working { false };
    pane->source = [&](QMR_Thread &thread) { return Endless(thread, &working); };
    pane->ctlViewer()->SetDocument(nullptr);
    pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
    // The new request has to disarm the old timer. Left running, it would fire during the second
    // run and report that one as finished.
    EXPECT_FALSE(pane->tmrReportDone()->isActive());
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return working.load(); }));
    EXPECT_FALSE(pane->tmrReportDone()->isActive());
    DesignerWindows::Settle();
    // Still working: the progress face, and no end told to the host.
    EXPECT_TRUE(host->seen.isEmpty()) << host->seen.join("|").toStdString();
    EXPECT_TRUE(pane->cvsMessage()->isVisible());
    EXPECT_FALSE(pane->ctlViewer()->isVisible());
    EXPECT_EQ(pane->rptThread()->State(), QMR_Thread::Running);
    // This source never returns by itself, so the test has to stop it.
    pane->KillThread();
}

// The progress panel of a new run does not show the count the last run
// left there before the new run has made a page.
TEST_F(PreviewFixture, ANewRunDoesNotShowTheLastRunsPageCount)
{
    Show();
    pane->source = [](QMR_Thread &thread) {
        auto d = std::make_shared<Dictionary>();
        d->SetValue("msg", "Page 233");
        thread.UpdateUI(d);
        return RowPages("First", 2);
    };
    pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
    ASSERT_TRUE(WaitFinished());
    // Makes sure the old text really is left in the label; otherwise the empty label expected
    // later would show nothing.
    EXPECT_EQ(pane->lblMsg()->text(), "Page 233");

    // Still at its query: no page yet.
    std::atomic<bool> working { false };
    // Not Endless, because that sends "Page 0" first and would overwrite the old text. This source
    // sends no message, so the label shows only what the start of the run put there.
    pane->source = [&](QMR_Thread &thread) -> PreviewCC::PageArrayRef {
        working = true;
        for (;;)
            thread.Yield();
    };
    pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return working.load(); }));
    DesignerWindows::Settle();
    EXPECT_TRUE(pane->cvsMessage()->isVisible());
    EXPECT_EQ(pane->lblMsg()->text(), "");
    pane->KillThread();
}

// Stops a run at three moments. Each time no event may reach the host, and the pages of the
// earlier run must come back.
TEST_F(PreviewFixture, KillThreadStopsTheRunWithoutAnEventAndRestoresTheFace)
{
    Show();
    // First a finished run, so the restored face shows its pages.
    pane->source = [](QMR_Thread &) { return RowPages("Kept", 2); };
    pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
    ASSERT_TRUE(WaitFinished());
    host->seen.clear();

    // Working stops a run inside its source, StartPending one whose start timer has not fired, and
    // ReLoadRefused is followed by a request that fails its checks.
    enum When { Working, StartPending, ReLoadRefused };
    for (When when : { Working, StartPending, ReLoadRefused }) {
        SCOPED_TRACE(int(when));
        std::atomic<bool> working { false };
        pane->source = [&](QMR_Thread &thread) { return Endless(thread, &working); };
        pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
        // For StartPending no events are pumped between load and kill, so the start timer is still
        // armed when KillThread comes.
        if (when != StartPending) {
            ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return working.load(); }));
        }
        if (when == ReLoadRefused) {
            // The designer took the run away; the next Run stops in its
            // checks and the window stays on the preview.
            pane->KillThread();
            pane->LoadReportJSON(loaded(), BodyReport(false), nullptr);
            // The refused request rightly reports its error. That one event is taken out so that
            // the check for an empty list below serves all three cases.
            host->seen.removeFirst();
        } else {
            pane->KillThread();
        }
        EXPECT_FALSE(pane->tmrStartReport()->isActive());
        // The state changes at once, while the worker itself may need until its next yield point;
        // its end is awaited separately.
        EXPECT_EQ(pane->rptThread()->State(), QMR_Thread::NotRunning);
        ASSERT_TRUE(
            TestEnvironment::ProcessEventsUntil([&] { return pane->rptThread()->LiveWorkers() == 0; }));
        DesignerWindows::Settle();
        EXPECT_TRUE(host->seen.isEmpty()) << host->seen.join("|").toStdString();
        EXPECT_TRUE(PagesFace(*pane));
        EXPECT_TRUE(pane->cvsPageControls()->isVisible());
        // Two pages are those of the run before the loop: neither starting a run nor killing it
        // drops the document on show.
        EXPECT_EQ(pane->lblMaxPages()->text(), "/2");
    }
    DesignerWindows::Screenshot(window.get(), "preview-after-kill");
}

namespace {

// RowPages with a watched cell on every page.
PreviewCC::PageArrayRef WatchedPages(const QString &tag, int pages, const std::shared_ptr<Frees> &frees)
{
    // One watched cell goes on each page, so freeing a document of 4 pages adds 4 to the count.
    auto out = RowPages(tag, pages);
    for (const auto &page : *out)
        page->Append(std::make_shared<WatchedText>(tag + " watched", frees));
    return out;
}

} // namespace

// A long report's pages hold hundreds of thousands of items: the document a
// run replaces (by new pages or by none after a failure) is freed off the
// main thread, and the pane shows what the new run gave.
TEST_F(PreviewFixture, TheReplacedDocumentIsFreedOffTheMainThread)
{
    Show();
    struct Case {
        const char *name;
        bool fails;
    };
    // Both ways a document is replaced, by new pages and by none, have to free it off the main
    // thread.
    for (const Case c : { Case { "new pages", false }, Case { "a failed run", true } }) {
        SCOPED_TRACE(c.name);
        // A fresh counter for each case, shared with the cells because they may be destroyed on
        // another thread at a later time.
        const auto frees = std::make_shared<Frees>();
        pane->source = [frees](QMR_Thread &) { return WatchedPages("Old", 4, frees); };
        host->seen.clear();
        pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
        ASSERT_TRUE(WaitFinished());
        ASSERT_TRUE(Shown());
        ASSERT_EQ(Shown()->Search("Old watched").size(), 4u);
        // Nothing may be freed while the document is on show, so the 4 counted later belong to the
        // replacement.
        EXPECT_EQ(frees->total, 0);

        host->seen.clear();
        pane->source = [&](QMR_Thread &) -> PreviewCC::PageArrayRef {
            if (c.fails)
                throw NilObjectException("the band is gone");
            return RowPages("New", 3);
        };
        pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
        ASSERT_TRUE(WaitFinished());
        // The freeing may still be going on after the run is reported as finished, so the count is
        // waited for and not read once.
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return frees->total == 4; }));
        EXPECT_EQ(frees->onMainThread, 0);
        if (c.fails) {
            EXPECT_FALSE(Shown());
            EXPECT_TRUE(pane->lblNoDocument()->isVisible());
        } else {
            ASSERT_TRUE(Shown());
            EXPECT_EQ(Shown()->PageCount(), 3);
            EXPECT_EQ(Shown()->Search("New page 1").size(), 1u);
            EXPECT_EQ(Shown()->Search("Old watched").size(), 0u);
            EXPECT_EQ(pane->lblMaxPages()->text(), "/3");
            EXPECT_EQ(pane->txtPageNumber()->text(), "1");
        }
    }
}

namespace {

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    // The filter sees the widget's events before the widget does, so paints are counted without
    // subclassing the scroll bar.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // False passes the event on; returning true would swallow the paint and change what is
        // being measured.
        return false;
    }
};

// The viewer's part of what the X server shows.
QImage ViewerOnScreen(PreviewCC &pane)
{
    // Pending paints have to reach the screen first, or the picture would show the state before
    // the last action.
    DesignerWindows::Settle();
    QWidget *viewer = pane.ctlViewer();
    const QPoint at = viewer->mapToGlobal(QPoint(0, 0));
    // Reads the pixels from the screen. Rendering the widget into an image would paint it afresh
    // and hide an area that a partial repaint had missed.
    return viewer->screen()->grabWindow(0, at.x(), at.y(), viewer->width(), viewer->height()).toImage();
}

} // namespace

// Showing another page repaints the page but not the attached scroll bars,
// which repaint themselves when their range or value changes (a zoom); the
// screen then shows what a whole repaint of the window shows.
TEST_F(PreviewFixture, APageChangeRepaintsThePageButNotTheScrollBars)
{
    Show();
    pane->source = [](QMR_Thread &) { return RowPages("Paged", 3); };
    pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
    ASSERT_TRUE(WaitFinished());
    PaintCounter vertical(pane->vScroll());
    PaintCounter horizontal(pane->hScroll());
    const auto zoom = [&](int row) {
        pane->pmSize()->setCurrentIndex(row);
        emit pane->pmSize()->activated(row);
    };
    struct Step {
        const char *name;
        std::function<void()> act;
        qint64 page;
        bool barsChange;
    };
    // The steps follow on from each other: index 1, typed 3 for index 2, the zoom keeps 2, back to
    // 1, and the fit keeps 1. Only the two zooms change what the scroll bars show.
    const std::vector<Step> steps = {
        { "next page", [&] { pane->pbNext()->click(); }, 1, false },
        { "page 3 typed",
            [&] {
                pane->txtPageNumber()->setText("3");
                DesignerWindows::Press(pane->txtPageNumber(), Qt::Key_Return, "\r");
            },
            2, false },
        { "200%", [&] { zoom(4); }, 2, true },
        { "previous page at 200%", [&] { pane->pbPrev()->click(); }, 1, false },
        { "fit page", [&] { zoom(6); }, 1, true },
    };
    QImage before = ViewerOnScreen(*pane);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        vertical.paints = horizontal.paints = 0;
        // Read before the action, so that the wait below cannot be satisfied by an earlier paint.
        const int paints = pane->ctlViewer()->PaintCount();
        step.act();
        ASSERT_TRUE(
            TestEnvironment::ProcessEventsUntil([&] { return pane->ctlViewer()->PaintCount() > paints; }));
        const QImage shown = ViewerOnScreen(*pane);
        EXPECT_EQ(pane->ctlViewer()->CurrentPage(), step.page);
        EXPECT_NE(shown, before);
        if (step.barsChange) {
            // The sum is enough, as a zoom need not change both bars.
            EXPECT_GT(vertical.paints + horizontal.paints, 0);
        } else {
            EXPECT_EQ(vertical.paints, 0);
            EXPECT_EQ(horizontal.paints, 0);
        }
        // The picture taken after the partial repaint has to equal the one after a full repaint; a
        // difference would mean that stale pixels were left behind.
        window->repaint();
        EXPECT_EQ(shown, ViewerOnScreen(*pane));
        before = shown;
    }
    DesignerWindows::Screenshot(window.get(), "preview-paged-fit");
}
