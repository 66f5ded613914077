#pragma once

#include "reports/model/TextLayout.h"

#include <optional>

namespace QMR_Zadaru {

// Answers, without shaping it, that a text is one line at a width: a sum
// over its characters of each one's own advance, with the most that the
// font's substitutions and kerning could add to it (OpenTypeBounds), can
// only be wider than the text measured; when that sum fits, so does the
// text, and TextLayout would keep it whole on one line. A report's growing
// texts are mostly short notes in wide boxes, and shaping each costs more
// than the rest of its row.
//
// Only Latin-1 characters other than controls, all in the font's own face
// (no fallback face can take part), and fonts whose tables bound what
// shaping does; anything else is left to measuring. Measured on the same
// kind of 72-dpi picture as TextLayout, for a few fonts at a time, shared by
// every thread; made again when the fonts the system knows change.
class TextFitBound {
public:
    // The height TextLayout::Height gives `text` at `width`, when the bound
    // shows it is one line there; nullopt when measuring must tell.
    static std::optional<double> OneLineHeight(
        const TextLayout::Font &font, double width, const QString &text);
    // The bound of `text` when it shows the text one line at `width` (then
    // never more than `width`, and never less than the text measured).
    static std::optional<double> FittingBound(
        const TextLayout::Font &font, double width, const QString &text);

    // The bound itself, in points (infinite when the text is not one the
    // bound covers, or the font is not usable), for tests.
    static double Bound(const TextLayout::Font &font, const QString &text);
    // Whether the font's tables allow a bound, for tests.
    static bool Usable(const TextLayout::Font &font);

    // Texts longer than this are measured: their sum would be long to add
    // up and they seldom fit.
    static constexpr qsizetype kLongestText = 512;
};

} // namespace QMR_Zadaru
