/*
 * Renders small pages to HTML files and compares the result with golden files, exact element
 * strings and, at the end, pixels in a browser. The element cases share Write, which returns both
 * the text read back from disk and the renderer's own lines for the items, so a case can judge one
 * element without the page around it. Tests of the style table, of unwritable paths and of a full
 * disk build their renderer themselves, because they need it before, during or after a render.
 * Expected positions and sizes are whole points, so the fractional inputs are there to pin the
 * rounding.
 */
#include "reports/model/renderers/OutputTestSupport.h"
#include "reports/model/renderers/RenderFixture.h"

#include "platform/RuntimeException.h"
#include "reports/model/QMR_Zadaru.h"
#include "reports/model/renderers/HTMLRenderer.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace RenderFixture;

// Gives a path only; the file appears once a renderer or WriteAll writes it.
QString HtmlTemp(const QString &name)
{
    return QDir(TestEnvironment::NewFolder("html")).filePath(name);
}

// The page written for these items, and the renderer that wrote it.
struct Written {
    QString file;
    QString html;
    QStringList elements;  // the item elements, without head and tail
};

// The page is 200 by 100 points, which the head test relies on when it looks for WIDTH:200pt and
// HEIGHT:100pt at scale 1.
Written Write(const ItemList &items, const View &view = ViewOf(1), StyleSetRef pageStyle = nullptr)
{
    auto page = pageStyle ? std::make_shared<Page>(200, 100, pageStyle) : std::make_shared<Page>(200, 100);
    for (const auto &item : items)
        page->Append(item);
    Written w;
    w.file = HtmlTemp("page_1.html");
    HTMLRenderer renderer(w.file);
    Render(page, &renderer, view);
    w.html = QString::fromUtf8(ReadAll(w.file));
    // The first line is the head and the last two are the tail. Of 5 lines, mid(1, 2) keeps the
    // two in between; a page without items has 3 lines and gives an empty list. If the renderer
    // splits its head or tail differently, these numbers must follow.
    w.elements = renderer.Lines().mid(1, renderer.Lines().size() - 3);
    return w;
}

// The path lies in the source tree, so an update run changes the files the tests are compared with
// later.
QString Golden(const QString &name)
{
    return TestEnvironment::SourceFolder() + "/reports/model/renderers/golden/" + name + ".html";
}

TEST(HTMLRendererTest, EveryElementKindMatchesItsGoldenFile)
{
    auto roundRect = std::make_shared<RoundRectItem>(10, 10, 80, 40, 8, 20,
                                                     Style({{"FillColor", ::Color(0xFF, 0xEE, 0xDD)}, {"LineColor", ::Color(0, 0, 0x80)}}));
    // A 2:1 picture in two square boxes: the first keeps its proportions, the second fills its
    // box, so one golden file holds both ways of sizing.
    auto picture = std::make_shared<ImageItem>(Quarters(4, 2), 10, 10, 40, 40);
    auto stretched = std::make_shared<ImageItem>(Quarters(4, 2), 60, 10, 40, 40);
    stretched->SetRetainAspectRatio(false);
    auto code = std::make_shared<BarcodeItem>(10, 10, 60, 20);
    code->SetBarcodeFormat(20);
    code->SetText("42");
    auto refused = std::make_shared<BarcodeItem>(80, 10, 60, 20);
    refused->SetBarcodeFormat(999);
    refused->SetText("42");
    // Items in a group are placed from the group's corner, so the rectangle at 0,0 lands at 20,10
    // on the page.
    auto group = std::make_shared<GroupItem>(
        20, 10, ItemList{std::make_shared<RectItem>(0, 0, 50, 30), Text("In group", 5, 5, 60, 20)},
        Style({{"LineColor", ::Color(0x10, 0x20, 0x30)}, {"LineWidth", 0.5}, {"TextAlign", "center"}}));
    struct Case {
        const char *name;
        ItemList items;
        StyleSetRef page;
    } cases[] = {
        {"rect", {std::make_shared<RectItem>(10.4, 20.6, 100, 50)}, nullptr},
        {"roundrect", {roundRect}, nullptr},
        {"oval", {std::make_shared<OvalItem>(10, 10, 33, 33, Style({{"LineWidth", 2.0}}))}, nullptr},
        {"image", {picture, stretched}, nullptr},
        {"text", {Text("a<b & c>d\r\ne", 10, 10, 100, 40, Style({{"TextBold", true}})),
                  Text("plain", 10, 60, 100, 20, nullptr, false)},
         Style({{"TextFont", "Helvetica"}, {"TextSize", 10.0}})},
        {"line", {std::make_shared<LineItem>(0, 10, 100, 10), std::make_shared<LineItem>(50, 80, 50, 0, Style({{"LineWidth", 2.0}})),
                  std::make_shared<LineItem>(0, 0, 30, 40, Style({{"LineColor", ::Color(255, 0, 0)}}))},
         nullptr},
        {"barcode", {code, refused}, nullptr},
        {"group", {group}, nullptr},
    };
    for (const Case &c : cases) {
        const Written w = Write(c.items, ViewOf(1), c.page);
        // Being set is enough, even to an empty value. An update run compares each page with the
        // file just written from it, so it proves nothing about the markup; the changed golden
        // files have to be read by eye.
        if (qEnvironmentVariableIsSet("TB_UPDATE_GOLDEN"))
            WriteAll(Golden(c.name), w.html.toUtf8());
        // Bytes are compared, so the bare carriage returns of the head count too. ReadAll gives
        // nothing for a missing golden file, which then fails here.
        EXPECT_EQ(w.html.toUtf8(), ReadAll(Golden(c.name))) << c.name;
    }
}

TEST(HTMLRendererTest, BoxesColoursAndBorders)
{
    struct Case {
        std::shared_ptr<RectItem> rect;
        double scale;
        QString element;
    } cases[] = {
        {std::make_shared<RectItem>(10.4, 20.6, 100, 50), 1,
         "<div style=\"position: absolute; top:20pt; left:10pt; background-color:transparent; width:101pt; height:51pt; "
         "border:1pt; border-style: solid; color:transparent\"></div>"},
        {std::make_shared<RectItem>(10.4, 20.6, 100, 50,
                                    Style({{"FillColor", ::Color::FromInteger(0xFF000000)}, {"LineColor", ::Color(255, 0, 0)}, {"LineWidth", 0.5}})),
         1,
         "<div style=\"position: absolute; top:20pt; left:10pt; background-color:transparent; width:101pt; height:51pt; "
         "border:1pt; border-style: solid; color:#FF0000\"></div>"},
        {std::make_shared<RectItem>(0, 0, 10, 10, Style({{"LineWidth", 2.0}, {"FillColor", ::Color(1, 2, 3, 0x7F)}})), 1.5,
         "<div style=\"position: absolute; top:0pt; left:0pt; background-color:#010203; width:15pt; height:15pt; "
         "border:3pt; border-style: solid; color:transparent\"></div>"},
        {std::make_shared<RectItem>(10, 0, 0, 10), 1, ""},
        {std::make_shared<RectItem>(10.5, 0, 0, 10, Style({{"LineWidth", 0.0}})), 1,
         "<div style=\"position: absolute; top:0pt; left:10pt; background-color:transparent; width:1pt; height:10pt; "
         "border:0pt; border-style: solid; color:transparent\"></div>"},
    };
    for (const Case &c : cases) {
        const Written w = Write({c.rect}, ViewOf(c.scale));
        // An empty expected string stands for no element at all, not for an empty one.
        EXPECT_EQ(w.elements, c.element.isEmpty() ? QStringList{} : QStringList{c.element});
    }
    // The group's offset is added to the item's: 50 + 20.6 gives top 70 and 100 + 10.4 gives left
    // 110.
    auto grouped = std::make_shared<GroupItem>(100, 50, ItemList{std::make_shared<RectItem>(10.4, 20.6, 100, 50)});
    EXPECT_TRUE(Write({grouped}).elements.value(0).startsWith("<div style=\"position: absolute; top:70pt; left:110pt;"));
    // The top byte is transparency, with 0xFF meaning invisible. Lesser values such as 0x7F are
    // dropped and the colour is written as opaque. The digits come without a "#", which the caller
    // must add, but not before the word "transparent".
    EXPECT_EQ(HTMLRenderer::HTMLColor(::Color::FromInteger(0xFF000000)), "transparent");
    EXPECT_EQ(HTMLRenderer::HTMLColor(::Color::FromInteger(0x00FF8000)), "FF8000");
    EXPECT_EQ(HTMLRenderer::HTMLColor(::Color::FromInteger(0x7F0A0B0C)), "0A0B0C");
}

// Level and upright lines are boxes centred on the line: width 2 at x 50 starts at 49, width 3 at
// y 10 starts at 9. Swapping their ends changes nothing. A slanted line instead starts at its
// first point and is turned: from 0,0 to 30,40 it is 50 long at 53.13 degrees, and from the other
// end it starts at 30,40 with -126.87. A line of no length becomes a square of its width, and
// width 0 still draws 1pt.
TEST(HTMLRendererTest, LinesAreWellFormedCentredAndEitherWayRound)
{
    struct Case {
        double x1, y1, x2, y2;
        Variant width;
        double scale;
        QString geometry;  // top, left, width, height
        // Starts with a space because it is joined straight onto the background colour; empty for
        // lines that need no rotation.
        QString turn;
    } cases[] = {
        {0, 10, 100, 10, 1.0, 1, "top:10pt; left:0pt; width:100pt; height:1pt", ""},
        {100, 10, 0, 10, 1.0, 1, "top:10pt; left:0pt; width:100pt; height:1pt", ""},
        {0, 10, 100, 10, 3.0, 1, "top:9pt; left:0pt; width:100pt; height:3pt", ""},
        {50, 0, 50, 80, 2.0, 1, "top:0pt; left:49pt; width:2pt; height:80pt", ""},
        {50, 80, 50, 0, 2.0, 1, "top:0pt; left:49pt; width:2pt; height:80pt", ""},
        {0, 10, 100, 10, 0.0, 2, "top:20pt; left:0pt; width:200pt; height:1pt", ""},
        {0, 0, 30, 40, 1.0, 1, "top:0pt; left:0pt; width:50pt; height:1pt", " transform-origin: 0pt 0pt; transform: rotate(53.130102deg);"},
        {30, 40, 0, 0, 1.0, 1, "top:40pt; left:30pt; width:50pt; height:1pt", " transform-origin: 0pt 0pt; transform: rotate(-126.869898deg);"},
        {5, 5, 5, 5, 4.0, 1, "top:3pt; left:3pt; width:4pt; height:4pt", ""},
    };
    for (const Case &c : cases) {
        const Written w = Write({std::make_shared<LineItem>(c.x1, c.y1, c.x2, c.y2, Style({{"LineWidth", c.width}}))}, ViewOf(c.scale));
        EXPECT_EQ(w.elements, QStringList{"<div style=\"position: absolute; " + c.geometry + "; background-color:#000000;" + c.turn + "\"></div>"})
            << c.x1 << "," << c.y1;
    }
    // A coordinate that is not a number drops the line instead of putting "nan" into the style.
    EXPECT_TRUE(Write({std::make_shared<LineItem>(std::nan(""), 0, 1, 1)}).elements.isEmpty());
}

TEST(HTMLRendererTest, TextClassesAndTheStyleBlock)
{
    HTMLRenderer r(HtmlTemp("x.html"));
    const View view = ViewOf(1);
    // The page rule has to be added first, since later classes take what they lack from it: Style2
    // names no font and gets Helvetica. Its size 10.7 is written as 10pt here but as 11pt in a
    // class.
    r.AddStyle(Style({{"TextFont", "Helvetica"}, {"TextSize", 10.7}, {"LineColor", ::Color(1, 2, 3)}}), true, view);
    const QString a = r.GetStyle(Style({{"TextFont", "Arial"}, {"TextSize", 12.0}, {"TextBold", true}}), view);
    const QString b = r.GetStyle(Style({{"TextSize", 10.7}}), view);
    // The same properties in another order must find the existing class, or the style block would
    // grow with each text.
    const QString again = r.GetStyle(Style({{"TextBold", true}, {"TextSize", 12.0}, {"TextFont", "Arial"}}), view);
    EXPECT_EQ(a, "Style1");
    EXPECT_EQ(b, "Style2");
    EXPECT_EQ(again, a);
    // The scale of 3 leaves the border at 0.5pt, and the alignment "default" adds no declaration.
    r.AddStyle(Style({{"LineColor", ::Color(0x10, 0x20, 0x30)}, {"LineWidth", 0.5}, {"TextAlign", "default"}}), false, ViewOf(3));
    r.AddStyle(Style({{"FillColor", ::Color(1, 1, 1)}}), false, view);  // nothing a class holds
    EXPECT_EQ(r.GetStylesCSS().toStdString(),
              "<style>\n"
              "body, p, td {\nfont-family: Helvetica;\nfont-size: 10pt;\n}\n"
              ".Style1 {\nfont-family: Arial;\nfont-size: 12pt;\ncolor: #000000;\nfont-weight: bold;\nfont-style:normal;\n}\n"
              ".Style2 {\nfont-family: Helvetica;\nfont-size: 11pt;\ncolor: #000000;\nfont-weight:normal;\nfont-style:normal;\n}\n"
              ".Style3 {\nborder-style:solid;\nborder-color: #102030;\nborder-style:solid;\nborder-width: 0.5pt;\n}</style>");
    EXPECT_EQ(HTMLRenderer(HtmlTemp("y.html")).GetStylesCSS(), "<style>\n</style>");
}

// Characters that could end the declaration, the rule or the style element are dropped, not
// escaped: angle brackets, quotes, braces, semicolon, backslash and newline. Slashes, brackets and
// spaces stay, so ordinary names with a space pass unchanged.
TEST(HTMLRendererTest, HostileFontNamesCannotLeaveTheStyleBlock)
{
    const Written w = Write({Text("x", 0, 0, 50, 20, Style({{"TextFont", "A</style><script>alert('x')</script>{b;c}\"\\\n"}}))});
    EXPECT_FALSE(w.html.contains("<script>"));
    EXPECT_FALSE(w.html.contains("</style><"));
    EXPECT_TRUE(w.html.contains("font-family: A/stylescriptalert(x)/scriptbc;")) << w.html.toStdString();
    EXPECT_EQ(HTMLRenderer::SafeFontName("Liberation Sans"), "Liberation Sans");
}

TEST(HTMLRendererTest, TextElements)
{
    // The element is either empty for no output, a full element starting with "<DIV", or a
    // fragment that the output must contain.
    struct Case {
        std::shared_ptr<TextItem> text;
        QString element;
    } cases[] = {
        {Text("word", 10.4, 20.6, 100, 50, nullptr, false),
         "<DIV class=\"Style0\" style=\"position: absolute; top:20pt; left:10pt; width:101pt; height:51pt; text-align:left;"
         "overflow-x:hidden ;overflow-y:hidden;white-space:nowrap\">word</DIV>"},
        {Text("a<b & c>d\r\ne &lt;", 0, 0, 10, 10, Style({{"TextAlign", "RIGHT"}})),
         "<DIV class=\"Style0\" style=\"position: absolute; top:0pt; left:0pt; width:10pt; height:10pt; text-align:right;"
         "overflow-x:hidden ;overflow-y:hidden;word-break:normal;white-space:pre-wrap;word-wrap:break-word\">"
         "a&lt;b &amp; c&gt;d<br />e &amp;lt;</DIV>"},
        {Text("x", 0, 0, 10, 10, Style({{"TextAlign", "default"}})), "text-align:left;"},
        {Text("x", 0, 0, 10, 10, Style({{"TextAlign", "justify"}})), "text-align:justify;"},
        {Text("x", 0, 0, 10, 0), ""},
    };
    // The second case pins the escaping: "&lt;" in the text comes out as "&amp;lt;", so text is
    // shown literally and not read as markup, and the pair "\r\n" gives one break, not two.
    // Alignment names are matched without regard to case.
    for (const Case &c : cases) {
        const Written w = Write({c.text});
        if (c.element.isEmpty())
            EXPECT_TRUE(w.elements.isEmpty());
        else if (c.element.startsWith("<DIV"))
            EXPECT_EQ(w.elements, QStringList{c.element});
        else
            EXPECT_TRUE(w.elements.value(0).contains(c.element)) << w.elements.value(0).toStdString();
    }
    // Text equal to the page rule takes no class attribute.
    const Written plain = Write({Text("p", 0, 0, 10, 10)}, ViewOf(1),
                                Style({{"TextFont", "Arial"}, {"TextSize", 13.0}, {"TextColor", ::Color(0, 0, 0)}}));
    EXPECT_TRUE(plain.html.contains("body, p, td {")) << plain.html.toStdString();
}

TEST(HTMLRendererTest, ThePageFileItsHeadAndItsFailures)
{
    const Written w = Write({});
    EXPECT_TRUE(w.html.startsWith("  <!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"\r  \"http://www.w3.org/TR/html4/loose.dtd\">\r  <html>\r  <head>\r    <meta"));
    // Only the head's line ends are bare carriage returns; a fifth would mean one had leaked into
    // the rest of the page.
    EXPECT_EQ(w.html.count('\r'), 4);
    EXPECT_TRUE(w.html.endsWith("</body>\n</html>"));
    EXPECT_TRUE(w.html.contains("TOP:0pt; LEFT:0pt; WIDTH:200pt; HEIGHT:100pt;"));
    EXPECT_TRUE(w.elements.isEmpty());

    auto page = std::make_shared<Page>(100, 50);
    const QString file = HtmlTemp("page.html");
    HTMLRenderer r(file);
    EXPECT_EQ(r.GetHTML(), "");
    // The scale applies to the page's size, 100 by 50 becoming 200 by 100, but not to the offset,
    // which stays at left 10 and top 20.
    Render(page, &r, ViewOf(2, 10, 20));
    EXPECT_TRUE(r.GetHTML().contains("TOP:20pt; LEFT:10pt; WIDTH:200pt; HEIGHT:100pt;"));

    for (const QString &path : UnwritablePaths("page_1.html")) {
        // Built outside the expectation, so the constructor must accept a bad path and the error
        // must come from rendering.
        HTMLRenderer bad(path);
        EXPECT_THROW(Render(page, &bad, ViewOf(1)), IOException) << path.toStdString();
        // Asks for a file, not for mere existence, because one of the paths is an existing folder.
        EXPECT_FALSE(QFileInfo(path).isFile());
    }
    const QString full = HtmlTemp("full.html");
    WriteAll(full, "old");
    auto big = std::make_shared<Page>(100, 50);
    QImage noise(300, 300, QImage::Format_RGB32);
    // A fixed seed gives the same noise on each run, and noise hardly compresses, so the page is
    // sure to outgrow the 1024 allowed below.
    quint32 seed = 12345;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            noise.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) >> 8);
    auto stretched = std::make_shared<ImageItem>(noise, 0, 0, 100, 50);
    stretched->SetRetainAspectRatio(false);
    big->Append(stretched);
    {
        HTMLRenderer r2(full);
        // Declared after the renderer and thus destroyed before it; the block ends both before the
        // old file is read back.
        FullDisk disk(1024);
        EXPECT_THROW(Render(big, &r2, ViewOf(1)), IOException);
    }
    EXPECT_EQ(ReadAll(full), "old");
}

TEST(HTMLRendererTest, TheShowcaseSeenInChromium)
{
    const QString file = HtmlTemp("page_1.html");
    HTMLRenderer r(file);
    Render(ShowcasePage(), &r, ViewOf(1));
    const QString shot = QDir(QFileInfo(file).path()).filePath("chromium.png");
    QProcess chromium;
    // A scale factor of 1 makes one CSS pixel one image pixel, which the sampling below counts on.
    // The window of 900 by 1200 pixels is 675 by 900 points, enough to hold the furthest sample at
    // 640,800.
    chromium.start("chromium", {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                "--force-device-scale-factor=1", "--window-size=900,1200", "--screenshot=" + shot,
                                QUrl::fromLocalFile(file).toString()});
    ASSERT_TRUE(chromium.waitForFinished(120000));
    const QImage image(shot);
    // Catches a browser that ended without leaving a picture, and shows what it printed.
    ASSERT_FALSE(image.isNull()) << chromium.readAllStandardError().toStdString();
    const QString keep = qEnvironmentVariable("TB_SCREENSHOT_DIR");
    if (!keep.isEmpty())
        image.save(keep + "/html-showcase.png");
    // Points are 4/3 CSS pixels.
    auto at = [&](double xPt, double yPt) { return image.pixel(int(xPt * 4 / 3), int(yPt * 4 / 3)) & 0xFFFFFF; };
    // The point 640,800 reads pixel 853,1066. The mask removes the alpha byte, which would
    // otherwise make each comparison fail.
    EXPECT_EQ(at(640, 800), 0xCCCCCCu);            // the grey around the page
    EXPECT_EQ(at(20, 20), 0xFFFFFFu);              // the page
    EXPECT_EQ(at(120, 220), 0x80C0F0u);            // the filled rectangle
    EXPECT_EQ(at(300, 220), 0xF0C040u);            // the oval's middle
    EXPECT_EQ(at(330, 310), 0xFF0000u);            // the stretched picture
    // Cuts out the band from 440 to 610 points that holds both codes. ScanBarcodes sorts its
    // result, so the order expected below is alphabetical, not the order on the page.
    QImage codes = image.copy(0, int(440 * 4 / 3.0), int(560 * 4 / 3.0), int(170 * 4 / 3.0));
    EXPECT_EQ(ScanBarcodes(codes), (QStringList{"CODE-128:TB-2026-0042", "QR-Code:https://example.org/week/51"}));
}

}  // namespace
