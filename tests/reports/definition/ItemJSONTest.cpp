/*
 * Checks how report items are read from JSON objects and written back: key order, defaults for
 * absent keys, style look-up, field aliases, round trips and refusals. Set-up puts a default style
 * and a striking "Heading" style in the shared table, because items that name a style look it up
 * there while they load. Some tests build an item straight from a JSON object. The round-trip and
 * refusal tests go through a band instead, so that the choice of kind and the band's part of an
 * error message are covered too. Tests that remove or replace styles change the shared table, so
 * the order of their steps matters.
 */
#include "ItemFixture.h"

#include "platform/RuntimeException.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/items/PrintBarcode.h"
#include "reports/definition/items/PrintConstant.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"

using namespace DEZ_PrintKit;

namespace {

class ItemJSONTest : public ItemFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first: it leaves the style table empty, and the two styles
        // below are then stored in that fresh table.
        ItemFixture::SetUp();
        DictStyles::Store(QStringLiteral("DefaultStyle"), DefaultStyle());
        // Each value differs from what an unstyled item shows, such as size 18 against 11, corner
        // width 7 against 0 and line width 4 against 1. A value that leaks from the style, or
        // fails to arrive, is therefore visible in the comparisons.
        storeStyle(QStringLiteral("Heading"), [](PrintStyle &s) {
            s.TextFont = QStringLiteral("DejaVu Serif");
            s.TextSize = 18;
            s.Bold = true;
            s.TextAlign = QStringLiteral("RIGHT");
            s.TextColor = Color(200, 0, 0);
            s.FillColor = Color(0, 0, 200);
            s.LineColor = Color(255, 0, 0);
            s.LineWidth = 4;
            s.CornerWidth = 7;
            s.CornerHeight = 9;
        });
    }
    // The names come back in the order they were written, which lets a single list comparison
    // check order as well as presence.
    static QStringList keysOf(const JSONItemRef &j) { return j->Names(); }
};

// A key that is added, dropped or moved in any writer fails here, because the lists are compared
// whole and in sequence.
TEST_F(ItemJSONTest, EachKindWritesExactlyItsKeysInItsOrder)
{
    struct Case {
        PrintItemRef item;
        QStringList keys;
    };
    const QStringList textKeys{"type",         "uid",          "Border",     "canGrow",      "data",
                               "Format",       "Locked",       "visible",    "WrapLines",    "BorderColor",
                               "BorderDouble", "BorderType",   "BorderWeight", "style",      "position"};
    // A field writes all the text keys first and its own eight after them, so its list starts as a
    // copy of the text list.
    QStringList fieldKeys = textKeys;
    fieldKeys << "FieldName" << "Alias" << "Aggregate" << "BarcodeFormat" << "CheckFalse" << "CheckTrue"
              << "SuppressDuplicates" << "FieldType";
    const Case cases[] = {
        {std::make_shared<PrintText>(nullptr), textKeys},
        {std::make_shared<PrintField>(nullptr), fieldKeys},
        {std::make_shared<PrintConstant>(nullptr),
         {"type", "uid", "constant", "Locked", "visible", "canGrow", "style", "position"}},
        {std::make_shared<PrintOval>(nullptr),
         {"type", "Locked", "visible", "uid", "position", "style", "LineWidth", "FillColor", "LineColor"}},
        {std::make_shared<PrintRect>(nullptr),
         {"type", "Locked", "visible", "uid", "cornerwidth", "cornerheight", "position", "style", "LineWidth",
          "FillColor", "LineColor"}},
        {std::make_shared<PrintLine>(nullptr),
         {"type", "Locked", "visible", "uid", "position", "style", "LineWidth", "LineColor"}},
        {std::make_shared<PrintImage>(nullptr),
         {"type", "name", "Locked", "visible", "RetainAspectRatio", "uid", "position"}},
        {std::make_shared<PrintBarcode>(nullptr),
         {"BarcodeFormat", "BarcodeText", "type", "Locked", "visible", "uid", "position"}},
    };
    // The class name is streamed so that a failure tells which kind of item broke; the loop itself
    // gives no other hint.
    for (const Case &c : cases)
        EXPECT_EQ(keysOf(c.item->SerializeJSON()), c.keys) << c.item->ClassName().toStdString();
}

TEST_F(ItemJSONTest, ObjectsWithOnlyATypeLoadTheDefaults)
{
    // Absent keys must not fail. Flags read as false except Visible, which reads as true, and the
    // font and size come from the stored default style.
    PrintText text(json(R"({"type":"text"})"), nullptr);
    EXPECT_FALSE(text.Border || text.CanGrow || text.WrapLines || text.BorderDouble || text.Locked);
    EXPECT_TRUE(text.Visible);
    EXPECT_TRUE(text.Data.isEmpty() && text.Format.isEmpty() && text.UID().isEmpty());
    EXPECT_EQ(text.BorderType, 0);
    EXPECT_EQ(text.BorderWeight, 1);
    EXPECT_EQ(text.BorderColor, Color(0, 0, 0, 0));
    EXPECT_EQ(text.ZadaruStyle, QStringLiteral("DefaultStyle"));
    EXPECT_EQ(text.TextFont, QStringLiteral("Helvetica"));
    EXPECT_EQ(text.TextSize, 11);
    EXPECT_EQ(text.MaxLines, 100);
    // QRectF is used only to compare left, top, width and height in one step; the size falls back
    // to 100 by 14.
    EXPECT_EQ(QRectF(text.Left, text.Top(), text.Width, text.Height), QRectF(0, 0, 100, 14));

    // The default fill and line colours differ in more than shade: white is expected for the fill
    // and black for the line, both with a fourth component of 0.
    PrintRect rect(json(R"({"type":"rect","uid":"R1"})"), nullptr);
    EXPECT_EQ(rect.LineWidth, 1.0);
    EXPECT_EQ(rect.FillColor, Color(255, 255, 255, 0));
    EXPECT_EQ(rect.LineColor, Color(0, 0, 0, 0));
    EXPECT_EQ(rect.CornerWidth, 0);
    EXPECT_EQ(rect.CornerHeight, 0);
    EXPECT_EQ(rect.ZadaruStyle, QStringLiteral("DefaultStyle"));
    EXPECT_EQ(rect.UID(), QStringLiteral("R1"));

    PrintField field(json(R"({"type":"field"})"), nullptr);
    EXPECT_EQ(field.BarcodeFormat, 8);
    // U+2611 is the ballot box with a check and U+2610 the empty one, so a field without these
    // keys still has two distinct marks.
    EXPECT_EQ(field.CheckTrue, QString(QChar(0x2611)));
    EXPECT_EQ(field.CheckFalse, QString(QChar(0x2610)));
    EXPECT_EQ(field.Type, PrintField::Text);

    PrintImage image(json(R"({"type":"image"})"), nullptr);
    EXPECT_TRUE(image.RetainAspectRatio);
    // The loader and the constructor disagree on purpose of this check: an absent key reads as
    // true, while an image made in code starts with false. The writer puts the key out in both
    // cases, so a saved image keeps its own value.
    EXPECT_FALSE(PrintImage(nullptr).RetainAspectRatio);

    PrintBarcode barcode(json(R"({"type":"barcode"})"), nullptr);
    EXPECT_EQ(barcode.BarcodeFormat, 8);
    EXPECT_TRUE(barcode.BarcodeText.isEmpty());
    EXPECT_EQ(barcode.Width, 100);

    PrintLine line(json(R"({"type":"line"})"), nullptr);
    EXPECT_EQ(QLineF(line.Left, line.Top(), line.X2, line.Y2), QLineF(0, 0, 0, 0));
    EXPECT_EQ(line.ZadaruStyle, QStringLiteral("DefaultStyle"));

    // A constant reads its "constant" key but ignores "data" and "Border", although both are valid
    // keys of a text item. The last check makes sure that "data" is not written either.
    PrintConstant constant(json(R"({"type":"constant","constant":"Title","data":"x","Border":true})"), nullptr);
    EXPECT_EQ(constant.ConstantKey, QStringLiteral("Title"));
    EXPECT_TRUE(constant.Data.isEmpty());
    EXPECT_FALSE(constant.Border);
    EXPECT_FALSE(constant.SerializeJSON()->HasName(QStringLiteral("data")));
}

TEST_F(ItemJSONTest, TextLookComesFromTheNamedStyleOnly)
{
    // The look-up ignores letter case: "heading" finds the style, and the item then carries the
    // table's spelling "Heading" instead of the one in the file.
    PrintText text(json(R"({"type":"text","style":"heading","data":"Hi"})"), nullptr);
    EXPECT_EQ(text.TextFont, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(text.TextSize, 18);
    EXPECT_TRUE(text.Bold);
    EXPECT_EQ(text.Alignment, 3);
    EXPECT_EQ(text.ForeColor, Color(200, 0, 0));
    EXPECT_EQ(text.FillColor, Color(0, 0, 200));
    EXPECT_EQ(text.ZadaruStyle, QStringLiteral("Heading"));

    // A name the table lacks: the fallback look, written back as DefaultStyle.
    DictStyles::Remove(QStringLiteral("DefaultStyle"));
    PrintText missing(json(R"({"type":"text","style":"Gone"})"), nullptr);
    EXPECT_EQ(missing.TextFont, QStringLiteral("Helvetica"));
    EXPECT_EQ(missing.SerializeJSON()->LookupString(QStringLiteral("style")), QStringLiteral("DefaultStyle"));

    // Alignment is stored as a number, so this table pairs each style word with the number it must
    // give.
    struct Align {
        const char *name;
        int want;
    };
    // The words match in any letter case. "Default" and an empty word both give 0, and they come
    // after "Justify" so that the 4 left by that case must really be overwritten.
    for (const Align &a : {Align{"Left", 1}, Align{"center", 2}, Align{"RIGHT", 3}, Align{"Justify", 4},
                           Align{"Default", 0}, Align{"", 0}}) {
        // A new style for each case keeps everything but the alignment word at its initial value.
        PrintStyle s;
        s.TextAlign = QLatin1String(a.name);
        text.ApplyStyle(s);
        EXPECT_EQ(text.Alignment, a.want) << a.name;
    }
}

TEST_F(ItemJSONTest, ShapesTakeOnlyTheStyleNameWhenLoaded)
{
    // Loading a shape records the style's name but not its look: the colours, corner and line
    // width stay at the defaults for their absent keys, although "Heading" sets other values for
    // them.
    PrintRect rect(json(R"({"type":"rect","style":"Heading"})"), nullptr);
    EXPECT_EQ(rect.ZadaruStyle, QStringLiteral("Heading"));
    EXPECT_EQ(rect.LineColor, Color(0, 0, 0, 0));
    EXPECT_EQ(rect.FillColor, Color(255, 255, 255, 0));
    EXPECT_EQ(rect.CornerWidth, 0);
    EXPECT_EQ(rect.LineWidth, 1);

    // The contrast to the load above: an explicit ApplyStyle does copy the corner sizes, line
    // width and line colour into the shape.
    PrintRect styled(nullptr);
    styled.ApplyStyle(*DictStyles::Lookup(QStringLiteral("Heading"), nullptr));
    EXPECT_EQ(styled.CornerWidth, 7);
    EXPECT_EQ(styled.CornerHeight, 9);
    EXPECT_EQ(styled.LineWidth, 4);
    EXPECT_EQ(styled.LineColor, Color(255, 0, 0));

    // A position with more than four numbers is accepted. The first four become left, top, width
    // and height, and the 5 is ignored.
    PrintOval oval(json(R"({"type":"oval","LineWidth":2,"position":[1,2,3,4,5]})"), nullptr);
    EXPECT_EQ(oval.LineWidth, 2.0);
    EXPECT_EQ(QRectF(oval.Left, oval.Top(), oval.Width, oval.Height), QRectF(1, 2, 3, 4));

    // The constructors that take a geometry give both shapes a white fill, but the fourth colour
    // component is 255 for the oval and 0 for the rectangle.
    EXPECT_EQ(PrintOval(1, 2, 3, 4, nullptr).FillColor, Color(255, 255, 255, 255));
    EXPECT_EQ(PrintRect(1, 2, 3, 4, nullptr).FillColor, Color(255, 255, 255, 0));
}

TEST_F(ItemJSONTest, LineFallsBackToTheTablesDefaultThenToANewDefault)
{
    // The table lacks the named style: its "DefaultStyle" is taken.
    storeStyle(QStringLiteral("DefaultStyle"), [](PrintStyle &s) { s.FillColor = Color(9, 9, 9); });
    // Unlike the shapes, a line takes over the style's look while loading: the fill 9, 9, 9 can
    // come only from the stored style. Its own "LineWidth" and "LineColor" keys then win over the
    // style. The colour text splits into ff, 00, 00 and 00, which is red with a fourth component
    // of 0.
    PrintLine fromTable(json(R"({"type":"line","style":"Gone","LineWidth":3,"LineColor":"&cff000000"})"), nullptr);
    EXPECT_EQ(fromTable.ZadaruStyle, QStringLiteral("DefaultStyle"));
    EXPECT_EQ(fromTable.FillColor, Color(9, 9, 9));
    EXPECT_EQ(fromTable.LineWidth, 3);
    EXPECT_EQ(fromTable.LineColor, Color(255, 0, 0));

    // No "DefaultStyle" in the table at all: the line still loads.
    DictStyles::Reset();
    // For a line the last two numbers of the position are its end point, not a size, so [1,2,3,4]
    // runs from 1, 2 to 3, 4.
    PrintLine bare(json(R"({"type":"line","position":[1,2,3,4]})"), nullptr);
    EXPECT_EQ(bare.ZadaruStyle, QStringLiteral("DefaultStyle"));
    EXPECT_EQ(QLineF(bare.Left, bare.Top(), bare.X2, bare.Y2), QLineF(1, 2, 3, 4));
}

TEST_F(ItemJSONTest, FieldKeysAliasesAndTypes)
{
    // "IsImage" overrules "FieldType": the 3 is dropped and the type becomes Image. The flag is
    // cleared once it has been turned into a type, and writing gives a type of 2 without the old
    // key.
    PrintField image(json(R"({"type":"field","IsImage":true,"FieldType":3})"), nullptr);
    EXPECT_EQ(image.Type, PrintField::Image);
    EXPECT_FALSE(image.IsImage);
    const JSONItemRef written = image.SerializeJSON();
    EXPECT_EQ(written->LookupInteger(QStringLiteral("FieldType")), 2);
    EXPECT_FALSE(written->HasName(QStringLiteral("IsImage")));

    struct AliasCase {
        const char *json;
        const char *alias;
    };
    // An absent alias takes the full field name, and so does one that is just the column part,
    // "duration". Any other alias, like the sum, is kept. The third entry needs the j delimiter
    // because its text contains a parenthesis followed by a quote, which would end a plain raw
    // string.
    const AliasCase aliases[] = {
        {R"({"FieldName":"entries.duration"})", "entries.duration"},
        {R"({"FieldName":"entries.duration","Alias":"duration"})", "entries.duration"},
        {R"j({"FieldName":"entries.duration","Alias":"sum(entries.duration)"})j", "sum(entries.duration)"},
    };
    for (const AliasCase &a : aliases)
        EXPECT_EQ(PrintField(json(QLatin1String(a.json)), nullptr).Alias, QLatin1String(a.alias)) << a.json;

    PrintField f(nullptr);
    f.FieldName = QStringLiteral("entries.duration");
    f.Aggregate = QStringLiteral("sum");
    // Data and Alias are derived from FieldName and Aggregate at the moment of this call, so both
    // have to be set before it.
    f.UpdateFieldName();
    EXPECT_EQ(f.Data, QStringLiteral("entries.duration"));
    EXPECT_EQ(f.Alias, QStringLiteral("sum(entries.duration)"));
    f.Aggregate.clear();
    // With the aggregate gone the alias returns to the bare field name; the earlier "sum(...)"
    // must not stick.
    f.UpdateFieldName();
    EXPECT_EQ(f.Alias, QStringLiteral("entries.duration"));

    // The lambda sets the type and asks about it in one expression. Types 0 and 1 count as text;
    // 2, 3 and 4, and numbers outside the known range such as -1 and 9, do not.
    for (qint64 t : {0, 1})
        EXPECT_TRUE([&] { f.Type = t; return f.IsTextType(); }());
    for (qint64 t : {2, 3, 4, -1, 9})
        EXPECT_FALSE([&] { f.Type = t; return f.IsTextType(); }());

    // -1 is written signed and reads back as -1.
    f.Type = -1;
    const QString text = reportText(f.SerializeJSON());
    EXPECT_TRUE(text.contains(QStringLiteral("\"FieldType\":-1"))) << text.toStdString();
    EXPECT_EQ(PrintField(JSONItem::Parse(text), nullptr).Type, -1);
}

TEST_F(ItemJSONTest, EveryKindSurvivesAWriteAndARead)
{
    // Despite its name this is a field, so it covers the text keys and the field keys in one
    // object. Its values avoid the defaults: a lost key would otherwise read back as the same
    // value and go unnoticed.
    auto text = std::make_shared<PrintField>(nullptr);
    text->SetUIDUnchecked(QStringLiteral("F1"));
    text->Border = true;
    text->BorderType = 2;
    // Zero is worth testing because an absent "BorderWeight" reads as 1; the writer must not leave
    // a zero out.
    text->BorderWeight = 0;
    text->BorderDouble = true;
    text->BorderColor = Color(1, 2, 3, 4);
    text->CanGrow = true;
    text->WrapLines = true;
    // The line break has to be escaped in the JSON, and the "ü" has to survive as a character
    // beyond ASCII.
    text->Data = QStringLiteral("a\nb ü");
    text->Format = QStringLiteral("Short Date");
    text->ZadaruStyle = QStringLiteral("Heading");
    text->Left = 1.5;
    // A tiny number would tempt a writer into exponent form; the last check of this test expects
    // 0.0000001.
    text->SetTop(1e-7);
    text->Width = 100;
    text->Height = 12.25;
    text->FieldName = QStringLiteral("entries.x");
    text->Alias = QStringLiteral("sum(entries.x)");
    text->Aggregate = QStringLiteral("sum");
    text->BarcodeFormat = 58;
    text->CheckTrue = QStringLiteral("Y");
    text->CheckFalse = QStringLiteral("N");
    text->SuppressDuplicates = true;
    text->Type = PrintField::Checkbox;

    // The four numbers are start and end point, which is why the position is expected as
    // [1.5,2.0,100.0,2.0].
    auto line = std::make_shared<PrintLine>(1.5, 2, 100, 2, nullptr);
    line->LineWidth = 0.5;
    line->ZadaruStyle = QStringLiteral("Heading");
    auto rect = std::make_shared<PrintRect>(5, 6, 7, 8, nullptr);
    rect->CornerWidth = 3.25;
    rect->ZadaruStyle = QStringLiteral("Heading");
    rect->FillColor = Color(10, 20, 30, 255);
    auto image = std::make_shared<PrintImage>(nullptr);
    image->Name = QStringLiteral("logo");
    auto barcode = std::make_shared<PrintBarcode>(nullptr);
    barcode->BarcodeText = QStringLiteral("123456");
    barcode->BarcodeFormat = 20;
    auto constant = std::make_shared<PrintConstant>(nullptr);
    constant->ConstantKey = QStringLiteral("Company");
    constant->ZadaruStyle = QStringLiteral("Heading");

    // The element type is spelled out because the pointers are of different classes and no common
    // type could be deduced from the list.
    for (const PrintItemRef &item : std::initializer_list<PrintItemRef>{text, line, rect, image, barcode, constant}) {
        const QString first = reportText(item->SerializeJSON());
        auto band = bandFrom(QStringLiteral(R"({"Items":[%1]})").arg(first));
        ASSERT_EQ(band->Items().size(), 1u);
        EXPECT_EQ(band->Items()[0]->ClassName(), item->ClassName());
        // Writing the reloaded item must give the same text again, down to key order and number
        // format. That covers whatever is written, but not members that have no key.
        EXPECT_EQ(reportText(band->Items()[0]->SerializeJSON()), first);
    }
    const QString lineText = reportText(line->SerializeJSON());
    EXPECT_TRUE(lineText.contains(QStringLiteral(R"("position":[1.5,2.0,100.0,2.0])"))) << lineText.toStdString();
    EXPECT_TRUE(lineText.contains(QStringLiteral(R"("LineWidth":0.5)")));
    EXPECT_TRUE(reportText(text->SerializeJSON()).contains(QStringLiteral("[1.5,0.0000001,100.0,12.25]")));
}

TEST_F(ItemJSONTest, MalformedValuesFailNamingTheKey)
{
    // Here "key" is the name the message has to quote, so that a user can find the bad value in a
    // large report file.
    struct Case {
        const char *json;
        const char *key;
    };
    // The position cases cover too few numbers, no array, a non-number and an object. The limit is
    // tested just past its edge: -100001 is refused, while the load after this loop accepts
    // -100000 and 100000.
    const Case cases[] = {
        {R"({"type":"text","position":[1,2,3]})", "position"},
        {R"({"type":"text","position":5})", "position"},
        {R"({"type":"text","position":[1,"a",3,4]})", "position"},
        {R"({"type":"rect","position":{"a":1}})", "position"},
        {R"({"type":"text","BorderType":1e300})", "BorderType"},
        {R"({"type":"text","BorderWeight":99999999999})", "BorderWeight"},
        {R"({"type":"text","data":{"x":1}})", "data"},
        {R"({"type":"field","FieldType":1e300})", "FieldType"},
        {R"({"type":"image","RetainAspectRatio":[true]})", "RetainAspectRatio"},
        // Beyond any page: once loaded, then raised as an unexpected error
        // by the canvas's first paint.
        {R"({"type":"text","position":[1e308,0,10,10]})", "position"},
        {R"({"type":"rect","position":[0,-100001,10,10]})", "position"},
        {R"({"type":"line","position":[0,0,2e9,10]})", "position"},
        {R"({"type":"field","position":[0,0,10,1e300]})", "position"},
    };
    for (const Case &c : cases) {
        try {
            // The item is wrapped in a band of type "Body" because the message must name both the
            // key and the band it was found in.
            bandFrom(QStringLiteral(R"({"type":"Body","Items":[%1]})").arg(QLatin1String(c.json)));
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const RuntimeException &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.key))))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("band \"Body\""))) << e.Message().toStdString();
        }
    }
    // The largest page's width either way is still a position.
    const PrintBandRef far = bandFrom(QStringLiteral(
        R"({"type":"Body","Items":[{"type":"text","uid":"Far","position":[-100000,100000,100000,10]}]})"));
    EXPECT_EQ(far->Items()[0]->Left, -100000);
    // Colour text that does not read gives the key's default.
    PrintRect rect(json(R"({"type":"rect","FillColor":"red","LineColor":"&c00ff00ff"})"), nullptr);
    EXPECT_EQ(rect.FillColor, Color(255, 255, 255, 0));
    // The eight digits are read in pairs: 00, ff, 00 and ff give red 0, green 255, blue 0 and a
    // fourth component of 255.
    EXPECT_EQ(rect.LineColor, Color(0, 255, 0, 255));
}

}  // namespace
