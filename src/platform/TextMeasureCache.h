#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QPaintDevice;

// Text measurements kept per font and device resolution, one cache per
// thread. A canvas paints the same texts at every scroll step, and each
// measure shapes its text anew: without a cache most of a paint of many text
// items went to measuring texts whose widths had not changed.
//
// A measure gives exactly what QFontMetricsF(font, device) gives. Beside the
// widths it keeps the lines a wrapping rule made of a text at a width, so a
// paint does not break the same texts into the same lines again. The cache
// forgets everything when the fonts the system knows change (a font file
// added), and when it holds kCapacity texts; texts longer than
// kLongestText are measured each time rather than kept.
class TextMeasureCache {
public:
    static constexpr int kCapacity = 20000;
    static constexpr qsizetype kLongestText = 1024;
    // Fonts at once; more drop every kept measure.
    static constexpr int kFonts = 64;

    // The calling thread's cache.
    static TextMeasureCache &ThisThread();
    // Empties the calling thread's cache (a window that painted many texts
    // gives their measures back as it closes).
    static void ClearThisThread();
    // Raised whenever the fonts the system knows change (a font file added):
    // a measure kept from before may then be another face's. Any thread.
    static quint64 FontGeneration();

    double Width(const QFont &font, const QPaintDevice *device, const QString &text);
    double Ascent(const QFont &font, const QPaintDevice *device);
    double LineSpacing(const QFont &font, const QPaintDevice *device);

    // The lines kept for `text` wrapped by the rule numbered `rule` (the
    // caller's own numbering) with its `width` and `limit`; nullptr when none
    // are kept. The pointer lives until the next call on the cache.
    const QStringList *Lines(const QFont &font, const QPaintDevice *device, int rule, int width, int limit,
                             const QString &text);
    void KeepLines(const QFont &font, const QPaintDevice *device, int rule, int width, int limit,
                   const QString &text, const QStringList &lines);

    // A text shaped once into the glyphs a painter draws, with its width.
    struct Shaped {
        // Exactly Width() of the text.
        double width = 0;
        // Positioned with the baseline at y = 0 and the text starting at
        // x = 0; drawn at a point, they put the text where QPainter::drawText
        // at that point would.
        QList<QGlyphRun> runs;
        // False for a text the runs cannot stand in for (line or paragraph
        // separators, controls, right-to-left or embedding characters): it
        // is drawn as a whole text.
        bool drawable = false;
    };
    // Shapes with QTextLayout (one shaping gives both the width and the
    // glyphs) and keeps up to kShapedCapacity texts: a PDF device shapes
    // every text it is given, and a document repeats most of its texts.
    // The reference lives until the next call on the cache.
    const Shaped &Shape(const QFont &font, const QPaintDevice *device, const QString &text);
    // The shapes kept for the text, or nullptr: nothing is shaped.
    const Shaped *KeptShape(const QFont &font, const QPaintDevice *device, const QString &text);
    static constexpr int kShapedCapacity = 8192;
    // Texts shaped so far on this cache (kept or not): a text measured and
    // drawn through Shape is shaped once.
    quint64 Shapings() const { return m_shapings; }

    // Widths and wrapped texts kept.
    int Count() const { return m_count; }
    // Shaped texts kept.
    int ShapedCount() const { return m_shapedCount; }
    void Clear();

private:
    struct LinesKey {
        int rule;
        int width;
        int limit;
        QString text;
        bool operator==(const LinesKey &o) const
        {
            return rule == o.rule && width == o.width && limit == o.limit && text == o.text;
        }
        friend size_t qHash(const LinesKey &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.rule, k.width, k.limit, k.text);
        }
    };

    struct Entry {
        QFont font;
        int dpiX;
        int dpiY;
        QFontMetricsF metrics;
        double ascent;
        double lineSpacing;
        QHash<QString, double> widths;
        QHash<LinesKey, QStringList> lines;
        QHash<QString, Shaped> shaped;
    };

    Entry &EntryFor(const QFont &font, const QPaintDevice *device);
    Shaped ShapeNow(const QFont &font, const QPaintDevice *device, const QString &text);
    // Room for one more kept measure.
    void MakeRoom();

    std::vector<std::unique_ptr<Entry>> m_entries;
    Entry *m_last = nullptr;
    int m_count = 0;
    int m_shapedCount = 0;
    quint64 m_shapings = 0;
    // A text too long to keep, shaped for the caller.
    Shaped m_unkept;
    quint64 m_generation = 0;
};
