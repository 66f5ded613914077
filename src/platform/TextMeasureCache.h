#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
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

    // Widths and wrapped texts kept.
    int Count() const { return m_count; }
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
    };

    Entry &EntryFor(const QFont &font, const QPaintDevice *device);
    // Room for one more kept measure.
    void MakeRoom();

    std::vector<std::unique_ptr<Entry>> m_entries;
    Entry *m_last = nullptr;
    int m_count = 0;
    quint64 m_generation = 0;
};
