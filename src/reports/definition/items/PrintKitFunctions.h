#pragma once

#include "reports/definition/items/PrintItem.h"

#include <QList>
#include <QStringList>

#include <vector>

namespace DEZ_PrintKit {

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
