/*
 * Keeps text widths, wrapped lines and shaped glyph runs, in one entry for each pairing of font
 * and device resolution. Lookups go through EntryFor, which drops everything when the font
 * generation has moved on and then finds or makes the entry. Widths and lines share one count and
 * are emptied together, while shapes have a count and limit of their own. The caches take no lock
 * because each belongs to one thread; threads share only the atomic generation and the state that
 * sets up its signal connection.
 */
#include "platform/TextMeasureCache.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QTextLayout>

#include <atomic>
#include <mutex>

namespace {

// Raised whenever the font database changes: a family may then resolve to
// another face, and every thread's kept widths are stale.
std::atomic<quint64> g_fontGeneration{1};

// Set once the signal is connected and not lowered again, so later calls skip the lock.
std::atomic<bool> g_watching{false};

// Once there is an application to tell of changes.
void WatchFontDatabase()
{
    // Pairs with the release store below: a thread that reads true also sees the finished
    // connection.
    if (g_watching.load(std::memory_order_acquire))
        return;
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Tested again under the lock, since two threads may both pass the first test and a second
    // connection would raise the generation twice for each change. Without an application the flag
    // stays down, so a later call tries again.
    if (!app || g_watching.load(std::memory_order_relaxed))
        return;
    // Connected directly, so the generation has risen by the time the signal returns, not when an
    // event loop gets to it. The slot touches only an atomic and may run in whichever thread
    // emits.
    QObject::connect(
        app, &QGuiApplication::fontDatabaseChanged, app,
        [] { g_fontGeneration.fetch_add(1, std::memory_order_relaxed); }, Qt::DirectConnection);
    g_watching.store(true, std::memory_order_release);
}

// Whether glyph runs put the text where QPainter::drawText puts it: the text
// is one line laid out left to right. Separators and controls make lines or
// tabs of their own, and right-to-left text is ordered by a direction the
// painter and a text layout may choose differently.
bool DrawableFromRuns(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // A surrogate pair is judged as one character and the index steps over its low half: D83D
        // DE00 becomes 1F600. A lone surrogate is judged by its own value.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode()))
            c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == 0xfffc)
            return false;
        // One such character rejects the whole text, so a Latin sentence with a single Hebrew
        // letter is not drawn from runs. European digits, blanks and punctuation fall to the
        // default and pass.
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirB:
        case QChar::DirS:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return false;
        default:
            break;
        }
    }
    return true;
}

}  // namespace

TextMeasureCache &TextMeasureCache::ThisThread()
{
    thread_local TextMeasureCache cache;
    return cache;
}

void TextMeasureCache::ClearThisThread()
{
    ThisThread().Clear();
}

quint64 TextMeasureCache::FontGeneration()
{
    // A caller that only asks for the generation, and measures nothing, must start the watching
    // too.
    WatchFontDatabase();
    return g_fontGeneration.load(std::memory_order_relaxed);
}

void TextMeasureCache::Clear()
{
    m_entries.clear();
    m_entries.shrink_to_fit();
    // Points into an entry just destroyed, so it has to go with them. The generation and the
    // number of shapings survive a clear.
    m_last = nullptr;
    m_count = 0;
    m_shapedCount = 0;
}

TextMeasureCache::Entry &TextMeasureCache::EntryFor(const QFont &font, const QPaintDevice *device)
{
    WatchFontDatabase();
    const quint64 generation = g_fontGeneration.load(std::memory_order_relaxed);
    // The member starts at 0 and the global at 1, so the first call takes this branch on an empty
    // cache and adopts the current generation.
    if (generation != m_generation) {
        Clear();
        m_generation = generation;
    }
    // Zero stands for no device, which keeps those measures apart from the ones made for a device.
    const int dpiX = device ? device->logicalDpiX() : 0;
    const int dpiY = device ? device->logicalDpiY() : 0;
    const auto same = [&](const Entry &e) { return e.dpiX == dpiX && e.dpiY == dpiY && e.font == font; };
    // Successive calls tend to repeat a font, and this spares them the walk through the entries.
    if (m_last && same(*m_last))
        return *m_last;
    for (const auto &entry : m_entries)
        if (same(*entry)) {
            m_last = entry.get();
            return *m_last;
        }
    // The 65th font drops all 64 entries, not just the oldest, so an Entry reference does not
    // outlast another EntryFor call.
    if (int(m_entries.size()) >= kFonts)
        Clear();
    // QFontMetricsF takes a non-const device; it only reads its resolution.
    QFontMetricsF metrics = device ? QFontMetricsF(font, const_cast<QPaintDevice *>(device)) : QFontMetricsF(font);
    const double ascent = metrics.ascent();
    const double lineSpacing = metrics.lineSpacing();
    // Entries are held by pointer so that m_last stays good when the vector moves its elements to
    // grow.
    m_entries.push_back(std::unique_ptr<Entry>(new Entry{font, dpiX, dpiY, metrics, ascent, lineSpacing, {}, {}, {}}));
    m_last = m_entries.back().get();
    return *m_last;
}

double TextMeasureCache::Width(const QFont &font, const QPaintDevice *device, const QString &text)
{
    Entry &entry = EntryFor(font, device);
    if (text.size() > kLongestText)
        return entry.metrics.horizontalAdvance(text);
    const auto found = entry.widths.constFind(text);
    if (found != entry.widths.constEnd())
        return found.value();
    const double width = entry.metrics.horizontalAdvance(text);
    MakeRoom();
    entry.widths.insert(text, width);
    ++m_count;
    return width;
}

// Empties the widths and lines of all fonts at once but leaves the entries, their metrics and
// their shapes. A caller's Entry reference therefore stays usable across this call. With 20000
// kept, the next insertion starts again from a count of 1.
void TextMeasureCache::MakeRoom()
{
    if (m_count < kCapacity)
        return;
    for (const auto &e : m_entries) {
        e->widths = QHash<QString, double>();
        e->lines = QHash<LinesKey, QStringList>();
    }
    m_count = 0;
}

const QStringList *TextMeasureCache::Lines(const QFont &font, const QPaintDevice *device, int rule, int width,
                                           int limit, const QString &text)
{
    if (text.size() > kLongestText)
        return nullptr;
    Entry &entry = EntryFor(font, device);
    const auto found = entry.lines.constFind(LinesKey{rule, width, limit, text});
    return found != entry.lines.constEnd() ? &found.value() : nullptr;
}

void TextMeasureCache::KeepLines(const QFont &font, const QPaintDevice *device, int rule, int width, int limit,
                                 const QString &text, const QStringList &lines)
{
    if (text.size() > kLongestText)
        return;
    Entry &entry = EntryFor(font, device);
    // Must come before the insertion, or it could throw away the lines just kept.
    MakeRoom();
    entry.lines.insert(LinesKey{rule, width, limit, text}, lines);
    ++m_count;
}

double TextMeasureCache::Ascent(const QFont &font, const QPaintDevice *device)
{
    return EntryFor(font, device).ascent;
}

double TextMeasureCache::LineSpacing(const QFont &font, const QPaintDevice *device)
{
    return EntryFor(font, device).lineSpacing;
}

TextMeasureCache::Shaped TextMeasureCache::ShapeNow(const QFont &font, const QPaintDevice *device,
                                                    const QString &text)
{
    ++m_shapings;
    Shaped shaped;
    if (!DrawableFromRuns(text)) {
        // Only the width is filled in; runs stay empty and drawable stays false, which tells the
        // caller to draw the text whole.
        shaped.width = Width(font, device, text);
        return shaped;
    }
    // QTextLayout takes a non-const device; it only reads its resolution.
    QTextLayout layout(text, font, const_cast<QPaintDevice *>(device));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    // Kept through endLayout, or the glyph runs shape the text again.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Giving the line as many columns as the text has characters puts the whole text on it without
    // needing a width.
    if (line.isValid())
        line.setNumColumns(int(text.size()));
    layout.endLayout();
    if (!line.isValid()) {
        shaped.width = Width(font, device, text);
        return shaped;
    }
    // The advance of the whole line, trailing blanks included, as the font
    // metrics measure a text.
    shaped.width = line.horizontalAdvance();
    shaped.runs = line.glyphRuns();
    // The layout measures y from the top of the line, the runs from the baseline. With an ascent
    // of 12, a glyph at y = 12 moves to 0 and one raised to 10 moves to -2.
    const double ascent = line.ascent();
    for (QGlyphRun &run : shaped.runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF &p : positions)
            p.ry() -= ascent;
        run.setPositions(positions);
    }
    shaped.drawable = true;
    return shaped;
}

const TextMeasureCache::Shaped *TextMeasureCache::KeptShape(const QFont &font, const QPaintDevice *device,
                                                            const QString &text)
{
    if (text.size() > kLongestText)
        return nullptr;
    const Entry &entry = EntryFor(font, device);
    const auto found = entry.shaped.constFind(text);
    return found != entry.shaped.constEnd() ? &found.value() : nullptr;
}

const TextMeasureCache::Shaped &TextMeasureCache::Shape(const QFont &font, const QPaintDevice *device,
                                                        const QString &text)
{
    if (text.size() > kLongestText) {
        // One slot serves all long texts, so the next one overwrites it.
        m_unkept = ShapeNow(font, device, text);
        return m_unkept;
    }
    Entry *entry = &EntryFor(font, device);
    const auto found = entry->shaped.constFind(text);
    if (found != entry->shaped.constEnd())
        return found.value();
    Shaped shaped = ShapeNow(font, device, text);
    // Measuring may have made room by forgetting the entries.
    entry = &EntryFor(font, device);
    // Shapes are dropped for all fonts together, because the count runs across entries. Widths and
    // lines are untouched.
    if (m_shapedCount >= kShapedCapacity) {
        for (const auto &e : m_entries)
            e->shaped = QHash<QString, Shaped>();
        m_shapedCount = 0;
    }
    if (entry->shaped.isEmpty())
        entry->shaped.reserve(1024);
    ++m_shapedCount;
    return entry->shaped.insert(text, std::move(shaped)).value();
}
