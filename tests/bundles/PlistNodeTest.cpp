// The node's structure: children, paths, checks, appends, removal, renaming,
// moving and copying, the cursor, string lists and the escaping of XML text.

#include "PlistTestHelpers.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace PlistTest;

namespace {

// A document on a path where this struct writes no file. The error flag is cleared after
// construction, so a later check of it speaks only of what the test did. The reference from root()
// is good for as long as the Doc lives.
struct Doc {
    Doc() : doc(TestEnvironment::NewFolder() + QStringLiteral("/n.plist")) { doc.error = false; }
    plistDict &root() { return *doc.root; }
    plist doc;
};

// An array holding string "x", dict D {k: v}, integer 5 and array A ["a"].
plistDictRef MixedArray(plistDict &root)
{
    // Scalars end up at 0 and 2, containers at 1 and 3, so a removal has both kinds to renumber.
    // The order of the appends matters, as index(1) and index(3) rely on the container having just
    // been added there.
    root.AddArray(QStringLiteral("arr"));
    plistDictRef arr = root.child(QStringLiteral("arr"));
    arr->AppendString(QStringLiteral("x"));
    arr->AppendDict();
    arr->index(1)->SetString(QStringLiteral("k"), QStringLiteral("v"));
    arr->AppendInteger(5);
    arr->AppendArray();
    arr->index(3)->AppendString(QStringLiteral("a"));
    return arr;
}

}  // namespace

// indexOf is the position of the last item, hence -1 while there is none. A node without keys is
// at its end from the start.
TEST(PlistNode, NewNode)
{
    plistDict node;
    EXPECT_EQ(node.count(), 0);
    EXPECT_EQ(node.indexOf, -1);
    EXPECT_FALSE(node.isArray);
    EXPECT_EQ(node.CurrentKey(), QString());
    EXPECT_TRUE(node.eof);
}

// child() adds a dictionary when the key is missing and returns the existing one otherwise, so
// reading through it can change the document.
TEST(PlistNode, ChildIsAddedOnceAndFoundWithoutRegardToCase)
{
    Doc d;
    plistDictRef settings = d.root().child(QStringLiteral("settings"));
    EXPECT_EQ(d.root().count(), 1);
    EXPECT_EQ(d.root().GetType(QStringLiteral("settings")), QStringLiteral("dict"));
    // A container is not kept in `values`, although GetType and count() include it. Code that
    // looks only at `values` misses children.
    EXPECT_FALSE(d.root().values.HasKey(QStringLiteral("settings")));
    EXPECT_EQ(settings->name, QStringLiteral("settings"));
    EXPECT_EQ(d.root().child(QStringLiteral("SETTINGS")), settings);
    EXPECT_EQ(d.root().count(), 1);
}

// A refused add changes nothing, and the message repeats the spelling of the call, "List", not the
// stored "list".
TEST(PlistNode, AddersRefuseAnExistingKeyWithTheirMessage)
{
    Doc d;
    EXPECT_TRUE(d.root().AddArray(QStringLiteral("list")));
    EXPECT_FALSE(d.doc.error);
    EXPECT_FALSE(d.root().AddArray(QStringLiteral("List")));
    EXPECT_EQ(d.doc.errorMessage, QStringLiteral("Array exists: List already exists"));
    d.root().AddChild(QStringLiteral("sub"));
    d.root().AddChild(QStringLiteral("SUB"));
    EXPECT_EQ(d.doc.errorMessage, QStringLiteral("Child exists: SUB already exists"));
    EXPECT_EQ(d.root().count(), 2);
}

// CheckType has three answers: 2 for a missing key, 1 for a match and 0 for another type. Only the
// last one is an error, which is why the flag is checked before the mismatch is provoked.
TEST(PlistNode, CheckTypeAndCheckArray)
{
    Doc d;
    d.root().SetReal(QStringLiteral("r"), 1.5);
    EXPECT_EQ(d.root().CheckType(QStringLiteral("missing"), QStringLiteral("integer")), 2);
    EXPECT_FALSE(d.doc.error);
    EXPECT_EQ(d.root().CheckType(QStringLiteral("R"), QStringLiteral("REAL")), 1);
    EXPECT_EQ(d.root().CheckType(QStringLiteral("r"), QStringLiteral("integer")), 0);
    EXPECT_EQ(d.doc.errorMessage, QStringLiteral("Type Mismatch: r is a real"));
    EXPECT_FALSE(d.root().CheckArray());
    EXPECT_EQ(d.doc.errorMessage, QStringLiteral("root is not an array"));
}

// A path is built from names, and from positions for array items. A node without a parent starts
// at its own name.
TEST(PlistNode, Paths)
{
    Doc d;
    plistDictRef settings = d.root().child(QStringLiteral("settings"));
    plistDictRef arr = MixedArray(d.root());
    plistDictRef deep = arr->index(1)->child(QStringLiteral("deep"));
    plistDict loose;
    loose.name = QStringLiteral("loose");
    const struct {
        plistDict *node;
        const char *path;
    } cases[] = {{&d.root(), ":root"},
                 {settings.get(), ":root:settings"},
                 {arr->index(3).get(), ":root:arr:3"},
                 {deep.get(), ":root:arr:1:deep"},
                 {&loose, ":loose"}};
    for (const auto &c : cases)
        EXPECT_EQ(c.node->AbsolutePath(), QString::fromLatin1(c.path));
    // The walk up ends at a node named "root" in whatever case, so a child called ROOT cuts off
    // what lies above it: "settings" does not appear in the path.
    plistDictRef inner = settings->child(QStringLiteral("ROOT"))->child(QStringLiteral("x"));
    EXPECT_EQ(inner->AbsolutePath(), QStringLiteral(":root:x"));
}

// Each pair is checked in both directions. A carriage return has to be written as &#13; because an
// XML reader turns a bare one into a line feed; the line feed itself can stay.
TEST(PlistNode, EscapingOfXmlText)
{
    const struct {
        const char *text;
        const char *code;
    } cases[] = {{"a&b<c>d", "a&amp;b&lt;c&gt;d"}, {"&amp;", "&amp;amp;"}, {"cr\rlf\n", "cr&#13;lf\n"}, {"", ""},
                 {"&nbsp;", "&amp;nbsp;"}};
    for (const auto &c : cases) {
        EXPECT_EQ(plistDict::BracketsToCode(QString::fromLatin1(c.text)), QString::fromLatin1(c.code));
        EXPECT_EQ(plistDict::CodeToBrackets(QString::fromLatin1(c.code)), QString::fromLatin1(c.text));
    }
    // Text is decoded once only: the & that comes out of &amp; must not form a new &lt; with what
    // follows it, or escaped text would change on reading.
    EXPECT_EQ(plistDict::CodeToBrackets(QStringLiteral("&amp;lt;")), QStringLiteral("&lt;"));
    // Entity names are matched without regard to case, and &quot;, which BracketsToCode does not
    // produce, is left as it stands.
    EXPECT_EQ(plistDict::CodeToBrackets(QStringLiteral("&LT;&quot;")), QStringLiteral("<&quot;"));
}

// Stripping stops at the first character that is not a tab or line break, so the space before the
// key stays. A text of nothing else becomes empty.
TEST(PlistNode, StripAllDropsLeadingControlCharacters)
{
    EXPECT_EQ(plistDict::StripAll(QStringLiteral("\t\t\r\n <key>")), QStringLiteral(" <key>"));
    EXPECT_EQ(plistDict::StripAll(QStringLiteral("\t\n")), QString());
}

// An item's key is its position as text. A colour has no type of its own: it is stored as the
// string 0000FF and GetColor reads it back from there.
TEST(PlistNode, AppendsKeyItemsByTheirPosition)
{
    Doc d;
    d.root().AddArray(QStringLiteral("a"));
    plistDictRef arr = d.root().child(QStringLiteral("a"));
    arr->AppendBoolean(false);
    arr->AppendDouble(2.5);
    arr->AppendColor(Color(0, 0, 255));
    arr->AppendDate(Date(2020, 1, 1));
    arr->AppendData(QStringLiteral("AAEC"));
    arr->AppendInteger(-3);
    arr->AppendDict();
    EXPECT_EQ(arr->count(), 7);
    EXPECT_EQ(arr->indexOf, 6);
    EXPECT_EQ(Render(*arr), QStringLiteral("0:boolean=false;1:real=2.5;2:string=0000FF;3:date=2020-01-01T00:00:00Z;"
                                           "4:data=AAEC;5:integer=-3;6:dict[];"));
    EXPECT_EQ(arr->GetColor(QStringLiteral("2")), Color(0, 0, 255));
    EXPECT_EQ(arr->index(6)->AbsolutePath(), QStringLiteral(":root:a:6"));
    EXPECT_FALSE(d.doc.error);

    // An append to a dictionary is refused and leaves both count and indexOf as they were; the one
    // entry is the array added above.
    d.root().AppendString(QStringLiteral("nope"));
    EXPECT_EQ(d.doc.errorMessage, QStringLiteral("root is not an array"));
    EXPECT_EQ(d.root().count(), 1);
    EXPECT_EQ(d.root().indexOf, -1);
    // A missing date throws before anything is added, so the array still has seven items.
    EXPECT_THROW(arr->AppendDate(std::nullopt), NilObjectException);
    EXPECT_EQ(arr->count(), 7);
}

// The range is fitted to the list: a last position past the end is cut back, a first one past the
// end starts again at 0, and a range that runs backwards gives an empty array. In each case
// exactly one item, the new array, is appended.
TEST(PlistNode, AppendListTakesTheRangeThatExists)
{
    const QStringList list{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const struct {
        qint64 first, last;
        const char *items;
    } cases[] = {{0, 10, "0:string=a;1:string=b;2:string=c;"},
                 {5, 10, "0:string=a;1:string=b;2:string=c;"},
                 {1, 1, "0:string=b;"},
                 {2, 1, ""}};
    for (const auto &c : cases) {
        Doc d;
        d.root().AddArray(QStringLiteral("a"));
        plistDictRef arr = d.root().child(QStringLiteral("a"));
        arr->AppendList(list, c.first, c.last);
        ASSERT_EQ(arr->count(), 1);
        EXPECT_EQ(Render(*arr->index(0)), QString::fromLatin1(c.items)) << c.first << ".." << c.last;
    }
    Doc d;
    d.root().AddArray(QStringLiteral("a"));
    plistDictRef arr = d.root().child(QStringLiteral("a"));
    // A negative start throws only after the new array has been appended, so an empty item 0 stays
    // behind. A caller that catches the exception has to expect it.
    EXPECT_THROW(arr->AppendList(list, -1, 1), OutOfBoundsException);
    EXPECT_EQ(Render(*arr), QStringLiteral("0:array[];"));
}

// The frame goes into a dictionary of its own below the window's. The widget is not shown, but Qt
// allows one only once a QApplication exists, so the test program has to provide it.
TEST(PlistNode, AppendWindowAddsOneDictionaryWithTitleAndFrame)
{
    Doc d;
    d.root().AddArray(QStringLiteral("w"));
    plistDictRef arr = d.root().child(QStringLiteral("w"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Log"));
    window.setGeometry(5, 6, 70, 80);
    arr->AppendWindow(&window);
    EXPECT_EQ(Render(*arr), QStringLiteral("0:dict[windowName:string=Log;WindowPos:dict[left:integer=5;top:integer=6;"
                                           "width:integer=70;height:integer=80;];];"));
}

// The key is matched without regard to case: "B" removes "b".
TEST(PlistNode, RemoveByKeyTakesTheChildAlong)
{
    Doc d;
    d.root().SetString(QStringLiteral("a"), QStringLiteral("1"));
    d.root().child(QStringLiteral("b"))->SetString(QStringLiteral("k"), QStringLiteral("v"));
    d.root().SetString(QStringLiteral("c"), QStringLiteral("3"));
    d.root().Remove(QStringLiteral("B"));
    EXPECT_EQ(Render(d.root()), QStringLiteral("a:string=1;c:string=3;"));
    // This call creates "b" anew, and its being empty shows that the old contents went with the
    // removal. It comes after the rendering above, which it would otherwise alter.
    EXPECT_EQ(d.root().child(QStringLiteral("b"))->count(), 0);

    // A numeric key in a dictionary is a key, not a position.
    d.root().SetString(QStringLiteral("0"), QStringLiteral("zero"));
    d.root().Remove(QStringLiteral("0"));
    EXPECT_FALSE(d.root().Exists(QStringLiteral("0")));
}

// Later items move down by one, scalars and containers alike. Removing 1 puts the integer at 1 and
// the inner array at 2. A position outside 0 to 3 changes nothing and sets the message.
TEST(PlistNode, RemoveByPositionClosesTheGap)
{
    const struct {
        qint64 position;
        const char *after;
        const char *message;
    } cases[] = {
        {1, "0:string=x;1:integer=5;2:array[0:string=a;];", ""},
        {0, "0:dict[k:string=v;];1:integer=5;2:array[0:string=a;];", ""},
        {3, "0:string=x;1:dict[k:string=v;];2:integer=5;", ""},
        {4, "0:string=x;1:dict[k:string=v;];2:integer=5;3:array[0:string=a;];", "Subscript out of range"},
        {-1, "0:string=x;1:dict[k:string=v;];2:integer=5;3:array[0:string=a;];", "Subscript out of range"},
    };
    for (const auto &c : cases) {
        Doc d;
        plistDictRef arr = MixedArray(d.root());
        arr->Remove(c.position);
        EXPECT_EQ(Render(*arr), QString::fromLatin1(c.after)) << c.position;
        EXPECT_EQ(d.doc.errorMessage, QString::fromLatin1(c.message));
    }
    Doc d;
    plistDictRef arr = MixedArray(d.root());
    // In an array the text "1" counts as a position. Afterwards index() and child() must agree on
    // the moved array, and its path must show the new position.
    arr->Remove(QStringLiteral("1"));
    EXPECT_EQ(arr->index(2), arr->child(QStringLiteral("2")));
    EXPECT_EQ(Render(*arr->index(2)), QStringLiteral("0:string=a;"));
    EXPECT_EQ(arr->index(2)->AbsolutePath(), QStringLiteral(":root:arr:2"));
    EXPECT_FALSE(arr->values.HasKey(QStringLiteral("3")));

    d.root().SetString(QStringLiteral("0"), QStringLiteral("zero"));
    // qint64 selects removal by position, which a dictionary refuses even though it has a key "0".
    d.root().Remove(qint64(0));
    EXPECT_EQ(d.doc.errorMessage, QStringLiteral("root is not an array"));
    EXPECT_TRUE(d.root().Exists(QStringLiteral("0")));
}

// A new name that is already taken is refused before anything changes, so both entries survive.
TEST(PlistNode, RenameKeepsTheEntryAndPutsItLast)
{
    Doc d;
    d.root().SetString(QStringLiteral("a"), QStringLiteral("1"));
    d.root().SetString(QStringLiteral("b"), QStringLiteral("2"));
    d.root().Rename(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_EQ(d.doc.errorMessage, QStringLiteral("Key b already exists."));
    EXPECT_EQ(Render(d.root()), QStringLiteral("a:string=1;b:string=2;"));

    // The entry is taken out and added again under its new name, which is why z comes after b.
    d.root().Rename(QStringLiteral("a"), QStringLiteral("z"));
    EXPECT_EQ(Render(d.root()), QStringLiteral("b:string=2;z:string=1;"));
    d.root().SetString(QStringLiteral("7"), QStringLiteral("seven"));
    d.root().Rename(QStringLiteral("7"), QStringLiteral("n"));
    EXPECT_EQ(Render(d.root()), QStringLiteral("b:string=2;z:string=1;n:string=seven;"));
    // An empty new name leaves the entry under its old one.
    d.root().Rename(QStringLiteral("n"), QString());
    EXPECT_EQ(Render(d.root()), QStringLiteral("b:string=2;z:string=1;n:string=seven;"));
    d.root().Rename(QStringLiteral("missing"), QStringLiteral("m"));
    EXPECT_EQ(d.doc.errorMessage, QStringLiteral("Source does not exist."));

    plistDictRef arr = MixedArray(d.root());
    // An array item has no name to change. The entry still goes to the end: x leaves position 0,
    // the other three move down, and x returns as item 3.
    arr->Rename(QStringLiteral("0"), QStringLiteral("ignored"));
    EXPECT_EQ(Render(*arr), QStringLiteral("0:dict[k:string=v;];1:integer=5;2:array[0:string=a;];3:string=x;"));
}

// The subtree holds scalars of several types, an array with nested containers and an empty
// dictionary, so that a kind of node lost on the way shows up in the comparison.
TEST(PlistNode, MoveCopiesWholeSubtreesAndRemovesTheSource)
{
    Doc d;
    plistDictRef settings = d.root().child(QStringLiteral("settings"));
    settings->SetString(QStringLiteral("url"), QStringLiteral("https://x.test"));
    settings->SetDate(QStringLiteral("since"), Date(2024, 1, 2, 3, 4, 5));
    settings->SetData(QStringLiteral("key"), QStringLiteral("AAEC"));
    MixedArray(*settings);
    settings->AddChild(QStringLiteral("empty"));
    // The text is taken before the move, since the source is gone afterwards.
    const QString tree = Render(*settings);

    Doc other;
    d.root().Move(QStringLiteral("settings"), &other.root());
    EXPECT_FALSE(d.root().Exists(QStringLiteral("settings")));
    EXPECT_EQ(Render(*other.root().child(QStringLiteral("settings"))), tree);
    EXPECT_TRUE(other.root().child(QStringLiteral("settings"))->child(QStringLiteral("arr"))->isArray);
    EXPECT_FALSE(other.doc.error);

    other.root().AddArray(QStringLiteral("list"));
    plistDictRef list = other.root().child(QStringLiteral("list"));
    // An array gives the copy a position in place of its name, so "settings" arrives as item 0,
    // and the source must stay as it was.
    other.root().Copy(QStringLiteral("settings"), list.get());
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(Render(*list->index(0)), tree);
    EXPECT_EQ(Render(*other.root().child(QStringLiteral("settings"))), tree);
}

TEST(PlistNode, MoveOfScalarsKeepsTypeAndTextAndHonoursTheNewName)
{
    Doc d;
    d.root().SetString(QStringLiteral("s"), QStringLiteral("text"));
    d.root().SetInteger(QStringLiteral("i"), 42);
    d.root().SetBoolean(QStringLiteral("b"), false);
    Doc other;
    // With false as the third argument the source stays, so this Move acts like a copy under the
    // name "t". The next one, without it, removes "i", which is why only "s" and "b" are left.
    d.root().Move(QStringLiteral("s"), &other.root(), false, QStringLiteral("t"));
    d.root().Move(QStringLiteral("i"), &other.root());
    d.root().Copy(QStringLiteral("b"), &other.root());
    EXPECT_EQ(Render(d.root()), QStringLiteral("s:string=text;b:boolean=false;"));
    EXPECT_EQ(Render(other.root()), QStringLiteral("t:string=text;i:integer=42;b:boolean=false;"));

    other.root().AddArray(QStringLiteral("arr"));
    // In an array the new name has no effect; the item is stored under position 0.
    d.root().Move(QStringLiteral("s"), other.root().child(QStringLiteral("arr")).get(), false, QStringLiteral("t"));
    EXPECT_EQ(Render(*other.root().child(QStringLiteral("arr"))), QStringLiteral("0:string=text;"));
}

// The source is given up only when the destination has taken the entry; otherwise a refused move
// would lose data.
TEST(PlistNode, MoveThatCannotBeDoneKeepsTheSource)
{
    Doc d;
    d.root().SetString(QStringLiteral("s"), QStringLiteral("text"));
    d.root().child(QStringLiteral("sub"))->SetString(QStringLiteral("k"), QStringLiteral("v"));
    Doc other;
    other.root().SetInteger(QStringLiteral("s"), 1);
    other.root().SetInteger(QStringLiteral("sub"), 1);

    d.root().Move(QStringLiteral("s"), nullptr);
    EXPECT_EQ(d.doc.errorMessage, QStringLiteral("Destination is nil"));
    d.root().Move(QStringLiteral("missing"), &other.root());
    EXPECT_EQ(d.doc.errorMessage, QStringLiteral("Source does not exist."));
    // A conflict at the destination is reported in the destination's document, whereas a nil
    // destination or a missing source is reported in the source's. A caller has to look at both.
    d.root().Move(QStringLiteral("s"), &other.root());
    EXPECT_EQ(other.doc.errorMessage, QStringLiteral("Type Mismatch: s is a integer"));
    d.root().Move(QStringLiteral("sub"), &other.root());
    EXPECT_EQ(other.doc.errorMessage, QStringLiteral("Child exists: sub already exists"));
    EXPECT_EQ(Render(d.root()), QStringLiteral("s:string=text;sub:dict[k:string=v;];"));
    EXPECT_EQ(Render(other.root()), QStringLiteral("s:integer=1;sub:integer=1;"));
}

// An existing dictionary of the same name is kept and added to: b stays in front and a is put
// after it.
TEST(PlistNode, MoveIntoAnExistingContainerMergesAndCopyOfEmptyContainers)
{
    Doc d;
    d.root().child(QStringLiteral("sub"))->SetString(QStringLiteral("a"), QStringLiteral("1"));
    d.root().AddArray(QStringLiteral("none"));
    Doc other;
    other.root().child(QStringLiteral("sub"))->SetString(QStringLiteral("b"), QStringLiteral("2"));
    d.root().Copy(QStringLiteral("sub"), &other.root());
    EXPECT_EQ(Render(other.root()), QStringLiteral("sub:dict[b:string=2;a:string=1;];"));
    // An empty container has no items that would bring it into being at the destination, so it has
    // to be created in its own right, and as an array.
    d.root().Copy(QStringLiteral("none"), &other.root());
    EXPECT_FALSE(other.doc.error);
    EXPECT_EQ(Render(other.root()), QStringLiteral("sub:dict[b:string=2;a:string=1;];none:array[];"));
}

// The destination grows while it is being copied. The copy must hold what "sub" held at the start,
// a=1, and not the new "sub" as well, or it would go on without end.
TEST(PlistNode, MoveOfAContainerIntoItselfEnds)
{
    Doc d;
    plistDictRef sub = d.root().child(QStringLiteral("sub"));
    sub->SetString(QStringLiteral("a"), QStringLiteral("1"));
    d.root().Copy(QStringLiteral("sub"), sub.get());
    EXPECT_EQ(Render(*sub), QStringLiteral("a:string=1;sub:dict[a:string=1;];"));
}

// The loop shows the order a caller needs: MoveFirst, then CurrentKey and MoveNext until eof.
TEST(PlistNode, CursorWalksEveryKeyOnce)
{
    Doc d;
    for (const char *k : {"a", "b", "c"})
        d.root().SetString(QString::fromLatin1(k), QStringLiteral("x"));
    QStringList seen;
    d.root().MoveFirst();
    while (!d.root().eof) {
        const QString key = d.root().CurrentKey();
        // eof is asked again after CurrentKey, so that a key read at the end of the walk is not
        // collected.
        if (d.root().eof)
            break;
        seen << key;
        d.root().MoveNext();
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(d.root().eof);
    // Running off the end puts the index back to 0, so the index alone does not tell whether the
    // walk is over.
    EXPECT_EQ(d.root().currentIndex, 0);
    d.root().MoveLast();
    EXPECT_EQ(d.root().currentIndex, 2);
    // MoveLast sets eof although a current key exists. A loop that tests eof first would not visit
    // that key.
    EXPECT_TRUE(d.root().eof);
    EXPECT_EQ(d.root().CurrentKey(), QStringLiteral("c"));

    plistDict empty;
    empty.MoveLast();
    EXPECT_EQ(empty.CurrentKey(), QString());
}

// A null result means either a scalar, as at 0 and 2, or no item at all, as at 9. child() cannot
// be used to ask: it throws when the key holds a scalar.
TEST(PlistNode, IndexFindsContainerItemsOnly)
{
    Doc d;
    plistDictRef arr = MixedArray(d.root());
    EXPECT_EQ(arr->index(0), nullptr);
    EXPECT_EQ(arr->index(1), arr->child(QStringLiteral("1")));
    EXPECT_EQ(arr->index(2), nullptr);
    EXPECT_EQ(arr->index(9), nullptr);
    EXPECT_THROW(arr->child(QStringLiteral("0")), TypeMismatchException);
}

// `first` and `last` choose what is stored, with the same fitting as in AppendList; `base` is
// where reading back starts to fill. With base 1 the list gets an empty entry 0 and then b and c.
TEST(PlistNode, StringListsAreStoredAsArraysAndReadBack)
{
    const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const struct {
        QStringList list;
        qint64 first, last, base;
        QStringList back;
    } cases[] = {
        {abc, 1, 9, 0, {QStringLiteral("b"), QStringLiteral("c")}},
        {abc, 1, 9, 1, {QString(), QStringLiteral("b"), QStringLiteral("c")}},
        {abc, 5, 9, 0, abc},
        {{}, 0, 0, 0, {}},
    };
    for (const auto &c : cases) {
        Doc d;
        // The second call replaces this list instead of adding to it, although the key differs in
        // case.
        d.root().SetList(QStringLiteral("l"), {QStringLiteral("old")}, 0, 0);
        d.root().SetList(QStringLiteral("L"), c.list, c.first, c.last);
        EXPECT_EQ(d.root().count(), 1);
        QStringList back{QStringLiteral("stale")};
        d.root().GetList(QStringLiteral("l"), back, c.base);
        EXPECT_EQ(back, c.back);
    }
    Doc d;
    QStringList back{QStringLiteral("stale")};
    d.root().GetList(QStringLiteral("missing"), back, 0);
    EXPECT_TRUE(back.isEmpty());
    // Reading a missing list empties the target and also leaves a dictionary under the key, so
    // GetList is not a pure read.
    EXPECT_EQ(d.root().GetType(QStringLiteral("missing")), QStringLiteral("dict"));
    d.root().SetString(QStringLiteral("plain"), QStringLiteral("keep"));
    back = QStringList{QStringLiteral("stale")};
    // With a scalar under the key neither side changes: the target keeps its old entries and the
    // string stays.
    d.root().GetList(QStringLiteral("plain"), back, 0);
    EXPECT_EQ(back, QStringList{QStringLiteral("stale")});
    EXPECT_EQ(d.root().GetString(QStringLiteral("plain")), QStringLiteral("keep"));
}

// `sub` keeps the removed node alive. Its parent is cleared, so the second AddChild, which meets
// an existing key, has no document to report to.
TEST(PlistNode, RemovedChildNoLongerReportsIntoTheDocument)
{
    Doc d;
    plistDictRef sub = d.root().child(QStringLiteral("sub"));
    d.root().Remove(QStringLiteral("sub"));
    sub->AddChild(QStringLiteral("x"));
    sub->AddChild(QStringLiteral("x"));
    EXPECT_FALSE(d.doc.error);
    EXPECT_EQ(sub->parent, nullptr);
}

// MaxDepth counts the levels below the root: that many are built without an error and the next one
// is refused.
TEST(PlistNode, NestingBeyondWhatAFileMayHoldIsRefused)
{
    Doc d;
    plistDictRef node = d.doc.root;
    for (int i = 0; i < plistDict::MaxDepth; ++i)
        node = node->child(QStringLiteral("k"));
    EXPECT_FALSE(d.doc.error);
    node->AddChild(QStringLiteral("k"));
    EXPECT_TRUE(d.doc.error);
    EXPECT_FALSE(node->Exists(QStringLiteral("k")));
    EXPECT_FALSE(node->AddArray(QStringLiteral("a")));
    // child() has to return a node and has none to give here, so it throws where AddChild and
    // AddArray only report.
    EXPECT_THROW(node->child(QStringLiteral("k")), RuntimeException);
    d.doc.Save();
    // Loading the saved file ties the two limits together: the deepest tree that can be built must
    // also be one the reader accepts.
    plist back(d.doc.savePath);
    EXPECT_FALSE(back.error) << back.errorMessage.toStdString();
}
