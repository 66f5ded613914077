// Adding items, field labels, page links, duplicating to the right and the
// band editor: the members of the design canvas that put new items and bands
// on it.
#include "reports/designer/canvas/DesignCanvasWidget.h"

#include "platform/Text.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintBarcode.h"
#include "reports/definition/items/PrintConstant.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"
#include "reports/designer/dialogs/winBandEditor.h"
#include "reports/designer/dialogs/winDuplicateRight.h"
#include "reports/model/mDesignerStrings.h"
#include "reports/model/mStrings.h"

#include <algorithm>
#include <cmath>

namespace DEZ_PrintKit {

struct DesignCanvasWidget::NewItem {
    QString undoName;
    // The item with its content, made after the undo step is recorded.
    std::function<PrintItemRef()> make;
    // Sizes and finishes the item once it has its place; may be empty.
    std::function<void(const PrintItemRef &)> shape;
    QString uidStem;
    // The new item ends up the only one selected.
    bool clearSelection = true;
};

namespace {

using NewItem = DesignCanvasWidget::NewItem;

// Whole units toward zero; -0.5 gives 0, not -0.
double wholeUnits(double value)
{
    return std::trunc(value) + 0.0;
}

void sizeToText(DesignCanvasWidget &canvas, const PrintItemRef &item)
{
    item->Width = canvas.GetStringWidth(item) + 6;
    item->Height = canvas.GetTextHeight(item);
}

NewItem textKind(DesignCanvasWidget *canvas, bool clearSelection)
{
    return {mStrings::Add_Text(),
        [canvas] {
            auto item = std::make_shared<PrintText>(canvas);
            item->Data = QStringLiteral("New Text Item");
            return PrintItemRef(item);
        },
        [canvas](const PrintItemRef &item) { sizeToText(*canvas, item); }, QStringLiteral("Text"), clearSelection};
}

NewItem fieldKind(DesignCanvasWidget *canvas, const QString &name)
{
    return {mStrings::Add_Field(),
        [canvas, name] {
            auto item = std::make_shared<PrintField>(canvas);
            item->FieldName = name;
            item->Alias = name;
            item->Data = name;
            return PrintItemRef(item);
        },
        [canvas, name](const PrintItemRef &item) {
            sizeToText(*canvas, item);
            if (canvas->oDBWrapper && TextEquals(canvas->oDBWrapper->GetDBMSDataType(name), QStringLiteral("BOOLEAN")))
                static_cast<PrintField &>(*item).Type = PrintField::Checkbox;
        },
        name, true};
}

NewItem constantKind(DesignCanvasWidget *canvas, const QString &key)
{
    return {mStrings::Add_Constant(),
        [canvas, key] {
            auto item = std::make_shared<PrintConstant>(canvas);
            item->ConstantKey = key;
            return PrintItemRef(item);
        },
        [canvas](const PrintItemRef &item) { sizeToText(*canvas, item); }, mStrings::Constants() + key, true};
}

NewItem barcodeKind(DesignCanvasWidget *canvas, bool clearSelection)
{
    return {mDesignerStrings::Add_Barcode(),
        [canvas] {
            auto item = std::make_shared<PrintBarcode>(canvas);
            item->BarcodeText = QStringLiteral("123456");
            item->Width = 85;
            item->Height = 40;
            return PrintItemRef(item);
        },
        nullptr, QStringLiteral("Barcode"), clearSelection};
}

NewItem lineKind(DesignCanvasWidget *canvas, bool clearSelection)
{
    return {mStrings::Add_Line(), [canvas] { return PrintItemRef(std::make_shared<PrintLine>(canvas)); },
        [](const PrintItemRef &item) {
            auto &line = static_cast<PrintLine &>(*item);
            line.X2 = line.Left + 50;
            line.Y2 = line.Top();
            // The stored size follows the end points, so that confinement
            // sees the line's own extent.
            line.Width = line.ExtentWidth();
            line.Height = line.ExtentHeight();
        },
        QStringLiteral("Line"), clearSelection};
}

NewItem shapeKind(DesignCanvasWidget *canvas, bool oval, bool clearSelection)
{
    return {oval ? mStrings::Add_Oval() : mStrings::Add_Rect(),
        [canvas, oval] {
            PrintItemRef item = oval ? PrintItemRef(std::make_shared<PrintOval>(canvas))
                                     : PrintItemRef(std::make_shared<PrintRect>(canvas));
            item->Width = 16;
            item->Height = 16;
            return item;
        },
        nullptr, oval ? QStringLiteral("Oval") : QStringLiteral("Rect"), clearSelection};
}

NewItem pictureKind(DesignCanvasWidget *canvas, const QString &name)
{
    return {mStrings::Add_Picture(),
        [canvas, name] {
            auto item = std::make_shared<PrintImage>(canvas);
            item->Name = name;
            item->Width = 50;
            item->Height = 25;
            return PrintItemRef(item);
        },
        nullptr, QStringLiteral("Image"), true};
}

// A new text item as every new one is (the default style), named from "Text".
std::shared_ptr<PrintText> newLabel(DesignCanvasWidget &canvas, const QString &text)
{
    auto label = std::make_shared<PrintText>(&canvas);
    label->Data = text;
    label->SetUID(canvas.GetUniqueName(label.get(), QStringLiteral("Text")));
    return label;
}

}  // namespace

// ---- the steps every add command shares ----

void DesignCanvasWidget::AddNewItem(const PrintBandRef &band, double left, double top, const NewItem &kind)
{
    if (!band)
        return;
    UndoAdd(kind.undoName);
    const PrintItemRef item = kind.make();
    item->SetTop(top);
    item->Left = left;
    if (kind.shape)
        kind.shape(item);
    item->SetUID(GetUniqueName(item.get(), kind.uidStem));
    if (kind.clearSelection)
        ClearSelections();
    item->Selected = true;
    band->AppendItem(item);
    // A hidden band prints nothing: what the user puts into it is meant to print.
    band->Visible = true;
    FindOrphanedItems(mStrings::Item_extended_beyond_the() + EndOfLine() + mStrings::It_has_been_confined_to());
    RaiseSelectionChanged(SelectedItems());
    RaiseBandObjectsUpdated(band);
}

void DesignCanvasWidget::AddNewItemAt(int x, int y, const NewItem &kind)
{
    const int i = InBandIndex(y);
    if (i < 0 || i >= int(aroBands.size()))
        return;
    const PrintBandRef band = aroBands[size_t(i)];
    AddNewItem(band, wholeUnits(x - band->Left), wholeUnits(y - band->Top() - 10.0 * double(band->Index)), kind);
}

void DesignCanvasWidget::AddNewItemInBody(const NewItem &kind)
{
    // Without a Body an item that has no place has nowhere to go: nothing
    // happens and nothing is recorded.
    AddNewItem(GetBandByType(QStringLiteral("Body")), 5, 5, kind);
}

// ---- the add commands ----

void DesignCanvasWidget::AddText() { AddNewItemInBody(textKind(this, true)); }
void DesignCanvasWidget::AddText(int x, int y) { AddNewItemAt(x, y, textKind(this, false)); }
void DesignCanvasWidget::AddField(const QString &name) { AddNewItemInBody(fieldKind(this, name)); }
void DesignCanvasWidget::AddField(int x, int y, const QString &name) { AddNewItemAt(x, y, fieldKind(this, name)); }
void DesignCanvasWidget::AddConstant(const QString &key) { AddNewItemInBody(constantKind(this, key)); }
void DesignCanvasWidget::AddConstant(int x, int y, const QString &key) { AddNewItemAt(x, y, constantKind(this, key)); }
void DesignCanvasWidget::AddBarcode() { AddNewItemInBody(barcodeKind(this, true)); }
void DesignCanvasWidget::AddBarcode(int x, int y) { AddNewItemAt(x, y, barcodeKind(this, false)); }
void DesignCanvasWidget::AddLine() { AddNewItemInBody(lineKind(this, true)); }
void DesignCanvasWidget::AddLine(int x, int y) { AddNewItemAt(x, y, lineKind(this, false)); }
void DesignCanvasWidget::AddOval() { AddNewItemInBody(shapeKind(this, true, true)); }
void DesignCanvasWidget::AddOval(int x, int y) { AddNewItemAt(x, y, shapeKind(this, true, false)); }
void DesignCanvasWidget::AddRect() { AddNewItemInBody(shapeKind(this, false, true)); }
void DesignCanvasWidget::AddRect(int x, int y) { AddNewItemAt(x, y, shapeKind(this, false, false)); }
void DesignCanvasWidget::AddPicture() { AddNewItemInBody(pictureKind(this, QString())); }
void DesignCanvasWidget::AddPicture(int x, int y) { AddNewItemAt(x, y, pictureKind(this, QString())); }
void DesignCanvasWidget::AddPicture(int x, int y, const QString &name) { AddNewItemAt(x, y, pictureKind(this, name)); }

// ---- field labels and page links ----

void DesignCanvasWidget::AddLabelsAbove()
{
    // A step like the other label commands, so the labels can be undone and
    // a window closed straight after asks about them; a selection with no
    // field to label changes nothing and records nothing.
    const PrintItemList selected = SelectedItems();
    const bool labels = std::any_of(selected.begin(), selected.end(), [](const PrintItemRef &object) {
        const auto field = std::dynamic_pointer_cast<PrintField>(object);
        return field && field->Band();
    });
    if (labels)
        UndoAdd(mStrings::Label_s_Above());
    LabelSelectedFields(nullptr);
}

void DesignCanvasWidget::AddLabelsToHeader()
{
    const PrintBandRef header = GetBandByType(QStringLiteral("Header"));
    // A layout without a page header has nowhere for the labels.
    if (!header)
        return;
    UndoAdd(mStrings::Header_Label_s());
    LabelSelectedFields(header);
}

void DesignCanvasWidget::LabelSelectedFields(const PrintBandRef &header)
{
    std::vector<PrintItemRef> labels;
    for (const PrintItemRef &object : SelectedItems()) {
        const auto field = std::dynamic_pointer_cast<PrintField>(object);
        const PrintBandRef band = header ? header : (field ? field->Band() : nullptr);
        if (field && band) {
            const auto label = newLabel(*this, field->Alias);
            label->Bold = true;
            label->Alignment = field->Alignment;
            label->Width = field->Width;
            label->Height = GetTextHeight(label);
            label->Left = field->Left;
            label->SetTop(header ? header->Height - label->Height : field->Top() - label->Height - 4);
            band->AppendItem(label);
            labels.push_back(label);
        }
        object->Selected = false;
    }
    for (const PrintItemRef &label : labels)
        ToggleItemSelection(label);
}

void DesignCanvasWidget::AddLabelsLeft()
{
    UndoAdd(mStrings::Label_s_Left());
    for (const PrintItemRef &object : SelectedItems()) {
        const auto field = std::dynamic_pointer_cast<PrintField>(object);
        const PrintBandRef band = field ? field->Band() : nullptr;
        if (!band)
            continue;
        const auto label = newLabel(*this, field->Alias.isEmpty() ? field->FieldName : field->Alias);
        label->Bold = true;
        label->Alignment = 3;
        label->Width = GetStringWidth(label) + 6;
        label->Height = GetTextHeight(label);
        label->SetTop(field->Top());
        label->Left = std::max(0.0, field->Left - 4 - label->Width);
        band->AppendItem(label);
    }
}

void DesignCanvasWidget::AddHTMLLinks()
{
    const PrintBandRef header = GetBandByType(QStringLiteral("Header"));
    // The links belong in the page header; a layout without one gets none.
    if (!header)
        return;
    // A step like every other addition: without it the pair could not be
    // undone, and a window closed straight after lost it without asking.
    UndoAdd(mStrings::Add_HTML_Page_Links());
    DeselectAnyBands();
    ClearSelections();
    const auto previous = newLabel(*this, QStringLiteral("LINK_Prev"));
    previous->Left = header->Width - 140;
    previous->SetTop(0);
    previous->Width = 65;
    previous->Selected = true;
    header->AppendItem(previous);
    const auto next = newLabel(*this, QStringLiteral("LINK_Next"));
    next->Left = previous->Left + previous->Width + 10;
    next->SetTop(previous->Top());
    next->Width = 65;
    next->Selected = true;
    header->AppendItem(next);
    Invalidate();
}

// ---- duplicate right ----

void DesignCanvasWidget::DuplicateRight(const PrintItemRef &item)
{
    const auto source = std::dynamic_pointer_cast<PrintField>(item);
    const PrintBandRef band = source ? source->Band() : nullptr;
    // Only a field that lies in a band can be repeated along its line.
    if (!band)
        return;
    QStringList names;
    {
        winDuplicateRight picker(window());
        names = picker.Setup(oDBWrapper);
    }
    if (names.isEmpty())
        return;
    UndoAdd(mStrings::Duplicate());
    ClearSelections();
    double nextLeft = wholeUnits(source->Right()) + 5;
    for (const QString &name : names) {
        const auto copy = std::static_pointer_cast<PrintField>(source->NewOfSameKind(this));
        copy->Clone(*source);
        copy->SetUID(GetUniqueName(copy.get(), name));
        copy->Alias = name;
        copy->Data = name;
        copy->FieldName = name;
        copy->Left = nextLeft;
        copy->Selected = true;
        band->AppendItem(copy);
        nextLeft = wholeUnits(copy->Right()) + 5;
    }
    FindOrphanedItems(mStrings::Items_extended_beyond_th() + EndOfLine() + mStrings::They_have_been_confined());
    Invalidate();
}

// ---- the band editor ----

void DesignCanvasWidget::ShowBandEditor()
{
    PrintBand::SortBandsByTop(aroBands);
    std::optional<winBandEditor::BandList> edited;
    {
        winBandEditor editor;
        editor.winParent = window();
        edited = editor.Setup(oDBWrapper, aroBands);
    }
    if (!edited)
        return;
    UndoAdd(mStrings::Add_Bands());
    aroBands = std::move(*edited);
    Invalidate();
}

}  // namespace DEZ_PrintKit
