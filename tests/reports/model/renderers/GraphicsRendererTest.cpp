/*
 * Draws pages of report items through the renderer onto a surface that records each drawing call
 * as text, then compares those texts, and in places the pixels. Most tests build a few items, let
 * a helper put them on a page and render it at a given scale, and look only at the calls of
 * interest. Item boxes and lines are expected in whole view units, and what cannot be drawn leaves
 * no call. Styles and group offsets apply while a group is open and must be gone after it. Text
 * must break at the same places at every scale.
 */
#include "reports/model/renderers/RenderFixture.h"

#include "platform/RecordingSurface.h"
#include "reports/model/QMR_Zadaru.h"
#include "reports/model/renderers/GraphicsRenderer.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace RenderFixture;

// The calls a page holding the items makes at the view, without the page
// background.
QStringList Draw(const ItemList &items, const View &view, StyleSetRef pageStyle = nullptr,
                 const QString &only = QString())
{
    // Without a style set the page is built by its shorter constructor, so no null set is passed
    // on.
    auto page = pageStyle ? std::make_shared<Page>(200, 200, pageStyle) : std::make_shared<Page>(200, 200);
    for (const auto &item : items)
        page->Append(item);
    RecordingSurface g(400, 400);
    GraphicsRenderer renderer(&g);
    Render(page, &renderer, view);
    QStringList calls = g.Calls();
    // Rendering a page starts with its white fill, so the first call is never one of an item.
    calls.removeFirst();  // the white page
    // The names in "only" are alternatives split by bars. The anchor and the space after them make
    // each match a whole call name, so DrawPicture does not also let DrawPictureScaled through.
    if (!only.isEmpty())
        calls = calls.filter(QRegularExpression("^(" + only + ") "));
    return calls;
}

TEST(GraphicsRendererTest, BoxesCoverEveryUnitTheModelBoxTouches)
{
    // The left edge is rounded down and the right edge up: 10.2 to 15.2 becomes 10 to 16, a width
    // of 6. That also decides the empty boxes: at scale 1.5 the one at 1 lies at 1.5, which spans
    // 1 to 2 and is drawn 1 wide, while the one at 10 stays 10 to 10 and is not drawn.
    struct Case {
        double left, width, scale;
        QStringList calls;
    } cases[] = {
        {10.2, 5, 1, {"DrawRect 10 20 6 10 #000000"}},
        {10, 0, 1, {}},  // an empty box: neither fill nor frame nor pen
        {1, 0, 1.5, {"DrawRect 1 30 1 15 #000000"}},
        {std::nan(""), 5, 1, {}},
        {1e300, 5, 1, {}},
    };
    for (const Case &c : cases) {
        auto rect = std::make_shared<RectItem>(c.left, 20, c.width, 10);
        // The default line is 1 wide, so its pen is 1 at scale 1 and 2 at scale 1.5, where 1.5 is
        // rounded up.
        EXPECT_EQ(Draw({rect}, ViewOf(c.scale), nullptr, "DrawRect|FillRect|PenSize"),
                  c.calls.isEmpty() ? c.calls : QStringList{"PenSize " + QString::number(c.scale > 1 ? 2 : 1)} + c.calls)
            << c.left << " " << c.width;
    }
}

TEST(GraphicsRendererTest, PensFillsAndTheirColours)
{
    // The pen is the line width times the scale, rounded up and at least 1: 1.2 at scale 2 is 2.4
    // and gives 3. A width that is no number, or far too large, gives 1. The top byte of the fill
    // is transparency: FF draws no fill, 00 is opaque, and 80 is recorded as an opacity of 7f.
    struct Case {
        Variant lineWidth;
        double scale;
        quint32 fill;
        QStringList calls;
    } cases[] = {
        {0.0, 1, 0xFF000000, {"PenSize 1", "DrawRect 0 0 10 10 #000000"}},
        {0.3, 2, 0xFF123456, {"PenSize 1", "DrawRect 0 0 20 20 #000000"}},
        {1.2, 2, 0xFE000000, {"FillRect 0 0 20 20 #01000000", "PenSize 3", "DrawRect 0 0 20 20 #000000"}},
        {1.0, 1, 0x00FF0000, {"FillRect 0 0 10 10 #ff0000", "PenSize 1", "DrawRect 0 0 10 10 #000000"}},
        {"wide", 1, 0x80FF0000, {"FillRect 0 0 10 10 #7fff0000", "PenSize 1", "DrawRect 0 0 10 10 #000000"}},
        {1e300, 1, 0xFF000000, {"PenSize 1", "DrawRect 0 0 10 10 #000000"}},
    };
    for (const Case &c : cases) {
        auto rect = std::make_shared<RectItem>(0, 0, 10, 10,
                                               Style({{"LineWidth", c.lineWidth}, {"FillColor", ::Color::FromInteger(c.fill)}}));
        EXPECT_EQ(Draw({rect}, ViewOf(c.scale), nullptr, "DrawRect|FillRect|PenSize"), c.calls)
            << c.lineWidth.StringValue().toStdString();
    }
}

TEST(GraphicsRendererTest, StylesComeFromTheItemThenTheGroupsThenThePage)
{
    auto own = std::make_shared<RectItem>(0, 0, 10, 10, Style({{"FillColor", ::Color(0, 0, 255)}}));
    auto plain = std::make_shared<RectItem>(20, 0, 10, 10);
    auto inGroup = std::make_shared<RectItem>(10, 10, 10, 10);
    auto nested = std::make_shared<RectItem>(0, 0, 10, 10);
    // The inner group has no style of its own, so its box takes the green of the group around it.
    // Offsets add up as well: 100 + 5 + 0 and 50 + 5 + 0 put that box at 105, 55.
    auto inner = std::make_shared<GroupItem>(5, 5, ItemList{nested});
    auto group = std::make_shared<GroupItem>(100, 50, ItemList{inGroup, inner}, Style({{"FillColor", ::Color(0, 255, 0)}}));
    // Comes after the groups to show that their colour and offset are undone: it is red again, and
    // at its own position.
    auto after = std::make_shared<RectItem>(40, 0, 10, 10);
    EXPECT_EQ(Draw({own, plain, group, after}, ViewOf(1), Style({{"FillColor", ::Color(255, 0, 0)}}), "FillRect"),
              (QStringList{"FillRect 0 0 10 10 #0000ff", "FillRect 20 0 10 10 #ff0000", "FillRect 110 60 10 10 #00ff00",
                           "FillRect 105 55 10 10 #00ff00", "FillRect 40 0 10 10 #ff0000"}));
}

// Notes each text drawn with the colour and pixel size it is drawn in.
class TextLookSurface : public RecordingSurface {
public:
    using RecordingSurface::RecordingSurface;
    using RecordingSurface::DrawString;
    void DrawString(const QString &text, double x, double baselineY) override
    {
        // Colour and font are read at the moment of the call, before the text is passed on, so
        // each entry holds what was set for just that text.
        looks << QStringLiteral("%1 %2 %3").arg(text, ColorText(ForeColor())).arg(Font().pixelSize());
        RecordingSurface::DrawString(text, x, baselineY);
    }
    QStringList looks;
};

// Texts of one style set take what the open sets around each adds, and a
// set changed between two draws by one renderer draws with its new values.
TEST(GraphicsRendererTest, EachTextTakesItsLookFromItsSetsAsTheyAreWhenDrawn)
{
    // One set is shared by three texts on purpose: a look remembered for the set alone would carry
    // the colour of one group into the next.
    const StyleSetRef shared = Style({{"TextSize", 10.0}});
    auto page = std::make_shared<Page>(200, 200, Style({{"TextColor", ::Color(200, 0, 0)}}));
    page->Append(Text("first", 0, 0, 100, 15, shared));
    page->Append(std::make_shared<GroupItem>(0, 20, ItemList{Text("green", 0, 0, 100, 15, shared)},
                                             Style({{"TextColor", ::Color(0, 160, 0)}, {"TextSize", 12.0}})));
    page->Append(std::make_shared<GroupItem>(0, 40, ItemList{Text("red", 0, 0, 100, 15, shared)}));
    page->Append(std::make_shared<GroupItem>(0, 60, ItemList{Text("own", 0, 0, 100, 15)},
                                             Style({{"TextColor", ::Color(0, 160, 0)}})));
    TextLookSurface g(200, 200);
    GraphicsRenderer renderer(&g);
    Render(page, &renderer, ViewOf(1));
    // The text's own size 10 wins over the 12 of its group, while the colour, which it does not
    // set, comes from the group or else the page. "own" has no set and its group gives only a
    // colour, so it is drawn in the default size 13.
    EXPECT_EQ(g.looks, (QStringList{"first #c80000 10", "green #00a000 10", "red #c80000 10", "own #00a000 13"}));

    g.looks.clear();
    const auto item = Text("later", 0, 0, 100, 15, shared);
    // Drawn directly, with no page open around it, the text falls back to black.
    renderer.PlainText(*item, ViewOf(1));
    shared->SetValue("TextSize", 12.0);
    shared->SetValue("TextColor", ::Color(0, 0, 200));
    renderer.PlainText(*item, ViewOf(1));
    // Removing the colour brings black back, while the changed size of 12 stays.
    shared->Remove("TextColor");
    renderer.PlainText(*item, ViewOf(1));
    EXPECT_EQ(g.looks, (QStringList{"later #000000 10", "later #0000c8 12", "later #000000 12"}));
}

TEST(GraphicsRendererTest, ThePageIsFilledWhiteThroughTheView)
{
    auto page = std::make_shared<Page>(612, 792);
    RecordingSurface g(400, 420);
    GraphicsRenderer renderer(&g);
    // The view halves the 612 by 792 page to 306 by 396 and moves it by 20, 20. The pixel just
    // left of that stays transparent, so nothing is painted outside the page.
    Render(page, &renderer, ViewOf(0.5, 20, 20));
    EXPECT_EQ(g.Calls(), QStringList{"FillRect 20 20 306 396 #ffffff"});
    EXPECT_EQ(g.Image().pixel(20, 20), qRgb(255, 255, 255));
    EXPECT_EQ(qAlpha(g.Image().pixel(19, 20)), 0);
}

TEST(GraphicsRendererTest, PicturesAreStretchedOrFittedAtTheTopLeft)
{
    // A fitted picture takes the smaller of the two factors: 200 by 100 in a 50 by 50 box is
    // scaled by 0.25 to 50 by 25. Small pictures grow in the same way, 20 by 10 by 2.5. The 1 by
    // 4000 picture would be 0.0125 wide. Stretched pictures fill the box and name their whole
    // source area.
    struct Case {
        QImage picture;
        bool retain;
        QStringList calls;
    } cases[] = {
        {Quarters(200, 100), true, {"DrawPicture 10 20 50 25"}},
        {Quarters(200, 100), false, {"DrawPictureScaled 10 20 50 50 0 0 200 100"}},
        {Quarters(20, 10), true, {"DrawPicture 10 20 50 25"}},
        {QImage(), true, {}},
        {Quarters(1, 4000), true, {}},  // fitted to nothing: skipped
    };
    for (const Case &c : cases) {
        auto image = std::make_shared<ImageItem>(c.picture, 10, 20, 50, 50);
        image->SetRetainAspectRatio(c.retain);
        EXPECT_EQ(Draw({image}, ViewOf(1)), c.calls);
    }
    RecordingSurface g(100, 100);
    GraphicsRenderer renderer(&g);
    auto page = std::make_shared<Page>(100, 100);
    // The aspect ratio is not set here, so this also shows that keeping it is the default: the
    // picture ends at row 25, and row 40 is still the white page.
    page->Append(std::make_shared<ImageItem>(Quarters(200, 100), 0, 0, 50, 50));
    Render(page, &renderer, ViewOf(1));
    EXPECT_EQ(g.Image().pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(g.Image().pixel(45, 5), qRgb(0, 255, 0));
    EXPECT_EQ(g.Image().pixel(45, 20), qRgb(255, 255, 0));
    EXPECT_EQ(g.Image().pixel(45, 40), qRgb(255, 255, 255));  // below the fitted picture
}

TEST(GraphicsRendererTest, LinesRoundTheirEndsDownAndRefusedEndsDrawNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both ends are rounded down, 50.9 to 50, and keep their order even when the line runs
    // backwards. A line of no length is still drawn. An end that is not a number or is too large
    // stops the item before its pen is set, so not even PenSize is recorded.
    struct Case {
        double x1, y1, x2, y2;
        QStringList calls;
    } cases[] = {
        {1.7, 2.2, 50.9, 2.2, {"PenSize 1", "DrawLine 1 2 50 2 #000000"}},
        {80, 90, 10, 5, {"PenSize 1", "DrawLine 80 90 10 5 #000000"}},
        {7, 7, 7, 7, {"PenSize 1", "DrawLine 7 7 7 7 #000000"}},
        {nan, 0, 5, 5, {}},
        {0, 0, 1e300, 5, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Draw({std::make_shared<LineItem>(c.x1, c.y1, c.x2, c.y2)}, ViewOf(1)), c.calls) << c.x1;
}

TEST(GraphicsRendererTest, BarcodesAreDrawnAndRefusedOnesShowAGreyBox)
{
    auto code = std::make_shared<BarcodeItem>(10, 10, 100, 40);
    code->SetBarcodeFormat(20);
    code->SetText("A1");
    const QStringList drawn = Draw({code}, ViewOf(1));
    // The number of bars is left open; more than five calls is enough to tell a barcode from the
    // three calls of the grey box.
    ASSERT_GT(drawn.size(), 5);
    EXPECT_EQ(drawn.first(), "FillRect 10 10 100 40 #ffffff");

    auto unknown = std::make_shared<BarcodeItem>(10, 10, 100, 40);
    unknown->SetBarcodeFormat(999);
    unknown->SetText("A1");
    auto refused = std::make_shared<BarcodeItem>(10, 10, 100, 40);
    refused->SetBarcodeFormat(13);  // EAN takes digits only
    refused->SetText("letters");
    // A format that is not known and a text that the format cannot hold look the same on the page.
    for (const auto &item : {unknown, refused})
        EXPECT_EQ(Draw({item}, ViewOf(1)),
                  (QStringList{"FillRect 10 10 100 40 #e0e0e0", "PenSize 1", "DrawRect 10 10 100 40 #a0a0a0"}));
    // The empty box is settled first: no barcode and no grey box either.
    auto empty = std::make_shared<BarcodeItem>(10, 10, 0, 40);
    EXPECT_TRUE(Draw({empty}, ViewOf(1)).isEmpty());
}

// The text drawn, with its positions.
QStringList TextCalls(const std::shared_ptr<TextItem> &text, double scale)
{
    return Draw({text}, ViewOf(scale), nullptr, "DrawString");
}

TEST(GraphicsRendererTest, TextBreaksTheSameWayAtEveryZoom)
{
    auto text = Text(kWrapped, 10, 10, 120, 100);
    auto lines = [&](double scale) {
        QStringList drawn;
        // Drops the call's name and its two coordinates and keeps the rest as the text, spaces
        // included.
        for (const QString &call : Draw({text}, ViewOf(scale), nullptr, "DrawString"))
            drawn << call.section(' ', 3);
        return drawn;
    };
    const QStringList at1 = lines(1);
    const auto layout = TextLayout::Layout(TextLayout::Font{}, 120, kWrapped);
    // The lines drawn are those of the layout at the unscaled width of 120, which is why the scale
    // cannot move a break.
    EXPECT_EQ(at1, layout->Lines);
    ASSERT_GT(at1.size(), 3);
    for (const double scale : {0.5, 2.0, 3.7})
        EXPECT_EQ(lines(scale), at1) << scale;
    // Drawn under the view's scale; a text that fits its box needs no clip.
    EXPECT_EQ(Draw({text}, ViewOf(2), nullptr, "PushScale|PushClip"), QStringList{"PushScale 2"});
    EXPECT_TRUE(Draw({text}, ViewOf(1), nullptr, "PushScale|PushClip").isEmpty());
    // One that does not fit is clipped to its box, and lines below it are
    // not drawn.
    auto low = Text(kWrapped, 10, 10, 120, 20);
    const QStringList clipped = Draw({low}, ViewOf(2), nullptr, "PushScale|PushClip|DrawString");
    ASSERT_EQ(clipped.size(), 4);
    // The clip is pushed before the scale and so is in view units: the box 10, 10, 120, 20
    // doubled. The four calls are clip, scale and the two lines that reach into the box.
    EXPECT_EQ(clipped[0], "PushClip 20 20 240 40");
    EXPECT_EQ(clipped[1], "PushScale 2");
    EXPECT_TRUE(clipped[3].endsWith(" " + at1[1]));
}

// A line that does not wrap is cut to its box's width before it is drawn:
// what is drawn lies inside the box, and it needs no clip (in a PDF a clip is
// a saved state and a clipping path for every such text). Lines that run
// below the box are still clipped.
TEST(GraphicsRendererTest, ATextCutToItsBoxIsDrawnWithoutAClipUnlessItRunsBelowIt)
{
    TextLayout::Font font;
    for (const char *align : {"left", "right", "center"}) {
        const QStringList cut = Draw({Text("Far too wide for its box", 10, 10, 40, 20, Style({{"TextAlign", align}}),
                                           false)},
                                     ViewOf(1), nullptr, "PushClip|DrawString");
        ASSERT_EQ(cut.size(), 1) << align;
        // A line that was cut starts at the box's left edge, 10, whatever its alignment.
        EXPECT_TRUE(cut[0].startsWith("DrawString 10 ")) << cut[0].toStdString();
        const QString drawn = cut[0].section(' ', 3);
        // Only the end is cut off, so what is drawn must be the beginning of the text.
        EXPECT_TRUE(QStringLiteral("Far too wide for its box").startsWith(drawn)) << drawn.toStdString();
        EXPECT_LE(TextLayout::TextWidth(font, drawn), 40);
    }
    const QStringList tall = Draw({Text("one\ntwo\nthree", 10, 10, 40, 20, nullptr, false)}, ViewOf(1), nullptr,
                                  "PushClip|DrawString");
    // The clip and at least two lines: the second one still reaches into the box, and the clip
    // comes first so that it covers them all.
    ASSERT_GE(tall.size(), 3);
    EXPECT_EQ(tall[0], "PushClip 10 10 40 20");
}

TEST(GraphicsRendererTest, AlignmentJustificationAndTheLimits)
{
    TextLayout::Font font;
    const double hello = TextLayout::TextWidth(font, "Hello");
    // Written in capitals to show that the case of the value does not matter.
    const QStringList right = TextCalls(Text("Hello", 0, 0, 100, 20, Style({{"TextAlign", "RIGHT"}})), 1);
    ASSERT_EQ(right.size(), 1);
    // The width is rounded up before it is taken from the right edge, so a text 30.4 wide would
    // start at 69 and stay inside the box. Centred text is rounded to the nearest unit instead.
    EXPECT_TRUE(right[0].startsWith("DrawString " + RecordingSurface::Num(100 - std::ceil(hello)) + " ")) << right[0].toStdString();
    const QStringList centre = TextCalls(Text("Hello", 0, 0, 100, 20, Style({{"TextAlign", "center"}})), 1);
    EXPECT_TRUE(centre[0].startsWith("DrawString " + RecordingSurface::Num(std::round(50 - hello / 2)) + " "));
    const QStringList wide = TextCalls(Text("Far too wide for its box", 0, 0, 30, 20, Style({{"TextAlign", "right"}}), false), 1);
    // Right alignment would start a text wider than its box left of 0; it is held at the left
    // edge.
    EXPECT_TRUE(wide[0].startsWith("DrawString 0 ")) << wide[0].toStdString();

    // A justified line ends exactly at the box's right edge; the last line
    // starts at the left.
    const QStringList justified = TextCalls(Text("aa bb cc dd ee ff gg hh ii jj kk", 0, 0, 60, 200,
                                                 Style({{"TextAlign", "justify"}})), 1);
    ASSERT_GT(justified.size(), 4);
    // A justified line is drawn word by word. The first call at 0 is its first word and the one
    // two further on its last, which holds only while three words fit into the 60 units; another
    // font or width needs another step here.
    const QString lastOfFirstLine = justified[justified.indexOf(QRegularExpression("^DrawString 0 .*")) + 2];
    const double x = lastOfFirstLine.section(' ', 1, 1).toDouble();
    const QString word = lastOfFirstLine.section(' ', 3);
    // The tolerance is far below one unit, so the words of a justified line are not rounded to
    // whole positions.
    EXPECT_NEAR(x + TextLayout::TextWidth(font, word), 60, 1e-6) << lastOfFirstLine.toStdString();

    // At this scale the default size of 13 comes to 0.91, and the text is left out entirely.
    EXPECT_TRUE(TextCalls(Text("small", 0, 0, 100, 20), 0.07).isEmpty());
    EXPECT_TRUE(TextCalls(Text("flat", 0, 0, 100, 0), 1).isEmpty());
    // The first word wider than the box stays on the first line.
    const QStringList longWord = TextCalls(Text("Extraordinarily short", 0, 0, 20, 15), 1);
    ASSERT_GE(longWord.size(), 1);
    // The long word is neither moved down nor split, though it is wider than the 20 units.
    EXPECT_TRUE(longWord[0].endsWith(" Extraordinarily")) << longWord[0].toStdString();
}

// A wrapping text that fits its line is drawn as the same text kept to one
// line is, at every alignment and zoom, whether its width was measured or
// only bounded (a text the bound does not cover, with a tab or beyond
// Latin-1, is measured).
TEST(GraphicsRendererTest, AWrappingTextThatFitsItsLineIsDrawnAsAOneLineText)
{
    for (const char *align : {"left", "right", "center", "justify"}) {
        for (const char *text : {"Hello there", "  spaced out  ", "caf\u00e9 au lait", "tab\there", "\u0161ilo"}) {
            for (const double scale : {0.5, 1.0, 2.0}) {
                const QString t = QString::fromUtf8(text);
                const auto style = Style({{"TextAlign", align}});
                // All calls are compared, not only the texts, so a pen, scale or clip that just
                // one of the two makes would fail as well.
                const QStringList wrapping = Draw({Text(t, 10, 10, 150, 20, style)}, ViewOf(scale));
                const QStringList oneLine = Draw({Text(t, 10, 10, 150, 20, style, false)}, ViewOf(scale));
                EXPECT_EQ(wrapping, oneLine) << align << " \"" << text << "\" " << scale;
                EXPECT_TRUE(wrapping.filter(QRegularExpression("^PushClip")).isEmpty()) << align << " " << text;
            }
        }
    }
}

TEST(GraphicsRendererTest, FitTextToWidthCutsAfterTheLastBreakThatFits)
{
    TextLayout::Font font;
    // The exact width of the whole text, so the first case shows that a text as wide as its limit
    // still fits.
    const double ab = TextLayout::TextWidth(font, "ab cd");
    // The cut keeps the space or hyphen it falls after, as in "ab " and "one-". A word without a
    // break is cut between letters. CR LF, CR and LF each start a new line, and every line is
    // fitted by itself. A width of 0 or less still gives one line, which is empty.
    struct Case {
        QString text;
        double width;
        QStringList lines;
    } cases[] = {
        {"ab cd", ab, {"ab cd"}},
        {"ab cdef", ab, {"ab "}},
        {"abcdefgh", TextLayout::TextWidth(font, "abc"), {"abc"}},
        {"one-two", TextLayout::TextWidth(font, "one-tw"), {"one-"}},
        {"x\r\ny\rz", 100, {"x", "y", "z"}},
        {"word", 0, {""}},
        {"word", -5, {""}},
        {"", 0, {""}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GraphicsRenderer::FitTextToWidth(font, c.text, c.width), c.lines) << c.text.toStdString();
}

TEST(GraphicsRendererTest, TheShowcasePageDrawsEveryKind)
{
    auto page = ShowcasePage();
    RecordingSurface g(595, 842);
    GraphicsRenderer renderer(&g);
    Render(page, &renderer, ViewOf(1));
    // Asks only that each kind of call occurs, so the page may be rearranged without changing this
    // test.
    for (const char *op : {"FillOval", "DrawRoundRect", "DrawLine", "DrawPicture", "DrawPictureScaled", "DrawString"})
        EXPECT_FALSE(g.CallsOf(op).isEmpty()) << op;
    // Each set and offset that was opened has to be closed again; anything left over would colour
    // or shift the next page drawn by the same renderer.
    EXPECT_TRUE(renderer.StyleStack().empty());
    EXPECT_EQ(renderer.GroupX(), 0);
    EXPECT_EQ(renderer.GroupY(), 0);
}

}  // namespace
