/*
 * Lets an author set how a run-time condition asks for its value, and writes to the condition only
 * after OK has checked the entries. Display keeps the condition and loads it into the controls; a
 * changed interface type hides the three panes and fills the fitting one from the condition. OK
 * runs Validate, then Save, which reads the same controls. Pane set-up, checks and Save all branch
 * on selectedInterface and, for Default, on the text in m_dataType, so a new type has to be added
 * in each of them.
 */
#include "reports/params/dlgDynamicParametersSetup.h"

#include "core/helpers/ControlHelpers.h"
#include "platform/Date.h"
#include "platform/Text.h"
#include "reports/model/modGlobals.h"
#include "reports/model/mStrings.h"
#include "reports/params/ccDynamicRow.h"
#include "reports/params/ccOKCancel.h"
#include "reports/params/modPopupMenuExtends.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>

using namespace DID_UdadezodEro;

// Q_INIT_RESOURCE declares a function of the global namespace, so this wrapper has to stay outside
// the anonymous namespace below; moved into it, the program would not link.
static void InitParamsResources()
{
    Q_INIT_RESOURCE(params);
}

namespace {

dlgDynamicParametersSetup::Factory &factory()
{
    static dlgDynamicParametersSetup::Factory f;
    return f;
}

// The pictures are read from the resources once and kept.
const QIcon &picture(const char *name)
{
    static const bool loaded = [] {
        InitParamsResources();
        return true;
    }();
    (void)loaded;
    // The returned reference points into this hash, and a later insert may move its entries, so a
    // caller should copy the icon at once, as setIcon does.
    static QHash<QString, QIcon> icons;
    const QString key = QLatin1String(name);
    auto it = icons.find(key);
    if (it == icons.end())
        it = icons.insert(key, QIcon(QStringLiteral(":/params/") + key));
    return *it;
}

QFont styled(const QFont &base, bool bold, int pixels = 0)
{
    QFont font = base;
    font.setBold(bold);
    if (pixels > 0)
        font.setPixelSize(pixels);
    return font;
}

// The weight is set in both cases, because a label inside the bold group box would otherwise
// inherit its bold.
QLabel *label(QWidget *parent, const char *name, const QString &text, const QRect &place, bool bold)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(place);
    l->setFont(styled(l->font(), bold));
    return l;
}

QLineEdit *field(QWidget *parent, const char *name, const QRect &place)
{
    auto *f = new QLineEdit(parent);
    f->setObjectName(QLatin1String(name));
    f->setGeometry(place);
    f->setMaxLength(100);
    f->setFont(styled(f->font(), false));
    return f;
}

QWidget *pane(QWidget *parent, const char *name, const QRect &place)
{
    auto *p = new QWidget(parent);
    p->setObjectName(QLatin1String(name));
    p->setGeometry(place);
    p->setFocusPolicy(Qt::NoFocus);
    p->hide();
    return p;
}

// Tab in a cell editor goes to the dialog's own walk through the cells.
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(QTreeWidget *list, dlgDynamicParametersSetup *dialog)
        : QStyledItemDelegate(list)
        , m_list(list)
        , m_dialog(dialog)
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The event filter later gets only the editor widget, so the cell's place travels on it as
        // properties. The list is flat, so the model row is also the top-level item's index.
        editor->setProperty("row", index.row());
        editor->setProperty("column", index.column());
        return editor;
    }

protected:
    // The view installs the delegate as event filter on an editor it opens, so keys typed in a
    // cell pass here first. Keys other than Tab fall through to Qt's own handling, such as Enter
    // to commit and Esc to drop the edit.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QWidget *>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                const int row = editor->property("row").toInt();
                const int column = editor->property("column").toInt();
                const bool shift = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
                // Commit has to come before close, or the typed text would be lost. NoHint keeps
                // the view from opening a neighbouring cell itself, which would compete with the
                // dialog's own choice.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                m_dialog->lstUserValues_CellKeyDown(row, column, 9, shift);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    QTreeWidget *m_list;
    dlgDynamicParametersSetup *m_dialog;
};

}  // namespace

std::unique_ptr<dlgDynamicParametersSetup> dlgDynamicParametersSetup::Create()
{
    if (factory())
        return factory()();
    return std::make_unique<dlgDynamicParametersSetup>();
}

void dlgDynamicParametersSetup::SetFactory(Factory f)
{
    factory() = std::move(f);
}

dlgDynamicParametersSetup::dlgDynamicParametersSetup()
{
    setWindowTitle(QStringLiteral("Dynamic Parameter Setup"));
    // A title bar to drag it by, and no buttons in it: OK and Cancel are the
    // only ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(600, 416);
    setModal(true);
    CreateControls();
    m_okCancel->OpenPane();
}

dlgDynamicParametersSetup::~dlgDynamicParametersSetup() = default;

void dlgDynamicParametersSetup::CreateControls()
{
    m_okCancel = new ccOKCancel(this);
    m_okCancel->setObjectName(QStringLiteral("ccOKCancel1"));
    m_okCancel->move(408, 369);
    connect(m_okCancel, &ccOKCancel::CancelClicked, this, &dlgDynamicParametersSetup::ccOKCancel1_CancelClicked);
    connect(m_okCancel, &ccOKCancel::OKClicked, this, &dlgDynamicParametersSetup::ccOKCancel1_OKClicked);

    m_label1 = label(this, "Label1", mStrings::Field_Name(), QRect(20, 20, 100, 20), true);
    m_label2 = label(this, "Label2", mStrings::Data_Type(), QRect(320, 20, 100, 20), true);
    m_fieldName = label(this, "lblFieldName", QString(), QRect(132, 20, 157, 20), false);
    m_dataType = label(this, "lblDataType", QString(), QRect(432, 20, 157, 20), false);

    m_group = new QGroupBox(mStrings::Runtime_Data(), this);
    m_group->setObjectName(QStringLiteral("GroupBox1"));
    m_group->setGeometry(20, 61, 560, 296);
    m_group->setFont(styled(m_group->font(), true));
    // The group box's children stand at window places less its own.
    const QPoint inGroup(-20, -61);
    // The window place (152, 87) becomes (132, 26) inside the group box: 152 - 20 and 87 - 61.
    m_userLabel = field(m_group, "txtUserLabel", QRect(152, 87, 408, 22).translated(inGroup));
    m_userLabel->setToolTip(QStringLiteral("This is the label the user will see at runtime"));
    m_label3 = label(m_group, "Label3", mStrings::User_Label(), QRect(40, 88, 112, 20).translated(inGroup), true);

    // The panes are the window's own children so that any of them can be
    // moved to the same place inside the group box.
    m_minMax = pane(this, "cvsMinMax", QRect(40, 153, 520, 84));
    m_label4 = label(m_minMax, "Label4", mStrings::Min_Value(), QRect(2, 5, 85, 20), true);
    m_minValue = field(m_minMax, "txtMinValue", QRect(114, 4, 273, 22));
    m_label5 = label(m_minMax, "Label5", mStrings::Max_Value(), QRect(2, 34, 85, 20), true);
    m_maxValue = field(m_minMax, "txtMaxValue", QRect(114, 33, 273, 22));
    m_instructions = label(m_minMax, "lblInstructions", QString(), QRect(114, 56, 406, 20), false);
    m_instructions->setFont(styled(m_instructions->font(), false, 10));

    m_label6 = label(m_group, "Label6", mStrings::Interface_Type(), QRect(40, 121, 112, 20).translated(inGroup), true);
    m_interfaceType = new QComboBox(m_group);
    m_interfaceType->setObjectName(QStringLiteral("pmInterfaceType"));
    m_interfaceType->setGeometry(QRect(152, 120, 228, 20).translated(inGroup));
    m_interfaceType->setFont(styled(m_interfaceType->font(), false));
    // Filling comes before connecting, because the change handler hides m_userList and m_query,
    // which are created further down and hold no valid pointer yet.
    pmInterfaceType_Open();
    connect(m_interfaceType, &QComboBox::currentIndexChanged, this, &dlgDynamicParametersSetup::pmInterfaceType_Change);

    m_userList = pane(this, "cvsUserList", QRect(40, 487, 520, 202));
    m_userValues = new QTreeWidget(m_userList);
    m_userValues->setObjectName(QStringLiteral("lstUserValues"));
    m_userValues->setGeometry(7, 6, 462, 189);
    m_userValues->setColumnCount(2);
    m_userValues->setRootIsDecorated(false);
    m_userValues->setSelectionMode(QAbstractItemView::SingleSelection);
    m_userValues->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_userValues->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_userValues->header()->setSectionsMovable(false);
    m_userValues->setItemDelegate(new CellDelegate(m_userValues, this));
    lstUserValues_Open();
    connect(m_userValues, &QTreeWidget::itemSelectionChanged, this, &dlgDynamicParametersSetup::lstUserValues_Change);
    m_remove = new QPushButton(m_userList);
    m_remove->setObjectName(QStringLiteral("btnRemove"));
    m_remove->setGeometry(481, 149, 22, 22);
    m_remove->setIcon(picture("picDelete.png"));
    m_remove->setEnabled(false);
    // A push button in a QDialog is an auto-default button unless told otherwise, and Enter in an
    // entry field could then press it.
    m_remove->setAutoDefault(false);
    connect(m_remove, &QPushButton::clicked, this, &dlgDynamicParametersSetup::btnRemove_Action);
    m_add = new QPushButton(m_userList);
    m_add->setObjectName(QStringLiteral("btnAdd"));
    m_add->setGeometry(481, 115, 22, 22);
    m_add->setIcon(picture("picAdd.png"));
    m_add->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, &dlgDynamicParametersSetup::btnAdd_Action);

    m_query = pane(this, "cvsQuery", QRect(-231, -217, 520, 155));
    m_label7 = label(m_query, "Label7", mStrings::SQL_Query_(), QRect(2, 5, 85, 20), true);
    m_queryText = new QPlainTextEdit(m_query);
    m_queryText->setObjectName(QStringLiteral("txtQuery"));
    m_queryText->setGeometry(90, 4, 419, 66);
    m_queryText->setTabChangesFocus(true);
    m_queryText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_queryText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_instructions1 = label(m_query, "lblInstructions1", mStrings::The_SQL_Query_Must_Bring_back(),
                            QRect(90, 72, 419, 42), false);
    m_instructions1->setFont(styled(m_instructions1->font(), false, 10));
    m_instructions1->setWordWrap(true);
    m_instructions1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_optionalSelect = new QCheckBox(mStrings::OptionalSelection(), m_query);
    m_optionalSelect->setObjectName(QStringLiteral("chkOptionalSelect"));
    m_optionalSelect->setGeometry(90, 115, 312, 20);
}

// ---- showing and closing ----

void dlgDynamicParametersSetup::Display(const QueryConditionRef &condition)
{
    // Load, the pane set-up and Save use the condition through this member without a null test, so
    // it must be set, and not null, before they run.
    moQueryCondition = condition;
    Load();
    // Centred over the window the author works in (the filter window).
    if (!parentWidget() && QApplication::activeWindow() && QApplication::activeWindow() != this)
        setParent(QApplication::activeWindow(), windowFlags());
    m_okCancel->FocusFirstControl();
    exec();
}

// A failed check leaves the dialog open and the condition untouched, so Save only sees entries
// that passed.
void dlgDynamicParametersSetup::ccOKCancel1_OKClicked()
{
    if (!Validate())
        return;
    Save();
    done(QDialog::Accepted);
}

void dlgDynamicParametersSetup::ccOKCancel1_CancelClicked()
{
    done(QDialog::Rejected);
}

// QDialog calls reject for Esc, so this sends the key down the same way as the Cancel button. done
// does not call reject, so there is no loop.
void dlgDynamicParametersSetup::reject()
{
    ccOKCancel1_CancelClicked();
}

// ---- loading and saving ----

QString dlgDynamicParametersSetup::selectedInterface() const
{
    // Gives the tag stored with the chosen row, not its caption, so captions can change freely. No
    // selection gives an empty string, which matches none of the three types.
    const int row = m_interfaceType->currentIndex();
    if (row < 0)
        return QString();
    return ControlHelpers::TagOf(m_interfaceType->itemData(row)).StringValue();
}

void dlgDynamicParametersSetup::pmInterfaceType_Open()
{
    // Clearing and adding rows can move the current index; with signals blocked, the pane set-up
    // does not run on a half-filled list.
    const QSignalBlocker quiet(m_interfaceType);
    m_interfaceType->clear();
    // The last argument is the tag that selectedInterface returns and Save stores in
    // sInterfaceType; it has to match the names tested in Handle_SetupChange, Validate and Save.
    AddRowAndTag(m_interfaceType, mStrings::Default(), QStringLiteral("Default"));
    AddRowAndTag(m_interfaceType, mStrings::User_Supplied_List(), QStringLiteral("User"));
    AddRowAndTag(m_interfaceType, mStrings::Query_List(), QStringLiteral("Query"));
}

void dlgDynamicParametersSetup::pmInterfaceType_Change()
{
    Handle_SetupChange();
}

void dlgDynamicParametersSetup::Load()
{
    const QueryCondition &c = *moQueryCondition;
    m_fieldName->setText(c.Field);
    // The data type has to be shown before the interface type is chosen: a changed selection runs
    // Handle_SetupChange at once, and Setup_Default reads the type from this label.
    m_dataType->setText(ccDynamicRow::DataTypeOf(c));
    SetFromTag(m_interfaceType, c.sInterfaceType);
    m_userLabel->setText(c.sUserLabel);
    m_optionalSelect->setChecked(c.bOptionalSelect);
}

// The panes are hidden first, so at most one is visible afterwards. A data type without limits,
// such as String under Default, shows none.
void dlgDynamicParametersSetup::Handle_SetupChange()
{
    if (m_interfaceType->currentIndex() < 0)
        return;
    m_minMax->hide();
    m_userList->hide();
    m_query->hide();
    const QString kind = selectedInterface();
    if (TextEquals(kind, QStringLiteral("Default")))
        Setup_Default();
    else if (TextEquals(kind, QStringLiteral("User")))
        Setup_User();
    else if (TextEquals(kind, QStringLiteral("Query")))
        Setup_Query();
}

namespace {

// The pane of the chosen interface type goes inside the group box, under
// the pop-up.
void showPane(QWidget *pane)
{
    pane->move(38, 153);
    pane->show();
    pane->raise();
}

bool isOneOf(const QString &text, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (TextEquals(text, QLatin1String(name)))
            return true;
    }
    return false;
}

}  // namespace

// Picks the hint by data type and doubles as the test whether limits apply: for other types it
// returns before a pane is shown. The five types here have to agree with those in Save and
// Validate_Default.
void dlgDynamicParametersSetup::Setup_Default()
{
    const QString type = m_dataType->text();
    QString hint;
    if (TextEquals(type, QStringLiteral("Integer")))
        hint = QStringLiteral("Integer value.  Leave blank for no value.");
    else if (TextEquals(type, QStringLiteral("Double")))
        hint = QStringLiteral("Double value.  Leave blank for no value.");
    else if (TextEquals(type, QStringLiteral("Date")))
        hint = QStringLiteral("Date value.  Leave blank for no value.");
    else if (isOneOf(type, { "DateTime", "Timestamp" }))
        hint = QStringLiteral("DateTime value in SQLDateTime format.  Leave blank for no value.");
    else
        return;
    showPane(m_minMax);
    // The limits come from the condition again whenever this pane is set up, so unsaved entries
    // from before a switch to another type are replaced.
    m_minValue->setText(moQueryCondition->sMin);
    m_maxValue->setText(moQueryCondition->sMax);
    m_instructions->setText(hint);
}

void dlgDynamicParametersSetup::Setup_User()
{
    showPane(m_userList);
    // Clearing deletes the old rows; without it, choosing this type again would append the
    // condition's pairs to those already listed.
    m_userValues->clear();
    for (const auto &[text, tag] : moQueryCondition->aroUserValues) {
        auto *row = new QTreeWidgetItem(m_userValues, { text, tag });
        // Tree items are not editable by default, and editItem would open no editor without this
        // flag.
        row->setFlags(row->flags() | Qt::ItemIsEditable);
    }
}

void dlgDynamicParametersSetup::Setup_Query()
{
    showPane(m_query);
    m_queryText->setPlainText(moQueryCondition->sQuery);
}

// Writes the settings shared by the types and then only the values of the chosen one, so limits,
// pairs or a query stored for another type stay in the condition. It tests nothing itself and
// relies on Validate having passed.
void dlgDynamicParametersSetup::Save()
{
    QueryCondition &c = *moQueryCondition;
    c.bOptionalSelect = m_optionalSelect->isChecked();
    const QString kind = selectedInterface();
    c.sInterfaceType = kind;
    c.sUserLabel = m_userLabel->text();
    if (TextEquals(kind, QStringLiteral("Default"))) {
        // For other data types Setup_Default did not fill the limit fields, so their content must
        // not overwrite the stored limits.
        if (isOneOf(m_dataType->text(), { "Integer", "Double", "Date", "DateTime", "Timestamp" })) {
            c.sMin = m_minValue->text();
            c.sMax = m_maxValue->text();
        }
    } else if (TextEquals(kind, QStringLiteral("User"))) {
        std::vector<std::pair<QString, QString>> pairs;
        for (int i = 0; i < m_userValues->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *row = m_userValues->topLevelItem(i);
            pairs.emplace_back(row->text(0), row->text(1));
        }
        c.aroUserValues = std::move(pairs);
    } else if (TextEquals(kind, QStringLiteral("Query"))) {
        c.sQuery = m_queryText->toPlainText();
    }
}

// ---- the author's list ----

void dlgDynamicParametersSetup::lstUserValues_Open()
{
    m_userValues->setHeaderLabels({ mStrings::Row(), mStrings::Tag() });
    m_userValues->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::SelectedClicked);
}

void dlgDynamicParametersSetup::lstUserValues_Change()
{
    m_remove->setEnabled(!m_userValues->selectedItems().isEmpty());
}

void dlgDynamicParametersSetup::EditCell(int row, int column)
{
    QTreeWidgetItem *item = m_userValues->topLevelItem(row);
    if (!item)
        return;
    // Making the item current also selects it, which enables Remove. The list gets the focus
    // before the editor opens; the other way round, the editor would lose the focus and close.
    m_userValues->setCurrentItem(item, column);
    m_userValues->setFocus();
    m_userValues->editItem(item, column);
}

// The cells form a ring, text then tag, row after row. With three rows last is 2: Tab from (1, 0)
// goes to (1, 1), Tab from (2, 1) goes to (0, 0), and Shift+Tab from (0, 0) goes to (2, 1).
bool dlgDynamicParametersSetup::lstUserValues_CellKeyDown(int row, int column, int key, bool shift)
{
    if (key != 9)
        return false;
    const int last = m_userValues->topLevelItemCount() - 1;
    if (!shift) {
        if (column == 0)
            EditCell(row, 1);
        else
            EditCell(row < last ? row + 1 : 0, 0);
    } else {
        if (column == 1)
            EditCell(row, 0);
        else
            EditCell(row > 0 ? row - 1 : last, 1);
    }
    return false;
}

void dlgDynamicParametersSetup::btnAdd_Action()
{
    // Giving the list as parent appends the row, so its index below is the count less one.
    auto *row = new QTreeWidgetItem(m_userValues, { QStringLiteral("New User Value"), QStringLiteral("New User Tag") });
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    EditCell(m_userValues->topLevelItemCount() - 1, 0);
}

void dlgDynamicParametersSetup::btnRemove_Action()
{
    const QList<QTreeWidgetItem *> selected = m_userValues->selectedItems();
    if (selected.isEmpty())
        return;
    // Deleting an item also takes it out of the tree. The button is then set from the selection
    // that remains, which may be another row or none.
    delete selected.first();
    lstUserValues_Change();
}

// ---- checks ----

namespace {

void refuse(const QString &explanation)
{
    modGlobals::MessageBox(mStrings::Validation_Error(), explanation, nullptr);
}

}  // namespace

bool dlgDynamicParametersSetup::Validate()
{
    if (m_interfaceType->currentIndex() < 0) {
        refuse(mStrings::You_must_have_an_interface_type());
        return false;
    }
    const QString kind = selectedInterface();
    if (TextEquals(kind, QStringLiteral("Default")))
        return Validate_Default();
    if (TextEquals(kind, QStringLiteral("User")))
        return Validate_UserList();
    if (TextEquals(kind, QStringLiteral("Query")))
        return Validate_Query();
    // Reached only when the chosen row's tag is none of the three names; OK then leaves the dialog
    // open.
    return false;
}

// Checks each limit on its own, the minimum first, and puts the focus in the first one that fails.
// Types without limits pass, since Save does not store their fields.
bool dlgDynamicParametersSetup::Validate_Default()
{
    const QString type = m_dataType->text();
    struct Limit {
        QLineEdit *field;
        QString numeric, date, dateTime;
    };
    const Limit limits[] = {
        { m_minValue, mStrings::The_Min_value_Is_Not_A_Numeric_Value(),
          mStrings::The_Min_Value_Not_Recognized_Date_Format(),
          mStrings::The_Min_Value_Not_Recognized_DateTime_Format() },
        { m_maxValue, mStrings::The_Max_value_Is_Not_A_Numeric_Value(),
          mStrings::The_Max_Value_Not_Recognized_Date_Format(),
          mStrings::The_Max_Value_Not_Recognized_DateTime_Format() },
    };
    const bool numeric = isOneOf(type, { "Integer", "Double" });
    const bool date = TextEquals(type, QStringLiteral("Date"));
    const bool dateTime = isOneOf(type, { "DateTime", "Timestamp" });
    if (!numeric && !date && !dateTime)
        return true;
    for (const Limit &limit : limits) {
        const QString typed = limit.field->text();
        const QString trimmed = typed.trimmed();
        if (trimmed.isEmpty())
            continue;
        bool ok = true;
        QString message;
        if (numeric) {
            // Numbers are tested without surrounding blanks, while the date forms get the text
            // exactly as typed, which is also what Save stores.
            ok = IsNumeric(trimmed);
            message = limit.numeric;
        } else {
            Date reading;
            ok = date ? reading.SetSQLDate(typed) : reading.SetSQLDateTime(typed);
            message = date ? limit.date : limit.dateTime;
        }
        if (!ok) {
            refuse(message);
            limit.field->setFocus();
            return false;
        }
    }
    return true;
}

bool dlgDynamicParametersSetup::Validate_UserList()
{
    if (m_userValues->topLevelItemCount() == 0) {
        refuse(mStrings::The_User_List_Has_No_members());
        return false;
    }
    for (int row = 0; row < m_userValues->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = m_userValues->topLevelItem(row);
        // Rows are checked from the top, text before tag, and the first blank cell opens for
        // editing. Spaces alone count as blank.
        if (item->text(0).trimmed().isEmpty()) {
            refuse(mStrings::The_user_Text_Cannot_Be_Blank());
            EditCell(row, 0);
            return false;
        }
        if (item->text(1).trimmed().isEmpty()) {
            refuse(mStrings::The_user_tax_Cannot_Be_Blank());
            EditCell(row, 1);
            return false;
        }
    }
    return true;
}

// Looks at the query as plain text, not as parsed SQL: it needs a select, a from and at least two
// comma-separated parts between them.
bool dlgDynamicParametersSetup::Validate_Query()
{
    static const std::pair<QChar, QChar> quotes[] = {
        { QChar(0x201C), QLatin1Char('"') },  { QChar(0x201D), QLatin1Char('"') },
        { QChar(0x2018), QLatin1Char('\'') }, { QChar(0x2019), QLatin1Char('\'') },
        { QChar(0x201A), QLatin1Char('\'') }, { QChar(0x201E), QLatin1Char('"') },
    };
    // Typographic quotes are replaced in the entry itself, so Save later stores the changed text.
    // The text is read anew in each pass because the pass before may have changed it, and set only
    // on a match, since setPlainText resets the cursor and the undo history.
    for (const auto &[typographic, plain] : quotes) {
        QString text = m_queryText->toPlainText();
        if (text.contains(typographic))
            m_queryText->setPlainText(text.replace(typographic, plain));
    }
    const QString query = m_queryText->toPlainText();
    const qsizetype select = query.indexOf(QLatin1String("select"), 0, Qt::CaseInsensitive);
    if (select < 0) {
        refuse(mStrings::The_SQL_Query_Is_Missing_Select());
        return false;
    }
    const qsizetype from = query.indexOf(QLatin1String("from"), 0, Qt::CaseInsensitive);
    if (from < 0) {
        refuse(mStrings::The_SQL_Query_Is_Missing_the_From());
        return false;
    }
    // The field list lies between the first "select" and the first "from".
    const qsizetype length = from - select - 6;
    // For "SELECT id, name FROM users" select is 0 and from is 16, so length is 16 - 0 - 6 = 10,
    // where 6 is the length of "select"; trimming leaves "id, name" and count is 2. A "from"
    // before the "select" makes length negative and gives no fields.
    const QString fields = length > 0 ? query.mid(select + 6, length).trimmed() : QString();
    // Splitting an empty string would give one empty part, so an empty field list is counted as 0
    // separately.
    const qsizetype count = fields.isEmpty() ? 0 : fields.split(QLatin1Char(',')).size();
    if (count < 2) {
        refuse(mStrings::The_SQL_Query_Must_Have_Two_Fields_In_the_Query().replace(QStringLiteral("%1"),
                                                                                    QString::number(count)));
        return false;
    }
    return true;
}
