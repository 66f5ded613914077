#include "reports/model/OpenTypeBounds.h"

#include <algorithm>

namespace QMR_Zadaru {

namespace {

// Raised while reading: the font is refused with the reason.
struct Refused {
    QString why;
};

[[noreturn]] void refuse(const char *why)
{
    throw Refused { QString::fromLatin1(why) };
}

// Reads enough for the largest real fonts' tables many times over.
constexpr qint64 kReadBudget = 8 * 1000 * 1000;

// Big-endian reads from one table, every one checked against its end: the
// tables are the font file's, and a font file can say anything. Offsets may
// point many times at one table, so the reads of all of a font's tables
// share one budget; a font that spends it is refused.
class Table {
public:
    Table(const QByteArray &bytes, const char *name, qint64 &budget)
        : m_bytes(bytes)
        , m_name(name)
        , m_budget(budget)
    {
    }

    // Charges work that is not a read (marking a range of glyphs).
    void spend(qint64 work) const
    {
        m_budget -= work;
        if (m_budget < 0)
            refuse("the font's tables take too long to read");
    }

    quint16 u16(qint64 at) const
    {
        check(at, 2);
        return quint16((byte(at) << 8) | byte(at + 1));
    }
    qint16 s16(qint64 at) const { return qint16(u16(at)); }
    quint32 u32(qint64 at) const { return (quint32(u16(at)) << 16) | u16(at + 2); }
    qint64 size() const { return m_bytes.size(); }
    const char *name() const { return m_name; }

private:
    void check(qint64 at, qint64 length) const
    {
        spend(1);
        if (at < 0 || at + length > m_bytes.size())
            throw Refused { QStringLiteral("the %1 table ends early").arg(QLatin1String(m_name)) };
    }
    quint32 byte(qint64 at) const { return quint8(m_bytes[at]); }

    const QByteArray &m_bytes;
    const char *m_name;
    qint64 &m_budget;
};

constexpr quint32 kGlyphs = 65536;

// Marks the glyphs of a coverage table.
void markCoverage(const Table &t, qint64 at, std::vector<bool> &marked)
{
    const quint16 format = t.u16(at);
    if (format == 1) {
        const quint16 count = t.u16(at + 2);
        for (quint32 i = 0; i < count; ++i)
            marked[t.u16(at + 4 + 2 * i)] = true;
    } else if (format == 2) {
        const quint16 ranges = t.u16(at + 2);
        for (quint32 i = 0; i < ranges; ++i) {
            const quint16 first = t.u16(at + 4 + 6 * i);
            const quint16 last = t.u16(at + 6 + 6 * i);
            if (last < first)
                refuse("a coverage range runs backwards");
            t.spend((last - first) / 64);
            std::fill(marked.begin() + first, marked.begin() + last + 1, true);
        }
    } else {
        refuse("a coverage table of an unknown format");
    }
}

// Calls `visit(lookup, type, at)` for the subtables of every lookup of a
// GSUB or GPOS table, each with its lookup's index and its own type (an
// extension subtable stands for the one it points at).
template <class Visit> void forEachSubtable(const Table &t, quint16 extensionType, Visit visit)
{
    if (t.size() == 0)
        return;
    const quint16 major = t.u16(0), minor = t.u16(2);
    if (major != 1 || minor > 1)
        throw Refused { QStringLiteral("the %1 table has version %2.%3")
                            .arg(QLatin1String(t.name()))
                            .arg(major)
                            .arg(minor) };
    const qint64 list = t.u16(8);
    if (list == 0)
        return;
    const quint16 lookups = t.u16(list);
    for (quint32 l = 0; l < lookups; ++l) {
        const qint64 lookup = list + t.u16(list + 2 + 2 * l);
        const quint16 type = t.u16(lookup);
        const quint16 count = t.u16(lookup + 4);
        for (quint32 s = 0; s < count; ++s) {
            const qint64 at = lookup + t.u16(lookup + 6 + 2 * s);
            if (type != extensionType) {
                visit(l, type, at);
                continue;
            }
            if (t.u16(at) != 1)
                refuse("an extension subtable of an unknown format");
            const quint16 inner = t.u16(at + 2);
            if (inner == extensionType)
                refuse("an extension subtable points at another");
            visit(l, inner, at + t.u32(at + 4));
        }
    }
}

// Value records of GPOS: which fields a format holds and what its advance
// field says.
int valueSize(quint16 format)
{
    if (format & 0xFF00)
        refuse("a value record of an unknown format");
    // A device or variation table can widen an advance by any amount.
    if (format & 0x0040)
        refuse("an advance adjusted per device size or variation");
    return 2 * __builtin_popcount(format);
}

// The advance a value record adds, 0 when it holds none.
qint64 advanceOf(const Table &t, qint64 at, quint16 format)
{
    if (!(format & 0x0004))
        return 0;
    // XPlacement and YPlacement come before XAdvance when present.
    const int before = 2 * __builtin_popcount(format & 0x0003);
    return t.s16(at + before);
}

// The most one single or pair adjustment subtable adds to the first glyph
// it positions and to the second (pair adjustments).
struct Added {
    qint64 first = 0, second = 0;
};

Added addedBySingle(const Table &t, qint64 at)
{
    Added added;
    const quint16 format = t.u16(at);
    const quint16 valueFormat = t.u16(at + 4);
    const int size = valueSize(valueFormat);
    if (format == 1) {
        added.first = std::max<qint64>(0, advanceOf(t, at + 6, valueFormat));
    } else if (format == 2) {
        const quint16 count = t.u16(at + 6);
        if (size > 0)
            for (quint32 i = 0; i < count; ++i)
                added.first = std::max(added.first, advanceOf(t, at + 8 + qint64(i) * size, valueFormat));
    } else {
        refuse("a single adjustment of an unknown format");
    }
    return added;
}

Added addedByPair(const Table &t, qint64 at)
{
    Added added;
    const quint16 format = t.u16(at);
    const quint16 format1 = t.u16(at + 4), format2 = t.u16(at + 6);
    const int size1 = valueSize(format1), size2 = valueSize(format2);
    const auto take = [&](qint64 record) {
        added.first = std::max(added.first, advanceOf(t, record, format1));
        added.second = std::max(added.second, advanceOf(t, record + size1, format2));
    };
    // Records are read only where they hold an advance: the last one is
    // checked to lie inside the table first, so no count runs past it.
    const auto inside = [&](qint64 first, qint64 count, qint64 size) {
        if (count > 0 && size > 0)
            t.u16(first + count * size - 2);
        return count > 0 && size > 0 && ((format1 | format2) & 0x0004);
    };
    if (format == 1) {
        const quint16 sets = t.u16(at + 8);
        const qint64 recordSize = 2 + size1 + size2;
        for (quint32 s = 0; s < sets; ++s) {
            const qint64 set = at + t.u16(at + 10 + 2 * s);
            const quint16 pairs = t.u16(set);
            if (inside(set + 2, pairs, recordSize))
                for (quint32 p = 0; p < pairs; ++p)
                    take(set + 2 + qint64(p) * recordSize + 2);
        }
    } else if (format == 2) {
        const qint64 records = qint64(t.u16(at + 12)) * t.u16(at + 14);
        const qint64 recordSize = size1 + size2;
        if (inside(at + 16, records, recordSize))
            for (qint64 c = 0; c < records; ++c)
                take(at + 16 + c * recordSize);
    } else {
        refuse("a pair adjustment of an unknown format");
    }
    return added;
}

void readHead(const Table &head, int &unitsPerEm)
{
    if (head.u32(0) != 0x00010000)
        refuse("the head table has an unknown version");
    unitsPerEm = head.u16(18);
    if (unitsPerEm < 16 || unitsPerEm > 16384)
        refuse("the units per em are out of range");
}

void readMetrics(const Table &hhea, const Table &hmtx, std::vector<quint16> &advances, int &maxAdvance)
{
    const quint16 metrics = hhea.u16(34);
    if (metrics == 0)
        refuse("the font gives no advances");
    advances.resize(metrics);
    for (quint32 g = 0; g < metrics; ++g) {
        advances[g] = hmtx.u16(4 * qint64(g));
        maxAdvance = std::max<int>(maxAdvance, advances[g]);
    }
}

// The substitutions that may replace a glyph: single, alternate, ligature
// and reverse chaining subtables all name the glyphs they replace in the
// coverage table at their start. Contextual subtables only apply other
// lookups, whose own subtables are read here too.
void readSubstitutions(const Table &gsub, std::vector<bool> &substituted)
{
    forEachSubtable(gsub, 7, [&](quint32, quint16 type, qint64 at) {
        switch (type) {
        case 1:
        case 3:
        case 4:
        case 8:
            markCoverage(gsub, at + gsub.u16(at + 2), substituted);
            break;
        case 2:
            refuse("a glyph may be replaced by several");
        case 5:
        case 6:
            break;
        default:
            refuse("a substitution of an unknown type");
        }
    });
}

// Each lookup positions a glyph at most once as the first of a pair and
// once as the second (or once alone); the lookups add up.
qint64 readPositioning(const Table &gpos)
{
    qint64 total = 0;
    std::vector<Added> perLookup;
    forEachSubtable(gpos, 9, [&](quint32 lookup, quint16 type, qint64 at) {
        Added added;
        switch (type) {
        case 1:
            added = addedBySingle(gpos, at);
            break;
        case 2:
            added = addedByPair(gpos, at);
            break;
        case 3:
            refuse("cursive attachment moves advances");
        case 4:
        case 5:
        case 6:
            break;
        // A context may apply one lookup at a glyph several times.
        case 7:
        case 8:
            refuse("contextual positioning");
        default:
            refuse("a positioning of an unknown type");
        }
        if (perLookup.size() <= lookup)
            perLookup.resize(lookup + 1);
        perLookup[lookup].first = std::max(perLookup[lookup].first, added.first);
        perLookup[lookup].second = std::max(perLookup[lookup].second, added.second);
    });
    for (const Added &a : perLookup)
        total += a.first + a.second;
    return total;
}

// The kerning table of the older kind: lists of pairs, each subtable adding
// its own value.
qint64 readKerning(const Table &kern)
{
    if (kern.size() == 0)
        return 0;
    if (kern.u16(0) != 0)
        refuse("a kerning table of an unknown version");
    qint64 total = 0;
    const quint16 count = kern.u16(2);
    qint64 at = 4;
    for (quint32 i = 0; i < count; ++i) {
        const quint16 coverage = kern.u16(at + 4);
        if ((coverage >> 8) != 0)
            refuse("kerning by classes");
        if (coverage & 0x06)
            refuse("kerning by minimum or across the line");
        const quint16 pairs = kern.u16(at + 6);
        qint64 most = 0;
        for (quint32 p = 0; p < pairs; ++p)
            most = std::max<qint64>(most, kern.s16(at + 14 + 6 * qint64(p) + 4));
        // Vertical kerning leaves a line's width alone.
        if (coverage & 0x01)
            total += most;
        // The length field overflows for large lists; the count does not.
        at += 14 + 6 * qint64(pairs);
    }
    return total;
}

// The same reading glyph by glyph: what each lookup (and each subtable of the
// older kerning table) may add to one glyph's advance as the first of a pair
// or alone, and as the second, summed over the lookups. A pair's second glyph
// of class 0 may be any glyph; what such records add is added to every glyph.
class PerGlyph {
public:
    PerGlyph()
        : m_total(kGlyphs, 0)
        , m_first(kGlyphs, 0)
        , m_second(kGlyphs, 0)
    {
    }

    // Ends the lookup (or kerning subtable) read since the last call.
    void endLookup()
    {
        for (const quint16 g : m_touched) {
            m_total[g] += m_first[g] + m_second[g];
            m_first[g] = 0;
            m_second[g] = 0;
        }
        m_touched.clear();
        m_toAll += m_secondToAll;
        m_secondToAll = 0;
    }
    void first(quint32 glyph, qint64 added) { raise(m_first, glyph, added); }
    void second(quint32 glyph, qint64 added) { raise(m_second, glyph, added); }
    void secondToAll(qint64 added) { m_secondToAll = std::max(m_secondToAll, added); }

    std::vector<qint32> &total() { return m_total; }
    qint64 toAll() const { return m_toAll; }

private:
    void raise(std::vector<qint32> &side, quint32 glyph, qint64 added)
    {
        if (added <= 0 || glyph >= kGlyphs)
            return;
        if (m_first[glyph] == 0 && m_second[glyph] == 0)
            m_touched.push_back(quint16(glyph));
        // Bounded by the tables' own 16-bit values.
        side[glyph] = std::max<qint32>(side[glyph], qint32(added));
    }

    std::vector<qint32> m_total, m_first, m_second;
    std::vector<quint16> m_touched;
    qint64 m_secondToAll = 0, m_toAll = 0;
};

// Calls `visit(glyph, value, first)` for each glyph of the ranges of a
// coverage or class definition table of the second format: each range its
// first and last glyph and a value (the coverage index of its first glyph,
// or the class of all of them).
template <class Visit> void forEachInRanges(const Table &t, qint64 at, Visit visit)
{
    const quint16 ranges = t.u16(at + 2);
    for (quint32 i = 0; i < ranges; ++i) {
        const quint16 first = t.u16(at + 4 + 6 * i);
        const quint16 last = t.u16(at + 6 + 6 * i);
        const quint16 value = t.u16(at + 8 + 6 * i);
        if (last < first)
            refuse("a range of glyphs runs backwards");
        t.spend(last - first);
        for (quint32 g = first; g <= last; ++g)
            visit(g, value, first);
    }
}

// Calls `visit(index, glyph)` for the glyphs of a coverage table, each with
// its index in the coverage.
template <class Visit> void forEachCovered(const Table &t, qint64 at, Visit visit)
{
    const quint16 format = t.u16(at);
    if (format == 1) {
        const quint16 count = t.u16(at + 2);
        for (quint32 i = 0; i < count; ++i)
            visit(i, t.u16(at + 4 + 2 * i));
    } else if (format == 2) {
        forEachInRanges(t, at,
            [&](quint32 glyph, quint32 start, quint32 first) { visit(start + (glyph - first), glyph); });
    } else {
        refuse("a coverage table of an unknown format");
    }
}

// Calls `visit(glyph, class)` for the glyphs a class definition names; the
// glyphs it does not name are of class 0.
template <class Visit> void forEachClassed(const Table &t, qint64 at, Visit visit)
{
    const quint16 format = t.u16(at);
    if (format == 1) {
        const quint32 start = t.u16(at + 2);
        const quint16 count = t.u16(at + 4);
        for (quint32 i = 0; i < count; ++i)
            visit(start + i, t.u16(at + 6 + 2 * i));
    } else if (format == 2) {
        forEachInRanges(t, at, [&](quint32 glyph, quint32 value, quint32) { visit(glyph, value); });
    } else {
        refuse("a class definition of an unknown format");
    }
}

void perGlyphSingle(const Table &t, qint64 at, PerGlyph &out)
{
    const quint16 format = t.u16(at);
    const qint64 coverage = at + t.u16(at + 2);
    const quint16 valueFormat = t.u16(at + 4);
    const int size = valueSize(valueFormat);
    if (format == 1) {
        const qint64 added = advanceOf(t, at + 6, valueFormat);
        forEachCovered(t, coverage, [&](quint32, quint32 glyph) { out.first(glyph, added); });
    } else if (format == 2) {
        const quint16 count = t.u16(at + 6);
        forEachCovered(t, coverage, [&](quint32 index, quint32 glyph) {
            if (index >= count)
                refuse("a single adjustment covers more glyphs than it has values");
            if (size > 0)
                out.first(glyph, advanceOf(t, at + 8 + qint64(index) * size, valueFormat));
        });
    } else {
        refuse("a single adjustment of an unknown format");
    }
}

void perGlyphPair(const Table &t, qint64 at, PerGlyph &out)
{
    const quint16 format = t.u16(at);
    const qint64 coverage = at + t.u16(at + 2);
    const quint16 format1 = t.u16(at + 4), format2 = t.u16(at + 6);
    const int size1 = valueSize(format1), size2 = valueSize(format2);
    if (!((format1 | format2) & 0x0004))
        return;
    if (format == 1) {
        const quint16 sets = t.u16(at + 8);
        const qint64 recordSize = 2 + size1 + size2;
        forEachCovered(t, coverage, [&](quint32 index, quint32 glyph) {
            if (index >= sets)
                refuse("a pair adjustment covers more glyphs than it has pair sets");
            const qint64 set = at + t.u16(at + 10 + 2 * index);
            const quint16 pairs = t.u16(set);
            for (quint32 p = 0; p < pairs; ++p) {
                const qint64 record = set + 2 + qint64(p) * recordSize;
                out.first(glyph, advanceOf(t, record + 2, format1));
                out.second(t.u16(record), advanceOf(t, record + 2 + size1, format2));
            }
        });
    } else if (format == 2) {
        const quint16 offset1 = t.u16(at + 8), offset2 = t.u16(at + 10);
        const quint16 classes1 = t.u16(at + 12), classes2 = t.u16(at + 14);
        const qint64 recordSize = size1 + size2;
        // The most each class adds as the first of a pair, and as the second.
        std::vector<qint64> byFirst(classes1, 0), bySecond(classes2, 0);
        for (quint32 c1 = 0; c1 < classes1; ++c1)
            for (quint32 c2 = 0; c2 < classes2; ++c2) {
                const qint64 record = at + 16 + (qint64(c1) * classes2 + c2) * recordSize;
                byFirst[c1] = std::max(byFirst[c1], advanceOf(t, record, format1));
                bySecond[c2] = std::max(bySecond[c2], advanceOf(t, record + size1, format2));
            }
        const auto classOf = [](const std::vector<qint64> &by, quint32 value) {
            if (value >= by.size())
                refuse("a pair adjustment names a class beyond its records");
            return by[value];
        };
        // A first glyph the class definition leaves out is of class 0.
        std::vector<bool> classed(kGlyphs, false);
        if (offset1 != 0)
            forEachClassed(t, at + offset1, [&](quint32 glyph, quint32 value) {
                if (glyph >= kGlyphs)
                    refuse("a class definition runs past the last glyph");
                classed[glyph] = true;
                out.first(glyph, classOf(byFirst, value));
            });
        forEachCovered(t, coverage, [&](quint32, quint32 glyph) {
            if (!classed[glyph] && classes1 > 0)
                out.first(glyph, byFirst[0]);
        });
        if (offset2 != 0)
            forEachClassed(t, at + offset2,
                [&](quint32 glyph, quint32 value) { out.second(glyph, classOf(bySecond, value)); });
        if (classes2 > 0)
            out.secondToAll(bySecond[0]);
    } else {
        refuse("a pair adjustment of an unknown format");
    }
}

void perGlyphPositioning(const Table &gpos, PerGlyph &out)
{
    qint64 current = -1;
    forEachSubtable(gpos, 9, [&](quint32 lookup, quint16 type, qint64 at) {
        if (qint64(lookup) != current) {
            out.endLookup();
            current = lookup;
        }
        if (type == 1)
            perGlyphSingle(gpos, at, out);
        else if (type == 2)
            perGlyphPair(gpos, at, out);
    });
    out.endLookup();
}

void perGlyphKerning(const Table &kern, PerGlyph &out)
{
    if (kern.size() == 0)
        return;
    const quint16 count = kern.u16(2);
    qint64 at = 4;
    for (quint32 i = 0; i < count; ++i) {
        const quint16 coverage = kern.u16(at + 4);
        const quint16 pairs = kern.u16(at + 6);
        // The pair's value widens its left glyph.
        if (coverage & 0x01)
            for (quint32 p = 0; p < pairs; ++p) {
                const qint64 pair = at + 14 + 6 * qint64(p);
                out.first(kern.u16(pair), kern.s16(pair + 4));
            }
        out.endLookup();
        at += 14 + 6 * qint64(pairs);
    }
}

// What each substitution may put in a glyph's place: single, alternate and
// reverse chaining subtables name the replacements of each glyph they
// cover, a ligature subtable the ligatures that start at it. Lookups a
// context applies are read as subtables of their own, and a replacement
// may be replaced again: the edges are followed to the end.
void replacements(const Table &gsub, std::vector<std::pair<quint16, quint16>> &edges)
{
    const auto edge = [&](quint32 from, quint32 to) {
        if (from >= kGlyphs || to >= kGlyphs)
            refuse("a substitution names a glyph past the last");
        gsub.spend(1);
        edges.emplace_back(quint16(from), quint16(to));
    };
    forEachSubtable(gsub, 7, [&](quint32, quint16 type, qint64 at) {
        const quint16 format = gsub.u16(at);
        const qint64 coverage = at + gsub.u16(at + 2);
        switch (type) {
        case 1:
            if (format == 1) {
                const quint16 delta = gsub.u16(at + 4);
                forEachCovered(gsub, coverage, [&](quint32, quint32 g) { edge(g, (g + delta) & 0xFFFF); });
            } else if (format == 2) {
                const quint16 count = gsub.u16(at + 4);
                forEachCovered(gsub, coverage, [&](quint32 i, quint32 g) {
                    if (i >= count)
                        refuse("a substitution covers more glyphs than it replaces");
                    edge(g, gsub.u16(at + 6 + 2 * i));
                });
            } else {
                refuse("a single substitution of an unknown format");
            }
            break;
        case 3:
        case 4: {
            if (format != 1)
                refuse("a substitution of an unknown format");
            const quint16 sets = gsub.u16(at + 4);
            forEachCovered(gsub, coverage, [&](quint32 i, quint32 g) {
                if (i >= sets)
                    refuse("a substitution covers more glyphs than it has sets");
                const qint64 set = at + gsub.u16(at + 6 + 2 * i);
                const quint16 count = gsub.u16(set);
                for (quint32 k = 0; k < count; ++k) {
                    if (type == 3)
                        edge(g, gsub.u16(set + 2 + 2 * k));
                    else
                        edge(g, gsub.u16(set + gsub.u16(set + 2 + 2 * k)));
                }
            });
            break;
        }
        case 8: {
            if (format != 1)
                refuse("a reverse chaining substitution of an unknown format");
            qint64 next = at + 4;
            next += 2 + 2 * qint64(gsub.u16(next));
            next += 2 + 2 * qint64(gsub.u16(next));
            const quint16 count = gsub.u16(next);
            forEachCovered(gsub, coverage, [&](quint32 i, quint32 g) {
                if (i >= count)
                    refuse("a substitution covers more glyphs than it replaces");
                edge(g, gsub.u16(next + 2 + 2 * i));
            });
            break;
        }
        default:
            break;
        }
    });
}

} // namespace

OpenTypeBounds OpenTypeBounds::Read(const Tables &tables)
{
    OpenTypeBounds bounds;
    try {
        for (const QByteArray &tag : tables.others)
            throw Refused { QStringLiteral("the font has a %1 table").arg(QString::fromLatin1(tag)) };
        if (tables.head.isEmpty() || tables.hhea.isEmpty() || tables.hmtx.isEmpty())
            refuse("the font has no scalable metrics");
        qint64 budget = kReadBudget;
        readHead(Table(tables.head, "head", budget), bounds.m_unitsPerEm);
        readMetrics(Table(tables.hhea, "hhea", budget), Table(tables.hmtx, "hmtx", budget), bounds.m_advances,
            bounds.m_maxAdvance);
        bounds.m_substituted.assign(kGlyphs, false);
        readSubstitutions(Table(tables.gsub, "GSUB", budget), bounds.m_substituted);
        bounds.m_maxAdded = readPositioning(Table(tables.gpos, "GPOS", budget))
            + readKerning(Table(tables.kern, "kern", budget));
        bounds.m_usable = true;
    } catch (const Refused &refused) {
        bounds = OpenTypeBounds();
        bounds.m_refusal = refused.why;
        return bounds;
    }
    // Glyph by glyph, on a budget of its own: tables that read as a whole but
    // not glyph by glyph leave every glyph the most any may take.
    try {
        qint64 budget = kReadBudget;
        PerGlyph perGlyph;
        perGlyphPositioning(Table(tables.gpos, "GPOS", budget), perGlyph);
        perGlyphKerning(Table(tables.kern, "kern", budget), perGlyph);
        bounds.m_added = std::move(perGlyph.total());
        bounds.m_addedToAll = perGlyph.toAll();
        bounds.m_addedPerGlyph = true;
    } catch (const Refused &) {
        bounds.m_added.clear();
        bounds.m_addedToAll = 0;
        bounds.m_addedPerGlyph = false;
    }
    try {
        qint64 budget = kReadBudget;
        const Table gsub(tables.gsub, "GSUB", budget);
        std::vector<std::pair<quint16, quint16>> edges;
        replacements(gsub, edges);
        std::vector<quint16> widest(kGlyphs);
        std::vector<qint32> added(kGlyphs);
        for (quint32 g = 0; g < kGlyphs; ++g) {
            widest[g] = quint16(bounds.Advance(g));
            added[g] = qint32(bounds.AddedAdvance(g));
        }
        // Each pass carries the replacements' widths one step back along
        // the edges; a chain of replacements is at most as long as there
        // are edges.
        for (bool changed = !edges.empty(); changed;) {
            changed = false;
            gsub.spend(qint64(edges.size()));
            for (const auto &[from, to] : edges) {
                if (widest[to] > widest[from]) {
                    widest[from] = widest[to];
                    changed = true;
                }
                if (added[to] > added[from]) {
                    added[from] = added[to];
                    changed = true;
                }
            }
        }
        bounds.m_replacedAdvance = std::move(widest);
        bounds.m_replacedAdded = std::move(added);
    } catch (const Refused &) {
        bounds.m_replacedAdvance.clear();
        bounds.m_replacedAdded.clear();
    }
    return bounds;
}

int OpenTypeBounds::ReplacedAdvance(quint32 glyph) const
{
    if (glyph >= m_replacedAdvance.size())
        return m_maxAdvance;
    return m_replacedAdvance[glyph];
}

qint64 OpenTypeBounds::ReplacedAddedAdvance(quint32 glyph) const
{
    if (glyph >= m_replacedAdded.size())
        return m_maxAdded;
    return m_replacedAdded[glyph];
}

qint64 OpenTypeBounds::AddedAdvance(quint32 glyph) const
{
    if (!m_addedPerGlyph)
        return m_maxAdded;
    const qint64 own = glyph < m_added.size() ? m_added[glyph] : 0;
    // Never more than the whole tables' most, which the sum cannot pass.
    return std::min(m_maxAdded, own + m_addedToAll);
}

int OpenTypeBounds::Advance(quint32 glyph) const
{
    if (m_advances.empty())
        return 0;
    // Glyphs past the last metric share its advance.
    return m_advances[std::min<size_t>(glyph, m_advances.size() - 1)];
}

} // namespace QMR_Zadaru
