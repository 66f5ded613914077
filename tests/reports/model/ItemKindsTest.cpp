// The placed item kinds: their names and lookups, the setter rule, the
// constructors' checks and the copies that share style set and metadata.

#include "ModelTestSupport.h"

#include "platform/RuntimeException.h"
#include "reports/model/ItemArray.h"
#include "reports/model/MetadataArray.h"
#include "reports/model/StyleSet.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace QMR_Zadaru;
using ModelTest::Counted;

namespace {

// One picture, built on the first call and shared by the tests here. QImage copies of it keep its
// cache key, which lets the tests tell the same picture from an equal one.
const QImage &Picture()
{
    static const QImage picture = [] {
        QImage p(4, 3, QImage::Format_RGB32);
        p.fill(Qt::red);
        return p;
    }();
    return picture;
}

// What the tests need to run over the item kinds alike: the type name, a maker giving a new item
// on each call, and the expected names. The names are compared as a list, so their order counts
// too.
struct KindCase {
    const char *type;
    std::function<ItemRef()> make;
    QStringList keys;
};

// The arguments differ from one another, so swapped fields would show. Two rows stand out: a line
// is named by its ends instead of left, top, width and height, and a barcode has neither metadata
// nor style among its names. A new kind added here is run through both the name test and the copy
// test.
std::vector<KindCase> Kinds()
{
    return {
        {"rect", [] { return std::make_shared<RectItem>(1, 2, 3, 4); },
         {"type", "left", "top", "width", "height", "metadata", "style"}},
        {"round-rect", [] { return std::make_shared<RoundRectItem>(1, 2, 3, 4, 5, 6); },
         {"type", "left", "top", "width", "height", "corner-width", "corner-height", "metadata", "style"}},
        {"oval", [] { return std::make_shared<OvalItem>(1, 2, 3, 4); },
         {"type", "left", "top", "width", "height", "metadata", "style"}},
        {"line", [] { return std::make_shared<LineItem>(1, 2, 3, 4); },
         {"type", "x1", "y1", "x2", "y2", "metadata", "style"}},
        {"group", [] { return std::make_shared<GroupItem>(1, 2); },
         {"type", "left", "top", "items", "metadata", "style"}},
        {"text", [] { return std::make_shared<TextItem>(QStringLiteral("hello"), 1, 2, 3, 4); },
         {"type", "text", "left", "top", "width", "height", "metadata", "style"}},
        {"image", [] { return std::make_shared<ImageItem>(Picture(), 1, 2, 3, 4); },
         {"type", "left", "top", "width", "height", "image", "metadata", "style"}},
        {"barcode", [] { return std::make_shared<BarcodeItem>(1, 2, 3, 4); },
         {"type", "left", "top", "width", "height"}},
    };
}

TEST(ItemKindsTest, EachKindAnswersItsOwnNamesInAnyLetterCase)
{
    for (const KindCase &c : Kinds()) {
        // Names the kind in any failure below, since the same checks run for each of them.
        SCOPED_TRACE(c.type);
        const ItemRef item = c.make();
        const QStringList keys = item->Keys();
        EXPECT_EQ(keys, c.keys);
        // One list per kind, handed out itself.
        EXPECT_EQ(item->Keys().constData(), keys.constData());
        // Equal data pointers mean that the lists share one storage, here even between two
        // separate items, so asking for the names builds no new list.
        EXPECT_EQ(c.make()->Keys().constData(), keys.constData());
        EXPECT_EQ(item->Value(QStringLiteral("TYPE")).StringValue(), QString::fromLatin1(c.type));
        for (const QString &key : keys) {
            EXPECT_TRUE(item->HasKey(key.toUpper()));
            EXPECT_NO_THROW(item->Value(key.toUpper()));
        }
        // An unknown name has three outcomes: HasKey says no, Value raises, and Lookup gives back
        // the default it was handed.
        EXPECT_FALSE(item->HasKey(QStringLiteral("radius")));
        EXPECT_THROW(item->Value(QStringLiteral("radius")), KeyNotFoundException);
        EXPECT_EQ(item->Lookup(QStringLiteral("radius"), 7).Int64Value(), 7);
        // Splits off the barcode, the one kind here that does not answer to metadata or style.
        const bool shared = QString::fromLatin1(c.type) != QLatin1String("barcode");
        EXPECT_EQ(item->HasKey(QStringLiteral("Metadata")), shared);
        if (shared) {
            // A name answered with nil gives nil, not the default.
            EXPECT_TRUE(item->Lookup(QStringLiteral("metadata"), 1).IsNil());
            // The item's own style set comes back and not a copy, so changes made through the
            // looked-up object reach the item.
            EXPECT_EQ(item->Value(QStringLiteral("Style")).ObjectValue(), item->Style());
            // Until now the item had no metadata, as the nil above shows; adding the first pair
            // creates the object that the lookup then finds.
            item->AddMetadata({Pair{"a", 1}});
            EXPECT_EQ(item->Lookup(QStringLiteral("METADATA"), 1).ObjectValue(),
                      std::static_pointer_cast<Object>(item->Metadata));
        } else {
            // The barcode item has a style set and a text, yet its lookup knows neither name: the
            // default 5 comes back for each.
            EXPECT_EQ(item->Lookup(QStringLiteral("style"), 5).Int64Value(), 5);
            EXPECT_EQ(item->Lookup(QStringLiteral("metadata"), 5).Int64Value(), 5);
            EXPECT_EQ(item->Lookup(QStringLiteral("text"), 5).Int64Value(), 5);
        }
    }
}

// The numbers passed to a constructor differ from field to field, so a name answered from the
// wrong field gives a wrong number.
TEST(ItemKindsTest, LookupsGiveTheStoredValues)
{
    RoundRectItem round(1, 2, 3, 4, 5, 6);
    const struct {
        const char *key;
        double value;
    } roundKeys[] = {{"left", 1}, {"top", 2}, {"width", 3}, {"height", 4}, {"corner-width", 5}, {"corner-height", 6}};
    for (const auto &c : roundKeys) {
        // The type is checked apart from the value: whole numbers passed in still come out as
        // Double and not as an integer.
        EXPECT_EQ(round.Value(QString::fromLatin1(c.key)).GetType(), Variant::Type::Double);
        EXPECT_EQ(round.Value(QString::fromLatin1(c.key)).DoubleValue(), c.value) << c.key;
    }
    LineItem line(1, 2, 3, 4);
    EXPECT_EQ(line.Value(QStringLiteral("x1")).DoubleValue(), 1);
    EXPECT_EQ(line.Value(QStringLiteral("Y1")).DoubleValue(), 2);
    EXPECT_EQ(line.Value(QStringLiteral("x2")).DoubleValue(), 3);
    EXPECT_EQ(line.Value(QStringLiteral("y2")).DoubleValue(), 4);
    OvalItem oval(1, 2, 3, 4);
    // The ends are names of the line alone; an oval built from the same four numbers treats x1 as
    // unknown.
    EXPECT_FALSE(oval.HasKey(QStringLiteral("x1")));
    EXPECT_EQ(oval.Lookup(QStringLiteral("x1"), 7).Int64Value(), 7);
    TextItem text(QStringLiteral("Total"), 1, 2, 3, 4);
    text.SetAutoAdjustHeight(true);
    EXPECT_EQ(text.Lookup(QStringLiteral("TEXT"), 0).StringValue(), QStringLiteral("Total"));
    // Automatic height is switched on, but the lookup still gives the stored 4 and not a height
    // measured from the text.
    EXPECT_EQ(text.Value(QStringLiteral("height")).DoubleValue(), 4);
    EXPECT_THROW(text.Value(QStringLiteral("font")), KeyNotFoundException);
    ImageItem image(Picture());
    EXPECT_EQ(image.Value(QStringLiteral("image")).PictureValue().cacheKey(), Picture().cacheKey());
    // With the picture gone the name is still answered, now with nil, so a caller has to test for
    // nil before using the value as a picture.
    image.SetImage(QImage());
    EXPECT_TRUE(image.Value(QStringLiteral("image")).IsNil());
    GroupItem group(1, 2);
    group.Append(std::make_shared<RectItem>(0, 0, 1, 1));
    const auto items = group.Value(QStringLiteral("items")).ObjectAs<ItemArray>();
    // Stops here if the value is no ItemArray, before the pointer is used below.
    ASSERT_TRUE(items);
    EXPECT_EQ(items->Items.size(), 1u);
    // The array handed out is the group's own.
    EXPECT_EQ(group.Value(QStringLiteral("items")).ObjectValue(), std::static_pointer_cast<Object>(items));
}

// A setter changes only on a real change, announcing it once.
template <class Kind>
void ExpectSetterRule(const char *name, std::shared_ptr<Counted<Kind>> item, std::function<double()> get,
                      std::function<void(double)> set)
{
    SCOPED_TRACE(name);
    const double start = get();
    // The steps build on each other, so their order matters. From a start of 1, the nearest
    // doubles on either side are ignored, 1.5 is taken once and its repeat ignored. Then -5 is
    // taken, so setters accept a negative size that constructors refuse. Infinity set twice must
    // count once, though infinity minus infinity is NaN, which a comparison by difference alone
    // would get wrong.
    const struct {
        double value;
        bool change;
    } steps[] = {
        {start, false},
        {std::nextafter(start, 1e9), false},
        {std::nextafter(start, -1e9), false},
        {start + 0.5, true},
        {start + 0.5, false},
        {-5, true},
        {std::numeric_limits<double>::infinity(), true},
        {std::numeric_limits<double>::infinity(), false},
        {1e300, true},
    };
    for (const auto &s : steps) {
        // Counts are compared as differences, because one item serves several runs and its counter
        // is not reset between them.
        const int before = item->changes;
        const double old = get();
        set(s.value);
        EXPECT_EQ(item->changes - before, s.change ? 1 : 0) << s.value;
        // An ignored value must not be stored either: after a step to the nearest double, the
        // getter still gives the old value exactly.
        EXPECT_EQ(get(), s.change ? s.value : old) << s.value;
    }
}

// Each call pairs the getter and setter of one field with the item that counts the announcements.
// A run leaves its field at 1e300; the next run on that item takes another field and reads its own
// start, so the runs do not disturb each other.
TEST(ItemKindsTest, GeometrySettersAnnounceOnlyRealChanges)
{
    auto rect = std::make_shared<Counted<RectItem>>(1, 2, 3, 4);
    ExpectSetterRule<RectItem>("rect left", rect, [&] { return rect->Left(); }, [&](double v) { rect->SetLeft(v); });
    ExpectSetterRule<RectItem>("rect top", rect, [&] { return rect->Top(); }, [&](double v) { rect->SetTop(v); });
    ExpectSetterRule<RectItem>("rect width", rect, [&] { return rect->Width(); }, [&](double v) { rect->SetWidth(v); });
    ExpectSetterRule<RectItem>("rect height", rect, [&] { return rect->Height(); }, [&](double v) { rect->SetHeight(v); });
    auto round = std::make_shared<Counted<RoundRectItem>>(1, 2, 3, 4, 5, 6);
    ExpectSetterRule<RoundRectItem>("corner width", round, [&] { return round->CornerWidth(); },
                                    [&](double v) { round->SetCornerWidth(v); });
    ExpectSetterRule<RoundRectItem>("corner height", round, [&] { return round->CornerHeight(); },
                                    [&](double v) { round->SetCornerHeight(v); });
    auto oval = std::make_shared<Counted<OvalItem>>(1, 2, 3, 4);
    ExpectSetterRule<OvalItem>("oval width", oval, [&] { return oval->Width(); }, [&](double v) { oval->SetWidth(v); });
    auto line = std::make_shared<Counted<LineItem>>(1, 2, 3, 4);
    // The ends are used here because each moves alone; setting a line's left or top shifts both
    // ends and has its own test further down.
    ExpectSetterRule<LineItem>("x1", line, [&] { return line->X1(); }, [&](double v) { line->SetX1(v); });
    ExpectSetterRule<LineItem>("y2", line, [&] { return line->Y2(); }, [&](double v) { line->SetY2(v); });
    auto group = std::make_shared<Counted<GroupItem>>(1, 2);
    ExpectSetterRule<GroupItem>("group left", group, [&] { return group->Left(); }, [&](double v) { group->SetLeft(v); });
    ExpectSetterRule<GroupItem>("group top", group, [&] { return group->Top(); }, [&](double v) { group->SetTop(v); });
    auto text = std::make_shared<Counted<TextItem>>(QStringLiteral("a"), 1, 2, 3, 4);
    ExpectSetterRule<TextItem>("text width", text, [&] { return text->Width(); }, [&](double v) { text->SetWidth(v); });
    auto image = std::make_shared<Counted<ImageItem>>(Picture(), 1, 2, 3, 4);
    ExpectSetterRule<ImageItem>("image top", image, [&] { return image->Top(); }, [&](double v) { image->SetTop(v); });
    auto barcode = std::make_shared<Counted<BarcodeItem>>(1, 2, 3, 4);
    ExpectSetterRule<BarcodeItem>("barcode height", barcode, [&] { return barcode->Height(); },
                                  [&](double v) { barcode->SetHeight(v); });
    // NaN is never equal to itself: every NaN assignment counts as a change.
    rect->changes = 0;
    rect->SetLeft(std::nan(""));
    rect->SetLeft(std::nan(""));
    EXPECT_EQ(rect->changes, 2);
}

// Unlike the geometry setters, these have no tolerance: texts differ by letter case, numbers by
// value and pictures by identity. The flags and the PicString are stored without an announcement.
TEST(ItemKindsTest, TextPictureAndNumberSettersCompareExactlyAndFlagsAnnounceNothing)
{
    auto text = std::make_shared<Counted<TextItem>>(QStringLiteral("ABC"), 0, 0, 10, 10);
    text->SetText(QStringLiteral("ABC"));
    EXPECT_EQ(text->changes, 0);
    text->SetText(QStringLiteral("abc"));
    EXPECT_EQ(text->changes, 1);
    text->SetAutoAdjustHeight(true);
    text->SetWrapLines(true);
    text->SetPicString(QImage());
    // Still the one change from the text; the three setters above added none.
    EXPECT_EQ(text->changes, 1);

    auto barcode = std::make_shared<Counted<BarcodeItem>>(0, 0, 1, 1);
    // A new barcode starts with number 8 and an empty text, so setting the same again below is no
    // change.
    EXPECT_EQ(barcode->BarcodeFormat(), 8);
    EXPECT_TRUE(barcode->Text().isEmpty());
    barcode->SetBarcodeFormat(8);
    barcode->SetText(QString());
    EXPECT_EQ(barcode->changes, 0);
    // Neither 0 nor 79 is a key in the table of symbologies, yet the setter takes both: it does
    // not check the number.
    for (qint64 number : {0, 79})
        barcode->SetBarcodeFormat(number);
    EXPECT_EQ(barcode->BarcodeFormat(), 79);
    barcode->SetText(QStringLiteral("Data"));
    barcode->SetText(QStringLiteral("data"));
    barcode->SetText(QStringLiteral("data"));
    // Four changes: the numbers 0 and 79, then "Data" and "data", which differ in case. The
    // repeated "data" adds none.
    EXPECT_EQ(barcode->changes, 4);

    auto image = std::make_shared<Counted<ImageItem>>(Picture());
    // Without a box the item measures itself by the picture, 4 x 3.
    EXPECT_EQ(image->Width(), 4);
    EXPECT_EQ(image->Height(), 3);
    EXPECT_TRUE(image->RetainAspectRatio());
    image->SetImage(Picture());
    image->SetRetainAspectRatio(false);
    EXPECT_EQ(image->changes, 0);
    // copy() makes a picture with the same pixels but storage of its own. It counts as a change,
    // so pictures are compared by identity and not pixel by pixel.
    const QImage copy = Picture().copy();
    image->SetImage(copy);
    EXPECT_EQ(image->changes, 1);
    image->SetImage(QImage());
    image->SetImage(QImage());
    // One for the deep copy and one for the first null picture; null after null is no change.
    EXPECT_EQ(image->changes, 2);
    EXPECT_TRUE(image->Image().isNull());
    // An item may hold no picture: alone, nil makes a 0 x 0 box.
    ImageItem none{QImage()};
    EXPECT_EQ(none.Bounds().Width(), 0);
    EXPECT_EQ(none.Bounds().Height(), 0);
}

TEST(ItemKindsTest, ConstructorsRefuseANilStyleThenANegativeSize)
{
    const StyleSetRef nil;
    // Runs one constructor and checks both the exact class and the message, so a subclass of
    // RuntimeException fails too. Any other exception leaves the helper and fails the test.
    const auto expectMessage = [](auto make, const char *message) {
        try {
            make();
            // Reached only if the constructor did not throw; without it a missing check would pass
            // unnoticed.
            ADD_FAILURE() << "no exception for " << message;
        } catch (const RuntimeException &e) {
            EXPECT_EQ(e.ClassName(), QStringLiteral("RuntimeException"));
            EXPECT_EQ(e.Message(), QString::fromLatin1(message));
        }
    };
    const char *const nilStyle = "Style cannot be Nil";
    // Both faults at once, a nil style and a size of -1: the style's message shows which check
    // comes first.
    expectMessage([&] { RectItem(0, 0, -1, -1, nil); }, nilStyle);
    expectMessage([&] { RoundRectItem(0, 0, 1, 1, 1, 1, nil); }, nilStyle);
    expectMessage([&] { OvalItem(0, 0, 1, 1, nil); }, nilStyle);
    expectMessage([&] { LineItem(0, 0, 1, 1, nil); }, nilStyle);
    expectMessage([&] { GroupItem(0, 0, ItemList(), nil); }, nilStyle);
    expectMessage([&] { GroupItem(0, 0, nil); }, nilStyle);
    expectMessage([&] { TextItem(QString(), 0, 0, 1, 1, nil); }, nilStyle);
    // The braces are needed: TextItem(nil); with round brackets would declare a new variable named
    // nil instead of building an item from the nil style.
    expectMessage([&] { TextItem{nil}; }, nilStyle);
    expectMessage([&] { BarcodeItem(0, 0, 1, 1, nil); }, nilStyle);
    expectMessage([&] { ImageItem(Picture(), 0, 0, 1, 1, nil); }, nilStyle);
    // The image tests its size before its style.
    expectMessage([&] { ImageItem(Picture(), 0, 0, -1, 1, nil); }, "");
    // Each side is negative once while the other is zero, so both must be checked, and even -0.5
    // is refused. The expected message is empty.
    for (const auto &[w, h] : {std::pair{-1.0, 0.0}, std::pair{0.0, -0.5}}) {
        expectMessage([&] { RectItem(0, 0, w, h); }, "");
        // The negative corners are not what is refused here: the same -3 passes below with a size
        // of zero.
        expectMessage([&] { RoundRectItem(0, 0, w, h, -3, -3); }, "");
        expectMessage([&] { OvalItem(0, 0, w, h); }, "");
        expectMessage([&] { TextItem(QString(), 0, 0, w, h); }, "");
        expectMessage([&] { BarcodeItem(0, 0, w, h); }, "");
        expectMessage([&] { ImageItem(Picture(), 0, 0, w, h); }, "");
    }
    // Zero sizes, negative corners and any line are accepted.
    RoundRectItem round(0, 0, 0, 0, -3, -3);
    EXPECT_EQ(round.CornerWidth(), -3);
    LineItem line(5, 5, -5, -5);
    BarcodeItem barcode(-5, -5, 10, 10);
    // Only sizes are checked, so an item may start left of or above the origin.
    EXPECT_EQ(barcode.Bounds().Left(), -5);
    // Without a set each item has a fresh one of its own.
    RectItem a(0, 0, 1, 1), b(0, 0, 1, 1);
    // Were the default set shared, styling one item would change every other item built without a
    // set.
    EXPECT_NE(a.Style(), b.Style());
    EXPECT_TRUE(a.Style()->Keys().isEmpty());
    auto shared = std::make_shared<StyleSet>();
    OvalItem c(0, 0, 1, 1, shared);
    // A set passed in is kept as it is and not copied, so items can be given a common style on
    // purpose.
    EXPECT_EQ(c.Style(), shared);
}

// Clone makes a new item with its own geometry that points to the same style set and metadata. The
// fields its creator filled in start empty, apart from the field name of a text. Code that copies
// an item and then styles it changes the source as well.
TEST(ItemKindsTest, CopiesShareStyleAndMetadataButNotTheCreatorsFields)
{
    // Sets each creator field to something not empty, so an empty field on the copy shows that it
    // was left out and not that it had nothing to carry.
    const auto fill = [](Item &item) {
        item.Aggregate = QStringLiteral("sum");
        item.FieldName = QStringLiteral("entries.duration");
        item.Formatting = QStringLiteral("#0.00");
        item.Tag = QStringLiteral("uid-1");
        item.AddMetadata({Pair{"DateFormat", "short"}});
    };
    for (const KindCase &c : Kinds()) {
        SCOPED_TRACE(c.type);
        const ItemRef source = c.make();
        fill(*source);
        const ItemRef copy = source->Clone();
        EXPECT_NE(copy, source);
        EXPECT_EQ(copy->Style(), source->Style());
        // The same object and not an equal one; it parts only when one of the items adds to its
        // metadata, as below.
        EXPECT_EQ(copy->Metadata, source->Metadata);
        EXPECT_TRUE(copy->Aggregate.isEmpty());
        EXPECT_TRUE(copy->Formatting.isEmpty());
        EXPECT_TRUE(copy->Tag.IsNil());
        // Only a text copy keeps the field it shows.
        EXPECT_EQ(copy->FieldName.isEmpty(), QString::fromLatin1(c.type) != QLatin1String("text"));
        EXPECT_EQ(copy->Bounds().Left(), source->Bounds().Left());
        EXPECT_EQ(copy->Bounds().Height(), source->Bounds().Height());
        // Changing the style through the copy reaches the source, which is the opposite of what
        // metadata does below.
        copy->Style()->SetLineColor(Color(1, 2, 3));
        EXPECT_EQ(source->Style()->LineColor(), Color(1, 2, 3));
        // New metadata on the copy leaves the source's object alone.
        copy->AddMetadata({Pair{"Extra", 1}});
        // AddMetadata gives the copy a new object instead of adding to the shared one, so the
        // source never sees the added name.
        EXPECT_FALSE(std::dynamic_pointer_cast<INameLookup>(source->Metadata)->HasKey(QStringLiteral("Extra")));
        // Moving goes through the IPlaced interface, reached by a cast because the loop holds
        // plain Item references. The raw pointer stays valid as long as the copy is held.
        auto *placed = dynamic_cast<IPlaced *>(copy.get());
        ASSERT_TRUE(placed);
        placed->SetLeft(500);
        EXPECT_NE(source->Bounds().Left(), 500);
    }
    auto text = std::make_shared<TextItem>(QStringLiteral("x"), 0, 0, 10, 10);
    text->SetAutoAdjustHeight(true);
    text->SetWrapLines(true);
    text->oBackgroundRect = std::make_shared<RectItem>(0, 0, 10, 10);
    text->Bounds();
    const auto textCopy = std::static_pointer_cast<TextItem>(text->Clone());
    // The layout flags belong to the text and are copied, but the background rectangle is not: the
    // copy starts without one.
    EXPECT_TRUE(textCopy->AutoAdjustHeight());
    EXPECT_TRUE(textCopy->WrapLines());
    EXPECT_FALSE(textCopy->oBackgroundRect);
    // The typed copy constructors do the same; nil is refused.
    EXPECT_EQ(RectItem(std::make_shared<RectItem>(1, 2, 3, 4)).Width(), 3);
    // The null pointer's type picks the copy constructor of each kind, which must refuse it before
    // reading any field from it.
    EXPECT_THROW(RectItem(std::shared_ptr<const RectItem>()), NilObjectException);
    EXPECT_THROW(RoundRectItem(std::shared_ptr<const RoundRectItem>()), NilObjectException);
    EXPECT_THROW(OvalItem(std::shared_ptr<const OvalItem>()), NilObjectException);
    EXPECT_THROW(LineItem(std::shared_ptr<const LineItem>()), NilObjectException);
    EXPECT_THROW(GroupItem(std::shared_ptr<const GroupItem>()), NilObjectException);
    EXPECT_THROW(TextItem(std::shared_ptr<const TextItem>()), NilObjectException);
    EXPECT_THROW(ImageItem(std::shared_ptr<const ImageItem>()), NilObjectException);
    EXPECT_THROW(BarcodeItem(std::shared_ptr<const BarcodeItem>()), NilObjectException);
}

// Bounds sorts the two ends, so its left and top are the smaller coordinates and its size is not
// negative. The ends themselves stay as given: for 50, 40 to 10, 0 the box starts at 10, 0 and
// measures 40 x 40.
TEST(ItemKindsTest, ALineMovesBothEndsAndBoxesThemNormalised)
{
    const struct {
        double x1, y1, x2, y2;
        double left, top, width, height;
    } boxes[] = {
        {10, 20, 10, 20, 10, 20, 0, 0},
        {50, 40, 10, 0, 10, 0, 40, 40},
        {10, 5, 50, 25, 10, 5, 40, 20},
        {0, 10, 30, 10, 0, 10, 30, 0},
    };
    for (const auto &c : boxes) {
        LineItem line(c.x1, c.y1, c.x2, c.y2);
        const QMR_Zadaru::Rect r = line.Bounds();
        EXPECT_EQ(r.Left(), c.left);
        EXPECT_EQ(r.Top(), c.top);
        EXPECT_EQ(r.Width(), c.width);
        EXPECT_EQ(r.Height(), c.height);
        // Left and Top mean the first end and not the box's corner: in the second row Left is 50
        // while the box starts at 10.
        EXPECT_EQ(line.Left(), c.x1);
        EXPECT_EQ(line.Top(), c.y1);
    }
    auto line = std::make_shared<Counted<LineItem>>(10, 5, 50, 25);
    // Setting the left carries the whole line along: x1 goes from 10 to 30, so x2 moves by the
    // same 20, from 50 to 70. Two fields change, but one change is announced.
    line->SetLeft(30);
    EXPECT_EQ(line->X1(), 30);
    EXPECT_EQ(line->X2(), 70);
    EXPECT_EQ(line->changes, 1);
    line->SetTop(5);
    EXPECT_EQ(line->changes, 1);
    // A shift of -10 takes y1 from 5 to -5 and y2 from 25 to 15, so the height of 20 is kept.
    line->SetTop(-5);
    EXPECT_EQ(line->Y1(), -5);
    EXPECT_EQ(line->Y2(), 15);
    EXPECT_EQ(line->changes, 2);
    // Setting one end moves that end alone. The line now runs from 30 back to 0, so the box's left
    // and the line's Left differ.
    line->SetX2(0);
    EXPECT_EQ(line->Bounds().Left(), 0);
    EXPECT_EQ(line->Left(), 30);
}

// The base class answers as having no names at all, and what depends on a kind, its box and its
// copy, raises. Code handed an Item of no kind must expect that.
TEST(ItemKindsTest, APlainItemIsNoKind)
{
    Item item;
    EXPECT_FALSE(item.HasKey(QStringLiteral("type")));
    EXPECT_TRUE(item.Keys().isEmpty());
    EXPECT_EQ(item.Lookup(QStringLiteral("type"), 7).Int64Value(), 7);
    EXPECT_THROW(item.Value(QStringLiteral("type")), KeyNotFoundException);
    EXPECT_THROW(item.Bounds(), RuntimeException);
    EXPECT_THROW(item.Clone(), RuntimeException);
    // The list of inner items is the milder case: it is empty and does not raise, so walking an
    // item tree needs no test for groups here.
    EXPECT_TRUE(item.Items().empty());
    EXPECT_THROW(item.SetStyle(nullptr), RuntimeException);
    // The refused nil left the style set in place; an item keeps a style even after a failed
    // SetStyle.
    EXPECT_TRUE(item.Style());
}

}  // namespace
