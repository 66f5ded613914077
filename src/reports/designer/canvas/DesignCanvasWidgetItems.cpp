// Adding items, field labels, page links, duplicating to the right and the
// band editor of the design canvas. The first version of this file holds
// empty forms so that the canvas links; they are replaced here by the
// complete ones.
#include "reports/designer/canvas/DesignCanvasWidget.h"

namespace DEZ_PrintKit {

void DesignCanvasWidget::AddBarcode() {}
void DesignCanvasWidget::AddBarcode(int, int) {}
void DesignCanvasWidget::AddConstant(const QString &) {}
void DesignCanvasWidget::AddConstant(int, int, const QString &) {}
void DesignCanvasWidget::AddField(const QString &) {}
void DesignCanvasWidget::AddField(int, int, const QString &) {}
void DesignCanvasWidget::AddLine() {}
void DesignCanvasWidget::AddLine(int, int) {}
void DesignCanvasWidget::AddOval() {}
void DesignCanvasWidget::AddOval(int, int) {}
void DesignCanvasWidget::AddPicture() {}
void DesignCanvasWidget::AddPicture(int, int) {}
void DesignCanvasWidget::AddPicture(int, int, const QString &) {}
void DesignCanvasWidget::AddRect() {}
void DesignCanvasWidget::AddRect(int, int) {}
void DesignCanvasWidget::AddText() {}
void DesignCanvasWidget::AddText(int, int) {}
void DesignCanvasWidget::AddLabelsAbove() {}
void DesignCanvasWidget::AddLabelsLeft() {}
void DesignCanvasWidget::AddLabelsToHeader() {}
void DesignCanvasWidget::AddHTMLLinks() {}
void DesignCanvasWidget::DuplicateRight(const PrintItemRef &) {}
void DesignCanvasWidget::ShowBandEditor() {}

}  // namespace DEZ_PrintKit
