/*
 * Holds a line as two end points and answers for its box, moves, copies, drawing and named
 * properties. The ends keep the order they were given in, and only Bounds sorts them. Both ways of
 * copying end in the tagged constructor, and drawing is handed to the renderer.
 */
#include "reports/model/LineItem.h"

#include "reports/model/IRenderer.h"
#include "reports/model/StyleSet.h"

namespace QMR_Zadaru {

LineItem::LineItem(double x1, double y1, double x2, double y2)
    : LineItem(x1, y1, x2, y2, std::make_shared<StyleSet>())
{
}

LineItem::LineItem(double x1, double y1, double x2, double y2, StyleSetRef style)
    : Item(std::move(style)), m_dX1(x1), m_dX2(x2), m_dY1(y1), m_dY2(y2)
{
}

LineItem::LineItem(const std::shared_ptr<const LineItem> &other) : LineItem(Source(other), CopyTag()) {}

LineItem::LineItem(const LineItem &source, CopyTag tag)
    : Item(source, tag), m_dX1(source.m_dX1), m_dX2(source.m_dX2), m_dY1(source.m_dY1), m_dY2(source.m_dY2)
{
}

Rect LineItem::Bounds()
{
    // The ends may run either way: from (10, 5) to (4, 8) the box has left 4, top 5, width 6 and
    // height 3.
    const double left = m_dX1 > m_dX2 ? m_dX2 : m_dX1;
    const double right = m_dX1 > m_dX2 ? m_dX1 : m_dX2;
    const double top = m_dY1 > m_dY2 ? m_dY2 : m_dY1;
    const double bottom = m_dY1 > m_dY2 ? m_dY1 : m_dY2;
    return QMR_Zadaru::Rect(left, top, right - left, bottom - top);
}

void LineItem::SetLeft(double value)
{
    if (AlmostEqual(value, m_dX1))
        return;
    // Left is the first end even when that lies to the right: with X1 10 and X2 4, a value of 12
    // gives a delta of 2 and ends at 12 and 6.
    const double delta = value - m_dX1;
    m_dX1 += delta;
    m_dX2 += delta;
    ItemChanged(*this);
}

void LineItem::SetTop(double value)
{
    if (AlmostEqual(value, m_dY1))
        return;
    const double delta = value - m_dY1;
    m_dY1 += delta;
    m_dY2 += delta;
    ItemChanged(*this);
}

ItemRef LineItem::Clone() const
{
    // make_shared could not reach the protected constructor, hence the plain new.
    return ItemRef(new LineItem(*this, CopyTag()));
}

void LineItem::Render(IRenderer *renderer, const View &view)
{
    if (!renderer)
        throw NilObjectException();
    renderer->Line(*this, view);
}

QStringList LineItem::Keys() const
{
    // A name added here needs a branch in LookupProperty too, unless LookupShared answers it.
    static const QStringList keys{QStringLiteral("type"), QStringLiteral("x1"),       QStringLiteral("y1"),
                                  QStringLiteral("x2"),   QStringLiteral("y2"),       QStringLiteral("metadata"),
                                  QStringLiteral("style")};
    return keys;
}

bool LineItem::LookupProperty(const QString &name, Variant &answer) const
{
    if (Is(name, "type"))
        answer = QStringLiteral("line");
    else if (Is(name, "x1"))
        answer = m_dX1;
    else if (Is(name, "y1"))
        answer = m_dY1;
    else if (Is(name, "x2"))
        answer = m_dX2;
    else if (Is(name, "y2"))
        answer = m_dY2;
    else
        return LookupShared(name, answer);
    return true;
}

}  // namespace QMR_Zadaru
