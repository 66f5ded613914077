/*
 * Runs copy, cut, paste and duplicate on a design canvas and compares the bands, the selection and
 * the undo list afterwards. Copy and cut put the selected items on the clipboard as a JSON array;
 * paste builds new items from it in the band the selection points to, shifted by 5 and renamed
 * where a name is taken. Duplicate ends in the same kind of shifted, renamed copies within each
 * source's own band. The clipboard is shared by every canvas in the process, which lets a second
 * canvas exchange items with the first. After an undo, bands are looked up again by index: header
 * 0, body 1, footer 2.
 */
#include "CanvasEditsFixture.h"

#include "reports/designer/canvas/ReportClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using namespace DEZ_PrintKit;

namespace {

class ReportClipboardTest : public CanvasEditsFixture {
protected:
    void SetUp() override
    {
        // The fixture has to build its canvas and bands first. The clipboard belongs to the
        // application and outlives a test, so it is emptied to keep one test's items out of the
        // next.
        CanvasEditsFixture::SetUp();
        QGuiApplication::clipboard()->clear();
    }
    static QStringList uids(const PrintBandRef &band)
    {
        // Names are listed in the band's own item order, so comparing the list checks where new
        // items were put as well as what they are called.
        QStringList names;
        for (const auto &i : band->Items())
            names << i->UID();
        return names;
    }
    // Fits items described by a size; lines are compared by their two end points instead.
    static QRectF box(const PrintItemRef &item) { return QRectF(item->Left, item->Top(), item->Width, item->Height); }
};

TEST_F(ReportClipboardTest, CopyWritesTheItemsInSelectionOrderUnderTheReportTypeOnly)
{
    auto a = add<PrintText>(body, QStringLiteral("Text1"), 10, 20, 50, 14);
    auto l = addLine(body, QStringLiteral("Line1"), 5, 5, 40, 25);
    // A known payload goes in first, so a copy that wrongly wrote something, even an empty array,
    // would show.
    ReportClipboard::Put(QStringLiteral("[\"before\"]"));
    canvas->SelectBand(body);
    canvas->HandleEditCopy();
    EXPECT_EQ(ReportClipboard::Data(), QStringLiteral("[\"before\"]"));  // a band is never copied

    // The line is named first here, yet the array below starts with the text: the order is that of
    // the items in their band, not that of the list passed in.
    selectItems({l, a});
    canvas->HandleEditCopy();
    const JSONItemRef copied = JSONItem::Parse(ReportClipboard::Data());
    ASSERT_TRUE(copied->IsArray());
    ASSERT_EQ(copied->Count(), 2);
    // The payload holds exactly what each item serializes to, with the old position and name;
    // shifting and renaming are left to the paste.
    EXPECT_EQ(copied->ChildAt(0)->ToString(false), a->SerializeJSON()->ToString(false));
    EXPECT_EQ(copied->ChildAt(1)->ToString(false), l->SerializeJSON()->ToString(false));
    // No plain text is offered, so a text field elsewhere has no JSON to paste.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasText());
    // Copying changes nothing in the report and so leaves no undo step.
    EXPECT_TRUE(canvas->aroUndo.empty());
}

TEST_F(ReportClipboardTest, PasteLandsFiveRightAndDownInTheChosenBandWithFreeNames)
{
    auto a = add<PrintText>(header, QStringLiteral("Text1"), 10, 20, 50, 14);
    auto l = addLine(header, QStringLiteral("Line1"), 5, 5, 40, 25);
    selectItems({a, l});
    canvas->HandleEditCopy();

    // Into the header itself (an item of it selected).
    canvas->SelectItem(a);
    // Zeroed after the selecting above, so that only the paste's own notification is counted.
    selectionEvents = 0;
    canvas->HandleEditPaste();
    // Text1 and Line1 are still in use, so the copies take the next free numbers and go after the
    // existing items.
    EXPECT_EQ(uids(header), (QStringList{"Text1", "Line1", "Text2", "Line2"}));
    auto pastedText = header->Items()[2];
    auto pastedLine = std::dynamic_pointer_cast<PrintLine>(header->Items()[3]);
    // 10 + 5 and 20 + 5; the size is unchanged.
    EXPECT_EQ(box(pastedText), QRectF(15, 25, 50, 14));
    // Both ends move by 5, from (5, 5)-(40, 25) to (10, 10)-(45, 30). Moving only the start would
    // change the line's slope.
    EXPECT_EQ(QLineF(pastedLine->Left, pastedLine->Top(), pastedLine->X2, pastedLine->Y2), QLineF(10, 10, 45, 30));
    // The source text was selected before the paste and no longer is.
    EXPECT_EQ(canvas->SelectedItems(), (PrintItemList{pastedText, pastedLine}));
    EXPECT_EQ(selectionEvents, 1);
    EXPECT_EQ(lastSelection, canvas->SelectedItems());
    EXPECT_EQ(undoNames(), std::vector<QString>{QStringLiteral("Paste")});

    // Into a selected band, even past its bottom; then again at the same
    // place with new names.
    footer->Height = 10;
    // The clipboard still holds the first copy. The text lands at 25 with height 14, so it ends at
    // 39 in a band only 10 high, and it is neither clamped nor refused.
    selectItems({footer});
    canvas->HandleEditPaste();
    selectItems({footer});
    canvas->HandleEditPaste();
    EXPECT_EQ(uids(footer), (QStringList{"Text3", "Line3", "Text4", "Line4"}));
    EXPECT_EQ(box(footer->Items()[0]), QRectF(15, 25, 50, 14));
    // The shift is counted from the copied position, not from the previous paste, so repeated
    // pastes lie on top of each other.
    EXPECT_EQ(box(footer->Items()[2]), QRectF(15, 25, 50, 14));
    // A band selected as the target stays selected beside the new items, while the items of the
    // first paste do not.
    EXPECT_EQ(canvas->SelectedItems(), (PrintItemList{footer, footer->Items()[2], footer->Items()[3]}));
    EXPECT_EQ(dialogs.Count(), 0);

    // One Undo takes back exactly the last paste.
    undo();
    EXPECT_EQ(uids(canvas->Bands[2]), (QStringList{"Text3", "Line3"}));
}

TEST_F(ReportClipboardTest, PastingIntoAHiddenBandMakesItPrintAndUndoHidesItAgain)
{
    auto a = add<PrintText>(header, QStringLiteral("Text1"), 10, 20, 50, 14);
    selectItems({a});
    canvas->HandleEditCopy();
    // Hidden directly on the band, so this change adds no undo step of its own; the single undo
    // below has only the paste to take back.
    footer->Visible = false;
    selectItems({footer});
    canvas->HandleEditPaste();
    ASSERT_EQ(footer->Items().size(), 1u);
    EXPECT_TRUE(footer->Visible);
    // The saved form has to agree with the field, or the band would be hidden again once the
    // report is read back.
    EXPECT_TRUE(footer->SerializeJSON()->LookupBoolean(QStringLiteral("visible"), false));
    undo();
    EXPECT_FALSE(canvas->Bands[2]->Visible);
}

TEST_F(ReportClipboardTest, NamesFreeInTheReceivingReportAreKept)
{
    // A second canvas acts as the report copied from; the two share nothing but the clipboard.
    TestCanvas other;
    auto band = std::make_shared<PrintBand>(&other);
    band->BandType = QStringLiteral("Body");
    other.Bands.push_back(band);
    auto item = std::make_shared<PrintField>(&other);
    item->SetUIDUnchecked(QStringLiteral("Hours"));
    band->AppendItem(item);
    other.SelectItem(item);
    other.HandleEditCopy();

    add<PrintText>(body, QStringLiteral("Text1"), 0, 0, 10, 10);
    canvas->SelectBand(body);
    canvas->HandleEditPaste();
    // "Hours" is not used in this report, so it is kept; a new name is given only on a clash.
    EXPECT_EQ(uids(body), (QStringList{"Text1", "Hours"}));
    EXPECT_NE(std::dynamic_pointer_cast<PrintField>(body->Items()[1]), nullptr);
    // The pasted item must belong to the receiving canvas, since the one it was copied from goes
    // away with this test.
    EXPECT_EQ(body->Items()[1]->Designer, canvas.get());
}

TEST_F(ReportClipboardTest, PasteOfAnythingButReportItemsChangesNothing)
{
    auto a = add<PrintText>(body, QStringLiteral("Text1"), 10, 20, 50, 14);
    // Gives the paste a valid target, so that a refusal can only come from the payload. Setting
    // the flag directly also raises no selection event, which the count of 0 at the end relies on.
    a->Selected = true;
    const QString before = layoutText();
    const QStringList payloads = {
        QStringLiteral("not json"),
        QStringLiteral("{}"),
        QStringLiteral("{\"type\": \"text\"}"),
        QStringLiteral("[1, 2]"),
        QStringLiteral("[{\"type\": \"band\"}]"),
        QStringLiteral("[{\"uid\": \"X\"}]"),
        QStringLiteral("[{\"type\": 7}]"),
        // A known kind with a value it refuses, after one that reads.
        QStringLiteral("[{\"type\": \"rect\", \"uid\": \"R\"}, {\"type\": \"text\", \"position\": \"left\"}]"),
        QStringLiteral("[{\"type\": \"text\", \"uid\": \"T\", \"position\": [1e999, 0, 1, 1]}]"),
    };
    // Each payload is refused as a whole. In the one with a readable rect before a faulty text,
    // the rect must not be added either; 1e999 is too large for a double.
    for (const QString &payload : payloads) {
        ReportClipboard::Put(payload);
        canvas->HandleEditPaste();
        EXPECT_EQ(layoutText(), before) << payload.toStdString();
        EXPECT_EQ(canvas->SelectedItems(), (PrintItemList{a})) << payload.toStdString();
        EXPECT_TRUE(canvas->aroUndo.empty()) << payload.toStdString();
    }
    // Text from another program, and no selection at all.
    QGuiApplication::clipboard()->setText(QStringLiteral("[{\"type\": \"text\"}]"));
    // The text would read as a valid item, but it lies on the clipboard as plain text and not
    // under the report type.
    EXPECT_FALSE(ReportClipboard::HasData());
    canvas->HandleEditPaste();
    ReportClipboard::Put(QStringLiteral("[{\"type\": \"text\"}]"));
    // This time the payload is good but nothing is selected, so there is no band to paste into.
    a->Selected = false;
    canvas->HandleEditPaste();
    EXPECT_EQ(layoutText(), before);
    EXPECT_EQ(selectionEvents, 0);
    EXPECT_TRUE(canvas->aroUndo.empty());
}

TEST_F(ReportClipboardTest, CutRemovesTheItemsSelectsTheirBandAndUndoesAsDeleteItems)
{
    auto a = add<PrintText>(body, QStringLiteral("Text1"), 10, 20, 50, 14);
    add<PrintRect>(body, QStringLiteral("Rect1"), 60, 20, 50, 14);
    const QString before = layoutText();
    canvas->SelectItem(a);
    canvas->HandleEditCut();
    EXPECT_EQ(uids(body), QStringList{"Rect1"});
    // With its item gone, the band takes over the selection, which leaves a target for a paste
    // that follows.
    EXPECT_EQ(canvas->SelectedItems(), (PrintItemList{body}));
    EXPECT_EQ(lastSelection, (PrintItemList{body}));
    EXPECT_EQ(undoNames(), std::vector<QString>{QStringLiteral("Delete Items")});
    undo();
    EXPECT_EQ(layoutText(), before);
    // What was cut can be pasted back.
    canvas->SelectBand(canvas->Bands[1]);
    // Undo has brought Text1 back but left the clipboard alone, so the cut text comes in as Text2,
    // after Rect1.
    canvas->HandleEditPaste();
    EXPECT_EQ(uids(canvas->Bands[1]), (QStringList{"Text1", "Rect1", "Text2"}));
}

// The look the inspector sets on a text item, field or constant, as text.
QString lookOf(const PrintItemRef &item)
{
    // Fields and constants pass this cast too, as they derive from the text item. Other kinds give
    // a fixed string, so a wrong kind fails the comparison instead of crashing.
    const auto *t = dynamic_cast<const PrintText *>(item.get());
    if (!t)
        return QStringLiteral("not a text");
    return QStringLiteral("%1 %2 b%3 i%4 u%5 a%6 %7 %8")
        .arg(t->TextFont)
        .arg(t->TextSize)
        .arg(t->Bold)
        .arg(t->Italic)
        .arg(t->Underline)
        .arg(t->Alignment)
        .arg(t->ForeColor.ToHText(), t->FillColor.ToHText());
}

TEST_F(ReportClipboardTest, CutAndPastedTextsKeepTheLookSetOnThemSinceTheirStyle)
{
    struct Case {
        const char *change;
        std::function<void(PrintText &)> apply;
    };
    const std::vector<Case> cases = {
        {"bold", [](PrintText &t) { t.Bold = true; }},
        {"italic", [](PrintText &t) { t.Italic = true; }},
        {"underline", [](PrintText &t) { t.Underline = true; }},
        {"size", [](PrintText &t) { t.TextSize = 18; }},
        {"font", [](PrintText &t) { t.TextFont = QStringLiteral("Courier New"); }},
        {"alignment", [](PrintText &t) { t.Alignment = 3; }},
        {"text colour", [](PrintText &t) { t.ForeColor = Color(200, 0, 0); }},
        {"fill", [](PrintText &t) { t.FillColor = Color(255, 255, 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        // All bands are emptied so that each case starts with the same names free and the footer's
        // count of 3 holds.
        for (auto &b : canvas->Bands)
            b->Items().clear();
        const std::vector<PrintItemRef> sources = {
            add<PrintText>(body, QStringLiteral("Text1"), 10, 10, 50, 14),
            add<PrintField>(body, QStringLiteral("Field1"), 70, 10, 50, 14),
            add<PrintConstant>(body, QStringLiteral("Constants1"), 130, 10, 50, 14)};
        // The looks are noted before the cut, as the reference for both pastes.
        QStringList looks;
        for (const PrintItemRef &item : sources) {
            c.apply(static_cast<PrintText &>(*item));
            looks << lookOf(item);
        }
        // Guards the case itself: if the change did not show in the look, the comparisons below
        // would pass without proving anything. The plain text goes into the header, out of the way
        // of the footer's count.
        ASSERT_NE(looks[0], lookOf(add<PrintText>(header, QStringLiteral("Plain"), 0, 0, 10, 10)));

        // Moved to another band by Cut and Paste, each keeps its look.
        selectItems({sources[0], sources[1], sources[2]});
        canvas->HandleEditCut();
        canvas->SelectBand(footer);
        canvas->HandleEditPaste();
        ASSERT_EQ(footer->Items().size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(lookOf(footer->Items()[i]), looks.at(qsizetype(i))) << i;

        // Into another report as well, and the items copied keep their style.
        const QString styleBefore = static_cast<PrintText &>(*footer->Items()[0]).ZadaruStyle;
        selectItems({footer->Items()[0], footer->Items()[1], footer->Items()[2]});
        canvas->HandleEditCopy();
        // Copying must not alter the style of the items left in the report, even though the copies
        // have to carry their look along.
        EXPECT_EQ(static_cast<PrintText &>(*footer->Items()[0]).ZadaruStyle, styleBefore);
        TestCanvas other;
        auto otherBody = std::make_shared<PrintBand>(&other);
        otherBody->BandType = QStringLiteral("Body");
        other.Bands.push_back(otherBody);
        other.SelectBand(otherBody);
        other.HandleEditPaste();
        ASSERT_EQ(otherBody->Items().size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(lookOf(otherBody->Items()[i]), looks.at(qsizetype(i))) << i;
    }
}

TEST_F(ReportClipboardTest, DuplicateCopiesEachKindBesideItsSource)
{
    auto t = add<PrintText>(body, QStringLiteral("Text1"), 10, 10, 50, 14);
    auto l = addLine(body, QStringLiteral("Line1"), 5, 40, 60, 50);
    l->ZadaruStyle = QStringLiteral("Thick");
    auto f = add<PrintField>(header, QStringLiteral("Field3"), 10, 10, 50, 14);
    auto c = add<PrintConstant>(header, QStringLiteral("Constants1"), 70, 10, 50, 14);
    auto b = add<PrintBarcode>(footer, QStringLiteral("Barcode1"), 10, 0, 85, 40);
    selectItems({t, l, f, c, b});
    // Selecting the band adds it to the five items, as the selection checked below shows. It must
    // not lead to a copy of the band.
    canvas->SelectBand(footer);
    canvas->DuplicateItems();

    EXPECT_EQ(undoNames(), std::vector<QString>{QStringLiteral("Duplicate")});
    EXPECT_EQ(uids(body), (QStringList{"Text1", "Line1", "Text2", "Line2"}));
    // The copy of Field3 becomes Field1: the lowest free number is taken, not the one after the
    // source's.
    EXPECT_EQ(uids(header), (QStringList{"Field3", "Constants1", "Field1", "Constants2"}));
    EXPECT_EQ(uids(footer), (QStringList{"Barcode1", "Barcode2"}));
    EXPECT_NE(std::dynamic_pointer_cast<PrintField>(header->Items()[2]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<PrintConstant>(header->Items()[3]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<PrintBarcode>(footer->Items()[1]), nullptr);
    auto lineCopy = std::dynamic_pointer_cast<PrintLine>(body->Items()[3]);
    ASSERT_NE(lineCopy, nullptr);
    // Both ends shift by 5, from (5, 40)-(60, 50). The copy drops the style name below, while its
    // source keeps it.
    EXPECT_EQ(QLineF(lineCopy->Left, lineCopy->Top(), lineCopy->X2, lineCopy->Y2), QLineF(10, 45, 65, 55));
    EXPECT_TRUE(lineCopy->ZadaruStyle.isEmpty());
    EXPECT_EQ(l->ZadaruStyle, QStringLiteral("Thick"));
    EXPECT_EQ(box(body->Items()[2]), QRectF(15, 15, 50, 14));
    // Copies selected, sources not; for lines the other way round; the band stays.
    EXPECT_EQ(canvas->SelectedItems(),
              (PrintItemList{header->Items()[2], header->Items()[3], l, body->Items()[2], footer, footer->Items()[1]}));
    // Five copies were made, but the bands they went into are three.
    EXPECT_EQ(updatedBands.size(), 3u);

    // One Undo takes every copy back.
    undo();
    EXPECT_EQ(uids(canvas->Bands[0]), (QStringList{"Field3", "Constants1"}));
    EXPECT_EQ(uids(canvas->Bands[1]), (QStringList{"Text1", "Line1"}));
    EXPECT_EQ(uids(canvas->Bands[2]), (QStringList{"Barcode1"}));
}

}  // namespace
