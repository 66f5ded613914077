#pragma once

#include "reports/definition/items/PrintItem.h"

#include <QImage>
#include <QList>
#include <QStringList>

#include <vector>

class GraphicsSurface;

namespace DEZ_PrintKit {

// The measuring surface outside paint events: a 1 x 1 picture and its
// surface, made when a design canvas opens (a later opening replaces both).
// Callers set its font and measure text on it. Main thread only; both are
// absent until the first canvas opens.
void MakeScratchGraphics();
GraphicsSurface *ScratchGraphics();
const QImage *ScratchPicture();

// True for the eight item kinds (and classes derived from them); false for a
// band, the selection frame and no item.
bool IsItemCopyable(const PrintItem *item);

// Each value as text, in order.
QStringList VariantArrayToStringArray(const QList<Variant> &values);

// The distinct table names (the text before the first ".") that the field
// items of the bands name, in order of first appearance; letter case ignored.
// NilObjectException at a missing band.
QStringList ExtractReportTables(const std::vector<PrintBandRef> *bands);

}  // namespace DEZ_PrintKit
