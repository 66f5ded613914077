/*
 * Checks how GetTemplate turns a selection of print items and an optional database connection into
 * the ordered rows of the inspector. The tests place bands and items on the fixture's canvas, set
 * some fields, ask for the rows, and compare the captions as an ordered list before looking at
 * single values, flags and menus. Besides returning the rows, the code leaves shared state behind
 * in mnuFonts, mnuSchema and moDBWrapper, which the tests compare with what the rows point to.
 * Single selections, mixed selections and unknown codes are covered, along with the two edge
 * results: a null list for an empty selection and an exception for an item without a band.
 */
#include "InspectorFixture.h"

#include "platform/RuntimeException.h"
#include "platform/SQLiteDatabase.h"
#include "reports/designer/inspector/CheckboxProperty.h"
#include "reports/designer/inspector/DateProperty.h"
#include "reports/designer/inspector/EnumProperty.h"
#include "reports/designer/inspector/MenuProperty.h"
#include "reports/designer/inspector/SectionProperty.h"
#include "reports/designer/inspector/TextProperty.h"

#include <gtest/gtest.h>

#include <typeindex>

using namespace DEZ_PrintKit;
using DEZ_PropertyListKit::CheckboxProperty;
using DEZ_PropertyListKit::CountTypes;
using DEZ_PropertyListKit::DateProperty;
using DEZ_PropertyListKit::EnumProperty;
using DEZ_PropertyListKit::GetTemplate;
using DEZ_PropertyListKit::MenuProperty;
using DEZ_PropertyListKit::PropertyList;
using DEZ_PropertyListKit::PropertyListRef;
using DEZ_PropertyListKit::TextProperty;
using DEZ_PropertyListKit::mnuFonts;
using DEZ_PropertyListKit::mnuSchema;
using DEZ_PropertyListKit::moDBWrapper;
namespace Kit = DEZ_PropertyListKit;

namespace {

// Rows that a single sized item lists ahead of those of its own kind. A line differs: it has X2
// and Y2 where the others have Width and Height.
const char *const kShared = "ID,UID,Band,Position,Left,Top,Width,Height,Locked";
// Rows of a single text without a border. The captions are compared in order, so moving a row in
// the template means moving it here and in the longer lists below that spell out the variants.
const char *const kText = "Appearance,Border,ForeColor,FillColor,Visible,Font,TextFont,TextSize,Bold,Italic,"
                          "Underline,Alignment,Display Value,Data,Behavior,CanGrow,WrapLines";

class PropertyTemplatesTest : public InspectorFixture {};

// Bands have lists of their own that begin with Position and Height, without the ID, UID, Left,
// Top, Width and Locked rows other items get. BandType closes the list except in Body and Break,
// where Limit or GroupBy and then OrderBy follow.
TEST_F(PropertyTemplatesTest, OneBandListsTheRowsOfItsTypeAndNoSharedRows)
{
    // The lower-case "body" expects the same rows as "Body", so the type must be matched without
    // regard to case. PageBreak belongs to ReportHeader and Break here, and RepeatEachPage to
    // Break alone.
    const struct {
        const char *type;
        const char *rows;
    } cases[] = {
        {"Header", "Position,Height,Appearance,FillColor,Visible,BorderBottom,Behavior,Script,BandType"},
        {"Footer", "Position,Height,Appearance,FillColor,Visible,BorderTop,Behavior,Script,BandType"},
        {"ReportHeader", "Position,Height,Appearance,FillColor,Alternate,AlternateColor,Visible,BorderTop,"
                         "BorderBottom,Behavior,PageBreak,Script,BandType"},
        {"Body", "Position,Height,Appearance,FillColor,Alternate,AlternateColor,Visible,BorderTop,BorderBottom,"
                 "Behavior,Script,BandType,Limit,OrderBy"},
        {"body", "Position,Height,Appearance,FillColor,Alternate,AlternateColor,Visible,BorderTop,BorderBottom,"
                 "Behavior,Script,BandType,Limit,OrderBy"},
        {"Break", "Position,Height,Appearance,FillColor,Alternate,AlternateColor,Visible,BorderTop,BorderBottom,"
                  "Behavior,PageBreak,RepeatEachPage,Script,BandType,GroupBy,OrderBy"},
        {"Trailing", "Position,Height,Appearance,FillColor,Alternate,AlternateColor,Visible,BorderTop,"
                     "BorderBottom,Behavior,Script,BandType"},
        {"ReportFooter", "Position,Height,Appearance,FillColor,Alternate,AlternateColor,Visible,BorderTop,"
                         "BorderBottom,Behavior,Script,BandType"},
    };
    for (const auto &c : cases) {
        // The cases share the same assertions, so the trace is what tells in a failure message
        // which band type was being checked.
        SCOPED_TRACE(c.type);
        const PrintBandRef band = addBand(QString::fromLatin1(c.type));
        band->Height = 40.5;
        band->SetScript(QStringLiteral("x = 1"));
        // No connection is passed: band rows, OrderBy included, must come out without a database.
        const PropertyListRef rows = GetTemplate({band}, nullptr);
        EXPECT_EQ(captions(rows), split(c.rows));
        // Every row has to carry the selected band, since PropertyObjects is the row's link back
        // to the items it describes.
        for (const auto &r : *rows)
            EXPECT_EQ(r->PropertyObjects, PrintItemList{band});
        EXPECT_TRUE(rowAs<TextProperty>(rows, "Height")->ReadOnly);
        // The height arrives as text and not as a number. 40.5 has an exact binary form, so the
        // expected text needs no rounding.
        EXPECT_EQ(row(rows, "Height")->Value, Variant(QStringLiteral("40.5")));
        EXPECT_TRUE(rowAs<TextProperty>(rows, "BandType")->ReadOnly);
        EXPECT_TRUE(rowAs<TextProperty>(rows, "Script")->IsTextArea);
        EXPECT_FALSE(rowAs<TextProperty>(rows, "Script")->ReadOnly);
        EXPECT_EQ(row(rows, "Script")->Value.StringValue(), QStringLiteral("x = 1"));
        // GroupBy is in the expected list of Break alone. For the other band types the lookup
        // gives null and the check is skipped; the caption comparison above already settles
        // whether the row belongs there.
        if (auto groupBy = rowAs<TextProperty>(rows, "GroupBy")) {
            EXPECT_TRUE(groupBy->ReadOnly);
        }
        // OrderBy appears for Body and Break. Its menu must be the shared schema menu itself, not
        // an equal copy.
        if (auto orderBy = rowAs<MenuProperty>(rows, "OrderBy")) {
            EXPECT_EQ(orderBy->oMenu, mnuSchema);
        }
    }
}

// A selection of one text gets the shared rows first and the text rows after them, with the values
// formatted for display.
TEST_F(PropertyTemplatesTest, OneTextItemListsTheSharedRowsThenItsOwn)
{
    const PrintBandRef body = addBand(QStringLiteral("Body"));
    auto text = addItem<PrintText>(body, QStringLiteral("Title"));
    text->Left = 12.25;
    text->SetTop(3);
    text->Width = 100;
    text->Height = 14;
    text->TextSize = 12;
    text->Alignment = 2;
    const PropertyListRef rows = GetTemplate({text}, nullptr);
    // The join of the two lists also fixes the order: Locked, the last shared row, is directly
    // followed by Appearance, the first text row.
    EXPECT_EQ(captions(rows), split(kShared) + split(kText));
    EXPECT_EQ(row(rows, "UID")->Value.StringValue(), QStringLiteral("Title"));
    EXPECT_TRUE(rowAs<TextProperty>(rows, "Band")->ReadOnly);
    // The Band row shows the type that the band was added with, and it cannot be edited.
    EXPECT_EQ(row(rows, "Band")->Value.StringValue(), QStringLiteral("Body"));
    // Coordinates are shown as text without padding: 12.25 gives "12.25", and a whole 3 gives "3"
    // rather than "3.0".
    EXPECT_EQ(row(rows, "Left")->Value, Variant(QStringLiteral("12.25")));
    EXPECT_EQ(row(rows, "Top")->Value, Variant(QStringLiteral("3")));
    // A position must always have a value, while the UID may be emptied. The text size may not be
    // blank for a single text either, though it may be for several items selected together.
    EXPECT_FALSE(rowAs<TextProperty>(rows, "Left")->BlankAllowed);
    EXPECT_TRUE(rowAs<TextProperty>(rows, "UID")->BlankAllowed);
    EXPECT_FALSE(rowAs<TextProperty>(rows, "TextSize")->BlankAllowed);
    EXPECT_EQ(row(rows, "TextSize")->Value, Variant(QStringLiteral("12")));
    // The stored alignment is a number, the row shows its name: 2 becomes "Center".
    EXPECT_EQ(row(rows, "Alignment")->Value.StringValue(), QStringLiteral("Center"));
    EXPECT_TRUE(rowAs<TextProperty>(rows, "Data")->IsTextArea);
    EXPECT_EQ(rowAs<MenuProperty>(rows, "TextFont")->oMenu, mnuFonts);
    // This has to be an assert that stops the test, because the next line dereferences the menu.
    ASSERT_TRUE(mnuFonts);
    EXPECT_GT(mnuFonts->Count(), 0);
    for (const auto &r : *rows)
        EXPECT_EQ(r->PropertyObjects, PrintItemList{text});
}

// Calls the text template directly instead of GetTemplate, so the shared rows are missing and the
// expected lists start at Appearance. The rows depend on the border flag, on the band the text
// sits in, on its data and on whether it is a check box field.
TEST_F(PropertyTemplatesTest, BordersTimestampsAndCheckBoxFieldsChangeTheTextRows)
{
    const PrintBandRef footer = addBand(QStringLiteral("Footer"));
    const PrintBandRef body = addBand(QStringLiteral("Body"));
    // Timestamp and Format need both a double slash in the data and the footer band: "Printed //
    // now" adds them in the footer but not in the body, and "a/b/c" adds nothing in the footer. A
    // check box field loses the Border switch, Underline, Alignment, Behavior, CanGrow and
    // WrapLines, yet still gets the five border rows once its border is set.
    const struct {
        const char *name;
        bool footerBand;
        bool border;
        const char *data;
        bool checkboxField;
        int borderType;
        const char *rows;
    } cases[] = {
        {"bordered", false, true, "a", false, 1,
         "Appearance,Border,ForeColor,FillColor,Visible,Border,BorderType,BorderDouble,BorderColor,BorderWeight,"
         "Font,TextFont,TextSize,Bold,Italic,Underline,Alignment,Display Value,Data,Behavior,CanGrow,WrapLines"},
        {"timestamp in a footer", true, false, "Printed // now", false, 0,
         "Appearance,Border,ForeColor,FillColor,Visible,Font,TextFont,TextSize,Bold,Italic,Underline,Alignment,"
         "Display Value,Data,Timestamp,Format,Behavior,CanGrow,WrapLines"},
        {"timestamp text in a body", false, false, "Printed // now", false, 0, kText},
        {"single slashes in a footer", true, false, "a/b/c", false, 0, kText},
        {"check box field", false, false, "x", true, 0,
         "Appearance,ForeColor,FillColor,Visible,Font,TextFont,TextSize,Bold,Italic,Display Value,Data"},
        {"bordered check box field", false, true, "x", true, 7,
         "Appearance,ForeColor,FillColor,Visible,Border,BorderType,BorderDouble,BorderColor,BorderWeight,Font,"
         "TextFont,TextSize,Bold,Italic,Display Value,Data"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PrintBandRef band = c.footerBand ? footer : body;
        std::shared_ptr<PrintText> item;
        // Type is set through the field pointer before the item is held as a PrintText. From there
        // on both kinds go through the same statements, which is also how the template receives
        // them.
        if (c.checkboxField) {
            auto field = addItem<PrintField>(band, QStringLiteral("F"));
            field->Type = PrintField::Checkbox;
            item = field;
        } else {
            item = addItem<PrintText>(band, QStringLiteral("T"));
        }
        item->Border = c.border;
        item->BorderType = c.borderType;
        item->Data = QString::fromLatin1(c.data);
        EXPECT_EQ(captions(Kit::PrintText(*item)), split(c.rows));
        if (c.border) {
            // The rows are fetched again into a named list so that the loop can look for
            // BorderType by class and caption. Code 1 has to show as the text "Bottom", whereas
            // the unknown code 7 gives the number 0.
            const PropertyList rows = Kit::PrintText(*item);
            for (const auto &r : rows)
                if (auto type = std::dynamic_pointer_cast<EnumProperty>(r); type && r->Caption == QLatin1String("BorderType")) {
                    // An unknown border type shows as the first one.
                    EXPECT_EQ(type->Value, c.borderType == 7 ? Variant(0) : Variant(QStringLiteral("Bottom")));
                    // Three entries are offered for the known code and for the unknown one, so an
                    // unknown code does not add an entry of its own.
                    EXPECT_EQ(type->ItemsDict->Count(), 3);
                }
        }
    }
}

// Uses a real SQLite file, because the rows depend on the declared type of the column that the
// field names. The field's own type decides which groups appear, and the column decides on
// DBMS_Type and on the class of the Format row.
TEST_F(PropertyTemplatesTest, FieldRowsFollowTheFieldTypeAndTheColumnType)
{
    const QString path = TestEnvironment::NewFolder(QStringLiteral("fields")) + QStringLiteral("/orders.db");
    {
        // The database object lives in its own block and is closed before the wrapper below is
        // pointed at the same file, so the table is complete on disk when the schema is loaded.
        SQLiteDatabase db;
        db.SetDatabaseFile(path);
        ASSERT_TRUE(db.CreateDatabaseFile());
        ASSERT_TRUE(db.SQLExecute(QStringLiteral("CREATE TABLE orders (id INTEGER PRIMARY KEY, placed DateTime, "
                                                 "total INTEGER, photo BLOB);")));
        db.Close();
    }
    auto connection = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
    connection->SetSQLiteDatabaseFile(path);
    // The schema is loaded before the first GetTemplate call, since the column types expected
    // below come from this table.
    connection->LoadSchema(nullptr, false);

    const PrintBandRef body = addBand(QStringLiteral("Body"));
    const QStringList textRows = split(kText);
    // DBMS_Type is missing for "orders.nothing", which the table does not have, and present for
    // the two real columns. Aggregate goes with the number type. The unknown type 9 gets no group
    // of its own, just the data rows, and shows as "Text".
    const struct {
        const char *name;
        qint64 type;
        const char *fieldName;
        QStringList rows;
        const char *shownType;
    } cases[] = {
        {"number on an INTEGER column", 1, "orders.total",
         split("Field Type,Type") + textRows + split("DataField,FieldName,DBMS_Type,Alias,Aggregate,Format,SuppressDuplicates"),
         "Number"},
        {"number on a DateTime column", 1, "orders.placed",
         split("Field Type,Type") + textRows + split("DataField,FieldName,DBMS_Type,Alias,Aggregate,Format,SuppressDuplicates"),
         "Number"},
        {"image on an unknown column", 2, "orders.nothing",
         split("Field Type,Type,DataField,FieldName,Alias,SuppressDuplicates"), "Image"},
        {"barcode", 3, "orders.total",
         split("Field Type,Type,Barcode,BarcodeFormat,DataField,FieldName,DBMS_Type,Alias,SuppressDuplicates"), "Barcode"},
        {"check box on a date column", 4, "orders.placed",
         split("Field Type,Type,Checkbox,CheckTrue,CheckFalse,Appearance,ForeColor,FillColor,Visible,Font,TextFont,"
               "TextSize,Bold,Italic,Display Value,Data,DataField,FieldName,DBMS_Type,Alias,Format,SuppressDuplicates"),
         "Checkbox"},
        {"unknown type 9", 9, "orders.total",
         split("Field Type,Type,DataField,FieldName,DBMS_Type,Alias,SuppressDuplicates"), "Text"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto field = addItem<PrintField>(body, QStringLiteral("F"));
        field->Type = c.type;
        field->FieldName = QString::fromLatin1(c.fieldName);
        const PropertyListRef rows = GetTemplate({field}, connection);
        EXPECT_EQ(captions(rows), split(kShared) + c.rows);
        // The row's value serves both as the key and as the fallback, so the check holds whether
        // the row stores a code that the list translates or already the text to show.
        EXPECT_EQ(rowAs<EnumProperty>(rows, "Type")->ItemsDict->Value(row(rows, "Type")->Value, row(rows, "Type")->Value)
                      .StringValue(),
                  QString::fromLatin1(c.shownType));
        EXPECT_TRUE(rowAs<TextProperty>(rows, "Alias")->ReadOnly);
        // The unknown column has no such row, so the check is skipped there.
        if (auto type = rowAs<TextProperty>(rows, "DBMS_Type")) {
            EXPECT_TRUE(type->ReadOnly);
        }
        // The column alone decides between a date format and a plain one. A number field on
        // orders.placed therefore still gets a DateProperty, and one on orders.total does not.
        const bool dateColumn = QString::fromLatin1(c.fieldName) == QLatin1String("orders.placed");
        if (auto format = row(rows, "Format")) {
            EXPECT_EQ(std::dynamic_pointer_cast<DateProperty>(format) != nullptr, dateColumn);
        }
        EXPECT_EQ(rowAs<MenuProperty>(rows, "FieldName")->oMenu, mnuSchema);
    }
    auto total = addItem<PrintField>(body, QStringLiteral("T"));
    total->FieldName = QStringLiteral("orders.total");
    // The row shows the type as it was declared in the CREATE TABLE statement, and the field's own
    // type was left at its default.
    EXPECT_EQ(row(GetTemplate({total}, connection), "DBMS_Type")->Value.StringValue(), QStringLiteral("INTEGER"));
    // GetTemplate leaves the connection it was given in this global, and it must be the same
    // object.
    EXPECT_EQ(moDBWrapper, connection);
    // The aggregate menu: an empty entry first, then the functions.
    const MenuItemRef aggregates = rowAs<MenuProperty>(GetTemplate({total}, connection), "Aggregate")->oMenu;
    QStringList texts;
    for (const auto &entry : aggregates->Children())
        texts << entry->Text;
    EXPECT_EQ(texts, (QStringList{"", "avg", "count", "max", "min", "sum"}));
}

// With several items selected, the rows shrink to what the kinds have in common. In the pairs
// checked for values below, Left, CornerWidth, BarcodeFormat, X2 and Y2 come from the item
// selected second.
TEST_F(PropertyTemplatesTest, MultipleSelectionsShowTheRepresentativesValuesAndWhatTheyShare)
{
    const PrintBandRef body = addBand(QStringLiteral("Body"));
    const PrintBandRef header = addBand(QStringLiteral("Header"));
    auto rectA = addItem<PrintRect>(body, QStringLiteral("A"));
    auto rectB = addItem<PrintRect>(body, QStringLiteral("B"));
    rectA->Left = 1;
    rectB->Left = 2;
    rectB->CornerWidth = 6;
    auto line = addItem<PrintLine>(body, QStringLiteral("L"));
    auto line2 = addItem<PrintLine>(body, QStringLiteral("L2"));
    line2->X2 = 80;
    line2->Y2 = 9.5;
    auto text = addItem<PrintText>(body, QStringLiteral("T"));
    auto field = addItem<PrintField>(body, QStringLiteral("F"));
    auto constant = addItem<PrintConstant>(body, QStringLiteral("C"));
    // Only the constant is locked, which the check of Locked on a mixed selection further down
    // relies on.
    constant->Locked = true;
    auto barcode1 = addItem<PrintBarcode>(body, QStringLiteral("B1"));
    auto barcode2 = addItem<PrintBarcode>(body, QStringLiteral("B2"));
    barcode2->BarcodeFormat = 20;
    auto image1 = addItem<PrintImage>(body, QStringLiteral("I1"));
    auto image2 = addItem<PrintImage>(body, QStringLiteral("I2"));
    auto oval1 = addItem<PrintOval>(body, QStringLiteral("O1"));
    auto oval2 = addItem<PrintOval>(body, QStringLiteral("O2"));

    // Compared with a single text, the Border switch, Display Value, Data and WrapLines are gone,
    // because several texts are not given one common content here.
    const char *const multiText =
        "Appearance,ForeColor,FillColor,Visible,Font,TextFont,TextSize,Bold,Italic,Underline,Alignment,Behavior,"
        "CanGrow";
    // ID, UID and Band identify one item, so they are absent as soon as more than one is selected.
    const char *const sharedSized = "Position,Left,Top,Width,Height,Locked";
    // A line in the selection removes Width and Height, and a rectangle with a line shares no kind
    // rows at all. Field, constant and text count as one kind. A band next to a text does not
    // reduce the rows, but two bands alone leave none.
    const struct {
        const char *name;
        PrintItemList selection;
        QStringList rows;
    } cases[] = {
        {"two rectangles", {rectA, rectB},
         split(sharedSized) + split("Appearance,Visible,LineColor,FillColor,LineWidth,CornerWidth,CornerHeight")},
        {"a rectangle and a line", {rectA, line}, split("Position,Left,Top,Locked")},
        {"a field, a constant and a text", {field, constant, text}, split(sharedSized) + split(multiText)},
        {"a band and a text", {header, text}, split(sharedSized) + split(multiText)},
        {"two bands", {header, body}, {}},
        {"two barcodes", {barcode1, barcode2}, split(sharedSized) + split("Barcode,BarcodeFormat")},
        {"two pictures", {image1, image2}, split(sharedSized) + split("Appearance,Visible,RetainAspectRatio")},
        {"two lines", {line, line2},
         split("Position,Left,Top,Locked,X2,Y2,Appearance,Visible,LineColor,LineWidth")},
        {"two ellipses", {oval1, oval2}, split(sharedSized) + split("Appearance,Visible,LineColor,FillColor,LineWidth")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PropertyListRef rows = GetTemplate(c.selection, nullptr);
        // Two bands must give a list with no rows, not a null list. Null is kept for an empty
        // selection, and the lines below would dereference it.
        ASSERT_TRUE(rows);
        EXPECT_EQ(captions(rows), c.rows);
        // Each row refers to the complete selection, including the header band that contributes no
        // rows of its own.
        for (const auto &r : *rows)
            EXPECT_EQ(r->PropertyObjects, c.selection);
    }

    const PropertyListRef rects = GetTemplate({rectA, rectB}, nullptr);
    // The rectangles have Left 1 and 2, and the row shows "2", the value of the second one.
    EXPECT_EQ(row(rects, "Left")->Value, Variant(QStringLiteral("2")));
    // Width shows a dash instead of a value, unlike Left, although both rows stand in the same
    // shared block.
    EXPECT_EQ(row(rects, "Width")->Value, Variant(QStringLiteral("-")));
    EXPECT_EQ(row(rects, "CornerWidth")->Value, Variant(6.0));
    EXPECT_EQ(row(rects, "Locked")->Value, Variant(false));
    // The locked constant stands in the middle of the selection, so this value comes neither from
    // the first item nor from the last.
    EXPECT_EQ(row(GetTemplate({text, constant, field}, nullptr), "Locked")->Value, Variant(true));
    EXPECT_EQ(row(GetTemplate({barcode1, barcode2}, nullptr), "BarcodeFormat")->Value,
              Variant(QStringLiteral("Code 128")));
    const PropertyListRef lines = GetTemplate({line, line2}, nullptr);
    EXPECT_EQ(row(lines, "X2")->Value, Variant(QStringLiteral("80")));
    EXPECT_EQ(row(lines, "Y2")->Value, Variant(QStringLiteral("9.5")));
    // An end point must keep a value even with several lines selected, while the text size may be
    // left blank for several texts.
    EXPECT_FALSE(rowAs<TextProperty>(lines, "Y2")->BlankAllowed);
    EXPECT_TRUE(rowAs<TextProperty>(GetTemplate({text, field}, nullptr), "TextSize")->BlankAllowed);
    EXPECT_EQ(GetTemplate({}, nullptr), nullptr);
}

// Each kind is selected alone, which brings back ID, UID and Band as well as the rows that make
// sense for one item, such as BarcodeText, ConstantKey or the image's Name. Some fields get codes
// outside the known range to check what is shown instead.
TEST_F(PropertyTemplatesTest, SingleShapesPicturesAndBarcodesListTheirKindRows)
{
    const PrintBandRef body = addBand(QStringLiteral("Body"));
    auto line = addItem<PrintLine>(body, QStringLiteral("L"));
    line->X2 = 30;
    line->Y2 = 7.5;
    line->LineWidth = 2;
    auto rect = addItem<PrintRect>(body, QStringLiteral("R"));
    auto oval = addItem<PrintOval>(body, QStringLiteral("O"));
    auto image = addItem<PrintImage>(body, QStringLiteral("I"));
    image->Name = QStringLiteral("missing");
    auto barcode = addItem<PrintBarcode>(body, QStringLiteral("B"));
    barcode->BarcodeFormat = 4242;
    auto constant = addItem<PrintConstant>(body, QStringLiteral("C"));
    // 7 is no known alignment, and the row has to show "Default" for it.
    constant->Alignment = 7;
    constant->TextSize = 12;

    const char *const sharedSized = "ID,UID,Band,Position,Left,Top,Width,Height,Locked";
    // X2 and Y2 take the place of Width and Height, ahead of Locked. That is why the shared list
    // cannot be used here.
    EXPECT_EQ(captions(GetTemplate({line}, nullptr)),
              split("ID,UID,Band,Position,Left,Top,X2,Y2,Locked,Appearance,Visible,LineColor,LineWidth"));
    EXPECT_EQ(captions(GetTemplate({rect}, nullptr)),
              split(sharedSized) + split("Appearance,Visible,LineColor,FillColor,LineWidth,CornerWidth,CornerHeight"));
    EXPECT_EQ(captions(GetTemplate({oval}, nullptr)),
              split(sharedSized) + split("Appearance,Visible,LineColor,FillColor,LineWidth"));
    EXPECT_EQ(captions(GetTemplate({image}, nullptr)),
              split(sharedSized) + split("Appearance,Visible,RetainAspectRatio,Image,Name"));
    EXPECT_EQ(captions(GetTemplate({barcode}, nullptr)), split(sharedSized) + split("Barcode,BarcodeText,BarcodeFormat"));
    EXPECT_EQ(captions(GetTemplate({constant}, nullptr)),
              split(sharedSized) + split("Appearance,ForeColor,FillColor,Visible,Font,TextFont,TextSize,Bold,Italic,"
                                         "Underline,Alignment,Display Value,ConstantKey,Behavior,CanGrow"));

    const PropertyListRef lineRows = GetTemplate({line}, nullptr);
    EXPECT_EQ(row(lineRows, "X2")->Value, Variant(QStringLiteral("30")));
    EXPECT_EQ(row(lineRows, "Y2")->Value, Variant(QStringLiteral("7.5")));
    // The line width stays a number, whereas the coordinates of the same line arrive as text.
    EXPECT_EQ(row(lineRows, "LineWidth")->Value, Variant(2.0));
    EXPECT_TRUE(rowAs<TextProperty>(lineRows, "LineWidth")->BlankAllowed);
    EXPECT_EQ(row(GetTemplate({image}, nullptr), "Name")->Value, Variant(QStringLiteral("missing")));
    // A code the table lacks stands as the code of "Code 39".
    EXPECT_EQ(row(GetTemplate({barcode}, nullptr), "BarcodeFormat")->Value, Variant(8));
    // Pins the number of barcode formats on offer, so adding or removing a format changes this
    // figure too.
    EXPECT_EQ(rowAs<EnumProperty>(GetTemplate({barcode}, nullptr), "BarcodeFormat")->ItemsDict->Count(), 69);
    const PropertyListRef constantRows = GetTemplate({constant}, nullptr);
    EXPECT_EQ(row(constantRows, "Alignment")->Value, Variant(QStringLiteral("Default")));
    EXPECT_EQ(row(constantRows, "TextSize")->Value, Variant(QStringLiteral("12")));
}

// Text, field and constant together count as one type, and bands add nothing. Field, barcode, text
// and line therefore give 1 + 1 + 1 = 3, the text repeating the field's type.
TEST_F(PropertyTemplatesTest, CountTypesCountsTextKindsOnceAndBandsNever)
{
    const struct {
        // typeid yields a reference to a type_info, which cannot be copied into a vector;
        // type_index wraps it so that it can.
        std::vector<std::type_index> classes;
        int count;
    } cases[] = {
        {{typeid(PrintBand)}, 0},
        {{typeid(PrintText), typeid(PrintField), typeid(PrintConstant)}, 1},
        {{typeid(PrintBand), typeid(PrintConstant)}, 1},
        {{typeid(PrintText), typeid(PrintRect)}, 2},
        {{typeid(PrintField), typeid(PrintBarcode), typeid(PrintText), typeid(PrintLine)}, 3},
        {{}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CountTypes(c.classes), c.count);
}

TEST_F(PropertyTemplatesTest, AnItemOutsideAnyBandFailsTheWholeList)
{
    // The text knows the canvas but was never added to a band. GetTemplate must throw instead of
    // returning a list with the Band row left out.
    auto loose = std::make_shared<PrintText>(&canvas);
    EXPECT_THROW(GetTemplate({loose}, nullptr), NilObjectException);
}

}  // namespace
