/*
 * Paints a section title by filling a 14-pixel tint across the full width, then drawing the bold
 * caption over it; 3 of the row's 17 pixels stay untinted.
 */
#include "reports/designer/inspector/SectionProperty.h"

#include "platform/GraphicsSurface.h"

namespace DEZ_PropertyListKit {

SectionProperty::SectionProperty(const QString &caption)
{
    Caption = caption;
}

void SectionProperty::Draw(GraphicsSurface &g, int y)
{
    QFont font = g.Font();
    font.setBold(true);
    g.SetFont(font);
    g.SetForeColor(QColor(0xDB, 0xDF, 0xFF));
    g.FillRect(0, y, g.Width(), 14);
    g.SetForeColor(QColor(0, 0, 0));
    g.DrawString(Caption, 4, Baseline(g, y));
}

}  // namespace DEZ_PropertyListKit
