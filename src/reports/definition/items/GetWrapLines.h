#pragma once

#include <QString>
#include <QStringList>

class GraphicsSurface;

namespace DEZ_PrintKit {

// The designer's own text wrapping, measured on `g` with the item's font
// already set. Paragraphs break at CR LF, CR and LF; words at single spaces
// (empty words count, so runs of spaces survive). A paragraph narrower than
// `width` stays whole; a wrapped one starts with a space; a word wider than
// `width` stands alone and overflows. One empty first line and every empty
// last line are dropped. `height` -1 means no limit; another height allows
// floor(height / line height) lines through GetXWrapLines.
QStringList GetWrapLines(GraphicsSurface &g, const QString &text, int width, int height = -1);
// The variant with a line limit: every paragraph is wrapped (each starts with
// a space), the joining space is not measured, and it stops at `maxLines`.
QStringList GetXWrapLines(GraphicsSurface &g, const QString &text, int width, int maxLines);

// The suffix of `line` (whole code points dropped from its start) that is at
// most `width` wide, found by bisection; the empty text when none is.
QString ShortenFromStart(GraphicsSurface &g, const QString &line, double width);

}  // namespace DEZ_PrintKit
