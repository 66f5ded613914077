/*
 * Extends a plain text editor with automatic indentation, bracket completion and a context menu
 * that writes report script or SQLite expressions. A right click selects the word under the
 * pointer, and EditorType together with that word decides which tree of menu items is built. The
 * tree becomes a QMenu, and the picked item's text replaces the selection, so the selection
 * carries the state from building the menu to acting on it. Inserted templates hold placeholders
 * such as <UID> or <FIELD>; a right click on one offers the values that can take its place.
 */
#include "reports/designer/scripteditor/ScriptArea.h"

#include "platform/GraphicsSurface.h"
#include "platform/RuntimeException.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintStyle.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/model/PreferencesModule.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidgetAction>

using namespace DEZ_PrintKit;

namespace {

// Editor types, placeholders, captions and tags are all compared through here, so "<uid>" counts
// as "<UID>".
bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Letters, digits and underscore in ASCII, plus '<', '>' and '.'. The angle brackets let GetWord
// take a whole placeholder such as <UID>, and the dot keeps a qualified name like a.b in one
// piece. Quotes, commas and parentheses end a word.
bool isWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u == 60 || u == 62 || (u >= 65 && u <= 90) || (u >= 97 && u <= 122) || (u >= 48 && u <= 57) || u == 95
           || u == 46;
}

bool containsText(const QStringList &list, const QString &word)
{
    return list.contains(word, Qt::CaseInsensitive);
}

// With no entries the result has a count of 0, which fillMenu shows as a disabled submenu when it
// sits at the top level.
MenuItemRef submenu(const QString &caption, const QStringList &entries)
{
    MenuItemRef menu = MenuItem::New(caption);
    for (const QString &e : entries)
        menu->Append(MenuItem::New(e));
    return menu;
}

// A style sample shown at its own size in a menu; a click picks it.
class SampleLabel : public QLabel {
public:
    SampleLabel(const QImage &picture, std::function<void()> picked) : m_picked(std::move(picked))
    {
        setPixmap(QPixmap::fromImage(picture));
        setContentsMargins(6, 2, 6, 2);
        setMouseTracking(true);
    }

protected:
    // The pick counts only when the button is released inside the label, so dragging off the
    // sample before letting go chooses nothing.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()))
            m_picked();
    }

private:
    std::function<void()> m_picked;
};

// Turns the item tree into Qt menu entries, calling itself for submenus. With childrenAreSubmenus
// set, an entry without children still becomes a submenu, greyed out, instead of a command that
// would insert its own caption: "UIDs" in a report without UIDs is an example. The recursion
// passes false, so below the top level an entry without children is a command.
void fillMenu(QMenu *menu, QMenu *root, const MenuItemRef &tree, bool childrenAreSubmenus,
              const std::function<void(const MenuItemRef &)> &chosen)
{
    for (const MenuItemRef &item : tree->Children()) {
        if (item->IsSeparator()) {
            menu->addSeparator();
        } else if (item->Count() > 0 || childrenAreSubmenus) {
            QMenu *sub = menu->addMenu(item->Text);
            sub->setEnabled(item->Count() > 0);
            fillMenu(sub, root, item, false, chosen);
        } else if (item->Text.isEmpty() && !item->Icon.isNull()) {
            auto *action = new QWidgetAction(menu);
            // A click on an embedded label does not trigger its action, so the callback reports
            // the choice and closes the menu itself. It closes root, not the submenu holding the
            // sample, so that the whole chain goes away. Item and chosen are captured by value
            // because the menu outlives this call.
            action->setDefaultWidget(new SampleLabel(item->Icon, [root, item, chosen] {
                chosen(item);
                root->close();
            }));
            menu->addAction(action);
        } else {
            QAction *action = menu->addAction(item->Text);
            if (!item->Icon.isNull())
                action->setIcon(QIcon(QPixmap::fromImage(item->Icon)));
            QObject::connect(action, &QAction::triggered, menu, [item, chosen] { chosen(item); });
        }
    }
}

}  // namespace

ScriptArea::ScriptArea(QWidget *parent) : QPlainTextEdit(parent)
{
    // The runner has to block until the menu is closed, as exec does, because contextMenuEvent
    // reads the choice as soon as it returns.
    m_menuRunner = [](QMenu *menu, const QPoint &globalPos) { menu->exec(globalPos); };
}

ScriptArea::~ScriptArea() = default;

// ---- selection ----

int ScriptArea::SelStart() const
{
    return textCursor().selectionStart();
}

int ScriptArea::SelLength() const
{
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

// QTextCursor gives paragraph breaks as U+2029; they are turned into '\n' so that callers get
// ordinary text.
QString ScriptArea::SelText() const
{
    return textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

// The anchor goes to start and the caret to the end. A length of 0 drops any selection and just
// places the caret.
void ScriptArea::SetSelection(int start, int length)
{
    QTextCursor c(document());
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

// Replaces the selection, or inserts at the caret when there is none, and leaves the caret behind
// the new text.
void ScriptArea::SetSelText(const QString &text)
{
    QTextCursor c = textCursor();
    c.insertText(text);
    setTextCursor(c);
}

// ---- positions ----

QChar ScriptArea::charAt(int position) const
{
    // A line break reads as U+2029 and the end as nothing: neither is a word
    // character, a space or a tab.
    if (position < 0 || position >= document()->characterCount() - 1)
        return QChar();
    // characterCount includes the document's closing paragraph separator, hence the 1 taken off
    // above: "abc" counts 4, and only positions 0 to 2 get here.
    return document()->characterAt(position);
}

// A position outside the document is taken to be on the last line.
int ScriptArea::lineOf(int position) const
{
    QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        block = document()->lastBlock();
    return block.blockNumber();
}

int ScriptArea::lineStart(int line) const
{
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid() || line < 0)
        return document()->characterCount();  // the text's length + 1
    return block.position();
}

bool ScriptArea::AlphaTest(const QString &character)
{
    return !character.isEmpty() && isWordCharacter(character.at(0));
}

// The leading spaces and tabs exactly as typed, so mixed indentation is carried over unchanged; a
// line of blanks only is returned whole.
QString ScriptArea::GetIndent(int line) const
{
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid())
        return QString();
    const QString text = block.text();
    int n = 0;
    while (n < text.size() && (text[n] == QLatin1Char(' ') || text[n] == QLatin1Char('\t')))
        ++n;
    return text.left(n);
}

// Finds the word around the position, selects it and returns it; the menu action relies on that
// selection to replace the word. At the start or end of a line it returns empty and leaves the
// selection alone. Between two characters that belong to no word it also returns empty, but moves
// the caret there.
QString ScriptArea::GetWord(int position)
{
    int p = position;
    const int line = lineOf(p);
    const int s = lineStart(line);
    const int n = lineStart(line + 1);
    if (p == s || p == n - 1)
        return QString();
    QChar c = charAt(p - 1);
    if (c.unicode() == 22)
        return QString();
    // First p walks left to the word's start, then k counts right from it. In abs(<FIELD>) with
    // position 6, p goes from 6 to 4, where '<' stands, and k reaches 7 at the closing
    // parenthesis, so <FIELD> is selected.
    while (isWordCharacter(c) && p >= s) {
        --p;
        c = charAt(p - 1);
    }
    c = charAt(p);
    int k = 0;
    while (isWordCharacter(c) && p + k + 1 <= n - 1) {
        ++k;
        c = charAt(p + k);
    }
    SetSelection(p, k);
    return SelText();
}

// Goes through the bands in order, leaving out null bands, null items and items without a UID.
// Duplicates are kept.
QStringList ScriptArea::GetUIDs() const
{
    QStringList uids;
    for (const PrintBandRef &band : aroBand) {
        if (!band)
            continue;
        for (const PrintItemRef &item : band->Items())
            if (item && !item->UID().isEmpty())
                uids << item->UID();
    }
    return uids;
}

// ---- keys ----

bool ScriptArea::KeyDown(int key, const QString &text)
{
    if (key == Qt::Key_Return) {
        // The indent is read before the insertion changes the text, so it is that of the line
        // where the selection starts.
        SetSelText(QLatin1Char('\n') + GetIndent(lineOf(SelStart())));
        return true;
    }
    if (text == QLatin1String("{") && BalanceBrackets) {
        // The start has to be saved first, since inserting moves the caret behind the closing
        // bracket.
        const int s = SelStart();
        const QString indent = GetIndent(lineOf(s));
        SetSelText(QStringLiteral("{\n") + indent + QStringLiteral("    \n") + indent + QLatin1Char('}'));
        // Puts the caret at the end of the blank middle line: 2 for the bracket and line break,
        // the indent, and 4 spaces. With s at 10 and an indent of 2, that is 18.
        SetSelection(s + int(indent.size()) + 6, 0);
        return true;
    }
    return false;
}

void ScriptArea::keyPressEvent(QKeyEvent *event)
{
    // A handled key must not reach the base class as well, or its character would be inserted a
    // second time.
    if (KeyDown(event->key(), event->text())) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---- menus ----

void ScriptArea::contextMenuEvent(QContextMenuEvent *event)
{
    const MenuItemRef base = MenuItem::New(QString());
    ConstructContextualMenu(base, event->pos().x(), event->pos().y());
    event->accept();
    if (base->Count() == 0)
        return;
    MenuItemRef hit;
    // The menu is a child of the editor, so without the unique_ptr each right click would leave
    // one behind until the editor is destroyed. The callback only notes the choice; the text is
    // edited after the menu has closed.
    std::unique_ptr<QMenu> menu(MenuFromTree(base, this, [&hit](const MenuItemRef &item) { hit = item; }));
    if (!menu)
        return;
    m_menuRunner(menu.get(), event->globalPos());
    if (hit)
        ContextualMenuAction(hit);
}

// Returns null for a null or empty tree. Otherwise the caller gets the menu to run and delete,
// with the parent as its Qt owner meanwhile.
QMenu *ScriptArea::MenuFromTree(const MenuItemRef &tree, QWidget *parent, std::function<void(const MenuItemRef &)> chosen)
{
    if (!tree || tree->Count() == 0)
        return nullptr;
    auto *menu = new QMenu(parent);
    fillMenu(menu, menu, tree, true, chosen);
    return menu;
}

// Has a side effect: GetWord selects the word under the pointer, which the chosen item then
// replaces. An EditorType other than the two here leaves base empty, and no menu is shown.
bool ScriptArea::ConstructContextualMenu(const MenuItemRef &base, int x, int y)
{
    const QString word = GetWord(cursorForPosition(QPoint(x, y)).position());
    if (same(EditorType, QStringLiteral("Script")))
        ScriptMenuBuild(base, word);
    else if (same(EditorType, QStringLiteral("SQLite")))
        SQLiteMenuBuild(base, word);
    return true;
}

bool ScriptArea::ContextualMenuAction(const MenuItemRef &hitItem)
{
    if (!hitItem)
        return false;
    if (same(EditorType, QStringLiteral("Script")))
        ScriptMenuAction(hitItem);
    else if (same(EditorType, QStringLiteral("SQLite")))
        SQLiteMenuAction(hitItem);
    return false;
}

// A click on no word offers the commands; otherwise one list is offered, tried in the order UIDs,
// styles, images, so a name that is both a UID and a style gets the UIDs. A placeholder and a
// value already filled in lead to the same list, which lets a chosen value be swapped later.
void ScriptArea::ScriptMenuBuild(const MenuItemRef &base, const QString &word)
{
    const QStringList uids = GetUIDs();
    const MenuItemRef styles = BuildStyles();
    QStringList styleNames;
    for (const MenuItemRef &e : styles->Children())
        styleNames << e->Tag.StringValue();
    const MenuItemRef images = BuildImageMenu();
    QStringList imageNames;
    for (const MenuItemRef &e : images->Children())
        imageNames << e->Text;
    const MenuItemRef uidMenu = submenu(QStringLiteral("UIDs"), uids);

    if (word.isEmpty())
        base->Append(submenu(QStringLiteral("Commands"),
                             {QStringLiteral("Get String Value"), QStringLiteral("Get Integer Value"),
                              QStringLiteral("Get Double Value"), QStringLiteral("Get Row Counter"),
                              QStringLiteral("Set TextItem String Value"), QStringLiteral("Set Style"),
                              QStringLiteral("Set Picture")}));
    if (same(word, QStringLiteral("<UID>")) || containsText(uids, word))
        base->Append(uidMenu);
    else if (same(word, QStringLiteral("<STYLE>")) || containsText(styleNames, word))
        base->Append(styles);
    else if (same(word, QStringLiteral("<IMAGE>")) || containsText(imageNames, word))
        base->Append(images);
}

MenuItemRef ScriptArea::BuildStyles() const
{
    MenuItemRef menu = MenuItem::New(QStringLiteral("Styles"));
    // The samples are measured on a scratch picture of our own: the
    // designer's shared one exists only once a canvas has been made.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    GraphicsSurface measuring(&scratch);
    for (const DictStyles::Entry &entry : DictStyles::Snapshot()) {
        if (!entry.second)
            continue;
        // The text stays empty and the name goes into the tag. Empty text with an icon is what
        // makes fillMenu show the sample, and empty text is what sends ScriptMenuAction to the
        // tag.
        MenuItemRef item = MenuItem::New(QString(), entry.second->Name);
        try {
            item->Icon = entry.second->Draw(&measuring);
        } catch (const RuntimeException &) {
            // No sample: the entry still inserts the style's name.
        }
        menu->Append(item);
    }
    return menu;
}

MenuItemRef ScriptArea::BuildImageMenu() const
{
    MenuItemRef menu = MenuItem::New(QStringLiteral("Images"));
    QString folder;
    try {
        folder = PreferencesModule::AppImageDirectory();
    } catch (const RuntimeException &) {
        return menu;  // no folder: no images to offer
    }
    QDir dir(folder);
    if (!dir.exists())
        return menu;
    // Only files directly in the folder count, and the menu shows them without the extension:
    // Logo.PNG is offered, and inserted, as Logo.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted))
        if (name.size() >= 4 && name.right(4).compare(QLatin1String(".png"), Qt::CaseInsensitive) == 0)
            menu->Append(MenuItem::New(name.left(name.size() - 4)));
    return menu;
}

// Adds one entry for each field of each table and view. The name is what SQLiteMenuAction inserts,
// and the tag tells it how to wrap that name.
void ScriptArea::BuildSubFieldMenu(const MenuItemRef &menu, const QString &tag) const
{
    if (!oDBWrapper || !oDBWrapper->oDBInfo || !menu)
        return;
    for (const auto &table : oDBWrapper->ListTablesAndViews()) {
        if (!table)
            continue;
        for (const auto &field : table->ListFields()) {
            if (!field)
                continue;
            MenuItemRef item = MenuItem::New(field->GetFullName(), tag);
            item->Name = field->GetFullName();
            menu->Append(item);
        }
    }
}

void ScriptArea::SQLiteMenuBuild(const MenuItemRef &base, const QString &word)
{
    if (!oDBWrapper || !oDBWrapper->oDBInfo)
        return;
    const MenuItemRef fields = oDBWrapper->BuildSchemaMenu();
    if (word.isEmpty()) {
        MenuItemRef functions = MenuItem::New(QStringLiteral("Functions"));
        for (const char *name : {"abs", "coalesce", "concatenate", "length", "lower", "max", "min", "titlecase", "trim", "upper"}) {
            MenuItemRef item = MenuItem::New(QString::fromLatin1(name));
            // titlecase needs its field twice in one expression, so it gets a submenu of fields
            // where the other functions insert a template.
            if (item->Text == QLatin1String("titlecase"))
                BuildSubFieldMenu(item, QStringLiteral("titlecase"));
            functions->Append(item);
        }
        base->Append(functions);
    }
    if (same(word, QStringLiteral("<FIELD>")) || (!word.isEmpty() && oDBWrapper->IsValidTableFieldName(word))) {
        MenuItemRef titlecase = MenuItem::New(QStringLiteral("titlecase"));
        BuildSubFieldMenu(titlecase, QStringLiteral("titlecase"));
        base->Append(titlecase);
        base->Append(fields);
    }
}

void ScriptArea::ScriptMenuAction(const MenuItemRef &item)
{
    static const std::pair<const char *, const char *> templates[] = {
        {"Set Style", "SC_SetStyle(\"<UID>\",\"<STYLE>\")"},
        {"Get String Value", "SC_GetFieldStringValue(\"<UID>\")"},
        {"Get Integer Value", "SC_GetFieldIntegerValue(\"<UID>\")"},
        {"Get Double Value", "SC_GetFieldDoubleValue(\"<UID>\")"},
        {"Set Picture", "SC_SetPicture(\"<UID>\",\"<IMAGE>\")"},
        {"Set TextItem String Value", "SC_SetTextItemValue(\"<UID>\",\"VALUE\")"},
        {"Get Row Counter", "SC_GetCounter"},
    };
    // These captions have to match the ones in ScriptMenuBuild. One that matches none would be
    // inserted as it stands, which is the way UIDs and image names go in.
    for (const auto &[caption, text] : templates)
        if (same(item->Text, QString::fromLatin1(caption))) {
            SetSelText(QString::fromLatin1(text));
            return;
        }
    if (!item->Text.isEmpty()) {
        SetSelText(item->Text);
        return;
    }
    // A style entry: its caption is its sample, its tag the name.
    SetSelText(item->Tag.IsText() ? item->Tag.StringValue() : QString());
}

void ScriptArea::SQLiteMenuAction(const MenuItemRef &item)
{
    static const std::pair<const char *, const char *> templates[] = {
        {"abs", "abs(<FIELD>)"},
        {"coalesce", "coalesce(<FIELD>,<FIELD> or literals)"},
        {"concatenate", " || ' ' || "},
        {"length", "length(<FIELD>)"},
        {"lower", "lower(<FIELD>)"},
        {"max", "max(<FIELD>,<FIELD>,...)"},
        {"min", "min(<FIELD>,<FIELD>,...)"},
        {"trim", "trim(<FIELD>)"},
        {"upper", "upper(<FIELD>)"},
    };
    for (const auto &[caption, text] : templates)
        if (same(item->Text, QString::fromLatin1(caption))) {
            SetSelText(QString::fromLatin1(text));
            return;
        }
    // Entries with a name are fields. Tagged titlecase, a field T.a gives upper(substr(T.a,1,1))
    // || lower(substr(T.a,2)), as substr counts from 1; otherwise the bare name goes in.
    if (!item->Name.isEmpty()) {
        // A tag that is not text (the field record under "Fields") is not
        // "titlecase".
        if (item->Tag.IsText() && same(item->Tag.StringValue(), QStringLiteral("titlecase")))
            SetSelText(QStringLiteral("upper(substr(") + item->Name + QStringLiteral(",1,1)) || lower(substr(") + item->Name
                       + QStringLiteral(",2))"));
        else
            SetSelText(item->Name);
        return;
    }
    SetSelText(item->Text);
}
