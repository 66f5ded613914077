/*
 * Checks the band object of a report: reading and writing its JSON, building its items, pasting,
 * copying, ownership, measuring, and collecting field and table names for queries. The helpers
 * build bands and fields in code without a canvas, while other tests load bands from JSON text. A
 * band owns its items and each item points back to it without keeping it alive. The tests of
 * unique names depend on the fixture's canvas: names are compared with the bands listed in
 * canvas.Bands, so it matters whether a band is put there before or after a load. The last test
 * compares name look-ups inside a batch with those made outside one.
 */
#include "ItemFixture.h"

#include "platform/RecordingSurface.h"
#include "platform/RuntimeException.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/items/PrintBarcode.h"
#include "reports/definition/items/PrintConstant.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintKitFunctions.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"

using namespace DEZ_PrintKit;

namespace {

class PrintBandTest : public ItemFixture {
protected:
    void SetUp() override
    {
        // The default style goes in after the base set-up has emptied the table, so that items
        // without a style name find it when they load.
        ItemFixture::SetUp();
        DictStyles::Store(QStringLiteral("DefaultStyle"), DefaultStyle());
    }
    static std::shared_ptr<PrintField> field(const QString &name, const QString &aggregate = QString())
    {
        // Name and aggregate must be set before UpdateFieldName, which derives the alias from
        // them: "entries.duration" with "sum" gives "sum(entries.duration)".
        auto f = std::make_shared<PrintField>(nullptr);
        f->FieldName = name;
        f->Aggregate = aggregate;
        f->UpdateFieldName();
        return f;
    }
    static PrintBandRef band(const QString &type, const QString &groupBy, std::initializer_list<PrintItemRef> items)
    {
        auto b = std::make_shared<PrintBand>(nullptr);
        b->BandType = type;
        b->GroupBy = groupBy;
        // AppendItem also sets the item's link back to the band. The pointer is shared, not
        // copied, so a test can go on changing an item it has passed in.
        for (const PrintItemRef &item : items)
            b->AppendItem(item);
        return b;
    }
    static DictionaryRef details(const Variant &version, const Variant &margin)
    {
        // A nil argument leaves its key out altogether, which lets a test tell a missing version
        // or margin from one that is set to 0.
        auto d = std::make_shared<Dictionary>();
        if (!version.IsNil())
            d->SetValue(QStringLiteral("ZadaruVersion"), version);
        if (!margin.IsNil())
            d->SetValue(QStringLiteral("OldLeftMargin"), margin);
        return d;
    }
};

TEST_F(PrintBandTest, ABandObjectWithoutKeysReadsTheDefaults)
{
    // Even a missing "type" is no error for a band; it reads as an empty string. An index of -1
    // marks that the file gave none, since a band made in code starts at 0.
    const PrintBandRef b = bandFrom(QStringLiteral("{}"));
    EXPECT_EQ(b->BandType, QString());
    EXPECT_EQ(QRectF(b->Left, b->Top(), b->Width, b->Height), QRectF(0, 0, 100, 40));
    EXPECT_FALSE(b->BorderTop || b->BorderBottom || b->Alternate || b->Locked || b->PageBreak || b->RepeatEachPage);
    EXPECT_EQ(b->FillColor, Color(255, 255, 255, 255));
    EXPECT_EQ(b->AlternateColor, Color(255, 255, 255, 255));
    EXPECT_TRUE(b->GroupBy.isEmpty() && b->OrderBy().isEmpty() && b->Script().isEmpty());
    EXPECT_TRUE(b->Visible);
    EXPECT_EQ(b->Index, -1);
    EXPECT_EQ(b->Limit, 0);
    EXPECT_TRUE(b->Items().empty());
    EXPECT_EQ(b->MinimumHeight, 0);

    // The canvas constructor keeps the item base's values.
    PrintBand fresh(&canvas);
    EXPECT_EQ(fresh.Height, 14);
    EXPECT_EQ(fresh.Index, 0);
    // White again, but with a fourth component of 0, where a band read from JSON without the key
    // has 255.
    EXPECT_EQ(fresh.AlternateColor, Color(255, 255, 255, 0));
}

TEST_F(PrintBandTest, KeysAreReadAsSpelledAndScriptsAreCleaned)
{
    // Key names are matched with their exact letter case. The later "GroupBy" and "locked" are
    // therefore different keys from "groupBy" and "Locked", and they must not overwrite the values
    // already given.
    const PrintBandRef b = bandFrom(QString::fromUtf8(
        R"({"type":"Break","left":5.9,"top":12.5,"width":540,"height":30,"borderTop":true,"fillcolor":"&cFF000000",)"
        R"("alternate":true,"alternateColor":"&c00FF0000","groupBy":"entries.activityId","orderBy":" entries.start DESC ",)"
        R"("Locked":true,"visible":false,"pageBreak":true,"repeatEachPage":true,"index":3,"limit":25,)"
        R"("script":"  me.Text = “a” ‘b’ \n","GroupBy":"ignored","locked":false})"));
    EXPECT_EQ(b->BandType, QStringLiteral("Break"));
    // Positions are cut to whole numbers on reading, not rounded: 5.9 becomes 5, and 12.5 becomes
    // 12.
    EXPECT_EQ(b->Left, 5);
    EXPECT_EQ(b->Top(), 12);
    EXPECT_EQ(b->Width, 540);
    EXPECT_EQ(b->Height, 30);
    EXPECT_TRUE(b->BorderTop);
    EXPECT_EQ(b->FillColor, Color(255, 0, 0));
    EXPECT_TRUE(b->Alternate);
    EXPECT_EQ(b->AlternateColor, Color(0, 255, 0));
    EXPECT_EQ(b->GroupBy, QStringLiteral("entries.activityId"));
    // The sort text keeps its outer blanks; of the two texts with blanks around them, only the
    // script is trimmed.
    EXPECT_EQ(b->OrderBy(), QStringLiteral(" entries.start DESC "));
    EXPECT_TRUE(b->Locked);
    EXPECT_FALSE(b->Visible);
    EXPECT_TRUE(b->PageBreak && b->RepeatEachPage);
    EXPECT_EQ(b->Index, 3);
    EXPECT_EQ(b->Limit, 25);
    // Cleaning turns the curly double quotes into straight ones and removes the blanks and line
    // break at the ends. The curly single quotes stay as they are.
    EXPECT_EQ(b->Script(), QString::fromUtf8("me.Text = \"a\" ‘b’"));
}

TEST_F(PrintBandTest, WriterOrderVisibilityAndWidth)
{
    auto b = band(QStringLiteral("Body"), QString(), {});
    b->SetTop(12.5);
    b->Width = 540;
    // The band still has its Visible flag set here, but without items it is written as invisible.
    const JSONItemRef empty = b->SerializeJSON();
    EXPECT_EQ(empty->Names(), QStringList({"type", "index", "left", "top", "height", "borderTop", "borderBottom",
                                           "fillcolor", "alternate", "alternateColor", "groupBy", "orderBy",
                                           "Locked", "visible", "pageBreak", "repeatEachPage", "script", "limit",
                                           "Items"}));
    EXPECT_FALSE(empty->LookupBoolean(QStringLiteral("visible"), true));
    // Writing keeps the fraction, reading drops it, so one trip through a file turns 12.5 into 12.
    EXPECT_TRUE(reportText(empty).contains(QStringLiteral("\"top\":12.5")));
    const PrintBandRef back = bandFrom(reportText(empty));
    EXPECT_FALSE(back->Visible);
    EXPECT_EQ(back->Top(), 12);
    // The width has no key in the written band, so the 540 is lost and the reader's default of 100
    // takes its place.
    EXPECT_EQ(back->Width, 100);

    // One item is enough for the band's own flag to be written, which shows that the false above
    // came from the empty item list and not from the flag.
    b->AppendItem(std::make_shared<PrintBarcode>(nullptr));
    EXPECT_TRUE(b->SerializeJSON()->LookupBoolean(QStringLiteral("visible"), false));
    // The flag counts as well: a band that has an item but was hidden stays hidden, and its item
    // is still written and loaded.
    b->Visible = false;
    const PrintBandRef hidden = bandFrom(reportText(b->SerializeJSON()));
    EXPECT_FALSE(hidden->Visible);
    EXPECT_EQ(hidden->Items().size(), 1u);
}

TEST_F(PrintBandTest, ItemsLoadInOrderChoosingTheKindByTypeIgnoringCase)
{
    // "TEXT" and "Line" differ from the usual spelling only in letter case and must choose the
    // same classes.
    const PrintBandRef b = bandFrom(QStringLiteral(
        R"({"Items":[{"type":"TEXT"},{"type":"Line"},{"type":"field"},{"type":"constant"},{"type":"image"},)"
        R"({"type":"rect"},{"type":"oval"},{"type":"barcode"}]})"));
    QStringList kinds;
    for (const PrintItemRef &item : b->Items()) {
        kinds << item->ClassName();
        // Each loaded item must already know its band, and a load, unlike a paste that asks for
        // it, leaves the items unselected.
        EXPECT_EQ(item->Band(), b);
        EXPECT_FALSE(item->Selected);
    }
    EXPECT_EQ(kinds, QStringList({"DEZ_PrintKit.PrintText", "DEZ_PrintKit.PrintLine", "DEZ_PrintKit.PrintField",
                                  "DEZ_PrintKit.PrintConstant", "DEZ_PrintKit.PrintImage", "DEZ_PrintKit.PrintRect",
                                  "DEZ_PrintKit.PrintOval", "DEZ_PrintKit.PrintBarcode"}));
    EXPECT_TRUE(bandFrom(QStringLiteral(R"({"Items":[]})"))->Items().empty());
    // A null item list is treated like an empty one, while a list of another type, such as a text,
    // is refused in the next test.
    EXPECT_TRUE(bandFrom(QStringLiteral(R"({"Items":null})"))->Items().empty());
}

TEST_F(PrintBandTest, UnknownKindsAndBadItemListsFailNamingThem)
{
    struct Case {
        const char *json;
        const char *needle;
        const char *kind;
    };
    // An unknown or missing kind raises the nil exception, a value of the wrong type the mismatch
    // exception, and a number too large for its key the bounds exception. Where an item is at
    // fault, its position in the list or its kind is part of the message. In the case with two odd
    // values, "index" and "top", the message has to name "top".
    const Case cases[] = {
        {R"({"type":"Body","Items":[{"type":"text"},{"type":"text"},{"type":"label"}]})", "\"label\"",
         "NilObjectException"},
        {R"({"type":"Body","Items":[{"uid":"x"}]})", "item 0", "NilObjectException"},
        {R"({"type":"Body","Items":"text"})", "\"Items\"", "TypeMismatchException"},
        {R"({"type":"Body","Items":[5]})", "item 0", "TypeMismatchException"},
        {R"({"type":"Body","height":1e300})", "\"height\"", "OutOfBoundsException"},
        {R"({"type":"Body","index":"x","top":[1]})", "\"top\"", "TypeMismatchException"},
        {R"({"type":"Body","limit":1e30})", "\"limit\"", "OutOfBoundsException"},
    };
    for (const Case &c : cases) {
        try {
            bandFrom(QLatin1String(c.json));
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const RuntimeException &e) {
            // The class name is compared as text, since the handler catches the common base class
            // and the three kinds differ only below it.
            EXPECT_EQ(e.ClassName(), QLatin1String(c.kind)) << c.json;
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.needle))) << e.Message().toStdString();
            // The band's type leads the message, so a report with many bands still shows where the
            // trouble is.
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("band \"Body\""))) << e.Message().toStdString();
        }
    }
    // Without an object there is no band to name, so this call stands apart from the cases above.
    EXPECT_THROW(PrintBand::FromJSON(nullptr, nullptr, nullptr), NilObjectException);
}

TEST_F(PrintBandTest, PasteMovesSelectsAndRenamesItems)
{
    auto target = band(QStringLiteral("Body"), QString(), {});
    target->Designer = &canvas;
    auto existing = std::make_shared<PrintText>(&canvas);
    existing->SetUIDUnchecked(QStringLiteral("Text1"));
    auto total = std::make_shared<PrintText>(&canvas);
    total->SetUIDUnchecked(QStringLiteral("Total"));
    target->AppendItem(existing);
    target->AppendItem(total);
    // The band has to be on the canvas before the paste: the new names are tested against the
    // bands listed there, and "Text1" and "Total" would otherwise look free.
    canvas.Bands.push_back(target);

    // The 5 is the distance the pasted items are moved right and down, and the last argument asks
    // for them to be selected. The four items bring a taken name with a number, a taken name
    // without one, a free name, and the first name once more.
    target->DeserializeItems(
        json(R"([{"type":"text","uid":"Text1","position":[10,20,50,14]},{"type":"text","uid":"Total"},)"
             R"({"type":"line","uid":"Line1","position":[10,20,110,20]},{"type":"text","uid":"Text1"}])"),
        &canvas, 5, true);
    ASSERT_EQ(target->Items().size(), 6u);
    const auto &items = target->Items();
    // The two older items stay at places 0 and 1. A taken name that ends in a number counts up, so
    // "Text1" becomes "Text2".
    EXPECT_EQ(items[2]->UID(), QStringLiteral("Text2"));
    // The position 10, 20 is moved by 5 in both directions and gives 15, 25.
    EXPECT_EQ(QPointF(items[2]->Left, items[2]->Top()), QPointF(15, 25));
    EXPECT_TRUE(items[2]->Selected);
    // A taken name without a number gets one added, so "Total" becomes "Total1".
    EXPECT_EQ(items[3]->UID(), QStringLiteral("Total1"));
    auto *line = dynamic_cast<PrintLine *>(items[4].get());
    // The cast gives null if the item is of another kind, and stopping here keeps the next lines
    // from using it.
    ASSERT_TRUE(line);
    // Both ends of a line have to move, or it would change its length: 10 to 110 becomes 15 to
    // 115, and both heights go from 20 to 25.
    EXPECT_EQ(QLineF(line->Left, line->Top(), line->X2, line->Y2), QLineF(15, 25, 115, 25));
    EXPECT_EQ(line->UID(), QStringLiteral("Line1"));
    // Tested against the items pasted before it too.
    EXPECT_EQ(items[5]->UID(), QStringLiteral("Text3"));
    EXPECT_EQ(dialogs.Count(), 0);
}

TEST_F(PrintBandTest, FilesBelowVersionTwoShiftOnlyWhileLoading)
{
    // One text and one line are enough, because a text has only a left edge to shift while a line
    // has a left and a right end.
    const QString items = QStringLiteral(
        R"({"type":"Body","Items":[{"type":"text","uid":"T","position":[100,7,10,10]},)"
        R"({"type":"line","uid":"L","position":[100,5,300,9]}]})");
    struct Case {
        Variant version;
        Variant margin;
        double textLeft, lineLeft, lineX2;
    };
    // Below version 2 the old margin is taken off the horizontal positions: 100 - 36 = 64, and for
    // the line's end 300 - 36 = 264. Version 1.5 still counts as below, and so does 0. Version 2
    // and a missing version leave everything alone. The last case shows that fractions are kept:
    // 100 - 50.5 = 49.5.
    const Case cases[] = {{1.5, 36, 64, 64, 264}, {0, 36, 64, 64, 264}, {2, 36, 100, 100, 300},
                          {Variant(), 36, 100, 100, 300}, {1, 50.5, 49.5, 49.5, 249.5}};
    for (const Case &c : cases) {
        const PrintBandRef b = bandFrom(items, nullptr, details(c.version, c.margin));
        ASSERT_EQ(b->Items().size(), 2u);
        EXPECT_EQ(b->Items()[0]->Left, c.textLeft);
        // The shift is sideways only; the tops 7 and 5 have to come through unchanged.
        EXPECT_EQ(b->Items()[0]->Top(), 7);
        const auto *line = dynamic_cast<const PrintLine *>(b->Items()[1].get());
        EXPECT_EQ(line->Left, c.lineLeft);
        EXPECT_EQ(line->X2, c.lineX2);
        EXPECT_EQ(line->Top(), 5);
    }
    // A paste into a band loaded from an old file is not shifted again.
    const PrintBandRef old = bandFrom(items, nullptr, details(1, 36));
    // The distance of 0 leaves the old-file shift as the only thing that could move the item, so a
    // left edge of 64 would mean it had been applied.
    old->DeserializeItems(json(R"([{"type":"text","position":[100,7,10,10]}])"), nullptr, 0, false);
    EXPECT_EQ(old->Items()[2]->Left, 100);
    // The margin is required below version 2.
    EXPECT_THROW(bandFrom(items, nullptr, details(1, Variant())), KeyNotFoundException);
    // The engine's load (no canvas, no details) keeps UIDs and positions.
    const PrintBandRef engine = bandFrom(items);
    EXPECT_EQ(engine->Items()[0]->Left, 100);
    EXPECT_EQ(engine->Items()[0]->UID(), QStringLiteral("T"));
}

TEST_F(PrintBandTest, DesignerLoadRenamesAgainstEarlierBandsOnly)
{
    // Both items share a name on purpose. While the band loads it is not yet in canvas.Bands, so
    // its items are not compared with each other and both keep "A".
    const QString twice = QStringLiteral(R"({"Items":[{"type":"text","uid":"A"},{"type":"text","uid":"A"}]})");
    const PrintBandRef first = bandFrom(twice, &canvas, details(2, 36));
    EXPECT_EQ(first->Items()[0]->UID(), QStringLiteral("A"));
    EXPECT_EQ(first->Items()[1]->UID(), QStringLiteral("A"));
    // From here on the first band takes part in the comparison, which is why the next load has to
    // rename its item.
    canvas.Bands.push_back(first);
    const PrintBandRef second = bandFrom(QStringLiteral(R"({"Items":[{"type":"text","uid":"A"}]})"), &canvas, nullptr);
    // "A" is taken and has no number at its end, so the first free name is "A1".
    EXPECT_EQ(second->Items()[0]->UID(), QStringLiteral("A1"));
    // A blank UID on the designer's main thread is reported once and stays.
    const PrintBandRef blank = bandFrom(QStringLiteral(R"({"Items":[{"type":"text"}]})"), &canvas, nullptr);
    EXPECT_TRUE(blank->Items()[0]->UID().isEmpty());
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(dialogs.Last().message, QStringLiteral("UID Cannot be Blank"));
}

TEST_F(PrintBandTest, CopiesOfEightKindsAreDeepAndKeepEverything)
{
    // Nearly everything on the source is set away from its initial value, so that a member
    // forgotten in the copy shows up as a difference.
    auto source = std::make_shared<PrintBand>(&canvas);
    source->BandType = QStringLiteral("Break");
    source->GroupBy = QStringLiteral("entries.activityId");
    source->SetOrderBy(QStringLiteral("entries.start"));
    source->Limit = 9;
    source->Index = 2;
    source->MinimumHeight = 33;
    source->PageBreak = source->RepeatEachPage = source->BorderTop = source->BorderBottom = true;
    source->Alternate = true;
    source->AlternateColor = Color(1, 2, 3);
    source->Selected = true;
    // The text is cleaned as it is stored, which is why the copy is later expected to hold x = "y"
    // without the outer blanks.
    source->SetScript(QString::fromUtf8("  x = “y”  "));
    source->SetUIDUnchecked(QStringLiteral("Band1"));
    // The load details and the link to a header band belong to the source alone; the checks below
    // expect both to be empty in the copy.
    source->dDetails = details(1, 36);
    source->oHeaderBand = source;
    const std::vector<PrintItemRef> kinds{
        std::make_shared<PrintText>(&canvas), std::make_shared<PrintField>(&canvas),
        std::make_shared<PrintConstant>(&canvas), std::make_shared<PrintImage>(&canvas),
        std::make_shared<PrintRect>(&canvas), std::make_shared<PrintOval>(&canvas),
        std::make_shared<PrintLine>(&canvas), std::make_shared<PrintBarcode>(&canvas)};
    int n = 0;
    for (const PrintItemRef &item : kinds) {
        item->SetUIDUnchecked(QStringLiteral("Item%1").arg(++n));
        // Every second item is selected, so a copy that sets the flag the same way for all of them
        // would fail.
        item->Selected = n % 2 == 0;
        source->AppendItem(item);
    }
    // A blank UID is copied without a box.
    kinds[7]->SetUIDUnchecked(QString());
    // The casts are unchecked and rely on the order of the list above, where place 1 holds the
    // field.
    static_cast<PrintField &>(*kinds[1]).BarcodeFormat = 58;
    static_cast<PrintField &>(*kinds[1]).CheckTrue = QStringLiteral("yes");

    const PrintBandRef copy = source->CloneBand();
    ASSERT_EQ(copy->Items().size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        const PrintItemRef &c = copy->Items()[i];
        // A different pointer of the same class: the items are copied one by one and not shared
        // between the two bands.
        EXPECT_NE(c, kinds[i]);
        EXPECT_EQ(c->ClassName(), kinds[i]->ClassName());
        // The copies must point to the new band, and copying must not move the originals away from
        // theirs.
        EXPECT_EQ(c->Band(), copy);
        EXPECT_EQ(kinds[i]->Band(), source);
        EXPECT_EQ(c->UID(), kinds[i]->UID());
        EXPECT_EQ(c->Selected, kinds[i]->Selected);
        EXPECT_EQ(c->Designer, &canvas);
        // Comparing the written text covers all the keys of an item at once, whatever its kind.
        EXPECT_EQ(reportText(c->SerializeJSON()), reportText(kinds[i]->SerializeJSON()));
    }
    const auto &copiedField = static_cast<const PrintField &>(*copy->Items()[1]);
    EXPECT_EQ(copiedField.BarcodeFormat, 58);
    EXPECT_EQ(copiedField.CheckTrue, QStringLiteral("yes"));
    EXPECT_EQ(copy->Script(), QStringLiteral("x = \"y\""));
    // A band's UID, selection and minimum height have no key in its JSON, so the text comparison
    // would miss them and they are checked one by one.
    EXPECT_EQ(copy->UID(), QStringLiteral("Band1"));
    EXPECT_TRUE(copy->Selected);
    EXPECT_EQ(copy->MinimumHeight, 33);
    EXPECT_EQ(copy->Index, 2);
    EXPECT_EQ(copy->dDetails, nullptr);
    EXPECT_EQ(copy->oHeaderBand.lock(), nullptr);
    EXPECT_EQ(reportText(copy->SerializeJSON()), reportText(source->SerializeJSON()));
    // A copy of a copy must lose nothing either, which would happen if the first copy held
    // something the second step skips.
    EXPECT_EQ(reportText(copy->CloneBand()->SerializeJSON()), reportText(source->SerializeJSON()));
    EXPECT_EQ(dialogs.Count(), 0);

    // Changing the copy and looking at the original proves that the two share no data.
    static_cast<PrintText &>(*copy->Items()[0]).Data = QStringLiteral("changed");
    EXPECT_TRUE(static_cast<PrintText &>(*kinds[0]).Data.isEmpty());

    // No canvas: the copies have none either.
    auto engineBand = band(QStringLiteral("Body"), QString(), {std::make_shared<PrintText>(nullptr)});
    EXPECT_EQ(engineBand->CloneBand()->Items()[0]->Designer, nullptr);
}

TEST_F(PrintBandTest, ItemsAlwaysOwnedOnceAndListedBackRefsDoNotKeepBandsAlive)
{
    std::weak_ptr<PrintBand> gone;
    std::shared_ptr<PrintText> survivor;
    {
        // The header and its trailing band point at each other. If either link kept its target
        // alive in both directions, neither band would be freed at the end of this block.
        auto header = band(QStringLiteral("Break"), QStringLiteral("t.a"), {});
        auto trailer = band(QStringLiteral("Trailing"), QStringLiteral("t.a"), {});
        header->oTrailingBand = trailer;
        trailer->oHeaderBand = header;
        // This item is held outside the block as well, so it outlives the band that lists it.
        survivor = std::make_shared<PrintText>(nullptr);
        header->AppendItem(survivor);
        gone = header;
    }
    // With the band gone the item's link answers null instead of pointing at freed memory.
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(survivor->Band(), nullptr);

    auto b = band(QStringLiteral("Body"), QString(), {});
    auto twice = std::make_shared<PrintText>(nullptr);
    // The same item is listed at places 0 and 2. Removing it takes out the first entry only, so it
    // moves from place 2 to place 1 and still belongs to the band.
    b->AppendItem(twice);
    b->AppendItem(std::make_shared<PrintText>(nullptr));
    b->AppendItem(twice);
    EXPECT_TRUE(b->RemoveItem(twice));
    ASSERT_EQ(b->Items().size(), 2u);
    EXPECT_EQ(b->Items()[1], twice);
    EXPECT_EQ(twice->Band(), b);
    // Removing an item that was never listed is answered with false and raises nothing.
    EXPECT_FALSE(b->RemoveItem(std::make_shared<PrintText>(nullptr)));
    EXPECT_EQ(b->ItemAtIndex(1), twice);
    // The list holds two items, so 2 is the first index past its end; a negative index is refused
    // in the same way.
    EXPECT_THROW(b->ItemAtIndex(2), OutOfBoundsException);
    EXPECT_THROW(b->ItemAtIndex(-1), OutOfBoundsException);
    EXPECT_THROW(b->AppendItem(nullptr), NilObjectException);
}

TEST_F(PrintBandTest, LookupsOrderingAndAccessors)
{
    auto body = band(QStringLiteral("Body"), QString(), {});
    auto t1 = band(QStringLiteral("Trailing"), QStringLiteral("a"), {});
    auto t2 = band(QStringLiteral("Trailing"), QStringLiteral("a"), {});
    auto blank = band(QStringLiteral("Trailing"), QString(), {});
    const std::vector<PrintBandRef> bands{body, t1, t2, blank};
    // Two trailing bands share the group "a", and the first one in list order is returned.
    EXPECT_EQ(PrintBand::GetTrailingBand(bands, *band(QStringLiteral("Break"), QStringLiteral("a"), {})), t1);
    EXPECT_EQ(PrintBand::GetTrailingBand(bands, *band(QStringLiteral("Break"), QStringLiteral("b"), {})), nullptr);
    // The groups are compared even when they are empty: the body has none, so it is paired with
    // the trailing band that has none.
    EXPECT_EQ(PrintBand::GetTrailingBand(bands, *body), blank);

    // "footer" in lower case has to count too, so the type is compared without regard to letter
    // case.
    for (const char *type : {"Header", "ReportHeader", "footer", "ReportFooter"})
        EXPECT_TRUE(band(QLatin1String(type), QString(), {})->IsHeaderFooter()) << type;
    for (const char *type : {"Body", "Break", "Trailing", ""})
        EXPECT_FALSE(band(QLatin1String(type), QString(), {})->IsHeaderFooter()) << type;

    // Comparing with nothing gives -1. Two bands that are alike give 0, and a sort text on one
    // side is enough to make them differ.
    EXPECT_EQ(body->Operator_Compare(nullptr), -1);
    auto other = band(QStringLiteral("Body"), QString(), {});
    EXPECT_EQ(body->Operator_Compare(other.get()), 0);
    other->SetOrderBy(QStringLiteral("x"));
    EXPECT_EQ(body->Operator_Compare(other.get()), -1);

    std::vector<PrintBandRef> sorted;
    // The tops are compared as whole numbers. 120.7 and 120.2 both count as 120, so they are equal
    // and stay in the order given here.
    for (double top : {120.7, 40.0, 120.2}) {
        auto b = band(QStringLiteral("Body"), QString(), {});
        b->SetTop(top);
        sorted.push_back(b);
    }
    PrintBand::SortBandsByTop(sorted);
    EXPECT_EQ(sorted[0]->Top(), 40);
    EXPECT_EQ(sorted[1]->Top(), 120.7);  // equal keys keep their order
    EXPECT_EQ(sorted[2]->Top(), 120.2);
    // Setting such a top is allowed; the sort fails because 1e300 has no whole number to compare
    // by.
    sorted[0]->SetTop(1e300);
    EXPECT_THROW(PrintBand::SortBandsByTop(sorted), OutOfBoundsException);

    auto items = band(QStringLiteral("Body"), QString(), {});
    items->UpdateMinimumHeight();
    // An empty band still gets a minimum height of 10, and its padding of 10000 is simply the
    // start value of the search for the smallest top.
    EXPECT_EQ(items->MinimumHeight, 10);
    EXPECT_EQ(items->PaddingTop(), 10000);
    auto a = std::make_shared<PrintText>(nullptr);
    a->SetTop(5);
    a->Height = 20.6;
    auto b = std::make_shared<PrintText>(nullptr);
    b->SetTop(12.9);
    b->Height = 1;
    items->AppendItem(a);
    items->UpdateMinimumHeight();
    // The lowest edge is 5 + 20.6 = 25.6, and the fraction is dropped.
    EXPECT_EQ(items->MinimumHeight, 25);
    a->SetTop(30);
    items->AppendItem(b);
    // The smallest top counts, not the first one listed: the items start at 30 and 12.9, which
    // gives 12.
    EXPECT_EQ(items->PaddingTop(), 12);
    items->Height = 44.9;
    EXPECT_EQ(items->PaddingBottom(), 44);
}

TEST_F(PrintBandTest, FieldAndTableExtraction)
{
    auto sum = field(QStringLiteral("entries.duration"), QStringLiteral("sum"));
    auto plain = field(QStringLiteral("entries.note"));
    // The plain text item comes first to show that items which are not fields are skipped, while
    // the order of the fields is kept.
    auto body = band(QStringLiteral("Body"), QString(), {std::make_shared<PrintText>(nullptr), sum, plain});
    std::vector<PrintFieldRef> fields = body->ExtractPrintFields(nullptr);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], sum);
    EXPECT_EQ(fields[1], plain);
    ASSERT_EQ(body->GetAggregateFields().size(), 1u);
    EXPECT_TRUE(body->HasAggregates());

    auto trailing = band(QStringLiteral("Trailing"), QStringLiteral("activities.name"), {field(QStringLiteral("entries.x"))});
    auto header = band(QStringLiteral("Break"), QStringLiteral("activities.name"), {plain});
    const std::vector<PrintBandRef> bands{body, header, trailing};
    // A break band gathers from three places in this order: its own fields, a field for its group,
    // and the fields of the trailing band with the same group.
    fields = header->ExtractPrintFields(&bands);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], plain);
    // No item holds the group field yet, so one is made for the result. Its alias is the part
    // after the dot, and it belongs to no band.
    EXPECT_EQ(fields[1]->FieldName, QStringLiteral("activities.name"));
    EXPECT_EQ(fields[1]->Alias, QStringLiteral("name"));
    EXPECT_EQ(fields[1]->Band(), nullptr);
    EXPECT_EQ(fields[2]->FieldName, QStringLiteral("entries.x"));
    // This break band has to search the list for its trailing band and so cannot do without it,
    // while the body band above accepted a null list.
    EXPECT_THROW(header->ExtractPrintFields(nullptr), NilObjectException);
    header->AppendItem(field(QStringLiteral("activities.name")));
    // The group field is now an item of the band itself, so none is made up and the count stays at
    // three.
    EXPECT_EQ(header->ExtractPrintFields(&bands).size(), 3u);
    // A trailing band gives its own fields only; it does not look back at its header.
    EXPECT_EQ(trailing->ExtractPrintFields(&bands).size(), 1u);

    auto image = field(QStringLiteral("t.img"));
    // The same column appears twice, as an image and as text, so that the result shows whether the
    // two are written alike for a given database.
    image->Type = PrintField::Image;
    auto kinds = band(QStringLiteral("Break"), QStringLiteral("t.g"), {image, field(QStringLiteral("t.a"), QStringLiteral("count")),
                                                                       field(QStringLiteral("t.img"))});
    // The list handed in is extended in place. The group goes to its front, before the entry that
    // was already there, and the new names go to its end.
    QStringList start{QStringLiteral("before")};
    const QStringList odbc = kinds->ExtractFieldNamesFromBand(QStringLiteral("ODBC"), &start);
    // ODBC reads the image column through a GetAs call, so its text differs from that of the plain
    // field and both entries stay.
    EXPECT_EQ(odbc, QStringList({"t.g", "before", "GetAs(t.img, 'FILE') \"t.img\"", "count(t.a) \"count(t.a)\"",
                                 "t.img \"t.img\""}));
    EXPECT_EQ(start, odbc);
    // Here the image column is written like the plain one. The second text would be a duplicate
    // and is left out, which gives three entries instead of four.
    EXPECT_EQ(kinds->ExtractFieldNamesFromBand(QStringLiteral("SQLite"), nullptr),
              QStringList({"t.g", "t.img \"t.img\"", "count(t.a) \"count(t.a)\""}));
    // Informix gets the plain alias without quotes, while the aggregate's alias keeps them because
    // it contains parentheses.
    EXPECT_EQ(kinds->ExtractFieldNamesFromBand(QStringLiteral("Informix"), nullptr),
              QStringList({"t.g", "t.img t.img", "count(t.a) \"count(t.a)\""}));

    const QStringList texts = kinds->ExtractFieldNamesFromBand(QStringLiteral("ODBC"), nullptr);
    // The table name is found inside the GetAs and count calls as well, and the three entries
    // together give "t" just once.
    EXPECT_EQ(PrintBand::ExtractTablesFromBand(&texts, QString(), QString()), QStringList({"t"}));
    // The second argument names a table that is to be left out of the answer.
    EXPECT_TRUE(PrintBand::ExtractTablesFromBand(&texts, QStringLiteral("t"), QString()).isEmpty());
    // The third argument adds more names, one on each line; only the part before the dot is kept,
    // in its own letter case.
    EXPECT_EQ(PrintBand::ExtractTablesFromBand(&texts, QStringLiteral("t"), QStringLiteral("x.y\nZ.w")),
              QStringList({"x", "Z"}));
    EXPECT_THROW(PrintBand::ExtractTablesFromBand(nullptr, QString(), QString()), NilObjectException);

    std::vector<PrintFieldRef> list{field(QStringLiteral("t.Total"))};
    list[0]->Alias = QStringLiteral("Total");
    // The alias is compared without regard to letter case, and having no list at all simply means
    // that the alias is not taken.
    EXPECT_TRUE(body->AliasExists(QStringLiteral("total"), &list));
    EXPECT_FALSE(body->AliasExists(QStringLiteral("total"), nullptr));
    list.push_back(nullptr);
    // The null entry stands last, so it is reached only because "nothing" matches no alias before
    // it.
    EXPECT_THROW(body->AliasExists(QStringLiteral("nothing"), &list), NilObjectException);

    const std::vector<PrintBandRef> report{
        band(QStringLiteral("Body"), QString(),
             {field(QStringLiteral("Orders.ID")), field(QStringLiteral("Customers.Name")), std::make_shared<PrintConstant>(nullptr)}),
        band(QStringLiteral("Body"), QString(), {field(QStringLiteral("orders.Date")), field(QStringLiteral("Total"))})};
    // "orders" is the same table as "Orders" when letter case is ignored, so the first spelling is
    // kept. A name without a dot, like "Total", is taken whole, and the constant adds nothing.
    EXPECT_EQ(ExtractReportTables(&report), QStringList({"Orders", "Customers", "Total"}));
    EXPECT_TRUE(ExtractReportTables(nullptr).isEmpty());
}

TEST_F(PrintBandTest, SizesAndGroupByList)
{
    auto empty = band(QStringLiteral("Body"), QString(), {});
    empty->Left = 7;
    RecordingSurface g(10, 10);
    // Fixed text metrics keep the heights below independent of the fonts on the machine.
    g.SetFixedMetrics(true);
    empty->CalcHeight(g);
    // With no items the search keeps its start values, a top of 100000 and a bottom of 0, and the
    // height is their difference. The width works the same way with 10000.
    EXPECT_EQ(empty->Top(), 100000);
    EXPECT_EQ(empty->Height, -100000);
    // CalcHeight leaves the left edge alone; only CalcWidth, called next, changes it.
    EXPECT_EQ(empty->Left, 7);
    empty->CalcWidth();
    EXPECT_EQ(empty->Left, 10000);
    EXPECT_EQ(empty->Width, -10000);

    auto image = std::make_shared<PrintImage>(nullptr);
    image->Left = 20;
    image->SetTop(12.5);
    image->Height = 10.25;
    image->Width = 80.9;
    auto other = std::make_shared<PrintBarcode>(nullptr);
    other->Left = 20;
    other->SetTop(13);
    other->Width = 30;
    auto b = band(QStringLiteral("Body"), QString(), {image, other});
    b->CalcHeight(g);
    // The band's top moves to the highest item: 12.5 is above 13.
    EXPECT_EQ(b->Top(), 12.5);
    // The image ends at 12.5 + 10.25 = 22.75, so the other item decides the bottom: 27 - 12.5 =
    // 14.5.
    EXPECT_EQ(b->Height, 14.5);  // bottom 27 (13 + 14)
    EXPECT_EQ(b->Left, 0);
    b->CalcWidth();
    EXPECT_EQ(b->Left, 20);
    // The image is the wider of the two, from 20 to 100.9, and the fraction of its 80.9 is
    // dropped.
    EXPECT_EQ(b->Width, 80);

    // A text item takes the height its lines need.
    auto text = std::make_shared<PrintText>(nullptr);
    text->Data = QStringLiteral("one\ntwo\nthree");
    text->CanGrow = true;
    text->SetTop(0);
    auto withText = band(QStringLiteral("Body"), QString(), {text});
    withText->CalcHeight(g);
    // Three lines of 10 make 30. The new height is stored in the item itself, because CanGrow is
    // set.
    EXPECT_EQ(text->Height, 30);
    EXPECT_EQ(withText->Height, 30);

    auto p = field(QStringLiteral("P"));
    auto grouped = band(QStringLiteral("Break"), QStringLiteral("P"),
                        {p, field(QStringLiteral("Q")), field(QStringLiteral("q")), field(QStringLiteral("R"), QStringLiteral("sum"))});
    // "P" is already the group, "q" repeats "Q" in another letter case, and "R" is an aggregate,
    // which cannot be grouped by. That leaves "Q" as the only addition.
    EXPECT_EQ(grouped->CheckGroupByFields(), QStringLiteral("P,Q"));
    // Without a group of its own the band still puts the comma before the added field, so the text
    // begins with one.
    EXPECT_EQ(band(QStringLiteral("Body"), QString(), {field(QStringLiteral("Q"))})->CheckGroupByFields(),
              QStringLiteral(",Q"));
    EXPECT_EQ(band(QStringLiteral("Body"), QString(), {})->CheckGroupByFields(), QString());
    EXPECT_EQ(band(QStringLiteral("Body"), QStringLiteral("G"), {std::make_shared<PrintText>(nullptr)})->CheckGroupByFields(),
              QStringLiteral("G"));
}

TEST_F(PrintBandTest, FittingTheHeightMeasuresATextWiderThanAnyPageAsTheCanvasWrapsIt)
{
    RecordingSurface g(10, 10);
    g.SetFixedMetrics(true);
    // Wrapped at the largest page, 100,000 points: 12,000 characters of 10
    // make two lines of the last one.
    const QString data = QStringLiteral("one\ntwo\n") + QString(6000, u'w') + QLatin1Char(' ') + QString(6000, u'w');
    // None of these widths fits a 32-bit integer, whose largest value is 2147483647; 3e9 is the
    // one closest to that limit.
    for (const double width : {1e300, 1e12, 3e9}) {
        SCOPED_TRACE(width);
        auto text = std::make_shared<PrintText>(nullptr);
        text->Data = data;
        text->CanGrow = true;
        text->SetTop(5);
        text->Width = width;
        auto rect = std::make_shared<PrintRect>(nullptr);
        rect->SetTop(0);
        rect->Height = 20;
        auto b = band(QStringLiteral("Body"), QString(), {rect, text});
        ASSERT_NO_THROW(b->CalcHeight(g));
        // The two words are 60,000 points wide each and cannot share a line of 100,000. With "one"
        // and "two" that makes four lines of 10.
        EXPECT_EQ(text->Height, 40);
        EXPECT_EQ(b->Top(), 0);
        // The text starts at 5 and is 40 high, so it ends at 45, below the rectangle's 20. The
        // band's top is 0.
        EXPECT_EQ(b->Height, 45);
        // The text's own measure at that width still has no whole number to wrap at.
        EXPECT_THROW(text->CalcHeight(g), OutOfBoundsException);
    }
}

TEST_F(PrintBandTest, CopyableKindsAndTexts)
{
    EXPECT_FALSE(IsItemCopyable(nullptr));
    PrintBand b(nullptr);
    // A band can be passed where an item is expected, so it has to be refused explicitly.
    EXPECT_FALSE(IsItemCopyable(&b));
    PrintField f(nullptr);
    EXPECT_TRUE(IsItemCopyable(&f));
    PrintLine l(nullptr);
    EXPECT_TRUE(IsItemCopyable(&l));
    EXPECT_TRUE(VariantArrayToStringArray({}).isEmpty());
    // Numbers and booleans are turned into text as well, and true becomes "True" with a capital
    // letter.
    EXPECT_EQ(VariantArrayToStringArray({Variant(QStringLiteral("a")), Variant(2), Variant(true)}),
              QStringList({"a", "2", "True"}));
    EXPECT_EQ(PrintText::BorderTypes()->Value(2).StringValue(), QStringLiteral("Square"));

    // The canvas's measuring surface: a text item measures on it outside paint.
    MakeScratchGraphics();
    ASSERT_NE(ScratchGraphics(), nullptr);
    EXPECT_EQ(ScratchPicture()->size(), QSize(1, 1));
    PrintText t(nullptr);
    t.Data = QStringLiteral("a fairly long text that wraps in a narrow box");
    t.Width = 60;
    t.CanGrow = true;
    // Real fonts are used here, so no exact height can be expected. Only the comparison holds: the
    // text needs more lines at a width of 60 than at 1000.
    const int tall = t.CalcHeight(*ScratchGraphics());
    t.Width = 1000;
    EXPECT_GT(tall, t.CalcHeight(*ScratchGraphics()));
    // Each call builds a new dictionary, so a caller that changes the one it received does not
    // affect others.
    EXPECT_NE(PrintText::BorderTypes(), PrintText::BorderTypes());
}

}  // namespace

TEST_F(PrintBandTest, UIDLookUpsInABatchAnswerAsTheScanDoesAndFollowChanges)
{
    auto first = band(QStringLiteral("Body"), QString(), {});
    auto second = band(QStringLiteral("Body"), QString(), {});
    std::vector<PrintItemRef> items;
    // The names cover plain letters, "ß", capital sigmas, a letter beyond U+FFFF and a blank. The
    // first three go into one band and the rest into another, so a look-up has to search both.
    for (const char *uid : {"Text1", "Straße", "ΣΟΣ", "\U00010400x", "", "Field"}) {
        auto item = std::make_shared<PrintText>(&canvas);
        item->SetUIDUnchecked(QString::fromUtf8(uid));
        (items.size() < 3 ? first : second)->AppendItem(item);
        items.push_back(item);
    }
    canvas.Bands = {first, second};

    const char *candidates[] = {"text1", "TEXT1", "STRAßE", "strasse", "σος", "σοσ", "\U00010428X", "Field",
                                "field1", "", "Other", "Text"};
    // Each of the twelve candidates is asked four times, once for no item and once for each of
    // three items, because an item's own name must not count as taken for itself. The label in
    // front of each answer shows which question went wrong.
    auto answers = [&] {
        QStringList out;
        for (const char *c : candidates)
            for (const PrintItemRef &asking : {PrintItemRef(), items[0], items[2], items[5]})
                out << QStringLiteral("%1/%2:%3")
                           .arg(QString::fromUtf8(c), asking ? asking->UID() : QStringLiteral("-"))
                           .arg(canvas.IsUniqueName(asking.get(), QString::fromUtf8(c)));
        return out;
    };
    // No batch is open yet, so these answers come from the plain scan and serve as the reference
    // for the batch below.
    const QStringList scanned = answers();
    // Letter case is folded per code point: final sigma and a letter beyond
    // U+FFFF included; "ß" is not "ss".
    EXPECT_TRUE(scanned.contains(QStringLiteral("text1/-:0")));
    // The same name is free for "Text1" itself and taken for everybody else, as the check before
    // this one shows.
    EXPECT_TRUE(scanned.contains(QStringLiteral("text1/Text1:1")));
    EXPECT_TRUE(scanned.contains(QStringLiteral("STRAßE/-:0")));
    EXPECT_TRUE(scanned.contains(QStringLiteral("strasse/-:1")));
    EXPECT_TRUE(scanned.contains(QStringLiteral("σος/-:0")));
    EXPECT_TRUE(scanned.contains(QString::fromUtf8("\U00010428X/-:0")));
    {
        // The batch lasts for this block only; the same 48 questions must get the same answers
        // inside it.
        DesignCanvas::UIDBatch batch(canvas);
        EXPECT_EQ(answers(), scanned);
    }

    // Between batches the bands change behind the index's back: a rename, a
    // removal and an item appended without telling it.
    items[0]->SetUIDUnchecked(QStringLiteral("Zed"));
    // The removed item stays alive in the local list, so it can still ask about names although no
    // band lists it any more.
    second->RemoveItem(items[5]);
    auto appended = std::make_shared<PrintText>(&canvas);
    appended->SetUIDUnchecked(QStringLiteral("New"));
    second->AppendItem(appended);
    const QStringList changed = answers();
    EXPECT_NE(changed, scanned);
    {
        DesignCanvas::UIDBatch batch(canvas);
        EXPECT_EQ(answers(), changed);
        // The new name "Zed" is taken and the old one is free again. The name of the removed item
        // is free as well, and that of the appended item is taken.
        EXPECT_FALSE(canvas.IsUniqueName(nullptr, QStringLiteral("zed")));
        EXPECT_TRUE(canvas.IsUniqueName(nullptr, QStringLiteral("text1")));
        EXPECT_TRUE(canvas.IsUniqueName(nullptr, QStringLiteral("FIELD")));
        EXPECT_FALSE(canvas.IsUniqueName(nullptr, QStringLiteral("new")));
    }
    // Only appended since the last batch: taken in without a new index.
    auto later = std::make_shared<PrintText>(&canvas);
    later->SetUIDUnchecked(QStringLiteral("Later"));
    second->AppendItem(later);
    {
        DesignCanvas::UIDBatch batch(canvas);
        EXPECT_FALSE(canvas.IsUniqueName(nullptr, QStringLiteral("LATER")));
        // The newly added item must be known as the owner of its name, not just as a name in use.
        EXPECT_TRUE(canvas.IsUniqueName(later.get(), QStringLiteral("LATER")));
        // "Later" is not among the candidates, so taking it in must leave all the other answers as
        // they were.
        EXPECT_EQ(answers(), changed);
    }
}
