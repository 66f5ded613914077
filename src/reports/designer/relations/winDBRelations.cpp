/*
 * Edits table relations on a working copy: Display clones the connection's keys, LoadTables and
 * LoadRelations show them, and the buttons touch only the clones until Save puts them in place of
 * the originals. Rows are tied to data by position alone, with m_tables behind both pop-ups,
 * m_fields1 and m_fields2 behind the field lists and m_rowKeys behind the relation list. Each fill
 * therefore changes widget and vector together, with signals blocked while the two disagree, and
 * then calls the matching _Change method by hand to set the buttons. LoadTables also empties the
 * relation list, so LoadRelations has to follow it.
 */
#include "reports/designer/relations/winDBRelations.h"

#include "platform/Text.h"
#include "platform/WindowLayout.h"
#include "reports/data/DEZ_PathKit/PathGraph.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/model/mStrings.h"
#include "reports/model/modGlobals.h"
#include "reports/params/modPopupMenuExtends.h"
#include "reports/params/ccOKCancel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

using namespace DID_UdadezodEro;

namespace {

// Builds the flat list used for relations and fields. Single selection is what lets selectedRow
// take the first selected item as the whole answer.
QTreeWidget *newList(QWidget *parent, int columns)
{
    auto *list = new QTreeWidget(parent);
    list->setColumnCount(columns);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Row numbers serve as indexes into m_rowKeys, m_fields1 and m_fields2; a sorted view would
    // make them point at the wrong key or field.
    list->setSortingEnabled(false);
    list->setUniformRowHeights(true);
    return list;
}

// Goes by the selection and not by the current item, which Qt keeps even after clearSelection.
// Gives -1 when nothing is selected, so callers test for that before indexing.
int selectedRow(const QTreeWidget *list)
{
    const auto items = list->selectedItems();
    return items.isEmpty() ? -1 : list->indexOfTopLevelItem(items.first());
}

// A key as the fields that tell whether OK changed the connection's list.
QStringList fieldsOf(const ForeignKey &k)
{
    // ManualEntry becomes text so that one list comparison in Save covers all six fields. The
    // comparison is exact, so a difference in letter case alone counts as a change.
    return {k.Table, k.Column, k.ForeignTable, k.ForeignColumn, k.Name,
            k.ManualEntry ? QStringLiteral("1") : QStringLiteral("0")};
}

}  // namespace

// Places everything for a 727 by 594 window, then sets the tab order, the layout locks and the
// signals. No data is read here; the lists stay empty until Display.
winDBRelations::winDBRelations(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(mStrings::Table_Relations());
    resize(727, 594);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    setSizeGripEnabled(false);

    lbRelations = newList(this, 4);
    lbRelations->setHeaderLabels(mStrings::Table_Key_Related_Table().split(QLatin1Char('\t')));
    lbRelations->setGeometry(20, 346, 687, 189);
    btnAdd = new QPushButton(mStrings::Add(), this);
    btnAdd->setGeometry(323, 226, 80, 24);
    btnAdd->setEnabled(false);
    btnDelete = new QPushButton(mStrings::Delete(), this);
    btnDelete->setGeometry(20, 548, 80, 24);
    btnDelete->setEnabled(false);
    cbLimit = new QCheckBox(mStrings::Limit_to_tables_in_repor(), this);
    cbLimit->setGeometry(272, 40, 184, 20);
    cbLimit->setChecked(true);
    // Each side: its box, the field list, then the table pop-up above it.
    auto side = [this](const QString &title, int left, QGroupBox *&box, QTreeWidget *&fields, QComboBox *&popup) {
        // The pointers come in by reference, so one call fills the three members of its side. List
        // and pop-up are children of the box and placed relative to it: the field list at 10, 54
        // in the left box at 20, 12 appears at 30, 66 in the window.
        box = new QGroupBox(title, this);
        box->setGeometry(left, 12, 240, 290);
        fields = newList(box, 1);
        fields->setHeaderHidden(true);
        fields->setGeometry(10, 54, 219, 229);
        popup = new QComboBox(box);
        popup->setGeometry(10, 24, 219, 24);
    };
    side(mStrings::Table_1(), 20, GroupBox1, lbFields1, pmTable1);
    side(mStrings::Table_2(), 467, GroupBox2, lbFields2, pmTable2);
    ccOKCancel1 = new ccOKCancel(this);
    // Comes to 535, 547. The sums repeat the size given to resize above, so a change there has to
    // be made here too.
    ccOKCancel1->move(727 - 20 - 172, 594 - 20 - 27);
    txtFilter = new QLineEdit(this);
    txtFilter->setGeometry(20, 312, 240, 24);
    btnFilter = new QPushButton(mStrings::Filter(), this);
    btnFilter->setGeometry(268, 312, 80, 24);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the filter
    // field could then press one of these three.
    for (QPushButton *b : {btnAdd, btnDelete, btnFilter}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // Each call puts its second widget right after its first, so the chain has to be written from
    // front to back.
    setTabOrder(lbRelations, btnAdd);
    setTabOrder(btnAdd, btnDelete);
    setTabOrder(btnDelete, cbLimit);
    setTabOrder(cbLimit, lbFields1);
    setTabOrder(lbFields1, pmTable1);
    setTabOrder(pmTable1, lbFields2);
    setTabOrder(lbFields2, pmTable2);
    setTabOrder(pmTable2, ccOKCancel1->pbLeft());
    setTabOrder(ccOKCancel1->pbLeft(), ccOKCancel1->pbRight());
    setTabOrder(ccOKCancel1->pbRight(), txtFilter);
    setTabOrder(txtFilter, btnFilter);

    m_layout = new WindowLayout(this);
    m_layout->Lock(lbRelations, true, true, true, true);
    m_layout->Lock(btnDelete, true, false, false, true);
    m_layout->Lock(ccOKCancel1, false, false, true, true);
    m_layout->Lock(GroupBox2, false, true, true, false);

    connect(lbRelations, &QTreeWidget::itemSelectionChanged, this, [this] { lbRelations_Change(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAdd_Action(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDelete_Action(); });
    // clicked comes from the user's press and not from setChecked, so ticking the box in code does
    // not reload the lists.
    connect(cbLimit, &QCheckBox::clicked, this, [this] { cbLimit_Action(); });
    connect(lbFields1, &QTreeWidget::itemSelectionChanged, this, [this] { lbFields_Change(); });
    connect(lbFields2, &QTreeWidget::itemSelectionChanged, this, [this] { lbFields_Change(); });
    connect(pmTable1, &QComboBox::currentIndexChanged, this,
            [this] { pmTable_Change(pmTable1, lbFields1, m_fields1); });
    connect(pmTable2, &QComboBox::currentIndexChanged, this,
            [this] { pmTable_Change(pmTable2, lbFields2, m_fields2); });
    connect(ccOKCancel1, &ccOKCancel::OKClicked, this, [this] { ccOKCancel1_OKClicked(); });
    connect(ccOKCancel1, &ccOKCancel::CancelClicked, this, [this] { ccOKCancel1_CancelClicked(); });
    connect(btnFilter, &QPushButton::clicked, this, [this] { btnFilter_Action(); });
    ccOKCancel1->OpenPane();
}

// Everything the last showing left behind is replaced here, so one window object can be shown
// repeatedly. The answer needs both an accepted dialog and the m_changed that Save works out.
bool winDBRelations::Display(const DBWrapperRef &wrapper, const QStringList &tables)
{
    oDBWrapper = wrapper;
    arsTable = tables;
    aroLocalForeignKeys.clear();
    {
        // Held just while the keys are cloned. The scope ends before the window opens, so a worker
        // waiting for the key list is not held up for as long as the user is editing.
        std::lock_guard lock(oDBWrapper->ForeignKeys()->Mutex());
        for (const auto &k : oDBWrapper->ForeignKeys()->Items)
            aroLocalForeignKeys.push_back(k->Clone());
    }
    LoadTables();
    LoadRelations();
    m_changed = false;
    // The window flags are passed along because setParent without them would turn the dialog into
    // a child widget embedded in winParent.
    if (winParent && parentWidget() != winParent)
        setParent(winParent, windowFlags());
    // Has to come before exec: Qt ignores a change of modality on a window that is already
    // visible. Without a winParent there is no single window to block, so the whole application is
    // blocked.
    setWindowModality(winParent ? Qt::WindowModal : Qt::ApplicationModal);
    exec();
    return result() == QDialog::Accepted && m_changed;
}

// With no report tables the answer is false for every name, so a ticked cbLimit then leaves
// pop-ups and relations empty.
bool winDBRelations::inReport(const QString &table) const
{
    for (const QString &t : arsTable)
        if (TextEquals(t, table))
            return true;
    return false;
}

void winDBRelations::LoadTables()
{
    {
        // clear() would signal while the vectors still describe the old rows, and the handlers
        // would read rows that no longer exist.
        const QSignalBlocker b1(pmTable1), b2(pmTable2), b3(lbFields1), b4(lbFields2), b5(lbRelations);
        pmTable1->clear();
        pmTable2->clear();
        lbFields1->clear();
        lbFields2->clear();
        lbRelations->clear();
    }
    m_tables.clear();
    m_fields1.clear();
    m_fields2.clear();
    m_rowKeys.clear();
    for (const auto &table : oDBWrapper->ListTablesAndViews()) {
        if (cbLimit->isChecked() && !inReport(table->Name))
            continue;
        // Goes in before the pop-ups get their row: a QComboBox selects the first row it receives
        // and signals that, and pmTable_Change then needs m_tables[0] to be there already.
        m_tables.push_back(table);
        AddRowAndTag(pmTable1, table->Name, Variant(table));
        AddRowAndTag(pmTable2, table->Name, Variant(table));
    }
    // The clearing above was silent, so both button states are brought up to date here.
    lbFields_Change();
    lbRelations_Change();
}

void winDBRelations::LoadRelations()
{
    {
        const QSignalBlocker quiet(lbRelations);
        lbRelations->clear();
        m_rowKeys.clear();
        // The text counts only while cbLimit is off; with the box ticked it is ignored.
        const QString filter = Trim(txtFilter->text());
        for (const auto &k : aroLocalForeignKeys) {
            bool listed;
            // One end in the report is enough: for a report on Orders alone, a key from Orders to
            // Customers is listed. With the box off, the text may match any of the four names, and
            // an empty text lets all keys through.
            if (cbLimit->isChecked())
                listed = inReport(k->Table) || inReport(k->ForeignTable);
            else
                listed = filter.isEmpty() || InStr(k->Table, filter) > 0 || InStr(k->Column, filter) > 0 ||
                         InStr(k->ForeignTable, filter) > 0 || InStr(k->ForeignColumn, filter) > 0;
            if (!listed)
                continue;
            auto *row = new QTreeWidgetItem(QStringList{k->Table, k->Column, k->ForeignTable, k->ForeignColumn});
            if (k->ManualEntry) {
                // Relations entered by hand read in italic, selected or not.
                for (int c = 0; c < 4; ++c) {
                    QFont font = row->font(c);
                    font.setItalic(true);
                    row->setFont(c, font);
                }
            }
            lbRelations->addTopLevelItem(row);
            // Pushed in step with the row above. Keys filtered out get no entry, so row 0 may well
            // be the fourth key of aroLocalForeignKeys; a row number must go through m_rowKeys and
            // never straight into that list.
            m_rowKeys.push_back(k);
        }
        lbRelations->clearSelection();
    }
    lbRelations_Change();
}

void winDBRelations::lbRelations_Change()
{
    btnDelete->setEnabled(selectedRow(lbRelations) > -1);
}

// A relation needs a column at both ends, so one side's selection alone leaves Add disabled.
void winDBRelations::lbFields_Change()
{
    btnAdd->setEnabled(selectedRow(lbFields1) > -1 && selectedRow(lbFields2) > -1);
}

// Serves both sides; `rows` is the m_fields vector that belongs to `fields`, and passing a
// mismatched pair would make btnAdd_Action name the wrong column.
void winDBRelations::pmTable_Change(QComboBox *popup, QTreeWidget *fields, std::vector<FieldInfoRef> &rows)
{
    const int chosen = popup->currentIndex();
    // An emptied pop-up has index -1; the fields shown are then left alone.
    if (chosen < 0 || size_t(chosen) >= m_tables.size() || !m_tables[size_t(chosen)])
        return;
    {
        const QSignalBlocker quiet(fields);
        fields->clear();
        rows.clear();
        for (const auto &field : m_tables[size_t(chosen)]->ListFields()) {
            fields->addTopLevelItem(new QTreeWidgetItem(QStringList{field->FieldName}));
            rows.push_back(field);
        }
    }
    // Refilling drops the old selection without a signal, so Add is disabled here until a new
    // field is picked.
    lbFields_Change();
}

void winDBRelations::selectRow(int row)
{
    QTreeWidgetItem *item = lbRelations->topLevelItem(row);
    // topLevelItem gives null for a row out of range, such as the -1 that btnAdd_Action passes
    // when the list is empty.
    if (!item)
        return;
    lbRelations->setCurrentItem(item);
    item->setSelected(true);
    lbRelations->scrollToItem(item, QAbstractItemView::PositionAtTop);
    lbRelations_Change();
}

void winDBRelations::btnAdd_Action()
{
    const int t1 = pmTable1->currentIndex(), t2 = pmTable2->currentIndex();
    const int f1 = selectedRow(lbFields1), f2 = selectedRow(lbFields2);
    if (t1 < 0 || t2 < 0 || f1 < 0 || f2 < 0 || size_t(t1) >= m_tables.size() || size_t(t2) >= m_tables.size() ||
        size_t(f1) >= m_fields1.size() || size_t(f2) >= m_fields2.size())
        return;
    const QString table1 = m_tables[size_t(t1)]->Name, table2 = m_tables[size_t(t2)]->Name;
    const QString column1 = m_fields1[size_t(f1)]->FieldName, column2 = m_fields2[size_t(f2)]->FieldName;
    // A pair already listed is selected instead of being added again. Direction counts:
    // Orders.CustomerID to Customers.ID does not match a key running from Customers.ID to
    // Orders.CustomerID.
    for (size_t row = 0; row < m_rowKeys.size(); ++row) {
        const ForeignKey &k = *m_rowKeys[row];
        if (TextEquals(k.Table, table1) && TextEquals(k.Column, column1) && TextEquals(k.ForeignTable, table2) &&
            TextEquals(k.ForeignColumn, column2)) {
            selectRow(int(row));
            return;
        }
    }
    auto key = std::make_shared<ForeignKey>();
    key->Table = table1;
    key->Column = column1;
    key->ForeignTable = table2;
    key->ForeignColumn = column2;
    // Makes LoadRelations show the row in italic, and is one of the fields Save compares.
    key->ManualEntry = true;
    key->CreateName();
    aroLocalForeignKeys.push_back(key);
    LoadRelations();
    selectRow(lbRelations->topLevelItemCount() - 1);
}

void winDBRelations::btnDelete_Action()
{
    const int row = selectedRow(lbRelations);
    if (row < 0 || size_t(row) >= m_rowKeys.size())
        return;
    const ForeignKeyRef key = m_rowKeys[size_t(row)];
    // Compares pointers, not names. That works because m_rowKeys holds the very objects of
    // aroLocalForeignKeys, and it removes exactly the chosen key even if another has equal fields.
    const auto it = std::find(aroLocalForeignKeys.begin(), aroLocalForeignKeys.end(), key);
    if (it != aroLocalForeignKeys.end())
        aroLocalForeignKeys.erase(it);
    LoadRelations();
}

// The order matters: LoadTables empties the relation list, and LoadRelations then fills it under
// the new setting.
void winDBRelations::cbLimit_Action()
{
    LoadTables();
    LoadRelations();
}

// Typing in txtFilter does nothing by itself; the text is read when LoadRelations next runs.
void winDBRelations::btnFilter_Action()
{
    LoadRelations();
}

void winDBRelations::Save()
{
    // The new graph is built first, from the schema's tables and the edited
    // keys; then keys and graph change in one step under the key list's
    // lock, which a query build on a worker holds while it reads both.
    QStringList names;
    // Takes every table and view, whatever cbLimit says, because the edited keys also cover tables
    // outside the report.
    for (const auto &table : oDBWrapper->ListTablesAndViews())
        names << table->Name;
    QStringList warnings;
    auto graph = std::make_shared<const DEZ_PathKit::PathGraph>(
        DEZ_PathKit::PathGraph::Build(names, aroLocalForeignKeys, &warnings));
    const ForeignKeyListRef list = oDBWrapper->ForeignKeys();
    {
        std::lock_guard lock(list->Mutex());
        // Must be worked out before ForeignKeysClear, while the old keys are still there.
        // Different counts settle it at once and skip the loop, which also keeps Items[i] in
        // range. Keys are compared position by position, so the same keys in another order count
        // as changed.
        m_changed = list->Items.size() != aroLocalForeignKeys.size();
        for (size_t i = 0; !m_changed && i < aroLocalForeignKeys.size(); ++i)
            m_changed = fieldsOf(*list->Items[i]) != fieldsOf(*aroLocalForeignKeys[i]);
        oDBWrapper->ForeignKeysClear();
        for (const auto &k : aroLocalForeignKeys)
            oDBWrapper->ForeignKeysAppend(k);
        list->SetGraph(std::move(graph));
    }
    // Told once the graph is in place and the lock released.
    for (const QString &warning : warnings)
        modGlobals::MessageBox(warning, QString(), nullptr);
}

// Save comes first because Display reads m_changed as soon as accept has ended exec.
void winDBRelations::ccOKCancel1_OKClicked()
{
    Save();
    accept();
}

// Nothing to undo: the connection's keys were not touched, and the clones are thrown away when
// Display next starts.
void winDBRelations::ccOKCancel1_CancelClicked()
{
    reject();
}
