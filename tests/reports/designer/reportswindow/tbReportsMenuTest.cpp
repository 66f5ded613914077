// Every designer command within reach of the Reports window's menu bar:
// each item triggered as a user chooses it, with what it opens and what it
// changes on disk.

#include "core/EngineTestHelper.h"
#include "core/app/BuildSettings.h"
#include "platform/DialogRecorder.h"
#include "platform/JSONItem.h"
#include "platform/SQLiteDatabase.h"
#include "platform/ScopeGuard.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/designer/DesignerWindows.h"
#include "reports/params/ccOKCancel.h"
#include "reports/designer/canvas/DesignCanvasWidget.h"
#include "reports/designer/controller/DesignerCC.h"
#include "reports/designer/controller/PrinterSetup.h"
#include "reports/designer/dialogs/dlgPaperSize.h"
#include "reports/designer/dialogs/winBandEditor.h"
#include "reports/designer/dialogs/winConstants.h"
#include "reports/designer/inspector/DEZ_PropertyListCC.h"
#include "reports/designer/reportswindow/mbReportDesigner.h"
#include "reports/designer/reportswindow/tbReports.h"
#include "reports/designer/styles/winStyleEditor.h"
#include "reports/designer/relations/winDBRelations.h"
#include "reports/designer/preferences/winImageViewer.h"
#include "reports/model/PreferencesModule.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace DesignerWindows;

// A file that can't be opened gives empty bytes, the same as an empty file, so a missing or
// unwritten report shows up later, in the checks on the parsed JSON, and not here.
QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fixture gives each test a running engine, empty folders of its own and a shown Reports
// window. The dialog and link hooks are static members of tbReports, shared by the whole process:
// SetUp keeps their values, a test may replace them, and TearDown puts them back. Commands go
// through Choose when they return at once, and through ChooseModal when they stop in a modal
// window.
class ReportsMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestHelper::Start();
        // The preferences are pointed at a fresh folder before the window is built, so whatever it
        // reads or stores there belongs to this test alone.
        PreferencesModule::SetApplicationDataFolder(TestEnvironment::NewFolder(QStringLiteral("appdata")));
        folder = TestEnvironment::NewFolder(QStringLiteral("reports"));
        window = new tbReports();
        window->show();
        WaitForExposed(window);
        keepOpener = tbReports::Opener;
        keepSetup = tbReports::PageSetupDialog;
        keepPaper = tbReports::PaperSizeDialog;
        keepMargins = tbReports::MarginsDialog;
        // Addresses are gathered in `opened` instead of being passed to the usual opener. The
        // lambda holds the fixture's `this`, so it must not stay in the static hook after the
        // test: TearDown replaces it before the fixture goes.
        tbReports::Opener = [this](const QString &target) { opened << target; };
    }
    void TearDown() override
    {
        tbReports::Opener = keepOpener;
        tbReports::PageSetupDialog = keepSetup;
        tbReports::PaperSizeDialog = keepPaper;
        tbReports::MarginsDialog = keepMargins;
        // Collected first: a window takes its menus (top-level widgets too)
        // with it.
        QList<QPointer<QWidget>> windows;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<tbReports *>(widget) || qobject_cast<winImageViewer *>(widget))
                windows << widget;
        // A QPointer turns null when its widget is destroyed, so a window that went along with an
        // earlier one is passed over: deleting null does nothing. Plain pointers would be deleted
        // twice in that case.
        for (const QPointer<QWidget> &widget : windows)
            delete widget.data();
        // The windows are gone by now. Preferences and engine are taken down after them, in the
        // reverse of the order SetUp brought them up.
        PreferencesModule::Reset();
        EngineTestHelper::Stop();
    }

    // Chooses the item as a user does: the menus are brought up to date
    // first, and only an enabled item does anything.
    void Choose(const char *name)
    {
        window->Event_EnableMenuItems();
        QAction *item = window->MenuItem(QString::fromLatin1(name));
        // A failed ASSERT leaves Choose but not the test that called it. The test is marked as
        // failed and runs on, so code after a Choose can't take it that the command ran.
        ASSERT_TRUE(item) << name;
        ASSERT_TRUE(item->isEnabled()) << name;
        item->trigger();
    }

    // Chooses the item while `steps` runs in the modal window it opens; the
    // window's class name is given back.
    QString ChooseModal(const char *name, const std::function<void(QWidget *)> &steps = {})
    {
        // Triggering the item blocks in the modal window's own event loop, so the steps have to
        // run from a timer that fires inside that loop. The result stays empty if no modal window
        // came up, which then fails the caller's comparison with a class name.
        QString seen;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || !seen.isEmpty())
                return;
            // Set before the steps run, because it also serves as the guard above: waiting for the
            // window handles events, the timer can fire again meanwhile, and a second pass would
            // run the steps twice. It also means that just the first modal window is handled.
            seen = QString::fromLatin1(modal->metaObject()->className());
            WaitForExposed(modal);
            if (steps)
                steps(modal);
            // A dialog the steps left open is cancelled, or Choose would not return. This covers
            // calls without steps, which therefore mean "open and cancel", and steps cut short by
            // a failed ASSERT, which leaves just their lambda.
            if (modal->isVisible())
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
        });
        // Started before Choose, since Choose doesn't come back until the modal window has closed.
        poll.start(10);
        Choose(name);
        return seen;
    }

    // Saves the report through File ▸ Save As and gives the file's JSON.
    JSONItemRef SaveAs(const QString &name)
    {
        const QString path = QDir(folder).filePath(name);
        DialogRecorder recorder;
        // The path is queued before the command runs, as the answer the file dialog will give
        // while Choose is still busy.
        recorder.PushTextAnswer(path);
        Choose("FileSaveAs");
        // Kept in the fixture because the recorder ends with this function; a test can then look
        // at how the dialog was worded.
        lastSave = recorder.Last();
        return JSONItem::Parse(QString::fromUtf8(ReadBytes(path)));
    }

    DEZ_PrintKit::DesignCanvasWidget *Canvas() const { return window->ctlDesigner()->GetDesigner(); }

    QString folder;
    // Becomes null by itself when TearDown deletes the window.
    QPointer<tbReports> window;
    QStringList opened;
    DialogRecord lastSave;
    decltype(tbReports::Opener) keepOpener;
    decltype(tbReports::PageSetupDialog) keepSetup;
    decltype(tbReports::PaperSizeDialog) keepPaper;
    decltype(tbReports::MarginsDialog) keepMargins;
};

}  // namespace

TEST_F(ReportsMenuTest, TheToolsAndHelpMenusCarryTheCommandsThatHadNoItem)
{
    struct Row {
        const char *menu;
        QStringList items;
    };
    const QList<Row> rows = {
        {"ToolsMenu", {"ToolsPreferences", "ToolsStoredImages", "ToolsSeparator", "FileConnect", "ToolsSchema",
                       "ToolsRescanSchema", "FileSchemaZapper"}},
        {"HelpMenu", {"HelpReportDesignerHelp"}},
        {"ReportPage", {"PageMargins", "PageLandscape", "PagePortrait", "PagePaperSize"}},
    };
    for (const Row &row : rows) {
        QAction *menu = window->MenuItem(QString::fromLatin1(row.menu));
        ASSERT_TRUE(menu && menu->menu()) << row.menu;
        QStringList names;
        // actions() lists separators too, which is why "ToolsSeparator" stands among the expected
        // names.
        for (QAction *item : menu->menu()->actions())
            names << item->objectName();
        // The whole lists are compared, so an added, missing or moved item fails as well. A new
        // command in one of these menus needs its name put in the table at the right place.
        EXPECT_EQ(names, row.items) << row.menu;
    }
    const QStringList bar = [&] {
        QStringList names;
        for (QAction *item : window->ReportMenuBar()->actions())
            names << item->objectName();
        return names;
    }();
    EXPECT_EQ(bar, QStringList({"FileMenu", "EditMenu", "ViewMenu", "ReportMenu", "ToolsMenu", "HelpMenu"}));
    EXPECT_TRUE(window->MenuItem(QStringLiteral("ReportStyles")));

    // Every bound command but the preview-only one and the second name of
    // Relations has an item now.
    window->Event_EnableMenuItems();
    // Goes through the names the window itself reports as bound, not a list kept here, so a
    // command bound later without a menu item fails without any change to this test.
    for (const QString &name : window->BoundMenuNames()) {
        if (name != QLatin1String("ReportPreview") && name != QLatin1String("ReportRelations")) {
            EXPECT_TRUE(window->MenuItem(name)) << name.toStdString();
        }
    }
    // These must be usable in a window just opened, before the test has done anything in it.
    for (const char *name : {"ToolsPreferences", "ToolsStoredImages", "FileConnect", "ToolsSchema", "ToolsRescanSchema",
                             "FileSchemaZapper", "HelpReportDesignerHelp", "ReportStyles", "PageLandscape"})
        EXPECT_TRUE(window->MenuItem(QString::fromLatin1(name))->isEnabled()) << name;
    Screenshot(window, QStringLiteral("reports-menu-bar"));
}

// A keyboard user opens a menu with Alt and its letter and chooses an item
// with the item's letter, down into the submenus.
TEST_F(ReportsMenuTest, AltAndTheLettersChooseACommand)
{
    const auto storedImages = [] {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += qobject_cast<winImageViewer *>(widget) && widget->isVisible() ? 1 : 0;
        return count;
    };
    // One row is one path by keyboard: Alt with `menu` opens a menu of the bar, then each of
    // `letters` goes one level further down. For the last row that is Alt+R for Report, P for its
    // Page submenu and L for Landscape.
    struct Row {
        const char *what;
        Qt::Key menu;
        QList<Qt::Key> letters;
        // What the command changes: read before and after.
        std::function<int()> state;
    };
    const QList<Row> rows = {
        {"View, Text Borders", Qt::Key_V, {Qt::Key_T},
         [this] { return int(window->MenuItem(QStringLiteral("ViewTextBorders"))->isChecked()); }},
        {"Help, Report Designer Help", Qt::Key_H, {Qt::Key_R}, [this] { return int(opened.size()); }},
        {"Tools, Stored Images", Qt::Key_T, {Qt::Key_S}, storedImages},
        {"Report, Page, Landscape", Qt::Key_R, {Qt::Key_P, Qt::Key_L},
         [this] { return int(Canvas()->GetWidth() > Canvas()->GetHeight()); }},
    };
    // The page must start upright for the last row: with 612 by 792 "wider than high" is 0, and
    // after Landscape, at 792 by 612, it is 1. From a page already lying sideways the command
    // would change nothing and the row would fail.
    Canvas()->Reset(612, 792, 36, 36, 72, 36);
    window->activateWindow();
    Settle();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        window->Event_EnableMenuItems();
        const int before = row.state();
        // The key goes to the widget with the focus, where a real key press would arrive, and to
        // the window itself when nothing has the focus.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
        QTest::keyClick(target, row.menu, Qt::AltModifier);
        Settle();
        for (Qt::Key letter : row.letters) {
            // Looked up anew for each letter, because a letter that opens a submenu makes that
            // submenu the active popup, and the next letter belongs there.
            QWidget *menu = QApplication::activePopupWidget();
            ASSERT_TRUE(menu) << "no menu open for the letter " << QKeySequence(letter).toString().toStdString();
            QTest::keyClick(menu, letter);
            Settle();
        }
        // Closes whatever menus are still open, one popup at a time, so that the next row's Alt
        // key reaches the window and not a leftover menu.
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        Settle();
        EXPECT_NE(row.state(), before);
        // The Stored Images row opens another window, which may take the activation; without this
        // the following row's keys could end up there.
        window->activateWindow();
        Settle();
    }
}

// No two items of one menu share their letter, and every item but Undo and
// Redo (retitled by the action they undo) has one.
TEST_F(ReportsMenuTest, EveryItemHasALetterOfItsOwn)
{
    // A std::function and not `auto`, since the lambda calls itself for submenus and needs a name
    // it can capture.
    std::function<void(const QList<QAction *> &, const QString &)> check = [&](const QList<QAction *> &items,
                                                                               const QString &menu) {
        // A fresh list for each call, so letters are compared within one menu: the same letter may
        // serve again in a submenu or in another menu.
        QStringList letters;
        for (const QAction *item : items) {
            if (item->menu())
                check(item->menu()->actions(), item->objectName());
            const QString name = item->objectName();
            if (item->isSeparator() || name == QLatin1String("EditUndo") || name == QLatin1String("EditRedo"))
                continue;
            const QString text = item->text();
            // The letter is the character after the first ampersand. In "Te&xt" the ampersand is
            // at 2, so the letter is "x"; an ampersand at the very end marks no letter and fails.
            // Letters are lower-cased because Qt matches them without regard to case, so "S" and
            // "s" would clash.
            const qsizetype at = text.indexOf(QLatin1Char('&'));
            EXPECT_TRUE(at >= 0 && at + 1 < text.size()) << name.toStdString();
            if (at >= 0)
                letters << text.mid(at + 1, 1).toLower();
        }
        QStringList unique = letters;
        unique.removeDuplicates();
        EXPECT_EQ(unique.size(), letters.size()) << menu.toStdString() << ": " << letters.join(' ').toStdString();
    };
    check(window->ReportMenuBar()->actions(), QStringLiteral("the bar"));
    // The captions keep their words.
    EXPECT_EQ(window->MenuItem(QStringLiteral("ViewMenu"))->text().remove(QLatin1Char('&')), QStringLiteral("View"));
    // text() gives a copy, so taking out the ampersand here leaves the action's own caption as it
    // was.
    EXPECT_EQ(window->MenuItem(QStringLiteral("FileSaveAs"))->text().remove(QLatin1Char('&')),
              QStringLiteral("Save As..."));
}

// The help page is on the product's own site, as every address the program
// opens.
TEST_F(ReportsMenuTest, HelpOpensTheDesignersHelpPage)
{
    Choose("HelpReportDesignerHelp");
    // An ASSERT, because first() below may not be called on an empty list.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(opened.first().startsWith(BuildSettings::ProductWebSite())) << opened.first().toStdString();
}

TEST_F(ReportsMenuTest, StoredImagesOpensANewWindowEachTimeWhoseAddStoresAPicture)
{
    // Gathered anew at each call, since the windows are separate top-level widgets that the
    // Reports window hands out no list of here.
    const auto viewers = [] {
        QList<winImageViewer *> found;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *viewer = qobject_cast<winImageViewer *>(widget); viewer && viewer->isVisible())
                found << viewer;
        return found;
    };
    // Chosen twice on purpose: the second choice must give a second window and not bring the first
    // one forward.
    Choose("ToolsStoredImages");
    Choose("ToolsStoredImages");
    ASSERT_EQ(viewers().size(), 2);
    winImageViewer *viewer = viewers().first();
    WaitForExposed(viewer);

    // The source name differs from the name typed in the prompt, so finding "Logo.png" later shows
    // that the typed name was used and not the file's own.
    const QString picture = QDir(folder).filePath(QStringLiteral("logo source.png"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture, "PNG"));
    DialogRecorder recorder;
    // Answers the file dialog. The prompt for the name comes after it as a real modal window and
    // is handled by the timer below.
    recorder.PushTextAnswer(picture);
    bool named = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *prompt = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!prompt || named)
            return;
        // Set first, because waiting for the prompt handles events and the timer may fire again
        // before the name has been typed.
        named = true;
        WaitForExposed(prompt);
        auto *field = prompt->findChild<QLineEdit *>();
        ASSERT_TRUE(field);
        field->setText(QStringLiteral("Logo"));
        for (QPushButton *button : prompt->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Store"))
                button->click();
        // A prompt still open after Store would keep the click on btnAdd from returning.
        if (prompt->isVisible())
            prompt->reject();
    });
    poll.start(10);
    viewer->btnAdd->click();
    EXPECT_TRUE(named);
    ASSERT_GE(recorder.Count(), 1);
    EXPECT_EQ(recorder.Records().first().kind, QStringLiteral("OpenFileDialog"));
    const QImage stored(QDir(PreferencesModule::AppImageDirectory()).filePath(QStringLiteral("Logo.png")));
    // QImage is null when the file is absent or can't be read, so this checks that the picture was
    // written; the size after it checks that its 40 by 30 pixels were kept.
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ(stored.size(), QSize(40, 30));
    EXPECT_EQ(viewer->SelectedFile().isEmpty(), false);
}

TEST_F(ReportsMenuTest, ConnectAsksForAConnectionAndANewOneStartsAFreshReport)
{
    const QString other = QDir(folder).filePath(QStringLiteral("other.db"));
    {
        // The inner block ends the life of `db` before the designer is given the same file.
        SQLiteDatabase db;
        db.SetDatabaseFile(other);
        ASSERT_TRUE(db.CreateDatabaseFile());
        ASSERT_TRUE(db.SQLExecute(QStringLiteral("CREATE TABLE things (id INTEGER, label TEXT)")));
    }
    QStringList asked;
    // Stands in for the connection dialog: it notes what it was asked with and hands back a
    // wrapper on the new database, as if the user had picked that file.
    window->ctlDesigner()->ConnectionDialog = [&](const QString &connection) {
        asked << connection;
        auto wrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
        wrapper->SetSQLiteDatabaseFile(other);
        return wrapper;
    };
    Choose("FileConnect");
    EXPECT_EQ(asked, QStringList{QString()});
    // The file name alone is compared, so the folder may be written in another form.
    EXPECT_EQ(QFileInfo(window->ctlDesigner()->oDBWrapper->SQLiteDatabaseFile()).fileName(), QStringLiteral("other.db"));
    // A new, unnamed report on the new connection.
    EXPECT_TRUE(window->ctlDesigner()->ReportName().isEmpty());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tarrowby Zizazoduvud - Reports"));
}

TEST_F(ReportsMenuTest, RelationsStylesAndConstantsOpenTheirEditors)
{
    EXPECT_EQ(ChooseModal("ToolsSchema"), QStringLiteral("winDBRelations"));
    EXPECT_EQ(ChooseModal("ReportStyles", [](QWidget *editor) { Screenshot(editor, QStringLiteral("reports-styles")); }),
              QStringLiteral("winStyleEditor"));
    // The constants editor wears the designer's menu bar, with no command
    // of its own but Close Window.
    EXPECT_EQ(ChooseModal("ReportConstants_Editor",
                          [](QWidget *modal) {
                              auto *editor = qobject_cast<winConstants *>(modal);
                              ASSERT_TRUE(editor);
                              mbReportDesigner *bar = editor->MenuBar();
                              ASSERT_TRUE(bar);
                              EXPECT_TRUE(bar->isVisible());
                              EXPECT_EQ(bar->y(), 0);
                              // The bar sits at y 0, so its height is also its lower edge: the
                              // list must begin at or below it and not be covered.
                              EXPECT_GE(editor->lst()->y(), bar->height());
                              ASSERT_TRUE(bar->Item(QStringLiteral("FileSave")));
                              for (QAction *item : bar->NamedItems()) {
                                  if (!item->menu() && !item->isSeparator()) {
                                      // Submenu titles and separators are left out, as neither is
                                      // a command. The comparison works both ways: FileClose must
                                      // be enabled and each other command disabled.
                                      EXPECT_EQ(item->isEnabled(), item->objectName() == QLatin1String("FileClose"))
                                          << item->objectName().toStdString();
                                  }
                              }
                              Screenshot(editor, QStringLiteral("reports-constants-menu-bar"));
                          }),
              QStringLiteral("winConstants"));
}

TEST_F(ReportsMenuTest, ConstantsAndRelationsChangedInTheirEditorsAreAskedAboutAtTheClose)
{
    // Neither editor records an undo step, yet the report file keeps what
    // both edit: a window closed after OK must not drop it unasked.
    struct Case {
        const char *item;
        std::function<void(QWidget *)> change;
        std::function<void(QWidget *)> confirm;
    };
    const Case cases[] = {
        { "ReportConstants_Editor",
            [](QWidget *modal) {
                auto *editor = qobject_cast<winConstants *>(modal);
                ASSERT_TRUE(editor);
                editor->btnAdd()->click();
                editor->ccOKCancel1()->pbRight()->click();
            },
            [](QWidget *modal) { qobject_cast<winConstants *>(modal)->ccOKCancel1()->pbRight()->click(); } },
        { "ToolsSchema",
            [](QWidget *modal) {
                auto *editor = qobject_cast<winDBRelations *>(modal);
                ASSERT_TRUE(editor);
                // A relation made by hand between two of the database's tables.
                if (editor->cbLimit->isChecked())
                    editor->cbLimit->click();
                // Entries 1 and 2 are chosen below, so three are needed for the two sides to be
                // different tables.
                ASSERT_GE(editor->pmTable2->count(), 3);
                editor->pmTable1->setCurrentIndex(1);
                editor->pmTable2->setCurrentIndex(2);
                ASSERT_GT(editor->lbFields1->topLevelItemCount(), 0);
                ASSERT_GT(editor->lbFields2->topLevelItemCount(), 0);
                editor->lbFields1->setCurrentItem(editor->lbFields1->topLevelItem(0));
                editor->lbFields2->setCurrentItem(editor->lbFields2->topLevelItem(0));
                // Counted before the click so that the check holds however many relations the list
                // already shows.
                const int rows = editor->lbRelations->topLevelItemCount();
                editor->btnAdd->click();
                ASSERT_EQ(editor->lbRelations->topLevelItemCount(), rows + 1);
                editor->ccOKCancel1->pbRight()->click();
            },
            [](QWidget *modal) { qobject_cast<winDBRelations *>(modal)->ccOKCancel1->pbRight()->click(); } },
    };
    // The order matters. Saving first clears the changed mark, which the two harmless rounds must
    // leave clear; the real edit comes last because it sets the mark. The save at the head of the
    // next case clears it again.
    for (const Case &c : cases) {
        ASSERT_TRUE(SaveAs(QStringLiteral("Kept.zadaru_report"))) << c.item;
        ASSERT_FALSE(window->ContentsChanged()) << c.item;
        ChooseModal(c.item);
        EXPECT_FALSE(window->ContentsChanged()) << c.item << ": cancelled";
        ChooseModal(c.item, c.confirm);
        EXPECT_FALSE(window->ContentsChanged()) << c.item << ": confirmed as it was";
        ChooseModal(c.item, c.change);
        EXPECT_TRUE(window->ContentsChanged()) << c.item << ": changed";
    }
}

TEST_F(ReportsMenuTest, AfterTheBandsEditorTheInspectorEditsTheItemsTheCanvasShows)
{
    // OK puts copies of every band and item in place; an inspector left on
    // the items it showed before edited items no longer in the report.
    DEZ_PrintKit::DesignCanvasWidget *canvas = Canvas();
    Settle();
    DEZ_PrintKit::PrintItemRef title;
    // Looks for an item in a Header band to have something selected; bands that are null or empty
    // are passed over.
    for (const auto &band : canvas->Bands)
        if (band && band->BandType == QLatin1String("Header") && !band->Items().empty())
            title = band->Items().front();
    ASSERT_TRUE(title);
    canvas->SelectItem(title);
    // Makes the inspector show the title before the editor opens. Without it the inspector would
    // hold no old items, and the test could not tell whether it lets go of them.
    canvas->RefreshPList();
    Settle();
    EXPECT_EQ(ChooseModal("ReportBands",
                          [](QWidget *modal) {
                              auto *editor = qobject_cast<winBandEditor *>(modal);
                              ASSERT_TRUE(editor);
                              editor->ccOKCancel1()->pbRight()->click();
                          }),
              QStringLiteral("winBandEditor"));
    Settle();
    // Read after the editor has closed, so these are the items the canvas holds now, and `title`
    // may no longer be among them.
    const DEZ_PrintKit::PrintItemList selected = canvas->SelectedItems();
    const auto items = window->ctlDesigner()->PList()->Items();
    ASSERT_TRUE(items);
    int rows = 0;
    for (const auto &row : *items) {
        for (const auto &object : row->PropertyObjects) {
            ++rows;
            // Compares the objects themselves and not their contents: a copy with the same values
            // as the selected item still counts as a different one.
            EXPECT_NE(std::find(selected.begin(), selected.end(), object), selected.end())
                << row->Caption.toStdString();
        }
    }
    // An inspector without rows would pass the loop above with nothing checked. This asks for rows
    // exactly when something is selected.
    EXPECT_EQ(rows > 0, !selected.empty());
}

TEST_F(ReportsMenuTest, TheCanvasStylesSubmenuOpensTheStyleEditor)
{
    DEZ_PrintKit::DesignCanvasWidget *canvas = Canvas();
    Settle();
    // The new report's title, alone selected, gets the object menu.
    DEZ_PrintKit::PrintBandRef header;
    for (const auto &band : canvas->Bands)
        if (band->BandType == QLatin1String("Header"))
            header = band;
    ASSERT_TRUE(header);
    ASSERT_FALSE(header->Items().empty());
    header->Items().front()->Selected = true;
    // A point inside the header, in the widget's coordinates: 50 across and 30 down from the
    // band's corner, plus 10 down for each step of the band's index, plus the canvas's origin and
    // page offset. A band at index 2 thus adds 20 to the height.
    const QPoint at(int(header->Left) + 50 + canvas->xOrigin + canvas->iPageXOffset,
                    int(header->Top()) + int(header->Index) * 10 + 30 + canvas->yOrigin + canvas->iPageYOffset);
    // The canvas hears of the pointer at this place before the context menu is asked for there, as
    // it would with a real mouse.
    QMouseEvent hover(QEvent::MouseMove, QPointF(at), canvas->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(canvas, &hover);

    // Styles, then its last entry, chosen with the keys as a user does.
    QStringList styleEntries;
    // Queued before the context-menu event is sent: that call blocks while the menu is open, so
    // this runs from inside the menu's event loop.
    QTimer::singleShot(0, [&] {
        // A failed ASSERT leaves the lambda early, and an open menu would then keep the test
        // waiting for good. The guard closes the popups on each such way out and is dismissed once
        // the last key has been sent.
        ScopeGuard closeAll([] {
            while (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        QAction *styles = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == QStringLiteral("Styles"))
                styles = action;
        ASSERT_TRUE(styles && styles->menu());
        // The Right key opens the submenu of the active entry, so Styles has to be made active
        // first.
        menu->setActiveAction(styles);
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(menu, &right);
        Settle();
        QMenu *sub = styles->menu();
        ASSERT_TRUE(sub->isVisible());
        for (QAction *action : sub->actions())
            styleEntries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        ASSERT_FALSE(sub->actions().isEmpty());
        sub->setActiveAction(sub->actions().last());
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(sub, &enter);
        closeAll.Dismiss();
    });
    // The class name of the modal window; it hides the fixture's list of the same name within this
    // test. Once filled, it also keeps the timer from handling a second window.
    QString opened;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !opened.isEmpty())
            return;
        opened = QString::fromLatin1(modal->metaObject()->className());
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    });
    poll.start(10);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, canvas->mapToGlobal(at));
    QApplication::sendEvent(canvas, &click);
    poll.stop();
    ASSERT_GE(styleEntries.size(), 2);
    // mid() from size less two gives the last two entries: with five entries it starts at 3. The
    // styles listed before them are left out of the comparison.
    EXPECT_EQ(styleEntries.mid(styleEntries.size() - 2), (QStringList{"-", "Edit Styles\u2026"}));
    EXPECT_EQ(opened, QStringLiteral("winStyleEditor"));
}

TEST_F(ReportsMenuTest, RescanAsksAboutTheHandMadeRelationAndKeepsItWhenTold)
{
    DialogRecorder recorder;
    recorder.PushAnswer(0);  // Save Manual Relationships
    Choose("ToolsRescanSchema");
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().message, QStringLiteral("Save Manual Relationship?"));
    // The test makes no relation of its own, so it relies on the database the fixture's window
    // starts with having one.
    EXPECT_TRUE(window->ctlDesigner()->oDBWrapper->oDBInfo->HasManualForeignKeys());
}

TEST_F(ReportsMenuTest, TheSchemaZapperEmptiesTheChosenFilesDatabaseDescription)
{
    const JSONItemRef saved = SaveAs(QStringLiteral("Zap.zadaru_report"));
    ASSERT_TRUE(saved);
    // Makes sure there is a description to empty; otherwise the count of 0 at the end would prove
    // nothing.
    ASSERT_GT(saved->Child(QStringLiteral("DBInfo"))->Count(), 0);
    DialogRecorder recorder;
    recorder.PushTextAnswer(QDir(folder).filePath(QStringLiteral("Zap.zadaru_report")));
    Choose("FileSchemaZapper");
    EXPECT_EQ(recorder.Last().title, QStringLiteral("Schema Zapper"));
    // Read from the disk again, because the command works on the chosen file and `saved` still
    // holds what was there before.
    const JSONItemRef zapped =
        JSONItem::Parse(QString::fromUtf8(ReadBytes(QDir(folder).filePath(QStringLiteral("Zap.zadaru_report")))));
    EXPECT_EQ(zapped->Child(QStringLiteral("DBInfo"))->Count(), 0);
}

TEST_F(ReportsMenuTest, SaveAsAsksWithItsPrompt)
{
    // Just the record of the dialog matters here, so the returned JSON is dropped.
    SaveAs(QStringLiteral("Prompted.zadaru_report"));
    EXPECT_EQ(lastSave.kind, QStringLiteral("SaveFileDialog"));
    EXPECT_EQ(lastSave.title, QStringLiteral("Save Report \u2014 Save Report As"));
    EXPECT_EQ(lastSave.message, QStringLiteral("MyReport"));
}

TEST_F(ReportsMenuTest, PageCommandsChangeTheDesignPageAndTheSavedLayout)
{
    // The third margin is 72 where the others are 36, so the margins dialog below can tell that it
    // was given the top one in the right place.
    Canvas()->Reset(612, 792, 36, 36, 72, 36);
    struct Step {
        const char *item;
        double width, height;
    };
    // Called while the page lies sideways at 792 by 612. It answers with an upright 595 by 842,
    // and the command has to turn that to 842 by 595 to keep the page as it lay.
    tbReports::PaperSizeDialog = [](double &width, double &height) {
        // The dialog is shown the page as it is, and answers upright.
        EXPECT_GT(width, height);
        width = 595;
        height = 842;
        return true;
    };
    tbReports::MarginsDialog = [](double &left, double &right, double &top, double &bottom) {
        // Still 72 after the page has been turned, resized and turned back, so those commands
        // leave the top margin alone.
        EXPECT_EQ(top, 72);
        left = 20, right = 30, top = 40, bottom = 50;
        return true;
    };
    // Each step starts from the page the one before left: 612 by 792 becomes 792 by 612, then 842
    // by 595, then 595 by 842, and the margins leave that size as it is. Moving a step changes the
    // sizes the others must expect.
    for (const Step &step : {Step{"PageLandscape", 792, 612}, Step{"PagePaperSize", 842, 595},
                             Step{"PagePortrait", 595, 842}, Step{"PageMargins", 595, 842}}) {
        Choose(step.item);
        EXPECT_EQ(Canvas()->GetWidth(), step.width) << step.item;
        EXPECT_EQ(Canvas()->GetHeight(), step.height) << step.item;
        EXPECT_TRUE(window->ContentsChanged()) << step.item;
    }
    // Turned once more so that the saved size, 842 by 595, differs from the upright one. The
    // margins keep their sides: left is still 20 and bottom 50, as the dialog gave them.
    Choose("PageLandscape");
    const JSONItemRef saved = SaveAs(QStringLiteral("Wide.zadaru_report"));
    ASSERT_TRUE(saved);
    const JSONItemRef layout = saved->Child(QStringLiteral("PageLayout"));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->LookupDouble(QStringLiteral("PageWidth")), 842);
    EXPECT_EQ(layout->LookupDouble(QStringLiteral("PageHeight")), 595);
    EXPECT_EQ(layout->LookupDouble(QStringLiteral("PageLeftMargin")), 20);
    EXPECT_EQ(layout->LookupDouble(QStringLiteral("PageBottomMargin")), 50);
}

TEST_F(ReportsMenuTest, ALandscapeSheetFromPageSetupTurnsTheDesignPage)
{
    Canvas()->Reset(612, 792, 36, 36, 36, 36);
    // Stands in for the page setup dialog: it changes the setup it is handed, and its result says
    // whether the user pressed OK.
    tbReports::PageSetupDialog = [](PrinterSetup &setup, QWidget *) {
        QPageLayout layout = setup.PageLayout();
        layout.setPageSize(QPageSize(QPageSize::A4));
        layout.setOrientation(QPageLayout::Landscape);
        setup.SetPageLayout(layout);
        return true;
    };
    Choose("FilePageSetup");
    // A4 is 210 by 297 millimetres, about 595.3 by 841.9 points, so a difference of up to one
    // point is allowed for rounding.
    EXPECT_NEAR(Canvas()->GetWidth(), 842, 1);
    EXPECT_NEAR(Canvas()->GetHeight(), 595, 1);
    EXPECT_TRUE(window->ContentsChanged());
    // Cancelled, the page stays as it is.
    tbReports::PageSetupDialog = [](PrinterSetup &setup, QWidget *) {
        QPageLayout layout = setup.PageLayout();
        layout.setOrientation(QPageLayout::Portrait);
        setup.SetPageLayout(layout);
        return false;
    };
    Choose("FilePageSetup");
    // The hook did turn the setup upright before it answered false. Had that been taken over, the
    // width would be about 595.
    EXPECT_NEAR(Canvas()->GetWidth(), 842, 1);
}

TEST(PaperSizeDialogTest, OffersTheCommonSheetsAndAnswersTheChosenOneUpright)
{
    dlgPaperSize dialog;
    double width = 792, height = 612;
    // Prepared before Display is called, because Display blocks until the dialog closes; the steps
    // run while it is open.
    WhileOpen(&dialog, [&] {
        // A landscape Letter page preselects Letter.
        EXPECT_EQ(dialog.pmSize()->currentText().left(6), QStringLiteral("Letter"));
        dialog.pmSize()->setCurrentIndex(dialog.pmSize()->findText(QStringLiteral("A4"), Qt::MatchStartsWith));
        dialog.ccOKCancel1()->pbRight()->click();
    });
    ASSERT_TRUE(dialog.Display(width, height));
    // Both numbers are passed by reference and serve as question and answer. The page went in
    // sideways, 792 by 612, yet the answer is upright: turning it back is left to the caller.
    EXPECT_EQ(width, 595);
    EXPECT_EQ(height, 842);
    // Sizes of no real sheet, so that anything written to the width on Cancel would show. The same
    // dialog object is used again, which also checks that an earlier OK doesn't carry over into
    // the second showing.
    double w = 1, h = 2;
    WhileOpen(&dialog, [&] { dialog.ccOKCancel1()->pbLeft()->click(); });
    EXPECT_FALSE(dialog.Display(w, h));
    EXPECT_EQ(w, 1);
}
