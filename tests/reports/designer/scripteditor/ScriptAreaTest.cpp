/*
 * Exercises the script editing area through a shown widget: keystrokes, word lookup, and the
 * context menus offered for script and SQL text. A menu test sets the text, turns a text position
 * into a pixel and has the area build its menu tree there, which also selects the word under that
 * pixel. Choosing an entry then replaces this selection, so the order is text, menu, action. The
 * style table and the preferences are static state, filled before and reset after a test. The last
 * test sends real mouse events and inspects the resulting QMenu.
 */
#include "reports/designer/scripteditor/ScriptArea.h"

#include "platform/SQLiteDatabase.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintStyle.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintText.h"
#include "reports/designer/DesignerWindows.h"
#include "reports/model/PreferencesModule.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTextBlock>
#include <QWidgetAction>

#include <gtest/gtest.h>

using namespace DEZ_PrintKit;

// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in the global
// namespace beside QString. Failed comparisons then show readable text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Flattens one menu level to its texts so that a whole level is compared in one expectation. Style
// samples have no text and must be checked through their tags instead.
QStringList captions(const MenuItemRef &menu)
{
    QStringList out;
    for (const MenuItemRef &c : menu->Children())
        out << c->Text;
    return out;
}

// An empty string in the list yields an item with a blank identifier, the case that GetUIDs has to
// leave out.
PrintBandRef bandWith(const QStringList &uids)
{
    auto band = std::make_shared<PrintBand>();
    for (const QString &uid : uids) {
        auto item = std::make_shared<PrintText>();
        item->SetUIDUnchecked(uid);
        band->AppendItem(item);
    }
    return band;
}

// The area is a member, so a test starts with a new one, while styles and preferences are reached
// through static calls and need the explicit resets below.
class ScriptAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        appData = TestEnvironment::NewFolder(QStringLiteral("appdata"));
        // The folder is set before Reset, and it is a new one, so the image menu sees no files but
        // those a test creates itself.
        PreferencesModule::SetApplicationDataFolder(appData);
        PreferencesModule::Reset();
        DictStyles::Reset();
        // The menus list the styles in this order, so Child(1) is "Warning" and the third sample
        // is "Small". Reordering the names breaks the tests that pick by index.
        for (const char *name : {"Heading", "Warning", "Small"}) {
            auto style = std::make_shared<PrintStyle>();
            style->Name = QString::fromLatin1(name);
            style->TextSize = 20;
            style->Bold = true;
            style->TextColor = Color(200, 0, 0, 0);
            style->FillColor = Color(255, 255, 0, 0);
            DictStyles::Store(style->Name, style);
        }
        area.resize(600, 300);
        // Two bands with a blank between the identifiers: the expected list A, B, C shows that
        // blanks are skipped and that the bands are joined in order.
        area.aroBand = {bandWith({"A", "", "B"}), bandWith({"C"})};
        area.show();
        // Pixel positions are read from the text layout and menus are opened over the widget, so
        // the window has to be on screen before a test body runs.
        ASSERT_TRUE(DesignerWindows::WaitForExposed(&area));
    }
    void TearDown() override
    {
        // Whatever stayed in these static stores would be seen by the next test in the process.
        DictStyles::Reset();
        PreferencesModule::Reset();
        PreferencesModule::SetApplicationDataFolder(QString());
    }

    // The pixel just right of the caret place before `position`.
    QPoint pointAt(int position)
    {
        // A separate cursor on the same document gives the rectangle without moving the caret or
        // the selection of the area. The result is in viewport coordinates.
        QTextCursor c(area.document());
        c.setPosition(position);
        const QRect r = area.cursorRect(c);
        return QPoint(r.left() + 1, r.center().y());
    }

    // Builds the menu tree under an empty root without opening a QMenu. As a side effect the area
    // selects the word at the point, which is what a following ContextualMenuAction replaces.
    MenuItemRef menuAt(int position)
    {
        const MenuItemRef base = MenuItem::New(QString());
        const QPoint p = pointAt(position);
        area.ConstructContextualMenu(base, p.x(), p.y());
        return base;
    }

    void setText(const QString &text, int caret)
    {
        area.setPlainText(text);
        area.SetSelection(caret, 0);
    }

    QString appData;
    ScriptArea area;
};

}  // namespace

// Return repeats the leading white space of the line, and an opening brace adds a closed block
// when balancing is on. In the brace case the text before the caret is 7 characters, the line
// break makes 8, and 8 spaces of deeper indentation put the caret at 16, between the braces.
TEST_F(ScriptAreaTest, KeysCarryIndentationAndOpenBlocks)
{
    struct Case {
        const char *name;
        const char *text;
        int selStart, selLength;
        int key;
        const char *keyText;
        bool balance;
        const char *expected;
        int caret;
    };
    // In the third case characters 1 to 6 go, leaving one space before the break and three before
    // "b". The indent of two comes from the line where the selection starts, read before the
    // removal, so "b" ends up behind 2 + 3 = 5 spaces.
    const Case cases[] = {
        {"ReturnKeepsTabAndSpaces", "\t  abc", 6, 0, Qt::Key_Return, "\r", true, "\t  abc\n\t  ", 10},
        {"ReturnReplacesSelection", "    foo bar\nx", 8, 3, Qt::Key_Return, "\r", true, "    foo \n    \nx", 13},
        {"SelectionIndentFromItsFirstLine", "  a\n      b", 1, 6, Qt::Key_Return, "\r", true, " \n     b", 4},
        {"ReturnWithoutIndent", "abc", 3, 0, Qt::Key_Return, "\r", true, "abc\n", 4},
        {"BraceOpensABlock", "    if", 6, 0, Qt::Key_BraceLeft, "{", true, "    if{\n        \n    }", 16},
        {"BraceWithoutBalancing", "    if", 6, 0, Qt::Key_BraceLeft, "{", false, "    if{", 7},
        {"KeypadEnterPasses", "    x", 5, 0, Qt::Key_Enter, "\r", true, "    x\n", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        area.BalanceBrackets = c.balance;
        area.setPlainText(QString::fromLatin1(c.text));
        area.SetSelection(c.selStart, c.selLength);
        QKeyEvent press(QEvent::KeyPress, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier,
                        QString::fromLatin1(c.keyText));
        // Sending the event to the widget covers both paths: keys the area handles itself and keys
        // it leaves to the text editor's normal input, such as keypad Enter.
        QApplication::sendEvent(&area, &press);
        EXPECT_EQ(area.toPlainText(), QString::fromLatin1(c.expected));
        EXPECT_EQ(area.SelStart(), c.caret);
        EXPECT_EQ(area.SelLength(), 0);
    }
    // False means that the key was not consumed. The key code decides here, since a carriage
    // return as text does not turn keypad Enter or the letter A into Return.
    EXPECT_FALSE(area.KeyDown(Qt::Key_Enter, QStringLiteral("\r")));
    EXPECT_FALSE(area.KeyDown(Qt::Key_A, QStringLiteral("\r")));
}

// Quotation marks and spaces end a word, while angle brackets and points belong to it. In the
// first line the name takes 0 to 10, the parenthesis 11 and the quotation mark 12, so "<UID>"
// starts at 13 and is 5 long.
TEST_F(ScriptAreaTest, GetWordSelectsTheWordUnderAPosition)
{
    const QString text = QStringLiteral("SC_SetStyle(\"<UID>\",\"<STYLE>\")\nx = t.name  y\nlast");
    struct Case {
        const char *name;
        int position;
        const char *word;
        int selStart, selLength;  // -1: the selection stays as it was
    };
    const int line2 = int(text.indexOf(QLatin1Char('\n'))) + 1;
    const int line3 = int(text.lastIndexOf(QLatin1Char('\n'))) + 1;
    const Case cases[] = {
        {"InsidePlaceholder", 16, "<UID>", 13, 5},
        {"PlaceholderStart", 13, "<UID>", 13, 5},
        {"DottedName", line2 + 6, "t.name", line2 + 4, 6},
        {"FirstPositionOfALine", line2, "", -1, -1},
        {"LastPositionBeforeTheNextLine", line3 - 1, "", -1, -1},
        {"BetweenTwoSpaces", line2 + 11, "", line2 + 11, 0},
        {"LastLineWord", line3 + 2, "last", line3, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        area.setPlainText(text);
        // A selection that matches none of the expected words, so the rows marked -1 prove that
        // nothing was touched. Between two spaces the result is empty as well, but there the caret
        // does move.
        area.SetSelection(2, 3);
        EXPECT_EQ(area.GetWord(c.position), QString::fromLatin1(c.word));
        EXPECT_EQ(area.SelStart(), c.selStart < 0 ? 2 : c.selStart);
        EXPECT_EQ(area.SelLength(), c.selLength < 0 ? 3 : c.selLength);
    }
    // A character 22 before the position: no word, selection kept.
    area.setPlainText(QStringLiteral("ab") + QChar(22) + QStringLiteral("cd"));
    area.SetSelection(0, 1);
    // The letters "ab" take places 0 and 1 and the special character place 2, so position 3 lies
    // directly behind it.
    EXPECT_EQ(area.GetWord(3), QString());
    EXPECT_EQ(area.SelLength(), 1);
}

TEST_F(ScriptAreaTest, WordCharactersIdentifiersAndIndentation)
{
    // Counting "<", ">", "_" and "." as word characters is what makes "<UID>" and "people.name"
    // single words for the menus. Letters outside ASCII are refused.
    for (const char *yes : {"<", ">", "A", "z", "0", "9", "_", ".", "abc"})
        EXPECT_TRUE(ScriptArea::AlphaTest(QString::fromLatin1(yes))) << yes;
    for (const char *no : {"", " ", "\"", "(", ",", "\t", "-", "@"})
        EXPECT_FALSE(ScriptArea::AlphaTest(QString::fromLatin1(no))) << no;
    EXPECT_FALSE(ScriptArea::AlphaTest(QStringLiteral("é")));
    EXPECT_EQ(area.GetUIDs(), (QStringList{"A", "B", "C"}));
    area.setPlainText(QStringLiteral("\t \tx\n\n  "));
    EXPECT_EQ(area.GetIndent(0), QStringLiteral("\t \t"));
    EXPECT_EQ(area.GetIndent(1), QString());
    EXPECT_EQ(area.GetIndent(2), QStringLiteral("  "));
    // Lines count from 0 and the text has three, so 9 lies past the end and must give an empty
    // indent rather than fail.
    EXPECT_EQ(area.GetIndent(9), QString());
    area.aroBand.clear();
    EXPECT_TRUE(area.GetUIDs().isEmpty());
}

TEST_F(ScriptAreaTest, ScriptMenusFollowTheWordUnderThePointer)
{
    area.EditorType = QStringLiteral("script");  // kinds ignore case
    QDir(appData).mkpath(PreferencesModule::AppImageDirectory());
    // The files stay empty: the image menu goes by names alone. One ending is in capitals and one
    // is of another type, to test the filter.
    for (const char *name : {"logo.png", "STAMP.PNG", "photo.jpg"}) {
        QFile f(PreferencesModule::AppImageDirectory() + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    // White space: only the commands; "Set Style" inserts its template there.
    setText(QStringLiteral("x = 1\n\n   \n"), 0);
    // Position 8 lies between the first and second of the three spaces, which start at 7. This is
    // why the template later has one space before it and two behind it.
    MenuItemRef menu = menuAt(8);
    ASSERT_EQ(captions(menu), QStringList{"Commands"});
    EXPECT_EQ(captions(menu->Child(0)), (QStringList{"Get String Value", "Get Integer Value", "Get Double Value",
                                                     "Get Row Counter", "Set TextItem String Value", "Set Style",
                                                     "Set Picture"}));
    area.ContextualMenuAction(menu->Child(0)->Child(5));
    const QString templ = QStringLiteral("SC_SetStyle(\"<UID>\",\"<STYLE>\")");
    EXPECT_EQ(area.toPlainText(), QStringLiteral("x = 1\n\n ") + templ + QStringLiteral("  \n"));

    // The placeholder: the identifiers; the choice keeps the quotation marks.
    const int uidAt = int(area.toPlainText().indexOf(QLatin1String("<UID>")));
    menu = menuAt(uidAt + 2);
    ASSERT_EQ(captions(menu), QStringList{"UIDs"});
    EXPECT_EQ(captions(menu->Child(0)), (QStringList{"A", "B", "C"}));
    area.ContextualMenuAction(menu->Child(0)->Child(1));
    EXPECT_TRUE(area.toPlainText().contains(QLatin1String("SC_SetStyle(\"B\",\"<STYLE>\")")));
    // An identifier already there (any case): the same list, to swap it.
    menu = menuAt(uidAt);
    ASSERT_EQ(captions(menu), QStringList{"UIDs"});

    // Styles: samples with their names as tags; choosing inserts the name.
    const int styleAt = int(area.toPlainText().indexOf(QLatin1String("<STYLE>")));
    menu = menuAt(styleAt + 3);
    ASSERT_EQ(captions(menu), QStringList{"Styles"});
    const MenuItemRef styles = menu->Child(0);
    ASSERT_EQ(styles->Count(), 3);
    for (const MenuItemRef &e : styles->Children()) {
        EXPECT_TRUE(e->Text.isEmpty());
        EXPECT_FALSE(e->Icon.isNull());
    }
    EXPECT_EQ(styles->Child(1)->Tag.StringValue(), QStringLiteral("Warning"));
    area.ContextualMenuAction(styles->Child(1));
    EXPECT_TRUE(area.toPlainText().contains(QLatin1String("SC_SetStyle(\"B\",\"Warning\")")));
    EXPECT_EQ(captions(menuAt(styleAt + 1)), QStringList{"Styles"});  // a known style name

    // Images: the ".png" files of the folder, any case, without the ending.
    area.setPlainText(QStringLiteral("SC_SetPicture(\"A\",\"<IMAGE>\")"));
    menu = menuAt(21);
    ASSERT_EQ(captions(menu), QStringList{"Images"});
    QStringList images = captions(menu->Child(0));
    // The order of a folder listing is not relied on. The sort is case-sensitive, so "STAMP" comes
    // before "logo".
    images.sort();
    EXPECT_EQ(images, (QStringList{"STAMP", "logo"}));

    // A word that is no known value, and VALUE: nothing.
    area.setPlainText(QStringLiteral("SC_SetTextItemValue(\"A\",\"VALUE\")"));
    EXPECT_EQ(menuAt(27)->Count(), 0);
}

TEST_F(ScriptAreaTest, AFailingImageFolderGivesAnEmptyImagesMenuAndNoKindNoMenu)
{
    // A file where the application-data folder should be.
    const QString blocked = TestEnvironment::NewFolder(QStringLiteral("blocked")) + QStringLiteral("/file");
    QFile f(blocked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A path that is a regular file cannot hold an image folder, so listing it fails. The "Images"
    // entry still appears, only without children.
    PreferencesModule::SetApplicationDataFolder(blocked);
    PreferencesModule::Reset();
    EXPECT_EQ(area.BuildImageMenu()->Count(), 0);
    area.EditorType = QStringLiteral("Script");
    area.setPlainText(QStringLiteral("\"<IMAGE>\""));
    const MenuItemRef menu = menuAt(3);
    ASSERT_EQ(captions(menu), QStringList{"Images"});
    EXPECT_EQ(menu->Child(0)->Count(), 0);

    area.EditorType = QString();
    area.setPlainText(QStringLiteral("abc <UID> def"));
    // Position 6 is inside the placeholder, which starts at 4. The word is selected before the
    // editor kind is considered, so the selection changes even when no menu results.
    EXPECT_EQ(menuAt(6)->Count(), 0);
    EXPECT_EQ(area.SelText(), QStringLiteral("<UID>"));  // the word is still selected
}

TEST_F(ScriptAreaTest, SQLMenusOfferFunctionsAndTheSchemasFields)
{
    const QString path = TestEnvironment::NewFolder(QStringLiteral("sqlmenu")) + QStringLiteral("/menu.db");
    {
        // The inner scope ends this connection before the wrapper opens the same file to read its
        // schema.
        SQLiteDatabase db;
        db.SetDatabaseFile(path);
        ASSERT_TRUE(db.CreateDatabaseFile());
        ASSERT_TRUE(db.SQLExecute(QStringLiteral("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT);"
                                                 "CREATE TABLE pets (id INTEGER PRIMARY KEY, kind TEXT);")));
        db.Close();
    }
    area.EditorType = QStringLiteral("SQLite");
    // No connection: nothing.
    area.setPlainText(QStringLiteral("  "));
    // The editor kind alone is not enough: without a wrapper there is not even a "Functions"
    // entry.
    EXPECT_EQ(menuAt(1)->Count(), 0);

    auto wrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
    wrapper->SetSQLiteDatabaseFile(path);
    wrapper->LoadSchema(nullptr, false);
    area.oDBWrapper = wrapper;
    const QStringList allFields{"people.id", "people.name", "pets.id", "pets.kind"};

    area.setPlainText(QStringLiteral("a  b"));
    MenuItemRef menu = menuAt(2);
    ASSERT_EQ(captions(menu), QStringList{"Functions"});
    const MenuItemRef functions = menu->Child(0);
    EXPECT_EQ(captions(functions), (QStringList{"abs", "coalesce", "concatenate", "length", "lower", "max", "min",
                                                "titlecase", "trim", "upper"}));
    const MenuItemRef titlecase = functions->Child(7);
    EXPECT_EQ(captions(titlecase), allFields);
    area.ContextualMenuAction(titlecase->Child(1));
    // SQLite has no title case function, so the entry writes it out: the first character through
    // upper, the rest from character 2 through lower. The field name is therefore inserted twice.
    EXPECT_EQ(area.toPlainText(), QStringLiteral("a upper(substr(people.name,1,1)) || lower(substr(people.name,2)) b"));

    area.setPlainText(QStringLiteral("a  b"));
    // The entry comes from a menu built earlier, and setPlainText has dropped its selection, so
    // the caret is put back between the two spaces by hand.
    area.SetSelection(2, 0);
    area.ContextualMenuAction(functions->Child(2));
    EXPECT_EQ(area.toPlainText(), QStringLiteral("a  || ' ' ||  b"));

    // The placeholder, a known field and the same field in capitals must offer the same menu. The
    // word starts at 2, so position 4 is inside it in all three rounds.
    for (const char *word : {"<FIELD>", "pets.kind", "PETS.KIND"}) {
        SCOPED_TRACE(word);
        area.setPlainText(QStringLiteral("x(") + QString::fromLatin1(word) + QStringLiteral(")"));
        menu = menuAt(4);
        ASSERT_EQ(captions(menu), (QStringList{"titlecase", "Fields"}));
        EXPECT_EQ(captions(menu->Child(0)), allFields);
        const MenuItemRef pets = menu->Child(1)->Child(2);
        ASSERT_EQ(pets->Text, QStringLiteral("pets"));
        area.ContextualMenuAction(pets->Child(1));  // the field record as tag: inserted by its full name
        EXPECT_EQ(area.toPlainText(), QStringLiteral("x(pets.kind)"));
    }
    area.setPlainText(QStringLiteral("x(pets.colour)"));
    EXPECT_EQ(menuAt(4)->Count(), 0);
}

TEST_F(ScriptAreaTest, TheShownMenuHasFullSizeStyleSamplesThatPickTheirStyle)
{
    area.EditorType = QStringLiteral("Script");
    area.setPlainText(QStringLiteral("SC_SetStyle(\"A\",\"<STYLE>\")"));
    bool shown = false;
    // The runner receives the finished QMenu in place of the usual display, so the test can
    // inspect and operate it. An ASSERT in here leaves only the lambda, which is why the text and
    // the flag are checked again afterwards.
    area.SetMenuRunner([&](QMenu *menu, const QPoint &at) {
        shown = true;
        ASSERT_EQ(menu->actions().size(), 1);
        QMenu *styles = menu->actions()[0]->menu();
        ASSERT_NE(styles, nullptr);
        EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Styles"));
        // popup returns at once, unlike exec, so the submenu can be opened and clicked from the
        // same function.
        menu->popup(at);
        styles->popup(at + QPoint(menu->width(), 0));
        DesignerWindows::WaitForExposed(styles);
        DesignerWindows::Screenshot(styles, QStringLiteral("ScriptAreaStyleMenu"));
        ASSERT_EQ(styles->actions().size(), 3);
        auto *sample = qobject_cast<QWidgetAction *>(styles->actions()[2]);
        ASSERT_NE(sample, nullptr);
        auto *label = qobject_cast<QLabel *>(sample->defaultWidget());
        ASSERT_NE(label, nullptr);
        // The sample at its own size, not shrunk to an icon.
        const QImage sampleImage = area.BuildStyles()->Child(2)->Icon;
        EXPECT_EQ(label->pixmap().size(), sampleImage.size());
        EXPECT_GT(sampleImage.width(), 32);
        const QPointF inside(label->width() / 2.0, label->height() / 2.0);
        // The sample is a label inside a widget action, so the release goes straight to the label.
        // It has to choose the style and also close the parent menu.
        QMouseEvent release(QEvent::MouseButtonRelease, inside, label->mapToGlobal(inside), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &release);
        EXPECT_FALSE(menu->isVisible());
    });
    const QPoint p = pointAt(20);
    // A scroll area receives its context menu events through the viewport, so the event is sent
    // there, with the position in viewport coordinates.
    QContextMenuEvent event(QContextMenuEvent::Mouse, p, area.viewport()->mapToGlobal(p));
    QApplication::sendEvent(area.viewport(), &event);
    EXPECT_TRUE(shown);
    EXPECT_EQ(area.toPlainText(), QStringLiteral("SC_SetStyle(\"A\",\"Small\")"));

    // Nothing to offer: no menu at all.
    shown = false;
    area.setPlainText(QStringLiteral("SC_SetTextItemValue(\"A\",\"VALUE\")"));
    const QPoint q = pointAt(27);
    QContextMenuEvent none(QContextMenuEvent::Mouse, q, area.viewport()->mapToGlobal(q));
    QApplication::sendEvent(area.viewport(), &none);
    EXPECT_FALSE(shown);
}
