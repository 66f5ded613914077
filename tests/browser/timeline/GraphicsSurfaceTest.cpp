/*
 * Draws on small recording surfaces and checks both results: the pixels painted and the text kept
 * for each call. Rows turns an image into strings, so a failed shape can be read as a picture.
 */
#include "platform/RecordingSurface.h"
#include "browser/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The pixels of a 8 x 6 surface as rows of '#' (painted) and '.' (not).
QStringList Rows(const QImage &image)
{
    QStringList rows;
    for (int y = 0; y < image.height(); ++y) {
        QString row;
        // Any alpha above zero counts as painted, so a faint edge pixel outside the shape fails
        // the comparison too.
        for (int x = 0; x < image.width(); ++x)
            row += qAlpha(image.pixel(x, y)) > 0 ? QLatin1Char('#') : QLatin1Char('.');
        rows << row;
    }
    return rows;
}

TEST(GraphicsSurfaceTest, ShapesCoverExactlyTheirWidthAndHeight)
{
    // Sizes include both edges: the outline of width 4 from x 1 ends at pixel 4, and the line from
    // 0 to 7 paints eight pixels.
    struct Case {
        const char *what;
        std::function<void(GraphicsSurface &)> draw;
        QStringList rows;
    } cases[] = {
        {"fill", [](GraphicsSurface &g) { g.FillRect(2, 1, 3, 2); },
         {"........", "..###...", "..###...", "........", "........", "........"}},
        {"outline", [](GraphicsSurface &g) { g.DrawRect(1, 1, 4, 4); },
         {"........", ".####...", ".#..#...", ".#..#...", ".####...", "........"}},
        {"line", [](GraphicsSurface &g) { g.DrawLine(0, 5, 7, 5); },
         {"........", "........", "........", "........", "........", "########"}},
        {"clip with moved origin",
         [](GraphicsSurface &g) {
             // Coordinates now start at the clip's corner, so 0,0 lands on pixel 4,2 and the 10 x
             // 10 fill is cut to 2 x 2.
             g.PushClip(4, 2, 2, 2);
             EXPECT_EQ(g.Width(), 2);
             g.FillRect(0, 0, 10, 10);
             g.PopClip();
             EXPECT_EQ(g.Width(), 8);
         },
         {"........", "........", "....##..", "....##..", "........", "........"}},
    };
    for (const Case &c : cases) {
        RecordingSurface g(8, 6);
        c.draw(g);
        EXPECT_EQ(Rows(g.Image()), c.rows) << c.what;
    }
}

TEST(GraphicsSurfaceTest, RecordsEachCallWithItsNumbersAndColour)
{
    RecordingSurface g(10, 10);
    g.SetForeColor(QColor(0x12, 0x34, 0x56));
    g.FillRoundRect(0, 0, 10, 5, 2.5, 2.5);
    g.DrawOval(1, 1, 8, 8);
    g.PushClip(1, 2, 3, 4);
    g.PopClip();
    // Compared whole, so order counts; drawing calls end with the colour, clip calls do not.
    EXPECT_EQ(g.Calls(), (QStringList{"FillRoundRect 0 0 10 5 2.5 2.5 #123456", "DrawOval 1 1 8 8 #123456",
                                      "PushClip 1 2 3 4", "PopClip"}));
}

}  // namespace
