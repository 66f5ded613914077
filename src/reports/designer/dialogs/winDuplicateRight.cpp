/*
 * Lets the user gather a list of field names from every table and view of a data source. Setup
 * fills the left list and runs the dialog; names reach the right list by double-click, key or
 * drag, and OK copies that list into fieldNames, which Setup returns. Names are handled as plain
 * text throughout, so a row holds no link to the field it came from. The event filter serves both
 * the keyboard commands and the drops on the right list.
 */
#include "reports/designer/dialogs/winDuplicateRight.h"

#include "platform/WindowLayout.h"
#include "reports/designer/dialogs/ListKeys.h"
#include "reports/model/mStrings.h"
#include "reports/params/ccOKCancel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTreeWidget>

// The column list: a dragged row carries its text, so that any list that
// takes text (the names to add, or another application) can take it.
class winDuplicateRight::FieldList : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        // Without an item there is nothing to drag. Otherwise the first item is enough, as the
        // list allows a single selection; the caller takes ownership of the data.
        if (items.isEmpty())
            return nullptr;
        auto *data = new QMimeData;
        data->setText(items.first()->text(0));
        return data;
    }
    // Offering only a copy keeps the row in this list after a drop; a move would make the view
    // remove it from the source.
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
};

namespace {

// Applies what the two lists have in common and returns the same pointer, so that creation and
// setup fit in one expression.
QTreeWidget *setUpList(QTreeWidget *list, const QString &heading, int left, int width)
{
    list->setGeometry(left, 14, width, 334);
    list->setColumnCount(1);
    list->setHeaderLabels({heading});
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return list;
}

}  // namespace

winDuplicateRight::winDuplicateRight(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
              | Qt::WindowMinimizeButtonHint)
{
    setWindowTitle(mStrings::Duplicate_Right());
    setModal(true);
    resize(600, 400);
    setMinimumSize(64, 64);

    m_lbFields = setUpList(new FieldList(this), mStrings::Report_Fields(), 20, 269);
    m_lbFields->setDragEnabled(true);
    m_lbFields->setDragDropMode(QAbstractItemView::DragOnly);
    m_lbDupes = setUpList(new QTreeWidget(this), mStrings::Fields_to_add(), 301, 279);
    m_lbDupes->setDragEnabled(false);
    m_lbDupes->setAcceptDrops(true);
    m_lbDupes->viewport()->setAcceptDrops(true);
    // Drag and drop events are delivered to the viewport and not to the tree itself, so the filter
    // has to sit there to take in text.
    m_lbDupes->viewport()->installEventFilter(this);
    // Return is the dialog's OK: Space or Insert adds the row, Delete or
    // Backspace removes one, as the double-clicks do.
    m_lbFields->installEventFilter(this);
    m_lbDupes->installEventFilter(this);
    m_ccOKCancel1 = new ccOKCancel(this);
    m_ccOKCancel1->move(408, 360);
    setTabOrder(m_lbFields, m_lbDupes);

    m_layout = new WindowLayout(this);
    m_layout->Lock(m_lbFields, true, true, false, false);
    m_layout->Lock(m_lbDupes, true, true, false, false);
    m_layout->Lock(m_ccOKCancel1, false, false, true, true);

    connect(m_lbFields, &QTreeWidget::itemDoubleClicked, this, [this] { lbFields_DoubleClick(); });
    connect(m_lbDupes, &QTreeWidget::itemDoubleClicked, this, [this] { lbDupes_DoubleClick(); });
    connect(m_ccOKCancel1, &ccOKCancel::OKClicked, this, [this] { ccOKCancel1_OKClicked(); });
    connect(m_ccOKCancel1, &ccOKCancel::CancelClicked, this, [this] { ccOKCancel1_CancelClicked(); });
    m_ccOKCancel1->OpenPane();
}

winDuplicateRight::~winDuplicateRight() = default;

// Lists each field under its full name, skipping null tables and fields. Without a data source the
// dialog still opens, with an empty left list. The result is empty after Cancel.
QStringList winDuplicateRight::Setup(const DID_UdadezodEro::DBWrapperRef &wrapper)
{
    oDBWrapper = wrapper;
    if (wrapper && wrapper->oDBInfo) {
        for (const auto &table : wrapper->oDBInfo->ListTablesAndViews()) {
            if (!table)
                continue;
            for (const auto &field : table->ListFields()) {
                // The new item belongs to the list given as its parent, so no pointer is kept.
                if (field)
                    new QTreeWidgetItem(m_lbFields, {field->GetFullName()});
            }
        }
    }
    exec();
    return fieldNames;
}

void winDuplicateRight::lbFields_DoubleClick()
{
    const QList<QTreeWidgetItem *> selected = m_lbFields->selectedItems();
    if (selected.isEmpty())
        return;
    // The field stays in the left list and nothing looks for an earlier copy, so the same name can
    // be added several times.
    new QTreeWidgetItem(m_lbDupes, {selected.first()->text(0)});
}

// Adds dropped text as it stands, without checking it against the known fields. hasText is
// separate from the text so that an empty string can be told from a drop that carries no text;
// only the latter is refused.
bool winDuplicateRight::lbDupes_DropText(const QString &text, bool hasText)
{
    if (!hasText)
        return false;
    new QTreeWidgetItem(m_lbDupes, {text});
    return true;
}

void winDuplicateRight::lbDupes_DoubleClick()
{
    const QList<QTreeWidgetItem *> selected = m_lbDupes->selectedItems();
    if (!selected.isEmpty())
        delete selected.first();
}

// Keys are watched on the lists, drags on the right list's viewport. Events handled here return
// true and go no further; the rest take their normal course.
bool winDuplicateRight::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_lbFields || watched == m_lbDupes)) {
        auto *list = static_cast<QTreeWidget *>(watched);
        const ListKeys::Command command = ListKeys::Of(*static_cast<QKeyEvent *>(event));
        if (watched == m_lbFields && command == ListKeys::Add) {
            // The double-click handlers work on the selection, while the keyboard may be on a row
            // that isn't selected.
            ListKeys::SelectCurrent(*list);
            lbFields_DoubleClick();
            return true;
        }
        if (watched == m_lbDupes && command == ListKeys::Remove) {
            ListKeys::SelectCurrent(*list);
            lbDupes_DoubleClick();
            return true;
        }
    }
    if (watched == m_lbDupes->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // One cast serves both cases because QDragEnterEvent derives from QDragMoveEvent. The
            // moves need an answer as well as the entry, or the drop could be refused along the
            // way.
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (drag->mimeData() && drag->mimeData()->hasText())
                drag->acceptProposedAction();
            else
                drag->ignore();
            // Returned even when the drag is refused, so that the tree's own drag handling doesn't
            // decide again.
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QMimeData *data = drop->mimeData();
            // The proposed action is accepted only once the text has been added, so the drag's
            // source isn't told of a drop that added nothing.
            if (lbDupes_DropText(data ? data->text() : QString(), data && data->hasText()))
                drop->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Collects the names in the order they were added, repeats included. This has to happen before
// accept(), which ends the exec() that Setup is waiting in.
void winDuplicateRight::ccOKCancel1_OKClicked()
{
    for (int i = 0; i < m_lbDupes->topLevelItemCount(); ++i)
        fieldNames.append(m_lbDupes->topLevelItem(i)->text(0));
    accept();
}

void winDuplicateRight::ccOKCancel1_CancelClicked()
{
    fieldNames.clear();
    reject();
}
