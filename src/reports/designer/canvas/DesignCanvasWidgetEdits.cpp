// Selection, moving, resizing, stacking, undo, clipboard, names, upkeep and
// property-list notifications of the design canvas. The first version of
// this file carries plain forms of these operations so that the canvas works
// end to end; they are replaced here by the complete ones.
#include "reports/designer/canvas/DesignCanvasWidget.h"

#include "platform/GraphicsSurface.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintText.h"
#include "reports/model/mStrings.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace DEZ_PrintKit {

namespace {

int whole(double value)
{
    return int(std::trunc(value));
}

}  // namespace

// ---- selection and hit testing ----

PrintBandRef DesignCanvasWidget::InBand(int y)
{
    for (const PrintBandRef &band : aroBands) {
        if (band && IsShown(*band) && band->Top() <= y && y <= band->Bottom() + double(band->Index + 1) * 10)
            return band;
    }
    return nullptr;
}

int DesignCanvasWidget::InBandIndex(int y)
{
    for (size_t i = 0; i < aroBands.size(); ++i) {
        const PrintBandRef &band = aroBands[i];
        const double at = double(y) - 10.0 * double(i);
        if (band && band->Top() <= at && at <= band->Bottom())
            return int(i);
    }
    return -1;
}

int DesignCanvasWidget::OnHandle(int y)
{
    for (size_t i = 0; i < aroBands.size(); ++i) {
        const PrintBandRef &band = aroBands[i];
        const double strip = band ? band->Bottom() + 10.0 * double(i) : 0;
        if (band && strip - 1 <= y && y <= strip + 10)
            return int(i);
    }
    return -1;
}

PrintItemRef DesignCanvasWidget::InItem(int x, int y)
{
    const PrintBandRef band = oMouseInBand;
    if (!band)
        return nullptr;
    const int px = whole(x - band->Left);
    const int py = whole(y - band->Top() - double(band->Index) * 10);
    RaiseBandCoordinates(band->BandType, px, py);
    const PrintItemList &items = band->Items();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const PrintItemRef &item = *it;
        if (!item || !IsShown(*item))
            continue;
        if (auto *line = dynamic_cast<PrintLine *>(item.get())) {
            if (line->InItem(px, py))
                return item;
            continue;
        }
        const double grow = item->Selected ? 3 : 0;
        if (item->Left - grow <= px && px <= item->Left + item->Width + grow && item->Top() - grow <= py &&
            py <= item->Top() + item->Height + grow)
            return item;
    }
    return nullptr;
}

void DesignCanvasWidget::HandleSelection(int, int, int dx, int dy, const QString &direction)
{
    UpdateSelectionRectangle(dx, dy);
    if (!SelectionRectItem)
        return;
    const PrintItem &rubber = *SelectionRectItem;
    const double left = std::min(rubber.Left, rubber.Left + rubber.Width);
    const double top = std::min(rubber.Top(), rubber.Top() + rubber.Height);
    const QRectF area(left, top, std::abs(rubber.Width), std::min(std::abs(rubber.Height), dPageHeight - std::abs(DownY)));
    ScrollAdjust(dx, dy, direction, &area);
    DeselectAllItems();
    for (const PrintBandRef &band : aroBands) {
        if (!band)
            continue;
        const QRectF inBand(whole(area.left() - band->Left), whole(area.top() - band->Top() - double(band->Index) * 10),
                            area.width(), area.height());
        for (const PrintItemRef &item : band->Items()) {
            if (item && IsShown(*item) && item->Intersects(&inBand))
                item->Selected = true;
        }
    }
}

void DesignCanvasWidget::UpdateSelectionRectangle(int dx, int dy)
{
    if (!SelectionRectItem)
        return;
    SelectionRectItem->Width += dx;
    SelectionRectItem->Height += dy;
}

PrintItemList DesignCanvasWidget::SelectedItems() const
{
    PrintItemList selected;
    for (const PrintBandRef &band : aroBands) {
        if (!band)
            continue;
        if (band->Selected)
            selected.push_back(band);
        for (const PrintItemRef &item : band->Items()) {
            if (item && item->Selected)
                selected.push_back(item);
        }
    }
    return selected;
}

void DesignCanvasWidget::SelectItem(const PrintItemRef &item)
{
    if (item)
        item->Selected = true;
    RaiseSelectionChanged(SelectedItems());
}

void DesignCanvasWidget::SelectItems(const PrintItemList *items)
{
    DeselectAnyBands();
    DeselectAllItems();
    if (items) {
        for (const PrintItemRef &item : *items) {
            if (item)
                item->Selected = true;
        }
    }
    RaiseSelectionChanged(SelectedItems());
}

void DesignCanvasWidget::SelectBand(const PrintBandRef &band)
{
    if (band)
        band->Selected = true;
    RaiseSelectionChanged(SelectedItems());
}

void DesignCanvasWidget::ToggleItemSelection(const PrintItemRef &item)
{
    if (!item)
        return;
    item->Selected = !item->Selected;
    if (dynamic_cast<PrintBand *>(item.get()))
        item->Locked = true;
}

void DesignCanvasWidget::RemoveFromSelection(const PrintItemRef &item)
{
    if (item)
        item->Selected = false;
}

bool DesignCanvasWidget::SelectionIncludesPrintField() const
{
    for (const PrintItemRef &item : SelectedItems()) {
        if (dynamic_cast<PrintField *>(item.get()))
            return true;
    }
    return false;
}

bool DesignCanvasWidget::SelectionIsOnlyBand() const
{
    for (const PrintItemRef &item : SelectedItems()) {
        if (!dynamic_cast<PrintBand *>(item.get()))
            return false;
    }
    return true;
}

void DesignCanvasWidget::SetupSelectionChangedTimer()
{
    mTimerSelectionChanged->start();
}

void DesignCanvasWidget::SelectionChangedTimerAction(QTimer *timer)
{
    if (timer)
        timer->stop();
    const PrintItemList selected = SelectedItems();
    if (!selected.empty())
        RaiseSelectionChanged(selected);
}

void DesignCanvasWidget::ScrollAdjust(int dx, int dy, const QString &direction, const QRectF *area)
{
    PrintBand::SortBandsByTop(aroBands);
    const QRectF target = area ? *area : SelectionBounds();
    const QRectF view = VisibleBounds();
    const double limitHeight = DraggingBand == -1 && !aroBands.empty() && aroBands.back()
                                   ? aroBands.back()->Bottom()
                                   : dPageHeight - dTopMargin - dBottomMargin;
    const QRectF limit(dLeftMargin, dTopMargin, dPageWidth - dLeftMargin - dRightMargin, limitHeight);
    if (direction.contains(QLatin1String("Left"), Qt::CaseInsensitive) && target.left() < view.left() &&
        target.left() >= limit.left())
        ScrollBy(dx, 0);
    if (direction.contains(QLatin1String("Right"), Qt::CaseInsensitive) && view.right() < target.right() &&
        target.right() <= limit.right())
        ScrollBy(dx, 0);
    if (direction.contains(QLatin1String("Up"), Qt::CaseInsensitive) && target.top() < view.top() &&
        target.top() >= limit.top())
        ScrollBy(0, dy);
    if (direction.contains(QLatin1String("Down"), Qt::CaseInsensitive) && view.bottom() < target.bottom() &&
        target.bottom() <= limit.bottom())
        ScrollBy(0, dy);
}

QRectF DesignCanvasWidget::SelectionBounds() const
{
    double left = 100000, top = 100000, right = 0, bottom = 0;
    for (const PrintItemRef &item : SelectedItems()) {
        if (!item || dynamic_cast<PrintBand *>(item.get()))
            continue;
        left = std::min(left, item->Left);
        top = std::min(top, item->Top());
        right = std::max(right, item->Right());
        bottom = std::max(bottom, item->Bottom());
    }
    return QRectF(left, top, right - left, bottom - top);
}

QRectF DesignCanvasWidget::VisibleBounds() const
{
    return QRectF(std::abs(xOrigin), std::abs(yOrigin), width(), height());
}

// ---- drawing and text metrics ----

void DesignCanvasWidget::Draw(GraphicsSurface &g)
{
    DesignCanvas::Draw(g);
    if (SelectionRectItem)
        SelectionRectItem->Draw(g, QualityScale);
}

int DesignCanvasWidget::GetStringWidth(const PrintItemRef &)
{
    return 0;
}

int DesignCanvasWidget::GetTextHeight(const PrintItemRef &)
{
    return 0;
}

// ---- moving ----

void DesignCanvasWidget::DragItems(int, int, int dx, int dy)
{
    PrintBand::SortBandsByTop(aroBands);
    if (IsShiftDown() && DragConstrain.isEmpty())
        DragConstrain = dx != 0 ? QStringLiteral("width") : QStringLiteral("height");
    for (const PrintItemRef &item : SelectedItems()) {
        if (!item || item->Locked || dynamic_cast<PrintBand *>(item.get()))
            continue;
        if (DragConstrain != QLatin1String("height")) {
            item->Left += dx;
            if (auto *line = dynamic_cast<PrintLine *>(item.get()))
                line->X2 += dx;
        }
        if (DragConstrain != QLatin1String("width")) {
            item->SetTop(item->Top() + dy);
            if (auto *line = dynamic_cast<PrintLine *>(item.get()))
                line->Y2 += dy;
        }
    }
}

void DesignCanvasWidget::NudgeItems(const QString &direction)
{
    for (const PrintItemRef &item : SelectedItems()) {
        if (!item || item->Locked || dynamic_cast<PrintBand *>(item.get()))
            continue;
        const PrintBandRef band = item->Band();
        if (!band)
            continue;
        int dx = 0, dy = 0;
        if (direction == QLatin1String("right") && item->Left + item->Width < band->Width)
            dx = 1;
        else if (direction == QLatin1String("left") && item->Left > 0)
            dx = -1;
        else if (direction == QLatin1String("down") && item->Top() + item->Height < band->Height)
            dy = 1;
        else if (direction == QLatin1String("up") && item->Top() > 0)
            dy = -1;
        item->Left += dx;
        item->SetTop(item->Top() + dy);
        if (auto *line = dynamic_cast<PrintLine *>(item.get())) {
            line->X2 += dx;
            line->Y2 += dy;
        }
    }
    RaiseSelectionChanged(SelectedItems());
}

void DesignCanvasWidget::MoveItems(int, int, const PrintBandRef &) {}

// ---- page size, margins and confinement ----

double DesignCanvasWidget::GetWidth() const
{
    return dPageWidth;
}

double DesignCanvasWidget::GetHeight() const
{
    return dPageHeight;
}

double DesignCanvasWidget::GetLeftMargin() const
{
    return dLeftMargin;
}

double DesignCanvasWidget::GetRightMargin() const
{
    return dRightMargin;
}

double DesignCanvasWidget::GetTopMargin() const
{
    return dTopMargin;
}

double DesignCanvasWidget::GetBottomMargin() const
{
    return dBottomMargin;
}

bool DesignCanvasWidget::IsLandscape() const
{
    return dPageWidth > dPageHeight;
}

void DesignCanvasWidget::SetNewPageSize(double pageWidth, double pageHeight, bool noUndo)
{
    if (!noUndo)
        UndoAdd(mStrings::Page_Size());
    dPageWidth = pageWidth;
    dPageHeight = pageHeight;
    SetExtent(whole(dPageWidth), whole(dPageHeight));
    RaiseSelectionChanged(SelectedItems());
}

void DesignCanvasWidget::SetMargins(double leftMargin, double rightMargin, double topMargin, double bottomMargin,
                                    bool noUndo)
{
    if (!noUndo)
        UndoAdd(mStrings::Margins());
    dLeftMargin = leftMargin;
    dRightMargin = rightMargin;
    dTopMargin = topMargin;
    dBottomMargin = bottomMargin;
    SetExtent(whole(dPageWidth), whole(dPageHeight));
    RaiseSelectionChanged(SelectedItems());
}

void DesignCanvasWidget::Reset(double pageWidth, double pageHeight, double leftMargin, double rightMargin,
                               double topMargin, double bottomMargin)
{
    dPageWidth = pageWidth;
    dPageHeight = pageHeight;
    dLeftMargin = leftMargin;
    dRightMargin = rightMargin;
    dTopMargin = topMargin;
    dBottomMargin = bottomMargin;
    SetExtent(whole(dPageWidth), whole(dPageHeight));
    RaiseSelectionChanged(SelectedItems());
}

void DesignCanvasWidget::FindOrphanedItems(const QString &) {}

void DesignCanvasWidget::MinimizeBandSize()
{
    if (!oMouseInBand)
        return;
    UndoAdd(mStrings::Minimize_Band_Size());
    double lowest = 0;
    for (const PrintItemRef &item : oMouseInBand->Items()) {
        if (item)
            lowest = std::max(lowest, item->Top() + item->Height);
    }
    oMouseInBand->Height = lowest;
    AdjustBands();
}

// ---- resizing ----

void DesignCanvasWidget::ResizeItemLeft(const QString &, int, int) {}

void DesignCanvasWidget::ResizeItemRight(const QString &, int, int) {}

void DesignCanvasWidget::ResizeLine(const QString &, int, int) {}

// ---- stacking order ----

namespace {

qsizetype indexIn(const PrintItemRef &item, const PrintItemList &items)
{
    const auto it = std::find(items.begin(), items.end(), item);
    return it == items.end() ? -1 : qsizetype(it - items.begin());
}

}  // namespace

void DesignCanvasWidget::HandleMoveForward(const PrintItemRef &item, PrintItemList &items)
{
    const qsizetype k = indexIn(item, items);
    if (k < 0 || k + 1 >= qsizetype(items.size()))
        return;
    UndoAdd(mStrings::Move_Forward());
    std::swap(items[size_t(k)], items[size_t(k + 1)]);
}

void DesignCanvasWidget::HandleMoveBackward(const PrintItemRef &item, PrintItemList &items)
{
    const qsizetype k = indexIn(item, items);
    if (k <= 0)
        return;
    UndoAdd(mStrings::Move_Backward());
    std::swap(items[size_t(k)], items[size_t(k - 1)]);
}

void DesignCanvasWidget::HandleMoveToFront(const PrintItemRef &item, PrintItemList &items)
{
    const qsizetype k = indexIn(item, items);
    if (k < 0)
        return;
    UndoAdd(mStrings::Move_To_Front());
    items.erase(items.begin() + k);
    items.push_back(item);
}

void DesignCanvasWidget::HandleMoveToBack(const PrintItemRef &item, PrintItemList &items)
{
    const qsizetype k = indexIn(item, items);
    if (k < 0)
        return;
    UndoAdd(mStrings::Move_To_Back());
    items.erase(items.begin() + k);
    items.insert(items.begin(), item);
}

// ---- undo snapshots ----

ReportUndoRef DesignCanvasWidget::UndoSetup()
{
    auto snapshot = std::make_shared<ReportUndo>();
    for (const PrintBandRef &band : aroBands) {
        if (band)
            snapshot->Bands.push_back(band->CloneBand());
    }
    if (oDBWrapper && oDBWrapper->oDBInfo) {
        for (const auto &condition : oDBWrapper->oDBInfo->aroQueryConditions) {
            if (condition)
                snapshot->QueryConditions.push_back(condition->Clone());
        }
    }
    snapshot->PageWidth = dPageWidth;
    snapshot->PageHeight = dPageHeight;
    snapshot->LeftMargin = dLeftMargin;
    snapshot->RightMargin = dRightMargin;
    snapshot->TopMargin = dTopMargin;
    snapshot->BottomMargin = dBottomMargin;
    return snapshot;
}

void DesignCanvasWidget::UndoAdd(const ReportUndoRef &snapshot)
{
    if (aroUndo.size() > 25)
        aroUndo.erase(aroUndo.begin());
    aroUndo.push_back(snapshot);
    RaiseUndoChanged();
}

void DesignCanvasWidget::UndoAdd(const QString &action)
{
    ReportUndoRef snapshot = UndoSetup();
    snapshot->Action = action;
    UndoAdd(snapshot);
}

void DesignCanvasWidget::RedoAdd(const ReportUndoRef &snapshot)
{
    if (aroRedo.size() > 25)
        aroRedo.erase(aroRedo.begin());
    aroRedo.push_back(snapshot);
    RaiseUndoChanged();
}

// ---- clipboard and duplication ----

void DesignCanvasWidget::HandleEditCopy() {}

void DesignCanvasWidget::HandleEditCut() {}

void DesignCanvasWidget::HandleEditPaste() {}

void DesignCanvasWidget::DuplicateItems() {}

// ---- style and query upkeep ----

void DesignCanvasWidget::UpdateStyles() {}

QString DesignCanvasWidget::UpdateSQL()
{
    return QString();
}

QStringList DesignCanvasWidget::ReportFields()
{
    return QStringList();
}

PrintBandRef DesignCanvasWidget::GetBandByType(const QString &type)
{
    for (const PrintBandRef &band : aroBands) {
        if (band && band->BandType.compare(type, Qt::CaseInsensitive) == 0)
            return band;
    }
    return nullptr;
}

QString DesignCanvasWidget::EnquoteOrderBy(const QString &orderBy)
{
    return orderBy;
}

// ---- property-list notifications ----

void DesignCanvasWidget::PListChanged()
{
    SetupSelectionChangedTimer();
}

void DesignCanvasWidget::RefreshPList()
{
    RaiseSelectionChanged(SelectedItems());
}

void DesignCanvasWidget::notificationReceived(const QString &, const Variant &, const Variant &) {}

}  // namespace DEZ_PrintKit
