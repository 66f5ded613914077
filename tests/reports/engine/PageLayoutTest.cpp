#include "EngineProbe.h"

#include "reports/engine/GroupItemPF.h"
#include "reports/model/LineItem.h"
#include "reports/model/MetadataArray.h"
#include "reports/model/Page.h"
#include "reports/model/RectItem.h"
#include "reports/model/StyleSet.h"
#include "reports/model/TextItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace QMR_Zadaru;

namespace {

std::shared_ptr<DEZ_PrintKit::PrintBand> bandOf(const QString &type, qint64 index)
{
    auto band = std::make_shared<DEZ_PrintKit::PrintBand>(nullptr);
    band->BandType = type;
    band->Index = index;
    band->Visible = true;
    return band;
}

// A row group of the given type and height, as the record walk leaves it.
GroupItemPFRef rowOf(const QString &type, double height, qint64 index = 3, bool pageBreak = false,
                     bool repeat = false)
{
    auto row = std::make_shared<GroupItemPF>(bandOf(type, index), DictionaryRef());
    row->PageBreak = pageBreak;
    row->RepeatEachPage = repeat;
    row->Append(std::make_shared<RectItem>(0, 0, 0, height));
    return row;
}

class PageLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.SetupZadaruStyles(Json("[]"));
        engine.dPageWidthPt = 612;
        engine.dPageHeightPt = 100;
        engine.dLeftMarginPt = 36;
        engine.dRightMarginPt = 36;
    }
    // The tops of the data rows on each page, in order.
    std::vector<std::vector<double>> tops() const
    {
        std::vector<std::vector<double>> result;
        for (const PageRef &page : *engine.aroPage) {
            std::vector<double> onPage;
            for (const ItemRef &item : page->Items())
                if (auto row = std::dynamic_pointer_cast<GroupItemPF>(item))
                    onPage.push_back(row->Top());
            result.push_back(onPage);
        }
        return result;
    }

    EngineProbe engine{nullptr, Json("{}")};
};

TEST_F(PageLayoutTest, RowColouringPerFlagAndColour)
{
    struct Case {
        bool alternate, evenRow;
        quint32 even, odd;
        bool rectangle;
        quint32 colour;
    };
    for (const Case &c : {Case{true, true, 0x00FF0000, 0x0000FF00, true, 0x00FF0000},
                          Case{true, false, 0x00FF0000, 0x0000FF00, true, 0x0000FF00},
                          Case{true, false, 0x00FF0000, 0xFFFFFFFF, true, 0xFFFFFFFF},
                          Case{false, false, 0xFFFFFFFF, 0x0000FF00, false, 0},
                          Case{false, true, 0x00FFFFFF, 0x0000FF00, false, 0},
                          Case{false, false, 0x00102030, 0x0000FF00, true, 0x00102030}}) {
        GroupItemPFRef row = rowOf(QStringLiteral("Body"), 18);
        row->AlternateColors = c.alternate;
        row->EvenRow = c.evenRow;
        row->EvenColor = Color::FromInteger(c.even);
        row->OddColor = Color::FromInteger(c.odd);
        engine.ApplyRowColoring(row);
        ASSERT_EQ(row->Ubound(), c.rectangle ? 1 : 0);
        if (!c.rectangle)
            continue;
        auto background = std::dynamic_pointer_cast<RectItem>(row->Item(0));
        ASSERT_TRUE(background);
        EXPECT_EQ(background->Bounds().Width(), 540);
        EXPECT_EQ(background->Bounds().Height(), 18);
        EXPECT_EQ(background->Style()->FillColor(), Color::FromInteger(c.colour));
        EXPECT_EQ(background->Style()->LineColor(), Color::FromInteger(c.colour));
        EXPECT_EQ(background->Style()->LineWidth(), 0);
    }
}

// A row's height for its place comes with its background: the box then holds
// the background from the row's origin down, so a row whose items start below
// or above its origin grows by the gap. Each answer is the row's box as it
// then stands, bit for bit, whatever its items' edges.
TEST_F(PageLayoutTest, ColouringGivesTheHeightOfTheRowsBoxWithItsBackground)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Box {
        double top, height;
    };
    const struct {
        const char *name;
        std::vector<Box> children;
        bool background;
    } cases[] = {
        {"from the origin", {{0, 18}}, true},
        {"below the origin", {{5, 18}}, true},
        {"below the origin, no background", {{5, 18}}, false},
        {"above the origin", {{-4, 18}}, true},
        {"above and below", {{-4, 10}, {3, 30}}, true},
        {"taller second child", {{2, 4}, {1, 40}}, true},
        {"negative zero top", {{-0.0, 12}}, true},
        {"an endless child", {{0, inf}}, true},
        {"from far above", {{-inf, 5}}, true},
        {"first child without a top", {{nan, 5}, {-3, 8}}, true},
        {"later child without a top", {{2, 8}, {nan, 5}}, true},
        {"first child without a height", {{1, nan}, {2, 8}}, true},
        {"later child without a height", {{2, 8}, {1, nan}}, true},
        {"no child", {}, true},
        {"no child, no background", {}, false},
    };
    const auto sameBits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto row = std::make_shared<GroupItemPF>(bandOf(QStringLiteral("Body"), 3), DictionaryRef());
        row->SetTop(7.25);
        for (const Box &box : c.children) {
            // Sized after making: a box takes a height that is not a number
            // only from its setter.
            auto child = std::make_shared<RectItem>(1, box.top, 10, 1);
            child->SetHeight(box.height);
            row->Append(child);
        }
        row->EvenColor = Color::FromInteger(c.background ? 0x00102030 : 0xFFFFFFFF);
        const double given = engine.ApplyRowColoring(row);
        ASSERT_EQ(row->Ubound(), qint64(c.children.size()) - (c.background ? 0 : 1));
        const double box = row->Bounds().Height();
        EXPECT_TRUE(sameBits(given, box)) << given << " for a box " << box;
    }
}

// Rows are stacked by their boxes with their backgrounds in.
TEST_F(PageLayoutTest, RowsStandOneBelowTheOtherByTheirColouredBoxes)
{
    engine.dPageHeightPt = 1000;
    const struct {
        double top, height;
        bool background;
    } rows[] = {{5, 18, true}, {0, 10, true}, {-4, 18, true}, {6, 6, false}, {2.5, 3, true}, {0, 1, false}};
    for (const auto &r : rows) {
        auto row = std::make_shared<GroupItemPF>(bandOf(QStringLiteral("Body"), 3), DictionaryRef());
        row->Append(std::make_shared<RectItem>(0, r.top, 10, r.height));
        row->EvenColor = Color::FromInteger(r.background ? 0x00102030 : 0xFFFFFFFF);
        engine.aroRows.push_back(row);
    }
    engine.ApplyRowsToPage();
    // 23 (5 + 18 with the background from 0), 10, 22 (-4 to 18), 6, 5.5.
    EXPECT_EQ(tops(), (std::vector<std::vector<double>>{{0, 23, 33, 55, 61, 66.5}}));
    double y = 0;
    for (const auto &row : engine.aroRows) {
        EXPECT_EQ(row->Top(), y);
        y += row->Bounds().Height();
    }
}

TEST_F(PageLayoutTest, RepeatedHeadersStackInBandOrderOnWholePoints)
{
    auto repeats = std::make_shared<Dictionary>();
    GroupItemPFRef customer = rowOf(QStringLiteral("Break"), 18.6, 2, false, true);
    GroupItemPFRef project = rowOf(QStringLiteral("Break"), 20, 3, false, true);
    repeats->SetValue(qint64(3), Variant(project));
    repeats->SetValue(qint64(2), Variant(customer));
    auto page2 = std::make_shared<Page>(612, 792);
    EXPECT_EQ(engine.RepeatEachPage(page2, 4, 72, repeats), 110.0);
    ASSERT_EQ(page2->Ubound(), 1);
    auto first = std::dynamic_pointer_cast<GroupItemPF>(page2->Item(0));
    auto second = std::dynamic_pointer_cast<GroupItemPF>(page2->Item(1));
    EXPECT_EQ(first->Index, 2);
    EXPECT_EQ(first->Top(), 72);
    EXPECT_EQ(first->Left(), 36);
    EXPECT_EQ(second->Top(), 90);
    // A header row of band 3 repeats only band 2.
    auto page3 = std::make_shared<Page>(612, 792);
    EXPECT_EQ(engine.RepeatEachPage(page3, 3, 40, repeats), 58.0);
    ASSERT_EQ(page3->Ubound(), 0);
    // Each page holds its own copy, so the second placement moves nothing on
    // the first page.
    EXPECT_NE(page3->Item(0), page2->Item(0));
    EXPECT_EQ(first->Top(), 72);
    EXPECT_NE(page2->Item(0), customer);
    // Nothing at or above the index, nothing for index 0 or below, an empty
    // table places nothing.
    auto empty = std::make_shared<Page>(612, 792);
    EXPECT_EQ(engine.RepeatEachPage(empty, 2, 50, repeats), 50.0);
    EXPECT_EQ(engine.RepeatEachPage(empty, 0, 50, repeats), 50.0);
    EXPECT_EQ(engine.RepeatEachPage(empty, -3, 50, repeats), 50.0);
    EXPECT_EQ(engine.RepeatEachPage(empty, 9, 50, std::make_shared<Dictionary>()), 50.0);
    EXPECT_EQ(empty->Ubound(), -1);
    // Gaps between keys close up.
    auto gaps = std::make_shared<Dictionary>();
    gaps->SetValue(qint64(2), Variant(rowOf(QStringLiteral("Break"), 10, 2)));
    gaps->SetValue(qint64(5), Variant(rowOf(QStringLiteral("Break"), 10, 5)));
    auto page = std::make_shared<Page>(612, 792);
    EXPECT_EQ(engine.RepeatEachPage(page, 6, 0, gaps), 20.0);
}

// Nil and hidden rows take no place wherever they stand: first, last, in a
// run of them, and within a few rows of either end.
TEST_F(PageLayoutTest, NilAndHiddenRowsAnywhereAreLeftOut)
{
    engine.dPageHeightPt = 1000;
    const char *const pattern[] = {"n", "h", "n", "n", "n", "n", "n", "n", "n", "n", "v", "h", "n", "v", "n", "v",
                                   "v", "h", "n", "n", "n", "n", "n", "n", "n", "n", "v", "n", "h", "n"};
    std::vector<GroupItemPFRef> visible;
    for (const char *kind : pattern) {
        if (std::strcmp(kind, "n") == 0) {
            engine.aroRows.push_back(nullptr);
            continue;
        }
        GroupItemPFRef row = rowOf(QStringLiteral("Body"), 10);
        row->Visible = std::strcmp(kind, "v") == 0;
        if (row->Visible)
            visible.push_back(row);
        engine.aroRows.push_back(row);
    }
    engine.ApplyRowsToPage();
    ASSERT_EQ(engine.aroPage->size(), 1u);
    std::vector<ItemRef> placed;
    for (const ItemRef &item : engine.aroPage->at(0)->Items())
        placed.push_back(item);
    ASSERT_EQ(placed.size(), visible.size());
    for (size_t i = 0; i < visible.size(); ++i) {
        EXPECT_EQ(placed[i], visible[i]) << i;
        EXPECT_EQ(visible[i]->Top(), 10.0 * double(i)) << i;
    }
}

TEST_F(PageLayoutTest, AnEmptyReportIsOnePage)
{
    engine.ApplyRowsToPage();
    ASSERT_EQ(engine.aroPage->size(), 1u);
    EXPECT_EQ(engine.aroPage->at(0)->Ubound(), -1);
    EXPECT_EQ(engine.aroPage->at(0)->Height(), 100);
}

TEST_F(PageLayoutTest, ARowEndingOnTheLimitStaysAndOneAFractionTallerMoves)
{
    engine.aroRows = {rowOf(QStringLiteral("Body"), 50), rowOf(QStringLiteral("Body"), 50)};
    engine.ApplyRowsToPage();
    EXPECT_EQ(tops(), (std::vector<std::vector<double>>{{0, 50}}));

    EngineProbe over(nullptr, Json("{}"));
    over.SetupZadaruStyles(Json("[]"));
    over.dPageHeightPt = 100;
    over.aroRows = {rowOf(QStringLiteral("Body"), 50), rowOf(QStringLiteral("Body"), 50.5)};
    over.ApplyRowsToPage();
    ASSERT_EQ(over.aroPage->size(), 2u);
    EXPECT_EQ(over.aroPage->at(1)->Ubound(), 0);
}

TEST_F(PageLayoutTest, ForcedBreaksStartAfterTheFirstVisibleBreakRow)
{
    GroupItemPFRef hiddenBreak = rowOf(QStringLiteral("Break"), 10, 1, true);
    hiddenBreak->Visible = false;
    engine.aroRows = {rowOf(QStringLiteral("Body"), 10, 3, true), hiddenBreak,
                      rowOf(QStringLiteral("break"), 10, 1, true), rowOf(QStringLiteral("Body"), 10, 3),
                      rowOf(QStringLiteral("Trailing"), 10, 4, true), rowOf(QStringLiteral("Body"), 10, 3)};
    engine.ApplyRowsToPage();
    EXPECT_EQ(tops(), (std::vector<std::vector<double>>{{0, 10, 20}, {0, 10}}));
    for (const auto &row : engine.aroRows) {
        if (row->Visible) {
            EXPECT_EQ(row->Left(), 36);
        }
    }
}

TEST_F(PageLayoutTest, ATooTallRowTakesAPageOfItsOwnAndIsCutAtTheLimit)
{
    engine.aroRows = {rowOf(QStringLiteral("Body"), 30), rowOf(QStringLiteral("Body"), 150),
                      rowOf(QStringLiteral("Body"), 30)};
    engine.ApplyRowsToPage();
    EXPECT_EQ(tops(), (std::vector<std::vector<double>>{{0}, {0}, {0}}));
    EXPECT_EQ(engine.aroRows[1]->Bounds().Height(), 100);
    EXPECT_EQ(engine.aroRows[2]->Bounds().Height(), 30);
}

// Margins, a page header and a page footer that leave a page no room for
// rows: each row, page break and the report footer made a page of its own
// that showed nothing of it, as many pages as rows. The rows stay on the one
// page now, cut to nothing. The same rows on a page with room for them still
// go on to the pages they need.
TEST_F(PageLayoutTest, PagesWithoutRoomForRowsMakeOnePage)
{
    const struct {
        const char *name;
        double height, top, bottom, header, footer;
        bool room;
    } cases[] = {
        { "a page footer taller than the page", 100, 0, 0, 0, 150, false },
        { "a page footer that takes what the margins leave", 100, 10, 10, 0, 70, false },
        { "a page of no size", 0, 0, 0, 0, 0, false },
        { "a top margin beyond the paper", 100, 500, 0, 0, 0, false },
        { "a bottom margin beyond the paper", 100, 0, 500, 0, 0, false },
        { "a page header and footer that fill it", 100, 0, 0, 49, 50, false },
        { "a page with room", 100, 0, 0, 0, 0, true },
        { "a point of room", 100, 0, 0, 48, 50, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EngineProbe run(nullptr, Json("{}"));
        run.SetupZadaruStyles(Json("[]"));
        run.dPageWidthPt = c.height;
        run.dPageHeightPt = c.height;
        run.dTopMarginPt = c.top;
        run.dBottomMarginPt = c.bottom;
        if (c.header > 0) {
            run.oPageHeader = bandOf(QStringLiteral("Header"), 0);
            run.oPageHeader->Height = c.header;
        }
        if (c.footer > 0) {
            run.oPageFooter = bandOf(QStringLiteral("Footer"), 9);
            run.oPageFooter->Height = c.footer;
        }
        run.oReportFooter = bandOf(QStringLiteral("ReportFooter"), 8);
        run.oReportFooter->Height = 10;
        run.aroRows = { rowOf(QStringLiteral("Break"), 10, 1) };
        for (int i = 0; i < 40; ++i)
            run.aroRows.push_back(rowOf(QStringLiteral("Body"), 10, 2));
        run.aroRows.push_back(rowOf(QStringLiteral("Break"), 10, 1, true));
        run.ApplyRowsToPage();
        if (c.room) {
            EXPECT_GT(run.aroPage->size(), 2u);
            continue;
        }
        ASSERT_EQ(run.aroPage->size(), 1u);
        qint64 rows = 0;
        for (const ItemRef &item : run.aroPage->front()->Items())
            if (auto row = std::dynamic_pointer_cast<GroupItemPF>(item))
                rows
                    += row->GroupType != QLatin1String("Header") && row->GroupType != QLatin1String("Footer");
        EXPECT_EQ(rows, qint64(run.aroRows.size()) + 1);
    }
}

// The children of a row too tall for its page, cut at the page's limit for
// rows: a growing text keeps the whole lines that fit and all its text,
// shapes and lines end at the limit, what lay below it keeps no height;
// what ends above it stays as it was.
TEST_F(PageLayoutTest, ACutRowKeepsWholeLinesAndEndsItsShapesAtTheLimit)
{
    engine.dPageHeightPt = 200;
    engine.dTopMarginPt = 10;
    engine.dBottomMarginPt = 10;
    // No page header: rows run from 10 down to 180 (170 points of room).
    QStringList words;
    for (int i = 1; i <= 300; ++i)
        words << QStringLiteral("w%1").arg(i);
    GroupItemPFRef row = rowOf(QStringLiteral("Body"), 0);
    auto note = std::make_shared<TextItem>(words.join(QLatin1Char(' ')), 20, 5, 100, 14);
    note->SetAutoAdjustHeight(true);
    note->SetWrapLines(true);
    auto beside = std::make_shared<TextItem>(QStringLiteral("3.00"), 130, 5, 40, 14);
    auto frame = std::make_shared<RectItem>(0, 0, 200, 400);
    auto below = std::make_shared<TextItem>(QStringLiteral("under the note"), 20, 300, 100, 14);
    auto rule = std::make_shared<LineItem>(10, 0, 10, 400);
    auto bottomRule = std::make_shared<LineItem>(0, 399, 200, 399);
    for (const ItemRef &child : std::vector<ItemRef> { note, beside, frame, below, rule, bottomRule })
        row->Append(child);
    const double lineHeight = TextLayout::Layout(note->OwnFont(), 100, note->Text())->LineHeight;
    ASSERT_GT(lineHeight, 5);
    ASSERT_GT(note->Bounds().Height(), 1000);
    engine.aroRows = { row, rowOf(QStringLiteral("Body"), 20) };
    engine.ApplyRowsToPage();
    // The first page is closed before it holds a row, as for any row too
    // tall for the room left.
    ASSERT_EQ(tops(), (std::vector<std::vector<double>> { {}, { 10 }, { 10 } }));

    const auto box = [](const ItemRef &item) {
        const QMR_Zadaru::Rect r = item->Bounds();
        return std::vector<double> { r.Left(), r.Top(), r.Width(), r.Height() };
    };
    const double lines = std::floor(165 / lineHeight);
    EXPECT_EQ(box(note), (std::vector<double> { 20, 5, 100, lines * lineHeight }));
    EXPECT_EQ(note->Text(), words.join(QLatin1Char(' ')));
    EXPECT_EQ(box(beside), (std::vector<double> { 130, 5, 40, 14 }));
    EXPECT_EQ(box(frame), (std::vector<double> { 0, 0, 200, 170 }));
    EXPECT_EQ(below->Bounds().Top(), 170);
    EXPECT_EQ(below->Bounds().Height(), 0);
    EXPECT_EQ(below->Text(), QStringLiteral("under the note"));
    EXPECT_EQ((std::vector<double> { rule->Y1(), rule->Y2(), bottomRule->Y1(), bottomRule->Y2() }),
        (std::vector<double> { 0, 170, 170, 170 }));
    EXPECT_EQ(row->Bounds().Height(), 170);
}

TEST_F(PageLayoutTest, ABreakThatAlsoOverflowsChangesPageTwice)
{
    engine.aroRows = {rowOf(QStringLiteral("Break"), 10, 1), rowOf(QStringLiteral("Body"), 10, 3),
                      rowOf(QStringLiteral("Break"), 120, 1, true)};
    engine.ApplyRowsToPage();
    EXPECT_EQ(tops(), (std::vector<std::vector<double>>{{0, 10}, {}, {0}}));
}

TEST_F(PageLayoutTest, OverflowRepeatsMarkedHeadersAndCutsTheFraction)
{
    engine.dTopMarginPt = 0.75;
    engine.aroRows = {rowOf(QStringLiteral("Break"), 20.5, 1, false, true), rowOf(QStringLiteral("Body"), 40, 2),
                      rowOf(QStringLiteral("Body"), 40, 2)};
    engine.ApplyRowsToPage();
    ASSERT_EQ(engine.aroPage->size(), 2u);
    // The new page starts at 0.75, cut to 0; the copy of the header (20.5
    // high) ends at 20, cut again; the row follows it.
    EXPECT_EQ(tops(), (std::vector<std::vector<double>>{{0.75, 21.25}, {0, 20}}));
    auto repeated = std::dynamic_pointer_cast<GroupItemPF>(engine.aroPage->at(1)->Item(0));
    ASSERT_TRUE(repeated);
    EXPECT_NE(repeated, engine.aroRows[0]);
    EXPECT_EQ(repeated->Index, 1);
}

// A row that did not fit stands whole on the new page below the copies of its
// group headers, which are cut to the room it leaves them (none above a row
// taller than the page): a header grown past the page left its rows no room,
// a page of header alone for each of them.
TEST_F(PageLayoutTest, RepeatedHeadersLeaveTheRowThatDidNotFitItsRoom)
{
    const struct {
        const char *name;
        double header, row;
        int rows;
        // Each page after the one the header itself stands on: the height of
        // the header's copy (-1: none), the top and height of the row.
        double copy, rowTop, rowHeight;
    } cases[] = {
        { "a header taller than the page", 250, 10, 20, 90, 90, 10 },
        { "a header and a row too tall together", 50, 70, 1, 30, 30, 70 },
        { "a row taller than the page", 20, 150, 1, -1, 0, 100 },
        { "both taller than the page", 250, 150, 3, -1, 0, 100 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EngineProbe run(nullptr, Json("{}"));
        run.SetupZadaruStyles(Json("[]"));
        run.dPageWidthPt = 612;
        run.dPageHeightPt = 100;
        run.aroRows = { rowOf(QStringLiteral("Break"), c.header, 1, false, true) };
        for (int i = 0; i < c.rows; ++i)
            run.aroRows.push_back(rowOf(QStringLiteral("Body"), c.row, 2));
        run.ApplyRowsToPage();
        // A header taller than the page goes to a page of its own, as any
        // row too tall for the room left, and is cut there.
        const size_t headerPage = c.header > 100 ? 1 : 0;
        ASSERT_EQ(run.aroPage->size(), headerPage + 1 + size_t(c.rows));
        EXPECT_EQ(run.aroRows[0]->Bounds().Height(), std::min(c.header, 100.0));
        for (size_t k = headerPage + 1; k < run.aroPage->size(); ++k) {
            SCOPED_TRACE(k);
            const PageRef &page = run.aroPage->at(k);
            ASSERT_EQ(page->Ubound(), c.copy < 0 ? 0 : 1);
            if (c.copy >= 0) {
                auto copy = std::dynamic_pointer_cast<GroupItemPF>(page->Item(0));
                ASSERT_TRUE(copy);
                EXPECT_EQ(copy->Index, 1);
                EXPECT_EQ(copy->Top(), 0);
                EXPECT_EQ(copy->Bounds().Height(), c.copy);
            }
            const GroupItemPFRef &row = run.aroRows[k - headerPage];
            EXPECT_EQ(page->Item(page->Ubound()), row);
            EXPECT_EQ(row->Top(), c.rowTop);
            EXPECT_EQ(row->Bounds().Height(), c.rowHeight);
        }
    }
}

TEST_F(PageLayoutTest, DuplicateValuesAreBlankedUntilTheNextPage)
{
    engine.dPageHeightPt = 65;
    const auto body = [](const QString &value, bool suppress) {
        GroupItemPFRef row = rowOf(QStringLiteral("Body"), 20);
        auto text = std::make_shared<TextItem>(value, 0, 0, 50, 14);
        text->FieldName = QStringLiteral("t.a");
        if (suppress)
            text->AddMetadata({Pair{QStringLiteral("SuppressDuplicates"), true}});
        row->Append(text);
        return row;
    };
    engine.aroRows = {body(QStringLiteral("Same"), true), body(QStringLiteral("same"), true),
                      body(QStringLiteral("Same"), false), body(QStringLiteral("Same"), true),
                      body(QStringLiteral("Other"), true)};
    engine.ApplyRowsToPage();
    QStringList shown;
    for (const auto &row : engine.aroRows)
        shown << std::dynamic_pointer_cast<TextItem>(row->Item(row->Ubound()))->Text();
    // Rows 1-3 on page one (20 each), rows 4-5 on page two.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Same"), QString(), QString(), QStringLiteral("Same"),
                                  QStringLiteral("Other")}));
}

// Texts of one row share metadata objects as a run's columns do: each text
// is blanked or kept by its own metadata, whichever object the text before it
// had, and a text given new metadata answers by the new.
TEST_F(PageLayoutTest, EachTextIsBlankedByItsOwnMetadata)
{
    engine.dPageHeightPt = 1000;
    const auto keeping = std::make_shared<MetadataArray>(
        std::vector<Pair>{Pair{QStringLiteral("DateFormat"), QStringLiteral("0.00")},
                          Pair{QStringLiteral("SuppressDuplicates"), true}});
    const auto plain = std::make_shared<MetadataArray>(
        std::vector<Pair>{Pair{QStringLiteral("DateFormat"), QStringLiteral("0.00")}});
    const auto notKeeping = std::make_shared<MetadataArray>(
        std::vector<Pair>{Pair{QStringLiteral("SuppressDuplicates"), false}});
    // Per row: the metadata of its texts a, b, c (in that order) and the
    // letter each shows.
    const struct {
        std::vector<std::shared_ptr<IMetadata>> metadata;
        const char *values;
    } rows[] = {{{keeping, plain, notKeeping}, "xxx"}, {{plain, keeping, notKeeping}, "xyy"},
                {{keeping, plain, keeping}, "zyz"},    {{plain, notKeeping, plain}, "zwz"},
                {{keeping, keeping, keeping}, "qwz"},  {{notKeeping, plain, plain}, "qwr"}};
    for (const auto &design : rows) {
        GroupItemPFRef row = rowOf(QStringLiteral("Body"), 20);
        for (size_t i = 0; i < design.metadata.size(); ++i) {
            auto text = std::make_shared<TextItem>(QString(QLatin1Char(design.values[i])), 60.0 * double(i), 0, 50, 14);
            text->FieldName = QStringLiteral("t.%1").arg(QChar(u'a' + char16_t(i)));
            text->Metadata = design.metadata[i];
            row->Append(text);
        }
        engine.aroRows.push_back(row);
    }
    engine.ApplyRowsToPage();
    QStringList shown;
    for (const auto &row : engine.aroRows) {
        QString line;
        for (const ItemRef &child : row->Items())
            if (auto text = std::dynamic_pointer_cast<TextItem>(child))
                line += text->Text().isEmpty() ? QStringLiteral("_") : text->Text();
        shown << line;
    }
    // A text is blanked where the last text of its field that asked to be
    // kept showed the same.
    EXPECT_EQ(shown, (QStringList{"xxx", "_yy", "z_z", "_w_", "qw_", "__r"}));
}

TEST_F(PageLayoutTest, WithoutAPageHeaderRowsStopAboveTheFooterAndBottomMargin)
{
    engine.dPageHeightPt = 792;
    engine.dTopMarginPt = 36;
    engine.dBottomMarginPt = 18;
    double y = -1;
    double limit = -1;
    engine.CreateNewPage(y, limit, 0, true);
    EXPECT_EQ(y, 36);
    EXPECT_EQ(limit, 738);
    engine.oPageFooter = bandOf(QStringLiteral("Footer"), 9);
    engine.oPageFooter->Height = 30;
    engine.CreateNewPage(y, limit, 0, false);
    EXPECT_EQ(limit, 708);
    engine.oPageFooter->Visible = false;
    engine.CreateNewPage(y, limit, 0, false);
    EXPECT_EQ(limit, 738);
}

}  // namespace

namespace {

struct HeaderCase {
    double top, bottom;
    bool reportHeader, firstPage;
    double headerTop, firstRow, limit, footerTop;
};

class PageHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(PageHeaderTest, HeadersRowsAndFooterPositions)
{
    const HeaderCase &c = GetParam();
    EngineProbe engine(nullptr, Json("{}"));
    engine.SetupZadaruStyles(Json("[]"));
    engine.dPageWidthPt = 612;
    engine.dPageHeightPt = 792;
    engine.dTopMarginPt = c.top;
    engine.dBottomMarginPt = c.bottom;
    engine.dLeftMarginPt = 36;
    engine.oPageHeader = bandOf(QStringLiteral("Header"), 1);
    engine.oPageHeader->Height = 20;
    engine.oPageFooter = bandOf(QStringLiteral("Footer"), 9);
    engine.oPageFooter->Height = 30;
    if (c.reportHeader) {
        engine.oReportHeader = bandOf(QStringLiteral("ReportHeader"), 0);
        engine.oReportHeader->Height = 50;
        engine.oReportHeaderRow = engine.CreateRow(DictionaryRef(), engine.oReportHeader, false);
    }
    double y = 0;
    double limit = 0;
    PageRef page = engine.CreateNewPage(y, limit, 0, c.firstPage);
    EXPECT_EQ(y, c.firstRow);
    EXPECT_EQ(limit, c.limit);
    GroupItemPFRef header;
    for (const ItemRef &item : page->Items()) {
        auto row = std::dynamic_pointer_cast<GroupItemPF>(item);
        if (row && row->GroupType == QLatin1String("Header"))
            header = row;
        if (row && row->GroupType == QLatin1String("ReportHeader")) {
            EXPECT_EQ(row->Top(), c.top);
        }
    }
    ASSERT_TRUE(header);
    EXPECT_EQ(header->Top(), c.headerTop);
    EXPECT_EQ(header->Left(), 36);
    engine.AppendPageFooter(page, 0);
    auto footer = std::dynamic_pointer_cast<GroupItemPF>(page->Item(page->Ubound()));
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->GroupType, QStringLiteral("Footer"));
    EXPECT_EQ(footer->Top(), c.footerTop);
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, PageHeaderTest,
    ::testing::Values(HeaderCase{36, 18, true, true, 86, 107, 726, 744},
                      HeaderCase{36, 18, true, false, 36, 57, 726, 744},
                      HeaderCase{36, 18, false, true, 36, 57, 726, 744},
                      // A bottom margin larger than the top one: rows stop
                      // above the footer, not over it.
                      HeaderCase{18, 36, false, true, 18, 39, 726, 726}));

TEST(PageHeaderBreakTest, AReportHeaderWithAPageBreakStandsAlone)
{
    EngineProbe engine(nullptr, Json("{}"));
    engine.SetupZadaruStyles(Json("[]"));
    engine.dPageWidthPt = 612;
    engine.dPageHeightPt = 792;
    engine.dTopMarginPt = 36;
    engine.oPageHeader = bandOf(QStringLiteral("Header"), 1);
    engine.oPageHeader->Height = 20;
    engine.oReportHeader = bandOf(QStringLiteral("ReportHeader"), 0);
    engine.oReportHeader->Height = 50;
    engine.oReportHeader->PageBreak = true;
    engine.oReportHeaderRow = engine.CreateRow(DictionaryRef(), engine.oReportHeader, false);
    double y = 0;
    double limit = 0;
    PageRef second = engine.CreateNewPage(y, limit, 0, true);
    ASSERT_EQ(engine.aroPage->size(), 1u);
    ASSERT_EQ(engine.aroPage->at(0)->Ubound(), 0);
    EXPECT_EQ(engine.aroPage->at(0)->Item(0), engine.oReportHeaderRow);
    EXPECT_EQ(y, 57);
    ASSERT_EQ(second->Ubound(), 0);
    EXPECT_EQ(std::dynamic_pointer_cast<GroupItemPF>(second->Item(0))->GroupType, QStringLiteral("Header"));
}

}  // namespace
