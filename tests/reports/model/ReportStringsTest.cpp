// The report kit's text constants: keys, English texts byte for byte,
// translations, and the band-script message table.

#include "platform/Localization.h"
#include "platform/RuntimeException.h"
#include "support/TestEnvironment.h"
#include "reports/model/BandScriptMessages.h"
#include "reports/model/ReportStrings.h"
#include "reports/model/mDesignerStrings.h"
#include "reports/model/mStrings.h"
#include "script/ScriptErrors.h"  // constants only: nothing of the script library is linked

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>

namespace {

// Ties a key such as "mStrings.Edit" to the function that should ask for it. The accessor's
// argument is a language; an empty one means the current language. The flag added is what the list
// claims about the row, and a test compares it with the table's own flag.
struct AccessorRow {
    const char *key;
    QString (*accessor)(const QString &);
    bool added;
};

// Every accessor of both modules, built from the same rows as the accessors
// themselves, so that no accessor escapes the table tests below.
#define TB_TEST_ACCESSOR_mStrings(name) {"mStrings." #name, &mStrings::name, false},
// The key and the function pointer both come from the one macro argument name, so they cannot
// drift apart.
#define TB_TEST_ACCESSOR_mDesignerStrings(name) {"mDesignerStrings." #name, &mDesignerStrings::name, false},
// Expands to nothing, so the two ccOKCancel rows have no entry in the array. The count of
// accessors below allows for them.
#define TB_TEST_ACCESSOR_ccOKCancel(name)
// The added rows differ only in the flag. There is no such macro for ccOKCancel, so an added row
// with that owner would not compile until one is defined here.
#define TB_TEST_ADDED_mStrings(name) {"mStrings." #name, &mStrings::name, true},
#define TB_TEST_ADDED_mDesignerStrings(name) {"mDesignerStrings." #name, &mDesignerStrings::name, true},
// The .def file is included inside the initializer, where each of its rows becomes one array
// element. The owner is pasted onto the macro name to choose the module, so a row with a new owner
// needs its own macros above.
const AccessorRow kAccessors[] = {
#define TB_REPORT_STRING(owner, name, text, codes) TB_TEST_ACCESSOR_##owner(name)
#define TB_REPORT_STRING_ADDED(owner, name, text) TB_TEST_ADDED_##owner(name)
#include "reports/model/ReportStrings.def"
#undef TB_REPORT_STRING
#undef TB_REPORT_STRING_ADDED
};

// Every key of the table, translated to "<key>|<language>" in two languages.
Localization::Translations EveryKeyTranslated()
{
    Localization::Translations t;
    // Goes through the table and not through kAccessors, so the ccOKCancel keys are translated
    // too.
    for (int i = 0; i < ReportStrings::Count(); ++i) {
        const QString key = QString::fromUtf8(ReportStrings::RowAt(i).key);
        t[QStringLiteral("de")][key] = key + QStringLiteral("|de");
        t[QStringLiteral("fr_CA")][key] = key + QStringLiteral("|fr_CA");
    }
    return t;
}

// The language and the translations are global state of Localization. Resetting both after each
// test keeps one test's translations out of the next and makes the order of the tests irrelevant.
class ReportStringsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Localization::SetCurrentLanguage(QString());
        Localization::SetTranslations({});
    }
};

TEST_F(ReportStringsTest, TheTableHoldsTheOriginalTextsAndTheAddedOnesApart)
{
    // The counts below are fixed numbers on purpose: a row that is lost, doubled or given to
    // another owner changes at least one of them, and a deliberate change to the table has to be
    // repeated here.
    std::map<std::string, int> owners;
    int original = 0, bandMessages = 0, codes = 0;
    std::set<std::string> keys;
    for (int i = 0; i < ReportStrings::Count(); ++i) {
        const ReportStrings::Row &row = ReportStrings::RowAt(i);
        EXPECT_EQ(std::string(row.key), std::string(row.owner) + "." + row.name);
        // insert reports false in second when the key was there already, so this catches
        // duplicates among all rows, added ones included.
        EXPECT_TRUE(keys.insert(row.key).second) << row.key;
        // Added rows are checked for their key only; the counts that follow are about the original
        // rows.
        if (row.added)
            continue;
        ++original;
        ++owners[row.owner];
        // A row carries up to two codes, and 0 marks an unused place. A row with a first code
        // counts as one band message, however many codes lead to it.
        if (row.codes[0] != 0)
            ++bandMessages;
        codes += (row.codes[0] != 0) + (row.codes[1] != 0);
    }
    // The owners add up to this: 423 + 12 + 2 = 437.
    EXPECT_EQ(original, 437);
    EXPECT_EQ(ReportStrings::AddedCount(), 18);
    EXPECT_EQ(ReportStrings::Count(), 437 + 18);
    EXPECT_EQ(owners["mStrings"], 423);
    EXPECT_EQ(owners["mDesignerStrings"], 12);
    EXPECT_EQ(owners["ccOKCancel"], 2);
    EXPECT_EQ(bandMessages, 153);  // plus the fallback, which has no code
    // 153 rows with a first code and 14 of them with a second one: 153 + 14 = 167.
    EXPECT_EQ(codes, 167);
    // The added rows follow the original ones.
    for (int i = 0; i < ReportStrings::Count(); ++i)
        EXPECT_EQ(ReportStrings::RowAt(i).added, i >= 437) << i;
    // Valid indexes run from 0 to 454, so Count() itself is the first one past the end.
    EXPECT_THROW(ReportStrings::RowAt(ReportStrings::Count()), OutOfBoundsException);
    EXPECT_THROW(ReportStrings::RowAt(-1), OutOfBoundsException);
}

TEST_F(ReportStringsTest, WithoutTranslationsEveryAccessorGivesItsEnglishTextByteForByte)
{
    // 455 rows less two gives 453 accessors. Without this check a row missing from the array would
    // simply go untested.
    ASSERT_EQ(std::size(kAccessors), size_t(ReportStrings::Count() - 2));  // all but ccOKCancel's two
    for (const AccessorRow &a : kAccessors) {
        const QString text = a.accessor(QString());
        bool found = false;
        // Searches the table by key instead of relying on equal positions, since the array lacks
        // the ccOKCancel rows. The comparison is by content: a QByteArray against a C string, not
        // two pointers.
        for (int i = 0; i < ReportStrings::Count(); ++i)
            if (QByteArray(ReportStrings::RowAt(i).key) == a.key) {
                EXPECT_EQ(text.toUtf8(), QByteArray(ReportStrings::RowAt(i).text)) << a.key;
                EXPECT_EQ(ReportStrings::RowAt(i).added, a.added) << a.key;
                found = true;
            }
        EXPECT_TRUE(found) << a.key;
        EXPECT_FALSE(text.isEmpty()) << a.key;
        EXPECT_EQ(text, text.trimmed()) << a.key << ": no text starts or ends with a blank";
        EXPECT_FALSE(text.contains(QLatin1Char('\r'))) << a.key;
    }
}

TEST_F(ReportStringsTest, TextsKeepTheirMarksBlanksSeparatorsAndTypographicCharacters)
{
    struct Case {
        QString actual;
        QByteArray utf8;
    };
    // The expected side is written as raw UTF-8 bytes, so the result does not depend on the
    // encoding of the source file: E2 80 A6 is the ellipsis, E2 80 98 and E2 80 99 are the curly
    // quotes. Double blanks, tabs, line feeds, ampersands and the %1 marks are part of the texts
    // and must survive an edit of the table.
    const Case cases[] = {
        {mStrings::Edit(), "&Edit"},
        {mStrings::Cut(), "Cu&t"},
        {mDesignerStrings::Report_menu(), "&Report"},
        {mStrings::Error_Missing_Schema(), "Error:  Missing Schema"},
        {mStrings::Do_you_want_to_save_changes_Before_Closing(), "Do you want to save changes to %1 before closing?"},
        {mStrings::All_Report_Table_Fields(), "All Report Table Fields\nReport Fields\nAll Fields"},
        {mStrings::Email_PDF(), "Email PDF\xE2\x80\xA6"},
        {mStrings::Table_Key_Related_Table(), "Table\tKey\tRelated Table\tRelated Key"},
        {mStrings::Type_Group(), "Type\tGroup"},
        {mStrings::The_Field_Does_Not_Exist(),
         "The field \xE2\x80\x98%1\xE2\x80\x99 does not exist but is referenced in the report"},
        {mStrings::The_Table_or_VIew_Does_Not_Exist(),
         "The Table or View \xE2\x80\x98%1\xE2\x80\x99 does not exist but is referenced in the report."},
        {mStrings::The_SQL_Query_Must_Bring_back(),
         "The SQL query must bring back exactly two fields:  Text, and Tag.\nText is the value displayed to the "
         "user.\nTag is the value placed in the filter."},
        {mStrings::An_image_with_that_name(), "An image with that name already exists.  Do you want to replace it?"},
        {mStrings::kUseTheBandsEditor(),
         "Use the Bands Editor to delete these types of bands.  Alternatively, you can make this band invisible "
         "using the properties list."},
        {mDesignerStrings::Drill_Down_report_Not_Enough_Parameters(),
         "Drill down report did not get enough parameters.  Expected: %1 Got: %2"},
        {mStrings::Declares_directly_into_t(), "Declares directly into the runtime via Lib \"\" are no longer allowed."},
        {mStrings::Cant_use_Self_keyword(), "Can't use \"Self\" keyword outside of a class."},
        {mStrings::The_value_entered_is_greater_than_the_minimum_value(),
         "The value entered is greater than the maximum value (%1)"},
        {mStrings::Preferences_not_saved(), "The designer preferences could not be saved."},
        {mStrings::Image_not_deleted(), "The image could not be deleted."},
        {mStrings::New_(), "New"},
        {mStrings::Or_(), "Or"},
        {mStrings::Print_2(), "Print..."},
        {mStrings::Print(), "Print"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual.toUtf8(), c.utf8);
    // Two line feeds make three lines; the three tabs below separate four column titles.
    EXPECT_EQ(mStrings::The_SQL_Query_Must_Bring_back().count(QLatin1Char('\n')), 2);
    EXPECT_EQ(mStrings::Table_Key_Related_Table().count(QLatin1Char('\t')), 3);
    // Nine characters for "Email PDF" and one for the ellipsis; in UTF-8 the same text takes
    // twelve bytes.
    EXPECT_EQ(mStrings::Email_PDF().size(), 10);  // one character for the ellipsis
    // Different keys may share one English text. They remain separate keys, so a translation can
    // still tell them apart.
    EXPECT_EQ(mStrings::Right(), mStrings::Right_2());
    EXPECT_EQ(mStrings::Report_Fields(), mStrings::Report_Fields_2());
    // Six messages end in the script language's name; one name serves them all.
    const QString language = mStrings::The_Declare_statement_is().section(QLatin1Char(' '), -1);
    // Section -1 is the part after the last blank, so the full stop belongs to it and the endings
    // below are compared with it.
    EXPECT_EQ(language, QStringLiteral("XojoScript."));
    for (const QString &t : {mStrings::It_is_not_legal_to_deref(), mStrings::Delegate_creation_from_P(),
                             mStrings::Pair_creation_via_the(), mStrings::Introspection_via_the_Ge(),
                             mStrings::Converting_Delegates_to()})
        EXPECT_TRUE(t.endsWith(QLatin1Char(' ') + language)) << t.toStdString();
    EXPECT_EQ(mStrings::It_is_not_legal_to_deref(),
              QStringLiteral("It is not legal to dereference a Ptr value in an XojoScript."));
}

TEST_F(ReportStringsTest, EachAccessorAsksExactlyItsOwnKeyAndATranslationReplacesTheWholeText)
{
    // Each translation spells out its own key and language, so the text an accessor returns
    // reveals exactly which key it asked for.
    Localization::SetTranslations(EveryKeyTranslated());
    Localization::SetCurrentLanguage(QStringLiteral("de_AT"));  // falls back to "de"
    for (const AccessorRow &a : kAccessors) {
        // The empty argument takes the current language, de_AT. It has no translations of its own,
        // so those of "de" serve.
        EXPECT_EQ(a.accessor(QString()), QString::fromUtf8(a.key) + QStringLiteral("|de")) << a.key;
        // A language given as an argument wins over the current one.
        EXPECT_EQ(a.accessor(QStringLiteral("fr_CA")), QString::fromUtf8(a.key) + QStringLiteral("|fr_CA")) << a.key;
        // A language without translations gives the English text.
        EXPECT_NE(a.accessor(QStringLiteral("it")), QString::fromUtf8(a.key) + QStringLiteral("|de")) << a.key;
    }
}

TEST_F(ReportStringsTest, ACutOrSuffixedKeyIsAskedAsItStandsNeverRepaired)
{
    // Four near misses: the full name where the real key is cut short, a key without its final
    // underscore, one in lower case, and one of another owner. Each accessor must pass over them
    // and give its English text, so a translation file has to use the keys exactly as the table
    // spells them.
    Localization::Translations t;
    t[QStringLiteral("de")][QStringLiteral("mStrings.Ambiguous_call_to_overloaded_method")] = QStringLiteral("lang");
    t[QStringLiteral("de")][QStringLiteral("mStrings.New")] = QStringLiteral("Neu ohne Strich");
    t[QStringLiteral("de")][QStringLiteral("mstrings.or_")] = QStringLiteral("falsche Schreibung");
    t[QStringLiteral("de")][QStringLiteral("ccOKCancel.kOK")] = QStringLiteral("Gut");
    Localization::SetTranslations(t);
    Localization::SetCurrentLanguage(QStringLiteral("de"));
    EXPECT_EQ(mStrings::Ambiguous_call_to_overlo(), QStringLiteral("Ambiguous call to overloaded method."));
    EXPECT_EQ(mStrings::New_(), QStringLiteral("New"));
    EXPECT_EQ(mStrings::Or_(), QStringLiteral("Or"));
    EXPECT_EQ(mStrings::OK(), QStringLiteral("OK"));  // "mStrings.OK" is not "ccOKCancel.kOK"
}

TEST_F(ReportStringsTest, TranslationsFromAFolderAreReadAtStartUpAndBadFilesLeftOut)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("translations"));
    // The file is closed when f goes out of scope at the end of each call, so its bytes are on
    // disk before LoadFolder reads them. A failed ASSERT in here leaves only the lambda, not the
    // test.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // One good file and three bad ones: in fr.json the value is a number, it.json holds an array
    // instead of an object, and es.json lacks its closing brace.
    write(QStringLiteral("de.json"), "{\"mStrings.Edit\": \"&Bearbeiten\", \"mStrings.Email_PDF\": \"PDF senden\xE2\x80\xA6\"}");
    write(QStringLiteral("fr.json"), "{\"mStrings.Edit\": 12}");
    write(QStringLiteral("it.json"), "[\"mStrings.Edit\"]");
    write(QStringLiteral("es.json"), "{\"mStrings.Edit\": \"&Editar\"");

    // The result counts the files taken over, here de.json alone. A bad file neither raises nor
    // keeps the good one from loading.
    EXPECT_EQ(Localization::LoadFolder(folder), 1);
    EXPECT_EQ(mStrings::Edit(QStringLiteral("de")), QStringLiteral("&Bearbeiten"));
    EXPECT_EQ(mStrings::Email_PDF(QStringLiteral("de")).toUtf8(), QByteArray("PDF senden\xE2\x80\xA6"));
    EXPECT_EQ(mStrings::Edit(QStringLiteral("fr")), QStringLiteral("&Edit"));
    EXPECT_EQ(mStrings::Edit(QStringLiteral("es")), QStringLiteral("&Edit"));
    // The fallback works key by key: de.json has no entry for Cut, so that one text stays English.
    EXPECT_EQ(mStrings::Cut(QStringLiteral("de")), QStringLiteral("Cu&t"));
    // Loading replaces what was there before, even when the folder does not exist: the German text
    // of the earlier load is gone afterwards.
    EXPECT_EQ(Localization::LoadFolder(folder + QStringLiteral("/missing")), 0);
    EXPECT_EQ(mStrings::Edit(QStringLiteral("de")), QStringLiteral("&Edit"));
}

TEST_F(ReportStringsTest, TwoCallsInOneRunGiveEqualTexts)
{
    // Compares two separate calls with no change of language between them, so an accessor that
    // altered its text on use would show up here.
    for (const AccessorRow &a : kAccessors)
        EXPECT_EQ(a.accessor(QString()), a.accessor(QString())) << a.key;
}

// ---- band-script messages ----

TEST_F(ReportStringsTest, EveryCodeFromOneTo170HasItsTextExceptThreeFourAnd87)
{
    const std::vector<BandScriptMessages::Row> &rows = BandScriptMessages::Rows();
    // The codes 1 to 170 less the three without a text: 170 - 3 = 167. The set below must reach
    // the same size, which rules out a code listed twice.
    EXPECT_EQ(rows.size(), size_t(167));
    std::set<int> codes;
    for (const auto &row : rows)
        codes.insert(row.code);
    EXPECT_EQ(codes.size(), size_t(167));
    for (int code = 1; code <= 170; ++code) {
        // Both checks compare against none, so they work in two directions: a missing code fails,
        // and so does a text given to 3, 4 or 87.
        const bool none = code == 3 || code == 4 || code == 87;
        EXPECT_EQ(codes.count(code) == 0, none) << code;
        // Compares function pointers and not texts, so a code whose own text happened to equal the
        // fallback's would still be told apart.
        EXPECT_EQ(BandScriptMessages::AccessorFor(code) == BandScriptMessages::Fallback(), none) << code;
    }
    // Values on both sides of the range, the gaps within it and the smallest 64-bit number: a
    // lookup that used the code as an index or cut it to a smaller type would fail here. The LL
    // suffixes give the list a single element type.
    for (qint64 code : {0LL, -1LL, 3LL, 4LL, 87LL, 171LL, 100000LL, std::numeric_limits<qint64>::min()})
        EXPECT_EQ(BandScriptMessages::Text(code), QStringLiteral("Unknown Script Error")) << code;
    EXPECT_EQ(BandScriptMessages::Fallback(), &mStrings::Unknown_Script_Error);
}

TEST_F(ReportStringsTest, CodesSelectTheirTextsAndPairedCodesShareOne)
{
    EXPECT_EQ(BandScriptMessages::Text(56), BandScriptMessages::Text(59));
    EXPECT_EQ(BandScriptMessages::Text(59), QStringLiteral("This global variable has the same name as a global "
                                                           "function. You must resolve this conflict."));
    // The marks %1 and %2 come back unfilled; putting values in is left to the caller.
    EXPECT_EQ(BandScriptMessages::Text(104), QStringLiteral("There is no (%1) block to (%2) here."));
    EXPECT_EQ(BandScriptMessages::Text(133),
              QStringLiteral("It is not legal to dereference a Ptr value in an XojoScript."));
    EXPECT_EQ(BandScriptMessages::Text(165),
              QStringLiteral("Declares directly into the runtime via Lib \"\" are no longer allowed."));
    EXPECT_EQ(BandScriptMessages::Text(170), QStringLiteral("'#pragma error' requires an error message."));
    EXPECT_EQ(BandScriptMessages::Text(153),
              QStringLiteral("The maximum units in last position parameter must be a constant."));
    // The two codes of a pair are not always neighbours: 56 goes with 59 and encloses the pair 57
    // and 58, and 77 goes with 85.
    const std::pair<int, int> pairs[] = {{36, 37}, {38, 39}, {41, 42}, {45, 46}, {50, 51}, {56, 59}, {57, 58},
                                         {77, 85}, {83, 84}, {105, 106}, {107, 108}, {111, 112}, {152, 153},
                                         {160, 161}};
    std::set<BandScriptMessages::Accessor> shared;
    for (auto [a, b] : pairs) {
        EXPECT_EQ(BandScriptMessages::AccessorFor(a), BandScriptMessages::AccessorFor(b)) << a << "/" << b;
        shared.insert(BandScriptMessages::AccessorFor(a));
    }
    // 14 different accessors for 14 pairs, so no two pairs share a text with each other.
    EXPECT_EQ(shared.size(), std::size(pairs));
    // Apart from the pairs, every code has a text of its own.
    std::set<BandScriptMessages::Accessor> all;
    for (const auto &row : BandScriptMessages::Rows())
        all.insert(row.text);
    // 167 codes less one for each of the 14 pairs leaves 153 different accessors. A further shared
    // text, or a pair split in two, changes this number.
    EXPECT_EQ(all.size(), size_t(167 - std::size(pairs)));
}

TEST_F(ReportStringsTest, EveryCodeTheScriptEngineReportsHasItsOwnMessage)
{
    // The list is kept by hand: a constant newly added to ScriptErrors is covered by this test
    // only once it is named here too.
    const long long engineCodes[] = {
        ScriptErrors::Syntax, ScriptErrors::TypeMismatch, ScriptErrors::TooComplex, ScriptErrors::TooManyArguments,
        ScriptErrors::NotEnoughArguments, ScriptErrors::WrongNumberOfArguments, ScriptErrors::IncompatibleArguments,
        ScriptErrors::UnknownName, ScriptErrors::UndefinedOperator, ScriptErrors::Redefined,
        ScriptErrors::ReservedIdentifier, ScriptErrors::MissingEndQuote, ScriptErrors::IfWithoutCondition,
        ScriptErrors::ThenExpected, ScriptErrors::MissingEndIf, ScriptErrors::MissingEndSelect,
        ScriptErrors::MissingNext, ScriptErrors::MissingWend, ScriptErrors::MissingEndTry, ScriptErrors::MissingLoop,
        ScriptErrors::TooFewParentheses, ScriptErrors::TooManyParentheses, ScriptErrors::ContinueOutsideLoop,
        ScriptErrors::NoSuchBlock, ScriptErrors::DeclareNotAllowed, ScriptErrors::PtrNotAllowed,
        ScriptErrors::DelegateFromPtrNotAllowed, ScriptErrors::ElseIfWithoutCondition, ScriptErrors::PairNotAllowed,
        ScriptErrors::GetTypeInfoNotAllowed, ScriptErrors::ForWithoutCondition, ScriptErrors::WhileWithoutCondition,
        ScriptErrors::DelegateToPtrNotAllowed, ScriptErrors::DeclareLibNotAllowed};
    // Being different from the fallback is enough here; that a code leads to the right words is
    // checked for three of them below.
    for (long long code : engineCodes)
        EXPECT_NE(BandScriptMessages::AccessorFor(code), BandScriptMessages::Fallback()) << code;
    EXPECT_EQ(BandScriptMessages::Text(ScriptErrors::Syntax), QStringLiteral("Syntax does not make sense."));
    EXPECT_EQ(BandScriptMessages::Text(ScriptErrors::ThenExpected),
              QStringLiteral("The keyword \"Then\" is expected after this If statement's condition."));
    EXPECT_EQ(BandScriptMessages::Text(ScriptErrors::MissingNext),
              QStringLiteral("This For loop is missing its Next statement."));
}

TEST_F(ReportStringsTest, TheTableGivesAccessorsSoATranslationIsSeenWhenLookedUp)
{
    // The table holds function pointers, not finished texts, so translations set after its first
    // use still take effect. Were the texts stored in the rows, the language at the time the table
    // was built would stick.
    Localization::SetTranslations(EveryKeyTranslated());
    Localization::SetCurrentLanguage(QStringLiteral("de"));
    EXPECT_EQ(BandScriptMessages::Text(59), QStringLiteral("mStrings.This_global_variable_has|de"));
    // Code 87 has no row, and the fallback it gets is looked up like any other text, so it is
    // translated as well.
    EXPECT_EQ(BandScriptMessages::Text(87), QStringLiteral("mStrings.Unknown_Script_Error|de"));
    // A language passed to Text reaches the accessor and wins over the current "de".
    EXPECT_EQ(BandScriptMessages::Text(1, QStringLiteral("fr_CA")), QStringLiteral("mStrings.Syntax_does_not_make_sen|fr_CA"));
}

}  // namespace
