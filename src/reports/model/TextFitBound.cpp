#include "reports/model/TextFitBound.h"

#include "platform/TextMeasureCache.h"
#include "reports/model/OpenTypeBounds.h"

#include <QFontMetricsF>
#include <QRawFont>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace QMR_Zadaru {

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();
constexpr size_t kFontsKept = 16;

// Tables that let a shaper do what OpenTypeBounds does not read: Apple's and
// Graphite's shaping, and the variations of a variable font.
const char *const kUnreadTables[] = { "morx", "mort", "kerx", "trak", "fvar", "Silf" };

struct FontBound {
    QString family;
    int pixelSize = 0;
    bool bold = false, italic = false, underline = false;
    // Each Latin-1 character's share of a bound; infinite for characters the
    // bound leaves to measuring, and for all of them in a font it cannot
    // bound.
    std::array<double, 256> cost;
    double lineSpacing = 0;
    bool usable = false;
};

QPaintDevice *measuringPicture()
{
    thread_local QImage picture = TextLayout::MeasuringPicture();
    return &picture;
}

// Printable Latin-1: controls are tabs, breaks and the like, laid out by
// rules of their own.
bool coveredCharacter(char16_t c)
{
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF);
}

void build(FontBound &bound, const TextLayout::Font &font)
{
    bound.cost.fill(kInfinite);
    const QFont qfont = TextLayout::MakeFont(font);
    const QFontMetricsF metrics(qfont, measuringPicture());
    bound.lineSpacing = metrics.lineSpacing();
    const QRawFont raw = QRawFont::fromFont(qfont);
    if (!raw.isValid() || std::lround(raw.pixelSize()) != bound.pixelSize)
        return;
    OpenTypeBounds::Tables tables { raw.fontTable("head"), raw.fontTable("hhea"), raw.fontTable("hmtx"),
        raw.fontTable("GSUB"), raw.fontTable("GPOS"), raw.fontTable("kern"), {} };
    for (const char *tag : kUnreadTables)
        if (!raw.fontTable(tag).isEmpty())
            tables.others.emplace_back(tag);
    const OpenTypeBounds tablesRead = OpenTypeBounds::Read(tables);
    if (!tablesRead.Usable())
        return;
    const double scale = double(bound.pixelSize) / tablesRead.UnitsPerEm();

    // Each character's advance alone, as it is measured, beside the advance
    // the tables give its glyph: they may differ by one amount for all (a
    // bold made from the regular face widens every glyph alike), not more,
    // or the tables read are not the face measured.
    struct Character {
        char16_t code;
        quint32 glyph;
        double advance;
    };
    std::vector<Character> characters;
    double least = kInfinite, most = -kInfinite;
    for (char16_t c = 0x20; c <= 0xFF; ++c) {
        if (!coveredCharacter(c))
            continue;
        const QList<quint32> glyphs = raw.glyphIndexesForString(QString(QChar(c)));
        // Glyph 0 is the face's "missing" glyph: a fallback face would draw it.
        if (glyphs.size() != 1 || glyphs.front() == 0)
            continue;
        const double advance = metrics.horizontalAdvance(QChar(c));
        const double beyond = advance - tablesRead.Advance(glyphs.front()) * scale;
        least = std::min(least, beyond);
        most = std::max(most, beyond);
        characters.push_back({ c, glyphs.front(), advance });
    }
    if (characters.empty() || most - least > 1.0 / 16)
        return;
    const double widest = tablesRead.MaxAdvance() * scale + std::max(0.0, most);
    // A shaper that rounds each advance to a whole pixel makes every text a
    // whole number of pixels wide; one that does not leaves the advances as
    // the face gives them, and these characters together show which this
    // one is.
    QString all;
    for (const Character &c : characters)
        all.append(QChar(c.code));
    const double allWidth = metrics.horizontalAdvance(all);
    const bool rounds = !(allWidth > std::floor(allWidth));
    for (const Character &c : characters) {
        // A glyph a substitution may replace is bounded by the widest glyph
        // that may take its place and by the most positioning adds to any of
        // those; any other by its own advance and what positioning adds to it.
        const bool replaced = tablesRead.MaySubstitute(c.glyph);
        const double own = replaced
            ? std::min(widest, tablesRead.ReplacedAdvance(c.glyph) * scale + std::max(0.0, most))
            : c.advance;
        const double itsAdded
            = double(replaced ? tablesRead.ReplacedAddedAdvance(c.glyph) : tablesRead.AddedAdvance(c.glyph))
            * scale;
        // Shaped positions come in 64ths of a pixel.
        const double exact = std::max(0.0, own) + itsAdded + 1.0 / 64;
        bound.cost[c.code] = rounds ? std::ceil(exact) : exact;
    }
    bound.usable = true;
}

// The fonts' bounds, made once for every thread (a run's worker is a new
// thread each time) and forgotten when the fonts the system knows change.
// Each thread keeps the one it used last, unlocked.
struct Store {
    std::mutex mutex;
    std::vector<std::shared_ptr<const FontBound>> fonts;
    size_t replaced = 0;
    quint64 fontGeneration = 0;
};

bool isFor(const FontBound &b, const TextLayout::Font &font, int pixelSize)
{
    return b.pixelSize == pixelSize && b.bold == font.Bold && b.italic == font.Italic
        && b.underline == font.Underline && b.family == font.Family;
}

const FontBound &boundFor(const TextLayout::Font &font)
{
    struct Last {
        std::shared_ptr<const FontBound> bound;
        quint64 fontGeneration = 0;
    };
    thread_local Last last;
    const quint64 fonts = TextMeasureCache::FontGeneration();
    const int pixelSize = TextLayout::PixelSize(font.Size);
    if (last.bound && last.fontGeneration == fonts && isFor(*last.bound, font, pixelSize))
        return *last.bound;
    static Store store;
    {
        const std::lock_guard<std::mutex> lock(store.mutex);
        if (store.fontGeneration != fonts) {
            store.fonts.clear();
            store.fontGeneration = fonts;
        }
        for (const auto &b : store.fonts)
            if (isFor(*b, font, pixelSize)) {
                last = { b, fonts };
                return *b;
            }
    }
    // Made unlocked: another thread may make the same meanwhile, and either
    // serves.
    auto made = std::make_shared<FontBound>();
    made->family = font.Family;
    made->pixelSize = pixelSize;
    made->bold = font.Bold;
    made->italic = font.Italic;
    made->underline = font.Underline;
    build(*made, font);
    const std::lock_guard<std::mutex> lock(store.mutex);
    if (store.fontGeneration == fonts) {
        if (store.fonts.size() < kFontsKept)
            store.fonts.push_back(made);
        else
            store.fonts[store.replaced++ % kFontsKept] = made;
    }
    last = { std::move(made), fonts };
    return *last.bound;
}

} // namespace

namespace {

// The bound and the font's line spacing, when the bound fits the width.
std::optional<std::pair<double, double>> fitting(
    const TextLayout::Font &font, double width, const QString &text)
{
    // An infinite width takes an infinite bound too; NaN and negative widths
    // are measured.
    if (!(width >= 0) || !std::isfinite(width) || text.size() > TextFitBound::kLongestText)
        return std::nullopt;
    const FontBound &bound = boundFor(font);
    if (!bound.usable)
        return std::nullopt;
    double sum = 0;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code > 0xFF)
            return std::nullopt;
        sum += bound.cost[code];
        if (sum > width)
            return std::nullopt;
    }
    return std::make_pair(sum, bound.lineSpacing);
}

} // namespace

std::optional<double> TextFitBound::OneLineHeight(
    const TextLayout::Font &font, double width, const QString &text)
{
    if (const auto found = fitting(font, width, text))
        return found->second;
    return std::nullopt;
}

std::optional<double> TextFitBound::FittingBound(
    const TextLayout::Font &font, double width, const QString &text)
{
    if (const auto found = fitting(font, width, text))
        return found->first;
    return std::nullopt;
}

double TextFitBound::Bound(const TextLayout::Font &font, const QString &text)
{
    const FontBound &bound = boundFor(font);
    double sum = 0;
    for (const QChar c : text)
        sum += c.unicode() > 0xFF ? kInfinite : bound.cost[c.unicode()];
    return sum;
}

bool TextFitBound::Usable(const TextLayout::Font &font)
{
    return boundFor(font).usable;
}

} // namespace QMR_Zadaru
