/*
 * Builds a fixed-size modal window that lists the styles of DictStyles and edits one at a time.
 * Selecting a single row loads its style into the fields; Add and Edit set oSelectedStyle and
 * unlock them. The style itself stays untouched until Handle_Save collects the fields with
 * FieldValues and writes them through DictStyles. Each LoadList rebuilds the rows together with
 * m_rowStyles, which the rows index, and ends with nothing selected. Most field changes run
 * UpdateSample, so the controls must exist before any of them is given a value.
 */
#include "reports/designer/styles/winStyleEditor.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "reports/definition/DictStyles.h"
#include "reports/designer/styles/ColorCanvas.h"
#include "reports/designer/styles/ShapeCanvas.h"
#include "reports/model/mStrings.h"
#include "reports/model/modGlobals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

using DEZ_PrintKit::DictStyles;
using DEZ_PrintKit::PrintStyle;
using DEZ_PrintKit::PrintStyleRef;

namespace {

constexpr int kWidth = 759;
constexpr int kHeight = 505;
// Where the editing area and the page panel sit in the window: the layout
// is given in window coordinates, Qt places children in their parent's.
const QPoint kControlsOrigin(312, 34);
// Equals (323, 120), the window position given to PagePanel1 below; if the panel moves, this must
// move with it or the controls on both pages shift.
const QPoint kPagesOrigin(312 + 11, 34 + 86);
const QString kDefaultStyleName = QStringLiteral("DefaultStyle");
constexpr int kLargestSampleFont = 1000;
const QString kSampleText = QStringLiteral("The quick brown fox jumps over the lazy dog.");

// Converts window coordinates to the parent's by subtracting the parent's origin: the font list,
// given at (420, 133) on a page whose origin is (323, 120), ends up at (97, 13). The origin passed
// must belong to the actual parent of the control.
template <class W>
W *place(W *w, const QPoint &origin, int left, int top, int width, int height, bool enabled = true)
{
    w->setGeometry(left - origin.x(), top - origin.y(), width, height);
    w->setEnabled(enabled);
    return w;
}

QPushButton *plainButton(const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    // Return and Escape press no button of this window.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QLineEdit *numberField(QWidget *parent, const QRegularExpression &accepted)
{
    auto *f = new QLineEdit(parent);
    f->setAlignment(Qt::AlignRight);
    // The validator restricts typing only; setText from code bypasses it, so LoadStyle can show a
    // stored value that could not be typed, such as a negative width. The field is the validator's
    // parent and deletes it.
    f->setValidator(new QRegularExpressionValidator(accepted, f));
    return f;
}

// The leading number of a field, as a whole number toward zero; 0 when there
// is none or it is out of range.
qint64 wholeNumber(const QString &text)
{
    return TryToInt64(Val(text)).value_or(0);
}

// A number read from a field that the samples can use: 0 for nothing, NaN or
// infinity.
double finiteNumber(const QString &text)
{
    const double v = Val(text);
    return std::isfinite(v) ? v : 0;
}

}  // namespace

// CreateControls connects the signals before the opening steps run, so filling the combo boxes
// already triggers UpdateSample, which reads fields on both pages. It therefore has to come first
// and complete.
winStyleEditor::winStyleEditor(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(mStrings::Style_Editor());
    setModal(true);
    setFixedSize(kWidth, kHeight);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    CreateControls();

    // The controls' own opening steps, then the window's.
    lst_Open();
    cvFillColorShape_Open();
    pmFonts_Open();
    pmAlignment_Open();
    cvFillColorText_Open();
    // Runs last because it can load the default style: SelectOrAddRow must find the fonts and
    // alignments already listed, or it would append the style's values as extra rows, and
    // pmFonts_Open would then unselect the font.
    Event_Open();
}

void winStyleEditor::CreateControls()
{
    const QPoint window(0, 0);

    lst = place(new QTreeWidget(this), window, 28, 20, 272, 431);
    lst->setColumnCount(2);
    lst->setRootIsDecorated(false);
    lst->setItemsExpandable(false);
    lst->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lst->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lst->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lst->setDragEnabled(false);
    lst->setSortingEnabled(false);
    lst->header()->setSectionsMovable(false);
    // Widths "*,25%": the type a quarter, the name the rest; not resizable.
    lst->header()->setStretchLastSection(false);
    lst->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lst->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    lst->header()->resizeSection(1, 272 / 4);
    connect(lst, &QTreeWidget::itemSelectionChanged, this, &winStyleEditor::lst_Change);

    // Three push buttons side by side: a click reports its index and leaves
    // nothing selected.
    segAddEditDelete = place(new QWidget(this), window, 28, 463, 173, 24);
    auto *segments = new QHBoxLayout(segAddEditDelete);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    segAdd = plainButton(QStringLiteral("Add"), segAddEditDelete);
    segEdit = plainButton(QStringLiteral("Edit"), segAddEditDelete);
    segDelete = plainButton(QStringLiteral("Delete"), segAddEditDelete);
    int index = 0;
    for (QPushButton *b : {segAdd, segEdit, segDelete}) {
        b->setFixedWidth(57);
        segments->addWidget(b);
        // The index is captured by value before it is incremented, so the buttons report 0, 1 and
        // 2, the cases segAddEditDelete_Action switches on. Reordering the buttons here means
        // reordering those cases.
        connect(b, &QPushButton::clicked, this, [this, index] { segAddEditDelete_Action(index); });
        ++index;
    }

    cvsControls = place(new QWidget(this), window, 312, 34, 438, 428);
    cvsControls->setFocusPolicy(Qt::NoFocus);

    auto label = [&](int idx, const QString &caption, QWidget *parent, const QPoint &origin, int l, int t, int w,
                     int h, bool enabled) {
        auto *lb = place(new QLabel(caption, parent), origin, l, t, w, h, enabled);
        lb->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lb->setTextInteractionFlags(Qt::NoTextInteraction);
        lblLabel.insert(idx, lb);
        return lb;
    };

    label(0, mStrings::Name(), cvsControls, kControlsOrigin, 332, 56, 40, 20, false);
    tfName = place(new QLineEdit(cvsControls), kControlsOrigin, 384, 54, 283, 22, false);
    btnSave = place(plainButton(mStrings::Save(), cvsControls), kControlsOrigin, 664, 432, 80, 20);
    btnSave->setVisible(false);
    btnCancel = place(plainButton(mStrings::Cancel(), cvsControls), kControlsOrigin, 572, 432, 80, 20);
    btnCancel->setVisible(false);
    // The two radio buttons share a parent, which is what makes Qt treat them as one exclusive
    // group; LoadStyle has to suspend that to clear them.
    rbText = place(new QRadioButton(mStrings::Text(), cvsControls), kControlsOrigin, 440, 88, 100, 20, false);
    RbShape = place(new QRadioButton(mStrings::Shape(), cvsControls), kControlsOrigin, 552, 88, 100, 20, false);
    connect(btnSave, &QPushButton::clicked, this, &winStyleEditor::btnSave_Action);
    connect(btnCancel, &QPushButton::clicked, this, &winStyleEditor::btnCancel_Action);
    // The page follows the button that becomes selected, whether the user
    // or the code selected it.
    connect(rbText, &QRadioButton::toggled, this, &winStyleEditor::rbText_Action);
    connect(RbShape, &QRadioButton::toggled, this, &winStyleEditor::RbShape_Action);

    PagePanel1 = place(new QStackedWidget(cvsControls), kControlsOrigin, 323, 120, 421, 300);
    auto *textPage = new QWidget(PagePanel1);
    auto *shapePage = new QWidget(PagePanel1);
    // The order of insertion fixes the page numbers: text is 0 and shape is 1. The radio button
    // handlers and FieldValues use these numbers directly.
    PagePanel1->addWidget(textPage);
    PagePanel1->addWidget(shapePage);
    PagePanel1->setCurrentIndex(0);

    const QRegularExpression shapeNumber(QStringLiteral("[0-9.]*"));
    cvShapeSample = place(new ShapeCanvas(shapePage), kPagesOrigin, 486, 290, 100, 100, false);
    label(22, mStrings::Fill_Color(), shapePage, kPagesOrigin, 581, 163, 71, 20, false);
    cvFillColorShape = place(new ColorCanvas(shapePage), kPagesOrigin, 664, 151, 32, 32, false);
    cvLineColor = place(new ColorCanvas(shapePage), kPagesOrigin, 469, 151, 32, 32, false);
    label(20, mStrings::Line_Color(), shapePage, kPagesOrigin, 352, 163, 96, 20, false);
    label(6, mStrings::Line_Width(), shapePage, kPagesOrigin, 343, 212, 95, 20, false);
    tfLineWidth = place(numberField(shapePage, shapeNumber), kPagesOrigin, 450, 211, 51, 22, false);
    label(8, mStrings::Corner_Width(), shapePage, kPagesOrigin, 343, 245, 95, 20, false);
    tfCornerWidth = place(numberField(shapePage, shapeNumber), kPagesOrigin, 450, 245, 51, 22, false);
    label(4, mStrings::Corner_Height(), shapePage, kPagesOrigin, 513, 245, 120, 20, false);
    tfCornerHeight = place(numberField(shapePage, shapeNumber), kPagesOrigin, 645, 245, 51, 22, false);

    pmFonts = place(new QComboBox(textPage), kPagesOrigin, 420, 133, 283, 20, false);
    cbBold = place(new QCheckBox(mStrings::Bold(), textPage), kPagesOrigin, 420, 197, 80, 20, false);
    cbItalic = place(new QCheckBox(mStrings::Italic(), textPage), kPagesOrigin, 517, 197, 73, 20, false);
    cbUnderline = place(new QCheckBox(mStrings::Underline(), textPage), kPagesOrigin, 616, 197, 100, 20, false);
    // At most three characters, digits and one point: a validator rather
    // than an input mask, which would take signs and alter "1000" set by code.
    tfSize = place(numberField(textPage, QRegularExpression(QStringLiteral(
                                             "[0-9]{0,3}|[0-9]{0,2}\\.|[0-9]\\.[0-9]|\\.[0-9]{0,2}"))),
                   kPagesOrigin, 652, 165, 51, 22, false);
    cvTextColor = place(new ColorCanvas(textPage), kPagesOrigin, 442, 229, 32, 32, false);
    label(12, mStrings::Font(), textPage, kPagesOrigin, 323, 134, 85, 20, true);
    label(10, mStrings::Size(), textPage, kPagesOrigin, 584, 165, 56, 20, true);
    pmAlignment = place(new QComboBox(textPage), kPagesOrigin, 420, 164, 101, 20, false);
    label(14, mStrings::Alignment(), textPage, kPagesOrigin, 323, 165, 91, 20, true);
    cvFillColorText = place(new ColorCanvas(textPage), kPagesOrigin, 671, 229, 32, 32, false);
    label(18, mStrings::Fill_Color(), textPage, kPagesOrigin, 588, 241, 71, 20, true);
    label(2, mStrings::Text_Color(), textPage, kPagesOrigin, 350, 241, 80, 20, true);
    taSample = place(new QTextEdit(textPage), kPagesOrigin, 398, 285, 283, 102);
    taSample->setReadOnly(true);
    taSample->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    taSample->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // A child of the window rather than of cvsControls, so it stays visible when lst_Change hides
    // the editing area.
    btnDone = place(plainButton(mStrings::Done(), this), window, 670, 474, 80, 20);
    connect(btnDone, &QPushButton::clicked, this, &winStyleEditor::btnDone_Action);

    // Every field refreshes the samples, except the name and the corners
    // (whose change shows at the next refresh another field causes).
    connect(tfLineWidth, &QLineEdit::textChanged, this, &winStyleEditor::UpdateSample);
    connect(tfSize, &QLineEdit::textChanged, this, &winStyleEditor::UpdateSample);
    connect(pmFonts, &QComboBox::currentIndexChanged, this, &winStyleEditor::UpdateSample);
    connect(pmAlignment, &QComboBox::currentIndexChanged, this, &winStyleEditor::UpdateSample);
    for (QCheckBox *cb : {cbBold, cbItalic, cbUnderline})
        connect(cb, &QCheckBox::toggled, this, &winStyleEditor::UpdateSample);
    for (ColorCanvas *swatch : {cvTextColor, cvFillColorText, cvFillColorShape, cvLineColor}) {
        // ColorCanvas calls this after the picker has closed, when cColor already holds the
        // choice. A colour change raises no Qt signal here, so this handler is what brings it to
        // the samples.
        swatch->MouseDown = [this](int, int) {
            UpdateSample();
            return false;
        };
    }

    // Each call places its second widget right after its first, so the pairs must form one chain
    // in this order. Widgets that are hidden or disabled, such as those on the other page, are
    // passed over when tabbing.
    setTabOrder(segAdd, segEdit);
    setTabOrder(segEdit, segDelete);
    setTabOrder(segDelete, lst);
    setTabOrder(lst, tfName);
    setTabOrder(tfName, btnSave);
    setTabOrder(btnSave, btnCancel);
    setTabOrder(btnCancel, rbText);
    setTabOrder(rbText, RbShape);
    setTabOrder(RbShape, pmFonts);
    setTabOrder(pmFonts, cbBold);
    setTabOrder(cbBold, cbItalic);
    setTabOrder(cbItalic, cbUnderline);
    setTabOrder(cbUnderline, tfSize);
    setTabOrder(tfSize, pmAlignment);
    setTabOrder(pmAlignment, taSample);
    setTabOrder(taSample, tfLineWidth);
    setTabOrder(tfLineWidth, tfCornerWidth);
    setTabOrder(tfCornerWidth, tfCornerHeight);
    setTabOrder(tfCornerHeight, btnDone);
}

// ---- opening ----

void winStyleEditor::lst_Open()
{
    lst->setHeaderLabels({QStringLiteral("Styles"), QStringLiteral("Type")});
}

void winStyleEditor::pmFonts_Open()
{
    pmFonts->addItems(QFontDatabase::families());
    // Adding items to an empty combo box makes the first one current; this undoes it, so that no
    // font counts as chosen. FieldValues turns index -1 into an empty font name.
    pmFonts->setCurrentIndex(-1);
}

void winStyleEditor::pmAlignment_Open()
{
    // Rows show the localized text and carry the value a style stores.
    pmAlignment->addItem(mStrings::Left(), QStringLiteral("Left"));
    pmAlignment->addItem(mStrings::Center(), QStringLiteral("Center"));
    pmAlignment->addItem(mStrings::Right(), QStringLiteral("Right"));
    pmAlignment->addItem(mStrings::Justify(), QStringLiteral("Justify"));
    pmAlignment->setCurrentIndex(0);
}

void winStyleEditor::cvFillColorText_Open()
{
    cvFillColorText->cColor = Color(255, 255, 255, 0);
}

void winStyleEditor::cvFillColorShape_Open()
{
    cvFillColorShape->cColor = Color(255, 255, 255, 0);
}

void winStyleEditor::Event_Open()
{
    LoadList();
    SelectDefaultRow();
}

void winStyleEditor::Display()
{
    // The list is read again at each showing, since the table can change between construction and
    // display. exec() then blocks until the dialog closes.
    LoadList();
    SelectDefaultRow();
    exec();
}

void winStyleEditor::keyPressEvent(QKeyEvent *event)
{
    // Escape would reject the dialog; only Done and the close button close it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- the list ----

void winStyleEditor::LoadList()
{
    QList<DictStyles::Entry> entries = DictStyles::Snapshot();
    // The sort is stable, so keys that TextCompare treats as equal keep the order of the snapshot.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DictStyles::Entry &a, const DictStyles::Entry &b) { return TextCompare(a.first, b.first) < 0; });
    // A row holds just an index into m_rowStyles, so both are emptied and refilled together.
    // Clearing also drops the selection: after a reload the editing area is hidden and Edit and
    // Delete are disabled until a row is selected again.
    lst->clear();
    m_rowStyles.clear();
    for (const auto &[key, style] : entries) {
        auto *row = new QTreeWidgetItem(lst);
        // The row text is not the key: "R&D" is shown as "R&&D". Code that needs the style or its
        // name goes through RowStyle instead of reading the text back.
        row->setText(0, QString(key).replace(QLatin1Char('&'), QStringLiteral("&&")));
        row->setText(1, style->Type);
        // Taken before the push, so the size is the index the style is about to get: 0 for the
        // first row, 1 for the second.
        row->setData(0, Qt::UserRole, int(m_rowStyles.size()));
        m_rowStyles.push_back(style);
    }
    // Removing the rows may or may not have signalled; the rule runs either way.
    lst_Change();
}

// Selecting the row signals lst_Change, which loads the style into the fields. If no row matches,
// nothing is selected and the editing area stays hidden.
void winStyleEditor::SelectDefaultRow()
{
    for (int i = 0; i < lst->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = lst->topLevelItem(i);
        if (TextEquals(row->text(0), kDefaultStyleName)) {
            lst->setCurrentItem(row);
            row->setSelected(true);
            return;
        }
    }
}

void winStyleEditor::lst_Change()
{
    const QList<QTreeWidgetItem *> selected = lst->selectedItems();
    // The fields show one style, so they and Edit need exactly one selected row, while Delete
    // works on one or more. With three rows selected, the area is hidden, Edit is disabled and
    // Delete is enabled.
    cvsControls->setVisible(selected.size() == 1);
    segEdit->setEnabled(selected.size() == 1);
    segDelete->setEnabled(!selected.isEmpty());
    if (selected.size() == 1)
        LoadStyle(RowStyle(selected.first()));
}

// Gives nullptr for a null row or an index outside m_rowStyles, so callers must test the result.
// The returned reference shares ownership and stays valid after LoadList empties the vector.
PrintStyleRef winStyleEditor::RowStyle(const QTreeWidgetItem *row) const
{
    if (!row)
        return nullptr;
    const int index = row->data(0, Qt::UserRole).toInt();
    return index >= 0 && size_t(index) < m_rowStyles.size() ? m_rowStyles[size_t(index)] : nullptr;
}

// ---- modes and commands ----

void winStyleEditor::SetEdit(bool editing)
{
    m_editing = editing;
    for (QWidget *w : std::initializer_list<QWidget *>{tfName, tfSize, pmAlignment, pmFonts, cbBold, cbItalic,
                                                       cbUnderline, tfLineWidth, tfCornerWidth, tfCornerHeight,
                                                       cvTextColor, cvFillColorText, cvFillColorShape, cvLineColor,
                                                       RbShape, rbText})
        w->setEnabled(editing);
    btnSave->setVisible(editing);
    btnCancel->setVisible(editing);
    btnDone->setEnabled(!editing);
    // Selecting another row would run lst_Change, whose LoadStyle overwrites the fields and with
    // them what was typed; the list is therefore locked during editing.
    lst->setEnabled(!editing);
}

void winStyleEditor::segAddEditDelete_Action(int index)
{
    switch (index) {
    case 0:
        Handle_Add();
        break;
    case 1:
        Handle_Edit();
        break;
    case 2:
        Handle_Delete();
        break;
    default:
        break;
    }
}

void winStyleEditor::Handle_Add()
{
    // The new style belongs to no table yet; Handle_Save is what stores it. Cancelling therefore
    // leaves DictStyles as it was.
    oSelectedStyle = std::make_shared<PrintStyle>();
    LoadStyle(oSelectedStyle);
    SetEdit(true);
    // With no row or several rows selected, lst_Change has hidden the area, so it has to be shown
    // explicitly for a new style.
    cvsControls->setVisible(true);
}

void winStyleEditor::Handle_Edit()
{
    QTreeWidgetItem *row = lst->currentItem();
    // The current row and the selected rows can differ: a Ctrl-click that deselects a row leaves
    // it current. In that case the first selected row is edited.
    if (!row || !row->isSelected()) {
        const QList<QTreeWidgetItem *> selected = lst->selectedItems();
        if (selected.isEmpty())
            return;
        row = selected.first();
    }
    // This is the same object the list refers to, not a copy. The edits live in the fields until
    // saving, so Cancel has nothing to undo.
    oSelectedStyle = RowStyle(row);
    if (!oSelectedStyle)
        return;
    LoadStyle(oSelectedStyle);
    SetEdit(true);
}

void winStyleEditor::Handle_Delete()
{
    const QList<QTreeWidgetItem *> selected = lst->selectedItems();
    if (selected.isEmpty())
        return;
    const int answer = modGlobals::Alert(modGlobals::Question, mStrings::Are_you_sure_you_want_to_5(),
                                         mStrings::Any_report_items_using_i(), mStrings::Delete(), mStrings::Cancel(),
                                         QString(), nullptr);
    // 1 stands for the first button passed, Delete. Any other answer leaves the table alone,
    // though the reload below still clears the selection.
    if (answer == 1) {
        // The loop removes table entries, not rows, so the row numbers and the indices into
        // m_rowStyles hold until LoadList runs.
        for (int i = lst->topLevelItemCount() - 1; i >= 0; --i) {
            QTreeWidgetItem *row = lst->topLevelItem(i);
            if (!row->isSelected())
                continue;
            if (const PrintStyleRef style = RowStyle(row))
                DictStyles::Remove(style->Name);
        }
    }
    LoadList();
}

// Collects the fields into a separate record first, so a rejected name returns with the style
// unchanged and editing still on. After that the order is: drop the old entry on a rename, assign
// the values, store under the new name, then reload and lock the fields.
void winStyleEditor::Handle_Save()
{
    if (!oSelectedStyle)
        return;
    PrintStyle values = FieldValues();
    // A blank name would be an invisible row that unnamed rectangles and
    // ovals then count as theirs.
    if (Trim(values.Name).isEmpty()) {
        MessageBox(mStrings::Style_name_empty());
        tfName->setFocus();
        return;
    }
    // Has to precede Assign, because oSelectedStyle->Name is still the old name here. Renaming
    // "Title" to "Heading" removes "Title", provided IsEntry accepts that name together with this
    // record; otherwise both entries would remain. An unchanged name skips the removal.
    if (!TextEquals(values.Name, oSelectedStyle->Name) && DictStyles::IsEntry(oSelectedStyle->Name, oSelectedStyle))
        DictStyles::Remove(oSelectedStyle->Name);
    // The record may be the table's own, which a worker may be copying.
    DictStyles::Assign(oSelectedStyle, values);
    DictStyles::Store(values.Name, oSelectedStyle);
    LoadList();
    // The values are already stored and LoadList has hidden the editing area, so resetting the
    // fields loses nothing.
    ClearAll();
    SetEdit(false);
}

void winStyleEditor::btnSave_Action()
{
    Handle_Save();
}

void winStyleEditor::btnCancel_Action()
{
    SetEdit(false);
    // Reloading drops the selection and hides the editing area. The abandoned values stay in the
    // hidden fields until the next LoadStyle replaces them.
    LoadList();
}

void winStyleEditor::btnDone_Action()
{
    accept();
}

// Reads the fields of both pages whatever the kind, so a text style also keeps its line and corner
// values and a shape its font. Only the fill colour depends on the kind.
PrintStyle winStyleEditor::FieldValues() const
{
    PrintStyle s;
    s.Name = tfName->text();
    s.TextFont = pmFonts->currentIndex() >= 0 ? pmFonts->currentText() : QString();
    s.Bold = cbBold->isChecked();
    s.Italic = cbItalic->isChecked();
    s.Underline = cbUnderline->isChecked();
    // TextSize is a whole number, so a typed "1.5" is stored as 1, and an empty field as 0.
    s.TextSize = wholeNumber(tfSize->text());
    // Takes the value behind the row, not its localized caption, so stored styles do not depend on
    // the language.
    s.TextAlign = pmAlignment->currentData().toString();
    s.TextColor = cvTextColor->cColor;
    s.LineColor = cvLineColor->cColor;
    s.LineWidth = Val(tfLineWidth->text());
    s.CornerWidth = Val(tfCornerWidth->text());
    s.CornerHeight = Val(tfCornerHeight->text());
    // With neither kind chosen (a new style) the page shown decides.
    const bool text = rbText->isChecked() || (!RbShape->isChecked() && PagePanel1->currentIndex() == 0);
    s.Type = text ? QStringLiteral("Text") : QStringLiteral("Shape");
    // A style has one FillColor but each page has its own swatch, so the swatch of the chosen kind
    // is the one saved.
    s.FillColor = text ? cvFillColorText->cColor : cvFillColorShape->cColor;
    return s;
}

// Resets the fields and both samples. The radio buttons and the page are left as they are, and so
// are rows that SelectOrAddRow has appended.
void winStyleEditor::ClearAll()
{
    tfName->clear();
    tfSize->setText(QStringLiteral("12"));
    SelectOrAddRow(pmAlignment, QStringLiteral("Left"));
    pmFonts->setCurrentIndex(-1);
    cbBold->setChecked(false);
    cbItalic->setChecked(false);
    cbUnderline->setChecked(false);
    tfLineWidth->setText(QStringLiteral("1.0"));
    tfCornerWidth->setText(QStringLiteral("0.0"));
    tfCornerHeight->setText(QStringLiteral("0.0"));
    cvTextColor->cColor = Color(0, 0, 0, 0);
    cvLineColor->cColor = Color(0, 0, 0, 0);
    cvFillColorText->cColor = Color(255, 255, 255, 0);
    cvFillColorShape->cColor = Color(255, 255, 255, 0);
    for (ColorCanvas *swatch : {cvTextColor, cvLineColor, cvFillColorText, cvFillColorShape})
        swatch->update();
    // The samples are emptied last: the field changes above can each trigger UpdateSample, which
    // would fill them again.
    QPalette palette = taSample->palette();
    palette.setColor(QPalette::Base, Qt::white);
    taSample->setPalette(palette);
    taSample->clear();
    cvShapeSample->oSample.reset();
    cvShapeSample->update();
}

// ---- fields and samples ----

QString winStyleEditor::ShapeNumberText(double value)
{
    // Uses the one-decimal pattern when reading it back gives the same number: 1.5 passes, while
    // 1.25 loses a digit and goes on to the exact text. Loading and saving an untouched style thus
    // keeps its value. NaN equals nothing, itself included, so non-finite values are returned
    // before the comparison matters.
    const QString patterned = Format(value, QStringLiteral("##.0"));
    if (!std::isfinite(value) || Val(patterned) == value)
        return patterned;
    // More decimals than the pattern has: the shortest exact text, without
    // the zero before the point that the pattern would leave out.
    QString exact = NumberText(value);
    // "0.25" becomes ".25" and "-0.25" becomes "-.25"; for the negative number the zero is at
    // index 1, after the sign.
    if (exact.startsWith(QStringLiteral("0.")))
        exact.remove(0, 1);
    else if (exact.startsWith(QStringLiteral("-0.")))
        exact.remove(1, 1);
    return exact;
}

void winStyleEditor::SelectOrAddRow(QComboBox *combo, const QString &value)
{
    for (int i = 0; i < combo->count(); ++i) {
        // Alignment rows carry their stored value as data, while the font rows from addItems have
        // none and are compared by caption.
        const QVariant data = combo->itemData(i);
        const QString rowValue = data.isValid() ? data.toString() : combo->itemText(i);
        if (TextEquals(rowValue, value)) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    // A font the platform lacks, or an alignment of another source: shown as
    // it is stored, so that saving unchanged stores it again.
    combo->addItem(value, value);
    // The appended row has the value both as caption and as data, because FieldValues reads the
    // font from the caption and the alignment from the data. It stays in the list, so loading the
    // same value again finds it.
    combo->setCurrentIndex(combo->count() - 1);
}

// Both buttons signal when the choice changes; the one being switched off is ignored here.
// Clearing both in LoadStyle therefore leaves the page as it was.
void winStyleEditor::rbText_Action(bool checked)
{
    if (checked)
        PagePanel1->setCurrentIndex(0);
}

void winStyleEditor::RbShape_Action(bool checked)
{
    if (checked)
        PagePanel1->setCurrentIndex(1);
}

// Fills the fields of both pages from the style; a null style leaves them as they are. Many of
// these assignments trigger UpdateSample while the rest still hold the previous style's values, so
// the samples are right only after the last call.
void winStyleEditor::LoadStyle(const PrintStyleRef &style)
{
    if (!style)
        return;
    const PrintStyle s = *style;
    tfName->setText(s.Name);
    tfSize->setText(Format(double(s.TextSize), QStringLiteral("###")));
    SelectOrAddRow(pmAlignment, s.TextAlign);
    SelectOrAddRow(pmFonts, s.TextFont);
    cbBold->setChecked(s.Bold);
    cbItalic->setChecked(s.Italic);
    cbUnderline->setChecked(s.Underline);
    tfLineWidth->setText(ShapeNumberText(s.LineWidth));
    tfCornerWidth->setText(ShapeNumberText(s.CornerWidth));
    tfCornerHeight->setText(ShapeNumberText(s.CornerHeight));
    cvTextColor->cColor = s.TextColor;
    cvTextColor->update();
    // The single fill colour goes to both swatches, so switching the kind while editing starts
    // from the same colour.
    cvFillColorText->cColor = s.FillColor;
    cvFillColorText->update();
    cvFillColorShape->cColor = s.FillColor;
    cvFillColorShape->update();
    cvLineColor->cColor = s.LineColor;
    cvLineColor->update();
    // Clear both first: an exclusive group will not unselect its last button.
    for (QRadioButton *rb : {rbText, RbShape}) {
        rb->setAutoExclusive(false);
        rb->setChecked(false);
        rb->setAutoExclusive(true);
    }
    // A style of any other type leaves both buttons off and the previous page showing, which
    // FieldValues then uses to decide the kind.
    if (TextEquals(s.Type, QStringLiteral("Shape")))
        RbShape->setChecked(true);
    else if (TextEquals(s.Type, QStringLiteral("text")))
        rbText->setChecked(true);
    // Swatches and corner fields raise no refresh when set from code, so this call is needed even
    // after the signals above.
    UpdateSample();
}

void winStyleEditor::UpdateSample()
{
    QFont font(pmFonts->currentIndex() >= 0 ? pmFonts->currentText() : QString());
    // The area is 102 high: a larger size shows nothing more, and a size from
    // a file could ask the text engine for glyphs of any size.
    if (const int pixels = PrintStyle::FontPixelSize(wholeNumber(tfSize->text())); pixels > 0)
        font.setPixelSize(std::min(pixels, kLargestSampleFont));
    font.setBold(cbBold->isChecked());
    font.setItalic(cbItalic->isChecked());
    font.setUnderline(cbUnderline->isChecked());
    QPalette palette = taSample->palette();
    palette.setColor(QPalette::Text, cvTextColor->cColor.ToQColor());
    palette.setColor(QPalette::Base, cvFillColorText->cColor.ToQColor());
    taSample->setPalette(palette);
    taSample->document()->setDefaultFont(font);
    const QString align = pmAlignment->currentData().toString();
    // Stays in force for "Center" and for any value the comparisons below do not recognise.
    Qt::Alignment alignment = Qt::AlignHCenter;
    if (TextEquals(align, QStringLiteral("Left")))
        alignment = Qt::AlignLeft;
    else if (TextEquals(align, QStringLiteral("Right")))
        alignment = Qt::AlignRight;
    else if (TextEquals(align, QStringLiteral("Justify")))
        alignment = Qt::AlignJustify;
    // Starts from the document's present option so that its other settings survive; only the
    // alignment is replaced.
    QTextOption option = taSample->document()->defaultTextOption();
    option.setAlignment(alignment);
    taSample->document()->setDefaultTextOption(option);
    // Set on each refresh because ClearAll empties the sample.
    taSample->setPlainText(kSampleText);

    auto shape = std::make_shared<SampleShape>();
    // BorderWidth still has its default of 1 here, so a 100-pixel canvas gives a shape of 100 - 4
    // = 96. The field's width must be assigned afterwards: with a border of 10, the size would
    // shrink to 60.
    shape->Width = cvShapeSample->width() - 4 * shape->BorderWidth;
    shape->Height = cvShapeSample->height() - 4 * shape->BorderWidth;
    shape->BorderOpacity = 100;
    shape->FillColor = cvFillColorShape->cColor;
    shape->BorderColor = cvLineColor->cColor;
    // Draw still clamps and rounds this, so a field value such as 0.4 shows no border although it
    // is saved as 0.4.
    shape->BorderWidth = finiteNumber(tfLineWidth->text());
    shape->CornerWidth = finiteNumber(tfCornerWidth->text());
    shape->CornerHeight = finiteNumber(tfCornerHeight->text());
    cvShapeSample->oSample = shape;
    // Replacing oSample paints nothing by itself; repaint() draws at once, where update() would
    // wait for the event loop.
    cvShapeSample->repaint();
}
