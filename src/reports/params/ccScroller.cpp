/*
 * Stacks parameter rows in a column and passes Validate and Save on to them in order. AppendRow
 * and DeleteAllRows change the row list and then call AdjustRows, which sets positions and the
 * pane's height; resizeEvent handles row widths only.
 */
#include "reports/params/ccScroller.h"

#include "platform/RuntimeException.h"
#include "reports/params/itrDynamicRows.h"

ccScroller::ccScroller(QWidget *parent)
    : QWidget(parent)
{
    resize(100, 100);
    setFocusPolicy(Qt::NoFocus);
}

void ccScroller::AppendRow(itrDynamicRows *row)
{
    auto *control = dynamic_cast<QWidget *>(row);
    if (!control)
        throw IllegalCastException(QStringLiteral("A parameter row must be a container control"));
    const int height = control->height();
    control->setParent(this);
    // The top of 0 is provisional until AdjustRows runs. Reparenting hides a widget, hence the
    // show that follows.
    control->setGeometry(20, 0, width() - 40, height);
    control->show();
    aroRows.push_back(row);
    AdjustRows();
    emit ListResized();
}

void ccScroller::DeleteAllRows()
{
    while (!aroRows.empty()) {
        auto *control = dynamic_cast<QWidget *>(aroRows.back());
        aroRows.pop_back();
        control->hide();
        control->close();
        // Deletion waits for the event loop, so a row may still be finishing one of its own
        // events.
        control->deleteLater();
    }
    AdjustRows();
}

void ccScroller::Save()
{
    // A row can throw when it has no valid entry, leaving the rows above it already saved; call
    // Validate first.
    for (itrDynamicRows *row : aroRows)
        row->Save();
}

bool ccScroller::Validate()
{
    for (itrDynamicRows *row : aroRows) {
        if (!row->Validate())
            return false;
    }
    return true;
}

void ccScroller::AdjustRows()
{
    // Rows 66 and 50 high get tops 0 and 66, and the pane becomes 116 high.
    int top = 0;
    for (itrDynamicRows *row : aroRows) {
        auto *control = dynamic_cast<QWidget *>(row);
        control->move(control->x(), top);
        top += control->height();
    }
    resize(width(), top);
}

void ccScroller::resizeEvent(QResizeEvent *)
{
    // Rows are locked to the pane's left and right edges.
    for (itrDynamicRows *row : aroRows) {
        auto *control = dynamic_cast<QWidget *>(row);
        control->resize(width() - 40, control->height());
    }
}
