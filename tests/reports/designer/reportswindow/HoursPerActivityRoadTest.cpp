// The road a new user takes through the Reports window: a report "Hours per
// activity" over a time database of a few hundred entries, grouped by
// activity with sums, a grand total, a page header and a date field, built
// with the window's own commands, run, exported to PDF, saved, closed,
// opened again and run again. The two PDFs must say the same.

#include "core/EngineTestHelper.h"
#include "core/data/TimeEntries.h"
#include "platform/DialogRecorder.h"
#include "platform/MemorySecretBackend.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SecretStore.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintField.h"
#include "reports/designer/DesignerWindows.h"
#include "reports/designer/canvas/DesignCanvasWidget.h"
#include "reports/params/ccOKCancel.h"
#include "reports/designer/controller/DesignerCC.h"
#include "reports/designer/dialogs/winBandEditor.h"
#include "reports/designer/inspector/DEZ_PropertyListCC.h"
#include "reports/designer/inspector/ListItem.h"
#include "reports/designer/preview/PreviewCC.h"
#include "reports/designer/reportswindow/tbReports.h"
#include "reports/designer/viewer/QMR_ZadaruViewer.h"
#include "reports/model/Document.h"
#include "reports/model/PreferencesModule.h"
#include "reports/model/renderers/OutputTestSupport.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace DesignerWindows;
using DEZ_PrintKit::PrintBandRef;

namespace {

// Drives a Reports window through its menu actions, synthetic drops and inspector rows, and judges
// the result by the text of the exported PDFs. The fixture fills the engine's time database and
// keeps in `hoursOf` the sums the report has to print, so data and expectation come from one loop.
// Control passes from the bands editor to the drops, then to run, export, save and reopen. Answers
// for file dialogs are queued in `boxes` before the command that asks, and the helper for a modal
// dialog is armed before the command that opens it.
const char *const kActivities[] = {"Design", "Meetings", "Support"};

class HoursPerActivityRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every box of the road is recorded and answered; none waits.
        boxes = std::make_unique<DialogRecorder>();
        EngineTestHelper::Start();
        PreferencesModule::SetApplicationDataFolder(TestEnvironment::NewFolder(QStringLiteral("appdata")));
        PreferencesModule::Reset();
        SecretStore::SetBackend(std::make_shared<MemorySecretBackend>());
        // The hook is static and outlives the test, so its value is kept for TearDown to put back.
        // Until then whatever calls it does nothing.
        keepOpener = tbReports::Opener;
        tbReports::Opener = [](const QString &) {};
        folder = TestEnvironment::NewFolder(QStringLiteral("road"));
        FillTimeDatabase();
    }
    void TearDown() override
    {
        // Windows are collected first and deleted afterwards, because deleting one changes the
        // list of top-level widgets. A window that goes away along with another turns its QPointer
        // null, and deleting null does nothing. This comes before the hook, the preferences and
        // the engine are taken down, so no Reports window outlives them.
        QList<QPointer<tbReports>> windows;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<tbReports *>(widget))
                windows << window;
        for (const QPointer<tbReports> &window : windows)
            delete window.data();
        tbReports::Opener = keepOpener;
        PreferencesModule::Reset();
        PreferencesModule::SetApplicationDataFolder(QString());
        SecretStore::SetBackend(nullptr);
        EngineTestHelper::Stop();
        // Released last, so that a box raised while the windows and the engine go down still meets
        // the recorder.
        boxes.reset();
    }

    // 300 entries of whole hours over three activities, written as the
    // application writes them.
    void FillTimeDatabase()
    {
        Engine &engine = *App().Engine;
        for (int id = 1; id <= 3; ++id)
            ASSERT_TRUE(engine.SetActivityName(id, QString::fromLatin1(kActivities[id - 1]), true, QString(), 0,
                                               QString()));
        modDuzuzaririr::TimeEntries entries(engine.TimeDB);
        for (int i = 1; i <= 300; ++i) {
            // For i = 1 this gives activity 2 (Meetings), 2 hours and the time 2026-11-02
            // 09:01:00. Days stay within 1 to 28 and hours within 8 to 17, so each date is valid.
            // Day and minute together repeat only after 420 entries, so no two of the 300 share a
            // time.
            const int activity = i % 3 + 1;
            const int hours = i % 4 + 1;
            entries.SetEntry(QStringLiteral("2026-11-%1 %2:%3:00")
                                 .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                                 .arg(8 + i % 10, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0')),
                             activity, QStringLiteral("entry %1").arg(i, 3, 10, QLatin1Char('0')), hours);
            // Activity and hours repeat together every 12 entries, and in each such round an
            // activity gets 1 + 2 + 3 + 4 = 10 hours. Over 25 rounds that makes 250 for each
            // activity and 750 in all.
            hoursOf[activity] += hours;
        }
        engine.TimeDB->SQLExecute(QStringLiteral("COMMIT"));
        const auto rows = engine.TimeDB->SQLSelect(QStringLiteral("SELECT count(*) FROM entries"));
        ASSERT_TRUE(rows);
        ASSERT_GE(rows->IdxField(1).Int64Value(), 250);
    }

    static QAction *Command(tbReports &window, const char *name)
    {
        // The enabled states are refreshed before they are checked, since they depend on what the
        // window holds at that moment. The item is looked up anew on each call, and a missing or
        // disabled one fails the test under its name.
        QAction *item = window.MenuItem(QString::fromLatin1(name));
        EXPECT_TRUE(item) << name;
        window.Event_EnableMenuItems();
        EXPECT_TRUE(item && item->isEnabled()) << name;
        return item;
    }

    // The first band of that type in the designer's order, or null when there is none. The test
    // asserts on the bands it looks up before using them.
    static PrintBandRef BandOf(tbReports &window, const QString &type)
    {
        for (const PrintBandRef &band : window.ctlDesigner()->Bands())
            if (band->BandType == type)
                return band;
        return nullptr;
    }

    // A field name dragged from the schema tree and dropped into a band.
    static void DropField(tbReports &window, const PrintBandRef &band, const QString &field, int x)
    {
        DEZ_PrintKit::DesignCanvasWidget *canvas = window.ctlDesigner()->GetDesigner();
        // repaint() paints at once instead of queueing an update, so a paint has run since the
        // last change before the band's position and the canvas offsets are read.
        canvas->repaint();
        // Turns a place inside the band into canvas coordinates. Each band lies 10 further down
        // per index than its Top says, and 4 more lands the point inside it: Top 40 at index 2
        // gives 40 + 20 + 4 = 64, before the origin and the page offset are added.
        const QPoint at(int(band->Left) + x + canvas->xOrigin + canvas->iPageXOffset,
                        int(band->Top()) + int(band->Index) * 10 + 4 + canvas->yOrigin + canvas->iPageYOffset);
        // The events only borrow the data, so it has to live through both of them and is deleted
        // here. The enter event must come first, because Qt hands a drop to the widget that
        // accepted the drag.
        auto *data = new QMimeData;
        data->setText(field);
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &drop);
        delete data;
        Settle();
    }

    // A property of the item just dropped (selected), set through the
    // inspector's row once the inspector shows that item.
    static void SetInInspector(tbReports &window, const DEZ_PrintKit::PrintItemRef &item, const QString &caption,
                               const QString &value)
    {
        DEZ_PropertyListCC *inspector = window.ctlDesigner()->PList();
        ASSERT_TRUE(inspector);
        ASSERT_TRUE(item);
        DEZ_PropertyListKit::ListItemRef row;
        // The inspector may still list rows of the item selected before, so a row counts only if
        // it edits exactly one object and that object is `item`. The caption alone could match a
        // row of another field. The wait ends after ten seconds, and the check on `row` then
        // reports the caption.
        TestEnvironment::ProcessEventsUntil(
            [&] {
                if (const auto items = inspector->Items())
                    for (const auto &candidate : *items)
                        if (candidate && candidate->Caption == caption && candidate->PropertyObjects.size() == 1
                            && candidate->PropertyObjects.front() == item)
                            row = candidate;
                return row != nullptr;
            },
            10000);
        ASSERT_TRUE(row) << caption.toStdString();
        row->Update(Variant(value));
    }

    // Runs the report through the window's command and waits for the pages.
    void Run(tbReports &window)
    {
        const int before = boxes->Count();
        bool finished = false;
        // Connected before the command is triggered, so that a run finishing inside trigger() is
        // noticed too.
        const auto connection =
            QObject::connect(window.ctlPreview(), &PreviewCC::ReportFinished, [&finished] { finished = true; });
        Command(window, "ReportRun")->trigger();
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return finished; }, 120000));
        // The lambda refers to the local `finished`, and a later run in the same window would
        // otherwise still call it.
        QObject::disconnect(connection);
        ASSERT_TRUE(window.ctlPreview()->ctlViewer()->Document());
        // A run is expected to raise no box at all, so a higher count fails and shows what the
        // last box said.
        ASSERT_EQ(boxes->Count(), before) << boxes->Last().message.toStdString() << ": "
                                          << boxes->Last().explanation.toStdString();
    }

    // Exports through the menu and returns the path given to the file dialog. The answer is queued
    // before the trigger because the box is answered while the command runs. Exactly one box may
    // appear, so a second one, such as an error, fails the test.
    QString ExportPDF(tbReports &window, const QString &name)
    {
        const QString path = QDir(folder).filePath(name);
        const int before = boxes->Count();
        boxes->PushTextAnswer(path);
        Command(window, "ExportPDF")->trigger();
        EXPECT_EQ(boxes->Count(), before + 1);
        EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
        return path;
    }

    // With -layout pdftotext keeps the arrangement of the page, so texts side by side stay on one
    // line, and "-" sends the result to standard output.
    static QString PDFText(const QString &path) { return RunTool("pdftotext", {"-layout", path, "-"}); }

    std::unique_ptr<DialogRecorder> boxes;
    QString folder;
    // Expected hours by activity id, 1 to 3; the name of an id is at `kActivities[id - 1]`.
    std::map<int, int> hoursOf;
    decltype(tbReports::Opener) keepOpener;
};

// Runs `steps` on the next modal dialog that opens.
void WhenModalOpens(std::function<void(QWidget *)> steps)
{
    // A modal dialog holds up the command that opened it but runs its own event loop, and there
    // this timer still fires. The helper therefore has to be called before that command.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, steps] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopped before the steps run, since they process events themselves and a further tick
        // would start them again. The timer is in the middle of its own signal, hence
        // deleteLater().
        poll->stop();
        poll->deleteLater();
        WaitForExposed(modal);
        steps(modal);
        // Steps that return early, as after a failed assertion, would leave the dialog open and
        // the command waiting for good.
        if (modal->isVisible())
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
    });
    poll->start();
}

void DoubleClick(QTreeWidget *list, QTreeWidgetItem *row)
{
    ASSERT_NE(row, nullptr);
    // The rectangle is relative to the viewport, so the row is scrolled into view first to make
    // its centre a point that can be clicked.
    list->scrollToItem(row);
    const QPointF at = list->visualItemRect(row).center();
    QWidget *viewport = list->viewport();
    // The order Qt delivers for a real double click: the second press arrives as
    // MouseButtonDblClick. On a release the buttons still held are none, which is why that
    // argument differs.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    Settle();
}

}  // namespace

TEST_F(HoursPerActivityRoadTest, BuiltRunExportedSavedReopenedAndRunAgainSaysTheSame)
{
    // FileClose is expected to destroy the window, and the QPointer lets the test see that without
    // touching a dead object.
    QPointer<tbReports> window = new tbReports();
    window->show();
    ASSERT_TRUE(WaitForExposed(window));

    // Bands: a group by the activity's name, through the bands editor.
    WhenModalOpens([](QWidget *modal) {
        auto *editor = qobject_cast<winBandEditor *>(modal);
        ASSERT_TRUE(editor);
        // Every table, not only the report's.
        if (editor->cbLimit()->isChecked())
            editor->cbLimit()->click();
        Settle();
        const auto found = editor->lbFields()->findItems(QStringLiteral("activities"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty());
        QTreeWidgetItem *table = found.first();
        table->setExpanded(true);
        Settle();
        QTreeWidgetItem *name = nullptr;
        for (int i = 0; i < table->childCount(); ++i)
            if (table->child(i)->text(0) == QLatin1String("name"))
                name = table->child(i);
        // A table without a "name" column leaves the pointer null, which DoubleClick reports.
        DoubleClick(editor->lbFields(), name);
        editor->ccOKCancel1()->pbRight()->click();
    });
    Command(*window, "ReportBands")->trigger();
    const PrintBandRef group = BandOf(*window, QStringLiteral("Break"));
    const PrintBandRef trailer = BandOf(*window, QStringLiteral("Trailing"));
    const PrintBandRef body = BandOf(*window, QStringLiteral("Body"));
    const PrintBandRef grand = BandOf(*window, QStringLiteral("ReportFooter"));
    ASSERT_TRUE(group && trailer && body && grand);
    EXPECT_EQ(group->GroupBy, QStringLiteral("activities.name"));
    // A new report's report footer is hidden until something goes into it.
    EXPECT_FALSE(grand->Visible);

    // Fields dropped from the schema tree; sums chosen in the inspector.
    DropField(*window, group, QStringLiteral("activities.name"), 10);
    DropField(*window, body, QStringLiteral("entries.entry"), 10);
    DropField(*window, body, QStringLiteral("entries.duration"), 300);
    DropField(*window, trailer, QStringLiteral("entries.duration"), 300);
    ASSERT_FALSE(trailer->Items().empty());
    // A dropped item is appended to its band, so back() is the one just added.
    SetInInspector(*window, trailer->Items().back(), QStringLiteral("Aggregate"), QStringLiteral("sum"));
    DropField(*window, grand, QStringLiteral("entries.duration"), 300);
    ASSERT_FALSE(grand->Items().empty());
    SetInInspector(*window, grand->Items().back(), QStringLiteral("Aggregate"), QStringLiteral("sum"));
    // Counted by band, so a drop that landed in a neighbouring band shows up here.
    ASSERT_EQ(group->Items().size(), 1u);
    ASSERT_EQ(body->Items().size(), 2u);
    ASSERT_EQ(trailer->Items().size(), 1u);
    ASSERT_EQ(grand->Items().size(), 1u);
    EXPECT_TRUE(grand->Visible);
    for (const PrintBandRef &band : {trailer, grand}) {
        auto sum = std::dynamic_pointer_cast<DEZ_PrintKit::PrintField>(band->Items().front());
        ASSERT_TRUE(sum);
        EXPECT_EQ(sum->Aggregate, QStringLiteral("sum"));
    }
    Screenshot(window, QStringLiteral("road-hours-per-activity-design"));

    Run(*window);
    Screenshot(window, QStringLiteral("road-hours-per-activity-run"));
    const QString first = ExportPDF(*window, QStringLiteral("first.pdf"));
    const QString firstText = PDFText(first);
    // The page header, the date field, each group's sum and the grand total.
    EXPECT_TRUE(firstText.contains(QStringLiteral("Report Title")));
    EXPECT_TRUE(firstText.contains(QStringLiteral("Printed:")));
    int total = 0;
    for (const auto &[activity, hours] : hoursOf) {
        total += hours;
        EXPECT_TRUE(firstText.contains(QString::fromLatin1(kActivities[activity - 1])));
        // Accepts 250 as well as 250.00, but not 1250 or 2500, where no word boundary separates
        // the digits.
        EXPECT_TRUE(firstText.contains(QRegularExpression(QStringLiteral("\\b%1(\\.0+)?\\b").arg(hours))))
            << activity << ": " << hours;
    }
    EXPECT_TRUE(firstText.contains(QRegularExpression(QStringLiteral("\\b%1(\\.0+)?\\b").arg(total)))) << total;

    // Saved under a name typed without the extension, then closed: nothing to ask.
    const QString typed = QDir(folder).filePath(QStringLiteral("Hours per activity"));
    const QString saved = typed + QStringLiteral(".zadaru_report");
    {
        const int before = boxes->Count();
        boxes->PushTextAnswer(typed);
        Command(*window, "FileSave")->trigger();
        EXPECT_EQ(boxes->Count(), before + 1);
        ASSERT_TRUE(QFileInfo(saved).isFile());
        EXPECT_FALSE(window->ContentsChanged());
        Command(*window, "FileClose")->trigger();
        // A deleteLater() posted by closing waits for the event loop, so it is carried out here,
        // before the window is checked to be gone.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(boxes->Count(), before + 1);
    }
    EXPECT_TRUE(window.isNull());

    // Opened again in a new window, as the user would: through Open.
    QPointer<tbReports> again = new tbReports();
    again->show();
    ASSERT_TRUE(WaitForExposed(again));
    {
        const int before = boxes->Count();
        boxes->PushTextAnswer(saved);
        Command(*again, "FileOpen")->trigger();
        EXPECT_EQ(boxes->Count(), before + 1) << boxes->Last().message.toStdString();
    }
    EXPECT_FALSE(again->ContentsChanged());
    EXPECT_EQ(again->windowTitle(), QStringLiteral("Tarrowby Zizazoduvud - Reports - Hours per activity.zadaru_report"));
    Run(*again);
    const QString second = ExportPDF(*again, QStringLiteral("second.pdf"));
    // The footer's print time is the clock's, and the minute may turn
    // between the two runs; everything else reads the same.
    const auto withoutPrintTime = [](QString text) {
        // Drops what stands between "Printed:" and the page count on the same line, spacing
        // included, and keeps the count: "Printed: 9:05   Page 1 of 8" becomes "Printed: Page 1 of
        // 8". Page numbers are thus still compared.
        return text.replace(QRegularExpression(QStringLiteral(R"(Printed:[^\n]*?\s+(Page \d+ of \d+))")),
                            QStringLiteral(R"(Printed: \1)"));
    };
    EXPECT_EQ(withoutPrintTime(PDFText(second)), withoutPrintTime(firstText));

    // Nothing changed by opening and running: closing asks nothing.
    const int before = boxes->Count();
    // The first window was closed by its menu command, this one by close(), the way of the close
    // box.
    again->close();
    EXPECT_EQ(boxes->Count(), before);
}
