#pragma once

#include "reports/model/ModelTypes.h"

namespace QMR_Zadaru {

// One output format. The walk calls one operation per element, passing the
// element itself and the View of the walk; the renderer does all drawing.
// A group's children arrive with coordinates relative to the group: the
// renderer adds the open groups' origins itself, and keeps the stack of open
// style sets (document, page, groups) for ResolveStyle.
class IRenderer {
public:
    virtual ~IRenderer() = default;

    virtual void Barcode(BarcodeItem &item, const View &view) = 0;
    virtual void BeginDocument(Document &document, const View &view) = 0;
    virtual void BeginGroup(GroupItem &group, const View &view) = 0;
    virtual void BeginPage(IPage &page, const View &view) = 0;
    virtual void EndDocument(Document &document, const View &view) = 0;
    virtual void EndGroup(GroupItem &group, const View &view) = 0;
    virtual void EndPage(IPage &page, const View &view) = 0;
    virtual void Image(ImageItem &item, const View &view) = 0;
    virtual void Line(LineItem &item, const View &view) = 0;
    virtual void Oval(OvalItem &item, const View &view) = 0;
    virtual void PlainText(TextItem &item, const View &view) = 0;
    virtual void Rect(RectItem &item, const View &view) = 0;
    virtual void RoundRect(RoundRectItem &item, const View &view) = 0;
};

}  // namespace QMR_Zadaru
