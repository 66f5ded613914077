// Property-list files on disk: reading, the written form, binary lists, the
// lenient read, refusals that keep the old file, and the value search.

#include "PlistTestHelpers.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <plist/plist.h>

using namespace PlistTest;

namespace {

// A tree with every kind of entry, including text the XML form has to escape.
void Populate(plistDict &root)
{
    // The entries are written in the order they are added here, so kWrittenForm has to follow
    // every change to this list.
    root.SetString(QStringLiteral("name"), QStringLiteral("Tom & <Jerry>"));
    root.SetInteger(QStringLiteral("count"), -7);
    root.SetDouble(QStringLiteral("ratio"), 0.25);
    root.SetBoolean(QStringLiteral("on"), false);
    root.SetDate(QStringLiteral("when"), Date(2024, 3, 5, 7, 8, 9));
    // Data is handed over as base64 text, not as raw bytes.
    root.SetData(QStringLiteral("blob"), QStringLiteral("AAEC/w=="));
    root.AddChild(QStringLiteral("empty"));
    root.AddArray(QStringLiteral("list"));
    plistDictRef list = root.child(QStringLiteral("list"));
    list->AppendString(QStringLiteral("a"));
    list->AppendDict();
    // Position 1 is the dictionary just appended, as the string a took position 0.
    list->index(1)->SetString(QStringLiteral("k"), QStringLiteral("v"));
    list->AppendArray();
    // An XML parser turns a bare carriage return and line feed into one line feed, so the return
    // has to be written as a character reference to survive. The tab belongs to the value.
    root.SetString(QStringLiteral("a&b"), QStringLiteral("line1\r\n\tline2"));
    // The literal is split before the e, because e is a hex digit and would otherwise be read as
    // part of the escape in front of it.
    root.SetString(QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e"), QString::fromUtf8("\xf0\x9f\x98\x80 caf\xc3\xa9"));
}

// Indentation is one tab per level below the root. Empty containers close themselves, the data
// text sits at the depth of its tags, and the tab before line2 is not indentation but part of the
// value.
const char kWrittenForm[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "\t<key>name</key>\n"
    "\t<string>Tom &amp; &lt;Jerry&gt;</string>\n"
    "\t<key>count</key>\n"
    "\t<integer>-7</integer>\n"
    "\t<key>ratio</key>\n"
    "\t<real>0.25</real>\n"
    "\t<key>on</key>\n"
    "\t<false/>\n"
    "\t<key>when</key>\n"
    "\t<date>2024-03-05T07:08:09Z</date>\n"
    "\t<key>blob</key>\n"
    "\t<data>\n"
    "\tAAEC/w==\n"
    "\t</data>\n"
    "\t<key>empty</key>\n"
    "\t<dict/>\n"
    "\t<key>list</key>\n"
    "\t<array>\n"
    "\t\t<string>a</string>\n"
    "\t\t<dict>\n"
    "\t\t\t<key>k</key>\n"
    "\t\t\t<string>v</string>\n"
    "\t\t</dict>\n"
    "\t\t<array/>\n"
    "\t</array>\n"
    "\t<key>a&amp;b</key>\n"
    "\t<string>line1&#13;\n"
    "\tline2</string>\n"
    "\t<key>Gr\xc3\xbc\xc3\x9f" "e</key>\n"
    "\t<string>\xf0\x9f\x98\x80 caf\xc3\xa9</string>\n"
    "</dict>\n"
    "</plist>\n";

}  // namespace

TEST(PlistDocument, NewDocumentIsWrittenInTheStandardForm)
{
    const QString path = TestEnvironment::NewFolder() + QStringLiteral("/new.plist");
    plist doc(path);
    EXPECT_TRUE(doc.error);
    EXPECT_EQ(doc.errorMessage, QFileInfo(path).absoluteFilePath() + QStringLiteral(" does not exist"));
    Populate(*doc.root);
    // The missing file has set the error flag, yet the save goes through: an absent file holds
    // nothing that could be lost, unlike one that was refused on loading.
    doc.Save();
    EXPECT_EQ(ReadFile(path), QByteArray(kWrittenForm));
}

class PlistRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(PlistRoundTrip, WriteThenLoadKeepsKeysTypesValuesAndNesting)
{
    const bool binary = GetParam();
    const QString folder = TestEnvironment::NewFolder();
    const QString path = folder + QStringLiteral("/info.plist");
    QString expected;
    {
        plist doc(path);
        Populate(*doc.root);
        doc.isBinary = binary;
        // Clears the error left by the missing file, so the assertion below speaks about the save
        // alone.
        doc.error = false;
        doc.Save();
        ASSERT_FALSE(doc.error) << doc.errorMessage.toStdString();
        expected = Render(*doc.root);
    }
    // A binary list begins with the letters bplist, so the form is checked on the file itself and
    // not on the flag.
    EXPECT_EQ(ReadFile(path).startsWith("bplist"), binary);
    // The save must leave no helper file beside the list.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("info.plist")});

    plist back(path);
    EXPECT_FALSE(back.error) << back.errorMessage.toStdString();
    // The file name is the same in both runs, so the form has to be recognised from the content.
    EXPECT_EQ(back.isBinary, binary);
    EXPECT_EQ(Render(*back.root), expected);
    EXPECT_EQ(back.root->GetString(QStringLiteral("a&b")), QStringLiteral("line1\r\n\tline2"));
}

INSTANTIATE_TEST_SUITE_P(XmlAndBinary, PlistRoundTrip, ::testing::Values(false, true));

// The list is built and later checked with libplist calls, so a mistake that the plist class makes
// alike in reading and writing cannot cancel itself out.
TEST(PlistDocument, ReadsABinaryListMadeElsewhereAndSavesItBackInPlace)
{
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "s", plist_new_string("h\xc3\xa9llo"));
    // The call takes an unsigned number, so -5 goes in as its two's complement bit pattern and has
    // to come back signed.
    plist_dict_set_item(top, "n", plist_new_uint(uint64_t(-5)));
    // 4000000000 fits into 32 bits only without a sign; cut to a signed 32-bit number it would
    // turn negative.
    plist_dict_set_item(top, "big", plist_new_uint(4000000000u));
    plist_dict_set_item(top, "r", plist_new_real(1.5));
    plist_dict_set_item(top, "t", plist_new_bool(1));
    // The date is given in seconds from 2001-01-01 UTC. 731315289 is 8464 days of 86400 seconds
    // plus 25689 seconds, which gives 2024-03-05 at 07:08:09.
    plist_dict_set_item(top, "d", plist_new_date(731315289, 0));
    const char bytes[] = {0, 1, 2, char(255)};
    plist_dict_set_item(top, "bytes", plist_new_data(bytes, 4));
    // Nodes put into a container belong to it from then on, so the one plist_free on top releases
    // them all.
    plist_t arr = plist_new_array();
    plist_array_append_item(arr, plist_new_string("x"));
    plist_t inner = plist_new_dict();
    plist_dict_set_item(inner, "k", plist_new_uint(1));
    plist_array_append_item(arr, inner);
    plist_dict_set_item(top, "arr", arr);
    plist_dict_set_item(top, "e", plist_new_dict());
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(top, &bin, &length);
    plist_free(top);
    const QString folder = TestEnvironment::NewFolder();
    const QString path = WriteFile(folder, QStringLiteral("info.plist"), QByteArray(bin, length));
    // The QByteArray made its own copy of the bytes, so the library's buffer can go.
    plist_to_bin_free(bin);

    plist doc(path);
    ASSERT_FALSE(doc.error) << doc.errorMessage.toStdString();
    EXPECT_TRUE(doc.isBinary);
    EXPECT_EQ(doc.savePath, path);
    EXPECT_EQ(Render(*doc.root),
              QStringLiteral("s:string=h\u00e9llo;n:integer=-5;big:integer=4000000000;r:real=1.5;t:boolean=true;"
                             "d:date=2024-03-05T07:08:09Z;bytes:data=AAEC/w==;"
                             "arr:array[0:string=x;1:dict[k:integer=1;];];e:dict[];"));

    doc.root->SetString(QStringLiteral("s"), QStringLiteral("changed"));
    // This is one second after the start of the date count, which is why sec is expected to be 1
    // further down.
    doc.root->SetDate(QStringLiteral("d"), Date(2001, 1, 1, 0, 0, 1));
    doc.Save(true);
    ASSERT_FALSE(doc.error) << doc.errorMessage.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("info.plist")});

    const QByteArray saved = ReadFile(path);
    plist_t again = nullptr;
    plist_from_bin(saved.constData(), uint32_t(saved.size()), &again);
    ASSERT_NE(again, nullptr);
    char *s = nullptr;
    plist_get_string_val(plist_dict_get_item(again, "s"), &s);
    EXPECT_STREQ(s, "changed");
    // The library hands out a copy of the string, which the caller has to free.
    free(s);
    int32_t sec = 0, usec = 0;
    plist_get_date_val(plist_dict_get_item(again, "d"), &sec, &usec);
    EXPECT_EQ(sec, 1);
    uint64_t n = 0;
    plist_get_uint_val(plist_dict_get_item(again, "n"), &n);
    // This entry was not edited, so its bit pattern must have passed through loading and saving
    // unchanged. The cast makes it signed again.
    EXPECT_EQ(qint64(n), -5);
    plist_free(again);
}

// headers lists the lines kept from the top of the file up to and including the root's opening
// dict tag; entries is the root as Render prints it.
struct HeaderCase {
    const char *label;
    QByteArray file;
    QStringList headers;
    QString entries;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label in place of the
// whole case.
void PrintTo(const HeaderCase &c, std::ostream *os)
{
    *os << c.label;
}

class PlistHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(PlistHeaders, KeepsTheLinesBeforeTheRootEntriesAndWritesThemBack)
{
    const HeaderCase &c = GetParam();
    const QString path = WriteFile(TestEnvironment::NewFolder(), QStringLiteral("h.plist"), c.file);
    plist doc(path);
    ASSERT_FALSE(doc.error) << doc.errorMessage.toStdString();
    EXPECT_EQ(doc.headers, c.headers);
    EXPECT_EQ(Render(*doc.root), c.entries);

    // The added entry shows that the kept header lines and a changed tree fit together in the
    // written file, and that a new entry lands behind the existing ones.
    doc.root->SetString(QStringLiteral("added"), QStringLiteral("1"));
    doc.Save();
    ASSERT_FALSE(doc.error);
    const QString written = QString::fromUtf8(ReadFile(path));
    EXPECT_TRUE(written.startsWith(c.headers.join(u'\n') + u'\n')) << written.toStdString();
    plist back(path);
    EXPECT_FALSE(back.error);
    EXPECT_EQ(Render(*back.root), c.entries + QStringLiteral("added:string=1;"));
}

// The header ends where the root's entries begin. If the dict tag shares its line with an entry,
// the line is cut behind the tag. A self-closing root is kept as an open tag, so that entries can
// follow it. With CRLF line ends the returns are dropped from the header lines and from inside the
// value, where x and y end up parted by a line feed alone, while the spaces before the dict tag
// stay.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PlistHeaders,
    ::testing::Values(
        HeaderCase{"standard", Xml("\t<key>a</key>\n\t<string>b</string>"), plist::StandardHeaders(),
                   QStringLiteral("a:string=b;")},
        HeaderCase{"dictSharesItsLine",
                   "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<plist version=\"1.0\"><dict><key>a</key>"
                   "<string>b</string></dict></plist>",
                   {QStringLiteral("<?xml version=\"1.0\"?>"), QStringLiteral("<!-- made by hand -->"),
                    QStringLiteral("<plist version=\"1.0\"><dict>")},
                   QStringLiteral("a:string=b;")},
        HeaderCase{"emptyRoot", "<plist version=\"1.0\">\n<dict/>\n</plist>\n",
                   {QStringLiteral("<plist version=\"1.0\">"), QStringLiteral("<dict>")}, QString()},
        HeaderCase{"crlf",
                   "<plist version=\"1.0\">\r\n  <dict>\r\n<key>a</key>\r\n<string>x\r\ny</string>\r\n</dict>\r\n"
                   "</plist>\r\n",
                   {QStringLiteral("<plist version=\"1.0\">"), QStringLiteral("  <dict>")},
                   QStringLiteral("a:string=x\ny;")}),
    [](const auto &info) { return std::string(info.param.label); });

// entries goes inside the root dictionary that Xml supplies. wellFormed is false where a stray
// ampersand or an entity unknown to XML was taken literally.
struct ReadCase {
    const char *label;
    QByteArray entries;
    QString tree;
    bool wellFormed;
};

void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.label;
}

class PlistRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PlistRead, ReadsEntriesAsWritten)
{
    const ReadCase &c = GetParam();
    const QString path = WriteFile(TestEnvironment::NewFolder(), QStringLiteral("r.plist"), Xml(c.entries));
    plist doc(path);
    // A lenient read counts as a success: wellFormed turns false, but the error flag stays clear.
    EXPECT_FALSE(doc.error) << doc.errorMessage.toStdString();
    EXPECT_EQ(doc.wellFormed, c.wellFormed);
    EXPECT_EQ(Render(*doc.root), c.tree);
}

// Entities are decoded a single time, so a doubly escaped ampersand stays escaped once. A repeated
// key is matched without regard to case and keeps its first place and spelling: a, b, A gives a
// with the value 3, then b. Positions in an array count elements, not lines. In the lenient cases
// the unknown part stays as typed while a known entity beside it is still decoded. What follows
// the root's end tag does not affect the result.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlistRead,
    ::testing::Values(
        ReadCase{"entitiesDecodedInKeysAndValues",
                 "<key>a&amp;b</key><string>&lt;b&gt; &amp;amp; &#13;&#x41;</string>",
                 QStringLiteral("a&b:string=<b> &amp; \rA;"), true},
        ReadCase{"multiLineKeepsBreaksAndTabs", "<key>m</key><string>one\n\ttwo\n three</string>",
                 QStringLiteral("m:string=one\n\ttwo\n three;"), true},
        ReadCase{"dataJoinsItsLines", "<key>d</key>\n<data>\n\tAAEC\n\t/w==\n</data>",
                 QStringLiteral("d:data=AAEC/w==;"), true},
        ReadCase{"emptyAndSelfClosingValues",
                 "<key>e</key><string></string><key>s</key><string/><key>i</key><integer/>"
                 "<key>t</key><true/><key>f</key><false/>",
                 QStringLiteral("e:string=;s:string=;i:integer=;t:boolean=true;f:boolean=false;"), true},
        ReadCase{"emptyLinesDoNotShiftArrayItems",
                 "<key>arr</key><array>\n<string>a</string>\n\n\n<string>b</string>\n<dict/>\n</array>",
                 QStringLiteral("arr:array[0:string=a;1:string=b;2:dict[];];"), true},
        ReadCase{"valueWithoutKeyIsSkipped",
                 "<key>a</key><string>1</string><string>orphan</string><key>b</key><string>2</string>",
                 QStringLiteral("a:string=1;b:string=2;"), true},
        ReadCase{"repeatedKeyLastWinsInFirstPlace",
                 "<key>a</key><string>1</string><key>b</key><string>2</string><key>A</key><integer>3</integer>",
                 QStringLiteral("a:integer=3;b:string=2;"), true},
        ReadCase{"repeatedKeyDictReplacesValue",
                 "<key>s</key><string>x</string><key>z</key><true/><key>s</key><dict><key>k</key>"
                 "<string>v</string></dict>",
                 QStringLiteral("s:dict[k:string=v;];z:boolean=true;"), true},
        ReadCase{"repeatedKeyValueReplacesDict",
                 "<key>s</key><dict><key>k</key><string>v</string></dict><key>s</key><string>x</string>",
                 QStringLiteral("s:string=x;"), true},
        ReadCase{"unknownElementKeepsItsName", "<key>u</key><custom>text</custom>",
                 QStringLiteral("u:custom=text;"), true},
        ReadCase{"rawAmpersandTakenLiterally",
                 "<key>url</key><string>https://x.test/?a=1&b=2</string><key>k</key><string>&amp;</string>",
                 QStringLiteral("url:string=https://x.test/?a=1&b=2;k:string=&;"), false},
        ReadCase{"htmlEntityTakenLiterally", "<key>t</key><string>a&nbsp;b</string>",
                 QStringLiteral("t:string=a&nbsp;b;"), false},
        ReadCase{"upperCaseEntityTakenLiterally", "<key>t</key><string>a&AMP;b&lt;</string>",
                 QStringLiteral("t:string=a&AMP;b<;"), false},
        ReadCase{"readingStopsAtTheRootEnd", "<key>a</key><string>1</string></dict><garbage>",
                 QStringLiteral("a:string=1;"), true}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(PlistDocument, StrayAmpersandIsTakenLiterallyWithoutTheDocumentType)
{
    const QString path = WriteFile(TestEnvironment::NewFolder(), QStringLiteral("a.plist"),
                                   "<plist><dict><key>k</key><string>a &nbsp;& b</string></dict></plist>");
    // With no document type line, the undeclared entity and the lone ampersand must both be kept
    // as text and not dropped.
    plist doc(path);
    EXPECT_FALSE(doc.error);
    EXPECT_FALSE(doc.wellFormed);
    EXPECT_EQ(doc.root->GetString(QStringLiteral("k")), QStringLiteral("a &nbsp;& b"));
}

// bytes is the content of the entire file. An empty message stands for the usual text, Not a plist
// file.
struct RefusedCase {
    const char *label;
    QByteArray bytes;
    QString message;
};

void PrintTo(const RefusedCase &c, std::ostream *os)
{
    *os << c.label;
}

class PlistRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PlistRefused, LoadsNothingAndSaveKeepsTheFile)
{
    const RefusedCase &c = GetParam();
    const QString path = WriteFile(TestEnvironment::NewFolder(), QStringLiteral("bad.plist"), c.bytes);
    plist doc(path);
    EXPECT_TRUE(doc.error);
    EXPECT_EQ(doc.errorMessage, c.message.isEmpty() ? QStringLiteral("Not a plist file") : c.message);
    // A refused file still leaves an empty root behind, so callers can read from it without a null
    // check.
    ASSERT_TRUE(doc.root);
    EXPECT_EQ(doc.root->count(), 0);
    EXPECT_EQ(doc.root->GetString(QStringLiteral("name")), QString());

    // Nothing was loaded, so a save carried out now would put an empty list over the file. The
    // failed load has to hold it back, and the bytes must stay as they were.
    doc.Save();
    EXPECT_TRUE(doc.error);
    EXPECT_EQ(ReadFile(path), c.bytes);
}

// Puts depth dictionaries inside each other, each under the key k, within the root that Xml adds.
// A depth of 2 gives a k whose dictionary has a k of its own with an empty dictionary.
static QByteArray Nested(int depth)
{
    QByteArray open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<key>k</key><dict>";
        close += "</dict>";
    }
    return Xml(open + close);
}

// The cases fail for different reasons: no XML at all, a wrong root element, an array where the
// root dictionary belongs, end tags that are missing or do not match, and a binary signature with
// no list behind it. The last one is valid XML, but its 300 levels exceed the limit of 256 and it
// has a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlistRefused,
    ::testing::Values(
        RefusedCase{"empty", "", {}}, RefusedCase{"plainText", "hello\nworld\n", {}},
        RefusedCase{"rootIsNotPlist", "<dict><key>a</key><string>b</string></dict>", {}},
        RefusedCase{"plistHoldsAnArray", "<plist><array><string>b</string></array></plist>", {}},
        RefusedCase{"truncated", "<plist><dict><key>a</key><string>b</string>", {}},
        RefusedCase{"mismatchedTags", "<plist><dict><key>a</key><string>b</integer></dict></plist>", {}},
        RefusedCase{"badBinary", "bplist00 this is not a binary list", {}},
        RefusedCase{"tooDeep", Nested(300),
                    QStringLiteral("The property list is nested deeper than 256 levels")}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(PlistDocument, NestingWithinTheLimitLoads)
{
    const QString path = WriteFile(TestEnvironment::NewFolder(), QStringLiteral("deep.plist"), Nested(200));
    // 200 levels stay below the limit of 256, so the builder that leads to a refusal at 300 gives
    // a list that loads.
    plist doc(path);
    EXPECT_FALSE(doc.error) << doc.errorMessage.toStdString();
    // The loop goes down one dictionary per turn and should end at the innermost one, which has no
    // entries.
    plistDictRef node = doc.root;
    for (int i = 0; i < 200; ++i)
        node = node->child(QStringLiteral("k"));
    EXPECT_EQ(node->count(), 0);
}

TEST(PlistDocument, RefusesAFileLargerThanTheLimit)
{
    // The string alone is as long as the limit, so the markup around it takes the file past it.
    QByteArray big = Xml("<key>a</key><string>" + QByteArray(plist::MaxFileSize, 'x') + "</string>");
    const QString path = WriteFile(TestEnvironment::NewFolder(), QStringLiteral("big.plist"), big);
    plist doc(path);
    EXPECT_TRUE(doc.error);
    // The beginning is enough here; the test leaves the rest of the message open.
    EXPECT_TRUE(doc.errorMessage.startsWith(QStringLiteral("File too large"))) << doc.errorMessage.toStdString();
    EXPECT_EQ(doc.root->count(), 0);
}

TEST(PlistDocument, RefusesABinaryListNestedTooDeeply)
{
    plist_t top = plist_new_dict();
    plist_t node = top;
    // Each new dictionary goes into the one before it, and node moves down to it. node is a
    // borrowed pointer, as top owns the whole chain.
    for (int i = 0; i < 300; ++i) {
        plist_t inner = plist_new_dict();
        plist_dict_set_item(node, "k", inner);
        node = inner;
    }
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(top, &bin, &length);
    plist_free(top);
    const QString path = WriteFile(TestEnvironment::NewFolder(), QStringLiteral("deep.plist"), QByteArray(bin, length));
    plist_to_bin_free(bin);
    plist doc(path);
    EXPECT_TRUE(doc.error);
    // Binary and XML lists share one depth limit and one message.
    EXPECT_EQ(doc.errorMessage, QStringLiteral("The property list is nested deeper than 256 levels"));
    EXPECT_EQ(doc.root->count(), 0);
}

TEST(PlistDocument, MissingFileReadsTheFallbackAndSavesToTheFirstFile)
{
    const QString folder = TestEnvironment::NewFolder();
    const QByteArray fallbackBytes = Xml("\t<key>a</key>\n\t<string>from fallback</string>");
    const QString fallback = WriteFile(folder, QStringLiteral("defaults.plist"), fallbackBytes);
    const QString path = folder + QStringLiteral("/user.plist");
    plist doc(path, fallback);
    // A readable fallback makes up for the missing first file, so no error is reported.
    EXPECT_FALSE(doc.error);
    EXPECT_EQ(doc.root->GetString(QStringLiteral("a")), QStringLiteral("from fallback"));
    doc.root->SetString(QStringLiteral("a"), QStringLiteral("mine"));
    // The save goes to the first path although the entries came from the second, so the fallback
    // file keeps its bytes.
    doc.Save();
    EXPECT_FALSE(doc.error);
    EXPECT_EQ(ReadFile(fallback), fallbackBytes);
    EXPECT_EQ(plist(path).root->GetString(QStringLiteral("a")), QStringLiteral("mine"));
}

TEST(PlistDocument, MissingFileWithoutFallbackSavesACompleteEmptyList)
{
    const QString path = TestEnvironment::NewFolder() + QStringLiteral("/none.plist");
    plist doc(path);
    EXPECT_EQ(doc.headers, plist::StandardHeaders());
    // The standard header lines end with the opening dict tag, so for an empty root the two
    // closing tags are enough to complete the file.
    doc.Save();
    EXPECT_EQ(ReadFile(path), plist::StandardHeaders().join(u'\n').toUtf8() + "\n</dict>\n</plist>\n");
}

// The list is loaded from XML in each case; binary sets the form it is saved in. added is a string
// put in after loading. A null one adds nothing, since there the entries themselves cannot be
// written.
struct UnsavableCase {
    const char *label;
    bool binary;
    QByteArray entries;
    QString added;
};

void PrintTo(const UnsavableCase &c, std::ostream *os)
{
    *os << c.label;
}

class PlistUnsavable : public ::testing::TestWithParam<UnsavableCase> {};

TEST_P(PlistUnsavable, RefusesTheSaveAndKeepsTheOldFile)
{
    const UnsavableCase &c = GetParam();
    const QByteArray original = Xml(c.entries);
    const QString path = WriteFile(TestEnvironment::NewFolder(), QStringLiteral("keep.plist"), original);
    plist doc(path);
    ASSERT_FALSE(doc.error) << doc.errorMessage.toStdString();
    // Setting the flag after loading turns the save into a conversion from XML to binary where the
    // case asks for it.
    doc.isBinary = c.binary;
    if (!c.added.isNull())
        doc.root->SetString(QStringLiteral("added"), c.added);
    doc.Save();
    EXPECT_TRUE(doc.error);
    EXPECT_FALSE(doc.errorMessage.isEmpty());
    // Reporting the failure is not enough. A file emptied or half written before the error was
    // noticed would lose the old list.
    EXPECT_EQ(ReadFile(path), original);
}

// XML 1.0 cannot hold the control character 7, and a lone surrogate has no UTF-8 form. libplist
// takes a date as signed 32-bit seconds from 2001, which end at 2147483647: 2070 lies 2177452800
// seconds after that start, and 1900 lies 3187296000 before it. The remaining cases load because
// values are kept as text; they fail once the binary form needs real bytes, a number or a known
// type.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlistUnsavable,
    ::testing::Values(UnsavableCase{"controlCharacterInXml", false, "<key>a</key><string>b</string>",
                                    QStringLiteral("bell\x07")},
                      UnsavableCase{"loneSurrogateInXml", false, "<key>a</key><string>b</string>",
                                    QString(QChar(0xD800))},
                      UnsavableCase{"dateBeforeBinaryRange", true, "<key>d</key><date>1900-01-01T00:00:00Z</date>", {}},
                      UnsavableCase{"dateAfterBinaryRange", true, "<key>d</key><date>2070-01-01T00:00:00Z</date>", {}},
                      UnsavableCase{"invalidBase64", true, "<key>d</key><data>not*base64</data>", {}},
                      UnsavableCase{"integerThatIsNoNumber", true, "<key>i</key><integer>12abc</integer>", {}},
                      UnsavableCase{"unknownType", true, "<key>u</key><custom>x</custom>", {}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(PlistDocument, SaveIntoAMissingFolderFailsVisibly)
{
    const QString path = TestEnvironment::NewFolder() + QStringLiteral("/gone/x.plist");
    plist doc(path);
    // The missing file has already set the flag. Clearing it makes sure that the error checked
    // below comes from the save.
    doc.error = false;
    doc.Save();
    EXPECT_TRUE(doc.error);
    EXPECT_EQ(doc.errorMessage, QStringLiteral("Could not open file for saving"));
}

TEST(PlistDocument, FindReportsEachMatchingValueOnceInWalkOrder)
{
    const QString path = WriteFile(
        TestEnvironment::NewFolder(), QStringLiteral("f.plist"),
        Xml("<key>a</key><string>Alpha one</string><key>empty</key><dict/><key>none</key><array/>"
            "<key>n</key><dict><key>b</key><string>ALPHA two</string><key>alphaKey</key><string>x</string></dict>"
            "<key>l</key><array><string>beta</string><string>alpha three</string></array>"
            "<key>c</key><string>beta gamma</string>"));
    plist doc(path);
    ASSERT_FALSE(doc.error);
    struct Step {
        bool next;
        const char *text;
        bool found;
        const char *key;
        const char *value;
    };
    // Find starts at the top and FindNext goes on behind the last match. Case is ignored, and keys
    // are not searched, so alphaKey with the value x is passed over. An array item reports its
    // position as its key. After a search that found nothing, FindNext starts at the top again:
    // the first beta is item 0 of l, which comes before the alpha three matched last. Going on
    // from there would have given c.
    const Step steps[] = {
        {false, "alpha", true, "a", "Alpha one"},   {true, "alpha", true, "b", "ALPHA two"},
        {true, "alpha", true, "1", "alpha three"},  {true, "alpha", false, nullptr, nullptr},
        {true, "beta", true, "0", "beta"},          {true, "beta", true, "c", "beta gamma"},
        {false, "nothing", false, nullptr, nullptr},
    };
    for (const Step &s : steps) {
        const QString text = QString::fromLatin1(s.text);
        const bool found = s.next ? doc.FindNext(text) : doc.Find(text);
        EXPECT_EQ(found, s.found) << s.text;
        if (s.found) {
            EXPECT_EQ(doc.foundKey, QString::fromLatin1(s.key));
            EXPECT_EQ(doc.foundValue, QString::fromLatin1(s.value));
            EXPECT_EQ(doc.foundType, QStringLiteral("string"));
            // foundDict is the container that holds the value, so foundKey works on it directly.
            // For an array the key is the position, such as 1.
            EXPECT_EQ(doc.foundDict->GetString(doc.foundKey), doc.foundValue);
        }
    }
}

TEST(PlistDocument, DumpPutsTheDocumentOnTheClipboardWithSearchMarks)
{
    const QString path = WriteFile(TestEnvironment::NewFolder(), QStringLiteral("d.plist"),
                                   Xml("\t<key>a</key>\n\t<string>x</string>\n\t<key>l</key>\n\t<array>\n"
                                       "\t\t<string>y</string>\n\t</array>"));
    plist doc(path);
    // This entry is added after loading. In the dump it carries the search mark, while the two
    // entries read from the file carry nosearch. The item inside the array has no mark at all.
    doc.root->SetBoolean(QStringLiteral("b"), true);
    // Known other text goes in first, so the comparison cannot pass on something left over in the
    // clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    doc.Dump();
    // Lines are joined with carriage returns here, not with the line feeds used in the saved file.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              plist::StandardHeaders().join(u'\r')
                  + QStringLiteral("\r\t<key>a</key>\r\t<nosearch/>\r\t<string>x</string>\r\t<key>l</key>\r"
                                   "\t<nosearch/>\r\t<array>\r\t\t<string>y</string>\r\t</array>\r\t<key>b</key>\r"
                                   "\t<search/>\r\t<true/>\r</dict>\r</plist>\r"));
}

TEST(PlistDocument, BundleManifestIsReadThroughTheNodeOperations)
{
    const QString path = WriteFile(
        TestEnvironment::NewFolder(), QStringLiteral("info.plist"),
        Xml("\t<key>name</key>\n\t<string>Harvest</string>\n\t<key>uuid</key>\n\t<string>1F2E-33</string>\n"
            "\t<key>settings</key>\n\t<dict>\n\t\t<key>url</key>\n\t\t<string>https://h.test/?a=1&b=2</string>\n"
            "\t\t<key>port</key>\n\t\t<integer>443</integer>\n\t\t<key>nested</key>\n\t\t<dict/>\n\t</dict>\n"
            "\t<key>hooks</key>\n\t<dict>\n\t\t<key>entry:publish</key>\n\t\t<dict/>\n"
            "\t\t<key>entry:listJobs</key>\n\t\t<string>jobs.xjs</string>\n\t</dict>"));
    // The address in the manifest has a raw ampersand, which is read leniently and so raises no
    // error.
    plist doc(path);
    EXPECT_FALSE(doc.error);
    EXPECT_EQ(doc.root->GetString(QStringLiteral("name"), QString()), QStringLiteral("Harvest"));
    EXPECT_EQ(doc.root->GetString(QStringLiteral("uuid"), QString()), QStringLiteral("1F2E-33"));
    const plistMap<QString> &settings = doc.root->child(QStringLiteral("settings"))->values;
    // values lists plain entries only, so the dictionary called nested does not appear among the
    // keys.
    EXPECT_EQ(settings.Keys(), (QStringList{QStringLiteral("url"), QStringLiteral("port")}));
    EXPECT_EQ(settings.Value(QStringLiteral("URL")), QStringLiteral("https://h.test/?a=1&b=2"));
    EXPECT_EQ(settings.Value(QStringLiteral("port")), QStringLiteral("443"));
    const plistMap<QString> &hooks = doc.root->child(QStringLiteral("HOOKS"))->values;
    // This hook is a dictionary and therefore not among the plain values, while the next one is a
    // string and is found whatever the case of its letters.
    EXPECT_FALSE(hooks.HasKey(QStringLiteral("entry:publish")));
    EXPECT_TRUE(hooks.HasKey(QStringLiteral("Entry:ListJobs")));
}

TEST(PlistDocument, ManifestWithoutOptionalPartsOrWithPlainValuesForThem)
{
    const QString path = WriteFile(TestEnvironment::NewFolder(), QStringLiteral("info.plist"),
                                   Xml("<key>hooks</key><string>not a dictionary</string>"));
    plist doc(path);
    EXPECT_EQ(doc.root->GetString(QStringLiteral("name"), QString()), QString());
    EXPECT_EQ(doc.root->GetType(QStringLiteral("name")), QStringLiteral("string"));
    // Asking for a missing child creates an empty dictionary, so callers need no check first. The
    // second call, spelled with a capital, has to return that same node and not make another.
    plistDictRef settings = doc.root->child(QStringLiteral("settings"));
    EXPECT_EQ(settings->values.Count(), 0);
    EXPECT_EQ(doc.root->child(QStringLiteral("Settings")), settings);
    // A plain value is not turned into a dictionary: the call throws, the document records the
    // message, and the stored string stays as it was.
    EXPECT_THROW(doc.root->child(QStringLiteral("hooks")), TypeMismatchException);
    EXPECT_EQ(doc.errorMessage, QStringLiteral("Child exists: hooks already exists"));
    EXPECT_EQ(doc.root->GetString(QStringLiteral("hooks")), QStringLiteral("not a dictionary"));
}

TEST(PlistDocument, BinaryListKeepsNumbersAndDatesAtTheirLimits)
{
    const QString path = TestEnvironment::NewFolder() + QStringLiteral("/n.plist");
    // These cover the smallest positive double, a very large one and the values that are not
    // finite. The lists are compared as rendered text, since NaN would not equal itself as a
    // number.
    const double reals[] = {0.1, -2.5, 1e300, 5e-324, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    // Besides both ends of the 64-bit range, 4294967296 is 2 to the power of 32, the first value
    // that would come back as 0 if it were cut to 32 bits.
    const qint64 integers[] = {0, -1, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                               4294967296LL};
    QString expected;
    {
        plist doc(path);
        doc.isBinary = true;
        doc.root->AddArray(QStringLiteral("r"));
        doc.root->AddArray(QStringLiteral("i"));
        for (double r : reals)
            doc.root->child(QStringLiteral("r"))->AppendDouble(r);
        for (qint64 i : integers)
            doc.root->child(QStringLiteral("i"))->AppendInteger(i);
        doc.root->AddArray(QStringLiteral("d"));
        // The first date lies before 2001 and so gives a negative count of seconds. The last one
        // is 2145830400 seconds after the start of 2001, just under the signed 32-bit limit of
        // 2147483647.
        for (const Date &date : {Date(1950, 6, 1, 12, 0, 0), Date(2000, 12, 31, 23, 59, 59), Date(2068, 12, 31)})
            doc.root->child(QStringLiteral("d"))->AppendDate(date);
        // The document was opened on a missing file, so its error is cleared before the save is
        // judged.
        doc.error = false;
        doc.Save();
        ASSERT_FALSE(doc.error) << doc.errorMessage.toStdString();
        expected = Render(*doc.root);
    }
    plist back(path);
    EXPECT_TRUE(back.isBinary);
    EXPECT_EQ(Render(*back.root), expected);
    // Array items can be read by their position as a key; 2 is the third integer, the smallest
    // that 64 bits can hold.
    EXPECT_EQ(back.root->child(QStringLiteral("i"))->GetInteger(QStringLiteral("2")), std::numeric_limits<qint64>::min());
}
