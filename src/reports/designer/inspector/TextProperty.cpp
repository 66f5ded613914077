/*
 * Draws a text row through the base class's label and one-line value, then adds a round "..." mark
 * to editable text-area rows.
 */
#include "reports/designer/inspector/TextProperty.h"

#include "platform/GraphicsSurface.h"

namespace DEZ_PropertyListKit {

TextProperty::TextProperty(const QString &caption, const Variant &value, bool readOnly)
{
    Caption = caption;
    Value = value;
    ReadOnly = readOnly;
}

void TextProperty::Draw(GraphicsSurface &g, int y)
{
    DrawLabel(g, y);
    bool cut = false;
    DrawCutValue(g, y, cut);
    if (cut)
        IsTextArea = true;
    // The white box clears the ground for the mark, and black is restored last because the rows
    // share one surface.
    if (IsTextArea && !ReadOnly) {
        const double w = g.Width();
        g.SetForeColor(QColor(0xFF, 0xFF, 0xFF));
        g.FillRect(w - 16, y, 13, 16);
        g.SetForeColor(QColor(0xA4, 0xA4, 0xA4));
        g.FillOval(w - 14, y + 3, 10, 10);
        g.SetForeColor(QColor(0xFF, 0xFF, 0xFF));
        g.DrawString(QStringLiteral("..."), w - 14, y + 9);
        g.SetForeColor(QColor(0, 0, 0));
    }
}

}  // namespace DEZ_PropertyListKit
