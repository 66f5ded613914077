// Item paths through nested groups, and metadata merging.

#include "ModelTestSupport.h"

#include "platform/RuntimeException.h"
#include "reports/model/MetadataArray.h"
#include "reports/model/Path.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace QMR_Zadaru;
using ModelTest::Make;

namespace {

// G holding A, B and group H; H holding C and D.
struct Tree {
    // The groups are held as GroupItem pointers because Append and Insert are called on them
    // below. The leaves only need to be ItemRefs.
    std::shared_ptr<GroupItem> G = Make<GroupItem>("G");
    std::shared_ptr<GroupItem> H = Make<GroupItem>("H");
    ItemRef A = Make<RectItem>("A", 0, 0, 1, 1);
    ItemRef B = Make<OvalItem>("B", 0, 0, 1, 1);
    ItemRef C = Make<RectItem>("C", 0, 0, 1, 1);
    ItemRef D = Make<TextItem>("D", QStringLiteral("d"), 0, 0, 1, 1);

    // Append order fixes the positions the tests count on: in G, A is 0, B is 1 and H is 2; in H,
    // C is 0 and D is 1.
    Tree()
    {
        G->Append(A);
        G->Append(B);
        G->Append(H);
        H->Append(C);
        H->Append(D);
    }
};

TEST(PathAndMetadataTest, FindItemGivesTheIndexesAndResolveFollowsThem)
{
    Tree t;
    const auto path = t.G->FindItem(t.D);
    ASSERT_TRUE(path);
    // Index 2 steps from G to H, then index 1 from H to D.
    EXPECT_EQ(path->Indexes(), (std::vector<qint64>{2, 1}));
    EXPECT_EQ(path->Resolve(t.G), t.D);
    // A path only has meaning from its own start: H holds two items, so the first index, 2, is
    // already past its end.
    EXPECT_THROW(path->Resolve(t.H), OutOfBoundsException);
    // The start itself: a path without indexes.
    const auto self = t.G->FindItem(t.G);
    ASSERT_TRUE(self);
    // No value at all stands for the start itself. An empty list is a different case and is
    // refused, as the next test shows.
    EXPECT_FALSE(self->Indexes().has_value());
    EXPECT_EQ(self->Resolve(t.G), t.G);
    // Without indexes the start is handed back unchecked, even when it is null.
    EXPECT_EQ(self->Resolve(nullptr), nullptr);
    // Not below the start, or a start that holds nothing.
    EXPECT_EQ(t.H->FindItem(t.A), nullptr);
    EXPECT_EQ(std::make_shared<RectItem>(0, 0, 1, 1)->FindItem(t.A), nullptr);
    // A start that is no group gives null, whereas a non-group met further down the path raises a
    // cast exception.
    EXPECT_EQ(path->Resolve(t.A), nullptr);
    // Positions, not identities.
    t.H->Insert(0, Make<RectItem>("new", 0, 0, 1, 1));
    // The insertion moved C from 0 to 1 and D from 1 to 2, so the unchanged indexes {2, 1} now
    // lead to C.
    EXPECT_EQ(path->Resolve(t.G), t.C);
    // An item placed twice is found at its lower index.
    t.G->Append(t.A);
    // A now sits at 0 and at 3 in G.
    EXPECT_EQ(t.G->FindItem(t.A)->Indexes(), (std::vector<qint64>{0}));
}

TEST(PathAndMetadataTest, ResolveRefusesBadPaths)
{
    Tree t;
    std::vector<qint64> indexes{2, 1};
    const Path path(indexes);
    // Path must hold its own copy: had it followed this change, {0, 1} would try to step into A,
    // which is no group.
    indexes[0] = 0;
    EXPECT_EQ(path.Resolve(t.G), t.D);
    EXPECT_THROW(Path(std::vector<qint64>{}).Resolve(t.G), OutOfBoundsException);
    // The first index finds A, a rectangle, and the second then needs a group to look in.
    EXPECT_THROW(Path(std::vector<qint64>{0, 0}).Resolve(t.G), IllegalCastException);
    EXPECT_THROW(Path(std::vector<qint64>{7}).Resolve(t.G), OutOfBoundsException);
    EXPECT_THROW(Path(std::vector<qint64>{-1}).Resolve(t.G), OutOfBoundsException);
    // A null start gives null even though there is an index left to follow.
    EXPECT_EQ(Path(std::vector<qint64>{0}).Resolve(nullptr), nullptr);
}

TEST(PathAndMetadataTest, MetadataMergesCaseBlindKeepingTheFirstPlace)
{
    // "A" matches "a", so 3 replaces 1 while the name keeps its first spelling and its place
    // before "b".
    const MetadataArray merged{Pair{"a", 1}, Pair{"b", 2}, Pair{"A", 3}};
    EXPECT_EQ(merged.Keys(), (QStringList{"a", "b"}));
    EXPECT_EQ(merged.Value(QStringLiteral("A")).DoubleValue(), 3);
    const struct {
        Variant value;
        Variant::Type stored;
    } values[] = {{"12", Variant::Type::String},
                  {qint32(5), Variant::Type::Int64},
                  {qint64(5), Variant::Type::Double},
                  {Variant(), Variant::Type::Nil},
                  {Color(1, 2, 3), Variant::Type::Color}};
    for (const auto &c : values) {
        const MetadataArray m{Pair{"v", c.value}};
        EXPECT_EQ(m.Value(QStringLiteral("V")).GetType(), c.stored);
        EXPECT_TRUE(m.HasKey(QStringLiteral("v")));
    }
    const MetadataArray withNil{Pair{"n", Variant()}};
    // A stored Nil counts as present, so the default 7 is not used; only a missing name gets it.
    EXPECT_TRUE(withNil.Lookup(QStringLiteral("n"), 7).IsNil());
    EXPECT_EQ(withNil.Lookup(QStringLiteral("missing"), 7).Int64Value(), 7);
    EXPECT_THROW(withNil.Value(QStringLiteral("missing")), KeyNotFoundException);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
    // inside the braces.
    EXPECT_THROW((MetadataArray{Pair{"p", QImage(1, 1, QImage::Format_RGB32)}}), TypeMismatchException);
    // Keys() is the caller's own list.
    QStringList keys = merged.Keys();
    keys[0] = QStringLiteral("changed");
    EXPECT_EQ(merged.Keys().first(), QStringLiteral("a"));
    // AddMetadata returns a new object; a repeated name keeps its place.
    const auto added = merged.AddMetadata({Pair{"c", 4}, Pair{"B", 5}, Pair{"c", 6}});
    const auto names = std::dynamic_pointer_cast<INameLookup>(added);
    // "B" overwrites "b" in place, and the two "c" pairs make one entry holding the later value,
    // 6.
    EXPECT_EQ(names->Keys(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(names->Value(QStringLiteral("b")).DoubleValue(), 5);
    EXPECT_EQ(names->Value(QStringLiteral("c")).DoubleValue(), 6);
    // The source object still holds 2, so holders of it see no change.
    EXPECT_EQ(merged.Value(QStringLiteral("b")).DoubleValue(), 2);
    EXPECT_THROW(merged.AddMetadata({Pair{"x", QImage(1, 1, QImage::Format_RGB32)}}), TypeMismatchException);
    EXPECT_EQ(MetadataArray().AddMetadata({Pair{"w", 1}, Pair{"W", 2}})->AddMetadata({}) != nullptr, true);
}

// Metadata that offers no names.
class OpaqueMetadata : public IMetadata {
public:
    // The class does not implement INameLookup, so an item that carries it has no names to merge
    // new pairs with.
    std::shared_ptr<IMetadata> AddMetadata(const std::vector<Pair> &) const override { return nullptr; }
};

TEST(PathAndMetadataTest, ItemMetadataIsCopiedOnWrite)
{
    RectItem item(0, 0, 1, 1);
    EXPECT_FALSE(item.Metadata);
    // Even an empty list turns the null metadata into an object without names.
    item.AddMetadata(std::vector<Pair>());
    ASSERT_TRUE(item.Metadata);
    EXPECT_TRUE(std::dynamic_pointer_cast<INameLookup>(item.Metadata)->Keys().isEmpty());
    item.AddMetadata({Pair{"Width", 1}});
    item.AddMetadata({Pair{"width", 2}, Pair{"Count", qint64(3)}});
    auto names = std::dynamic_pointer_cast<INameLookup>(item.Metadata);
    EXPECT_EQ(names->Keys(), (QStringList{"Width", "Count"}));
    EXPECT_EQ(names->Value(QStringLiteral("WIDTH")).DoubleValue(), 2);
    // A stored 32-bit integer passes CastValue again: 64-bit, then Double.
    item.AddMetadata({Pair{"n", qint32(5)}});
    EXPECT_EQ(std::dynamic_pointer_cast<INameLookup>(item.Metadata)->Value(QStringLiteral("n")).GetType(),
              Variant::Type::Int64);
    // Adding nothing still rebuilds the metadata, which sends the stored Int64 through the
    // conversion once more.
    item.AddMetadata({});
    EXPECT_EQ(std::dynamic_pointer_cast<INameLookup>(item.Metadata)->Value(QStringLiteral("n")).GetType(),
              Variant::Type::Double);

    // The clone shares the metadata pointer. That is sound only because AddMetadata puts a new
    // object into the item instead of changing the shared one.
    const auto clone = item.Clone();
    const auto shared = item.Metadata;
    item.AddMetadata({Pair{"later", 1}});
    EXPECT_EQ(clone->Metadata, shared);
    EXPECT_FALSE(std::dynamic_pointer_cast<INameLookup>(clone->Metadata)->HasKey(QStringLiteral("later")));

    // Failures leave the metadata as it was.
    const auto before = item.Metadata;
    EXPECT_THROW(item.AddMetadata({Pair{"p", QImage(1, 1, QImage::Format_RGB32)}}), TypeMismatchException);
    // Comparing pointers shows that the failed call did not even swap in an equal copy.
    EXPECT_EQ(item.Metadata, before);
    item.Metadata = std::make_shared<OpaqueMetadata>();
    const auto opaque = item.Metadata;
    EXPECT_THROW(item.AddMetadata({Pair{"a", 1}}), IllegalCastException);
    EXPECT_EQ(item.Metadata, opaque);
    // The engine's read-back: the item's "Metadata", then a name with a default.
    TextItem text(QStringLiteral("x"), 0, 0, 1, 1);
    text.AddMetadata({Pair{"DateFormat", "Short"}});
    const auto meta = text.Lookup(QStringLiteral("Metadata"), Variant()).ObjectAs<INameLookup>();
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->Lookup(QStringLiteral("dateformat"), "none").StringValue(), QStringLiteral("Short"));
}

}  // namespace
