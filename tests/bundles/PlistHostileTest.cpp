// Binary property lists built to hurt the reader: text holding U+0000,
// shared references that expand without bound, cycles, offsets and
// references out of range. Each is refused as "Not a plist file" and the
// process goes on; well-formed lists that share objects still load.

#include "PlistTestHelpers.h"
#include "bundles/BundleTestSupport.h"
#include "bundles/plist/plistBinaryCheck.h"
#include "bundles/tbBundleManager.h"

#include <QDir>
#include <gtest/gtest.h>
#include <plist/plist.h>

namespace {

// The 60-byte manifest whose "name" value holds U+0000.
const char kNulName[] = "YnBsaXN0MDDRAQJUbmFtZWQATgAAAHUAbAgLEAAAAAAAAAEBAAAAAAAAAAMAAAAAAAAAAAAAAAAAAAAZ";
// Arrays that hold the same child twice, chained 20 deep: 143 bytes, 3.7 GB
// once every reference is copied.
const char kShared20[] =
    "YnBsaXN0MDDSAQMCBFRuYW1lU0RhZ1F4ogUFogYGogcHoggIogkJogoKogsLogwMog0Nog4Oog8PohAQohERohISohMTohQUohUVohYWohcXohgY"
    "EAEIDRIWGBseISQnKi0wMzY5PD9CRUhLTlFUAAAAAAAAAQEAAAAAAAAAGQAAAAAAAAAAAAAAAAAAAFY=";

// A binary list from hand-made objects: one-byte references and offsets
// (two-byte offsets when asked), the first object at the top.
QByteArray Binary(const QList<QByteArray> &objects, int offsetSize = 1, quint64 top = 0,
                  qint64 objectCount = -1, qint64 tableAt = -1)
{
    // The signature takes eight bytes, so the first object starts at offset 8.
    QByteArray out("bplist00");
    QList<int> offsets;
    for (const QByteArray &o : objects) {
        offsets.append(int(out.size()));
        out += o;
    }
    // tableAt changes only the number written into the trailer; the table itself still follows the
    // objects directly. In the same way objectCount can claim more objects than were written.
    const qint64 table = tableAt >= 0 ? tableAt : out.size();
    for (int at : offsets) {
        if (offsetSize == 2)
            out += char(at >> 8);
        // With one-byte offsets the high part is dropped, so each object a case relies on must
        // start below 256. Doubling(30) keeps to that: its last object, the integer, starts at
        // 110.
        out += char(at & 0xFF);
    }
    // Byte 6 gives the width of an offset and byte 7 that of a reference. Three eight-byte numbers
    // follow: the object count at 8, the top object at 16 and the position of the offset table at
    // 24.
    QByteArray trailer(32, '\0');
    trailer[6] = char(offsetSize);
    trailer[7] = 1;
    const quint64 count = objectCount >= 0 ? quint64(objectCount) : quint64(objects.size());
    // The shift falls from 56 to 0, which puts the highest byte first: a count of 5 becomes seven
    // zero bytes and 05.
    for (int i = 0; i < 8; ++i) {
        trailer[8 + i] = char((count >> (56 - 8 * i)) & 0xFF);
        trailer[16 + i] = char((top >> (56 - 8 * i)) & 0xFF);
        trailer[24 + i] = char((quint64(table) >> (56 - 8 * i)) & 0xFF);
    }
    return out + trailer;
}

// { "name": "ok", "x": <value object 3> } followed by the extra objects.
QList<QByteArray> NamedWith(const QByteArray &x, const QList<QByteArray> &more = {})
{
    // 0xD2 is a dictionary of two entries: the key references 1 and 2 come first, then the value
    // references 3 and 4. So "ok" is object 3, x is object 4, and whatever is in `more` starts at
    // 5. Cases that refer to objects by number depend on this order.
    QList<QByteArray> objects{QByteArray("\xD2\x01\x02\x03\x04", 5), QByteArray("\x54name"), QByteArray("\x51x"),
                              QByteArray("\x52ok"), x};
    return objects + more;
}

// Arrays holding the next one twice, `depth` deep, under "x".
QByteArray Doubling(int depth)
{
    QList<QByteArray> more;
    for (int i = 0; i < depth; ++i) {
        // Entry i ends up as object 4 + i, so 5 + i is the entry after it. The last entry is the
        // integer 1 and ends the chain: a depth of 3 reads as [[1, 1], [1, 1]].
        const char next = char(5 + i);
        more.append(i + 1 < depth ? QByteArray("\xA2") + next + next : QByteArray("\x10\x01", 2));
    }
    // The first array has to be object 4, the value of "x". `more` is passed by reference, so
    // NamedWith sees it with that array already taken out.
    QList<QByteArray> objects = NamedWith(more.takeFirst(), more);
    return Binary(objects);
}

// One refused file. The label also becomes the last part of the test's name, so it must be unique
// and made of letters, digits and underscores.
struct HostileCase {
    const char *label;
    QByteArray bytes;
    QString message;  // empty for "Not a plist file"
};

// GoogleTest finds this by argument type and prints the label for a parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const HostileCase &c, std::ostream *os)
{
    *os << c.label;
}

class PlistHostile : public ::testing::TestWithParam<HostileCase> {};

// Besides the error itself, a refused file must leave a document that can still be used: a root
// that exists and holds nothing.
TEST_P(PlistHostile, IsRefusedWithoutHarm)
{
    const HostileCase &c = GetParam();
    const QString path = PlistTest::WriteFile(TestEnvironment::NewFolder(), QStringLiteral("info.plist"), c.bytes);
    plist doc(path);
    EXPECT_TRUE(doc.error);
    EXPECT_EQ(doc.errorMessage, c.message.isEmpty() ? QStringLiteral("Not a plist file") : c.message);
    ASSERT_TRUE(doc.root);
    EXPECT_EQ(doc.root->count(), 0);
    // Saving after a refusal must not replace the user's file with the empty root, so the bytes on
    // disk are compared with those written above.
    doc.Save();
    EXPECT_EQ(PlistTest::ReadFile(path), c.bytes);
}

// 0x6n marks UTF-16 text of n units, while `units` is counted in bytes: four bytes give 0x62.
// Fewer than 15 units fit, as 0x6F means that the length follows separately.
QByteArray Utf16Name(const QByteArray &units)
{
    return Binary(NamedWith(QByteArray(1, char(0x60 | (units.size() / 2))) + units));
}

// Byte strings with a zero inside are given their length, since the constructor would otherwise
// stop at the zero. NamedWith makes objects 0 to 4, which explains the numbers: "\xA1\x04" as
// object 4 is an array holding itself, reference 9 and top 7 name nothing, and "\xA1\x00" leads
// back to the top dictionary. The table position 200 lies beyond a file of 42 bytes.
// "topIsAnArray" is sound as a binary list but has no dictionary at its root.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlistHostile,
    ::testing::Values(
        HostileCase{"nulInValueFixture", QByteArray::fromBase64(kNulName), {}},
        HostileCase{"nulInKey", Binary({QByteArray("\xD1\x01\x02", 3), QByteArray("\x54na\0e", 5), QByteArray("\x51v")}), {}},
        HostileCase{"nulInUtf16Value", Utf16Name(QByteArray("\0a\0\0", 4)), {}},
        HostileCase{"sharedTwentyDeepFixture", QByteArray::fromBase64(kShared20), {}},
        HostileCase{"sharedThirtyDeep", Doubling(30), {}},
        HostileCase{"arrayHoldsItself", Binary(NamedWith(QByteArray("\xA1\x04", 2))), {}},
        HostileCase{"cycleThroughTwo", Binary(NamedWith(QByteArray("\xA1\x05", 2), {QByteArray("\xA1\x04", 2)})), {}},
        HostileCase{"dictHoldsTheTop", Binary(NamedWith(QByteArray("\xA1\x00", 2))), {}},
        HostileCase{"referencePastTheLastObject", Binary(NamedWith(QByteArray("\xA1\x09", 2))), {}},
        HostileCase{"offsetIntoTheTrailer", Binary({QByteArray("\xD0", 1)}, 1, 0, -1, 200), {}},
        HostileCase{"objectCountTooLarge", Binary(NamedWith("\x09"), 1, 0, 0x7FFFFFFFFFFFFFFFLL), {}},
        HostileCase{"topPastTheLastObject", Binary(NamedWith("\x09"), 1, 7), {}},
        HostileCase{"lengthPastTheEnd", Binary(NamedWith(QByteArray("\x5F\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10))), {}},
        HostileCase{"keyIsNotText", Binary({QByteArray("\xD1\x01\x02", 3), QByteArray("\x10\x05", 2), QByteArray("\x51v")}), {}},
        HostileCase{"topIsAnArray", Binary({QByteArray("\xA1\x01", 2), QByteArray("\x51v")}), {}},
        HostileCase{"unknownMarker", Binary(NamedWith("\x70")), {}},
        HostileCase{"truncatedTrailer", QByteArray("bplist00\xD0\x08\x00\x00\x01\x01", 14), {}}),
    [](const auto &info) { return std::string(info.param.label); });

// The counterpart to the refused cases: sharing alone is no reason to turn a list away.
TEST(PlistHostileSharing, SharedObjectsWithinTheLimitsStillLoad)
{
    // 2^9 leaves: shared, yet within the limits.
    const QString path = PlistTest::WriteFile(TestEnvironment::NewFolder(), QStringLiteral("info.plist"), Doubling(10));
    plist doc(path);
    ASSERT_FALSE(doc.error) << doc.errorMessage.toStdString();
    EXPECT_EQ(doc.root->GetString(QStringLiteral("name")), QStringLiteral("ok"));
    plistDictRef node = doc.root->child(QStringLiteral("x"));
    // Doubling(10) has nine arrays on the way down and the integer below them. "x" is the first,
    // so eight steps reach the ninth, whose two items are integers and not containers.
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(node);
        EXPECT_EQ(node->count(), 2);
        node = node->child(QStringLiteral("1"));
    }
    EXPECT_EQ(node->GetType(QStringLiteral("0")), QStringLiteral("integer"));
    EXPECT_EQ(node->GetValue(QStringLiteral("1")), QStringLiteral("1"));
}

// { "name": "ok", "x": [ n references to "ok" ] }: n + 5 nodes.
QByteArray Flat(qint64 n)
{
    // 0xAF is an array whose length follows as an integer, and 0x12 says that integer has four
    // bytes. 199995 is written as 00 03 0D 3B.
    QByteArray array("\xAF\x12", 2);
    for (int shift = 24; shift >= 0; shift -= 8)
        array += char((n >> shift) & 0xFF);
    // Each reference names "ok": the array is the last object, so the
    // one-byte offsets still reach it.
    array += QByteArray(n, char(3));
    return Binary(NamedWith(array));
}

// Problem returns an empty text for an accepted list. The five nodes besides the references are
// the dictionary, its two keys, "ok" and the array, so 199995 references make exactly 200000 nodes
// and one more is too many.
TEST(PlistHostileSharing, LimitsAreCountedOnTheExpandedTree)
{
    EXPECT_EQ(plistBinaryCheck::Problem(Flat(199995), 256, 1000), QString());
    EXPECT_TRUE(plistBinaryCheck::Problem(Flat(199996), 256, 1000).contains(QStringLiteral("200000 nodes")));
    // 10 levels hold 511 arrays below the top dictionary, 11 levels 1,023.
    EXPECT_EQ(plistBinaryCheck::Problem(Doubling(10), 256, 1000), QString());
    EXPECT_TRUE(plistBinaryCheck::Problem(Doubling(11), 256, 1000).contains(QStringLiteral("1000 dictionaries and arrays")));
}

// The face U+1F600 is stored as the pair D83D DE00, whose last byte is zero without being U+0000,
// so a check on single bytes would refuse it. libplist writes equal strings once, which makes the
// repeated "name" and "same" shared objects.
TEST(PlistHostileSharing, TextOutsideTheBasicPlaneAndSharedKeysLoad)
{
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "name", plist_new_string("caf\xc3\xa9 \xf0\x9f\x98\x80"));
    plist_t list = plist_new_array();
    for (int i = 0; i < 3; ++i) {
        plist_t item = plist_new_dict();
        plist_dict_set_item(item, "name", plist_new_string("same"));
        plist_array_append_item(list, item);
    }
    plist_dict_set_item(top, "list", list);
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(top, &bin, &length);
    plist_free(top);
    // The bytes are copied here because the buffer belongs to libplist and is released on the next
    // line. Freeing `top` released the items too, as each was handed to its parent.
    const QByteArray bytes(bin, length);
    plist_to_bin_free(bin);
    EXPECT_EQ(plistBinaryCheck::Problem(bytes, 256, 1000), QString());
    const QString path = PlistTest::WriteFile(TestEnvironment::NewFolder(), QStringLiteral("info.plist"), bytes);
    plist doc(path);
    ASSERT_FALSE(doc.error) << doc.errorMessage.toStdString();
    EXPECT_EQ(doc.root->GetString(QStringLiteral("name")), QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x98\x80"));
    EXPECT_EQ(doc.root->child(QStringLiteral("list"))->index(2)->GetString(QStringLiteral("name")), QStringLiteral("same"));
}

using PlistHostileBundles = BundleTest;

// A and B hold the two fixtures and C is valid. Both bad ones must be logged by path, and neither
// may keep C from loading.
TEST_F(PlistHostileBundles, AHostileManifestIsSkippedAndTheNextBundleLoads)
{
    const QString data = TestEnvironment::NewFolder(QStringLiteral("data"));
    const QString bundles = data + QStringLiteral("/Bundles");
    for (const char *name : {"A.tbbundle", "B.tbbundle"}) {
        QDir().mkpath(bundles + u'/' + QString::fromLatin1(name));
        PlistTest::WriteFile(bundles + u'/' + QString::fromLatin1(name), QStringLiteral("info.plist"),
                             QByteArray::fromBase64(name[0] == 'A' ? kNulName : kShared20));
    }
    WriteBundle(bundles, QStringLiteral("C.tbbundle"), QStringLiteral("C"), {});
    // The mark is taken before the manager is built, so that only messages from this load can
    // satisfy the checks below.
    const auto mark = LogMark();
    tbBundleManager manager(TestEnvironment::NewFolder(QStringLiteral("app")) + QStringLiteral("/tbDuzuzaririr"), data);
    ASSERT_EQ(manager.Bundles.size(), 1u);
    EXPECT_EQ(manager.Bundles.front()->Name(), QStringLiteral("C"));
    EXPECT_TRUE(LogHas(QStringLiteral("Unable to load bundle: ") + tbBundleManager::ShellPath(bundles + QStringLiteral("/A.tbbundle")), mark));
    EXPECT_TRUE(LogHas(QStringLiteral("Unable to load bundle: ") + tbBundleManager::ShellPath(bundles + QStringLiteral("/B.tbbundle")), mark));
}

}  // namespace

namespace {

// The top dictionary does not use up the limit: 1000 containers below it load, 1001 are refused.
TEST(PlistHostileSharing, AnXmlListMayHoldAsManyContainersAsABinaryOne)
{
    const auto list = [](int containers) {
        QByteArray entries = "<key>name</key><string>ok</string><key>x</key><array>";
        // Counting starts at 1 because the array around the entries is itself a container;
        // list(1000) therefore holds 999 dictionaries.
        for (int i = 1; i < containers; ++i)
            entries += "<dict/>";
        return PlistTest::Xml(entries + "</array>");
    };
    const QString folder = TestEnvironment::NewFolder();
    plist within(PlistTest::WriteFile(folder, QStringLiteral("within.plist"), list(1000)));
    EXPECT_FALSE(within.error) << within.errorMessage.toStdString();
    EXPECT_EQ(within.root->child(QStringLiteral("x"))->count(), 999);
    plist beyond(PlistTest::WriteFile(folder, QStringLiteral("beyond.plist"), list(1001)));
    EXPECT_TRUE(beyond.error);
    EXPECT_EQ(beyond.errorMessage, QStringLiteral("Not a plist file"));
    EXPECT_EQ(beyond.root->count(), 0);
}

}  // namespace
