#include "reports/model/TextLayout.h"

#include "platform/RuntimeException.h"
#include "platform/TextMeasureCache.h"
#include "platform/Text.h"
#include "reports/model/QMR_Zadaru.h"
#include "reports/model/TextFitBound.h"

#include <QFontMetricsF>
#include <QHash>
#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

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

// The heights Height() answered, kept compactly beyond the layouts' cache
// (which a window drops as it closes, for the memory of its results): each
// text's characters once (one byte each where they are all Latin-1), its
// font as a number in a short table, its width's bits and its height, in
// blocks allocated at the first keep and given back only when forgotten. A
// report's run asks for its growing texts in the order the last run did:
// each record remembers the record asked for after it, so that a later run
// compares the text there before it hashes the text to look it up.
//
// Every call is made with the cache's mutex held.
class KeptHeights {
public:
    KeptHeights() = default;
    KeptHeights(const KeptHeights &) = delete;
    KeptHeights &operator=(const KeptHeights &) = delete;
    ~KeptHeights() { release(); }

    std::optional<double> find(const TextLayout::Font &font, int pixelSize, quint64 widthBits, const QString &text)
    {
        if (m_count == 0 || text.size() > TextLayout::kKeptHeightLength)
            return std::nullopt;
        const int f = fontIndex(font, pixelSize);
        if (f < 0)
            return std::nullopt;
        Last &last = lastAsked();
        if (last.epoch == m_epoch && last.record < m_count) {
            const quint32 next = m_records[last.record].next;
            if (next != 0 && isKeyOf(m_records[next - 1], f, widthBits, text)) {
                last.record = next - 1;
                return m_records[next - 1].height;
            }
        }
        const quint32 hash = hashOf(f, widthBits, text);
        for (quint32 slot = hash & kSlotMask;; slot = (slot + 1) & kSlotMask) {
            const quint32 at = m_slots[slot];
            if (at == 0)
                return std::nullopt;
            const Record &r = m_records[at - 1];
            if (r.hash == hash && isKeyOf(r, f, widthBits, text)) {
                follow(at - 1);
                return r.height;
            }
        }
    }

    // Normally after find() found nothing for the key; a key kept twice
    // takes a record more, and either record answers.
    void keep(const TextLayout::Font &font, int pixelSize, quint64 widthBits, const QString &text, double height)
    {
        if (text.size() > TextLayout::kKeptHeightLength)
            return;
        if (!m_records && !allocate())
            return;
        bool latin1 = true;
        for (const QChar c : text)
            latin1 = latin1 && c.unicode() < 0x100;
        const quint32 bytes = quint32(text.size()) * (latin1 ? 1 : 2);
        int f = fontIndex(font, pixelSize);
        if (m_count >= quint32(TextLayout::kKeptHeights) || m_textUsed + bytes > quint32(TextLayout::kKeptHeightBytes) ||
            (f < 0 && m_fonts.size() >= kFonts)) {
            startOver();
            f = -1;
        }
        if (f < 0) {
            m_fonts.push_back({font.Family, pixelSize, font.Bold, font.Italic, font.Underline});
            f = int(m_fonts.size()) - 1;
        }
        Record &r = m_records[m_count];
        r.widthBits = widthBits;
        r.height = height;
        r.textAt = m_textUsed;
        r.next = 0;
        r.hash = hashOf(f, widthBits, text);
        r.length = quint16(text.size());
        r.font = quint8(f);
        r.latin1 = latin1;
        uchar *to = m_text + m_textUsed;
        if (latin1)
            for (qsizetype i = 0; i < text.size(); ++i)
                to[i] = uchar(text[i].unicode());
        else
            std::memcpy(to, text.constData(), bytes);
        m_textUsed += bytes;
        quint32 slot = r.hash & kSlotMask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & kSlotMask;
        m_slots[slot] = m_count + 1;
        follow(m_count);
        ++m_count;
    }

    int count() const { return int(m_count); }

    // Forgets every height and gives the blocks back.
    void release()
    {
        std::free(m_records);
        std::free(m_slots);
        std::free(m_text);
        m_records = nullptr;
        m_slots = nullptr;
        m_text = nullptr;
        m_fonts = {};
        m_count = 0;
        m_textUsed = 0;
        m_epoch = nextEpoch();
    }

private:
    struct Record {
        quint64 widthBits;
        double height;
        // Where the characters are in m_text.
        quint32 textAt;
        // 1 + the record asked for after this one the last time, or 0.
        quint32 next;
        quint32 hash;
        quint16 length;
        quint8 font;
        bool latin1;
    };
    static_assert(TextLayout::kKeptHeightLength <= 0xFFFF);

    struct FontKey {
        QString family;
        int pixelSize;
        bool bold, italic, underline;
    };
    static constexpr size_t kFonts = 64;
    // Twice the records at most, so that a probe soon meets an empty slot.
    static constexpr quint32 kSlots = 2 * TextLayout::kKeptHeights;
    static_assert((kSlots & (kSlots - 1)) == 0);
    static constexpr quint32 kSlotMask = kSlots - 1;

    // The record a thread found or kept last, in the kept heights of an
    // epoch (every start over and release begins a new one, in any
    // instance).
    struct Last {
        quint64 epoch = 0;
        quint32 record = 0;
    };
    static Last &lastAsked()
    {
        thread_local Last last;
        return last;
    }
    static quint64 nextEpoch()
    {
        static std::atomic<quint64> epochs{0};
        return epochs.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    bool allocate()
    {
        // Blocks of their own mapping (above malloc's threshold), touched only
        // as far as they are filled; the slots start zero, untouched.
        m_records = static_cast<Record *>(std::malloc(sizeof(Record) * size_t(TextLayout::kKeptHeights)));
        m_slots = static_cast<quint32 *>(std::calloc(kSlots, sizeof(quint32)));
        m_text = static_cast<uchar *>(std::malloc(size_t(TextLayout::kKeptHeightBytes)));
        if (!m_records || !m_slots || !m_text) {
            release();
            return false;
        }
        return true;
    }

    void startOver()
    {
        std::memset(m_slots, 0, kSlots * sizeof(quint32));
        m_fonts.clear();
        m_count = 0;
        m_textUsed = 0;
        m_epoch = nextEpoch();
    }

    int fontIndex(const TextLayout::Font &font, int pixelSize) const
    {
        for (size_t i = 0; i < m_fonts.size(); ++i) {
            const FontKey &k = m_fonts[i];
            if (k.pixelSize == pixelSize && k.bold == font.Bold && k.italic == font.Italic &&
                k.underline == font.Underline && sameText(k.family, font.Family))
                return int(i);
        }
        return -1;
    }

    static quint32 hashOf(int font, quint64 widthBits, const QString &text)
    {
        return quint32(qHashMulti(0, font, widthBits, QStringView(text)));
    }

    bool isKeyOf(const Record &r, int font, quint64 widthBits, const QString &text) const
    {
        if (r.font != font || r.widthBits != widthBits || r.length != text.size())
            return false;
        const uchar *kept = m_text + r.textAt;
        if (!r.latin1)
            return std::memcmp(kept, text.constData(), size_t(r.length) * sizeof(QChar)) == 0;
        const QChar *chars = text.constData();
        for (quint16 i = 0; i < r.length; ++i)
            if (chars[i].unicode() != kept[i])
                return false;
        return true;
    }

    // `record` is this thread's answer, and follows its last one next time.
    void follow(quint32 record)
    {
        Last &last = lastAsked();
        if (last.epoch == m_epoch && last.record < m_count && last.record != record)
            m_records[last.record].next = record + 1;
        last = {m_epoch, record};
    }

    Record *m_records = nullptr;
    quint32 *m_slots = nullptr;
    uchar *m_text = nullptr;
    std::vector<FontKey> m_fonts;
    quint32 m_count = 0;
    quint32 m_textUsed = 0;
    quint64 m_epoch = nextEpoch();
};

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

    KeptHeights heights;
    // The fonts' generation everything kept was measured in.
    quint64 fontGeneration = 0;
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
        // A span is measured once: the one a line ends with was measured as a
        // candidate (the same text, so the same width), and the whole line
        // at the start.
        const auto spanWidth = [&](int last) {
            return starts[i] == 0 && last == n - 1 ? whole : width(span(last));
        };
        // A line that is still blank takes the next word whatever its width.
        int first = i;
        while (first < n - 1 && QStringView(line).mid(starts[first], ends[first] - starts[first]).trimmed().isEmpty())
            ++first;
        int end = first;
        // The width of span(end), when it was measured.
        std::optional<double> endWidth;
        if (first < n - 1) {
            // The search starts at the word the whole line's mean character
            // width says the line ends near: most lines need two or three
            // candidates measured instead of a doubling run from the first
            // word. Then it doubles away from there and halves, and ends at
            // the same word whatever the guess.
            int lo = -1, hi = n;
            double loWidth = 0;
            int guess = first;
            const double mean = whole / double(line.size());
            if (mean > 0 && limit > 0) {
                const double budget = std::floor(limit / mean);
                const qsizetype reach = budget >= double(line.size()) ? line.size() : starts[i] + qsizetype(budget);
                const auto past = std::upper_bound(ends.cbegin() + first, ends.cend(), reach);
                guess = std::max(first, int(past - ends.cbegin()) - 1);
            }
            // Measures candidate `k`: the last that fits so far, or the
            // first that does not (whose width a lone first word keeps).
            const auto probe = [&](int k) {
                const double w = spanWidth(k);
                if (fits(w)) {
                    lo = k;
                    loWidth = w;
                } else {
                    hi = k;
                    endWidth = w;
                }
            };
            probe(guess);
            for (int step = 1; lo >= 0 && lo < n - 1 && hi == n; step *= 2)
                probe(std::min(lo + step, n - 1));
            for (int step = 1; lo < 0 && hi > first; step *= 2)
                probe(std::max(hi - step, first));
            if (lo >= 0) {
                while (hi - lo > 1)
                    probe(lo + (hi - lo) / 2);
                end = lo;
                endWidth = loWidth;
            }
            // Else not even the first word fits: it stands alone, and hi is
            // `first`, its width measured.
        }
        const QString endSpan = span(end);
        const QString text = endSpan.trimmed();
        out.Lines.append(text);
        // The whole line was measured already when it is one word.
        out.Widths.append(text.isEmpty()                                 ? 0.0
                          : text.size() == line.size()                   ? whole
                          : endWidth && text.size() == endSpan.size() ? *endWidth
                                                                         : width(text));
        i = end + 1;
    }
}

// The metrics of the font last measured with on this thread, with its line
// spacing and ascent: a report's texts share a few fonts, and making the
// font and its metrics anew, or asking them for their spacing (a look-up of
// the font's engine each time), costs as much as measuring a short text.
// Made again when the fonts the system knows have changed.
struct ThreadMetrics {
    QString family;
    int pixelSize = 0;
    bool bold = false, italic = false, underline = false;
    quint64 fonts = 0;
    std::optional<QFontMetricsF> metrics;
    double lineSpacing = 0;
    double ascent = 0;
};

const ThreadMetrics &threadMetrics(const TextLayout::Font &font)
{
    thread_local ThreadMetrics last;
    const int pixelSize = TextLayout::PixelSize(font.Size);
    const quint64 fonts = TextMeasureCache::FontGeneration();
    if (!last.metrics || last.pixelSize != pixelSize || last.bold != font.Bold || last.italic != font.Italic ||
        last.underline != font.Underline || last.fonts != fonts || last.family != font.Family) {
        last.metrics.emplace(TextLayout::MakeFont(font), threadDevice());
        last.family = font.Family;
        last.pixelSize = pixelSize;
        last.bold = font.Bold;
        last.italic = font.Italic;
        last.underline = font.Underline;
        last.fonts = fonts;
        last.lineSpacing = last.metrics->lineSpacing();
        last.ascent = last.metrics->ascent();
    }
    return last;
}

std::shared_ptr<const TextLayout::Result> measure(const TextLayout::Font &font, double width, const QString &text,
                                                  QPaintDevice *device)
{
    std::optional<QFontMetricsF> own;
    if (device)
        own.emplace(TextLayout::MakeFont(font), device);
    const ThreadMetrics *kept = device ? nullptr : &threadMetrics(font);
    const QFontMetricsF &fm = device ? *own : *kept->metrics;
    WidthMemo memo(fm, text.size() > 1024);
    auto result = std::make_shared<TextLayout::Result>();
    result->LineHeight = kept ? kept->lineSpacing : fm.lineSpacing();
    result->Ascent = kept ? kept->ascent : fm.ascent();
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
    // A generation is filled at its full size at once: growing, it would
    // move and hash every entry again at each doubling.
    if (c.current.isEmpty())
        c.current.reserve(TextLayout::kCacheCapacity);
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

// Called with the cache's mutex held: when the fonts the system knows have
// changed since, everything kept is forgotten (a family may resolve to
// another face now). The generation everything kept is measured in.
quint64 keptInFonts(Generations &c)
{
    const quint64 fonts = TextMeasureCache::FontGeneration();
    if (fonts != c.fontGeneration) {
        c.current = Cache();
        c.previous = Cache();
        c.generation += 2;
        c.heights.release();
        c.fontGeneration = fonts;
    }
    return fonts;
}

// What `read` takes from the kept entry for the text, measured and kept
// first if need be. Read under the cache's mutex: once it is let go, another
// thread may drop the entry with the whole cache (the window closing).
// `found` is called, under the mutex too, when the text is found kept before
// it is measured.
template <class Read, class Found>
auto readKept(const TextLayout::Font &font, double width, const QString &text, QPaintDevice *device, Read read,
              Found found)
{
    quint64 widthBits;
    std::memcpy(&widthBits, &width, sizeof widthBits);
    const int pixelSize = TextLayout::PixelSize(font.Size);
    Generations &c = cache();
    quint64 fonts;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        fonts = keptInFonts(c);
        if (const auto early = found(c, pixelSize, widthBits))
            return *early;
        if (const KeptLayout *kept = findKept(c, font, pixelSize, widthBits, text))
            return read(c, *kept, pixelSize, widthBits);
    }
    auto entry = std::make_shared<KeptLayout>(
        CacheKey{font.Family, pixelSize, font.Bold, font.Italic, font.Underline, widthBits, text},
        measure(font, width, text, device));
    std::lock_guard<std::mutex> lock(c.mutex);
    // Measured with fonts that have changed since: given, not kept.
    if (keptInFonts(c) != fonts)
        return read(c, *entry, 0, 0);
    // Another thread may have kept the same text meanwhile: the entry kept
    // first stays, as a replaced one would go while pointed at.
    const auto kept = c.current.constFind(entry->key);
    if (kept != c.current.constEnd())
        return read(c, answer(c, kept.value().get()), pixelSize, widthBits);
    remember(c, entry);
    return read(c, answer(c, entry.get()), pixelSize, widthBits);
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
    return readKept(
        font, width, text, device, [](Generations &, const KeptLayout &kept, int, quint64) { return kept.result; },
        [](Generations &, int, quint64) { return std::optional<std::shared_ptr<const Result>>(); });
}

double TextLayout::Height(const Font &font, double width, const QString &text)
{
    // Most growing texts are short notes in wide boxes: when a bound shows
    // one fits on its line, it is neither measured nor kept.
    if (const std::optional<double> oneLine = TextFitBound::OneLineHeight(font, width, text))
        return *oneLine;
    if (text.size() > kCachedTextLength)
        return measure(font, width, text, nullptr)->Height();
    // The kept heights first: they outlive the layouts. A height read from a
    // kept layout or measured is kept there too (a pixel size of 0 marks one
    // measured in fonts that have changed since). Another thread may have
    // kept the same height while this one measured: the key is then kept
    // twice, with the same height, until the kept heights start over.
    return readKept(
        font, width, text, nullptr,
        [&](Generations &c, const KeptLayout &kept, int pixelSize, quint64 widthBits) {
            if (pixelSize != 0)
                c.heights.keep(font, pixelSize, widthBits, text, kept.height);
            return kept.height;
        },
        [&](Generations &c, int pixelSize, quint64 widthBits) {
            return c.heights.find(font, pixelSize, widthBits, text);
        });
}

double TextLayout::TextWidth(const Font &font, const QString &text)
{
    return threadMetrics(font).metrics->horizontalAdvance(text);
}

int TextLayout::KeptHeightCount()
{
    Generations &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.heights.count();
}

void TextLayout::ForgetKeptHeights()
{
    Generations &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.heights.release();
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
