#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace QMR_Zadaru {

// How far shaping can widen a line of text beyond its characters' own
// advances, read from a font's tables: which glyphs a substitution may
// replace (by a glyph at most as wide as the widest the font has), and the
// most any positioning can add to one glyph's advance. Every lookup the font
// holds counts, whether or not a shaper turns its feature on, so the bound
// holds for any feature set.
//
// A font whose tables allow effects this does not bound (one glyph made into
// several, cursive attachment, contextual positioning, advances adjusted per
// device size or variation, Apple's and Graphite's own shaping tables, the
// older kerning formats but the plain pair list) or whose tables do not read
// is not usable: its texts are measured.
class OpenTypeBounds {
public:
    struct Tables {
        QByteArray head, hhea, hmtx, gsub, gpos, kern;
        // Tables whose presence alone makes a font unusable (by tag, e.g.
        // "morx", "fvar"), as found in the font.
        std::vector<QByteArray> others;
    };

    static OpenTypeBounds Read(const Tables &tables);

    bool Usable() const { return m_usable; }
    // Why the font is not usable, for tests and logs.
    const QString &Refusal() const { return m_refusal; }

    int UnitsPerEm() const { return m_unitsPerEm; }
    // The widest advance of any glyph, in font units.
    int MaxAdvance() const { return m_maxAdvance; }
    // The advance the font gives `glyph`, in font units.
    int Advance(quint32 glyph) const;
    // The most every positioning lookup and kerning pair together can add to
    // one glyph's advance, in font units (never negative).
    qint64 MaxAddedAdvance() const { return m_maxAdded; }
    // The most every positioning lookup and kerning pair together can add to
    // `glyph`'s own advance, in font units: its share of MaxAddedAdvance,
    // which most glyphs of a text font never reach (kerning mostly narrows).
    // MaxAddedAdvance itself where the tables do not tell glyphs apart.
    qint64 AddedAdvance(quint32 glyph) const;
    // Whether some substitution may replace `glyph`.
    bool MaySubstitute(quint32 glyph) const { return glyph < m_substituted.size() && m_substituted[glyph]; }
    // The widest advance the glyphs the substitutions may put in `glyph`'s
    // place have, its own included, in font units (a ligature's counts for
    // its first component), and the most positioning adds to any of them.
    // MaxAdvance() and MaxAddedAdvance() where the tables do not tell.
    int ReplacedAdvance(quint32 glyph) const;
    qint64 ReplacedAddedAdvance(quint32 glyph) const;

private:
    bool m_usable = false;
    QString m_refusal;
    int m_unitsPerEm = 0;
    int m_maxAdvance = 0;
    qint64 m_maxAdded = 0;
    // Per glyph; glyphs past its end take m_addedToAll alone. Empty when the
    // tables were not read glyph by glyph.
    std::vector<qint32> m_added;
    qint64 m_addedToAll = 0;
    bool m_addedPerGlyph = false;
    // Per glyph, for the glyphs MaySubstitute; empty when not read.
    std::vector<quint16> m_replacedAdvance;
    std::vector<qint32> m_replacedAdded;
    std::vector<quint16> m_advances;
    std::vector<bool> m_substituted;
};

} // namespace QMR_Zadaru
