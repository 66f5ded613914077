// Typed values of a property-list node: how each type is stored as text, read
// back, defaulted, and the errors recorded on the document.

#include "PlistTestHelpers.h"

#include <QWidget>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace PlistTest;

namespace {

// A document without a file of its own, its error cleared, for node tests.
struct Doc {
    // The path names a file in a new folder and nothing is written there, so whatever the
    // constructor records about it is cleared. Tests that expect error to be false after a good
    // call start from this state.
    Doc() : doc(TestEnvironment::NewFolder() + QStringLiteral("/v.plist")) { doc.error = false; }
    plistDict &root() { return *doc.root; }
    plist doc;
};

}  // namespace

// A getter also writes when its key is absent: it stores the default with a type and a text, then
// returns it. Each case runs one getter on a new root and looks at the entry left behind; storing
// a default counts as success, so error stays false.
TEST(PlistValues, GetterOfAMissingKeyStoresItsDefault)
{
    struct Case {
        const char *label;
        std::function<void(plistDict &)> get;
        const char *type;
        const char *text;
    };
    // With no default given, the cases show true for a boolean, 0 for numbers, an empty string and
    // black for a colour. 9007199254740993 is 2^53 + 1, which a double would turn into
    // 9007199254740992, so the default must stay an integer all the way to its text. A default
    // passed to GetData is stored as a string, not as data, and colours are strings as well.
    const Case cases[] = {
        {"boolean", [](plistDict &n) { EXPECT_TRUE(n.GetBoolean(QStringLiteral("k"))); }, "boolean", "true"},
        {"integer", [](plistDict &n) { EXPECT_EQ(n.GetInteger(QStringLiteral("k")), 0); }, "integer", "0"},
        {"integerDefault", [](plistDict &n) { EXPECT_EQ(n.GetInteger(QStringLiteral("k"), -12), -12); }, "integer",
         "-12"},
        {"integerDefaultBeyondDoubles",
         [](plistDict &n) { EXPECT_EQ(n.GetInteger(QStringLiteral("k"), 9007199254740993LL), 9007199254740993LL); },
         "integer", "9007199254740993"},
        {"string", [](plistDict &n) { EXPECT_EQ(n.GetString(QStringLiteral("k")), QString()); }, "string", ""},
        {"dataDefaultIsAString",
         [](plistDict &n) { EXPECT_EQ(n.GetData(QStringLiteral("k"), QStringLiteral("QUJD")), QStringLiteral("QUJD")); },
         "string", "QUJD"},
        {"double", [](plistDict &n) { EXPECT_EQ(n.GetDouble(QStringLiteral("k"), 2.5), 2.5); }, "real", "2.5"},
        {"real", [](plistDict &n) { EXPECT_EQ(n.GetReal(QStringLiteral("k")), 0.0); }, "real", "0"},
        {"color", [](plistDict &n) { EXPECT_EQ(n.GetColor(QStringLiteral("k")), Color(0, 0, 0)); }, "string",
         "000000"},
        {"date",
         [](plistDict &n) {
             EXPECT_EQ(n.GetDate(QStringLiteral("k"), Date(2020, 1, 1)), std::optional<Date>(Date(2020, 1, 1)));
         },
         "date", "2020-01-01T00:00:00Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share the key k, so each needs its own document: an entry left by the case
        // before would be read and no default stored.
        Doc d;
        c.get(d.root());
        EXPECT_EQ(d.root().GetType(QStringLiteral("k")), QString::fromLatin1(c.type));
        EXPECT_EQ(d.root().values.Value(QStringLiteral("k")), QString::fromLatin1(c.text));
        EXPECT_FALSE(d.doc.error);
    }
}

TEST(PlistValues, IntegersAreRoundedWhenStoredAndCutWhenRead)
{
    // Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. A small negative such as -0.4
    // becomes plain 0 without a minus sign, and 1e15 is written out in digits, not with an
    // exponent.
    const struct {
        double value;
        const char *text;
    } stored[] = {{2.6, "3"}, {-2.6, "-3"}, {2.5, "3"}, {-2.5, "-3"}, {0, "0"}, {-0.4, "0"}, {1e15, "1000000000000000"}};
    for (const auto &c : stored) {
        Doc d;
        d.root().SetInteger(QStringLiteral("i"), c.value);
        EXPECT_EQ(d.root().values.Value(QStringLiteral("i")), QString::fromLatin1(c.text)) << c.value;
    }
    // Reading drops the fraction towards zero, so 3.9 gives 3 where storing it would give 4. Text
    // after the number is ignored, and text without a number gives 0. The last two values would
    // lose digits or sit at the very edge of the range, so whole numbers must not be read by way
    // of a double.
    const struct {
        const char *text;
        qint64 value;
    } read[] = {{"3.9", 3}, {"-3.9", -3}, {"12pt", 12}, {"abc", 0}, {"", 0},
                {"9007199254740993", 9007199254740993LL}, {"-9223372036854775808", std::numeric_limits<qint64>::min()}};
    for (const auto &c : read) {
        Doc d;
        // SetData stores the text unchanged, which lets the test put in texts that SetInteger
        // would never write. It also shows that GetInteger accepts an entry of type data.
        d.root().SetData(QStringLiteral("i"), QString::fromLatin1(c.text));
        EXPECT_EQ(d.root().GetInteger(QStringLiteral("i")), c.value) << c.text;
    }
}

// A refused store leaves no entry at all, while a refused read returns 0 and keeps the entry. The
// exponent in 1e30 is read as part of the number and puts it far above the qint64 limit of about
// 9.2e18; stopping at the letter would have given 1.
TEST(PlistValues, IntegerBeyondRangeOrNotANumberIsRefused)
{
    Doc d;
    d.root().SetInteger(QStringLiteral("nan"), std::nan(""));
    EXPECT_TRUE(d.doc.error);
    EXPECT_FALSE(d.root().Exists(QStringLiteral("nan")));
    d.root().SetData(QStringLiteral("huge"), QStringLiteral("1e30"));
    EXPECT_EQ(d.root().GetInteger(QStringLiteral("huge")), 0);
    EXPECT_TRUE(d.doc.error);
}

TEST(PlistValues, RealsReadBackExactlyFromTheirLocaleFreeText)
{
    // A null text means the exact digits are left open and just the round trip is checked. A third
    // has no finite decimal form, so its text needs enough digits to lead back to the same double.
    const struct {
        double value;
        const char *text;
    } cases[] = {{0.1, "0.1"}, {60, "60"}, {-2.5, "-2.5"}, {1.0 / 3, nullptr}, {1.5e-10, nullptr}, {6.02e23, nullptr}};
    for (const auto &c : cases) {
        Doc d;
        d.root().SetReal(QStringLiteral("r"), c.value);
        const QString text = d.root().values.Value(QStringLiteral("r"));
        if (c.text) {
            EXPECT_EQ(text, QString::fromLatin1(c.text));
        }
        // A decimal comma taken from the user's locale would make the stored text unreadable on a
        // machine with other settings.
        EXPECT_FALSE(text.contains(u',')) << text.toStdString();
        // EXPECT_EQ compares doubles exactly, so even a difference in the last bit fails. Both
        // getters must accept the type that SetReal stores.
        EXPECT_EQ(d.root().GetDouble(QStringLiteral("r")), c.value) << text.toStdString();
        EXPECT_EQ(d.root().GetReal(QStringLiteral("r")), c.value);
    }
}

TEST(PlistValues, DatesAreStoredWithTheirOwnFieldsAndReadBack)
{
    // The fields are written as they are, with no shift between time zones, although the text ends
    // in Z: hour 9 stays 09. Month, day and time are padded to two digits, but the year is not
    // padded to four, so 987 stays 987.
    const struct {
        Date date;
        const char *text;
    } cases[] = {{Date(987, 3, 7, 9, 5, 0), "987-03-07T09:05:00Z"},
                 {Date(2024, 3, 5, 7, 8, 9), "2024-03-05T07:08:09Z"},
                 {Date(2020, 12, 31, 23, 59, 59), "2020-12-31T23:59:59Z"}};
    for (const auto &c : cases) {
        Doc d;
        d.root().SetDate(QStringLiteral("d"), c.date);
        EXPECT_EQ(d.root().values.Value(QStringLiteral("d")), QString::fromLatin1(c.text));
        EXPECT_EQ(d.root().GetDate(QStringLiteral("d")), std::optional<Date>(c.date)) << c.text;
    }
}

TEST(PlistValues, DateTextsAreParsedOrRefusedWithTheirMessage)
{
    // The Z may be absent, t and z may be lower case, and a missing time or missing seconds count
    // as zero. 30 February is refused, not carried over into March. An empty text is refused like
    // any other text that is no date.
    const struct {
        const char *text;
        std::optional<Date> date;
    } cases[] = {
        {"2024-03-05T07:08:09Z", Date(2024, 3, 5, 7, 8, 9)},
        {"2024-03-05T07:08:09", Date(2024, 3, 5, 7, 8, 9)},
        {"2024-03-05", Date(2024, 3, 5)},
        {"2024-03-05t07:08z", Date(2024, 3, 5, 7, 8, 0)},
        {"2024-02-30T00:00:00Z", std::nullopt},
        {"garbage", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        Doc d;
        d.root().SetData(QStringLiteral("d"), QString::fromLatin1(c.text));
        EXPECT_EQ(d.root().GetDate(QStringLiteral("d")), c.date) << c.text;
        // The result and the error flag must agree: a parsed date leaves error false, a refused
        // one returns nullopt and sets it.
        EXPECT_EQ(d.doc.error, !c.date);
        if (!c.date) {
            // The message holds the key followed by the stored text in brackets, for example
            // d(garbage), or d() when the text is empty.
            EXPECT_EQ(d.doc.errorMessage,
                      QStringLiteral("Could not create date object from d(") + QString::fromLatin1(c.text) + u')');
        }
    }
}

TEST(PlistValues, ColoursAreSixHexDigitsWithoutTransparency)
{
    // The channels are written in the order red, green, blue with two upper-case digits each: 18,
    // 52, 86 is 12, 34, 56 in hex. The transparency of 200 in the last case is not stored.
    const struct {
        Color color;
        const char *text;
    } cases[] = {{Color(255, 8, 0), "FF0800"}, {Color(0, 0, 255), "0000FF"}, {Color(18, 52, 86, 200), "123456"}};
    for (const auto &c : cases) {
        Doc d;
        d.root().SetColor(QStringLiteral("c"), c.color);
        EXPECT_EQ(d.root().values.Value(QStringLiteral("c")), QString::fromLatin1(c.text));
        // The expected colour is rebuilt from three channels because a colour with transparency
        // comes back without it.
        EXPECT_EQ(d.root().GetColor(QStringLiteral("c")),
                  Color(c.color.Red(), c.color.Green(), c.color.Blue()));
    }
    Doc d;
    // The result equals reading the first two, the next two and the last two characters as the
    // channels. In a text of four characters the last two pairs are the same 10, so green and blue
    // are both 0x10, while zz is not hex and gives 0.
    d.root().SetString(QStringLiteral("c"), QStringLiteral("zz10"));
    EXPECT_EQ(d.root().GetColor(QStringLiteral("c")), Color(0, 0x10, 0x10));
}

TEST(PlistValues, BooleansAreTrueOnlyForTheTextTrue)
{
    const struct {
        const char *text;
        bool value;
    } cases[] = {{"true", true}, {"TRUE", true}, {"false", false}, {"yes", false}, {"", false}};
    for (const auto &c : cases) {
        Doc d;
        // SetBoolean gives the entry its type, then the text alone is replaced in values. Storing
        // the text as a string instead would test the type mismatch and not how the text is read.
        d.root().SetBoolean(QStringLiteral("b"), false);
        d.root().values.Set(QStringLiteral("b"), QString::fromLatin1(c.text));
        EXPECT_EQ(d.root().GetBoolean(QStringLiteral("b")), c.value) << c.text;
    }
}

// A wrong type has a fixed fallback that ignores the caller's default: GetInteger on a date gives
// -1 although 7 was passed, and GetBoolean on a string gives false although true was passed. The
// number getters give -1 for a date but 0 for a container. GetString and GetValue report a
// container as a missing key.
TEST(PlistValues, WrongTypesGiveTheirFallbackAndMessage)
{
    struct Case {
        const char *label;
        std::function<void(plistDict &)> act;
        const char *message;
    };
    const Case cases[] = {
        {"setterOnOtherType",
         [](plistDict &n) {
             n.SetString(QStringLiteral("i"), QStringLiteral("x"));
             // The refused setter must leave the old value in place, not just report the mismatch.
             EXPECT_EQ(n.values.Value(QStringLiteral("i")), QStringLiteral("5"));
         },
         "Type Mismatch: i is a integer"},
        {"realSetterOnInteger", [](plistDict &n) { n.SetDouble(QStringLiteral("i"), 1.5); },
         "Type Mismatch: i is a integer"},
        {"booleanOfString", [](plistDict &n) { EXPECT_FALSE(n.GetBoolean(QStringLiteral("s"), true)); },
         "Type Mismatch: s is a string"},
        {"colorOfBoolean", [](plistDict &n) { EXPECT_EQ(n.GetColor(QStringLiteral("b")), Color()); },
         "Type Mismatch: b is a boolean"},
        {"integerOfDate", [](plistDict &n) { EXPECT_EQ(n.GetInteger(QStringLiteral("d"), 7), -1); },
         "Type Mismatch: d is a date"},
        {"doubleOfDate", [](plistDict &n) { EXPECT_EQ(n.GetDouble(QStringLiteral("d")), -1.0); },
         "Type Mismatch: d is a date"},
        {"doubleOfDict", [](plistDict &n) { EXPECT_EQ(n.GetDouble(QStringLiteral("sub")), 0.0); },
         "Illegal Type: sub is a dict"},
        {"integerOfArray", [](plistDict &n) { EXPECT_EQ(n.GetInteger(QStringLiteral("arr")), 0); },
         "Illegal Type: arr is a array"},
        {"dateOfDict", [](plistDict &n) { EXPECT_EQ(n.GetDate(QStringLiteral("sub")), std::nullopt); },
         "Illegal Type: sub is a dict"},
        {"stringOfDict", [](plistDict &n) { EXPECT_EQ(n.GetString(QStringLiteral("sub")), QString()); },
         "Key sub does not exist"},
        {"valueOfArray", [](plistDict &n) { EXPECT_EQ(n.GetValue(QStringLiteral("arr"), QStringLiteral("x")), QString()); },
         "Key arr does not exist"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Doc d;
        plistDict &n = d.root();
        n.SetInteger(QStringLiteral("i"), 5);
        n.SetString(QStringLiteral("s"), QStringLiteral("text"));
        n.SetBoolean(QStringLiteral("b"), true);
        n.SetDate(QStringLiteral("d"), Date(2020, 1, 1));
        n.AddChild(QStringLiteral("sub"));
        n.AddArray(QStringLiteral("arr"));
        // The count is taken before the call to show that a failed call adds nothing. In
        // particular, a getter that meets a wrong type must not store its default as it does for
        // an absent key.
        const int before = n.count();
        c.act(n);
        EXPECT_TRUE(d.doc.error);
        EXPECT_EQ(d.doc.errorMessage, QString::fromLatin1(c.message));
        EXPECT_EQ(n.count(), before);
    }
}

// SetData replaces both type and text of a scalar, where the other setters refuse an entry of a
// different type. A container is refused, since replacing it would lose everything below it.
TEST(PlistValues, DataReplacesAScalarOfAnyTypeButNoContainer)
{
    Doc d;
    d.root().SetInteger(QStringLiteral("i"), 5);
    d.root().SetData(QStringLiteral("i"), QStringLiteral("AAEC"));
    EXPECT_FALSE(d.doc.error);
    EXPECT_EQ(d.root().GetType(QStringLiteral("i")), QStringLiteral("data"));
    EXPECT_EQ(d.root().GetData(QStringLiteral("i")), QStringLiteral("AAEC"));

    // The key sub is new here, and child() creates the dict for it; the value inside shows later
    // that the refused call left the content alone.
    d.root().child(QStringLiteral("sub"))->SetString(QStringLiteral("k"), QStringLiteral("v"));
    d.root().SetData(QStringLiteral("sub"), QStringLiteral("AAEC"));
    EXPECT_TRUE(d.doc.error);
    EXPECT_EQ(d.root().GetType(QStringLiteral("sub")), QStringLiteral("dict"));
    EXPECT_EQ(d.root().child(QStringLiteral("sub"))->GetString(QStringLiteral("k")), QStringLiteral("v"));
}

// The error describes the latest call alone, so a caller has to look at it before the next read or
// write. Reading the integer 5 as a string is a valid read, which is why it clears the mismatch.
TEST(PlistValues, ReadsAndWritesClearThePreviousError)
{
    Doc d;
    d.root().SetInteger(QStringLiteral("i"), 5);
    d.root().SetString(QStringLiteral("i"), QStringLiteral("x"));
    ASSERT_TRUE(d.doc.error);
    d.root().GetString(QStringLiteral("i"));
    EXPECT_FALSE(d.doc.error);
    EXPECT_EQ(d.doc.errorMessage, QString());
}

// A node without a document has nowhere to record an error, so a wrong type shows in the fallback
// value alone. The defaults for absent keys work as they do inside a document.
TEST(PlistValues, NodeOutsideADocumentRecordsNothing)
{
    plistDict node;
    node.AddChild(QStringLiteral("sub"));
    EXPECT_EQ(node.GetString(QStringLiteral("sub")), QString());
    EXPECT_EQ(node.GetDouble(QStringLiteral("sub")), 0.0);
    EXPECT_TRUE(node.GetBoolean(QStringLiteral("new")));
}

// These calls throw, unlike a wrong type, which gives a fallback and a message. GetType and Remove
// need an existing key, and a date or window to store must not be null. GetDate throws for an
// absent key when its default is nullopt, because there is nothing it could store.
TEST(PlistValues, MisuseRaisesInsteadOfReadingNothing)
{
    Doc d;
    EXPECT_THROW(d.root().GetType(QStringLiteral("missing")), KeyNotFoundException);
    EXPECT_THROW(d.root().SetDate(QStringLiteral("d"), std::nullopt), NilObjectException);
    EXPECT_THROW(d.root().GetDate(QStringLiteral("d"), std::nullopt), NilObjectException);
    // Neither of the two failed date calls may leave a half-made entry behind.
    EXPECT_FALSE(d.root().Exists(QStringLiteral("d")));
    EXPECT_THROW(d.root().SetWindow(QStringLiteral("w"), nullptr), NilObjectException);
    EXPECT_THROW(d.root().Remove(QStringLiteral("missing")), KeyNotFoundException);
}

TEST(PlistValues, MakeTwo)
{
    // Numbers below 10 get a leading zero; longer ones are kept whole, so 123 is not cut to two
    // digits.
    const struct {
        qint64 n;
        const char *text;
    } cases[] = {{0, "00"}, {7, "07"}, {9, "09"}, {10, "10"}, {123, "123"}};
    for (const auto &c : cases)
        EXPECT_EQ(plistDict::MakeTwo(c.n), QString::fromLatin1(c.text));
}

// SetWindow writes the title and a nested WindowPos dict, and GetWindow applies them to whichever
// window it is given. Render lists entries in index order, so the comparison also fixes the order
// in which they are stored.
TEST(PlistValues, WindowStateIsStoredAndGivenToAnotherWindow)
{
    Doc d;
    QWidget first;
    first.setWindowTitle(QStringLiteral("Entries"));
    first.setGeometry(40, 60, 320, 200);
    d.root().SetWindow(QStringLiteral("win"), &first);
    plistDictRef pos = d.root().child(QStringLiteral("win"))->child(QStringLiteral("WindowPos"));
    EXPECT_EQ(Render(*d.root().child(QStringLiteral("win"))),
              QStringLiteral("windowName:string=Entries;WindowPos:dict[left:integer=40;top:integer=60;"
                             "width:integer=320;height:integer=200;];"));

    // The second window starts with another position and size and no title, so the matching values
    // can only come from the stored entry.
    QWidget second;
    second.setGeometry(1, 2, 100, 100);
    d.root().GetWindow(QStringLiteral("win"), &second);
    EXPECT_EQ(second.windowTitle(), QStringLiteral("Entries"));
    EXPECT_EQ(second.geometry(), QRect(40, 60, 320, 200));

    // A string under the key is no window entry. Neither reading a window from it nor storing one
    // over it may change the text.
    d.root().SetString(QStringLiteral("plain"), QStringLiteral("keep"));
    d.root().GetWindow(QStringLiteral("plain"), &second);
    d.root().SetWindow(QStringLiteral("plain"), &second);
    EXPECT_EQ(d.root().GetString(QStringLiteral("plain")), QStringLiteral("keep"));
}
