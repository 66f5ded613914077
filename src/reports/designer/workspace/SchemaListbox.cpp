/*
 * Presents a tree as a flat list whose rows are numbered from the top, with tags and the folder
 * mark stored in the items. A folder has children only while it is open: opening it calls
 * ExpandRow, whose AddRow and AddFolder calls land under that folder through m_expanding, and
 * closing it deletes them. Row numbers after a folder therefore shift whenever it opens or closes,
 * so a number must not be kept across such a change. The owner's callbacks are optional and are
 * tested before they are called.
 */
#include "reports/designer/workspace/SchemaListbox.h"

#include "platform/ScopeGuard.h"

#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace {

// The values sit on the item itself, so they stay with a row when its number changes.
enum Roles { kCellTagRole = Qt::UserRole + 1, kRowTagRole, kFolderRole };

// Draws a row's caption bold while the list's CellTextPaint asks for it.
class CaptionDelegate : public QStyledItemDelegate {
public:
    explicit CaptionDelegate(SchemaListbox *list) : QStyledItemDelegate(list), m_list(list) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base fills the option, font included, from the item, so the bold has to be set after
        // it.
        QStyledItemDelegate::initStyleOption(option, index);
        if (!m_list->CellTextPaint)
            return;
        const int row = m_list->RowOf(m_list->itemFromIndex(index));
        if (row >= 0 && m_list->CellTextPaint(row))
            option->font.setBold(true);
    }

private:
    SchemaListbox *m_list;
};

// Rows from the top, through every open folder.
void collect(QTreeWidgetItem *item, QList<QTreeWidgetItem *> &rows)
{
    // A parent comes before its children: a folder A holding a1 and a2, followed by B, gives the
    // numbers 0, 1, 2 and 3. Whether a folder is open is not tested here; closed ones have no
    // children to visit.
    rows.append(item);
    for (int i = 0; i < item->childCount(); ++i)
        collect(item->child(i), rows);
}

}  // namespace

SchemaListbox::SchemaListbox(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    header()->setStretchLastSection(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDropIndicatorShown(false);
    // Rows keep the order in which they were added, which the row numbers rely on.
    setSortingEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setItemDelegate(new CaptionDelegate(this));
    connect(this, &QTreeWidget::itemExpanded, this, &SchemaListbox::onExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &SchemaListbox::onCollapsed);
    // Change is looked up when the signal arrives, so the owner may set or replace it at any time.
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (Change)
            Change();
    });
}

QList<QTreeWidgetItem *> SchemaListbox::AllRows() const
{
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < topLevelItemCount(); ++i)
        collect(topLevelItem(i), rows);
    return rows;
}

// A null item gives an empty Variant, which lets callers pass on Item's result for a row that does
// not exist.
Variant SchemaListbox::CellTagOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, kCellTagRole).value<Variant>() : Variant();
}

Variant SchemaListbox::RowTagOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, kRowTagRole).value<Variant>() : Variant();
}

int SchemaListbox::RowCount() const
{
    return int(AllRows().size());
}

QTreeWidgetItem *SchemaListbox::Item(int row) const
{
    if (row < 0)
        return nullptr;
    QList<QTreeWidgetItem *> rows;
    // Gathers one top-level branch at a time and stops at the first that reaches the row, so rows
    // near the top do not walk the whole tree.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        collect(topLevelItem(i), rows);
        if (row < rows.size())
            return rows[row];
    }
    return nullptr;
}

int SchemaListbox::RowOf(const QTreeWidgetItem *item) const
{
    if (!item)
        return -1;
    // The cast only matches the list's element type; the item is compared, not changed. One that
    // is not in this tree gives -1.
    return int(AllRows().indexOf(const_cast<QTreeWidgetItem *>(item)));
}

void SchemaListbox::DeleteAllRows()
{
    m_lastIndex = -1;
    clear();
}

void SchemaListbox::addRow(const QString &text, bool folder)
{
    QTreeWidgetItem *item = nullptr;
    // While ExpandRow runs, new rows become children of the opening folder; at other times they go
    // to the end of the top level.
    if (m_expanding) {
        item = new QTreeWidgetItem(m_expanding);
    } else {
        item = new QTreeWidgetItem(this);
    }
    item->setText(0, text);
    item->setData(0, kFolderRole, folder);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    // A folder shows its disclosure triangle before it has any children:
    // they are made only when it opens.
    item->setChildIndicatorPolicy(folder ? QTreeWidgetItem::ShowIndicator
                                         : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // The number comes from the row's real position, which need not be the last: the first child
    // of a folder in row 2 gets 3 even when other rows follow the folder.
    m_lastIndex = RowOf(item);
}

void SchemaListbox::AddFolder(const QString &text)
{
    addRow(text, true);
}

void SchemaListbox::AddRow(const QString &text)
{
    addRow(text, false);
}

QString SchemaListbox::Cell(int row) const
{
    const QTreeWidgetItem *item = Item(row);
    return item ? item->text(0) : QString();
}

void SchemaListbox::SetCell(int row, const QString &text)
{
    // A row out of range is ignored here and in the other setters, while the getters answer with
    // an empty value.
    if (QTreeWidgetItem *item = Item(row))
        item->setText(0, text);
}

Variant SchemaListbox::CellTag(int row) const
{
    return CellTagOf(Item(row));
}

void SchemaListbox::SetCellTag(int row, const Variant &tag)
{
    // The Variant is wrapped whole in a QVariant, so CellTagOf must take it out again as a
    // Variant.
    if (QTreeWidgetItem *item = Item(row))
        item->setData(0, kCellTagRole, QVariant::fromValue(tag));
}

Variant SchemaListbox::RowTag(int row) const
{
    return RowTagOf(Item(row));
}

void SchemaListbox::SetRowTag(int row, const Variant &tag)
{
    if (QTreeWidgetItem *item = Item(row))
        item->setData(0, kRowTagRole, QVariant::fromValue(tag));
}

QPixmap SchemaListbox::RowPicture(int row) const
{
    const QTreeWidgetItem *item = Item(row);
    return item ? item->icon(0).pixmap(16, 16) : QPixmap();
}

void SchemaListbox::SetRowPicture(int row, const QPixmap &picture)
{
    if (QTreeWidgetItem *item = Item(row))
        item->setIcon(0, QIcon(picture));
}

bool SchemaListbox::IsFolder(int row) const
{
    const QTreeWidgetItem *item = Item(row);
    return item && item->data(0, kFolderRole).toBool();
}

bool SchemaListbox::Expanded(int row) const
{
    const QTreeWidgetItem *item = Item(row);
    return item && item->isExpanded();
}

void SchemaListbox::SetExpanded(int row, bool expanded)
{
    QTreeWidgetItem *item = Item(row);
    // Rows that are not folders never open. A real change signals onExpanded or onCollapsed during
    // the call, so the children have been made or deleted when it returns.
    if (!item || !IsFolder(row) || item->isExpanded() == expanded)
        return;
    item->setExpanded(expanded);
}

bool SchemaListbox::Selected(int row) const
{
    const QTreeWidgetItem *item = Item(row);
    return item && item->isSelected();
}

void SchemaListbox::SetSelected(int row, bool selected)
{
    if (QTreeWidgetItem *item = Item(row))
        item->setSelected(selected);
}

// Gives the topmost selected row, which with several selected need not be the one clicked last.
int SchemaListbox::ListIndex() const
{
    const QList<QTreeWidgetItem *> rows = AllRows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i]->isSelected())
            return i;
    return -1;
}

void SchemaListbox::onExpanded(QTreeWidgetItem *item)
{
    // Children are built fresh each time the folder opens.
    const int row = RowOf(item);
    // ExpandRow may open a folder inside this one. Putting the outer folder back afterwards lets
    // its remaining rows land in the right place; the guard does so even when the callback throws.
    QTreeWidgetItem *outer = m_expanding;
    m_expanding = item;
    const ScopeGuard done([this, outer] { m_expanding = outer; });
    if (ExpandRow && row >= 0)
        ExpandRow(row);
}

void SchemaListbox::onCollapsed(QTreeWidgetItem *item)
{
    // The rows go quietly: the selection of rows that no longer exist is
    // not news to anyone (the canvas keeps its own selection).
    const QSignalBlocker quiet(this);
    // Children left in place would appear twice, since the next opening adds them all again.
    qDeleteAll(item->takeChildren());
}

void SchemaListbox::mousePressEvent(QMouseEvent *event)
{
    // Noted before the callback, for startDrag. When MouseDown returns true the tree never sees
    // the press, so the selection stays as it was.
    m_pressed = itemAt(event->position().toPoint());
    if (MouseDown && MouseDown(event->position().toPoint().x(), event->position().toPoint().y()))
        return;
    QTreeWidget::mousePressEvent(event);
}

void SchemaListbox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    // A double click on the empty area below the rows is not reported.
    if (DoubleClick && itemAt(event->position().toPoint()))
        DoubleClick();
}

void SchemaListbox::keyPressEvent(QKeyEvent *event)
{
    // A key the owner has handled does not reach the tree, which would otherwise also use it to
    // move or search.
    if (KeyDown && KeyDown(event)) {
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void SchemaListbox::startDrag(Qt::DropActions)
{
    // The pressed row is preferred because the current one can be a different row when the drag
    // begins.
    QTreeWidgetItem *item = m_pressed ? m_pressed : currentItem();
    const int row = RowOf(item);
    if (row < 0 || !DragRow)
        return;
    DragItem drag;
    // The owner can refuse the drag by returning false or by leaving the text empty.
    if (!DragRow(drag, row) || drag.Text.isEmpty())
        return;
    auto *mime = new QMimeData;
    mime->setText(drag.Text);
    // The drag takes over the mime data, and Qt deletes the drag object itself once it is done.
    auto *qdrag = new QDrag(this);
    qdrag->setMimeData(mime);
    if (!drag.DragPicture.isNull())
        qdrag->setPixmap(drag.DragPicture);
    // Blocks until the drop or its cancellation. Only copying is offered, so the dragged row stays
    // in the list.
    qdrag->exec(Qt::CopyAction, Qt::CopyAction);
}
