/*
 * Edits a list of query conditions in a modal dialog, with entry controls above and the list
 * below. Display and SetupJSON set the database wrapper, load clones of the given conditions,
 * build the field menus and block in exec; OK turns the rows into a condition list and JSON, and
 * any other way out leaves both empty. m_rows runs parallel to the tree: entry i is the condition
 * behind row i, so both must change together. Handlers edit the condition first, then call
 * UpdateList, which rewrites the row texts, clears the selection and lets lstWhere_Change set the
 * buttons. The Loading flag and signal blockers keep changes made by code from running the
 * handlers meant for the user's.
 */
#include "reports/designer/relations/winDBFilter.h"

#include "platform/GraphicsSurface.h"
#include "platform/RecordSet.h"
#include "platform/RuntimeException.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"
#include "platform/WindowLayout.h"
#include "reports/data/SQLGeneratorQMR/SQLEscape.h"
#include "reports/model/mDesignerStrings.h"
#include "reports/model/mStrings.h"
#include "reports/model/modGlobals.h"
#include "reports/params/modPopupMenuExtends.h"
#include "reports/designer/controls/PopUpMenu.h"
#include "reports/designer/controls/SetPMText.h"
#include "reports/params/ccOKCancel.h"
#include "reports/params/dlgDynamicParametersSetup.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>

using namespace DID_UdadezodEro;

namespace {

// The popup shows these in this order, and the constructor preselects the first, so a fresh dialog
// starts on "=".
const char *const kOperators[] = {"=",  "<>",          "<",        "<=",        ">",      ">=",
                                  "Starts With", "Contains", "Ends With", "Is Null", "Is Not Null"};

// These two operators compare against nothing, so updateAddSave asks for no value with them and
// pmOperator_Change empties and disables the value field.
bool isNullOperator(const QString &op)
{
    return TextEquals(op, QStringLiteral("Is Null")) || TextEquals(op, QStringLiteral("Is Not Null"));
}

// The Edit cell: a small rounded button, dark while its row's condition is
// a run-time parameter, light (and inert) otherwise.
class EditCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws in two passes: the base class paints the cell's background and selection, then the
    // button goes on top. The tick is read from column 0 of the same row, so a changed tick must
    // also repaint this cell; lstWhere_CellAction sees to that.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem background = option;
        // With its text emptied, the base class is left with only the cell's ground to paint, and
        // nothing shows under the caption.
        background.text.clear();
        QStyledItemDelegate::paint(painter, background, index);
        const bool ticked = index.siblingAtColumn(0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
        painter->save();
        // From here on coordinates count from the cell's own corner, which is why the y positions
        // below start at 0. The save and restore around the drawing keep this shift from reaching
        // the next cell.
        painter->translate(option.rect.topLeft());
        GraphicsSurface g(painter, option.rect.width(), option.rect.height());
        QFont font = QApplication::font();
        font.setPixelSize(10);
        g.SetFont(font);
        // The caption comes from a menu or button text, where an ampersand marks the shortcut
        // letter; drawn by hand it would show as a character.
        const QString caption = mStrings::Edit().remove(QLatin1Char('&'));
        const int w = int(g.TextWidth(caption));
        // In a cell 90 wide with a caption 20 wide, left is 35, the button spans 35 to 65 and its
        // text starts at 40. In a cell narrower than the caption the difference is negative, and
        // the bound holds the button at the cell's left edge.
        const int left = int(std::max(0.0, (option.rect.width() - w) / 2.0));
        const int height = option.rect.height();
        g.SetForeColor(QColor(ticked ? 0xB3B3B3 : 0xE6E6E6));
        g.FillRoundRect(left, 0, w + 10, height, 5, 5);
        g.SetForeColor(QColor(ticked ? 0x7F7F7F : 0xB3B3B3));
        g.DrawRoundRect(left, 0, w + 10, height, 5, 5);
        g.SetForeColor(ticked ? QColor(Qt::black) : QColor(Qt::white));
        g.DrawString(caption, left + 5, height - g.TextAscent() / 2);
        painter->restore();
    }
};

// Takes the rectangle in window coordinates and subtracts the parent's corner, as setGeometry
// counts from the parent. The parent owns the label.
QLabel *label(const QString &text, QWidget *parent, const QRect &windowRect, const QPoint &origin)
{
    auto *l = new QLabel(text, parent);
    QFont bold = l->font();
    bold.setBold(true);
    l->setFont(bold);
    l->setGeometry(windowRect.translated(-origin));
    return l;
}

// The column's type for a new condition on it: a text column whose values
// are all SQL date text ("YYYY-MM-DD") is a date, one whose values are SQL
// date or date-time text a time stamp, so the run asks for it with the date
// (and time) rows; any other column keeps its own type. A few rows decide.
QString conditionColumnType(DID_UdadezodEro::DBWrapper &wrapper, const QString &table, const QString &column,
                            const QString &columnType)
{
    // Only text columns are sampled; a column that already has a more precise type costs no query.
    if (!TextEquals(columnType, QStringLiteral("String")) && !TextEquals(columnType, QStringLiteral("Text")))
        return columnType;
    const QString name = SQLGeneratorQMR::SQLIdentifier(column);
    // Nulls and empty strings are left out because they say nothing about the format and would
    // fail both patterns below. The two-argument arg fills both places in one pass, so a column
    // name that itself contains "%2" is not substituted again.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %1 IS NOT NULL AND %1 <> '' LIMIT 50")
                            .arg(name, SQLGeneratorQMR::SQLIdentifier(table));
    RecordSetRef rows;
    try {
        rows = wrapper.SQLSelect(sql);
    } catch (const RuntimeException &) {
        // The sample is only a refinement: a statement the database refuses, whether by exception,
        // by a null result or by the wrapper's error state, leaves the column's declared type and
        // the condition can still be added.
        return columnType;
    }
    if (!rows || wrapper.Error())
        return columnType;
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression dateTime(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?$"));
    // One value that fits neither pattern settles the matter at once. Otherwise a single value
    // with a time is enough for a time stamp: "2024-01-05" and "2024-01-06 10:30" together give
    // TimeStamp, two plain dates give Date, and "2024-01-05" with "n/a" gives the column's own
    // type.
    bool any = false, timed = false;
    for (; !rows->IsEOF(); rows->MoveNext()) {
        const QString value = rows->ColumnAt(0).StringValue();
        if (dateTime.match(value).hasMatch())
            timed = true;
        else if (!date.match(value).hasMatch())
            return columnType;
        any = true;
    }
    // An empty table, or a column with nothing but nulls and empty strings, proves nothing, so it
    // must not pass for a date column.
    if (!any)
        return columnType;
    return timed ? QStringLiteral("TimeStamp") : QStringLiteral("Date");
}

}  // namespace

// Builds every control, then the tab order and the resize rules, and connects the signals last.
// Filling the popups and setting their first choices therefore runs no handler while later
// controls do not exist yet.
winDBFilter::winDBFilter(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(mStrings::Data_Filter_Conditions());
    resize(600, 400);
    setMinimumSize(500, 366);
    setMaximumSize(32000, 32000);
    setSizeGripEnabled(false);
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint) &
                   ~(Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint));

    // For example the operator popup at window position (104, 102) lands at (84, 90) inside the
    // box.
    const QPoint inBox(20, 12);  // the group box's corner: its controls are placed in window terms
    ccOKCancel1 = new ccOKCancel(this);
    ccOKCancel1->setGeometry(408, 355, 172, 27);
    GroupBox1 = new QGroupBox(mStrings::Add_Edit_Condition(), this);
    GroupBox1->setGeometry(20, 12, 560, 163);
    QFont bold = GroupBox1->font();
    bold.setBold(true);
    GroupBox1->setFont(bold);
    // Children inherit the group box's bold font, so the popups, the value field and the box's
    // buttons are each given this plain copy explicitly.
    QFont plain = bold;
    plain.setBold(false);
    pmOperator = new QComboBox(GroupBox1);
    pmOperator->setFont(plain);
    pmOperator->setGeometry(QRect(104, 102, 102, 22).translated(-inBox));
    for (const char *op : kOperators)
        pmOperator->addItem(QString::fromLatin1(op));
    pmOperator->setCurrentIndex(0);
    // Radio buttons with the same parent exclude each other, so checking one clears the other;
    // code elsewhere only ever needs to check the wanted one.
    rbAndOr[0] = new QRadioButton(mStrings::And_(), GroupBox1);
    rbAndOr[0]->setGeometry(QRect(104, 136, 58, 20).translated(-inBox));
    rbAndOr[1] = new QRadioButton(mStrings::Or_(), GroupBox1);
    rbAndOr[1]->setGeometry(QRect(167, 136, 57, 20).translated(-inBox));
    rbAndOr[0]->setChecked(true);
    Label1 = label(mStrings::Field(), GroupBox1, QRect(34, 70, 58, 20), inBox);
    pbWhereAddSave = new QPushButton(mStrings::Add(), GroupBox1);
    pbWhereAddSave->setFont(plain);
    pbWhereAddSave->setGeometry(QRect(495, 135, 70, 22).translated(-inBox));
    pbWhereAddSave->setEnabled(false);
    pbWhereReset = new QPushButton(mStrings::Reset(), GroupBox1);
    pbWhereReset->setFont(plain);
    pbWhereReset->setGeometry(QRect(413, 135, 70, 22).translated(-inBox));
    pmTableField = new FieldPopup(GroupBox1);
    pmTableField->setFont(plain);
    pmTableField->setGeometry(QRect(104, 69, 461, 22).translated(-inBox));
    pmShow = new QComboBox(GroupBox1);
    pmShow->setFont(plain);
    pmShow->setGeometry(QRect(104, 38, 461, 20).translated(-inBox));
    // The text holds one choice per line. currentFieldMenu picks its menu by the index in this
    // list, so the order of the lines matters.
    pmShow->addItems(mStrings::All_Report_Table_Fields().split(QLatin1Char('\n')));
    pmShow->setCurrentIndex(0);
    Label4 = label(mStrings::Show(), GroupBox1, QRect(34, 39, 58, 20), inBox);
    Label2 = label(mStrings::Operator(), GroupBox1, QRect(34, 103, 68, 20), inBox);
    Label3 = label(mDesignerStrings::Value(), GroupBox1, QRect(236, 104, 44, 20), inBox);
    txtWhereValue = new QLineEdit(GroupBox1);
    txtWhereValue->setFont(plain);
    txtWhereValue->setGeometry(QRect(281, 103, 284, 22).translated(-inBox));
    Label5 = label(QStringLiteral("Logic:"), GroupBox1, QRect(34, 136, 58, 20), inBox);
    lstWhere = new QTreeWidget(this);
    lstWhere->setGeometry(20, 187, 560, 116);
    lstWhere->setColumnCount(3);
    lstWhere->setRootIsDecorated(false);
    // Several rows can be selected because grouping works on a run of them. Update and Delete act
    // on the first selected row only.
    lstWhere->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Sorting would move the rows without moving m_rows, and a row would then show one condition
    // and edit another. Dragging is switched off below for the same reason.
    lstWhere->setSortingEnabled(false);
    lstWhere->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstWhere->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lstWhere->setDragDropMode(QAbstractItemView::NoDragDrop);
    lstWhere->setUniformRowHeights(true);
    lstWhere->header()->setSectionsClickable(false);
    lstWhere->header()->setSectionsMovable(false);
    lstWhere->header()->setSectionResizeMode(QHeaderView::Fixed);
    lstWhere->header()->setStretchLastSection(true);
    lstWhere->setItemDelegateForColumn(1, new EditCellDelegate(lstWhere));
    pbWhereDelete = new QPushButton(mStrings::Delete(), this);
    pbWhereDelete->setGeometry(20, 307, 101, 22);
    pbWhereDelete->setEnabled(false);
    btnClearGroupings = new QPushButton(mStrings::Clear_All_Groupings(), this);
    btnClearGroupings->setGeometry(20, 360, 146, 20);
    btnClearGroupings->setEnabled(false);
    btnGroup = new QPushButton(QStringLiteral("Group"), this);
    btnGroup->setGeometry(368, 307, 100, 20);
    btnGroup->setEnabled(false);
    btnUngroup = new QPushButton(QStringLiteral("Ungroup"), this);
    btnUngroup->setGeometry(480, 308, 100, 20);
    btnUngroup->setEnabled(false);
    for (QPushButton *b : {pbWhereAddSave, pbWhereReset, pbWhereDelete, btnClearGroupings, btnGroup, btnUngroup}) {
        // Push buttons in a QDialog become automatic defaults unless told otherwise, and Enter in
        // the value field could then press one of these.
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // Tab order: the window's own controls, then those in the box.
    setTabOrder(GroupBox1, lstWhere);
    setTabOrder(lstWhere, pbWhereDelete);
    setTabOrder(pbWhereDelete, ccOKCancel1->pbLeft());
    setTabOrder(ccOKCancel1->pbLeft(), ccOKCancel1->pbRight());
    setTabOrder(ccOKCancel1->pbRight(), btnClearGroupings);
    setTabOrder(btnClearGroupings, btnGroup);
    setTabOrder(btnGroup, btnUngroup);
    setTabOrder(pmShow, pmTableField);
    setTabOrder(pmTableField, rbAndOr[0]);
    setTabOrder(rbAndOr[0], rbAndOr[1]);
    setTabOrder(rbAndOr[1], pmOperator);
    setTabOrder(pmOperator, pbWhereReset);
    setTabOrder(pbWhereReset, pbWhereAddSave);
    setTabOrder(pbWhereAddSave, txtWhereValue);

    m_layout = new WindowLayout(this);
    m_layout->Lock(GroupBox1, true, true, true, false);
    for (QWidget *w : std::initializer_list<QWidget *>{Label4, Label1, Label2, Label3, Label5, pmOperator, rbAndOr[0],
                                                       rbAndOr[1]})
        m_layout->Lock(w, true, true, false, false);
    for (QWidget *w : std::initializer_list<QWidget *>{pmShow, pmTableField, txtWhereValue})
        m_layout->Lock(w, true, true, true, false);
    m_layout->Lock(pbWhereReset, false, true, true, false);
    m_layout->Lock(pbWhereAddSave, false, true, true, false);
    m_layout->Lock(lstWhere, true, true, true, true);
    m_layout->Lock(pbWhereDelete, true, false, false, true);
    m_layout->Lock(btnGroup, false, false, true, true);
    m_layout->Lock(btnUngroup, false, false, true, true);
    m_layout->Lock(btnClearGroupings, true, false, false, true);
    m_layout->Lock(ccOKCancel1, false, false, true, true);

    connect(ccOKCancel1, &ccOKCancel::CancelClicked, this, [this] { ccOKCancel1_CancelClicked(); });
    connect(ccOKCancel1, &ccOKCancel::OKClicked, this, [this] { ccOKCancel1_OKClicked(); });
    connect(pmShow, &QComboBox::currentIndexChanged, this, [this] { pmShow_Change(); });
    pmTableField->onPopup = [this] { pmTableField_MouseDown(); };
    connect(pmTableField, &QComboBox::currentIndexChanged, this, [this] { pmTableField_Change(); });
    connect(pmOperator, &QComboBox::currentIndexChanged, this, [this] { pmOperator_Change(); });
    connect(txtWhereValue, &QLineEdit::textChanged, this, [this] { txtWhereValue_TextChange(); });
    connect(pbWhereAddSave, &QPushButton::clicked, this, [this] { HandleConditionSaveUpdate(); });
    connect(pbWhereReset, &QPushButton::clicked, this, [this] { ClearWhereCondition(); });
    connect(pbWhereDelete, &QPushButton::clicked, this, [this] { pbWhereDelete_Action(); });
    connect(lstWhere, &QTreeWidget::itemSelectionChanged, this, [this] { lstWhere_Change(); });
    connect(lstWhere, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item, int column) { lstWhere_CellAction(item, column); });
    connect(btnGroup, &QPushButton::clicked, this, [this] { HandleGroup(); });
    connect(btnUngroup, &QPushButton::clicked, this, [this] { HandleUngroup(); });
    connect(btnClearGroupings, &QPushButton::clicked, this, [this] { HandleClearGroupings(); });
    // Presses reach the filter before the view selects anything.
    lstWhere->viewport()->installEventFilter(this);

    // The open handlers: the value label's colon, the list's columns, the pane.
    Label3->setText(Label3->text() + QLatin1Char(':'));
    lstWhere->setHeaderLabels({mStrings::Dynamic(), mStrings::Dynamic_Edit(), mStrings::Condition()});
    lstWhere->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    applyColumnWidths();
    ccOKCancel1->OpenPane();
}

void winDBFilter::applyColumnWidths()
{
    // "10%, 15%, *" of the list's width.
    const int width = lstWhere->viewport()->width();
    // A viewport 560 wide gives 56 and 84, and the stretching last section takes the remaining
    // 420. The sizes are fixed, not proportional, so eventFilter calls this again at each resize
    // of the viewport.
    lstWhere->header()->resizeSection(0, width * 10 / 100);
    lstWhere->header()->resizeSection(1, width * 15 / 100);
}

// ---- opening and saving ----

QTreeWidgetItem *winDBFilter::appendRow(const QueryConditionRef &condition, const QString &text)
{
    // Adds a row and its condition in one go, which keeps the tree and m_rows the same length. The
    // condition may be null for a moment: HandleConditionSaveUpdate adds the row first and fills
    // the entry in afterwards.
    FlagGuard loading(Loading);
    auto *row = new QTreeWidgetItem(QStringList{QString(), QStringLiteral(" "), text});
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Unchecked);
    row->setTextAlignment(1, Qt::AlignCenter);
    lstWhere->addTopLevelItem(row);
    m_rows.push_back(condition);
    return row;
}

// Sets a tick from code. Loading makes lstWhere_CellAction ignore the change, so the condition's
// bIsRuntime is not touched here and the caller has to keep the two in step. A row that does not
// exist is ignored.
void winDBFilter::setTick(int row, bool ticked)
{
    FlagGuard loading(Loading);
    if (QTreeWidgetItem *item = lstWhere->topLevelItem(row))
        item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

// Loads clones, so the dialog edits its own conditions and the caller's objects are not the ones
// behind the rows. The loop index doubles as the row number for setTick, so the list must be empty
// on entry. The JSON wording lasts only until the first UpdateList, which rewrites every row in
// the display form.
void winDBFilter::fill(const QueryConditionList &conditions, bool forJSON)
{
    FlagGuard loading(Loading);
    const QSignalBlocker quiet(lstWhere);
    for (size_t i = 0; i < conditions.size(); ++i) {
        const QueryConditionRef copy = conditions[i]->Clone();
        const QString text = forJSON ? (copy->bIsRuntime ? QStringLiteral("Runtime")
                                                         : copy->AndOr + QLatin1Char(' ') + copy->ConditionString())
                                     : GenerateConditionStringForDisplay(*copy, i > 0);
        appendRow(copy, text);
        setTick(int(i), copy->bIsRuntime);
    }
}

std::optional<QueryConditionList> winDBFilter::Display(const DBWrapperRef &wrapper,
                                                       const QueryConditionList &conditions,
                                                       const QStringList &reportFields)
{
    // SetupMenus asks this wrapper for the schema menus and BuildWhereTableFieldsMenu reads those
    // menus, so the three steps must stay in this order, and the wrapper must not be null.
    oDBWrapper = wrapper;
    fill(conditions, false);
    SetupMenus(reportFields);
    BuildWhereTableFieldsMenu();
    // The list's signals were blocked while it was filled, so lstWhere_Change has not yet had the
    // chance to enable this button for stored groupings.
    for (const auto &c : m_rows)
        if (c->Leading > 0 || c->Trailing > 0) {
            btnClearGroupings->setEnabled(true);
            break;
        }
    // setParent without flags would turn the dialog into a plain child widget inside the parent;
    // passing the present flags keeps it a window of its own.
    if (winParent && parentWidget() != winParent)
        setParent(winParent, windowFlags());
    setWindowModality(winParent ? Qt::WindowModal : Qt::ApplicationModal);
    // Blocks until the dialog is closed. The result then tells the two ways out apart: no value
    // means cancelled, while an empty list means OK with every condition removed.
    exec();
    return aroResult;
}

JSONItemRef winDBFilter::SetupJSON(const DBWrapperRef &wrapper, const QueryConditionList &conditions,
                                   const QStringList &reportFields)
{
    oDBWrapper = wrapper;
    fill(conditions, true);
    SetupMenus(reportFields);
    BuildWhereTableFieldsMenu();
    setWindowModality(Qt::ApplicationModal);
    // Blocks like Display, but hands back the JSON, which is null after a cancel.
    exec();
    return ResultJSON;
}

void winDBFilter::SaveFiltersToJSON()
{
    ResultJSON = JSONItem::NewObject();
    // Makes the result hold a list even when there are no rows, since a result without a value is
    // how Display reports a cancel.
    if (!aroResult)
        aroResult.emplace();
    for (const auto &condition : m_rows) {
        aroResult->push_back(condition);
        ResultJSON->Append(Variant(condition->SerializeJSON()));
    }
}

void winDBFilter::ccOKCancel1_OKClicked()
{
    // The results must be in place before accept, because accept ends exec and Display or
    // SetupJSON reads them straight away.
    SaveFiltersToJSON();
    accept();
}

void winDBFilter::ccOKCancel1_CancelClicked()
{
    reject();
}

void winDBFilter::reject()
{
    // Every way of closing other than OK: the pane's Cancel, Escape and the
    // window manager's close.
    aroResult.reset();
    ResultJSON.reset();
    QDialog::reject();
}

// ---- entry ----

void winDBFilter::SetupMenus(const QStringList &reportFields)
{
    // Builds the three menus once per opening; changing the Show popup later only switches between
    // them and does not ask the database again.
    arsReportFields = reportFields;
    mnuAllSchema = oDBWrapper->BuildSchemaMenu();
    mnuReportFieldsOnly = oDBWrapper->BuildSchemaMenu(reportFields, false);
    mnuReportTables = oDBWrapper->BuildSchemaMenu(reportFields, true);
}

const MenuItemRef &winDBFilter::currentFieldMenu() const
{
    // The cases follow the order of the lines in the Show popup. Any other index, including -1 for
    // no choice, falls to the whole schema.
    switch (pmShow->currentIndex()) {
    case 0: return mnuReportTables;
    case 1: return mnuReportFieldsOnly;
    default: return mnuAllSchema;
    }
}

void winDBFilter::BuildWhereTableFieldsMenu()
{
    {
        // Clearing and refilling would report a change for the passing states in between, so the
        // popup is silent until it is complete and its handler is called once at the end. The
        // menus have two levels, tables with fields below them, and only the fields become rows.
        // Without a menu the popup stays empty and Add is disabled.
        const QSignalBlocker quiet(pmTableField);
        pmTableField->clear();
        if (const MenuItemRef &menu = currentFieldMenu())
            for (const auto &table : menu->Children())
                for (const auto &field : table->Children())
                    AddRowAndTag(pmTableField, field->Name, field->Tag);
    }
    pmTableField_Change();
}

void winDBFilter::pmShow_Change()
{
    BuildWhereTableFieldsMenu();
}

void winDBFilter::pmTableField_MouseDown()
{
    const QPoint corner = pmTableField->mapToGlobal(QPoint(0, 0));
    // Opens the nested table and field menu over the popup's top left corner. Nothing chosen, or
    // an entry without text, leaves the field as it was; otherwise the popup is set by Name, the
    // same text BuildWhereTableFieldsMenu gave its rows.
    const MenuItemRef chosen = PopUpMenu(currentFieldMenu(), corner, this, 1);
    if (chosen && !chosen->Text.isEmpty())
        DEZ_PrintKit::SetPMText(pmTableField, chosen->Name);
}

void winDBFilter::updateAddSave()
{
    // Add or Update needs a field, an operator and, except for the two null operators, a value.
    // Each entry control's handler ends here, so the rule stands in one place.
    const QString op = pmOperator->currentText();
    pbWhereAddSave->setEnabled(!pmTableField->currentText().isEmpty() && !op.isEmpty() &&
                               (isNullOperator(op) || !txtWhereValue->text().isEmpty()));
}

void winDBFilter::pmTableField_Change()
{
    updateAddSave();
}

void winDBFilter::pmOperator_Change()
{
    if (isNullOperator(pmOperator->currentText())) {
        // The blocker saves a second pass through updateAddSave, which runs below in any case. The
        // typed value is dropped for good: going from "Is Null" back to "=" shows an empty field,
        // and the button stays disabled until something is typed.
        const QSignalBlocker quiet(txtWhereValue);
        txtWhereValue->clear();
        txtWhereValue->setEnabled(false);
    } else {
        txtWhereValue->setEnabled(true);
    }
    updateAddSave();
}

void winDBFilter::txtWhereValue_TextChange()
{
    updateAddSave();
}

// Copies the entry controls into a condition, making a new one when given null, and returns it. An
// existing condition is changed in place, so its row needs no new entry in m_rows.
QueryConditionRef winDBFilter::ApplyConditions(QueryConditionRef condition)
{
    const bool isNew = !condition;
    if (!condition) {
        condition = std::make_shared<QueryCondition>();
        // A lone "?" marks a new condition as asked for at run time. On an update the flag is left
        // alone; there the tick in the list decides.
        if (txtWhereValue->text() == QLatin1String("?"))
            condition->bIsRuntime = true;
    }
    // Must be worked out before the next line overwrites the old field name; afterwards the
    // comparison would hold for every update.
    const bool sameField = !isNew && TextEquals(condition->Field, pmTableField->currentText());
    condition->Field = pmTableField->currentText();
    condition->Operator = pmOperator->currentText();
    condition->Value = txtWhereValue->text();
    // "Customers.City" gives table "Customers" and field "City". A missing piece comes back as an
    // empty string instead of failing, and when the lookup finds no table or field the condition's
    // Type stays as it was.
    const QStringList pieces = condition->Field.split(QLatin1Char('.'));
    const QString tableName = pieces.value(0), fieldName = pieces.value(1);
    if (const TableViewInfoRef table = oDBWrapper->oDBInfo->LookupTableView(tableName, nullptr))
        if (const FieldInfoRef field = table->LookupField(fieldName, nullptr)) {
            // A condition on the same column keeps the type it has (a stored
            // one the type its file gave it); a new one learns it from the data.
            const QString stored = NthField(condition->Type, QStringLiteral("|"), 2);
            // Type is written as the wrapper's type, a bar and the column type, so the second
            // piece is the column type. Editing only the operator or value of a condition stored
            // with "Date" keeps "Date" and runs no query; moving it to another column samples that
            // column.
            const QString type = sameField && !stored.isEmpty()
                                     ? stored
                                     : conditionColumnType(*oDBWrapper, tableName, fieldName, field->XojoType);
            condition->Type = oDBWrapper->Type + QLatin1Char('|') + type;
        }
    // HandleConditionSaveUpdate appends its row before calling, so the first condition gets its
    // AND or OR as well. It does not show there, as the display leaves the joining word out of row
    // 0.
    if (lstWhere->topLevelItemCount() > 0)
        condition->AndOr = rbAndOr[1]->isChecked() ? QStringLiteral("OR") : QStringLiteral("AND");
    return condition;
}

// Returns row numbers in ascending order, so front and back are the first and last selected rows;
// the test for an unbroken run in lstWhere_Change depends on that.
std::vector<int> winDBFilter::selectedRows() const
{
    std::vector<int> out;
    for (int i = 0; i < lstWhere->topLevelItemCount(); ++i)
        if (lstWhere->topLevelItem(i)->isSelected())
            out.push_back(i);
    return out;
}

void winDBFilter::HandleConditionSaveUpdate()
{
    const std::vector<int> selected = selectedRows();
    if (selected.empty()) {
        // The row goes in before the condition exists because ApplyConditions looks at the row
        // count. Until the entry is filled two lines down it is null, and UpdateList, which
        // dereferences every entry, must not run before that.
        appendRow(nullptr, QString());
        const QueryConditionRef condition = ApplyConditions(nullptr);
        m_rows.back() = condition;
        // ApplyConditions has already set bIsRuntime for "?"; this only makes the tick agree, as
        // appendRow leaves new rows unticked.
        if (condition->Value == QLatin1String("?"))
            setTick(int(m_rows.size()) - 1, true);
        UpdateList();
        return;
    }
    const int row = selected.front();
    ApplyConditions(m_rows[size_t(row)]);
    UpdateList();
    // UpdateList has cleared the selection. Selecting the row again lets the user go on editing
    // it, and the selection signal reloads the entry controls from the saved condition.
    lstWhere->topLevelItem(row)->setSelected(true);
}

void winDBFilter::ClearWhereCondition()
{
    {
        // All four are silenced so that no handler sees a half-cleared form; the handlers then run
        // once each below. With neither field nor operator chosen, the button reads Add and is
        // disabled.
        const QSignalBlocker b1(pmTableField), b2(pmOperator), b3(txtWhereValue), b4(lstWhere);
        pmTableField->setCurrentIndex(-1);
        pmOperator->setCurrentIndex(-1);
        txtWhereValue->clear();
        rbAndOr[0]->setChecked(true);
        lstWhere->clearSelection();
    }
    pmTableField_Change();
    pmOperator_Change();
    txtWhereValue_TextChange();
    lstWhere_Change();
}

void winDBFilter::pbWhereDelete_Action()
{
    const std::vector<int> selected = selectedRows();
    if (selected.empty())
        return;
    {
        // Between the two removals the tree and m_rows differ by one, and a selection signal at
        // that point would make lstWhere_Change read the wrong condition. takeTopLevelItem hands
        // over ownership of the item, hence the delete.
        const QSignalBlocker quiet(lstWhere);
        delete lstWhere->takeTopLevelItem(selected.front());
        m_rows.erase(m_rows.begin() + selected.front());
        lstWhere->clearSelection();
    }
    ClearWhereCondition();
}

// Puts the pieces in a fixed order: the run-time prefix, the joining word, then the condition
// itself. A run-time condition joined by AND starts with "Runtime Decision: AND". Callers pass
// withAndOr as false for the first row, which has nothing before it to join.
QString winDBFilter::GenerateConditionStringForDisplay(const QueryCondition &condition, bool withAndOr) const
{
    QStringList parts;
    if (condition.bIsRuntime)
        parts << QStringLiteral("Runtime Decision:");
    if (withAndOr)
        parts << condition.AndOr;
    parts << condition.ConditionString(condition.bIsRuntime ? QStringLiteral("^1") : QString());
    return parts.join(QLatin1Char(' '));
}

// Brings the list back in line after any change to the conditions. It drops the selection, so a
// caller that needs selected rows must read them first. With the signals blocked, lstWhere_Change
// runs once at the end and not for each row deselected.
void winDBFilter::UpdateList()
{
    {
        const QSignalBlocker quiet(lstWhere);
        for (int i = 0; i < lstWhere->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = lstWhere->topLevelItem(i);
            row->setText(2, GenerateConditionStringForDisplay(*m_rows[size_t(i)], i > 0));
            row->setSelected(false);
        }
    }
    lstWhere_Change();
}

void winDBFilter::lstWhere_Change()
{
    const std::vector<int> selected = selectedRows();
    if (selected.empty()) {
        pbWhereAddSave->setText(mStrings::Add());
        pbWhereDelete->setEnabled(false);
    } else {
        pbWhereAddSave->setText(mStrings::Update());
        pbWhereDelete->setEnabled(true);
        const QueryCondition &c = *m_rows[size_t(selected.front())];
        {
            // The controls are loaded in silence and their handlers called afterwards, when field,
            // operator and value belong together. For a null operator pmOperator_Change then
            // empties and disables the value field.
            const QSignalBlocker b1(pmTableField), b2(pmOperator), b3(txtWhereValue);
            // Anything other than OR, an empty joining word included, shows as And.
            rbAndOr[TextEquals(c.AndOr, QStringLiteral("Or")) ? 1 : 0]->setChecked(true);
            DEZ_PrintKit::SetPMText(pmTableField, c.Field);
            DEZ_PrintKit::SetPMText(pmOperator, c.Operator);
            txtWhereValue->setText(c.Value);
        }
        pmTableField_Change();
        pmOperator_Change();
        txtWhereValue_TextChange();
    }
    bool grouped = false;
    for (const auto &c : m_rows)
        if (c->Leading > 0 || c->Trailing > 0) {
            grouped = true;
            break;
        }
    btnClearGroupings->setEnabled(grouped);
    // Only neighbouring rows can be grouped. Rows 1, 2 and 3 give 3 - 1 + 1 = 3, equal to their
    // number; rows 1 and 3 give 3 against 2, and both grouping buttons stay disabled.
    const bool run = selected.size() >= 2 && selected.back() - selected.front() + 1 == int(selected.size());
    btnGroup->setEnabled(run);
    btnUngroup->setEnabled(run && m_rows[size_t(selected.front())]->Leading > 0 &&
                           m_rows[size_t(selected.back())]->Trailing > 0);
}

void winDBFilter::lstWhere_CellAction(QTreeWidgetItem *item, int column)
{
    // Lets through only ticks made by the user: changes from code run under Loading, and text
    // changes arrive with another column.
    if (Loading || column != 0 || !item)
        return;
    const int row = lstWhere->indexOfTopLevelItem(item);
    if (row < 0 || size_t(row) >= m_rows.size())
        return;
    // The tick changes column 0, but the Edit button in column 1 takes its shade from it, so the
    // whole row is repainted.
    lstWhere->viewport()->update(lstWhere->visualItemRect(item));
    const bool ticked = item->checkState(0) == Qt::Checked;
    const QueryConditionRef &condition = m_rows[size_t(row)];
    if (ticked && TextEquals(condition->Operator, QStringLiteral("IN"))) {
        modGlobals::MessageBox(mStrings::Validation_Error(), mStrings::The_IN_Clause_Cannot_be_used_Dynamically(),
                               nullptr);
        // Takes the tick back without coming through here again, and returns before bIsRuntime is
        // written, so the condition stays a fixed one.
        setTick(row, false);
        return;
    }
    condition->bIsRuntime = ticked;
}

// Answers whether the press was used. Only the Edit cell of a ticked row counts; the true then
// keeps the press from the view, so the row is not selected by it.
bool winDBFilter::lstWhere_CellClick(int row, int column)
{
    if (column != 1 || row < 0 || row >= lstWhere->topLevelItemCount() ||
        lstWhere->topLevelItem(row)->checkState(0) != Qt::Checked)
        return false;
    // The set-up runs once this press has been handled, outside the view's
    // own mouse handling.
    const QueryConditionRef condition = m_rows[size_t(row)];
    // The lambda holds its own reference to the condition, which stays alive even if its row goes
    // before the timer fires. With this dialog as the timer's context, the call is dropped when
    // the dialog is destroyed. UpdateList follows in every case, since the set-up may have changed
    // what the row shows.
    QTimer::singleShot(0, this, [this, condition] {
        if (auto dialog = dlgDynamicParametersSetup::Create())
            dialog->Display(condition);
        UpdateList();
    });
    return true;
}

// ---- grouping ----

bool winDBFilter::lstWhere_MouseDown(int x, int y)
{
    // Right-click grouping, with its answer again telling eventFilter whether the press was used.
    // A false lets the view treat it as an ordinary press.
    if (selectedRows().size() < 2)
        return false;
    std::vector<QueryConditionRef> run;
    {
        const QSignalBlocker quiet(lstWhere);
        // Cuts the selection down to its first unbroken run. With rows 0, 1 and 3 selected, the
        // run is 0 and 1: row 2 ends it and row 3 is deselected. With rows 0 and 2 only row 0
        // remains, too few for a menu.
        bool started = false, ended = false;
        for (int i = 0; i < lstWhere->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = lstWhere->topLevelItem(i);
            if (ended) {
                row->setSelected(false);
            } else if (row->isSelected()) {
                started = true;
                run.push_back(m_rows[size_t(i)]);
            } else if (started) {
                ended = true;
            }
        }
    }
    // The blocker hid the deselections, so the buttons are brought up to date by hand before the
    // menu opens.
    lstWhere_Change();
    if (run.size() < 2)
        return false;
    // A grouping is counted at its ends only: up on Leading of the first row and on Trailing of
    // the last. Rows in between carry no mark.
    const bool grouped = run.front()->Leading > 0 && run.back()->Trailing > 0;
    auto menu = MenuItem::New(QString());
    if (grouped) {
        menu->Append(MenuItem::New(QStringLiteral("Remove grouping")));
        menu->Append(MenuItem::New(QStringLiteral("-")));
    }
    menu->Append(MenuItem::New(QStringLiteral("Add grouping")));
    const MenuItemRef chosen = PopUpMenu(menu, lstWhere->viewport()->mapToGlobal(QPoint(x, y)), this);
    if (!chosen)
        return false;
    // The spelling differs in case from the menu entry above, so this relies on TextEquals
    // ignoring case.
    if (TextEquals(chosen->Text, QStringLiteral("Add Grouping"))) {
        // Both ends are tested before either changes, so a run at the limit on one side gets no
        // half grouping.
        if (run.front()->Leading < QueryCondition::MaxGrouping && run.back()->Trailing < QueryCondition::MaxGrouping) {
            ++run.front()->Leading;
            ++run.back()->Trailing;
        }
    } else if (TextEquals(chosen->Text, QStringLiteral("Remove Grouping"))) {
        // Neither count can fall below zero here, because the entry is offered only when both are
        // above it.
        --run.front()->Leading;
        --run.back()->Trailing;
    }
    UpdateList();
    return true;
}

void winDBFilter::HandleGroup()
{
    changeGrouping(+1);
}

void winDBFilter::HandleUngroup()
{
    changeGrouping(-1);
}

// Shared by the Group and Ungroup buttons: step is +1 or -1 and is applied to both ends of the
// selection. It checks the number of rows but not that they are neighbours; lstWhere_Change
// ensures that by enabling the buttons for an unbroken run only.
void winDBFilter::changeGrouping(int step)
{
    const std::vector<int> selected = selectedRows();
    if (selected.size() < 2)
        return;
    QueryCondition &first = *m_rows[size_t(selected.front())];
    QueryCondition &last = *m_rows[size_t(selected.back())];
    // Grouping stops at the reader's bound (a report saved beyond it could
    // not be opened again); ungrouping needs a grouped run.
    const bool allowed = step > 0 ? first.Leading < QueryCondition::MaxGrouping &&
                                        last.Trailing < QueryCondition::MaxGrouping
                                  : first.Leading >= 1 && last.Trailing > 0;
    if (allowed) {
        first.Leading += step;
        last.Trailing += step;
    }
    btnGroup->setEnabled(false);
    btnUngroup->setEnabled(false);
    // Rewrites the texts and clears the selection, so grouping the same rows once more means
    // selecting them again.
    UpdateList();
}

void winDBFilter::HandleClearGroupings()
{
    // Resets every row, whatever is selected; the conditions themselves, their order and their
    // joining words stay.
    for (const auto &c : m_rows) {
        c->Leading = 0;
        c->Trailing = 0;
    }
    btnClearGroupings->setEnabled(false);
    UpdateList();
}

// Watches the list's viewport, which is where the view receives its mouse events, so positions are
// already in the coordinates indexAt expects. Returning true swallows the event; a resize is acted
// on and still passed along.
bool winDBFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lstWhere->viewport() && event->type() == QEvent::Resize)
        applyColumnWidths();
    if (watched == lstWhere->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto *press = static_cast<QMouseEvent *>(event);
        const QPoint at = press->position().toPoint();
        if (press->button() == Qt::RightButton)
            return lstWhere_MouseDown(at.x(), at.y());
        if (press->button() == Qt::LeftButton) {
            const QModelIndex index = lstWhere->indexAt(at);
            // Below the last row the index is invalid and the press goes on to the view. The rows
            // have no children, so index.row() is also the position in m_rows.
            if (index.isValid() && lstWhere_CellClick(index.row(), index.column()))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
