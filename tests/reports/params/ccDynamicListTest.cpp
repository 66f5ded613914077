// The scrolling row list: stacking, the scroll bar shown only when needed,
// the wheel, and validating and saving all rows at once.

#include "ParamsTestSupport.h"

#include "platform/RuntimeException.h"
#include "reports/params/ccDynamicBoolean.h"
#include "reports/params/ccDynamicList.h"
#include "reports/params/ccDynamicStrings.h"
#include "reports/params/ccScroller.h"

#include <QApplication>
#include <QLineEdit>
#include <QWheelEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

using namespace ParamsTestSupport;

TEST(ccDynamicListTest, RowsStackWithoutGapsAtTheListsWidth)
{
    ccDynamicList list;
    list.resize(550, 92);
    list.show();
    EXPECT_EQ(list.ccScroller1()->height(), 100);  // until the first row
    auto *a = new ccDynamicBoolean;
    auto *b = new ccDynamicStrings;
    auto *c = new ccDynamicBoolean;
    for (itrDynamicRows *row : std::initializer_list<itrDynamicRows *> { a, b, c })
        list.AppendRow(row);
    EXPECT_EQ(a->geometry(), QRect(20, 0, 550 - 16 - 40, 40));
    EXPECT_EQ(b->geometry(), QRect(20, 40, 550 - 16 - 40, 50));
    EXPECT_EQ(c->geometry(), QRect(20, 90, 550 - 16 - 40, 40));
    EXPECT_EQ(list.ccScroller1()->height(), 130);
    // Wider: every row and the rows' own children follow.
    list.resize(650, 92);
    EXPECT_EQ(b->width(), 650 - 16 - 40);
    EXPECT_EQ(b->txtData()->width(), 650 - 16 - 40 - 7);
}

TEST(ccDynamicListTest, TheScrollBarShowsOnlyWhileTheRowsAreTaller)
{
    struct Case {
        int listHeight;
        bool shown;
        int maximum;
    };
    for (const Case &c : { Case { 130, false, 0 }, Case { 129, true, 1 }, Case { 100, true, 30 } }) {
        QStringList log;
        ccDynamicList list;
        list.resize(500, c.listHeight);
        int told = 0;
        QObject::connect(&list, &ccDynamicList::ListResized, [&] { ++told; });
        list.AppendRow(new ProbeRow(60, &log, "a"));
        list.AppendRow(new ProbeRow(70, &log, "b"));
        EXPECT_EQ(told, 2);
        EXPECT_EQ(!list.vScroll()->isHidden(), c.shown) << c.listHeight;
        if (c.shown) {
            EXPECT_EQ(list.vScroll()->maximum(), c.maximum);
        }
    }
    // Made tall enough, the bar hides and the rows return to the top.
    QStringList log;
    ccDynamicList list;
    list.resize(500, 100);
    list.show();
    list.AppendRow(new ProbeRow(130, &log, "a"));
    list.vScroll()->setValue(20);
    EXPECT_EQ(list.ccScroller1()->y(), -20);
    list.resize(500, 130);
    EXPECT_TRUE(list.vScroll()->isHidden());
    EXPECT_EQ(list.ccScroller1()->y(), 0);
    EXPECT_EQ(list.vScroll()->value(), 0);
}

TEST(ccDynamicListTest, TheWheelMovesTheRowsThreeStepsALineWithinTheRange)
{
    QStringList log;
    ccDynamicList list;
    list.resize(500, 100);
    list.AppendRow(new ProbeRow(130, &log, "a"));
    struct Case {
        int delta, value;
    };
    for (const Case &c : { Case { 2, 16 }, Case { 7, 30 }, Case { -5, 0 } }) {
        list.vScroll()->setValue(10);
        EXPECT_FALSE(list.MouseWheel(0, 0, 0, c.delta));
        EXPECT_EQ(list.vScroll()->value(), c.value) << c.delta;
        EXPECT_EQ(list.ccScroller1()->y(), -c.value);
    }
    // A real wheel turned two notches towards the user moves the rows up.
    list.vScroll()->setValue(10);
    QWheelEvent wheel(QPointF(50, 50), list.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&list, &wheel);
    EXPECT_EQ(list.vScroll()->value(), 16);
    // Without the bar the wheel moves nothing.
    ccDynamicList roomy;
    roomy.resize(500, 300);
    roomy.AppendRow(new ProbeRow(130, &log, "b"));
    roomy.MouseWheel(0, 0, 0, 5);
    EXPECT_EQ(roomy.vScroll()->value(), 0);
    EXPECT_EQ(roomy.ccScroller1()->y(), 0);
}

TEST(ccDynamicListTest, ValidateStopsAtTheFirstRefusalAndSaveGoesTopToBottom)
{
    QStringList log;
    ccDynamicList list;
    EXPECT_TRUE(list.Validate());  // no rows
    list.AppendRow(new ProbeRow(40, &log, "a"));
    list.AppendRow(new ProbeRow(40, &log, "b", false));
    list.AppendRow(new ProbeRow(40, &log, "c"));
    EXPECT_FALSE(list.Validate());
    EXPECT_EQ(log, (QStringList { "a validate", "b validate" }));
    log.clear();
    list.Save();
    EXPECT_EQ(log, (QStringList { "a save", "b save", "c save" }));
}

TEST(ccDynamicListTest, ARowThatIsNoControlIsRefusedAndAllRowsCanBeRemoved)
{
    struct Bare : itrDynamicRows {
        void Load(const DID_UdadezodEro::QueryConditionRef &, const DID_UdadezodEro::DBWrapperRef &) override {}
        void Save() override {}
        bool Validate() override { return true; }
    } bare;
    ccDynamicList list;
    EXPECT_THROW(list.AppendRow(&bare), IllegalCastException);
    EXPECT_THROW(list.AppendRow(nullptr), IllegalCastException);
    EXPECT_TRUE(list.ccScroller1()->Rows().empty());
    EXPECT_EQ(list.ccScroller1()->height(), 100);
    QStringList log;
    list.AppendRow(new ProbeRow(40, &log, "a"));
    list.ccScroller1()->DeleteAllRows();
    EXPECT_EQ(list.ccScroller1()->height(), 0);
    EXPECT_TRUE(list.ccScroller1()->Rows().empty());
}

}  // namespace
