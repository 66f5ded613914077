/*
 * Draws the single report items onto a recording surface and compares the recorded calls, and at
 * some points the pixels, with positions worked out by hand. The fixture stores a default style
 * and offers a surface with fixed text metrics plus a text item at 10, 20. Text and hatch calls
 * are recorded relative to the item, while borders, shapes and fills are in surface coordinates,
 * so expected numbers include the item's position only in the second group. Later tests cover hit
 * testing, moving lines and fitting pictures.
 */
#include "ItemFixture.h"

#include "platform/RecordingSurface.h"
#include "platform/RuntimeException.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/items/ImageLibrary.h"
#include "reports/definition/items/PrintBarcode.h"
#include "reports/definition/items/PrintConstant.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"
#include "reports/model/PreferencesModule.h"

#include <QDir>
#include <QPainter>

using namespace DEZ_PrintKit;

namespace {

class ItemDrawTest : public ItemFixture {
protected:
    void SetUp() override
    {
        ItemFixture::SetUp();
        DictStyles::Store(QStringLiteral("DefaultStyle"), DefaultStyle());
        canvas.ShowBoundaries = false;
        ImageLibrary::ClearCache();
    }
    // A surface of fixed metrics: 10 units a character, lines 10 high,
    // ascent 8.
    static std::unique_ptr<RecordingSurface> surface(int w = 400, int h = 300)
    {
        auto g = std::make_unique<RecordingSurface>(w, h);
        g->SetFixedMetrics(true);
        return g;
    }
    std::shared_ptr<PrintText> text(const QString &data, double w = 100, double h = 14)
    {
        auto t = std::make_shared<PrintText>(&canvas);
        t->Data = data;
        t->Left = 10;
        t->SetTop(20);
        t->Width = w;
        t->Height = h;
        return t;
    }
    static QStringList strings(const RecordingSurface &g) { return g.CallsOf(QStringLiteral("DrawString")); }
    static QString imageFolder() { return PreferencesModule::AppImageDirectory(); }
    // Writes straight into the library folder, so no dialog can come up. A failed assertion leaves
    // only this helper, and the calling test carries on.
    static void storePicture(const QString &name, int w, int h, QColor color = Qt::red)
    {
        QImage picture(w, h, QImage::Format_ARGB32);
        picture.fill(color);
        ASSERT_TRUE(picture.save(QDir(imageFolder()).filePath(name + QStringLiteral(".png")), "PNG"));
    }
};

TEST_F(ItemDrawTest, TextLinesArePlacedByAlignment)
{
    struct Case {
        int alignment;
        int x;
    };
    // "abcd" is 40 wide in a box of 100, which leaves 60 to distribute: centred text starts at 30
    // and right-aligned text at 60. Values 0 and 4 fall back to the left, while 7 acts like 3.
    for (const Case &c : {Case{0, 0}, Case{1, 0}, Case{4, 0}, Case{2, 30}, Case{3, 60}, Case{7, 60}}) {
        auto g = surface();
        auto t = text(QStringLiteral("abcd"));
        t->Alignment = c.alignment;
        t->Draw(*g, 1);
        ASSERT_EQ(strings(*g).size(), 1);
        EXPECT_EQ(strings(*g)[0], QStringLiteral("DrawString %1 8 abcd").arg(c.x)) << c.alignment;
    }
}

TEST_F(ItemDrawTest, TextLinesFitTheBoxAndWideLinesShowTheirEnd)
{
    // Two of five lines fit a box 25 high.
    auto g = surface();
    auto t = text(QStringLiteral("l1\nl2\nl3\nl4\nl5"), 100, 25);
    t->Draw(*g, 1);
    // 25 / 10 gives two whole lines. The first baseline is at the ascent, 8, and the second is one
    // line height lower.
    EXPECT_EQ(strings(*g), QStringList({"DrawString 0 8 l1", "DrawString 0 18 l2"}));

    // A box lower than one line still shows its first line; Height stays.
    auto low = surface();
    auto small = text(QStringLiteral("a\nb"), 100, 4);
    small->Draw(*low, 1);
    EXPECT_EQ(strings(*low), QStringList({"DrawString 0 8 a"}));
    EXPECT_EQ(small->Height, 4);

    // A word wider than the box loses its start; centred or right, it sits at 0.
    for (int alignment : {1, 2, 3}) {
        auto w = surface();
        // Twelve characters need 120, and five fit into 50. The start is dropped, and the
        // remaining "hijkl" fills the box exactly, so no alignment has room left to shift it.
        auto wide = text(QStringLiteral("abcdefghijkl"), 50);
        wide->Alignment = alignment;
        wide->Draw(*w, 1);
        EXPECT_EQ(strings(*w), QStringList({"DrawString 0 8 hijkl"})) << alignment;
    }

    // An empty text shows the UID; a field shows its field name.
    auto u = surface();
    auto blank = text(QString());
    blank->SetUIDUnchecked(QStringLiteral("Text3"));
    blank->Draw(*u, 1);
    EXPECT_EQ(strings(*u), QStringList({"DrawString 0 8 Text3"}));
}

TEST_F(ItemDrawTest, TextSizing)
{
    auto g = surface();
    auto t = text(QString(), 100, 14);
    // An empty text reports a width of -1 and not 0. Its height depends on CanGrow: one line when
    // it may grow, nothing when it may not.
    EXPECT_EQ(t->CalcWidth(*g), -1);
    t->CanGrow = true;
    EXPECT_EQ(t->CalcHeight(*g), 10);
    t->CanGrow = false;
    EXPECT_EQ(t->CalcHeight(*g), 0);

    t->Data = QStringLiteral("a\nbbbb\ncc");
    // The width is that of the widest line, "bbbb", and with growing allowed the height is three
    // lines of 10.
    EXPECT_EQ(t->CalcWidth(*g), 40);
    t->CanGrow = true;
    EXPECT_EQ(t->CalcHeight(*g), 30);
    t->CanGrow = false;
    struct Case {
        double height;
        int want;
    };
    // Without growing, the result is the text's 30 capped by the box, but at least one line. The
    // cap is cut to a whole unit and not to whole lines, so 25.9 gives 25 and not 20.
    for (const Case &c : {Case{100, 30}, Case{20, 20}, Case{5, 10}, Case{25.9, 25}}) {
        t->Height = c.height;
        EXPECT_EQ(t->CalcHeight(*g), c.want) << c.height;
    }
    QStringList many;
    for (int i = 0; i < 150; ++i)
        many << QStringLiteral("x");
    t->Data = many.join(QLatin1Char('\n'));
    t->CanGrow = true;
    // 150 lines would need 1500, but the result stops at 1000.
    EXPECT_EQ(t->CalcHeight(*g), 1000);
    t->Width = 1e300;
    // Such a width cannot be represented as an integer, and that is reported as an exception and
    // not silently cut down.
    EXPECT_THROW(t->CalcHeight(*g), OutOfBoundsException);
}

TEST_F(ItemDrawTest, BackgroundsBordersAndHatching)
{
    struct Fill {
        Color color;
        bool painted;
    };
    // Opaque white is skipped just like a transparent colour, so an item with a white fill does
    // not cover what lies beneath it.
    for (const Fill &f : {Fill{Color(255, 255, 255, 0), false}, Fill{Color(255, 255, 255, 255), false},
                          Fill{Color(0, 128, 0), true}}) {
        auto g = surface();
        auto t = text(QStringLiteral("a"));
        t->FillColor = f.color;
        t->Draw(*g, 1);
        EXPECT_EQ(g->CallsOf(QStringLiteral("FillRect")).size(), f.painted ? 1 : 0);
        if (f.painted) {
            EXPECT_EQ(g->Image().pixelColor(50, 30), QColor(0, 128, 0));
        }
    }

    auto g = surface();
    auto boxed = text(QStringLiteral("a"), 100, 14);
    boxed->Border = true;
    boxed->BorderType = 2;
    boxed->BorderDouble = true;
    boxed->BorderColor = Color(0, 0, 255);
    boxed->BorderWeight = 1;
    boxed->Draw(*g, 1);
    const QStringList rects = g->CallsOf(QStringLiteral("DrawRect"));
    ASSERT_EQ(rects.size(), 2);
    // The border lies outside the item: 10 20 100 14 grows by the weight of 1 on each side. The
    // second frame is two units further out, which leaves a gap of one between them.
    EXPECT_TRUE(rects[0].startsWith(QStringLiteral("DrawRect 9 19 102 16")));
    EXPECT_TRUE(rects[1].startsWith(QStringLiteral("DrawRect 7 17 106 20")));
    EXPECT_EQ(g->Image().pixelColor(7, 30), QColor(0, 0, 255));

    struct Line {
        int type;
        bool twice;
        QStringList lines;
    };
    // Type 0 draws above the item and type 1 below it, with the second line two units further
    // away. The end at 109 is the item's last column, 10 + 100 - 1, and an unknown type draws
    // nothing.
    const Line lines[] = {{0, true, {"DrawLine 10 19 109 19", "DrawLine 10 17 109 17"}},
                          {1, false, {"DrawLine 10 34 109 34"}},
                          {1, true, {"DrawLine 10 34 109 34", "DrawLine 10 36 109 36"}},
                          {5, true, {}}};
    for (const Line &l : lines) {
        auto s = surface();
        auto t = text(QStringLiteral("a"));
        t->Border = true;
        t->BorderType = l.type;
        t->BorderDouble = l.twice;
        t->Draw(*s, 1);
        QStringList drawn;
        for (const QString &call : s->CallsOf(QStringLiteral("DrawLine")))
            drawn << call.section(QLatin1Char(' '), 0, 4);
        EXPECT_EQ(drawn, l.lines) << l.type;
    }

    // A hidden item 25 wide: hatched, no text, background or border.
    auto h = surface();
    auto hidden = text(QStringLiteral("secret"), 25, 14);
    hidden->Visible = false;
    hidden->Border = true;
    hidden->FillColor = Color(0, 128, 0);
    hidden->Draw(*h, 1);
    QStringList hatch;
    for (const QString &call : h->CallsOf(QStringLiteral("DrawLine")))
        hatch << call.section(QLatin1Char(' '), 0, 4);
    // The hatch advances in steps of 10, each with one line in either direction. A width of 25
    // holds two full steps, and the remaining 5 stay empty.
    EXPECT_EQ(hatch, QStringList({"DrawLine 0 0 10 14", "DrawLine 10 0 20 14", "DrawLine 10 0 0 14",
                                  "DrawLine 20 0 10 14"}));
    EXPECT_TRUE(strings(*h).isEmpty());
    EXPECT_TRUE(h->CallsOf(QStringLiteral("FillRect")).isEmpty());

    // A hidden item as wide as a report file can say is hatched only where it shows.
    auto huge = surface(200, 50);
    auto vast = text(QStringLiteral("x"), 1e9, 14);
    vast->Visible = false;
    vast->Draw(*huge, 1);
    // A surface 200 wide shows about 20 steps of two lines each, roughly 40. Hatching the full
    // width would take about 200 million lines.
    EXPECT_LT(huge->CallsOf(QStringLiteral("DrawLine")).size(), 60);
}

TEST_F(ItemDrawTest, ConstantsDrawTheirKeyAndNothingWhenItIsEmpty)
{
    auto g = surface();
    PrintConstant empty(&canvas);
    // Even a selected constant records no calls at all while its key is empty.
    empty.Selected = true;
    empty.Draw(*g, 1);
    EXPECT_TRUE(g->Calls().isEmpty());

    auto c = surface();
    PrintConstant constant(&canvas);
    constant.ConstantKey = QStringLiteral("Company");
    constant.Width = 100;
    // "Company" is 70 wide in 100, so x = 30 means right-aligned. A constant therefore reads
    // alignment 4 differently from a text item, which places 4 at the left.
    constant.Alignment = 4;
    constant.Draw(*c, 1);
    EXPECT_EQ(strings(*c), QStringList({"DrawString 30 8 Company"}));

    auto w = surface();
    constant.ConstantKey = QStringLiteral("aaaa bbbb cccc");
    constant.Alignment = 1;
    constant.Height = 14;
    constant.Width = 60;
    constant.Draw(*w, 1);
    // The two spaces are the separator in the record and the leading space the wrapper gives the
    // first line. A height of 14 leaves room for this one line only.
    EXPECT_EQ(strings(*w), QStringList({"DrawString 0 8  aaaa"}));
    EXPECT_EQ(constant.Height, 14);

    auto hidden = surface();
    constant.Visible = false;
    constant.Draw(*hidden, 1);
    EXPECT_TRUE(strings(*hidden).isEmpty());
    EXPECT_FALSE(hidden->CallsOf(QStringLiteral("DrawLine")).isEmpty());
}

TEST_F(ItemDrawTest, ShapesLinesAndBarcodes)
{
    auto g = surface();
    PrintRect rect(10, 20, 100, 50, &canvas);
    // The zoom of 2 doubles position and size, but the corner size of 10 and the pen width of 3
    // are passed on unscaled.
    rect.CornerWidth = 10;
    rect.CornerHeight = 10;
    rect.FillColor = Color(255, 255, 0);
    rect.LineColor = Color(0, 0, 255);
    rect.LineWidth = 3;
    rect.Draw(*g, 2);
    ASSERT_EQ(g->CallsOf(QStringLiteral("FillRoundRect")).size(), 1);
    EXPECT_TRUE(g->CallsOf(QStringLiteral("FillRoundRect"))[0].startsWith(QStringLiteral("FillRoundRect 20 40 200 100 10 10")));
    EXPECT_TRUE(g->CallsOf(QStringLiteral("DrawRoundRect"))[0].startsWith(QStringLiteral("DrawRoundRect 20 40 200 100 10 10")));
    EXPECT_TRUE(g->Calls().contains(QStringLiteral("PenSize 3")));
    EXPECT_EQ(g->Image().pixelColor(120, 90), QColor(255, 255, 0));
    EXPECT_EQ(g->Image().pixelColor(120, 40), QColor(0, 0, 255));

    // An oval from the geometry constructor shows only its outline.
    auto o = surface();
    PrintOval oval(10, 20, 100, 50, &canvas);
    oval.Draw(*o, 1);
    // The surface starts out transparent, so an untouched centre proves that no fill was drawn.
    EXPECT_EQ(o->Image().pixelColor(60, 45), QColor(0, 0, 0, 0));
    EXPECT_EQ(o->CallsOf(QStringLiteral("DrawOval")).size(), 1);

    auto l = surface();
    // The arguments are two end points and not a point with a size. This line runs from right to
    // left, and drawing keeps that direction.
    PrintLine line(10, 40, 4, 20, &canvas);
    line.LineWidth = 2;
    line.Draw(*l, 2);
    EXPECT_TRUE(l->CallsOf(QStringLiteral("DrawLine"))[0].startsWith(QStringLiteral("DrawLine 20 80 8 40")));
    EXPECT_TRUE(l->Calls().contains(QStringLiteral("PenSize 2")));
    // Width is derived as the distance between the ends, |4 - 10| = 6, so it stays positive for a
    // line running leftwards. Setting it is accepted but moves neither end.
    EXPECT_EQ(line.GetProperty(QStringLiteral("Width")).DoubleValue(), 6);
    EXPECT_EQ(line.GetProperty(QStringLiteral("Height")).DoubleValue(), 20);
    line.SetProperty(QStringLiteral("Width"), 99);
    EXPECT_EQ(QLineF(line.Left, line.Top(), line.X2, line.Y2), QLineF(10, 40, 4, 20));
    EXPECT_EQ(line.Width, 100);  // the stored rectangle the generic tests see

    auto b = surface();
    PrintBarcode barcode(&canvas);
    barcode.Left = 5;
    barcode.SetTop(6);
    barcode.Width = 30;
    barcode.Height = 10;
    barcode.Draw(*b, 2);
    EXPECT_TRUE(b->CallsOf(QStringLiteral("FillRect"))[0].startsWith(QStringLiteral("FillRect 10 12 60 20")));
    EXPECT_EQ(b->Image().pixelColor(40, 20), QColor(153, 153, 153));
}

TEST_F(ItemDrawTest, LineHitsHandlesAndMoves)
{
    auto line = std::make_shared<PrintLine>(10, 10, 10, 60, &canvas);
    EXPECT_EQ(line->OnItemSizingHandle(10, 60), QString());  // no band
    auto band = std::make_shared<PrintBand>(&canvas);
    band->SetTop(100);
    // The band's Top of 100 and one strip of 10 for Index 1 are added to the item's y, so the ends
    // at 10 and 60 are hit at 120 and 170.
    band->Index = 1;
    band->AppendItem(line);
    // The lower end of a vertical line answers too.
    EXPECT_EQ(line->OnItemSizingHandle(12, 122), QStringLiteral("LineLeft"));
    // Three units off in both directions still hits the handle, while four off in x misses. A
    // point along the line's middle belongs to no handle.
    EXPECT_EQ(line->OnItemSizingHandle(13, 173), QStringLiteral("LineRight"));
    EXPECT_EQ(line->OnItemSizingHandle(14, 173), QString());
    EXPECT_EQ(line->OnItemSizingHandle(10, 140), QString());

    PrintLine slope(0, 0, 100, 0, &canvas);
    struct Hit {
        int x, y;
        bool want;
    };
    // In the middle of the line a distance of 2 hits and 3 misses, while at both ends a point 3
    // away in each direction still counts.
    for (const Hit &h : {Hit{3, 3, true}, Hit{-3, -3, true}, Hit{-4, 2, true}, Hit{50, 2, true}, Hit{50, 3, false},
                         Hit{103, 3, true}, Hit{104, 4, false}})
        EXPECT_EQ(slope.InItem(h.x, h.y), h.want) << h.x << "," << h.y;

    struct Move {
        const char *direction;
        qint64 delta, limit;
        QLineF from, to;
    };
    // For Right and Left the limit is the longest distance allowed, so a move of 5 is cut to 3 and
    // one of -5 to 2. For Up it is the smallest y that the upper end may reach, whichever end that
    // is: from 0.5 with limit 0 the line rises by only 0.5. A line already above the limit stays
    // put, and so does one given an unknown direction.
    const Move moves[] = {
        {"Right", 5, 3, {0, 0, 10, 10}, {3, 0, 13, 10}},
        {"Left", -5, 2, {10, 0, 20, 10}, {8, 0, 18, 10}},
        {"Down", 1, 50, {0, 0, 10, 10}, {0, 1, 10, 11}},
        {"Up", -1, 0, {5, 0.5, 9, 4}, {5, 0, 9, 3.5}},
        {"Up", -1, 0, {5, 4, 9, 0.5}, {5, 3.5, 9, 0}},
        {"Up", -1, 5, {5, 2, 9, 8}, {5, 2, 9, 8}},
        {"Up", -3, 0, {5, 10, 9, 20}, {5, 7, 9, 17}},
        {"Spin", 1, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Move &m : moves) {
        // Neither a canvas nor a band is supplied, so moving must depend on the end points alone.
        PrintLine l(m.from.x1(), m.from.y1(), m.from.x2(), m.from.y2(), nullptr);
        l.Move(QLatin1String(m.direction), m.delta, m.limit);
        EXPECT_EQ(QLineF(l.Left, l.Top(), l.X2, l.Y2), m.to) << m.direction << " " << m.from.y1();
    }
}

TEST_F(ItemDrawTest, ImagesFitTheirBoxOrShowAGreyBox)
{
    storePicture(QStringLiteral("wide"), 200, 100);
    storePicture(QStringLiteral("small"), 20, 10, Qt::blue);
    storePicture(QStringLiteral("square"), 100, 100);
    struct Case {
        const char *name;
        double w, h, zoom;
        bool keep;
        const char *call;
    };
    // The recorded numbers are the target box followed by the source box, and the source is the
    // whole picture each time. Keeping the ratio fits 200 by 100 into 50 by 50 as 50 by 25 and
    // also enlarges small pictures. Zoom multiplies the target, and fractions are cut off, so 33.9
    // becomes 33.
    const Case cases[] = {
        {"wide", 50, 50, 1, true, "DrawPictureScaled 0 0 50 25 0 0 200 100"},
        {"wide", 50, 50, 2, true, "DrawPictureScaled 0 0 100 50 0 0 200 100"},
        {"small", 100, 100, 1, true, "DrawPictureScaled 0 0 100 50 0 0 20 10"},
        {"small", 100, 100, 1, false, "DrawPictureScaled 0 0 100 100 0 0 20 10"},
        {"square", 33.9, 50, 1, true, "DrawPictureScaled 0 0 33 33 0 0 100 100"},
    };
    for (const Case &c : cases) {
        auto g = surface();
        PrintImage image(&canvas);
        image.Name = QLatin1String(c.name);
        image.Width = c.w;
        image.Height = c.h;
        image.RetainAspectRatio = c.keep;
        image.Draw(*g, c.zoom);
        EXPECT_EQ(g->CallsOf(QStringLiteral("DrawPictureScaled")), QStringList({QLatin1String(c.call)})) << c.name;
        // Drawing leaves the resolved picture in the item, whereas a failed lookup further down
        // leaves it null.
        EXPECT_FALSE(image.Image.isNull());
    }
    // The pixels come out where the fitted box says.
    auto g = surface();
    PrintImage small(&canvas);
    small.Name = QStringLiteral("small");
    small.RetainAspectRatio = true;
    small.Height = 100;
    small.Draw(*g, 1);
    // A 20 by 10 picture in a box of 100 by 100 becomes 100 by 50, so row 5 is covered up to
    // column 99 and row 60 stays free.
    EXPECT_EQ(g->Image().pixelColor(99, 5), QColor(Qt::blue));
    EXPECT_NE(g->Image().pixelColor(50, 60), QColor(Qt::blue));

    // A fitted side below one pixel draws nothing.
    storePicture(QStringLiteral("thin"), 1000, 1);
    auto t = surface();
    PrintImage thin(&canvas);
    thin.Name = QStringLiteral("thin");
    thin.RetainAspectRatio = true;
    // A ratio of 1000 to 1 fitted to a width of 100 gives a height of 0.1, which is cut to zero.
    thin.Draw(*t, 1);
    EXPECT_TRUE(t->CallsOf(QStringLiteral("DrawPictureScaled")).isEmpty());

    // Blank, missing, unsafe names and a deleted file: a grey box.
    for (const QString &name : {QString(), QStringLiteral("  "), QStringLiteral("missing"), QStringLiteral("../wide"),
                                QStringLiteral("a/b"), QStringLiteral("wide") + QChar(0)}) {
        auto s = surface();
        PrintImage image(&canvas);
        image.Name = name;
        image.Left = 3;
        image.Draw(*s, 1);
        EXPECT_TRUE(s->CallsOf(QStringLiteral("FillRect"))[0].startsWith(QStringLiteral("FillRect 3 0 100 14"))) << name.toStdString();
        EXPECT_TRUE(image.Image.isNull());
    }
    // This picture was drawn earlier in the test, so its disappearance has to be noticed even
    // though it had been looked up before.
    ASSERT_TRUE(QFile::remove(QDir(imageFolder()).filePath(QStringLiteral("wide.png"))));
    auto gone = surface();
    PrintImage image(&canvas);
    image.Name = QStringLiteral("wide");
    image.Draw(*gone, 1);
    EXPECT_TRUE(gone->CallsOf(QStringLiteral("DrawPictureScaled")).isEmpty());
    // Missing or refused pictures must not raise a dialog during drawing.
    EXPECT_EQ(dialogs.Count(), 0);
}

}  // namespace
