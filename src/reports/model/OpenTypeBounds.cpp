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
    }
    return bounds;
}

int OpenTypeBounds::Advance(quint32 glyph) const
{
    if (m_advances.empty())
        return 0;
    // Glyphs past the last metric share its advance.
    return m_advances[std::min<size_t>(glyph, m_advances.size() - 1)];
}

} // namespace QMR_Zadaru
