#pragma once

#include "platform/Color.h"
#include "reports/model/IRenderer.h"
#include "reports/model/TextLayout.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class Barcode;
class GraphicsSurface;

namespace QMR_Zadaru {

// What every report renderer keeps between the calls of one walk: the stack
// of open style sets (document, page, groups; outermost first) and the
// summed origin of the open groups, with the box rule they all share.
class RendererBase : public IRenderer {
public:
    // An item's box in whole output units: left and top rounded down, right
    // and bottom up, so that it covers every unit the model box touches.
    struct Box {
        qint64 x = 0;
        qint64 y = 0;
        qint64 w = 0;
        qint64 h = 0;
        bool IsEmpty() const { return w == 0 || h == 0; }
    };

    // The box of `bounds` (relative to the open groups) through the view;
    // nothing when a coordinate does not convert to a whole number (NaN,
    // infinite, beyond 64 bits): such an item is not drawn.
    std::optional<Box> OutputBounds(const View &view, const QMR_Zadaru::Rect &bounds) const;

    const std::vector<StyleSetRef> &StyleStack() const { return m_aroStyle; }
    double GroupX() const { return m_dGroupX; }
    double GroupY() const { return m_dGroupY; }

protected:
    void PushStyle(const StyleSetRef &style);
    void PopStyle(const StyleSetRef &style);
    void EnterGroup(GroupItem &group);
    void LeaveGroup(GroupItem &group);
    void ResetGroupOffset();

    // The value of the key from the item's own set, then the stack, then the
    // default; a stored value that does not convert counts as the default.
    ::Color ResolveColor(const StyleSetRef &own, const QString &key, quint32 defaultValue) const;
    double ResolveDouble(const StyleSetRef &own, const QString &key, double defaultValue) const;
    bool ResolveBool(const StyleSetRef &own, const QString &key, bool defaultValue) const;
    QString ResolveText(const StyleSetRef &own, const QString &key, const QString &defaultValue) const;
    TextLayout::Font ResolveFont(const StyleSetRef &own) const;

    // The symbol of a barcode item, or nullptr (with one line on standard
    // error) for a number the symbology table does not offer or data the
    // library refuses.
    static std::unique_ptr<::Barcode> EncodeBarcode(const BarcodeItem &item);
    // What stands in for a symbol that cannot be drawn: a light-grey box
    // framed in grey.
    static void DrawRefusedBarcode(GraphicsSurface &g, double x, double y, double w, double h);

    std::vector<StyleSetRef> m_aroStyle;
    double m_dGroupX = 0;
    double m_dGroupY = 0;
};

}  // namespace QMR_Zadaru
