/*
 * Edits a report's groups by letting the user add, remove and reorder rows that stand for copies
 * of its bands. Setup clones the bands into aroBands, fills both trees and blocks in exec(); the
 * handlers then change only the rows, and Save turns the final row order into aroNewBands, which
 * Setup returns. Rows carry an index into one of three side tables, so a row leads back to its
 * band, table or field wherever it has been dragged. The canvas's own bands are not moved or
 * replaced here; that is left to the caller.
 */
#include "reports/designer/dialogs/winBandEditor.h"

#include "platform/Text.h"
#include "platform/WindowLayout.h"
#include "reports/definition/DesignCanvas.h"
#include "reports/definition/items/PrintKitFunctions.h"
#include "reports/designer/dialogs/ListKeys.h"
#include "reports/model/mStrings.h"
#include "reports/model/modGlobals.h"
#include "reports/params/ccOKCancel.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

using DEZ_PrintKit::PrintBand;
using DEZ_PrintKit::PrintBandRef;

namespace {

// Which side table a row's tag indexes.
enum RowRole { TagRole = Qt::UserRole, KindRole };
// Kinds start at 1 because a row without KindRole data reads as 0 through toInt(), and so matches
// neither kind.
enum RowKind { TableRow = 1, FieldRow = 2 };

}  // namespace

winBandEditor::winBandEditor(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
              | Qt::WindowMinimizeButtonHint)
{
    setWindowTitle(mStrings::Report_Bands_Editor());
    resize(690, 512);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);

    m_lbFields = new QTreeWidget(this);
    m_lbFields->setGeometry(20, 14, 269, 406);
    m_lbFields->setColumnCount(1);
    m_lbFields->setHeaderLabels({mStrings::Report_Fields_2()});
    m_lbFields->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lbFields->setDragEnabled(false);
    m_lbFields->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_lbFields->viewport()->installEventFilter(this);
    // Return is the dialog's OK: Space or Insert adds the group, as the
    // double-click does.
    m_lbFields->installEventFilter(this);

    m_lbGroups = new QTreeWidget(this);
    m_lbGroups->setGeometry(301, 14, 369, 406);
    m_lbGroups->setColumnCount(2);
    m_lbGroups->setHeaderLabels(mStrings::Type_Group().split(QLatin1Char('\t')));
    m_lbGroups->setRootIsDecorated(false);
    m_lbGroups->setSelectionMode(QAbstractItemView::SingleSelection);
    // The order of the rows is the order of the bands: Save walks this list from top to bottom, so
    // a drag needs no bookkeeping of its own.
    m_lbGroups->setDragDropMode(QAbstractItemView::InternalMove);
    m_lbGroups->setDefaultDropAction(Qt::MoveAction);
    m_lbGroups->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_lbGroups->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_lbGroups->setColumnWidth(0, 150);

    m_label1 = new QLabel(mStrings::Double_click_field_a_fie(), this);
    m_label1->setGeometry(20, 455, 269, 39);
    m_label1->setWordWrap(true);
    m_label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_cbLimit = new QCheckBox(mStrings::Limit_to_tables_in_repor(), this);
    m_cbLimit->setGeometry(20, 423, 176, 20);
    m_cbLimit->setChecked(true);
    m_btnRemoveGroup = new QPushButton(mStrings::Remove_Group(), this);
    m_btnRemoveGroup->setGeometry(301, 423, 110, 20);
    // Stays disabled until lbGroups_Change sees a "Break" row selected.
    m_btnRemoveGroup->setEnabled(false);
    m_ccOKCancel1 = new ccOKCancel(this);
    m_ccOKCancel1->move(498, 471);

    setTabOrder(m_lbFields, m_lbGroups);
    setTabOrder(m_lbGroups, m_cbLimit);
    setTabOrder(m_cbLimit, m_btnRemoveGroup);

    m_layout = new WindowLayout(this);
    m_layout->Lock(m_lbFields, true, true, false, true);
    m_layout->Lock(m_lbGroups, true, true, true, true);
    m_layout->Lock(m_label1, true, true, false, false);
    m_layout->Lock(m_cbLimit, false, false, true, true);
    m_layout->Lock(m_btnRemoveGroup, true, false, false, true);
    m_layout->Lock(m_ccOKCancel1, false, false, true, true);

    connect(m_lbFields, &QTreeWidget::itemDoubleClicked, this, [this] { lbFields_DoubleClick(); });
    connect(m_lbFields, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *row) { lbFields_ExpandRow(row); });
    connect(m_lbGroups, &QTreeWidget::itemSelectionChanged, this, [this] { lbGroups_Change(); });
    // clicked comes from the user's action and not from setChecked, so code that sets the box
    // itself has to refill the field tree separately.
    connect(m_cbLimit, &QCheckBox::clicked, this, [this] { cbLimit_Action(); });
    connect(m_btnRemoveGroup, &QPushButton::clicked, this, [this] { btnRemoveGroup_Action(); });
    connect(m_ccOKCancel1, &ccOKCancel::OKClicked, this, [this] { ccOKCancel1_OKClicked(); });
    connect(m_ccOKCancel1, &ccOKCancel::CancelClicked, this, [this] { ccOKCancel1_CancelClicked(); });
    m_ccOKCancel1->OpenPane();
}

winBandEditor::~winBandEditor() = default;

std::optional<winBandEditor::BandList> winBandEditor::Setup(
    const DID_UdadezodEro::DBWrapperRef &wrapper, const BandList &bands)
{
    oDBWrapper = wrapper;
    // A null band keeps its place in aroBands but gets no row below, so it is dropped from the
    // result. Place 0 matters: the first entry supplies the canvas for new groups and the starting
    // Top in Save.
    for (const PrintBandRef &band : bands)
        aroBands.push_back(band ? band->CloneBand() : nullptr);
    for (const PrintBandRef &band : aroBands) {
        if (band)
            m_lbGroups->addTopLevelItem(makeGroupRow(band));
    }
    // Comes after the cloning, because the limited table list is worked out from aroBands.
    FillFieldListbox();
    if (winParent) {
        // Shown within the canvas's window, as a sheet of it.
        setParent(winParent, windowFlags());
        setWindowModality(Qt::WindowModal);
    } else {
        setWindowModality(Qt::ApplicationModal);
    }
    exec();
    // Still empty if the close box ended the dialog, since only Save fills it.
    return aroNewBands;
}

// Builds the row for a band and registers the band in m_rowBands. That table only grows: removing
// a row leaves its entry behind, so the indexes held by the other rows stay valid. The row is not
// yet in the list; the caller chooses its position.
QTreeWidgetItem *winBandEditor::makeGroupRow(const PrintBandRef &band)
{
    const bool grouped
        = TextEquals(band->BandType, QStringLiteral("Break")) || TextEquals(band->BandType, QStringLiteral("Trailing"));
    // Column 0 must hold the unaltered BandType, because GetBodyPosition finds the Body by this
    // text.
    auto *row = new QTreeWidgetItem({band->BandType, grouped ? band->GroupBy : QString()});
    // Rows move between rows only, never into one another.
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    row->setData(0, TagRole, qulonglong(m_rowBands.size()));
    m_rowBands.push_back(band);
    return row;
}

PrintBandRef winBandEditor::RowBand(const QTreeWidgetItem *row) const
{
    if (!row)
        return nullptr;
    const QVariant tag = row->data(0, TagRole);
    // A row without a tag, or with one past the table's end, yields null, so callers test the
    // result before using it.
    if (!tag.isValid() || tag.toULongLong() >= m_rowBands.size())
        return nullptr;
    return m_rowBands[tag.toULongLong()];
}

// Rebuilds the table rows from scratch, at opening and whenever the limit box is clicked. Fields
// are not loaded here but when a table is expanded. Without a data source the tree stays empty.
void winBandEditor::FillFieldListbox()
{
    m_lbFields->clear();
    // clear() has just deleted the rows, so a remembered row would be a dangling pointer.
    iFieldRow = nullptr;
    m_rowTables.clear();
    m_rowFields.clear();
    if (!oDBWrapper || !oDBWrapper->oDBInfo)
        return;
    DID_UdadezodEro::TableViewList tables;
    if (m_cbLimit->isChecked()) {
        // The names come from the bands as they were at opening. Groups added since then exist
        // only as rows and don't widen the list. A name the data source can't resolve is skipped.
        for (const QString &name : DEZ_PrintKit::ExtractReportTables(&aroBands)) {
            if (const auto table = oDBWrapper->oDBInfo->LookupTableView(name))
                tables.push_back(table);
        }
    } else {
        tables = oDBWrapper->oDBInfo->ListTablesAndViews();
    }
    for (const auto &table : tables) {
        if (!table)
            continue;
        auto *row = new QTreeWidgetItem(m_lbFields, {table->Name});
        // The table has no children yet; without a forced indicator the user would have no arrow
        // to expand it with, and its fields would never load.
        row->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        row->setData(0, KindRole, int(TableRow));
        row->setData(0, TagRole, qulonglong(m_rowTables.size()));
        m_rowTables.push_back(table);
    }
}

// Loads a table's fields on its first expansion. The childCount test keeps a second expansion from
// adding them again; a table that turned out to have no fields is simply asked again.
void winBandEditor::lbFields_ExpandRow(QTreeWidgetItem *row)
{
    if (!row || row->data(0, KindRole).toInt() != TableRow || row->childCount() > 0)
        return;
    const auto &table = m_rowTables.at(row->data(0, TagRole).toULongLong());
    for (const auto &field : table->ListFields()) {
        if (!field)
            continue;
        auto *child = new QTreeWidgetItem(row, {field->FieldName});
        child->setData(0, KindRole, int(FieldRow));
        child->setData(0, TagRole, qulonglong(m_rowFields.size()));
        m_rowFields.push_back(field);
    }
}

// Remembers the row under the pointer, or null over empty space, for lbFields_DoubleClick to
// check.
void winBandEditor::lbFields_MouseDown(int x, int y)
{
    iFieldRow = m_lbFields->itemAt(x, y);
}

bool winBandEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lbFields && event->type() == QEvent::KeyPress
        && ListKeys::Of(*static_cast<QKeyEvent *>(event)) == ListKeys::Add) {
        // The row the keyboard is on stands for the row under the pointer.
        ListKeys::SelectCurrent(*m_lbFields);
        // Set by hand because lbFields_DoubleClick refuses to act without a remembered row, and no
        // mouse press has supplied one.
        iFieldRow = m_lbFields->currentItem();
        lbFields_DoubleClick();
        return true;
    }
    if (watched == m_lbFields->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        // The filter runs before the viewport handles the press, so iFieldRow is up to date when
        // itemDoubleClicked arrives. The event is then passed on, leaving selection and expansion
        // to the tree.
        lbFields_MouseDown(at.x(), at.y());
    }
    return QDialog::eventFilter(watched, event);
}

// Makes a new "Break" band for the selected field and passes it to InsertBand. Both the remembered
// row and the selected row must be fields, so a double-click on a table adds nothing.
void winBandEditor::lbFields_DoubleClick()
{
    if (!iFieldRow || iFieldRow->data(0, KindRole).toInt() != FieldRow)
        return;
    // A group encloses the Body; without one there is nowhere to put it.
    if (aroBands.empty() || !aroBands.front() || GetBodyPosition() < 0)
        return;
    DEZ_PrintKit::DesignCanvas *canvas = aroBands.front()->Designer;
    const QList<QTreeWidgetItem *> selected = m_lbFields->selectedItems();
    if (selected.isEmpty() || selected.first()->data(0, KindRole).toInt() != FieldRow)
        return;
    const auto &field = m_rowFields.at(selected.first()->data(0, TagRole).toULongLong());
    auto band = std::make_shared<PrintBand>(canvas);
    band->BandType = QStringLiteral("Break");
    band->GroupBy = field->GetFullName();
    band->Height = 30;
    if (canvas) {
        band->Left = canvas->dLeftMargin;
        // The band spans the printable width: a canvas 600 wide with margins of 40 and 50 gives a
        // Left of 40 and a Width of 510. Without a canvas, Left and Width keep the band's own
        // defaults.
        band->Width = canvas->GetWidth() - canvas->dLeftMargin - canvas->dRightMargin;
    }
    InsertBand(band);
}

int winBandEditor::GetBodyPosition() const
{
    for (int i = 0; i < m_lbGroups->topLevelItemCount(); ++i) {
        if (TextEquals(m_lbGroups->topLevelItem(i)->text(0), QStringLiteral("Body")))
            return i;
    }
    return -1;
}

// Puts the new group directly around the Body, inside the groups already there. With the Body at
// row 2, the break goes in at 2, the Body slides to 3 and the trailer goes in at 4, hence p + 2.
void winBandEditor::InsertBand(const PrintBandRef &band)
{
    const int p = GetBodyPosition();
    if (p < 0)
        return;
    // The trailer is a separate clone because each band gets its own type here and its own Top in
    // Save; GroupBy stays the same and is what RemoveBand later pairs the two by.
    PrintBandRef trailer = band->CloneBand();
    trailer->BandType = QStringLiteral("Trailing");
    m_lbGroups->insertTopLevelItem(p, makeGroupRow(band));
    m_lbGroups->insertTopLevelItem(p + 2, makeGroupRow(trailer));
}

void winBandEditor::lbGroups_Change()
{
    const QList<QTreeWidgetItem *> selected = m_lbGroups->selectedItems();
    if (selected.isEmpty()) {
        m_btnRemoveGroup->setEnabled(false);
        return;
    }
    const PrintBandRef band = RowBand(selected.first());
    m_btnRemoveGroup->setEnabled(band && TextEquals(band->BandType, QStringLiteral("Break")));
}

void winBandEditor::cbLimit_Action()
{
    FillFieldListbox();
}

void winBandEditor::btnRemoveGroup_Action()
{
    RemoveBand();
}

// Takes out the selected group after asking, together with its trailer. It doesn't test for a
// "Break" itself but relies on the button being enabled for such rows alone.
void winBandEditor::RemoveBand()
{
    const QList<QTreeWidgetItem *> selected = m_lbGroups->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem *row = selected.first();
    const PrintBandRef band = RowBand(row);
    if (!band)
        return;
    const int answer = modGlobals::Alert(modGlobals::Caution, mStrings::Delete_this_Band(),
        mStrings::Are_you_sure_you_want_to_6() + QLatin1Char(' ') + band->GroupBy + QLatin1Char(' ') + mStrings::band_(),
        mStrings::Delete(), mStrings::Cancel(), QString(), this);
    // Only answer 1 goes on to delete; any other leaves the list untouched.
    if (answer != 1)
        return;
    const int body = GetBodyPosition();
    QTreeWidgetItem *trailer = nullptr;
    // The search starts just below the Body and stops at the first trailer with the same GroupBy,
    // so when two groups share a field the trailer nearest the Body goes. Without a Body it starts
    // at the top.
    for (int i = body < 0 ? 0 : body + 1; i < m_lbGroups->topLevelItemCount(); ++i) {
        QTreeWidgetItem *candidate = m_lbGroups->topLevelItem(i);
        const PrintBandRef other = RowBand(candidate);
        if (other && TextEquals(other->BandType, QStringLiteral("Trailing")) && TextEquals(other->GroupBy, band->GroupBy)) {
            trailer = candidate;
            break;
        }
    }
    // Deleting an item also takes it out of the tree. If no trailer was found this deletes null,
    // which does nothing, and the break is still removed.
    delete trailer;
    delete row;
    lbGroups_Change();
}

// Stacks the bands without gaps in row order. From a first Top of 20, heights of 30, 50 and 40
// give Tops of 20, 50 and 100.
void winBandEditor::Save()
{
    BandList result;
    // Read before the loop, which overwrites the Tops. It is the Top of the band that was first at
    // opening, even if another row leads the list now.
    qint64 running = aroBands.empty() || !aroBands.front() ? 0 : CheckedToInt64(aroBands.front()->Top());
    for (int i = 0; i < m_lbGroups->topLevelItemCount(); ++i) {
        const PrintBandRef band = RowBand(m_lbGroups->topLevelItem(i));
        if (!band)
            continue;
        band->SetTop(double(running));
        result.push_back(band);
        // The running position is kept as a whole number, so a fractional height doesn't carry a
        // fraction into the next Top.
        running = CheckedToInt64(double(running) + band->Height);
    }
    aroNewBands = std::move(result);
    accept();
}

void winBandEditor::ccOKCancel1_OKClicked()
{
    Save();
}

void winBandEditor::ccOKCancel1_CancelClicked()
{
    // Makes sure Setup returns nothing.
    aroNewBands.reset();
    reject();
}
