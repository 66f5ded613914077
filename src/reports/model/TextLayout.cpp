#include "reports/model/TextLayout.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/model/QMR_Zadaru.h"

#include <QFontMetricsF>
#include <QHash>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

namespace QMR_Zadaru {

namespace {

// Far above any size a report uses; beyond it the font engine is asked for
// glyphs of absurd sizes.
constexpr int kLargestPixelSize = 16384;

struct CacheKey {
    QString family;
    int pixelSize;
    bool bold, italic, underline;
    quint64 widthBits;
    QString text;

    bool operator==(const CacheKey &o) const
    {
        return pixelSize == o.pixelSize && bold == o.bold && italic == o.italic && underline == o.underline &&
               widthBits == o.widthBits && family == o.family && text == o.text;
    }
};

size_t qHash(const CacheKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.family, k.pixelSize, k.bold, k.italic, k.underline, k.widthBits, k.text);
}

using Cache = QHash<CacheKey, std::shared_ptr<const TextLayout::Result>>;

// Two generations: when the current one is full it becomes the previous one
// (the older previous is dropped), and a hit in the previous one moves back.
// Recently used layouts survive a full cache, and the whole stays bounded.
struct Generations {
    std::mutex mutex;
    Cache current;
    Cache previous;
};

Generations &cache()
{
    static Generations c;
    return c;
}

QPaintDevice *threadDevice()
{
    thread_local QImage device = TextLayout::MeasuringPicture();
    return &device;
}

// Widths measured during one layout, so that a text repeating its lines or
// words (as generated and hostile texts do) measures each once. Bounded: only
// short strings, and a limited number of them.
class WidthMemo {
public:
    // Short texts, the common case, measure too few strings to gain from it.
    WidthMemo(const QFontMetricsF &fm, bool enabled) : m_fm(fm), m_enabled(enabled) {}

    double operator()(const QString &text)
    {
        if (!m_enabled || text.size() > 256)
            return m_fm.horizontalAdvance(text);
        const auto found = m_widths.constFind(text);
        if (found != m_widths.constEnd())
            return found.value();
        const double width = m_fm.horizontalAdvance(text);
        if (m_widths.size() < 65536)
            m_widths.insert(text, width);
        return width;
    }

private:
    const QFontMetricsF &m_fm;
    const bool m_enabled;
    QHash<QString, double> m_widths;
};

// One hard line broken at single spaces. The greedy rule adds words while the
// candidate fits; measuring every candidate whole makes a long line quadratic,
// so the last fitting word is found by doubling steps and halving, which
// gives the same lines as long as a longer candidate is never narrower.
void breakLine(const QString &line, double limit, WidthMemo &width, TextLayout::Result &out)
{
    // A NaN width fits everything, as a comparison with NaN is false.
    const auto fits = [&](double w) { return !(w > limit); };
    const double whole = width(line);
    if (fits(whole)) {
        const QString trimmed = line.trimmed();
        out.Lines.append(trimmed);
        out.Widths.append(trimmed.size() == line.size() ? whole : width(trimmed));
        return;
    }
    QList<qsizetype> starts, ends;
    qsizetype from = 0;
    for (;;) {
        const qsizetype space = line.indexOf(QLatin1Char(' '), from);
        starts.append(from);
        ends.append(space < 0 ? line.size() : space);
        if (space < 0)
            break;
        from = space + 1;
    }
    const int n = int(starts.size());
    int i = 0;
    while (i < n) {
        const auto span = [&](int last) { return line.mid(starts[i], ends[last] - starts[i]); };
        const auto spanFits = [&](int last) { return fits(width(span(last))); };
        // A line that is still blank takes the next word whatever its width.
        int first = i;
        while (first < n - 1 && QStringView(line).mid(starts[first], ends[first] - starts[first]).trimmed().isEmpty())
            ++first;
        int end = first;
        if (first < n - 1 && spanFits(first)) {
            int lo = first, hi = -1, step = 1;
            for (;;) {
                const int probe = std::min(lo + step, n - 1);
                if (!spanFits(probe)) {
                    hi = probe;
                    break;
                }
                lo = probe;
                if (probe == n - 1)
                    break;
                step *= 2;
            }
            if (hi >= 0)
                while (hi - lo > 1) {
                    const int mid = lo + (hi - lo) / 2;
                    (spanFits(mid) ? lo : hi) = mid;
                }
            end = lo;
        }
        const QString text = span(end).trimmed();
        out.Lines.append(text);
        // The whole line was measured already when it is one word.
        out.Widths.append(text.isEmpty() ? 0.0 : text.size() == line.size() ? whole : width(text));
        i = end + 1;
    }
}

// The metrics of the font last measured with on this thread: a report's
// texts share a few fonts, and making the font and its metrics anew costs as
// much as measuring a short text.
const QFontMetricsF &threadMetrics(const TextLayout::Font &font)
{
    struct Last {
        QString family;
        int pixelSize = 0;
        bool bold = false, italic = false, underline = false;
        std::optional<QFontMetricsF> metrics;
    };
    thread_local Last last;
    const int pixelSize = TextLayout::PixelSize(font.Size);
    if (!last.metrics || last.pixelSize != pixelSize || last.bold != font.Bold || last.italic != font.Italic ||
        last.underline != font.Underline || last.family != font.Family) {
        last.metrics.emplace(TextLayout::MakeFont(font), threadDevice());
        last.family = font.Family;
        last.pixelSize = pixelSize;
        last.bold = font.Bold;
        last.italic = font.Italic;
        last.underline = font.Underline;
    }
    return *last.metrics;
}

std::shared_ptr<const TextLayout::Result> measure(const TextLayout::Font &font, double width, const QString &text,
                                                  QPaintDevice *device)
{
    std::optional<QFontMetricsF> own;
    if (device)
        own.emplace(TextLayout::MakeFont(font), device);
    const QFontMetricsF &fm = device ? *own : threadMetrics(font);
    WidthMemo memo(fm, text.size() > 1024);
    auto result = std::make_shared<TextLayout::Result>();
    result->LineHeight = fm.lineSpacing();
    result->Ascent = fm.ascent();
    result->PixelSize = TextLayout::PixelSize(font.Size);
    // Most report texts are one hard line: they are broken as they stand.
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        breakLine(text, width, memo, *result);
        return result;
    }
    const QStringList hardLines = ReplaceLineEndings(text, QStringLiteral("\n")).split(QLatin1Char('\n'));
    for (const QString &line : hardLines)
        breakLine(line, width, memo, *result);
    return result;
}

// Called with the cache's mutex held.
void remember(Generations &c, CacheKey key, const std::shared_ptr<const TextLayout::Result> &result)
{
    if (c.current.size() >= TextLayout::kCacheCapacity) {
        c.previous = std::move(c.current);
        c.current = Cache();
    }
    c.current.insert(std::move(key), result);
}

}  // namespace

QImage TextLayout::MeasuringPicture()
{
    QImage picture(1, 1, QImage::Format_ARGB32_Premultiplied);
    // 72 dpi: 72 / 0.0254 dots per metre.
    picture.setDotsPerMeterX(2835);
    picture.setDotsPerMeterY(2835);
    picture.fill(Qt::transparent);
    return picture;
}

int TextLayout::PixelSize(double size)
{
    const std::optional<qint32> whole = TryToInt32(std::round(size));
    if (!whole || *whole < 1 || *whole > kLargestPixelSize)
        return 1;
    return *whole;
}

QFont TextLayout::MakeFont(const Font &font)
{
    QFont f(font.Family);
    f.setPixelSize(PixelSize(font.Size));
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

std::shared_ptr<const TextLayout::Result> TextLayout::Layout(const Font &font, double width, const QString &text,
                                                             QPaintDevice *device)
{
    if (text.size() > kCachedTextLength)
        return measure(font, width, text, device);
    quint64 widthBits;
    std::memcpy(&widthBits, &width, sizeof widthBits);
    CacheKey key{font.Family, PixelSize(font.Size), font.Bold, font.Italic, font.Underline, widthBits, text};
    Generations &c = cache();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        const auto found = c.current.constFind(key);
        if (found != c.current.constEnd())
            return found.value();
        const auto old = c.previous.constFind(key);
        if (old != c.previous.constEnd()) {
            const auto result = old.value();
            remember(c, std::move(key), result);
            return result;
        }
    }
    auto result = measure(font, width, text, device);
    std::lock_guard<std::mutex> lock(c.mutex);
    remember(c, std::move(key), result);
    return result;
}

double TextLayout::TextWidth(const Font &font, const QString &text)
{
    return threadMetrics(font).horizontalAdvance(text);
}

int TextLayout::CachedCount()
{
    Generations &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    return int(c.current.size() + c.previous.size());
}

void TextLayout::ClearCache()
{
    Generations &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.current = Cache();
    c.previous = Cache();
}

TextLayout::Font TextLayout::Resolve(const StyleSetRef &own, const std::vector<StyleSetRef> *stack)
{
    Font font;
    // Made once: every growing text of a run resolves its font each time its
    // height is asked for.
    static const QString kBold = QStringLiteral("TextBold"), kItalic = QStringLiteral("TextItalic"),
                         kUnderline = QStringLiteral("TextUnderline"), kFont = QStringLiteral("TextFont"),
                         kSize = QStringLiteral("TextSize");
    // A stored value of a kind that does not convert (a colour as a font
    // size, say) leaves the default rather than stopping the report.
    const auto read = [&](const QString &key, auto &target, auto convert) {
        try {
            target = convert(ResolveStyle(own, key, Variant(target), stack));
        } catch (const TypeMismatchException &) {
        } catch (const OutOfBoundsException &) {
        }
    };
    read(kBold, font.Bold, [](const Variant &v) { return v.BooleanValue(); });
    read(kItalic, font.Italic, [](const Variant &v) { return v.BooleanValue(); });
    read(kUnderline, font.Underline, [](const Variant &v) { return v.BooleanValue(); });
    read(kFont, font.Family, [](const Variant &v) { return v.StringValue(); });
    read(kSize, font.Size, [](const Variant &v) { return v.DoubleValue(); });
    return font;
}

}  // namespace QMR_Zadaru
