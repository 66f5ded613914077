/*
 * Passes value changes on to the bound canvas, except while SetValues holds the flag that
 * ValueChanged checks.
 */
#include "reports/designer/canvas/SCScrollBar.h"

#include "platform/ScopeGuard.h"
#include "reports/designer/canvas/ScrollCanvas.h"

SCScrollBar::SCScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent)
{
    connect(this, &QScrollBar::valueChanged, this, [this] { ValueChanged(); });
}

void SCScrollBar::SetValues(int value, int maximum)
{
    noReportChange = true;
    const ScopeGuard reset([this] { noReportChange = false; });
    // The maximum goes first because Qt clamps the value to the range: 150 would stop at an old
    // maximum of 100.
    setMaximum(maximum);
    setValue(value);
}

void SCScrollBar::ValueChanged()
{
    // A bar no canvas has bound yet has no one to tell.
    if (!noReportChange && client)
        client->ScrollbarValueChanged();
}
