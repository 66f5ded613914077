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
    int pixelSize = 0;
    bool bold = false, italic = false, underline = false;
    quint64 widthBits = 0;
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

// The same UTF-16 text, as QString's equality has it, without its general
// comparison's detours.
bool sameText(const QString &a, const QString &b)
{
    return a.size() == b.size() &&
           (a.constData() == b.constData() ||
            std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(QChar)) == 0);
}

bool isKeyOf(const CacheKey &k, const TextLayout::Font &font, int pixelSize, quint64 widthBits, const QString &text)
{
    return k.pixelSize == pixelSize && k.widthBits == widthBits && k.bold == font.Bold && k.italic == font.Italic &&
           k.underline == font.Underline && sameText(k.family, font.Family) && sameText(k.text, text);
}

struct KeptLayout {
    KeptLayout(CacheKey k, std::shared_ptr<const TextLayout::Result> r) : key(std::move(k)), result(std::move(r)) {}

    const CacheKey key;
    const std::shared_ptr<const TextLayout::Result> result;
    // Under the cache's mutex: the generation the entry was last put in, and
    // the entry asked for right after it the last time it was asked for.
    quint64 generation = 0;
    std::weak_ptr<KeptLayout> next;
};

using Cache = QHash<CacheKey, std::shared_ptr<KeptLayout>>;

// Two generations: when the current one is full it becomes the previous one
// (the older previous is dropped), and a hit in the previous one moves back.
// Recently used layouts survive a full cache, and the whole stays bounded.
struct Generations {
    std::mutex mutex;
    Cache current;
    Cache previous;
    // Counts the current one's replacements: an entry whose generation is
    // this one stands in the current one.
    quint64 generation = 1;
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
void remember(Generations &c, const std::shared_ptr<KeptLayout> &entry)
{
    if (c.current.size() >= TextLayout::kCacheCapacity) {
        c.previous = std::move(c.current);
        c.current = Cache();
        ++c.generation;
    }
    c.current.insert(entry->key, entry);
    entry->generation = c.generation;
}

// The entry this thread asked for last. Held, so that no other entry comes
// to stand at its address; one dropped entry per thread at most is kept so.
std::shared_ptr<KeptLayout> &lastAsked()
{
    thread_local std::shared_ptr<KeptLayout> last;
    return last;
}

// Called with the cache's mutex held: `entry` follows `last` the next time.
void askedAfter(const std::shared_ptr<KeptLayout> &last, const std::shared_ptr<KeptLayout> &entry)
{
    if (last)
        last->next = entry;
    lastAsked() = entry;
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
    // Every text of a run asks: a size in range needs no general conversion.
    if (size >= 1 && size <= kLargestPixelSize)
        return int(std::round(size));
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
    const int pixelSize = PixelSize(font.Size);
    Generations &c = cache();
    CacheKey key;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        const std::shared_ptr<KeptLayout> &last = lastAsked();
        // A report run asks for its growing texts in the order the run
        // before it did: the text that followed the last one then is
        // compared before the whole text is hashed for the look-up.
        if (last) {
            const std::shared_ptr<KeptLayout> next = last->next.lock();
            if (next && next->generation == c.generation && isKeyOf(next->key, font, pixelSize, widthBits, text)) {
                lastAsked() = next;
                return next->result;
            }
        }
        key = CacheKey{font.Family, pixelSize, font.Bold, font.Italic, font.Underline, widthBits, text};
        const auto found = c.current.constFind(key);
        if (found != c.current.constEnd()) {
            askedAfter(last, found.value());
            return found.value()->result;
        }
        const auto old = c.previous.constFind(key);
        if (old != c.previous.constEnd()) {
            const std::shared_ptr<KeptLayout> entry = old.value();
            remember(c, entry);
            askedAfter(last, entry);
            return entry->result;
        }
    }
    auto entry = std::make_shared<KeptLayout>(std::move(key), measure(font, width, text, device));
    std::lock_guard<std::mutex> lock(c.mutex);
    remember(c, entry);
    askedAfter(lastAsked(), entry);
    return entry->result;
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
    // Neither generation holds an entry asked for before.
    c.generation += 2;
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
