/*
 * Edits a dictionary of constants as a list of key and value rows. Display loads the rows and runs
 * the dialog, and mKeyValueDictionary carries the outcome: OK replaces it through Validate and
 * Save, Cancel sets it to null, and the close box leaves it alone. The delegate tracks the open
 * cell editor, because text being typed reaches its row only when that editor commits. For this
 * reason validating, deleting and moving to another cell each end the running edit first.
 */
#include "reports/designer/dialogs/winConstants.h"

#include "platform/Text.h"
#include "platform/WindowLayout.h"
#include "reports/designer/reportswindow/ReportMenuDefinition.h"
#include "reports/designer/reportswindow/mbReportDesigner.h"
#include "reports/params/ccOKCancel.h"
#include "reports/model/mDesignerStrings.h"
#include "reports/model/mStrings.h"
#include "reports/model/modGlobals.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>

// Edits cells as one-line text and hands Tab and Shift-Tab to the window,
// which walks the cells itself instead of the view's own focus chain.
class winConstants::CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(winConstants *window)
        : QStyledItemDelegate(window)
        , m_window(window)
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Recorded here because the delegate has to know later which editor to commit and which
        // cell Tab starts from. The members are mutable since Qt declares this method const.
        m_editor = editor;
        m_cell = {index.row(), index.column()};
        return editor;
    }

    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        // Only the editor on record clears the record, so the late destruction of an older one
        // can't wipe out the cell now being edited.
        if (editor == m_editor) {
            m_editor = nullptr;
            m_cell = {-1, -1};
        }
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // A fixed height for every row, whatever the font; the list is set to uniform row heights.
        size.setHeight(28);
        return size;
    }

    // Ends the edit in progress, keeping its text.
    void Finish()
    {
        // Kept in a local because closing the editor leads to destroyEditor, which clears
        // m_editor. With no edit open the call does nothing, so callers needn't check first.
        QWidget *editor = m_editor;
        if (!editor)
            return;
        // The commit must come before the close: it writes the text into the row, and after
        // closeEditor the text would be lost. NoHint keeps the view from opening another cell by
        // itself.
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

    QPair<int, int> Cell() const { return m_cell; }

protected:
    // Catches Tab in the open editor before the base class does, which would otherwise close the
    // edit and ask the view for the next item. Other keys keep their usual meaning, such as Return
    // to commit and Escape to abandon.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && watched == m_editor) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                // Qt normally reports Shift-Tab as Key_Backtab; the modifier test covers a plain
                // Tab key that arrives with Shift held.
                const bool shift = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
                // Copied because the walk closes this editor and opens another, which changes
                // m_cell on the way.
                const QPair<int, int> cell = m_cell;
                if (m_window->lst_CellKeyDown(cell.first, cell.second, '\t', shift))
                    return true;
            }
        }
        return QStyledItemDelegate::eventFilter(watched, event);
    }

private:
    winConstants *m_window;
    mutable QWidget *m_editor = nullptr;
    mutable QPair<int, int> m_cell{-1, -1};
};

winConstants::winConstants(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(mDesignerStrings::Constants_Editor());
    setModal(true);
    resize(600, 390);
    setMinimumSize(350, 200);

    m_lst = new QTreeWidget(this);
    m_lst->setGeometry(0, 0, 600, 334);
    m_lst->setColumnCount(2);
    m_lst->setRootIsDecorated(false);
    m_lst->setUniformRowHeights(true);
    m_lst->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lst->setDragDropMode(QAbstractItemView::InternalMove);
    m_lst->setDefaultDropAction(Qt::MoveAction);
    // A single click only selects, which leaves it free for dragging a row or choosing one to
    // remove.
    m_lst->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_lst->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lst->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_lst->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_lst->header()->setStretchLastSection(true);
    m_lst->header()->setSortIndicatorShown(false);
    m_lst->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_delegate = new CellDelegate(this);
    m_lst->setItemDelegate(m_delegate);
    m_lst->setColumnWidth(0, 300);

    m_ccOKCancel1 = new ccOKCancel(this);
    m_ccOKCancel1->move(408, 345);
    m_btnAdd = new QPushButton(QStringLiteral("Add"), this);
    m_btnAdd->setGeometry(20, 350, 80, 20);
    m_btnRemove = new QPushButton(QStringLiteral("Remove"), this);
    m_btnRemove->setGeometry(112, 350, 80, 20);
    m_lblBuiltIn = new QLabel(this);
    m_lblBuiltIn->setTextFormat(Qt::PlainText);
    m_lblBuiltIn->setGeometry(222, 341, 156, 40);
    QFont small = m_lblBuiltIn->font();
    small.setPixelSize(10);
    m_lblBuiltIn->setFont(small);
    m_lblBuiltIn->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    m_lblBuiltIn->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // BuiltInText separates its lines with CR, while the label breaks lines at a newline.
    m_lblBuiltIn->setText(ReplaceLineEndings(BuiltInText(), QStringLiteral("\n")));

    setTabOrder(m_lst, m_ccOKCancel1->pbLeft());
    setTabOrder(m_ccOKCancel1->pbLeft(), m_ccOKCancel1->pbRight());
    setTabOrder(m_ccOKCancel1->pbRight(), m_btnAdd);
    setTabOrder(m_btnAdd, m_btnRemove);

    // The designer's menus, shown without commands of their own here but
    // Close Window (as Cancel): the controls move down by the bar's height
    // and the window grows with it.
    m_menuBar = new mbReportDesigner(this);
    ReportMenuDefinition::DisableItemsButClose(m_menuBar, this);
    const int bar = m_menuBar->sizeHint().height();
    m_menuBar->setGeometry(0, 0, 600, bar);
    for (QWidget *control : std::initializer_list<QWidget *>{m_lst, m_ccOKCancel1, m_btnAdd, m_btnRemove, m_lblBuiltIn})
        control->move(control->x(), control->y() + bar);
    // Sizes are set again with the bar's height added, so the controls keep their room: a bar 22
    // high gives a window of 412.
    resize(600, 390 + bar);
    setMinimumSize(350, 200 + bar);

    m_layout = new WindowLayout(this);
    m_layout->Lock(m_menuBar, true, true, true, false);
    m_layout->Lock(m_lst, true, true, true, true);
    m_layout->Lock(m_ccOKCancel1, false, false, true, true);
    m_layout->Lock(m_btnAdd, true, false, false, true);
    m_layout->Lock(m_btnRemove, true, false, false, true);
    m_layout->Lock(m_lblBuiltIn, true, false, false, true);

    connect(m_ccOKCancel1, &ccOKCancel::OKClicked, this, &winConstants::ccOKCancel1_OKClicked);
    connect(m_ccOKCancel1, &ccOKCancel::CancelClicked, this, &winConstants::ccOKCancel1_CancelClicked);
    connect(m_btnAdd, &QPushButton::clicked, this, [this] { Handle_Add(); });
    connect(m_btnRemove, &QPushButton::clicked, this, [this] { Handle_Delete(); });
    lst_Open();
    m_ccOKCancel1->OpenPane();
}

winConstants::~winConstants() = default;

QString winConstants::BuiltInText()
{
    const QString cr(QChar(13));
    return QStringLiteral("        // - Current timestamp") + cr + QStringLiteral("  #### - Page number") + cr
        + QStringLiteral("%%%% - Page count");
}

void winConstants::lst_Open()
{
    m_lst->setHeaderLabels({QStringLiteral("Key"), mDesignerStrings::Value()});
}

// Runs one edit. The member is both input and result, so what is returned depends on which handler
// last touched it. Null constants open an empty list, and the close box then returns null just as
// Cancel does.
DictionaryRef winConstants::Display(const DictionaryRef &constants)
{
    mKeyValueDictionary = constants;
    Load();
    exec();
    return mKeyValueDictionary;
}

QTreeWidgetItem *winConstants::appendRow(const QString &key, const QString &value)
{
    auto *row = new QTreeWidgetItem(m_lst, {key, value});
    // Rows move between rows only, never into one another.
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    return row;
}

// Replaces the rows with the dictionary's entries, in its index order. The dictionary is only
// read.
void winConstants::Load()
{
    m_lst->clear();
    if (!mKeyValueDictionary)
        return;
    for (int i = 0; i < mKeyValueDictionary->Count(); ++i) {
        const QString key = mKeyValueDictionary->Key(i).StringValue();
        appendRow(key, mKeyValueDictionary->Value(Variant(key)).StringValue());
    }
}

// Builds a new dictionary from the rows in their current order, with keys and values trimmed. The
// one passed to Display is not modified, so the caller still has the old constants. Call Validate
// first: it commits the open cell and rules out equal keys, which can't be held apart under one
// key.
void winConstants::Save()
{
    auto saved = std::make_shared<Dictionary>();
    for (int i = 0; i < m_lst->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = m_lst->topLevelItem(i);
        saved->SetValue(Variant(Trim(row->text(0))), Variant(Trim(row->text(1))));
    }
    mKeyValueDictionary = saved;
}

bool winConstants::Validate()
{
    // Must come first, or the checks would see the cell's text from before the edit.
    m_delegate->Finish();
    const int count = m_lst->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem *row = m_lst->topLevelItem(i);
        // A row with both cells blank passes this test; only a value without a key is refused.
        if (!Trim(row->text(1)).isEmpty() && Trim(row->text(0)).isEmpty()) {
            modGlobals::MessageBox(mStrings::Validation_Error(), mStrings::Have_Value_But_Missing_Key(), nullptr);
            EditCell(i, 0);
            return false;
        }
    }
    for (int j = 0; j < count; ++j) {
        const QString key = Trim(m_lst->topLevelItem(j)->text(0));
        // Each pair is compared once and the later row is the one opened for correction. With the
        // keys "Rate", "Tax" and " rate ", row 0 matches row 2 after trimming, so row 2 goes into
        // edit.
        for (int k = j + 1; k < count; ++k) {
            if (TextEquals(key, Trim(m_lst->topLevelItem(k)->text(0)))) {
                modGlobals::MessageBox(mStrings::Validation_Error(), mStrings::You_cannot_have_Duplicate_keys(), nullptr);
                EditCell(k, 0);
                return false;
            }
        }
    }
    return true;
}

void winConstants::Handle_Add()
{
    appendRow(QStringLiteral("New Key"), QStringLiteral("New Value"));
    // The row was appended at the end, so it is the last index; its key is opened at once for
    // typing over the placeholder text.
    EditCell(m_lst->topLevelItemCount() - 1, 0);
}

void winConstants::Handle_Delete()
{
    const QList<QTreeWidgetItem *> selected = m_lst->selectedItems();
    if (selected.isEmpty())
        return;
    // The edit has to end before the row goes, since its editor may belong to that row.
    m_delegate->Finish();
    delete selected.first();
}

// Opens an editor on the given cell. A row outside the list returns before Finish, so an edit in
// progress then stays open.
void winConstants::EditCell(int row, int column)
{
    QTreeWidgetItem *item = m_lst->topLevelItem(row);
    if (!item)
        return;
    m_delegate->Finish();
    m_lst->setCurrentItem(item, column);
    m_lst->editItem(item, column);
}

QPair<int, int> winConstants::EditedCell() const
{
    return m_delegate->Cell();
}

// Finds the next cell from the current one. With three rows, Tab from the value of row 2 goes to
// the key of row 0, and Shift-Tab from the key of row 0 goes to the value of row 2. Anything but a
// tab returns false and is left to the delegate's normal handling.
bool winConstants::lst_CellKeyDown(int row, int column, int key, bool shift)
{
    if (key != 9)
        return false;
    const int last = m_lst->topLevelItemCount() - 1;
    if (shift) {
        if (column == 1)
            EditCell(row, 0);
        else if (row != 0)
            EditCell(row - 1, 1);
        else
            EditCell(last, 1);
    } else {
        if (column == 0)
            EditCell(row, 1);
        else if (row < last)
            EditCell(row + 1, 0);
        else
            EditCell(0, 0);
    }
    return true;
}

void winConstants::ccOKCancel1_OKClicked()
{
    // The dialog stays open on a failed check, with the offending cell already in edit.
    if (!Validate())
        return;
    Save();
    accept();
}

void winConstants::ccOKCancel1_CancelClicked()
{
    // Null is how the caller tells Cancel from the close box, which leaves the dictionary as it
    // was passed in.
    mKeyValueDictionary = nullptr;
    reject();
}
