// A report with run-time conditions asks for their values in the real
// prompt before the preview runs, and the preview shows the rows the
// answers select.

#include "reports/designer/preview/PreviewFixture.h"

#include "reports/params/ccDynamicQueryList.h"
#include "reports/params/ccDynamicStrings.h"
#include "reports/params/ccOKCancel.h"
#include "reports/params/dlgParameterAskUser.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The entries' notes, filtered by a typed note and a chosen activity.
JSONItemRef FilteredReport()
{
    // Adds two run-time conditions to the plain report, a typed one and one chosen from a query's
    // list. Each carries a stored value, which the prompt offers as its starting answer.
    JSONItemRef report = BodyReport();
    report->SetValue(QStringLiteral("WhereConditions"), JSONItem::Parse(QStringLiteral(R"([
        {"field": "entries.note", "type": "SQLite|String", "operator": "<>", "value": "zzz", "andOr": "AND",
         "isruntime": true, "userlabel": "Note is not"},
        {"field": "entries.activityId", "type": "SQLite|Integer", "operator": "=", "value": "1", "andOr": "AND",
         "isruntime": true, "interfacetype": "Query", "userlabel": "Activity",
         "query": "SELECT name, id FROM activities ORDER BY id"}])")));
    return report;
}

// Runs the pane with the real modal prompt, which blocks LoadReportJSON in its own event loop. The
// answer therefore has to be arranged before the load, and the timer delivers it from inside that
// loop.
class RunTimePromptBeforeThePreviewTest : public PreviewFixture {
protected:
    // Answers the prompt once it is up.
    void answer(const std::function<void(dlgParameterAskUser &)> &act)
    {
        QObject::connect(&watch, &QTimer::timeout, [this, act] {
            auto *prompt = qobject_cast<dlgParameterAskUser *>(QApplication::activeModalWidget());
            if (!prompt || answered)
                return;
            // Set before anything that may pump events, since the timer keeps ticking and could
            // otherwise answer the same prompt twice.
            answered = true;
            DesignerWindows::WaitForExposed(prompt);
            act(*prompt);
        });
        watch.start(10);
    }
    QTimer watch;
    bool answered = false;
};

TEST_F(RunTimePromptBeforeThePreviewTest, TheAnswersSelectTheRowsShown)
{
    Show();
    answer([](dlgParameterAskUser &prompt) {
        // The rows come in the order of the conditions, so the first is the typed note and the
        // second the activity list.
        ASSERT_EQ(prompt.Rows().size(), 2u);
        auto *note = dynamic_cast<ccDynamicStrings *>(prompt.Rows()[0]);
        auto *activity = dynamic_cast<ccDynamicQueryList *>(prompt.Rows()[1]);
        ASSERT_TRUE(note && activity);
        EXPECT_EQ(note->txtData()->text(), "zzz");
        // The stored value is the id 1, but the list shows the name that its query gives for that
        // id.
        EXPECT_EQ(activity->pmList()->currentText(), "Code");
        note->txtData()->setText("a");
        DesignerWindows::Screenshot(&prompt, QStringLiteral("params-prompt-before-preview"));
        prompt.ccOKCancel1()->pbRight()->click();
    });
    pane->LoadReportJSON(loaded(), FilteredReport(), nullptr);
    // Already true here, because the load returns only after the prompt has closed.
    EXPECT_TRUE(answered);
    ASSERT_TRUE(WaitFinished());
    ASSERT_TRUE(Shown());
    // Activity "Code" holds the entries "a" and "c"; "a" was left out.
    EXPECT_EQ(Shown()->Search("c").size(), 1u);
    // The answers ask for notes other than "a" in activity 1, so only "c" is left.
    EXPECT_EQ(Shown()->Search("a").size(), 0u);
    EXPECT_EQ(Shown()->Search("b").size(), 0u);
    DesignerWindows::Screenshot(window.get(), QStringLiteral("params-filtered-preview"));
}

TEST_F(RunTimePromptBeforeThePreviewTest, CancelRunsNothing)
{
    Show();
    // The left button cancels, where the other test accepts with the right one.
    answer([](dlgParameterAskUser &prompt) { prompt.ccOKCancel1()->pbLeft()->click(); });
    pane->LoadReportJSON(loaded(), FilteredReport(), nullptr);
    EXPECT_TRUE(answered);
    EXPECT_EQ(host->seen, QStringList { "ReportCancelled" });
    EXPECT_FALSE(pane->tmrStartReport()->isActive());
}

}  // namespace
