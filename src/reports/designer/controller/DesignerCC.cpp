/*
 * Runs the report designer's central pane: it builds the workspace, the inspector and the
 * splitter, and relays their signals to the host window. The report itself (bands, undo and redo
 * lists) lives in the canvas that GetDesigner returns, while the container holds the connection
 * and the printer set-up. Construction ends in Event_Open and Init, which lays out the default
 * bands and records the first undo entry. An undo entry holds the state before an edit, so Undo
 * and Redo store the present state on the opposite list and then put the entry back through
 * RestoreSnapshot.
 */
#include "reports/designer/controller/DesignerCC.h"

#include "platform/MessageBox.h"
#include "platform/RuntimeException.h"
#include "platform/WindowLayout.h"
#include "reports/data/DID_UdadezodEro/SchemaDesigner.h"
#include "reports/definition/items/PrintKitFunctions.h"
#include "reports/definition/items/PrintText.h"
#include "reports/designer/canvas/DesignCanvasWidget.h"
#include "reports/designer/canvas/ReportUndo.h"
#include "reports/designer/canvas/imSplitter.h"
#include "reports/designer/dialogs/winConstants.h"
#include "reports/designer/inspector/DEZ_PropertyListCC.h"
#include "reports/designer/relations/winDBFilter.h"
#include "reports/designer/relations/winDBRelations.h"
#include "reports/designer/workspace/ccDEZ_Scroller.h"
#include "reports/model/modGlobals.h"
#include "reports/model/mStrings.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>

using DEZ_PrintKit::PrintBand;
using DEZ_PrintKit::PrintBandRef;
using DEZ_PrintKit::PrintText;

// The schema loader holds its designer by shared pointer; the container is
// owned by its window, so the loader gets this small go-between, which
// forgets the container when it goes.
class DesignerCC::SchemaCallbacks : public DID_UdadezodEro::SchemaDesigner {
public:
    explicit SchemaCallbacks(DesignerCC *owner) : m_owner(owner) {}
    void UpdateLoadStatus(const QString &text) override
    {
        if (m_owner)
            m_owner->UpdateLoadStatus(text);
    }
    bool FieldAddIsOkay(const QString &table, const QString &field) override
    {
        // Once the container is gone, both questions are answered with no, while a status text is
        // simply dropped.
        return m_owner && m_owner->FieldAddIsOkay(table, field);
    }
    bool TableViewAddIsOkay(const QString &name) override { return m_owner && m_owner->TableViewAddIsOkay(name); }

private:
    QPointer<DesignerCC> m_owner;
};

namespace {
// The design page of a report without printer set-up: US Letter with half-inch
// margins and a one-inch top margin.
constexpr double kPageWidth = 612, kPageHeight = 792;
constexpr double kLeftMargin = 36, kRightMargin = 36, kTopMargin = 72, kBottomMargin = 36;
// The bands the designer makes span the default page between its margins.
constexpr double kBandWidth = kPageWidth - kLeftMargin - kRightMargin;
}  // namespace

DesignerCC::DesignerCC(QWidget *parent)
    : QWidget(parent), m_schemaCallbacks(std::make_shared<SchemaCallbacks>(this)), m_layout(new WindowLayout(this))
{
    resize(860, 600);

    // Created in tab order: inspector, workspace, splitter.
    m_PList = new DEZ_PropertyListCC(this);
    m_PList->setObjectName(QStringLiteral("PList"));
    // The three controls fill the starting width of 860: the workspace takes 0 to 620, the
    // splitter 621 to 631 and the inspector 632 to 860, with a gap of 1 on each side of the
    // splitter.
    m_PList->setGeometry(632, 0, 228, 600);
    connect(m_PList, &DEZ_PropertyListCC::PropertyChanged, this, &DesignerCC::PList_PropertyChanged);

    m_Scroller = new ccDEZ_Scroller(this);
    m_Scroller->setObjectName(QStringLiteral("Scroller"));
    m_Scroller->setGeometry(0, 0, 620, 600);
    connect(m_Scroller, &ccDEZ_Scroller::UndoChanged, this, &DesignerCC::Scroller_UndoChanged);
    connect(m_Scroller, &ccDEZ_Scroller::MouseCoordinates, this, &DesignerCC::Scroller_MouseCoordinates);
    connect(m_Scroller, &ccDEZ_Scroller::BandCoordinates, this, &DesignerCC::Scroller_BandCoordinates);
    connect(m_Scroller, &ccDEZ_Scroller::PerformUpdateToolbar, this, &DesignerCC::Scroller_PerformUpdateToolbar);
    connect(m_Scroller, &ccDEZ_Scroller::EditStyles, this, &DesignerCC::EditStyles);

    m_imSplitter1 = new imSplitter(this);
    m_imSplitter1->setObjectName(QStringLiteral("imSplitter1"));
    m_imSplitter1->setGeometry(621, 0, 10, 600);
    m_imSplitter1->DockBeforeSize = 40;
    m_imSplitter1->DockAfterSize = 40;
    m_imSplitter1->DoubleClickAction = 0;
    m_imSplitter1->HasBackColor = false;
    // Only stored here; the panes are handed to the splitter when this event is called.
    m_imSplitter1->OpenEvent = [this] { imSplitter1_Open(); };
    // A moved bar changes the panes' distances from the edges; resizing the
    // container afterwards keeps the new ones.
    m_imSplitter1->SplitterMoved = [this](int, int) {
        for (QWidget *control : {static_cast<QWidget *>(m_Scroller), static_cast<QWidget *>(m_imSplitter1),
                                 static_cast<QWidget *>(m_PList)})
            m_layout->Remeasure(control);
    };

    setTabOrder(m_PList, m_Scroller);
    setTabOrder(m_Scroller, m_imSplitter1);

    m_layout->Lock(m_PList, false, true, true, true);
    m_layout->Lock(m_Scroller, true, true, true, true);
    m_layout->Lock(m_imSplitter1, false, true, true, true);

    // The container opens with its host window, before it is shown, so that
    // the host may connect or open a report right away.
    Event_Open();
}

DesignerCC::~DesignerCC() = default;

void DesignerCC::Event_Open()
{
    // The fill colour is set from the application's palette, so a parent window with a palette of
    // its own does not show its colour here.
    setAutoFillBackground(true);
    QPalette fill = palette();
    fill.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    setPalette(fill);
    // The workspace and the inspector are tied to each other and to the container before Init,
    // which already adds bands and redraws the canvas.
    m_Scroller->oPropertyList = m_PList;
    m_PList->ParentContainer = this;
    Init();
}

void DesignerCC::imSplitter1_Open()
{
    m_imSplitter1->AddControl(m_Scroller, true);
    m_imSplitter1->AddControl(m_PList, false);
    // The minimum areas equal the widths that the constructor gives the two panes.
    m_imSplitter1->MinBeforeArea = 620;
    m_imSplitter1->MinAfterArea = 228;
}

// ---- relays and handlers ----

void DesignerCC::PList_PropertyChanged(const QString &)
{
    // The property's name is not used: whatever changed, the whole design is refreshed before the
    // canvas is told.
    m_Scroller->RefreshDesignerObjects();
    GetDesigner()->PListChanged();
}

void DesignerCC::CommitInspectorEdit()
{
    // Calls the inspector's lost-focus handling directly, so a pending entry is handled without
    // the focus having to move.
    m_PList->TextEntry_LostFocus();
}

void DesignerCC::Scroller_UndoChanged()
{
    emit UndoChanged();
}

void DesignerCC::Scroller_MouseCoordinates(int x, int y)
{
    emit MouseCoordinates(x, y);
}

void DesignerCC::Scroller_BandCoordinates(const QString &bandType, int x, int y)
{
    emit BandCoordinates(bandType, x, y);
}

void DesignerCC::Scroller_PerformUpdateToolbar()
{
    emit PerformUpdateToolbar();
}

// ---- canvas, flags, page set-up ----

DEZ_PrintKit::DesignCanvasWidget *DesignerCC::GetDesigner() const
{
    return m_Scroller->Designer();
}

bool DesignerCC::ShowBoundaries() const
{
    return GetDesigner()->ShowBoundaries;
}

void DesignerCC::SetShowBoundaries(bool value)
{
    // Sets the canvas's flag and asks for no redraw; SetShowInvisibleItems works the same way.
    GetDesigner()->ShowBoundaries = value;
}

bool DesignerCC::ShowInvisibleItems() const
{
    return GetDesigner()->ShowInvisibleItems;
}

void DesignerCC::SetShowInvisibleItems(bool value)
{
    GetDesigner()->ShowInvisibleItems = value;
}

void DesignerCC::SetPrinterSetup(PrinterSetupRef setup)
{
    // A null set-up is allowed and brings back the default page. With a set-up of another size
    // than the sheet, ResizePage lets the canvas record an undo step.
    mPrinterSetup = std::move(setup);
    ResizePage();
}

void DesignerCC::ApplyPageSetup(const ::PrinterSetup &edited)
{
    auto *canvas = GetDesigner();
    // A copy, not a second reference: the assignment below writes into the existing set-up object,
    // which would change the remembered one too.
    PrinterSetupRef before = mPrinterSetup ? std::make_shared<::PrinterSetup>(*mPrinterSetup) : nullptr;
    // The last step is remembered by identity rather than by the list's length, which would
    // mislead if the list dropped its oldest entry while adding one. Holding the reference also
    // keeps the old step alive, so a new step cannot turn up at the same address.
    const DEZ_PrintKit::ReportUndoRef lastStep = canvas->aroUndo.empty() ? nullptr : canvas->aroUndo.back();
    PrinterSetupRef setup = mPrinterSetup;
    if (setup)
        *setup = edited;
    else
        setup = std::make_shared<::PrinterSetup>(edited);
    SetPrinterSetup(setup);
    // A sheet of the page's size records no step, and then there is none to
    // carry the set-up.
    if (!canvas->aroUndo.empty() && canvas->aroUndo.back() != lastStep) {
        // The flag is needed beside the pointer because a null Setup has a meaning of its own:
        // there was no printer set-up before this change.
        canvas->aroUndo.back()->KeepsSetup = true;
        canvas->aroUndo.back()->Setup = std::move(before);
    }
}

std::vector<PrintBandRef> &DesignerCC::Bands() const
{
    return GetDesigner()->Bands;
}

QString DesignerCC::ReportName() const
{
    return GetDesigner()->ReportName;
}

// ---- new report ----

void DesignerCC::Reset()
{
    // Both history lists are emptied along with the bands, since their snapshots belong to the
    // former report. The set-up in mPrinterSetup stays as it is.
    auto *canvas = GetDesigner();
    canvas->Bands.clear();
    canvas->aroUndo.clear();
    canvas->aroRedo.clear();
    canvas->Reset(kPageWidth, kPageHeight, kLeftMargin, kRightMargin, kTopMargin, kBottomMargin);
    canvas->Invalidate(false);
}

void DesignerCC::Init()
{
    Reset();
    auto *canvas = GetDesigner();

    // Each value has a flag that says whether it is assigned at all; without it the band keeps its
    // own default and the value is ignored. ReportHeader, for example, gets BorderBottom false and
    // Visible false but leaves BorderTop alone.
    struct BandSpec {
        const char *type;
        double top, height;
        bool setBorderBottom, borderBottom, setBorderTop, borderTop, setVisible, visible;
    };
    static const BandSpec specs[] = {
        {"ReportHeader", 18, 60, true, false, false, false, true, false},
        {"Header", 48, 60, true, true, false, false, false, true},
        {"Body", 128, 50, false, false, false, false, false, true},
        {"Footer", 158, 27, false, false, true, true, false, true},
        {"ReportFooter", 188, 27, false, false, true, false, true, false},
    };
    PrintBandRef header, footer;
    for (const BandSpec &spec : specs) {
        auto band = std::make_shared<PrintBand>(canvas);
        band->SetTop(spec.top);
        band->Left = 0;
        // The width is 612 - 36 - 36 = 540 points.
        band->Width = kBandWidth;
        band->Height = spec.height;
        band->BandType = QString::fromLatin1(spec.type);
        if (spec.setBorderBottom)
            band->BorderBottom = spec.borderBottom;
        if (spec.setBorderTop)
            band->BorderTop = spec.borderTop;
        if (spec.setVisible)
            band->Visible = spec.visible;
        canvas->Bands.push_back(band);
        // The two bands that receive texts below are remembered. Both names are in the table, so
        // neither pointer is null after the loop; removing or renaming either row would break
        // that.
        if (band->BandType == QLatin1String("Header"))
            header = band;
        else if (band->BandType == QLatin1String("Footer"))
            footer = band;
    }

    // The title and the footer texts are added only with a connection. The call from the
    // constructor comes before a host can assign one, so a host that connects later has to call
    // Init again to get them.
    if (oDBWrapper) {
        auto title = std::make_shared<PrintText>(canvas);
        title->SetBand(header);
        title->SetTop(0);
        title->TextSize = 16;
        title->Bold = true;
        title->Alignment = 2;
        title->Data = QStringLiteral("Report Title");
        title->SetUID(canvas->GetUniqueName(title.get(), QStringLiteral("Text")));
        title->Left = 0;
        title->Width = kBandWidth;
        title->Height = 18;
        header->AppendItem(title);

        // The measuring surface comes with the first canvas that is shown;
        // a report made before that measures on one of its own.
        if (!DEZ_PrintKit::ScratchGraphics())
            DEZ_PrintKit::MakeScratchGraphics();
        GraphicsSurface *measure = DEZ_PrintKit::ScratchGraphics();
        auto printed = std::make_shared<PrintText>(canvas);
        printed->SetBand(footer);
        printed->Data = QStringLiteral("Printed: //");
        printed->Format = QStringLiteral("TS_ZadarUhort");
        printed->SetUID(canvas->GetUniqueName(printed.get(), QStringLiteral("Text")));
        // Both measures wrap at the creation width of 100, the height first.
        printed->Height = printed->CalcHeight(*measure);
        printed->Width = printed->CalcWidth(*measure) + 200;
        printed->Left = 0;
        printed->SetTop(0);
        footer->AppendItem(printed);

        auto page = std::make_shared<PrintText>(canvas);
        page->SetBand(footer);
        page->Alignment = 3;
        page->Data = QStringLiteral("Page #### of %%%%");
        page->SetUID(canvas->GetUniqueName(page.get(), QStringLiteral("Text")));
        page->Height = page->CalcHeight(*measure);
        // The width must be final before Left is worked out from it. A measured width of 80
        // becomes 180, so Left is 540 - 180 - 1 = 359 and the text ends at 539.
        page->Width = page->CalcWidth(*measure) + 100;
        // One point inside the band's right edge.
        page->Left = footer->Width - page->Width - 1;
        page->SetTop(0);
        footer->AppendItem(page);
    }

    canvas->Invalidate(false);
    // Added last, so that the first entry covers the bands and texts made above. KeepsInitialState
    // compares this exact wording, so the two have to change together.
    canvas->UndoAdd(QStringLiteral("Initial State"));
    emit PerformUpdateToolbar();
}

void DesignerCC::ResizePage()
{
    auto *canvas = GetDesigner();
    if (!mPrinterSetup) {
        // Without a set-up the page gets its default margins back as well; the path below passes
        // on only a width and a height.
        canvas->Reset(kPageWidth, kPageHeight, kLeftMargin, kRightMargin, kTopMargin, kBottomMargin);
        return;
    }
    const int resolution = mPrinterSetup->HorizontalResolution();
    // A set-up never holds a resolution below 1 (PrinterSetup refuses it),
    // so the division always gives a usable page.
    const double scale = double(resolution > 0 ? resolution : 72) / 72.0;
    // Converts the set-up's pixels to points. At 300 pixels per inch the scale is 300 / 72, so
    // 2550 by 3300 pixels become 612 by 792 points. The horizontal resolution serves for both
    // directions.
    const double width = mPrinterSetup->PageWidth() / scale;
    const double height = mPrinterSetup->PageHeight() / scale;
    // A set-up that keeps the sheet's size is no step to undo.
    const bool same = width == canvas->GetWidth() && height == canvas->GetHeight();
    // The last argument tells the canvas to record no undo step; ApplyPageSetup relies on this
    // when it looks for a new one.
    canvas->SetNewPageSize(width, height, same);
}

void DesignerCC::UpdateWindowTitle(const QString &name)
{
    QString title = QStringLiteral("Zadaru Designer");
    if (oDBWrapper)
        title += QStringLiteral(" (") + oDBWrapper->Type + QStringLiteral(": ") + oDBWrapper->DatabaseName()
                 + QStringLiteral(")");
    // A name of nothing but spaces adds no suffix; any other name is added untrimmed.
    if (!name.trimmed().isEmpty())
        title += QStringLiteral(" - ") + name;
    emit TitleChange(title);
}

// ---- undo and redo ----

int DesignerCC::UndoCount() const
{
    // Gives the last valid index for UndoText, not the number of entries: 0 for a single entry and
    // -1 for an empty list. The cast comes before the subtraction because an unsigned 0 - 1 would
    // wrap around.
    return int(GetDesigner()->aroUndo.size()) - 1;
}

bool DesignerCC::KeepsInitialState() const
{
    // An empty list counts as keeping the initial state. The answer is no only when the oldest
    // entry present is some other action.
    const auto &list = GetDesigner()->aroUndo;
    return list.empty() || list.front()->Action == QLatin1String("Initial State");
}

int DesignerCC::RedoCount() const
{
    // Counts as UndoCount does, so -1 means that there is nothing to redo.
    return int(GetDesigner()->aroRedo.size()) - 1;
}

QString DesignerCC::UndoText(int index) const
{
    const auto &list = GetDesigner()->aroUndo;
    // The negative test has to come first, since the cast would turn -1 into a huge index. Index 0
    // is the oldest entry, and the one Undo takes next is at the end.
    if (index < 0 || size_t(index) >= list.size())
        throw OutOfBoundsException(QStringLiteral("UndoText: no entry %1").arg(index));
    return list[size_t(index)]->Action;
}

QString DesignerCC::RedoText(int index) const
{
    const auto &list = GetDesigner()->aroRedo;
    if (index < 0 || size_t(index) >= list.size())
        throw OutOfBoundsException(QStringLiteral("RedoText: no entry %1").arg(index));
    return list[size_t(index)]->Action;
}

void DesignerCC::Undo()
{
    auto *canvas = GetDesigner();
    if (canvas->aroUndo.empty())
        return;
    const DEZ_PrintKit::ReportUndoRef entry = canvas->aroUndo.back();
    canvas->aroUndo.pop_back();
    // The present state is captured before anything is restored, and it takes over the entry's
    // action so that the redo list shows the same wording.
    DEZ_PrintKit::ReportUndoRef current = canvas->UndoSetup();
    current->Action = entry->Action;
    // Must run before RestoreSnapshot, which replaces the set-up that is copied here.
    KeepSetupLike(*current, *entry);
    canvas->RedoAdd(current);
    RestoreSnapshot(*entry);
}

void DesignerCC::Redo()
{
    // The step undone last is redone first. After undoing C and then B the redo list is C, B; one
    // Redo takes B, puts it on the undo list and leaves C.
    auto *canvas = GetDesigner();
    if (canvas->aroRedo.empty())
        return;
    const DEZ_PrintKit::ReportUndoRef entry = canvas->aroRedo.back();
    canvas->aroRedo.pop_back();
    // Redo's own undo step is no new edit: the rest of the redo list stays.
    auto laterSteps = std::move(canvas->aroRedo);
    // Records the state as it is before the redo, so that a following Undo returns to it.
    canvas->UndoAdd(entry->Action);
    KeepSetupLike(*canvas->aroUndo.back(), *entry);
    canvas->aroRedo = std::move(laterSteps);
    RestoreSnapshot(*entry);
}

void DesignerCC::KeepSetupLike(DEZ_PrintKit::ReportUndo &step, const DEZ_PrintKit::ReportUndo &like) const
{
    // Steps that did not touch the page set-up carry none, so undoing or redoing them leaves the
    // current set-up alone.
    if (!like.KeepsSetup)
        return;
    step.KeepsSetup = true;
    // Copied because ApplyPageSetup edits the current set-up in place, which would otherwise alter
    // the stored step.
    step.Setup = mPrinterSetup ? std::make_shared<::PrinterSetup>(*mPrinterSetup) : nullptr;
}

void DesignerCC::RestoreSnapshot(const DEZ_PrintKit::ReportUndo &entry)
{
    auto *canvas = GetDesigner();
    // Assigned as it stands: the page size comes from the step below, not
    // from the set-up's sheet.
    if (entry.KeepsSetup)
        mPrinterSetup = entry.Setup ? std::make_shared<::PrinterSetup>(*entry.Setup) : nullptr;
    // The bands are cloned, so later edits on the canvas cannot reach into the snapshot.
    canvas->Bands.clear();
    for (const PrintBandRef &band : entry.Bands)
        canvas->Bands.push_back(band->CloneBand());
    if (canvas->oDBWrapper) {
        auto &conditions = canvas->oDBWrapper->oDBInfo->aroQueryConditions;
        // The current conditions are replaced as a whole by clones of the stored ones. Without a
        // connection on the canvas there is nowhere to put them, and they are skipped.
        conditions.clear();
        for (const auto &condition : entry.QueryConditions)
            conditions.push_back(condition->Clone());
    }
    // The true in this call and the next keeps the restore itself from being recorded as an edit.
    canvas->SetNewPageSize(entry.PageWidth, entry.PageHeight, true);
    canvas->SetMargins(entry.LeftMargin, entry.RightMargin, entry.TopMargin, entry.BottomMargin, true);
    canvas->Invalidate(false);
}

// ---- editors and view commands ----

bool DesignerCC::RequireConnection()
{
    // Tests the container's connection, not the canvas's own reference to it, which EditDataFilter
    // fills in when it is empty.
    if (oDBWrapper)
        return true;
    modGlobals::MessageBox(mStrings::You_are_not_connected_to(QString()), QString());
    return false;
}

void DesignerCC::EditBands()
{
    GetDesigner()->ShowBandEditor();
}

bool DesignerCC::EditConstants()
{
    if (!RequireConnection())
        return false;
    // The comparison below needs the old constants unchanged, so the editor must return a
    // dictionary of its own; one edited in place would be compared with itself and never show a
    // change.
    const DictionaryRef before = oDBWrapper->Constants();
    winConstants editor;
    DictionaryRef edited = editor.Display(before);
    if (!edited)
        return false;
    // Accepted constants are stored in any case; the return value only tells whether they differ
    // from the old ones.
    oDBWrapper->SetConstants(edited);
    // The file keeps the constants in their order, so a move is a change too.
    if (edited->Count() != before->Count())
        return true;
    // The counts are equal here, so each index is valid in both dictionaries. Turning A, B into B,
    // A is found at index 0, where the keys differ.
    for (int i = 0; i < edited->Count(); ++i) {
        if (edited->Key(i).StringValue() != before->Key(i).StringValue()
            || edited->ValueAt(i).StringValue() != before->ValueAt(i).StringValue())
            return true;
    }
    return false;
}

void DesignerCC::EditDataFilter()
{
    if (!RequireConnection())
        return;
    auto *canvas = GetDesigner();
    if (!canvas->oDBWrapper)
        canvas->oDBWrapper = oDBWrapper;
    winDBFilter editor;
    editor.winParent = window();
    auto &conditions = canvas->oDBWrapper->oDBInfo->aroQueryConditions;
    std::optional<DID_UdadezodEro::QueryConditionList> result =
        editor.Display(oDBWrapper, conditions, canvas->ReportFields());
    // No result means that the dialog was cancelled. An empty list is a result too, and it removes
    // all conditions.
    if (!result)
        return;
    // Recorded before the new conditions are assigned, because the step has to hold the old ones
    // for Undo to bring back.
    canvas->UndoAdd(mStrings::Change_Data_Filter(QString()));
    canvas->oDBWrapper->oDBInfo->aroQueryConditions = std::move(*result);
}

bool DesignerCC::EditRelations()
{
    if (!RequireConnection())
        return false;
    // The editor is given the tables that the report's bands use at this moment.
    const QStringList tables = DEZ_PrintKit::ExtractReportTables(&GetDesigner()->Bands);
    winDBRelations editor;
    editor.winParent = window();
    return editor.Display(oDBWrapper, tables);
}

void DesignerCC::AddHTMLLinks()
{
    GetDesigner()->AddHTMLLinks();
}

void DesignerCC::UpdateStyles()
{
    auto *canvas = GetDesigner();
    canvas->UpdateStyles();
    canvas->Invalidate(false);
}

DictionaryRef DesignerCC::RuntimeCache()
{
    auto cache = std::make_shared<Dictionary>();
    // SetRuntimeCache takes a dictionary only if it finds this mark as a Boolean, so the key and
    // the type must stay the same in both.
    cache->SetValue(QStringLiteral("RuntimeCache"), true);
    cache->SetValue(QStringLiteral("WhereConditions"), BuildWhereConditions());
    return cache;
}

void DesignerCC::SetRuntimeCache(const DictionaryRef &cache)
{
    if (!cache)
        return;
    const Variant mark = cache->Lookup(QStringLiteral("RuntimeCache"), false);
    // A missing mark reads as false, and a mark of another type, such as the number 1, is turned
    // down too. The present conditions then stay untouched.
    if (mark.GetType() != Variant::Type::Boolean || !mark.BooleanValue())
        return;
    // Without a connection there are no conditions to put back.
    if (!GetDesigner()->oDBWrapper)
        return;
    const JSONItemRef conditions = cache->Lookup(QStringLiteral("WhereConditions"), Variant()).ObjectAs<JSONItem>();
    // Cleared first, so the cached conditions replace the present ones instead of being added to
    // them.
    GetDesigner()->oDBWrapper->oDBInfo->aroQueryConditions.clear();
    LoadReportWhereConditions(conditions);
}
