#pragma once

namespace QMR_Zadaru {

// A box in points, the answer of every Bounds. Stored as given: a negative
// width or height stays negative, and the right and bottom edges are left to
// whoever needs them.
class Rect {
public:
    Rect(double left, double top, double width, double height)
        : m_dHeight(height), m_dLeft(left), m_dTop(top), m_dWidth(width)
    {
    }

    double Height() const { return m_dHeight; }
    double Left() const { return m_dLeft; }
    double Top() const { return m_dTop; }
    double Width() const { return m_dWidth; }

private:
    double m_dHeight;
    double m_dLeft;
    double m_dTop;
    double m_dWidth;
};

}  // namespace QMR_Zadaru
