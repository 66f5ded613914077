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
    KeptLayout(CacheKey k, std::shared_ptr<const TextLayout::Result> r)
        : key(std::move(k)), result(std::move(r)), height(result->Height())
    {
    }

    const CacheKey key;
    const std::shared_ptr<const TextLayout::Result> result;
    // The result's height, kept beside the key: a run asks only for it, and
    // the result is elsewhere in memory.
    const double height;
    // Under the cache's mutex: the generation the entry was last put in, and
    // the entry asked for right after it the last time it was asked for,
    // with the generation that one stood in then (see standsFrom) and where
    // its text is, for the processor to fetch early.
    quint64 generation = 0;
    KeptLayout *next = nullptr;
    quint64 nextGeneration = 0;
    const QChar *nextText = nullptr;
};

using Cache = QHash<CacheKey, std::shared_ptr<KeptLayout>>;

// Two generations: when the current one is full it becomes the previous one
// (the older previous is dropped), and a hit in the previous one moves back.
// Recently used layouts survive a full cache, and the whole stays bounded.
//
// An entry is dropped only with a whole generation, never alone, so an
// entry seen in the current generation g stays (in the current or the
// previous one) until the generation count passes g + 1: the order of
// asking and each thread's last entry are kept as plain pointers with that
// generation, neither locking an entry nor counting its references.
struct Generations {
    std::mutex mutex;
    Cache current;
    Cache previous;
    // Counts the current one's replacements: an entry whose generation is
    // this one stands in the current one.
    quint64 generation = 1;

    // Whether an entry seen in the current generation `seen` still stands.
    bool standsFrom(quint64 seen) const { return seen != 0 && seen + 1 >= generation; }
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

// Called with the cache's mutex held. `entry` is held by the caller: moved
// from the previous generation, it would otherwise go with it.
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

// The entry this thread asked for last, and the generation it stood in then.
struct LastAsked {
    KeptLayout *entry = nullptr;
    quint64 generation = 0;
};

LastAsked &lastAsked()
{
    thread_local LastAsked last;
    return last;
}

// Called with the cache's mutex held, `entry` in the current generation: it
// is this thread's answer, and follows the thread's last one the next time.
// The entry that followed it before is fetched while the caller works.
const KeptLayout &answer(Generations &c, KeptLayout *entry)
{
    LastAsked &last = lastAsked();
    if (last.entry && last.entry != entry && c.standsFrom(last.generation)) {
        last.entry->next = entry;
        last.entry->nextGeneration = c.generation;
        last.entry->nextText = entry->key.text.constData();
    }
    last = {entry, c.generation};
    if (entry->next) {
        __builtin_prefetch(entry->next);
        __builtin_prefetch(entry->nextText);
    }
    return *entry;
}

// Called with the cache's mutex held: the kept entry for the key, moved to
// the current generation, or nullptr.
const KeptLayout *findKept(Generations &c, const TextLayout::Font &font, int pixelSize, quint64 widthBits,
                           const QString &text)
{
    // A report run asks for its growing texts in the order the run before
    // it did: the text that followed the last one then is compared before
    // the whole text is hashed for the look-up.
    const LastAsked &last = lastAsked();
    if (last.entry && c.standsFrom(last.generation) && last.entry->next &&
        c.standsFrom(last.entry->nextGeneration)) {
        KeptLayout *next = last.entry->next;
        if (next->generation == c.generation && isKeyOf(next->key, font, pixelSize, widthBits, text))
            return &answer(c, next);
    }
    const CacheKey key{font.Family, pixelSize, font.Bold, font.Italic, font.Underline, widthBits, text};
    const auto found = c.current.constFind(key);
    if (found != c.current.constEnd())
        return &answer(c, found.value().get());
    const auto old = c.previous.constFind(key);
    if (old != c.previous.constEnd()) {
        const std::shared_ptr<KeptLayout> entry = old.value();
        remember(c, entry);
        return &answer(c, entry.get());
    }
    return nullptr;
}

// What `read` takes from the kept entry for the text, measured and kept
// first if need be. Read under the cache's mutex: once it is let go, another
// thread may drop the entry with the whole cache (the window closing).
template <class Read>
auto readKept(const TextLayout::Font &font, double width, const QString &text, QPaintDevice *device, Read read)
{
    quint64 widthBits;
    std::memcpy(&widthBits, &width, sizeof widthBits);
    const int pixelSize = TextLayout::PixelSize(font.Size);
    Generations &c = cache();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (const KeptLayout *kept = findKept(c, font, pixelSize, widthBits, text))
            return read(*kept);
    }
    auto entry = std::make_shared<KeptLayout>(
        CacheKey{font.Family, pixelSize, font.Bold, font.Italic, font.Underline, widthBits, text},
        measure(font, width, text, device));
    std::lock_guard<std::mutex> lock(c.mutex);
    // Another thread may have kept the same text meanwhile: the entry kept
    // first stays, as a replaced one would go while pointed at.
    const auto found = c.current.constFind(entry->key);
    if (found != c.current.constEnd())
        return read(answer(c, found.value().get()));
    remember(c, entry);
    return read(answer(c, entry.get()));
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
    return readKept(font, width, text, device, [](const KeptLayout &kept) { return kept.result; });
}

double TextLayout::Height(const Font &font, double width, const QString &text)
{
    if (text.size() > kCachedTextLength)
        return measure(font, width, text, nullptr)->Height();
    return readKept(font, width, text, nullptr, [](const KeptLayout &kept) { return kept.height; });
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
