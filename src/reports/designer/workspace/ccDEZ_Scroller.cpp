/*
 * Lays out the report designer's work area (schema tree, splitter, drawing canvas, two scroll
 * bars) and keeps tree and canvas in step. Canvas and tree call back through std::function members
 * set in the constructor; the handlers pass the news on as Qt signals, refill the inspector or
 * drive the other side. Tree rows are made when a folder opens: lbSchema_ExpandRow picks a filler
 * by the cell tag, while the row tag holds the text or object that double-clicks, drags, deletions
 * and selections later work on. Selection travels both ways, so mbUpdatingSelection marks changes
 * that come from the canvas.
 */
#include "reports/designer/workspace/ccDEZ_Scroller.h"

#include <QSet>
#include <QTreeWidgetItem>

#include "platform/RuntimeException.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"
#include "reports/data/DID_UdadezodEro/FieldInfo.h"
#include "reports/data/DID_UdadezodEro/TableViewInfo.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"
#include "reports/designer/canvas/DesignCanvasWidget.h"
#include "reports/designer/canvas/SCScrollBar.h"
#include "reports/designer/canvas/imSplitter.h"
#include "reports/designer/inspector/DEZ_PropertyListCC.h"
#include "reports/designer/inspector/DEZ_PropertyListKit.h"
#include "reports/designer/workspace/DesignerPictures.h"
#include "reports/model/mDesignerStrings.h"
#include "reports/model/mStrings.h"

#include <QFont>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>

using namespace DEZ_PrintKit;
using DID_UdadezodEro::FieldInfo;
using DID_UdadezodEro::TableViewInfo;

namespace {

// The fixed row-kind markers; "Bands" and the folder captions are the
// localizable texts themselves.
const QString kNewItem = QStringLiteral("NewItem");
// Marks the rows of a band's items. Deletion by key and both directions of selection go by this
// marker before they look at the row tag.
const QString kItem = QStringLiteral("Item");
const QString kField = QStringLiteral("Field");

QString markerOf(const QTreeWidgetItem *row)
{
    return SchemaListbox::CellTagOf(row).StringValue();
}

// The object of a tag of type T; nullptr for texts, nil and other objects.
template <class T>
std::shared_ptr<T> objectOf(const Variant &tag)
{
    // Asks for the object only when the tag holds one, so callers can try a type on any row and
    // use the null result to tell row kinds apart.
    return tag.IsObject() ? tag.ObjectAs<T>() : nullptr;
}

// One palette row: its caption, the new-item caption it carries, its picture.
struct PaletteEntry {
    // The caption is what the tree shows; newItem becomes the row tag and the drag text, so it has
    // to equal the strings lbSchema_DoubleClick compares with.
    QString caption;
    QString newItem;
    QString picture;
};

// Built on every call, so the texts are those the string functions return at that moment. A new
// entry here also needs its branch in lbSchema_DoubleClick, otherwise the row can be dragged but a
// double-click on it adds nothing.
std::vector<PaletteEntry> paletteEntries()
{
    return {
        {mStrings::kText(), mStrings::New_Text(), QStringLiteral("picText.png")},
        {mStrings::Image(), mStrings::New_Image(), QStringLiteral("picImage.png")},
        {mStrings::Line(), mStrings::New_Line(), QStringLiteral("picLine.png")},
        {mStrings::Rect(), mStrings::New_Rect(), QStringLiteral("picRect.png")},
        {mStrings::Oval(), mStrings::New_Oval(), QStringLiteral("picOval.png")},
        {mStrings::Barcode(), mDesignerStrings::New_Barcode(), QStringLiteral("picBarcode.png")},
    };
}

// The palette entry whose new-item caption is `text`, or nullptr.
const PaletteEntry *paletteEntryFor(const std::vector<PaletteEntry> &entries, const QString &text)
{
    // The result points into the caller's vector, which must outlive it; a temporary passed here
    // would leave the pointer dangling.
    for (const PaletteEntry &entry : entries)
        if (TextEquals(entry.newItem, text))
            return &entry;
    return nullptr;
}

// The label of an item row: its UID and what kind of thing it is.
QString itemRowText(const PrintItem &item)
{
    // The first matching cast wins, so a type derived from another one in this chain has to be
    // tested before its base. A field with UID F1 and Data Total gives "F1 {Field: Total}".
    if (const auto *field = dynamic_cast<const PrintField *>(&item))
        return item.UID() + QStringLiteral(" {Field: ") + field->Data + QLatin1Char('}');
    if (const auto *text = dynamic_cast<const PrintText *>(&item))
        return item.UID() + QStringLiteral(" {") + text->Data + QLatin1Char('}');
    if (dynamic_cast<const PrintImage *>(&item))
        return item.UID() + QStringLiteral(" {Image}");
    if (dynamic_cast<const PrintOval *>(&item))
        return item.UID() + QStringLiteral(" {Oval}");
    if (dynamic_cast<const PrintRect *>(&item))
        return item.UID() + QStringLiteral(" {Rectangle}");
    if (dynamic_cast<const PrintLine *>(&item))
        return item.UID() + QStringLiteral(" {Line}");
    // Kinds that match none of the casts show their bare UID.
    return item.UID();
}

}  // namespace

ccDEZ_Scroller::ccDEZ_Scroller(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // The designed size from which the fixed distances in resizeEvent come. Qt holds back the
    // resize event of a hidden widget until it is shown, so resizeEvent does not run here, where
    // the splitter it reads does not exist yet.
    resize(568, 300);

    m_Designer = new DesignCanvasWidget(this);
    m_Designer->setObjectName(QStringLiteral("Designer"));
    m_Designer->setGeometry(241, 0, 312, 285);
    // The same names are given to the two bars as object names further down; change them together.
    m_Designer->HScrollBarName = QStringLiteral("HScroll");
    m_Designer->VScrollBarName = QStringLiteral("VScroll");
    m_Designer->ShowBoundaries = true;
    m_Designer->ShowInvisibleItems = true;
    m_Designer->dLeftMargin = 0;
    m_Designer->dTopMargin = 0;
    m_Designer->dRightMargin = 0;
    m_Designer->dBottomMargin = 0;
    m_Designer->iPageXOffset = 0;
    m_Designer->iPageYOffset = 0;
    m_Designer->extentWidth = 0;
    m_Designer->extentHeight = 0;
    m_Designer->xOrigin = 0;
    m_Designer->yOrigin = 0;
    m_Designer->ReportName.clear();
    m_Designer->ReportPath.clear();
    // These callbacks capture the workspace itself, which is why the destructor has to clear them
    // before the canvas is destroyed.
    m_Designer->SelectionChanged = [this](const PrintItemList &items) { Designer_SelectionChanged(items); };
    m_Designer->UndoChanged = [this] { Designer_UndoChanged(); };
    m_Designer->BandObjectsUpdated = [this](const PrintBandRef &band) { Designer_BandObjectsUpdated(band); };
    m_Designer->MouseCoordinates = [this](int x, int y) { Designer_MouseCoordinates(x, y); };
    m_Designer->BandCoordinates = [this](const QString &type, int x, int y) { Designer_BandCoordinates(type, x, y); };
    m_Designer->EditStyles = [this] { emit EditStyles(); };

    auto makeBar = [this](Qt::Orientation orientation, const QString &name, const QRect &place) {
        auto *bar = new SCScrollBar(orientation, this);
        bar->setObjectName(name);
        bar->setGeometry(place);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setSingleStep(1);
        bar->setPageStep(20);
        // With tracking on, a bar reports its value while the thumb is being dragged and not just
        // on release.
        bar->setTracking(true);
        bar->noReportChange = false;
        return bar;
    };
    m_VScroll = makeBar(Qt::Vertical, QStringLiteral("VScroll"), QRect(552, 0, 16, 284));
    m_HScroll = makeBar(Qt::Horizontal, QStringLiteral("HScroll"), QRect(241, 284, 311, 16));

    m_lbSchema = new SchemaListbox(this);
    m_lbSchema->setObjectName(QStringLiteral("lbSchema"));
    m_lbSchema->setGeometry(0, 0, 230, 300);
    m_lbSchema->DoubleClick = [this] { lbSchema_DoubleClick(); };
    m_lbSchema->ExpandRow = [this](int row) { lbSchema_ExpandRow(row); };
    m_lbSchema->DragRow = [this](SchemaListbox::DragItem &drag, int row) { return lbSchema_DragRow(drag, row); };
    m_lbSchema->CellTextPaint = [this](int row) { return lbSchema_CellTextPaint(row); };
    m_lbSchema->Change = [this] { lbSchema_Change(); };
    // Only the key code is passed on, so the handler can't see modifiers. Its answer goes back to
    // the list, where true means the key is consumed.
    m_lbSchema->KeyDown = [this](QKeyEvent *key) { return lbSchema_KeyDown(key->key()); };
    m_lbSchema->MouseDown = [this](int x, int y) { return lbSchema_MouseDown(x, y); };

    m_imSplitter1 = new imSplitter(this);
    m_imSplitter1->setObjectName(QStringLiteral("imSplitter1"));
    m_imSplitter1->setGeometry(230, 0, 10, 300);
    m_imSplitter1->DockBefore = true;
    m_imSplitter1->DockBeforeSize = 40;
    m_imSplitter1->DockAfter = true;
    m_imSplitter1->DockAfterSize = 40;
    // Starting limits only; imSplitter1_Open replaces both.
    m_imSplitter1->MinBeforeArea = 30;
    m_imSplitter1->MinAfterArea = 20;
    m_imSplitter1->DoubleClickAction = 0;
    m_imSplitter1->OpenEvent = [this] { imSplitter1_Open(); };

    // Tab moves from the canvas to the vertical bar, the horizontal bar and then the tree.
    setTabOrder(m_Designer, m_VScroll);
    setTabOrder(m_VScroll, m_HScroll);
    setTabOrder(m_HScroll, m_lbSchema);
}

ccDEZ_Scroller::~ccDEZ_Scroller()
{
    oPropertyList = nullptr;
    // The canvas outlives nothing that its callbacks reach once the
    // workspace goes: its children are destroyed after this body.
    m_Designer->SelectionChanged = nullptr;
    m_Designer->UndoChanged = nullptr;
    m_Designer->BandObjectsUpdated = nullptr;
    m_Designer->MouseCoordinates = nullptr;
    m_Designer->BandCoordinates = nullptr;
    m_Designer->EditStyles = nullptr;
    // The tree is deleted by the QWidget base destructor, when this class's own members are
    // already gone. A selection change raised while its rows go would otherwise run
    // lbSchema_Change on a half-destroyed workspace.
    m_lbSchema->Change = nullptr;
}

// ---- canvas events ----

void ccDEZ_Scroller::Designer_SelectionChanged(const PrintItemList &items)
{
    // Without an inspector the whole handler is skipped, including the tree's selection, the
    // repaint and the toolbar signal.
    if (!oPropertyList)
        return;
    // A failure while filling the inspector or the tree must not keep the
    // canvas from repainting or the host from updating its toolbar.
    try {
        // The inspector is filled first, so an exception there also skips the tree. An empty
        // selection hands the inspector a null template and leaves the tree's selected rows as
        // they are.
        if (!items.empty()) {
            BuildPropertyListTemplate(items);
            SelectObjectsInSchema(items);
        } else {
            oPropertyList->Update(nullptr);
        }
    } catch (const std::exception &) {
    }
    // Reached after success and after a caught failure alike. The signal comes last, so the host
    // reacts when inspector and tree have had their turn.
    m_Designer->Invalidate(false);
    emit PerformUpdateToolbar();
}

void ccDEZ_Scroller::BuildPropertyListTemplate(const PrintItemList &items)
{
    // An empty selection leaves the inspector untouched here, unlike in Designer_SelectionChanged,
    // which passes it null.
    if (items.empty() || !oPropertyList)
        return;
    oPropertyList->Update(DEZ_PropertyListKit::GetTemplate(items, m_Designer->oDBWrapper));
}

void ccDEZ_Scroller::Designer_UndoChanged()
{
    emit UndoChanged();
}

void ccDEZ_Scroller::Designer_BandObjectsUpdated(const PrintBandRef &band)
{
    UpdateBandObjects(band);
}

void ccDEZ_Scroller::Designer_MouseCoordinates(int x, int y)
{
    emit MouseCoordinates(x, y);
}

void ccDEZ_Scroller::Designer_BandCoordinates(const QString &bandType, int x, int y)
{
    emit BandCoordinates(bandType, x, y);
}

// ---- layout ----

void ccDEZ_Scroller::imSplitter1_Open()
{
    // True puts a control before the splitter, false after it. The vertical bar is not registered
    // because its place depends on the right edge alone, not on the splitter.
    m_imSplitter1->AddControl(m_lbSchema, true);
    m_imSplitter1->AddControl(m_Designer, false);
    m_imSplitter1->AddControl(m_HScroll, false);
    m_imSplitter1->MinBeforeArea = 40;
    m_imSplitter1->MinAfterArea = 400;
}

void ccDEZ_Scroller::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The controls keep their designed distances to the workspace's edges;
    // the tree's width and the canvas's left edge follow the splitter.
    const int w = width();
    const int h = height();
    // The splitter's current x is the only record of how the width is divided, so a position the
    // user dragged it to survives a resize.
    const int bar = m_imSplitter1->x();
    const int canvasLeft = bar + 11;
    m_lbSchema->setGeometry(0, 0, bar, h);
    m_imSplitter1->setGeometry(bar, 0, 10, h);
    // At the designed 568 by 300 with the splitter at 230, canvasLeft is 241 and the canvas gets
    // 568 - 15 - 241 = 312 by 285, as in the constructor. At a width of 200 the sum is -56, which
    // the lower bound turns into 0.
    m_Designer->setGeometry(canvasLeft, 0, std::max(0, w - 15 - canvasLeft), std::max(0, h - 15));
    m_VScroll->setGeometry(w - 16, 0, 16, std::max(0, h - 16));
    m_HScroll->setGeometry(canvasLeft, h - 16, std::max(0, w - 16 - canvasLeft), 16);
    // Has to follow the geometry calls, so that the canvas works out its scrolling from the new
    // sizes.
    HandleResize();
}

void ccDEZ_Scroller::HandleResize()
{
    // Resizes can arrive before the canvas is initialized; there is nothing to repaint or scroll
    // until then.
    if (!m_Designer->Initialized)
        return;
    m_Designer->Invalidate(false);
    m_Designer->ScrollbarValueChanged();
    if (oPropertyList)
        oPropertyList->update();
}

bool ccDEZ_Scroller::lbSchema_MouseDown(int x, int)
{
    // Kept for lbSchema_DragRow, which shifts the drop position by it. Answering false lets the
    // list go on with the press, so selecting and dragging still work.
    iDragXOffSet = x;
    return false;
}

// ---- the tree ----

void ccDEZ_Scroller::LoadObjectList()
{
    // The folders the user had open, by their chain of captions: a reload
    // (every run and rescan makes one) opens them again where they still are.
    const auto pathOf = [](const QTreeWidgetItem *item) {
        // Walks up to the top level and puts each parent in front, so a table Orders under Tables
        // gives "Tables", a line break and "Orders". The chain tells apart folders with equal
        // captions under different parents.
        QStringList captions;
        for (; item; item = item->parent())
            captions.prepend(item->text(0));
        return captions.join(QLatin1Char('\n'));
    };
    // Must be collected before DeleteAllRows, which destroys the items the paths are read from.
    QSet<QString> open;
    for (const QTreeWidgetItem *item : m_lbSchema->AllRows())
        if (item->isExpanded())
            open.insert(pathOf(item));

    // The rows go even when there is no wrapper, which leaves an empty tree. The open folders are
    // forgotten in that case, since the next reload finds no rows to read them from.
    m_lbSchema->DeleteAllRows();
    const auto wrapper = m_Designer->oDBWrapper;
    if (!wrapper)
        return;
    // The caption doubles as cell tag: lbSchema_ExpandRow chooses the filler by it and
    // lbSchema_CellTextPaint recognizes a top-level folder by it.
    auto addTopFolder = [this](const QString &caption) {
        m_lbSchema->AddFolder(caption);
        m_lbSchema->SetCellTag(m_lbSchema->LastIndex(), Variant(caption));
    };
    addTopFolder(mStrings::Objects());
    addTopFolder(mStrings::Constants());
    // Tables and views get a folder only when there are some; the other three folders appear
    // whenever a wrapper is set.
    if (!wrapper->ListTables().empty())
        addTopFolder(mStrings::Tables());
    if (!wrapper->ListViews().empty())
        addTopFolder(mStrings::Views());
    addTopFolder(mStrings::Report());

    // Opening a folder adds its rows below it, so one walk down reaches the
    // folders inside the ones it opens.
    for (int row = 0; !open.isEmpty() && row < m_lbSchema->RowCount(); ++row) {
        // Removing a path as it is matched opens it once and ends the walk as soon as none is
        // left. Folders with the same chain, such as two bands of one type, share a single path,
        // so the first of them is opened.
        const QTreeWidgetItem *item = m_lbSchema->Item(row);
        if (item && m_lbSchema->IsFolder(row) && open.remove(pathOf(item)))
            m_lbSchema->SetExpanded(row, true);
    }
}

void ccDEZ_Scroller::lbSchema_ExpandRow(int row)
{
    // The row number goes only to the fillers that need the row's own object. Table and view
    // folders carry no cell tag and so end up in the last branch; what the fillers add becomes
    // children of this row while the callback runs.
    const QString marker = m_lbSchema->CellTag(row).StringValue();
    if (TextEquals(marker, mStrings::Objects()))
        Handle_ExpandObjects();
    else if (TextEquals(marker, mStrings::Constants()))
        Handle_ExpandConstants();
    else if (TextEquals(marker, mStrings::Tables()))
        Handle_ExpandTables();
    else if (TextEquals(marker, mStrings::Views()))
        Handle_ExpandViews();
    else if (TextEquals(marker, mStrings::Report()))
        Handle_ExpandReport();
    else if (TextEquals(marker, mStrings::Bands()))
        Handle_ExpandBands(row);
    else
        Handle_ExpandToFields(row);
}

void ccDEZ_Scroller::Handle_ExpandObjects()
{
    for (const PaletteEntry &entry : paletteEntries()) {
        m_lbSchema->AddRow(entry.caption);
        // LastIndex names the row just added, so it has to be read before another row is added.
        const int row = m_lbSchema->LastIndex();
        m_lbSchema->SetRowPicture(row, DesignerPictures::Picture(entry.picture));
        // The row tag holds the new-item caption and not the visible one; double-click and drag
        // both identify the palette entry by it.
        m_lbSchema->SetRowTag(row, Variant(entry.newItem));
        m_lbSchema->SetCellTag(row, Variant(kNewItem));
    }
}

void ccDEZ_Scroller::Handle_ExpandConstants()
{
    const auto wrapper = m_Designer->oDBWrapper;
    if (!wrapper)
        return;
    const DictionaryRef constants = wrapper->Constants();
    for (int i = 0; i < constants->Count(); ++i) {
        const Variant key = constants->Key(i);
        // The text serves as caption and row tag. lbSchema_DragRow knows a constant by the ": " in
        // it, so changing this separator means changing that test too.
        const QString text = key.StringValue() + QStringLiteral(": ") + constants->Value(key).StringValue();
        m_lbSchema->AddRow(text);
        m_lbSchema->SetRowTag(m_lbSchema->LastIndex(), Variant(text));
    }
}

void ccDEZ_Scroller::Handle_ExpandTables()
{
    const auto wrapper = m_Designer->oDBWrapper;
    if (!wrapper)
        return;
    for (const auto &table : wrapper->ListTables()) {
        m_lbSchema->AddFolder(table->Name);
        // The table object is what Handle_ExpandToFields later reads the columns from.
        m_lbSchema->SetRowTag(m_lbSchema->LastIndex(), Variant(table));
    }
}

void ccDEZ_Scroller::Handle_ExpandViews()
{
    const auto wrapper = m_Designer->oDBWrapper;
    if (!wrapper)
        return;
    for (const auto &view : wrapper->ListViews()) {
        m_lbSchema->AddFolder(view->Name);
        // Tagged just like a table, so one filler serves both kinds of folder.
        m_lbSchema->SetRowTag(m_lbSchema->LastIndex(), Variant(view));
    }
}

void ccDEZ_Scroller::Handle_ExpandToFields(int row)
{
    // This is the fallback for unrecognized markers, so a row whose tag is no table or view simply
    // gets no children.
    const auto table = objectOf<TableViewInfo>(m_lbSchema->RowTag(row));
    if (!table)
        return;
    for (const auto &field : table->ListFields()) {
        m_lbSchema->AddRow(field->FieldName);
        m_lbSchema->SetCellTag(m_lbSchema->LastIndex(), Variant(kField));
        // The row shows the short column name, while the tagged object supplies the full name for
        // dragging and double-clicking.
        m_lbSchema->SetRowTag(m_lbSchema->LastIndex(), Variant(field));
    }
}

void ccDEZ_Scroller::Handle_ExpandReport()
{
    for (const PrintBandRef &band : m_Designer->aroBands) {
        m_lbSchema->AddFolder(band->BandType + QStringLiteral(" {Band}"));
        // All band folders share this one marker; which band a row stands for is known only from
        // its row tag.
        m_lbSchema->SetCellTag(m_lbSchema->LastIndex(), Variant(mStrings::Bands()));
        m_lbSchema->SetRowTag(m_lbSchema->LastIndex(), Variant(band));
    }
}

void ccDEZ_Scroller::Handle_ExpandBands(int row)
{
    const auto band = objectOf<PrintBand>(m_lbSchema->RowTag(row));
    if (!band)
        return;
    for (const PrintItemRef &item : band->Items()) {
        // The label is copied when the folder opens. A later change to the item's UID or data
        // shows only after the band's rows are rebuilt, which UpdateBandObjects does.
        m_lbSchema->AddRow(itemRowText(*item));
        m_lbSchema->SetCellTag(m_lbSchema->LastIndex(), Variant(kItem));
        m_lbSchema->SetRowTag(m_lbSchema->LastIndex(), Variant(item));
    }
}

bool ccDEZ_Scroller::lbSchema_CellTextPaint(int row)
{
    const QTreeWidgetItem *item = m_lbSchema->Item(row);
    if (!item || item->isSelected())
        return false;
    const QString text = item->text(0);
    bool caption = false;
    for (const QString &top :
         {mStrings::Tables(), mStrings::Views(), mStrings::Objects(), mStrings::Report(), mStrings::Constants()})
        caption = caption || TextEquals(text, top);
    // A table, column or constant that bears a caption's text keeps the
    // usual style: only the top-level folders carry their caption as marker.
    return caption && TextEquals(markerOf(item), text);
}

// ---- adding items ----

void ccDEZ_Scroller::lbSchema_DoubleClick()
{
    // Works on the first selected row. Folders are left out, so a double-click on one adds nothing
    // to the canvas.
    const int row = m_lbSchema->ListIndex();
    if (row < 0 || m_lbSchema->IsFolder(row))
        return;
    const Variant tag = m_lbSchema->RowTag(row);
    if (TextEquals(m_lbSchema->CellTag(row).StringValue(), kNewItem)) {
        const QString caption = tag.StringValue();
        if (TextEquals(caption, mStrings::New_Text()))
            m_Designer->AddText();
        else if (TextEquals(caption, mStrings::New_Image()))
            m_Designer->AddPicture();
        else if (TextEquals(caption, mStrings::New_Line()))
            m_Designer->AddLine();
        else if (TextEquals(caption, mStrings::New_Rect()))
            m_Designer->AddRect();
        else if (TextEquals(caption, mStrings::New_Oval()))
            m_Designer->AddOval();
        else if (TextEquals(caption, mDesignerStrings::New_Barcode()))
            m_Designer->AddBarcode();
        // Palette rows end here even if no caption matched, so their text tag never reaches the
        // column test below.
        return;
    }
    // Constants and band items have no FieldInfo as tag, so a double-click on them does nothing.
    if (const auto field = objectOf<FieldInfo>(tag))
        m_Designer->AddField(field->GetFullName());
}

bool ccDEZ_Scroller::lbSchema_DragRow(SchemaListbox::DragItem &drag, int row)
{
    // A false answer refuses the drag. What is accepted falls into three kinds: columns by full
    // name, constants by their whole text and palette rows by their new-item caption.
    if (row < 0 || m_lbSchema->IsFolder(row))
        return false;
    const Variant tag = m_lbSchema->RowTag(row);
    if (objectOf<PrintText>(tag))
        return false;
    if (const auto field = objectOf<FieldInfo>(tag)) {
        drag.Text = field->GetFullName();
    } else if (tag.IsText() && tag.StringValue().contains(QStringLiteral(": "))) {
        // Constants are tested before the palette because both are plain text tags; "Rate: 19" is
        // dragged as it stands.
        drag.Text = tag.StringValue();
    } else if (tag.IsText()) {
        // Held in a local so that the entry pointer found in it stays valid down to its last use.
        const auto entries = paletteEntries();
        const PaletteEntry *entry = paletteEntryFor(entries, tag.StringValue());
        if (!entry)
            return false;
        drag.DragPicture = DesignerPictures::Picture(entry->picture);
        drag.Text = entry->newItem;
    } else {
        // The rows of image, shape, line and barcode items: their item is no
        // text the canvas could turn into anything, so they are not dragged.
        return false;
    }

    // A null picture falls through to the drawn text below. Only a real one moves the drop
    // position: a press at x 50 with the tree at x 0 adds 50.
    if (!drag.DragPicture.isNull()) {
        drag.DropLeft += iDragXOffSet + m_lbSchema->x();
        return true;
    }
    // A picture of the text, as wide as the text plus 12 and as high as a
    // line of Arial at 12.
    QFont font(QStringLiteral("Arial"));
    // Set in pixels and not in points, so the measured width can be used directly as an image
    // width.
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    // The fraction is cut off before the margin is added: a text 57.6 wide gives 57 + 12 = 69.
    const int width = int(metrics.horizontalAdvance(drag.Text)) + 12;
    const int height = int(metrics.height());
    // A QImage with a zero side is null and can't be painted on, hence the minimum of 1.
    QImage picture(std::max(1, width), std::max(1, height), QImage::Format_ARGB32);
    // A new QImage starts with undefined pixels, so it has to be cleared before drawing.
    picture.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted to a pixmap.
        QPainter p(&picture);
        p.setFont(font);
        p.setPen(Qt::black);
        // The point is the start of the baseline, not the top left corner, so the letters stand
        // above y = 12.
        p.drawText(QPointF(0, 12), drag.Text);
    }
    drag.DragPicture = QPixmap::fromImage(picture);
    return true;
}

// ---- keeping tree and canvas in step ----

void ccDEZ_Scroller::lbSchema_Change()
{
    // The flag stops a selection that came from the canvas from being sent back to it. With no row
    // selected the canvas keeps its selection.
    if (mbUpdatingSelection || m_lbSchema->ListIndex() == -1)
        return;
    PrintItemList chosen;
    for (const QTreeWidgetItem *row : m_lbSchema->AllRows()) {
        if (!row->isSelected())
            continue;
        const QString marker = markerOf(row);
        if (TextEquals(marker, mStrings::Bands())) {
            // A band row drops whatever the rows above it chose.
            chosen.clear();
            if (const auto band = objectOf<PrintBand>(SchemaListbox::RowTagOf(row)))
                chosen.push_back(band);
        } else if (TextEquals(marker, kItem)) {
            if (const auto item = objectOf<PrintItem>(SchemaListbox::RowTagOf(row)))
                chosen.push_back(item);
        }
    }
    // Rows of other kinds add nothing, so selecting just a table passes an empty list.
    m_Designer->SelectItems(&chosen);
}

void ccDEZ_Scroller::SelectObjectsInSchema(const PrintItemList &items)
{
    // Covers the whole function, because each setSelected below can raise Change, and
    // lbSchema_Change would then overwrite the canvas's selection with a half-updated one.
    FlagGuard updating(mbUpdatingSelection);
    std::vector<const PrintBand *> bands;
    QStringList uids;
    for (const PrintItemRef &item : items) {
        // Bands are matched by address and other items by UID. Null entries fail both tests and
        // are skipped.
        if (const auto *band = dynamic_cast<const PrintBand *>(item.get()))
            bands.push_back(band);
        else if (item)
            uids << item->UID();
    }
    // Only rows in open folders exist, so an item in a closed band is not marked. Item and band
    // rows are both selected and deselected here; rows of other kinds keep their state.
    for (QTreeWidgetItem *row : m_lbSchema->AllRows()) {
        const QString marker = markerOf(row);
        if (TextEquals(marker, kItem)) {
            const auto item = objectOf<PrintItem>(SchemaListbox::RowTagOf(row));
            row->setSelected(item && uids.contains(item->UID()));
        } else if (TextEquals(marker, mStrings::Bands())) {
            const auto band = objectOf<PrintBand>(SchemaListbox::RowTagOf(row));
            row->setSelected(band && std::find(bands.begin(), bands.end(), band.get()) != bands.end());
        }
    }
}

bool ccDEZ_Scroller::lbSchema_KeyDown(int key)
{
    // True tells the list to leave the key alone. That is the answer when no row is selected and
    // for keys other than the two delete keys, so the list itself does not act on those.
    const int row = m_lbSchema->ListIndex();
    if (row == -1)
        return true;
    // Backspace is the key marked Delete on many keyboards; Delete the one
    // that deletes forward.
    if (key != Qt::Key_Backspace && key != Qt::Key_Delete)
        return true;
    // On a row that is no band item the key is handed back to the list.
    if (!TextEquals(m_lbSchema->CellTag(row).StringValue(), kItem))
        return false;
    const auto item = objectOf<PrintItem>(m_lbSchema->RowTag(row));
    if (!item)
        return false;
    // DeleteSelection works on the canvas's selection, so that is first narrowed to this one item.
    // With several rows selected, only the first is deleted.
    const PrintItemList only{item};
    m_Designer->SelectItems(&only);
    m_Designer->DeleteSelection();
    return true;
}

void ccDEZ_Scroller::RefreshDesignerObjects()
{
    // Row numbers are kept instead of item pointers, because rebuilding a band destroys its child
    // rows. They name the same rows as long as each rebuilt band has as many items as before.
    QList<int> selected;
    const QList<QTreeWidgetItem *> rows = m_lbSchema->AllRows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i]->isSelected())
            selected << i;
    for (const PrintBandRef &band : m_Designer->aroBands)
        UpdateBandObjects(band);
    for (int index : selected)
        m_lbSchema->SetSelected(index, true);
}

void ccDEZ_Scroller::UpdateBandObjects(const PrintBandRef &band)
{
    const QList<QTreeWidgetItem *> rows = m_lbSchema->AllRows();
    int start = 0;
    for (int i = 0; i < rows.size(); ++i) {
        // With the report folder closed there are no band rows, and opening it later builds them
        // afresh. Otherwise the search below starts at this folder and skips everything above it.
        if (TextEquals(markerOf(rows[i]), mStrings::Report())) {
            if (!rows[i]->isExpanded())
                return;
            start = i;
            break;
        }
    }
    for (int i = start; i < rows.size(); ++i) {
        if (!TextEquals(markerOf(rows[i]), mStrings::Bands()))
            continue;
        // Compares the object itself, since several bands may have the same caption.
        if (objectOf<PrintBand>(SchemaListbox::RowTagOf(rows[i])) != band)
            continue;
        // A closed band has no child rows to go stale; they are built from the current items when
        // it opens.
        if (!rows[i]->isExpanded())
            return;
        // Closing removes the children and opening raises ExpandRow, which reaches
        // Handle_ExpandBands and reads the band's items again.
        rows[i]->setExpanded(false);
        rows[i]->setExpanded(true);
        // The search must stop here: the list still holds pointers to the child rows that closing
        // the band has just deleted.
        return;
    }
}
