#pragma once

#include "reports/model/ModelTypes.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QPaintDevice;

namespace QMR_Zadaru {

// Breaks report text into lines once, at the model's size, so that the
// model's auto-height and every renderer (screen at any zoom, print, PDF)
// agree on every line break: renderers draw these lines through a scaled
// surface instead of wrapping again at their own size (text widths do not
// scale linearly with the font size).
//
// Lines break at CR LF, CR and LF first, then greedily at single spaces: a
// candidate line strictly wider than the width moves its last word to the
// next line; lines lose their outer blanks; a word wider than the whole width
// stays on its line rather than leaving an empty one before it.
//
// Measured on a 72-dpi picture (points are pixels) with hinting off, the font
// at the nearest whole pixel size. Thread-safe: the report worker measures
// while the main thread draws; results are kept in a bounded shared cache.
class TextLayout {
public:
    struct Font {
        QString Family = QStringLiteral("Arial");
        double Size = 13;
        bool Bold = false;
        bool Italic = false;
        bool Underline = false;
    };

    struct Result {
        QStringList Lines;
        // Each line's width in points, at the model's size.
        QList<double> Widths;
        // The distance from one line's top to the next one's.
        double LineHeight = 0;
        double Ascent = 0;
        // The whole size the font was measured at.
        int PixelSize = 1;

        double Height() const { return double(Lines.size()) * LineHeight; }
    };

    // The lines of `text` for a box `width` points wide. `device`, when given,
    // is measured on (it must be a 72-dpi device); otherwise the thread's own.
    static std::shared_ptr<const Result> Layout(const Font &font, double width, const QString &text,
                                                QPaintDevice *device = nullptr);
    // Layout(font, width, text)->Height(), from the same kept layouts; what
    // a growing text's box asks, without taking a share of the result.
    static double Height(const Font &font, double width, const QString &text);
    // The width of one line of text, in points.
    static double TextWidth(const Font &font, const QString &text);

    // The Qt font for the values: pixel size as PixelSize gives it, hinting
    // off.
    static QFont MakeFont(const Font &font);
    // The size to the nearest whole pixel; 1 for a size below 1, NaN, or one
    // too large to be a font size.
    static int PixelSize(double size);
    // The font values resolved for an element: its own set, then the stack
    // (outermost first; nil for none), then Arial 13 plain. A value that
    // does not convert counts as absent.
    static Font Resolve(const StyleSetRef &own, const std::vector<StyleSetRef> *stack);
    // A 1 x 1 picture at 72 dpi, as text is measured on.
    static QImage MeasuringPicture();

    // Entries in the shared cache (for tests of its bound): at most twice
    // the capacity of one generation.
    static int CachedCount();
    // Forgets every kept layout (a window closing gives their memory back),
    // not the kept heights.
    static void ClearCache();

    // Beside the layouts, the heights Height() answered are kept, compactly
    // (the font, the width and the text, with the height), and outlive
    // ClearCache: a window opened again runs its report over the texts its
    // last run measured, and asks only for their heights. Bounded: at most
    // kKeptHeights texts of at most kKeptHeightLength characters and
    // kKeptHeightBytes of characters in all; when either is full, the kept
    // heights start over. Dropped when the fonts the system knows change.
    static int KeptHeightCount();
    // Forgets the kept heights too: for a benchmark of a first run.
    static void ForgetKeptHeights();
    static constexpr int kKeptHeights = 16384;
    static constexpr qsizetype kKeptHeightLength = 256;
    static constexpr qsizetype kKeptHeightBytes = 512 * 1024;
    // Large enough that the texts of a 200-page report (10,000 growing
    // texts) are still there when its pages are drawn or written: each text
    // is measured once, by the run.
    static constexpr int kCacheCapacity = 16384;
    // Longer texts are measured every time rather than kept.
    static constexpr qsizetype kCachedTextLength = 2048;
};

}  // namespace QMR_Zadaru
