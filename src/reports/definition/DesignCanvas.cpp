/*
 * Answers UID look-ups over the items of a canvas's bands, and stacks and paints those bands.
 * Look-ups scan the bands directly unless a UIDBatch is open; then they read m_uidIndex, which the
 * outermost batch brings up to date when it opens and which Added extends. Blank UIDs deferred
 * during a batch are only counted until the outermost batch closes. Draw calls AdjustBands before
 * its two passes, so both work with current positions.
 */
#include "reports/definition/DesignCanvas.h"

#include "platform/GraphicsSurface.h"
#include "platform/Text.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/model/mStrings.h"
#include "reports/model/modGlobals.h"

#include <cmath>
#include <exception>
#include <utility>

namespace DEZ_PrintKit {

DesignCanvas::~DesignCanvas() = default;

QString DesignCanvas::foldedUID(const QString &name)
{
    // Code point by code point, as QString's case-insensitive comparison folds.
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name.at(i).unicode();
        // A surrogate pair is one character in two units; folded one by one, the halves would stay
        // unchanged and such letters would keep their case.
        if (name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name.at(i), name.at(i + 1));
            ++i;
        }
        const char32_t folded = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(folded)) {
            out += QChar(QChar::highSurrogate(folded));
            out += QChar(QChar::lowSurrogate(folded));
        } else {
            out += QChar(char16_t(folded));
        }
    }
    return out;
}

void DesignCanvas::UIDIndex::add(const PrintItem *item)
{
    // Items with an empty UID are recorded here too, since refreshUIDIndex compares this list with
    // the bands position by position; only byName leaves them out.
    seen.emplace_back(item, item->UID());
    if (!item->UID().isEmpty())
        byName.insert(foldedUID(item->UID()), item);
}

void DesignCanvas::refreshUIDIndex()
{
    // Usually the bands only gained items at the end since the last batch
    // (a load appends band after band): those are added; any other change
    // means a new index.
    size_t at = 0;
    bool valid = m_uidIndex != nullptr;
    for (const PrintBandRef &band : Bands) {
        if (!band || !valid)
            continue;
        for (const PrintItemRef &item : band->Items()) {
            if (!item)
                continue;
            if (at < m_uidIndex->seen.size()) {
                // The saved UID reveals a rename, which the pointer alone would not. The saved
                // pointer is only compared, not dereferenced, as its item may be gone by now.
                const auto &[known, uid] = m_uidIndex->seen[at];
                if (known != item.get() || uid != item->UID()) {
                    valid = false;
                    break;
                }
            } else {
                m_uidIndex->add(item.get());
            }
            ++at;
        }
    }
    // Catches items removed from the end: with 5 recorded and 3 met, at stops at 3 and the index
    // is rebuilt. Appended items were added above, so there the two counts agree.
    if (valid && at == m_uidIndex->seen.size())
        return;
    m_uidIndex = std::make_unique<UIDIndex>();
    for (const PrintBandRef &band : Bands)
        if (band)
            for (const PrintItemRef &item : band->Items())
                if (item)
                    m_uidIndex->add(item.get());
}

DesignCanvas::UIDBatch::UIDBatch(DesignCanvas &canvas) : m_canvas(canvas)
{
    // A nested batch relies on the outermost one's refresh and costs no pass over the items.
    if (m_canvas.m_uidBatches++ == 0)
        m_canvas.refreshUIDIndex();
}

DesignCanvas::UIDBatch::~UIDBatch()
{
    if (--m_canvas.m_uidBatches > 0 || m_canvas.m_blankUIDs == 0)
        return;
    // The count is reset before the exception test, so a failed load does not pass its blanks on
    // to the next batch.
    const qint64 blank = std::exchange(m_canvas.m_blankUIDs, 0);
    // A load that failed says why it failed instead.
    if (std::uncaught_exceptions() > 0)
        return;
    modGlobals::MessageBox(mStrings::UID_Cannot_be_Blank(QString()),
                           mStrings::UIDs_must_have_a_name(QString())
                               + QStringLiteral(" %1 of the items read have none.").arg(blank));
}

bool DesignCanvas::DeferBlankUID()
{
    if (m_uidBatches == 0)
        return false;
    ++m_blankUIDs;
    return true;
}

void DesignCanvas::UIDBatch::Added(const PrintItem *item)
{
    if (item && m_canvas.m_uidIndex)
        m_canvas.m_uidIndex->add(item);
}

void DesignCanvas::UIDBatch::AddedBand(const PrintBand &band)
{
    for (const PrintItemRef &item : band.Items())
        Added(item.get());
}

bool DesignCanvas::IsUniqueName(const PrintItem *item, const QString &name) const
{
    if (name.isEmpty())
        return true;
    if (m_uidBatches > 0 && m_uidIndex) {
        const auto [first, last] = m_uidIndex->byName.equal_range(foldedUID(name));
        // The folded key only selects candidates; TextEquals on the item's current UID decides,
        // and the asking item does not conflict with itself.
        for (auto it = first; it != last; ++it)
            if (it.value() != item && TextEquals(it.value()->UID(), name))
                return false;
        return true;
    }
    for (const PrintBandRef &band : Bands) {
        if (!band)
            continue;
        for (const PrintItemRef &other : band->Items()) {
            // Letter case folds one unit to one unit, so texts of other
            // lengths never match; loading asks this once per item.
            if (other && other.get() != item && other->UID().size() == name.size() && TextEquals(other->UID(), name))
                return false;
        }
    }
    return true;
}

QString DesignCanvas::GetUniqueName(const PrintItem *item, const QString &name) const
{
    QString stem = name;
    // Item12 gives the stem Item and then tries Item1, Item2 and so on. A name made of digits
    // keeps its first one: 123 becomes 1, so the first candidate is 11.
    while (stem.size() > 1 && stem.back().isDigit())
        stem.chop(1);
    for (qint64 n = 1;; ++n) {
        const QString candidate = stem + QString::number(n);
        if (IsUniqueName(item, candidate))
            return candidate;
    }
}

void DesignCanvas::AdjustBands()
{
    // Sorting must come before stacking, because SetTop below overwrites the positions that give
    // the order.
    PrintBand::SortBandsByTop(Bands);
    double runningTop = std::trunc(dTopMargin);
    qint64 index = 0;
    for (const PrintBandRef &band : Bands) {
        if (!band || !IsShown(*band))
            continue;
        band->SetTop(runningTop);
        band->Index = index++;
        // Tops stay whole numbers: a band at 36 with a design height of 50.7 puts the next one at
        // 86. Hidden bands take no room and keep their old Top and Index.
        runningTop = std::trunc(runningTop + band->DesignHeight());
    }
}

void DesignCanvas::Draw(GraphicsSurface &g)
{
    g.SetForeColor(QColor(Qt::white));
    g.FillRect(0, 0, g.Width(), g.Height());
    AdjustBands();
    std::vector<PrintBandRef> shown;
    for (const PrintBandRef &band : Bands) {
        if (band && IsShown(*band))
            shown.push_back(band);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        shown[i]->Index = qint64(i);
        shown[i]->DrawPass1(g, QualityScale, i > 0);
    }
    // A separate loop, so that the second pass of one band is not painted over by the first pass
    // of a later band.
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i]->DrawPass2(g, QualityScale, i > 0);
}

}  // namespace DEZ_PrintKit
