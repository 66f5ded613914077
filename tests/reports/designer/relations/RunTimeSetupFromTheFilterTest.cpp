// The filter window opens the real set-up dialog for a ticked run-time
// condition, and what the author confirms there reaches the condition.

#include "reports/data/ReportDataFixture.h"
#include "reports/designer/DesignerWindows.h"
#include "reports/designer/relations/winDBFilter.h"
#include "reports/params/ccOKCancel.h"
#include "reports/params/dlgDynamicParametersSetup.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace DesignerWindows;
using namespace DID_UdadezodEro;

// Runs the filter window and the set-up dialog nested inside it in one thread. A script queued
// with WhileOpen ticks the row and clicks its Edit cell, a polling timer fills in and confirms the
// dialog that opens, and the script then checks the row's condition before pressing OK. Display
// gives the edited copy back.
class RunTimeSetupFromTheFilterTest : public ReportDataFixture {};

TEST_F(RunTimeSetupFromTheFilterTest, TheEditCellOfATickedRowOpensTheSetUpDialog)
{
    // With no factory set, the window builds the real dialog instead of a substitute.
    dlgDynamicParametersSetup::SetFactory(nullptr);
    auto total = std::make_shared<QueryCondition>();
    total->Field = "orders.total";
    total->Type = "SQLite|Double";
    total->Operator = ">";
    total->Value = "4";
    total->AndOr = "AND";
    auto wrapper = loaded();
    winDBFilter w;
    bool answered = false;
    // The set-up dialog runs modally once the click has been handled.
    QTimer watch;
    // While the filter window is the active modal widget the cast gives null and the tick does
    // nothing.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *setup = qobject_cast<dlgDynamicParametersSetup *>(QApplication::activeModalWidget());
        if (!setup || answered)
            return;
        // Set before the dialog is used, so a tick that arrives during the steps below returns at
        // once.
        answered = true;
        EXPECT_EQ(setup->lblDataType()->text(), "Double");
        // Entry 0 is what the condition later stores as "Default".
        setup->pmInterfaceType()->setCurrentIndex(0);
        setup->txtUserLabel()->setText("Least total");
        setup->txtMinValue()->setText("2.5");
        Screenshot(setup, QStringLiteral("params-setup-from-filter"));
        setup->ccOKCancel1()->pbRight()->click();
    });
    watch.start(10);
    WhileOpen(&w, [&] {
        // The tick has to come first: on an unticked row the Edit cell just selects the row.
        w.lstWhere->topLevelItem(0)->setCheckState(0, Qt::Checked);
        const QRect cell = w.lstWhere->visualRect(w.lstWhere->model()->index(0, 1));
        const QPointF at = cell.center();
        QMouseEvent down(QEvent::MouseButtonPress, at, w.lstWhere->viewport()->mapToGlobal(at), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.lstWhere->viewport(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, w.lstWhere->viewport()->mapToGlobal(at), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w.lstWhere->viewport(), &up);
        // The flag is set before the dialog's OK is pressed, so the wait also needs the filter
        // window to be the active modal widget again.
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil(
            [&] { return answered && QApplication::activeModalWidget() == &w; }));
        const QueryConditionRef edited = w.RowConditions()[0];
        EXPECT_EQ(edited->sInterfaceType, "Default");
        EXPECT_EQ(edited->sUserLabel, "Least total");
        EXPECT_EQ(edited->sMin, "2.5");
        EXPECT_TRUE(edited->bIsRuntime);
        w.ccOKCancel1->pbRight()->click();
    });
    const auto result = w.Display(wrapper, { total }, {});
    watch.stop();
    EXPECT_TRUE(answered);
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)[0]->sUserLabel, "Least total");
    EXPECT_TRUE(total->sUserLabel.isEmpty());  // the window worked on copies
}

}  // namespace
