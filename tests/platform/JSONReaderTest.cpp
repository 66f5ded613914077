/*
 * Compares JSONItem::Parse with a second reader, NlohmannJSONTree, used as the oracle.
 * ExpectSameAsOracle gives one text to both; they must both refuse it or build trees in which
 * Difference finds nothing. The texts come from a hand-written list, from TextMaker's random
 * output with damaged copies of it, and from the project's own JSON files. Two tests do without
 * the oracle: one checks the nesting limit at depths up to 200,000, the other the wording and
 * position in error messages.
 */
#include "platform/JSONItem.h"
#include "platform/JSONReader.h"
#include "platform/RuntimeException.h"
#include "support/NlohmannJSONTree.h"
#include "support/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <random>

namespace {

// Why two trees differ, empty when they are the same: same kinds, names in
// the same order, values of the same type and the same bits (so 0 and -0
// differ, and letter case counts in texts).
QString Difference(const JSONItemRef &a, const JSONItemRef &b, const QString &at = QStringLiteral("$"))
{
    // Kind and count are settled first because the loop needs them: names are read only from
    // objects, and b is indexed with a's positions.
    if (a->IsArray() != b->IsArray())
        return at + QStringLiteral(": array against object");
    if (a->Count() != b->Count())
        return at + QStringLiteral(": %1 against %2 members").arg(a->Count()).arg(b->Count());
    for (int i = 0; i < a->Count(); ++i) {
        // Builds a path to the member, such as $.m[1] for the second element of m, so that a
        // report points at the place.
        const QString here = a->IsArray() ? QStringLiteral("%1[%2]").arg(at).arg(i) : at + QLatin1Char('.') + a->NameAt(i);
        if (!a->IsArray() && a->NameAt(i) != b->NameAt(i))
            return here + QStringLiteral(": name ") + b->NameAt(i);
        const Variant x = a->ValueAt(i), y = b->ValueAt(i);
        // An integer 1 and a double 1.0 are therefore different, even though their values are
        // equal.
        if (x.GetType() != y.GetType())
            return here + QStringLiteral(": type %1 against %2").arg(int(x.GetType())).arg(int(y.GetType()));
        switch (x.GetType()) {
        case Variant::Type::Object: {
            // Goes down with the longer path and passes the first difference found straight up.
            const QString inner = Difference(x.ObjectAs<JSONItem>(), y.ObjectAs<JSONItem>(), here);
            if (!inner.isEmpty())
                return inner;
            break;
        }
        case Variant::Type::Double: {
            const double dx = x.DoubleValue(), dy = y.DoubleValue();
            // Comparing bytes tells 0.0 from -0.0, which == would call equal.
            if (std::memcmp(&dx, &dy, sizeof dx) != 0)
                return here + QStringLiteral(": %1 against %2").arg(dx, 0, 'g', 17).arg(dy, 0, 'g', 17);
            break;
        }
        case Variant::Type::String:
            if (x.StringValue() != y.StringValue())
                return here + QStringLiteral(": text differs");
            break;
        default:
            if (!(x == y))
                return here + QStringLiteral(": value differs");
        }
    }
    return {};
}

// Both readers take the text and give the same tree, or both refuse it.
void ExpectSameAsOracle(const QString &text)
{
    // An empty optional means that the oracle refuses the text.
    const std::optional<JSONItemRef> expected = NlohmannJSONTree::Parse(text);
    // Stays null when Parse throws, and so doubles as the sign of a refusal below.
    JSONItemRef actual;
    QString refusal;
    try {
        actual = JSONItem::Parse(text);
    } catch (const JSONException &e) {
        refusal = e.Message();
        // A refusal must be worded in one of two ways: with the general prefix, or naming the
        // nesting.
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("Invalid JSON: ")) || refusal.contains(QStringLiteral("nested")))
            << refusal.toStdString();
    }
    // Some texts run to hundreds of characters or more; the start is enough to recognise one.
    const std::string shown = text.left(300).toStdString();
    if (!expected) {
        EXPECT_FALSE(actual) << "accepted what the oracle refuses: " << shown;
        return;
    }
    // Difference dereferences both trees, so a null one has to end the function here.
    ASSERT_TRUE(actual) << "refused (" << refusal.toStdString() << "): " << shown;
    EXPECT_EQ(Difference(*expected, actual).toStdString(), "") << shown;
}

QString Nested(int levels, const QString &open, const QString &close)
{
    // Nested(2, "[", "]") gives [[]]. With {"k": as the opening, the innermost member is left
    // without a value, so callers wanting a valid text must put something in the middle.
    return open.repeated(levels) + close.repeated(levels);
}

TEST(JSONReaderTest, TrickyTextsReadAsTheOracleReadsThem)
{
    // The two halves of one surrogate pair, kept apart so that the cases can use them paired,
    // alone and in the wrong order.
    const QString hi(QChar(0xD83D)), lo(QChar(0xDE00));
    // Expected results are not listed, since the oracle decides each case; a new one only needs
    // its text. The NUL case is put together with QChar(0) because a plain literal would end
    // there. In the nested object case the replace turns the innermost, valueless object into {},
    // which makes the text valid apart from its depth.
    const QStringList cases = {
        // Escapes of every kind, in names too.
        R"({"a\"b":"\"\\\/\b\f\n\r\t","\u0041\u00e9\u20AC":"\u0000x\u001f","tab\tname":1})",
        R"(["\ud83d\ude00","\uD83D\uDE00 upper","a\u00E9b","\\u0041"])",
        // Bad escapes and surrogates written as escapes.
        R"(["\ud83d"])", R"(["\ude00"])", R"(["\ud83d\u0041"])", R"(["\ud83dx"])", R"(["\ud83d\"])",
        R"(["\u12"])", R"(["\u12G4"])", R"(["\x41"])", R"(["\'"])", R"(["\U0041"])", R"(["a\)",
        // Raw characters: pairs kept, lone halves become '?', control characters refused.
        "[\"" + hi + lo + "\"]", "[\"a" + hi + "b\"]", "[\"a" + lo + "b\"]", "[\"" + lo + hi + "\"]",
        "{\"" + hi + "\":1,\"k" + lo + "\":2}", "[\"tab\there\"]", "[\"nl\nhere\"]", QString("[\"nul") + QChar(0) + "\"]",
        "[" + hi + "]", QString::fromUtf8("[\"üñí©ødé\",\"日本語\"]"),
        // Numbers: kinds, limits and the grammar's edges.
        "[0,-0,1,-1,2147483647,2147483648,-2147483648,-2147483649]",
        "[9223372036854775807,9223372036854775808,-9223372036854775808,-9223372036854775809]",
        "[18446744073709551615,18446744073709551616,123456789012345678901234567890]",
        "[0.0,-0.0,1.5,-1.5e3,1E2,1e+2,1e-2,2.5E-3,0.1,0.30000000000000004,1.7976931348623157e308]",
        "[5e-324,2.4703282292062328e-324,2.4703282292062327e-324,1e-400,-1e-400,4.9406564584124654e-324]",
        "[1e309]", "[-1e400]", "[1.8e308]", "[0." + QString(400, '0') + "1]", "[1" + QString(400, '0') + "]",
        "[01]", "[-01]", "[1.]", "[.5]", "[-]", "[+1]", "[1e]", "[1e+]", "[--1]", "[0x10]", "[1.5.2]", "[Infinity]",
        "[NaN]", "[1 2]", "[-0.0e0]", "[100e-2]",
        // Structure.
        "{}", "[]", " \t\r\n{ \"a\" : [ 1 , { } , [ ] ] } \n", R"({"a":1,"a":2,"b":3,"a":4})",
        R"({"a":1,})", "[1,]", "[,1]", "{,}", R"({"a" 1})", R"({"a":})", R"({a:1})", R"({'a':1})", "[1}", "{\"a\":1]",
        "[true,false,null]", "[tru]", "[True]", "[nulll]", "[null", "[", "{", "", "   ", "]", "[1] [2]", "[1] x",
        "42", "\"text\"", "true", "null", "-1", QString(QChar(0xFEFF)) + "[1]", QString(QChar(0xFEFF)) + " {}",
        "[" + QString(QChar(0xFEFF)) + "1]", "[1]" + QString(QChar(0xFEFF)), QString(QChar(0xFEFF)), "[1]\f",
        "[\"unclosed]", "{\"a\":\"b}", "//c\n[1]", "[1]//c", "[/*c*/1]",
        // Depth: the limit holds whatever else is wrong.
        Nested(512, "[", "]"), Nested(513, "[", "]"), Nested(514, "[", "]"), Nested(600, "[", "]"),
        Nested(513, "{\"k\":", "}").replace(QLatin1String("{\"k\":}"), QLatin1String("{}")),
        "[" + Nested(512, "{\"k\":[", "]}") + "]",
    };
    // The assertion in the helper returns only from the helper, so one failing text does not keep
    // the others from being tried.
    for (const QString &text : cases)
        ExpectSameAsOracle(text);
}

TEST(JSONReaderTest, DeepTextsAreRefusedWithoutExhaustingTheStack)
{
    // The top item and 512 levels below it are read; one more is refused.
    for (const int levels : {513, 514, 5000, 200000}) {
        for (const auto &[open, close] : {std::pair{"[", "]"}, std::pair{"{\"a\":", "}"}}) {
            // Puts [] between the opening and the closing half. For 3 levels of lists, [[ and ]]
            // become [[[]]]; for objects the result is {"a":{"a":[]}}. The text is valid at any
            // depth, which leaves the depth as the only reason to refuse it.
            const QString text = Nested(levels - 1, QString::fromLatin1(open), QString::fromLatin1(close))
                                     .insert(qsizetype(std::strlen(open)) * (levels - 1), QStringLiteral("[]"));
            try {
                const JSONItemRef top = JSONItem::Parse(text);
                // Reached only when the text was accepted, which is right for 513 levels alone.
                EXPECT_EQ(levels, 513) << "accepted";
                JSONItemRef deepest = top;
                int below = 0;
                // Walks down to the empty list in the middle, counting steps; 513 levels are the
                // top and 512 below it.
                while (deepest->Count() > 0) {
                    deepest = deepest->IsArray() ? deepest->ChildAt(0) : deepest->Child(QStringLiteral("a"));
                    ++below;
                }
                EXPECT_EQ(below, 512);
            } catch (const JSONException &e) {
                // The counterpart for a refusal: 514 is the first depth that may end here.
                EXPECT_GT(levels, 513);
                EXPECT_TRUE(e.Message().contains(QStringLiteral("nested more than 512"))) << e.Message().toStdString();
            }
        }
    }
    // Unclosed as well: the depth is what stops it.
    EXPECT_THROW(JSONItem::Parse(QString(100000, QLatin1Char('['))), JSONException);
}

TEST(JSONReaderTest, RefusalsSayWhatAndWhere)
{
    struct Case {
        const char *text;
        // A part of the message, not all of it, so the wording around it is free to change.
        const char *says;
    };
    // Lines and columns count from 1 and point at the offending character, after any blanks: in
    // the second line of the first case, the 2 stands behind a space, "b" and another space, at
    // column 6. A number that is too large is reported at its first digit.
    const Case cases[] = {
        {"{\"a\":1,\n \"b\" 2}", "':' was expected at line 2, column 6"},
        {"[1,\n2,\n3x]", "'x' found where ',' or ']' was expected at line 3, column 2"},
        {"[1", "the text ends where ',' or ']' was expected"},
        {"[\"abc", "a string is not closed"},
        {"[1e999]", "the number 1e999 is too large at line 1, column 2"},
        {"[\"\\ud800\"]", "second half of its surrogate pair"},
        {"42", "not an object or an array"},
        {"", "the text is empty"},
    };
    for (const Case &c : cases) {
        try {
            JSONItem::Parse(QString::fromLatin1(c.text));
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const JSONException &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.says))) << c.text << " -> " << e.Message().toStdString();
        }
    }
}

// A random JSON text built from the pieces readers get wrong.
class TextMaker {
public:
    // The text depends on the seed alone, so a seed that fails can be run again by itself.
    explicit TextMaker(unsigned seed) : m_random(seed) {}

    QString Text()
    {
        QString out;
        item(out, 0);
        return out;
    }

private:
    // Gives 0 to n - 1. n must be above 0, and the unsigned remainder keeps the result from being
    // negative.
    int pick(int n) { return int(m_random() % unsigned(n)); }

    void space(QString &out)
    {
        // The empty string fills three of the seven places, so that tokens often touch.
        static const char *spaces[] = {"", "", "", " ", "\n", "\t", "\r\n  "};
        out += QLatin1String(spaces[pick(7)]);
    }

    void string(QString &out)
    {
        static const char *pieces[] = {"a", "Left", "Top", "ü", "\\\"", "\\\\", "\\/", "\\n", "\\t", "\\u00e9",
                                       "\\uD83D\\uDE00", "\\u0000", " ", "/", "日", "\\b\\f\\r"};
        out += QLatin1Char('"');
        for (int n = pick(6); n > 0; --n) {
            // 0 to 15 choose from the table, 16 gives a raw pair and 17 a lone half. Adding a
            // piece means raising both 18 and the two 16s below.
            const int p = pick(18);
            if (p < 16)
                out += QString::fromUtf8(pieces[p]);
            else if (p == 16)
                out += QString(QChar(0xD83D)) + QChar(0xDE00);  // a raw pair
            else
                out += QChar(0xD800 + pick(0x800));  // a raw lone half
        }
        out += QLatin1Char('"');
    }

    void number(QString &out)
    {
        switch (pick(8)) {
        // A 32-bit draw less 2^31 covers exactly the range of a signed 32-bit integer.
        case 0: out += QString::number(qint64(m_random()) - qint64(1) * (qint64(1) << 31)); break;
        // Shifted by up to 39 places, the value may lose its top bits in the unsigned type; the
        // results reach beyond the signed 64-bit range.
        case 1: out += QString::number(quint64(m_random()) << pick(40)); break;
        // The product is at most (2^32 - 1) * 2^31 in size, just under 2^63, so it cannot
        // overflow.
        case 2: out += QString::number(-qint64(m_random() >> pick(20)) * (qint64(1) << 31)); break;
        case 3: {
            double d;
            // Random bits reach doubles of every magnitude. NaN and infinity have no JSON form and
            // are replaced by 1.5; 17 significant digits are enough to identify a double exactly.
            quint64 bits = (quint64(m_random()) << 32) | m_random();
            std::memcpy(&d, &bits, sizeof d);
            out += std::isfinite(d) ? QString::number(d, 'g', 17) : QStringLiteral("1.5");
            break;
        }
        case 4: out += QString::number(double(m_random()) / 997.0, 'f', pick(12)); break;
        // Exponents run from -350 to 349, past both ends of what a double holds, so some numbers
        // vanish to zero and others are too large.
        case 5: out += QStringLiteral("%1e%2").arg(pick(100000)).arg(pick(700) - 350); break;
        case 6: out += QStringLiteral("-0.%1E+%2").arg(pick(1000)).arg(pick(20)); break;
        default: out += QStringLiteral("0"); break;
        }
    }

    void value(QString &out, int depth)
    {
        // Below depth 6, three outcomes in nine open a nested item. From depth 6 on only 0 to 5
        // can come up, which are all plain values, and that ends the recursion.
        switch (pick(depth < 6 ? 9 : 6)) {
        case 0: out += QLatin1String("null"); break;
        case 1: out += pick(2) ? QLatin1String("true") : QLatin1String("false"); break;
        case 2:
        case 3: number(out); break;
        case 4:
        case 5: string(out); break;
        default: item(out, depth + 1);
        }
    }

    void item(QString &out, int depth)
    {
        const bool array = pick(2);
        out += array ? QLatin1Char('[') : QLatin1Char('{');
        // pick(7) is drawn once, giving 0 to 6 members, so empty objects and lists occur too.
        for (int n = pick(7), i = 0; i < n; ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            space(out);
            if (!array) {
                // Few names, so that some repeat.
                static const char *names[] = {"type", "Left", "Items", "a", "Left"};
                // Three names in four come from the short table, where Left stands twice; the rest
                // are random strings with escapes and raw halves.
                if (pick(4))
                    out += QStringLiteral("\"%1\"").arg(QLatin1String(names[pick(5)]));
                else
                    string(out);
                space(out);
                out += QLatin1Char(':');
                space(out);
            }
            value(out, depth);
            space(out);
        }
        out += array ? QLatin1Char(']') : QLatin1Char('}');
    }

    std::mt19937 m_random;
};

TEST(JSONReaderTest, RandomTextsAndTheirMutationsReadAsTheOracleReadsThem)
{
    // A generator of its own with a fixed seed, so that the damage is the same on every run.
    std::mt19937 cut(7);
    static const char *inserts[] = {",", "]", "}", "\"", "\\", ":", "-", ".", "e", "0", " ", "[", "{", "\\u", "x"};
    // These count the 6000 damaged copies by the oracle's verdict, and show at the end that the
    // damage did not lead to one outcome only.
    int accepted = 0, refused = 0;
    for (unsigned seed = 1; seed <= 1500; ++seed) {
        const QString text = TextMaker(seed).Text();
        ExpectSameAsOracle(text);
        // Damaged copies: a character dropped, one put in, one replaced.
        for (int m = 0; m < 4; ++m) {
            QString damaged = text;
            // The position may equal the length, one past the last character: an insert then
            // appends, while a removal or a replacement leaves the text as it was.
            const int at = int(cut() % unsigned(damaged.size() + 1));
            switch (cut() % 3) {
            case 0: damaged.remove(at, 1); break;
            case 1: damaged.insert(at, QLatin1String(inserts[cut() % 15])); break;
            default:
                if (at < damaged.size())
                    damaged[at] = QLatin1Char(inserts[cut() % 15][0]);
            }
            const bool ok = NlohmannJSONTree::Parse(damaged).has_value();
            (ok ? accepted : refused)++;
            ExpectSameAsOracle(damaged);
        }
        // Stops after the first seed that fails, before thousands more texts can bury its report.
        if (HasFailure())
            return;
    }
    // Both outcomes were tried many times.
    EXPECT_GT(accepted, 500);
    EXPECT_GT(refused, 500);
}

TEST(JSONReaderTest, TheProjectsJSONFilesReadAsTheOracleReadsThemAndWriteBackTheSame)
{
    int files = 0;
    // The report fixture and the band fuzzer's seeds.
    QStringList paths;
    // Both folders are searched with their subfolders, so a new .json file is picked up without
    // being listed here.
    for (const QString &folder : {TestEnvironment::SourceFolder(), TestEnvironment::SourceFolder() + QStringLiteral("/../fuzz")}) {
        QDirIterator it(folder, {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
    }
    for (const QString &path : paths) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Names the file in every failure reported until the end of this round.
        SCOPED_TRACE(f.fileName().toStdString());
        const auto expected = NlohmannJSONTree::Parse(text);
        if (!expected)
            continue;  // a fixture of bad input
        ExpectSameAsOracle(text);
        const JSONItemRef actual = JSONItem::Parse(text);
        JSONWriteOptions report;
        report.doublePattern = QStringLiteral("-0.0##############");
        // Writes both trees in the indented form and in the report form, so a difference that
        // matters to the writer shows as differing text.
        EXPECT_EQ(actual->ToString(true), (*expected)->ToString(true));
        EXPECT_EQ(actual->ToString(report), (*expected)->ToString(report));
        ++files;
    }
    // Files skipped as bad input are not counted. Without this check the test would pass with
    // nothing read, for example if the folders were not found.
    EXPECT_GE(files, 8);
}

}  // namespace
