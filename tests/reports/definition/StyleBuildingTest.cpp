// Styles derived from item looks (BuildStyles) and the styles a report's
// definition collects (ExtractReportStyles), over real items and bands.

#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/StyleExtraction.h"
#include "reports/definition/StyleTableFixture.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"

#include <gtest/gtest.h>

using namespace DEZ_PrintKit;

namespace {

// The fourth component is the one that derived names print first: Color(0, 0, 0, 1) becomes
// &h01000000. The two whites differ in that component alone. Neither adds a fill part to a name,
// yet they count as different looks, which is how several tests force two looks onto one derived
// name.
const Color kBlack(0, 0, 0, 0);
const Color kWhite(255, 255, 255, 0);
const Color kClearWhite(255, 255, 255, 255);

// The defaults describe the plain look, which BuildStyles names Arial_12_Left_Black and
// ExtractReportStyles names Arial_12_Left_&h00000000. Tests override single fields with designated
// initializers, which C++ requires in declaration order, so moving a field here can break them.
struct Look {
    QString font = QStringLiteral("Arial");
    qint64 size = 12;
    qint32 align = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Color text = kBlack;
    Color fill = kWhite;
};

// Makes a text item with the given look. An empty style name means the item has none yet, so its
// name has to come from the look.
std::shared_ptr<PrintText> text(const Look &look, const QString &style = QString())
{
    auto t = std::make_shared<PrintText>();
    t->TextFont = look.font;
    t->TextSize = look.size;
    t->Alignment = look.align;
    t->Bold = look.bold;
    t->Italic = look.italic;
    t->Underline = look.underline;
    t->ForeColor = look.text;
    t->FillColor = look.fill;
    t->ZadaruStyle = style;
    return t;
}

// Makes a shape whose look is the same on each call apart from the line width. Shapes that still
// end up with different names therefore show that shapes are numbered one by one, not shared by
// look as text is.
template <class Shape>
std::shared_ptr<Shape> shape(const QString &style = QString(), double lineWidth = 1)
{
    auto s = std::make_shared<Shape>();
    s->ZadaruStyle = style;
    s->LineWidth = lineWidth;
    s->LineColor = Color(0, 0, 200);
    s->FillColor = Color(250, 250, 200);
    return s;
}

// The band holds the same item objects the test keeps, so a style name written through the band
// can be read back from the test's own pointer.
PrintBandRef band(const PrintItemList &items, const QString &script = QString())
{
    auto b = std::make_shared<PrintBand>();
    for (const PrintItemRef &item : items)
        b->AppendItem(item);
    b->SetScript(script);
    return b;
}

// Keeps the dictionary's own order, since the tests compare the order of collection as well as the
// set of names.
QStringList keysOf(const DictionaryRef &d)
{
    QStringList keys;
    for (const Variant &k : d->Keys())
        keys << k.StringValue();
    return keys;
}

// Returns the stored pointer itself, so comparing it with a table record tests identity and not
// equal content.
PrintStyleRef at(const DictionaryRef &d, const QString &key)
{
    return d->Value(key).ObjectAs<PrintStyle>();
}

using StyleBuildingTest = StyleTableFixture;

}  // namespace

// Checks how a name is put together: font, size, alignment, then Bold, Italic and Underline where
// set, text colour, and the fill unless it is one of the two whites. BuildStyles writes plain
// black as Black, while extraction writes it as &h00000000.
TEST_F(StyleBuildingTest, TextNamesAreBuiltFromTheLook)
{
    struct Case {
        Look look;
        const char *built;      // BuildStyles
        const char *extracted;  // ExtractReportStyles
    };
    // Alignment 2 gives Center, 3 Right and 4 Justify; 0, 1 and the out-of-range 7 all give Left.
    // A negative size and an underscore in the font go into the name unchanged. Black whose fourth
    // component is 1 is no longer Black but &h01000000.
    const Case cases[] = {
        {{.align = 2, .bold = true}, "Arial_12_Center_Bold_Black", "Arial_12_Center_Bold_&h00000000"},
        {{.font = "Helvetica", .size = 10, .italic = true, .underline = true, .text = Color(255, 0, 0),
          .fill = kClearWhite},
         "Helvetica_10_Left_Italic_Underline_&h00FF0000", "Helvetica_10_Left_Italic_Underline_&h00FF0000"},
        {{.align = 4, .fill = Color(0xEE, 0xEE, 0xEE)}, "Arial_12_Justify_Black_&h00EEEEEE",
         "Arial_12_Justify_&h00000000_&h00EEEEEE"},
        {{.size = -3, .align = 1, .text = Color(0, 0, 0, 1)}, "Arial_-3_Left_&h01000000", "Arial_-3_Left_&h01000000"},
        {{.font = "My_Font", .align = 7, .fill = Color(0, 0, 0, 255)}, "My_Font_12_Left_Black_&hFF000000",
         "My_Font_12_Left_&h00000000_&hFF000000"},
        {{.align = 3}, "Arial_12_Right_Black", "Arial_12_Right_&h00000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.built);
        DictStyles::Reset();
        const auto item = text(c.look);
        const std::vector<PrintBandRef> bands{band({item})};
        BuildStyles(&bands, false);
        EXPECT_EQ(item->ZadaruStyle, QString::fromUtf8(c.built));
        const PrintStyleRef stored = DictStyles::Shared(item->ZadaruStyle);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->Type, QStringLiteral("Text"));
        EXPECT_EQ(stored->TextFont, c.look.font);
        EXPECT_EQ(stored->FillColor, c.look.fill);

        // Extraction joins an item to a shared style of equal look. Without this reset it could
        // pick up the record BuildStyles has just stored, and the item would get that name instead
        // of a derived one.
        DictStyles::Reset();
        // The table has no style called "whatever", and extraction goes by the look of a text
        // item, so the old name is overwritten.
        const auto again = text(c.look, QStringLiteral("whatever"));
        const std::vector<PrintBandRef> bands2{band({again})};
        ExtractReportStyles(&bands2);
        EXPECT_EQ(again->ZadaruStyle, QString::fromUtf8(c.extracted));
        EXPECT_TRUE(DictStyles::HasKey(again->ZadaruStyle));
    }
}

// Covers the three ways BuildStyles treats a text item: a known style name is kept, a look it has
// already stored is shared, and a new look gets a derived name, numbered from _2 when that name
// belongs to a different look.
TEST_F(StyleBuildingTest, BuildStylesSharesALookKeepsKnownNamesAndNeverTakesOverAnotherLook)
{
    // An edited style already under the name the plain look would derive.
    auto edited = std::make_shared<PrintStyle>();
    edited->Name = QStringLiteral("Arial_12_Left_Black");
    edited->Type = QStringLiteral("Text");
    // Bold makes this record differ from the plain look although it carries the plain look's name,
    // so the name is taken but may not be shared.
    edited->Bold = true;
    DictStyles::Store(edited->Name, edited);
    DictStyles::Store(QStringLiteral("Body"), style(QStringLiteral("Body"), QStringLiteral("Times")));

    const auto plain1 = text({});
    const auto plain2 = text({});
    const auto clearWhite = text({.fill = kClearWhite});
    const auto bold = text({.bold = true});
    // The table's Body is Times and this item is Courier. BuildStyles goes by the name alone here:
    // it neither compares the looks nor changes the item's spelling to the table's.
    const auto known = text({.font = "Courier"}, QStringLiteral("BODY"));
    const auto line = std::make_shared<PrintLine>();
    line->ZadaruStyle = QStringLiteral("Nowhere");
    const auto image = std::make_shared<PrintImage>();
    const std::vector<PrintBandRef> bands{band({plain1, plain2, line}), band({clearWhite, bold, known, image})};
    BuildStyles(&bands, false);

    // Arial_12_Left_Black belongs to the edited bold style, so the first plain item gets _2. The
    // second has the look just stored there and shares it instead of taking _3.
    EXPECT_EQ(plain1->ZadaruStyle, QStringLiteral("Arial_12_Left_Black_2"));
    EXPECT_EQ(plain2->ZadaruStyle, QStringLiteral("Arial_12_Left_Black_2"));
    // The other white is another look: a name of its own.
    EXPECT_EQ(clearWhite->ZadaruStyle, QStringLiteral("Arial_12_Left_Black_3"));
    // Bold is part of the name, so this look derives a free name and needs no number.
    EXPECT_EQ(bold->ZadaruStyle, QStringLiteral("Arial_12_Left_Bold_Black"));
    EXPECT_EQ(known->ZadaruStyle, QStringLiteral("BODY"));
    EXPECT_EQ(line->ZadaruStyle, QStringLiteral("Nowhere"));
    EXPECT_TRUE(DictStyles::IsEntry(QStringLiteral("Arial_12_Left_Black"), edited));
    EXPECT_TRUE(edited->Bold);
    // The order shows when each style was stored: the two the test put in, then new looks in item
    // order. The line and the image add nothing.
    EXPECT_EQ(DictStyles::Keys(),
              (QStringList{"Arial_12_Left_Black", "Body", "Arial_12_Left_Black_2", "Arial_12_Left_Black_3",
                           "Arial_12_Left_Bold_Black"}));
    EXPECT_EQ(DictStyles::Shared(QStringLiteral("Arial_12_Left_Black_3"))->FillColor, kClearWhite);

    // A second run finds every name and changes nothing.
    const QStringList before = DictStyles::Keys();
    // The items now carry names that the table knows, so nothing is derived. If names were
    // numbered again on each run, the table would grow every time.
    BuildStyles(&bands, false);
    EXPECT_EQ(DictStyles::Keys(), before);
    EXPECT_EQ(plain1->ZadaruStyle, QStringLiteral("Arial_12_Left_Black_2"));
}

// Shapes get a number of their own even when their looks are equal, counted separately for Rect
// and Oval across the bands. A number already in the table is passed over.
TEST_F(StyleBuildingTest, BuildStylesNumbersShapesFromTheFirstFreeNameAndResetEmptiesTheTable)
{
    // Occupies number 2, so the rectangles must go 1, 3, 4 while the ovals, which have their own
    // count, go 1, 2, 3.
    DictStyles::Store(QStringLiteral("ShapeStyle_Rect_2"), style(QStringLiteral("ShapeStyle_Rect_2")));
    const auto r1 = shape<PrintRect>();
    const auto r2 = shape<PrintRect>();
    // A style name the table does not know is treated like no name, so this rectangle is numbered
    // too.
    const auto r3 = shape<PrintRect>(QStringLiteral("missing"));
    r3->CornerWidth = 4;
    r3->CornerHeight = 5;
    const auto o1 = shape<PrintOval>();
    const auto o2 = shape<PrintOval>();
    const auto o3 = shape<PrintOval>();
    const std::vector<PrintBandRef> bands{band({r1, o1, r2}), band({o2, r3, o3})};
    BuildStyles(&bands, false);
    EXPECT_EQ(r1->ZadaruStyle, QStringLiteral("ShapeStyle_Rect_1"));
    EXPECT_EQ(r2->ZadaruStyle, QStringLiteral("ShapeStyle_Rect_3"));
    EXPECT_EQ(r3->ZadaruStyle, QStringLiteral("ShapeStyle_Rect_4"));
    EXPECT_EQ(o1->ZadaruStyle, QStringLiteral("ShapeStyle_Oval_1"));
    EXPECT_EQ(o2->ZadaruStyle, QStringLiteral("ShapeStyle_Oval_2"));
    EXPECT_EQ(o3->ZadaruStyle, QStringLiteral("ShapeStyle_Oval_3"));
    const PrintStyleRef rect4 = DictStyles::Shared(QStringLiteral("ShapeStyle_Rect_4"));
    ASSERT_TRUE(rect4);
    EXPECT_EQ(rect4->Type, QStringLiteral("Shape"));
    EXPECT_EQ(rect4->CornerWidth, 4);
    EXPECT_EQ(rect4->CornerHeight, 5);
    EXPECT_EQ(rect4->LineColor, Color(0, 0, 200));
    // Corner sizes are carried over from rectangles; the style derived from an oval keeps 0.
    EXPECT_EQ(DictStyles::Shared(QStringLiteral("ShapeStyle_Oval_1"))->CornerWidth, 0);

    // No bands: nothing but the reset.
    const int count = DictStyles::Count();
    // A null list and an empty list are both accepted, and without the reset flag they leave the
    // table as it was.
    BuildStyles(nullptr, false);
    const std::vector<PrintBandRef> none;
    BuildStyles(&none, false);
    EXPECT_EQ(DictStyles::Count(), count);
    // Reset: only what this run derives.
    const auto t = text({}, QStringLiteral("ShapeStyle_Rect_2"));
    const std::vector<PrintBandRef> one{band({t})};
    // The item names a style that is in the table until this call. The reset comes before the
    // items are looked at, so the name is no longer known and the look's own name is derived.
    BuildStyles(&one, true);
    EXPECT_EQ(DictStyles::Keys(), QStringList{"Arial_12_Left_Black"});
    // The reset happens even when there are no bands to derive from, which leaves the table empty.
    BuildStyles(&none, true);
    EXPECT_EQ(DictStyles::Count(), 0);
}

// The collection has a DefaultStyle whatever the bands hold: the table's record if there is one,
// otherwise the built-in Helvetica style.
TEST_F(StyleBuildingTest, ExtractionOfNoBandsHoldsTheDefaultOnly)
{
    DictionaryRef c = ExtractReportStyles(nullptr);
    EXPECT_EQ(keysOf(c), QStringList{"DefaultStyle"});
    EXPECT_EQ(at(c, QStringLiteral("DefaultStyle"))->TextFont, QStringLiteral("Helvetica"));
    // The built-in default goes into the collection without being stored in the shared table.
    EXPECT_EQ(DictStyles::Count(), 0);

    const PrintStyleRef tableDefault = style(QStringLiteral("DefaultStyle"), QStringLiteral("Courier"));
    DictStyles::Store(QStringLiteral("DefaultStyle"), tableDefault);
    const std::vector<PrintBandRef> none;
    c = ExtractReportStyles(&none);
    EXPECT_EQ(keysOf(c), QStringList{"DefaultStyle"});
    // With a default in the table, the collection holds that very record and not a copy.
    EXPECT_EQ(at(c, QStringLiteral("DefaultStyle")), tableDefault);
}

// Text items are matched by look and not by the name they carry. An equal shared style gives its
// name to the item; a look without one is registered in the table, where later items find it.
TEST_F(StyleBuildingTest, ExtractionJoinsEqualSharedStylesAndRegistersNewLooksOnce)
{
    DictStyles::Store(QStringLiteral("DefaultStyle"), DefaultStyle());
    // Two shared styles of one look: the first the table yields wins.
    auto first = std::make_shared<PrintStyle>();
    first->Name = QStringLiteral("Body");
    // The type and font are in a different casing from the item's "Text" and "Times", and the
    // style still matches, so these comparisons ignore case.
    first->Type = QStringLiteral("TEXT");
    first->TextFont = QStringLiteral("times");
    DictStyles::Store(first->Name, first);
    auto second = std::make_shared<PrintStyle>(*first);
    second->Name = QStringLiteral("Body2");
    DictStyles::Store(second->Name, second);
    // A shared text style whose line width differs matches no text item.
    auto thick = std::make_shared<PrintStyle>();
    thick->Name = QStringLiteral("Thick");
    thick->Type = QStringLiteral("Text");
    thick->LineWidth = 3;
    DictStyles::Store(thick->Name, thick);

    // Names Body2 but ends up as Body: both styles have its look, and Body comes first in the
    // table.
    const auto body = text({.font = "Times"}, QStringLiteral("Body2"));
    const auto plain1 = text({.align = 2}, QStringLiteral("Old"));
    const auto plain2 = text({.align = 2});
    const std::vector<PrintBandRef> bands{band({body, plain1}), band({plain2})};
    const DictionaryRef c = ExtractReportStyles(&bands);

    EXPECT_EQ(body->ZadaruStyle, QStringLiteral("Body"));
    EXPECT_EQ(plain1->ZadaruStyle, QStringLiteral("Arial_12_Center_&h00000000"));
    // The first centred item registered the look under its derived name, so the second finds it
    // and needs no number.
    EXPECT_EQ(plain2->ZadaruStyle, plain1->ZadaruStyle);
    EXPECT_EQ(keysOf(c), (QStringList{"DefaultStyle", "Body", "Arial_12_Center_&h00000000"}));
    // The joined style is the item's own look under the shared name, not the
    // table's record; the new look is one record in table and collection.
    EXPECT_NE(at(c, QStringLiteral("Body")), first);
    // The spelling tells the two records apart: the item says "Times", the table's Body says
    // "times".
    EXPECT_EQ(at(c, QStringLiteral("Body"))->TextFont, QStringLiteral("Times"));
    EXPECT_EQ(at(c, QStringLiteral("Arial_12_Center_&h00000000")),
              DictStyles::Shared(QStringLiteral("Arial_12_Center_&h00000000")));

    // A second run: the same names and equal styles.
    const DictionaryRef again = ExtractReportStyles(&bands);
    EXPECT_EQ(keysOf(again), keysOf(c));
    // Looks are compared by content because a joined style is a separate record in the collection,
    // so pointers need not agree between runs.
    for (const QString &key : keysOf(c))
        EXPECT_TRUE(at(again, key)->CompareAllButName(at(c, key))) << key.toStdString();
    EXPECT_EQ(body->ZadaruStyle, QStringLiteral("Body"));
}

// A derived name may already belong to a style with another look. Extraction then numbers the new
// look from _2 and leaves the existing record untouched, since replacing it would change whatever
// else uses that style.
TEST_F(StyleBuildingTest, ExtractionNeverReplacesAnotherLookUnderADerivedName)
{
    // The user edited the style that a plain Arial 12 item derives to.
    auto edited = std::make_shared<PrintStyle>();
    edited->Name = QStringLiteral("Arial_12_Left_&h00000000");
    edited->Type = QStringLiteral("Text");
    edited->Italic = true;
    DictStyles::Store(edited->Name, edited);
    const auto plain = text({});
    // Derives the same name as the plain item because neither white is printed, but its look
    // differs, so it can share neither the first name nor _2 and becomes _3.
    const auto clearWhite = text({.fill = kClearWhite});
    const std::vector<PrintBandRef> bands{band({plain, clearWhite})};
    const DictionaryRef c = ExtractReportStyles(&bands);
    EXPECT_EQ(plain->ZadaruStyle, QStringLiteral("Arial_12_Left_&h00000000_2"));
    EXPECT_EQ(clearWhite->ZadaruStyle, QStringLiteral("Arial_12_Left_&h00000000_3"));
    EXPECT_TRUE(DictStyles::IsEntry(edited->Name, edited));
    EXPECT_TRUE(edited->Italic);
    EXPECT_FALSE(at(c, QStringLiteral("Arial_12_Left_&h00000000_2"))->Italic);
    // No item has the edited style's look, so although it lies in the table it is not collected
    // with the report.
    EXPECT_FALSE(c->HasKey(edited->Name));
}

// Unlike BuildStyles, extraction numbers rectangles and ovals with one common counter that starts
// at 0 and runs on across the bands.
TEST_F(StyleBuildingTest, ExtractionNamesNewShapesWithOneCounterAndKeepsKnownOnes)
{
    // With 0 and 1 taken, the first new shape becomes ShapeStyle_2.
    DictStyles::Store(QStringLiteral("ShapeStyle_0"), style(QStringLiteral("ShapeStyle_0")));
    DictStyles::Store(QStringLiteral("ShapeStyle_1"), style(QStringLiteral("ShapeStyle_1")));
    const PrintStyleRef framed = style(QStringLiteral("Framed"));
    DictStyles::Store(QStringLiteral("Framed"), framed);
    // The name is known in another casing, which is enough to keep it. The line width of 9 is not
    // compared with the style's, and the item keeps its own spelling while the collection uses the
    // key "Framed".
    const auto known = shape<PrintRect>(QStringLiteral("framed"), 9);
    const auto r = shape<PrintRect>();
    r->CornerWidth = 3;
    // "gone" is not in the table, so the oval is numbered like one without a name. It is the first
    // shape of the second band, and the counter goes on from the rectangle's 2 to 3.
    const auto o1 = shape<PrintOval>(QStringLiteral("gone"));
    const auto o2 = shape<PrintOval>();
    const auto line = std::make_shared<PrintLine>();
    line->ZadaruStyle = QStringLiteral("Untouched");
    const std::vector<PrintBandRef> bands{band({known, r, line}), band({o1, o2})};
    const int tableBefore = DictStyles::Count();
    const DictionaryRef c = ExtractReportStyles(&bands);

    EXPECT_EQ(known->ZadaruStyle, QStringLiteral("framed"));
    EXPECT_EQ(r->ZadaruStyle, QStringLiteral("ShapeStyle_2"));
    EXPECT_EQ(o1->ZadaruStyle, QStringLiteral("ShapeStyle_3"));
    EXPECT_EQ(o2->ZadaruStyle, QStringLiteral("ShapeStyle_4"));
    EXPECT_EQ(line->ZadaruStyle, QStringLiteral("Untouched"));
    EXPECT_EQ(keysOf(c), (QStringList{"DefaultStyle", "Framed", "ShapeStyle_2", "ShapeStyle_3", "ShapeStyle_4"}));
    // A known shape style enters the collection as the table's own record.
    EXPECT_EQ(at(c, QStringLiteral("Framed")), framed);
    EXPECT_EQ(at(c, QStringLiteral("ShapeStyle_2"))->CornerWidth, 3);
    EXPECT_EQ(at(c, QStringLiteral("ShapeStyle_2"))->Type, QStringLiteral("Shape"));
    // Derived shapes live in the collection only.
    EXPECT_EQ(DictStyles::Count(), tableBefore);
}

// A line is never given a derived name. If the table knows the name it carries, that style is
// collected; an unknown name adds nothing and stays on the line.
TEST_F(StyleBuildingTest, ExtractionCarriesTheTableStyleALineNamesAndNeverRenamesTheLine)
{
    const PrintStyleRef frame = style(QStringLiteral("Frame"));
    frame->Type = QStringLiteral("Shape");
    DictStyles::Store(QStringLiteral("Frame"), frame);
    const auto framed = std::make_shared<PrintLine>();
    // Found despite the casing. The collection takes the key "Frame" from the table while the line
    // keeps "frame".
    framed->ZadaruStyle = QStringLiteral("frame");
    const auto unknown = std::make_shared<PrintLine>();
    unknown->ZadaruStyle = QStringLiteral("Nowhere");
    // A second line naming the same style must not add a second entry, even though it is spelled
    // differently and sits in another band.
    const auto again = std::make_shared<PrintLine>();
    again->ZadaruStyle = QStringLiteral("Frame");
    const std::vector<PrintBandRef> bands{band({unknown, framed}), band({again})};
    const int tableBefore = DictStyles::Count();
    const DictionaryRef c = ExtractReportStyles(&bands);

    // Only a line names the style: it is saved with the report all the same.
    EXPECT_EQ(keysOf(c), (QStringList{"DefaultStyle", "Frame"}));
    EXPECT_EQ(at(c, QStringLiteral("Frame")), frame);
    EXPECT_EQ(framed->ZadaruStyle, QStringLiteral("frame"));
    EXPECT_EQ(unknown->ZadaruStyle, QStringLiteral("Nowhere"));
    EXPECT_EQ(DictStyles::Count(), tableBefore);
}

// The order matters because a script style and an item can meet under one name, and the entry
// collected first is the one that stays.
TEST_F(StyleBuildingTest, ExtractionCollectsScriptStylesBeforeTheBandsItems)
{
    const PrintStyleRef body = style(QStringLiteral("Body"), QStringLiteral("Times"));
    DictStyles::Store(QStringLiteral("Body"), body);
    // Carries no style name, but its look equals that of Body, so extraction joins it to that
    // style.
    const auto item = text({.font = "Times"});
    QStringList missing;
    const std::vector<PrintBandRef> bands{
        band({item}, QStringLiteral("SC_SetStyle(\"a\",\"Body\")\nSC_SetStyle(\"b\",\"Heading2\")"))};
    // The sink receives script names that the table does not hold. A missing name is reported and
    // does not stop the extraction.
    const DictionaryRef c = ExtractReportStyles(&bands, [&](const QString &name) { missing << name; });
    EXPECT_EQ(missing, QStringList{"Heading2"});
    EXPECT_EQ(item->ZadaruStyle, QStringLiteral("Body"));
    EXPECT_EQ(keysOf(c), (QStringList{"DefaultStyle", "Body"}));
    // The script's entry, the table's record, stays.
    EXPECT_EQ(at(c, QStringLiteral("Body")), body);
}
