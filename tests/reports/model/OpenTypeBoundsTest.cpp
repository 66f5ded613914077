// What a font's tables let shaping add to a line's width: glyphs that a
// substitution may replace, the advance positioning may add, and fonts whose
// tables say more than that (or do not read) refused.

#include "reports/model/OpenTypeBounds.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

using namespace QMR_Zadaru;

namespace {

// Big-endian table bytes, written as the font file holds them.
struct Bytes {
    QByteArray data;
    Bytes &u16(int v)
    {
        data.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF));
        return *this;
    }
    Bytes &u32(quint32 v) { return u16(int(v >> 16)).u16(int(v & 0xFFFF)); }
    Bytes &words(std::initializer_list<int> vs)
    {
        for (int v : vs)
            u16(v);
        return *this;
    }
    int size() const { return int(data.size()); }
};

// head (units per em 2048), hhea with `advances` metrics, hmtx.
OpenTypeBounds::Tables Metrics(std::initializer_list<int> advances)
{
    OpenTypeBounds::Tables tables;
    Bytes head;
    head.u32(0x00010000).u32(0).u32(0).u32(0x5F0F3CF5).u16(0).u16(2048);
    head.data.append(QByteArray(54 - head.size(), '\0'));
    tables.head = head.data;
    Bytes hhea;
    hhea.u32(0x00010000);
    hhea.data.append(QByteArray(30, '\0'));
    hhea.u16(int(advances.size()));
    tables.hhea = hhea.data;
    Bytes hmtx;
    for (int a : advances)
        hmtx.u16(a).u16(0);
    tables.hmtx = hmtx.data;
    return tables;
}

// A GSUB or GPOS table of one lookup per entry, each of the given type with
// the given subtables (their bytes, placed after the lookup).
QByteArray Layout(const std::vector<std::pair<int, std::vector<QByteArray>>> &lookups)
{
    // Header: version 1.0, script and feature lists absent, lookup list at 10.
    Bytes out;
    out.words({ 1, 0, 0, 0, 10 });
    const int list = 10;
    Bytes lookupList;
    lookupList.u16(int(lookups.size()));
    int at = 2 + 2 * int(lookups.size());
    std::vector<QByteArray> bodies;
    for (const auto &[type, subtables] : lookups) {
        lookupList.u16(at);
        Bytes lookup;
        lookup.words({ type, 0, int(subtables.size()) });
        int sub = 6 + 2 * int(subtables.size());
        for (const QByteArray &s : subtables) {
            lookup.u16(sub);
            sub += int(s.size());
        }
        for (const QByteArray &s : subtables)
            lookup.data.append(s);
        bodies.push_back(lookup.data);
        at += lookup.size();
    }
    for (const QByteArray &b : bodies)
        lookupList.data.append(b);
    out.data.append(lookupList.data);
    Q_UNUSED(list);
    return out.data;
}

// A single substitution (format 2) replacing the listed glyphs, its coverage
// in format 1.
QByteArray SingleSubstitution(std::initializer_list<int> glyphs)
{
    Bytes s;
    s.words({ 2, 6 + 2 * int(glyphs.size()), int(glyphs.size()) });
    for (int g : glyphs)
        s.u16(g + 100);
    s.words({ 1, int(glyphs.size()) });
    for (int g : glyphs)
        s.u16(g);
    return s.data;
}

// A ligature substitution whose coverage is one range (format 2).
QByteArray LigatureOverRange(int first, int last)
{
    Bytes s;
    // Format 1, coverage at 6, no ligature sets; the coverage follows.
    s.words({ 1, 6, 0 });
    s.words({ 2, 1, first, last, 0 });
    return s.data;
}

// An extension subtable pointing at `inner` of type `type`.
QByteArray Extension(int type, const QByteArray &inner)
{
    Bytes s;
    s.words({ 1, type }).u32(8);
    s.data.append(inner);
    return s.data;
}

// A pair adjustment (format 1) of one pair set, each pair with its two
// advances (value formats XAdvance only).
QByteArray PairList(
    std::initializer_list<std::pair<int, int>> pairs, int format1 = 0x0004, int format2 = 0x0004)
{
    Bytes s;
    // Format, coverage offset (to an empty coverage at the end), formats,
    // one set at offset 12.
    const int perPair = 2 + (format1 ? 2 : 0) + (format2 ? 2 : 0);
    const int coverage = 12 + 2 + perPair * int(pairs.size());
    s.words({ 1, coverage, format1, format2, 1, 12 });
    s.u16(int(pairs.size()));
    for (const auto &[first, second] : pairs) {
        s.u16(7);
        if (format1)
            s.u16(first);
        if (format2)
            s.u16(second);
    }
    s.words({ 1, 0 });
    return s.data;
}

// A pair adjustment by classes (format 2): 2 x 2 records of first advances.
QByteArray PairClasses(std::initializer_list<int> firsts)
{
    Bytes s;
    s.words({ 2, 0, 0x0004, 0, 0, 0, 2, 2 });
    for (int v : firsts)
        s.u16(v);
    return s.data;
}

// A format 0 kerning table of one subtable per list.
QByteArray Kerning(const std::vector<std::pair<int, std::vector<int>>> &subtables)
{
    Bytes k;
    k.words({ 0, int(subtables.size()) });
    for (const auto &[coverage, values] : subtables) {
        k.words({ 0, 14 + 6 * int(values.size()), coverage, int(values.size()), 0, 0, 0 });
        int left = 1;
        for (int v : values)
            k.words({ left++, 2, v & 0xFFFF });
    }
    return k.data;
}

TEST(OpenTypeBoundsTest, MetricsAloneBoundNothingButTheWidestGlyph)
{
    const OpenTypeBounds b = OpenTypeBounds::Read(Metrics({ 500, 1229, 800 }));
    ASSERT_TRUE(b.Usable()) << b.Refusal().toStdString();
    EXPECT_EQ(b.UnitsPerEm(), 2048);
    EXPECT_EQ(b.MaxAdvance(), 1229);
    EXPECT_EQ(b.Advance(1), 1229);
    // Glyphs past the last metric take its advance.
    EXPECT_EQ(b.Advance(2), 800);
    EXPECT_EQ(b.Advance(40000), 800);
    EXPECT_EQ(b.MaxAddedAdvance(), 0);
    EXPECT_FALSE(b.MaySubstitute(0));
    EXPECT_FALSE(b.MaySubstitute(65535));
}

TEST(OpenTypeBoundsTest, SubstitutionsMarkTheGlyphsTheyMayReplace)
{
    OpenTypeBounds::Tables t = Metrics({ 500 });
    t.gsub = Layout({ { 1, { SingleSubstitution({ 3, 9 }) } }, { 4, { LigatureOverRange(20, 22) } },
        { 7, { Extension(1, SingleSubstitution({ 300 })) } },
        // Contextual lookups apply the others: nothing of their own.
        { 6, { QByteArray("\0\3\0\0", 4) } } });
    const OpenTypeBounds b = OpenTypeBounds::Read(t);
    ASSERT_TRUE(b.Usable()) << b.Refusal().toStdString();
    for (int g : { 3, 9, 20, 21, 22, 300 })
        EXPECT_TRUE(b.MaySubstitute(quint32(g))) << g;
    for (int g : { 0, 2, 4, 19, 23, 103, 299, 301 })
        EXPECT_FALSE(b.MaySubstitute(quint32(g))) << g;
}

TEST(OpenTypeBoundsTest, PositioningAddsTheMostOfEachLookupForBothGlyphsOfAPair)
{
    OpenTypeBounds::Tables t = Metrics({ 500 });
    t.gpos = Layout({ // One lookup, two subtables: the larger of each side counts once.
        { 2, { PairList({ { 30, -5 }, { -70, 12 } }), PairList({ { 10, 40 } }) } },
        // Negative adjustments narrow: they add nothing.
        { 2, { PairList({ { -50, -50 } }) } }, { 2, { PairClasses({ 0, 25, -3, 7 }) } },
        { 9, { Extension(2, PairList({ { 4, 0 } })) } },
        // Placement only: no advance.
        { 2, { PairList({ { 99, 99 } }, 0x0001, 0x0001) } },
        // Marks are placed, not advanced.
        { 4, { QByteArray("\0\1", 2) } } });
    t.kern = Kerning({ { 0x0001, { -100, 15, 3 } }, { 0x0001, { 8 } }, /* vertical */ { 0x0000, { 500 } } });
    const OpenTypeBounds b = OpenTypeBounds::Read(t);
    ASSERT_TRUE(b.Usable()) << b.Refusal().toStdString();
    EXPECT_EQ(b.MaxAddedAdvance(), (30 + 40) + 0 + 25 + 4 + 0 + (15 + 8));
}

// A pair adjustment (format 1) of one first glyph, its coverage after its
// set: each pair is (second glyph, first's advance, second's advance).
QByteArray CoveredPairs(int first, std::initializer_list<std::array<int, 3>> pairs)
{
    Bytes s;
    const int coverage = 12 + 2 + 6 * int(pairs.size());
    s.words({ 1, coverage, 0x0004, 0x0004, 1, 12 });
    s.u16(int(pairs.size()));
    for (const auto &[second, a1, a2] : pairs)
        s.words({ second, a1 & 0xFFFF, a2 & 0xFFFF });
    s.words({ 1, 1, first });
    return s.data;
}

// A pair adjustment by classes (format 2) over first glyphs `g1` (class 0)
// and `g2` (class `class1`), and second glyph `h` of class 1; `records` are
// the 2 x 2 (first's, second's) advances.
QByteArray ClassPairs(
    int g1, int g2, int h, std::initializer_list<std::array<int, 2>> records, int class1 = 1)
{
    Bytes s;
    s.words({ 2, 32, 0x0004, 0x0004, 40, 50, 2, 2 });
    for (const auto &[a1, a2] : records)
        s.words({ a1 & 0xFFFF, a2 & 0xFFFF });
    s.words({ 1, 2, g1, g2 }); // coverage, at 32
    s.words({ 2, 1, g2, g2, class1 }); // class definition of the firsts, at 40
    s.words({ 1, h, 1, 1 }); // class definition of the seconds, at 50
    return s.data;
}

// A single adjustment (format 1) of one glyph.
QByteArray SingleAdjustment(int glyph, int advance)
{
    Bytes s;
    s.words({ 1, 8, 0x0004, advance & 0xFFFF, 1, 1, glyph });
    return s.data;
}

TEST(OpenTypeBoundsTest, EachGlyphTakesOnlyWhatItsOwnPairsAndAdjustmentsAdd)
{
    OpenTypeBounds::Tables t = Metrics({ 500 });
    t.gpos = Layout({
        // Glyph 3 before 4 or 5.
        { 2, { CoveredPairs(3, { { 4, 12, 9 }, { 5, 30, -4 } }) } },
        // Firsts 6 (class 0) and 7 (class 1), second 8 (class 1); class 0
        // seconds are any glyph.
        { 2, { ClassPairs(6, 7, 8, { { 5, 3 }, { -20, 40 }, { 0, 0 }, { 60, 0 } }) } },
        { 1, { SingleAdjustment(6, 7) } },
    });
    // Left glyphs 1 and 2.
    t.kern = Kerning({ { 0x0001, { 15, -2 } } });
    const OpenTypeBounds b = OpenTypeBounds::Read(t);
    ASSERT_TRUE(b.Usable()) << b.Refusal().toStdString();
    EXPECT_EQ(b.MaxAddedAdvance(), (30 + 9) + (60 + 40) + 7 + 15);
    const struct {
        quint32 glyph;
        qint64 added;
    } cases[] = { { 0, 3 }, { 1, 15 + 3 }, { 2, 3 }, { 3, 30 + 3 }, { 4, 9 + 3 }, { 5, 3 }, { 6, 5 + 7 + 3 },
        { 7, 60 + 3 }, { 8, 40 + 3 }, { 9, 3 }, { 60000, 3 } };
    for (const auto &c : cases)
        EXPECT_EQ(b.AddedAdvance(c.glyph), c.added) << "glyph " << c.glyph;
}

TEST(OpenTypeBoundsTest, TablesThatDoNotReadGlyphByGlyphLeaveEveryGlyphTheMost)
{
    // A first glyph of class 5 in a table of two classes: the whole table's
    // most still bounds it, glyph by glyph it says nothing.
    OpenTypeBounds::Tables t = Metrics({ 500 });
    t.gpos = Layout({ { 2, { ClassPairs(6, 7, 8, { { 5, 3 }, { -20, 40 }, { 0, 0 }, { 60, 0 } }, 5) } } });
    const OpenTypeBounds b = OpenTypeBounds::Read(t);
    ASSERT_TRUE(b.Usable()) << b.Refusal().toStdString();
    EXPECT_EQ(b.MaxAddedAdvance(), 60 + 40);
    for (const quint32 glyph : { 0u, 6u, 7u, 8u })
        EXPECT_EQ(b.AddedAdvance(glyph), 100) << "glyph " << glyph;
}

// A single substitution (format 1) of one glyph by the glyph `delta` on.
QByteArray DeltaSubstitution(int glyph, int delta)
{
    Bytes s;
    s.words({ 1, 6, delta & 0xFFFF, 1, 1, glyph });
    return s.data;
}

TEST(OpenTypeBoundsTest, AReplacedGlyphIsAsWideAsTheWidestThatMayTakeItsPlace)
{
    // 1 may become 2, 2 may become 3 and 3 may become 1 again; only glyph 3
    // is positioned. The font's widest, glyph 0, never takes their place.
    OpenTypeBounds::Tables t = Metrics({ 900, 400, 300, 700, 200 });
    t.gsub = Layout({ { 1, { DeltaSubstitution(1, 1) } }, { 1, { DeltaSubstitution(2, 1) } },
        { 7, { Extension(1, DeltaSubstitution(3, -2)) } } });
    t.gpos = Layout({ { 1, { SingleAdjustment(3, 50) } } });
    const OpenTypeBounds b = OpenTypeBounds::Read(t);
    ASSERT_TRUE(b.Usable()) << b.Refusal().toStdString();
    EXPECT_EQ(b.MaxAdvance(), 900);
    const struct {
        quint32 glyph;
        bool substituted;
        int advance;
        qint64 added;
    } cases[] = { { 0, false, 900, 0 }, { 1, true, 700, 50 }, { 2, true, 700, 50 }, { 3, true, 700, 50 },
        { 4, false, 200, 0 } };
    for (const auto &c : cases) {
        EXPECT_EQ(b.MaySubstitute(c.glyph), c.substituted) << "glyph " << c.glyph;
        EXPECT_EQ(b.ReplacedAdvance(c.glyph), c.advance) << "glyph " << c.glyph;
        EXPECT_EQ(b.ReplacedAddedAdvance(c.glyph), c.added) << "glyph " << c.glyph;
    }
    // A ligature table whose coverage names glyphs it has no sets for still
    // marks them; what replaces them is then any glyph.
    t.gsub = Layout({ { 4, { LigatureOverRange(1, 2) } } });
    const OpenTypeBounds unread = OpenTypeBounds::Read(t);
    ASSERT_TRUE(unread.Usable()) << unread.Refusal().toStdString();
    EXPECT_TRUE(unread.MaySubstitute(1));
    EXPECT_EQ(unread.ReplacedAdvance(1), 900);
    EXPECT_EQ(unread.ReplacedAddedAdvance(1), unread.MaxAddedAdvance());
}

TEST(OpenTypeBoundsTest, FontsWhoseShapingItCannotBoundAreRefused)
{
    const auto withGsub = [](QByteArray gsub) {
        OpenTypeBounds::Tables t = Metrics({ 500 });
        t.gsub = std::move(gsub);
        return t;
    };
    const auto withGpos = [](QByteArray gpos) {
        OpenTypeBounds::Tables t = Metrics({ 500 });
        t.gpos = std::move(gpos);
        return t;
    };
    OpenTypeBounds::Tables morx = Metrics({ 500 });
    morx.others.push_back("morx");
    OpenTypeBounds::Tables noMetrics = Metrics({ 500 });
    noMetrics.hmtx.clear();
    OpenTypeBounds::Tables zeroMetrics = Metrics({});
    OpenTypeBounds::Tables tinyEm = Metrics({ 500 });
    tinyEm.head[18] = 0;
    tinyEm.head[19] = 8;
    OpenTypeBounds::Tables classKerning = Metrics({ 500 });
    classKerning.kern = Kerning({ { 0x0201, {} } });
    OpenTypeBounds::Tables crossKerning = Metrics({ 500 });
    crossKerning.kern = Kerning({ { 0x0005, { 10 } } });
    OpenTypeBounds::Tables appleKerning = Metrics({ 500 });
    appleKerning.kern = Bytes().u32(0x00010000).u32(0).data;
    const struct {
        const char *name;
        OpenTypeBounds::Tables tables;
    } cases[] = {
        { "multiple substitution", withGsub(Layout({ { 2, { QByteArray("\0\1\0\0\0\0", 6) } } })) },
        { "multiple substitution behind an extension",
            withGsub(Layout({ { 7, { Extension(2, QByteArray("\0\1\0\0\0\0", 6)) } } })) },
        { "an extension of an extension",
            withGsub(Layout({ { 7, { Extension(7, QByteArray(8, '\0')) } } })) },
        { "an unknown substitution type", withGsub(Layout({ { 9, { QByteArray(6, '\0') } } })) },
        { "a coverage of an unknown format",
            withGsub(Layout({ { 1, { Bytes().words({ 1, 6, 0, 3, 0 }).data } } })) },
        { "a coverage range backwards",
            withGsub(Layout({ { 1, { Bytes().words({ 1, 6, 0, 2, 1, 9, 3, 0 }).data } } })) },
        { "GSUB version 2", withGsub(Bytes().words({ 2, 0, 0, 0, 0 }).data) },
        { "cursive attachment", withGpos(Layout({ { 3, { QByteArray(6, '\0') } } })) },
        { "contextual positioning", withGpos(Layout({ { 8, { QByteArray(6, '\0') } } })) },
        { "an advance device table", withGpos(Layout({ { 2, { PairList({ { 1, 1 } }, 0x0044, 0) } } })) },
        { "a value format with reserved bits",
            withGpos(Layout({ { 1, { Bytes().words({ 1, 0, 0x0104, 0 }).data } } })) },
        { "a pair format 3", withGpos(Layout({ { 2, { Bytes().words({ 3, 0, 0, 0 }).data } } })) },
        { "Apple shaping tables", morx },
        { "no advances", noMetrics },
        { "no metrics in hhea", zeroMetrics },
        { "units per em out of range", tinyEm },
        { "kerning by classes", classKerning },
        { "kerning across the line", crossKerning },
        { "an Apple kerning table", appleKerning },
    };
    for (const auto &c : cases) {
        const OpenTypeBounds b = OpenTypeBounds::Read(c.tables);
        EXPECT_FALSE(b.Usable()) << c.name;
        EXPECT_FALSE(b.Refusal().isEmpty()) << c.name;
        EXPECT_EQ(b.MaxAdvance(), 0) << c.name;
    }
}

TEST(OpenTypeBoundsTest, ATableCutShortIsRefusedOrReadsAsTheWholeOne)
{
    OpenTypeBounds::Tables whole = Metrics({ 500, 700 });
    whole.gsub = Layout(
        { { 1, { SingleSubstitution({ 3, 9 }) } }, { 7, { Extension(4, LigatureOverRange(20, 22)) } } });
    whole.gpos = Layout({ { 2, { PairList({ { 30, -5 }, { -70, 12 } }), PairClasses({ 0, 25, -3, 7 }) } } });
    whole.kern = Kerning({ { 0x0001, { -100, 15, 3 } } });
    const OpenTypeBounds expected = OpenTypeBounds::Read(whole);
    ASSERT_TRUE(expected.Usable());
    ASSERT_EQ(expected.MaxAddedAdvance(), (30 + 12) + 15);
    QByteArray OpenTypeBounds::Tables::*const fields[]
        = { &OpenTypeBounds::Tables::head, &OpenTypeBounds::Tables::hhea, &OpenTypeBounds::Tables::hmtx,
              &OpenTypeBounds::Tables::gsub, &OpenTypeBounds::Tables::gpos, &OpenTypeBounds::Tables::kern };
    int refused = 0;
    for (auto field : fields) {
        const QByteArray full = whole.*field;
        for (qsizetype length = 1; length < full.size(); ++length) {
            OpenTypeBounds::Tables cut = whole;
            cut.*field = full.left(length);
            const OpenTypeBounds b = OpenTypeBounds::Read(cut);
            if (!b.Usable()) {
                ++refused;
                continue;
            }
            // What it read was all there: the bytes cut were not needed.
            EXPECT_EQ(b.MaxAdvance(), expected.MaxAdvance());
            EXPECT_EQ(b.MaxAddedAdvance(), expected.MaxAddedAdvance());
            for (quint32 g = 0; g < 400; ++g)
                EXPECT_EQ(b.MaySubstitute(g), expected.MaySubstitute(g)) << g;
        }
    }
    EXPECT_GT(refused, 100);
}

TEST(OpenTypeBoundsTest, OffsetsPointingAgainAndAgainAtOneTableAreRefusedSoon)
{
    // 30,000 lookups, each the same one of 1,000 subtables, each the same
    // pair list of 10,000 pairs: read in full, 300 billion reads.
    Bytes pairs;
    pairs.words({ 1, 0, 0x0004, 0, 1, 12, 10000 });
    for (int i = 0; i < 10000; ++i)
        pairs.words({ 7, i % 50 });
    Bytes lookup;
    lookup.words({ 2, 0, 1000 });
    for (int i = 0; i < 1000; ++i)
        lookup.u16(6 + 2 * 1000);
    lookup.data.append(pairs.data);
    Bytes gpos;
    gpos.words({ 1, 0, 0, 0, 10, 30000 });
    const int lookupAt = 2 + 2 * 30000;
    for (int i = 0; i < 30000; ++i)
        gpos.u16(lookupAt);
    gpos.data.append(lookup.data);
    OpenTypeBounds::Tables t = Metrics({ 500 });
    t.gpos = gpos.data;
    const OpenTypeBounds b = OpenTypeBounds::Read(t);
    EXPECT_FALSE(b.Usable());
    EXPECT_TRUE(b.Refusal().contains(QLatin1String("too long"))) << b.Refusal().toStdString();
}

} // namespace
