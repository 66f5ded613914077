/*
 * Breaks a text into the lines a report item draws, and trims a line from its front to fit a
 * width. Both wrappers split the text into paragraphs, fill lines word by word against widths
 * measured on the surface, and leave the finished lines with that surface so that a repeated
 * request skips the measuring. A call with a height turns it into a line count and goes on to the
 * limited variant, whose rules differ slightly. Widths depend on the surface's state, so the font
 * has to be set before any of these calls.
 */
#include "reports/definition/items/GetWrapLines.h"

#include "platform/GraphicsSurface.h"

#include <QRegularExpression>

#include <cmath>
#include <vector>

namespace DEZ_PrintKit {

namespace {

// The wrapping rules, as numbered for the lines the surface keeps.
constexpr int kWrapRule = 1;
// A separate number is needed because both rules can ask with the same text, width and a limit of
// -1, yet produce different lines.
constexpr int kXWrapRule = 2;

QStringList paragraphs(const QString &text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return {text};
    QString uniform = text;
    // CR LF has to go first: replacing single CRs first would turn "a\r\nb" into "a\n\nb" and add
    // an empty paragraph.
    uniform.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    uniform.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return uniform.split(QLatin1Char('\n'));
}

}  // namespace

QStringList GetWrapLines(GraphicsSurface &g, const QString &text, int width, int height)
{
    if (height != -1) {
        const double th = g.LineHeight();
        const double allowed = th > 0 ? std::floor(height / th) : 0;
        // The clamp comes before the cast because converting a double outside the range of int is
        // undefined. Height 50 with a line height of 14 gives 3.57, so 3 lines.
        const int maxLines = allowed > 1e9 ? 1000000000 : (allowed < -1e9 ? -1000000000 : int(allowed));
        return GetXWrapLines(g, text, width, maxLines);
    }
    // A canvas wraps the same texts at every paint.
    if (const QStringList *kept = g.KeptLines(kWrapRule, width, -1, text))
        return *kept;
    QStringList result;
    for (const QString &paragraph : paragraphs(text)) {
        // The comparison is strict: a paragraph exactly `width` wide is wrapped.
        if (std::floor(g.TextWidth(paragraph)) < width) {
            result << paragraph;
            continue;
        }
        QString line;
        for (const QString &word : paragraph.split(QLatin1Char(' '))) {
            const QString candidate = line + QLatin1Char(' ') + word;
            if (g.TextWidth(candidate) < width) {
                line = candidate;
            } else {
                // When the first word of a paragraph is already too wide, `line` is still empty
                // here, so an empty line goes out ahead of that word.
                result << line;
                line = word;
            }
        }
        result << line;
    }
    // The size test leaves a lone empty line to the loop below, so an empty text ends as an empty
    // list.
    if (result.size() >= 2 && result.first().isEmpty())
        result.removeFirst();
    while (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    g.KeepLines(kWrapRule, width, -1, text, result);
    return result;
}

namespace {

QStringList xWrapLines(GraphicsSurface &g, const QString &text, int width, int maxLines)
{
    QStringList result;
    for (const QString &paragraph : paragraphs(text)) {
        QString line;
        for (const QString &word : paragraph.split(QLatin1Char(' '))) {
            // With width 100, a line of 60 and a word of 35 are joined although a space of 6
            // brings the result to 101.
            if (g.TextWidth(line) + g.TextWidth(word) < width) {
                line += QLatin1Char(' ') + word;
            } else {
                result << line;
                if (result.size() == maxLines)
                    return result;
                line = word;
            }
        }
        result << line;
        if (result.size() == maxLines)
            return result;
    }
    return result;
}

}  // namespace

QStringList GetXWrapLines(GraphicsSurface &g, const QString &text, int width, int maxLines)
{
    if (const QStringList *kept = g.KeptLines(kXWrapRule, width, maxLines, text))
        return *kept;
    QStringList result = xWrapLines(g, text, width, maxLines);
    g.KeepLines(kXWrapRule, width, maxLines, text, result);
    return result;
}

QString ShortenFromStart(GraphicsSurface &g, const QString &line, double width)
{
    if (line.isEmpty() || g.TextWidth(line) <= width)
        return line;
    // Start positions of the code points, so that no surrogate pair is cut.
    std::vector<int> starts;
    for (int i = 0; i < line.size(); ++i) {
        if (!(line.at(i).isLowSurrogate() && i > 0 && line.at(i - 1).isHighSurrogate()))
            starts.push_back(i);
    }
    // The end position stands for dropping everything, which leaves the empty text.
    starts.push_back(line.size());
    // Smallest number of dropped code points whose rest fits.
    size_t low = 1, high = starts.size() - 1;
    // Relies on a shorter suffix never being wider. With five code points the search starts at 1
    // to 5 and tries 3; if that fits it tries 2, and if that does not, it settles on 3. The last
    // position is accepted without being measured, which is how the empty text results when
    // nothing fits.
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (g.TextWidth(line.mid(starts[mid])) <= width)
            high = mid;
        else
            low = mid + 1;
    }
    return line.mid(starts[low]);
}

}  // namespace DEZ_PrintKit
