/*
 * Runs single report definition items through EngineProbe's CreateItems and checks the page items
 * that come back: their kind, bounds, text, picture and style. A test fills in a definition by
 * hand, passes it with a bare band and in some cases a data row, and casts the one result to the
 * kind it expects. The style table must be set up before items are built, which the fixture does
 * ahead of each test. The picture tests also depend on process-wide state, the image library's
 * cache and the application data folder, so they reset both before writing their PNG.
 */
#include "EngineProbe.h"

#include "platform/RuntimeException.h"
#include "platform/ScopeGuard.h"
#include "reports/definition/items/ImageLibrary.h"
#include "reports/definition/items/PrintBarcode.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/model/BarcodeItem.h"
#include "reports/model/ImageItem.h"
#include "reports/model/LineItem.h"
#include "reports/model/OvalItem.h"
#include "reports/model/PreferencesModule.h"
#include "reports/model/RectItem.h"
#include "reports/model/RoundRectItem.h"
#include "reports/model/StyleSet.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace DEZ_PrintKit;
using namespace QMR_Zadaru;

namespace {

// GoogleTest creates a new fixture object for each test, so the engine, its style table and the
// band never carry over from one test to the next.
class ItemBuildTest : public ::testing::Test {
protected:
    // An empty style list is enough here: it still leaves the table and the DefaultStyle entry
    // without which CreateItems throws, as the last test shows.
    void SetUp() override { engine.SetupZadaruStyles(Json("[]")); }

    // Returns null both for an empty list and for an item of another kind. The size check does not
    // stop the test, so callers assert the result before using it.
    template <class T>
    static std::shared_ptr<T> only(const ItemList &items)
    {
        EXPECT_EQ(items.size(), 1u);
        return items.empty() ? nullptr : std::dynamic_pointer_cast<T>(items[0]);
    }
    // The default alias is the key that row() fills, so a field made here finds its value there
    // without further setup.
    static std::shared_ptr<PrintField> field(qint64 type, const QString &alias = QStringLiteral("t.a"))
    {
        auto f = std::make_shared<PrintField>(nullptr);
        f->Type = type;
        f->FieldName = alias;
        f->Alias = alias;
        f->Left = 5;
        f->SetTop(6);
        f->Width = 70;
        f->Height = 20;
        f->BarcodeFormat = 58;
        return f;
    }
    static DictionaryRef row(const Variant &value)
    {
        auto d = std::make_shared<Dictionary>();
        d->SetValue(QStringLiteral("t.a"), value);
        return d;
    }

    EngineProbe engine{nullptr, Json("{}")};
    PrintBandRef band = std::make_shared<PrintBand>(nullptr);
};

TEST_F(ItemBuildTest, ShapesLinesAndBarcodesKeepTheirGeometryAndOwnStyles)
{
    auto line = std::make_shared<PrintLine>(nullptr);
    line->Left = 50;
    line->SetTop(8);
    line->X2 = 10;  // left of Left: kept as it is
    line->Y2 = 30;
    line->LineColor = Color(1, 2, 3, 0);
    line->LineWidth = 3;
    auto l = only<LineItem>(engine.CreateItems(line, band));
    ASSERT_TRUE(l);
    // The bounds start at the smaller x, min(50, 10) = 10, and are 50 - 10 = 40 wide, so a line
    // running leftwards gets no negative width.
    EXPECT_EQ(l->Bounds().Left(), 10);
    EXPECT_EQ(l->Bounds().Width(), 40);
    EXPECT_EQ(l->Style()->LineColor(), Color(1, 2, 3, 0));
    EXPECT_EQ(l->Style()->LineWidth(), 3);

    struct Corner {
        double w, h;
        bool round;
    };
    // One non-zero corner measure is enough for a rounded rectangle; only 0 by 0 gives the plain
    // one.
    for (const Corner &c : {Corner{0, 0, false}, Corner{0, 5, true}, Corner{4, 0, true}}) {
        auto rect = std::make_shared<PrintRect>(nullptr);
        rect->Left = 1;
        rect->SetTop(2);
        rect->Width = 30;
        rect->Height = 40;
        rect->CornerWidth = c.w;
        rect->CornerHeight = c.h;
        rect->FillColor = Color(9, 9, 9, 0);
        rect->LineColor = Color(7, 7, 7, 0);
        rect->LineWidth = 2;
        const ItemList items = engine.CreateItems(rect, band);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(bool(std::dynamic_pointer_cast<RoundRectItem>(items[0])), c.round);
        // The two kinds must exclude each other, so a RoundRectItem may not pass a cast to
        // RectItem.
        EXPECT_EQ(bool(std::dynamic_pointer_cast<RectItem>(items[0])), !c.round);
        const StyleSetRef style = items[0]->Style();
        // Exactly three keys: the item carries the fill and line settings of its definition and
        // nothing merged in from elsewhere.
        EXPECT_EQ(style->Keys().size(), 3);
        EXPECT_EQ(style->FillColor(), Color(9, 9, 9, 0));
        EXPECT_EQ(style->LineColor(), Color(7, 7, 7, 0));
        EXPECT_EQ(style->LineWidth(), 2);
        EXPECT_EQ(items[0]->Bounds().Height(), 40);
    }
    auto oval = std::make_shared<PrintOval>(nullptr);
    oval->FillColor = Color(4, 4, 4, 0);
    auto o = only<OvalItem>(engine.CreateItems(oval, band));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->Style()->FillColor(), Color(4, 4, 4, 0));

    auto code = std::make_shared<PrintBarcode>(nullptr);
    code->BarcodeFormat = 20;
    code->BarcodeText = QStringLiteral("4711");
    // The row holds a value on purpose: a PrintBarcode takes its text from the definition, not
    // from the data.
    auto b = only<BarcodeItem>(engine.CreateItems(code, band, row(QStringLiteral("ignored"))));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->BarcodeFormat(), 20);
    EXPECT_EQ(b->Text(), QStringLiteral("4711"));
    EXPECT_TRUE(b->Style()->Keys().isEmpty());

    // Any other kind, a band included, yields nothing.
    EXPECT_TRUE(engine.CreateItems(band, band).empty());
}

TEST_F(ItemBuildTest, ImageAndBarcodeFieldsMakeOnlyTheirOwnItem)
{
    // Called without a row argument, both kinds yield nothing. That differs from passing a null
    // row, which further down still gives a barcode item.
    EXPECT_TRUE(engine.CreateItems(field(PrintField::Image), band).empty());
    EXPECT_TRUE(engine.CreateItems(field(PrintField::Barcode), band).empty());
    auto b = only<BarcodeItem>(engine.CreateItems(field(PrintField::Barcode), band, row(qint64(12345))));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Text(), QStringLiteral("12345"));
    EXPECT_EQ(b->BarcodeFormat(), 58);
    EXPECT_EQ(b->Bounds().Left(), 5);
    EXPECT_EQ(b->Bounds().Top(), 6);
    // No row reads as NULL: an empty barcode, not a crash.
    auto empty = only<BarcodeItem>(engine.CreateItems(field(PrintField::Barcode), band, DictionaryRef()));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Text(), QString());
}

TEST_F(ItemBuildTest, LibraryPicturesComeFromTheImageFolder)
{
    // The cache is static, so pictures loaded by earlier tests are dropped before the folder
    // changes.
    ImageLibrary::ClearCache();
    PreferencesModule::SetApplicationDataFolder(TestEnvironment::NewFolder(QStringLiteral("appdata")));
    QDir().mkpath(PreferencesModule::AppImageDirectory());
    QImage picture(8, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QDir(PreferencesModule::AppImageDirectory()).filePath(QStringLiteral("logo.png")), "PNG"));
    auto image = std::make_shared<PrintImage>(nullptr);
    // The definition names the picture without its extension: "logo" finds logo.png.
    image->Name = QStringLiteral("logo");
    image->RetainAspectRatio = false;
    image->Left = 3;
    image->Width = 40;
    image->Height = 20;
    auto out = only<ImageItem>(engine.CreateItems(image, band, DictionaryRef()));
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->RetainAspectRatio());
    EXPECT_EQ(out->Bounds().Width(), 40);
    // An empty, blank or unknown name gives no item at all, neither an exception nor an empty
    // picture.
    for (const char *name : {"", "  ", "missing"}) {
        image->Name = QString::fromLatin1(name);
        EXPECT_TRUE(engine.CreateItems(image, band, row(1)).empty()) << name;
    }
}

// A library picture too large for the library's cache is still decoded once
// a run: every row's item shows the same picture, not a copy of its own.
TEST_F(ItemBuildTest, ALibraryPictureIsDecodedOnceForAllRowsOfARun)
{
    ImageLibrary::ClearCache();
    // At four bytes a pixel the picture takes 64 * 32 * 4 = 8192 bytes, far over this limit, so
    // the library's cache cannot be what makes the rows share it.
    ImageLibrary::SetCacheLimit(16);
    // The limit outlives the test, and a failed ASSERT returns early; the guard puts it back on
    // either path.
    const ScopeGuard restore([] { ImageLibrary::SetCacheLimit(64 * 1024 * 1024); });
    PreferencesModule::SetApplicationDataFolder(TestEnvironment::NewFolder(QStringLiteral("appdata")));
    QDir().mkpath(PreferencesModule::AppImageDirectory());
    QImage picture(64, 32, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(
        QDir(PreferencesModule::AppImageDirectory()).filePath(QStringLiteral("big.png")), "PNG"));
    auto image = std::make_shared<PrintImage>(nullptr);
    image->Name = QStringLiteral("big");
    image->Width = 40;
    image->Height = 20;
    QList<qint64> keys;
    for (int r = 0; r < 3; ++r) {
        auto out = only<ImageItem>(engine.CreateItems(image, band, row(r)));
        ASSERT_TRUE(out);
        // The picture keeps its own pixel size; the 40 by 20 of the definition does not rescale
        // it.
        EXPECT_EQ(out->Image().size(), QSize(64, 32));
        // QImage copies that share their data have the same cacheKey, while a second decode would
        // get a new one.
        keys << out->Image().cacheKey();
    }
    EXPECT_EQ(keys, QList<qint64>({ keys[0], keys[0], keys[0] }));
}

TEST_F(ItemBuildTest, StyleTableFaultsRaiseForEveryKind)
{
    auto line = std::make_shared<PrintLine>(nullptr);
    // SetupZadaruStyles is not called on this probe, so there is no table at all. The next cases
    // go one step further each: a table without DefaultStyle, then a DefaultStyle that holds a
    // string.
    EngineProbe noTable(nullptr, Json("{}"));
    EXPECT_THROW(noTable.CreateItems(line, band), NilObjectException);
    EngineProbe noDefault(nullptr, Json("{}"));
    noDefault.dictZadaruStyles = std::make_shared<Dictionary>();
    EXPECT_THROW(noDefault.CreateItems(line, band), KeyNotFoundException);
    noDefault.dictZadaruStyles->SetValue(QStringLiteral("DefaultStyle"), QStringLiteral("not a style"));
    EXPECT_THROW(noDefault.CreateItems(line, band), IllegalCastException);
    // This goes through the fixture's engine, whose styles are complete, so the exception comes
    // from the width of -1. Its type is left open.
    auto negative = std::make_shared<PrintRect>(nullptr);
    negative->Width = -1;
    EXPECT_ANY_THROW(engine.CreateItems(negative, band));
}

}  // namespace
