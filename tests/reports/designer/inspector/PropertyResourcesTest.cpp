/*
 * Checks the menus and the dictionary behind the inspector's rows: schema, pictures, fonts, field
 * types and constants. The tests call a builder directly or go through Kit::GetTemplate, then read
 * the result from the returned rows or from the kit's globals. Those globals outlive a single
 * call, so the order of calls within a test decides what is rebuilt and what stays. Menus are
 * compared by their texts when the content matters, and by pointer when the question is whether
 * the same menu was kept.
 */
#include "InspectorFixture.h"

#include "platform/SQLiteDatabase.h"
#include "reports/designer/inspector/MenuProperty.h"
#include "reports/model/PreferencesModule.h"

#include <QFontDatabase>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace Kit = DEZ_PropertyListKit;

namespace {

class PropertyResourcesTest : public InspectorFixture {
protected:
    // Reads the top level only; the fields under a table have to be walked separately.
    static QStringList texts(const MenuItemRef &menu)
    {
        QStringList out;
        for (const auto &child : menu->Children())
            out << child->Text;
        return out;
    }
};

TEST_F(PropertyResourcesTest, TheSchemaMenuListsTablesAndViewsWithTaggedFields)
{
    // The connection is a global, so it is cleared here instead of relying on what ran before.
    // Without one the builder returns an empty menu, not null.
    Kit::moDBWrapper = nullptr;
    EXPECT_EQ(Kit::BuildSchemaMenu()->Count(), 0);

    const QString path = TestEnvironment::NewFolder(QStringLiteral("schema")) + QStringLiteral("/shop.db");
    {
        SQLiteDatabase db;
        db.SetDatabaseFile(path);
        ASSERT_TRUE(db.CreateDatabaseFile());
        ASSERT_TRUE(db.SQLExecute(QStringLiteral("CREATE TABLE orders (id INTEGER PRIMARY KEY, total REAL);"
                                                 "CREATE VIEW open_orders AS SELECT id FROM orders;")));
        db.Close();
    }
    auto connection = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
    connection->SetSQLiteDatabaseFile(path);
    connection->LoadSchema(nullptr, false);
    Kit::moDBWrapper = connection;
    const MenuItemRef menu = Kit::BuildSchemaMenu();
    EXPECT_EQ(texts(menu), (QStringList{"orders", "open_orders"}));
    QStringList tags;
    // Each tag joins table and field, while the text is the bare field name: total in orders gives
    // "orders.total=total".
    for (const auto &table : menu->Children())
        for (const auto &field : table->Children())
            tags << field->Tag.StringValue() + QLatin1Char('=') + field->Text;
    EXPECT_EQ(tags, (QStringList{"orders.id=id", "orders.total=total", "open_orders.id=id"}));

    // A single object's list rebuilds it from its connection; several leave it.
    const auto band = addBand(QStringLiteral("Body"));
    auto a = addItem<DEZ_PrintKit::PrintRect>(band, QStringLiteral("A"));
    auto b = addItem<DEZ_PrintKit::PrintRect>(band, QStringLiteral("B"));
    Kit::GetTemplate({a}, connection);
    const MenuItemRef kept = Kit::mnuSchema;
    EXPECT_EQ(texts(kept), (QStringList{"orders", "open_orders"}));
    // Two objects with a null connection replace neither the menu nor the connection. The next
    // call passes the same null with one object, and there both are replaced.
    Kit::GetTemplate({a, b}, nullptr);
    EXPECT_EQ(Kit::mnuSchema, kept);
    EXPECT_EQ(Kit::moDBWrapper, connection);
    Kit::GetTemplate({a}, nullptr);
    EXPECT_EQ(Kit::mnuSchema->Count(), 0);
    EXPECT_EQ(Kit::moDBWrapper, nullptr);
}

TEST_F(PropertyResourcesTest, TheImageMenuOffersEveryPNGOfTheLibraryByName)
{
    const QString folder = PreferencesModule::AppImageDirectory();
    // Seal.PNG shows that the extension is matched whatever its case, my.pngfile.png that just the
    // last suffix is cut, and the bare "png" that the dot is required.
    for (const char *name : {"logo.png", "Seal.PNG", "my.pngfile.png", "notes.txt", "png"}) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList offered = texts(Kit::GetImageNames());
    // Sorting removes any dependence on the folder's order. It is case-sensitive, so "Seal" comes
    // before "logo".
    offered.sort();
    EXPECT_EQ(offered, (QStringList{"Seal", "logo", "my.pngfile"}));

    // A picture added later is offered by the next single picture's list.
    QFile added(folder + QStringLiteral("/stamp.png"));
    ASSERT_TRUE(added.open(QIODevice::WriteOnly));
    added.close();
    const auto band = addBand(QStringLiteral("Body"));
    auto image = addItem<DEZ_PrintKit::PrintImage>(band, QStringLiteral("I"));
    const auto rows = Kit::GetTemplate({image}, nullptr);
    const auto name = rowAs<Kit::MenuProperty>(rows, QStringLiteral("Name"));
    ASSERT_TRUE(name);
    EXPECT_TRUE(texts(name->oMenu).contains(QStringLiteral("stamp")));
}

TEST_F(PropertyResourcesTest, FontsAreListedOnceAndFieldTypesNamedFromZeroToFour)
{
    const auto band = addBand(QStringLiteral("Body"));
    auto text = addItem<DEZ_PrintKit::PrintText>(band, QStringLiteral("T"));
    Kit::GetTemplate({text}, nullptr);
    const MenuItemRef fonts = Kit::mnuFonts;
    ASSERT_TRUE(fonts);
    EXPECT_EQ(texts(fonts), QFontDatabase::families());
    // An empty selection must leave the font menu alone, hence the pointer comparison.
    Kit::GetTemplate({}, nullptr);
    EXPECT_EQ(Kit::mnuFonts, fonts);

    Kit::BuildFieldTypesDictionary();
    const DictionaryRef types = Kit::dictPrintFieldTypes;
    // Stops the test on a wrong count, because the loop below reads entries by position.
    ASSERT_EQ(types->Count(), 5);
    const char *names[] = {"Text", "Number", "Image", "Barcode", "Checkbox"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(types->Key(i), Variant(i));
        EXPECT_EQ(types->ValueAt(i).StringValue(), QString::fromLatin1(names[i]));
    }
}

TEST_F(PropertyResourcesTest, TheConstantsMenuIsMadeAnewForEveryConstant)
{
    auto connection = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
    const auto band = addBand(QStringLiteral("Body"));
    auto constant = addItem<DEZ_PrintKit::PrintConstant>(band, QStringLiteral("K"));
    constant->ConstantKey = QStringLiteral("Company");
    // No constants table yet: none offered, none made.
    auto rows = Kit::GetTemplate({constant}, connection);
    EXPECT_EQ(rowAs<Kit::MenuProperty>(rows, QStringLiteral("ConstantKey"))->oMenu->Count(), 0);
    EXPECT_EQ(row(rows, QStringLiteral("ConstantKey"))->Value, Variant(QStringLiteral("Company")));
    // Building the row must not create the dictionary as a side effect; it is still null until
    // Constants() is called below.
    EXPECT_EQ(connection->oDBInfo->dictConstants, nullptr);

    const DictionaryRef constants = connection->Constants();
    constants->SetValue(QStringLiteral("Company"), QStringLiteral("ACME"));
    constants->SetValue(QStringLiteral("Street"), QStringLiteral("Main"));
    constants->SetValue(QStringLiteral("City"), QStringLiteral("Springfield"));
    rows = Kit::GetTemplate({constant}, connection);
    const MenuItemRef three = rowAs<Kit::MenuProperty>(rows, QStringLiteral("ConstantKey"))->oMenu;
    EXPECT_EQ(texts(three), (QStringList{"Company", "Street", "City"}));
    EXPECT_EQ(three, DEZ_PrintKit::mnuConstants);
    constants->SetValue(QStringLiteral("Zip"), QStringLiteral("12345"));
    // The new menu has four entries while the earlier one stays at three, so a rebuild makes a new
    // object instead of refilling the old one.
    rows = Kit::GetTemplate({constant}, connection);
    EXPECT_EQ(rowAs<Kit::MenuProperty>(rows, QStringLiteral("ConstantKey"))->oMenu->Count(), 4);
    EXPECT_EQ(three->Count(), 3);  // a list already shown keeps its menu
}

}  // namespace
