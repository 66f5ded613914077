/*
 * Checks JSONItem as a container and as a reader and writer of JSON text. Trees are parsed from
 * text or built with SetValue and Append, then read back by name, by position or through ToString,
 * whose exact text shows order, kinds and number forms at once. Wrong use must throw a specific
 * exception type. Children are shared, not copied, and the later tests rest on that: a change
 * shows in the parent, a list can contain itself, and a small tree can stand for an enormous text.
 */
#include "platform/Dictionary.h"
#include "platform/JSONItem.h"
#include "platform/RuntimeException.h"

#include <gtest/gtest.h>

namespace {

TEST(JSONItemTest, ParseKeepsOrderAndKinds)
{
    const JSONItemRef j = JSONItem::Parse(QStringLiteral(
        R"({"z":1,"a":"text","m":[1,2.5,true,null],"big":9007199254740993,"neg":-3,"obj":{"k":"v"}})"));
    EXPECT_EQ(j->Names(), (QStringList{"z", "a", "m", "big", "neg", "obj"}));
    EXPECT_EQ(j->Value("z").GetType(), Variant::Type::Int32);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; reading it through one would give
    // ...992.
    EXPECT_EQ(j->Value("big").Int64Value(), 9007199254740993LL);
    const JSONItemRef m = j->Child("m");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->IsArray());
    EXPECT_EQ(m->Count(), 4);
    EXPECT_EQ(m->ValueAt(1).DoubleValue(), 2.5);
    EXPECT_TRUE(m->ValueAt(3).IsNil());
    // Four elements make 3 the last valid position.
    EXPECT_THROW(m->ValueAt(4), OutOfBoundsException);
    EXPECT_EQ(j->Child("obj")->LookupString("k"), QStringLiteral("v"));
    // The member exists but is a text: Child answers null for it, while Value throws for an
    // unknown name.
    EXPECT_EQ(j->Child("a"), nullptr);
    // Names are exact.
    EXPECT_FALSE(j->HasName("Z"));
    EXPECT_THROW(j->Value("Z"), KeyNotFoundException);
}

TEST(JSONItemTest, MembersKeepOrderThroughReplaceAndRemove)
{
    JSONItemRef j = JSONItem::NewObject();
    // The order goes c,a,b,d; replacing a moves nothing; without b it is c,a,d; setting b again
    // appends it, giving c,a,d,b.
    for (const char *name : {"c", "a", "b", "d"})
        j->SetValue(QString::fromLatin1(name), QString::fromLatin1(name));
    j->SetValue("a", 1);  // replaced in place
    j->Remove("b");
    // Removing an unknown name is accepted and changes nothing.
    j->Remove("missing");
    j->SetValue("b", 2);  // back, at the end
    EXPECT_EQ(j->Names(), (QStringList{"c", "a", "d", "b"}));
    EXPECT_EQ(j->Value("d").StringValue(), QStringLiteral("d"));
    EXPECT_EQ(j->Value("b").IntegerValue(), 2);
    EXPECT_EQ(j->ToString(), QStringLiteral(R"({"c":"c","a":1,"d":"d","b":2})"));
    // Taking out c moves b from position 3 to 2, and the lookup by name must follow.
    j->RemoveAt(0);
    EXPECT_EQ(j->Value("b").IntegerValue(), 2);
    EXPECT_EQ(j->NameAt(0), QStringLiteral("a"));
    EXPECT_THROW(j->Append(1), TypeMismatchException);  // an object with members is no array
    JSONItemRef arr = JSONItem::NewArray();
    EXPECT_THROW(arr->SetValue("x", 1), TypeMismatchException);
    // The list goes [1], [0,1], [0,1,2] and, with position 1 removed, [0,2].
    arr->Append(1);
    arr->Insert(0, 0);
    arr->Append(2);
    arr->RemoveAt(1);
    EXPECT_EQ(arr->ToString(), QStringLiteral("[0,2]"));
    EXPECT_EQ(arr->LastRowIndex(), 1);
    EXPECT_THROW(arr->Insert(5, 0), OutOfBoundsException);
}

TEST(JSONItemTest, TypedReadsWithDefaults)
{
    const JSONItemRef j = JSONItem::Parse(
        QStringLiteral(R"({"s":"12","n":3.75,"b":true,"nul":null,"t":"true","obj":{}})"));
    EXPECT_EQ(j->LookupInteger("s"), 12);
    // The fraction is cut off, not rounded: 3.75 gives 3, where rounding would give 4.
    EXPECT_EQ(j->LookupInteger("n"), 3);
    EXPECT_EQ(j->LookupDouble("n"), 3.75);
    EXPECT_TRUE(j->LookupBoolean("b"));
    EXPECT_TRUE(j->LookupBoolean("t"));
    EXPECT_EQ(j->LookupString("n"), QStringLiteral("3.75"));
    EXPECT_EQ(j->LookupString("missing", QStringLiteral("dflt")), QStringLiteral("dflt"));
    // A member that is null takes the default, just as a missing one does.
    EXPECT_EQ(j->LookupInteger("nul", 7), 7);
    EXPECT_TRUE(j->LookupBoolean("missing", true));
    // An object has no text form here, so the read throws instead of falling back to the default.
    EXPECT_THROW(j->LookupString("obj"), TypeMismatchException);
}

TEST(JSONItemTest, ParseFailuresThrowWithAMessage)
{
    // 42 and "text" are well-formed JSON values, but the top of a text must be an object or an
    // array.
    for (const char *bad : {"", "{", "{\"a\":}", "[1,2", "42", "\"text\"", "{'a':1}", "{\"a\":1} x", "nul"}) {
        // A try block instead of EXPECT_THROW, so that the message can be examined as well.
        try {
            JSONItem::Parse(QString::fromLatin1(bad));
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const JSONException &e) {
            EXPECT_FALSE(e.Message().isEmpty());
        }
    }
    // The brackets balance, so the depth of 600 is the only thing to refuse.
    EXPECT_THROW(JSONItem::Parse(QString(600, QLatin1Char('[')) + QString(600, QLatin1Char(']'))), JSONException);
}

TEST(JSONItemTest, WriterForms)
{
    JSONItemRef j = JSONItem::NewObject();
    EXPECT_EQ(j->ToString(), QStringLiteral("{}"));
    EXPECT_EQ(j->ToString(true), QStringLiteral("{}"));
    j->SetValue("url", QStringLiteral("http://x/y"));
    // Stored as a double: written as 100 by default and as 100.0 once wholeDoublesWithPoint is
    // set.
    j->SetValue("whole", 100.0);
    j->SetValue("frac", 0.1);
    j->SetValue("int", qint64(-5));
    j->SetValue("text", QStringLiteral("a\"b\\c\n\t\x01ü"));
    JSONItemRef arr = JSONItem::NewArray();
    arr->Append(true);
    arr->Append(Variant());
    arr->Append(JSONItem::NewArray());
    j->SetValue("arr", arr);

    EXPECT_EQ(j->ToString(), QStringLiteral(
        R"({"url":"http://x/y","whole":100,"frac":0.1,"int":-5,"text":"a\"b\\c\n\t\u0001ü","arr":[true,null,[]]})"));

    JSONWriteOptions o;
    o.escapeSlash = true;
    o.wholeDoublesWithPoint = true;
    const QString escaped = j->ToString(o);
    EXPECT_TRUE(escaped.contains(QStringLiteral(R"("url":"http:\/\/x\/y")"))) << escaped.toStdString();
    EXPECT_TRUE(escaped.contains(QStringLiteral(R"("whole":100.0,)")));
    EXPECT_TRUE(escaped.contains(QStringLiteral(R"("int":-5,)")));  // integers stay integers

    JSONItemRef small = JSONItem::NewObject();
    small->SetValue("a", 1);
    JSONItemRef inner = JSONItem::NewArray();
    inner->Append(2);
    inner->Append(JSONItem::NewObject());
    small->SetValue("b", inner);
    // Members are indented by two spaces a level, but an empty object stays {} on its line.
    EXPECT_EQ(small->ToString(true), QStringLiteral("{\n  \"a\": 1,\n  \"b\": [\n    2,\n    {}\n  ]\n}"));
}

TEST(JSONItemTest, DoublePatternWritesEveryDoubleThroughFormat)
{
    // Report files: at least one decimal, no exponent, integers untouched.
    struct Case {
        double value;
        const char *text;
    };
    // 1e-7 must be written out without an exponent, and -0.0 loses its sign.
    const Case cases[] = {{100, "100.0"}, {1e-7, "0.0000001"}, {-2.5, "-2.5"}, {0.125, "0.125"}, {-0.0, "0.0"},
                          {12345678.75, "12345678.75"}};
    JSONWriteOptions o;
    o.doublePattern = QStringLiteral("-0.0##############");
    for (const Case &c : cases) {
        JSONItemRef j = JSONItem::NewArray();
        j->Append(c.value);
        // The integer beside each double shows that the pattern is not applied to integers.
        j->Append(7);
        EXPECT_EQ(j->ToString(o), QStringLiteral("[%1,7]").arg(QLatin1String(c.text))) << c.value;
        // What is written reads back as the same number.
        EXPECT_EQ(JSONItem::Parse(j->ToString(o))->ValueAt(0).DoubleValue(), c.value) << c.value;
    }
}

TEST(JSONItemTest, RoundTripAndSharing)
{
    const QString text = QStringLiteral(R"({"b":[1,{"c":"x/y"}],"a":-0.5,"e":1e-7})");
    const JSONItemRef j = JSONItem::Parse(text);
    // Written text is compared with written text, because the input's 1e-7 comes out as 1e-07.
    EXPECT_EQ(JSONItem::Parse(j->ToString())->ToString(), j->ToString());
    EXPECT_EQ(JSONItem::Parse(j->ToString())->LookupDouble("e"), 1e-7);

    // The child is the very item inside the tree, so setting c through it changes what j writes.
    const JSONItemRef child = j->Child("b")->ChildAt(1);
    child->SetValue("c", 5);
    EXPECT_EQ(j->ToString(), QStringLiteral(R"({"b":[1,{"c":5}],"a":-0.5,"e":1e-07})"));

    DictionaryRef d = std::make_shared<Dictionary>();
    d->SetValue("Key", 1);
    JSONItemRef holder = JSONItem::NewObject();
    holder->SetValue("d", d);
    // A Dictionary held as a value is written as an object, with the letter case of its key kept.
    EXPECT_EQ(holder->ToString(), QStringLiteral(R"({"d":{"Key":1}})"));

    JSONItemRef loop = JSONItem::NewArray();
    // The list now holds itself, and writing it has to end in an exception instead of endless
    // recursion.
    loop->Append(loop);
    EXPECT_THROW(loop->ToString(), JSONException);
    loop->Clear();  // break the cycle so the test does not leak
}

}  // namespace

TEST(JSONItemTest, AWriterBoundStopsTextsOfSharedValues)
{
    // Each level holds the one below twice: 2^30 copies of a short text.
    auto level = JSONItem::NewObject();
    level->SetValue(QStringLiteral("v"), QStringLiteral("0123456789"));
    // Thirty rounds add just 30 objects, yet the full text would repeat the ten digits 2^30 times,
    // over ten billion characters. The writer therefore has to stop at the bound while writing,
    // not measure a finished text.
    for (int i = 0; i < 30; ++i) {
        auto next = JSONItem::NewObject();
        next->SetValue(QStringLiteral("a"), Variant(level));
        next->SetValue(QStringLiteral("b"), Variant(level));
        level = next;
    }
    JSONWriteOptions bounded;
    bounded.maxLength = 1 << 20;
    EXPECT_THROW(level->ToString(bounded), JSONException);
    // Within the bound the text is what it always was.
    auto small = JSONItem::NewObject();
    small->SetValue(QStringLiteral("a"), QStringLiteral("x/y"));
    bounded.escapeSlash = true;
    EXPECT_EQ(small->ToString(bounded), QStringLiteral("{\"a\":\"x\\/y\"}"));
    // The text {"a":"x\/y"} has exactly 12 characters with the added backslash counted, so a bound
    // of 12 still passes and 11 throws.
    bounded.maxLength = 12;
    EXPECT_EQ(small->ToString(bounded), QStringLiteral("{\"a\":\"x\\/y\"}"));
    bounded.maxLength = 11;
    EXPECT_THROW(small->ToString(bounded), JSONException);
}

TEST(JSONItemTest, LookupsHoldWhileObjectsGrowAndShrinkPastTheIndexSize)
{
    // Small objects are searched in order, large ones through an index: every
    // size on the way up and down must find every member at its place.
    JSONItemRef j = JSONItem::NewObject();
    QStringList names;
    auto check = [&](const char *stage) {
        // ASSERT_EQ leaves only this lambda, so the test goes on to the next size; it guards the
        // positions used below.
        ASSERT_EQ(j->Count(), names.size()) << stage;
        for (int i = 0; i < names.size(); ++i) {
            EXPECT_EQ(j->NameAt(i), names[i]) << stage;
            // Each value is derived from its name (k5 holds vk5), so a lookup that lands on a
            // neighbour is noticed.
            EXPECT_EQ(j->Value(names[i]).StringValue(), QStringLiteral("v") + names[i]) << stage << " " << i;
        }
        EXPECT_FALSE(j->HasName(QStringLiteral("absent"))) << stage;
    };
    for (int i = 0; i < 70; ++i) {
        names << QStringLiteral("k%1").arg(i);
        j->SetValue(names.last(), QStringLiteral("v") + names.last());
        check("growing");
        // Replacing keeps the place and the count.
        j->SetValue(names.first(), QStringLiteral("v") + names.first());
        check("replaced");
    }
    while (!names.isEmpty()) {
        // Removing a third of the way in (position 23 of 70) shifts the members behind it, which
        // an index by name has to take into account. The last one left is at 1 / 3 = 0.
        const int at = names.size() / 3;
        j->Remove(names[at]);
        // Asked before names.removeAt, since names[at] is still needed to ask for the removed
        // name.
        EXPECT_FALSE(j->HasName(names[at]));
        names.removeAt(at);
        check("shrinking");
    }
    // An object emptied member by member can be filled again.
    j->SetValue(QStringLiteral("again"), 1);
    EXPECT_EQ(j->ToString(), QStringLiteral(R"({"again":1})"));
}
